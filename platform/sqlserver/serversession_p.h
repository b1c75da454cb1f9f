#pragma once
// Inside the data layer: the driver of a connection to a PostgreSQL server.
//
// Qt's PostgreSQL driver waits for the server inside each call, and a call
// made on the user-interface thread would freeze every window until the
// server answers. A session's driver is therefore Qt's driver seen through
// this one: every call that may wait for the server (connecting, a
// statement, preparing one, reading a result's columns, closing) runs on a
// thread of the session's own while the calling thread waits; on the
// user-interface thread a wait that lasts is spent as the program asks (see
// setServerWait): the windows keep painting and a progress window says what
// waits. The session's TCP connection notices a server that stops answering
// (a cut cable, a stalled host) by itself (see serverTcpOptions), and the
// call then fails as when the server has gone.
//
// While a call waits, nothing else may use the session: a call made
// meanwhile from the waiting thread (a window's handler run by the wait) is
// refused at once.

#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sqlsrv {

// The options of every TCP connection to a server (libpq's connection
// options, "name=value"): a server that stops answering is noticed within
// about 25 seconds, whether the connection waits for its answer (keepalive
// probes after 10 s without a packet, 3 more 5 s apart) or for its own data
// to be acknowledged (a user timeout of 25 s); a server that does not take
// the connection at all fails it after 5 s.
QStringList serverTcpOptions();
// How long, at most, a silent server holds a call up (milliseconds): the
// bound the options above set.
inline constexpr int kSilentServerMs = 25000;

// Runs calls one at a time on a thread of its own; the caller waits for each.
class SessionThread {
public:
    SessionThread() = default;
    ~SessionThread();
    SessionThread(const SessionThread &) = delete;
    SessionThread &operator=(const SessionThread &) = delete;

    // Runs `job` on the thread and returns once it has run. A wait that lasts
    // is spent by waitForServer() with `what`.
    void run(const std::function<void()> &job, const QString &what);

private:
    void loop();
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_doneSignal;
    const std::function<void()> *m_job = nullptr;
    std::atomic<bool> m_done{false};
    bool m_stop = false;
};

class ServerDriver final : public QSqlDriver {
    Q_OBJECT
public:
    // Qt's PostgreSQL driver; `server` names the server in what the program
    // shows while it waits.
    explicit ServerDriver(const QString &server);
    ~ServerDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &connOpts) override;
    void close() override;
    QSqlResult *createResult() const override;
    bool isOpen() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType tableType) const override;
    QSqlIndex primaryIndex(const QString &tableName) const override;
    QSqlRecord record(const QString &tableName) const override;
    QString formatValue(const QSqlField &field, bool trimStrings) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    QString sqlStatement(StatementType type, const QString &tableName, const QSqlRecord &rec,
                         bool preparedStatement) const override;
    bool isIdentifierEscaped(const QString &identifier, IdentifierType type) const override;
    QString stripDelimiters(const QString &identifier, IdentifierType type) const override;
    int maximumIdentifierLength(IdentifierType type) const override;
    QVariant handle() const override;
    bool cancelQuery() override;

    // True while a call of the session waits for the server.
    bool busy() const { return m_busy; }
    // The statement the session ran last (prepared or run), as it was given.
    QString lastStatement() const { return m_lastStatement; }
    void noteStatement(const QString &sql) const { m_lastStatement = sql; }

    // Runs `call` on the session's thread (see the header's comment); false
    // without running it while another call waits.
    bool call(const std::function<void()> &call) const;

    // Keeps a result of the driver's own that went while a call waited,
    // until that call is over (see ~ServerResult).
    void bury(QSqlQuery &&query) const;

    // The error of a call refused because another one waits.
    static QSqlError busyError();

private:
    QString m_server;
    QSqlDatabase m_wire;
    QPointer<QSqlDriver> m_inner;
    mutable SessionThread m_thread;
    mutable bool m_busy = false;
    mutable QString m_lastStatement;
    mutable QList<QSqlQuery> m_buried;
};

// The session's driver of a Qt connection to a server; null for another.
ServerDriver *serverDriver(const QSqlDatabase &db);

} // namespace sqlsrv
