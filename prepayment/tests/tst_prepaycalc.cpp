// The prepayment calculation: items, monthly detail, extraction and the
// return's lines, on the worked cases computed by hand.
#include "prepayfixture.h"

#include <QtTest>

using namespace prepay;

namespace {

// bqje|ljje of the return's lines xh 7 to 14 as the filing reads them.
QStringList lines(const StoredReturn &r)
{
    QStringList out;
    for (int xh = 7; xh <= 14; ++xh) {
        const ReturnLine *l = r.line(xh);
        out << (l ? amountText(l->bqje) + QLatin1Char('|') + amountText(l->ljje) : QStringLiteral("missing"));
    }
    return out;
}

} // namespace

class TestPrepayCalc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void periods_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("Q2") << 1 << 2010 << 2 << "2010-04-01" << "2010-06-30";
        QTest::newRow("Q4") << 1 << 2010 << 4 << "2010-10-01" << "2010-12-31";
        QTest::newRow("leap February") << 2 << 2012 << 2 << "2012-02-01" << "2012-02-29";
        QTest::newRow("December") << 2 << 2010 << 12 << "2010-12-01" << "2010-12-31";
        QTest::newRow("no quarter 5") << 1 << 2010 << 5 << "kept" << "kept";
    }
    void periods()
    {
        QFETCH(int, kind);
        QFETCH(int, year);
        QFETCH(int, number);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QString s = QStringLiteral("kept"), e = QStringLiteral("kept");
        GetSsqzr(kind, year, number, s, e);
        QCOMPARE(s, start);
        QCOMPARE(e, end);
    }

    void detailIds()
    {
        QCOMPARE(detailId(2010, 4, 1), Q_INT64_C(20100401));
        QCOMPARE(detailId(2010, 10, 3), Q_INT64_C(201001003));
    }

    // A new period gets one row per catalogue item and the carried prepaid
    // tax once; a later opening adds only what the catalogue gained.
    void itemsOfAPeriod()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::quarterlyCase(conn);
        QSqlQuery n = conn.exec(QStringLiteral("select count(*) from JDYJ_DM_SjlbMx where nsrid = 5 and ssqr = '2010-04-01'"));
        n.next();
        QCOMPARE(n.value(0).toInt(), 6);
        n.finish();
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("sjyjse")), 30000.0);
        fixture::setItem(conn, q2, QStringLiteral("sjyjse"), 12345);
        conn.exec(QStringLiteral("insert into JDYJ_Dm_SjmxDeft (id, lbid, Xmdm, Xmmc, je, xh) values (204, 2, 'extra', '新增项目', 7, 9)"));
        CreatYjData(conn, q2);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("sjyjse")), 12345.0);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("extra")), 7.0);
    }

    // The quarterly case: Q1 1,000,000 / 700,000 / 120,000; Q2 through the
    // monthly detail 1,225,000 / 863,000, profit 150,000, relief 10,000.
    // Q2: tax 37,500 (cumulative 67,500), prepaid 30,000, to pay 27,500.
    void quarterlyCase()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        desk::FixedClock clock(QDateTime(QDate(2010, 7, 12), QTime(10, 0)));
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::quarterlyCase(conn);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yysr")), 1225000.0);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yycb")), 863000.0);
        const StoredReturn r = readReturn(conn, q2);
        QVERIFY(r.found);
        QCOMPARE(r.sbbh, 2);
        QCOMPARE(r.tbrq, QStringLiteral("2010-07-12"));
        QCOMPARE(lines(r), (QStringList{QStringLiteral("1225000.00|2225000.00"), QStringLiteral("863000.00|1563000.00"),
                                        QStringLiteral("150000.00|270000.00"), QStringLiteral("0.25|0.25"),
                                        QStringLiteral("37500.00|67500.00"), QStringLiteral("10000.00|10000.00"),
                                        QStringLiteral("0.00|30000.00"), QStringLiteral("0.00|27500.00")}));
        // What the main window shows for the period.
        QSqlQuery q = conn.exec(QStringLiteral("select ljje from JDYJ_JDSBMX where xh=14 and nsrid=5 and ssnd=2010 and jd=2 "
                                               "and substr(ssqr, 1, 10)='2010-04-01' and substr(sszr, 1, 10)='2010-06-30'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 27500.0);
    }

    // The monthly case of a small low-profit firm (2009: line 7 = line 4 × 5%).
    // January: profit 12,345.67, tax 3,086.42, relief 617.28, to pay 2,469.14.
    // February: profit 8,000, relief 400; prepaid 2,469.14 carried from
    // January; cumulative tax 5,086.42, relief 1,017.28, to pay 1,600.00.
    void monthlyCase()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period feb = fixture::monthlyCase(conn);
        const StoredReturn jan = readReturn(conn, fixture::month(2009, 1));
        QCOMPARE(lines(jan), (QStringList{QStringLiteral("80000.00|80000.00"), QStringLiteral("50000.00|50000.00"),
                                          QStringLiteral("12345.67|12345.67"), QStringLiteral("0.25|0.25"),
                                          QStringLiteral("3086.42|3086.42"), QStringLiteral("617.28|617.28"),
                                          QStringLiteral("0.00|0.00"), QStringLiteral("0.00|2469.14")}));
        QCOMPARE(fixture::itemOf(conn, feb, QStringLiteral("sjyjse")), 2469.14);
        QCOMPARE(lines(readReturn(conn, feb)),
                 (QStringList{QStringLiteral("60000.00|140000.00"), QStringLiteral("45000.00|95000.00"),
                              QStringLiteral("8000.00|20345.67"), QStringLiteral("0.25|0.25"),
                              QStringLiteral("2000.00|5086.42"), QStringLiteral("400.00|1017.28"),
                              QStringLiteral("0.00|2469.14"), QStringLiteral("0.00|1600.00")}));
    }

    // A quarter's detail missing a row gets it back at 0; the others keep their amounts.
    void quarterDetailRepaired()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q4 = fixture::quarter(2010, 4);
        ensureQuarterDetail(conn, q4);
        fixture::setDetail(conn, q4, 10, 1, 500);
        conn.exec(QStringLiteral("delete from JDYJ_DM_Cwsjmx where id = ?"), {detailId(2010, 11, 2)});
        ensureQuarterDetail(conn, q4);
        QSqlQuery q = conn.exec(QStringLiteral("select count(*), sum(Je) from JDYJ_DM_Cwsjmx where Nsrid = 5 and Nd = 2010"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 12);
        QCOMPARE(q.value(1).toDouble(), 500.0);
    }

    // Extraction copies the imported months; a month or an item without an imported row gets 0.
    void extraction()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::quarter(2010, 2);
        CreatYjData(conn, q2);
        ensureQuarterDetail(conn, q2);
        for (int m = 4; m <= 6; ++m)
            for (int i = 1; i <= 4; ++i)
                fixture::setDetail(conn, q2, m, i, 99);
        const double april[4] = {400000, 10000, 280000, 5000};
        for (int i = 1; i <= 4; ++i)
            conn.exec(QStringLiteral("insert into JDYJ_DM_Lrb values (?, 5, 2010, 4, ?, '', '', ?, ?, 2)"),
                      {4000 + i, i, april[i - 1], april[i - 1]});
        conn.exec(QStringLiteral("insert into JDYJ_DM_Lrb values (6001, 5, 2010, 6, 1, '', '', 420000, 0, 2)"));
        QCOMPARE(Tqsj(conn, q2), QStringLiteral("0"));
        QCOMPARE(calcwsj(conn, q2, 0), QString());
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yysr")), 830000.0);
        QCOMPARE(fixture::itemOf(conn, q2, QStringLiteral("yycb")), 285000.0);
        QSqlQuery q = conn.exec(QStringLiteral("select sum(Je) from JDYJ_DM_Cwsjmx where Nsrid = 5 and Kjqj = 5"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 0.0);
    }

    // The return is created once per period; numbers continue per firm.
    void returnCreatedOnce()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        fixture::addFirm(conn, 6, QStringLiteral("110108000000002"));
        const Period q1 = fixture::quarter(2010, 1);
        createReturn(conn, q1);
        createReturn(conn, q1);
        Period other = q1;
        other.nsrid = 6;
        createReturn(conn, other);
        QSqlQuery q = conn.exec(QStringLiteral("select Nsrid, Sbbh, NsrSbh, Tbrq from JDYJ_JDSB order by Nsrid"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + q.value(2).toString()
                    + QLatin1Char('|') + q.value(3).toString();
        QCOMPARE(rows, (QStringList{QStringLiteral("5|1|110108000000001|"), QStringLiteral("6|1|110108000000002|")}));
        const StoredReturn created = readReturn(conn, q1);
        QCOMPARE(created.lines.size(), 9);
        // The template's lines as numbers: the rate 0.25 on line 10, 0 on the
        // other amount lines; its heading (line 6) has no amount and reads empty.
        QVERIFY(created.line(6));
        QCOMPARE(created.line(6)->dataType, QStringLiteral("STRING"));
        QCOMPARE(created.line(6)->bqje, QString());
        QCOMPARE(created.line(6)->ljje, QString());
        QCOMPARE(created.line(10)->ljje.toDouble(), 0.25);
        QSqlQuery sums = conn.exec(QStringLiteral("select sum(ljje), sum(bqje), count(bqje) from JDYJ_JDSBMX where nsrid = 5"));
        QVERIFY(sums.next());
        QCOMPARE(sums.value(0).toDouble(), 0.25);
        QCOMPARE(sums.value(1).toDouble(), 0.25);
        QCOMPARE(sums.value(2).toInt(), 8);
    }
};

QTEST_MAIN(TestPrepayCalc)
#include "tst_prepaycalc.moc"
