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

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

namespace sqlsrv {

class SqlConnection : public QObject {
    Q_OBJECT
public:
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

    static QString errorText(const class QSqlError &error);
    // The text the user is shown for an error of the engine: a recognised
    // cause (locked, disk full, damaged file) in Chinese, else the engine's text.
    static QString userText(const class QSqlError &error);

    // The engine's quick integrity check of the open file: empty when sound,
    // else what it found (in the engine's words). Throws DbError when the
    // check cannot run.
    QString integrityProblems();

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

    QString m_text;
    QString m_qtName;
    QString m_database;
    QString m_folder;
    QString m_file;
    bool m_open = false;
    bool m_inTransaction = false;
    quint64 m_commits = 0;
    QString m_firstError;   // the first error raised inside the open transaction
};

} // namespace sqlsrv
