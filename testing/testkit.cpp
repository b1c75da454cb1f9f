#include "testkit.h"

#include "apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settingsstore.h"

#ifdef TESTKIT_HAS_CORE
#include "dmsds.h"
#include "yeardb.h"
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
        QFile::link(fi.absoluteFilePath(), to + QLatin1Char('/') + fi.fileName());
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

} // namespace testkit
