#include "testkit.h"

#include "apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
