#pragma once
// Files, dates, the local host, and a text form of components.

#include "corekit_export.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class QObject;

namespace core {

// Copies through two streams; the target is created or overwritten. False on failure.
COREKIT_EXPORT bool CopyFile1(const QString &source, const QString &target);
// Copies by reading the whole source into memory and saving it as the target.
COREKIT_EXPORT bool CopyFile2(const QString &source, const QString &target);
// The lower-cased names of every file (hidden ones too, no folders) in the
// folder matching the mask as Windows matches it (case-insensitive; a mask
// ending in ".*" also takes names without a dot, so "*.*" is every file); no
// list when the mask is blank.
COREKIT_EXPORT std::optional<QStringList> SearchFile(const QString &folder, const QString &mask);
// Creates the target folder when missing ("创建目录失败！" when it cannot), then
// copies every file of the source folder that matches the mask.
COREKIT_EXPORT void CopyFile_more(const QString &sourceFolder, const QString &mask, const QString &targetFolder);

COREKIT_EXPORT QDate First_Day(const QDate &date);
COREKIT_EXPORT QDate Last_Day(const QDate &date);

COREKIT_EXPORT QString GetComputerName();
// The first IPv4 address of the local host in dotted form (empty when none).
COREKIT_EXPORT QString GetHostIP();

// A component and its children as text: one "object <name>: <class>" block
// per object with its stored properties, "end" closing it.
COREKIT_EXPORT QString ComponentToString(const QObject *component);
// A new component read back from that text; its class must be a registered
// form class. Throws std::runtime_error when the text cannot be read.
COREKIT_EXPORT QObject *StringToComponent(const QString &text);

} // namespace core
