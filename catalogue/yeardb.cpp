#include "yeardb.h"

#include "dates.h"

#include "formsource.h"
#include "prepay.h"
#include "taxservice.h"

#include "apppaths.h"
#include "datafolder.h"
#include "diagnostics.h"
#include "filecheck.h"
#include "sqlconnection.h"

#include "dberror.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sqlite3.h>

namespace yeardb {

QString databaseNameForYear(int year)
{
    return year == 2008 ? QStringLiteral("KOVA_ZOVO") : QStringLiteral("KOVA_ZOVO") + QString::number(year);
}

int yearForDatabaseName(const QString &name)
{
    if (name.compare(QLatin1String("KOVA_ZOVO"), Qt::CaseInsensitive) == 0)
        return 2008;
    if (name.size() == 13 && name.startsWith(QLatin1String("KOVA_ZOVO"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int y = name.mid(9).toInt(&ok);
        return ok ? y : 0;
    }
    return 0;
}

QString databaseVersionForYear(int)
{
    // One catalogue for every year database, so one version.
    return QStringLiteral("1.020090722");
}

QString defaultCatalogueDir()
{
    const QString env = qEnvironmentVariable("TAXDESK_CATALOGUE_DIR");
    return env.isEmpty() ? desk::programFile(QStringLiteral("catalogue")) : env;
}

QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString current;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        current += line + QLatin1Char('\n');
        const QByteArray utf8 = current.toUtf8();
        if (sqlite3_complete(utf8.constData())) {
            const QString stmt = current.trimmed();
            // A statement made only of comments is not worth running.
            bool onlyComments = true;
            for (const QString &l : stmt.split(QLatin1Char('\n')))
                if (!l.trimmed().isEmpty() && !l.trimmed().startsWith(QLatin1String("--")))
                    onlyComments = false;
            if (!onlyComments)
                out << stmt;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) {
        bool onlyComments = true;
        for (const QString &l : current.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty() && !l.trimmed().startsWith(QLatin1String("--")))
                onlyComments = false;
        if (!onlyComments)
            out << current.trimmed();
    }
    return out;
}

bool applySchema(QSqlDatabase &db, const QString &catalogueDir, QString *error)
{
    const QDir dir(catalogueDir + QStringLiteral("/schema"));
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("no schema folder in %1").arg(catalogueDir);
        return false;
    }
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QString script;
        if (!readCatalogueFile(dir.filePath(name), &script, error))
            return false;
        for (const QString &stmt : splitStatements(script)) {
            QSqlQuery q(db);
            if (!q.exec(stmt)) {
                if (error)
                    *error = QStringLiteral("%1: %2\n%3").arg(name, sqlsrv::SqlConnection::errorText(q.lastError()), stmt);
                return false;
            }
        }
    }
    return true;
}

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
} // namespace

bool loadRows(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error, QSet<QString> *tables)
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
                q.bindValue(i, v.isNull() ? QStringLiteral("") : v);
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

bool loadForms(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error, QSet<QString> *tables)
{
    QList<FormSource> sources;
    QList<CatalogueRow> rows;
    if (!readFormSources(catalogueDir, &sources, error) || !generateFormRows(sources, year, &rows, error)
        || !readServiceSources(catalogueDir, &rows, error))
        return false;
    for (const CatalogueRow &row : rows) {
        if (tables)
            tables->insert(row.table);
        QStringList names, marks;
        for (const auto &v : row.values) {
            names << v.first;
            marks << QStringLiteral("?");
        }
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(row.table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(row.table, sqlsrv::SqlConnection::errorText(q.lastError()));
            return false;
        }
        for (int i = 0; i < row.values.size(); ++i)
            q.bindValue(i, row.values[i].second);
        if (!q.exec()) {
            if (error)
                *error = QStringLiteral("%1 %2: %3").arg(row.table, row.values.value(0).second.toString(),
                                                         sqlsrv::SqlConnection::errorText(q.lastError()));
            return false;
        }
    }
    return true;
}

namespace {

const QString kSourceSchema = QStringLiteral("catalogue_source");

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The files beside a database that belong to it: a rollback journal, or the
// write-ahead log and its index.
const char *const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// Writes the catalogue's schema version and fingerprint into a database being built.
bool stampDatabase(QSqlDatabase &db, const QString &catalogueDir, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma user_version = %1").arg(kSchemaVersion))
        || !q.exec(QStringLiteral("pragma application_id = %1").arg(kApplicationId))) {
        if (error)
            *error = sqlsrv::SqlConnection::errorText(q.lastError());
        return false;
    }
    // The row only where the catalogue has the settings table (a test catalogue may not).
    if (!q.exec(QStringLiteral("select 1 from sqlite_master where type = 'table' and name = 'ZOVO_DM_XTCX' collate nocase"))
        || !q.next())
        return true;
    q.finish();
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("SchemaVersion"), QString::number(kSchemaVersion)},
        {QStringLiteral("CatalogueStamp"), catalogueStamp(catalogueDir)}};
    for (const auto &row : rows) {
        q.prepare(QStringLiteral("insert or replace into ZOVO_DM_XTCX(PName, PValue, PSm, yxbz) values (?, ?, ?, 1)"));
        q.addBindValue(row.first);
        q.addBindValue(row.second);
        q.addBindValue(row.first == QLatin1String("SchemaVersion") ? QStringLiteral("数据库结构版本")
                                                                    : QStringLiteral("目录内容指纹"));
        if (!q.exec()) {
            if (error)
                *error = sqlsrv::SqlConnection::errorText(q.lastError());
            return false;
        }
    }
    return true;
}

// Builds a complete year database into `file` (which must not exist).
bool buildFile(const QString &catalogueDir, const QString &file, int year, QSet<QString> *catalogueTables,
               QString *error)
{
    const QString connName = QStringLiteral("yeardb-build-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName);
        db.setDatabaseName(file);
        if (!db.open()) {
            if (error)
                *error = sqlsrv::SqlConnection::errorText(db.lastError());
        } else {
            db.transaction();
            ok = applySchema(db, catalogueDir, error) && loadRows(db, catalogueDir, year, error, catalogueTables)
                 && loadForms(db, catalogueDir, year, error, catalogueTables) && stampDatabase(db, catalogueDir, error);
            if (ok && !db.commit()) {
                ok = false;
                if (error)
                    *error = sqlsrv::SqlConnection::errorText(db.lastError());
            }
            if (!ok)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connName);
    if (!ok)
        QFile::remove(file);
    return ok;
}

// A free name for the copy of `file` kept when it is replaced or upgraded.
QString backupName(const QString &file)
{
    const QString base = file + QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1.bak").arg(n);
    return name;
}

// Holds the engine's exclusive lock on an existing database file while it is
// replaced, so that nobody is half-way through writing it. Taking the lock
// also rolls back a journal a crashed writer left, so the copy kept is the
// database as it was last committed.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const QString &file)
        : m_name(QStringLiteral("yeardb-hold-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sqlsrv::SqlConnection::busyTimeout()));
        db.setDatabaseName(file);
        if (!db.open())
            return;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("begin exclusive"))) {
            m_held = true;
            return;
        }
        const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
        m_busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    }
    ~ExclusiveHold()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (m_held)
                QSqlQuery(db).exec(QStringLiteral("rollback"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Another connection is writing (or holds the lock): the file must stay.
    bool busy() const { return m_busy; }

private:
    QString m_name;
    bool m_held = false;
    bool m_busy = false;
};

// Moves a journal, log or log index beside `file` to the same name beside
// `keepAs` (or removes it when there is nothing to keep it with).
bool clearCompanions(const QString &file, const QString &keepAs, QStringList *moved, QString *error)
{
    for (const char *suffix : kCompanionSuffixes) {
        const QString companion = file + QLatin1String(suffix);
        if (!QFileInfo::exists(companion))
            continue;
        const bool ok = keepAs.isEmpty() ? QFile::remove(companion) : QFile::rename(companion, keepAs + QLatin1String(suffix));
        if (!ok) {
            if (error)
                *error = QStringLiteral("无法移走 %1").arg(companion);
            return false;
        }
        if (moved)
            moved->append(companion);
    }
    return true;
}

// Puts `from` in the place of `to` in one step.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), ec);
    if (ec && error)
        *error = QStringLiteral("无法把 %1 移到 %2：%3").arg(from, to, QString::fromLocal8Bit(ec.message().c_str()));
    return !ec;
}

} // namespace

QString catalogueStamp(const QString &catalogueDir)
{
    // Hashing the catalogue takes milliseconds and every opening of a year
    // database asks for it: the hash is kept while no file of the catalogue
    // is added, removed or changed (names, sizes and times of last change).
    static QMutex guard;
    static QHash<QString, QPair<QString, QString>> known;
    QString listing;
    QList<QPair<QByteArray, QString>> files;
    for (const char *sub : {"schema", "rows", "forms", "service"}) {
        const QDir dir(catalogueDir + QLatin1Char('/') + QLatin1String(sub));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Name)) {
            listing += QStringLiteral("%1/%2|%3|%4\n")
                           .arg(QLatin1String(sub), info.fileName())
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch());
            files.append({QByteArray(sub) + '/' + info.fileName().toUtf8(), info.filePath()});
        }
    }
    {
        const QMutexLocker lock(&guard);
        const auto it = known.constFind(catalogueDir);
        if (it != known.constEnd() && it->first == listing)
            return it->second;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto &[name, path] : std::as_const(files)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        hash.addData(name + '\0');
        hash.addData(f.readAll().replace("\r\n", "\n"));
        hash.addData(QByteArrayView("\0", 1));
    }
    const QString stamp = QString::fromLatin1(hash.result().toHex());
    const QMutexLocker lock(&guard);
    known.insert(catalogueDir, {listing, stamp});
    return stamp;
}

bool buildYearDatabase(const QString &catalogueDir, const QString &dataFolder, int year, bool replace, QString *error,
                       BuildReport *report)
{
    // The forms of this catalogue serve a fixed run of years; a later year
    // has other forms, so no database is built for it.
    if (year < firstFormYear() || year > lastFormYear()) {
        if (error)
            *error = QStringLiteral("the forms serve the years %1 to %2, not %3").arg(firstFormYear()).arg(lastFormYear()).arg(year);
        return false;
    }
    if (!QDir().mkpath(dataFolder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(dataFolder);
        return false;
    }
    const QString name = databaseNameForYear(year);
    const QString target = sqlsrv::newDatabaseFile(dataFolder, name);
    // An empty file is no database: nothing to keep or protect.
    const bool exists = QFileInfo(target).exists() && QFileInfo(target).size() > 0;
    if (exists && !replace) {
        if (error)
            *error = QStringLiteral("%1 exists").arg(target);
        return false;
    }
    const QString temp = target + QStringLiteral(".building");
    QFile::remove(temp);
    if (!buildFile(catalogueDir, temp, year, nullptr, error))
        return false;

    QString backup;
    std::unique_ptr<ExclusiveHold> hold;
    if (exists) {
        hold = std::make_unique<ExclusiveHold>(target);
        if (hold->busy()) {
            QFile::remove(temp);
            if (error)
                *error = QStringLiteral("数据库 %1 正被其他程序使用，未替换").arg(name);
            return false;
        }
        backup = backupName(target);
        if (!QFile::copy(target, backup)) {
            QFile::remove(temp);
            if (error)
                *error = QStringLiteral("无法保留被替换的数据库副本 %1").arg(backup);
            return false;
        }
    }
    // A journal beside the old file (or left alone after the file was deleted)
    // would be rolled into the new file at its first opening.
    QStringList moved;
    if (!clearCompanions(target, backup, &moved, error) || !replaceFile(temp, target, error)) {
        QFile::remove(temp);
        if (!backup.isEmpty())
            QFile::remove(backup);
        return false;
    }
    hold.reset();
    clearCompanions(target, backup, &moved, nullptr);
    if (report) {
        report->backup = backup;
        report->removedCompanions = moved;
    }
    return true;
}

int schemaVersionOf(sqlsrv::SqlConnection &conn)
{
    QSqlQuery q = conn.exec(QStringLiteral("pragma main.user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

int applicationIdOf(sqlsrv::SqlConnection &conn)
{
    QSqlQuery q = conn.exec(QStringLiteral("pragma main.application_id"));
    return q.next() ? q.value(0).toInt() : 0;
}

QString catalogueStampOf(sqlsrv::SqlConnection &conn)
{
    QSqlQuery t = conn.exec(
        QStringLiteral("select count(*) from main.sqlite_master where type = 'table' and name = 'ZOVO_DM_XTCX' collate nocase"));
    if (!t.next() || t.value(0).toInt() == 0)
        return QString();
    QSqlQuery q = conn.exec(QStringLiteral("select PValue from main.ZOVO_DM_XTCX where PName = 'CatalogueStamp'"));
    return q.next() ? q.value(0).toString() : QString();
}

namespace {

QList<QPair<QString, QString>> objects(sqlsrv::SqlConnection &conn, const QString &schema, const QString &type)
{
    QList<QPair<QString, QString>> out;
    QSqlQuery q = conn.exec(QStringLiteral("select name, sql from %1.sqlite_master where type = ? and sql is not null "
                                           "and name not like 'sqlite\\_%' escape '\\' order by rowid")
                                .arg(schema),
                            {type});
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

struct Column {
    QString name, type, defaultValue;
    bool notNull = false;
};

QList<Column> columns(sqlsrv::SqlConnection &conn, const QString &schema, const QString &table)
{
    QList<Column> out;
    QSqlQuery q = conn.exec(QStringLiteral("pragma %1.table_info(%2)").arg(schema, quoted(table)));
    while (q.next())
        out.append({q.value(1).toString(), q.value(2).toString(), q.value(4).toString(), q.value(3).toInt() != 0});
    return out;
}

// The columns of a table's primary key, in order (lower case).
QStringList keyColumns(sqlsrv::SqlConnection &conn, const QString &schema, const QString &table)
{
    QList<QPair<int, QString>> pk;
    QSqlQuery q = conn.exec(QStringLiteral("pragma %1.table_info(%2)").arg(schema, quoted(table)));
    while (q.next())
        if (q.value(5).toInt() > 0)
            pk.append({q.value(5).toInt(), q.value(1).toString().toLower()});
    std::sort(pk.begin(), pk.end());
    QStringList key;
    for (const auto &p : pk)
        key << p.second;
    return key;
}

// How a table is keyed: its primary key's columns in order, and whether the
// key is the table's own order (declared without a row id).
QString keyOf(sqlsrv::SqlConnection &conn, const QString &schema, const QString &table)
{
    const QStringList key = keyColumns(conn, schema, table);
    QSqlQuery q = conn.exec(QStringLiteral("pragma %1.table_list(%2)").arg(schema, quoted(table)));
    const bool withoutRowid = q.next() && q.value(4).toInt() != 0;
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
    const QString src = kSourceSchema;
    QSet<QString> wanted;
    for (const Column &c : columns(conn, src, table))
        wanted.insert(c.name.toLower());
    QStringList kept, dropped;
    QSet<QString> keptNames;
    for (const Column &c : columns(conn, QStringLiteral("main"), table)) {
        if (wanted.contains(c.name.toLower())) {
            kept << quoted(c.name);
            keptNames.insert(c.name.toLower());
        } else {
            dropped << quoted(c.name) + QStringLiteral(" is not null");
        }
    }
    // One pass over the rows for every column left behind.
    if (!dropped.isEmpty()
        && conn.exec(QStringLiteral("select 1 from main.%1 where %2 limit 1").arg(quoted(table), dropped.join(QStringLiteral(" or "))))
               .next())
        return false;
    // The rows go in in the new key's order, of the key columns they have (a
    // key column new to the table takes its default). Rows that would share
    // the new key make the insert fail below, and the old table stays.
    QStringList key;
    for (const QString &k : keyColumns(conn, src, table))
        if (keptNames.contains(k))
            key << quoted(k);
    const QString temp = table + QStringLiteral("_rebuilt");
    static const QRegularExpression head(QStringLiteral(R"(^\s*create\s+table\s+("[^"]+"|\[[^\]]+\]|[^\s(]+)\s*\()"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString sql = declaration;
    const auto m = head.match(sql);
    if (!m.hasMatch())
        return false;
    sql.replace(0, m.capturedLength(), QStringLiteral("create table main.%1 (").arg(quoted(temp)));
    // Within a savepoint, so that rows the new declaration refuses otherwise
    // (a constraint of its own) leave the old table in place and the rest of
    // the upgrade goes on.
    conn.exec(QStringLiteral("savepoint rebuild_table"));
    try {
        conn.exec(sql);
        // In key order: the new table fills page after page.
        conn.exec(QStringLiteral("insert into main.%1 (%2) select %2 from main.%3%4")
                      .arg(quoted(temp), kept.join(QLatin1Char(',')), quoted(table),
                           key.isEmpty() ? QString() : QStringLiteral(" order by ") + key.join(QLatin1Char(','))));
        conn.exec(QStringLiteral("drop table main.%1").arg(quoted(table)));
        conn.exec(QStringLiteral("alter table main.%1 rename to %2").arg(quoted(temp), quoted(table)));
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
    static const QString same = QStringLiteral(
        "s.ItemCode is t.ItemCode and s.qsly is t.qsly and coalesce(s.kmmc_1, '') = coalesce(t.kmmc_1, '') "
        "and coalesce(s.kmmc_2, '') = coalesce(t.kmmc_2, '') and coalesce(s.zy, '') = coalesce(t.zy, '') "
        "and coalesce(s.ysf, '+') = coalesce(t.ysf, '+') and cast(s.qsxm as integer) is cast(t.qsxm as integer) "
        "and s.ssnd is t.ssnd and s.kjzd is t.kjzd");
    conn.exec(QStringLiteral("delete from main.ZOVO_DM_CWQSMX as t where exists (select 1 from %1.ZOVO_DM_CWQSMX s where %2) "
                             "or exists (select 1 from %1.ZOVO_DM_CWQSMX_HIS s where %2)")
                  .arg(src, same));
    {
        QSqlQuery kept = conn.exec(QStringLiteral("select id, ItemCode, kjzd, kmmc_1, kmmc_2, qsxm from main.ZOVO_DM_CWQSMX order by id"));
        while (kept.next())
            desk::logDiagnostic(QStringLiteral("年度数据库“%1”升级：取数公式模板 %2（项目 %3，会计制度 %4，科目 %5/%6，取数项目 %7）"
                                               "经管理员修改或增加，保留原内容，未换成新版本的模板。")
                                    .arg(dbName, kept.value(0).toString(), kept.value(1).toString(), kept.value(2).toString(),
                                         kept.value(3).toString(), kept.value(4).toString(), kept.value(5).toString()));
    }
    static const QString columns = QStringLiteral("ItemCode, qsly, kmmc_1, kmmc_2, zy, ysf, qsxm, ssnd, kjzd");
    // New rows whose id is free, and those whose id a kept row of the same item holds stay out.
    conn.exec(QStringLiteral("insert into main.ZOVO_DM_CWQSMX (id, %2) select s.id, %3 from %1.ZOVO_DM_CWQSMX s "
                             "where not exists (select 1 from main.ZOVO_DM_CWQSMX t where t.id = s.id)")
                  .arg(src, columns, QStringLiteral("s.ItemCode, s.qsly, s.kmmc_1, s.kmmc_2, s.zy, s.ysf, s.qsxm, s.ssnd, s.kjzd")));
    QSqlQuery moved = conn.exec(QStringLiteral("select s.id from %1.ZOVO_DM_CWQSMX s join main.ZOVO_DM_CWQSMX t on t.id = s.id "
                                               "where not (t.ItemCode is s.ItemCode and t.kjzd is s.kjzd) order by s.id")
                                    .arg(src));
    QList<int> ids;
    while (moved.next())
        ids << moved.value(0).toInt();
    moved = QSqlQuery();
    for (int id : std::as_const(ids))
        conn.exec(QStringLiteral("insert into main.ZOVO_DM_CWQSMX (id, %2) select (select coalesce(max(id), 0) + 1 from "
                                 "main.ZOVO_DM_CWQSMX), %2 from %1.ZOVO_DM_CWQSMX where id = ?")
                      .arg(src, columns),
                  {id});
}

// The upgrade proper, inside the caller's transaction with the new catalogue attached.
void upgradeSchema(sqlsrv::SqlConnection &conn, const QSet<QString> &catalogueTables, const QString &dbName)
{
    const QString src = kSourceSchema;
    QSet<QString> have;
    for (const auto &t : objects(conn, QStringLiteral("main"), QStringLiteral("table")))
        have.insert(t.first.toLower());
    // Views and triggers are the catalogue's alone: they are made again as it has them.
    for (const char *type : {"trigger", "view"})
        for (const auto &o : objects(conn, QStringLiteral("main"), QString::fromLatin1(type)))
            conn.exec(QStringLiteral("drop %1 main.%2").arg(QString::fromLatin1(type), quoted(o.first)));
    for (const auto &t : objects(conn, src, QStringLiteral("table"))) {
        if (!have.contains(t.first.toLower())) {
            conn.exec(t.second);
            continue;
        }
        // A key declared otherwise than the catalogue's: the table is made
        // again with its rows (its indexes follow below).
        if (keyOf(conn, QStringLiteral("main"), t.first) != keyOf(conn, src, t.first)
            && rebuildTable(conn, t.first, t.second))
            continue;
        QSet<QString> present;
        for (const Column &c : columns(conn, QStringLiteral("main"), t.first))
            present.insert(c.name.toLower());
        for (const Column &c : columns(conn, src, t.first)) {
            if (present.contains(c.name.toLower()))
                continue;
            // A column added to rows that exist takes its default; a required
            // column without one is added as optional rather than refused.
            QString sql = QStringLiteral("alter table main.%1 add column %2 %3").arg(quoted(t.first), quoted(c.name), c.type);
            if (!c.defaultValue.isEmpty())
                sql += (c.notNull ? QStringLiteral(" not null default ") : QStringLiteral(" default ")) + c.defaultValue;
            conn.exec(sql);
        }
    }
    QSet<QString> indexes;
    for (const auto &i : objects(conn, QStringLiteral("main"), QStringLiteral("index")))
        indexes.insert(i.first.toLower());
    for (const auto &i : objects(conn, src, QStringLiteral("index")))
        if (!indexes.contains(i.first.toLower()))
            conn.exec(i.second);
    for (const char *type : {"view", "trigger"})
        for (const auto &o : objects(conn, src, QString::fromLatin1(type)))
            conn.exec(o.second);
    // The catalogue's rows are replaced by the new catalogue's; the firms' rows stay.
    for (const QString &table : catalogueTables) {
        if (table.compare(QLatin1String("ZOVO_DM_CWQSMX"), Qt::CaseInsensitive) == 0) {
            upgradeFetchTemplates(conn, dbName);
            continue;
        }
        QStringList names;
        for (const Column &c : columns(conn, src, table))
            names << quoted(c.name);
        if (names.isEmpty())
            continue;
        conn.exec(QStringLiteral("delete from main.%1").arg(quoted(table)));
        conn.exec(QStringLiteral("insert into main.%1 (%2) select %2 from %3.%1").arg(quoted(table), names.join(QLatin1Char(',')), src));
    }
    conn.exec(QStringLiteral("pragma main.user_version = %1").arg(kSchemaVersion));
    conn.exec(QStringLiteral("pragma main.application_id = %1").arg(kApplicationId));
}

// A year database built before the mark existed: its own settings table holds
// the database version the login checks. Nothing else is taken for one.
bool isUnmarkedYearDatabase(sqlsrv::SqlConnection &conn)
{
    QSqlQuery t = conn.exec(
        QStringLiteral("select count(*) from main.sqlite_master where type = 'table' and name = 'ZOVO_DM_XTCX' collate nocase"));
    if (!t.next() || t.value(0).toInt() == 0)
        return false;
    t = QSqlQuery();
    try {
        QSqlQuery q = conn.exec(QStringLiteral("select count(*) from main.ZOVO_DM_XTCX where PName = 'DbVersion'"));
        return q.next() && q.value(0).toInt() > 0;
    } catch (const sqlsrv::DbError &) {
        return false;   // a table of that name with other columns
    }
}

// The schema and the tables the login reads as it opens a year database:
// the settings (mark, versions) and the firm list.
const QStringList &tablesReadAtOnce()
{
    static const QStringList tables{QStringLiteral("sqlite_master"), QStringLiteral("ZOVO_DM_XTCX"),
                                    QStringLiteral("ZOVO_DJ_NSRXX")};
    return tables;
}

// True when the file is this program's and of this schema and catalogue: nothing to upgrade.
bool isCurrent(sqlsrv::SqlConnection &conn, const QString &catalogueDir)
{
    return applicationIdOf(conn) == kApplicationId && schemaVersionOf(conn) == kSchemaVersion
        && catalogueStampOf(conn) == catalogueStamp(catalogueDir);
}

QString shortName(const sqlsrv::SqlConnection &conn)
{
    return conn.databaseName().isEmpty() ? QFileInfo(conn.databaseFilePath()).completeBaseName() : conn.databaseName();
}

} // namespace

SchemaCheck upgradeYearDatabase(sqlsrv::SqlConnection &conn, const QString &catalogueDir, QString *backup)
{
    if (backup)
        backup->clear();
    const QString dbName = shortName(conn);
    // Only a year database is ever changed: a file of such a name that another
    // program made (or that is no year database at all) is refused untouched.
    const int mark = applicationIdOf(conn);
    if (mark != kApplicationId && (mark != 0 || !isUnmarkedYearDatabase(conn)))
        throw sqlsrv::DbError(QStringLiteral("文件“%1”不是本程序的年度数据库，不能使用；该文件未作任何改动。"
                                             "请检查数据文件夹，或用本程序重新建立该年度的数据库。")
                                  .arg(QDir::toNativeSeparators(conn.databaseFilePath().isEmpty()
                                                                     ? dbName
                                                                     : conn.databaseFilePath())));
    const int version = schemaVersionOf(conn);
    if (version > kSchemaVersion)
        throw sqlsrv::DbError(QStringLiteral("数据库“%1”的结构版本为 %2，比本程序所能识别的版本 %3 新。"
                                             "请使用新版本的程序打开它。")
                                  .arg(dbName)
                                  .arg(version)
                                  .arg(kSchemaVersion));
    const QString stamp = catalogueStamp(catalogueDir);
    if (mark == kApplicationId && version == kSchemaVersion && catalogueStampOf(conn) == stamp)
        return SchemaCheck::Current;
    const int year = yearForDatabaseName(dbName);
    if (year == 0)
        throw sqlsrv::DbError(QStringLiteral("“%1”不是年度数据库的名称，无法升级").arg(dbName));

    const auto failed = [&](const QString &why) {
        return sqlsrv::DbError(QStringLiteral("数据库“%1”升级到新的结构时失败，数据库保持原样，未作任何修改：%2").arg(dbName, why));
    };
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
        const QString why = dynamic_cast<const sqlsrv::DbError *>(&e) ? static_cast<const sqlsrv::DbError &>(e).message()
                                                                      : QString::fromUtf8(e.what());
        if (conn.inTransaction()) {
            try {
                conn.rollbackTrans();
            } catch (const std::exception &) {
                // The reason of the failure is what matters.
            }
        }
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

QString checkYearDatabaseForWork(sqlsrv::SqlConnection &conn, const QString &catalogueDir)
{
    try {
        // The whole file is checked in the background and waited for before
        // the first write; unless it is known sound as it stands, what is
        // read now is checked now.
        if (!sqlsrv::checkWholeFileInBackground(conn)) {
            const QString problems = sqlsrv::tableProblems(conn, tablesReadAtOnce());
            if (!problems.isEmpty())
                return sqlsrv::damageText(conn, problems);
        }
        // An upgrade writes: it waits for the whole file.
        if (!isCurrent(conn, catalogueDir)) {
            const QString whole = sqlsrv::wholeFileProblems(conn);
            if (!whole.isEmpty())
                return sqlsrv::damageText(conn, whole);
        }
        upgradeYearDatabase(conn, catalogueDir);
        return QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace yeardb
