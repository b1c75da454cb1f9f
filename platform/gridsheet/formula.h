#pragma once
// Formulas: parsing into a small expression tree, evaluation against a
// workbook, and rewriting of the cell references inside a formula's text
// (rows inserted or deleted, a formula pasted elsewhere).
//
// The language: numbers, "texts" (a doubled quote inside), A1 and $A$1
// references, ranges A1:B5, + - * / & = <> < > <= >=, unary minus, brackets,
// TRUE and FALSE, error literals (#REF!), and the functions SUM, ROUND, IF,
// ABS, MIN, MAX, ROW, AND, OR, NOT. References point into the formula's own
// sheet. Every failure is an error value; nothing throws.

#include "sheetmodel.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace gridsheet {

struct FormulaNode {
    enum Type { Number, Text, Ref, Range, Negate, Binary, Function, ErrorLiteral };
    Type type = Number;
    double number = 0;
    QString text;                  // text literal, operator, function name or error code
    CellRange range;               // Ref uses col1/row1
    std::vector<std::unique_ptr<FormulaNode>> args;
};

// A parsed formula: the tree, or the reason it does not parse.
struct ParsedFormula {
    std::unique_ptr<FormulaNode> root;
    QString error;
};

ParsedFormula parseFormula(const QString &text);

// Parsed formulas by text, so that recalculation parses each text once.
class FormulaCache {
public:
    const ParsedFormula &get(const QString &text);
    void clear() { m_cache.clear(); }

private:
    QHash<QString, std::shared_ptr<ParsedFormula>> m_cache;
};

// One reference found in a formula's text: a single cell or a range.
struct FormulaRef {
    CellRange range;               // a single cell has col2 == col1, row2 == row1
    bool isRange = false;
    bool absCol1 = false, absRow1 = false, absCol2 = false, absRow2 = false;
};

// Rewrites every reference of a formula's text; the callback changes the
// reference in place and answers false when it no longer exists, which turns
// it into #REF!. Text literals and everything else stay as written.
QString rewriteReferences(const QString &formula, const std::function<bool(FormulaRef &)> &change);

// The formula moved by (dc, dr) as a copy moves it: relative parts shift,
// $-parts stay. A reference pushed off the sheet becomes #REF!.
QString moveFormula(const QString &formula, int dc, int dr);

} // namespace gridsheet
