#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace desk {

namespace {
QString g_override;
QString g_userOverride;

QString below(const QString &base, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = QDir::cleanPath(rel.isEmpty() ? base : base + QLatin1Char('/') + rel);
    QDir().mkpath(path);
    return path;
}

// The per-user folder of the program's own files.
QString userBase()
{
    if (!g_userOverride.isEmpty())
        return g_userOverride + QStringLiteral("/TaxDesk");
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share/TaxDesk");
    return base;
}

bool folderWritable(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.writeprobe-XXXXXX"));
    return probe.open();
}
} // namespace

QString programFolder()
{
    if (!g_override.isEmpty())
        return g_override;
    const QString env = qEnvironmentVariable("TAXDESK_PROGRAM_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    if (QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath());
    return QDir::currentPath();
}

void setProgramFolder(const QString &folder)
{
    g_override = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString programFile(const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(programFolder() + QLatin1Char('/') + rel);
}

QString writableFolder(const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString inProgram = QDir::cleanPath(programFolder() + QLatin1Char('/') + rel);
    if (folderWritable(inProgram))
        return inProgram;
    return below(userBase(), rel);
}

QString userFolder(const QString &relative)
{
    return below(userBase(), relative);
}

QString exportFolder(const QString &relative)
{
    QString base = g_userOverride.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                            : g_userOverride + QStringLiteral("/Documents");
    if (base.isEmpty())
        base = QDir::homePath();
    return below(base, relative);
}

QString exportProposal(const QString &fileName)
{
    QString name = fileName;
    static const QRegularExpression unfit(QStringLiteral("[\\\\/:*?\"<>|]"));
    name.replace(unfit, QStringLiteral("_"));
    return exportFolder() + QLatin1Char('/') + name;
}

void setUserFolder(const QString &folder)
{
    g_userOverride = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString runtimeFolder()
{
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!given.isEmpty() && QFileInfo(given).isDir())
        return QDir::cleanPath(given);
    // Every program of the system (and the client it hands over to) must find
    // the same folder, so it does not depend on the program's own name.
    const QString base = g_userOverride.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share/TaxDesk")
                                                  : g_userOverride + QStringLiteral("/TaxDesk");
    const QString own = QDir::cleanPath(base + QStringLiteral("/run"));
    if (!QDir().mkpath(own))
        return QString();
    QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return own;
}

QString updateJournalFile(const QString &updateWorkFolder)
{
    return QDir(updateWorkFolder).filePath(QStringLiteral("rollback/journal.txt"));
}

QString unfinishedUpdateNotice()
{
    if (!QFileInfo::exists(updateJournalFile(programFile(QStringLiteral("update")))))
        return QString();
#ifdef Q_OS_WIN
    const QString updater = QStringLiteral("PatchRunner.exe");
#else
    const QString updater = QStringLiteral("PatchRunner");
#endif
    return QStringLiteral("上次更新没有完成，程序文件可能只更新了一部分。请先关闭本程序，运行程序目录中的升级程序%1，"
                          "由它完成或撤销这次更新。")
        .arg(updater);
}

} // namespace desk
