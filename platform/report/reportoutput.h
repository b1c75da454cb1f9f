#pragma once
// Putting a report on paper and into files: printing (with or without the
// print dialog, which goes through the dialog seam), the print preview, PDF
// export and Excel (.xlsx) export. All of them read the report as it stands:
// its records, control texts, visibility and the row-format handler.

#include "paper.h"
#include "report.h"

class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace reporting {

// What an Excel export carries besides the column titles and the rows.
struct ExcelOptions {
    bool sections = true;   // the header and footer sections' texts above and below the grid
    bool styles = true;     // fonts, colours, alignment and number patterns of the cells
    bool borders = true;    // thin borders around the grid's cells
};

// The narrowest margin a report prints with, whatever its template says.
inline constexpr double kMinMarginMm = desk::kMinPaperMarginMm;
// A template's margin (centimetres) as printed and exported: never under the minimum.
inline double marginMm(const PageSetup &page)
{
    return page.margin * 10.0 < kMinMarginMm ? kMinMarginMm : page.margin * 10.0;
}

// Sets the template's paper, orientation and margins on the printer.
void applyPageSetup(const Report &report, QPrinter &printer);

// Draws every page with `painter`, begun on the set-up `printer` by
// desk::printPdfWhole; answers the page count.
int renderReport(const Report &report, QPainter &painter, QPrinter &printer);

// Prints to `printer` (the system's default printer when null). With the
// dialog the user may change the printer or cancel; answers false when
// cancelled or when printing failed (*error empty when cancelled).
bool printReport(const Report &report, QWidget *parent, bool withDialog, QPrinter *printer = nullptr,
                 QString *error = nullptr);

// The print preview of the report, not yet shown; the caller owns it.
QPrintPreviewDialog *createPreview(const Report &report, QWidget *parent);
// Shows the preview modally.
void showPreview(const Report &report, QWidget *parent);

bool exportPdf(const Report &report, const QString &path, QString *error = nullptr);
bool exportExcel(const Report &report, const QString &path, const ExcelOptions &options = {},
                 QString *error = nullptr);

} // namespace reporting
