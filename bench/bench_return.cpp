// The annual return with the full 2008 catalogue and template: 300 firms
// calculated, then the whole return of one firm rebuilt again and again
// (every report of the year into the report store), and the return sheet
// opened on the main table with the return current (template, sheet, filling).
// Goals: a rebuild under 300 ms, opening the sheet under 500 ms. Then every
// firm's return is built and the file's size per firm is shown with the
// pages in use and the largest tables (goal: a third less than the 38.4 kB
// per firm of the return lines kept beside a row id). With
// TAXDESK_SLOW_DISK set (see slowdisk.h) the syncs of each rebuild are
// counted; goal: one commit per rebuild.
//
//   bench_return [firms]

#include "benchfirms.h"
#include "frm_sds_nssb.h"
#include "returnrun.h"
#include "settlecalc.h"
#include "slowdisk.h"

#include <QFileInfo>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <algorithm>

using namespace benchfirms;

namespace {
void report(const char *what, QList<double> ms, const char *goal)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, worst %.1f ms (goal %s)\n", what, ms.at(ms.size() / 2), ms.last(), goal);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int firms = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;
    if (slowdisk::installFromEnvironment())
        std::printf("slow disk: %d ms per sync\n", slowdisk::delayMs());
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    const QString file = DMSds->Conn->databaseFilePath();
    const qint64 emptySize = QFileInfo(file).size();
    generate(firms);
    for (int f = 1; f <= firms; ++f)
        if (ZovoCalAll(f, kYear) != QLatin1String("ok"))
            return 1;
    GISsnd = kYear;

    QElapsedTimer t;
    QList<double> rebuild;
    const long long syncsBefore = slowdisk::syncs();
    const long long commitsBefore = slowdisk::commits();
    for (int r = 0; r < 20; ++r) {
        const int firm = 1 + r % firms;
        t.start();
        try {
            returnmaster::ReturnRun run(firm, kYear);
            run.CalcNssb();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "CalcNssb: %s\n", e.what());
            return 1;
        }
        rebuild.append(t.nsecsElapsed() / 1e6);
    }
    report("rebuild of one firm's return", rebuild, "< 300 ms");
    if (slowdisk::active())
        std::printf("rebuild of one firm's return: %.1f commits, %.1f syncs per rebuild\n",
                    (slowdisk::commits() - commitsBefore) / 20.0, (slowdisk::syncs() - syncsBefore) / 20.0);

    QList<double> opening;
    for (int r = 0; r < 10; ++r) {
        GVs_NsrID = 1 + r % firms;
        ZovoSetCalParamSbb(GVs_NsrID, kYear);
        auto *form = new TFrm_Sds_NSSB();
        form->is_ParamStr = QStringLiteral("51101");
        QSignalSpy done(form, &TFrm_Sds_NSSB::startWorkDone);
        t.start();
        form->show();
        if (!done.wait(10000))
            return 1;
        opening.append(t.nsecsElapsed() / 1e6);
        delete form;
    }
    report("opening the return sheet (return current)", opening, "< 500 ms");

    // Every firm's return stored: the file as a year's work leaves it.
    t.start();
    for (int f = 1; f <= firms; ++f) {
        try {
            returnmaster::ReturnRun run(f, kYear);
            run.CalcNssb();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "CalcNssb: %s\n", e.what());
            return 1;
        }
    }
    std::printf("returns of %d firms built: %.1f s\n", firms, t.nsecsElapsed() / 1e9);
    const qint64 size = QFileInfo(file).size();
    std::printf("file: %.1f MB with the catalogue alone, %.1f MB with %d firms: %.1f kB per firm (goal < 25.7 kB)\n",
                emptySize / 1048576.0, size / 1048576.0, firms, (size - emptySize) / 1024.0 / firms);
    try {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral(
            "select p.page_count, f.freelist_count, s.page_size from pragma_page_count p, pragma_freelist_count f, pragma_page_size s"));
        if (q.next())
            std::printf("pages: %lld of %lld bytes, %lld of them free: %.1f MB in use\n", q.value(0).toLongLong(),
                        q.value(2).toLongLong(), q.value(1).toLongLong(),
                        (q.value(0).toLongLong() - q.value(1).toLongLong()) * q.value(2).toLongLong() / 1048576.0);
    } catch (const std::exception &) {
        // Only the file's size above is the measure.
    }
    try {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral(
            "select name, sum(pgsize), sum(payload), sum(unused) from dbstat group by name order by 2 desc limit 8"));
        std::printf("  %-40s %9s %9s %9s\n", "table or index", "pages", "records", "unused");
        while (q.next())
            std::printf("  %-40s %7.1f kB %7.1f kB %7.1f kB\n", qPrintable(q.value(0).toString()), q.value(1).toDouble() / 1024.0,
                        q.value(2).toDouble() / 1024.0, q.value(3).toDouble() / 1024.0);
    } catch (const std::exception &) {
        // The engine was built without its page statistics.
    }
    return 0;
}
