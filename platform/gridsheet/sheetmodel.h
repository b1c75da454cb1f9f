#pragma once
// The headless spreadsheet: workbooks of sheets, cells with typed content,
// formulas and formats, merged ranges, row and column geometry, protection and
// named cells and areas. No widgets here, so every rule can be tested alone.
//
// Columns and rows count from 1, sheets from 0. A rectangle of cells is a
// CellRange (first/last column and row, inclusive).

#include "paper.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace gridsheet {

inline constexpr int kMaxColumns = 256;
inline constexpr int kMaxRows = 65536;
inline constexpr int kDefaultColumnWidth = 72;   // pixels
inline constexpr int kDefaultRowHeight = 20;     // pixels

// Input types, as the modules number them.
enum InputType {
    InputAny = 0,
    InputNumeric = 2,
    InputNumericAlt = 3,   // entered like InputNumeric
    InputLocked = 5,       // the program fills the cell; the user cannot edit it
};

// Data types and number types of a cell's format.
enum DataType { DataText = 1, DataNumber = 2 };
enum NumType { NumGeneral = 0, NumFixed = 1, NumDate = 3 };

// Alignment codes combine one horizontal and one vertical flag.
enum Align {
    AlignLeft = 1, AlignCenter = 2, AlignRight = 4,
    AlignTop = 8, AlignBottom = 16, AlignMiddle = 32,
};

enum class CellKind { Plain, CheckBox, DropDown, Button };

enum BorderSide { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

struct CellRange {
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    bool isValid() const { return col1 >= 1 && row1 >= 1 && col2 >= col1 && row2 >= row1; }
    bool contains(int c, int r) const { return c >= col1 && c <= col2 && r >= row1 && r <= row2; }
    bool intersects(const CellRange &o) const
    {
        return !(o.col2 < col1 || o.col1 > col2 || o.row2 < row1 || o.row1 > row2);
    }
    bool isSingle() const { return col1 == col2 && row1 == row2; }
    bool operator==(const CellRange &) const = default;
};

struct CellFormat {
    int dataType = DataText;
    int numType = NumGeneral;
    QString numberFormat;          // "0.00", "#,##0.00", "0%", "yyyy-mm-dd"; empty = general
    int inputType = InputAny;
    int align = 0;                 // 0: text left, numbers right, vertically middle
    QString fontFamily;            // empty = the view's font
    int fontSize = 0;              // points; 0 = the view's
    bool bold = false;
    bool italic = false;
    QColor textColor;              // invalid = black
    QColor backColor;              // invalid = none
    int borders = 0;               // BorderSide flags
    CellKind kind = CellKind::Plain;
    QStringList items;             // choices of a drop-down cell
    QString caption;               // a button's own caption, shown while the cell holds no text;
                                   // a format, so rows copied from a template row keep it
    bool operator==(const CellFormat &) const = default;
};

// A cell's content, or the result of its formula.
struct Value {
    enum Kind { Empty, Number, Text, Date, Error };
    Kind kind = Empty;
    double number = 0;             // Number, and the day serial of a Date
    QString text;                  // Text, and the error code of an Error ("#DIV/0!")

    static Value fromNumber(double v) { Value x; x.kind = Number; x.number = v; return x; }
    static Value fromText(const QString &t) { Value x; x.kind = Text; x.text = t; return x; }
    static Value fromDate(double serial) { Value x; x.kind = Date; x.number = serial; return x; }
    static Value error(const QString &code) { Value x; x.kind = Error; x.text = code; return x; }
    bool isEmpty() const { return kind == Empty; }
    bool isNumeric() const { return kind == Number || kind == Date; }
    bool operator==(const Value &) const = default;
};

struct Cell {
    Value value;                   // the constant, or the formula's last result
    QString formula;               // without a leading "="; empty = no formula
    CellFormat format;
    // Recalculation bookkeeping.
    unsigned calcGeneration = 0;
    bool calculating = false;
    bool hasFormula() const { return !formula.isEmpty(); }
};

struct RowInfo {
    int height = kDefaultRowHeight;
    bool hidden = false;
    bool keepWithPrevious = false;  // printed on the same page as the row above (notes under a table)
    std::map<int, Cell> cells;     // by column
};

struct ColumnInfo {
    int width = kDefaultColumnWidth;
    bool hidden = false;
};

// How a sheet goes on paper, as its form is laid out: the printer starts
// from it, and a page set-up the user accepts replaces it for that sheet.
struct PagePlan {
    static constexpr double kMinMargin = desk::kMinPaperMarginMm;   // mm: less is cut off by common printers
    bool landscape = false;
    double left = desk::kPaperMarginMm, top = desk::kPaperMarginMm, right = desk::kPaperMarginMm,
           bottom = desk::kPaperMarginMm;   // mm
    int titleFirst = 0, titleLast = 0;   // heading rows repeated on every page; 0 = none
    bool onePage = false;                // a one-page form: scaled down to fit one page
    bool hasTitles() const { return titleFirst >= 1 && titleLast >= titleFirst; }
    bool operator==(const PagePlan &) const = default;
};

class Sheet {
public:
    Sheet(QString name, int cols, int rows);

    QString name;
    bool visible = true;
    bool hideZero = false;
    bool isProtected = false;
    bool gridLines = true;
    PagePlan page;

    int columnCount() const { return int(m_cols.size()); }
    int rowCount() const { return int(m_rows.size()); }
    bool isValidCell(int c, int r) const { return c >= 1 && r >= 1 && c <= columnCount() && r <= rowCount(); }
    void resize(int cols, int rows);

    const Cell *cell(int c, int r) const;
    Cell *cell(int c, int r);
    Cell *ensureCell(int c, int r);         // nullptr outside the sheet
    void removeCell(int c, int r);

    RowInfo &row(int r) { return m_rows[size_t(r - 1)]; }
    const RowInfo &row(int r) const { return m_rows[size_t(r - 1)]; }
    ColumnInfo &column(int c) { return m_cols[size_t(c - 1)]; }
    const ColumnInfo &column(int c) const { return m_cols[size_t(c - 1)]; }

    const QList<CellRange> &merges() const { return m_merges; }
    QList<CellRange> &merges() { return m_merges; }
    // The merged range holding the cell, or an invalid range.
    CellRange mergeAt(int c, int r) const;

    // Every cell that exists, in row then column order.
    template <typename F> void forEachCell(F f) const
    {
        for (int r = 1; r <= rowCount(); ++r)
            for (const auto &[c, cl] : m_rows[size_t(r - 1)].cells)
                f(c, r, cl);
    }
    template <typename F> void forEachCell(F f)
    {
        for (int r = 1; r <= rowCount(); ++r)
            for (auto &[c, cl] : m_rows[size_t(r - 1)].cells)
                f(c, r, cl);
    }

private:
    friend class Workbook;
    std::vector<RowInfo> m_rows;
    std::vector<ColumnInfo> m_cols;
    QList<CellRange> m_merges;
};

// A named cell or area. Names are unique per workbook, compared without case.
struct NamedRange {
    QString name;
    int sheet = 0;
    CellRange range;
    bool isArea = false;
};

// What a copy of a range holds: formats, kinds, input types and formulas, and
// the merges inside it. Constants are not part of it.
struct RangeCopy {
    int sheet = -1;
    CellRange source;
    struct Item { int dc, dr; CellFormat format; QString formula; bool present; };
    std::vector<Item> items;
    QList<CellRange> merges;       // relative to the source's top-left cell, from (0,0)
    bool isEmpty() const { return sheet < 0; }
};

class FormulaCache;

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    void clear();
    int sheetCount() const { return int(m_sheets.size()); }
    Sheet *sheet(int index);
    const Sheet *sheet(int index) const;
    Sheet *addSheet(const QString &name, int cols, int rows);

    // Content. Writing a constant removes a formula. Writes outside the sheet
    // are refused (false).
    bool setNumber(int s, int c, int r, double v);
    bool setText(int s, int c, int r, const QString &text);
    bool setDate(int s, int c, int r, const QDate &date);
    bool setFormula(int s, int c, int r, const QString &formula);   // "" removes it
    bool clearContent(int s, int c, int r);
    Value value(int s, int c, int r) const;
    QString formula(int s, int c, int r) const;
    CellFormat format(int s, int c, int r) const;
    bool setFormat(int s, int c, int r, const CellFormat &f);
    // The text a cell shows: numbers in their format, dates as in their
    // format ("yyyy-MM-dd" by default), errors as their code. Hide-zero is a
    // matter of the view and is not applied here.
    QString displayText(int s, int c, int r) const;

    // Merged ranges; a merge that would overlap another is refused.
    bool addMerge(int s, const CellRange &range);

    // Names.
    bool defineName(const QString &name, int sheet, const CellRange &range, bool isArea);
    const NamedRange *findName(const QString &name) const;
    bool removeName(const QString &name);
    QList<NamedRange> names() const;

    // Rows, with spreadsheet semantics: cells, heights, hidden flags, merges,
    // names and formula references move; a range that spans the insertion
    // point grows, and shrinks again when rows inside it are deleted.
    bool insertRows(int s, int row, int count);
    bool deleteRows(int s, int row, int count);

    RangeCopy copyRange(int s, const CellRange &range) const;
    // Pastes formats, kinds, input types and (relatively moved) formulas with
    // the copy's top-left cell at (c, r); constants of the target stay.
    bool paste(int s, int c, int r, const RangeCopy &copy);

    // Recalculates every formula of every sheet.
    void calculateAll();
    // Evaluates a formula as if it stood in (c, r) of sheet s.
    Value evaluate(int s, int c, int r, const QString &formula);

    // The used area of a sheet: every cell with content, format or merge.
    CellRange usedRange(int s) const;

private:
    Value evaluateCell(int s, int c, int r, int depth);
    void adjustFormulasForRows(int s, int row, int count, bool insert);
    friend class FormulaEvaluator;

    std::vector<std::unique_ptr<Sheet>> m_sheets;
    QHash<QString, NamedRange> m_names;        // key: lower-case name
    std::unique_ptr<FormulaCache> m_formulas;
    unsigned m_generation = 0;
};

// Text of a number as the system writes numbers: general notation, at most 15
// significant digits (from 13 whole digits to 15 the digits that read back as
// the same number, so that an amount keeps its cents), "." as separator, no
// grouping.
QString numberToText(double v);
// The decimals a number format shows (a percent format two more, as the
// number is a hundredth of what it shows); -1 for the general format.
int formatDecimals(const QString &format);
// Formats a number with a number format ("0.00", "#,##0.00", "0%", dates).
QString formatNumber(double v, const QString &format, int numType);
// Day serials as spreadsheets count them (1899-12-30 is day 0).
double dateToSerial(const QDate &d);
QDate serialToDate(double serial);
// Reads "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", "yyyy/MM/dd" and "yyyyMMdd".
QDate parseDateText(const QString &text);
// Parses a decimal number as the system's users type it; false when not one.
bool parseNumber(const QString &text, double *out);

// "A" -> 1, "AB" -> 28; 0 when not a column name.
int columnFromName(const QString &name);
QString columnName(int col);
// "B3" / "$B$3" -> column and row; false when malformed.
bool parseCellAddress(const QString &text, int *col, int *row);
// "A1:C4" or "B2"; false when malformed.
bool parseRangeAddress(const QString &text, CellRange *range);
QString rangeAddress(const CellRange &range);

} // namespace gridsheet
