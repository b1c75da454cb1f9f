#pragma once
// The records of a report: typed fields, rows held in memory, a cursor, and
// the append / edit / post cycle with a before-post handler that sees (and may
// change) every record just before it is stored, whether appended or edited.

#include "reporttemplate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class QSqlQuery;

namespace reporting {

class RecordSet {
public:
    enum class State { Browse, Append, Edit };
    enum class Change { Reset, Inserted, Updated };

    RecordSet() = default;
    explicit RecordSet(const QList<FieldDef> &fields) { setFields(fields); }

    // Replaces the fields and drops every record.
    void setFields(const QList<FieldDef> &fields);
    const QList<FieldDef> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;   // case-insensitive; -1 when absent

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    void clear();

    // Cursor. Moving posts a pending append or edit first.
    int currentRow() const { return m_current; }   // -1 when there is no record
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void next();
    void prior();
    void last();
    bool moveTo(int row);

    // Editing. A value set while browsing starts an edit of the current record.
    State state() const { return m_state; }
    void append();
    bool edit();
    bool post();
    void cancel();

    // The current record (the pending one while appending or editing).
    QVariant value(const QString &field) const;
    QVariant value(int fieldIndex) const;
    bool setValue(const QString &field, const QVariant &value);
    bool setValue(int fieldIndex, const QVariant &value);
    bool isNull(const QString &field) const { return value(field).isNull(); }
    QString asText(const QString &field) const;
    qlonglong asInteger(const QString &field) const;
    double asFloat(const QString &field) const;

    // Any stored record, without moving the cursor.
    QVariant valueAt(int row, int fieldIndex) const;
    QVariant valueAt(int row, const QString &field) const;

    // Appends the query's rows from its current position on, each posted (so
    // the before-post handler runs); a scrollable query is read from its first
    // row. Columns are matched to fields by name; a column without a field gets
    // a field of its own (only while the record set is empty). Answers the
    // number of records appended.
    int appendFromQuery(QSqlQuery &query);

    void setBeforePostHandler(std::function<void(RecordSet &)> handler) { m_beforePost = std::move(handler); }
    // Told of every change that reaches the stored records (used by the viewer).
    void setChangeListener(std::function<void(Change, int row)> listener) { m_listener = std::move(listener); }
    // While notifications are held, changes are reported once, as a reset, on release.
    void holdNotifications(bool hold);

private:
    void notify(Change change, int row);
    bool ensureFieldsFor(QSqlQuery &query, QList<int> &map);

    QList<FieldDef> m_fields;
    std::vector<QList<QVariant>> m_rows;
    QList<QVariant> m_buffer;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Browse;
    bool m_inBeforePost = false;
    int m_hold = 0;
    bool m_heldChange = false;
    std::function<void(RecordSet &)> m_beforePost;
    std::function<void(Change, int)> m_listener;
};

} // namespace reporting
