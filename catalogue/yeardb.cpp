#include "yeardb.h"

#include "dates.h"

#include "formsource.h"

#include "apppaths.h"
#include "datafolder.h"
#include "sqlconnection.h"

#include "dberror.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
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

bool loadRows(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error)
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

bool loadForms(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error)
{
    QList<FormSource> sources;
    QList<CatalogueRow> rows;
    if (!readFormSources(catalogueDir, &sources, error) || !generateFormRows(sources, year, &rows, error))
        return false;
    for (const CatalogueRow &row : rows) {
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

void JdYj_calSbb(sqlsrv::SqlConnection &conn, int nsrid, int year, int quarter, const QString &start,
                 const QString &end)
{
    const QDate first = desk::parseDate(start);
    const QDate last = desk::parseDate(end);
    if (quarter < 0 || quarter > 4 || !first.isValid() || !last.isValid() || last < first)
        throw sqlsrv::DbError(QStringLiteral("预缴申报期间无效：%1 至 %2").arg(start, end));
    // The return's lines are worked out by the prepayment work from its own
    // data; here the period's lines are only checked to be readable, so that a
    // database without the return table fails like the computation would.
    conn.exec(QStringLiteral("select count(*) from JDYJ_JDSBMX where nsrid = ? and ssnd = ? and jd = ? "
                             "and date(ssqr) = ? and date(sszr) = ?"),
              {nsrid, year, quarter, start, end});
}

bool buildYearDatabase(const QString &catalogueDir, const QString &dataFolder, int year, bool replace, QString *error)
{
    if (year < 2008 || year > 2100) {
        if (error)
            *error = QStringLiteral("year %1 is outside 2008 to 2100").arg(year);
        return false;
    }
    if (!QDir().mkpath(dataFolder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(dataFolder);
        return false;
    }
    const QString name = databaseNameForYear(year);
    const QString target = sqlsrv::newDatabaseFile(dataFolder, name);
    if (QFileInfo::exists(target) && !replace) {
        if (error)
            *error = QStringLiteral("%1 exists").arg(target);
        return false;
    }
    const QString temp = target + QStringLiteral(".building");
    QFile::remove(temp);
    const QString connName = QStringLiteral("yeardb-build-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName);
        db.setDatabaseName(temp);
        if (!db.open()) {
            if (error)
                *error = sqlsrv::SqlConnection::errorText(db.lastError());
        } else {
            db.transaction();
            ok = applySchema(db, catalogueDir, error) && loadRows(db, catalogueDir, year, error)
                 && loadForms(db, catalogueDir, year, error);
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
    if (!ok) {
        QFile::remove(temp);
        return false;
    }
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        if (error)
            *error = QStringLiteral("cannot move %1 into place").arg(temp);
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace yeardb
