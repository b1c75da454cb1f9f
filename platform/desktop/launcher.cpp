#include "launcher.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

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

Launcher::RunResult SystemLauncher::run(const QString &program, const QStringList &arguments, const QString &workingDir,
                                        int timeoutMs)
{
    RunResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir);
    // Its output is of no use here and must not fill a pipe nobody reads.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(qMax(timeoutMs, 1000)))
        return result;
    result.started = true;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) {
        deadline.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.finished = true;
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    return result;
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

Launcher::RunResult RecordingLauncher::run(const QString &program, const QStringList &arguments, const QString &, int)
{
    launches.append({QStringLiteral("run"), program, arguments});
    RunResult r;
    r.started = succeed;
    r.finished = succeed;
    r.exitCode = exitCode;
    return r;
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
