#pragma once
// Inside the data layer: the driver of a connection to a PostgreSQL server.
//
// The driver speaks to the server through libpq's asynchronous calls on the
// thread that uses the connection: a statement is sent with its values in
// one message and its answer read as the socket brings it, so that a quick
// answer costs one round trip and nothing else (no other thread to wake).
// An answer that takes longer than a moment is waited for as the program
// asks (see setServerWait): on the user-interface thread the windows keep
// painting and a progress window says what waits. Every wait has a bound a
// person sees: the waiting window offers to stop waiting, and a statement
// still unanswered after answerDeadline() is given up. Stopping asks the
// server, on another session of the same login, to cancel the statement;
// one still unanswered a moment later (a backend that is stopped or stalled
// on its disk answers nothing, not even a cancel) is ended on the server
// and the connection is given up as a cut one is: nothing of the open
// transaction is stored, and the person is told so.
//
// The session's TCP connection also notices a server that stops answering
// (a cut cable, a stalled host) by itself (see serverTcpOptions), and the
// server notices a workstation that went (see serverSessionSettings).
//
// While a call waits, nothing else may use the session: a call made
// meanwhile from the waiting thread (a window's handler run by the wait) is
// refused at once.

#include "serveraddress.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>

struct pg_conn;
struct pg_result;

namespace sqlsrv {

// The options of every TCP connection to a server (libpq's connection
// options, "name=value"): a server that stops answering is noticed within
// about 25 seconds, whether the connection waits for its answer (keepalive
// probes after 10 s without a packet, 3 more 5 s apart) or for its own data
// to be acknowledged (a user timeout of 25 s); a server that does not take
// the connection at all fails it after 15 s.
QStringList serverTcpOptions();
// How long, at most, a silent server holds a call up (milliseconds): the
// bound the options above set.
inline constexpr int kSilentServerMs = 25000;
// How long a connection's start may take before it counts as no answer.
inline constexpr int kConnectTimeoutMs = 15000;

// How long the server keeps a session that sits inside a transaction
// without a statement (a workstation that hung or was cut off in the middle
// of a save, holding the database's write lock): ended then, its
// transaction rolled back, so that the others can save again.
inline constexpr int kIdleInTransactionMs = 30000;

// The server's side of every session of the program (libpq's "options",
// "-c name=value …"): its own keepalives and user timeout (a workstation
// cut off is noticed as the workstation notices a silent server), the idle
// transaction's bound above and `lockTimeoutMs` for a statement waiting for
// another session's lock; `forDump` leaves out what pg_dump sets for itself.
QString serverSessionSettings(int lockTimeoutMs, bool forDump = false);

// Another session of the same login that asks the server to cancel, then to
// end, the backends a statement names: made and driven a step at a time,
// never blocking, for the session it is about may answer nothing. The
// statements take one value, `argument` ($1).
class ServerSignal {
public:
    using Parameters = QList<std::pair<QByteArray, QByteArray>>;   // libpq's keywords and values
    ServerSignal(const Parameters &connection, const QString &cancel, const QString &terminate,
                 const QByteArray &argument);
    ~ServerSignal();
    ServerSignal(const ServerSignal &) = delete;
    ServerSignal &operator=(const ServerSignal &) = delete;

    // From now on the terminate rather than the cancel.
    void escalate();
    // Drives the session (connects, sends, reads) without waiting.
    void step();
    // True once something was sent the backend's way, and once the last
    // signal asked for was answered; failed when the session cannot be made.
    bool sentAny() const { return m_sent >= 0; }
    bool answered() const;
    bool failed() const { return m_failed; }

private:
    void send();
    pg_conn *m_conn = nullptr;
    int m_polling = 0;        // libpq's polling status while connecting
    bool m_connected = false;
    bool m_failed = false;
    bool m_waiting = false;   // a signal's answer is awaited
    int m_want = 0;           // 0 cancel, 1 terminate
    int m_sent = -1;          // the last signal sent
    int m_done = -1;          // the last signal answered
    QByteArray m_statements[2];
    QByteArray m_argument;
};

// The connection parameters of a session on `database` with the login
// (libpq's keywords and values; the host's address resolved in `address`
// when known).
ServerSignal::Parameters serverParameters(const ServerAddress &server, const QString &user, const QString &password,
                                          const QString &database, const QString &hostAddress = QString());

// The address of the server's host, looked up without freezing the windows
// (`what` says what waits); empty with why when there is none.
QString serverHostAddress(const ServerAddress &server, const QString &what, QString *why);

class ServerDriver final : public QSqlDriver {
    Q_OBJECT
public:
    // `server` names the server in what the program shows while it waits.
    explicit ServerDriver(const QString &server);
    ~ServerDriver() override;

    bool hasFeature(DriverFeature feature) const override;
    // `connOpts`: libpq's "name=value" options separated by ";".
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
    QVariant handle() const override;

    // True while a call of the session waits for the server.
    bool busy() const { return m_busy; }
    // The statement the session ran last, as it was given.
    QString lastStatement() const { return m_lastStatement; }
    // True while the session is inside a transaction (libpq's transaction
    // status: in one, failed inside one, or running a statement of one).
    bool transactionOpen() const;
    // The server's process of the session (0 when not connected).
    int backendPid() const { return m_pid; }

    // One round trip: sends `sql` (with `values` as its $1, $2, …; without
    // them, a script of one or more statements as it stands) and waits for
    // every result. False with the error when the server refused it, the
    // connection broke, the wait was stopped or given up, or another call
    // waits; the results are the caller's to clear.
    // With `name`, the statement prepared on the server under that name is
    // run (its text is `sql`), or with `prepareOnly` prepared there (with
    // as many values as `values` holds).
    bool run(const QString &sql, const QVariantList *values, QList<pg_result *> *results, QSqlError *error,
             const QByteArray &name = QByteArray(), bool prepareOnly = false) const;
    // A name for a statement prepared on the server, and the connection's
    // generation it belongs to (a statement prepared on an earlier
    // connection of the driver is no longer there).
    QByteArray newStatementName() const { return "taxdesk_" + QByteArray::number(++m_named); }
    int generation() const { return m_generation; }

    // The error of a call refused because another one waits.
    static QSqlError busyError();

private:
    bool connectTo(const ServerSignal::Parameters &parameters, QSqlError *error);
    bool answerComplete(QList<pg_result *> *results) const;
    void giveUp() const;
    bool runCommand(const char *sql);

    QString m_server;
    mutable pg_conn *m_conn = nullptr;
    int m_pid = 0;
    ServerSignal::Parameters m_parameters;   // for the session that cancels (the login's password among them)
    mutable bool m_busy = false;
    mutable bool m_flushPending = false;
    mutable QString m_lastStatement;
    mutable int m_named = 0;
    int m_generation = 0;
};

// Keeps the statement of `query` (prepared, to be run again and again: a
// calculation's reads and writes) prepared on the server from its first run
// for as long as the session lasts: later runs skip the server's parsing
// and planning. Nothing for a query of another driver.
void keepOnServer(QSqlQuery &query);

// The session's driver of a Qt connection to a server; null for another.
ServerDriver *serverDriver(const QSqlDatabase &db);

// Errors of a wait on the server that the program ended, as the driver
// gives them: the person stopped waiting and the server cancelled the
// statement; or no answer came and the connection was given up (`commit`:
// it was the transaction's commit, whose outcome is then unknown).
QSqlError waitStoppedError();
QSqlError noAnswerError(qint64 waitedMs, bool commit);
bool isWaitStopped(const QSqlError &error);
bool isNoAnswer(const QSqlError &error);
bool isNoAnswerToCommit(const QSqlError &error);

} // namespace sqlsrv
