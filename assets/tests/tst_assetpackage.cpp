// The asset package as the main window and the asset board reach it: every
// dispatch row that names it loads its form by class name, and the list's
// rows carry one of its three modes.

#include "corekit.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QtTest>

class TestAssetPackage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        core::GISsnd = 2008;
    }
    void cleanupTestCase()
    {
        core::shutdownDataModule();
        sb.reset();
    }

    void dispatchRowsOpenTheirForms_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("formClass");
        QTest::addColumn<int>("isParam");
        QTest::addColumn<QString>("param");
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select ConName, formName, IsParam, ParamValue, lx, id "
                                                             "from ZOVO_DM_MainFormCon1 where BplName = 'AssetLedger.bpl' "
                                                             "order by id"));
        int rows = 0;
        while (q.next()) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(q.value(5).toString(), q.value(0).toString())))
                << q.value(0).toString() << q.value(1).toString() << q.value(2).toInt() << q.value(3).toString();
            ++rows;
        }
        QVERIFY(rows > 0);
    }
    void dispatchRowsOpenTheirForms()
    {
        QFETCH(QString, control);
        QFETCH(QString, formClass);
        QFETCH(int, isParam);
        QFETCH(QString, param);
        QString msg;
        core::TFrm_Sds_Base *form = core::Load_bpl_form_base(QStringLiteral("AssetLedger.bpl"), formClass, msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(form->objectName(), formClass.mid(1));
        if (formClass == QLatin1String("TFrm_sds_zcgl")) {
            QCOMPARE(isParam, 1);
            QVERIFY2(QStringList({"zj", "bd", "ql"}).contains(param), qPrintable(control));
        }
        core::freeForm(form);
        core::unLoad_bpl(QStringLiteral("AssetLedger.bpl"));
    }
};

QTEST_MAIN(TestAssetPackage)
#include "tst_assetpackage.moc"
