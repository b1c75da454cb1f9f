/*
 * Creates, lists, renames and removes databases on a PostgreSQL server through one Qt connection
 * per ServerAdmin, named with a fresh UUID so several can be open together. The constructor opens
 * it on the first maintenance database the server has, moving on only when the server reports that
 * database missing. Every other method runs its SQL through exec, which turns a failure into
 * DbError and passes the login's secrets so describeServerError can keep them out of the text. The
 * destructor closes and removes the named connection.
 */
#include "serveradmin.h"

#include "datafolder.h"
#include "dberror.h"
#include "servererrors_p.h"
#include "serversession_p.h"
#include "sqlconnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

namespace sqlsrv {

namespace {

// Doubles each single quote so the text can sit inside the statement: O'Neil becomes 'O''Neil'. It
// is used for the comment, which is written into the statement text rather than bound.
QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// An empty password or user adds nothing, so an empty login gives an empty list.
QStringList secretsOf(const ServerLogin &login)
{
    QStringList s;
    if (!login.password.isEmpty())
        s << login.password;
    if (!login.user.isEmpty())
        s << QLatin1Char('"') + login.user + QLatin1Char('"');
    return s;
}

} // namespace

QStringList maintenanceDatabases()
{
    return {QStringLiteral("postgres"), QStringLiteral("template1")};
}

bool openServerSession(const QString &qtName, const ServerAddress &server, const ServerLogin &login,
                       const QString &database, QSqlError *error)
{
    {
        // The session's own driver (see serversession_p.h): waits for the
        // server do not freeze the windows, and a person may stop them.
        QSqlDatabase db = QSqlDatabase::addDatabase(new ServerDriver(server.text()), qtName);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(login.user);
        db.setPassword(login.password);
        db.setDatabaseName(database);
        // A server that does not answer, or stops answering, fails the call
        // within seconds; the server's list of sessions names the program;
        // the server ends the session of a workstation gone or hung in the
        // middle of a transaction (see serverSessionSettings).
        db.setConnectOptions((serverTcpOptions() << QStringLiteral("application_name=TaxDesk")
                              << QStringLiteral("options=") + serverSessionSettings(SqlConnection::busyTimeout()))
                                 .join(QLatin1Char(';')));
        if (db.open())
            return true;
        if (error)
            *error = db.lastError();
        // The handle is released inside the block before removeDatabase, because Qt's removal
        // expects no live handle to the connection.
        db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(qtName);
    return false;
}

ServerAdmin::ServerAdmin(const ServerAddress &server, const ServerLogin &login)
    : m_qtName(QStringLiteral("taxdesk-server-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_server(server), m_secrets(secretsOf(login))
{
    QSqlError error;
    // The order is "postgres", then "template1".
    for (const QString &db : maintenanceDatabases()) {
        if (openServerSession(m_qtName, server, login, db, &error))
            return;
        if (!databaseMissing(error))
            break;   // only a server without that maintenance database tries the next
    }
    // Reached when every maintenance database was missing or the first failure was of another
    // kind; error holds the last failure.
    throw DbError(describeServerError(error, QString(), server.text(), m_secrets), classifyError(error));
}

ServerAdmin::~ServerAdmin()
{
    {
        // false: finds the connection without opening it again.
        QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_qtName);
}

QString ServerAdmin::quoteName(const QString &name)
{
    // For example, a"b becomes "a""b"; the case is kept because the name is quoted.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

bool execOnServer(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    // With values, the statement is prepared and each ? is bound in order, so findDatabase passes
    // its name twice for its two markers.
    if (params.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &p : params)
        q.addBindValue(p);
    return q.exec();
}

QSqlQuery ServerAdmin::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(QSqlDatabase::database(m_qtName, false));
    if (!execOnServer(q, sql, params))
        throw DbError(describeServerError(q.lastError(), QString(), m_server.text(), m_secrets, sql),
                      classifyServerError(q.lastError(), sql), duplicateKey(q.lastError()));
    return q;
}

QStringList ServerAdmin::databases()
{
    // Sorting on lower(datname) and then on datname gives names that differ only in case a fixed
    // order.
    QSqlQuery q = exec(QStringLiteral("select datname::text from pg_database where not datistemplate and datallowconn"
                                      " and has_database_privilege(datname, 'CONNECT') order by lower(datname), datname"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString ServerAdmin::findDatabase(const QString &name)
{
    // When "abc" and "ABC" both exist, the exact-case match sorts first: searching "ABC" returns
    // "ABC".
    QSqlQuery q = exec(QStringLiteral("select datname::text from pg_database where lower(datname) = lower(?)"
                                      " order by datname = ? desc limit 1"),
                       {name, name});
    return q.next() ? q.value(0).toString() : QString();
}

void ServerAdmin::createDatabase(const QString &name, const QString &comment, const QString &copyOf)
{
    if (!isPlainDatabaseName(name))
        throw DbError(QStringLiteral("数据库名称“%1”无效").arg(name));
    // The lookup ignores case, so "Kova" is refused when "KOVA" exists.
    if (!findDatabase(name).isEmpty())
        throw DbError(QStringLiteral("数据库服务器 %1 上已有数据库“%2”").arg(m_server.text(), name));
    if (!copyOf.isEmpty()) {
        // A copy of its files where the server can (PostgreSQL 15 on): quicker
        // for a small database than writing it again block by block, the
        // default there.
        QSqlQuery version = exec(QStringLiteral("select current_setting('server_version_num')::integer >= 150000"));
        // A query that returns no row leaves fileCopy false, and the server's default strategy is
        // used.
        const bool fileCopy = version.next() && version.value(0).toBool();
        exec(QStringLiteral("create database %1 template %2%3")
                 .arg(quoteName(name), quoteName(copyOf), fileCopy ? QStringLiteral(" strategy file_copy") : QString()));
    }
    else
        exec(QStringLiteral("create database %1 template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'")
                 .arg(quoteName(name)));
    if (!comment.isEmpty())
        exec(QStringLiteral("comment on database %1 is %2").arg(quoteName(name), literal(comment)));
}

void ServerAdmin::dropDatabase(const QString &name, bool force)
{
    // Only an exact-case match is removed: with only "KOVA" present, dropping "kova" returns
    // without doing anything.
    if (findDatabase(name) != name)
        return;
    if (!force && sessions(name) > 0)
        throw DbError(QStringLiteral("数据库“%1”正在被其他工作站使用，不能删除。").arg(name), DbProblem::Busy);
    // "if exists" keeps a database removed between the lookup and the drop from failing the call.
    exec(QStringLiteral("drop database if exists %1%2").arg(quoteName(name), force ? QStringLiteral(" with (force)") : QString()));
}

void ServerAdmin::renameDatabase(const QString &from, const QString &to)
{
    // Only the new name is checked; `from` is quoted as given, so its case must match exactly.
    if (!isPlainDatabaseName(to))
        throw DbError(QStringLiteral("数据库名称“%1”无效").arg(to));
    exec(QStringLiteral("alter database %1 rename to %2").arg(quoteName(from), quoteName(to)));
}

QString ServerAdmin::comment(const QString &name)
{
    // No row or a null description both end as an empty string.
    QSqlQuery q = exec(QStringLiteral("select shobj_description(oid, 'pg_database') from pg_database where datname = ?"), {name});
    return q.next() ? q.value(0).toString() : QString();
}

int ServerAdmin::sessions(const QString &name)
{
    // pg_backend_pid() leaves this admin's own connection out of the count.
    QSqlQuery q = exec(QStringLiteral("select count(*) from pg_stat_activity where datname = ? and pid <> pg_backend_pid()"),
                       {name});
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace sqlsrv
