#pragma once
// A connection of the embedded server, configured by a connection text
// ("Provider=…;Initial Catalog=<database>;Data Source=<server>;…"). Opening
// never creates a missing database, and probes the file so that a file that
// is not a database fails at once, not at the first query. Errors are thrown
// as DbError and never carry the connection text (it holds the login).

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

    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_inTransaction; }
    // The names the modules call the transaction operations of Conn by.
    void BeginTrans() { beginTrans(); }
    void CommitTrans() { commitTrans(); }
    void RollbackTrans() { rollbackTrans(); }

    // Runs one statement with positional ("?") parameters; throws DbError.
    QSqlQuery exec(const QString &sql, const QVariantList &params = {});

    // The Qt connection (valid only while open; throws DbError when closed).
    QSqlDatabase database() const;

    static QString errorText(const class QSqlError &error);

signals:
    // Emitted before the connection closes, so that what was opened on it closes with it.
    void closing();

private:
    void openMaster(const QString &folder);
    void openFile(const QString &file, bool readOnly);

    QString m_text;
    QString m_qtName;
    QString m_database;
    QString m_folder;
    QString m_file;
    bool m_open = false;
    bool m_inTransaction = false;
};

} // namespace sqlsrv
