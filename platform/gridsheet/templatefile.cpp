/*
 * Reads and writes a workbook as lines of text: a header naming the format and version, then for
 * each sheet a sheet line followed by col, row, page, merge, cell, name and area lines. Loading
 * runs loadTemplate, then parseTemplate, then Loader::run. Each line is split by splitLine into
 * positional words and key=value items, and the first word picks the handler. The sheet opened by
 * the latest sheet line is the state that every later directive writes into, and any failure
 * leaves the workbook cleared. templateText writes the same directives back, quoting texts with
 * the escapes splitLine reads, and saveTemplate puts that text in a file.
 */
#include "templatefile.h"

#include "dates.h"
#include "wholefile.h"

#include "formula.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>

namespace gridsheet {

namespace {

// The first directive of every file must be this word, and templateText writes it followed by
// kTemplateVersion.
const char kMagic[] = "gridsheet";

// Hashes the UTF-8 bytes with SHA-256 and gives lower-case hex. readHeader compares it without
// regard to case, so a header written with upper-case hex still matches.
QString passwordHash(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// One piece of a line. A word or quoted text on its own has an empty key, and parse uses that to
// tell the directive and plain operands from attributes.
struct Item {
    QString key;     // empty for a positional item
    QString value;
};

// Splits a line into items: words, "quoted texts" and key=value pairs. An
// unquoted "#" at the start of an item begins a comment.
bool splitLine(const QString &line, QList<Item> *items, QString *why)
{
    // i is shared with readQuoted, which leaves it just past the closing quote so the outer loop
    // resumes there.
    int i = 0;
    const int n = int(line.size());
    auto readQuoted = [&](QString *out) -> bool {
        ++i;   // the opening quote
        while (i < n) {
            const QChar ch = line[i];
            if (ch == u'"') { ++i; return true; }
            if (ch == u'\\' && i + 1 < n) {
                const QChar e = line[i + 1];
                if (e == u'n') *out += u'\n';
                else if (e == u't') *out += u'\t';
                else if (e == u'"' || e == u'\\') *out += e;
                else { *why = QStringLiteral("unknown escape \\%1").arg(e); return false; }
                i += 2;
                continue;
            }
            *out += ch;
            ++i;
        }
        *why = QStringLiteral("a quoted text is not closed");
        return false;
    };
    // Blanks separate items. A "#" opens a comment only where an item would start, so in "a#b" it
    // is part of the word.
    while (i < n) {
        if (line[i].isSpace()) { ++i; continue; }
        if (line[i] == u'#') break;
        Item item;
        if (line[i] == u'"') {
            if (!readQuoted(&item.value)) return false;
        } else {
            // A bare word stops at a blank, "=" or a quote, so "width=80" splits into key and
            // value here.
            int j = i;
            while (j < n && !line[j].isSpace() && line[j] != u'=' && line[j] != u'"') ++j;
            const QString word = line.mid(i, j - i);
            i = j;
            if (i < n && line[i] == u'=') {
                // Keys are lower-cased, so WIDTH=80 equals width=80. Positional values keep their
                // case, and parse lower-cases only the directive.
                item.key = word.toLower();
                ++i;
                if (i < n && line[i] == u'"') {
                    if (!readQuoted(&item.value)) return false;
                } else {
                    // An unquoted value runs to the next blank, so it may itself hold "=" or
                    // quotes, as in fmt=0.00 or items=a|b.
                    int k = i;
                    while (k < n && !line[k].isSpace()) ++k;
                    item.value = line.mid(i, k - i);
                    i = k;
                }
                // Reached for an item such as "=5", where the word before "=" is empty.
                if (item.key.isEmpty()) { *why = QStringLiteral("\"=\" without a key"); return false; }
            } else if (i < n && line[i] == u'"') {
                *why = QStringLiteral("a quote inside a word");
                return false;
            } else {
                item.value = word;
            }
        }
        // Every item must end at a blank or at the end of the line, so "a"b or x="a"b is refused
        // rather than read as two items.
        if (i < n && !line[i].isSpace()) { *why = QStringLiteral("no blank after \"%1\"").arg(item.value); return false; }
        items->append(item);
    }
    return true;
}

// Fills one workbook from template text. It keeps the current sheet, that sheet's index, the line
// being read and the last reason for failure across the per-directive readers.
class Loader {
public:
    Loader(Workbook *book, const QString &password) : m_book(book), m_password(password) {}

    int run(const QByteArray &content, QString *reason)
    {
        const int code = parse(content);
        if (code != OpenOk) {
            m_book->clear();
            *reason = m_lineNo > 0 ? QStringLiteral("line %1: %2").arg(m_lineNo).arg(m_why) : m_why;
        }
        return code;
    }

private:
    // Most readers report failure through this helper, but the header reader sets m_why itself for
    // the version and password codes, so run can tell those cases apart.
    int fail(const QString &why) { m_why = why; return OpenFormatError; }

    int parse(const QByteArray &content)
    {
        m_book->clear();
        // A NUL byte is checked before decoding, since it is valid UTF-8 and the decoder would
        // pass it.
        if (content.contains('\0')) return fail(QStringLiteral("not a text file"));
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(content);
        if (decoder.hasError()) return fail(QStringLiteral("not UTF-8 text"));
        // Splitting on "\n" and then dropping a trailing "\r" accepts both LF and CRLF line
        // endings.
        const QStringList lines = text.split(u'\n');
        bool header = false;
        for (int i = 0; i < lines.size(); ++i) {
            m_lineNo = i + 1;
            QString line = lines[i];
            if (line.endsWith(u'\r')) line.chop(1);
            // A byte-order mark is removed only at the start of the file.
            if (i == 0 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
            QList<Item> items;
            if (!splitLine(line, &items, &m_why)) return OpenFormatError;
            // Blank and comment-only lines are skipped, so they may also come before the header.
            if (items.isEmpty()) continue;
            if (!items[0].key.isEmpty()) return fail(QStringLiteral("a line must begin with its directive"));
            const QString directive = items[0].value.toLower();
            items.removeFirst();
            // The first line that has items must be the header, so "sheet ..." before "gridsheet
            // 1" is refused.
            if (!header) {
                if (directive != QLatin1String(kMagic))
                    return fail(QStringLiteral("not a workbook template (the first line must be \"gridsheet 1\")"));
                header = true;
                const int code = readHeader(items);
                if (code != OpenOk) return code;
                continue;
            }
            int code = OpenOk;
            // Every directive other than sheet needs a current sheet. A sheet line switches the
            // target for all lines after it until the next one.
            if (directive == QLatin1String("sheet")) code = readSheet(items);
            else if (!m_sheet) return fail(QStringLiteral("\"%1\" before the first sheet").arg(directive));
            else if (directive == QLatin1String("col")) code = readColumn(items);
            else if (directive == QLatin1String("row")) code = readRow(items);
            else if (directive == QLatin1String("page")) code = readPage(items);
            else if (directive == QLatin1String("merge")) code = readMerge(items);
            else if (directive == QLatin1String("cell")) code = readCell(items);
            else if (directive == QLatin1String("name") || directive == QLatin1String("area"))
                code = readName(items, directive == QLatin1String("area"));
            else return fail(QStringLiteral("unknown directive \"%1\"").arg(directive));
            if (code != OpenOk) return code;
        }
        // Set to zero so that the end-of-file reasons below carry no line prefix.
        m_lineNo = 0;
        if (!header) return fail(QStringLiteral("empty file"));
        if (m_book->sheetCount() == 0) return fail(QStringLiteral("the workbook has no sheet"));
        // Formulas are calculated only once the whole file has been read, so a formula may refer
        // to cells that are defined further down.
        m_book->calculateAll();
        return OpenOk;
    }

    // Expects the version as the first positional item, followed by optional key=value attributes.
    int readHeader(const QList<Item> &items)
    {
        if (items.isEmpty() || !items[0].key.isEmpty()) return fail(QStringLiteral("the version is missing"));
        bool ok = false;
        const int version = items[0].value.toInt(&ok);
        if (!ok) return fail(QStringLiteral("the version is not a number"));
        // A newer version and an older one return their own codes rather than OpenFormatError, so
        // callers can say which case applies.
        if (version > kTemplateVersion) { m_why = QStringLiteral("written by a newer version (%1)").arg(version); return OpenNewerVersion; }
        if (version < kTemplateVersion) { m_why = QStringLiteral("version %1 is not supported").arg(version); return OpenUnsupportedVersion; }
        // password-sha256 is the only header attribute. When it is absent, the password passed in
        // is not checked at all. When it is present, it must equal the hash of that password. For
        // example, a file saved without a password opens with any password.
        for (int i = 1; i < items.size(); ++i) {
            if (items[i].key != QLatin1String("password-sha256"))
                return fail(QStringLiteral("unknown header attribute \"%1\"").arg(items[i].key));
            if (items[i].value.compare(passwordHash(m_password), Qt::CaseInsensitive) != 0) {
                m_why = QStringLiteral("wrong password");
                return OpenWrongPassword;
            }
        }
        return OpenOk;
    }

    // Takes a decimal whole number within lo..hi inclusive. Any other text, or a number outside
    // the range, fails with a message that gives the range.
    bool toInt(const QString &v, int lo, int hi, int *out)
    {
        bool ok = false;
        const int x = v.toInt(&ok);
        if (!ok || x < lo || x > hi) { m_why = QStringLiteral("\"%1\" is not a whole number from %2 to %3").arg(v).arg(lo).arg(hi); return false; }
        *out = x;
        return true;
    }
    // Only the exact texts "1" and "0" are taken, so "true" or "01" is refused.
    bool toBool(const QString &v, bool *out)
    {
        if (v == QLatin1String("1")) { *out = true; return true; }
        if (v == QLatin1String("0")) { *out = false; return true; }
        m_why = QStringLiteral("\"%1\" must be 0 or 1").arg(v);
        return false;
    }
    // The text must start with "#", which refuses colour names such as "red" that
    // QColor::fromString would take.
    bool toColor(const QString &v, QColor *out)
    {
        const QColor c = QColor::fromString(v);
        if (!c.isValid() || !v.startsWith(u'#')) { m_why = QStringLiteral("\"%1\" is not a colour #rrggbb").arg(v); return false; }
        *out = c;
        return true;
    }
    // Names the key, or the word itself when the item has no key.
    int unknown(const Item &it) { return fail(QStringLiteral("unknown attribute \"%1\"").arg(it.key.isEmpty() ? it.value : it.key)); }

    // Name, hidezero, protect, hidden and gridlines are optional and fall back to the defaults set
    // here. cols and rows must be given. The default name counts from 1, so the third sheet is
    // "Sheet3".
    int readSheet(const QList<Item> &items)
    {
        QString name = QStringLiteral("Sheet%1").arg(m_book->sheetCount() + 1);
        int cols = 0, rows = 0;
        bool hideZero = false, prot = false, hidden = false, grid = true;
        for (const Item &it : items) {
            bool ok = true;
            if (it.key == QLatin1String("name")) name = it.value;
            else if (it.key == QLatin1String("cols")) ok = toInt(it.value, 1, kMaxColumns, &cols);
            else if (it.key == QLatin1String("rows")) ok = toInt(it.value, 1, kMaxRows, &rows);
            else if (it.key == QLatin1String("hidezero")) ok = toBool(it.value, &hideZero);
            else if (it.key == QLatin1String("protect")) ok = toBool(it.value, &prot);
            else if (it.key == QLatin1String("hidden")) ok = toBool(it.value, &hidden);
            else if (it.key == QLatin1String("gridlines")) ok = toBool(it.value, &grid);
            else return unknown(it);
            if (!ok) return OpenFormatError;
        }
        if (cols == 0 || rows == 0) return fail(QStringLiteral("a sheet needs cols= and rows="));
        // Taken before addSheet, so it is the index the new sheet receives. readMerge and readName
        // use it to tie merges and names to this sheet.
        m_sheetIndex = m_book->sheetCount();
        m_sheet = m_book->addSheet(name, cols, rows);
        m_sheet->hideZero = hideZero;
        m_sheet->isProtected = prot;
        m_sheet->visible = !hidden;
        m_sheet->gridLines = grid;
        return OpenOk;
    }

    // "5" or "5:9" (rows), "A" or "A:C" (columns).
    bool readSpan(const QString &text, bool columns, int *first, int *last)
    {
        // A single part gives first equal to last. For rows the text is numeric and for columns it
        // is a letter name, and each part must lie inside the current sheet.
        const QStringList parts = text.split(u':');
        if (parts.size() > 2) { m_why = QStringLiteral("\"%1\" is not a span").arg(text); return false; }
        int v[2] = {0, 0};
        for (int i = 0; i < parts.size(); ++i) {
            if (columns) {
                v[i] = columnFromName(parts[i]);
                if (v[i] < 1 || v[i] > m_sheet->columnCount()) { m_why = QStringLiteral("column \"%1\" is outside the sheet").arg(parts[i]); return false; }
            } else if (!toInt(parts[i], 1, m_sheet->rowCount(), &v[i])) {
                m_why = QStringLiteral("row \"%1\" is outside the sheet").arg(parts[i]);
                return false;
            }
        }
        *first = v[0];
        *last = parts.size() == 2 ? v[1] : v[0];
        // Reversed spans are accepted: "9:5" gives rows 5 to 9.
        if (*last < *first) qSwap(*first, *last);
        return true;
    }

    bool readRange(const QString &text, CellRange *range)
    {
        // The text must parse as a cell or range address, and its second corner must lie within
        // the current sheet.
        if (!parseRangeAddress(text, range)) { m_why = QStringLiteral("\"%1\" is not a cell or range").arg(text); return false; }
        if (!m_sheet->isValidCell(range->col2, range->row2)) { m_why = QStringLiteral("\"%1\" is outside the sheet").arg(text); return false; }
        return true;
    }

    int readColumn(const QList<Item> &items)
    {
        if (items.isEmpty() || !items[0].key.isEmpty()) return fail(QStringLiteral("col needs a column"));
        // A width of -1 means none was given. setHidden records whether hidden= was present, so
        // "col A width=80" changes the width and leaves hidden as it was.
        int first, last, width = -1;
        bool hidden = false, setHidden = false;
        if (!readSpan(items[0].value, true, &first, &last)) return OpenFormatError;
        for (int i = 1; i < items.size(); ++i) {
            const Item &it = items[i];
            // Width must be 0 to 2000. The attributes are read in full before any column changes,
            // so a bad attribute leaves the span untouched.
            if (it.key == QLatin1String("width")) { if (!toInt(it.value, 0, 2000, &width)) return OpenFormatError; }
            else if (it.key == QLatin1String("hidden")) { if (!toBool(it.value, &hidden)) return OpenFormatError; setHidden = true; }
            else return unknown(it);
        }
        for (int c = first; c <= last; ++c) {
            if (width >= 0) m_sheet->column(c).width = width;
            if (setHidden) m_sheet->column(c).hidden = hidden;
        }
        return OpenOk;
    }

    int readRow(const QList<Item> &items)
    {
        if (items.isEmpty() || !items[0].key.isEmpty()) return fail(QStringLiteral("row needs a row number"));
        int first, last, height = -1;
        // Each of height, hidden and keep is applied only when it appears, as with readColumn, and
        // later row lines overwrite earlier ones for the same rows.
        bool hidden = false, setHidden = false, keep = false, setKeep = false;
        if (!readSpan(items[0].value, false, &first, &last)) return OpenFormatError;
        for (int i = 1; i < items.size(); ++i) {
            const Item &it = items[i];
            if (it.key == QLatin1String("height")) { if (!toInt(it.value, 0, 2000, &height)) return OpenFormatError; }
            else if (it.key == QLatin1String("hidden")) { if (!toBool(it.value, &hidden)) return OpenFormatError; setHidden = true; }
            else if (it.key == QLatin1String("keep")) { if (!toBool(it.value, &keep)) return OpenFormatError; setKeep = true; }
            else return unknown(it);
        }
        for (int r = first; r <= last; ++r) {
            if (height >= 0) m_sheet->row(r).height = height;
            if (setHidden) m_sheet->row(r).hidden = hidden;
            if (setKeep) m_sheet->row(r).keepWithPrevious = keep;
        }
        return OpenOk;
    }

    // page orientation=portrait|landscape margins=<mm>[,<mm>,<mm>,<mm>] titles=<row>[:<row>] fit=0|1
    int readPage(const QList<Item> &items)
    {
        // Starts from the sheet's current page settings, so a page line changes only the
        // attributes it names.
        PagePlan page = m_sheet->page;
        for (const Item &it : items) {
            if (it.key == QLatin1String("orientation")) {
                if (it.value == QLatin1String("portrait")) page.landscape = false;
                else if (it.value == QLatin1String("landscape")) page.landscape = true;
                else return fail(QStringLiteral("orientation \"%1\" is neither portrait nor landscape").arg(it.value));
            } else if (it.key == QLatin1String("margins")) {
                // One value for all sides, or left, top, right, bottom.
                const QStringList parts = it.value.split(u',');
                QList<double> mm;
                for (const QString &part : parts) {
                    bool ok = false;
                    const double v = part.trimmed().toDouble(&ok);
                    // Each margin must be a number from PagePlan::kMinMargin to 100 millimetres.
                    // Blanks around the commas are trimmed.
                    if (!ok || v < PagePlan::kMinMargin || v > 100)
                        return fail(QStringLiteral("margin \"%1\" is not a number of millimetres from %2 to 100")
                                        .arg(part.trimmed()).arg(PagePlan::kMinMargin));
                    mm.append(v);
                }
                // One value fills all four sides ("margins=10" gives 10,10,10,10). Any count other
                // than one or four, such as "10,12", is refused.
                if (mm.size() == 1) mm = {mm[0], mm[0], mm[0], mm[0]};
                if (mm.size() != 4) return fail(QStringLiteral("margins take one value or four (left, top, right, bottom)"));
                page.left = mm[0]; page.top = mm[1]; page.right = mm[2]; page.bottom = mm[3];
            } else if (it.key == QLatin1String("fit")) {
                if (!toBool(it.value, &page.onePage)) return OpenFormatError;
            } else if (it.key == QLatin1String("titles")) {
                // Title rows use the row span rules, so "titles=1:2" repeats rows 1 and 2, and a
                // single number means one row.
                if (!readSpan(it.value, false, &page.titleFirst, &page.titleLast)) return OpenFormatError;
            } else {
                return unknown(it);
            }
        }
        m_sheet->page = page;
        return OpenOk;
    }

    int readMerge(const QList<Item> &items)
    {
        CellRange range;
        if (items.size() != 1 || !items[0].key.isEmpty()) return fail(QStringLiteral("merge needs one range"));
        if (!readRange(items[0].value, &range)) return OpenFormatError;
        // addMerge refusing the range is reported as a single cell or an overlap with another
        // merge.
        if (!m_book->addMerge(m_sheetIndex, range))
            return fail(QStringLiteral("merge %1 is a single cell or overlaps another").arg(items[0].value));
        return OpenOk;
    }

    // Expects exactly two positional items, the name and the address. A name must cover one cell
    // while an area may cover a range, and a name already defined anywhere in the workbook is
    // refused.
    int readName(const QList<Item> &items, bool area)
    {
        CellRange range;
        if (items.size() != 2 || !items[0].key.isEmpty() || !items[1].key.isEmpty())
            return fail(QStringLiteral("%1 needs a name and a cell").arg(area ? QStringLiteral("area") : QStringLiteral("name")));
        if (!readRange(items[1].value, &range)) return OpenFormatError;
        if (!area && !range.isSingle()) return fail(QStringLiteral("a cell name names one cell; use \"area\" for a range"));
        if (m_book->findName(items[0].value)) return fail(QStringLiteral("the name \"%1\" is used twice").arg(items[0].value));
        // Tied to the current sheet's index, which is why templateText writes each sheet's names
        // after that sheet's line.
        m_book->defineName(items[0].value, m_sheetIndex, range, area);
        return OpenOk;
    }

    // text, number and date set a content, and formula sets a formula. The last content attribute
    // wins. Every other key is kept as a format change, and all of them reach every cell in the
    // range.
    int readCell(const QList<Item> &items)
    {
        CellRange range;
        if (items.isEmpty() || !items[0].key.isEmpty()) return fail(QStringLiteral("cell needs a cell or range"));
        if (!readRange(items[0].value, &range)) return OpenFormatError;
        // The attributes change a format and a content that every cell of the
        // range then receives on top of what it already has.
        Value content;
        bool hasContent = false;
        QString formula;
        struct Change { QString key, value; };
        QList<Change> changes;
        for (int i = 1; i < items.size(); ++i) {
            const Item &it = items[i];
            // A text's value is taken as it stands, with no trimming.
            if (it.key == QLatin1String("text")) { content = Value::fromText(it.value); hasContent = true; }
            else if (it.key == QLatin1String("number")) {
                double v;
                if (!parseNumber(it.value, &v)) return fail(QStringLiteral("\"%1\" is not a number").arg(it.value));
                content = Value::fromNumber(v);
                hasContent = true;
            } else if (it.key == QLatin1String("date")) {
                // An invalid date is refused. A valid one is stored as a serial number with the
                // Date kind.
                const QDate d = parseDateText(it.value);
                if (!d.isValid()) return fail(QStringLiteral("\"%1\" is not a date").arg(it.value));
                content = Value::fromDate(dateToSerial(d));
                hasContent = true;
            } else if (it.key == QLatin1String("formula")) {
                formula = it.value.trimmed();
                // One leading "=" is optional, so "=A1+1" and "A1+1" give the same formula.
                if (formula.startsWith(u'=')) formula.remove(0, 1);
                const ParsedFormulaCheck check = checkFormula(formula);
                if (!check.ok) return fail(QStringLiteral("formula \"%1\": %2").arg(it.value, check.why));
            } else {
                changes.append({it.key, it.value});
            }
        }
        // All format changes are first tried on a scratch format, so a bad attribute fails the
        // line before any cell is created or changed.
        CellFormat probe;
        for (const Change &ch : changes)
            if (!applyFormat(&probe, ch.key, ch.value)) return OpenFormatError;
        for (int r = range.row1; r <= range.row2; ++r)
            for (int c = range.col1; c <= range.col2; ++c) {
                Cell *cl = m_sheet->ensureCell(c, r);
                // Changes apply in the order written, so "type=number fmt=0.00" ends with NumFixed
                // while "fmt=... type=text" ends with NumGeneral.
                for (const Change &ch : changes) applyFormat(&cl->format, ch.key, ch.value);
                if (hasContent) {
                    cl->value = content;
                    // A date content also makes the cell show as a date, whatever type= said.
                    if (content.kind == Value::Date) cl->format.numType = NumDate;
                }
                // Each cell gets the formula moved by its distance from the range's first cell. In
                // C5:D6, cell D6 receives moveFormula(formula, 1, 1).
                if (!formula.isEmpty()) cl->formula = moveFormula(formula, c - range.col1, r - range.row1);
            }
        return OpenOk;
    }

    struct ParsedFormulaCheck { bool ok; QString why; };
    static ParsedFormulaCheck checkFormula(const QString &formula);

    // Applies one format attribute and returns false with m_why set when the value is refused.
    // readCell calls it once on a probe to check the value and then once for each cell.
    bool applyFormat(CellFormat *f, const QString &key, const QString &v)
    {
        if (key == QLatin1String("type")) {
            // type=text also resets the number display to general. type=number keeps a fixed
            // format but turns a date display back to general.
            if (v == QLatin1String("text")) { f->dataType = DataText; f->numType = NumGeneral; }
            else if (v == QLatin1String("number")) { f->dataType = DataNumber; if (f->numType == NumDate) f->numType = NumGeneral; }
            else if (v == QLatin1String("date")) { f->dataType = DataNumber; f->numType = NumDate; }
            else { m_why = QStringLiteral("type must be text, number or date"); return false; }
            return true;
        }
        if (key == QLatin1String("fmt")) {
            f->numberFormat = v;
            // A non-empty fmt switches a general number display to fixed. An empty fmt clears the
            // pattern and leaves the display type alone.
            if (f->numType == NumGeneral && !v.isEmpty()) f->numType = NumFixed;
            return true;
        }
        // Input type 0 to 5 and align 0 to 63 are taken as raw numbers, and their meanings lie
        // with CellFormat's users.
        if (key == QLatin1String("input")) return toInt(v, 0, 5, &f->inputType);
        if (key == QLatin1String("align")) return toInt(v, 0, 63, &f->align);
        if (key == QLatin1String("font")) { f->fontFamily = v; return true; }
        if (key == QLatin1String("size")) return toInt(v, 1, 72, &f->fontSize);
        if (key == QLatin1String("bold")) return toBool(v, &f->bold);
        if (key == QLatin1String("italic")) return toBool(v, &f->italic);
        if (key == QLatin1String("color")) return toColor(v, &f->textColor);
        if (key == QLatin1String("bg")) return toColor(v, &f->backColor);
        if (key == QLatin1String("border")) {
            // "none" gives 0 and "all" gives BorderAll. Otherwise the letters are combined, so
            // "lb" gives left and bottom, and repeated letters are harmless. An empty value also
            // gives 0.
            int b = 0;
            if (v == QLatin1String("all")) b = BorderAll;
            else if (v != QLatin1String("none")) {
                for (QChar ch : v) {
                    switch (ch.unicode()) {
                    case 'l': b |= BorderLeft; break;
                    case 't': b |= BorderTop; break;
                    case 'r': b |= BorderRight; break;
                    case 'b': b |= BorderBottom; break;
                    default: m_why = QStringLiteral("border is all, none or letters of ltrb"); return false;
                    }
                }
            }
            f->borders = b;
            return true;
        }
        if (key == QLatin1String("kind")) {
            if (v == QLatin1String("plain")) f->kind = CellKind::Plain;
            else if (v == QLatin1String("check")) f->kind = CellKind::CheckBox;
            else if (v == QLatin1String("dropdown")) f->kind = CellKind::DropDown;
            else if (v == QLatin1String("button")) f->kind = CellKind::Button;
            else { m_why = QStringLiteral("kind must be plain, check, dropdown or button"); return false; }
            return true;
        }
        // Drop-down items are separated by "|", which formatAttributes joins back with the same
        // character.
        if (key == QLatin1String("items")) { f->items = v.split(u'|'); return true; }
        if (key == QLatin1String("caption")) { f->caption = v; return true; }
        m_why = QStringLiteral("unknown attribute \"%1\"").arg(key);
        return false;
    }

    Workbook *m_book;
    QString m_password;
    Sheet *m_sheet = nullptr;
    int m_sheetIndex = -1;
    int m_lineNo = 0;
    QString m_why;
};

// A formula passes when the parser returns a root node. The parser's error text is carried along
// for the failure message.
Loader::ParsedFormulaCheck Loader::checkFormula(const QString &formula)
{
    const ParsedFormula p = parseFormula(formula);
    return {p.root != nullptr, p.error};
}

// Wraps a text in quotes and escapes it so that splitLine reads it back: a"b becomes "a\"b" and a
// newline becomes \n. A "\r" is dropped.
QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar ch : s) {
        if (ch == u'"' || ch == u'\\') { out += u'\\'; out += ch; }
        else if (ch == u'\n') out += QStringLiteral("\\n");
        else if (ch == u'\t') out += QStringLiteral("\\t");
        else if (ch == u'\r') continue;
        else out += ch;
    }
    return out + u'"';
}

// Gives the attribute items that readCell's applyFormat would turn back into this format, writing
// only what is set or differs from a default CellFormat.
QString formatAttributes(const CellFormat &f)
{
    QStringList a;
    const CellFormat d;
    // Date display is written as type=date. A text data type writes no type at all.
    if (f.numType == NumDate) a << QStringLiteral("type=date");
    else if (f.dataType == DataNumber) a << QStringLiteral("type=number");
    if (!f.numberFormat.isEmpty()) a << QStringLiteral("fmt=") + quoted(f.numberFormat);
    if (f.inputType != d.inputType) a << QStringLiteral("input=%1").arg(f.inputType);
    if (f.align != d.align) a << QStringLiteral("align=%1").arg(f.align);
    if (!f.fontFamily.isEmpty()) a << QStringLiteral("font=") + quoted(f.fontFamily);
    // The size is written whenever it is non-zero.
    if (f.fontSize) a << QStringLiteral("size=%1").arg(f.fontSize);
    if (f.bold) a << QStringLiteral("bold=1");
    if (f.italic) a << QStringLiteral("italic=1");
    if (f.textColor.isValid()) a << QStringLiteral("color=") + f.textColor.name();
    if (f.backColor.isValid()) a << QStringLiteral("bg=") + f.backColor.name();
    // BorderAll is written as "all" and any other mix as letters in l, t, r, b order, the forms
    // applyFormat reads.
    if (f.borders) {
        if (f.borders == BorderAll) a << QStringLiteral("border=all");
        else {
            QString b;
            if (f.borders & BorderLeft) b += u'l';
            if (f.borders & BorderTop) b += u't';
            if (f.borders & BorderRight) b += u'r';
            if (f.borders & BorderBottom) b += u'b';
            a << QStringLiteral("border=") + b;
        }
    }
    switch (f.kind) {
    case CellKind::Plain: break;
    case CellKind::CheckBox: a << QStringLiteral("kind=check"); break;
    case CellKind::DropDown: a << QStringLiteral("kind=dropdown"); break;
    case CellKind::Button: a << QStringLiteral("kind=button"); break;
    }
    if (!f.items.isEmpty()) a << QStringLiteral("items=") + quoted(f.items.join(u'|'));
    if (!f.caption.isEmpty()) a << QStringLiteral("caption=") + quoted(f.caption);
    return a.join(u' ');
}

} // namespace

// reason receives the loader's text, which stays empty on success.
int parseTemplate(const QByteArray &content, const QString &password, Workbook *book, QString *reason)
{
    QString why;
    const int code = Loader(book, password).run(content, &why);
    if (reason) *reason = why;
    return code;
}

int loadTemplate(const QString &path, const QString &password, Workbook *book, QString *reason)
{
    // Cleared at once, so the workbook is empty after a missing or unreadable file as well as
    // after a parse failure.
    book->clear();
    const QFileInfo info(path);
    if (!info.exists()) {
        if (reason) *reason = QStringLiteral("%1: the file does not exist").arg(path);
        return OpenMissing;
    }
    QFile file(path);
    // A directory exists but cannot be loaded, so it is reported as a read error.
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        if (reason) *reason = QStringLiteral("%1: cannot be read (%2)").arg(path, file.errorString());
        return OpenReadError;
    }
    const QByteArray content = file.readAll();
    // Errors during the read are checked too, so a partly read file is not passed to the parser.
    if (file.error() != QFileDevice::NoError) {
        if (reason) *reason = QStringLiteral("%1: read error (%2)").arg(path, file.errorString());
        return OpenReadError;
    }
    QString why;
    const int code = parseTemplate(content, password, book, &why);
    if (reason && code != OpenOk) *reason = path + QStringLiteral(": ") + why;
    return code;
}

// Builds the text that parseTemplate reads back: the header, then for each sheet its line, page
// settings, non-default columns and rows, merges, cells, and finally the names tied to that sheet.
// With an empty password no hash is written.
QByteArray templateText(const Workbook &book, const QString &password)
{
    QStringList out;
    QString head = QStringLiteral("%1 %2").arg(QLatin1String(kMagic)).arg(kTemplateVersion);
    if (!password.isEmpty()) head += QStringLiteral(" password-sha256=") + passwordHash(password);
    out << head;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const Sheet *sh = book.sheet(s);
        // The leading "\n" leaves a blank line before each sheet, which the parser skips.
        QString line = QStringLiteral("\nsheet name=%1 cols=%2 rows=%3").arg(quoted(sh->name)).arg(sh->columnCount()).arg(sh->rowCount());
        if (sh->hideZero) line += QStringLiteral(" hidezero=1");
        if (sh->isProtected) line += QStringLiteral(" protect=1");
        if (!sh->visible) line += QStringLiteral(" hidden=1");
        if (!sh->gridLines) line += QStringLiteral(" gridlines=0");
        out << line;
        // A page line is written only when the settings differ from a default PagePlan. It then
        // writes orientation and all four margins in full, with titles and fit only when they are
        // set.
        if (!(sh->page == PagePlan{})) {
            QString l = QStringLiteral("page orientation=%1").arg(sh->page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
            l += QStringLiteral(" margins=%1,%2,%3,%4").arg(sh->page.left).arg(sh->page.top).arg(sh->page.right).arg(sh->page.bottom);
            if (sh->page.hasTitles()) l += QStringLiteral(" titles=%1:%2").arg(sh->page.titleFirst).arg(sh->page.titleLast);
            if (sh->page.onePage) l += QStringLiteral(" fit=1");
            out << l;
        }
        for (int c = 1; c <= sh->columnCount(); ++c) {
            const ColumnInfo &ci = sh->column(c);
            // Only columns with a non-default width or the hidden flag get a line. Rows below
            // follow the same rule, with keep also counted.
            if (ci.width == kDefaultColumnWidth && !ci.hidden) continue;
            QString l = QStringLiteral("col %1").arg(columnName(c));
            if (ci.width != kDefaultColumnWidth) l += QStringLiteral(" width=%1").arg(ci.width);
            if (ci.hidden) l += QStringLiteral(" hidden=1");
            out << l;
        }
        for (int r = 1; r <= sh->rowCount(); ++r) {
            const RowInfo &ri = sh->row(r);
            if (ri.height == kDefaultRowHeight && !ri.hidden && !ri.keepWithPrevious) continue;
            QString l = QStringLiteral("row %1").arg(r);
            if (ri.height != kDefaultRowHeight) l += QStringLiteral(" height=%1").arg(ri.height);
            if (ri.hidden) l += QStringLiteral(" hidden=1");
            if (ri.keepWithPrevious) l += QStringLiteral(" keep=1");
            out << l;
        }
        for (const CellRange &m : sh->merges()) out << QStringLiteral("merge ") + rangeAddress(m);
        sh->forEachCell([&](int c, int r, const Cell &cl) {
            QStringList parts{QStringLiteral("cell ") + columnName(c) + QString::number(r)};
            // A formula is written in place of the stored value, which the load recalculates.
            if (cl.hasFormula()) parts << QStringLiteral("formula=") + quoted(cl.formula);
            else switch (cl.value.kind) {
                case Value::Number: parts << QStringLiteral("number=") + numberToText(cl.value.number); break;
                case Value::Text: parts << QStringLiteral("text=") + quoted(cl.value.text); break;
                // Dates are written as date text from their serial, to be read back through
                // parseDateText.
                case Value::Date: parts << QStringLiteral("date=") + desk::dateText(serialToDate(cl.value.number)); break;
                default: break;
                }
            const QString attrs = formatAttributes(cl.format);
            if (!attrs.isEmpty()) parts << attrs;
            // A cell with neither content nor attributes writes no line.
            if (parts.size() > 1) out << parts.join(u' ');
        });
        // Names are written inside their own sheet's block, because readName ties each name to the
        // sheet most recently opened.
        for (const NamedRange &n : book.names()) {
            if (n.sheet != s) continue;
            out << QStringLiteral("%1 %2 %3").arg(n.isArea ? QStringLiteral("area") : QStringLiteral("name"),
                                                  n.name, rangeAddress(n.range));
        }
    }
    // Lines are joined with "\n", a final newline is added, and the text is encoded as UTF-8, the
    // only encoding the loader accepts.
    return (out.join(u'\n') + u'\n').toUtf8();
}

// The text is built in memory and handed to desk::writeWholeFile, which also fills reason.
bool saveTemplate(const Workbook &book, const QString &path, QString *reason, const QString &password)
{
    return desk::writeWholeFile(path, templateText(book, password), reason);
}

} // namespace gridsheet
