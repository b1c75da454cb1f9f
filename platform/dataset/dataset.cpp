#include "dataset.h"

#include "sqlconnection.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace sqlsrv {

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset() = default;

void Dataset::setConnection(SqlConnection *connection)
{
    if (m_connection == connection)
        return;
    if (m_open)
        close();
    QObject::disconnect(m_closingLink);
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

    QSqlDatabase db = c->database();
    QHash<QString, QSqlQuery> prepared;
    auto run = [&](const QString &sql, const QVariantList &values) -> int {
        auto it = prepared.find(sql);
        if (it == prepared.end()) {
            QSqlQuery q(db);
            if (!q.prepare(sql))
                c->throwError(q.lastError());
            it = prepared.insert(sql, q);
        }
        QSqlQuery &q = it.value();
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            c->throwError(q.lastError());
        return q.numRowsAffected();
    };
    auto whereKey = [&](const Row &row, QVariantList &values) {
        QStringList parts;
        for (int k : keyCols) {
            parts << quoteName(colName[k]) + QStringLiteral(" is ?");
            values << row.original.value(k);
        }
        return parts.join(QStringLiteral(" and "));
    };
    auto checkOne = [&](int affected) {
        if (affected == 0)
            throw DbError(QStringLiteral("找不到要更新的行：数据可能已被修改或删除"));
        if (affected > 1)
            throw DbError(QStringLiteral("键列信息不足：一次更新影响了 %1 行").arg(affected));
    };

    for (const Row &row : std::as_const(m_deleted)) {
        QVariantList values;
        const QString where = whereKey(row, values);
        checkOne(run(QStringLiteral("delete from %1 where %2").arg(quoteName(table), where), values));
    }
    for (Row &row : m_rows) {
        if (row.state == RowState::Modified) {
            QStringList sets;
            QVariantList values;
            for (int i = 0; i < m_fields.size(); ++i) {
                if (colName[i].isEmpty() || sameValue(row.values[i], row.original[i]))
                    continue;
                sets << quoteName(colName[i]) + QStringLiteral("=?");
                values << row.values[i];
            }
            if (sets.isEmpty())
                continue;
            const QString where = whereKey(row, values);
            checkOne(run(QStringLiteral("update %1 set %2 where %3").arg(quoteName(table), sets.join(QLatin1Char(',')), where), values));
        } else if (row.state == RowState::Inserted) {
            QStringList cols;
            QStringList marks;
            QVariantList values;
            for (int i = 0; i < m_fields.size(); ++i) {
                if (colName[i].isEmpty() || !row.assigned[i])
                    continue;
                cols << quoteName(colName[i]);
                marks << QStringLiteral("?");
                values << row.values[i];
            }
            const QString sql = cols.isEmpty()
                ? QStringLiteral("insert into %1 default values").arg(quoteName(table))
                : QStringLiteral("insert into %1 (%2) values (%3)").arg(quoteName(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            run(sql, values);
            // A generated integer key is read back so the row can be changed later.
            if (pk.size() == 1) {
                const int k = fieldIndex(pk.first());
                if (k >= 0 && !row.assigned[k]) {
                    const QVariant id = prepared.value(sql).lastInsertId();
                    if (id.isValid())
                        row.values[k] = id;
                }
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
