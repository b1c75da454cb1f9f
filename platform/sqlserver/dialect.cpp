#include "dialect.h"

#include "sqlconnection.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace sqlsrv {

namespace {

QString doubleQuoted(const QString &name)
{
    // Embedded double quotes are doubled, so a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

void sortNames(QStringList &names)
{
    // The order ignores case, so "abc" sorts before "B".
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// The embedded engine: SQLite files.
class EmbeddedDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::Embedded; }
    QString driver() const override { return QStringLiteral("QSQLITE"); }

    // "begin immediate" takes the write lock at once, so a workstation already writing shows up as
    // busy when the transaction begins rather than part way through it.
    QStringList beginWriteStatements() const override { return {QStringLiteral("begin immediate")}; }
    QString quoteIdentifier(const QString &name) const override { return doubleQuoted(name); }
    // The not-null flag is not needed here, because "is" matches null to null and otherwise
    // compares as "=".
    QString nullSafeEquals(const QString &quotedColumn, bool) const override
    {
        // The engine's "is" answers from an index as "=" does.
        return quotedColumn + QStringLiteral(" is ?");
    }
    QString defaultSchema() const override { return QStringLiteral("main"); }
    QString functionsScript() const override { return QString(); }

    bool tableExists(SqlConnection &conn, const QString &table, const QString &schema) const override
    {
        return objectCount(conn, QStringLiteral("table"), table, schema) > 0;
    }
    bool viewExists(SqlConnection &conn, const QString &view, const QString &schema) const override
    {
        return objectCount(conn, QStringLiteral("view"), view, schema) > 0;
    }
    QStringList tableNames(SqlConnection &conn, const QString &schema) const override
    {
        return objectNames(conn, QStringLiteral("table"), schema);
    }
    QStringList viewNames(SqlConnection &conn, const QString &schema) const override
    {
        return objectNames(conn, QStringLiteral("view"), schema);
    }
    QList<ColumnInfo> columns(SqlConnection &conn, const QString &table, const QString &schema) const override
    {
        QList<ColumnInfo> out;
        if (!tableExists(conn, table, schema) && !viewExists(conn, table, schema))
            return out;
        // table_xinfo tells generated columns (hidden 2 and 3) apart.
        QSqlQuery q = conn.exec(QStringLiteral("pragma %1.table_xinfo(%2)").arg(schemaName(schema), doubleQuoted(table)));
        while (q.next()) {
            // In table_xinfo, column 6 is "hidden": 1 marks a hidden column of a virtual table,
            // which is skipped. Column 5 is the column's 1-based position in the primary key, or
            // 0.
            const int hidden = q.value(6).toInt();
            if (hidden == 1)
                continue;
            ColumnInfo c;
            c.name = q.value(1).toString();
            c.type = q.value(2).toString().toLower();
            c.notNull = q.value(3).toInt() != 0;
            c.defaultValue = q.value(4).toString();
            c.primaryKey = q.value(5).toInt();
            c.generated = hidden == 2 || hidden == 3;
            out << c;
        }
        return out;
    }

    int schemaVersion(SqlConnection &conn) const override { return pragmaValue(conn, "user_version"); }
    void setSchemaVersion(SqlConnection &conn, int version) const override
    {
        conn.exec(QStringLiteral("pragma main.user_version = %1").arg(version));
    }
    int applicationId(SqlConnection &conn) const override { return pragmaValue(conn, "application_id"); }
    void setApplicationId(SqlConnection &conn, int id) const override
    {
        conn.exec(QStringLiteral("pragma main.application_id = %1").arg(id));
    }

    DbProblem classify(const QSqlError &error) const override { return classifyError(error); }

private:
    static QString schemaName(const QString &schema)
    {
        // An empty schema means "main". The name is quoted, so a schema name with odd characters
        // still parses.
        return doubleQuoted(schema.isEmpty() ? QStringLiteral("main") : schema);
    }
    static int objectCount(SqlConnection &conn, const QString &type, const QString &name, const QString &schema)
    {
        // An unattached schema counts as holding nothing, instead of failing the query.
        if (!schemaAttached(conn, schema))
            return 0;
        QSqlQuery q = conn.exec(
            QStringLiteral("select count(*) from %1.sqlite_master where type = ? and lower(name) = lower(?)").arg(schemaName(schema)),
            {type, name});
        return q.next() ? q.value(0).toInt() : 0;
    }
    static QStringList objectNames(SqlConnection &conn, const QString &type, const QString &schema)
    {
        QStringList names;
        if (!schemaAttached(conn, schema))
            return names;
        QSqlQuery q = conn.exec(
            QStringLiteral("select name from %1.sqlite_master where type = ? and name not like 'sqlite\\_%' escape '\\'")
                .arg(schemaName(schema)),
            {type});
        while (q.next())
            names << q.value(0).toString();
        sortNames(names);
        return names;
    }
    static bool schemaAttached(SqlConnection &conn, const QString &schema)
    {
        // "main" and "temp" are always present; any other name is looked up in the connection's
        // database list.
        if (schema.isEmpty() || schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0
            || schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
            return true;
        QSqlQuery q = conn.exec(QStringLiteral("select count(*) from pragma_database_list where lower(name) = lower(?)"), {schema});
        return q.next() && q.value(0).toInt() > 0;
    }
    static int pragmaValue(SqlConnection &conn, const char *pragma)
    {
        QSqlQuery q = conn.exec(QStringLiteral("pragma main.%1").arg(QLatin1String(pragma)));
        return q.next() ? q.value(0).toInt() : 0;
    }
};

// A PostgreSQL server.
class ServerDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::PostgreSql; }
    QString driver() const override { return QStringLiteral("QPSQL"); }

    QStringList beginWriteStatements() const override
    {
        // The advisory lock lasts until commit or rollback, so every writer taking
        // kServerWriteLock waits for the one before it. It must follow "begin": outside a
        // transaction it would be released as soon as its own statement ends.
        return {QStringLiteral("begin"), QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kServerWriteLock)};
    }
    // Unquoted names are folded to lower case by the server, so quoting the lowered name, e.g.
    // "NSRSBH" as "nsrsbh", finds tables made without quotes.
    QString quoteIdentifier(const QString &name) const override { return doubleQuoted(name.toLower()); }
    QString nullSafeEquals(const QString &quotedColumn, bool notNull) const override
    {
        // A not-null column gets a plain "=". A nullable one gets "is not distinct from", so a
        // null parameter matches a null value, where "=" would match nothing.
        return quotedColumn + (notNull ? QStringLiteral(" = ?") : QStringLiteral(" is not distinct from ?"));
    }
    QString defaultSchema() const override { return QStringLiteral("public"); }
    QString functionsScript() const override
    {
        QFile f(QStringLiteral(":/sqlserver/sql/server_functions.sql"));
        // A missing resource gives an empty script, the same as the embedded dialect's.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    bool tableExists(SqlConnection &conn, const QString &table, const QString &schema) const override
    {
        // relkind 'r' and 'p' are ordinary and partitioned tables; 'v' and 'm' are views and
        // materialized views.
        return relationOid(conn, table, schema, QStringLiteral("'r', 'p'")) != 0;
    }
    bool viewExists(SqlConnection &conn, const QString &view, const QString &schema) const override
    {
        return relationOid(conn, view, schema, QStringLiteral("'v', 'm'")) != 0;
    }
    QStringList tableNames(SqlConnection &conn, const QString &schema) const override
    {
        return relationNames(conn, schema, QStringLiteral("'r', 'p'"));
    }
    QStringList viewNames(SqlConnection &conn, const QString &schema) const override
    {
        return relationNames(conn, schema, QStringLiteral("'v', 'm'"));
    }
    QList<ColumnInfo> columns(SqlConnection &conn, const QString &table, const QString &schema) const override
    {
        QList<ColumnInfo> out;
        const qlonglong oid = relationOid(conn, table, schema, QStringLiteral("'r', 'p', 'v', 'm'"));
        if (oid == 0)
            return out;
        // An identity column "generated always" takes no value either.
        QSqlQuery q = conn.exec(QStringLiteral(
            "select a.attname::text, format_type(a.atttypid, a.atttypmod), a.attnotnull,"
            " coalesce((select array_position(i.indkey::int2[], a.attnum) - array_lower(i.indkey::int2[], 1) + 1"
            "           from pg_index i where i.indrelid = a.attrelid and i.indisprimary), 0),"
            " a.attgenerated <> '' or a.attidentity = 'a',"
            " case when a.attgenerated = '' then pg_get_expr(d.adbin, d.adrelid) end"
            " from pg_attribute a left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum"
            " where a.attrelid = cast(? as oid) and a.attnum > 0 and not a.attisdropped"
            " order by a.attnum"),
            {oid});
        while (q.next()) {
            ColumnInfo c;
            c.name = q.value(0).toString();
            c.type = q.value(1).toString().toLower();
            c.notNull = q.value(2).toBool();
            c.primaryKey = q.value(3).toInt();
            c.generated = q.value(4).toBool();
            c.defaultValue = q.value(5).toString();
            out << c;
        }
        return out;
    }

    int schemaVersion(SqlConnection &conn) const override { return settingValue(conn, QStringLiteral("SchemaVersion")); }
    void setSchemaVersion(SqlConnection &conn, int version) const override
    {
        setSetting(conn, QStringLiteral("SchemaVersion"), version, QStringLiteral("数据库结构版本"));
    }
    int applicationId(SqlConnection &conn) const override { return settingValue(conn, QStringLiteral("ApplicationId")); }
    void setApplicationId(SqlConnection &conn, int id) const override
    {
        setSetting(conn, QStringLiteral("ApplicationId"), id, QStringLiteral("年度数据库标记"));
    }

    DbProblem classify(const QSqlError &error) const override { return classifyError(error); }

private:
    // The schema is not lowered here; the queries compare both sides with lower().
    static QString schemaName(const QString &schema) { return schema.isEmpty() ? QStringLiteral("public") : schema; }

    // The relation of that name (of the kinds listed); 0 when none. Two
    // relations whose names differ only in case: the one named in lower case.
    static qlonglong relationOid(SqlConnection &conn, const QString &name, const QString &schema, const QString &kinds)
    {
        QSqlQuery q = conn.exec(QStringLiteral(
            "select c.oid::bigint from pg_class c join pg_namespace n on n.oid = c.relnamespace"
            " where lower(n.nspname) = lower(?) and lower(c.relname) = lower(?) and c.relkind in (%1)"
            " order by c.relname = lower(c.relname) desc limit 1").arg(kinds),
            {schemaName(schema), name});
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    static QStringList relationNames(SqlConnection &conn, const QString &schema, const QString &kinds)
    {
        QSqlQuery q = conn.exec(QStringLiteral(
            "select c.relname::text from pg_class c join pg_namespace n on n.oid = c.relnamespace"
            " where lower(n.nspname) = lower(?) and c.relkind in (%1)").arg(kinds),
            {schemaName(schema)});
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        sortNames(names);
        return names;
    }
    int settingValue(SqlConnection &conn, const QString &name) const
    {
        // A missing settings table, a missing row and a value that is not a number all answer 0. A
        // padded value such as " 12" answers 12.
        if (!tableExists(conn, QStringLiteral("ZOVO_DM_XTCX"), QString()))
            return 0;
        QSqlQuery q = conn.exec(QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = ?"), {name});
        return q.next() ? q.value(0).toString().trimmed().toInt() : 0;
    }
    static void setSetting(SqlConnection &conn, const QString &name, int value, const QString &meaning)
    {
        // "on conflict (PName)" needs a unique index or constraint on PName. On update only PValue
        // and yxbz change, so an existing PSm text is kept.
        conn.exec(QStringLiteral("insert into ZOVO_DM_XTCX(PName, PValue, PSm, yxbz) values (?, ?, ?, 1)"
                                 " on conflict (PName) do update set PValue = excluded.PValue, yxbz = 1"),
                  {name, QString::number(value), meaning});
    }
};

} // namespace

QStringList Dialect::primaryKey(SqlConnection &conn, const QString &table, const QString &schema) const
{
    QList<ColumnInfo> key;
    // Only columns with a key position are kept and then sorted by it, so the names come in key
    // order whatever the table's column order. A table without a key, or one that is missing,
    // gives an empty list.
    for (const ColumnInfo &c : columns(conn, table, schema))
        if (c.primaryKey > 0)
            key << c;
    std::sort(key.begin(), key.end(), [](const ColumnInfo &a, const ColumnInfo &b) { return a.primaryKey < b.primaryKey; });
    QStringList names;
    for (const ColumnInfo &c : key)
        names << c.name;
    return names;
}

const Dialect &Dialect::embedded()
{
    // The object is built once on the first call, which the language makes thread-safe, and every
    // call returns the same one.
    static const EmbeddedDialect d;
    return d;
}

const Dialect &Dialect::server()
{
    static const ServerDialect d;
    return d;
}

const Dialect &Dialect::of(Engine engine)
{
    // Any engine other than PostgreSql gets the embedded dialect.
    return engine == Engine::PostgreSql ? server() : embedded();
}

} // namespace sqlsrv
