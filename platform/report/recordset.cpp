#include "recordset.h"

#include "valueformat.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace reporting {

void RecordSet::setFields(const QList<FieldDef> &fields)
{
    m_fields = fields;
    clear();
}

int RecordSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (sameName(m_fields[i].name, name))
            return i;
    return -1;
}

void RecordSet::clear()
{
    m_rows.clear();
    m_buffer.clear();
    m_current = -1;
    m_eof = m_bof = true;
    m_state = State::Browse;
    notify(Change::Reset, -1);
}

void RecordSet::first()
{
    post();
    m_current = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void RecordSet::next()
{
    post();
    if (m_current + 1 < count()) {
        ++m_current;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void RecordSet::prior()
{
    post();
    if (m_current > 0) {
        --m_current;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void RecordSet::last()
{
    post();
    m_current = count() - 1;
    m_eof = true;
    m_bof = m_rows.empty();
}

bool RecordSet::moveTo(int row)
{
    if (row < 0 || row >= count())
        return false;
    post();
    m_current = row;
    m_bof = m_eof = false;
    return true;
}

void RecordSet::append()
{
    post();
    m_buffer = QList<QVariant>(m_fields.size());
    m_state = State::Append;
}

bool RecordSet::edit()
{
    if (m_state != State::Browse)
        return true;
    if (m_current < 0 || m_current >= count())
        return false;
    m_buffer = m_rows[size_t(m_current)];
    m_state = State::Edit;
    return true;
}

bool RecordSet::post()
{
    if (m_state == State::Browse || m_inBeforePost)
        return m_state == State::Browse;
    if (m_beforePost) {
        m_inBeforePost = true;
        m_beforePost(*this);
        m_inBeforePost = false;
    }
    if (m_state == State::Append) {
        m_rows.push_back(std::move(m_buffer));
        m_current = count() - 1;
        m_state = State::Browse;
        m_buffer.clear();
        m_bof = m_eof = false;
        notify(Change::Inserted, m_current);
    } else {
        m_rows[size_t(m_current)] = std::move(m_buffer);
        m_state = State::Browse;
        m_buffer.clear();
        notify(Change::Updated, m_current);
    }
    return true;
}

void RecordSet::cancel()
{
    m_buffer.clear();
    m_state = State::Browse;
}

QVariant RecordSet::value(int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= m_fields.size())
        return QVariant();
    if (m_state != State::Browse)
        return m_buffer.value(fieldIndex);
    return valueAt(m_current, fieldIndex);
}

QVariant RecordSet::value(const QString &field) const
{
    return value(fieldIndex(field));
}

bool RecordSet::setValue(int fieldIndex, const QVariant &v)
{
    if (fieldIndex < 0 || fieldIndex >= m_fields.size())
        return false;
    if (m_state == State::Browse && !edit())
        return false;
    bool ok = true;
    m_buffer[fieldIndex] = coerceValue(v, m_fields[fieldIndex].type, &ok);
    return ok;
}

bool RecordSet::setValue(const QString &field, const QVariant &v)
{
    return setValue(fieldIndex(field), v);
}

QString RecordSet::asText(const QString &field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        return QString();
    return formatValue(value(i), m_fields[i].type, QString());
}

qlonglong RecordSet::asInteger(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::Double)
        return std::llround(v.toDouble());
    return v.toLongLong();
}

double RecordSet::asFloat(const QString &field) const
{
    return value(field).toDouble();
}

QVariant RecordSet::valueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= count() || fieldIndex < 0)
        return QVariant();
    return m_rows[size_t(row)].value(fieldIndex);
}

QVariant RecordSet::valueAt(int row, const QString &field) const
{
    return valueAt(row, fieldIndex(field));
}

bool RecordSet::ensureFieldsFor(QSqlQuery &query, QList<int> &map)
{
    const QSqlRecord rec = query.record();
    map.clear();
    for (int c = 0; c < rec.count(); ++c) {
        int fi = fieldIndex(rec.fieldName(c));
        if (fi < 0 && m_rows.empty() && m_state == State::Browse) {
            FieldType type = FieldType::Text;
            switch (rec.field(c).metaType().id()) {
            case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
                type = FieldType::Integer;
                break;
            case QMetaType::Double: case QMetaType::Float:
                type = FieldType::Float;
                break;
            default:
                break;
            }
            m_fields.append(FieldDef{rec.fieldName(c), type});
            fi = m_fields.size() - 1;
        }
        map.append(fi);
    }
    return true;
}

int RecordSet::appendFromQuery(QSqlQuery &query)
{
    if (!query.isActive() || !query.isSelect())
        return 0;
    post();
    QList<int> map;
    ensureFieldsFor(query, map);
    if (!query.isForwardOnly())
        query.seek(QSql::BeforeFirstRow);
    holdNotifications(true);
    int n = 0;
    while (query.next()) {
        append();
        for (int c = 0; c < map.size(); ++c)
            if (map[c] >= 0)
                setValue(map[c], query.value(c));
        post();
        ++n;
    }
    holdNotifications(false);
    return n;
}

void RecordSet::holdNotifications(bool hold)
{
    if (hold) {
        ++m_hold;
        return;
    }
    if (m_hold > 0 && --m_hold == 0 && m_heldChange) {
        m_heldChange = false;
        if (m_listener)
            m_listener(Change::Reset, -1);
    }
}

void RecordSet::notify(Change change, int row)
{
    if (m_hold > 0) {
        m_heldChange = true;
        return;
    }
    if (m_listener)
        m_listener(change, row);
}

} // namespace reporting
