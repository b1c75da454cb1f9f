#pragma once
// The results of the formula cells of a workbook's first sheet (.xls).
//
// The spreadsheet reader we use reports a formula cell as empty, so a figure
// that a statement file computes (a total, "=B5+B6") would be imported as
// nothing. Excel stores each formula's last result beside the formula; this
// reads those results straight from the file.

#include <QHash>
#include <QString>

namespace sheetbind {

struct FormulaResult {
    // Empty: the stored result is an empty text, which is what a program that
    // writes formulas without calculating them leaves behind.
    enum Kind { Number, Text, Boolean, Error, Empty, NotCalculated };
    Kind kind = NotCalculated;
    double number = 0;
    QString text;
};

// Key: row * 65536 + column, both from 0, as the file numbers them.
using FormulaResults = QHash<qint64, FormulaResult>;

inline qint64 formulaKey(int row, int col) { return qint64(row) * 65536 + col; }

// The formula cells of the first worksheet with their stored results. Answers
// false (and says why, in words for the user) when the file is not an .xls
// workbook it can read, or when a record of the workbook's globals or of the
// first sheet does not have the length its kind and content call for (the
// cells such a record swallows would otherwise be skipped without a word).
// Every length and position read from the file is checked against what the
// file holds, and memory stays in proportion to the file's size.
// `claimed`, when given, gets the size the first sheet's size record claims
// (rows and columns; 0 when it has none), whatever the cells hold, and
// whether the workbook is encrypted (then the claim means nothing).
struct SheetSize {
    qint64 rows = 0;
    int columns = 0;
    bool encrypted = false;
};
bool readFormulaResults(const QString &path, FormulaResults *results, QString *error = nullptr,
                        SheetSize *claimed = nullptr);

} // namespace sheetbind
