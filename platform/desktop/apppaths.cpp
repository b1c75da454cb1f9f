#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace desk {

namespace {
QString g_override;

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
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share/TaxDesk");
    const QString perUser = QDir::cleanPath(base + QLatin1Char('/') + rel);
    QDir().mkpath(perUser);
    return perUser;
}

} // namespace desk
