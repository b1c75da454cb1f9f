// Worked firms of the 2008 forms, computed by hand from the public rules of
// their years (outside/SettleCalc/tests/cases/*.txt, the working is in each file): every
// amount goes in through the workbench's save path on a cell the user can
// edit, the side tables get their rows, then the settlement calculation runs
// and every expected figure must match to the cent. The cross-checks between
// the schedules and the main table hold for every case.

#include "settlecalc.h"
#include "workedcase.h"
#include "yeardb.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

using namespace core;
using namespace wbtest;
using namespace workedcase;

class TestWorkedCases : public QObject {
    Q_OBJECT

private:
    CaseSandbox cs;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { cs.init(); }
    void cleanup() { cs.cleanup(); }
    void everyLineToTheCent_data() { caseRows(); }
    void everyLineToTheCent()
    {
        QFETCH(QString, path);
        const WorkedCase c = readCase(path);
        QVERIFY(!c.firm.isEmpty());
        QVERIFY(!c.expected.isEmpty());
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(ZovoCalAll(1, c.year), QStringLiteral("ok"));
        const QStringList wrong = mismatches(c);
        QVERIFY2(listMismatches(path, wrong),
                 qPrintable(QStringLiteral("%1 figures differ, each listed above").arg(wrong.size())));

        // The schedules and the main table agree.
        QCOMPARE(value(3055, QStringLiteral("tzje")), value(2014, QStringLiteral("zzje")));
        QCOMPARE(value(3055, QStringLiteral("tjje")), value(2015, QStringLiteral("zzje")));
        QCOMPARE(value(4406, QStringLiteral("je5")), value(2024, QStringLiteral("zzje")));
        // Reliefs and credits as far as the tax takes them; the rest is shown.
        QCOMPARE(value(4533, QStringLiteral("zzje")),
                 value(2028, QStringLiteral("zzje")) + value(4563, QStringLiteral("zzje")));
        QCOMPARE(value(4540, QStringLiteral("zzje")),
                 value(2029, QStringLiteral("zzje")) + value(4564, QStringLiteral("zzje")));
        QVERIFY(value(2030, QStringLiteral("zzje")) >= 0.0);
        const int fromSchedule3[] = {3014, 3015, 3016, 3017, 3039, 3018};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(value(fromSchedule3[i], QStringLiteral("tjje")), value(2016 + i, QStringLiteral("zzje")));
        QVERIFY(value(2025, QStringLiteral("zzje")) >= 0.0);
        QCOMPARE(GISsnd, c.year);
        // A second run over unchanged figures changes nothing.
        const double tax = value(2040, QStringLiteral("zzje"));
        QCOMPARE(ZovoCalAll(1, c.year), QStringLiteral("ok"));
        QCOMPARE(value(2040, QStringLiteral("zzje")), tax);
    }

    // A year database kept by a version that rounded 25,621.045 down holds
    // the half-fen firm's figures one fen off. The next calculation puts
    // them right, and every other figure stays as it was.
    void figuresOneFenOffAreCorrectedByTheNextCalculation()
    {
        const QString path = casesDir() + QStringLiteral("/halffen.txt");
        const WorkedCase c = readCase(path);
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(ZovoCalAll(1, c.year), QStringLiteral("ok"));
        const auto stored = [] {
            QStringList rows;
            // Every stored amount exactly, NULL told apart from 0.
            QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select swzbid, zzje, ssje, tzje, tjje, je1, je2, je3, je4, je5 "
                                                           "from ZOVO_SWZBVALUE where nsrid = 1 order by swzbid"));
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < 10; ++i)
                    cells << (q.isNull(i) ? QStringLiteral("NULL") : QString::number(q.value(i).toDouble(), 'g', 17));
                rows << cells.join(QLatin1Char('|'));
            }
            return rows;
        };
        const QStringList right = stored();
        // As the earlier version stored them: 附表八 6 172,525.27, so 7, 8 and
        // 11 27,474.73; 附表三 27 and the totals after it; main 14, 23, 25
        // 102,484.19 and 27 on .0475 rounded to .05 but 40 left at .04.
        const struct { int id; const char *column; double amount; } off[] = {
            {1006, "zzje", 172525.27}, {1007, "zzje", 27474.73}, {1008, "zzje", 27474.73},
            {1011, "zzje", 27474.73},  {3027, "tzje", 27474.73}, {3027, "ssje", 172525.27},
            {3020, "tzje", 27976.47},  {3055, "tzje", 27976.47}, {2014, "zzje", 27976.47},
            {2023, "zzje", 102484.19}, {2025, "zzje", 102484.19}, {2040, "zzje", 5621.04}};
        for (const auto &o : off)
            exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = ? where nsrid = 1 and swzbid = ?").arg(QLatin1String(o.column)),
                 {o.amount, o.id});
        QVERIFY(stored() != right);
        QCOMPARE(ZovoCalAll(1, c.year), QStringLiteral("ok"));
        QCOMPARE(stored(), right);
        QVERIFY2(listMismatches(path, mismatches(c)), "the figures differ from the hand calculation");
    }

    // The harness itself: a case is loaded into the database of its own year,
    // a case of any length loads, and every wrong figure is listed.
    void harnessTakesTheYearOfTheCase_data()
    {
        QTest::addColumn<QString>("yearLine");
        QTest::addColumn<int>("year");
        QTest::newRow("none") << QString() << 2008;
        QTest::newRow("2010") << QStringLiteral("year 2010") << 2010;
        QTest::newRow("2013") << QStringLiteral("year 2013") << 2013;
    }
    void harnessTakesTheYearOfTheCase()
    {
        QFETCH(QString, yearLine);
        QFETCH(int, year);
        const QString path = cs.sb->writeFile(QStringLiteral("cases/y.txt"),
                                              (yearLine + QStringLiteral("\nfirm SYKJZD_DM=2\ninput fb1.4 zzje 1000\n"
                                                                         "expect main.1 zzje 1000\nexpect main.27 zzje 250\n"))
                                                  .toUtf8());
        const WorkedCase c = readCase(path);
        QCOMPARE(c.year, year);
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(GISsnd, year);
        QVERIFY2(DMSds->Conn->databaseName().compare(yeardb::databaseNameForYear(year), Qt::CaseInsensitive) == 0,
                 qPrintable(DMSds->Conn->databaseName()));
        QCOMPARE(ZovoCalAll(1, c.year), QStringLiteral("ok"));
        QCOMPARE(mismatches(c), QStringList());
    }

    void harnessLoadsACaseOfAnySize()
    {
        // Every amount line of 附表一 and 附表二 a user types, typed over 25
        // times (400 records); the last amounts are expected.
        QString text = QStringLiteral("firm SYKJZD_DM=2\n");
        double income = 0, cost = 0;
        const int incomeLines[] = {4, 5, 6, 7, 9, 10, 11, 12};
        const int costLines[] = {3, 4, 5, 6, 8, 9, 10, 11};
        for (int round = 0; round < 25; ++round) {
            for (int n : incomeLines) {
                const double amount = 1000 * round + n + 0.01;
                text += QStringLiteral("input fb1.%1 zzje %2\n").arg(n).arg(amount, 0, 'f', 2);
                if (round == 24) {
                    text += QStringLiteral("expect fb1.%1 zzje %2\n").arg(n).arg(amount, 0, 'f', 2);
                    income += amount;
                }
            }
            for (int n : costLines) {
                const double amount = 100 * round + n + 0.02;
                text += QStringLiteral("input fb2.%1 zzje %2\n").arg(n).arg(amount, 0, 'f', 2);
                if (round == 24) {
                    text += QStringLiteral("expect fb2.%1 zzje %2\n").arg(n).arg(amount, 0, 'f', 2);
                    cost += amount;
                }
            }
        }
        text += QStringLiteral("expect main.1 zzje %1\nexpect main.2 zzje %2\n").arg(income, 0, 'f', 2).arg(cost, 0, 'f', 2);
        const QString path = cs.sb->writeFile(QStringLiteral("cases/big.txt"), text.toUtf8());
        const WorkedCase c = readCase(path);
        QCOMPARE(c.records.size(), 400);
        QCOMPARE(c.expected.size(), 18);
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(ZovoCalAll(1, c.year), QStringLiteral("ok"));
        QCOMPARE(mismatches(c), QStringList());
    }

    void harnessListsEveryMismatch()
    {
        const QString path = cs.sb->writeFile(QStringLiteral("cases/w.txt"),
                                              "firm SYKJZD_DM=2\ninput fb1.4 zzje 1000\n"
                                              "expect main.1 zzje 999\nexpect main.10 zzje 1000\n"
                                              "expect main.13 zzje 1\nexpect main.27 zzje 250\nexpect main.30 zzje 0\n");
        const WorkedCase c = readCase(path);
        QVERIFY(load(path, c).isEmpty());
        QCOMPARE(ZovoCalAll(1, c.year), QStringLiteral("ok"));
        const QStringList wrong = mismatches(c);
        QCOMPARE(wrong, QStringList({QStringLiteral("line 3: main.1 zzje expected 999.00, got 1000.00"),
                                     QStringLiteral("line 5: main.13 zzje expected 1.00, got 1000.00"),
                                     QStringLiteral("line 7: main.30 zzje expected 0.00, got 250.00")}));
        for (const QString &w : wrong)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("w.txt ") + w));
        QVERIFY(!listMismatches(path, wrong));
    }
};

QTEST_MAIN(TestWorkedCases)
#include "tst_workedcases.moc"
