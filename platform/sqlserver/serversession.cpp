// The driver of a server session: Qt's PostgreSQL driver, its calls that wait
// for the server run on the session's own thread (see serversession_p.h).

#include "serversession_p.h"
#include "sqlconnection.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>

#include <chrono>

namespace sqlsrv {

QStringList serverTcpOptions()
{
    // A connection's start (the server's new session, the password's
    // exchange) took more than 5 s on a small machine with every core busy,
    // and a year went missing from the login's list for it; 15 s still
    // tells a server that does not answer well within half a minute.
    return {QStringLiteral("connect_timeout=15"), QStringLiteral("keepalives=1"), QStringLiteral("keepalives_idle=10"),
            QStringLiteral("keepalives_interval=5"), QStringLiteral("keepalives_count=3"),
            QStringLiteral("tcp_user_timeout=%1").arg(kSilentServerMs)};
}

// ---------------------------------------------------------------------------
// The thread

SessionThread::~SessionThread()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SessionThread::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_job; });
        if (m_stop)
            return;
        const std::function<void()> *job = m_job;
        lock.unlock();
        (*job)();
        lock.lock();
        m_job = nullptr;
        m_done = true;
        m_doneSignal.notify_one();
    }
}

void SessionThread::run(const std::function<void()> &job, const QString &what)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        m_done = false;
        m_job = &job;
    }
    m_wake.notify_one();
    // Most calls are answered within a few milliseconds: the caller waits
    // for them as for any call. One that lasts is waited for as the program
    // asks (the windows keep painting).
    constexpr auto kPlainWait = std::chrono::milliseconds(50);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_doneSignal.wait_for(lock, kPlainWait, [this] { return m_done.load(); }))
            return;
    }
    waitForServer(what, [this] { return m_done.load(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_doneSignal.wait(lock, [this] { return m_done.load(); });
}

// ---------------------------------------------------------------------------
// The results

namespace {

// A result of the session: Qt's driver's own result, whose calls that may
// wait for the server run on the session's thread.
class ServerResult final : public QSqlResult {
public:
    ServerResult(const ServerDriver *driver, QSqlResult *wire) : QSqlResult(driver), m_wire(wire) {}
    ~ServerResult() override
    {
        // A prepared statement is given back to the server as the result
        // goes: on the session's thread, or after the call that waits when
        // the result goes meanwhile (the driver's connection is not for two
        // threads at once).
        const ServerDriver *d = session();
        if (!d)
            return;
        if (d->busy())
            d->bury(std::move(m_wire));
        else
            d->call([this] { m_wire = QSqlQuery(); });
    }

    QVariant handle() const override { return m_wire.result() ? m_wire.result()->handle() : QVariant(); }

protected:
    const ServerDriver *session() const { return static_cast<const ServerDriver *>(driver()); }

    // Runs a call that may wait for the server; false (with the session's
    // refusal as the error) while another call waits.
    bool wired(const std::function<bool()> &work)
    {
        const ServerDriver *d = session();
        if (!d) {
            setLastError(QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                                   QStringLiteral("no connection to the server"), QSqlError::ConnectionError));
            return false;
        }
        bool ok = false;
        if (!d->call([&] { ok = work(); })) {
            setLastError(ServerDriver::busyError());
            return false;
        }
        return ok;
    }

    // Takes over the state of the driver's own result. Qt's driver refuses
    // every statement without a word once its connection is broken (it
    // counts as closed then): that is told as the connection lost.
    bool follow(bool ok)
    {
        setSelect(m_wire.isSelect());
        setActive(m_wire.isActive());
        QSqlError error = m_wire.lastError();
        if (!ok && !error.isValid())
            error = QSqlError(QStringLiteral("QPSQL: Unable to create query"), QStringLiteral("no connection to the server"),
                              QSqlError::StatementError);
        setLastError(error);
        QSqlResult::setAt(m_wire.at());
        return ok;
    }

    bool reset(const QString &sql) override
    {
        if (session())
            session()->noteStatement(sql);
        return follow(wired([&] { return m_wire.exec(sql); }));
    }

    bool savePrepare(const QString &sql) override
    {
        clear();
        setQuery(sql);
        if (session())
            session()->noteStatement(sql);
        return follow(wired([&] { return m_wire.prepare(sql); }));
    }
    bool prepare(const QString &sql) override { return savePrepare(sql); }

    bool exec() override
    {
        if (session())
            session()->noteStatement(lastQuery());
        const QVariantList &values = boundValues();
        for (int i = 0; i < values.size(); ++i)
            m_wire.bindValue(i, values.at(i), bindValueType(i));
        return follow(wired([&] { return m_wire.exec(); }));
    }

    bool fetch(int i) override
    {
        // The rows of a result are at hand once it has run; only a result
        // read a row at a time asks the server for each.
        bool ok = false;
        if (isForwardOnly())
            ok = wired([&] { return m_wire.seek(i); });
        else
            ok = m_wire.seek(i);
        if (ok)
            QSqlResult::setAt(m_wire.at());
        return ok;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override
    {
        const bool ok = isForwardOnly() ? wired([&] { return m_wire.last(); }) : m_wire.last();
        if (ok)
            QSqlResult::setAt(m_wire.at());
        return ok;
    }
    QVariant data(int i) override { return m_wire.value(i); }
    bool isNull(int i) override { return m_wire.isNull(i); }
    int size() override { return m_wire.size(); }
    int numRowsAffected() override { return m_wire.numRowsAffected(); }
    QVariant lastInsertId() const override { return m_wire.lastInsertId(); }
    QSqlRecord record() const override
    {
        // The driver asks the server for the tables its columns come from.
        QSqlRecord r;
        auto *self = const_cast<ServerResult *>(this);
        self->wired([&] {
            r = m_wire.record();
            return true;
        });
        return r;
    }
    void setForwardOnly(bool forward) override
    {
        QSqlResult::setForwardOnly(forward);
        m_wire.setForwardOnly(forward);
    }
    void setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy policy) override
    {
        QSqlResult::setNumericalPrecisionPolicy(policy);
        m_wire.setNumericalPrecisionPolicy(policy);
    }
    void detachFromResultSet() override
    {
        if (isForwardOnly())
            wired([&] {
                m_wire.finish();
                return true;
            });
        else
            m_wire.finish();
    }
    bool nextResult() override { return follow(wired([&] { return m_wire.nextResult(); })); }

private:
    QSqlQuery m_wire;
};

} // namespace

// ---------------------------------------------------------------------------
// The driver

namespace {
// Qt's driver of a kind, held by a database of no name: this driver goes
// while the list of named connections is locked (it is the named one).
class UnnamedDatabase : public QSqlDatabase {
public:
    explicit UnnamedDatabase(const QString &type) : QSqlDatabase(type) {}
};
} // namespace

ServerDriver::ServerDriver(const QString &server) : m_server(server)
{
    m_wire = UnnamedDatabase(QStringLiteral("QPSQL"));
    m_inner = m_wire.driver();
}

ServerDriver::~ServerDriver()
{
    if (m_inner && QSqlDriver::isOpen())
        m_thread.run(
            [this] {
                m_buried.clear();
                m_inner->close();
            },
            QString());
}

QSqlError ServerDriver::busyError()
{
    return QSqlError(QStringLiteral("TaxDesk: session busy"),
                     QStringLiteral("数据库连接正在等待上一项操作完成，请稍后再试。"), QSqlError::StatementError);
}

bool ServerDriver::call(const std::function<void()> &work) const
{
    if (m_busy)
        return false;
    m_busy = true;
    m_thread.run(work, QStringLiteral("正在等待数据库服务器 %1 答复").arg(m_server));
    if (!m_buried.isEmpty())
        m_thread.run([this] { m_buried.clear(); }, QString());
    m_busy = false;
    return true;
}

void ServerDriver::bury(QSqlQuery &&query) const
{
    m_buried.append(std::move(query));
}

bool ServerDriver::hasFeature(DriverFeature feature) const
{
    return m_inner && m_inner->hasFeature(feature);
}

bool ServerDriver::open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
                        const QString &connOpts)
{
    bool ok = false;
    QSqlError error;
    if (!call([&] {
            ok = m_inner->open(db, user, password, host, port, connOpts);
            if (!ok)
                error = m_inner->lastError();
        }))
        error = busyError();
    setOpen(ok);
    setOpenError(!ok);
    if (!ok)
        setLastError(error);
    return ok;
}

void ServerDriver::close()
{
    if (m_inner && !call([this] { m_inner->close(); }))
        return;
    setOpen(false);
    setOpenError(false);
}

QSqlResult *ServerDriver::createResult() const
{
    return new ServerResult(this, m_inner->createResult());
}

bool ServerDriver::isOpen() const
{
    // Open from a successful open() to close(): a connection the server
    // broke meanwhile stays open here, so that each statement on it is
    // refused with the reason (Qt's driver counts it as closed and would
    // refuse statements without one).
    return QSqlDriver::isOpen();
}

bool ServerDriver::beginTransaction()
{
    bool ok = false;
    call([&] { ok = m_inner->beginTransaction(); });
    return ok;
}

bool ServerDriver::commitTransaction()
{
    bool ok = false;
    call([&] { ok = m_inner->commitTransaction(); });
    return ok;
}

bool ServerDriver::rollbackTransaction()
{
    bool ok = false;
    call([&] { ok = m_inner->rollbackTransaction(); });
    return ok;
}

QStringList ServerDriver::tables(QSql::TableType tableType) const
{
    QStringList names;
    call([&] { names = m_inner->tables(tableType); });
    return names;
}

QSqlIndex ServerDriver::primaryIndex(const QString &tableName) const
{
    QSqlIndex index;
    call([&] { index = m_inner->primaryIndex(tableName); });
    return index;
}

QSqlRecord ServerDriver::record(const QString &tableName) const
{
    QSqlRecord r;
    call([&] { r = m_inner->record(tableName); });
    return r;
}

QString ServerDriver::formatValue(const QSqlField &field, bool trimStrings) const
{
    return m_inner->formatValue(field, trimStrings);
}

QString ServerDriver::escapeIdentifier(const QString &identifier, IdentifierType type) const
{
    return m_inner->escapeIdentifier(identifier, type);
}

QString ServerDriver::sqlStatement(StatementType type, const QString &tableName, const QSqlRecord &rec,
                                   bool preparedStatement) const
{
    return m_inner->sqlStatement(type, tableName, rec, preparedStatement);
}

bool ServerDriver::isIdentifierEscaped(const QString &identifier, IdentifierType type) const
{
    return m_inner->isIdentifierEscaped(identifier, type);
}

QString ServerDriver::stripDelimiters(const QString &identifier, IdentifierType type) const
{
    return m_inner->stripDelimiters(identifier, type);
}

int ServerDriver::maximumIdentifierLength(IdentifierType type) const
{
    return m_inner->maximumIdentifierLength(type);
}

QVariant ServerDriver::handle() const
{
    return m_inner ? m_inner->handle() : QVariant();
}

bool ServerDriver::cancelQuery()
{
    // Asks the server on a connection of its own: callable while a call waits.
    return m_inner && m_inner->cancelQuery();
}

ServerDriver *serverDriver(const QSqlDatabase &db)
{
    return qobject_cast<ServerDriver *>(db.driver());
}

} // namespace sqlsrv
