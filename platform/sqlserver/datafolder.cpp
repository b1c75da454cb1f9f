/*
 * Maps a server name to a data folder and lists, validates and locates the year databases in it,
 * one SQLite file per database; it also reads the installation's settings under one settings key.
 * resolveServer turns the default names into defaultDataFolder() and otherwise accepts only an
 * existing absolute folder. listDatabases and emptyDatabases each scan the folder through
 * databaseFiles, which splits the files by size. databaseFile runs a name through
 * isPlainDatabaseName before it looks for the file, so a name can never reach outside the folder.
 */
#include "datafolder.h"

#include "apppaths.h"
#include "diagnostics.h"
#include "serveradmin.h"
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace sqlsrv {

// The order of precedence is the setting, then the environment variable, then the writable folder.
// Both configured values are cleaned, so "/srv/tax/" becomes "/srv/tax".
QString defaultDataFolder()
{
    const QString configured = settings::SettingsStore::global().readString(
        settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"), QStringLiteral("DataFolder"));
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    const QString env = qEnvironmentVariable("TAXDESK_DATA_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return desk::writableFolder(QStringLiteral("data"));
}

QString configuredServer()
{
    const QString configured = settings::SettingsStore::global()
                                   .readString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                               QStringLiteral("Data Source"))
                                   .trimmed();
    // The value is trimmed first, so a setting of only blanks counts as unset and gives ".".
    return configured.isEmpty() ? QStringLiteral(".") : configured;
}

ServerLogin configuredLogin()
{
    const settings::SettingsStore &s = settings::SettingsStore::global();
    const QString key = QStringLiteral("SOFTWARE\\TaxDesk\\Server");
    ServerLogin login;
    // Only the user has a default; the password is returned as the store gives it.
    login.user = s.readString(settings::Root::LocalMachine, key, QStringLiteral("DbUser"), QStringLiteral("taxdeskdb"));
    login.password = s.readString(settings::Root::LocalMachine, key, QStringLiteral("DbPassword"));
    return login;
}

QString exposedLoginNotice()
{
    const settings::SettingsStore &s = settings::SettingsStore::global();
    if (s.readString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"), QStringLiteral("DbPassword"))
            .isEmpty())
        return QString();
    // There is no notice when stat fails or when no group or other permission bit is set. For
    // example, mode 0640 gives group read and yields a notice, while 0600 yields none.
    struct stat st;
    if (::stat(QFile::encodeName(s.filePath()).constData(), &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return QString();
    // The mode goes out as octal padded to four digits: permission bits 0644 become "644" and then
    // "0644".
    const QString mode = QString::number(st.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("设置文件 %1 中保存着数据库登录的密码（DbPassword），但本机的其他用户也能读取这个文件"
                          "（权限 %2）。请把它改为只有本人可以读写（权限 0600，例如执行 chmod 600 %1）。"
                          "程序照常使用其中的设置。")
        .arg(QDir::toNativeSeparators(s.filePath()), mode);
}

QString resolveServer(const QString &server, QString *error)
{
    const QString s = server.trimmed();
    // The default names are compared without regard to case, except "." and empty.
    if (s.isEmpty() || s == QLatin1String(".") || s.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        const QString folder = defaultDataFolder();
        if (!QFileInfo(folder).isDir()) {
            if (error)
                *error = QStringLiteral("服务器 %1 的数据目录 %2 不存在或无法访问").arg(s, folder);
            return QString();
        }
        return folder;
    }
    // A relative path is refused even when such a folder exists, because it must be absolute.
    // "data" fails, while "/srv/data/" gives "/srv/data".
    const QFileInfo fi(s);
    if (fi.isAbsolute() && fi.isDir())
        return QDir::cleanPath(fi.absoluteFilePath());
    if (error)
        *error = QStringLiteral("服务器 %1 不存在或无法访问").arg(s);
    return QString();
}

namespace {

// The database files of a folder, sorted by name, split by whether they are empty.
void databaseFiles(const QString &folder, QStringList *filled, QStringList *empty)
{
    if (folder.isEmpty())
        return;   // no folder (a server's databases are no files): not the current one
    const QDir dir(folder);
    const QString suffix = QString::fromLatin1(kDatabaseSuffix);
    // Also a file this user may not read: listed, so that a year whose file
    // another user keeps to himself does not vanish without a word (the
    // login says so; opening it tells why it cannot be opened).
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const QString name = fi.fileName();
        // This skips a file named only ".db" (3 characters, no base name). The suffix check
        // ignores case, so "2023.DB" lists as "2023".
        if (!name.endsWith(suffix, Qt::CaseInsensitive) || name.size() <= suffix.size())
            continue;
        // An empty file is no database (a failed copy, or a name reserved by
        // hand): offering it would only lead to a failing login.
        (fi.size() == 0 ? empty : filled)->append(name.left(name.size() - suffix.size()));
    }
}

} // namespace

QStringList listDatabases(const QString &folder)
{
    QStringList out, empty;
    databaseFiles(folder, &out, &empty);
    // Only this function logs the empty files; emptyDatabases returns them silently, so the place
    // that shows them to the user decides what to do.
    for (const QString &name : std::as_const(empty))
        desk::logDiagnostic(QStringLiteral("database file %1 is empty (0 bytes) and is not listed")
                                .arg(QDir(folder).filePath(name + QString::fromLatin1(kDatabaseSuffix))));
    return out;
}

QStringList emptyDatabases(const QString &folder)
{
    QStringList filled, empty;
    databaseFiles(folder, &filled, &empty);
    return empty;
}

QString emptyDatabasesNotice(const QStringList &names)
{
    if (names.isEmpty())
        return QString();
    QStringList files;
    for (const QString &name : names)
        files << name + QString::fromLatin1(kDatabaseSuffix);
    return QStringLiteral("数据库文件 %1 是空文件（0 字节），不是可用的年度数据库，没有列入年度列表。"
                          "请从备份恢复该文件，或重新生成该年度的数据库。")
        .arg(files.join(QStringLiteral("、")));
}

bool isPlainDatabaseName(const QString &name)
{
    // A name with leading or trailing blanks is refused, so " 2023" fails although "2023" passes.
    if (name.trimmed().isEmpty() || name != name.trimmed())
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            return false;
    return name != QLatin1String(".") && name != QLatin1String("..");
}

QString databaseFile(const QString &folder, const QString &name, QString *error)
{
    if (!isPlainDatabaseName(name)) {
        if (error)
            *error = QStringLiteral("数据库名称“%1”无效").arg(name);
        return QString();
    }
    // The exact spelling is tried first. Only when that is not a file are the entries compared
    // without case, and the first match in listing order is taken. "tax2023" finds "TAX2023.db",
    // and the path returned carries the entry's own case.
    const QString exact = newDatabaseFile(folder, name);
    if (QFileInfo(exact).isFile())
        return exact;
    const QString wanted = name + QString::fromLatin1(kDatabaseSuffix);
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    if (error)
        *error = QStringLiteral("无法打开登录所请求的数据库“%1”：数据库不存在").arg(name);
    return QString();
}

QString newDatabaseFile(const QString &folder, const QString &name)
{
    // The name is not checked here; databaseFile checks it before calling.
    return QDir(folder).filePath(name + QString::fromLatin1(kDatabaseSuffix));
}

} // namespace sqlsrv
