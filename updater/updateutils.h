#pragma once
// Small routines of the updater: registry strings (from the settings store),
// the file checksum and the copy that uses it, joining a folder or an address
// with a relative path, splitting text, the package's file list, the running
// main program, and the daily log.
// Version numbers are compared by the routine the main program uses too
// (versionnumbers.h).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace upd {

// A string value given as one path "key path\value name" below HKEY_LOCAL_MACHINE.
// False (and an empty text) when the path has no "\" or the value is missing or
// not a string.
bool readRegString(const QString &registryPath, QString *value);

// The file's checksum: the reflected CRC-32 table of 0xEDB88320 run from a start
// value of 0 and inverted at the end (so an empty file gives 4294967295).
bool fileChecksum(const QString &path, quint32 *checksum);
// The same checksum of bytes in memory, computed byte by byte with the table
// itself (what fileChecksum must agree with).
quint32 tableChecksum(const QByteArray &bytes);
bool checksumText(const QString &path, QString *text);
// Equal only when both files are readable and their checksums agree.
bool sameChecksum(const QString &first, const QString &second);
// Creates the target's folders, makes an existing target writable, copies over it.
bool copyFileForced(const QString &source, const QString &target);
// Succeeds without copying when the target already has the source's checksum.
bool copyIfChanged(const QString &source, const QString &target);

QString includeTrailingDelimiter(const QString &text);
QString excludeTrailingDelimiter(const QString &text);
// Joins a base folder or address with a relative path in the updater's own
// rules ("\" and "/" alike, leading ".\" dropped, each leading "..\" climbs,
// absolute paths unchanged). A pure text routine: paths come back with "\"
// (addresses with "/").
QString resolvePath(const QString &base, const QString &relative);
// The path in the form the file system takes ("\" becomes "/").
QString nativePath(const QString &path);
// True when `path` lies inside `folder` (or is it) once both are cleaned and
// links in their existing part are followed.
bool isInsideFolder(const QString &folder, const QString &path);
// The same for many paths in one folder: the folder is resolved once, and so
// is each folder the paths lie in (for as long as the object lives, which
// should be while nothing in those folders changes).
class FolderBounds {
public:
    explicit FolderBounds(const QString &folder);
    bool contains(const QString &path) const;

private:
    QString m_root;   // the folder as the file system reaches it; empty: none
    mutable QHash<QString, QString> m_resolved;   // folders as written -> as the file system reaches them
};

// Splits at every separator; an empty field between two separators stays, an
// empty last field is dropped, an empty text gives an empty list.
QStringList splitText(const QString &text, QChar separator);
// The text of a file (UTF-8, or GBK when it is not valid UTF-8); empty when unreadable.
QString loadTextFile(const QString &path, bool *ok = nullptr);
// Rows of cells: each line split at ",".
QList<QStringList> loadCsvGrid(const QString &text);

// Whether a process of that program runs (file name or full executable path,
// letter case as the file system tells names apart) under this user; with a
// folder, only one started from that folder counts.
bool processRunning(const QString &programName, const QString &folder = QString());
// Ends this user's processes of the named programs (with a folder: only those
// started from that folder): asked to end first, and ended by force only when
// they have not gone after `graceMs`. True when at least one process ended.
// Other users' processes are never touched.
bool killProcesses(const QStringList &programNames, int graceMs = 5000, const QString &folder = QString());

// The daily log: "Log/<name>.log" in the folder of the log base path, the line
// followed by CR LF. Throws std::runtime_error when it cannot be written.
void setLogBasePath(const QString &path);
QString logBasePath();
void appendLog(const QString &name, const QString &line);
// Today's log name ("yyyy-MM-dd_errlog").
QString dailyLogName();
// appendLog with the daily log name; errors of the log never stop an update.
void log(const QString &line);

} // namespace upd
