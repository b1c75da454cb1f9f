/*
 * Draws sheet cells with a QPainter and lays them out on printed pages. shownText decides what
 * text a cell shows. paintCell draws one cell: its fill, grid and borders, then a check box, or a
 * control face and its aligned text; the screen view and paintSheetPages both call it. For
 * printing, planSheetPages splits the used rows into page-high runs with optional repeated heading
 * rows. paintSheetPages then scales the sheet to the page width, and to the height too when the
 * sheet asks for one page, and paints each run: the unmerged cells first, then each merged range
 * over them.
 */
#include "sheetrender.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace gridsheet {

QString shownText(const Workbook &book, int s, int c, int r)
{
    const Sheet *sh = book.sheet(s);
    const Cell *cl = sh ? sh->cell(c, r) : nullptr;
    if (!cl) return QString();
    // Check boxes draw their own mark, so their value never appears as text.
    if (cl->format.kind == CellKind::CheckBox) return QString();
    // hideZero blanks only a Number that is exactly 0; other value kinds still show their text.
    if (sh->hideZero && cl->value.kind == Value::Number && cl->value.number == 0) return QString();
    return book.displayText(s, c, r);
}

void paintCell(QPainter &p, const QRectF &rect, const Workbook &book, int s, int c, int r,
               const RenderOptions &options)
{
    const Sheet *sh = book.sheet(s);
    const Cell *cl = sh ? sh->cell(c, r) : nullptr;
    // A cell that does not exist paints with the default format, so empty cells still get grid
    // lines.
    const CellFormat f = cl ? cl->format : CellFormat{};
    // Both return paths restore, so the pen, brush, font and clip set below do not carry over to
    // the next cell painted.
    p.save();
    if (f.backColor.isValid()) p.fillRect(rect, f.backColor);
    // Grid lines need both the caller's option and the sheet's own switch. Only the right and
    // bottom edges are drawn, so each shared edge gets one line from one of its two neighbours.
    if (options.gridLines && sh && sh->gridLines) {
        p.setPen(options.gridColor);
        p.drawLine(rect.topRight(), rect.bottomRight());
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    if (f.borders) {
        p.setPen(QPen(Qt::black, 1));
        if (f.borders & BorderLeft) p.drawLine(rect.topLeft(), rect.bottomLeft());
        if (f.borders & BorderTop) p.drawLine(rect.topLeft(), rect.topRight());
        if (f.borders & BorderRight) p.drawLine(rect.topRight(), rect.bottomRight());
        if (f.borders & BorderBottom) p.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    QFont font = options.baseFont;
    // options.families overrides every cell's own family. A cell family is listed ahead of the
    // base font's family, which serves as the fallback.
    if (!options.families.isEmpty()) font.setFamilies(options.families);
    else if (!f.fontFamily.isEmpty()) font.setFamilies({f.fontFamily, options.baseFont.family()});
    // Sizes in sheet pixels (96 per inch), like the cells, so that the text
    // keeps its place in the cell on any device the painter scales to.
    qreal points = f.fontSize > 0 ? f.fontSize : options.baseFont.pointSizeF();
    // A base font set by pixel size has no positive point size, so its pixels are turned back into
    // points: 16 px gives 12 pt.
    if (points <= 0) points = options.baseFont.pixelSize() * 72.0 / 96.0;
    // Points become sheet pixels at 96 per inch, never below 1: 9 pt gives 12 px and 12 pt gives
    // 16 px.
    font.setPixelSize(qMax(1, qRound(points * 96.0 / 72.0)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    p.setFont(font);
    p.setPen(f.textColor.isValid() ? f.textColor : QColor(Qt::black));
    // Text keeps 3 px from the side edges and 1 px from the top and bottom.
    const QRectF inner = rect.adjusted(3, 1, -3, -1);
    if (f.kind == CellKind::CheckBox) {
        // The box is at most 13 px square, smaller in a cramped cell, and centred in the padded
        // area.
        const qreal side = qMin<qreal>(13, qMin(inner.width(), inner.height()));
        const QRectF box(inner.center().x() - side / 2, inner.center().y() - side / 2, side, side);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(box);
        // Any nonzero numeric value counts as checked; the two lines form the tick.
        if (cl && cl->value.isNumeric() && cl->value.number != 0) {
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(QPointF(box.left() + 2, box.center().y()), QPointF(box.center().x() - 1, box.bottom() - 3));
            p.drawLine(QPointF(box.center().x() - 1, box.bottom() - 3), QPointF(box.right() - 2, box.top() + 2));
        }
        p.restore();
        return;
    }
    QRectF textRect = inner;
    // Button faces and drop-down arrows appear only when options.controls is set; paintSheetPages
    // clears it for paper, so there a button shows its value text without a face.
    if (f.kind == CellKind::Button && options.controls) {
        const QRectF face = rect.adjusted(1, 1, -2, -2);
        p.fillRect(face, QColor(0xe8, 0xe8, 0xe8));
        p.setPen(QColor(0x90, 0x90, 0x90));
        p.drawRect(face);
        p.setPen(f.textColor.isValid() ? f.textColor : QColor(Qt::black));
    }
    // The arrow is drawn only in cells wider than 20 px, and the text area is cut back to stop 2
    // px short of the arrow.
    if (f.kind == CellKind::DropDown && options.controls && rect.width() > 20) {
        const qreal w = 12;
        const QRectF arrow(rect.right() - w - 1, rect.top() + 1, w, rect.height() - 2);
        p.fillRect(arrow, QColor(0xee, 0xee, 0xee));
        QPolygonF tri;
        tri << QPointF(arrow.center().x() - 3, arrow.center().y() - 2) << QPointF(arrow.center().x() + 3, arrow.center().y() - 2)
            << QPointF(arrow.center().x(), arrow.center().y() + 2);
        p.setBrush(Qt::black);
        p.drawPolygon(tri);
        textRect.setRight(arrow.left() - 2);
    }
    QString text = shownText(book, s, c, r);
    // A button with no shown value falls back to its caption, but only where controls are drawn.
    if (text.isEmpty() && f.kind == CellKind::Button && options.controls)
        text = f.caption;
    if (!text.isEmpty()) {
        int flags = 0;
        const int a = f.align;
        // Buttons are always centred. Otherwise an explicit alignment wins; with none, numeric
        // values go right and everything else left. Vertical alignment defaults to centre.
        if (a & AlignCenter || f.kind == CellKind::Button) flags |= Qt::AlignHCenter;
        else if (a & AlignRight) flags |= Qt::AlignRight;
        else if (a & AlignLeft) flags |= Qt::AlignLeft;
        else flags |= (cl && cl->value.isNumeric()) ? Qt::AlignRight : Qt::AlignLeft;
        if (a & AlignTop) flags |= Qt::AlignTop;
        else if (a & AlignBottom) flags |= Qt::AlignBottom;
        else flags |= Qt::AlignVCenter;
        // Texts wrap inside tall cells, and a text too long for one line
        // wraps in a cell with room for two (a form's column caption); a
        // one-line cell clips.
        const QFontMetricsF metrics = p.fontMetrics();
        // With a font height of 15, a 34 px text area wraps any text because 34 > 33. A 30 px area
        // with a line spacing of 15 wraps only a text wider than the area. A single-line area
        // never wraps.
        if (textRect.height() > 2.2 * metrics.height()
            || (textRect.height() >= 2 * metrics.lineSpacing() && metrics.horizontalAdvance(text) > textRect.width()))
            flags |= Qt::TextWordWrap;
        // Clipping to the whole cell keeps long or wrapped text from painting over the
        // neighbouring cells.
        p.setClipRect(rect);
        p.drawText(textRect, flags, text);
    }
    p.restore();
}

QList<PrintedPage> planSheetPages(const Sheet &sh, const CellRange &used, qreal pageHeight)
{
    QList<PrintedPage> pages;
    // An invalid used range yields no pages, and paintSheetPages then answers 0.
    if (!used.isValid()) return pages;
    // Heading rows repeat on the pages after the first when they leave most of the page to the lines.
    int titleFirst = 0, titleLast = 0;
    qreal titleHeight = 0;
    if (sh.page.hasTitles()) {
        // The heading rows are cut to the used rows, and only their visible rows add to the
        // heading height.
        titleFirst = qMax(sh.page.titleFirst, used.row1);
        titleLast = qMin(sh.page.titleLast, used.row2);
        for (int r = titleFirst; r <= titleLast; ++r)
            if (!sh.row(r).hidden) titleHeight += sh.row(r).height;
        // A heading of 0 means no heading. It is dropped when its range is empty, has no height,
        // or takes more than a third of the page: a 320 px heading on a 900 px page is dropped,
        // because 320 > 300.
        if (titleLast < titleFirst || titleHeight <= 0 || titleHeight > pageHeight / 3) titleFirst = titleLast = 0;
    }
    // The first page never carries the repeated heading.
    PrintedPage page{used.row1, used.row2, 0, 0};
    qreal y = 0;
    for (int r = used.row1; r <= used.row2; ++r) {
        const RowInfo &ri = sh.row(r);
        if (ri.hidden) continue;
        // The y > 0 test lets a row taller than a page start a page of its own instead of leaving
        // an empty page before it.
        if (y + ri.height > pageHeight && y > 0) {
            // A row kept with the one above takes that row (and the kept rows
            // between) to the next page, unless they would fill it alone.
            int breakAt = r;
            if (ri.keepWithPrevious) {
                // Example: rows 11 and 12 are kept with the row above and row 12 overflows. k
                // steps from 11 to 10, so rows 10 to 12 move to the next page together. If the
                // chain reaches page.first, moving it would leave the page empty, so the break
                // stays at r.
                int k = r - 1;
                while (k > page.first && (sh.row(k).hidden || sh.row(k).keepWithPrevious)) --k;
                if (k > page.first) breakAt = k;
            }
            page.last = breakAt - 1;
            pages.append(page);
            page = PrintedPage{breakAt, used.row2, titleFirst, titleLast};
            // The new page starts below the repeated heading and already holds the rows carried
            // over from breakAt up to r - 1; the current row is added just after.
            y = titleFirst ? titleHeight : 0;
            for (int k = breakAt; k < r; ++k)
                if (!sh.row(k).hidden) y += sh.row(k).height;
        }
        y += ri.height;
    }
    // The last page always runs to the last used row.
    page.last = used.row2;
    pages.append(page);
    return pages;
}

int paintSheetPages(const Workbook &book, int s, QPainter &p, const RenderOptions &options)
{
    const Sheet *sh = book.sheet(s);
    auto *device = dynamic_cast<QPagedPaintDevice *>(p.device());
    // Only an active painter on a paged device, such as a printer or PDF writer, gets any pages.
    if (!sh || !device || !p.isActive()) return 0;
    const CellRange used = book.usedRange(s);
    const QPageLayout layout = device->pageLayout();
    // The printable area is given in device pixels at the device's logical dpi.
    const QRectF page = layout.paintRectPixels(device->logicalDpiX());
    // Sheet pixels are screen pixels at 96 dpi.
    const qreal toDevice = device->logicalDpiX() / 96.0;
    qreal sheetWidth = 0;
    for (int c = used.col1; c <= used.col2; ++c)
        if (!sh->column(c).hidden) sheetWidth += sh->column(c).width;
    // The scale never exceeds the 96 dpi size and shrinks to fit the width. At 600 dpi toDevice is
    // 6.25; with a 4500 px page and a 900 px wide sheet, the scale is min(6.25, 5) = 5.
    qreal scale = qMin(toDevice, sheetWidth > 0 ? page.width() / sheetWidth : toDevice);
    if (sh->page.onePage) {
        qreal sheetHeight = 0;
        for (int r = used.row1; r <= used.row2; ++r)
            if (!sh->row(r).hidden) sheetHeight += sh->row(r).height;
        // For a one-page sheet, the scale is also cut so that all visible rows fit the page
        // height.
        if (sheetHeight > 0) scale = qMin(scale, page.height() / sheetHeight);
    }
    // The page height in sheet pixels, the unit planSheetPages measures rows in.
    const qreal pageHeight = page.height() / scale;
    // A sheet narrower than the paper sits in the middle, as a printed form does.
    const qreal left = qMax<qreal>(0, (page.width() / scale - sheetWidth) / 2);
    const QList<PrintedPage> pages = planSheetPages(*sh, used, pageHeight);

    RenderOptions opts = options;
    // Paper never shows button faces or drop-down arrows.
    opts.controls = false;
    // colX sums the widths of visible columns from the first used column, so hidden columns take
    // no room on paper.
    auto colX = [&](int col) {
        qreal x = left;
        for (int c = used.col1; c < col; ++c)
            if (!sh->column(c).hidden) x += sh->column(c).width;
        return x;
    };
    // Rows r1..r2 drawn from the height `top` down; answers the height below them.
    auto paintRows = [&](int r1, int r2, qreal top) {
        auto rowY = [&](int row) {
            qreal yy = top;
            for (int r = r1; r < row; ++r)
                if (!sh->row(r).hidden) yy += sh->row(r).height;
            return yy;
        };
        for (int r = r1; r <= r2; ++r) {
            if (sh->row(r).hidden) continue;
            const qreal y = rowY(r);
            for (int c = used.col1; c <= used.col2; ++c) {
                if (sh->column(c).hidden) continue;
                // Cells inside a merge are skipped here and painted once, as a whole, below.
                if (sh->mergeAt(c, r).isValid()) continue;
                paintCell(p, QRectF(colX(c), y, sh->column(c).width, sh->row(r).height), book, s, c, r, opts);
            }
        }
        for (const CellRange &m : sh->merges()) {
            // Only merges touching this run of rows are drawn, cut to it, so a merge crossing a
            // page break shows part on each page. Each part paints the merge's top-left cell.
            if (m.row2 < r1 || m.row1 > r2) continue;
            const int topRow = qMax(m.row1, r1), bottom = qMin(m.row2, r2);
            const qreal x0 = colX(m.col1), x1 = colX(m.col2 + 1);
            const qreal y0 = rowY(topRow), y1 = rowY(bottom + 1);
            if (x1 <= x0 || y1 <= y0) continue;
            // The merged area is filled white before its cell is painted, as the screen view fills
            // it with its base colour.
            p.fillRect(QRectF(x0, y0, x1 - x0, y1 - y0), Qt::white);
            paintCell(p, QRectF(x0, y0, x1 - x0, y1 - y0), book, s, m.col1, m.row1, opts);
        }
        // The y just below the last row painted, which places the body rows under the repeated
        // heading.
        return rowY(r2 + 1);
    };
    for (int i = 0; i < pages.size(); ++i) {
        // Each page after the first starts on a fresh sheet of paper.
        if (i > 0) device->newPage();
        const PrintedPage &pg = pages[i];
        p.save();
        // Scaling inside save/restore lets every page start from an unscaled painter.
        p.scale(scale, scale);
        qreal y = 0;
        if (pg.titleFirst) y = paintRows(pg.titleFirst, pg.titleLast, y);
        paintRows(pg.first, pg.last, y);
        p.restore();
    }
    return int(pages.size());
}

} // namespace gridsheet
