#pragma once
// The embedded server: a data folder holding one SQLite file per database
// ("<name>.db"). Server "." (also "(local)", "localhost", empty) is the
// default data folder; an existing folder path names another folder. The
// database "master" is not a file: it lists the folder's databases.

#include <QString>
#include <QStringList>

namespace sqlsrv {

struct ServerLogin;

inline constexpr const char *kDatabaseSuffix = ".db";

// The default data folder: the setting HKEY_LOCAL_MACHINE\SOFTWARE\TaxDesk\Server
// "DataFolder", else TAXDESK_DATA_DIR, else "data" below the writable program folder.
QString defaultDataFolder();

// The server the installation works on, as the login first offers it and the
// updater updates: the setting HKEY_LOCAL_MACHINE\SOFTWARE\TaxDesk\Server
// "Data Source" (an office's database server "host" or "host:port", or a data
// folder), "." (the default data folder) when it is not set.
QString configuredServer();

// The database login every connection to a year database carries: the values
// "DbUser" (default "taxdeskdb") and "DbPassword" of the same key. Never shown
// or logged.
ServerLogin configuredLogin();

// What the user is told at start-up when the settings file holds the
// login's password (DbPassword) and other users of the machine may read it,
// as PostgreSQL's own client tells of such a password file; empty when the
// file holds no password or only its owner may read it. The settings are
// used all the same.
QString exposedLoginNotice();

// The folder a server name stands for; empty with a message when the server
// is neither the default nor an existing folder.
QString resolveServer(const QString &server, QString *error);

// Names of the databases in a folder (file names without the suffix), sorted;
// empty files are not databases (each is noted in the diagnostic log).
QStringList listDatabases(const QString &folder);
// The names of the empty (0-byte) database files of a folder, sorted: left
// out of the list, so the place that shows the list tells the user.
QStringList emptyDatabases(const QString &folder);
// What the user is told about those files; empty when there are none.
QString emptyDatabasesNotice(const QStringList &names);

// True for a name that can only mean a file directly inside the folder.
bool isPlainDatabaseName(const QString &name);

// The file of a database (found without regard to letter case); empty with a
// message when the name is not allowed or no such database exists.
QString databaseFile(const QString &folder, const QString &name, QString *error);

// The file a new database of that name would have (no existence check).
QString newDatabaseFile(const QString &folder, const QString &name);

} // namespace sqlsrv
