#pragma once
// Drawing of cells, shared by the sheet view and by printing, so that the
// paper shows what the screen shows.

#include "sheetmodel.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;
class QPagedPaintDevice;

namespace gridsheet {

struct RenderOptions {
    QFont baseFont;
    bool gridLines = true;
    QColor gridColor = QColor(0xd0, 0xd0, 0xd0);
    bool controls = true;           // drop-down arrows and button faces (screen only)
};

// The text a cell shows on a sheet, with "hide zero" applied.
QString shownText(const Workbook &book, int s, int c, int r);

// Paints one cell (or a merged range given as the rectangle of its top-left cell).
void paintCell(QPainter &p, const QRectF &rect, const Workbook &book, int s, int c, int r,
               const RenderOptions &options);

// Paints the used area of a sheet on pages of the device: scaled to the page
// width (never enlarged), hidden rows and columns left out, rows never split.
// Answers the number of pages, 0 when the device could not be painted on.
int paintSheetPages(const Workbook &book, int s, QPagedPaintDevice *device, const RenderOptions &options);

} // namespace gridsheet
