#include "sqlconnection.h"

#include "connectiontext.h"
#include "datafolder.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <sqlite3.h>

namespace sqlsrv {

namespace {
std::atomic<int> g_counter{0};
std::atomic<int> g_busyTimeout{5000};

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}
} // namespace

void SqlConnection::setBusyTimeout(int milliseconds)
{
    g_busyTimeout = qMax(0, milliseconds);
}

int SqlConnection::busyTimeout()
{
    return g_busyTimeout;
}

QString SqlConnection::userText(const QSqlError &error)
{
    switch (primaryCode(error)) {
    case SQLITE_BUSY:
        return QStringLiteral("另一工作站正在保存数据，数据库暂时被占用。请稍后再试。");
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间已满，数据未能写入数据库。请腾出磁盘空间后再试。");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏，无法读写。请从备份恢复该数据库。");
    default:
        return errorText(error);
    }
}

SqlConnection::SqlConnection(QObject *parent) : QObject(parent)
{
    m_qtName = QStringLiteral("taxdesk-connection-%1").arg(++g_counter);
}

SqlConnection::~SqlConnection()
{
    close();
}

void SqlConnection::setConnectionText(const QString &text)
{
    m_text = text;
}

QString SqlConnection::errorText(const QSqlError &error)
{
    QString t = error.databaseText();
    if (t.isEmpty())
        t = error.driverText();
    if (t.isEmpty())
        t = error.text();
    return t;
}

QSqlDatabase SqlConnection::database() const
{
    if (!m_open)
        throw DbError(QStringLiteral("连接未打开"));
    return QSqlDatabase::database(m_qtName, false);
}

void SqlConnection::open()
{
    close();
    const ConnectionText ct = ConnectionText::parse(m_text);
    const QString provider = ct.provider();
    if (!provider.isEmpty() && !provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)
        && !provider.startsWith(QLatin1String("SQLNCLI"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("不支持的数据提供程序：%1").arg(provider));
    QString error;
    const QString folder = resolveServer(ct.server(), &error);
    if (folder.isEmpty())
        throw DbError(error);
    QString database = ct.database().trimmed();
    if (database.isEmpty())
        database = QStringLiteral("master");
    if (database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0) {
        openMaster(folder);
    } else {
        const QString file = databaseFile(folder, database, &error);
        if (file.isEmpty())
            throw DbError(error);
        openFile(file, ct.value(QStringLiteral("Mode")).compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0);
    }
    m_database = database;
    m_folder = folder;
}

void SqlConnection::openFile(const QString &file, bool readOnly)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_qtName);
        // URI mode with mode=rw: a missing file is an error, never a new empty database.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout()));
        db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)
                           + (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
        if (!db.open()) {
            const QString msg = userText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(QStringLiteral("无法打开数据库文件 %1：%2").arg(file, msg));
        }
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            const QString msg = userText(probe.lastError());
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(QStringLiteral("文件 %1 不是有效的数据库：%2").arg(file, msg));
        }
    }
    m_file = file;
    m_open = true;
    watchCommits();
}

void SqlConnection::watchCommits()
{
    const QVariant h = QSqlDatabase::database(m_qtName, false).driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.data());
    if (!handle)
        return;
    sqlite3_commit_hook(
        handle,
        [](void *counter) {
            ++*static_cast<quint64 *>(counter);
            return 0;   // never veto the commit
        },
        &m_commits);
}

void SqlConnection::openMaster(const QString &folder)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_qtName);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            const QString msg = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(msg);
        }
        QSqlQuery q(db);
        q.exec(QStringLiteral("create table sysdatabases(name text not null, filename text)"));
        q.prepare(QStringLiteral("insert into sysdatabases(name, filename) values (?, ?)"));
        q.addBindValue(QStringLiteral("master"));
        q.addBindValue(QString());
        q.exec();
        for (const QString &name : listDatabases(folder)) {
            q.addBindValue(name);
            q.addBindValue(newDatabaseFile(folder, name));
            q.exec();
        }
    }
    m_file.clear();
    m_open = true;
}

void SqlConnection::close()
{
    if (!m_open)
        return;
    emit closing();
    if (m_inTransaction) {
        if (!engineInAutocommit())
            QSqlQuery(QSqlDatabase::database(m_qtName, false)).exec(QStringLiteral("rollback"));
        m_inTransaction = false;
        m_firstError.clear();
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_qtName);
    m_open = false;
    m_database.clear();
    m_folder.clear();
    m_file.clear();
}

bool SqlConnection::engineInAutocommit() const
{
    if (!m_open)
        return true;
    const QVariant h = QSqlDatabase::database(m_qtName, false).driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return !m_inTransaction;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.data());
    return handle == nullptr || sqlite3_get_autocommit(handle) != 0;
}

void SqlConnection::fail(const QString &text)
{
    if (m_inTransaction && m_firstError.isEmpty())
        m_firstError = text;
    throw DbError(text);
}

void SqlConnection::throwError(const QSqlError &error)
{
    fail(userText(error));
}

void SqlConnection::beginTrans()
{
    if (m_inTransaction)
        throw DbError(QStringLiteral("连接上已有未结束的事务"));
    QSqlQuery q(database());
    // Take the write lock now: a transaction that read first and then found
    // another writer would fail at once, without waiting.
    if (!q.exec(QStringLiteral("begin immediate")))
        throw DbError(userText(q.lastError()));
    m_inTransaction = true;
    m_firstError.clear();
}

void SqlConnection::commitTrans()
{
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有活动的事务"));
    if (engineInAutocommit()) {
        // The engine ended the transaction itself after an error (a full disk,
        // for one): nothing was saved, and that error is the one to tell.
        const QString first = m_firstError;
        m_inTransaction = false;
        m_firstError.clear();
        throw DbError(first.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : first);
    }
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("commit")))
        fail(userText(q.lastError()));
    m_inTransaction = false;
    m_firstError.clear();
}

void SqlConnection::rollbackTrans()
{
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有活动的事务"));
    const QString first = m_firstError;
    m_inTransaction = false;
    m_firstError.clear();
    if (engineInAutocommit())
        return;   // already rolled back by the engine
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("rollback"))) {
        const QString text = userText(q.lastError());
        throw DbError(first.isEmpty() ? text : first);
    }
}

QString SqlConnection::integrityProblems()
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("pragma quick_check")))
        throw DbError(userText(q.lastError()));
    QStringList problems;
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems.join(QLatin1Char('\n'));
}

QSqlQuery SqlConnection::exec(const QString &sql, const QVariantList &params)
{
    if (m_inTransaction && engineInAutocommit())
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant &p : params)
                q.addBindValue(p);
            ok = q.exec();
        }
    }
    if (!ok)
        fail(userText(q.lastError()));
    if (m_inTransaction && engineInAutocommit()) {
        // The statement's error (or this statement itself) ended the transaction:
        // what follows must not be saved piecemeal outside it.
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError);
    }
    return q;
}

} // namespace sqlsrv
