// The tables the login writes, checked on a year database built from the catalogue.

#include "corekit.h"
#include "testkit.h"
#include "yeardb.h"

#include <QtTest>

using namespace core;

class TestLoginTables : public QObject {
    Q_OBJECT

private:
    // The table's columns in their order, as the engine names them.
    static QStringList columns(const QString &table)
    {
        QStringList names;
        for (const sqlsrv::ColumnInfo &c : DMSds->Conn->dialect().columns(*DMSds->Conn, table))
            names << c.name;
        return names;
    }
    static int count(const QString &sql)
    {
        QSqlQuery q = DMSds->Conn->exec(sql);
        return q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void prepaymentFirmCopyTakesTheWholeRow()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2010);
        const QStringList firm = columns(QStringLiteral("ZOVO_DJ_NSRXX"));
        QCOMPARE(firm.size(), 36);
        QCOMPARE(columns(QStringLiteral("JDYJ_Dj_Nsrxx")), firm);

        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM,Sysl,KYRQ,Hzhsff_dm) "
                                         "values (5,'110101199001011234','甲公司',2,25,'2010-03-01',416)"));
        Dataset q;
        ADO_Exec(q, QStringLiteral("insert into JDYJ_Dj_Nsrxx select * from Zovo_Dj_Nsrxx where nsrid='5'"));
        QCOMPARE(count(QStringLiteral("select count(*) from JDYJ_Dj_Nsrxx j join ZOVO_DJ_NSRXX z using(NSRID) "
                                      "where j.NSRMC=z.NSRMC and j.SYKJZD_DM=z.SYKJZD_DM and j.KYRQ=z.KYRQ "
                                      "and j.Hzhsff_dm=z.Hzhsff_dm and j.Sysl=z.Sysl")),
                 1);
        // A text id still finds the integer key, as the login's statements write it.
        ADO_Open(q, QStringLiteral("select * from  JDYJ_Dj_Nsrxx where nsrid='5'"));
        QCOMPARE(q.recordCount(), 1);
    }

    void seedingStatementsRunOnTheShippedCatalogue()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        QVERIFY(count(QStringLiteral("select count(*) from ZOVO_DM_SWZB")) > 0);
        QVERIFY(count(QStringLiteral("select count(*) from ZOVO_DM_SSZBMX where yxbz=1")) > 0);
        const QString n = QStringLiteral("1");
        Dataset q;
        for (int round = 0; round < 2; ++round) {
            ADO_Exec(q, QStringLiteral(" insert into ZOVO_SWZBVALUE(nsrid,swzbid,zzje,ssje,tzje,tjje,je1,je2,je3,je4,je5)  select ")
                            + n + QStringLiteral(",id,0,0,0,0,0,0,0,0,0 from ZOVO_DM_SWZB")
                            + QStringLiteral(" where id not in(select swzbid from ZOVO_SWZBVALUE where nsrid=") + n
                            + QStringLiteral(")"));
            ADO_Exec(q, QStringLiteral(" INSERT INTO ZOVO_DJ_SSZB(nsrid, id, Valu) select ") + n
                            + QStringLiteral(",id,VALU from ZOVO_DM_SSZBMX ")
                            + QStringLiteral(" where id not in (select id from ZOVO_DJ_SSZB where nsrid=") + n
                            + QStringLiteral(") and yxbz=1"));
        }
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_SWZBVALUE")),
                 count(QStringLiteral("select count(*) from ZOVO_DM_SWZB")));
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_DJ_SSZB")),
                 count(QStringLiteral("select count(*) from ZOVO_DM_SSZBMX where yxbz=1")));
    }

    void prepaymentReturnRoutineChecksItsPeriod_data()
    {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("quarter") << 2 << "2010-04-01" << "2010-06-30" << true;
        QTest::newRow("month") << 0 << "2010-02-01" << "2010-02-28" << true;
        QTest::newRow("quarter 5") << 5 << "2010-04-01" << "2010-06-30" << false;
        QTest::newRow("end before start") << 2 << "2010-06-30" << "2010-04-01" << false;
        QTest::newRow("not a date") << 2 << "2010-04-01" << "2010-06-31" << false;
    }
    void prepaymentReturnRoutineChecksItsPeriod()
    {
        QFETCH(int, quarter);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, accepted);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        DMSds->Conn->exec(QStringLiteral("insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,2,'2010-04-01','2010-06-30',14,12.5)"));
        bool threw = false;
        try {
            yeardb::JdYj_calSbb(*DMSds->Conn, 1, 2010, quarter, start, end);
        } catch (const sqlsrv::DbError &) {
            threw = true;
        }
        QCOMPARE(!threw, accepted);
        // The lines of a period are the prepayment work's; the routine leaves them as they are.
        QCOMPARE(count(QStringLiteral("select count(*) from JDYJ_JDSBMX where ljje = 12.5")), 1);
    }

    void settingsRowsOfTheModules()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        Dataset q;
        ADO_Open(q, QStringLiteral("Select * from ZOVO_DM_XTCX where PName ='Zc002' and  yxbz=1"));
        QCOMPARE(q.asString(QStringLiteral("PValue")), QStringLiteral("1"));
        ADO_Open(q, QStringLiteral("select * from ZOVO_DM_XTCX where PName='SSFWHTML'"));
        const QString page = q.asString(QStringLiteral("PValue"));
        for (const char *placeholder : {"[%title%]", "[%nr%]", "[%fgzh%]", "[%height%]"})
            QVERIFY2(page.contains(QLatin1String(placeholder)), placeholder);
    }
};

QTEST_MAIN(TestLoginTables)
#include "tst_logintables.moc"
