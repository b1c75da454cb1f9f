#include "testkit.h"

#include "apppaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <signal.h>
#include <cstring>
#include <sys/resource.h>
#include <zip.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <sys/mount.h>
#endif

#include "settingsstore.h"

#include "datafolder.h"
#include "dialect.h"
#include "serveraddress.h"
#include "serveradmin.h"
#include "sqlconnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#ifdef TESTKIT_HAS_CORE
#include "dmsds.h"
#include "yeardb.h"

#include <QHash>
#endif

namespace testkit {

QString smallDisk()
{
    return qEnvironmentVariable("TAXDESK_SMALL_DISK");
}

namespace {
#ifdef Q_OS_LINUX
// (Below, with the sandbox's databases on the test server.)
QString lendServerDatabases();
QString takeBackServerDatabases();
#endif
} // namespace

#ifdef Q_OS_LINUX
// (serverlink.cpp) The way from the test's own network to the tests' server.
QString ownNetworkServer();

namespace detail {
// Runs the current test function (and data row) again in a child process in
// namespaces of its own (`unshare` with `unshareFlags`, -rm: a private mount
// namespace, seen by nobody else, gone with the child), after `script` has
// prepared it; the outer test passes, fails or skips as the child did. The
// script gets the child's command line as its arguments and must end with
// `exec "$@"`; exit 77 means "could not".
void rerunInOwnNamespace(const QString &script, const QStringList &scriptArgs, const QString &envName,
                         const QString &envValue, const QString &what, const QString &unshareFlags)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("no unshare program here to make namespaces without administrator rights");
    QProcess probe;
    probe.start(unshare, QStringList{unshareFlags, QStringLiteral("sh"), QStringLiteral("-c"), script,
                                     QStringLiteral("sh")}
                             + scriptArgs + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("this system does not let a test make %1 (unshare %2): %3")
                             .arg(what, unshareFlags, QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));
    // The child makes its own sandbox, whose databases on a server bear the
    // names of this program's: these are moved out of its way meanwhile.
    const QString lent = lendServerDatabases();
    if (!lent.isEmpty())
        QFAIL(qPrintable(lent));
    struct TakeBack {
        ~TakeBack()
        {
            const QString why = takeBackServerDatabases();
            if (!why.isEmpty())
                qFatal("%s", qPrintable(why));
        }
    } takeBack;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(envName, envValue);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString selector = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;
    child.start(unshare, QStringList{unshareFlags, QStringLiteral("sh"), QStringLiteral("-c"), script,
                                     QStringLiteral("sh")}
                             + scriptArgs + QStringList{QCoreApplication::applicationFilePath(), selector});
    QVERIFY(child.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (child.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("%1 could not be made: %2").arg(what, output)));
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        QFAIL(qPrintable(QStringLiteral("in the child with %1:\n%2").arg(what, output)));
    const QRegularExpression ran(QStringLiteral("(PASS|SKIP)   : \\S+::%1\\(").arg(QRegularExpression::escape(function)));
    if (!output.contains(ran))
        QFAIL(qPrintable(QStringLiteral("the test did not run in the child with %1:\n%2").arg(what, output)));
    if (output.contains(QStringLiteral("SKIP   :")))
        QSKIP(qPrintable(output.section(QStringLiteral("SKIP   :"), 1).section(QLatin1Char('\n'), 0, 1)));
}
} // namespace detail
#endif

void runOnSmallDisk(int kilobytes)
{
#ifndef Q_OS_LINUX
    Q_UNUSED(kilobytes);
    QSKIP("a small file system of its own can be mounted by a test only on Linux");
#else
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$1\" || exit 77; shift; exec \"$@\"")
                               .arg(kilobytes);
    detail::rerunInOwnNamespace(script, {mountPoint.path()}, QStringLiteral("TAXDESK_SMALL_DISK"), mountPoint.path(),
                                QStringLiteral("a small file system"), QStringLiteral("-rm"));
#endif
}

int execOnOfficeScreen(QObject *test, int argc, char **argv)
{
    return execOnScreen(test, argc, argv, QSize(1280, 800));
}

int execOnScreen(QObject *test, int argc, char **argv, const QSize &screen)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    const QByteArray screens = QString::fromLatin1(R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": %1, "height": %2,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                   .arg(screen.width())
                                   .arg(screen.height())
                                   .toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(screens) < 0)
        return 1;
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    return QTest::qExec(test, argc, argv);
}

QString whatTheWindowHides(QWidget *window)
{
    QApplication::processEvents();
    QStringList hidden;
    const QSize screen = window->screen()->availableGeometry().size();
    const QString size = QStringLiteral("%1 x %2").arg(window->width()).arg(window->height());
    if (window->width() > screen.width() || window->height() > screen.height())
        hidden << QStringLiteral("the window (%1) is larger than its screen").arg(size);
    const QSize wanted = window->sizeHint().boundedTo(screen);
    if (window->width() < wanted.width() || window->height() < wanted.height())
        hidden << QStringLiteral("the window (%1) is smaller than its layout asks (%2 x %3)")
                      .arg(size)
                      .arg(wanted.width())
                      .arg(wanted.height());
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        const QRect at(b->mapTo(window, QPoint(0, 0)), b->size());
        if (!window->rect().contains(at) || b->width() < b->minimumSizeHint().width())
            hidden << QStringLiteral("the command %1 is not wholly in the window").arg(b->text());
    }
    for (QTableView *grid : window->findChildren<QTableView *>()) {
        if (!grid->isVisible())
            continue;
        int columns = 0;
        for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
            if (!grid->isColumnHidden(c))
                columns += grid->columnWidth(c);
        if (grid->horizontalScrollBar()->maximum() > 0 || grid->viewport()->width() < columns)
            hidden << QStringLiteral("the grid %1 shows %2 of its %3 pixels of columns")
                          .arg(grid->objectName())
                          .arg(grid->viewport()->width())
                          .arg(columns);
    }
    return hidden.join(QLatin1Char('\n'));
}

bool hasPdfTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

QList<PdfPage> pdfPages(const QString &pdf)
{
    QList<PdfPage> pages;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return pages;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageTag(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    qsizetype at = 0;
    QRegularExpressionMatch page = pageTag.match(html, at);
    while (page.hasMatch()) {
        PdfPage pg;
        pg.size = QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble());
        const QRegularExpressionMatch next = pageTag.match(html, page.capturedEnd());
        const qsizetype end = next.hasMatch() ? next.capturedStart() : html.size();
        for (auto words = wordTag.globalMatch(html.mid(page.capturedEnd(), end - page.capturedEnd())); words.hasNext();) {
            const QRegularExpressionMatch w = words.next();
            const QRectF box(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                             QPointF(w.captured(3).toDouble(), w.captured(4).toDouble()));
            pg.ink = pg.ink.isNull() ? box : pg.ink.united(box);
            pg.words.append(box);
            QString word = w.captured(5);
            word.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            pg.text += word;
            pg.wordTexts.append(word);
        }
        pages.append(pg);
        page = next;
    }
    return pages;
}

QString pdfText(const QString &pdf)
{
    QString text;
    for (const PdfPage &p : pdfPages(pdf))
        text += p.text;
    return text;
}

QByteArray backgroundChildren(const QString &folder, const QStringList &ways, int lateAfterSeconds)
{
    const QByteArray f = QFile::encodeName(folder);
    QByteArray lines;
    QByteArray waits;
    for (int i = 0; i < ways.size(); ++i) {
        const QByteArray started = "'" + f + "/started." + QByteArray::number(i) + "'";
        const QByteArray body = "\"echo \\$\\$ >> '" + f + "/pids'; sleep " + QByteArray::number(lateAfterSeconds)
                                + " & echo \\$! >> '" + f + "/pids'; echo started > " + started + "; wait; echo late >> '" + f
                                + "/late'\"";
        const QString way = ways[i];
        if (way == QLatin1String("in its group"))
            lines += "sh -c " + body + " &\n";
        else if (way == QLatin1String("setsid"))
            lines += "setsid sh -c " + body + " &\n";
        else if (way == QLatin1String("setpgid"))
            lines += "perl -e 'setpgrp(0, 0) or exit 126; exec @ARGV or exit 127' sh -c " + body + " &\n";
        else if (way == QLatin1String("double fork"))
            lines += "( setsid sh -c " + body + " & )\n";
        else
            qFatal("backgroundChildren: no way %s", qPrintable(way));
        waits += "while [ ! -f " + started + " ]; do sleep 0.05; done\n";
    }
    return lines + waits;
}

int liveProcesses(const QString &pidFile)
{
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int listed = 0, live = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        bool ok = false;
        const qint64 pid = line.trimmed().toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        ++listed;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close > 0 && text.mid(close + 2, 1) != "Z")
            ++live;
    }
    return listed == 0 ? -1 : live;
}

QString zipEntry(const QString &archive, const QString &entry)
{
    // libzip: not what the program writes its workbooks with, so the archive
    // is read as another program would unpack it.
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!z)
        return QString();
    const QByteArray name = entry.toUtf8();
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(z, name.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t *f = zip_fopen(z, name.constData(), 0)) {
            data.resize(qsizetype(st.size));
            if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
                data.clear();
            zip_fclose(f);
        }
    }
    zip_close(z);
    return QString::fromUtf8(data);
}

bool inOwnMountNamespace()
{
    return qEnvironmentVariableIsSet("TAXDESK_OWN_MOUNTS");
}

void runInOwnMountNamespace()
{
#ifndef Q_OS_LINUX
    QSKIP("a read-only mount of its own can be made by a test only on Linux");
#else
    detail::rerunInOwnNamespace(QStringLiteral("exec \"$@\""), {}, QStringLiteral("TAXDESK_OWN_MOUNTS"),
                                QStringLiteral("1"), QStringLiteral("a mount namespace of its own"), QStringLiteral("-rm"));
#endif
}

bool mayWriteReadOnly(const QString &path)
{
#ifdef Q_OS_UNIX
    // Permission checks are skipped for the administrator (and for a user
    // with the capability to override them), whatever the mode bits say.
    Q_UNUSED(path);
    return ::geteuid() == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

bool readOnly(const QString &path, QString *why)
{
    const QFileInfo info(path);
    QFileDevice::Permissions p = QFile::permissions(path);
    p &= ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    if (!QFile::setPermissions(path, p)) {
        if (why)
            *why = QStringLiteral("cannot take the write permissions of ") + path;
        return false;
    }
#ifdef Q_OS_LINUX
    if (inOwnMountNamespace()) {
        const QByteArray native = QFile::encodeName(info.absoluteFilePath());
        if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            if (why)
                *why = QStringLiteral("cannot mount %1 read-only: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }
#endif
    if (mayWriteReadOnly(path)) {
        if (why)
            *why = QStringLiteral("this user writes into read-only files and folders");
        return false;
    }
    return true;
}

bool fillDisk(const QString &folder)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // The last pages may take less than a block.
    while (filler.write("f", 1) == 1) {
    }
    filler.close();
    return QStorageInfo(folder).bytesAvailable() == 0;
}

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

sqlsrv::ServerLogin testLogin()
{
    return {qEnvironmentVariable("TAXDESK_TEST_PGUSER"), qEnvironmentVariable("TAXDESK_TEST_PGPASSWORD")};
}

sqlsrv::ServerAddress testAddress()
{
    sqlsrv::ServerAddress a;
    a.engine = sqlsrv::Engine::PostgreSql;
    sqlsrv::namesHost(testServer(), &a.host, &a.port);
    return a;
}

} // namespace

BackendStop::BackendStop(const QString &which) : m_which(which)
{
    m_thread = std::thread([this] { watch(); });
}

BackendStop::~BackendStop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    resume();
}

QString BackendStop::problem() const
{
    QMutexLocker lock(&m_mutex);
    return m_problem;
}

void BackendStop::resume()
{
    const int pid = m_pid.load();
    if (pid != 0 && !m_resumed.exchange(true))
        ::kill(pid_t(pid), SIGCONT);
}

void BackendStop::watch()
{
    const QString name = QStringLiteral("taxdesk-backend-stop-%1").arg(quintptr(this));
    QSqlError error;
    if (!sqlsrv::openServerSession(name, testAddress(), testLogin(), QStringLiteral("postgres"), &error)) {
        QMutexLocker lock(&m_mutex);
        m_problem = error.text();
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        while (!m_stop) {
            if (!q.exec(m_which)) {
                QMutexLocker lock(&m_mutex);
                m_problem = q.lastError().text();
                break;
            }
            if (q.next() && q.value(0).toInt() > 0) {
                const int pid = q.value(0).toInt();
                if (::kill(pid_t(pid), SIGSTOP) != 0) {
                    QMutexLocker lock(&m_mutex);
                    m_problem = QStringLiteral("SIGSTOP to %1: %2").arg(pid).arg(QString::fromLocal8Bit(std::strerror(errno)));
                    break;
                }
                m_pid = pid;
                break;
            }
            QThread::msleep(2);
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool backendGone(int pid, int withinMs)
{
    QElapsedTimer since;
    since.start();
    const QString name = QStringLiteral("taxdesk-backend-gone");
    bool gone = false;
    QSqlError error;
    if (!sqlsrv::openServerSession(name, testAddress(), testLogin(), QStringLiteral("postgres"), &error))
        return false;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        while (!gone && since.elapsed() < withinMs) {
            q.prepare(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"));
            q.addBindValue(pid);
            gone = q.exec() && q.next() && q.value(0).toInt() == 0;
            if (!gone)
                QThread::msleep(50);
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return gone;
}

namespace {

// The databases this program's sandboxes hold on the test server.
QStringList &liveServerDatabases()
{
    static QStringList names;
    return names;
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

// Renames this program's sandbox databases on the server out of the way of a
// child that makes its own of the same names (a server holds one database of
// a name); the program's connection to them is closed meanwhile. Empty, or
// why it could not be done.
QString lendServerDatabases()
{
    if (!onServer() || liveServerDatabases().isEmpty())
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
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
        for (const QString &name : std::as_const(liveServerDatabases())) {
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

// Gives the lent databases their names back (what the child left of its own
// is removed first) and opens the program's connection again.
QString takeBackServerDatabases()
{
    Lent &l = lent();
    QString why;
    if (!l.names.isEmpty()) {
        try {
            sqlsrv::ServerAdmin admin(testAddress(), testLogin());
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

void runStatements(QSqlDatabase &db, const QStringList &statements, const QString &what)
{
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            qFatal("cannot make %s: %s\n%s", qPrintable(what), qPrintable(q.lastError().text()), qPrintable(sql));
    }
}

} // namespace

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
        return ownNetworkServer();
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
            sqlsrv::ServerAdmin admin(testAddress(), testLogin());
        } catch (const sqlsrv::DbError &e) {
            return QStringLiteral("the PostgreSQL server %1 cannot be used: %2").arg(server, e.message());
        }
        return QString();
    }();
    return why;
}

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
        const sqlsrv::ServerLogin login = testLogin();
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
        liveServerDatabases().removeAll(name);
    if (!m_serverDatabases.isEmpty()) {
        try {
            sqlsrv::ServerAdmin admin(testAddress(), testLogin());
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

// Makes the sandbox database `name` on the test server (a copy of
// `source` when given). One of that name left by a test that ended early
// is dropped first; one that no test made stops the program: the tests run
// on a throwaway cluster only.
void makeServerDatabase(const QString &name, const QString &source = QString())
{
    try {
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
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
    makeServerDatabase(name);
    keepOnServer(name);
    QSqlError error;
    if (!sqlsrv::openServerSession(connName, testAddress(), testLogin(), name, &error))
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
    if (!liveServerDatabases().contains(name))
        liveServerDatabases() << name;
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

DiskFullAfter::DiskFullAfter(qint64 bytes)
{
#ifdef Q_OS_UNIX
    struct rlimit old {};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    m_oldSoft = old.rlim_cur;
    m_oldHard = old.rlim_max;
    m_oldHandler = reinterpret_cast<void *>(signal(SIGXFSZ, SIG_IGN));
    struct rlimit limit = old;
    limit.rlim_cur = rlim_t(bytes);
    m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
#else
    Q_UNUSED(bytes);
#endif
}

DiskFullAfter::~DiskFullAfter()
{
#ifdef Q_OS_UNIX
    if (m_active) {
        struct rlimit limit {};
        limit.rlim_cur = rlim_t(m_oldSoft);
        limit.rlim_max = rlim_t(m_oldHard);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (m_oldHandler || m_active)
        signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(m_oldHandler));
#endif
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
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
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

QString serverYearTemplate(int year)
{
    if (const auto it = serverTemplates().constFind(year); it != serverTemplates().constEnd())
        return *it;
    // The run's own, when this build filled it from this catalogue.
    static QHash<int, bool> runHas;
    if (!runHas.contains(year)) {
        try {
            sqlsrv::ServerAdmin admin(testAddress(), testLogin());
            runHas.insert(year, admin.comment(runTemplateName(year)).section(QLatin1Char('\n'), 0, 0) == runTemplateMark());
        } catch (const sqlsrv::DbError &e) {
            qFatal("cannot reach the test server: %s", qPrintable(e.message()));
        }
    }
    if (runHas.value(year))
        return runTemplateName(year);
    const QString name = QStringLiteral("kova_tpl_%1_%2").arg(year).arg(QCoreApplication::applicationPid());
    try {
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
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
    if (!yeardb::fillServerDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), testAddress(), testLogin(), name, year,
                                    &error))
        qFatal("cannot build the year database %d on the test server: %s", year, qPrintable(error));
    return name;
}

} // namespace

bool fillRunYearTemplate(int year, QString *error)
{
    const QString name = runTemplateName(year);
    const QString quoted = sqlsrv::ServerAdmin::quoteName(name);
    try {
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
        if (admin.findDatabase(name) == name) {
            admin.exec(QStringLiteral("alter database %1 with is_template false").arg(quoted));
            admin.dropDatabase(name, /*force=*/true);
        }
        // Marked only once complete: a half-filled one is never copied.
        admin.createDatabase(name, kSandboxMark);
        if (!yeardb::fillServerDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), testAddress(), testLogin(), name,
                                        year, error))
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

QString Sandbox::makeYearDb(int year) const
{
    const QString name = yeardb::databaseNameForYear(year);
    if (onServer()) {
        // Made again as on the embedded engine, where it is replaced.
        makeServerDatabase(name, serverYearTemplate(year));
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

void refuseWrites(sqlsrv::SqlConnection &conn, const QString &name, const QString &event, const QString &table,
                  const QString &when, const QString &message, const QString &code)
{
    const QString quoted = QString(message).replace(QLatin1Char('\''), QLatin1String("''"));
    const QString condition = when.isEmpty() ? QString() : QStringLiteral(" when (%1)").arg(when);
    if (conn.onServer()) {
        // A server's trigger calls a function; there are no temporary triggers.
        const QString raise = code.isEmpty()
            ? QStringLiteral("raise exception '%1'").arg(QString(quoted).replace(QLatin1Char('%'), QLatin1String("%%")))
            : QStringLiteral("raise exception using message = '%1', errcode = '%2'").arg(quoted, code);
        conn.exec(QStringLiteral("create function %1_refuses() returns trigger language plpgsql as "
                                 "$refuse$ begin %2; end $refuse$")
                      .arg(name, raise));
        conn.exec(QStringLiteral("create trigger %1 before %2 on %3 for each row%4 execute function %1_refuses()")
                      .arg(name, event, table, condition));
        return;
    }
    conn.exec(QStringLiteral("create temp trigger %1 before %2 on %3%4 begin select raise(abort, '%5'); end")
                  .arg(name, event, table, condition, quoted));
}

void allowWrites(sqlsrv::SqlConnection &conn, const QString &name, const QString &table)
{
    if (conn.onServer()) {
        conn.exec(QStringLiteral("drop trigger if exists %1 on %2").arg(name, table));
        conn.exec(QStringLiteral("drop function if exists %1_refuses()").arg(name));
        return;
    }
    conn.exec(QStringLiteral("drop trigger if exists temp.%1").arg(name));
}

#ifdef TESTKIT_HAS_CORE
struct OtherProgram::Private {
    QProcess process;
};

OtherProgram::OtherProgram(const Sandbox &sb, const QStringList &arguments) : d(std::make_unique<Private>())
{
    // The other program reaches the database as any workstation does: on
    // the server by its name, else in this sandbox's data folder.
    const QString server = onServer() ? sb.server() : sb.dataDir();
    d->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    d->process.start(QCoreApplication::applicationFilePath(),
                     QStringList{QStringLiteral("--other-workstation"), server, core::DMSds->Conn->databaseName()}
                         + arguments);
    if (!d->process.waitForStarted()) {
        m_problem = QStringLiteral("the other workstation did not start: ") + d->process.errorString();
        return;
    }
    while (!d->process.canReadLine())
        if (!d->process.waitForReadyRead(60000)) {
            m_problem = QStringLiteral("the other workstation did not log in");
            return;
        }
    const QString said = QString::fromUtf8(d->process.readLine()).trimmed();
    if (said != QLatin1String("ready"))
        m_problem = QStringLiteral("the other workstation did not log in: ") + said;
}

OtherProgram::~OtherProgram()
{
    if (d->process.state() != QProcess::NotRunning) {
        d->process.kill();
        d->process.waitForFinished();
    }
}

void OtherProgram::go()
{
    d->process.write("go\n");
    d->process.waitForBytesWritten();
}

QStringList OtherProgram::finish(QString *problem)
{
    // An end the event loop has already seen (a save's progress window, a
    // wait for the write lock) leaves nothing to wait for: waitForFinished()
    // then answers false at once, which is no time-out.
    if (d->process.state() != QProcess::NotRunning && !d->process.waitForFinished(120000)
        && d->process.state() != QProcess::NotRunning) {
        *problem = QStringLiteral("the other workstation did not finish");
        return {};
    }
    if (d->process.exitStatus() != QProcess::NormalExit || d->process.exitCode() != 0) {
        *problem = QStringLiteral("the other workstation ended with %1").arg(d->process.exitCode());
        return {};
    }
    return QString::fromUtf8(d->process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool otherWorkstationLogin(const QStringList &args)
{
    QTextStream out(stdout);
    core::Init_DB(core::Get_ConnStr(args.value(0), args.value(1)));
    QString msg;
    core::Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        out << "cannot log in: " << msg << Qt::endl;
        return false;
    }
    out << "ready" << Qt::endl;
    QTextStream in(stdin);
    return in.readLine() == QLatin1String("go");
}
#endif

#ifdef TESTKIT_HAS_CORE
void OtherWorkstation::run()
{
    const QString name = QStringLiteral("other-workstation-%1").arg(quintptr(this));
    if (onServer()) {
        QSqlError error;
        if (sqlsrv::openServerSession(name, testAddress(), testLogin(), QFileInfo(m_file).completeBaseName(), &error)) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery q(db);
            q.exec(QStringLiteral("set lock_timeout = 10000"));
            for (const QString &begin : sqlsrv::Dialect::server().beginWriteStatements())
                q.exec(begin);
            const bool ran = q.exec(m_statement);   // the server commits no transaction it aborted
            locked.release();
            msleep(m_hold);
            committed = q.exec(QStringLiteral("commit")) && ran;
            q = QSqlQuery();
            db.close();
        } else {
            locked.release();
        }
        QSqlDatabase::removeDatabase(name);
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("begin immediate"));
            q.exec(m_statement);
            locked.release();
            msleep(m_hold);
            committed = q.exec(QStringLiteral("commit"));
        } else {
            locked.release();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
#endif

} // namespace testkit
