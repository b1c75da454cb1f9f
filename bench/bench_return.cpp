// The annual return with the full 2008 catalogue and template: 300 firms
// calculated, then the whole return of one firm rebuilt again and again
// (every report of the year into the report store), and the return sheet
// opened on the main table with the return current (template, sheet, filling).
// Goals: a rebuild under 300 ms, opening the sheet under 500 ms.
//
//   bench_return [firms]

#include "benchfirms.h"
#include "frm_sds_nssb.h"
#include "returnrun.h"
#include "settlecalc.h"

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
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    generate(firms);
    for (int f = 1; f <= firms; ++f)
        if (ZovoCalAll(f, kYear) != QLatin1String("ok"))
            return 1;
    GISsnd = kYear;

    QElapsedTimer t;
    QList<double> rebuild;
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
    return 0;
}
