/*
 * Holds a query's result in memory as rows, with a cursor for reading and changing values, and
 * writes the pending changes back to one table. open copies every row of m_sql. setValue, append
 * and deleteRow mark rows Modified or Inserted, or move them to m_deleted with their values as
 * read. applyUpdates turns those marks into delete, update and insert statements on the table
 * updateTable gives, running them through a Statements object cached per row shape. commitUpdates
 * then makes the current values the as-read ones, and cancelUpdates puts the read values back. A
 * closing connection closes the dataset through its closing signal, and closing drops rows,
 * pending changes and statements.
 */
#include "dataset.h"

#include "sqlconnection.h"

#include <QHash>
#include <functional>
#include <QRegularExpression>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <cmath>
#include <sqlite3.h>

namespace sqlsrv {

// How pending changes reach the engine: one statement per row shape,
// prepared the first time the shape occurs and kept while the dataset stays
// on its connection. Two kinds, chosen once per connection: where the Qt
// driver hands out the embedded engine's own connection the statements run
// on it directly (the driver's bookkeeping costs more than a small write
// itself), elsewhere (a server) through the connection's prepared queries.
struct Dataset::Statements {
    // Destroyed through m_statements, so each kind's own cleanup, such as finalizing engine
    // statements, runs here.
    virtual ~Statements() = default;
    // Makes `shape`'s statement current, its text built by `sql` the first time.
    virtual void use(const QByteArray &shape, const std::function<QString()> &sql) = 0;
    // Binds the next parameter in order; both kinds restart the count at each use and after each
    // run.
    virtual void bind(const QVariant &value) = 0;
    // Runs the current statement with the values bound: the rows it changed,
    // and in `returned` the first column of its first row (a "returning" key).
    virtual int run(QVariant *returned) = 0;
    // applyUpdates compares this with the current engine or connection and rebuilds the statements
    // when they differ.
    const void *handle = nullptr;   // what the statements belong to
};

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset() = default;

void Dataset::dropStatements()
{
    // Destroying engine statements finalizes them, which has to happen before the connection they
    // were prepared on goes away.
    m_statements.reset();
}

void Dataset::setConnection(SqlConnection *connection)
{
    // Setting the same connection again keeps the open rows and the cached statements.
    if (m_connection == connection)
        return;
    if (m_open)
        close();
    // Without this the old connection's closing signal would still close this dataset.
    QObject::disconnect(m_closingLink);
    dropStatements();
    m_connection = connection;
    if (connection)
        m_closingLink = QObject::connect(connection, &SqlConnection::closing, this, &Dataset::close);
}

SqlConnection *Dataset::requireConnection() const
{
    if (!m_connection)
        throw DbError(QStringLiteral("数据集没有连接"));
    return m_connection;
}

void Dataset::open()
{
    SqlConnection *c = requireConnection();
    // Any earlier rows and unapplied changes are discarded before the new read.
    close();
    QSqlQuery q = c->exec(m_sql, m_params);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    m_fields.clear();
    for (int i = 0; i < n; ++i)
        m_fields << rec.fieldName(i);
    // Every row is copied, so after finish the query holds nothing and all reads and cursor moves
    // work on m_rows.
    while (q.next()) {
        Row row;
        row.values.resize(n);
        for (int i = 0; i < n; ++i)
            row.values[i] = q.value(i);
        m_rows.append(std::move(row));
    }
    q.finish();
    m_open = true;
    m_cursor = 0;
    m_atBof = true;
}

// Runs m_sql for its effect only and returns the driver's count of affected rows, which Qt gives
// as -1 when unknown. The dataset is closed first, so its rows and pending changes are lost.
int Dataset::execute()
{
    SqlConnection *c = requireConnection();
    close();
    QSqlQuery q = c->exec(m_sql, m_params);
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

void Dataset::close()
{
    dropStatements();
    const bool wasOpen = m_open;
    m_open = false;
    m_fields.clear();
    m_rows.clear();
    m_deleted.clear();
    m_cursor = 0;
    m_atBof = true;
    // closed is emitted only on a real change from open to closed, so the close calls inside open,
    // execute and setConnection stay silent.
    if (wasOpen)
        emit closed();
}

// Matches case-insensitively; with duplicate names the first column wins, and a missing name gives
// -1.
int Dataset::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Dataset::requireField(const QString &field) const
{
    const int i = fieldIndex(field);
    if (i >= 0)
        return i;
    // Read whole ("select * from <table>"), the table itself lacks the
    // column: the year database does not match the program, which no entry
    // of the person's can mend. Said as such, naming the table, so that the
    // form that reads it refuses to open rather than leave a field empty.
    static const QRegularExpression whole(QStringLiteral(R"(^\s*select\s+\*\s+from\s)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString table = updateTable();
    if (!table.isEmpty() && whole.match(m_sql).hasMatch())
        throw unfitTable(table, field);
    throw DbError(QStringLiteral("数据集中没有字段“%1”").arg(field));
}

void Dataset::first()
{
    m_cursor = 0;
    m_atBof = true;
}

// An empty dataset leaves the cursor at 0 and marks it at the beginning.
void Dataset::last()
{
    m_cursor = m_rows.isEmpty() ? 0 : m_rows.size() - 1;
    m_atBof = m_rows.isEmpty();
}

// The cursor stops at m_rows.size(), one past the last row, which is the position value refuses.
void Dataset::next()
{
    if (m_cursor < m_rows.size())
        ++m_cursor;
    m_atBof = false;
}

// At row 0 the cursor stays put and is only marked as at the beginning.
void Dataset::prior()
{
    if (m_cursor > 0) {
        --m_cursor;
        m_atBof = false;
    } else {
        m_atBof = true;
    }
}

// An index out of range leaves the cursor where it was.
bool Dataset::moveTo(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    m_cursor = row;
    m_atBof = false;
    return true;
}

// Compares as text, so an integer 12 in the row matches the value "12". When nothing matches, the
// cursor does not move.
bool Dataset::locate(const QString &field, const QVariant &value)
{
    const int col = requireField(field);
    const QString wanted = value.toString();
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].values[col].toString() == wanted) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

QVariant Dataset::value(const QString &field) const
{
    const int col = requireField(field);
    if (eof())
        throw DbError(QStringLiteral("数据集已到末尾，无当前记录"));
    return m_rows[m_cursor].values[col];
}

// Out of range gives an invalid QVariant instead of throwing, unlike value(field).
QVariant Dataset::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size())
        return QVariant();
    return m_rows[row].values[column];
}

QString Dataset::asString(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double) {
        // Whole amounts read as "12", not "12.0"; others at full precision.
        return QString::number(v.toDouble(), 'g', 15);
    }
    return v.toString();
}

// A null value or a blank text reads as 0, for example " " gives 0.0, while a non-numeric text
// such as "abc" throws.
double Dataset::asFloat(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return 0.0;
        throw DbError(QStringLiteral("“%1”不是有效的数值").arg(t));
    }
    return d;
}

// An integer is tried first, then a double truncated toward zero, so the text "3.7" gives 3 and
// "-2.5" gives -2; null or blank gives 0.
qint64 Dataset::asInteger(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok)
        return i;
    const double d = v.toDouble(&ok);
    if (ok)
        return qint64(std::trunc(d));
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return 0;
    throw DbError(QStringLiteral("“%1”不是有效的整数").arg(t));
}

bool Dataset::isNull(const QString &field) const
{
    return value(field).isNull();
}

Dataset::RowState Dataset::rowState(int row) const
{
    // Indices out of range report Unchanged.
    return (row >= 0 && row < m_rows.size()) ? m_rows[row].state : RowState::Unchanged;
}

// The first change to an unchanged row saves all its values as read. applyUpdates needs them to
// compare columns and to find the row by its key. Later changes keep that first copy. An inserted
// row only records which columns were set, so the insert lists just those.
void Dataset::touch(Row &row, int column)
{
    if (row.state == RowState::Unchanged) {
        row.original = row.values;
        row.state = RowState::Modified;
    } else if (row.state == RowState::Inserted) {
        row.assigned[column] = true;
    }
}

void Dataset::setValue(const QString &field, const QVariant &value)
{
    if (eof())
        throw DbError(QStringLiteral("数据集已到末尾，无当前记录"));
    setValue(m_cursor, requireField(field), value);
}

void Dataset::setValue(int row, int column, const QVariant &value)
{
    if (!m_open)
        throw DbError(QStringLiteral("数据集未打开"));
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size())
        throw DbError(QStringLiteral("记录或字段超出范围"));
    Row &r = m_rows[row];
    // Marking happens before the write, so original holds the values from before this change.
    touch(r, column);
    r.values[column] = value;
}

// The new row has all columns null and none assigned; it reaches the table only through
// applyUpdates.
void Dataset::append()
{
    if (!m_open)
        throw DbError(QStringLiteral("数据集未打开"));
    Row row;
    row.values.resize(m_fields.size());
    row.assigned.fill(false, m_fields.size());
    row.state = RowState::Inserted;
    m_rows.append(std::move(row));
    m_cursor = m_rows.size() - 1;
    m_atBof = false;
}

void Dataset::deleteRow()
{
    if (eof())
        throw DbError(QStringLiteral("数据集已到末尾，无当前记录"));
    // An inserted row was never in the table, so it is simply dropped. Other rows go to m_deleted
    // with their values as read (a modified row keeps its first original), so the delete finds
    // them by key.
    Row row = m_rows.takeAt(m_cursor);
    if (row.state != RowState::Inserted) {
        if (row.state == RowState::Unchanged)
            row.original = row.values;
        m_deleted.append(std::move(row));
    }
    if (m_cursor > m_rows.size())
        m_cursor = m_rows.size();
}

// An explicit m_updateTable wins. Otherwise the table is taken from a single-table select: "select
// a, b from T x where c = 1" gives T, while a comma list of tables after from does not match and
// gives an empty name.
QString Dataset::updateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*select\s.+?\sfrom\s+([A-Za-z_][A-Za-z0-9_]*)(\s+(as\s+)?[A-Za-z_]\w*)?\s*(where\b.*|order\b.*|limit\b.*)?;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(m_sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool Dataset::hasPendingChanges() const
{
    return pendingCount() > 0;
}

// Counts deleted rows plus every row not Unchanged; a modified row whose values were set back
// still counts, though applyUpdates writes nothing for it.
int Dataset::pendingCount() const
{
    int n = m_deleted.size();
    for (const Row &r : m_rows)
        if (r.state != RowState::Unchanged)
            ++n;
    return n;
}

// Two nulls are equal and null never equals a non-null value; otherwise the values must be equal
// both as variants and as text.
bool Dataset::sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    return a == b && a.toString() == b.toString();
}

// A modified row gives its saved original, an inserted row an invalid value because it has no
// stored form yet, and an unchanged row its current value.
QVariant Dataset::valueAsRead(const QString &field) const
{
    const int col = requireField(field);
    if (eof())
        throw DbError(QStringLiteral("数据集已到末尾，无当前记录"));
    const Row &r = m_rows[m_cursor];
    if (r.state == RowState::Modified)
        return r.original.value(col);
    return r.state == RowState::Inserted ? QVariant() : r.values[col];
}

bool Dataset::isChanged(const QString &field) const
{
    const int col = requireField(field);
    if (eof())
        throw DbError(QStringLiteral("数据集已到末尾，无当前记录"));
    const Row &r = m_rows[m_cursor];
    switch (r.state) {
    case RowState::Modified: return !sameValue(r.values[col], r.original.value(col));
    // For an inserted row, a column counts as changed once setValue has been called on it,
    // whatever the value.
    case RowState::Inserted: return r.assigned.value(col);
    case RowState::Unchanged: return false;
    }
    return false;
}

namespace {

// Counts as null not only what QVariant reports as null, but also a variant holding a null string,
// byte array, date, time or UUID. Such values are stored as SQL NULL.
bool isNullValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString: return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDateTime: return static_cast<const QDateTime *>(value.constData())->isNull();
    case QMetaType::QDate: return static_cast<const QDate *>(value.constData())->isNull();
    case QMetaType::QTime: return static_cast<const QTime *>(value.constData())->isNull();
    case QMetaType::QUuid: return static_cast<const QUuid *>(value.constData())->isNull();
    default: return false;
    }
}

// A value in the form it is stored in, the same on both engines (as the
// embedded engine's Qt driver binds it): null, an integer (a truth value as
// 1 or 0), a double, bytes, or a text (dates and times as ISO text).
QVariant storedForm(const QVariant &value)
{
    if (isNullValue(value))
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QByteArray:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::QString:
        return value;
    case QMetaType::Bool:
        // true is stored as 1 and false as 0.
        return QVariant(value.toInt());
    case QMetaType::UInt:
        // Widened so that unsigned values above the int range keep their size.
        return QVariant(value.toLongLong());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    default:
        return value.toString();
    }
}

// The statements run straight on the embedded engine.
class EngineStatements final : public sqlsrv::Dataset::Statements {
public:
    // handle is the engine connection, so a different engine pointer makes applyUpdates build new
    // statements.
    EngineStatements(SqlConnection &conn, sqlite3 *db) : m_conn(conn), m_db(db) { handle = db; }
    ~EngineStatements() override
    {
        for (sqlite3_stmt *s : std::as_const(m_byShape))
            sqlite3_finalize(s);
    }
    void use(const QByteArray &shape, const std::function<QString()> &sql) override
    {
        // The slot is a reference into the hash; on a failed prepare it is removed, so a later use
        // of the shape tries again instead of finding a null statement.
        sqlite3_stmt *&slot = m_byShape[shape];
        if (!slot) {
            const QString text = sql();
            // The length is in bytes: a text of 10 characters is passed as 20.
            const int rc = sqlite3_prepare16_v2(m_db, text.utf16(), int(text.size() * sizeof(QChar)), &slot, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(slot);
                slot = nullptr;
                m_byShape.remove(shape);
                fail(rc);
            }
        }
        m_current = slot;
        m_bound = 0;
    }
    void bind(const QVariant &value) override
    {
        // The engine numbers parameters from 1, so the first bind after use gets index 1.
        const int i = ++m_bound;
        const QVariant v = storedForm(value);
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(m_current, i);
            break;
        case QMetaType::QByteArray: {
            const QByteArray ba = v.toByteArray();
            rc = sqlite3_bind_blob(m_current, i, ba.constData(), int(ba.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Int:
            rc = sqlite3_bind_int(m_current, i, v.toInt());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_current, i, v.toDouble());
            break;
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(m_current, i, v.toLongLong());
            break;
        default: {
            // A text the caller's row holds outlives the step; one made here does not.
            const bool held = value.typeId() == QMetaType::QString;
            const QString *t = static_cast<const QString *>(held ? value.constData() : v.constData());
            rc = sqlite3_bind_text16(m_current, i, t->utf16(), int(t->size() * sizeof(QChar)),
                                     held ? SQLITE_STATIC : SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }
    // On an engine error the statement is reset and its bindings cleared before throwing, so the
    // cached statement stays reusable.
    int run(QVariant *returned) override
    {
        const int rc = sqlite3_step(m_current);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            sqlite3_reset(m_current);
            sqlite3_clear_bindings(m_current);
            fail(rc);
        }
        // The key is read before the reset below, which would discard the row: an integer comes
        // back as qint64, anything else as text, and no row or a NULL as an invalid value.
        if (returned) {
            if (rc != SQLITE_ROW || sqlite3_column_type(m_current, 0) == SQLITE_NULL)
                *returned = QVariant();
            else if (sqlite3_column_type(m_current, 0) == SQLITE_INTEGER)
                *returned = QVariant(qint64(sqlite3_column_int64(m_current, 0)));
            else
                *returned = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_text16(m_current, 0)));
        }
        // Read before the reset; it counts the rows the statement just run changed on this engine
        // connection.
        const int affected = sqlite3_changes(m_db);
        sqlite3_reset(m_current);
        // Clearing the bindings drops the pointers into the caller's row texts that were bound
        // without a copy.
        sqlite3_clear_bindings(m_current);
        m_bound = 0;
        return affected;
    }

private:
    // The engine's message and numeric code go through the connection's throwError, which this
    // kind relies on to throw.
    [[noreturn]] void fail(int code)
    {
        const QString text = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(m_db)));
        m_conn.throwError(QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)));
    }

    SqlConnection &m_conn;
    sqlite3 *m_db;
    QHash<QByteArray, sqlite3_stmt *> m_byShape;
    sqlite3_stmt *m_current = nullptr;
    int m_bound = 0;
};

// The statements run as the connection's prepared queries (a server).
class QueryStatements final : public sqlsrv::Dataset::Statements {
public:
    explicit QueryStatements(SqlConnection &conn) : m_conn(conn) { handle = &conn; }
    // Only the statement text is cached per shape; the query object comes from the connection's
    // prepared on each use.
    void use(const QByteArray &shape, const std::function<QString()> &sql) override
    {
        auto it = m_textByShape.find(shape);
        if (it == m_textByShape.end())
            it = m_textByShape.insert(shape, sql());
        m_current = &m_conn.prepared(*it);
        m_bound = 0;
    }
    // Qt numbers positional parameters from 0, hence the post-increment.
    void bind(const QVariant &value) override { m_current->bindValue(m_bound++, storedForm(value)); }
    int run(QVariant *returned) override
    {
        // Reset before exec, so binding after a failed run starts again at 0.
        m_bound = 0;
        if (!m_current->exec())
            m_conn.throwError(m_current->lastError());
        if (returned) {
            *returned = m_current->next() ? m_current->value(0) : QVariant();
            // An integer key reads as the embedded engine gives it.
            if (returned->typeId() == QMetaType::Int || returned->typeId() == QMetaType::ULongLong)
                *returned = QVariant(returned->toLongLong());
        }
        const int affected = m_current->numRowsAffected();
        // Releases the result so the same prepared query can run again for the next row.
        m_current->finish();
        return affected;
    }

private:
    SqlConnection &m_conn;
    QHash<QByteArray, QString> m_textByShape;
    QSqlQuery *m_current = nullptr;
    int m_bound = 0;
};

} // namespace

// Deletes run first, then updates and inserts in row order. Each delete and update must hit
// exactly one row or the call throws, and statements already run stay run. Row states are not
// reset here; commitUpdates or cancelUpdates does that afterwards.
void Dataset::applyUpdates()
{
    if (!hasPendingChanges())
        return;
    SqlConnection *c = requireConnection();
    const QString table = updateTable();
    if (table.isEmpty())
        throw DbError(QStringLiteral("无法确定要更新的表：查询不是单表查询，请指定更新表"));
    const Dialect &dialect = c->dialect();
    const QList<ColumnInfo> tableCols = dialect.columns(*c, table);
    if (tableCols.isEmpty())
        throw DbError(QStringLiteral("表“%1”不存在").arg(table));
    // Primary key columns are ordered by their position in the key.
    QStringList pk;
    {
        QList<QPair<int, QString>> ordered;
        for (const ColumnInfo &col : tableCols)
            if (col.primaryKey > 0)
                ordered.append({col.primaryKey, col.name});
        std::sort(ordered.begin(), ordered.end());
        for (const auto &p : std::as_const(ordered))
            pk << p.second;
    }

    // Dataset column -> the table's column (only fields that belong to the
    // table are compared, and of those only the ones the table does not
    // compute itself are written).
    const int n = m_fields.size();
    QVector<const ColumnInfo *> column(n, nullptr);
    QVector<bool> writable(n, false);
    for (int i = 0; i < n; ++i)
        for (const ColumnInfo &tc : tableCols)
            if (tc.name.compare(m_fields[i], Qt::CaseInsensitive) == 0) {
                // A field without a table column, such as a computed expression, keeps a null
                // pointer and is neither compared, written nor used as a key.
                column[i] = &tc;
                writable[i] = !tc.generated;
            }
    auto quoted = [&](int i) { return dialect.quoteIdentifier(column[i]->name); };

    QVector<int> keyCols;
    // Explicit key fields override the primary key, and each must be a result field belonging to
    // the table.
    const QStringList keys = !m_keyFields.isEmpty() ? m_keyFields : pk;
    for (const QString &k : keys) {
        const int i = fieldIndex(k);
        if (i < 0 || !column[i])
            throw DbError(QStringLiteral("更新表“%1”所需的键字段“%2”不在查询结果中").arg(table, k));
        keyCols << i;
    }
    // With no key at all, every table column in the result acts as the key, so identical rows make
    // an update hit several rows and throw.
    if (keyCols.isEmpty())
        for (int i = 0; i < n; ++i)
            if (column[i])
                keyCols << i;
    // A key of one integer column the table fills in itself is read back
    // from the insert, so the row can be changed later.
    int generatedKey = -1;
    if (pk.size() == 1) {
        const int k = fieldIndex(pk.first());
        if (k >= 0 && column[k])
            generatedKey = k;
    }

    // The connection decides once how the statements run: on the engine
    // itself where the driver hands it out, else as prepared queries.
    void *engine = nullptr;
    {
        // Qt's SQLite driver hands out its engine connection under the type name "sqlite3*".
        const QVariant h = c->database().driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            engine = *static_cast<sqlite3 *const *>(h.data());
    }
    const void *owner = engine ? engine : static_cast<const void *>(c);
    // Rebuilt when the connection or its engine changes, for example after a reopen gives a new
    // engine pointer.
    if (!m_statements || m_statements->handle != owner) {
        if (engine)
            m_statements = std::make_unique<EngineStatements>(*c, static_cast<sqlite3 *>(engine));
        else
            m_statements = std::make_unique<QueryStatements>(*c);
    }
    Statements &st = *m_statements;

    auto whereText = [&] {
        QStringList parts;
        for (int k : keyCols)
            parts << dialect.nullSafeEquals(quoted(k), column[k]->notNull || column[k]->primaryKey > 0);
        return parts.join(QStringLiteral(" and "));
    };
    auto bindKey = [&](const Row &row) {
        for (int k : keyCols)
            st.bind(row.original.value(k));
    };
    auto checkOne = [&](int affected) {
        if (affected == 0)
            throw DbError(QStringLiteral("找不到要更新的行：数据可能已被修改或删除"));
        if (affected > 1)
            throw DbError(QStringLiteral("键列信息不足：一次更新影响了 %1 行").arg(affected));
    };
    const QString target = dialect.quoteIdentifier(table);
    // The first character gives the kind of statement, then one character per column: with three
    // columns, an update changing only the second column has the shape "u010".
    QByteArray shape(1 + n, '0');

    if (!m_deleted.isEmpty()) {
        shape.fill('0');
        shape[0] = 'd';
        st.use(shape, [&] { return QStringLiteral("delete from %1 where %2").arg(target, whereText()); });
        for (const Row &row : std::as_const(m_deleted)) {
            bindKey(row);
            checkOne(st.run(nullptr));
        }
    }
    for (Row &row : m_rows) {
        if (row.state == RowState::Modified) {
            shape[0] = 'u';
            bool any = false;
            for (int i = 0; i < n; ++i) {
                // Only writable columns whose value differs from the as-read one are set; a row
                // with none is skipped.
                const bool set = writable[i] && !sameValue(row.values[i], row.original[i]);
                shape[1 + i] = set ? '1' : '0';
                any = any || set;
            }
            if (!any)
                continue;
            // The text is built only the first time this shape occurs; the lambda reads the shape
            // as it is now.
            st.use(shape, [&] {
                QStringList sets;
                for (int i = 0; i < n; ++i)
                    if (shape[1 + i] == '1')
                        sets << quoted(i) + QStringLiteral("=?");
                return QStringLiteral("update %1 set %2 where %3").arg(target, sets.join(QLatin1Char(',')), whereText());
            });
            // Values are bound in the same order the text lists them: set columns, then the key.
            for (int i = 0; i < n; ++i)
                if (shape[1 + i] == '1')
                    st.bind(row.values[i]);
            bindKey(row);
            checkOne(st.run(nullptr));
        } else if (row.state == RowState::Inserted) {
            shape[0] = 'i';
            for (int i = 0; i < n; ++i)
                shape[1 + i] = (writable[i] && row.assigned[i]) ? '1' : '0';
            // The key is read back only when the caller did not set it.
            const bool readKeyBack = generatedKey >= 0 && !row.assigned[generatedKey];
            st.use(shape, [&] {
                QStringList cols;
                QStringList marks;
                for (int i = 0; i < n; ++i)
                    if (shape[1 + i] == '1') {
                        cols << quoted(i);
                        marks << QStringLiteral("?");
                    }
                QString text = cols.isEmpty()
                    ? QStringLiteral("insert into %1 default values").arg(target)
                    : QStringLiteral("insert into %1 (%2) values (%3)").arg(target, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
                if (readKeyBack)
                    text += QStringLiteral(" returning ") + quoted(generatedKey);
                return text;
            });
            for (int i = 0; i < n; ++i)
                if (shape[1 + i] == '1')
                    st.bind(row.values[i]);
            QVariant key;
            // Unlike updates and deletes, the count of inserted rows is not checked.
            st.run(readKeyBack ? &key : nullptr);
            // Storing the key lets a later change of this row find it after commitUpdates.
            if (readKeyBack)
                row.values[generatedKey] = key;
        }
    }
}

void Dataset::commitUpdates()
{
    // Called after applyUpdates succeeds: current values become the as-read ones and deleted rows
    // are forgotten.
    for (Row &row : m_rows) {
        row.state = RowState::Unchanged;
        row.original.clear();
        row.assigned.clear();
    }
    m_deleted.clear();
}

void Dataset::cancelUpdates()
{
    // Inserted rows are dropped, and modified rows get their read values back.
    QVector<Row> kept;
    for (Row &row : m_rows) {
        if (row.state == RowState::Inserted)
            continue;
        if (row.state == RowState::Modified)
            row.values = row.original;
        row.state = RowState::Unchanged;
        row.original.clear();
        kept.append(std::move(row));
    }
    // Deleted rows come back with their read values, appended after the remaining rows rather than
    // at their old places.
    for (Row &row : m_deleted) {
        row.values = row.original;
        row.state = RowState::Unchanged;
        row.original.clear();
        kept.append(std::move(row));
    }
    m_rows = std::move(kept);
    m_deleted.clear();
    // The cursor is kept, but no further than one past the last row, since rows may have been
    // dropped.
    m_cursor = qMin(m_cursor, m_rows.size());
}

} // namespace sqlsrv
