/*
 * A scrollable grid widget that shows one sheet of a Workbook. It keeps a cursor cell and a
 * selection anchor, edits cells in a QLineEdit laid over the grid, and offers choices in a
 * QComboBox. Layout is summed from row heights and column widths on every call, with hidden ones
 * counting 0. Frozen rows and columns are painted as separate areas that ignore scrolling. Mouse
 * and key events move the cursor through setCursor and moveCursor, and typing starts beginEdit.
 * commitEdit passes the text to storeText, which reads numbers and dates by the cell's format and
 * may refuse them; a refused text stays in the editor while sayRefusal shows the reason. Every
 * accepted change goes through afterUserChange, which recalculates the workbook and emits
 * cellChanged.
 */
#include "sheetview.h"

#include "dates.h"
#include "decimalround.h"
#include "messageservice.h"
#include "typedfigures.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>

namespace gridsheet {

SheetView::SheetView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    setBackground(Qt::white);
    m_options.baseFont = font();
    // The editor is a child of the viewport, so the viewport rectangles from cellRect place it
    // directly. The event filter lets Return, Tab and the arrow keys commit from inside it.
    m_editor = new QLineEdit(viewport());
    m_editor->setFrame(false);
    m_editor->hide();
    m_editor->installEventFilter(this);
    m_combo = new QComboBox(viewport());
    m_combo->hide();
    // The target cell comes from m_comboCol/m_comboRow, set by openDropDown. An index below 0
    // stores nothing, and focus returns to the view either way.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const int c = m_comboCol, r = m_comboRow;
        m_combo->hide();
        if (index >= 0) chooseDropItem(c, r, m_combo->itemText(index));
        setFocus();
    });
}

SheetView::~SheetView() = default;

void SheetView::setWorkbook(Workbook *book)
{
    m_book = book;
    modelReset();
}

void SheetView::modelReset()
{
    // Any open edit is dropped without storing. The cursor is clamped to the current sheet's size
    // and the selection collapses onto it.
    cancelEdit();
    m_combo->hide();
    const Sheet *sh = currentSheet();
    if (sh) {
        m_col = qBound(1, m_col, sh->columnCount());
        m_row = qBound(1, m_row, sh->rowCount());
        m_anchorCol = m_col;
        m_anchorRow = m_row;
    }
    updateScrollBars();
    viewport()->update();
}

void SheetView::setSheet(int s)
{
    // Re-selecting the current sheet only repaints, keeping the cursor, scroll position and any
    // open edit.
    if (s == m_sheet) { viewport()->update(); return; }
    // A pending edit is stored, or shown as refused and dropped, against the old sheet before
    // m_sheet changes.
    settleEdit();
    m_sheet = s;
    m_col = m_row = m_anchorCol = m_anchorRow = 1;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    modelReset();
}

void SheetView::setShowTopLabel(bool on) { m_topLabel = on; updateScrollBars(); viewport()->update(); }
void SheetView::setShowSideLabel(bool on) { m_sideLabel = on; updateScrollBars(); viewport()->update(); }
// Negative counts become 0, meaning no frozen rows or columns.
void SheetView::setFixedRows(int rows) { m_fixedRows = qMax(0, rows); updateScrollBars(); viewport()->update(); }
void SheetView::setFixedColumns(int cols) { m_fixedCols = qMax(0, cols); updateScrollBars(); viewport()->update(); }

void SheetView::setBackground(const QColor &color)
{
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, color);
    pal.setColor(QPalette::Base, color);
    viewport()->setPalette(pal);
    viewport()->update();
}

const Sheet *SheetView::currentSheet() const
{
    return m_book ? m_book->sheet(m_sheet) : nullptr;
}

int SheetView::rowHeight(int row) const
{
    const Sheet *sh = currentSheet();
    // Rows outside the sheet and hidden rows measure 0. rowTop, cellAt and the painting loops
    // treat 0 as taking no space.
    if (!sh || row < 1 || row > sh->rowCount() || sh->row(row).hidden) return 0;
    return sh->row(row).height;
}

int SheetView::colWidth(int col) const
{
    const Sheet *sh = currentSheet();
    if (!sh || col < 1 || col > sh->columnCount() || sh->column(col).hidden) return 0;
    return sh->column(col).width;
}

int SheetView::rowTop(int row) const
{
    const Sheet *sh = currentSheet();
    if (!sh) return 0;
    int y = 0;
    // Example: heights 20, hidden, 25 give rowTop(4) = 45. Rows past rowCount + 1 are clamped, so
    // any larger row gives the total height.
    const int last = qMin(row, sh->rowCount() + 1);
    for (int r = 1; r < last; ++r) y += rowHeight(r);
    return y;
}

int SheetView::colLeft(int col) const
{
    int x = 0;
    // Columns past the sheet add 0 through colWidth, so colLeft(columnCount() + 1) is the total
    // width.
    for (int c = 1; c < col; ++c) x += colWidth(c);
    return x;
}

void SheetView::updateScrollBars()
{
    const Sheet *sh = currentSheet();
    if (!sh) {
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    // The content size is the top of the row, and left of the column, just past the last one.
    const int totalH = rowTop(sh->rowCount() + 1), totalW = colLeft(sh->columnCount() + 1);
    const int viewH = viewport()->height() - topLabelHeight();
    const int viewW = viewport()->width() - sideLabelWidth();
    verticalScrollBar()->setRange(0, qMax(0, totalH - viewH));
    // The page step leaves out the frozen band, since those rows do not scroll.
    verticalScrollBar()->setPageStep(qMax(1, viewH - frozenHeight()));
    verticalScrollBar()->setSingleStep(kDefaultRowHeight);
    horizontalScrollBar()->setRange(0, qMax(0, totalW - viewW));
    horizontalScrollBar()->setPageStep(qMax(1, viewW - frozenWidth()));
    // Arrow steps scroll one default row height, or half a default column width.
    horizontalScrollBar()->setSingleStep(kDefaultColumnWidth / 2);
}

QRect SheetView::cellRect(int col, int row) const
{
    const Sheet *sh = currentSheet();
    if (!sh || !sh->isValidCell(col, row)) return QRect();
    CellRange m = sh->mergeAt(col, row);
    // A merged cell answers the rectangle of its whole merge.
    if (!m.isValid()) m = CellRange{col, row, col, row};
    const int x0 = colLeft(m.col1), x1 = colLeft(m.col2 + 1);
    const int y0 = rowTop(m.row1), y1 = rowTop(m.row2 + 1);
    // A merge that is entirely hidden has no rectangle.
    if (x1 <= x0 || y1 <= y0) return QRect();
    // Only cells outside the frozen band move with scrolling. With a 40 px side label, scroll 100
    // and a column starting at 300, x is 240.
    const int dx = sideLabelWidth() - (m.col1 <= m_fixedCols ? 0 : horizontalScrollBar()->value());
    const int dy = topLabelHeight() - (m.row1 <= m_fixedRows ? 0 : verticalScrollBar()->value());
    return QRect(x0 + dx, y0 + dy, x1 - x0, y1 - y0);
}

bool SheetView::cellAt(const QPoint &pos, int *col, int *row) const
{
    const Sheet *sh = currentSheet();
    if (!sh) return false;
    const int x = pos.x() - sideLabelWidth(), y = pos.y() - topLabelHeight();
    if (x < 0 || y < 0) return false;
    // A point inside the frozen band is read unscrolled, and any other point is shifted by the
    // scroll value.
    const int sx = x < frozenWidth() ? x : x + horizontalScrollBar()->value();
    const int sy = y < frozenHeight() ? y : y + verticalScrollBar()->value();
    int c = 0, r = 0;
    for (int cc = 1, left = 0; cc <= sh->columnCount(); ++cc) {
        const int w = colWidth(cc);
        // Hidden columns have width 0 and can never contain the point.
        if (sx >= left && sx < left + w) { c = cc; break; }
        left += w;
    }
    for (int rr = 1, top = 0; rr <= sh->rowCount(); ++rr) {
        const int h = rowHeight(rr);
        if (sy >= top && sy < top + h) { r = rr; break; }
        top += h;
    }
    // A point past the last row or column hits no cell; a point inside a merge answers the merge's
    // top-left cell.
    if (!c || !r) return false;
    const CellRange m = sh->mergeAt(c, r);
    *col = m.isValid() ? m.col1 : c;
    *row = m.isValid() ? m.row1 : r;
    return true;
}

void SheetView::paintArea(QPainter &p, const QRect &clip, int rowFrom, int rowTo, int colFrom, int colTo,
                          int dx, int dy)
{
    const Sheet *sh = currentSheet();
    if (clip.isEmpty() || rowFrom > rowTo || colFrom > colTo) return;
    p.save();
    p.setClipRect(clip);
    // Visible rows and columns of this area.
    std::vector<std::pair<int, int>> cols;   // column, x
    // dx and dy offset unscrolled sheet coordinates into the viewport. Both loops stop once past
    // the clip's right or bottom edge, and only collect rows and columns that reach into the clip.
    for (int c = colFrom, x = dx + colLeft(colFrom); c <= colTo && x < clip.right() + 1; ++c) {
        const int w = colWidth(c);
        if (w > 0 && x + w > clip.left()) cols.emplace_back(c, x);
        x += w;
    }
    std::vector<std::pair<int, int>> rows;
    for (int r = rowFrom, y = dy + rowTop(rowFrom); r <= rowTo && y < clip.bottom() + 1; ++r) {
        const int h = rowHeight(r);
        if (h > 0 && y + h > clip.top()) rows.emplace_back(r, y);
        y += h;
    }
    RenderOptions opts = m_options;
    opts.gridLines = m_options.gridLines;
    for (const auto &[r, y] : rows)
        for (const auto &[c, x] : cols) {
            // Merged cells are skipped here and painted once over the whole merge below, clipped
            // to this area.
            if (sh->mergeAt(c, r).isValid()) continue;
            paintCell(p, QRectF(x, y, colWidth(c), rowHeight(r)), *m_book, m_sheet, c, r, opts);
        }
    if (!rows.empty() && !cols.empty()) {
        const int r1 = rows.front().first, r2 = rows.back().first;
        const int c1 = cols.front().first, c2 = cols.back().first;
        for (const CellRange &m : sh->merges()) {
            // Merges touching the visible span are drawn; a merge starting above or left of it
            // still paints, clipped.
            if (m.row2 < r1 || m.row1 > r2 || m.col2 < c1 || m.col1 > c2) continue;
            const QRect rect(dx + colLeft(m.col1), dy + rowTop(m.row1), colLeft(m.col2 + 1) - colLeft(m.col1),
                             rowTop(m.row2 + 1) - rowTop(m.row1));
            if (rect.isEmpty()) continue;
            // The base colour covers the merge before its top-left cell paints over the whole
            // rectangle.
            p.fillRect(rect, viewport()->palette().color(QPalette::Base));
            paintCell(p, rect, *m_book, m_sheet, m.col1, m.row1, opts);
        }
    }
    p.restore();
}

void SheetView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const Sheet *sh = currentSheet();
    if (!sh) return;
    const int sideW = sideLabelWidth(), topH = topLabelHeight();
    const int frozenW = frozenWidth(), frozenH = frozenHeight();
    const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
    const QRect vp = viewport()->rect();
    const int fr = qMin(m_fixedRows, sh->rowCount()), fc = qMin(m_fixedCols, sh->columnCount());
    const int lastRow = sh->rowCount(), lastCol = sh->columnCount();
    // Scrolled cells, then the fixed rows, fixed columns and their corner.
    paintArea(p, QRect(sideW + frozenW, topH + frozenH, vp.width(), vp.height()), fr + 1, lastRow, fc + 1, lastCol,
              sideW - sx, topH - sy);
    paintArea(p, QRect(sideW + frozenW, topH, vp.width(), frozenH), 1, fr, fc + 1, lastCol, sideW - sx, topH);
    paintArea(p, QRect(sideW, topH + frozenH, frozenW, vp.height()), fr + 1, lastRow, 1, fc, sideW, topH - sy);
    paintArea(p, QRect(sideW, topH, frozenW, frozenH), 1, fr, 1, fc, sideW, topH);

    // Selection and cursor.
    const CellRange sel = selection();
    // A single-cell selection gets no tint. A wider one is tinted with translucent blue over the
    // rectangle joining its two corner cells.
    if (!sel.isSingle()) {
        const QRect a = cellRect(sel.col1, sel.row1), b = cellRect(sel.col2, sel.row2);
        if (!a.isEmpty() && !b.isEmpty()) p.fillRect(a.united(b), QColor(0x33, 0x66, 0xcc, 40));
    }
    const QRect cur = cellRect(m_col, m_row);
    if (!cur.isEmpty()) {
        p.setPen(QPen(QColor(0x20, 0x50, 0xa0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cur.adjusted(1, 1, -1, -1));
    }

    // Labels.
    const QColor labelBack(0xf0, 0xf0, 0xf0), labelLine(0xb0, 0xb0, 0xb0);
    p.setFont(font());
    if (topH > 0) {
        p.fillRect(QRect(0, 0, vp.width(), topH), labelBack);
        for (int c = 1; c <= lastCol; ++c) {
            const int w = colWidth(c);
            if (!w) continue;
            // Label positions follow the cellRect rule. Scrolled labels that fall behind the
            // frozen band are skipped, and the loop stops past the viewport's edge.
            const int x = sideW + colLeft(c) - (c <= fc ? 0 : sx);
            if (c > fc && x < sideW + frozenW) continue;
            if (x > vp.right()) break;
            const QRect r(x, 0, w, topH);
            p.setPen(labelLine);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter, columnName(c));
        }
    }
    if (sideW > 0) {
        p.fillRect(QRect(0, topH, sideW, vp.height()), labelBack);
        for (int r = 1; r <= lastRow; ++r) {
            const int h = rowHeight(r);
            if (!h) continue;
            const int y = topH + rowTop(r) - (r <= fr ? 0 : sy);
            if (r > fr && y < topH + frozenH) continue;
            if (y > vp.bottom()) break;
            const QRect rr(0, y, sideW, h);
            p.setPen(labelLine);
            p.drawRect(rr.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.drawText(rr, Qt::AlignCenter, QString::number(r));
        }
    }
    // The corner is filled last, covering any label text that ran into it.
    if (sideW > 0 && topH > 0) p.fillRect(QRect(0, 0, sideW, topH), labelBack);
}

CellRange SheetView::selection() const
{
    // The cursor and anchor may lie in any order; the range is normalised so that col1 <= col2 and
    // row1 <= row2.
    return CellRange{qMin(m_col, m_anchorCol), qMin(m_row, m_anchorRow), qMax(m_col, m_anchorCol),
                     qMax(m_row, m_anchorRow)};
}

bool SheetView::isEditable(int col, int row) const
{
    const Sheet *sh = currentSheet();
    // A read-only view, a protected sheet, an invalid cell, or an InputLocked input type all
    // refuse editing.
    if (!sh || m_readOnly || sh->isProtected || !sh->isValidCell(col, row)) return false;
    return m_book->format(m_sheet, col, row).inputType != InputLocked;
}

void SheetView::setCursor(int col, int row, bool extend)
{
    const Sheet *sh = currentSheet();
    if (!sh) return;
    // The target is clamped to the sheet and snapped to its merge's top-left cell. Without extend,
    // the anchor follows, collapsing the selection. selectionChanged fires only when the cursor
    // cell itself changed.
    col = qBound(1, col, sh->columnCount());
    row = qBound(1, row, sh->rowCount());
    const CellRange m = sh->mergeAt(col, row);
    if (m.isValid()) { col = m.col1; row = m.row1; }
    const bool moved = col != m_col || row != m_row;
    m_col = col;
    m_row = row;
    if (!extend) { m_anchorCol = col; m_anchorRow = row; }
    ensureVisible(col, row);
    viewport()->update();
    if (moved) emit selectionChanged();
}

void SheetView::moveTo(int col, int row)
{
    // Any pending edit is settled first, so a refused text is shown and dropped rather than left
    // behind.
    settleEdit();
    setCursor(col, row, false);
}

void SheetView::moveCursor(int dc, int dr, bool extend)
{
    const Sheet *sh = currentSheet();
    if (!sh) return;
    int c = m_col, r = m_row;
    const CellRange m = sh->mergeAt(c, r);
    // Moving right or down from a merge starts at its far edge, so one step leaves the merge.
    if (m.isValid()) {
        if (dc > 0) c = m.col2;
        if (dr > 0) r = m.row2;
    }
    // Step over hidden rows and columns.
    do { c += dc; } while (dc && c >= 1 && c <= sh->columnCount() && colWidth(c) == 0);
    do { r += dr; } while (dr && r >= 1 && r <= sh->rowCount() && rowHeight(r) == 0);
    // A step off the sheet leaves the cursor where it is.
    if (c < 1 || c > sh->columnCount() || r < 1 || r > sh->rowCount()) return;
    setCursor(c, r, extend);
}

void SheetView::ensureVisible(int col, int row)
{
    const QRect rect = cellRect(col, row);
    if (rect.isEmpty()) return;
    const QRect vp = viewport()->rect();
    const int left = sideLabelWidth() + frozenWidth(), top = topLabelHeight() + frozenHeight();
    // Frozen cells are always in view. A cell hidden left of the frozen band scrolls until its
    // left edge meets the band; one past the right edge scrolls only if it fits in the scrolling
    // width.
    if (col > m_fixedCols) {
        if (rect.left() < left) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (left - rect.left()));
        else if (rect.right() > vp.right() && rect.width() < vp.width() - left)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + rect.right() - vp.right());
    }
    if (row > m_fixedRows) {
        if (rect.top() < top) verticalScrollBar()->setValue(verticalScrollBar()->value() - (top - rect.top()));
        else if (rect.bottom() > vp.bottom() && rect.height() < vp.height() - top)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.bottom() - vp.bottom());
    }
}

bool SheetView::isEditing() const
{
    // Columns start at 1, so an edit column of 0 means no edit is open.
    return m_editCol > 0;
}

bool SheetView::beginEdit(const QString &initial, bool replace)
{
    // A second call while editing keeps the open edit and its text.
    if (isEditing()) return true;
    if (!isEditable(m_col, m_row)) return false;
    const CellFormat f = m_book->format(m_sheet, m_col, m_row);
    // Only Plain cells take typed text; check boxes, drop-downs and buttons have their own
    // handlers.
    if (f.kind != CellKind::Plain) return false;
    m_editCol = m_col;
    m_editRow = m_row;
    QString text = initial;
    // With replace set, the editor starts with initial, such as a typed key. Otherwise it starts
    // with the current number or date as text, or the text itself, and other value kinds start
    // empty.
    if (!replace) {
        const Value v = m_book->value(m_sheet, m_col, m_row);
        if (v.kind == Value::Number) text = numberToText(v.number);
        else if (v.kind == Value::Date) text = desk::dateText(serialToDate(v.number));
        else if (v.kind == Value::Text) text = v.text;
        else text.clear();
    }
    m_editor->setText(text);
    // The editor is placed over the cell before it is shown.
    placeEditor();
    m_editor->show();
    m_editor->setFocus();
    return true;
}

void SheetView::placeEditor()
{
    if (isEditing()) m_editor->setGeometry(cellRect(m_editCol, m_editRow).adjusted(1, 1, -1, -1));
    if (m_combo->isVisible()) m_combo->setGeometry(cellRect(m_comboCol, m_comboRow));
}

bool SheetView::storeText(int col, int row, const QString &text, QString *refusal)
{
    const CellFormat f = m_book->format(m_sheet, col, row);
    const QString t = text.trimmed();
    // Blank input, after trimming, clears the cell.
    if (t.isEmpty()) return m_book->clearContent(m_sheet, col, row);
    const bool numeric = f.inputType == InputNumeric || f.inputType == InputNumericAlt;
    // A date-format cell that is not a numeric input stores a parsed date, or otherwise keeps the
    // typed text as text.
    if (!numeric && f.numType == NumDate) {
        const QDate d = parseDateText(t);
        return d.isValid() ? m_book->setDate(m_sheet, col, row, d) : m_book->setText(m_sheet, col, row, text);
    }
    if (numeric || f.dataType == DataNumber) {
        // A number cell reads what is typed as every entry field of the
        // program reads a figure; what it does not take is refused, never
        // dropped or kept as a text that would be stored as 0.
        const bool percent = f.numberFormat.contains(u'%');
        QString why;
        // A refused figure stores nothing and hands back the reason through refusal, when a
        // pointer was given.
        const std::optional<double> v = desk::readTypedFigure(cellCaption(col, row), t, percent, &why);
        if (!v) {
            if (refusal) *refusal = why;
            return false;
        }
        // Under a percent format, typing 12.5 stores 0.125.
        double x = percent ? *v / 100 : *v;
        // Kept as the cell shows it: what is stored is what is seen.
        if (const int decimals = formatDecimals(f.numberFormat); decimals >= 0 && f.numType != NumDate)
            x = desk::roundHalfAway(x, decimals);
        return m_book->setNumber(m_sheet, col, row, x);
    }
    // Text cells keep the text as typed, untrimmed.
    return m_book->setText(m_sheet, col, row, text);
}

QString SheetView::cellCaption(int col, int row) const
{
    // The namer's answer, trimmed, wins when it is not blank.
    if (m_namer) {
        const QString named = m_namer(col, row);
        if (!named.trimmed().isEmpty()) return named.trimmed();
    }
    auto textAt = [this](int c, int r) -> QString {
        const Sheet *sh = currentSheet();
        if (!sh) return QString();
        const CellRange m = sh->mergeAt(c, r);
        if (m.isValid()) { c = m.col1; r = m.row1; }
        const Value v = m_book->value(m_sheet, c, r);
        if (v.kind != Value::Text) return QString();
        QString t = v.text.simplified();
        while (t.endsWith(u'：') || t.endsWith(u':')) t.chop(1);
        // A line number ("1", "68") names no line.
        static const QRegularExpression number(QStringLiteral("^[0-9.,\\-]*$"));
        return number.match(t).hasMatch() ? QString() : t;
    };
    QString label, heading;
    // The label is the nearest qualifying text to the left, the heading the nearest above.
    // Non-text values and number-like texts are passed over.
    for (int c = col - 1; c >= 1 && label.isEmpty(); --c) label = textAt(c, row);
    for (int r = row - 1; r >= 1 && heading.isEmpty(); --r) heading = textAt(col, r);
    if (!label.isEmpty() && !heading.isEmpty()) return label + QStringLiteral("（") + heading + QStringLiteral("）");
    if (!label.isEmpty()) return label;
    if (!heading.isEmpty()) return heading;
    // With nothing found, the cell is named by columnName(col) followed by the row number.
    return columnName(col) + QString::number(row);
}

bool SheetView::commitEdit()
{
    if (!isEditing()) return true;
    const int c = m_editCol, r = m_editRow;
    const QString text = m_editor->text();
    // The old value and formula are kept so that a commit that changes nothing neither
    // recalculates nor emits cellChanged.
    const Value before = m_book->value(m_sheet, c, r);
    const QString formulaBefore = m_book->formula(m_sheet, c, r);
    QString why;
    if (!storeText(c, r, text, &why)) {
        // The text stays in its cell's editor to be put right.
        m_refusal = why;
        return false;
    }
    m_refusal.clear();
    m_editCol = m_editRow = 0;
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    // Focus returns to the view only if the editor had it, so a commit on the editor's focus-out
    // does not pull focus back.
    if (hadFocus) setFocus();
    if (!(m_book->value(m_sheet, c, r) == before) || formulaBefore != m_book->formula(m_sheet, c, r))
        afterUserChange(c, r);
    viewport()->update();
    // editFinished fires on every stored commit, changed or not.
    emit editFinished();
    return true;
}

void SheetView::sayRefusal()
{
    desk::BoxRequest box;
    box.text = m_refusal;
    box.caption = QStringLiteral("提示");
    box.icon = desk::BoxIcon::Information;
    desk::messages().show(box);
}

bool SheetView::commitOrSay()
{
    // On refusal, the reason is shown and the editor reopens over its cell with all its text
    // selected.
    if (commitEdit()) return true;
    sayRefusal();
    if (isEditing()) {
        placeEditor();
        m_editor->show();
        m_editor->setFocus();
        m_editor->selectAll();
    }
    return false;
}

void SheetView::settleEdit()
{
    // For callers that must move on: a refused text is shown, then discarded.
    if (commitEdit()) return;
    sayRefusal();
    cancelEdit();
}

void SheetView::cancelEdit()
{
    // Nothing is stored; the cell keeps its old value.
    if (!isEditing()) return;
    m_editCol = m_editRow = 0;
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    if (hadFocus) setFocus();
}

void SheetView::afterUserChange(int col, int row)
{
    // The whole workbook is recalculated after every user change, before repainting.
    m_book->calculateAll();
    viewport()->update();
    emit cellChanged(col, row);
}

bool SheetView::toggleCheck(int col, int row)
{
    if (!isEditable(col, row) || m_book->format(m_sheet, col, row).kind != CellKind::CheckBox) return false;
    const Value v = m_book->value(m_sheet, col, row);
    // A nonzero numeric value becomes 0; anything else, empty or text included, becomes 1.
    m_book->setNumber(m_sheet, col, row, v.isNumeric() && v.number != 0 ? 0 : 1);
    afterUserChange(col, row);
    emit checkChanged(col, row);
    return true;
}

bool SheetView::chooseDropItem(int col, int row, const QString &item)
{
    if (!isEditable(col, row) || m_book->format(m_sheet, col, row).kind != CellKind::DropDown) return false;
    // The item goes through storeText, so a number-format drop-down parses it. No refusal text is
    // requested, so a refused item only answers false.
    if (!storeText(col, row, item)) return false;
    afterUserChange(col, row);
    emit dropItemSelected(col, row);
    return true;
}

void SheetView::openDropDown()
{
    if (!isEditable(m_col, m_row)) return;
    const CellFormat f = m_book->format(m_sheet, m_col, m_row);
    if (f.kind != CellKind::DropDown) return;
    m_comboCol = m_col;
    m_comboRow = m_row;
    m_combo->clear();
    m_combo->addItems(f.items);
    // An index of -1, when the shown text is not among the items, leaves the combo with no current
    // item.
    const int at = int(f.items.indexOf(m_book->displayText(m_sheet, m_col, m_row)));
    m_combo->setCurrentIndex(at);
    m_combo->setGeometry(cellRect(m_col, m_row));
    m_combo->show();
    m_combo->setFocus();
    m_combo->showPopup();
}

void SheetView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    // A refused edit stops the click from moving the cursor away from it.
    if (!commitOrSay()) return;
    m_combo->hide();
    int c, r;
    if (!cellAt(event->position().toPoint(), &c, &r)) return;
    setFocus();
    // Shift extends the selection. Check boxes, drop-downs and buttons act on this same click
    // after the cursor moves.
    setCursor(c, r, event->modifiers() & Qt::ShiftModifier);
    const CellKind kind = m_book->format(m_sheet, c, r).kind;
    if (kind == CellKind::CheckBox) toggleCheck(c, r);
    else if (kind == CellKind::DropDown) openDropDown();
    else if (kind == CellKind::Button) emit buttonClicked(c, r);
}

void SheetView::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging with the left button held extends the selection.
    if (!(event->buttons() & Qt::LeftButton)) return;
    int c, r;
    if (cellAt(event->position().toPoint(), &c, &r)) setCursor(c, r, true);
}

void SheetView::mouseDoubleClickEvent(QMouseEvent *event)
{
    int c, r;
    if (event->button() != Qt::LeftButton || !cellAt(event->position().toPoint(), &c, &r)) return;
    // A double click never starts a second edit over one still open.
    if (isEditing()) return;   // a refused text still waits in its cell
    setCursor(c, r, false);
    emit cellDoubleClicked(c, r);
    if (m_book->format(m_sheet, c, r).kind == CellKind::Plain) beginEdit();
}

void SheetView::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left: moveCursor(-1, 0, shift); return;
    case Qt::Key_Right: moveCursor(1, 0, shift); return;
    case Qt::Key_Up: moveCursor(0, -1, shift); return;
    case Qt::Key_Down: moveCursor(0, 1, shift); return;
    // Return and Tab move without Shift extending, collapsing the selection.
    case Qt::Key_Return: case Qt::Key_Enter: moveCursor(0, 1, false); return;
    case Qt::Key_Tab: moveCursor(1, 0, false); return;
    case Qt::Key_Backtab: moveCursor(-1, 0, false); return;
    case Qt::Key_F2:
        // editRefused fires only for a cell that cannot be edited, not for an editable cell that
        // is not Plain.
        if (!beginEdit() && !isEditable(m_col, m_row)) emit editRefused(m_col, m_row);
        return;
    case Qt::Key_Delete: case Qt::Key_Backspace:
        // Delete and Backspace clear only non-empty Plain cells; controls keep their values.
        if (!isEditable(m_col, m_row)) {
            emit editRefused(m_col, m_row);
        } else if (m_book->format(m_sheet, m_col, m_row).kind == CellKind::Plain
                   && !m_book->value(m_sheet, m_col, m_row).isEmpty()) {
            m_book->clearContent(m_sheet, m_col, m_row);
            afterUserChange(m_col, m_row);
        }
        return;
    case Qt::Key_Space: {
        const CellKind kind = m_book ? m_book->format(m_sheet, m_col, m_row).kind : CellKind::Plain;
        if (kind == CellKind::CheckBox) { toggleCheck(m_col, m_row); return; }
        if (kind == CellKind::DropDown) { openDropDown(); return; }
        if (kind == CellKind::Button) { emit buttonClicked(m_col, m_row); return; }
        // Space on a Plain cell falls through to the typing path below and starts an edit with a
        // space.
        break;
    }
    default: break;
    }
    const QString text = event->text();
    // A printable key without Ctrl or Alt opens an edit that replaces the cell's content with that
    // key.
    if (!text.isEmpty() && text[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (beginEdit(text, true)) return;
        // Typing where nothing can be typed is told, not swallowed.
        if (!isEditable(m_col, m_row)) {
            emit editRefused(m_col, m_row);
            return;
        }
    }
    // Keys not handled here go to the scroll area.
    QAbstractScrollArea::keyPressEvent(event);
}

bool SheetView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && isEditing()) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            // Return, Tab and Up/Down commit and move only if the commit is accepted. These keys
            // never reach the editor; Left and Right stay in it to move the caret.
            case Qt::Key_Return: case Qt::Key_Enter: if (commitOrSay()) moveCursor(0, 1, false); return true;
            case Qt::Key_Tab: if (commitOrSay()) moveCursor(1, 0, false); return true;
            case Qt::Key_Up: if (commitOrSay()) moveCursor(0, -1, false); return true;
            case Qt::Key_Down: if (commitOrSay()) moveCursor(0, 1, false); return true;
            case Qt::Key_Escape: cancelEdit(); return true;
            default: break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the sheet for another control: a refused text stays in
            // its editor, said by the next commit that matters (the form's
            // save, a click back on the sheet).
            commitEdit();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void SheetView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
}

void SheetView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll ranges depend on the viewport size, and the editor follows its cell.
    updateScrollBars();
    placeEditor();
}

void SheetView::scrollContentsBy(int, int)
{
    // Scrolling repaints the whole viewport instead of moving pixels, and moves the open editor or
    // combo along with its cell.
    placeEditor();
    viewport()->update();
}

} // namespace gridsheet
