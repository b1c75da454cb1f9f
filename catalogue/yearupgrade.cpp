#include "yeardb.h"

#include "dates.h"

#include "formsource.h"
#include "prepay.h"
#include "taxservice.h"

#include "apppaths.h"
#include "datafolder.h"
#include "diagnostics.h"
#include "filecheck.h"
#include "serveradmin.h"
#include "sqlconnection.h"

#include "dberror.h"

#include <QCoreApplication>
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
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace yeardb {

QString databaseNameForYear(int year)
{
    return year == 2008 ? QStringLiteral("KOVA_ZOVO") : QStringLiteral("KOVA_ZOVO") + QString::number(year);
}

int yearForDatabaseName(const QString &name)
{
    if (name.compare(QLatin1String("KOVA_ZOVO"), Qt::CaseInsensitive) == 0)
        return 2008;
    if (name.size() != 13 || !name.startsWith(QLatin1String("KOVA_ZOVO"), Qt::CaseInsensitive))
        return 0;
    // Four digits and nothing else ("KOVA_ZOVO 201", "KOVA_ZOVO+201" are no year).
    int year = 0;
    for (const QChar c : QStringView(name).mid(9)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        year = year * 10 + (c.unicode() - '0');
    }
    return year;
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

const QStringList &tablesReadInWrittenOrder()
{
    static const QStringList tables{QStringLiteral("ZOVO_DM_USERPARAM"), QStringLiteral("JDYJ_DM_USERPARAM"),
                                    QStringLiteral("Zovo_2008glywbb"), QStringLiteral("Zovo_2008glywbbmx")};
    return tables;
}

namespace {

// Applies `rule` to the parts of a statement outside its quoted texts and
// names and its comments.
QString outsideQuotes(const QString &sql, const std::function<QString(const QString &)> &rule)
{
    QString out, plain;
    for (int i = 0; i < sql.size();) {
        const QChar c = sql[i];
        const bool comment = c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-');
        if (!comment && c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            plain += c;
            ++i;
            continue;
        }
        out += rule(plain);
        plain.clear();
        if (comment) {
            int end = sql.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? sql.size() : end;
            out += sql.mid(i, end - i);
            i = end;
            continue;
        }
        int end = i + 1;
        for (;;) {
            end = sql.indexOf(c, end);
            if (end < 0) {
                end = sql.size();
                break;
            }
            if (end + 1 < sql.size() && sql[end + 1] == c) {
                end += 2;
                continue;
            }
            ++end;
            break;
        }
        out += sql.mid(i, end - i);
        i = end;
    }
    return out + rule(plain);
}

// A statement of the schema files without its comment lines (those before
// it among them), as written.
QString withoutCommentLines(const QString &statement)
{
    QStringList lines;
    for (const QString &l : statement.split(QLatin1Char('\n')))
        if (!l.trimmed().startsWith(QLatin1String("--")))
            lines << l;
    return lines.join(QLatin1Char('\n')).trimmed();
}

// The statement without its comments' lines, lower case, for telling its kind.
QString statementHead(const QString &statement)
{
    return withoutCommentLines(statement).toLower();
}

bool isViewStatement(const QString &statement)
{
    static const QRegularExpression view(QStringLiteral(R"(^create\s+(temp\s+|temporary\s+)?view\b)"));
    return view.match(statementHead(statement)).hasMatch();
}

} // namespace

QString serverSchemaStatement(const QString &statement)
{
    const auto rules = [](const QString &plain) {
        QString t = plain;
        static const QRegularExpression withoutRowid(QStringLiteral(R"(\)\s*without\s+rowid\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
        t.replace(withoutRowid, QStringLiteral(")"));
        // A column always empty: the server wants its null typed.
        static const QRegularExpression nullColumn(
            QStringLiteral(R"(\b([a-z_][a-z0-9_]*)\s+([a-z]+)\s+generated\s+always\s+as\s*\(\s*null\s*\)\s*virtual\b)"),
            QRegularExpression::CaseInsensitiveOption);
        t.replace(nullColumn, QStringLiteral("\\1 \\2 generated always as (cast(null as \\2)) stored"));
        static const QRegularExpression computed(
            QStringLiteral(R"((\bgenerated\s+always\s+as\s*\([^()]*(?:\([^()]*\)[^()]*)*\)\s*)virtual\b)"),
            QRegularExpression::CaseInsensitiveOption);
        t.replace(computed, QStringLiteral("\\1stored"));
        static const QRegularExpression floating(QStringLiteral(R"(\b(real|numeric|decimal)\b(\s*\(\s*\d+\s*(,\s*\d+\s*)?\))?)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        t.replace(floating, QStringLiteral("double precision"));
        return t;
    };
    QString sql = outsideQuotes(statement, rules);
    // The row order of a keyless table, kept by the server in a column of its own.
    static const QRegularExpression table(QStringLiteral(R"(^\s*create\s+table\s+(?:if\s+not\s+exists\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*\()"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = table.match(statementHead(sql));
    if (m.hasMatch() && tablesReadInWrittenOrder().contains(m.captured(1), Qt::CaseInsensitive)) {
        const int close = sql.lastIndexOf(QLatin1Char(')'));
        if (close > 0)
            sql.insert(close, QStringLiteral(",\n  rowid bigint generated always as identity\n"));
    }
    return sql;
}

namespace {

// The schema's statements for the engine with the file each comes from.
bool schemaStatementsFrom(const QString &catalogueDir, const sqlsrv::Dialect &dialect,
                          QList<QPair<QString, QString>> *statements, QString *error)
{
    const QDir dir(catalogueDir + QStringLiteral("/schema"));
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("no schema folder in %1").arg(catalogueDir);
        return false;
    }
    QList<QPair<QString, QString>> views;
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QString script;
        if (!readCatalogueFile(dir.filePath(name), &script, error))
            return false;
        for (const QString &stmt : splitStatements(script)) {
            if (!dialect.onServer())
                statements->append({name, stmt});
            else if (isViewStatement(stmt))
                views.append({name, serverSchemaStatement(stmt)});
            else
                statements->append({name, serverSchemaStatement(stmt)});
        }
    }
    statements->append(views);
    return true;
}

} // namespace

bool schemaStatements(const QString &catalogueDir, const sqlsrv::Dialect &dialect, QStringList *statements,
                      QString *error)
{
    QList<QPair<QString, QString>> from;
    if (!schemaStatementsFrom(catalogueDir, dialect, &from, error))
        return false;
    for (const auto &s : std::as_const(from))
        statements->append(s.second);
    return true;
}

bool applySchema(QSqlDatabase &db, const QString &catalogueDir, QString *error)
{
    QList<QPair<QString, QString>> statements;
    if (!schemaStatementsFrom(catalogueDir, sqlsrv::Dialect::embedded(), &statements, error))
        return false;
    for (const auto &[name, stmt] : std::as_const(statements)) {
        QSqlQuery q(db);
        if (!q.exec(stmt)) {
            if (error)
                *error = QStringLiteral("%1: %2\n%3").arg(name, sqlsrv::SqlConnection::errorText(q.lastError()), stmt);
            return false;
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

namespace {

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

bool loadRows(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error, QSet<QString> *tables)
{
    return loadRowsTyped(db, catalogueDir, year, error, tables, nullptr);
}

bool loadForms(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error, QSet<QString> *tables)
{
    return loadFormsTyped(db, catalogueDir, year, error, tables, nullptr);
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
    return conn.dialect().schemaVersion(conn);
}

int applicationIdOf(sqlsrv::SqlConnection &conn)
{
    return conn.dialect().applicationId(conn);
}

QString catalogueStampOf(sqlsrv::SqlConnection &conn)
{
    if (!conn.dialect().tableExists(conn, QStringLiteral("ZOVO_DM_XTCX")))
        return QString();
    QSqlQuery q = conn.exec(QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'CatalogueStamp'"));
    return q.next() ? q.value(0).toString() : QString();
}

namespace {

// The connection text of a database on a server with the login.
QString serverConnectionText(const sqlsrv::ServerAddress &server, const sqlsrv::ServerLogin &login, const QString &database)
{
    using sqlsrv::quoteConnectionValue;
    return QStringLiteral("User ID=%1;Password=%2;Initial Catalog=%3;Data Source=%4")
        .arg(quoteConnectionValue(login.user), quoteConnectionValue(login.password), quoteConnectionValue(database),
             quoteConnectionValue(server.text()));
}

// Builds the catalogue into the database `conn` is open on (a server's),
// inside the caller's transaction: into `schema` when one is named (made
// here; the functions and the mark are the database's, not the schema's),
// else into the database's own schema with the functions and the mark.
// Throws DbError; the tables given rows are added to `tables`.
void buildOnServer(sqlsrv::SqlConnection &conn, const QString &catalogueDir, int year, const QString &schema,
                   QSet<QString> *tables, QStringList *ran = nullptr)
{
    const sqlsrv::Dialect &dialect = conn.dialect();
    const QString functions = dialect.functionsScript();
    if (!functions.isEmpty())
        conn.exec(functions);
    if (!schema.isEmpty()) {
        conn.exec(QStringLiteral("create schema %1").arg(dialect.quoteIdentifier(schema)));
        conn.exec(QStringLiteral("set local search_path = %1, public, pg_catalog").arg(dialect.quoteIdentifier(schema)));
    }
    QString error;
    QList<QPair<QString, QString>> statements;
    if (!schemaStatementsFrom(catalogueDir, dialect, &statements, &error))
        throw sqlsrv::DbError(error);
    for (const auto &[name, stmt] : std::as_const(statements)) {
        try {
            conn.exec(stmt);
        } catch (const sqlsrv::DbError &e) {
            throw sqlsrv::DbError(QStringLiteral("%1: %2\n%3").arg(name, e.message(), stmt), e.problem());
        }
        if (ran)
            ran->append(stmt);
    }
    QSqlDatabase db = conn.database();
    ServerTypes types(conn, schema);
    if (!loadRowsTyped(db, catalogueDir, year, &error, tables, &types)
        || !loadFormsTyped(db, catalogueDir, year, &error, tables, &types))
        throw sqlsrv::DbError(error);
    // The settings rows of the version, the mark and the fingerprint (in a
    // schema of their own too: an upgrade takes the settings from there).
    if (dialect.tableExists(conn, QStringLiteral("ZOVO_DM_XTCX"), schema)) {
        dialect.setSchemaVersion(conn, kSchemaVersion);
        dialect.setApplicationId(conn, kApplicationId);
        conn.exec(QStringLiteral("insert into ZOVO_DM_XTCX(PName, PValue, PSm, yxbz) values (?, ?, ?, 1)"
                                 " on conflict (PName) do update set PValue = excluded.PValue, yxbz = 1"),
                  {QStringLiteral("CatalogueStamp"), catalogueStamp(catalogueDir), QStringLiteral("目录内容指纹")});
    }
    if (!schema.isEmpty())
        conn.exec(QStringLiteral("set local search_path = public, pg_catalog"));
}

} // namespace

bool fillServerDatabase(const QString &catalogueDir, const sqlsrv::ServerAddress &server,
                        const sqlsrv::ServerLogin &login, const QString &database, int year, QString *error)
{
    if (year < firstFormYear() || year > lastFormYear()) {
        if (error)
            *error = QStringLiteral("the forms serve the years %1 to %2, not %3").arg(firstFormYear()).arg(lastFormYear()).arg(year);
        return false;
    }
    try {
        sqlsrv::SqlConnection conn;
        conn.setConnectionText(serverConnectionText(server, login, database));
        conn.open();
        conn.beginTrans();
        try {
            buildOnServer(conn, catalogueDir, year, QString(), nullptr);
            conn.commitTrans();
            markDatabaseComment(conn);
        } catch (...) {
            if (conn.inTransaction()) {
                try {
                    conn.rollbackTrans();
                } catch (const sqlsrv::DbError &) {
                    // The reason of the failure is what matters.
                }
            }
            throw;
        }
        conn.close();
        return true;
    } catch (const sqlsrv::DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

bool buildServerYearDatabase(const QString &catalogueDir, const sqlsrv::ServerAddress &server,
                             const sqlsrv::ServerLogin &login, int year, bool replace, QString *error,
                             BuildReport *report)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (year < firstFormYear() || year > lastFormYear())
        return fail(QStringLiteral("the forms serve the years %1 to %2, not %3").arg(firstFormYear()).arg(lastFormYear()).arg(year));
    const QString name = databaseNameForYear(year);
    try {
        sqlsrv::ServerAdmin admin(server, login);
        const QString existing = admin.findDatabase(name);
        if (!existing.isEmpty() && !replace)
            return fail(QStringLiteral("数据库服务器 %1 上已有数据库“%2”").arg(server.text(), existing));
        // Built under a name of its own: the year's name appears only on a
        // complete database.
        const QString temp = name + QStringLiteral("_building_%1").arg(QCoreApplication::applicationPid());
        admin.dropDatabase(temp, /*force=*/true);
        admin.createDatabase(temp);
        QString why;
        if (!fillServerDatabase(catalogueDir, server, login, temp, year, &why)) {
            admin.dropDatabase(temp, /*force=*/true);
            return fail(why);
        }
        QString backup;
        if (!existing.isEmpty()) {
            // The server renames no database a session has open: a
            // workstation at work on it keeps it, and nothing is replaced.
            const QString busy = QStringLiteral("数据库 %1 正被其他程序使用，未替换").arg(existing);
            if (admin.sessions(existing) > 0) {
                admin.dropDatabase(temp, /*force=*/true);
                return fail(busy);
            }
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
            backup = QStringLiteral("%1_%2_bak").arg(existing, stamp);
            for (int n = 2; !admin.findDatabase(backup).isEmpty(); ++n)
                backup = QStringLiteral("%1_%2_%3_bak").arg(existing, stamp).arg(n);
            try {
                admin.renameDatabase(existing, backup);
            } catch (const sqlsrv::DbError &) {
                admin.dropDatabase(temp, /*force=*/true);
                return fail(busy);
            }
        }
        try {
            admin.renameDatabase(temp, name);
        } catch (const sqlsrv::DbError &) {
            if (!backup.isEmpty())
                admin.renameDatabase(backup, existing);   // the old one back in its place
            admin.dropDatabase(temp, /*force=*/true);
            throw;
        }
        if (report) {
            report->backup = backup;
            report->removedCompanions.clear();
        }
        return true;
    } catch (const sqlsrv::DbError &e) {
        return fail(e.message());
    }
}

namespace {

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

sqlsrv::DbError upgradeFailed(const QString &dbName, const QString &why)
{
    return sqlsrv::DbError(QStringLiteral("数据库“%1”升级到新的结构时失败，数据库保持原样，未作任何修改：%2").arg(dbName, why));
}

// The upgrade on a server, in one transaction holding the database's write
// lock: the new catalogue is built into the schema catalogue_source of the
// database itself, the database brought to it, the schema dropped. A server
// undoes every statement of a transaction that fails, its tables' and
// views' making included, so nothing of a failed upgrade remains (and no
// copy is kept: the server's own backups keep the database).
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

} // namespace

namespace {

// Puts the mark into the comment `comment` of the server database `conn` is
// open on, unless it carries it (see markDatabaseComment).
void markComment(sqlsrv::SqlConnection &conn, const QString &comment)
{
    if (commentCarriesMark(comment))
        return;
    try {
        QStringList lines = comment.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines << commentMarkLine();
        QString literal = lines.join(QLatin1Char('\n'));
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        // The name as the server keeps it, its case kept (a comment on a
        // database of another name is only a warning to the server).
        conn.exec(QStringLiteral("comment on database %1 is '%2'")
                      .arg(sqlsrv::ServerAdmin::quoteName(conn.serverDatabaseName()), literal));
    } catch (const sqlsrv::DbError &e) {
        // Not the database's owner (or a read-only database): the login
        // looks inside it instead, as before the comment was kept.
        desk::logDiagnostic(QStringLiteral("the comment of database %1 could not be given the year database's mark: %2")
                                .arg(conn.serverDatabaseName(), e.message()));
    }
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

namespace {

// Whether a database of a year database's name is offered at the login;
// Unknown when it could not be looked at (the server refused the session).
enum class Offer { Yes, Unreadable, NotOurs, NoDatabase, Unknown };

// A file built before the mark existed: its own settings table holds the
// database version (read-only, and given up quickly when another
// connection holds the file locked).
bool fileHasOldSettings(const QString &file)
{
    sqlite3 *db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 500);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from ZOVO_DM_XTCX where PName = 'DbVersion'", -1, &st, nullptr)
                == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            found = sqlite3_column_int(st, 0) > 0;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return found;
}

// Whether the file of a year database's name is one: the mark in its header
// (SQLite's application_id, bytes 68 to 71), read without opening it.
Offer fileOffer(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return f.exists() ? Offer::Unreadable : Offer::NotOurs;   // this user may not read it
    const QByteArray head = f.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (head.size() < 100 || !head.startsWith(magic))
        return Offer::NoDatabase;
    const quint32 id = qFromBigEndian<quint32>(head.constData() + 68);
    if (id == quint32(kApplicationId))
        return Offer::Yes;
    if (id != 0)
        return Offer::NotOurs;
    return fileHasOldSettings(file) ? Offer::Yes : Offer::NotOurs;
}

// Whether the database of a server is a year database: its settings row
// of the mark (or, built before the mark, of the database version), read
// on a session of its own.
Offer serverOffer(const sqlsrv::ServerAddress &server, const sqlsrv::ServerLogin &login, const QString &database,
                  QString *why)
{
    const QString qtName = QStringLiteral("taxdesk-year-mark-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlError error;
    if (!sqlsrv::openServerSession(qtName, server, login, database, &error)) {
        QStringList secrets;
        if (!login.password.isEmpty())
            secrets << login.password;
        *why = sqlsrv::describeServerError(error, database, server.text(), secrets);
        return Offer::Unknown;
    }
    Offer offer = Offer::NotOurs;
    {
        QSqlDatabase db = QSqlDatabase::database(qtName, false);
        QSqlQuery q(db);
        // Another program's database may hold its tables locked: the look
        // gives up rather than keep the login waiting.
        if (q.exec(QStringLiteral("set lock_timeout = 2000"))
            && q.exec(QStringLiteral("select PName, PValue from public.ZOVO_DM_XTCX"
                                     " where PName in ('ApplicationId', 'DbVersion')"))) {
            int id = 0;
            bool versioned = false;
            while (q.next()) {
                if (q.value(0).toString() == QLatin1String("ApplicationId"))
                    id = q.value(1).toString().trimmed().toInt();
                else
                    versioned = true;
            }
            if (id == kApplicationId || (id == 0 && versioned))
                offer = Offer::Yes;
        } else if (q.lastError().nativeErrorCode() == QLatin1String("42501")) {
            // The settings table is there, but this login may not read it:
            // listed as such, so that choosing it tells the person what the
            // server's administrator has to grant, rather than the year
            // missing from the list without a word; never chosen unasked.
            offer = Offer::Unreadable;
        } else {
            *why = q.lastError().text();
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(qtName);
    return offer;
}

} // namespace

OfferedYearDatabases offeredYearDatabases(sqlsrv::SqlConnection &master)
{
    struct Named {
        QString name;
        int year;
        QString file;
    };
    QList<Named> named;
    // On a server, in the same answer: each database's identity (a database
    // made again under the same name is another) and its comment, which
    // carries the mark of a year database (see markDatabaseComment).
    QHash<QString, qint64> identities;
    QHash<QString, QString> comments;
    QSqlQuery q = master.onServer()
        ? master.exec(QStringLiteral("select d.datname::text, null, d.oid::bigint,"
                                     " coalesce(shobj_description(d.oid, 'pg_database'), '')"
                                     " from pg_database d where not d.datistemplate and d.datallowconn"
                                     " and has_database_privilege(d.oid, 'CONNECT')"))
        : master.exec(QStringLiteral("select name, filename from sysdatabases"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        const int year = yearForDatabaseName(name);
        // "KOVA_ZOVO2008" is not the name the year 2008 opens ("KOVA_ZOVO").
        if (year == 0 || name.compare(databaseNameForYear(year), Qt::CaseInsensitive) != 0)
            continue;
        named.append({name, year, q.value(1).toString()});
        if (master.onServer()) {
            identities.insert(name, q.value(2).toLongLong());
            comments.insert(name, q.value(3).toString());
        }
    }
    q.finish();
    // Newest first; of names that differ only in letter case, the program's own spelling first.
    std::sort(named.begin(), named.end(), [](const Named &a, const Named &b) {
        if (a.year != b.year)
            return a.year > b.year;
        return (a.name == databaseNameForYear(a.year)) > (b.name == databaseNameForYear(b.year));
    });

    QVector<Offer> offers(named.size(), Offer::Unknown);
    QVector<QString> whys(named.size());
    QVector<bool> lookedAt(named.size(), true);   // now, rather than known from before
    if (master.onServer()) {
        const sqlsrv::ConnectionText ct = sqlsrv::ConnectionText::parse(master.connectionText());
        sqlsrv::ServerAddress server;
        QString error;
        if (!sqlsrv::resolveAddress(ct.server(), &server, &error))
            throw sqlsrv::DbError(error, sqlsrv::DbProblem::CannotOpen);
        const sqlsrv::ServerLogin login{ct.user(), ct.password()};
        // A database whose comment carries the mark needs no look inside.
        // Any other (made before the comment was kept, or a stranger's) is
        // looked at on a session of its own, which costs about what a login
        // to the server does: once in the program's life (a database made
        // again under the same name is another database to the server),
        // those not yet looked at side by side, each on a thread of its own.
        static QMutex knownMutex;
        static QHash<QString, Offer> known;
        QStringList keys;
        std::vector<std::thread> looks;
        std::atomic<int> looked{0};
        for (int i = 0; i < named.size(); ++i) {
            keys << QStringLiteral("%1/%2/%3").arg(server.text(), named[i].name).arg(identities.value(named[i].name));
            if (commentCarriesMark(comments.value(named[i].name))) {
                offers[i] = Offer::Yes;
                lookedAt[i] = false;
                continue;
            }
            {
                const QMutexLocker lock(&knownMutex);
                if (const auto it = known.constFind(keys.last()); it != known.constEnd()) {
                    offers[i] = *it;
                    lookedAt[i] = false;
                    continue;
                }
            }
            looks.emplace_back([&, i] {
                offers[i] = serverOffer(server, login, named[i].name, &whys[i]);
                ++looked;
            });
        }
        // A server slow to take the sessions is waited for as any answer of
        // the server is: the windows paint, and a progress window says so.
        const int looking = int(looks.size());
        sqlsrv::waitForServer(QStringLiteral("正在等待数据库服务器 %1 答复").arg(server.text()),
                              [&] { return looked.load() == looking; });
        for (std::thread &look : looks)
            look.join();
        const QMutexLocker lock(&knownMutex);
        for (int i = 0; i < named.size(); ++i)
            if (offers[i] != Offer::Unknown)
                known.insert(keys[i], offers[i]);
    } else {
        for (int i = 0; i < named.size(); ++i)
            offers[i] = fileOffer(named[i].file);
    }

    OfferedYearDatabases out;
    for (int i = 0; i < named.size(); ++i) {
        const Named &n = named[i];
        if (!out.databases.isEmpty() && out.databases.last().year == n.year)
            continue;
        if (offers[i] == Offer::Yes || offers[i] == Offer::Unreadable)
            out.databases.append({n.name, n.year, n.file, offers[i] == Offer::Yes});
        else if (offers[i] == Offer::NoDatabase)
            out.unreadableFiles << QFileInfo(n.file).fileName();
        else if (lookedAt[i])
            desk::logDiagnostic(QStringLiteral("database %1 is not offered at the login: %2")
                                    .arg(n.name, whys[i].isEmpty() ? QStringLiteral("it carries no year database mark")
                                                                   : whys[i]));
    }
    return out;
}

QString commentMarkLine()
{
    return QStringLiteral("TaxDesk year database, mark %1").arg(kApplicationId);
}

bool commentCarriesMark(const QString &comment)
{
    const QString line = commentMarkLine();
    for (const QString &l : comment.split(QLatin1Char('\n')))
        if (l.trimmed() == line)
            return true;
    return false;
}

void markDatabaseComment(sqlsrv::SqlConnection &conn)
{
    if (!conn.onServer() || conn.inTransaction())
        return;
    QString comment;
    try {
        QSqlQuery q = conn.exec(QStringLiteral("select coalesce(shobj_description(d.oid, 'pg_database'), '')"
                                               " from pg_database d where d.datname = current_database()"));
        comment = q.next() ? q.value(0).toString() : QString();
    } catch (const sqlsrv::DbError &e) {
        desk::logDiagnostic(QStringLiteral("the comment of database %1 could not be read: %2")
                                .arg(conn.serverDatabaseName(), e.message()));
        return;
    }
    markComment(conn, comment);
}

QString checkYearDatabaseForWork(sqlsrv::SqlConnection &conn, const QString &catalogueDir, sqlsrv::DbProblem *problem)
{
    if (problem)
        *problem = sqlsrv::DbProblem::Other;
    try {
        // The whole file is checked in the background and waited for before
        // the first write; unless it is known sound as it stands, what is
        // read now is checked now. A server keeps its own files: there only
        // the version is checked.
        if (!conn.onServer() && !sqlsrv::checkWholeFileInBackground(conn)) {
            const QString problems = sqlsrv::tableProblems(conn, tablesReadAtOnce());
            if (!problems.isEmpty())
                return sqlsrv::damageText(conn, problems);
        }
        // An upgrade writes: it waits for the whole file.
        if (!conn.onServer() && !isCurrent(conn, catalogueDir)) {
            const QString whole = sqlsrv::wholeFileProblems(conn);
            if (!whole.isEmpty())
                return sqlsrv::damageText(conn, whole);
        }
        upgradeYearDatabase(conn, catalogueDir);
        return QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        if (problem)
            *problem = e.problem();
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace yeardb
