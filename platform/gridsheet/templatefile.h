#pragma once
// The workbook template files: plain UTF-8 text, one directive per line, one
// file per workbook. README.md beside this file describes the format.

#include "sheetmodel.h"

#include <QByteArray>
#include <QString>

namespace gridsheet {

// Results of opening a workbook file, numbered as the modules expect them.
enum OpenResult {
    OpenOk = 1,
    OpenMissing = -1,
    OpenReadError = -2,
    OpenFormatError = -3,
    OpenWrongPassword = -4,
    OpenNewerVersion = -5,
    OpenUnsupportedVersion = -6,
};

inline constexpr int kTemplateVersion = 1;

// Reads a template file into `book` (emptied first). On any result but
// OpenOk the book is left empty and `reason` says why (with the line).
int loadTemplate(const QString &path, const QString &password, Workbook *book, QString *reason);
int parseTemplate(const QByteArray &content, const QString &password, Workbook *book, QString *reason);

// Writes the workbook as a template; an empty password writes an open file.
QByteArray templateText(const Workbook &book, const QString &password = QString());
bool saveTemplate(const Workbook &book, const QString &path, QString *reason,
                  const QString &password = QString());

} // namespace gridsheet
