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
    enum Kind { Number, Text, Boolean, Error, NotCalculated };
    Kind kind = NotCalculated;
    double number = 0;
    QString text;
};

// Key: row * 65536 + column, both from 0, as the file numbers them.
using FormulaResults = QHash<qint64, FormulaResult>;

inline qint64 formulaKey(int row, int col) { return qint64(row) * 65536 + col; }

// The formula cells of the first worksheet with their stored results. Answers
// false (and says why) when the file is not an .xls workbook it can read.
bool readFormulaResults(const QString &path, FormulaResults *results, QString *error = nullptr);

} // namespace sheetbind
