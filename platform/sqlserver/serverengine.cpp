// SqlConnection on a PostgreSQL server (see sqlconnection.h): opening with the
// database login, the session's settings, the write lock of a transaction,
// a transaction the server aborted, and "master" as the list of the server's
// databases. Nothing of the embedded engine's file check runs here.

#include "sqlconnection.h"

#include "datafolder.h"
#include "serveradmin.h"
#include "servererrors_p.h"
#include "serversession_p.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

namespace sqlsrv {

namespace {

const QString kAborted = QStringLiteral("事务已被中止，数据未保存");

// A statement that writes, and may run inside a transaction: outside one it
// takes the database's write lock for itself, as every write on the
// embedded engine waits for the other workstation's transaction.
bool writesInTransaction(const QString &sql)
{
    const QString words = firstWords(sql, 2);
    const QString first = words.section(QLatin1Char(' '), 0, 0);
    static const QStringList writers{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete"),
                                     QStringLiteral("merge"),  QStringLiteral("create"), QStringLiteral("alter"),
                                     QStringLiteral("drop"),   QStringLiteral("truncate"), QStringLiteral("comment"),
                                     QStringLiteral("grant"),  QStringLiteral("revoke")};
    if (first == QLatin1String("with")) {
        static const QRegularExpression dml(QStringLiteral(R"(\b(insert|update|delete)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
        return dml.match(sql).hasMatch();
    }
    if (!writers.contains(first))
        return false;
    // What a server runs only outside a transaction.
    const QString second = words.section(QLatin1Char(' '), 1, 1);
    return !(second == QLatin1String("database") || second == QLatin1String("system")
             || second == QLatin1String("tablespace"));
}

// On "master" the list of the server's databases reads as the embedded
// engine's master gives it, sysdatabases(name, filename): a statement that
// names it is given the list as a common table expression of its own. So
// nothing is made on the maintenance database, not even a temporary view
// (a login without the right to make temporary objects there lists as any).
QString withDatabaseList(const QString &sql)
{
    static const QRegularExpression named(QStringLiteral(R"(\bsysdatabases\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!named.match(sql).hasMatch())
        return sql;
    static const QString list = QStringLiteral(
        "sysdatabases(name, filename) as ("
        "select cast('master' as text), cast(null as text)"
        " union all select datname::text, cast(null as text) from pg_database"
        " where not datistemplate and datallowconn and datname <> 'master'"
        " and has_database_privilege(datname, 'CONNECT'))");
    static const QRegularExpression with(QStringLiteral(R"(^\s*with(\s+recursive)?\s+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = with.match(sql);
    if (m.hasMatch())
        return sql.left(m.capturedEnd()) + list + QStringLiteral(", ") + sql.mid(m.capturedEnd());
    return QStringLiteral("with ") + list + QLatin1Char(' ') + sql;
}

bool rollsBackToSavepoint(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*rollback\s+(?:(?:work|transaction)\s+)?to\s)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

} // namespace

void SqlConnection::openServer(const ConnectionText &ct, const QString &database, bool readOnly)
{
    const bool master = database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0;
    if (!master && !isPlainDatabaseName(database))
        throw DbError(QStringLiteral("数据库名称“%1”无效").arg(database));
    const ServerLogin login{ct.user(), ct.password()};
    m_secrets.clear();
    if (!login.password.isEmpty())
        m_secrets << login.password;
    if (!login.user.isEmpty())
        m_secrets << QLatin1Char('"') + login.user + QLatin1Char('"');
    QSqlError error;
    bool opened = false;
    QString exact;
    if (master) {
        for (const QString &db : maintenanceDatabases()) {
            opened = openServerSession(m_qtName, m_address, login, db, &error);
            if (opened || !databaseMissing(error))
                break;
        }
    } else {
        opened = openServerSession(m_qtName, m_address, login, database, &error);
        if (!opened && databaseMissing(error)) {
            // The names are found without regard to letter case, as the
            // embedded engine finds its files.
            try {
                exact = ServerAdmin(m_address, login).findDatabase(database);
            } catch (const DbError &) {
            }
            if (!exact.isEmpty() && exact != database)
                opened = openServerSession(m_qtName, m_address, login, exact, &error);
        }
    }
    if (!opened)
        throw DbError(describeServerError(error, master ? QString() : database, m_address.text(), m_secrets),
                      classifyServerError(error));

    QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
    // The session's settings (notices, the lock wait, the year database's
    // own functions before the server's, the server's watch on a
    // workstation gone) came with its start (see serverSessionSettings).
    QStringList setup;
    if (readOnly)
        setup << QStringLiteral("set default_transaction_read_only = on");
    for (const QString &sql : std::as_const(setup)) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            const QSqlError e = q.lastError();
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(describeServerError(e, master ? QString() : database, m_address.text(), m_secrets, sql),
                          classifyServerError(e, sql));
        }
    }
    m_dialect = &Dialect::server();
    m_session = serverDriver(db);
    m_serverDatabase = master ? QString() : (exact.isEmpty() ? database : exact);
    m_file.clear();
    m_folder.clear();
    m_open = true;
    m_lockTimeout = busyTimeout();
    m_replaced = false;
    m_aborted = false;
}

DbError SqlConnection::serverError(const QSqlError &error, const QString &statement, bool inSave) const
{
    // A wait stopped (or given up) inside a transaction takes back the
    // whole save, whatever the statement that waited.
    const QString told = (inSave || m_inTransaction) && (isWaitStopped(error) || isNoAnswer(error))
                             ? QStringLiteral("commit")
                             : statement;
    return DbError(describeServerError(error, m_database, m_address.text(), m_secrets, told),
                   classifyServerError(error, told), duplicateKey(error));
}

bool SqlConnection::anotherWorkstationSaves()
{
    // The write lock as the server lists an advisory lock of a bigint key.
    QSqlQuery q(QSqlDatabase::database(m_qtName, false));
    return q.exec(QStringLiteral("select exists(select 1 from pg_locks where locktype = 'advisory' and granted"
                                 " and classid = %1 and objid = %2 and objsubid = 1 and pid <> pg_backend_pid())")
                      .arg(quint64(kServerWriteLock) >> 32)
                      .arg(quint64(kServerWriteLock) & 0xffffffffu))
        && q.next() && q.value(0).toBool();
}

void SqlConnection::throwServerError(const QSqlError &error)
{
    // The statement that met the error is the session's last one.
    const auto *session = static_cast<const ServerDriver *>(m_session.data());
    // A lock waited for in vain outside a transaction of this connection
    // may be another workstation's save (its change of a table's
    // structure): told so when that workstation holds the write lock. (In
    // a transaction of this one, which holds the write lock itself, it is
    // some other session's.)
    if (error.nativeErrorCode() == QLatin1String("55P03") && !m_inTransaction && anotherWorkstationSaves())
        fail(busyText(), DbProblem::Busy);
    const DbError e = serverError(error, session ? session->lastStatement() : QString());
    fail(e.message(), e.problem(), e.key());
}

void SqlConnection::serverBegin()
{
    // One writer at a time, as on the embedded engine: the lock is taken
    // without blocking (in the same round trip as the transaction's start),
    // and a wait for it is spent a slice at a time as every wait for
    // another workstation is (the windows keep painting).
    const QString tryLock = QStringLiteral("select pg_try_advisory_xact_lock(%1)").arg(kServerWriteLock);
    QSqlQuery q(database());
    const bool begun = q.exec(QStringLiteral("begin; ") + tryLock);
    m_inTransaction = begun;
    m_aborted = false;
    m_firstError.clear();
    m_firstProblem = DbProblem::Other;
    if (!begun) {
        // Ended on the server too, whatever the start met (a stop may have
        // come between the two statements).
        const DbError e = serverError(q.lastError(), tryLock, true);
        serverRollbackQuietly();
        throw e;
    }
    q.nextResult();
    for (int count = 0;; ++count) {
        if (!q.next()) {
            const DbError e = serverError(q.lastError(), tryLock, true);
            serverRollbackQuietly();
            throw e;
        }
        if (q.value(0).toBool())
            return;
        if (!spendLockWait(count)) {
            serverRollbackQuietly();
            throw DbError(busyText(), DbProblem::Busy);
        }
        if (!q.exec(tryLock)) {
            const DbError e = serverError(q.lastError(), tryLock, true);
            serverRollbackQuietly();
            throw e;
        }
    }
}

void SqlConnection::serverCommit()
{
    if (m_aborted) {
        // Nothing was saved; the error that ended the transaction is the one to tell.
        const QString first = m_firstError;
        const DbProblem problem = m_firstProblem;
        serverRollbackQuietly();
        throw DbError(first.isEmpty() ? kAborted : first, problem);
    }
    QSqlQuery q(database());
    // Whether the transaction wrote anything (a commit counts only then; one
    // that wrote nothing stores nothing, as on the embedded engine), and
    // the commit, in one round trip. A statement refused unseen (a prepared
    // one whose failure was not reported) shows in the first, and the
    // commit does not run.
    const bool ok = q.exec(QStringLiteral("select pg_current_xact_id_if_assigned() is not null; commit"));
    const bool changed = ok && q.next() && q.value(0).toBool();
    if (!ok) {
        const DbError e = serverError(q.lastError(), QStringLiteral("commit"), true);
        // A commit the server refused has ended the transaction; one that
        // never ran has not.
        serverRollbackQuietly();
        throw e;
    }
    m_inTransaction = false;
    m_aborted = false;
    m_firstError.clear();
    if (changed)
        ++m_commits;
}

void SqlConnection::serverRollback()
{
    const QString first = m_firstError;
    QSqlQuery q(database());
    const bool ok = q.exec(QStringLiteral("rollback"));
    m_inTransaction = false;
    m_aborted = false;
    m_firstError.clear();
    if (!ok)
        throw DbError(first.isEmpty() ? serverError(q.lastError(), QStringLiteral("rollback")).message() : first);
}

void SqlConnection::serverRollbackQuietly()
{
    QSqlQuery(QSqlDatabase::database(m_qtName, false)).exec(QStringLiteral("rollback"));
    m_inTransaction = false;
    m_aborted = false;
    m_firstError.clear();
}

QSqlQuery SqlConnection::serverExec(const QString &statement, const QVariantList &params)
{
    const QString sql = m_serverDatabase.isEmpty() ? withDatabaseList(statement) : statement;
    if (m_inTransaction && m_aborted && !rollsBackToSavepoint(sql))
        fail(m_firstError.isEmpty() ? kAborted : m_firstError, m_firstProblem);
    if (!m_inTransaction && writesInTransaction(sql)) {
        serverBegin();
        try {
            QSqlQuery q = serverExec(statement, params);
            serverCommit();
            return q;
        } catch (...) {
            if (m_inTransaction)
                serverRollbackQuietly();
            throw;
        }
    }
    QSqlQuery q(database());
    // All rows at hand (see prepared()).
    q.setForwardOnly(false);
    if (!execOnServer(q, sql, params))
        throwServerError(q.lastError());
    if (m_aborted && rollsBackToSavepoint(sql)) {
        // Back before the refused statement: the transaction goes on.
        m_aborted = false;
        m_firstError.clear();
        m_firstProblem = DbProblem::Other;
    }
    return q;
}

void SqlConnection::serverExecOne(const QString &sql)
{
    if (m_inTransaction && m_aborted)
        fail(m_firstError.isEmpty() ? kAborted : m_firstError, m_firstProblem);
    if (!m_inTransaction) {
        // As any write outside a transaction: it takes the write lock for itself.
        serverBegin();
        try {
            serverExecOne(sql);
            serverCommit();
        } catch (...) {
            if (m_inTransaction)
                serverRollbackQuietly();
            throw;
        }
        return;
    }
    auto *session = qobject_cast<ServerDriver *>(m_session.data());
    if (!session || !session->isOpen())
        throw DbError(QStringLiteral("没有打开的数据库服务器连接"));
    // The extended protocol's one unnamed statement (a statement with its
    // values, none here): the server parses the whole text first and
    // refuses more than one command before running any.
    const QVariantList none;
    QList<PGresult *> results;
    QSqlError error;
    const bool ran = session->run(sql, &none, &results, &error);
    QString where;
    for (PGresult *r : std::as_const(results)) {
        if (where.isEmpty() && PQresultStatus(r) == PGRES_FATAL_ERROR)
            where = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SOURCE_FUNCTION));
        PQclear(r);
    }
    if (ran)
        return;
    // The words of the refusal may be in the server's language; where it was
    // raised is not.
    if (error.nativeErrorCode() == QLatin1String("42601") && where == QLatin1String("exec_parse_message"))
        fail(multipleStatementsText());
    throwServerError(error);
}

bool SqlConnection::serverTransactionOpen() const
{
    const auto *session = qobject_cast<const ServerDriver *>(m_session.data());
    return session && session->transactionOpen();
}

} // namespace sqlsrv
