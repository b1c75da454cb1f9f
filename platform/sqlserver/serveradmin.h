#pragma once
// The databases of a PostgreSQL server, for what makes and removes them (the
// tool that builds a year database on a server, the test kit): each
// ServerAdmin holds a connection of its own to the server's maintenance
// database. The workstations' connections are SqlConnection's.
//
// Database names keep their case ("KOVA_ZOVO2009"); a year database is made
// with the byte order of text that the embedded engine sorts by (collation
// "C") and in UTF-8, from template0.

#include "serveraddress.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QSqlError;

namespace sqlsrv {

// A database login on a server (the settings' DbUser and DbPassword).
struct ServerLogin {
    QString user;
    QString password;
};

// The maintenance databases tried in turn for a connection that needs none
// of the year databases ("master", administration).
QStringList maintenanceDatabases();

// Opens the Qt connection `qtName` to `database` on the server with the
// login; false with the driver's error (the connection removed again) when
// it fails. The password goes to the driver alone: never into a text.
bool openServerSession(const QString &qtName, const ServerAddress &server, const ServerLogin &login,
                       const QString &database, QSqlError *error);

class ServerAdmin {
public:
    // Connects; throws DbError with what a person is told.
    ServerAdmin(const ServerAddress &server, const ServerLogin &login);
    ~ServerAdmin();
    ServerAdmin(const ServerAdmin &) = delete;
    ServerAdmin &operator=(const ServerAdmin &) = delete;

    // The databases one may connect to (no templates), sorted.
    QStringList databases();
    // The exact name of the database of that name compared without regard
    // to case; empty when there is none.
    QString findDatabase(const QString &name);
    // Makes an empty database (template0, UTF-8, collation "C") with an
    // optional comment; throws DbError (a database of that name exists).
    // With `copyOf`, the database is a copy of that one (which nobody may
    // have open meanwhile), of its encoding and collation.
    void createDatabase(const QString &name, const QString &comment = QString(), const QString &copyOf = QString());
    // Removes a database; refused (DbError) while sessions are open on it
    // unless `force` ends them. A missing database is no error.
    void dropDatabase(const QString &name, bool force = false);
    void renameDatabase(const QString &from, const QString &to);
    // The database's comment (empty when none or no such database).
    QString comment(const QString &name);
    // How many sessions other than this one are open on the database.
    int sessions(const QString &name);

    // A statement on the maintenance connection; throws DbError.
    QSqlQuery exec(const QString &sql, const QVariantList &params = {});

    // A database name as a statement writes it: quoted, its case kept.
    static QString quoteName(const QString &name);

private:
    QString m_qtName;
    ServerAddress m_server;
    QStringList m_secrets;
};

} // namespace sqlsrv
