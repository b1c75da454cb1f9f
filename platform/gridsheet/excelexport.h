#pragma once
// Export of sheets to an Excel workbook (.xlsx): values (formulas as their
// values), merges, column widths, row heights, hidden rows and columns, number
// formats and the simple cell formats.

#include "sheetmodel.h"

#include <QString>

namespace gridsheet {

// Writes sheet `s`, or every sheet when `s` is -1. True on success; else
// `reason` says why and no file is left half-written under the path.
bool exportXlsx(const Workbook &book, int s, const QString &path, QString *reason);

} // namespace gridsheet
