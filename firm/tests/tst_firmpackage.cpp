// The firm form as the login opens it: loaded by name from its package.

#include "corekit.h"
#include "testkit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace core;

class TestFirmPackage : public QObject {
    Q_OBJECT

private slots:
    void theLoginOpensTheFirmFormByName()
    {
        resetLoginState();
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        GISsnd = 2009;
        QString msg;
        TFrm_Sds_Base *form = Load_bpl_form_base(QStringLiteral("FirmProfile.bpl"), QStringLiteral("TFrm_Sds_qyxx"), msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(form->objectName(), QStringLiteral("Frm_Sds_qyxx"));
        QCOMPARE(FindAppForm(QStringLiteral("Frm_Sds_qyxx")), form);
        form->is_ParamStr = QStringLiteral("ADD");
        form->show();
        QCOMPARE(form->windowTitle(), QStringLiteral("企业信息"));
        auto *number = form->findChild<QLineEdit *>(QStringLiteral("dbedit_nsrbh"));
        QVERIFY(number);
        QVERIFY(!number->isReadOnly());
        // The hook saves what the form holds, as the form's own command does.
        number->setText(QStringLiteral("110108000000321"));
        form->findChild<QLineEdit *>(QStringLiteral("dbedit_nsrmc"))->setText(QStringLiteral("经由包打开的企业"));
        QString result;
        form->FSaveQyx(result);
        QCOMPARE(result, QStringLiteral("0"));
        QCOMPARE(GVs_NsrID, 1);
        // The picker is not registered by name.
        QVERIFY(!FormRegistry::instance().isRegistered(QStringLiteral("TFrm_loadqyxx")));
        freeForm(form);
        unLoad_bpl(QStringLiteral("FirmProfile.bpl"));
        QVERIFY(!FormRegistry::instance().isRegistered(QStringLiteral("TFrm_Sds_qyxx")));
        QVERIFY2(sb.boxes.problems().isEmpty(), qPrintable(sb.boxes.problems()));
        resetLoginState();
    }
};

QTEST_MAIN(TestFirmPackage)
#include "tst_firmpackage.moc"
