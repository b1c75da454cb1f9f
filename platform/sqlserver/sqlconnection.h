#pragma once
// A connection of the embedded server, configured by a connection text
// ("Provider=…;Initial Catalog=<database>;Data Source=<server>;…"). Opening
// never creates a missing database, and probes the file so that a file that
// is not a database fails at once, not at the first query. Errors are thrown
// as DbError and never carry the connection text (it holds the login).
//
// Write transactions start as BEGIN IMMEDIATE: a second workstation waiting to
// save waits (up to the busy timeout) at the start of its transaction instead
// of failing half-way when it first writes. Errors the user can act on (the
// database is locked by another workstation, the disk is full, the file is
// damaged) are told in Chinese; the first error of a transaction is the one
// reported, whatever a rollback after it says.

#include "dberror.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QVariantList>

#include <functional>

struct sqlite3;   // the engine's connection, kept by an open year database

namespace sqlsrv {

// What went wrong with a database, as far as a person can act on it.
enum class DbProblem {
    Other,           // anything else (a refused value, a statement of the program's own)
    Busy,            // locked by another workstation
    Full,            // the disk is full
    ReadOnly,        // the file or its folder may not be written
    Damaged,         // the file is damaged
    NotADatabase,    // the file is not a database
    CannotOpen,      // the file cannot be opened
    MissingObject,   // a table or column the program needs is missing
    DiskIo           // the disk failed to read or write
};

// Recognises the cause from the engine's result code (the embedded server's
// SQLite) and the driver's words; `engineCodes` false for other drivers (ODBC),
// whose native codes mean something else, so that only the words decide.
DbProblem classifyError(const class QSqlError &error, bool engineCodes = true);

// The sentence a person is shown for a database error of a recognised cause,
// in Chinese; `file` names the database's file when known (a full disk is
// told as every full-disk write is). For an error of no recognised cause the
// driver's own text. Whenever the sentence replaces the driver's text, the
// driver's text goes to the diagnostic log.
QString describeError(const class QSqlError &error, const QString &file = QString(), bool engineCodes = true);

// How a wait for another connection's lock is spent, a slice at a time:
// called with the database's name, how long the statement has waited so far
// and the slice to spend (milliseconds); it returns once the slice has passed.
// Installed by the program for its user-interface thread (a window that keeps
// painting and, once the wait lasts, says what it waits for); without one, or
// on another thread, the waiting thread sleeps.
using LockWait = std::function<void(const QString &database, qint64 waitedMs, int sliceMs)>;
void setLockWait(LockWait wait);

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
    bool waiting() const { return m_waiting > 0; }
    QString waitingText() const;

    explicit SqlConnection(QObject *parent = nullptr);
    ~SqlConnection() override;

    void setConnectionText(const QString &text);
    QString connectionText() const { return m_text; }

    // Opens the connection (closing it first when open); throws DbError.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // The database and the folder it lives in, once open.
    QString databaseName() const { return m_database; }
    QString dataFolder() const { return m_folder; }
    QString databaseFilePath() const { return m_file; }

    // How long a statement waits for another workstation's lock before it
    // fails (milliseconds; applies to connections opened afterwards).
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();

    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_inTransaction; }
    // The commits that changed the database through this object since it was
    // made (explicit ones and statements outside a transaction alike). Each
    // waits for the disk, so a user action should cost one.
    quint64 commitCount() const { return m_commits; }
    // The names the modules call the transaction operations of Conn by.
    void BeginTrans() { beginTrans(); }
    void CommitTrans() { commitTrans(); }
    void RollbackTrans() { rollbackTrans(); }

    // Runs one statement with positional ("?") parameters; throws DbError.
    QSqlQuery exec(const QString &sql, const QVariantList &params = {});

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
    // check cannot run.
    QString integrityProblems();

    // A statement prepared once and kept while the connection stays open, for
    // the reads and writes a calculation repeats for every figure; throws
    // DbError when it cannot be prepared, and with exec()'s refusal once the
    // file has been replaced or the engine has ended the transaction. The
    // caller runs it inside a transaction when it writes.
    QSqlQuery &prepared(const QString &sql);

signals:
    // Emitted before the connection closes, so that what was opened on it closes with it.
    void closing();

private:
    void openMaster(const QString &folder);
    void openFile(const QString &file, bool readOnly);
    // True when the engine no longer has a transaction open on this connection.
    bool engineInAutocommit() const;
    // Counts this connection's commits from the engine's commit hook.
    void watchCommits();
    [[noreturn]] void fail(const QString &text);
    // Throws the replaced-file text when the file at m_file is no longer the
    // one opened (checked when a statement fails).
    void checkStillTheOpenedFile();
    [[noreturn]] void failReplaced();
    // Lets the engine write changed pages before the commit again.
    void releaseSpill();
    // Throws waitingText() while the connection waits.
    void refuseWhileWaiting() const;
    // The engine's busy handler: spends a wait for another connection's lock.
    static int lockBusy(void *connection, int count);

    QString m_text;
    QString m_qtName;
    QString m_database;
    QString m_folder;
    QString m_file;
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
    int m_waiting = 0;      // waits in progress on this connection
    int m_lockTimeout = 0;  // how long a statement waits for another's lock (ms)
    QElapsedTimer m_lockWaited;   // since the statement waiting for a lock first met it
};

} // namespace sqlsrv
