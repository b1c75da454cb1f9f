// The settlement calculation with the full 2008 catalogue: 300 firms with an
// amount in every cell a user can type into (and rows in the interest list,
// the other adjustments and schedules 6, 9 and 11), then ZovoCalAll for one
// firm again and again, and for all 300 one after another.
// Goals: one firm under 100 ms, 300 firms under 20 s; for an accounting
// firm's year (`bench_settlecalc 10000`) all 10,000 firms under 40 s. With
// TAXDESK_SLOW_DISK set (see slowdisk.h) the syncs of each calculation are
// counted; goal: one commit per calculation.
//
//   bench_settlecalc [firms]

#include "benchfirms.h"
#include "settlecalc.h"
#include "slowdisk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

using namespace benchfirms;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int firms = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;
    if (slowdisk::installFromEnvironment())
        std::printf("slow disk: %d ms per sync\n", slowdisk::delayMs());

    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    generate(firms);
    // The firms as generated, none computed yet: the pass in one transaction
    // below starts from them again, so that it too is a first pass.
    const QString file = DMSds->Conn->databaseFilePath();
    const QString uncomputed = dir.path() + QStringLiteral("/uncomputed.db");
    DisConn_DB();
    if (!QFile::copy(file, uncomputed)) {
        std::fprintf(stderr, "cannot keep a copy of the generated firms\n");
        return 1;
    }
    QString msg;
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        return 1;
    }
    {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select count(*) from ZOVO_DM_CALSTEP where nd = ?"), {kYear});
        std::printf("calculation steps: %d\n", q.next() ? q.value(0).toInt() : 0);
    }

    QElapsedTimer t;
    QList<double> one;
    const long long syncsBefore = slowdisk::syncs();
    const long long commitsBefore = slowdisk::commits();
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
    std::printf("ZovoCalAll one firm: min %.1f ms, median %.1f ms, worst %.1f ms (goal < 100 ms)\n", one.first(),
                one.at(one.size() / 2), one.last());
    if (slowdisk::active())
        std::printf("ZovoCalAll one firm: %.1f commits, %.1f syncs per calculation\n",
                    (slowdisk::commits() - commitsBefore) / 30.0, (slowdisk::syncs() - syncsBefore) / 30.0);

    t.start();
    for (int f = 1; f <= firms; ++f)
        if (ZovoCalAll(f, kYear) != QLatin1String("ok"))
            return 1;
    std::printf("ZovoCalAll %d firms one after another: %.2f s (goal < 20 s for 300, < 40 s for 10,000)\n", firms,
                t.nsecsElapsed() / 1e9);

    // The same in one transaction, on the firms as generated (a first pass,
    // as above): the calculation's own cost, without a wait for the disk per
    // firm (as a run over every firm would commit).
    DisConn_DB();
    if (!QFile::remove(file) || !QFile::copy(uncomputed, file)) {
        std::fprintf(stderr, "cannot put the generated firms back\n");
        return 1;
    }
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        return 1;
    }
    t.start();
    DMSds->Conn->beginTrans();
    for (int f = 1; f <= firms; ++f)
        if (ZovoCalAll(f, kYear) != QLatin1String("ok"))
            return 1;
    DMSds->Conn->commitTrans();
    std::printf("ZovoCalAll %d firms in one transaction: %.2f s\n", firms, t.nsecsElapsed() / 1e9);
    return 0;
}
