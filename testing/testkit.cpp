#include "testkit.h"

#include "apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include "settingsstore.h"

#ifdef TESTKIT_HAS_CORE
#include "dmsds.h"
#include "yeardb.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#endif

namespace testkit {

QString smallDisk()
{
    return qEnvironmentVariable("TAXDESK_SMALL_DISK");
}

void runOnSmallDisk(int kilobytes)
{
#ifndef Q_OS_LINUX
    Q_UNUSED(kilobytes);
    QSKIP("a small file system of its own can be mounted by a test only on Linux");
#else
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("no unshare program here to mount a small file system without administrator rights");
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    // Mounted in a private mount namespace: gone with the child, seen by nobody else.
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$1\" || exit 77; shift; exec \"$@\"")
                               .arg(kilobytes);
    QProcess probe;
    probe.start(unshare, {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                          QStringLiteral("sh"), mountPoint.path(), QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("this system does not let a test mount a small file system "
                                        "(unshare -rm with a tmpfs): %1")
                             .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAXDESK_SMALL_DISK"), mountPoint.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    child.start(unshare, {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                          mountPoint.path(), QCoreApplication::applicationFilePath(), function});
    QVERIFY(child.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (child.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("the small file system could not be mounted: ") + output));
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        QFAIL(qPrintable(QStringLiteral("on the small file system:\n") + output));
    const QRegularExpression ran(QStringLiteral("(PASS|SKIP)   : \\S+::%1\\(").arg(function));
    if (!output.contains(ran))
        QFAIL(qPrintable(QStringLiteral("the test did not run on the small file system:\n") + output));
    if (output.contains(QStringLiteral("SKIP   :")))
        QSKIP(qPrintable(output.section(QStringLiteral("SKIP   :"), 1).section(QLatin1Char('\n'), 0, 1)));
#endif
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
}

Sandbox::~Sandbox()
{
#ifdef TESTKIT_HAS_CORE
    core::shutdownDataModule();
#endif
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
QString Sandbox::makeYearDb(int year) const
{
    const QString name = yeardb::databaseNameForYear(year);
    QString error;
    if (!yeardb::buildYearDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), dataDir(), year,
                                   /*replace=*/true, &error))
        qFatal("cannot build year database %s: %s", qPrintable(name), qPrintable(error));
    return name;
}

void Sandbox::openYearDb(int year)
{
    const QString name = makeYearDb(year);
    core::Init_DB(core::Get_ConnStr(QStringLiteral("."), name));
    QString msg;
    core::Check_DB_Conn(msg);
    if (msg != QLatin1String("0"))
        qFatal("cannot open year database %s: %s", qPrintable(name), qPrintable(msg));
}
#endif

#ifdef TESTKIT_HAS_CORE
void OtherWorkstation::run()
{
    const QString name = QStringLiteral("other-workstation-%1").arg(quintptr(this));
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
