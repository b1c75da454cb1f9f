// The settlement calculation with the full 2008 catalogue: 300 firms with an
// amount in every cell a user can type into (and rows in the interest list,
// the other adjustments and schedules 6, 9 and 11), then ZovoCalAll for one
// firm again and again, and for all 300 one after another.
// Goals: one firm under 100 ms, 300 firms under 20 s.
//
//   bench_settlecalc [firms]

#include "benchfirms.h"
#include "settlecalc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

using namespace benchfirms;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int firms = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;

    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    generate(firms);
    {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select count(*) from ZOVO_DM_CALSTEP where nd = ?"), {kYear});
        std::printf("calculation steps: %d\n", q.next() ? q.value(0).toInt() : 0);
    }

    QElapsedTimer t;
    QList<double> one;
    for (int r = 0; r < 30; ++r) {
        t.start();
        const QString result = ZovoCalAll(1 + r % 2, kYear);
        one.append(t.nsecsElapsed() / 1e6);
        if (result != QLatin1String("ok")) {
            std::fprintf(stderr, "ZovoCalAll: %s\n", qPrintable(result));
            return 1;
        }
    }
    std::sort(one.begin(), one.end());
    std::printf("ZovoCalAll one firm: median %.1f ms, worst %.1f ms (goal < 100 ms)\n", one.at(one.size() / 2), one.last());

    t.start();
    for (int f = 1; f <= firms; ++f)
        if (ZovoCalAll(f, kYear) != QLatin1String("ok"))
            return 1;
    std::printf("ZovoCalAll %d firms one after another: %.2f s (goal < 20 s)\n", firms, t.nsecsElapsed() / 1e9);
    return 0;
}
