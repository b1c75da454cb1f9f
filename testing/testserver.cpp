// The tests' server: which engine the tests run on and where its server is
// (onServer, testServer, engineUnavailable), the kit's login to it, the mark
// of the databases the kit makes there and their making, the sandboxes'
// databases lent to a child that runs a test again and taken back, and the
// year templates a sandbox's year database is copied from (the run's,
// filled once by fillRunYearTemplate, or this program's own). The sandboxes
// that use them are sandbox.cpp's; a server that stalls, stops answering or
// is down is databasefaults.cpp's and serverlink.cpp's.
#include "testkit.h"
#include "testkit_p.h"

#include "dialect.h"
#include "serveraddress.h"
#include "serveradmin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <csignal>
#include <signal.h>
#endif
#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

#ifdef TESTKIT_HAS_CORE
#include "dmsds.h"
#include "yeardb.h"

#include <QHash>
#endif

namespace testkit {

namespace {

// The comment every database the test kit makes on a server carries: what a
// test left behind (a crashed run) may be removed, nothing else.
const QString kSandboxMark = QStringLiteral("TaxDesk test sandbox");

// Whether a comment is one the test kit gave: its first line is the kit's
// mark (a year database's comment carries the program's mark on a line of
// its own after it).
bool sandboxMade(const QString &comment)
{
    return comment.section(QLatin1Char('\n'), 0, 0) == kSandboxMark;
}

// The comment of a sandbox database: the kit's mark, then what the database
// it copies carries beside it (a year database's mark, as the program gave it).
// The first line of a year template the run filled: the build and catalogue
// it was filled by (not copied into a sandbox's comment).
constexpr char kRunTemplatePrefix[] = "TaxDesk test year template ";

QString sandboxComment(const QString &copied)
{
    QStringList lines{kSandboxMark};
    for (const QString &line : copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line != kSandboxMark && !line.startsWith(QLatin1String(kRunTemplatePrefix)))
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

#ifdef Q_OS_LINUX
// What lendServerDatabases() did, for takeBackServerDatabases().
struct Lent {
    QStringList names;
    QString connection;   // the program's year database connection, closed meanwhile
};
Lent &lent()
{
    static Lent l;
    return l;
}

QString lentName(const QString &name)
{
    return name + QStringLiteral("_lent_%1").arg(QCoreApplication::applicationPid());
}
#endif

#ifdef TESTKIT_HAS_CORE
// The year databases of this process on the test server, one template per
// year ("kova_tpl_<year>_<pid>"), built once where the run filled none for
// this build (below): a sandbox's year database is a copy the server makes
// of it, far faster than a build. They are removed when the test program
// ends; those of test programs that ended before removing theirs are
// removed when the next one builds its own.
QHash<int, QString> &serverTemplates()
{
    static QHash<int, QString> templates;
    return templates;
}

void dropServerTemplates()
{
    if (serverTemplates().isEmpty())
        return;
    try {
        sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
        for (const QString &name : std::as_const(serverTemplates()))
            admin.dropDatabase(name, /*force=*/true);
    } catch (const sqlsrv::DbError &e) {
        qWarning("cannot remove the test's template databases: %s", qPrintable(e.message()));
    }
    serverTemplates().clear();
}

// The year databases a run of the tests filled before the programs started
// (see fillRunYearTemplate()): its name and the mark that tells a program
// this build made it from this catalogue. The mark covers what decides a
// year database's content: the catalogue's files, the schema version and
// the libraries that build it (where each lies, its size and time).
QString runTemplateName(int year)
{
    return QStringLiteral("kova_tpl_%1").arg(year);
}

QString runTemplateMark()
{
    QStringList parts{QString::number(yeardb::kSchemaVersion),
                      yeardb::catalogueStamp(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"))};
#ifdef Q_OS_LINUX
    for (const void *code : {reinterpret_cast<const void *>(&yeardb::fillServerDatabase),
                             reinterpret_cast<const void *>(&sqlsrv::Dialect::server)}) {
        Dl_info where{};
        const QFileInfo library(dladdr(code, &where) && where.dli_fname ? QString::fromLocal8Bit(where.dli_fname)
                                                                        : QString());
        parts << library.canonicalFilePath() << QString::number(library.size())
              << QString::number(library.lastModified().toMSecsSinceEpoch());
    }
#endif
    return QLatin1String(kRunTemplatePrefix)
           + QString::fromLatin1(
               QCryptographicHash::hash(parts.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex());
}
#endif

} // namespace

sqlsrv::ServerLogin detail::testLogin()
{
    return {qEnvironmentVariable("TAXDESK_TEST_PGUSER"), qEnvironmentVariable("TAXDESK_TEST_PGPASSWORD")};
}

sqlsrv::ServerAddress detail::testAddress()
{
    sqlsrv::ServerAddress a;
    a.engine = sqlsrv::Engine::PostgreSql;
    sqlsrv::namesHost(testServer(), &a.host, &a.port);
    return a;
}

bool onServer()
{
    return qEnvironmentVariable("TAXDESK_TEST_ENGINE").trimmed().compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

QString testServer()
{
    if (!onServer())
        return QString();
#ifdef Q_OS_LINUX
    // In a network of the test's own the server is reached through the parent.
    if (inOwnNetwork())
        return detail::ownNetworkServer();
#endif
    return qEnvironmentVariable("TAXDESK_TEST_PGSERVER").trimmed();
}

bool engineRequired()
{
    return qEnvironmentVariable("TAXDESK_REQUIRE_POSTGRESQL") == QLatin1String("1");
}

QString engineUnavailable()
{
    if (!onServer())
        return QString();
    static const QString why = [] {
        const QString server = testServer();
        if (server.isEmpty())
            return QStringLiteral("no PostgreSQL server for the tests, TAXDESK_TEST_PGSERVER is not set "
                                           "(scripts/with-postgresql.sh starts a throwaway one)");
        if (!sqlsrv::namesHost(server))
            return QStringLiteral("TAXDESK_TEST_PGSERVER \"%1\" is not of the form host:port").arg(server);
        try {
            sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
        } catch (const sqlsrv::DbError &e) {
            return QStringLiteral("the PostgreSQL server %1 cannot be used: %2").arg(server, e.message());
        }
        return QString();
    }();
    return why;
}

void detail::makeServerDatabase(const QString &name, const QString &source)
{
    try {
        sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
        const QString there = admin.findDatabase(name);
        if (!there.isEmpty()) {
            if (!sandboxMade(admin.comment(there)))
                qFatal("the server %s holds a database %s that no test made: the tests run on a throwaway "
                       "cluster only (scripts/with-postgresql.sh)",
                       qPrintable(testServer()), qPrintable(there));
            admin.dropDatabase(there, /*force=*/true);
        }
        admin.createDatabase(name, sandboxComment(source.isEmpty() ? QString() : admin.comment(source)), source);
    } catch (const sqlsrv::DbError &e) {
        qFatal("cannot make the database %s on the test server: %s", qPrintable(name), qPrintable(e.message()));
    }
}

QStringList &detail::liveServerDatabases()
{
    static QStringList names;
    return names;
}

#ifdef Q_OS_LINUX
QString detail::lendServerDatabases()
{
    if (!onServer() || detail::liveServerDatabases().isEmpty())
        return QString();
#ifdef TESTKIT_HAS_CORE
    if (core::DMSds && core::DMSds->Conn && core::DMSds->Conn->isOpen()) {
        if (core::DMSds->Conn->inTransaction())
            return QStringLiteral("the test holds a transaction open on its year database: it must end it "
                                  "before the database can be lent to its child");
        lent().connection = core::DMSds->Conn->connectionText();
        core::DMSds->Conn->close();
    }
#endif
    try {
        sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
        for (const QString &name : std::as_const(detail::liveServerDatabases())) {
            admin.renameDatabase(name, lentName(name));
            lent().names << name;
        }
    } catch (const sqlsrv::DbError &e) {
        return QStringLiteral("the test's databases could not be lent to its child (a connection of the test "
                              "still uses them?): ")
               + e.message();
    }
    return QString();
}

QString detail::takeBackServerDatabases()
{
    Lent &l = lent();
    QString why;
    if (!l.names.isEmpty()) {
        try {
            sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
            for (const QString &name : std::as_const(l.names)) {
                const QString left = admin.findDatabase(name);
                if (!left.isEmpty() && sandboxMade(admin.comment(left)))
                    admin.dropDatabase(left, /*force=*/true);
                admin.renameDatabase(lentName(name), name);
            }
        } catch (const sqlsrv::DbError &e) {
            why = QStringLiteral("the test's databases could not be taken back from its child: ") + e.message();
        }
    }
    l.names.clear();
#ifdef TESTKIT_HAS_CORE
    if (why.isEmpty() && !l.connection.isEmpty()) {
        core::Init_DB(l.connection);
        QString msg;
        core::Check_DB_Conn(msg);
        if (msg != QLatin1String("0"))
            why = QStringLiteral("the test's year database could not be opened again after its child: ") + msg;
    }
#endif
    l.connection.clear();
    return why;
}
#endif

#ifdef TESTKIT_HAS_CORE
QString detail::serverYearTemplate(int year)
{
    if (const auto it = serverTemplates().constFind(year); it != serverTemplates().constEnd())
        return *it;
    // The run's own, when this build filled it from this catalogue.
    static QHash<int, bool> runHas;
    if (!runHas.contains(year)) {
        try {
            sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
            runHas.insert(year, admin.comment(runTemplateName(year)).section(QLatin1Char('\n'), 0, 0) == runTemplateMark());
        } catch (const sqlsrv::DbError &e) {
            qFatal("cannot reach the test server: %s", qPrintable(e.message()));
        }
    }
    if (runHas.value(year))
        return runTemplateName(year);
    const QString name = QStringLiteral("kova_tpl_%1_%2").arg(year).arg(QCoreApplication::applicationPid());
    try {
        sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
        static const QRegularExpression left(QStringLiteral("^kova_tpl_\\d+_(\\d+)$"));
        for (const QString &db : admin.databases()) {
            const QRegularExpressionMatch m = left.match(db);
            if (!m.hasMatch() || !sandboxMade(admin.comment(db)))
                continue;
            const qint64 pid = m.captured(1).toLongLong();
            if (pid == QCoreApplication::applicationPid())
                continue;   // this program's of another year
#ifdef Q_OS_UNIX
            if (::kill(pid_t(pid), 0) == 0)
                continue;   // another test program's, still running
#endif
            admin.dropDatabase(db, /*force=*/true);
        }
        admin.createDatabase(name, kSandboxMark);
    } catch (const sqlsrv::DbError &e) {
        qFatal("cannot make the template database %s on the test server: %s", qPrintable(name), qPrintable(e.message()));
    }
    if (serverTemplates().isEmpty())
        qAddPostRoutine(dropServerTemplates);
    serverTemplates().insert(year, name);
    QString error;
    if (!yeardb::fillServerDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), detail::testAddress(),
                                    detail::testLogin(), name, year, &error))
        qFatal("cannot build the year database %d on the test server: %s", year, qPrintable(error));
    return name;
}

bool fillRunYearTemplate(int year, QString *error)
{
    const QString name = runTemplateName(year);
    const QString quoted = sqlsrv::ServerAdmin::quoteName(name);
    try {
        sqlsrv::ServerAdmin admin(detail::testAddress(), detail::testLogin());
        if (admin.findDatabase(name) == name) {
            admin.exec(QStringLiteral("alter database %1 with is_template false").arg(quoted));
            admin.dropDatabase(name, /*force=*/true);
        }
        // Marked only once complete: a half-filled one is never copied.
        admin.createDatabase(name, kSandboxMark);
        if (!yeardb::fillServerDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), detail::testAddress(),
                                        detail::testLogin(), name, year, error))
            return false;
        // Nobody opens it, so that every program may copy it at any time
        // (a server copies no database a session has open), and the
        // login's listing never shows it.
        admin.exec(QStringLiteral("alter database %1 with is_template true allow_connections false").arg(quoted));
        // The run's mark on the first line, before what the year database's
        // making wrote there (the program's mark, which the copies keep as a
        // year database made by the program has it).
        QString comment = runTemplateMark() + QLatin1Char('\n') + admin.comment(name);
        comment.replace(QLatin1Char('\''), QStringLiteral("''"));
        admin.exec(QStringLiteral("comment on database %1 is '%2'").arg(quoted, comment));
        return true;
    } catch (const sqlsrv::DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}
#endif

} // namespace testkit
