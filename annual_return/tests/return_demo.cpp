// Shows the annual return of a hand-computed firm, for looking at it: builds
// a scratch year database, enters the case through the workbench, runs the
// settlement calculation and opens the return sheet on a report.
//
//   return_demo CASE.txt [BBID] [OUT.pdf]
//
// With OUT.pdf the sheet is written as PDF (what printing puts on paper) and
// the program ends.

#include "frm_sds_nssb.h"
#include "settlecalc.h"
#include "sheetcontrol.h"
#include "workedcase.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: return_demo CASE.txt [BBID] [OUT.pdf]\n");
        return 2;
    }
    const QString casePath = QString::fromLocal8Bit(argv[1]);
    const int bbid = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 51101;
    const QString pdf = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    testkit::Sandbox sb;
    sb.openYearDb(workedcase::kYear);
    // The case's year may be another: loading it opens that year's database here.
    workedcase::CaseSandbox::current() = &sb;
    workedcase::CaseSandbox::openYear() = workedcase::kYear;
    const workedcase::WorkedCase c = workedcase::readCase(casePath);
    const QString problem = workedcase::load(casePath, c);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    const QString calc = ZovoCalAll(1, c.year);
    if (calc != QLatin1String("ok")) {
        std::fprintf(stderr, "%s\n", qPrintable(calc));
        return 1;
    }
    auto *form = new TFrm_Sds_NSSB();
    form->is_ParamStr = QString::number(bbid);
    core::AddAppComponent(form);
    int rc = 0;
    if (!pdf.isEmpty()) {
        QObject::connect(form, &TFrm_Sds_NSSB::startWorkDone, &app, [&]() {
            rc = form->sheet()->ExportPdfFile(pdf, form->sheet()->GetCurSheet()) == 1 ? 0 : 1;
            app.quit();
        });
    }
    form->resize(1200, 800);
    form->show();
    app.exec();
    delete form;
    return rc;
}
