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

struct Dataset::Statements {
    sqlite3 *db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> byShape;
    ~Statements()
    {
        for (sqlite3_stmt *s : std::as_const(byShape))
            sqlite3_finalize(s);
    }
};

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset() = default;

void Dataset::dropStatements()
{
    m_statements.reset();
}

void Dataset::setConnection(SqlConnection *connection)
{
    if (m_connection == connection)
        return;
    if (m_open)
        close();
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
    close();
    QSqlQuery q = c->exec(m_sql, m_params);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    m_fields.clear();
    for (int i = 0; i < n; ++i)
        m_fields << rec.fieldName(i);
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
    if (wasOpen)
        emit closed();
}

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
    if (i < 0)
        throw DbError(QStringLiteral("数据集中没有字段“%1”").arg(field));
    return i;
}

void Dataset::first()
{
    m_cursor = 0;
    m_atBof = true;
}

void Dataset::last()
{
    m_cursor = m_rows.isEmpty() ? 0 : m_rows.size() - 1;
    m_atBof = m_rows.isEmpty();
}

void Dataset::next()
{
    if (m_cursor < m_rows.size())
        ++m_cursor;
    m_atBof = false;
}

void Dataset::prior()
{
    if (m_cursor > 0) {
        --m_cursor;
        m_atBof = false;
    } else {
        m_atBof = true;
    }
}

bool Dataset::moveTo(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    m_cursor = row;
    m_atBof = false;
    return true;
}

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
    return (row >= 0 && row < m_rows.size()) ? m_rows[row].state : RowState::Unchanged;
}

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
    touch(r, column);
    r.values[column] = value;
}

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
    Row row = m_rows.takeAt(m_cursor);
    if (row.state != RowState::Inserted) {
        if (row.state == RowState::Unchanged)
            row.original = row.values;
        m_deleted.append(std::move(row));
    }
    if (m_cursor > m_rows.size())
        m_cursor = m_rows.size();
}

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

int Dataset::pendingCount() const
{
    int n = m_deleted.size();
    for (const Row &r : m_rows)
        if (r.state != RowState::Unchanged)
            ++n;
    return n;
}

QStringList Dataset::tableColumns(const QString &table, QStringList *primaryKey) const
{
    QSqlQuery q = m_connection->exec(QStringLiteral("pragma table_info(\"%1\")").arg(QString(table).replace(QLatin1Char('"'), QLatin1String("\"\""))));
    QStringList cols;
    QList<QPair<int, QString>> pk;
    while (q.next()) {
        cols << q.value(1).toString();
        if (q.value(5).toInt() > 0)
            pk.append({q.value(5).toInt(), q.value(1).toString()});
    }
    std::sort(pk.begin(), pk.end());
    if (primaryKey)
        for (const auto &p : pk)
            *primaryKey << p.second;
    return cols;
}

namespace {
QString quoteName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    return a == b && a.toString() == b.toString();
}
} // namespace

void Dataset::applyUpdates()
{
    if (!hasPendingChanges())
        return;
    SqlConnection *c = requireConnection();
    const QString table = updateTable();
    if (table.isEmpty())
        throw DbError(QStringLiteral("无法确定要更新的表：查询不是单表查询，请指定更新表"));
    QStringList pk;
    const QStringList tableCols = tableColumns(table, &pk);
    if (tableCols.isEmpty())
        throw DbError(QStringLiteral("表“%1”不存在").arg(table));

    // Dataset column -> table column name (only fields that belong to the table are written).
    QVector<QString> colName(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        for (const QString &tc : tableCols)
            if (tc.compare(m_fields[i], Qt::CaseInsensitive) == 0)
                colName[i] = tc;

    QVector<int> keyCols;
    const QStringList keys = !m_keyFields.isEmpty() ? m_keyFields : pk;
    for (const QString &k : keys) {
        const int i = fieldIndex(k);
        if (i < 0 || colName[i].isEmpty())
            throw DbError(QStringLiteral("更新表“%1”所需的键字段“%2”不在查询结果中").arg(table, k));
        keyCols << i;
    }
    if (keyCols.isEmpty())
        for (int i = 0; i < m_fields.size(); ++i)
            if (!colName[i].isEmpty())
                keyCols << i;

    // The engine's own statements, one per row shape, bound and stepped as
    // the Qt driver would bind the same values: the text of each statement
    // is built only the first time its shape occurs.
    sqlite3 *db = nullptr;
    {
        const QVariant h = c->database().driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            db = *static_cast<sqlite3 *const *>(h.data());
    }
    if (!db)
        throw DbError(QStringLiteral("连接未打开"));
    if (!m_statements || m_statements->db != db) {
        m_statements = std::make_unique<Statements>();
        m_statements->db = db;
    }
    auto engineError = [&](int code) {
        const QString text = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(db)));
        c->throwError(QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)));
    };
    auto statement = [&](const QByteArray &shape, const std::function<QString()> &sql) -> sqlite3_stmt * {
        sqlite3_stmt *&slot = m_statements->byShape[shape];
        if (!slot) {
            const QString text = sql();
            const int rc = sqlite3_prepare16_v2(db, text.utf16(), int(text.size() * sizeof(QChar)), &slot, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(slot);
                slot = nullptr;
                m_statements->byShape.remove(shape);
                engineError(rc);
            }
        }
        return slot;
    };
    int bound = 0;
    auto bind = [&](sqlite3_stmt *stmt, const QVariant &value) {
        const int i = ++bound;
        int rc = SQLITE_OK;
        bool isNull = !value.isValid() || value.isNull();
        if (!isNull) {
            switch (value.typeId()) {
            case QMetaType::QString: isNull = static_cast<const QString *>(value.constData())->isNull(); break;
            case QMetaType::QByteArray: isNull = static_cast<const QByteArray *>(value.constData())->isNull(); break;
            case QMetaType::QDateTime: isNull = static_cast<const QDateTime *>(value.constData())->isNull(); break;
            case QMetaType::QDate: isNull = static_cast<const QDate *>(value.constData())->isNull(); break;
            case QMetaType::QTime: isNull = static_cast<const QTime *>(value.constData())->isNull(); break;
            case QMetaType::QUuid: isNull = static_cast<const QUuid *>(value.constData())->isNull(); break;
            default: break;
            }
        }
        if (isNull) {
            rc = sqlite3_bind_null(stmt, i);
        } else {
            switch (value.typeId()) {
            case QMetaType::QByteArray: {
                const QByteArray ba = value.toByteArray();
                rc = sqlite3_bind_blob(stmt, i, ba.constData(), int(ba.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Int:
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt, i, value.toInt());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt, i, value.toDouble());
                break;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(stmt, i, value.toLongLong());
                break;
            case QMetaType::QDateTime: {
                const QString t = value.toDateTime().toString(Qt::ISODateWithMs);
                rc = sqlite3_bind_text16(stmt, i, t.utf16(), int(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QTime: {
                const QString t = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
                rc = sqlite3_bind_text16(stmt, i, t.utf16(), int(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QString: {
                // The value outlives the step: the row holds it.
                const QString *t = static_cast<const QString *>(value.constData());
                rc = sqlite3_bind_text16(stmt, i, t->utf16(), int(t->size() * sizeof(QChar)), SQLITE_STATIC);
                break;
            }
            default: {
                const QString t = value.toString();
                rc = sqlite3_bind_text16(stmt, i, t.utf16(), int(t.size() * sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            engineError(rc);
    };
    auto step = [&](sqlite3_stmt *stmt) -> int {
        const int rc = sqlite3_step(stmt);
        bound = 0;
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            engineError(rc);
        }
        const int affected = sqlite3_changes(db);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return affected;
    };
    auto whereText = [&] {
        QStringList parts;
        for (int k : keyCols)
            parts << quoteName(colName[k]) + QStringLiteral(" is ?");
        return parts.join(QStringLiteral(" and "));
    };
    auto bindKey = [&](sqlite3_stmt *stmt, const Row &row) {
        for (int k : keyCols)
            bind(stmt, row.original.value(k));
    };
    auto checkOne = [&](int affected) {
        if (affected == 0)
            throw DbError(QStringLiteral("找不到要更新的行：数据可能已被修改或删除"));
        if (affected > 1)
            throw DbError(QStringLiteral("键列信息不足：一次更新影响了 %1 行").arg(affected));
    };
    const int n = m_fields.size();
    QByteArray shape(1 + n, '0');

    if (!m_deleted.isEmpty()) {
        shape.fill('0');
        shape[0] = 'd';
        sqlite3_stmt *stmt = statement(shape, [&] {
            return QStringLiteral("delete from %1 where %2").arg(quoteName(table), whereText());
        });
        for (const Row &row : std::as_const(m_deleted)) {
            bindKey(stmt, row);
            checkOne(step(stmt));
        }
    }
    for (Row &row : m_rows) {
        if (row.state == RowState::Modified) {
            shape[0] = 'u';
            bool any = false;
            for (int i = 0; i < n; ++i) {
                const bool set = !colName[i].isEmpty() && !sameValue(row.values[i], row.original[i]);
                shape[1 + i] = set ? '1' : '0';
                any = any || set;
            }
            if (!any)
                continue;
            sqlite3_stmt *stmt = statement(shape, [&] {
                QStringList sets;
                for (int i = 0; i < n; ++i)
                    if (shape[1 + i] == '1')
                        sets << quoteName(colName[i]) + QStringLiteral("=?");
                return QStringLiteral("update %1 set %2 where %3").arg(quoteName(table), sets.join(QLatin1Char(',')), whereText());
            });
            for (int i = 0; i < n; ++i)
                if (shape[1 + i] == '1')
                    bind(stmt, row.values[i]);
            bindKey(stmt, row);
            checkOne(step(stmt));
        } else if (row.state == RowState::Inserted) {
            shape[0] = 'i';
            for (int i = 0; i < n; ++i)
                shape[1 + i] = (!colName[i].isEmpty() && row.assigned[i]) ? '1' : '0';
            sqlite3_stmt *stmt = statement(shape, [&] {
                QStringList cols;
                QStringList marks;
                for (int i = 0; i < n; ++i)
                    if (shape[1 + i] == '1') {
                        cols << quoteName(colName[i]);
                        marks << QStringLiteral("?");
                    }
                return cols.isEmpty()
                    ? QStringLiteral("insert into %1 default values").arg(quoteName(table))
                    : QStringLiteral("insert into %1 (%2) values (%3)").arg(quoteName(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            });
            for (int i = 0; i < n; ++i)
                if (shape[1 + i] == '1')
                    bind(stmt, row.values[i]);
            step(stmt);
            // A generated integer key is read back so the row can be changed later.
            if (pk.size() == 1) {
                const int k = fieldIndex(pk.first());
                if (k >= 0 && !row.assigned[k])
                    row.values[k] = QVariant(qint64(sqlite3_last_insert_rowid(db)));
            }
        }
    }
}

void Dataset::commitUpdates()
{
    for (Row &row : m_rows) {
        row.state = RowState::Unchanged;
        row.original.clear();
        row.assigned.clear();
    }
    m_deleted.clear();
}

void Dataset::cancelUpdates()
{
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
    for (Row &row : m_deleted) {
        row.values = row.original;
        row.state = RowState::Unchanged;
        row.original.clear();
        kept.append(std::move(row));
    }
    m_rows = std::move(kept);
    m_deleted.clear();
    m_cursor = qMin(m_cursor, m_rows.size());
}

} // namespace sqlsrv
