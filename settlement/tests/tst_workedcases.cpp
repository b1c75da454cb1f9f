// Worked firms of the 2008 return, computed by hand from the public rules
// (outside/SettleCalc/tests/cases/*.txt, the working is in each file): every
// amount goes in through the workbench's save path on a cell the user can
// edit, the side tables get their rows, then the settlement calculation runs
// and every expected figure must match to the cent. The cross-checks between
// the schedules and the main table hold for every case.

#include "settlecalc.h"
#include "workedcase.h"

#include <QDir>
#include <QtTest>

using namespace core;
using namespace wbtest;
using namespace workedcase;

class TestWorkedCases : public QObject {
    Q_OBJECT

private:
    CaseSandbox cs;

private slots:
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
        QCOMPARE(ZovoCalAll(1, kYear), QStringLiteral("ok"));
        QStringList wrong;
        for (const Expectation &e : c.expected) {
            const double got = value(e.indicator, e.column);
            if (qRound64(got * 100) != qRound64(e.amount * 100))
                wrong << QStringLiteral("line %1: %2 %3 expected %4, got %5")
                             .arg(e.line).arg(e.ref, e.column, QString::number(e.amount, 'f', 2), QString::number(got, 'f', 2));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

        // The schedules and the main table agree.
        QCOMPARE(value(3055, QStringLiteral("tzje")), value(2014, QStringLiteral("zzje")));
        QCOMPARE(value(3055, QStringLiteral("tjje")), value(2015, QStringLiteral("zzje")));
        QCOMPARE(value(4406, QStringLiteral("je5")), value(2024, QStringLiteral("zzje")));
        QCOMPARE(value(4533, QStringLiteral("zzje")), value(2028, QStringLiteral("zzje")));
        QCOMPARE(value(4540, QStringLiteral("zzje")), value(2029, QStringLiteral("zzje")));
        const int fromSchedule3[] = {3014, 3015, 3016, 3017, 3039, 3018};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(value(fromSchedule3[i], QStringLiteral("tjje")), value(2016 + i, QStringLiteral("zzje")));
        QVERIFY(value(2025, QStringLiteral("zzje")) >= 0.0);
        // A second run over unchanged figures changes nothing.
        const double tax = value(2040, QStringLiteral("zzje"));
        QCOMPARE(ZovoCalAll(1, kYear), QStringLiteral("ok"));
        QCOMPARE(value(2040, QStringLiteral("zzje")), tax);
    }
};

QTEST_MAIN(TestWorkedCases)
#include "tst_workedcases.moc"
