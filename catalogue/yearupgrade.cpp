// The upgrade of a year database built from an older catalogue: whether it
// is a year database at all and not newer than this program, then, in one
// transaction beside a fresh build of the catalogue (an attached file, or a
// schema of its own on a server), tables, columns and indexes added, tables
// whose key changed made again with their rows, views and triggers made
// again, the catalogue's rows replaced (the fetch-formula templates an
// administrator edited kept), the mark set; on the embedded engine a copy is
// kept first. The fresh build is yearbuild.cpp's; the stamp and mark it
// compares are yearstamp.cpp's; when the login asks for it is yearoffer.cpp's.
#include "yeardb.h"
#include "yeardb_p.h"

#include "diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace yeardb {

namespace {

const QString kSourceSchema = QStringLiteral("catalogue_source");

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The objects of a kind ("table", "index", "view", "trigger") of a schema
// of the year database, with the statement that makes each: the catalogue's
// statements in the order they ran. On the embedded engine as it keeps them;
// a server keeps no statements, so there the catalogue's own statements
// (`serverStatements`) stand for the schema built from them, and the
// database's own objects are known by name alone.
QList<QPair<QString, QString>> objects(sqlsrv::SqlConnection &conn, const QString &schema, const QString &type,
                                       const QStringList &serverStatements = {})
{
    QList<QPair<QString, QString>> out;
    if (!conn.onServer()) {
        QSqlQuery q = conn.exec(QStringLiteral("select name, sql from %1.sqlite_master where type = ? and sql is not null "
                                               "and name not like 'sqlite\\_%' escape '\\' order by rowid")
                                    .arg(schema),
                                {type});
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toString()});
        return out;
    }
    if (schema == kSourceSchema) {
        static const QRegularExpression made(
            QStringLiteral(R"(^create\s+(?:unique\s+)?(table|index|view|trigger)\s+(?:if\s+not\s+exists\s+)?([A-Za-z_][A-Za-z0-9_]*))"),
            QRegularExpression::CaseInsensitiveOption);
        for (const QString &stmt : serverStatements) {
            const QRegularExpressionMatch m = made.match(statementHead(stmt));
            if (m.hasMatch() && m.captured(1).compare(type, Qt::CaseInsensitive) == 0)
                out.append({m.captured(2), stmt});
        }
        return out;
    }
    const sqlsrv::Dialect &d = conn.dialect();
    QStringList names;
    if (type == QLatin1String("table")) {
        names = d.tableNames(conn, schema);
    } else if (type == QLatin1String("view")) {
        names = d.viewNames(conn, schema);
    } else {
        const QString sql = type == QLatin1String("index")
            ? QStringLiteral("select indexname::text from pg_indexes where schemaname = ? and indexname not like '%\\_pkey'")
            : QStringLiteral("select t.tgname::text from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                             "join pg_namespace n on n.oid = c.relnamespace where n.nspname = ? and not t.tgisinternal");
        QSqlQuery q = conn.exec(sql, {schema});
        while (q.next())
            names << q.value(0).toString();
    }
    for (const QString &n : std::as_const(names))
        out.append({n, QString()});
    return out;
}

// The columns a table stores (not those the database computes).
QList<sqlsrv::ColumnInfo> columns(sqlsrv::SqlConnection &conn, const QString &schema, const QString &table)
{
    QList<sqlsrv::ColumnInfo> out;
    for (const sqlsrv::ColumnInfo &c : conn.dialect().columns(conn, table, schema))
        if (!c.generated)
            out << c;
    return out;
}

// The columns of a table's primary key, in order (lower case).
QStringList keyColumns(sqlsrv::SqlConnection &conn, const QString &schema, const QString &table)
{
    QStringList key;
    for (const QString &k : conn.dialect().primaryKey(conn, table, schema))
        key << k.toLower();
    return key;
}

// How a table is keyed: its primary key's columns in order, and on the
// embedded engine whether the key is the table's own order (declared
// without a row id).
QString keyOf(sqlsrv::SqlConnection &conn, const QString &schema, const QString &table)
{
    const QStringList key = keyColumns(conn, schema, table);
    bool withoutRowid = false;
    if (!conn.onServer()) {
        QSqlQuery q = conn.exec(QStringLiteral("pragma %1.table_list(%2)").arg(schema, quoted(table)));
        withoutRowid = q.next() && q.value(4).toInt() != 0;
    }
    return key.join(QLatin1Char(',')) + (withoutRowid ? QStringLiteral(" without rowid") : QString());
}

// Makes a table again by the catalogue's declaration when its key is declared
// otherwise, keeping its rows (a column the old table lacks takes its
// default). A column the new declaration no longer stores (left out, or now
// computed) is left behind only when no row holds a value in it. False, with
// nothing changed, when a value would be lost that way or when the rows do
// not fit the new declaration (two rows under one key); the table then stays
// as it was. Views and triggers are gone already.
bool rebuildTable(sqlsrv::SqlConnection &conn, const QString &table, const QString &declaration)
{
    const sqlsrv::Dialect &d = conn.dialect();
    const QString src = kSourceSchema;
    const QString own = d.defaultSchema();
    QSet<QString> wanted;
    for (const sqlsrv::ColumnInfo &c : columns(conn, src, table))
        wanted.insert(c.name.toLower());
    QStringList kept, dropped;
    QSet<QString> keptNames;
    for (const sqlsrv::ColumnInfo &c : columns(conn, own, table)) {
        if (wanted.contains(c.name.toLower())) {
            kept << d.quoteIdentifier(c.name);
            keptNames.insert(c.name.toLower());
        } else {
            dropped << d.quoteIdentifier(c.name) + QStringLiteral(" is not null");
        }
    }
    // One pass over the rows for every column left behind.
    if (!dropped.isEmpty()
        && conn.exec(QStringLiteral("select 1 from %1.%2 where %3 limit 1")
                         .arg(own, d.quoteIdentifier(table), dropped.join(QStringLiteral(" or "))))
               .next())
        return false;
    // The rows go in in the new key's order, of the key columns they have (a
    // key column new to the table takes its default). Rows that would share
    // the new key make the insert fail below, and the old table stays.
    QStringList key;
    for (const QString &k : keyColumns(conn, src, table))
        if (keptNames.contains(k))
            key << d.quoteIdentifier(k);
    const QString temp = table + QStringLiteral("_rebuilt");
    static const QRegularExpression head(QStringLiteral(R"(^\s*create\s+table\s+("[^"]+"|\[[^\]]+\]|[^\s(]+)\s*\()"),
                                         QRegularExpression::CaseInsensitiveOption);
    // On a server the catalogue's own statement, which its comment lines may precede.
    QString sql = withoutCommentLines(declaration);
    const auto m = head.match(sql);
    if (!m.hasMatch())
        return false;
    sql.replace(0, m.capturedLength(), QStringLiteral("create table %1.%2 (").arg(own, d.quoteIdentifier(temp)));
    // Within a savepoint, so that rows the new declaration refuses otherwise
    // (a constraint of its own) leave the old table in place and the rest of
    // the upgrade goes on.
    conn.exec(QStringLiteral("savepoint rebuild_table"));
    try {
        conn.exec(sql);
        // In key order: the new table fills page after page.
        conn.exec(QStringLiteral("insert into %1.%2 (%3) select %3 from %1.%4%5")
                      .arg(own, d.quoteIdentifier(temp), kept.join(QLatin1Char(',')), d.quoteIdentifier(table),
                           key.isEmpty() ? QString() : QStringLiteral(" order by ") + key.join(QLatin1Char(','))));
        conn.exec(QStringLiteral("drop table %1.%2").arg(own, d.quoteIdentifier(table)));
        conn.exec(QStringLiteral("alter table %1.%2 rename to %3").arg(own, d.quoteIdentifier(temp), d.quoteIdentifier(table)));
    } catch (const sqlsrv::DbError &) {
        conn.exec(QStringLiteral("rollback to rebuild_table"));
        conn.exec(QStringLiteral("release rebuild_table"));
        return false;
    }
    conn.exec(QStringLiteral("release rebuild_table"));
    return true;
}

// The fetch-formula templates of an upgrade: a template row as this program
// or an earlier one shipped it (the new catalogue's rows and its record of
// earlier rows, ZOVO_DM_CWQSMX_HIS, compared column by column) is replaced by
// the new catalogue's; a row that matches none was edited or added by an
// administrator (the fetch-formula editor) and is kept, which the diagnostic
// log says. A kept row stands for the new catalogue's row of its id when both
// are of the same item and standard; a new row whose id a kept row of
// another item holds is given the next free id.
void upgradeFetchTemplates(sqlsrv::SqlConnection &conn, const QString &dbName)
{
    const QString src = kSourceSchema;
    const QString own = conn.dialect().defaultSchema();
    static const QString same = QStringLiteral(
        "s.ItemCode is not distinct from t.ItemCode and s.qsly is not distinct from t.qsly "
        "and coalesce(s.kmmc_1, '') = coalesce(t.kmmc_1, '') "
        "and coalesce(s.kmmc_2, '') = coalesce(t.kmmc_2, '') and coalesce(s.zy, '') = coalesce(t.zy, '') "
        "and coalesce(s.ysf, '+') = coalesce(t.ysf, '+') and tonum(s.qsxm) is not distinct from tonum(t.qsxm) "
        "and s.ssnd is not distinct from t.ssnd and s.kjzd is not distinct from t.kjzd");
    conn.exec(QStringLiteral("delete from %3.ZOVO_DM_CWQSMX as t where exists (select 1 from %1.ZOVO_DM_CWQSMX s where %2) "
                             "or exists (select 1 from %1.ZOVO_DM_CWQSMX_HIS s where %2)")
                  .arg(src, same, own));
    {
        QSqlQuery kept = conn.exec(QStringLiteral("select id, ItemCode, kjzd, kmmc_1, kmmc_2, qsxm from %1.ZOVO_DM_CWQSMX order by id")
                                       .arg(own));
        while (kept.next())
            desk::logDiagnostic(QStringLiteral("年度数据库“%1”升级：取数公式模板 %2（项目 %3，会计制度 %4，科目 %5/%6，取数项目 %7）"
                                               "经管理员修改或增加，保留原内容，未换成新版本的模板。")
                                    .arg(dbName, kept.value(0).toString(), kept.value(1).toString(), kept.value(2).toString(),
                                         kept.value(3).toString(), kept.value(4).toString(), kept.value(5).toString()));
    }
    static const QString columns = QStringLiteral("ItemCode, qsly, kmmc_1, kmmc_2, zy, ysf, qsxm, ssnd, kjzd");
    // New rows whose id is free, and those whose id a kept row of the same item holds stay out.
    conn.exec(QStringLiteral("insert into %4.ZOVO_DM_CWQSMX (id, %2) select s.id, %3 from %1.ZOVO_DM_CWQSMX s "
                             "where not exists (select 1 from %4.ZOVO_DM_CWQSMX t where t.id = s.id)")
                  .arg(src, columns, QStringLiteral("s.ItemCode, s.qsly, s.kmmc_1, s.kmmc_2, s.zy, s.ysf, s.qsxm, s.ssnd, s.kjzd"),
                       own));
    QSqlQuery moved = conn.exec(QStringLiteral("select s.id from %1.ZOVO_DM_CWQSMX s join %2.ZOVO_DM_CWQSMX t on t.id = s.id "
                                               "where not (t.ItemCode is not distinct from s.ItemCode "
                                               "and t.kjzd is not distinct from s.kjzd) order by s.id")
                                    .arg(src, own));
    QList<int> ids;
    while (moved.next())
        ids << moved.value(0).toInt();
    moved = QSqlQuery();
    for (int id : std::as_const(ids))
        conn.exec(QStringLiteral("insert into %3.ZOVO_DM_CWQSMX (id, %2) select (select coalesce(max(id), 0) + 1 from "
                                 "%3.ZOVO_DM_CWQSMX), %2 from %1.ZOVO_DM_CWQSMX where id = ?")
                      .arg(src, columns, own),
                  {id});
}

// The upgrade proper, inside the caller's transaction with the new catalogue
// beside the database as the schema catalogue_source (on a server made from
// `serverStatements`).
void upgradeSchema(sqlsrv::SqlConnection &conn, const QSet<QString> &catalogueTables, const QString &dbName,
                   const QStringList &serverStatements = {})
{
    const sqlsrv::Dialect &d = conn.dialect();
    const QString src = kSourceSchema;
    const QString own = d.defaultSchema();
    QSet<QString> have;
    for (const auto &t : objects(conn, own, QStringLiteral("table")))
        have.insert(t.first.toLower());
    // Views and triggers are the catalogue's alone: they are made again as it has them.
    for (const char *type : {"trigger", "view"})
        for (const auto &o : objects(conn, own, QString::fromLatin1(type))) {
            QString sql = QStringLiteral("drop %1 %2.%3").arg(QString::fromLatin1(type), own, d.quoteIdentifier(o.first));
            if (conn.onServer() && qstrcmp(type, "trigger") == 0)
                continue;   // the catalogue makes none there; a server's trigger is dropped with its table
            conn.exec(sql);
        }
    for (const auto &t : objects(conn, src, QStringLiteral("table"), serverStatements)) {
        if (!have.contains(t.first.toLower())) {
            conn.exec(t.second);
            // Columns the schema adds later (alter table) follow below.
        } else if (keyOf(conn, own, t.first) != keyOf(conn, src, t.first) && rebuildTable(conn, t.first, t.second)) {
            // A key declared otherwise than the catalogue's: the table is made
            // again with its rows (its indexes follow below).
            continue;
        }
        QSet<QString> present;
        for (const sqlsrv::ColumnInfo &c : columns(conn, own, t.first))
            present.insert(c.name.toLower());
        for (const sqlsrv::ColumnInfo &c : columns(conn, src, t.first)) {
            if (present.contains(c.name.toLower()))
                continue;
            // A column added to rows that exist takes its default; a required
            // column without one is added as optional rather than refused.
            QString sql = QStringLiteral("alter table %1.%2 add column %3 %4")
                              .arg(own, d.quoteIdentifier(t.first), d.quoteIdentifier(c.name), c.type);
            if (!c.defaultValue.isEmpty())
                sql += (c.notNull ? QStringLiteral(" not null default ") : QStringLiteral(" default ")) + c.defaultValue;
            conn.exec(sql);
        }
    }
    QSet<QString> indexes;
    for (const auto &i : objects(conn, own, QStringLiteral("index")))
        indexes.insert(i.first.toLower());
    for (const auto &i : objects(conn, src, QStringLiteral("index"), serverStatements))
        if (!indexes.contains(i.first.toLower()))
            conn.exec(i.second);
    for (const char *type : {"view", "trigger"})
        for (const auto &o : objects(conn, src, QString::fromLatin1(type), serverStatements))
            conn.exec(o.second);
    // The catalogue's rows are replaced by the new catalogue's; the firms' rows stay.
    for (const QString &table : catalogueTables) {
        if (table.compare(QLatin1String("ZOVO_DM_CWQSMX"), Qt::CaseInsensitive) == 0) {
            upgradeFetchTemplates(conn, dbName);
            continue;
        }
        QStringList names;
        for (const sqlsrv::ColumnInfo &c : columns(conn, src, table))
            names << d.quoteIdentifier(c.name);
        if (names.isEmpty())
            continue;
        conn.exec(QStringLiteral("delete from %1.%2").arg(own, d.quoteIdentifier(table)));
        conn.exec(QStringLiteral("insert into %1.%2 (%3) select %3 from %4.%2")
                      .arg(own, d.quoteIdentifier(table), names.join(QLatin1Char(',')), src));
    }
    d.setSchemaVersion(conn, kSchemaVersion);
    d.setApplicationId(conn, kApplicationId);
}

// A year database built before the mark existed: its own settings table holds
// the database version the login checks. Nothing else is taken for one.
bool isUnmarkedYearDatabase(sqlsrv::SqlConnection &conn)
{
    if (!conn.dialect().tableExists(conn, QStringLiteral("ZOVO_DM_XTCX")))
        return false;
    try {
        QSqlQuery q = conn.exec(QStringLiteral("select count(*) from ZOVO_DM_XTCX where PName = 'DbVersion'"));
        return q.next() && q.value(0).toInt() > 0;
    } catch (const sqlsrv::DbError &) {
        return false;   // a table of that name with other columns
    }
}

// The mark of a database being opened for work. On a server the mark is a
// settings row: a settings table of another program's kind carries none.
int markOf(sqlsrv::SqlConnection &conn)
{
    if (conn.onServer() && conn.dialect().tableExists(conn, QStringLiteral("ZOVO_DM_XTCX"))) {
        QSet<QString> names;
        for (const sqlsrv::ColumnInfo &c : conn.dialect().columns(conn, QStringLiteral("ZOVO_DM_XTCX")))
            names.insert(c.name.toLower());
        if (!names.contains(QStringLiteral("pname")) || !names.contains(QStringLiteral("pvalue")))
            return 0;
    }
    return applicationIdOf(conn);
}

QString shortName(const sqlsrv::SqlConnection &conn)
{
    return conn.databaseName().isEmpty() ? QFileInfo(conn.databaseFilePath()).completeBaseName() : conn.databaseName();
}

sqlsrv::DbError upgradeFailed(const QString &dbName, const QString &why)
{
    return sqlsrv::DbError(QStringLiteral("数据库“%1”升级到新的结构时失败，数据库保持原样，未作任何修改：%2").arg(dbName, why));
}

// Undoes a failed upgrade's transaction and gives the failure's reason (a
// failure of the undo itself adds nothing to it).
QString undoUpgrade(sqlsrv::SqlConnection &conn, const std::exception &e)
{
    const auto *db = dynamic_cast<const sqlsrv::DbError *>(&e);
    const QString why = db ? db->message() : QString::fromUtf8(e.what());
    if (conn.inTransaction()) {
        try {
            conn.rollbackTrans();
        } catch (const std::exception &) {
        }
    }
    return why;
}

// The upgrade on a server, in one transaction holding the database's write
// lock: the new catalogue is built into the schema catalogue_source of the
// database itself, the database brought to it, the schema dropped. A server
// undoes every statement of a transaction that fails, its tables' and
// views' making included, so nothing of a failed upgrade remains (and no
// copy is kept: the server's own backups keep the database).
SchemaCheck upgradeOnServer(sqlsrv::SqlConnection &conn, const QString &catalogueDir, int year, const QString &stamp,
                            const QString &dbName)
{
    try {
        conn.beginTrans();
        // Another workstation may have upgraded it while this one waited.
        if (applicationIdOf(conn) == kApplicationId && schemaVersionOf(conn) == kSchemaVersion
            && catalogueStampOf(conn) == stamp) {
            conn.rollbackTrans();
            return SchemaCheck::Current;
        }
        QSet<QString> catalogueTables;
        QStringList statements;
        buildOnServer(conn, catalogueDir, year, kSourceSchema, &catalogueTables, &statements);
        upgradeSchema(conn, catalogueTables, dbName, statements);
        conn.exec(QStringLiteral("drop schema %1 cascade").arg(kSourceSchema));
        conn.commitTrans();
    } catch (const std::exception &e) {
        const QString why = undoUpgrade(conn, e);
        throw upgradeFailed(dbName, why);
    }
    markDatabaseComment(conn);
    return SchemaCheck::Upgraded;
}

// A server's year database that is this program's, of this schema and this
// catalogue, read in one statement (its comment given the mark when it lacks
// it). False when it is not, or when the settings cannot be read that way
// (then the look goes step by step); a login that may not read them is told so.
bool serverDatabaseIsCurrent(sqlsrv::SqlConnection &conn, const QString &catalogueDir)
{
    if (conn.inTransaction())
        return false;
    QString id, version, stamp, comment;
    try {
        QSqlQuery q = conn.exec(QStringLiteral(
            "select max(case when PName = 'ApplicationId' then PValue end),"
            " max(case when PName = 'SchemaVersion' then PValue end),"
            " max(case when PName = 'CatalogueStamp' then PValue end),"
            " (select coalesce(shobj_description(d.oid, 'pg_database'), '') from pg_database d"
            " where d.datname = current_database())"
            " from ZOVO_DM_XTCX where PName in ('ApplicationId', 'SchemaVersion', 'CatalogueStamp')"));
        if (!q.next())
            return false;
        id = q.value(0).toString().trimmed();
        version = q.value(1).toString().trimmed();
        stamp = q.value(2).toString();
        comment = q.value(3).toString();
    } catch (const sqlsrv::DbError &e) {
        if (e.problem() == sqlsrv::DbProblem::NoReadAccess)
            throw;
        return false;   // no settings table of that shape: the steps tell what it is
    }
    if (id.toInt() != kApplicationId || version.toInt() != kSchemaVersion || stamp != catalogueStamp(catalogueDir))
        return false;
    // A year database made before its comment carried the mark gets it
    // when first opened, so that the login lists it without a look inside.
    markComment(conn, comment);
    return true;
}

} // namespace

SchemaCheck upgradeYearDatabase(sqlsrv::SqlConnection &conn, const QString &catalogueDir, QString *backup)
{
    if (backup)
        backup->clear();
    const QString dbName = shortName(conn);
    // On a server each statement is a round trip: what a current year
    // database is known by (its mark, schema version, catalogue fingerprint
    // and the database's comment) comes in one answer.
    if (conn.onServer() && serverDatabaseIsCurrent(conn, catalogueDir))
        return SchemaCheck::Current;
    // Only a year database is ever changed: a file of such a name that another
    // program made (or that is no year database at all) is refused untouched.
    const int mark = markOf(conn);
    if (mark != kApplicationId && (mark != 0 || !isUnmarkedYearDatabase(conn))) {
        if (conn.onServer())
            throw sqlsrv::DbError(QStringLiteral("数据库服务器 %1 上的数据库“%2”不是本程序的年度数据库，不能使用；该数据库未作任何改动。"
                                                 "请检查服务器，或用本程序重新建立该年度的数据库。")
                                      .arg(conn.serverText(), dbName));
        throw sqlsrv::DbError(QStringLiteral("文件“%1”不是本程序的年度数据库，不能使用；该文件未作任何改动。"
                                             "请检查数据文件夹，或用本程序重新建立该年度的数据库。")
                                  .arg(QDir::toNativeSeparators(conn.databaseFilePath().isEmpty()
                                                                     ? dbName
                                                                     : conn.databaseFilePath())));
    }
    const int version = schemaVersionOf(conn);
    if (version > kSchemaVersion)
        throw sqlsrv::DbError(QStringLiteral("数据库“%1”的结构版本为 %2，比本程序所能识别的版本 %3 新。"
                                             "请使用新版本的程序打开它。")
                                  .arg(dbName)
                                  .arg(version)
                                  .arg(kSchemaVersion));
    const QString stamp = catalogueStamp(catalogueDir);
    if (mark == kApplicationId && version == kSchemaVersion && catalogueStampOf(conn) == stamp) {
        // A year database made before its comment carried the mark gets it
        // when first opened, so that the login lists it without a look inside.
        markDatabaseComment(conn);
        return SchemaCheck::Current;
    }
    const int year = yearForDatabaseName(dbName);
    if (year == 0)
        throw sqlsrv::DbError(QStringLiteral("“%1”不是年度数据库的名称，无法升级").arg(dbName));

    const auto failed = [&](const QString &why) { return upgradeFailed(dbName, why); };
    if (conn.onServer())
        return upgradeOnServer(conn, catalogueDir, year, stamp, dbName);

    QTemporaryDir work;
    const QString fresh = work.filePath(QStringLiteral("catalogue.db"));
    QSet<QString> catalogueTables;
    QString error;
    if (!work.isValid() || !buildFile(catalogueDir, fresh, year, &catalogueTables, &error))
        throw failed(error.isEmpty() ? QStringLiteral("无法生成新的目录数据") : error);

    conn.exec(QStringLiteral("attach database ? as %1").arg(kSourceSchema), {fresh});
    QString kept;
    try {
        conn.beginTrans();
        // Another workstation may have upgraded it while this one waited.
        if (applicationIdOf(conn) == kApplicationId && schemaVersionOf(conn) == kSchemaVersion
            && catalogueStampOf(conn) == stamp) {
            conn.rollbackTrans();
            conn.exec(QStringLiteral("detach database %1").arg(kSourceSchema));
            return SchemaCheck::Current;
        }
        // Under the write lock nothing changes the file, so a plain copy is
        // the database as last committed (year databases keep a rollback journal).
        kept = backupName(conn.databaseFilePath());
        if (!QFile::copy(conn.databaseFilePath(), kept)) {
            kept.clear();
            throw sqlsrv::DbError(QStringLiteral("无法保留升级前的数据库副本"));
        }
        upgradeSchema(conn, catalogueTables, dbName);
        conn.commitTrans();
    } catch (const std::exception &e) {
        const QString why = undoUpgrade(conn, e);
        try {
            conn.exec(QStringLiteral("detach database %1").arg(kSourceSchema));
        } catch (const std::exception &) {
        }
        if (!kept.isEmpty())
            QFile::remove(kept);
        throw failed(why);
    }
    conn.exec(QStringLiteral("detach database %1").arg(kSourceSchema));
    if (backup)
        *backup = kept;
    return SchemaCheck::Upgraded;
}

} // namespace yeardb
