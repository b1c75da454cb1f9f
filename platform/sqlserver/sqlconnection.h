#pragma once
// A connection of the system's data layer, configured by a connection text
// ("Provider=…;Initial Catalog=<database>;Data Source=<server>;…"). The server
// picks the engine (see serveraddress.h): the embedded engine's SQLite file
// of the database in a data folder, or the database of that name on a
// PostgreSQL server, reached with the database login the text carries (the
// settings' DbUser/DbPassword). Opening never creates a missing database;
// an embedded file is probed so that a file that is not a database fails at
// once, not at the first query. Errors are thrown as DbError and never carry
// the connection text (it holds the login).
//
// Write transactions hold the database's one write lock from their start
// (embedded: BEGIN IMMEDIATE; on a server: an advisory lock of the
// database): a second workstation waiting to save waits (up to the busy
// timeout, the windows painting meanwhile) at the start of its transaction
// instead of failing half-way when it first writes, and a transaction reads
// what it decides on, and takes new ids, with no other writer between. On a
// server a write statement outside a transaction takes the same lock for
// itself. Errors the user can act on (the database is locked by another
// workstation, the disk is full, the file is damaged, the server cannot be
// reached or refuses the login, a duplicate key) are told in Chinese; the
// first error of a transaction is the one reported, whatever a rollback
// after it says. A server ends the transaction at any refused statement:
// everything after it but a rollback (or a rollback to a savepoint set
// before it) is refused with that first error.
//
// What differs between the engines in SQL and in the catalog is asked of
// dialect() (see dialect.h).

#include "dberror.h"
#include "connectiontext.h"
#include "dialect.h"
#include "serveraddress.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QVariantList>

#include <functional>

struct sqlite3;   // the engine's connection, kept by an open year database

namespace sqlsrv {

// The part of a connection text that keeps the connection on the embedded
// engine whatever its server names: the accounting package's account sets,
// which stay SQLite files in a folder (a host name there is an error, as it
// always was).
inline constexpr const char *kEmbeddedOnly = "Engine=Embedded";

// Recognises the cause from the engine's result code (the embedded server's
// SQLite; a server's SQLSTATE for an error of the PostgreSQL driver) and the
// driver's words; `engineCodes` false for other drivers (ODBC), whose native
// codes mean something else, so that only the words decide.
DbProblem classifyError(const class QSqlError &error, bool engineCodes = true);

// True for an error of the PostgreSQL driver (its native code is a SQLSTATE).
bool isServerError(const class QSqlError &error);

// The columns of the key a Duplicate error refused, as the engine names them
// ("NSRSBH", "nsrid, swzbid"); empty when it names none.
QString duplicateKey(const class QSqlError &error);

// The sentence a person is shown for a database error of a recognised cause,
// in Chinese; `file` names the database's file when known (a full disk is
// told as every full-disk write is). For an error of no recognised cause the
// driver's own text. Whenever the sentence replaces the driver's text, the
// driver's text goes to the diagnostic log.
QString describeError(const class QSqlError &error, const QString &file = QString(), bool engineCodes = true);

// The same for an error of a PostgreSQL server, always in Chinese: `database`
// and `server` name what the sentence is about (either may be empty), and
// `statement`, when known, what was being done (reading, saving). An error
// of no recognised cause is told by the class of its SQLSTATE, with what to
// do and the code itself; the server's own words go to the diagnostic log
// alone. The texts in `secrets` (the database login) are kept out of the
// sentence and of the log.
QString describeServerError(const class QSqlError &error, const QString &database = QString(),
                            const QString &server = QString(), const QStringList &secrets = QStringList(),
                            const QString &statement = QString());

// How a wait for another connection's lock is spent, a slice at a time:
// called with the database's name, how long the statement has waited so far
// and the slice to spend (milliseconds); it returns once the slice has passed.
// Installed by the program for its user-interface thread (a window that keeps
// painting and, once the wait lasts, says what it waits for); without one, or
// on another thread, the waiting thread sleeps.
using LockWait = std::function<void(const QString &database, qint64 waitedMs, int sliceMs)>;
void setLockWait(LockWait wait);

// How the time of a long run of statements on the user-interface thread is
// spent (a calculation on a database server is hundreds of round trips,
// each a wait on the network): called between two statements of a run that
// SqlConnection::LongRun marks, with the database's name and how long the
// run has lasted (milliseconds), at most every kRunTurnMs; and once with
// `ended` when the run is over. The connection refuses statements during
// the call, as during any wait. Installed by the program for its
// user-interface thread (the windows keep painting, and once the run lasts
// a progress window shows); without one, or on another thread, nothing.
using RunTurn = std::function<void(const QString &database, qint64 runMs, bool ended)>;
void setRunTurn(RunTurn turn);
inline constexpr int kRunTurnMs = 20;

// How a wait for a database server (an answer to a statement, the
// server's dump) is spent on the user-interface thread: called with the line
// that says what waits ("正在等待数据库服务器 … 答复") and returns once
// `ended` says so. `stop`, when given, is what stopping the wait calls (the
// person's 停止等待): the wait goes on until `ended` says the work has
// stopped. Installed by the program (the windows keep painting and, once the
// wait lasts, a progress window shows the line and offers to stop); without
// one, or on another thread, the waiting thread sleeps until then.
using ServerWait = std::function<void(const QString &what, const std::function<bool()> &ended,
                                      const std::function<void()> &stop)>;
void setServerWait(ServerWait wait);
// Spends such a wait as installed.
void waitForServer(const QString &what, const std::function<bool()> &ended, const std::function<void()> &stop = {});

// How long the answer to one statement on a server (or the next word of the
// server's dump) is waited for before the program stops waiting on its own
// (milliseconds; 60 s unless set): the statement is cancelled on the server
// and, when even that gets no answer (a backend stopped or stalled on its
// disk), the connection is given up as a cut one is.
void setAnswerDeadline(int milliseconds);
int answerDeadline();

class SqlConnection : public QObject {
    Q_OBJECT
public:
    // Marks the connection as waiting (for its file's check, for another
    // connection's lock) while it lives: whatever runs meanwhile on the same
    // thread (a window's handler in the wait's event loop) is refused the
    // connection with waitingText() instead of running a statement in the
    // middle of the one that waits.
    class Waiting {
    public:
        explicit Waiting(SqlConnection &conn) : m_conn(conn) { ++m_conn.m_waiting; }
        ~Waiting() { --m_conn.m_waiting; }
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;

    private:
        SqlConnection &m_conn;
    };
    bool waiting() const;
    QString waitingText() const;

    // Marks the statements the connection runs on the user-interface thread
    // while it lives as one long run, whose time is spent as the program's
    // RunTurn says (the windows keep painting between two statements). Runs
    // nest; the outermost one's end is told.
    class LongRun {
    public:
        explicit LongRun(SqlConnection &conn);
        ~LongRun() { end(); }
        // Ends the run early (before a message box, which a progress window
        // would cover).
        void end();
        LongRun(const LongRun &) = delete;
        LongRun &operator=(const LongRun &) = delete;

    private:
        SqlConnection *m_conn;
    };

    explicit SqlConnection(QObject *parent = nullptr);
    ~SqlConnection() override;

    void setConnectionText(const QString &text);
    QString connectionText() const { return m_text; }

    // Opens the connection (closing it first when open); throws DbError.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // The database and the folder it lives in, once open (no folder and no
    // file on a server).
    QString databaseName() const { return m_database; }
    QString dataFolder() const { return m_folder; }
    QString databaseFilePath() const { return m_file; }

    // The engine of the open connection and what differs on it (the embedded
    // engine's while closed).
    const Dialect &dialect() const { return *m_dialect; }
    bool onServer() const { return m_dialect->onServer(); }
    // The server as messages name it ("host:port"); empty on the embedded engine.
    QString serverText() const { return onServer() ? m_address.text() : QString(); }
    // On a server: the database's name as the server spells it (the login
    // finds a database without regard to letter case); else databaseName().
    QString serverDatabaseName() const { return m_serverDatabase.isEmpty() ? m_database : m_serverDatabase; }

    // How long a statement waits for another workstation's lock before it
    // fails (milliseconds; applies to connections opened afterwards).
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();

    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_inTransaction; }
    // True while the open transaction can only be rolled back: the engine
    // ended it after an error (a full disk), or the server refused one of
    // its statements. Every statement but a rollback is refused meanwhile
    // with the first error.
    bool transactionAborted() const;
    // The commits that changed the database through this object since it was
    // made (explicit ones and statements outside a transaction alike). Each
    // waits for the disk, so a user action should cost one.
    quint64 commitCount() const { return m_commits; }
    // The names the modules call the transaction operations of Conn by.
    void BeginTrans() { beginTrans(); }
    void CommitTrans() { commitTrans(); }
    void RollbackTrans() { rollbackTrans(); }

    // Runs one statement with positional ("?") parameters; throws DbError.
    // Its rows are all at hand: another statement on the connection while
    // they are read loses none of them.
    QSqlQuery exec(const QString &sql, const QVariantList &params = {});

    // Runs a text written by someone else (an update's script) as exactly one
    // statement, keeping none of its rows: the engine refuses a text that
    // holds more than one before any of it runs (the server parses it as one
    // prepared statement, which takes one command only; the embedded engine's
    // text after the first statement must be blank or comments), with
    // multipleStatementsText(). A text of comments alone runs nothing.
    // Throws DbError. Whether a transaction is still open afterwards is the
    // caller's to ask (engineTransactionOpen): this does not judge it.
    void execOne(const QString &sql);
    static QString multipleStatementsText();
    // Whether the engine itself still holds a transaction open on this
    // connection (the server session's transaction status; the embedded
    // engine's autocommit state), whatever inTransaction() says: false once a
    // statement has committed or rolled it back.
    bool engineTransactionOpen() const;

    // Throws the error of a statement run on this connection's database() as
    // the user reads it, and keeps it as the open transaction's first error.
    [[noreturn]] void throwError(const class QSqlError &error);

    // The Qt connection (valid only while open; throws DbError when closed).
    QSqlDatabase database() const;

    // The engine's own words for an error (for the diagnostic log).
    static QString errorText(const class QSqlError &error);
    // The text the user is shown for an error of the engine: a recognised
    // cause in Chinese (see describeError), else the engine's text.
    static QString userText(const class QSqlError &error);

    // True once a statement failed because the database file was replaced
    // under this connection (the file at the path is no longer the one that
    // was opened); every later statement is refused with replacedText().
    bool fileReplaced() const { return m_replaced; }
    QString replacedText() const;

    // The engine's quick integrity check of the open file: empty when sound,
    // else what it found (in the engine's words). Throws DbError when the
    // check cannot run. On a server empty: the server keeps its own files.
    QString integrityProblems();

    // A statement prepared once and kept while the connection stays open, for
    // the reads and writes a calculation repeats for every figure; throws
    // DbError when it cannot be prepared, and with exec()'s refusal once the
    // file has been replaced or the engine has ended the transaction. The
    // caller runs it inside a transaction when it writes, and reports its
    // failure through throwError() (on a server that ends the transaction).
    QSqlQuery &prepared(const QString &sql);

signals:
    // Emitted before the connection closes, so that what was opened on it closes with it.
    void closing();

private:
    // A wait for another connection's write lock, one slice at a time
    // (`count` slices spent so far); false once the busy timeout has passed.
    bool spendLockWait(int count);

    // The server engine (serverengine.cpp).
    void openServer(const ConnectionText &ct, const QString &database, bool readOnly);
    void serverBegin();
    void serverCommit();
    void serverRollback();
    QSqlQuery serverExec(const QString &sql, const QVariantList &params);
    void serverExecOne(const QString &sql);
    bool serverTransactionOpen() const;
    // Ends a transaction on the server with a rollback, whatever it did.
    void serverRollbackQuietly();
    [[noreturn]] void throwServerError(const class QSqlError &error);
    // True while another session holds the database's write lock (saves).
    bool anotherWorkstationSaves();
    // The error of a statement on the server as the person is told it.
    // `inSave`: the statement belonged to a write transaction.
    DbError serverError(const class QSqlError &error, const QString &statement, bool inSave = false) const;

    void openMaster(const QString &folder);
    void openFile(const QString &file, bool readOnly);
    // True when the engine no longer has a transaction open on this connection.
    bool engineInAutocommit() const;
    // Counts this connection's commits from the engine's commit hook.
    void watchCommits();
    [[noreturn]] void fail(const QString &text, DbProblem problem = DbProblem::Other, const QString &key = QString());
    // Throws the replaced-file text when the file at m_file is no longer the
    // one opened (checked when a statement fails).
    void checkStillTheOpenedFile();
    [[noreturn]] void failReplaced();
    // Lets the engine write changed pages before the commit again.
    void releaseSpill();
    // Throws waitingText() while the connection waits (for another
    // connection's lock, for its file's check, for the server's answer).
    void refuseWhileWaiting() const;
    // Between two statements of a long run: turns as the program's RunTurn says.
    void turnInRun();

    // True while a call of the server session waits for the server.
    bool sessionWaits() const;
    // The engine's busy handler: spends a wait for another connection's lock.
    static int lockBusy(void *connection, int count);

    QString m_text;
    QString m_qtName;
    QString m_database;
    QString m_folder;
    QString m_file;
    const Dialect *m_dialect = &Dialect::embedded();
    ServerAddress m_address;    // where the open connection leads
    QStringList m_secrets;      // the server login, kept out of every message
    QPointer<QObject> m_session;   // the server session's driver (see serversession_p.h)
    QString m_serverDatabase;   // the database's name as the server spells it
    bool m_aborted = false;     // the server refused a statement of the open transaction
    bool m_open = false;
    bool m_inTransaction = false;
    quint64 m_commits = 0;
    ::sqlite3 *m_engine = nullptr;   // the engine's own connection of an open year database
    bool m_replaced = false;
    bool m_spillHeld = false;   // changed pages kept from the file until the commit
    quint64 m_fileDevice = 0;   // identity of the file opened, to notice a replaced file
    quint64 m_fileInode = 0;
    QHash<QString, QSqlQuery> m_prepared;
    QString m_firstError;   // the first error raised inside the open transaction
    DbProblem m_firstProblem = DbProblem::Other;   // and its cause
    int m_waiting = 0;      // waits in progress on this connection
    int m_lockTimeout = 0;  // how long a statement waits for another's lock (ms)
    QElapsedTimer m_lockWaited;   // since the statement waiting for a lock first met it
    int m_longRuns = 0;           // LongRun marks alive
    QElapsedTimer m_runSince;     // since the outermost one began
    qint64 m_lastTurn = 0;        // when the run last turned (ms into it)
};

} // namespace sqlsrv
