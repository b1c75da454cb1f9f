// The catalogue's rows put into a year database being built: the row files
// (CSV, one a table, with the year's placeholders filled in) and the rows
// drawn from the form and service sources, bound as text on the embedded
// engine and as each column's type on a server. The schema they go into is
// yearschema.cpp's; the build around them (one transaction, the stamp, the
// file or the server database) is yearbuild.cpp's.
#include "yeardb.h"
#include "yeardb_p.h"

#include "formsource.h"
#include "prepay.h"
#include "taxservice.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace yeardb {

namespace {
// One CSV record (RFC 4180) from text starting at pos; pos moves past it.
// Fields are returned with a flag telling whether they were quoted.
bool readRecord(const QString &text, int &pos, QStringList &fields, QList<bool> &quoted)
{
    fields.clear();
    quoted.clear();
    if (pos >= text.size())
        return false;
    QString field;
    bool inQuotes = false;
    bool wasQuoted = false;
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (pos + 1 < text.size() && text[pos + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    pos += 2;
                    continue;
                }
                inQuotes = false;
                ++pos;
                continue;
            }
            field += c;
            ++pos;
            continue;
        }
        if (c == QLatin1Char('"') && field.isEmpty()) {
            inQuotes = true;
            wasQuoted = true;
            ++pos;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            quoted << wasQuoted;
            field.clear();
            wasQuoted = false;
            ++pos;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && pos + 1 < text.size() && text[pos + 1] == QLatin1Char('\n'))
                ++pos;
            ++pos;
            break;
        } else {
            field += c;
            ++pos;
        }
    }
    fields << field;
    quoted << wasQuoted;
    return true;
}

// The types of the columns of a database on a server, for binding each value
// of the catalogue's rows as its column takes it: the server converts no
// text to a number in a parameter (the embedded engine gives each column's
// type itself and gets the rows as text).
class ServerTypes {
public:
    ServerTypes(sqlsrv::SqlConnection &conn, const QString &schema) : m_conn(conn), m_schema(schema) {}

    // `value` as the column `table`.`column` takes it; false with a reason
    // when it is no value of the column's type.
    bool convert(const QString &table, const QString &column, QVariant *value, QString *why)
    {
        auto it = m_types.find(table.toLower());
        if (it == m_types.end()) {
            QHash<QString, QString> types;
            for (const sqlsrv::ColumnInfo &c : m_conn.dialect().columns(m_conn, table, m_schema))
                types.insert(c.name.toLower(), c.type);
            it = m_types.insert(table.toLower(), types);
        }
        const QString type = it->value(column.toLower());
        if (value->isNull() || type.isEmpty())
            return true;   // a missing column the insert itself reports
        const bool whole = type == QLatin1String("integer") || type == QLatin1String("bigint")
                           || type == QLatin1String("smallint");
        const bool number = whole || type == QLatin1String("double precision");
        if (!number) {
            *value = value->toString();
            return true;
        }
        const int id = value->metaType().id();
        if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong
            || id == QMetaType::Bool) {
            *value = value->toLongLong();
            return true;
        }
        const QString text = value->toString().trimmed();
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (ok) {
            *value = n;
            return true;
        }
        const double d = text.toDouble(&ok);
        if (ok && !whole) {
            *value = d;
            return true;
        }
        // A whole number written with a fraction of nothing ("12.0").
        if (ok && d == std::floor(d) && std::abs(d) < 9007199254740992.0) {
            *value = qlonglong(d);
            return true;
        }
        *why = QStringLiteral("“%1” is no %2 for the column %3").arg(value->toString(), type, column);
        return false;
    }

private:
    sqlsrv::SqlConnection &m_conn;
    QString m_schema;
    QHash<QString, QHash<QString, QString>> m_types;
};

bool loadRowsTyped(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error, QSet<QString> *tables,
                   ServerTypes *types)
{
    const QDir dir(catalogueDir + QStringLiteral("/rows"));
    if (!dir.exists())
        return true;
    const QString version = databaseVersionForYear(year);
    for (const QString &name : dir.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
        QString text;
        if (!readCatalogueFile(dir.filePath(name), &text, error))
            return false;
        int pos = 0;
        QStringList header;
        QList<bool> quoted;
        if (!readRecord(text, pos, header, quoted))
            continue;
        const QString table = QFileInfo(name).completeBaseName();
        if (tables)
            tables->insert(table);
        QStringList marks;
        for (int i = 0; i < header.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, header.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(name, sqlsrv::SqlConnection::errorText(q.lastError()));
            return false;
        }
        int line = 1;
        QStringList fields;
        while (readRecord(text, pos, fields, quoted)) {
            ++line;
            if (fields.size() == 1 && fields.first().isEmpty() && !quoted.first())
                continue;   // blank line
            if (fields.size() != header.size()) {
                if (error)
                    *error = QStringLiteral("%1, record %2: %3 fields, the header has %4")
                                 .arg(name).arg(line).arg(fields.size()).arg(header.size());
                return false;
            }
            for (int i = 0; i < fields.size(); ++i) {
                QString v = fields[i];
                if (!quoted[i] && v == QLatin1String("\\N")) {
                    q.bindValue(i, QVariant(QMetaType::fromType<QString>()));
                    continue;
                }
                v.replace(QLatin1String("${ND}"), QString::number(year));
                v.replace(QLatin1String("${ND1}"), QString::number(year + 1));
                v.replace(QLatin1String("${DBVERSION}"), version);
                if (v.contains(QLatin1String("${RELIEF_SM}")))
                    v.replace(QLatin1String("${RELIEF_SM}"), reliefInstructions(year + 1));
                // An empty field is the empty text, never NULL.
                QVariant value = v.isNull() ? QStringLiteral("") : v;
                QString why;
                if (types && !types->convert(table, header[i], &value, &why)) {
                    if (error)
                        *error = QStringLiteral("%1, record %2: %3").arg(name).arg(line).arg(why);
                    return false;
                }
                q.bindValue(i, value);
            }
            if (!q.exec()) {
                if (error)
                    *error = QStringLiteral("%1, record %2: %3").arg(name).arg(line).arg(sqlsrv::SqlConnection::errorText(q.lastError()));
                return false;
            }
        }
    }
    return true;
}

bool loadFormsTyped(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error, QSet<QString> *tables,
                    ServerTypes *types)
{
    QList<FormSource> sources;
    QList<CatalogueRow> rows;
    if (!readFormSources(catalogueDir, &sources, error) || !generateFormRows(sources, year, &rows, error)
        || !readServiceSources(catalogueDir, &rows, error))
        return false;
    QHash<QString, QSqlQuery> statements;
    for (const CatalogueRow &row : rows) {
        if (tables)
            tables->insert(row.table);
        QStringList names, marks;
        for (const auto &v : row.values) {
            names << v.first;
            marks << QStringLiteral("?");
        }
        // Rows of one table and columns share their statement.
        const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                                .arg(row.table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        auto it = statements.find(sql);
        if (it == statements.end()) {
            it = statements.insert(sql, QSqlQuery(db));
            if (!it->prepare(sql)) {
                if (error)
                    *error = QStringLiteral("%1: %2").arg(row.table, sqlsrv::SqlConnection::errorText(it->lastError()));
                return false;
            }
        }
        QSqlQuery &q = *it;
        for (int i = 0; i < row.values.size(); ++i) {
            QVariant value = row.values[i].second;
            QString why;
            if (types && !types->convert(row.table, row.values[i].first, &value, &why)) {
                if (error)
                    *error = QStringLiteral("%1 %2: %3").arg(row.table, row.values.value(0).second.toString(), why);
                return false;
            }
            q.bindValue(i, value);
        }
        if (!q.exec()) {
            if (error)
                *error = QStringLiteral("%1 %2: %3").arg(row.table, row.values.value(0).second.toString(),
                                                         sqlsrv::SqlConnection::errorText(q.lastError()));
            return false;
        }
    }
    return true;
}

} // namespace

bool loadServerRows(sqlsrv::SqlConnection &conn, const QString &schema, const QString &catalogueDir, int year,
                    QString *error, QSet<QString> *tables)
{
    QSqlDatabase db = conn.database();
    ServerTypes types(conn, schema);
    return loadRowsTyped(db, catalogueDir, year, error, tables, &types)
        && loadFormsTyped(db, catalogueDir, year, error, tables, &types);
}

bool loadRows(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error, QSet<QString> *tables)
{
    return loadRowsTyped(db, catalogueDir, year, error, tables, nullptr);
}

bool loadForms(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error, QSet<QString> *tables)
{
    return loadFormsTyped(db, catalogueDir, year, error, tables, nullptr);
}

} // namespace yeardb
