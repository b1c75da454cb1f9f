// The schedule editors as the workbench reaches them: every page row that
// names one of their packages loads its form by class name, and the form
// opens for a firm without asking anything.

#include "corekit.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QtTest>

class TestSchedulePages : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        // Opens the 2008 year database and sets the year and firm globals to 2008 and firm 1 to
        // match it.
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        core::GISsnd = 2008;
        core::GVs_NsrID = 1;
    }
    void cleanupTestCase()
    {
        // The data module is shut down while the sandbox still exists, before it is reset.
        core::shutdownDataModule();
        sb.reset();
    }

    void pagesOpenTheirForms_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("formClass");
        // Each page row of the five packages becomes one data row, named by its id, in id order.
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select id, BplName, formName from ZOVO_DM_SWZBFL where BplName in "
                                                             "('DeprTable.bpl', 'DeprTablePlus.bpl', 'ForeignCredit.bpl', "
                                                             "'EquityGains.bpl', 'AdjustItems.bpl') order by id"));
        QStringList packages;
        while (q.next()) {
            QTest::newRow(qPrintable(q.value(0).toString())) << q.value(1).toString() << q.value(2).toString();
            packages << q.value(1).toString();
        }
        // DeprTablePlus.bpl may have no rows, but each of the other four needs at least one.
        for (const char *p : {"DeprTable.bpl", "ForeignCredit.bpl", "EquityGains.bpl", "AdjustItems.bpl"})
            QVERIFY2(packages.contains(QLatin1String(p)), p);
    }
    void pagesOpenTheirForms()
    {
        QFETCH(QString, package);
        QFETCH(QString, formClass);
        QString msg;
        core::TFrm_Sds_Base *form = core::Load_bpl_form_base(package, formClass, msg);
        // The loader reports through msg; "0" means no error.
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        // The object name is the class name minus its first character: "TFrm_X" gives "Frm_X".
        QCOMPARE(form->objectName(), formClass.mid(1));
        form->show();
        core::freeForm(form);
        // The form is freed before its package is unloaded.
        core::unLoad_bpl(package);
        TESTKIT_VERIFY_BOXES(*sb);
    }
};

QTEST_MAIN(TestSchedulePages)
#include "tst_schedulepages.moc"
