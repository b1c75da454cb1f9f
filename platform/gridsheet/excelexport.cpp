#include "excelexport.h"

#include "wholefile.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <xlsxwriter.h>

namespace gridsheet {

namespace {

// Excel's rules for sheet names: at most 31 characters, none of []:*?/\ and unique.
QString sheetTitle(const QString &name, int index, QSet<QString> *used)
{
    QString t = name;
    static const QString bad = QStringLiteral("[]:*?/\\");
    for (QChar &ch : t)
        if (bad.contains(ch)) ch = u'_';
    t = t.trimmed().left(31);
    if (t.isEmpty()) t = QStringLiteral("Sheet%1").arg(index + 1);
    QString unique = t;
    for (int n = 2; used->contains(unique.toLower()); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        unique = t.left(31 - int(suffix.size())) + suffix;
    }
    used->insert(unique.toLower());
    return unique;
}

class FormatCache {
public:
    explicit FormatCache(lxw_workbook *wb) : m_wb(wb) {}

    lxw_format *get(const CellFormat &f, bool isDate, bool wrap = false)
    {
        QString numFmt = f.numberFormat;
        if (isDate && (numFmt.isEmpty() || f.numType != NumDate)) numFmt = QStringLiteral("yyyy-mm-dd");
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                                .arg(numFmt)
                                .arg(f.bold)
                                .arg(f.italic)
                                .arg(f.fontSize)
                                .arg(f.align)
                                .arg(f.borders)
                                .arg(f.backColor.isValid() ? f.backColor.name() : QString())
                                .arg(f.textColor.isValid() ? f.textColor.name() : QString())
                                .arg(f.fontFamily)
                                .arg(wrap);
        auto it = m_cache.find(key);
        if (it != m_cache.end()) return it.value();
        lxw_format *x = workbook_add_format(m_wb);
        if (!numFmt.isEmpty()) format_set_num_format(x, numFmt.toUtf8().constData());
        if (f.bold) format_set_bold(x);
        if (f.italic) format_set_italic(x);
        if (f.fontSize > 0) format_set_font_size(x, f.fontSize);
        if (!f.fontFamily.isEmpty()) format_set_font_name(x, f.fontFamily.toUtf8().constData());
        if (f.align & AlignLeft) format_set_align(x, LXW_ALIGN_LEFT);
        if (f.align & AlignCenter) format_set_align(x, LXW_ALIGN_CENTER);
        if (f.align & AlignRight) format_set_align(x, LXW_ALIGN_RIGHT);
        if (f.align & AlignTop) format_set_align(x, LXW_ALIGN_VERTICAL_TOP);
        else if (f.align & AlignBottom) format_set_align(x, LXW_ALIGN_VERTICAL_BOTTOM);
        else format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
        if (f.borders & BorderLeft) format_set_left(x, LXW_BORDER_THIN);
        if (f.borders & BorderTop) format_set_top(x, LXW_BORDER_THIN);
        if (f.borders & BorderRight) format_set_right(x, LXW_BORDER_THIN);
        if (f.borders & BorderBottom) format_set_bottom(x, LXW_BORDER_THIN);
        if (f.backColor.isValid()) format_set_bg_color(x, lxw_color_t(f.backColor.rgb() & 0xffffff));
        if (f.textColor.isValid()) format_set_font_color(x, lxw_color_t(f.textColor.rgb() & 0xffffff));
        if (wrap) format_set_text_wrap(x);
        m_cache.insert(key, x);
        return x;
    }

private:
    lxw_workbook *m_wb;
    QHash<QString, lxw_format *> m_cache;
};

void writeValue(lxw_worksheet *ws, int r, int c, const Value &v, lxw_format *fmt)
{
    switch (v.kind) {
    case Value::Number: case Value::Date: worksheet_write_number(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), v.number, fmt); break;
    case Value::Text: case Value::Error:
        worksheet_write_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), v.text.toUtf8().constData(), fmt);
        break;
    case Value::Empty: worksheet_write_blank(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), fmt); break;
    }
}

// The columns headed "行次" (the row of that heading by column): the line
// numbers below it go out as numbers, which a spreadsheet sorts and sums.
QHash<int, int> lineNumberColumns(const Sheet &sh)
{
    QHash<int, int> columns;
    sh.forEachCell([&](int c, int r, const Cell &cl) {
        if (cl.value.kind == Value::Text && QString(cl.value.text).remove(u' ').remove(QChar(0x3000)) == QStringLiteral("行次")
            && !columns.contains(c))
            columns.insert(c, r);
    });
    return columns;
}

// A text the sheet shows over several lines (a merged 类别 cell down a narrow
// column, a tall caption) wraps in the spreadsheet as well.
bool wrapsText(const Sheet &sh, int c, int r, const Cell &cl)
{
    if (cl.value.kind != Value::Text) return false;
    const CellRange m = sh.mergeAt(c, r);
    int height = 0;
    for (int k = r; k <= (m.isValid() ? m.row2 : r); ++k)
        if (!sh.row(k).hidden) height += sh.row(k).height;
    return height >= 2 * kDefaultRowHeight;
}

// The sheet's paper as its form prints it: orientation and margins, only the
// used cells, one page wide, the heading rows repeated on every page.
void setUpPages(lxw_worksheet *ws, const Sheet &sh, const CellRange &used)
{
    const PagePlan &page = sh.page;
    worksheet_set_paper(ws, 9);   // A4
    if (page.landscape) worksheet_set_landscape(ws);
    else worksheet_set_portrait(ws);
    constexpr double mmPerInch = 25.4;
    worksheet_set_margins(ws, page.left / mmPerInch, page.right / mmPerInch, page.top / mmPerInch, page.bottom / mmPerInch);
    worksheet_center_horizontally(ws);
    if (used.isValid())
        worksheet_print_area(ws, lxw_row_t(used.row1 - 1), lxw_col_t(used.col1 - 1), lxw_row_t(used.row2 - 1),
                             lxw_col_t(used.col2 - 1));
    worksheet_fit_to_pages(ws, 1, page.onePage ? 1 : 0);
    if (page.hasTitles())
        worksheet_repeat_rows(ws, lxw_row_t(page.titleFirst - 1), lxw_row_t(page.titleLast - 1));
}

void writeSheet(lxw_workbook *wb, FormatCache &formats, const Sheet &sh, const CellRange &used, const QString &title)
{
    lxw_worksheet *ws = workbook_add_worksheet(wb, title.toUtf8().constData());
    if (!sh.gridLines) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    if (sh.hideZero) worksheet_hide_zero(ws);
    setUpPages(ws, sh, used);
    for (int c = 1; c <= sh.columnCount(); ++c) {
        const ColumnInfo &ci = sh.column(c);
        if (ci.width == kDefaultColumnWidth && !ci.hidden) continue;
        lxw_row_col_options opt{};
        opt.hidden = ci.hidden ? 1 : 0;
        worksheet_set_column_pixels_opt(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), uint32_t(ci.width), nullptr, &opt);
    }
    for (int r = 1; r <= sh.rowCount(); ++r) {
        const RowInfo &ri = sh.row(r);
        if (ri.height == kDefaultRowHeight && !ri.hidden) continue;
        lxw_row_col_options opt{};
        opt.hidden = ri.hidden ? 1 : 0;
        worksheet_set_row_pixels_opt(ws, lxw_row_t(r - 1), uint32_t(ri.height), nullptr, &opt);
    }
    for (const CellRange &m : sh.merges()) {
        const Cell *first = sh.cell(m.col1, m.row1);
        lxw_format *fmt = first ? formats.get(first->format, first->value.kind == Value::Date,
                                              wrapsText(sh, m.col1, m.row1, *first))
                                : nullptr;
        worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1), lxw_row_t(m.row2 - 1),
                              lxw_col_t(m.col2 - 1), "", fmt);
    }
    static const QRegularExpression lineNumber(QStringLiteral("^\\s*(\\d{1,5})\\s*$"));
    const QHash<int, int> lineColumns = lineNumberColumns(sh);
    sh.forEachCell([&](int c, int r, const Cell &cl) {
        const CellRange m = sh.mergeAt(c, r);
        if (m.isValid() && (m.col1 != c || m.row1 != r)) return;   // covered by the merge
        if (cl.value.isEmpty() && cl.format == CellFormat{} ) return;
        if (cl.value.isEmpty() && m.isValid()) return;
        Value v = cl.value;
        if (v.kind == Value::Text && lineColumns.value(c, r) < r) {
            const QRegularExpressionMatch n = lineNumber.match(v.text);
            if (n.hasMatch()) v = Value::fromNumber(n.captured(1).toInt());
        }
        writeValue(ws, r, c, v, formats.get(cl.format, v.kind == Value::Date, wrapsText(sh, c, r, cl)));
    });
}

} // namespace

bool exportXlsx(const Workbook &book, int s, const QString &path, QString *reason)
{
    if (s < -1 || s >= book.sheetCount() || book.sheetCount() == 0) {
        if (reason) *reason = QStringLiteral("工作簿中没有要导出的第 %1 张表").arg(s + 1);
        return false;
    }
    // The library writes into a private folder; the finished workbook then
    // replaces the target in one checked step, so a failure (a full disk)
    // leaves no broken file and the user is told.
    desk::StagedFile staged(QStringLiteral("book.xlsx"));
    if (!staged.isValid(reason))
        return false;
    const QByteArray native = QFile::encodeName(staged.stagingPath());
    QByteArray tmpdir = QFile::encodeName(staged.stagingFolder());
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(native.constData(), &options);
    if (!wb) {
        if (reason) *reason = desk::stagingFailureText(staged.stagingFolder(), path, QStringLiteral("无法建立工作簿"));
        return false;
    }
    FormatCache formats(wb);
    QSet<QString> titles;
    for (int i = 0; i < book.sheetCount(); ++i) {
        if (s != -1 && i != s) continue;
        writeSheet(wb, formats, *book.sheet(i), book.usedRange(i), sheetTitle(book.sheet(i)->name, i, &titles));
    }
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        if (reason) *reason = desk::stagingFailureText(staged.stagingFolder(), path, QString::fromUtf8(lxw_strerror(err)));
        return false;
    }
    if (!staged.commit(path, reason))
        return false;
    return true;
}

} // namespace gridsheet
