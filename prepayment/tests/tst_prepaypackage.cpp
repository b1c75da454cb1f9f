// The prepayment package as the main window reaches it: every dispatch row
// that names it loads its form by class name.

#include "corekit.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QtTest>

class TestPrepayPackage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        core::GVs_Yj_nd = 2010;
    }
    void cleanupTestCase()
    {
        core::shutdownDataModule();
        sb.reset();
    }

    void dispatchRowsOpenTheirForms_data()
    {
        QTest::addColumn<QString>("formClass");
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select ConName, formName, id from ZOVO_DM_MainFormCon1 "
                                                             "where BplName = 'QuarterPrepay.bpl' and nd = 2010 order by id"));
        int rows = 0;
        while (q.next()) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(q.value(2).toString(), q.value(0).toString())))
                << q.value(1).toString();
            ++rows;
        }
        QVERIFY(rows >= 5);
    }
    void dispatchRowsOpenTheirForms()
    {
        QFETCH(QString, formClass);
        QString msg;
        core::TFrm_Sds_Base *form = core::Load_bpl_form_base(QStringLiteral("QuarterPrepay.bpl"), formClass, msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(form->objectName(), formClass.mid(1));
        core::freeForm(form);
        core::unLoad_bpl(QStringLiteral("QuarterPrepay.bpl"));
    }
};

QTEST_MAIN(TestPrepayPackage)
#include "tst_prepaypackage.moc"
