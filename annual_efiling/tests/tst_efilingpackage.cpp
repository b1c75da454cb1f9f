// The e-filing package as the main window and the board reach it: every
// dispatch row that names it loads its form by class name, and the form
// unregisters with the package.

#include "corekit.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QtTest>

class TestEfilingPackage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        core::GISsnd = 2008;
        core::GVs_NsrID = 1;
    }
    void cleanupTestCase()
    {
        core::shutdownDataModule();
        sb.reset();
    }

    void dispatchRowsOpenTheForm_data()
    {
        QTest::addColumn<QString>("formClass");
        // Each dispatch row that names AnnualEfile.bpl becomes one test row, labelled "id ConName"
        // and carrying its formName as the class to load.
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select id, ConName, formName from ZOVO_DM_MainFormCon1 "
                                                             "where BplName = 'AnnualEfile.bpl' order by id"));
        int rows = 0;
        while (q.next()) {
            QTest::newRow(qPrintable(q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString())) << q.value(2).toString();
            ++rows;
        }
        // If no row is found, the test fails here, so an empty dispatch table cannot pass with
        // zero cases.
        QVERIFY(rows > 0);
    }
    void dispatchRowsOpenTheForm()
    {
        QFETCH(QString, formClass);
        QString msg;
        core::TFrm_Sds_Base *form = core::Load_bpl_form_base(QStringLiteral("AnnualEfile.bpl"), formClass, msg);
        // The loader reports success as the message "0"; any other text is its complaint.
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        // The form's object name is the class name without its first letter, so a class "TFrm_X"
        // must give a form named "Frm_X".
        QCOMPARE(form->objectName(), formClass.mid(1));
        form->show();
        QVERIFY(form->findChild<QWidget *>(QStringLiteral("Cell_BB")));
        core::freeForm(form);
        // Only after the form is freed and the package unloaded must the registry have forgotten
        // the class.
        core::unLoad_bpl(QStringLiteral("AnnualEfile.bpl"));
        QVERIFY(!core::FormRegistry::instance().isRegistered(formClass));
    }
};

QTEST_MAIN(TestEfilingPackage)
#include "tst_efilingpackage.moc"
