#pragma once
// A query's result held in memory with pending changes: the program reads a
// select, moves over its rows, edits, appends and deletes rows, and later
// writes all pending changes to the base table, inside whatever transaction
// the caller holds on the connection. Until the caller confirms the write
// (commitUpdates, after its commit) the changes stay pending, so a rolled-back
// save can be retried.

#include "dberror.h"
#include "sqlconnection.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace sqlsrv {

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class RowState { Unchanged, Inserted, Modified };

    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    void setConnection(SqlConnection *connection);
    SqlConnection *connection() const { return m_connection; }
    void setSql(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }
    // Positional ("?") parameter values for the next open or execute.
    void setParameters(const QVariantList &params) { m_params = params; }
    QVariantList parameters() const { return m_params; }

    // Runs the select and reads every row; throws DbError. Pending changes are dropped.
    void open();
    // Runs a statement that returns no rows; answers the rows affected; the dataset stays closed.
    int execute();
    void close();
    bool isOpen() const { return m_open; }

    // Fields.
    int fieldCount() const { return m_fields.size(); }
    QString fieldName(int index) const { return m_fields.value(index); }
    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &name) const;   // -1 when absent; case-insensitive
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Rows and the cursor (0-based; eof after the last row).
    int recordCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recNo() const { return m_cursor; }
    bool eof() const { return m_cursor >= m_rows.size(); }
    bool bof() const { return m_atBof; }
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int row);
    // Moves to the first row whose field equals the value (text comparison); false when none.
    bool locate(const QString &field, const QVariant &value);

    // Values of the current row; reading a missing field throws DbError.
    QVariant value(const QString &field) const;
    QVariant value(int row, int column) const;
    QString asString(const QString &field) const;
    double asFloat(const QString &field) const;
    qint64 asInteger(const QString &field) const;
    bool isNull(const QString &field) const;
    RowState rowState(int row) const;
    // The current row's field as it was read (before any change of it), and
    // whether its value now differs from that as the write decides it: the
    // fields applyUpdates() writes. An inserted row's fields count as read
    // null, changed once set.
    QVariant valueAsRead(const QString &field) const;
    bool isChanged(const QString &field) const;
    // Whether two values are the same as the write decides it: NULL only
    // equals NULL, a number equals the same number of another type.
    static bool sameValue(const QVariant &a, const QVariant &b);

    // Changes (the cursor row).
    void setValue(const QString &field, const QVariant &value);
    void setValue(int row, int column, const QVariant &value);
    // Adds an empty row at the end and makes it current; fields stay null until set.
    void append();
    // Removes the current row (a pending delete unless it was itself inserted).
    void deleteRow();

    // Where pending changes go. By default the table of a plain
    // "select … from <table> …" and that table's primary key (all read
    // columns when it has none).
    void setUpdateTable(const QString &table)
    {
        m_updateTable = table;
        dropStatements();
    }
    QString updateTable() const;
    void setKeyFields(const QStringList &fields)
    {
        m_keyFields = fields;
        dropStatements();
    }

    bool hasPendingChanges() const;
    int pendingCount() const;
    // Writes every pending change on the dataset's connection; throws DbError
    // (the caller's transaction then rolls back). The changes stay pending.
    void applyUpdates();
    // After the caller's commit: the written state becomes the read state.
    void commitUpdates();
    // Forgets every pending change and restores the rows as read.
    void cancelUpdates();

    // The write statements, prepared once per row shape (which columns a row
    // writes and how) and kept while the dataset stays on its connection.
    struct Statements;

signals:
    void closed();

private:
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;     // filled on first change of a read row
        QVector<bool> assigned;         // inserted rows: which fields were set
        RowState state = RowState::Unchanged;
    };
    SqlConnection *requireConnection() const;
    int requireField(const QString &field) const;
    void touch(Row &row, int column);
    // Forgets the prepared write statements (the connection or the target changed).
    void dropStatements();

    QPointer<SqlConnection> m_connection;
    QMetaObject::Connection m_closingLink;
    QString m_sql;
    QVariantList m_params;
    bool m_open = false;
    QStringList m_fields;
    QVector<Row> m_rows;
    QVector<Row> m_deleted;
    int m_cursor = 0;
    bool m_atBof = true;
    QString m_updateTable;
    QStringList m_keyFields;
    std::unique_ptr<Statements> m_statements;
};

} // namespace sqlsrv
