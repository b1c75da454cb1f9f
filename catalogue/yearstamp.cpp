// What a year database carries to say whose it is and what it was built
// from: the catalogue's fingerprint, the schema version and the mark written
// into a database being built and read back from an open one, and on a
// server the mark's line in the database's comment. Deciding from them
// whether to upgrade is yearupgrade.cpp's; listing the databases that carry
// the mark is yearoffer.cpp's.
#include "yeardb.h"
#include "yeardb_p.h"

#include "diagnostics.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

namespace yeardb {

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

} // namespace yeardb
