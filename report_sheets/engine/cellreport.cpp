/*
 * Binds a spreadsheet template to database rows, in both directions. Definition rows, read per
 * year and report id, give select, delete and insert statements, variable lists and band markers.
 * readData runs the selects and fills named cells, either one row or a band of lines between begin
 * and end markers, inserting rows when a band grows. writeData reads the cell texts back into the
 * delete and insert statements inside a nested transaction. Every statement gets its "!name!"
 * tokens from bindTokens, and the non-const lookup moves the shared current sheet m_sheet that
 * most writes use. writtenValues, cellOf, setWrittenValue and writeAgainstStored compare the sheet
 * with a freshly read stored copy before writing.
 */
#include "cellreport.h"

#include "templatefile.h"

#include "settlecalc.h"
#include "sqlconnection.h"
#include "transaction.h"

#include <QDate>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <stdexcept>

namespace sheetbind {

using gridsheet::CellRange;
using gridsheet::Value;

// Returns the n-th part of text split at separator, counting from 0, but never the last part. For
// example, with a comma, "x,a,b," gives "a" for n = 1, while "a,b" gives empty for n = 1, because
// only "a" is followed by a separator.
QString field(const QString &text, int n, QChar separator)
{
    const QStringList parts = text.split(separator);
    // The last part has no separator after it, so it never counts as a field.
    if (n < 0 || n >= parts.size() - 1)
        return QString();
    return parts.at(n);
}

// Collects fields 1, 2, … and stops at the first empty one. Field 0 is never included, and an
// empty field in the middle ends the list early.
QStringList listNames(const QString &list)
{
    QStringList names;
    for (int i = 1;; ++i) {
        const QString name = field(list, i);
        if (name.isEmpty())
            break;
        names << name;
    }
    return names;
}

// The marker is the list's first name (field 1). When that name is "cellrow" in any case, the
// marker is the second name instead.
QString markerName(const QString &list)
{
    const QString first = field(list, 1);
    if (first.compare(QLatin1String("cellrow"), Qt::CaseInsensitive) == 0)
        return field(list, 2);
    return first;
}

// Reads a figure as a person types it. Full-width characters and other minus and space forms are
// normalized, and all whitespace is dropped. "(1,234.50)" is marked negative, stripped to
// "1,234.50", passes the group check ("1", "234") and gives -1234.5. "12,34" fails because a later
// group is not three digits long. Any failure gives nullopt, never 0.
std::optional<double> parseAmount(const QString &text)
{
    QString t;
    t.reserve(text.size());
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        // Subtracting 0xFEE0 maps U+FF01..U+FF5E onto ASCII U+0021..U+007E.
        if (u >= 0xFF01 && u <= 0xFF5E)   // full-width forms of ASCII
            ch = QChar(u - 0xFEE0);
        else if (u == 0x3000)
            ch = QLatin1Char(' ');
        else if (u == 0x2212)             // minus sign
            ch = QLatin1Char('-');
        if (!ch.isSpace())
            t += ch;
    }
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    // The size check keeps "()" from being read as an empty negative.
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')) && t.size() > 2) {
        negative = true;
        t = t.mid(1, t.size() - 2);
    }
    if (t.contains(QLatin1Char(','))) {
        // Grouping only where a person writes it: groups of three left of the point.
        const int point = t.indexOf(QLatin1Char('.'));
        // The grouping check looks only at the part before the point and without its sign, so
        // "-1,000.5" passes.
        QString whole = point < 0 ? t : t.left(point);
        if (whole.startsWith(QLatin1Char('-')) || whole.startsWith(QLatin1Char('+')))
            whole = whole.mid(1);
        const QStringList groups = whole.split(QLatin1Char(','));
        if (groups.first().isEmpty() || groups.first().size() > 3)
            return std::nullopt;
        for (int i = 1; i < groups.size(); ++i)
            if (groups.at(i).size() != 3)
                return std::nullopt;
        t.remove(QLatin1Char(','));
    }
    for (QChar ch : t) {
        if (!(ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char('-') || ch == QLatin1Char('+')
              || ch == QLatin1Char('e') || ch == QLatin1Char('E')))
            return std::nullopt;
    }
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // A bracketed text that is itself negative, such as "(-5)", is rejected rather than flipped to
    // positive.
    if (negative) {
        if (v < 0)
            return std::nullopt;
        v = -v;
    }
    return v;
}

// A number as a statement receives it: up to 15 significant digits, never an
// exponent (the text reaches stored text columns and files unchanged).
static QString plainNumber(double v)
{
    QString t = gridsheet::numberToText(v);
    if (!t.contains(QLatin1Char('e')) && !t.contains(QLatin1Char('E')))
        return t;
    // The number of decimals is chosen so the fixed form keeps 15 significant digits. For 1.5e-7
    // the magnitude is -7, giving 21 decimals; trailing zeros then leave "0.00000015". For 1e20
    // the count is max(0, -6) = 0, giving the whole digits.
    const int magnitude = int(std::floor(std::log10(std::abs(v))));
    t = QString::number(v, 'f', std::max(0, 14 - magnitude));
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

// Null gives empty text. Doubles and floats go through the sheet's number formatting, so a figure
// from the database reads the same as one typed into the sheet.
QString variantText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return gridsheet::numberToText(value.toDouble());
    default:
        return value.toString();
    }
}

// Replaces "!name!" tokens that lookup resolves, tracking whether the scan is inside single
// quotes. For example, "id=!nsrid! and n='!nsrmc!'" with nsrid "42" and nsrmc "A'B" gives "id=(42)
// and n='A''B'". Text that is neither quoted nor a plain figure becomes a "?" with a bound
// parameter.
SqlText bindTokens(const QString &text, const std::function<std::optional<QString>(const QString &)> &lookup)
{
    SqlText out;
    bool inQuote = false;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\'')) {
            inQuote = !inQuote;   // a doubled quote toggles twice
            out.sql += ch;
            ++i;
            continue;
        }
        if (ch == QLatin1Char('!')) {
            const int close = int(text.indexOf(QLatin1Char('!'), i + 1));
            // close > i + 1 requires a non-empty name, so "!!" is copied as written.
            if (close > i + 1) {
                const QString name = text.mid(i + 1, close - i - 1);
                if (!name.contains(QLatin1Char('\'')) && !name.contains(QLatin1Char('\n'))) {
                    // When a token is not resolved, only its opening '!' is copied and the scan
                    // goes on at the next character, so the closing '!' can still open a later
                    // token.
                    if (const std::optional<QString> value = lookup(name)) {
                        if (inQuote) {
                            // Inside quotes, the value is inlined with each quote doubled, so it
                            // cannot end the literal.
                            out.sql += QString(*value).replace(QLatin1String("'"), QLatin1String("''"));
                        } else if (const std::optional<double> num = parseAmount(*value);
                                   num && !value->contains(QLatin1Char(',')) && !value->contains(QLatin1Char('('))) {
                            // Brackets round a negative: a number, but written out plainly.
                            out.sql += QLatin1Char('(') + plainNumber(*num) + QLatin1Char(')');
                        } else {
                            out.sql += QLatin1Char('?');
                            // An empty value is bound as SQL null rather than as empty text.
                            out.params << (value->isEmpty() ? QVariant() : QVariant(*value));
                        }
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        // Any character that did not start a resolved token is copied as it stands.
        out.sql += ch;
        ++i;
    }
    return out;
}

// Backslashes become slashes before the checks. "sub\a.xls" then resolves to programFolder +
// "/Template/sub/a.xls". A name that is empty, absolute, holds ':' or has an empty, "." or ".."
// part gives empty text, and an error text only when error is given.
QString templatePath(const QString &programFolder, const QString &fileName, QString *error)
{
    const QString name = QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    const QStringList parts = name.split(QLatin1Char('/'));
    bool bad = name.isEmpty() || name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name)
               || name.contains(QLatin1Char(':'));
    for (const QString &p : parts)
        if (p.isEmpty() || p == QLatin1String("..") || p == QLatin1String("."))
            bad = true;
    if (bad) {
        if (error)
            *error = QStringLiteral("模版文件名不合规：%1").arg(fileName);
        return QString();
    }
    return programFolder + QStringLiteral("/Template/") + name;
}

// Keeps references to book, conn and block, so all three must outlive the report. ensureNumber
// writes into block.
CellReport::CellReport(gridsheet::Workbook &book, sqlsrv::SqlConnection &conn, int year, ReportBlock &block,
                       Profile profile)
    : m_book(book), m_conn(conn), m_year(year), m_block(block), m_profile(std::move(profile))
{
}

// The number is assigned only while sbbh is 0, from the profile's hook when it has one. After
// that, every call returns the same number.
int CellReport::ensureNumber()
{
    if (m_block.sbbh == 0)
        m_block.sbbh = m_profile.newDeclarationNumber ? m_profile.newDeclarationNumber() : ZOVoGetMaxSbBh();
    return m_block.sbbh;
}

// The built-in names are checked before the profile's extra names. By default, ssnd is the first
// four characters of ssqr. nullopt means "not a placeholder", so bindTokens leaves the token as
// written.
std::optional<QString> CellReport::placeholder(const QString &name) const
{
    if (name == QLatin1String("nsrid"))
        return QString::number(m_block.nsrid);
    if (name == QLatin1String("sbbh"))
        return QString::number(m_block.sbbh);
    if (name == QLatin1String("ssnd"))
        return m_profile.ssnd ? m_profile.ssnd(m_block) : m_block.ssqr.left(4);
    if (name == QLatin1String("ssqr"))
        return m_block.ssqr;
    if (name == QLatin1String("sszr"))
        return m_block.sszr;
    if (name == QLatin1String("lbrq"))
        return m_block.lbrq;
    if (name == QLatin1String("nsrsbh"))
        return m_block.nsrsbh;
    if (name == QLatin1String("nsrmc"))
        return m_block.nsrmc;
    if (name == QLatin1String("sz"))
        return m_block.sz;
    if (name == QLatin1String("qysdsbblx"))
        return m_block.qysdsbblx;
    if (m_profile.extraPlaceholder)
        return m_profile.extraPlaceholder(name);
    return std::nullopt;
}

// ensureNumber runs first so that "!sbbh!" never binds an unassigned 0. A placeholder wins over a
// variable with the same name.
SqlText CellReport::replaceBase(const QString &text, const QHash<QString, QString> &vars)
{
    ensureNumber();
    return bindTokens(text, [&](const QString &name) -> std::optional<QString> {
        if (std::optional<QString> v = placeholder(name))
            return v;
        const auto it = vars.constFind(name);
        if (it != vars.constEnd())
            return *it;
        return std::nullopt;
    });
}

// A named single cell is narrowed to its top-left cell, while an area keeps its whole range. A
// name whose sheet no longer exists counts as not found.
std::optional<CellReport::Target> CellReport::lookup(const QString &name) const
{
    const gridsheet::NamedRange *named = m_book.findName(name);
    if (!named || !m_book.sheet(named->sheet))
        return std::nullopt;
    Target t;
    t.sheet = named->sheet;
    t.range = named->range;
    if (!named->isArea)   // a cell: its own cell only
        t.range = CellRange{named->range.col1, named->range.row1, named->range.col1, named->range.row1};
    return t;
}

// Finding a name here also makes its sheet current, which later m_sheet reads and writes rely on.
// Callers that must not move the current sheet go through std::as_const.
std::optional<CellReport::Target> CellReport::lookup(const QString &name)
{
    std::optional<Target> t = std::as_const(*this).lookup(name);
    if (t)
        m_sheet = t->sheet;   // a found name makes its sheet the current one
    return t;
}

// Goes through the const lookup, so looking up a marker never changes m_sheet.
bool CellReport::markerPosition(const QString &list, CellRange *range) const
{
    const std::optional<Target> t = lookup(markerName(list));
    if (!t)
        return false;
    *range = t->range;
    return true;
}

// The formats are tried in order. The last resort reads only the first 10 characters, which covers
// a date followed by a time. An invalid QDate means none matched.
static QDate dateFromText(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *f : {"yyyy-MM-dd", "yyyyMMdd", "yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
}

// A cell counts as numeric by its input type, or by a number data type when it has no date format.
// Empty text writes 0. Text that is no figure fails only in strict mode; otherwise the call
// reports success and leaves the cell as it was.
bool CellReport::writeCellValue(int c, int r, const QVariant &value, bool strictNumber, QString *error)
{
    const gridsheet::CellFormat f = m_book.format(m_sheet, c, r);
    const QString text = variantText(value);
    if (f.inputType == gridsheet::InputNumeric || f.inputType == gridsheet::InputNumericAlt
        || (f.numType != gridsheet::NumDate && f.dataType == gridsheet::DataNumber)) {
        if (text.trimmed().isEmpty()) {
            m_book.setNumber(m_sheet, c, r, 0);
            return true;
        }
        const std::optional<double> v = parseAmount(text);
        if (!v) {
            if (strictNumber && error)
                *error = QStringLiteral("“%1”不是有效的数值").arg(text);
            return !strictNumber;   // a band leaves the cell as it is
        }
        m_book.setNumber(m_sheet, c, r, *v);
        return true;
    }
    // A date cell is set from a readable date or cleared on empty text. Other text leaves it
    // unchanged and still counts as success.
    if (f.numType == gridsheet::NumDate) {
        const QDate d = dateFromText(text);
        if (d.isValid())
            m_book.setDate(m_sheet, c, r, d);
        else if (text.isEmpty())
            m_book.clearContent(m_sheet, c, r);
        return true;
    }
    m_book.setText(m_sheet, c, r, text);
    return true;
}

// Writes the block's fields into the cells named after them. Formula cells are skipped. A numeric
// cell gets the parsed figure, or 0 when the value is no figure. Each lookup makes the name's
// sheet current.
void CellReport::readPublicVar()
{
    const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("sbbh"), QString::number(m_block.sbbh)}, {QStringLiteral("nsrsbh"), m_block.nsrsbh},
        {QStringLiteral("ssqr"), m_block.ssqr},                  {QStringLiteral("sszr"), m_block.sszr},
        {QStringLiteral("sz"), m_block.sz},                      {QStringLiteral("lbrq"), m_block.lbrq},
        {QStringLiteral("nsrmc"), m_block.nsrmc}};
    for (const auto &[name, value] : pairs) {
        const std::optional<Target> t = lookup(name);
        if (!t)
            continue;
        const int c = t->range.col1, r = t->range.row1;
        if (!m_book.formula(m_sheet, c, r).isEmpty())
            continue;
        const gridsheet::CellFormat f = m_book.format(m_sheet, c, r);
        if (f.inputType == gridsheet::InputNumeric || f.dataType == gridsheet::DataNumber)
            m_book.setNumber(m_sheet, c, r, parseAmount(value).value_or(0));
        else
            m_book.setText(m_sheet, c, r, value);
    }
}

// Only the first result row is read. Result column i goes to the cell named by field i + 1 of
// qvar, matching listNames, which skips field 0. No row at all returns 0 and leaves the cells
// untouched.
int CellReport::readOneRow(const SqlText &statement, const QString &qvar)
{
    QSqlQuery q = m_conn.exec(statement.sql, statement.params);
    if (!q.next())
        return 0;
    const int cols = q.record().count();
    for (int i = 0; i < cols; ++i) {
        const QString name = field(qvar, i + 1);
        if (name.isEmpty() || name.compare(QLatin1String("cellrow"), Qt::CaseInsensitive) == 0)
            continue;
        const std::optional<Target> t = lookup(name);
        if (!t)
            continue;
        const int c = t->range.col1, r = t->range.row1;
        // A formula cell keeps its formula. Its stored value is only noted so it can be compared
        // after calculation.
        if (!m_book.formula(m_sheet, c, r).isEmpty()) {
            noteStoredFigure(c, r, q.value(i));
            continue;
        }
        QString error;
        // The first value that is no figure for a numeric cell stops the read. The error is
        // prefixed with the cell name.
        if (!writeCellValue(c, r, q.value(i), true, &error)) {
            m_error = QStringLiteral("%1：%2").arg(name, error);
            return -1;
        }
    }
    return 0;
}

// Fills the lines between the begin and end markers, starting on the row after the begin marker.
// Kind "2" grows the band by one row per record; kind "1" stops at the end marker. Values are
// written leniently, and a merged cell is written at its top-left cell.
int CellReport::readMoreRow(const SqlText &statement, const QString &qvar, const QString &brow, const QString &erow,
                            int minRow, const QString &kind)
{
    CellRange b, e;
    if (!markerPosition(brow, &b) || !markerPosition(erow, &e))
        return 0;   // a band the template lacks reads nothing
    const int firstRow = b.row1 + 1;
    int current = firstRow;
    const bool growing = kind == QLatin1String("2");
    QSqlQuery q = m_conn.exec(statement.sql, statement.params);
    // The column count comes from the record before any row is fetched, so it holds even when
    // there are no rows.
    const int cols = q.record().count();
    while (q.next()) {
        if (growing) {
            // The end marker is found again for each record because every inserted row pushes it
            // down. The new line is then inserted at the marker's row.
            markerPosition(erow, &e);
            current = e.row1;
            // Not quiet here, so a full band reports its limit once through m_message.
            // m_readIncomplete then makes writeData refuse.
            if (insertCellRow(current) != 0) {
                m_readIncomplete = true;
                break;   // the band is full: said once, the rest is not placed
            }
        } else if (current >= e.row1) {
            m_readIncomplete = true;
            break;       // a fixed band holds no more rows
        }
        for (int i = 0; i < cols; ++i) {
            const QString name = field(qvar, i + 1);
            if (name.isEmpty() || name.compare(QLatin1String("cellrow"), Qt::CaseInsensitive) == 0)
                continue;
            const std::optional<Target> t = lookup(name);
            if (!t)
                continue;
            int c = t->range.col1, r = current;
            const CellRange merged = m_book.sheet(m_sheet)->mergeAt(c, r);
            if (merged.isValid()) {
                c = merged.col1;
                r = merged.row1;
            }
            if (!m_book.formula(m_sheet, c, r).isEmpty()) {
                noteStoredFigure(c, r, q.value(i));
                continue;
            }
            writeCellValue(c, r, q.value(i), false, nullptr);
        }
        ++current;
    }
    if (growing) {
        markerPosition(erow, &e);
        // Pads the band to minRow lines. With begin row 4, firstRow is 5. After two records the
        // end marker is at 7, so with minRow 5, missing is 5 - 7 + 5 = 3 extra empty lines.
        const int missing = minRow - e.row1 + firstRow;
        // Each insert at e.row1 + k lands on the marker's new row, because the previous insert
        // pushed the marker down by one.
        for (int k = 0; k < missing; ++k)
            if (insertCellRow(e.row1 + k, true) != 0)
                break;
    }
    return 0;
}

// Does nothing unless the profile asks to hold stored figures. Null values and stored text that is
// no figure are never noted.
void CellReport::noteStoredFigure(int c, int r, const QVariant &value)
{
    if (!m_profile.holdStoredFigures || value.isNull())
        return;
    // Only a figure: an empty stored text states no figure of its own.
    const QString text = variantText(value).trimmed();
    if (text.isEmpty())
        return;
    if (const std::optional<double> v = parseAmount(text))
        m_stored.append({m_sheet, c, r, *v});
}

// Shown values must be the stored figures before any formula is evaluated, so each total is
// computed from its own lines as they are stored.
void CellReport::holdStoredFigures()
{
    // Every total first shows what is stored; each is then checked against
    // its own lines as they are stored (so one wrong subtotal is not blamed on
    // the grand total above it too).
    applyHeldFigures();
    for (const StoredFigure &f : std::as_const(m_stored)) {
        const gridsheet::Cell *cell = formulaCellOf(f);
        if (!cell)
            continue;
        const gridsheet::Value v = m_book.evaluate(f.sheet, f.col, f.row, cell->formula);
        // A non-numeric result counts as 0 in the comparison.
        const double computed = v.isNumeric() ? v.number : 0.0;
        // Figures are kept in cents: a difference below half a cent is none.
        if (std::fabs(computed - f.value) >= 0.005)
            m_held.append({f.sheet, f.col, f.row, f.value, computed});
    }
}

// Gives null when the sheet is gone or the cell no longer holds a formula, so stale notes are
// skipped.
gridsheet::Cell *CellReport::formulaCellOf(const StoredFigure &f)
{
    gridsheet::Sheet *sheet = m_book.sheet(f.sheet);
    gridsheet::Cell *cell = sheet ? sheet->cell(f.col, f.row) : nullptr;
    return cell && cell->hasFormula() ? cell : nullptr;
}

// Replaces only the cached value of each noted formula cell. A later recalculation restores the
// computed value.
void CellReport::applyHeldFigures()
{
    for (const StoredFigure &f : std::as_const(m_stored)) {
        if (gridsheet::Cell *cell = formulaCellOf(f))
            cell->value = gridsheet::Value::fromNumber(f.value);   // the formula stays for the next change
    }
}

// Clears the previous read's error, overflow flag, stored and held figures, then fills the fixed
// fields before the definitions run. The first failing definition stops the read with -1. Only
// DbError is turned into m_error here.
int CellReport::readData()
{
    m_error.clear();
    m_readIncomplete = false;
    m_stored.clear();
    m_held.clear();
    ensureNumber();
    readPublicVar();
    try {
        const QList<Definition> rows = definitions();
        for (const Definition &d : rows) {
            if (d.qsql.trimmed().isEmpty())
                continue;
            SqlText st = replaceBase(d.qsql);
            // osql is appended after binding, so its text is never searched for placeholders.
            st.sql += QLatin1Char(' ') + d.osql;
            int rc = 0;
            // Kind "0" reads one row, kinds "1" and "2" read a band, and any other kind is
            // skipped.
            if (d.kind == QLatin1String("0"))
                rc = readOneRow(st, d.qvar);
            else if (d.kind == QLatin1String("1") || d.kind == QLatin1String("2"))
                rc = readMoreRow(st, d.qvar, d.brow, d.erow, d.minRow, d.kind);
            else
                continue;
            if (rc != 0)
                return -1;
        }
    } catch (const sqlsrv::DbError &e) {
        m_error = e.message();
        return -1;
    }
    // The sheet is calculated before stored figures are held, so the held figures override the
    // freshly computed values.
    m_book.calculateAll();
    holdStoredFigures();
    return 0;
}

// Loads the definitions in xh order. The Definition fields are filled by position, so this list
// must follow the member order. The kind text is trimmed, because it is compared with "0", "1" and
// "2".
QList<CellReport::Definition> CellReport::definitions()
{
    QList<Definition> rows;
    QSqlQuery defs = m_conn.exec(QStringLiteral("select * from zovo_sys_bbbdy where nd = ? and bbid = ? order by xh"),
                                 {m_year, m_block.bbid});
    while (defs.next()) {
        const QSqlRecord rec = defs.record();
        auto text = [&](const char *column) { return rec.value(QLatin1String(column)).toString(); };
        rows << Definition{text("Qsql"),    text("OSql"),   text("QVar"),     text("IsMoreRecord").trimmed(),
                           text("Brow"),    text("Erow"),   rec.value(QStringLiteral("MinRow")).toInt(),
                           text("BDelSql"), text("ISql"),   text("IVarList"), text("EDelSql")};
    }
    return rows;
}

// Only kind-2 definitions grow. The table is queried again on every call, so every inserted row
// costs a query.
QList<CellReport::Band> CellReport::growingBands()
{
    QList<Band> bands;
    QSqlQuery q = m_conn.exec(QStringLiteral("select BRow, ERow, MaxRow from zovo_sys_bbbdy where nd = ? and bbid = ? "
                                             "and IsMoreRecord = 2 order by xh"),
                              {m_year, m_block.bbid});
    while (q.next())
        bands << Band{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()};
    return bands;
}

// Inserts one row into the growing band that contains row. With no growing band, nothing happens
// and 0 is returned. With exactly one band, a row outside it is moved to that band's end marker.
// -1 means the band is full or no band contains the row.
int CellReport::insertCellRow(int row, bool quiet)
{
    const QList<Band> bands = growingBands();
    if (bands.isEmpty())
        return 0;
    int target = row;
    if (bands.size() == 1) {
        CellRange b, e;
        if (markerPosition(bands.first().brow, &b) && markerPosition(bands.first().erow, &e)
            && (target < b.row1 + 1 || target > e.row1))
            target = e.row1;
    }
    for (const Band &band : bands) {
        CellRange b, e;
        if (!markerPosition(band.brow, &b) || !markerPosition(band.erow, &e))
            continue;
        if (target < b.row1 + 1 || target > e.row1)
            continue;
        // A band holds at most maxRow lines. With begin row 4 and end row 10 there are 5 lines,
        // and 6 > 5 refuses when maxRow is 5.
        if (e.row1 - b.row1 > band.maxRow) {
            if (!quiet && m_message)
                m_message(QStringLiteral("超过最大行") + QString::number(band.maxRow));
            return -1;
        }
        m_book.insertRows(m_sheet, target, 1);
        gridsheet::Sheet *sheet = m_book.sheet(m_sheet);
        // The new row takes its cells' input type away, so any value can be written into it.
        // Properties then come from the named cells the begin-marker list names.
        for (int c = 1; c <= sheet->columnCount(); ++c) {
            gridsheet::CellFormat f = m_book.format(m_sheet, c, target);
            if (f.inputType != gridsheet::InputAny) {
                f.inputType = gridsheet::InputAny;
                m_book.setFormat(m_sheet, c, target, f);
            }
        }
        for (const QString &name : listNames(band.brow)) {
            if (name.compare(QLatin1String("cellrow"), Qt::CaseInsensitive) == 0)
                continue;
            setCellProByVar(name, target);
        }
        // The copied template row may be hidden, so the new line is made visible.
        sheet->row(target).hidden = false;
        return 0;
    }
    return -1;
}

// Copies the named cell's range to newRow in the same column. A formula is set only when it uses
// ROW(, in any case. A number-typed cell copies its number, and text starting with 'C' copies the
// rest, so "Cabc" gives "abc". A name not found returns -1.
int CellReport::setCellProByVar(const QString &name, int newRow)
{
    const std::optional<Target> t = lookup(name);
    if (!t)
        return -1;
    const gridsheet::RangeCopy copy = m_book.copyRange(m_sheet, t->range);
    m_book.paste(m_sheet, t->range.col1, newRow, copy);
    const int c = t->range.col1, r = t->range.row1;
    const QString formula = m_book.formula(m_sheet, c, r);
    const Value v = m_book.value(m_sheet, c, r);
    if (!formula.isEmpty()) {
        if (formula.toUpper().contains(QLatin1String("ROW(")))
            m_book.setFormula(m_sheet, c, newRow, formula);
    } else if (m_book.format(m_sheet, c, r).dataType == gridsheet::DataNumber) {
        m_book.setNumber(m_sheet, c, newRow, v.number);
    } else if (v.kind == Value::Text && v.text.startsWith(QLatin1Char('C'))) {
        m_book.setText(m_sheet, c, newRow, v.text.mid(1));
    }
    return 0;
}

// Reads the cell on the name's own sheet, without moving m_sheet. A row > 0 replaces the name's
// row. A numeric input type is checked before the date format, so such a date cell gives its
// serial figure. A numeric cell that is neither a figure, date nor text gives "0".
QString CellReport::cellValueText(const QString &name, int row) const
{
    const std::optional<Target> t = lookup(name);
    if (!t)
        return QString();
    const int s = t->sheet, c = t->range.col1, r = row > 0 ? row : t->range.row1;
    const gridsheet::CellFormat f = m_book.format(s, c, r);
    const Value v = m_book.value(s, c, r);
    auto number = [&]() {
        if (v.kind == Value::Number || v.kind == Value::Date)
            return plainNumber(v.number);
        if (v.kind == Value::Text)
            return plainNumber(parseAmount(v.text).value_or(0));
        return QStringLiteral("0");
    };
    if (f.inputType == gridsheet::InputNumeric || f.inputType == gridsheet::InputNumericAlt)
        return number();
    if (f.numType == gridsheet::NumDate)
        return v.isEmpty() ? QString() : m_book.displayText(s, c, r);
    if (f.dataType == gridsheet::DataNumber)
        return number();
    if (v.kind == Value::Text || v.kind == Value::Error)
        return v.text;
    return v.isEmpty() ? QString() : m_book.displayText(s, c, r);
}

namespace {
// Packs sheet, column and row into one key: the row in bits 0–20, the column in bits 21–41 and the
// sheet from bit 42 up. Keys stay distinct while the column and row stay below 2^21 (2097152).
quint64 cellPosition(int s, int c, int r)
{
    return (quint64(quint32(s)) << 42) | (quint64(quint32(c)) << 21) | quint64(quint32(r));
}
} // namespace

// Maps each value that the insert statements would write to its text. A one-row value is keyed by
// its name; a band line is keyed by "brow|index|name", where the first line is index 0. Formula
// cells are left out of the values but still noted in m_writtenAt, which valueCaption reads.
QHash<QString, QString> CellReport::writtenValues()
{
    QHash<QString, QString> values;
    m_writtenAt.clear();
    auto note = [this](const QString &name, int row) {
        if (const std::optional<Target> t = std::as_const(*this).lookup(name))
            m_writtenAt.insert(cellPosition(t->sheet, t->range.col1, row > 0 ? row : t->range.row1));
    };
    for (const Definition &d : definitions()) {
        if (d.isql.trimmed().isEmpty())
            continue;
        const QStringList names = listNames(d.ivar);
        auto formulaAt = [this](const QString &name, int row) {
            const std::optional<Target> t = std::as_const(*this).lookup(name);
            return t && !m_book.formula(t->sheet, t->range.col1, row > 0 ? row : t->range.row1).isEmpty();
        };
        if (d.kind == QLatin1String("0")) {
            for (const QString &name : names) {
                if (std::as_const(*this).lookup(name) && !formulaAt(name, 0))
                    values.insert(name, cellValueText(name));
                note(name, 0);
            }
        } else if (d.kind == QLatin1String("1") || d.kind == QLatin1String("2")) {
            CellRange b, e;
            if (!markerPosition(d.brow, &b) || !markerPosition(d.erow, &e))
                continue;
            // Only the lines strictly between the two markers are read, the same rows writeData
            // inserts from.
            for (int r = b.row1 + 1; r <= e.row1 - 1; ++r)
                for (const QString &name : names) {
                    if (name.compare(QLatin1String("cellrow"), Qt::CaseInsensitive) == 0)
                        continue;
                    if (std::as_const(*this).lookup(name) && !formulaAt(name, r))
                        values.insert(QStringLiteral("%1|%2|%3").arg(d.brow).arg(r - b.row1 - 1).arg(name),
                                      cellValueText(name, r));
                    note(name, r);
                }
        }
    }
    return values;
}

bool CellReport::cellOf(const QString &key, int *sheet, int *col, int *row, bool grow)
{
    const QStringList parts = key.split(QLatin1Char('|'));
    const QString name = parts.size() == 3 ? parts[2] : key;
    const std::optional<Target> t = std::as_const(*this).lookup(name);
    if (!t)
        return false;
    *sheet = t->sheet;
    *col = t->range.col1;
    *row = t->range.row1;
    if (parts.size() != 3)
        return true;
    CellRange b, e;
    if (!markerPosition(parts[0], &b))
        return false;
    const int line = parts[1].toInt();
    // A band's end marker is found through the definition that names the band.
    for (const Definition &d : definitions()) {
        if (d.brow != parts[0] || !markerPosition(d.erow, &e))
            continue;
        while (grow && b.row1 + 1 + line > e.row1 - 1) {
            // insertCellRow works on m_sheet, so the name's sheet is current only for the insert,
            // then restored.
            const int sheetBefore = m_sheet;
            m_sheet = t->sheet;
            const int rc = insertCellRow(e.row1, true);
            m_sheet = sheetBefore;
            if (rc != 0 || !markerPosition(d.erow, &e))
                return false;
        }
        if (b.row1 + 1 + line > e.row1 - 1)
            return false;
        *row = b.row1 + 1 + line;
        return true;
    }
    return false;
}

// Builds a readable caption such as "line column (B7)" for a key, falling back to the key itself
// when no cell is found. Its exclusion of stored cells uses m_writtenAt, so writtenValues must
// have run first.
QString CellReport::valueCaption(const QString &key)
{
    int s = 0, c = 0, r = 0;
    if (!cellOf(key, &s, &c, &r, false))
        return key;
    // A text that is no figure names a line (a line's own name may be one
    // of the values stored); a column's caption is none of them.
    const auto isLabel = [&](int col, int row, bool storedToo) {
        if ((!storedToo && m_writtenAt.contains(cellPosition(s, col, row))) || !m_book.formula(s, col, row).isEmpty())
            return false;
        const QString text = m_book.displayText(s, col, row).trimmed();
        return !text.isEmpty() && !parseAmount(text);
    };
    // The line: the first text to the left of the cell that is no figure;
    // the column: the nearest such text above it.
    QString line, column;
    for (int col = 1; col < c && line.isEmpty(); ++col)
        if (isLabel(col, r, true))
            line = m_book.displayText(s, col, r).trimmed();
    for (int row = r - 1; row >= 1 && column.isEmpty(); --row)
        if (isLabel(c, row, false))
            column = m_book.displayText(s, c, row).trimmed();
    // A band's line without a text of its own: its number in the band.
    const QStringList parts = key.split(QLatin1Char('|'));
    if (line.isEmpty() && parts.size() == 3)
        line = QStringLiteral("第%1行").arg(parts[1].toInt() + 1);
    const QString where = gridsheet::columnName(c) + QString::number(r);
    if (line.isEmpty() && column.isEmpty())
        return where;
    QString text = line;
    if (!column.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + column;
    return text + QStringLiteral("（") + where + QStringLiteral("）");
}

// grow is true, so a band line that does not exist yet is inserted first. Empty text clears the
// cell. Text that is no figure is written as text, even into a numeric cell.
bool CellReport::setWrittenValue(const QString &key, const QString &text)
{
    int s = 0, c = 0, r = 0;
    if (!cellOf(key, &s, &c, &r, true))
        return false;
    if (text.isEmpty())
        return m_book.clearContent(s, c, r);
    const gridsheet::CellFormat f = m_book.format(s, c, r);
    const bool numeric = f.inputType == gridsheet::InputNumeric || f.inputType == gridsheet::InputNumericAlt
                         || f.dataType == gridsheet::DataNumber;
    if (numeric) {
        if (const std::optional<double> v = parseAmount(text))
            return m_book.setNumber(s, c, r, *v);
    }
    return m_book.setText(s, c, r, text);
}

// Lists every key that was read or is entered now, sorted so the list comes out in a fixed order,
// each with its caption, read text and entered text. saveAgainstStored receives a loader, a writer
// and a shown-text function. The writer reads stored as the loader last filled it, so the loader
// must run before the writer.
core::StoredSave writeAgainstStored(CellReport &report, const QHash<QString, QString> &read, const QString &templateFile,
                                    const QString &record,
                                    const std::function<void(gridsheet::Workbook &, CellReport &)> &prepare,
                                    const std::function<QString(sqlsrv::SqlConnection &)> &alsoWrite)
{
    sqlsrv::SqlConnection &conn = report.connection();
    const QHash<QString, QString> entered = report.writtenValues();
    QStringList keys = read.keys();
    for (auto it = entered.cbegin(); it != entered.cend(); ++it)
        if (!read.contains(it.key()))
            keys << it.key();
    std::sort(keys.begin(), keys.end());
    QList<core::EditedValue> values;
    for (const QString &key : std::as_const(keys))
        values.append({key, report.valueCaption(key), read.value(key), entered.value(key), {}});
    core::StoredValues stored;
    auto shown = [](const QString &, const QVariant &v) {
        const QString text = v.toString();
        return parseAmount(text) ? core::shownFigure(*parseAmount(text)) : core::shownText(text);
    };
    return core::saveAgainstStored(
        conn, values, record,
        [&](sqlsrv::SqlConnection &) {
            // The report as stored now, read into a fresh copy of its template.
            gridsheet::Workbook fresh;
            QString reason;
            if (gridsheet::loadTemplate(templateFile, QString(), &fresh, &reason) != 1)
                throw sqlsrv::DbError(QStringLiteral("打开模版文件出错！") + reason);
            // A local copy of the block, so the fresh reader's ensureNumber cannot change the
            // report's block.
            ReportBlock block = report.block();
            CellReport now(fresh, conn, report.year(), block, report.profile());
            now.setCurrentSheet(report.currentSheet());
            // The prepare hook runs before the read, so the fresh sheet can be set up as the
            // report's was.
            if (prepare)
                prepare(fresh, now);
            if (now.readData() != 0)
                throw sqlsrv::DbError(now.lastError());
            fresh.calculateAll();
            const QHash<QString, QString> texts = now.writtenValues();
            stored.clear();
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                stored.insert(it.key(), it.value());
            // A line of a band that is not stored reads empty.
            for (const QString &key : std::as_const(keys))
                if (!stored.contains(key))
                    stored.insert(key, QString());
            return stored;
        },
        [&](sqlsrv::SqlConnection &c, const core::StoredComparison &compared) -> QString {
            // What only another workstation changed, and the lines it added
            // beyond this sheet's, go into the sheet and are stored with it.
            for (const QString &key : compared.keptFromElsewhere)
                report.setWrittenValue(key, compared.merged.value(key).toString());
            // Stored keys that this sheet neither read nor entered, and that are not empty, are
            // taken in before the write.
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                if (!entered.contains(it.key()) && !read.contains(it.key()) && !it.value().toString().isEmpty())
                    report.setWrittenValue(it.key(), it.value().toString());
            // Writes only after the merged values are in the sheet. A write failure returns the
            // report's error text, and alsoWrite runs only after a successful write.
            if (report.writeData() != 0)
                return report.lastError();
            return alsoWrite ? alsoWrite(c) : QString();
        },
        shown);
}

// Refuses when the last read did not place every row, so a partial band never replaces the stored
// lines. Calculates first, so formula cells give current text. Each definition runs its
// delete-before, then its inserts, then its delete-after.
int CellReport::writeData()
{
    m_error.clear();
    if (m_readIncomplete) {
        m_error = incompleteRefusal();
        return -1;
    }
    m_book.calculateAll();
    QList<Definition> rows;
    try {
        rows = definitions();
        ensureNumber();
    } catch (const sqlsrv::DbError &e) {
        m_error = e.message();
        return -1;
    }
    auto run = [&](const SqlText &st) {
        QString sql = st.sql;
        // Blank statements are skipped, so an empty definition field runs nothing.
        sql.replace(QLatin1String("Date(')"), QLatin1String("Date(null)"));
        if (!sql.trimmed().isEmpty())
            m_conn.exec(sql, st.params);
    };
    // Inside a transaction the caller opened, the report's statements are
    // part of it under a savepoint: a failure takes back only what this
    // write did, and the caller decides about the rest.
    try {
        sqlsrv::NestedTransaction transaction(m_conn, QStringLiteral("cellreport_write"));
        for (const Definition &d : rows) {
            if (!d.bdel.trimmed().isEmpty())
                run(replaceBase(d.bdel));
            if (!d.isql.trimmed().isEmpty()) {
                const QStringList names = listNames(d.ivar);
                // Kind "0" runs its insert once. Bands run it once per line, with "cellrow" bound
                // to the sheet row number.
                if (d.kind == QLatin1String("0")) {
                    QHash<QString, QString> vars;
                    for (const QString &name : names)
                        vars.insert(name, cellValueText(name));
                    run(replaceBase(d.isql, vars));
                } else if (d.kind == QLatin1String("1") || d.kind == QLatin1String("2")) {
                    CellRange b, e;
                    // A band without its markers rolls back this write and names whichever marker
                    // is missing.
                    if (!markerPosition(d.brow, &b) || !markerPosition(d.erow, &e)) {
                        transaction.rollback();
                        m_error = QStringLiteral("模版缺少数据区标记：%1").arg(
                            !markerPosition(d.brow, &b) ? markerName(d.brow) : markerName(d.erow));
                        return -1;
                    }
                    for (int r = b.row1 + 1; r <= e.row1 - 1; ++r) {
                        QHash<QString, QString> vars;
                        for (const QString &name : names) {
                            if (name.compare(QLatin1String("cellrow"), Qt::CaseInsensitive) == 0)
                                vars.insert(name, QString::number(r));
                            else
                                vars.insert(name, cellValueText(name, r));
                        }
                        run(replaceBase(d.isql, vars));
                    }
                }
            }
            if (!d.edel.trimmed().isEmpty())
                run(replaceBase(d.edel));
        }
        transaction.commit();
    } catch (const sqlsrv::DbError &e) {
        m_error = e.message();
        return -1;
    }
    return 0;
}

// Gives the first column of the first row, formatted like the sheet's figures, or empty text when
// there is no row.
QString CellReport::exeSqlRetStr(const SqlText &statement)
{
    QSqlQuery q = m_conn.exec(statement.sql, statement.params);
    if (!q.next())
        return QString();
    return variantText(q.value(0));
}

// Evaluates a template formula as one select. "!c<col>,<row>!" reads a cell, "!s…!" runs a select
// and built-in placeholders give values. Each result becomes a slot. In mode 1, the cell at
// currentCol, currentRow reads current instead of its stored value.
QString CellReport::zovoCal(const QString &formula, const QString &current, int mode, int currentCol, int currentRow)
{
    ensureNumber();
    auto isPlaceholder = [&](const QString &name) { return placeholder(name).has_value(); };
    // The formula's own structure is read before any value goes in: the
    // template's "!c…!" references and "!s…!" selects are found in the text as
    // written, so a value (a firm name holding "!s…!", say) is never split
    // into fields and never runs as a statement. A select keeps its own
    // placeholders ("…where nsrid=!nsrid!…"), which go into it as values.
    // Each value of the expression becomes "!\x01<n>!" in the working text,
    // whose value is bound as one value at the end.
    const QString marker = QStringLiteral("\x01");
    QString working;
    QList<QString> slotValues;
    auto addSlot = [&](const QString &value) {
        working += QLatin1Char('!') + marker + QString::number(slotValues.size()) + QLatin1Char('!');
        slotValues << value;
    };
    const int n = int(formula.size());
    int i = 0;
    while (i < n) {
        const QChar ch = formula.at(i);
        const int close = ch == QLatin1Char('!') ? int(formula.indexOf(QLatin1Char('!'), i + 1)) : -1;
        // Not a '!', "!!" or no closing '!': copied as a plain character.
        if (close <= i + 1) {
            working += ch;
            ++i;
            continue;
        }
        const QString name = formula.mid(i + 1, close - i - 1);
        if (isPlaceholder(name)) {
            addSlot(*placeholder(name));
            i = close + 1;
        } else if (name.startsWith(QLatin1Char('c'))) {
            const int comma = int(name.indexOf(QLatin1Char(',')));
            bool okc = false, okr = false;
            // comma > 1 requires at least one column digit. The row is read from at most 5
            // characters after the comma, so "!c3,12!" gives column 3, row 12.
            const int col = comma > 1 ? name.mid(1, comma - 1).toInt(&okc) : 0;
            const int row = comma > 0 ? name.mid(comma + 1, 5).toInt(&okr) : 0;
            // An unreadable cell reference stops the whole evaluation with an exception instead of
            // giving a value.
            if (!okc || !okr)
                throw std::runtime_error(QStringLiteral("“%1”不是有效的单元格引用").arg(name).toStdString());
            QString v;
            if (mode == 1 && col == currentCol && row == currentRow) {
                v = current;
            } else {
                const Value cell = m_book.value(m_sheet, col, row);
                if (m_book.format(m_sheet, col, row).dataType == gridsheet::DataNumber || cell.isNumeric())
                    v = gridsheet::numberToText(cell.isNumeric() ? cell.number
                                                                 : parseAmount(cell.text).value_or(0));
                else
                    v = cell.kind == Value::Text ? cell.text : QString();
            }
            // A blank value becomes "0", so the expression still has a term.
            addSlot(v.trimmed().isEmpty() ? QStringLiteral("0") : v);
            i = close + 1;
        } else if (name.startsWith(QLatin1Char('s'))) {
            // The select runs to the first "!" that does not open one of its
            // own placeholders.
            int end = i + 1;
            for (;;) {
                end = int(formula.indexOf(QLatin1Char('!'), end));
                if (end < 0)
                    break;
                const int next = int(formula.indexOf(QLatin1Char('!'), end + 1));
                // In "!sselect x from t where nsrid=!nsrid!!", the '!' before nsrid opens a
                // placeholder and is skipped. The final '!' ends the select, leaving "select x
                // from t where nsrid=!nsrid!".
                if (next > end + 1 && isPlaceholder(formula.mid(end + 1, next - end - 1))) {
                    end = next + 1;
                    continue;
                }
                break;
            }
            if (end < 0) {   // no closing "!": not a field
                working += ch;
                ++i;
                continue;
            }
            const SqlText select = bindTokens(formula.mid(i + 2, end - i - 2),
                                              [&](const QString &p) { return placeholder(p); });
            const QString v = exeSqlRetStr(select);
            addSlot(v.trimmed().isEmpty() ? QStringLiteral("0") : v);
            i = end + 1;
        } else {
            // Not a field of the formula: the text stays as written.
            working += ch;
            ++i;
        }
    }
    // Only the slot tokens are resolved here. A numeric slot is inlined as "(n)", and any other
    // slot is bound as a parameter, unless the formula put it inside quotes.
    const SqlText expr = bindTokens(working, [&](const QString &name) -> std::optional<QString> {
        if (!name.startsWith(marker))
            return std::nullopt;
        bool ok = false;
        const int k = name.mid(marker.size()).toInt(&ok);
        if (!ok || k < 0 || k >= slotValues.size())
            return std::nullopt;
        return slotValues.at(k);
    });
    return exeSqlRetStr(SqlText{QStringLiteral("select ") + expr.sql + QStringLiteral(" from hsqjdual"), expr.params});
}

} // namespace sheetbind
