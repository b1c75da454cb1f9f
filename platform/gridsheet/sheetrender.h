#pragma once
// Drawing of cells, shared by the sheet view and by printing, so that the
// paper shows what the screen shows.

#include "sheetmodel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;

namespace gridsheet {

struct RenderOptions {
    QFont baseFont;
    bool gridLines = true;
    QColor gridColor = QColor(0xd0, 0xd0, 0xd0);
    bool controls = true;           // drop-down arrows and button faces (screen only)
    QStringList families;           // when set, every cell's text in these families (paper)
};

// The rows of one printed page: the heading rows repeated at its top (none
// when titleFirst is 0), then the rows first..last.
struct PrintedPage {
    int first = 0, last = 0;
    int titleFirst = 0, titleLast = 0;
};

// Splits the used rows of a sheet into pages `pageHeight` sheet pixels tall:
// rows are never split, a row kept with the previous one does not start a
// page, and the sheet's heading rows repeat on the pages after the first.
QList<PrintedPage> planSheetPages(const Sheet &sh, const CellRange &used, qreal pageHeight);

// The text a cell shows on a sheet, with "hide zero" applied.
QString shownText(const Workbook &book, int s, int c, int r);

// Paints one cell (or a merged range given as the rectangle of its top-left cell).
void paintCell(QPainter &p, const QRectF &rect, const Workbook &book, int s, int c, int r,
               const RenderOptions &options);

// Paints the used area of a sheet on the pages of the printer `p` is active
// on (begun by desk::printPdfWhole): scaled to the page width (never
// enlarged) and centred on it, hidden rows and columns left out, pages as
// planSheetPages makes them.
// Answers the number of pages, 0 when there is nothing to paint on.
int paintSheetPages(const Workbook &book, int s, QPainter &p, const RenderOptions &options);

} // namespace gridsheet
