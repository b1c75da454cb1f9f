// The accounting forms as the catalogue and the other forms open them: by
// class name from their packages, registered while the package is loaded.
#include "corekit.h"
#include "testkit.h"

#include <QtTest>

using namespace core;

class TstBookPackages : public QObject {
    Q_OBJECT

private slots:
    void formsOpenByName_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("caption");
        QTest::newRow("import") << "BookImport.bpl" << "TFrm_Sds_CwImport" << "Frm_Sds_CwImport" << "财务数据导入";
        QTest::newRow("balance table") << "BookFetch.bpl" << "TFrm_Kmyeb" << "Frm_Kmyeb" << "财务数据 - 科目余额表";
        QTest::newRow("voucher") << "BookFetch.bpl" << "TFrmSdsPzcx" << "FrmSdsPzcx" << "财务数据 - 凭证";
        QTest::newRow("fetch panel") << "BookFetch.bpl" << "TFrm_Cwqs" << "Frm_Cwqs" << "财务取数";
        QTest::newRow("definitions") << "BookFetch.bpl" << "TFrm_Sds_Cwqs_Define" << "Frm_Sds_Cwqs_Define" << "财务取数定义";
    }
    void formsOpenByName()
    {
        QFETCH(QString, package);
        QFETCH(QString, className);
        QFETCH(QString, instance);
        QFETCH(QString, caption);
        resetLoginState();
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        GISsnd = 2008;
        QString msg;
        TFrm_Sds_Base *form = Load_bpl_form_base(package, className, msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(form->objectName(), instance);
        QCOMPARE(form->windowTitle(), caption);
        freeForm(form);
        unLoad_bpl(package);
        QVERIFY(!FormRegistry::instance().isRegistered(className));
        QVERIFY2(sb.boxes.problems().isEmpty(), qPrintable(sb.boxes.problems()));
        resetLoginState();
    }
};

QTEST_MAIN(TstBookPackages)
#include "tst_bookpackages.moc"
