// A save in the workbench waits for the disk once: the amount, the
// category's formulas, the recalculation mark and the calculation that brings
// the figures current are one commit.

#include "settlecalc.h"
#include "unzovomain.h"
#include "wbopen.h"

#include <QtTest>

using namespace core;
using namespace wbtest;

class TestSaveCommits : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Login> login;
    TFrmZovoMain *form = nullptr;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        login = std::make_unique<Login>();
        // Each test row starts from one menu group with two categories: 9001 has three items and
        // two formulas, 9002 has one item and no formulas.
        group(900, QStringLiteral("测试组"));
        category({.id = 9001, .group = 900, .xh = 1});
        category({.id = 9002, .group = 900, .xh = 2});
        for (int i = 1; i <= 3; ++i)
            indicator(9100 + i);
        item({.id = 90011, .flid = 9001, .swzbid = 9101, .xh = 1});
        item({.id = 90012, .flid = 9001, .swzbid = 9102, .xh = 2});
        item({.id = 90013, .flid = 9001, .swzbid = 9103, .xh = 3, .isReadOnly = 1});
        item({.id = 90021, .flid = 9002, .swzbid = 9101, .xh = 1});
        // The first formula sets 9103's zzje from 9101's zzje plus 9102's ssje; the second doubles
        // that result into 9103's ssje.
        formula(9001, 10, 9103, QStringLiteral("zzje"), QStringLiteral("[9101,zzje]+[9102,ssje]"));
        formula(9001, 20, 9103, QStringLiteral("ssje"), QStringLiteral("[9103,zzje]*2"));
    }
    void cleanup()
    {
        // closeWorkbench reports anything left over as text, so an empty string is the only
        // passing result.
        const QString problems = closeWorkbench(form, login);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void aSaveCommitsOnce_data()
    {
        QTest::addColumn<int>("flid");
        QTest::addColumn<int>("itemId");
        QTest::addColumn<double>("target");
        // With formulas, 9103's zzje becomes 100 + 20.5 = 120.5. Category 9002 has no formulas, so
        // 9103 stays at 0.
        QTest::newRow("with formulas") << 9001 << 90011 << 120.5;
        QTest::newRow("without formulas") << 9002 << 90021 << 0.0;
    }
    void aSaveCommitsOnce()
    {
        QFETCH(int, flid);
        QFETCH(int, itemId);
        QFETCH(double, target);
        // This is set before the workbench opens so that the formula reads 20.5 as 9102's ssje.
        setValue(9102, QStringLiteral("ssje"), 20.5);
        form = openWorkbench(900, flid);
        // The same amount is saved twice, so a save that changes nothing must still cost exactly
        // one commit.
        for (const QString &amount : {QStringLiteral("100"), QStringLiteral("100")}) {
            const quint64 before = DMSds->Conn->commitCount();
            form->SaveSwzb(itemId, QStringLiteral("zzje"), amount);
            QCOMPARE(DMSds->Conn->commitCount() - before, quint64(1));
        }
        QCOMPARE(value(9101, QStringLiteral("zzje")), 100.0);
        QCOMPARE(value(9103, QStringLiteral("zzje")), target);
        // The figures are current and the return is marked out of date.
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2009), 0);
    }
};

QTEST_MAIN(TestSaveCommits)
#include "tst_savecommits.moc"
