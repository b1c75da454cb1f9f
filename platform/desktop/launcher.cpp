#include "launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace desk {

namespace {
Launcher *g_installed = nullptr;
SystemLauncher &realLauncher()
{
    static SystemLauncher l;
    return l;
}
} // namespace

Launcher &launcher()
{
    return g_installed ? *g_installed : realLauncher();
}

void installLauncher(Launcher *l)
{
    g_installed = l;
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool SystemLauncher::start(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    return QProcess::startDetached(program, arguments, workingDir);
}

bool SystemLauncher::openFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool SystemLauncher::openUrl(const QUrl &url)
{
    if (!isWebUrl(url))
        return false;
    return QDesktopServices::openUrl(url);
}

RecordingLauncher::RecordingLauncher()
{
    m_previous = g_installed;
    installLauncher(this);
}

RecordingLauncher::~RecordingLauncher()
{
    installLauncher(m_previous);
}

bool RecordingLauncher::start(const QString &program, const QStringList &arguments, const QString &)
{
    launches.append({QStringLiteral("start"), program, arguments});
    return succeed;
}

bool RecordingLauncher::openFile(const QString &path)
{
    launches.append({QStringLiteral("file"), path, {}});
    return succeed;
}

bool RecordingLauncher::openUrl(const QUrl &url)
{
    if (!isWebUrl(url))
        return false;
    launches.append({QStringLiteral("url"), url.toString(), {}});
    return succeed;
}

} // namespace desk
