// Building a whole year database from the catalogue: as a file of the
// embedded engine (built beside the old one, the old one kept under a free
// backup name and replaced in one step under its write lock, no journal left
// beside the new file), and on a PostgreSQL server (filled in one
// transaction under a name of its own, renamed into place). The statements
// and rows come from yearschema.cpp and yearrows.cpp, the stamp and the mark
// from yearstamp.cpp; an older database is upgraded in yearupgrade.cpp, which
// builds its new catalogue here.
#include "yeardb.h"
#include "yeardb_p.h"

#include "formsource.h"

#include "datafolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <filesystem>
#include <memory>
#include <sqlite3.h>

namespace yeardb {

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

QString backupName(const QString &file)
{
    const QString base = file + QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1.bak").arg(n);
    return name;
}

namespace {

// The files beside a database that belong to it: a rollback journal, or the
// write-ahead log and its index.
const char *const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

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

// The connection text of a database on a server with the login.
QString serverConnectionText(const sqlsrv::ServerAddress &server, const sqlsrv::ServerLogin &login, const QString &database)
{
    using sqlsrv::quoteConnectionValue;
    return QStringLiteral("User ID=%1;Password=%2;Initial Catalog=%3;Data Source=%4")
        .arg(quoteConnectionValue(login.user), quoteConnectionValue(login.password), quoteConnectionValue(database),
             quoteConnectionValue(server.text()));
}

} // namespace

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

void buildOnServer(sqlsrv::SqlConnection &conn, const QString &catalogueDir, int year, const QString &schema,
                   QSet<QString> *tables, QStringList *ran)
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
    if (!loadServerRows(conn, schema, catalogueDir, year, &error, tables))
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

} // namespace yeardb
