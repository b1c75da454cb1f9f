/*
 * Implements the headless spreadsheet model: conversions between numbers, dates and text,
 * cell-address parsing, per-sheet cell storage and the workbook operations on top of it. A Sheet
 * keeps one RowInfo per row, each holding a column-keyed map of only the cells that exist, so
 * ensureCell creates cells on demand and reads of absent cells give empty results. Every Workbook
 * accessor goes through sheet(s) and the sheet's bounds checks, so a bad sheet index or an
 * out-of-sheet cell gives false or an empty value. Row insertion and deletion shift the row
 * vector, then apply the same shift rules to merges, print-title rows, names and the formula
 * references of that sheet. Copy and paste carry formats and formulas, not constants, and formula
 * text is rewritten by rewriteReferences and moveFormula.
 */
#include "sheetmodel.h"

#include "decimalround.h"
#include "formula.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace gridsheet {

// Helpers ------------------------------------------------------------------

QString numberToText(double v)
{
    if (v == 0) return QStringLiteral("0");   // also -0
    // From 13 whole digits on, 15 significant digits no longer hold an
    // amount's cents (99999999999999.98 would read 100000000000000): such a
    // number is written with the digits that read back as the same double.
    const double a = std::abs(v);
    // Below 1e13 the 'g' branch with 15 significant digits still keeps two decimals; from 1e15 on
    // 'g' switches to exponent form, e.g. 1e15 becomes "1e+15".
    if (a >= 1e13 && a < 1e15) return QString::number(v, 'f', QLocale::FloatingPointShortest);
    return QString::number(v, 'g', 15);
}

// Counts the '0' and '#' right after the first '.', stopping at any other character: "#,##0.00"
// gives 2, "0%" gives 0 + 2 = 2, "0.0%" gives 3.
int formatDecimals(const QString &format)
{
    if (format.isEmpty()) return -1;
    const int dot = int(format.indexOf(u'.'));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i) ++decimals;
    return format.contains(u'%') ? decimals + 2 : decimals;
}

double dateToSerial(const QDate &d)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is serial 2; earlier dates give negative serials.
    return double(QDate(1899, 12, 30).daysTo(d));
}

QDate serialToDate(double serial)
{
    // floor drops the time-of-day fraction, so serial 45000.75 and 45000 are the same day.
    return QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
}

QDate parseDateText(const QString &text)
{
    const QString t = text.trimmed();
    static const char *formats[] = {"yyyy-MM-dd", "yyyy-M-d", "yyyy/MM/dd", "yyyy/M/d", "yyyyMMdd",
                                    "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss"};
    // Formats are tried in order and the first valid parse wins; "yyyy-M-d" also accepts months
    // and days without a leading zero.
    for (const char *f : formats) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) return d;
    }
    // Fallback for a yyyy-MM-dd prefix followed by a space or 'T' and time text no listed format
    // reads (such as seconds with fractions); the size check keeps t[10] in range.
    if (t.size() > 10) {
        const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid() && (t[10] == u' ' || t[10] == u'T')) return d;
    }
    return QDate();
}

bool parseNumber(const QString &text, double *out)
{
    QString t = text.trimmed();
    // Commas are removed wherever they stand, so "1,234.5" reads as 1234.5.
    t.remove(u',');
    if (t.isEmpty()) return false;
    for (QChar ch : t)
        if (!(ch.isDigit() || ch == u'.' || ch == u'-' || ch == u'+' || ch == u'e' || ch == u'E'))
            return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

QString formatNumber(double v, const QString &format, int numType)
{
    if (numType == NumDate) {
        const QDate d = serialToDate(v);
        // A serial outside QDate's range falls back to plain number text.
        if (!d.isValid()) return numberToText(v);
        QString f = format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format;
        // Spreadsheet date formats write months as "mm"; Qt wants "MM".
        f.replace(QStringLiteral("mm"), QStringLiteral("MM"));
        f.replace(QStringLiteral("YYYY"), QStringLiteral("yyyy"));
        f.replace(QStringLiteral("DD"), QStringLiteral("dd"));
        return d.toString(f);
    }
    if (format.isEmpty()) return numberToText(v);
    const bool percent = format.contains(u'%');
    const bool grouping = format.contains(u',');
    const int dot = int(format.indexOf(u'.'));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i) ++decimals;
    double x = percent ? v * 100 : v;
    // Rounding works on the absolute value and the sign is added later: -1234.567 with "#,##0.00"
    // gives "1234.57", then "1,234.57", then "-1,234.57".
    QString s = QString::number(desk::roundHalfAway(std::abs(x), decimals), 'f', decimals);
    if (grouping) {
        const int point = s.indexOf(u'.') >= 0 ? int(s.indexOf(u'.')) : int(s.size());
        // Commas are inserted from the right so earlier positions stay valid: "1234567.00" has
        // point 7, inserts at 4 and 1, giving "1,234,567.00".
        for (int i = point - 3; i > 0; i -= 3) s.insert(i, u',');
    }
    // The minus is only added when a non-zero digit remains, so -0.004 with "0.00" shows "0.00",
    // not "-0.00".
    if (x < 0 && s.contains(QRegularExpression(QStringLiteral("[1-9]")))) s.prepend(u'-');
    if (percent) s += u'%';
    return s;
}

int columnFromName(const QString &name)
{
    // At most three ASCII letters; the largest accepted column is "IV" = 9 * 26 + 22 = 256, so
    // "IW" (257) gives 0.
    if (name.isEmpty() || name.size() > 3) return 0;
    int c = 0;
    for (QChar ch : name) {
        if (!ch.isLetter() || ch.unicode() > 127) return 0;
        c = c * 26 + (ch.toUpper().unicode() - 'A' + 1);
    }
    return c <= kMaxColumns ? c : 0;
}

QString columnName(int col)
{
    QString s;
    // Bijective base 26: 28 gives rem 1 ('B'), then col 1 gives rem 0 ('A'), so "AB"; zero or
    // negative columns give an empty string.
    while (col > 0) {
        const int rem = (col - 1) % 26;
        s.prepend(QChar(u'A' + rem));
        col = (col - 1) / 26;
    }
    return s;
}

bool parseCellAddress(const QString &text, int *col, int *row)
{
    // '$' may precede the column and the row; the row's 1–6 digits and the column are then checked
    // against kMaxRows and kMaxColumns, and row 0 is refused.
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,6})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return false;
    const int c = columnFromName(m.captured(1));
    const int r = m.captured(2).toInt();
    if (c < 1 || r < 1 || r > kMaxRows) return false;
    *col = c;
    *row = r;
    return true;
}

bool parseRangeAddress(const QString &text, CellRange *range)
{
    const QStringList parts = text.split(u':');
    int c1, r1, c2, r2;
    if (parts.size() == 1) {
        if (!parseCellAddress(parts[0], &c1, &r1)) return false;
        *range = CellRange{c1, r1, c1, r1};
        return true;
    }
    if (parts.size() != 2 || !parseCellAddress(parts[0], &c1, &r1) || !parseCellAddress(parts[1], &c2, &r2))
        return false;
    *range = CellRange{qMin(c1, c2), qMin(r1, r2), qMax(c1, c2), qMax(r1, r2)};
    return true;
}

QString rangeAddress(const CellRange &range)
{
    // Written without '$' signs; a single cell gives just "B3".
    const QString first = columnName(range.col1) + QString::number(range.row1);
    if (range.isSingle()) return first;
    return first + u':' + columnName(range.col2) + QString::number(range.row2);
}

// Sheet --------------------------------------------------------------------

Sheet::Sheet(QString sheetName, int cols, int rows)
    : name(std::move(sheetName))
{
    resize(cols, rows);
}

void Sheet::resize(int cols, int rows)
{
    // Counts are clamped to 1 .. maximum; dropping rows drops their RowInfo and cells with them.
    m_cols.resize(size_t(qBound(1, cols, kMaxColumns)));
    m_rows.resize(size_t(qBound(1, rows, kMaxRows)));
    for (auto &row : m_rows) {
        // The map is ordered by column, so trimming from the end removes exactly the cells past
        // the new last column.
        while (!row.cells.empty() && row.cells.rbegin()->first > columnCount())
            row.cells.erase(std::prev(row.cells.end()));
    }
}

const Cell *Sheet::cell(int c, int r) const
{
    if (!isValidCell(c, r)) return nullptr;
    const auto &cells = m_rows[size_t(r - 1)].cells;
    const auto it = cells.find(c);
    return it == cells.end() ? nullptr : &it->second;
}

Cell *Sheet::cell(int c, int r)
{
    // Shares the const overload's bounds check instead of duplicating it.
    return const_cast<Cell *>(static_cast<const Sheet *>(this)->cell(c, r));
}

Cell *Sheet::ensureCell(int c, int r)
{
    if (!isValidCell(c, r)) return nullptr;
    // operator[] default-constructs the cell when absent and returns an existing cell unchanged.
    return &m_rows[size_t(r - 1)].cells[c];
}

void Sheet::removeCell(int c, int r)
{
    if (isValidCell(c, r)) m_rows[size_t(r - 1)].cells.erase(c);
}

CellRange Sheet::mergeAt(int c, int r) const
{
    // Linear scan returning the first merge holding the cell; the default CellRange is all zeros
    // and fails isValid.
    for (const CellRange &m : m_merges)
        if (m.contains(c, r)) return m;
    return CellRange{};
}

// Workbook -----------------------------------------------------------------

Workbook::Workbook() : m_formulas(std::make_unique<FormulaCache>()) {}
// Defined here, where FormulaCache is complete, as unique_ptr needs that to delete it.
Workbook::~Workbook() = default;

void Workbook::clear()
{
    // Leaves a workbook with no sheets; callers must add one before using sheet 0.
    m_sheets.clear();
    m_names.clear();
    m_formulas->clear();
}

Sheet *Workbook::sheet(int index)
{
    // An out-of-range index gives nullptr, which every accessor below turns into a refusal or an
    // empty result.
    return index >= 0 && index < sheetCount() ? m_sheets[size_t(index)].get() : nullptr;
}

const Sheet *Workbook::sheet(int index) const
{
    return index >= 0 && index < sheetCount() ? m_sheets[size_t(index)].get() : nullptr;
}

Sheet *Workbook::addSheet(const QString &name, int cols, int rows)
{
    m_sheets.push_back(std::make_unique<Sheet>(name, cols, rows));
    return m_sheets.back().get();
}

bool Workbook::setNumber(int s, int c, int r, double v)
{
    Sheet *sh = sheet(s);
    Cell *cl = sh ? sh->ensureCell(c, r) : nullptr;
    // The cell is created before the finiteness test, so a refused NaN still leaves an empty cell
    // behind.
    if (!cl || !std::isfinite(v)) return false;
    cl->formula.clear();
    cl->value = Value::fromNumber(v);
    return true;
}

bool Workbook::setText(int s, int c, int r, const QString &text)
{
    Sheet *sh = sheet(s);
    Cell *cl = sh ? sh->ensureCell(c, r) : nullptr;
    if (!cl) return false;
    cl->formula.clear();
    // Empty text stores an Empty value rather than empty Text, so the cell reads as empty while
    // keeping its format.
    cl->value = text.isEmpty() ? Value() : Value::fromText(text);
    return true;
}

bool Workbook::setDate(int s, int c, int r, const QDate &date)
{
    Sheet *sh = sheet(s);
    Cell *cl = sh ? sh->ensureCell(c, r) : nullptr;
    if (!cl || !date.isValid()) return false;
    cl->formula.clear();
    cl->value = Value::fromDate(dateToSerial(date));
    // Only numType changes, so displayText formats the serial as a date while the other format
    // fields stay.
    cl->format.numType = NumDate;
    return true;
}

bool Workbook::setFormula(int s, int c, int r, const QString &formula)
{
    Sheet *sh = sheet(s);
    Cell *cl = sh ? sh->ensureCell(c, r) : nullptr;
    if (!cl) return false;
    QString f = formula.trimmed();
    // One leading '=' is stripped after trimming; calcGeneration 0 resets the recalculation
    // bookkeeping, and a non-empty formula keeps its old result until recalculated.
    if (f.startsWith(u'=')) f.remove(0, 1);
    cl->formula = f;
    cl->calcGeneration = 0;
    if (f.isEmpty()) cl->value = Value();
    return true;
}

bool Workbook::clearContent(int s, int c, int r)
{
    Sheet *sh = sheet(s);
    Cell *cl = sh ? sh->cell(c, r) : nullptr;
    // An absent cell inside the sheet counts as cleared without creating it; a missing sheet or
    // out-of-sheet cell gives false.
    if (!cl) return sh && sh->isValidCell(c, r);
    cl->formula.clear();
    cl->value = Value();
    return true;
}

Value Workbook::value(int s, int c, int r) const
{
    const Sheet *sh = sheet(s);
    const Cell *cl = sh ? sh->cell(c, r) : nullptr;
    return cl ? cl->value : Value();
}

QString Workbook::formula(int s, int c, int r) const
{
    const Sheet *sh = sheet(s);
    const Cell *cl = sh ? sh->cell(c, r) : nullptr;
    return cl ? cl->formula : QString();
}

CellFormat Workbook::format(int s, int c, int r) const
{
    const Sheet *sh = sheet(s);
    const Cell *cl = sh ? sh->cell(c, r) : nullptr;
    return cl ? cl->format : CellFormat{};
}

bool Workbook::setFormat(int s, int c, int r, const CellFormat &f)
{
    Sheet *sh = sheet(s);
    Cell *cl = sh ? sh->ensureCell(c, r) : nullptr;
    if (!cl) return false;
    cl->format = f;
    return true;
}

QString Workbook::displayText(int s, int c, int r) const
{
    const Sheet *sh = sheet(s);
    const Cell *cl = sh ? sh->cell(c, r) : nullptr;
    if (!cl) return QString();
    const Value &v = cl->value;
    switch (v.kind) {
    case Value::Empty: return QString();
    case Value::Text: case Value::Error: return v.text;
    // A Date value uses the cell's format only when numType is NumDate, otherwise yyyy-MM-dd; a
    // Number whose numType is NumDate also shows as a date.
    case Value::Date: return formatNumber(v.number, cl->format.numType == NumDate ? cl->format.numberFormat : QString(), NumDate);
    case Value::Number: return formatNumber(v.number, cl->format.numberFormat, cl->format.numType);
    }
    return QString();
}

bool Workbook::addMerge(int s, const CellRange &range)
{
    Sheet *sh = sheet(s);
    // Single-cell merges and ranges past the sheet's last cell are refused; isValid guarantees the
    // first corner is at least (1, 1).
    if (!sh || !range.isValid() || range.isSingle() || !sh->isValidCell(range.col2, range.row2)) return false;
    for (const CellRange &m : sh->merges())
        if (m.intersects(range)) return false;
    sh->merges().append(range);
    return true;
}

bool Workbook::defineName(const QString &name, int s, const CellRange &range, bool isArea)
{
    // The key is lower-cased, so a second name differing only in case is refused, while NamedRange
    // keeps the spelling given.
    const QString key = name.toLower();
    const Sheet *sh = sheet(s);
    if (name.isEmpty() || m_names.contains(key) || !sh || !range.isValid()
        || !sh->isValidCell(range.col2, range.row2))
        return false;
    m_names.insert(key, NamedRange{name, s, range, isArea});
    return true;
}

const NamedRange *Workbook::findName(const QString &name) const
{
    const auto it = m_names.constFind(name.toLower());
    return it == m_names.constEnd() ? nullptr : &it.value();
}

bool Workbook::removeName(const QString &name)
{
    return m_names.remove(name.toLower()) > 0;
}

QList<NamedRange> Workbook::names() const
{
    QList<NamedRange> out = m_names.values();
    // QHash has no stable order, so names are sorted by sheet, then by case-sensitive name.
    std::sort(out.begin(), out.end(), [](const NamedRange &a, const NamedRange &b) {
        return a.sheet != b.sheet ? a.sheet < b.sheet : a.name < b.name;
    });
    return out;
}

namespace {

// Moves the rows first..last of a range for rows inserted at `row`: a range
// at or below moves down, one spanning the point grows.
void shiftForInsert(int *first, int *last, int row, int count)
{
    // Inserting 2 rows at 5: range 5..7 becomes 7..9, range 3..6 grows to 3..8, range 1..4 is
    // untouched.
    if (*first >= row) { *first += count; *last += count; }
    else if (*last >= row) { *last += count; }
}

// For rows row..row+count-1 deleted: false when the whole range goes.
bool shiftForDelete(int *first, int *last, int row, int count)
{
    // Deleting rows 4..6 (row 4, count 3) from range 2..8: removedInside = min(8,6) - max(2,4) + 1
    // = 3, giving 2..5; a range wholly inside the deleted rows returns false.
    const int end = row + count - 1;
    if (*last < row) return true;
    if (*first > end) { *first -= count; *last -= count; return true; }
    if (*first >= row && *last <= end) return false;
    const int newFirst = *first < row ? *first : row;
    const int removedInside = qMin(*last, end) - qMax(*first, row) + 1;
    *first = newFirst;
    *last -= removedInside;
    return true;
}

} // namespace

void Workbook::adjustFormulasForRows(int s, int row, int count, bool insert)
{
    // sh is not null-checked: insertRows and deleteRows call this only after validating sheet s.
    Sheet *sh = sheet(s);
    // Returns false for a reference that no longer exists (its rows deleted) or that would pass
    // kMaxRows; rewriteReferences receives that answer for each reference.
    auto change = [&](FormulaRef &ref) {
        int r1 = ref.range.row1, r2 = ref.range.row2;
        if (insert) {
            if (ref.isRange) shiftForInsert(&r1, &r2, row, count);
            else if (r1 >= row) { r1 += count; r2 += count; }
        } else {
            if (!shiftForDelete(&r1, &r2, row, count)) return false;
            if (!ref.isRange && r1 != r2) return false;
        }
        ref.range.row1 = r1;
        ref.range.row2 = r2;
        return r2 <= kMaxRows;
    };
    // Only formulas stored on sheet s are visited and marked for recalculation.
    sh->forEachCell([&](int, int, Cell &cl) {
        if (cl.hasFormula()) {
            cl.formula = rewriteReferences(cl.formula, change);
            cl.calcGeneration = 0;
        }
    });
}

bool Workbook::insertRows(int s, int row, int count)
{
    Sheet *sh = sheet(s);
    // row may be rowCount() + 1 to append at the end; the total must stay within kMaxRows.
    if (!sh || count < 1 || row < 1 || row > sh->rowCount() + 1 || sh->rowCount() + count > kMaxRows)
        return false;
    // New rows get default height, no hidden flag and no cells; existing cells move because they
    // live in their RowInfo.
    sh->m_rows.insert(sh->m_rows.begin() + (row - 1), size_t(count), RowInfo{});
    for (CellRange &m : sh->merges()) shiftForInsert(&m.row1, &m.row2, row, count);
    if (sh->page.hasTitles()) shiftForInsert(&sh->page.titleFirst, &sh->page.titleLast, row, count);
    // Names on other sheets keep their rows.
    for (NamedRange &n : m_names)
        if (n.sheet == s) shiftForInsert(&n.range.row1, &n.range.row2, row, count);
    // Formulas moved with their cells; their references follow the rows.
    adjustFormulasForRows(s, row, count, true);
    return true;
}

bool Workbook::deleteRows(int s, int row, int count)
{
    Sheet *sh = sheet(s);
    if (!sh || count < 1 || row < 1 || row > sh->rowCount()) return false;
    // count is clamped to the rows present from row on; deleting every row is refused.
    count = qMin(count, sh->rowCount() - row + 1);
    if (count >= sh->rowCount()) return false;   // a sheet keeps at least one row
    sh->m_rows.erase(sh->m_rows.begin() + (row - 1), sh->m_rows.begin() + (row - 1 + count));
    QList<CellRange> merges;
    for (CellRange m : sh->merges())
        if (shiftForDelete(&m.row1, &m.row2, row, count) && !m.isSingle()) merges.append(m);
    sh->merges() = merges;
    if (sh->page.hasTitles() && !shiftForDelete(&sh->page.titleFirst, &sh->page.titleLast, row, count))
        sh->page.titleFirst = sh->page.titleLast = 0;
    for (auto it = m_names.begin(); it != m_names.end();) {
        NamedRange &n = it.value();
        if (n.sheet == s && !shiftForDelete(&n.range.row1, &n.range.row2, row, count))
            it = m_names.erase(it);
        else
            ++it;
    }
    adjustFormulasForRows(s, row, count, false);
    return true;
}

RangeCopy Workbook::copyRange(int s, const CellRange &range) const
{
    RangeCopy copy;
    const Sheet *sh = sheet(s);
    // An invalid range gives a copy with sheet -1, which paste refuses as empty.
    if (!sh || !range.isValid() || !sh->isValidCell(range.col2, range.row2)) return copy;
    copy.sheet = s;
    copy.source = range;
    for (int r = range.row1; r <= range.row2; ++r)
        for (int c = range.col1; c <= range.col2; ++c) {
            const Cell *cl = sh->cell(c, r);
            // One item per cell in row-major order, with offsets from the top-left; present
            // records whether the source cell existed.
            copy.items.push_back({c - range.col1, r - range.row1, cl ? cl->format : CellFormat{},
                                  cl ? cl->formula : QString(), cl != nullptr});
        }
    // Only merges lying wholly inside the range are copied.
    for (const CellRange &m : sh->merges())
        if (range.contains(m.col1, m.row1) && range.contains(m.col2, m.row2))
            copy.merges.append(CellRange{m.col1 - range.col1, m.row1 - range.row1,
                                         m.col2 - range.col1, m.row2 - range.row1});
    return copy;
}

bool Workbook::paste(int s, int c, int r, const RangeCopy &copy)
{
    Sheet *sh = sheet(s);
    if (!sh || copy.isEmpty() || c < 1 || r < 1) return false;
    // dc/dr is the shift from source to target, used to move relative references.
    const int dc = c - copy.source.col1, dr = r - copy.source.row1;
    for (const RangeCopy::Item &it : copy.items) {
        const int tc = c + it.dc, tr = r + it.dr;
        // Items falling outside the target sheet are clipped, not refused.
        if (!sh->isValidCell(tc, tr)) continue;
        Cell *target = sh->cell(tc, tr);
        // An absent source over an absent target creates nothing; over an existing target it
        // resets that target's format to the default.
        if (!it.present && !target) continue;
        target = sh->ensureCell(tc, tr);
        target->format = it.format;
        if (!it.formula.isEmpty()) {
            target->formula = moveFormula(it.formula, dc, dr);
            target->value = Value();
            target->calcGeneration = 0;
        } else if (target->hasFormula()) {
            target->formula.clear();
            target->value = Value();
        }
    }
    for (const CellRange &m : copy.merges) {
        // Merge offsets are relative to (0,0): offset (1,0)-(2,0) pasted at (5,3) becomes
        // (6,3)-(7,3).
        const CellRange moved{m.col1 + c, m.row1 + r, m.col2 + c, m.row2 + r};
        addMerge(s, moved);   // refused where the target already overlaps a merge
    }
    // Returns true even when some merges were refused or items clipped.
    return true;
}

CellRange Workbook::usedRange(int s) const
{
    const Sheet *sh = sheet(s);
    // Always anchored at A1, so an empty sheet answers A1:A1; only the far corner grows.
    CellRange used{1, 1, 1, 1};
    if (!sh) return used;
    sh->forEachCell([&](int c, int r, const Cell &cl) {
        // Cells that exist but have no value, no formula and a default format (such as one left by
        // a refused write) do not count.
        if (cl.value.isEmpty() && !cl.hasFormula() && cl.format == CellFormat{}) return;
        used.col2 = qMax(used.col2, c);
        used.row2 = qMax(used.row2, r);
    });
    for (const CellRange &m : sh->merges()) {
        used.col2 = qMax(used.col2, m.col2);
        used.row2 = qMax(used.row2, m.row2);
    }
    return used;
}

} // namespace gridsheet
