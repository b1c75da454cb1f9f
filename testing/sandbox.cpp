// The sandboxes of the tests: a test's own program, data, user and runtime
// folders and settings file (the build's program files linked in), the
// databases it makes on the tests' engine (makeDatabase; the year database
// as a copy of one built once per process or of the server's year template,
// openYearDb), and statements run on them, or their state read, as another
// program would (onFile, onDatabase, databaseState). Which engine and server
// the tests use, the kit's databases on that server and its year templates
// are testserver.cpp's.
#include "testkit.h"
#include "testkit_p.h"

#include "apppaths.h"
#include "settingsstore.h"

#include "datafolder.h"
#include "dialect.h"
#include "serveradmin.h"
#include "sqlconnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#ifdef TESTKIT_HAS_CORE
#include "dmsds.h"
#include "yeardb.h"

#include <QHash>
#endif

namespace testkit {

QString sourceDir()
{
    const QString env = qEnvironmentVariable("TAXDESK_SOURCE_DIR");
    return env.isEmpty() ? QDir::currentPath() : env;
}

namespace {
// Links the build's read-only program files (templates, reports, ini files,
// module packages) into the sandbox's program folder.
void linkProgramFiles(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    if (from.isEmpty() || !QFileInfo(from).isDir())
        return;
    const QDir src(from);
    for (const QFileInfo &fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (fi.fileName() == QLatin1String("data"))
            continue;   // the build's own year databases stay out of the sandbox
        if (fi.fileName() == QLatin1String("bpl"))
            continue;   // a package folder of its own, below
        QFile::link(fi.absoluteFilePath(), to + QLatin1Char('/') + fi.fileName());
    }
    // The sandbox's package folder holds the program's packages and the
    // tests' own ones, each checked against the manifest of the folder it
    // was built into.
    const QString packages = to + QStringLiteral("/bpl");
    QDir().mkpath(packages);
    for (const QString &folder : {from + QStringLiteral("/bpl"), qEnvironmentVariable("TAXDESK_TEST_PACKAGE_DIR")}) {
        if (folder.isEmpty())
            continue;
        for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files))
            if (fi.suffix() != QLatin1String("sha256"))
                QFile::link(fi.absoluteFilePath(), packages + QLatin1Char('/') + fi.fileName());
    }
}
} // namespace

Sandbox::Sandbox()
{
    const QString buildProgram = qEnvironmentVariable("TAXDESK_PROGRAM_DIR");
    linkProgramFiles(buildProgram, programDir());
    QDir().mkpath(dataDir());
    desk::setProgramFolder(programDir());
    // Logs, traces and the exports' proposed folders stay in the sandbox too.
    desk::setUserFolder(userDir());
    m_hadRuntimeEnv = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_oldRuntimeEnv = qgetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(runtimeDir());
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    m_hadSettingsEnv = qEnvironmentVariableIsSet("TAXDESK_SETTINGS");
    m_oldSettingsEnv = qgetenv("TAXDESK_SETTINGS");
    qputenv("TAXDESK_SETTINGS", settingsFile().toUtf8());
    settings::SettingsStore::resetDefault();
    settings::SettingsStore::global().writeString(
        settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
        QStringLiteral("DataFolder"), dataDir());
    if (onServer()) {
        // The database login every connection text of the program carries.
        const sqlsrv::ServerLogin login = detail::testLogin();
        settings::SettingsStore &store = settings::SettingsStore::global();
        store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"), QStringLiteral("DbUser"),
                          login.user);
        store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                          QStringLiteral("DbPassword"), login.password);
    }
}

Sandbox::~Sandbox()
{
#ifdef TESTKIT_HAS_CORE
    core::shutdownDataModule();
#endif
    for (const QString &name : std::as_const(m_serverDatabases))
        detail::liveServerDatabases().removeAll(name);
    if (!m_serverDatabases.isEmpty()) {
        try {
            sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
            for (const QString &name : std::as_const(m_serverDatabases))
                admin.dropDatabase(name, /*force=*/true);
        } catch (const sqlsrv::DbError &e) {
            qWarning("cannot remove the test databases %s: %s", qPrintable(m_serverDatabases.join(QLatin1Char(' '))),
                     qPrintable(e.message()));
        }
    }
    desk::setProgramFolder(QString());
    desk::setUserFolder(QString());
    if (m_hadRuntimeEnv)
        qputenv("XDG_RUNTIME_DIR", m_oldRuntimeEnv);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    if (m_hadSettingsEnv)
        qputenv("TAXDESK_SETTINGS", m_oldSettingsEnv);
    else
        qunsetenv("TAXDESK_SETTINGS");
    settings::SettingsStore::resetDefault();
}

QString Sandbox::server() const
{
    return onServer() ? testServer() : QStringLiteral(".");
}

namespace {

void runStatements(QSqlDatabase &db, const QStringList &statements, const QString &what)
{
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("cannot make %s: %s\n%s", qPrintable(what), qPrintable(q.lastError().text()), qPrintable(sql));
    }
}

} // namespace

QString Sandbox::makeDatabase(const QString &name, const QStringList &statements) const
{
    const QString connName = QStringLiteral("testkit-make-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!onServer()) {
        const QString file = sqlsrv::newDatabaseFile(dataDir(), name);
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName);
            db.setDatabaseName(file);
            if (!db.open())
                qFatal("cannot make %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
            // A database, not an empty file (which no listing takes for one).
            runStatements(db, QStringList{QStringLiteral("create table testkit_made(x integer)"),
                                          QStringLiteral("drop table testkit_made")} + statements, file);
            db.close();
        }
        QSqlDatabase::removeDatabase(connName);
        return name;
    }
    detail::makeServerDatabase(name);
    keepOnServer(name);
    QSqlError error;
    if (!sqlsrv::openServerSession(connName, detail::testAddress(), detail::testLogin(), name, &error))
        qFatal("cannot open the database %s on the test server: %s", qPrintable(name), qPrintable(error.text()));
    {
        QSqlDatabase db = QSqlDatabase::database(connName, false);
        runStatements(db, {QStringLiteral("set client_min_messages = error"), sqlsrv::Dialect::server().functionsScript()},
                      name);
        runStatements(db, statements, name);
        db.close();
    }
    QSqlDatabase::removeDatabase(connName);
    return name;
}

void Sandbox::removeWithSandbox(const QString &name) const
{
    if (onServer())
        keepOnServer(name);
}

void Sandbox::keepOnServer(const QString &name) const
{
    if (!m_serverDatabases.contains(name))
        m_serverDatabases << name;
    if (!detail::liveServerDatabases().contains(name))
        detail::liveServerDatabases() << name;
}

QString Sandbox::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString path = root() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return path;
}

#ifdef TESTKIT_HAS_CORE
namespace {

// Year databases built once per test process, one per year: a fresh
// sandbox's database is a copy of it, since building one from the catalogue
// takes far longer than copying the file, and a test program makes dozens.
QString builtYearDb(int year)
{
    static QTemporaryDir cache;
    static QHash<int, QString> built;
    if (const auto it = built.constFind(year); it != built.constEnd())
        return *it;
    const QString folder = cache.filePath(QString::number(year));
    QString error;
    if (!cache.isValid()
        || !yeardb::buildYearDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), folder, year, /*replace=*/true,
                                      &error))
        qFatal("cannot build year database for %d: %s", year, qPrintable(error));
    const QString file = sqlsrv::newDatabaseFile(folder, yeardb::databaseNameForYear(year));
    built.insert(year, file);
    return file;
}

} // namespace

QString Sandbox::makeYearDb(int year) const
{
    const QString name = yeardb::databaseNameForYear(year);
    if (onServer()) {
        // Made again as on the embedded engine, where it is replaced.
        detail::makeServerDatabase(name, detail::serverYearTemplate(year));
        keepOnServer(name);
        return name;
    }
    const QString target = sqlsrv::newDatabaseFile(dataDir(), name);
    // Where a database stands already, it is replaced as mkyeardb --replace
    // does (kept copy, journal companions cleared): tests rely on that.
    const bool fresh = !QFileInfo::exists(target) && !QFileInfo::exists(target + QStringLiteral("-journal"))
                       && !QFileInfo::exists(target + QStringLiteral("-wal"));
    if (fresh && QDir().mkpath(dataDir())) {
        const QString temp = target + QStringLiteral(".copying");
        QFile::remove(temp);
        if (QFile::copy(builtYearDb(year), temp) && QFile::rename(temp, target))
            return name;
        QFile::remove(temp);
    }
    QString error;
    if (!yeardb::buildYearDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), dataDir(), year,
                                   /*replace=*/true, &error))
        qFatal("cannot build year database %s: %s", qPrintable(name), qPrintable(error));
    return name;
}

void Sandbox::openYearDb(int year)
{
    const QString name = makeYearDb(year);
    core::Init_DB(core::Get_ConnStr(server(), name));
    QString msg;
    core::Check_DB_Conn(msg);
    if (msg != QLatin1String("0"))
        qFatal("cannot open year database %s: %s", qPrintable(name), qPrintable(msg));
}
#endif

QVariant onFile(const QString &file, const QStringList &statements)
{
    const QString name = QStringLiteral("testkit-onfile-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVariant answer;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            answer = q.next() ? q.value(0) : QVariant();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return answer;
}

QByteArray fileHash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

#ifdef TESTKIT_HAS_CORE
namespace {
QString embeddedFile(const Sandbox &sb, const QString &name)
{
    return sb.dataDir() + QLatin1Char('/') + name + QStringLiteral(".db");
}
void openOnServer(const Sandbox &sb, sqlsrv::SqlConnection &c, const QString &name)
{
    c.setConnectionText(core::Get_ConnStr(sb.server(), name));
    c.open();
}
} // namespace

QVariant onDatabase(const Sandbox &sb, const QString &name, const QStringList &statements)
{
    if (!onServer())
        return onFile(embeddedFile(sb, name), statements);
    sqlsrv::SqlConnection c;
    QVariant answer;
    try {
        openOnServer(sb, c, name);
        static const QRegularExpression header(QStringLiteral(R"(^pragma (user_version|application_id) = (-?\d+)$)"));
        for (const QString &sql : statements) {
            const QRegularExpressionMatch m = header.match(sql);
            if (m.hasMatch()) {
                if (!c.dialect().tableExists(c, QStringLiteral("ZOVO_DM_XTCX")))
                    continue;
                if (m.captured(1) == QLatin1String("user_version"))
                    c.dialect().setSchemaVersion(c, m.captured(2).toInt());
                else
                    c.dialect().setApplicationId(c, m.captured(2).toInt());
                continue;
            }
            QSqlQuery q = c.exec(sql);
            answer = q.isSelect() && q.next() ? q.value(0) : QVariant();
        }
    } catch (const sqlsrv::DbError &e) {
        qFatal("on the database %s of the test server: %s", qPrintable(name), qPrintable(e.message()));
    }
    return answer;
}

QByteArray databaseState(const Sandbox &sb, const QString &name)
{
    if (!onServer())
        return fileHash(embeddedFile(sb, name));
    sqlsrv::SqlConnection c;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    try {
        openOnServer(sb, c, name);
        const sqlsrv::Dialect &d = c.dialect();
        for (const QString &table : d.tableNames(c)) {
            QSqlQuery q = c.exec(QStringLiteral("select * from %1").arg(d.quoteIdentifier(table)));
            QStringList rows;
            while (q.next()) {
                QStringList values;
                for (int i = 0; i < q.record().count(); ++i)
                    values << (q.isNull(i) ? QStringLiteral("\\N") : q.value(i).toString());
                rows << values.join(QLatin1Char('|'));
            }
            rows.sort();
            hash.addData(table.toUtf8() + '\n' + rows.join(QLatin1Char('\n')).toUtf8() + '\n');
            for (const sqlsrv::ColumnInfo &col : d.columns(c, table))
                hash.addData(col.name.toUtf8() + ' ' + col.type.toUtf8() + '\n');
        }
        hash.addData(d.viewNames(c).join(QLatin1Char(',')).toUtf8());
        hash.addData(d.tableNames(c, QStringLiteral("catalogue_source")).join(QLatin1Char(',')).toUtf8());
        try {
            hash.addData(QByteArray::number(d.schemaVersion(c)) + ' ' + QByteArray::number(d.applicationId(c)));
        } catch (const sqlsrv::DbError &) {
            // A settings table of another program's kind: no version, no mark.
        }
    } catch (const sqlsrv::DbError &e) {
        qFatal("on the database %s of the test server: %s", qPrintable(name), qPrintable(e.message()));
    }
    return hash.result();
}
#endif

} // namespace testkit
