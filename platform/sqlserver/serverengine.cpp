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
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DbError(QStringLiteral("本机没有安装 PostgreSQL 数据库驱动（软件包 libqt6sql6-psql），无法连接数据库服务器 %1。")
                          .arg(m_address.text()),
                      DbProblem::CannotOpen);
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
    QStringList setup{
        // The notices of the server are no business of the program's output.
        QStringLiteral("set client_min_messages = error"),
        // The year database's own functions (money rounding) before the
        // server's of the same name.
        QStringLiteral("set search_path = public, pg_catalog"),
        // A statement waiting for another session's lock (a row, a table)
        // waits no longer than a transaction waits for the write lock.
        QStringLiteral("set lock_timeout = %1").arg(busyTimeout())};
    if (readOnly)
        setup << QStringLiteral("set default_transaction_read_only = on");
    if (master)
        // The list the login reads, as the embedded engine's master gives it.
        setup << QStringLiteral(
            "create temporary view sysdatabases(name, filename) as"
            " select cast('master' as text), cast(null as text)"
            " union all select datname::text, cast(null as text) from pg_database"
            " where not datistemplate and datallowconn and datname <> 'master'"
            " and has_database_privilege(datname, 'CONNECT')");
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

DbError SqlConnection::serverError(const QSqlError &error, const QString &statement) const
{
    return DbError(describeServerError(error, m_database, m_address.text(), m_secrets, statement),
                   classifyServerError(error, statement), duplicateKey(error));
}

void SqlConnection::throwServerError(const QSqlError &error)
{
    // The statement that met the error is the session's last one.
    const auto *session = static_cast<const ServerDriver *>(m_session.data());
    const DbError e = serverError(error, session ? session->lastStatement() : QString());
    fail(e.message(), e.problem(), e.key());
}

void SqlConnection::serverBegin()
{
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("begin")))
        throw serverError(q.lastError(), QStringLiteral("begin"));
    m_inTransaction = true;
    m_aborted = false;
    m_firstError.clear();
    m_firstProblem = DbProblem::Other;
    // One writer at a time, as on the embedded engine: the lock is taken
    // without blocking, and a wait for it is spent a slice at a time as
    // every wait for another workstation is (the windows keep painting).
    const QString tryLock = QStringLiteral("select pg_try_advisory_xact_lock(%1)").arg(kServerWriteLock);
    for (int count = 0;; ++count) {
        if (!q.exec(tryLock) || !q.next()) {
            const QSqlError e = q.lastError();
            serverRollbackQuietly();
            throw serverError(e, tryLock);
        }
        if (q.value(0).toBool())
            return;
        if (!spendLockWait(count)) {
            serverRollbackQuietly();
            throw DbError(busyText(), DbProblem::Busy);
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
    // A transaction that wrote nothing ends without a commit, as on the
    // embedded engine (and counts none). A statement refused unseen (a
    // prepared one whose failure was not reported) shows here.
    if (!q.exec(QStringLiteral("select pg_current_xact_id_if_assigned() is not null")) || !q.next()) {
        const QSqlError e = q.lastError();
        serverRollbackQuietly();
        throw serverError(e, QStringLiteral("commit"));
    }
    const bool changed = q.value(0).toBool();
    const bool ok = q.exec(changed ? QStringLiteral("commit") : QStringLiteral("rollback"));
    const QSqlError e = q.lastError();
    m_inTransaction = false;
    m_aborted = false;
    m_firstError.clear();
    if (!ok)
        throw serverError(e, QStringLiteral("commit"));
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

QSqlQuery SqlConnection::serverExec(const QString &sql, const QVariantList &params)
{
    if (m_inTransaction && m_aborted && !rollsBackToSavepoint(sql))
        fail(m_firstError.isEmpty() ? kAborted : m_firstError, m_firstProblem);
    if (!m_inTransaction && writesInTransaction(sql)) {
        serverBegin();
        try {
            QSqlQuery q = serverExec(sql, params);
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

namespace {

// The session's libpq connection (Qt's driver keeps it); null when closed.
PGconn *wireOf(const QObject *session)
{
    const auto *driver = qobject_cast<const ServerDriver *>(session);
    const QVariant h = driver ? driver->handle() : QVariant();
    // The driver's type is named after libpq's struct (pg_conn*, PGconn* by another Qt).
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(h.data());
}

} // namespace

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
    PGconn *wire = wireOf(session);
    if (!session || !wire)
        throw DbError(QStringLiteral("没有打开的数据库服务器连接"));
    // The extended protocol's one unnamed statement: the server parses the
    // whole text first and refuses more than one command before running any.
    const QByteArray text = sql.toUtf8();
    QString message, state, where;
    bool failed = false;
    session->noteStatement(sql);
    const bool ran = session->call([&] {
        PGresult *r = PQexecParams(wire, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
        if (failed) {
            message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(wire)).trimmed();
            if (r) {
                state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
                where = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SOURCE_FUNCTION));
            }
        }
        PQclear(r);
    });
    if (!ran)
        throwServerError(ServerDriver::busyError());
    if (!failed)
        return;
    // The words of the refusal may be in the server's language; where it was
    // raised is not.
    if (state == QLatin1String("42601") && where == QLatin1String("exec_parse_message"))
        fail(multipleStatementsText());
    throwServerError(QSqlError(QStringLiteral("QPSQL: Unable to create query"), message, QSqlError::StatementError, state));
}

bool SqlConnection::serverTransactionOpen() const
{
    PGconn *wire = wireOf(m_session.data());
    if (!wire)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(wire);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

} // namespace sqlsrv
