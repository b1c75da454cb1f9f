// What the login does with year databases: which it offers (the databases of
// a year's name that carry this program's mark, read from each file's header
// or, on a server, from the comments listed in one answer, with a session of
// its own only for a database whose comment lacks the mark) and the check of
// one opened for work (damage, then an upgrade when it is older). The mark
// and the comment are yearstamp.cpp's; the upgrade is yearupgrade.cpp's.
#include "yeardb.h"
#include "yeardb_p.h"

#include "diagnostics.h"
#include "filecheck.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace yeardb {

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
