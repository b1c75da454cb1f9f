// The settlement calculation: the step engine over ZOVO_DM_CALSTEP (order,
// rounding, accounting standard, savepoint) and worked firms through the
// shipped steps of the 2008 forms.

#include "corekit.h"
#include "settlecalc.h"
#include "testkit.h"

#include <QtTest>

using namespace core;

namespace {

void exec(const QString &sql, const QVariantList &params = {}) { DMSds->Conn->exec(sql, params); }
QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = DMSds->Conn->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}
double value(int nsrid, int swzbid, const QString &column = QStringLiteral("zzje"))
{
    return scalar(QStringLiteral("select %1 from ZOVO_SWZBVALUE where nsrid = ? and swzbid = ?").arg(column), {nsrid, swzbid})
        .toDouble();
}
void setValue(int nsrid, int swzbid, const QString &column, double amount)
{
    exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) values (?, ?) on conflict do nothing"), {nsrid, swzbid});
    exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = ? where nsrid = ? and swzbid = ?").arg(column), {amount, nsrid, swzbid});
}
void addFirm(int nsrid, int standard)
{
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, SYKJZD_DM) values (?, ?)"), {nsrid, standard});
}

// Test indicators far from the catalogue's, and steps of our own in place of
// the shipped ones.
void useSteps(const QList<QVariantList> &steps)
{
    exec(QStringLiteral("delete from ZOVO_DM_CALSTEP"));
    for (int id = 9901; id <= 9906; ++id)
        exec(QStringLiteral("insert into ZOVO_DM_SWZB(id, nd, SyKjzd) values (?, 2009, ?) on conflict do nothing"), {id, id == 9906 ? 1 : 0});
    int n = 0;
    for (const QVariantList &s : steps) {
        ++n;
        exec(QStringLiteral("insert into ZOVO_DM_CALSTEP(id, nd, xh, sykjzd, swzbid, ColName, Cal, source) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?)"),
             {n, s.at(0), s.at(1), s.at(2), s.at(3), s.at(4), s.at(5), QStringLiteral("test:%1").arg(n)});
    }
}

} // namespace

class TestSettleSteps : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
        resetLoginState();
    }

    void stepsRunInOrderAndRoundToCents()
    {
        addFirm(1, 2);
        setValue(1, 9901, QStringLiteral("zzje"), 10);
        // Listed out of order: xh decides. 9902 = 10/3 = 3.33 (rounded), then
        // 9903 = 3.33*3 = 9.99 reads the rounded figure, not 10.
        useSteps({{2009, 20, 0, 9903, QStringLiteral("ssje"), QStringLiteral("[9902,zzje]*3")},
                  {2009, 10, 0, 9902, QStringLiteral("zzje"), QStringLiteral("[9901,zzje]/3")},
                  {2009, 30, 0, 9904, QStringLiteral("tzje"), QStringLiteral("-[9901,zzje]/8")},
                  {2008, 5, 0, 9905, QStringLiteral("zzje"), QStringLiteral("777")}});
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9902), 3.33);
        QCOMPARE(value(1, 9903, QStringLiteral("ssje")), 9.99);
        QCOMPARE(value(1, 9904, QStringLiteral("tzje")), -1.25);
        QCOMPARE(value(1, 9905), 0.0);   // another year's step does not run
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2009), 0);
    }

    void halfCentsRoundAwayFromZero_data()
    {
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("expected");
        QTest::newRow("up") << 12.345 << 12.35;
        QTest::newRow("negative") << -12.345 << -12.35;
        QTest::newRow("down") << 0.004 << 0.0;
    }
    void halfCentsRoundAwayFromZero()
    {
        QFETCH(double, input);
        QFETCH(double, expected);
        addFirm(1, 1);
        useSteps({{2009, 10, 0, 9902, QStringLiteral("zzje"), QString::number(input, 'f', 3)}});
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9902), expected);
    }

    void stepsFollowTheFirmsStandard_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<double>("one");
        QTest::addColumn<double>("two");
        QTest::addColumn<double>("sum");
        // 9906 is a line of standard 1 holding 50; both standards read 9901 = 5.
        QTest::newRow("standard 1") << 1 << 1.0 << 0.0 << 55.0;
        QTest::newRow("standard 2") << 2 << 0.0 << 2.0 << 5.0;
    }
    void stepsFollowTheFirmsStandard()
    {
        QFETCH(int, standard);
        QFETCH(double, one);
        QFETCH(double, two);
        QFETCH(double, sum);
        addFirm(1, standard);
        setValue(1, 9901, QStringLiteral("zzje"), 5);
        setValue(1, 9906, QStringLiteral("zzje"), 50);
        setValue(1, 9902, QStringLiteral("zzje"), 8);
        setValue(1, 9903, QStringLiteral("zzje"), 8);
        useSteps({{2009, 10, 1, 9902, QStringLiteral("zzje"), QStringLiteral("1")},
                  {2009, 20, 2, 9903, QStringLiteral("zzje"), QStringLiteral("2")},
                  {2009, 30, 0, 9904, QStringLiteral("zzje"), QStringLiteral("[9901,zzje]+[9906,zzje]")}});
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        // A step of the other standard neither runs nor clears its target.
        QCOMPARE(value(1, 9902), standard == 1 ? one : 8.0);
        QCOMPARE(value(1, 9903), standard == 2 ? two : 8.0);
        QCOMPARE(value(1, 9904), sum);
        QCOMPARE(value(1, 9906), 50.0);   // hidden, not destroyed
    }

    // A change of standard: what was computed for the old standard's lines
    // goes, the new standard's figures come with the next calculation, and
    // the lines common to both stay until then.
    void aChangeOfStandardClearsTheOtherStandardsFigures()
    {
        addFirm(1, 2);
        setValue(1, 9901, QStringLiteral("zzje"), 5);
        useSteps({{2009, 10, 1, 9902, QStringLiteral("zzje"), QStringLiteral("[9901,zzje]*10")},
                  {2009, 20, 2, 9903, QStringLiteral("tzje"), QStringLiteral("[9901,zzje]*100")},
                  {2009, 30, 0, 9904, QStringLiteral("zzje"), QStringLiteral("[9901,zzje]+1")}});
        exec(QStringLiteral("update ZOVO_DM_CALSTEP set sykjzd = 2 where swzbid = 9903"));
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9903, QStringLiteral("tzje")), 500.0);
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set SYKJZD_DM = 1 where NSRID = 1"));
        QCOMPARE(ZovoCalKkzdChange(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9903, QStringLiteral("tzje")), 0.0);
        QCOMPARE(value(1, 9904), 6.0);
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 0);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2009), 0);
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9902), 50.0);
        QCOMPARE(value(1, 9903, QStringLiteral("tzje")), 0.0);
    }

    void targetsAreClearedBeforeTheStepsRun()
    {
        addFirm(1, 1);
        setValue(1, 9902, QStringLiteral("je3"), 123);
        // The step reads its own target: it sees 0, not what the last run left.
        useSteps({{2009, 10, 0, 9902, QStringLiteral("je3"), QStringLiteral("[9902,je3]+1")}});
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9902, QStringLiteral("je3")), 1.0);
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9902, QStringLiteral("je3")), 1.0);
    }

    void aFailingStepTakesBackTheWholeRun_data()
    {
        QTest::addColumn<QString>("cal");
        QTest::addColumn<QString>("messagePart");
        QTest::addColumn<bool>("callerTransaction");
        // The missing table is told in Chinese; the engine's words go to the diagnostic log.
        QTest::newRow("bad select, in a transaction") << "[0,select 1 as X from no_such_table]" << "缺少所需的表或列" << true;
        QTest::newRow("bad arithmetic, no transaction") << "1+*2" << "计算步骤2（test:2）失败" << false;
        QTest::newRow("unknown indicator") << "[123456,zzje]" << "123456" << true;
    }
    void aFailingStepTakesBackTheWholeRun()
    {
        QFETCH(QString, cal);
        QFETCH(QString, messagePart);
        QFETCH(bool, callerTransaction);
        addFirm(1, 1);
        setValue(1, 9902, QStringLiteral("zzje"), 40);
        setValue(1, 9901, QStringLiteral("zzje"), 7);
        // Flagged current by an earlier run, before the steps changed.
        exec(QStringLiteral("insert into ZOVO_DM_CSParam(nsrid, nstz, sbb) values (1, 1, 1)"));
        useSteps({{2009, 10, 0, 9902, QStringLiteral("zzje"), QStringLiteral("[9901,zzje]*2")},
                  {2009, 20, 0, 9903, QStringLiteral("zzje"), cal}});
        if (callerTransaction) {
            DMSds->Conn->beginTrans();
            // Something the caller wrote before the call is the caller's to keep.
            setValue(1, 9905, QStringLiteral("zzje"), 3);
        }
        const QString answer = ZovoCalAll(1, 2009);
        QVERIFY2(answer != QLatin1String("ok") && answer.contains(messagePart), qPrintable(answer));
        // Nothing of the run remains (the first step's result is as before),
        // and the figures are marked out of date, so that the next host to
        // ask computes them again instead of trusting the earlier run; the
        // return's flag is as before.
        QCOMPARE(value(1, 9902), 40.0);
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 0);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2009), 1);
        if (callerTransaction) {
            QVERIFY(DMSds->Conn->inTransaction());
            QCOMPARE(value(1, 9905), 3.0);
            DMSds->Conn->commitTrans();
            QCOMPARE(value(1, 9905), 3.0);
            QCOMPARE(value(1, 9902), 40.0);
        }
    }

    void aSuccessfulRunSharesTheCallersFate()
    {
        addFirm(1, 1);
        setValue(1, 9901, QStringLiteral("zzje"), 7);
        useSteps({{2009, 10, 0, 9902, QStringLiteral("zzje"), QStringLiteral("[9901,zzje]*2")}});
        DMSds->Conn->beginTrans();
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9902), 14.0);
        DMSds->Conn->rollbackTrans();
        QCOMPARE(value(1, 9902), 0.0);
    }

    // A profitable firm on the new accounting standards (2009) with the
    // adjustments the shipped forms compute. Working, by the 2008 forms:
    //
    // 主表 10 = 10,000,000 − 6,000,000 − 100,000 − 1,500,000 − 1,000,000 − 200,000 − 0 + 0 + 300,000
    //         = 1,500,000;  13 = 1,500,000 + 50,000 − 250,000 = 1,300,000
    //   (lines 1, 2, 4, 5, 6, 11, 12 from 附表一 and 附表二 as listed in the test).
    // 附表三
    //   2  视同销售收入: tax 200,000 → increase 200,000.
    //   3  接受捐赠收入 (lines of firms not on the new standards): 999 entered before, does not count.
    //   15 免税收入: decrease 100,000 (国债利息).
    //   21 视同销售成本: tax 150,000 → decrease 150,000.
    //   22 wages: book = tax = 2,000,000.
    //   23 welfare 300,000; limit 14% × 2,000,000 = 280,000 → tax 280,000, increase 20,000.
    //   24 education 40,000; limit 2.5% = 50,000 → tax 40,000, increase 0.
    //   25 union 50,000; limit 2% = 40,000 → tax 40,000, increase 10,000.
    //   26 entertainment 100,000: 60% = 60,000; 5‰ × 附表一 line 1 10,200,000 = 51,000
    //      → tax 51,000, increase 49,000.
    //   27 advertising (附表八): spent 1,600,000, limit 15% × 10,200,000 = 1,530,000
    //      → increase 70,000, carried forward 70,000, tax 1,530,000.
    //   28 donations: public-welfare 200,000 + other 10,000 = 210,000;
    //      limit 12% × 1,300,000 = 156,000 → tax 156,000, increase 54,000.
    //   31 fines 5,000 and 32 late-payment surcharges 2,000: added back in full.
    //   line 1:  increase 200,000, decrease 100,000
    //   line 20: increase 20,000 + 10,000 + 49,000 + 70,000 + 54,000 + 5,000 + 2,000 = 210,000,
    //            decrease 150,000
    //   line 55: increase 410,000, decrease 250,000
    // 主表 14 = 410,000; 15 = 250,000; 17 = 100,000;
    //   23 = 1,300,000 + 410,000 − 250,000 + 0 = 1,460,000; 24 = 100,000 (附表四: the year before lost 100,000);
    //   25 = 1,360,000; 26 = 25; 27 = 340,000; 30 = 340,000; 33 = 340,000;
    //   34 = 200,000 prepaid → 40 = 140,000.
    void profitableFirmWithAdjustments()
    {
        addFirm(1, 2);
        // 附表一: 销售货物 9,000,000 + 提供劳务 1,000,000 = 营业收入 10,000,000 (main 1);
        // 视同销售收入 200,000 (→ 附表三 line 2); line 1 = 10,200,000; 政府补助收入 50,000 = 营业外收入 (main 11).
        // 附表二: 销售货物成本 6,000,000 (main 2); 视同销售成本 150,000 (→ 附表三 line 21);
        // 营业外支出 = 罚款 5,000 + 捐赠 210,000 + 其他 35,000 = 250,000 (main 12);
        // 销售费用 1,500,000, 管理费用 1,000,000, 财务费用 200,000 (main 4, 5, 6).
        const QList<QPair<int, double>> inputs{{4104, 9000000}, {4105, 1000000}, {4115, 200000}, {4124, 50000},
                                               {4203, 6000000}, {4214, 150000},  {4221, 5000},    {4223, 210000},
                                               {4224, 35000},   {4226, 1500000}, {4227, 1000000}, {4228, 200000},
                                               {2003, 100000},  {2009, 300000},  {4405, -100000}, {2034, 200000}};
        for (const auto &[id, amount] : inputs)
            setValue(1, id, QStringLiteral("zzje"), amount);
        setValue(1, 3003, QStringLiteral("tzje"), 999);
        setValue(1, 4502, QStringLiteral("zzje"), 100000);   // 附表五 国债利息收入 → 附表三 line 15
        setValue(1, 3022, QStringLiteral("zzje"), 2000000);
        setValue(1, 3022, QStringLiteral("ssje"), 2000000);
        setValue(1, 3023, QStringLiteral("zzje"), 300000);
        setValue(1, 3024, QStringLiteral("zzje"), 40000);
        setValue(1, 3025, QStringLiteral("zzje"), 50000);
        setValue(1, 3026, QStringLiteral("zzje"), 100000);
        setValue(1, 1001, QStringLiteral("zzje"), 1600000);
        setValue(1, 1004, QStringLiteral("zzje"), 10200000);
        setValue(1, 743, QStringLiteral("zzje"), 15);
        setValue(1, 3101, QStringLiteral("zzje"), 200000);
        setValue(1, 3102, QStringLiteral("zzje"), 10000);
        setValue(1, 3031, QStringLiteral("zzje"), 5000);
        setValue(1, 3032, QStringLiteral("zzje"), 2000);
        // A figure left in a computed cell from before is replaced.
        setValue(1, 2030, QStringLiteral("zzje"), 1);

        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));

        const QList<std::tuple<int, const char *, double>> expected{
            {3023, "ssje", 280000}, {3023, "tzje", 20000}, {3024, "ssje", 40000}, {3024, "tzje", 0},
            {3025, "ssje", 40000},  {3025, "tzje", 10000}, {3026, "ssje", 51000}, {3026, "tzje", 49000},
            {1006, "zzje", 1530000}, {1007, "zzje", 70000}, {1011, "zzje", 70000},
            {3027, "zzje", 1600000}, {3027, "ssje", 1530000}, {3027, "tzje", 70000},
            {3028, "zzje", 210000}, {3028, "ssje", 156000}, {3028, "tzje", 54000},
            {3031, "tzje", 5000},   {3032, "tzje", 2000},  {566, "tzje", 200000}, {3021, "tjje", 150000},
            {3001, "tzje", 200000}, {3001, "tjje", 100000}, {3020, "tzje", 210000}, {3020, "tjje", 150000},
            {3055, "tzje", 410000}, {3055, "tjje", 250000},
            {4101, "zzje", 10200000}, {4102, "zzje", 10000000}, {4113, "zzje", 200000}, {4117, "zzje", 50000},
            {4201, "zzje", 6150000}, {4216, "zzje", 250000}, {4225, "zzje", 2700000},
            {2001, "zzje", 10000000}, {2002, "zzje", 6000000}, {2004, "zzje", 1500000}, {2005, "zzje", 1000000},
            {2006, "zzje", 200000}, {2011, "zzje", 50000}, {2012, "zzje", 250000},
            {2010, "zzje", 1500000}, {2013, "zzje", 1300000}, {2014, "zzje", 410000}, {2015, "zzje", 250000},
            {2016, "zzje", 0},       {2017, "zzje", 100000},  {2023, "zzje", 1460000}, {2025, "zzje", 1360000},
            {841, "zzje", 25},      {2027, "zzje", 340000},  {2030, "zzje", 340000},  {2033, "zzje", 340000},
            {2040, "zzje", 140000}};
        for (const auto &[id, column, amount] : expected)
            QVERIFY2(qFuzzyCompare(1.0 + value(1, id, QString::fromLatin1(column)), 1.0 + amount),
                     qPrintable(QStringLiteral("%1.%2 = %3, expected %4")
                                    .arg(id).arg(QString::fromLatin1(column))
                                    .arg(value(1, id, QString::fromLatin1(column)), 0, 'f', 2).arg(amount, 0, 'f', 2)));
        // 附表三 line 55 and main lines 14/15 agree; the board shows line 30.
        QCOMPARE(value(1, 3055, QStringLiteral("tzje")), value(1, 2014));
        QCOMPARE(value(1, 3055, QStringLiteral("tjje")), value(1, 2015));
        GVs_NsrID = 1;
        QCOMPARE(ZovoGetYnsr(), QStringLiteral("340,000.00"));
    }

    // A loss-making firm on the old standard. Working:
    // 主表 10 = 1,000,000 − 1,200,000 = −200,000 = 13.
    // Donations: public-welfare 20,000; limit 12% of a profit that is not
    // there (max(−200,000, 0) × 12% = 0) → tax 0, increase 20,000.
    // 附表三 55 increase 20,000 → 14 = 20,000; 23 = −200,000 + 20,000 = −180,000;
    // 25 = max(−180,000 − 0, 0) = 0; 27 = 30 = 33 = 0; 34 = 10,000 prepaid → 40 = −10,000 (refund).
    void lossMakingFirm()
    {
        addFirm(2, 1);
        setValue(2, 4104, QStringLiteral("zzje"), 1000000);   // 附表一 销售货物 → main 1
        setValue(2, 4203, QStringLiteral("zzje"), 1200000);   // 附表二 销售货物成本 → main 2
        setValue(2, 2034, QStringLiteral("zzje"), 10000);
        setValue(2, 3101, QStringLiteral("zzje"), 20000);
        QCOMPARE(ZovoCalAll(2, 2009), QStringLiteral("ok"));
        const QList<QPair<int, double>> expected{{2013, -200000}, {2014, 20000}, {2023, -180000}, {2025, 0},
                                                 {2027, 0},       {2030, 0},     {2033, 0},       {2040, -10000}};
        for (const auto &[id, amount] : expected)
            QCOMPARE(value(2, id), amount);
        QCOMPARE(value(2, 3028, QStringLiteral("ssje")), 0.0);
        QCOMPARE(value(2, 3028, QStringLiteral("tzje")), 20000.0);
        GVs_NsrID = 2;
        QCOMPARE(ZovoGetYnsr(), QStringLiteral("0.00"));
    }

    // Reliefs (main 28) go no further than the tax of line 27 and credits
    // (main 29) no further than what is left, so line 30 is never negative;
    // what could not be used is kept: the relief that the tax could not take
    // (4563) and the credit carried forward (4564). Income 100,000 → line 27
    // = 25,000 unless the row says otherwise.
    void reliefsAndCreditsStopAtTheTax_data()
    {
        QTest::addColumn<double>("income");
        QTest::addColumn<double>("relief36");
        QTest::addColumn<double>("relief38");
        QTest::addColumn<double>("credit41");
        QTest::addColumn<double>("credit43");
        QTest::addColumn<QList<double>>("expected");   // main 28, 29, 30; 4563, 4564
        QTest::newRow("within the tax") << 100000.0 << 5000.0 << 0.0 << 4000.0 << 0.0
                                        << QList<double>{5000, 4000, 16000, 0, 0};
        QTest::newRow("credit beyond the tax") << 100000.0 << 0.0 << 0.0 << 30000.0 << 10000.0
                                               << QList<double>{0, 25000, 0, 0, 15000};
        QTest::newRow("credit beyond what the relief leaves") << 100000.0 << 0.0 << 10000.0 << 20000.0 << 0.0
                                                              << QList<double>{10000, 15000, 0, 0, 5000};
        QTest::newRow("relief beyond the tax") << 100000.0 << 30000.0 << 0.0 << 2000.0 << 0.0
                                               << QList<double>{25000, 0, 0, 5000, 2000};
        QTest::newRow("no income") << 0.0 << 0.0 << 0.0 << 1000.0 << 0.0 << QList<double>{0, 0, 0, 0, 1000};
    }
    void reliefsAndCreditsStopAtTheTax()
    {
        QFETCH(double, income);
        QFETCH(double, relief36);
        QFETCH(double, relief38);
        QFETCH(double, credit41);
        QFETCH(double, credit43);
        QFETCH(QList<double>, expected);
        addFirm(1, 2);
        setValue(1, 4104, QStringLiteral("zzje"), income);   // 附表一 销售货物: main 1 = 13 = 23 = 25
        setValue(1, 4536, QStringLiteral("zzje"), relief36);
        setValue(1, 4538, QStringLiteral("zzje"), relief38);
        setValue(1, 4541, QStringLiteral("zzje"), credit41);
        setValue(1, 4543, QStringLiteral("zzje"), credit43);
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 2027), income * 25 / 100);
        QCOMPARE(value(1, 4533), relief36 + relief38);
        QCOMPARE(value(1, 4540), credit41 + credit43);
        const int lines[] = {2028, 2029, 2030, 4563, 4564};
        for (int i = 0; i < 5; ++i)
            QVERIFY2(value(1, lines[i]) == expected.at(i),
                     qPrintable(QStringLiteral("%1 = %2, expected %3").arg(lines[i]).arg(value(1, lines[i])).arg(expected.at(i))));
        QVERIFY(value(1, 2030) >= 0);
    }

    // The small-enterprise relief of each year, the high-tech relief, and
    // the rule that rate reliefs do not stack: of the small-enterprise and
    // the high-tech relief the larger applies, and neither adds to the
    // transitional or other rate reliefs typed on lines 37 and 38 (the firm
    // has the most favourable; lines 34/35 show what the new-law relief gives
    // beyond them). Line 36 (the local share) is not a rate relief and adds.
    // A 其他企业 firm with 50 staff and 500 万元 of assets.
    void rateReliefsOfTheYear_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<double>("income");
        QTest::addColumn<int>("small");
        QTest::addColumn<int>("hightech");
        QTest::addColumn<QList<double>>("typed");      // lines 36, 37, 38
        QTest::addColumn<QList<double>>("expected");   // lines 34, 35, 33
        const QList<double> none{0, 0, 0};
        // 2008–2009: 20% rate, 5%.
        QTest::newRow("2008 small") << 2008 << 200000.0 << 1 << 0 << none << QList<double>{10000, 0, 10000};
        QTest::newRow("2009 small, 20,000") << 2009 << 20000.0 << 1 << 0 << none << QList<double>{1000, 0, 1000};
        QTest::newRow("2009 small over 300,000") << 2009 << 300000.01 << 1 << 0 << none << QList<double>{0, 0, 0};
        // 2010–2011: up to 30,000 at half and 20%: 15%; above it 5%.
        QTest::newRow("2010 small, 30,000") << 2010 << 30000.0 << 1 << 0 << none << QList<double>{4500, 0, 4500};
        QTest::newRow("2010 small, 30,000.01") << 2010 << 30000.01 << 1 << 0 << none << QList<double>{1500, 0, 1500};
        QTest::newRow("2011 small, 20,000") << 2011 << 20000.0 << 1 << 0 << none << QList<double>{3000, 0, 3000};
        QTest::newRow("2011 small, 50,000") << 2011 << 50000.0 << 1 << 0 << none << QList<double>{2500, 0, 2500};
        // 2012–2013: up to 60,000.
        QTest::newRow("2012 small, 60,000") << 2012 << 60000.0 << 1 << 0 << none << QList<double>{9000, 0, 9000};
        QTest::newRow("2012 small, 100,000") << 2012 << 100000.0 << 1 << 0 << none << QList<double>{5000, 0, 5000};
        QTest::newRow("2013 small, 50,000") << 2013 << 50000.0 << 1 << 0 << none << QList<double>{7500, 0, 7500};
        // Both: the larger; in 2010 a tiny income is better off as a small firm.
        QTest::newRow("2009 small and high-tech") << 2009 << 200000.0 << 1 << 1 << none << QList<double>{0, 20000, 20000};
        QTest::newRow("2010 small and high-tech, 20,000") << 2010 << 20000.0 << 1 << 1 << none << QList<double>{3000, 0, 3000};
        QTest::newRow("2010 small and high-tech, 200,000") << 2010 << 200000.0 << 1 << 1 << none << QList<double>{0, 20000, 20000};
        // Not stacked with lines 37 and 38.
        QTest::newRow("high-tech above a transitional relief") << 2009 << 200000.0 << 0 << 1 << QList<double>{0, 12000, 0}
                                                               << QList<double>{0, 8000, 20000};
        QTest::newRow("transitional relief above high-tech") << 2009 << 200000.0 << 0 << 1 << QList<double>{0, 25000, 0}
                                                             << QList<double>{0, 0, 25000};
        QTest::newRow("small above another rate relief") << 2011 << 200000.0 << 1 << 0 << QList<double>{0, 0, 4000}
                                                         << QList<double>{6000, 0, 10000};
        QTest::newRow("lines 37 and 38 together") << 2012 << 200000.0 << 0 << 1 << QList<double>{0, 5000, 5000}
                                                  << QList<double>{0, 10000, 20000};
        QTest::newRow("local share adds") << 2009 << 200000.0 << 0 << 1 << QList<double>{3000, 0, 0}
                                          << QList<double>{0, 20000, 23000};
        QTest::newRow("neither") << 2013 << 200000.0 << 0 << 0 << QList<double>{0, 7000, 0} << QList<double>{0, 0, 7000};
    }
    void rateReliefsOfTheYear()
    {
        QFETCH(int, year);
        QFETCH(double, income);
        QFETCH(int, small);
        QFETCH(int, hightech);
        QFETCH(QList<double>, typed);
        QFETCH(QList<double>, expected);
        if (year != 2009)
            sb->openYearDb(year);
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, SYKJZD_DM, SfWlqy, SFGXQY, CYRS, ZCZE, QYLX_DM) "
                            "values (1, 2, ?, ?, 50, 500, (select min(id) from ZOVO_DM_MX where lxid = 3 and coalesce(valu, 0) <> 1))"),
             {small, hightech});
        setValue(1, 4104, QStringLiteral("zzje"), income);
        for (int i = 0; i < 3; ++i)
            setValue(1, 4536 + i, QStringLiteral("zzje"), typed.at(i));
        QCOMPARE(ZovoCalAll(1, year), QStringLiteral("ok"));
        QCOMPARE(value(1, 2025), income);
        const int lines[] = {4534, 4535, 4533};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(value(1, lines[i]) == expected.at(i),
                     qPrintable(QStringLiteral("%1 = %2, expected %3").arg(lines[i]).arg(value(1, lines[i]), 0, 'f', 2).arg(expected.at(i))));
        QCOMPARE(value(1, 2028), expected.at(2));
    }

    // 附表八 line 4, the base of the advertising limit, is 附表一 line 1 like
    // the entertainment base: nothing typed there, the limit still applies.
    void advertisingLimitTakesScheduleOneLineOne_data()
    {
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("deemed");
        QTest::addColumn<double>("spent");
        QTest::addColumn<QList<double>>("expected");   // 附表八 4, 6; 附表三 27 increase; 附表三 26 tax amount
        // 10,000,000 + 200,000 = 10,200,000; 15% = 1,530,000; 5‰ = 51,000.
        QTest::newRow("over the limit") << 10000000.0 << 200000.0 << 1600000.0
                                        << QList<double>{10200000, 1530000, 70000, 51000};
        QTest::newRow("within the limit") << 10000000.0 << 200000.0 << 1000000.0
                                          << QList<double>{10200000, 1530000, 0, 51000};
        QTest::newRow("no sales") << 0.0 << 0.0 << 5000.0 << QList<double>{0, 0, 5000, 0};
    }
    void advertisingLimitTakesScheduleOneLineOne()
    {
        QFETCH(double, sales);
        QFETCH(double, deemed);
        QFETCH(double, spent);
        QFETCH(QList<double>, expected);
        addFirm(1, 2);
        setValue(1, 4104, QStringLiteral("zzje"), sales);
        setValue(1, 4115, QStringLiteral("zzje"), deemed);
        setValue(1, 1001, QStringLiteral("zzje"), spent);
        setValue(1, 3026, QStringLiteral("zzje"), 100000);
        setValue(1, 743, QStringLiteral("zzje"), 15);
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 1004), expected.at(0));
        QCOMPARE(value(1, 1006), expected.at(1));
        QCOMPARE(value(1, 3027, QStringLiteral("tzje")), expected.at(2));
        QCOMPARE(value(1, 3026, QStringLiteral("ssje")), expected.at(3));
    }

    // A formula gives the run the figure the text calculator gives for it,
    // for each firm in turn, whichever way the run reads it.
    void formulasGiveWhatTheTextCalculatorGives_data()
    {
        QTest::addColumn<QString>("cal");
        QTest::newRow("arithmetic") << "[9901,zzje]*2-[9902,ssje]/3+1";
        QTest::newRow("negative operand") << "-[9902,zzje]^2+[9902,zzje]*[9901,zzje]";
        QTest::newRow("functions") << "max(0,[9902,zzje])+min([9901,zzje],5)+abs([9902,zzje])+round([9901,zzje]/7,3)";
        QTest::newRow("condition") << "if([9901,zzje]>[9902,ssje],[9901,zzje],[9902,ssje])";
        QTest::newRow("firm and year") << "[nsrid]*1000+[SSND]-2000";
        QTest::newRow("select with the firm bound")
            << "[0,select zzje*2 as X from ZOVO_SWZBVALUE where nsrid=[nsrid] and swzbid=9901]+[9902,zzje]";
        QTest::newRow("select without a row") << "[0,select zzje as X from ZOVO_SWZBVALUE where nsrid=-1]+1";
        QTest::newRow("select of a quoted firm")
            << "[0,select count(*) as X from ZOVO_DJ_NSRXX where cast(NSRID as text)='[nsrid]']";
        QTest::newRow("select of a text") << "[0,select '12.5' as X]*2";
        QTest::newRow("pair run together") << "1[9901,zzje]";
        QTest::newRow("same pair twice") << "[9901,zzje]+[9901,zzje]*[9901, zzje]";
        QTest::newRow("spaces") << " ( [9901 , ZZJE] + 0.005 ) ";
    }
    void formulasGiveWhatTheTextCalculatorGives()
    {
        QFETCH(QString, cal);
        useSteps({{2009, 10, 0, 9904, QStringLiteral("zzje"), cal}});
        const QList<QPair<int, QPair<double, double>>> firms{{1, {12.34, -7.5}}, {2, {0.1, 0.2}}, {3, {-0.005, 1e9}}};
        for (const auto &[nsrid, amounts] : firms) {
            addFirm(nsrid, 1);
            setValue(nsrid, 9901, QStringLiteral("zzje"), amounts.first);
            setValue(nsrid, 9902, QStringLiteral("zzje"), amounts.second);
            setValue(nsrid, 9902, QStringLiteral("ssje"), amounts.first - amounts.second);
        }
        for (const auto &[nsrid, amounts] : firms) {
            BracketFormulaContext ctx;
            ctx.nsrid = nsrid;
            ctx.ssnd = 2009;
            QString expected;
            try {
                expected = EvaluateBracketFormula(cal, ctx);
            } catch (const FormulaError &e) {
                expected = e.message();
            }
            const QString answer = ZovoCalAll(nsrid, 2009);
            if (answer == QLatin1String("ok"))
                QCOMPARE(shortestDecimal(value(nsrid, 9904)), expected);
            else
                QVERIFY2(answer.contains(expected), qPrintable(answer + QStringLiteral(" / ") + expected));
        }
    }

    // A step that selects from the value rows reads what the steps before it
    // computed, also when the same select ran before those steps changed the
    // figure (a run may not answer it from what it read earlier).
    void aSelectReadsWhatTheStepsBeforeItWrote()
    {
        const QString select9904 = QStringLiteral("[0,select zzje as X from ZOVO_SWZBVALUE where nsrid=[nsrid] and swzbid=9904]");
        useSteps({{2009, 10, 0, 9904, QStringLiteral("zzje"), QStringLiteral("[9901,zzje]*2")},
                  {2009, 20, 0, 9905, QStringLiteral("zzje"), select9904},
                  {2009, 30, 0, 9904, QStringLiteral("zzje"), QStringLiteral("[9905,zzje]+[9902,zzje]")},
                  {2009, 40, 0, 9905, QStringLiteral("ssje"), select9904},
                  {2009, 50, 0, 9903, QStringLiteral("tjje"), select9904 + QStringLiteral("-[9905,zzje]")}});
        addFirm(1, 1);
        setValue(1, 9901, QStringLiteral("zzje"), 150.25);
        setValue(1, 9902, QStringLiteral("zzje"), 49.5);
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 9905), 300.5);                          // 150.25 × 2
        QCOMPARE(value(1, 9904), 350.0);                          // 300.50 + 49.50
        QCOMPARE(value(1, 9905, QStringLiteral("ssje")), 350.0);  // the select again, after the change
        QCOMPARE(value(1, 9903, QStringLiteral("tjje")), 49.5);   // 350.00 − 300.50
    }

    void oneFirmsRunLeavesAnotherAlone()
    {
        addFirm(1, 1);
        addFirm(2, 1);
        setValue(1, 4104, QStringLiteral("zzje"), 400);
        setValue(2, 4104, QStringLiteral("zzje"), 800);
        setValue(2, 2030, QStringLiteral("zzje"), 5);
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        QCOMPARE(value(1, 2030), 100.0);   // 400 × 25%
        QCOMPARE(value(2, 2030), 5.0);
    }
};

QTEST_MAIN(TestSettleSteps)
#include "tst_settlesteps.moc"
