// Schedule 9 on a year database built from the catalogue: the template copy,
// the summary rows, the adjustment rule and the import from the asset register.

#include "corekit.h"
#include "schedule9.h"
#include "testkit.h"

#include <QtTest>

using namespace core;

namespace {

sqlsrv::SqlConnection &conn() { return *DMSds->Conn; }

QVariant value(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = conn().exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

int count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toInt(); }

void addLine(int nsrid, int id, const QString &code, int kind, double cost, const QVariant &life, double book, double tax)
{
    conn().exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, ZCLBDM, ZCLX, ZCMC, ZCID, SJBZ, ZZJE, JSJC, KJZJTXNX, "
                               "SSZJTXNX, KJZJTXE, SSZJTXE, NSTZE, JLLX) values (?, 2008, ?, ?, 'x', ?, 0, ?, ?, ?, ?, ?, ?, ?, 0)"),
                {nsrid, code, kind, id, cost, cost, life, life, book, tax, book - tax});
}

// One asset with one addition record and the given months of depreciation.
// The depreciation rows carry their ids, as the run gives them: a server
// fills no id by itself.
void addAsset(int zcid, const QString &cls, const QString &sub, const QString &name, double yz, double yzSf, double life,
              int months, double bookPerMonth, double taxPerMonth, const QString &bookMethod = QStringLiteral("1"))
{
    conn().exec(QStringLiteral("insert into Zovo_zc_jbxx(zcid, nsrid, zcbm, zcmc, zcdldm, rzsj, bdid, zhbdid) "
                               "values (?, 1, ?, ?, ?, '2007-06-01', ?, ?)"),
                {zcid, QStringLiteral("A%1").arg(zcid), name, cls, zcid, zcid});
    conn().exec(QStringLiteral("insert into Zovo_zc_bdxx(id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, yz_sf, "
                               "ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf) "
                               "values (?, ?, '2007-06-01', '1', ?, ?, '1', 1, ?, ?, 0, 0, 0.05, 0.05, ?, ?)"),
                {zcid, zcid, sub, bookMethod, yz, yzSf, life, life});
    for (int m = 1; m <= months; ++m)
        conn().exec(QStringLiteral("insert into zovo_zc_zjxx(id, nsrid, zcid, zjrq, bqzj, bqzj_sf) values (?, 1, ?, ?, ?, ?)"),
                    {zcid * 100 + m, zcid, QDate(2008, m, 1).addMonths(1).addDays(-1).toString(Qt::ISODate), bookPerMonth,
                     taxPerMonth});
}

} // namespace

class TestSchedule9 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void firstOpeningCopiesTheTemplateOnce()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        QVERIFY(yeardb::Fb9_copyTemplate(conn(), 1, 2008));
        QVERIFY(!yeardb::Fb9_copyTemplate(conn(), 1, 2008));
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = 1 and SSND = 2008 and JLLX = 2 "
                                      "and SJBZ <> 0 and ZCID = 0")),
                 18);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID <> 1")), 0);
        QCOMPARE(value(QStringLiteral("select XMMC from ZOVO_2008FB9 where NSRID = 1 and HC = 18")).toString(),
                 QStringLiteral("合计"));
        // Every code a line can carry finds exactly one template row.
        QCOMPARE(count(QStringLiteral("select count(*) from (select ZCLBDM from ZOVO_2008FB9_JG group by SSND, ZCLBDM "
                                      "having count(*) > 1) as twice")),
                 0);
    }

    void adjustmentRule_data()
    {
        QTest::addColumn<double>("book");
        QTest::addColumn<double>("tax");
        QTest::addColumn<int>("rule");
        QTest::addColumn<double>("taxAfter");
        QTest::addColumn<double>("adjustment");
        QTest::newRow("book above tax, rule 1") << 1000.0 << 800.0 << 1 << 800.0 << 200.0;
        QTest::newRow("tax above book, rule 1 keeps the negative") << 800.0 << 1000.0 << 1 << 1000.0 << -200.0;
        QTest::newRow("tax above book, rule 2 caps the tax") << 800.0 << 1000.0 << 2 << 800.0 << 0.0;
        QTest::newRow("book above tax, rule 2") << 1000.0 << 849.995 << 2 << 849.995 << 150.01;
    }
    void adjustmentRule()
    {
        QFETCH(double, book);
        QFETCH(double, tax);
        QFETCH(int, rule);
        QFETCH(double, taxAfter);
        QFETCH(double, adjustment);
        const yeardb::Fb9Adjustment a = yeardb::CalNsTzE(book, tax, rule);
        QCOMPARE(a.taxAmount, taxAfter);
        QCOMPARE(a.adjustment, adjustment);
    }

    void summaryRows_data()
    {
        QTest::addColumn<int>("hc");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("adjustment");
        QTest::addColumn<QVariant>("life");
        // Lines: 101 with lives 5, 5 and none; 404 with life 3; one line of
        // another firm that must not count.
        QTest::newRow("category 101") << 2 << 600.0 << 60.0 << QVariant(3);
        QTest::newRow("fixed assets by kind") << 1 << 600.0 << 60.0 << QVariant(3);
        QTest::newRow("category 404") << 14 << 50.0 << -5.0 << QVariant(3);
        QTest::newRow("empty category") << 3 << 0.0 << 0.0 << QVariant();
        QTest::newRow("intangibles, no lines") << 15 << 0.0 << 0.0 << QVariant();
        QTest::newRow("total") << 18 << 650.0 << 55.0 << QVariant(3);
    }
    void summaryRows()
    {
        QFETCH(int, hc);
        QFETCH(double, cost);
        QFETCH(double, adjustment);
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        yeardb::Fb9_copyTemplate(conn(), 1, 2008);
        addLine(1, 1, QStringLiteral("101"), 1, 100, 5, 30, 10);
        addLine(1, 2, QStringLiteral("101"), 1, 200, 5, 30, 10);
        addLine(1, 3, QStringLiteral("101"), 1, 300, QVariant(), 20, 0);
        addLine(1, 4, QStringLiteral("404"), 4, 50, 3, 5, 10);
        addLine(2, 5, QStringLiteral("101"), 1, 9999, 9, 99, 0);
        QList<std::pair<int, int>> marks;
        const QString answer = yeardb::CalcFb9(conn(), 1, 2008, [&](int nsrid, int year) {
            marks.append({nsrid, year});
            return QStringLiteral("0");
        });
        QCOMPARE(answer, QString());
        QCOMPARE(marks, (QList<std::pair<int, int>>{{1, 2008}}));
        QSqlQuery q = conn().exec(QStringLiteral("select ZZJE, JSJC, NSTZE, KJZJTXNX, SSZJTXNX from ZOVO_2008FB9 "
                                                 "where NSRID = 1 and SSND = 2008 and HC = ? and SJBZ <> 0"),
                                  {hc});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), cost);
        QCOMPARE(q.value(1).toDouble(), cost);
        QCOMPARE(q.value(2).toDouble(), adjustment);
        QFETCH(QVariant, life);
        QCOMPARE(q.value(3).isNull(), !life.isValid());
        QCOMPARE(q.value(4).isNull(), !life.isValid());
        if (life.isValid()) {
            QCOMPARE(q.value(3).toInt(), life.toInt());
            QCOMPARE(q.value(4).toInt(), life.toInt());
        }
    }

    void refusedMarkChangesNothing()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        yeardb::Fb9_copyTemplate(conn(), 1, 2008);
        addLine(1, 1, QStringLiteral("101"), 1, 100, 5, 30, 10);
        const QString answer = yeardb::CalcFb9(conn(), 1, 2008, [](int, int) { return QStringLiteral("纳税调整正在计算"); });
        QCOMPARE(answer, QStringLiteral("纳税调整正在计算"));
        QVERIFY(!conn().inTransaction());
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_2008FB9 where SJBZ <> 0 and (ZZJE <> 0 or NSTZE <> 0 "
                                      "or KJZJTXNX is not null)")),
                 0);
    }

    void importWritesOneLockedLinePerAsset_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hc");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("basis");
        QTest::addColumn<int>("months");
        QTest::addColumn<double>("book");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("adjustment");
        QTest::addColumn<int>("bookLife");
        QTest::newRow("machine") << "车床" << 3 << "102" << 1 << 12000.0 << 12000.0 << 12 << 1140.0 << 960.0 << 180.0 << 10;
        QTest::newRow("lease improvement") << "装修" << 14 << "404" << 4 << 3600.0 << 3600.0 << 6 << 300.0 << 600.0 << -300.0 << 3;
        QTest::newRow("patent") << "专利" << 15 << "3" << 3 << 5000.0 << 5500.0 << 12 << 500.0 << 550.0 << -50.0 << 10;
        QTest::newRow("workload truck") << "卡车" << 5 << "104" << 1 << 8000.0 << 8000.0 << 3 << 300.0 << 300.0 << 0.0 << 0;
    }
    void importWritesOneLockedLinePerAsset()
    {
        QFETCH(QString, name);
        QFETCH(int, hc);
        QFETCH(QString, code);
        QFETCH(int, kind);
        QFETCH(int, months);
        QFETCH(double, book);
        QFETCH(double, tax);
        QFETCH(double, adjustment);
        QFETCH(int, bookLife);
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        yeardb::Fb9_copyTemplate(conn(), 1, 2008);
        addLine(1, 1, QStringLiteral("105"), 1, 700, 3, 70, 70);
        addAsset(11, QStringLiteral("1"), QStringLiteral("102"), QStringLiteral("车床"), 12000, 12000, 10, 12, 95, 80);
        addAsset(12, QStringLiteral("4"), QStringLiteral("404"), QStringLiteral("装修"), 3600, 3600, 3, 6, 50, 100);
        addAsset(13, QStringLiteral("3"), QStringLiteral("301"), QStringLiteral("专利"), 5000, 5500, 10, 12, 500.0 / 12, 550.0 / 12);
        addAsset(14, QStringLiteral("1"), QStringLiteral("104"), QStringLiteral("卡车"), 8000, 8000, 400000, 3, 100, 100,
                 QStringLiteral("4"));
        // Importing twice replaces the earlier import.
        for (int round = 0; round < 2; ++round)
            QCOMPARE(yeardb::Gen_Fb9(conn(), 1, 2008), QStringLiteral("ok"));
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0 and JLLX = 1")), 4);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0 and JLLX = 0")), 1);
        QCOMPARE(count(QStringLiteral("select count(distinct ZCID) from ZOVO_2008FB9 where SJBZ = 0 and ZCID >= 1")), 5);

        QSqlQuery q = conn().exec(QStringLiteral("select HC, ZCLBDM, ZCLX, ZZJE, JSJC, KJYZBDE, BQZJTXYS, KJZJTXE, SSZJTXE, "
                                                 "NSTZE, KJZJTXNX, KJCZL, XMMC = (select XMMC from ZOVO_2008FB9_JG t "
                                                 "where t.SSND = 2008 and t.HC = l.HC) "
                                                 "from ZOVO_2008FB9 l where NSRID = 1 and JLLX = 1 and ZCMC = ?"),
                                  {name});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), hc);
        QCOMPARE(q.value(1).toString(), code);
        QCOMPARE(q.value(2).toInt(), kind);
        QFETCH(double, cost);
        QFETCH(double, basis);
        QCOMPARE(q.value(3).toDouble(), cost);
        QCOMPARE(q.value(4).toDouble(), basis);
        QCOMPARE(q.value(5).toDouble(), basis - cost);
        QCOMPARE(q.value(6).toInt(), months);
        QCOMPARE(q.value(7).toDouble(), book);
        QCOMPARE(q.value(8).toDouble(), tax);
        QCOMPARE(q.value(9).toDouble(), adjustment);
        QCOMPARE(q.value(10).toInt(), bookLife);
        QCOMPARE(q.value(11).toDouble(), 5.0);
        QVERIFY(q.value(12).toBool());
        QVERIFY(!q.next());
    }

    void importOfAnUnknownCategoryKeepsTheSchedule()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        yeardb::Fb9_copyTemplate(conn(), 1, 2008);
        addAsset(11, QStringLiteral("1"), QStringLiteral("102"), QStringLiteral("车床"), 12000, 12000, 10, 12, 95, 80);
        QCOMPARE(yeardb::Gen_Fb9(conn(), 1, 2008), QStringLiteral("ok"));
        addAsset(12, QStringLiteral("1"), QStringLiteral("199"), QStringLiteral("怪设备"), 100, 100, 5, 1, 1, 1);
        QCOMPARE(yeardb::Gen_Fb9(conn(), 1, 2008), QStringLiteral("资产[A12]的类别199在附表九中不存在"));
        QVERIFY(!conn().inTransaction());
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_2008FB9 where SJBZ = 0 and JLLX = 1 and ZCMC = '车床'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ZOVO_2008FB9 where SJBZ = 0")), 1);
    }
};

QTEST_GUILESS_MAIN(TestSchedule9)
#include "tst_schedule9.moc"
