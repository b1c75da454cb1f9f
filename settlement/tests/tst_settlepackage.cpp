// The workbench as a board link opens it: its package loaded by name, the form
// created by class name and found by its instance name.

#include "wbfixture.h"

#include <QLabel>
#include <QtTest>

using namespace core;
using namespace wbtest;

class TestSettlePackage : public QObject {
    Q_OBJECT

private slots:
    void theLoaderCreatesTheWorkbench()
    {
        Login login;
        QString message;
        TFrm_Sds_Base *form = Load_bpl_form_base(QStringLiteral("SettleAdjust.bpl"), QStringLiteral("TFrmZovoMain"), message);
        QCOMPARE(message, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(form->objectName(), QStringLiteral("FrmZovoMain"));
        QCOMPARE(FindAppForm(QStringLiteral("FrmZovoMain")), form);
        form->ii_ParamId = 1008;
        form->ii_SwzbFlid = 1082;
        // Modal as the dispatcher shows it; closed from the event loop.
        QTimer::singleShot(0, form, [form] {
            QCOMPARE(form->windowTitle(), QStringLiteral("广告费和业务宣传费跨年度纳税调整表"));
            form->AUTORUN2(QStringLiteral("1081"));
            form->close();
        });
        form->exec();
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("LBt"))->text(),
                 QStringLiteral("附表八 广告费和业务宣传费跨年度纳税调整表"));
        freeForm(form);
        QVERIFY(!FindAppForm(QStringLiteral("FrmZovoMain")));
        unLoad_bpl(QStringLiteral("SettleAdjust.bpl"));
        QVERIFY(!FormRegistry::instance().isRegistered(QStringLiteral("TFrmZovoMain")));
        TESTKIT_VERIFY_BOXES(*login.sb);
    }
};

QTEST_MAIN(TestSettlePackage)
#include "tst_settlepackage.moc"
