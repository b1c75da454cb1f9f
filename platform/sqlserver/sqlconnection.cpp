#include "sqlconnection.h"

#include "connectiontext.h"
#include "datafolder.h"

#include <QSqlError>
#include <QUrl>
#include <atomic>

namespace sqlsrv {

namespace {
std::atomic<int> g_counter{0};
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
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)
                           + (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
        if (!db.open()) {
            const QString msg = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(QStringLiteral("无法打开数据库文件 %1：%2").arg(file, msg));
        }
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            const QString msg = errorText(probe.lastError());
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(QStringLiteral("文件 %1 不是有效的数据库：%2").arg(file, msg));
        }
    }
    m_file = file;
    m_open = true;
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
        QSqlDatabase::database(m_qtName, false).rollback();
        m_inTransaction = false;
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

void SqlConnection::beginTrans()
{
    if (m_inTransaction)
        throw DbError(QStringLiteral("连接上已有未结束的事务"));
    QSqlDatabase db = database();
    if (!db.transaction())
        throw DbError(errorText(db.lastError()));
    m_inTransaction = true;
}

void SqlConnection::commitTrans()
{
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有活动的事务"));
    QSqlDatabase db = database();
    if (!db.commit())
        throw DbError(errorText(db.lastError()));
    m_inTransaction = false;
}

void SqlConnection::rollbackTrans()
{
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有活动的事务"));
    m_inTransaction = false;
    QSqlDatabase db = database();
    if (!db.rollback())
        throw DbError(errorText(db.lastError()));
}

QSqlQuery SqlConnection::exec(const QString &sql, const QVariantList &params)
{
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
        throw DbError(errorText(q.lastError()));
    return q;
}

} // namespace sqlsrv
