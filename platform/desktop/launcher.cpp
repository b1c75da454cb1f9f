#include "launcher.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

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

#ifdef Q_OS_LINUX
namespace {

// What runs between fork and exec (or instead of exec) in a child of a
// threaded program may only make plain system calls: everything it needs is
// made beforehand.

void closeFrom(int first)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(first), ~0U, 0U) == 0)
        return;
#endif
    rlimit limit{};
    const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;
    for (int fd = first; fd < last; ++fd)
        ::close(fd);
}

void defaultSignals()
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);   // SIGKILL, SIGSTOP and the C library's own refuse, harmlessly
}

ssize_t readRetrying(int fd, void *buffer, size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

pid_t waitRetrying(pid_t pid, int *status)
{
    pid_t r;
    do
        r = ::waitpid(pid, status, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

// True when the child has ended; it is left unreaped (a zombie), so that its
// process id, and with it the id of its process group, cannot be taken by
// another process before the group is signalled.
bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

void closeBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0)
            ::close(fds[i]);
    fds[0] = fds[1] = -1;
}

// The program runs as the leader of a process group of its own, and so does
// everything it starts in the background: the group is what ends at the
// deadline, when the program ends, and when this process dies. For the last a
// watcher process waits on a pipe only this process writes to; when this
// process is gone (killed, even by SIGKILL), the pipe reads end-of-file and the
// watcher ends the group. A program that must outlive us is started, not run.
Launcher::RunResult runInOwnGroup(const QString &program, const QStringList &arguments, const QString &workingDir,
                                  int timeoutMs)
{
    Launcher::RunResult result;
    const QString exe = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return result;
    std::vector<QByteArray> args{QFile::encodeName(exe)};
    for (const QString &a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workingDir);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int death[2] = {-1, -1}, go[2] = {-1, -1}, execError[2] = {-1, -1};
    if (devNull < 0 || ::pipe2(death, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(execError, O_CLOEXEC) != 0) {
        if (devNull >= 0)
            ::close(devNull);
        closeBoth(death);
        closeBoth(go);
        closeBoth(execError);
        return result;
    }
    const pid_t parent = ::getpid();
    // No handler of ours may run in a child before it has put the defaults back.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);

    const pid_t command = ::fork();
    if (command == 0) {
        ::setpgid(0, 0);
        // Should this process die before the watcher is there, the command dies with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        defaultSignals();
        ::close(death[0]);
        ::close(death[1]);
        ::close(go[1]);
        ::close(execError[0]);
        // The program starts only once the watcher is in place.
        char c = 0;
        if (readRetrying(go[0], &c, 1) != 1)
            ::_exit(127);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        int error = 0;
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) {
            error = errno;
        } else {
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv.data());
            error = errno;
        }
        if (::write(execError[1], &error, sizeof error) < 0) {
            // nothing more can be told
        }
        ::_exit(127);
    }
    if (command < 0) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::close(devNull);
        closeBoth(death);
        closeBoth(go);
        closeBoth(execError);
        return result;
    }
    ::setpgid(command, command);   // the group exists before anyone signals it
    ::close(go[0]);
    go[0] = -1;
    ::close(execError[1]);
    execError[1] = -1;

    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::setsid();   // a signal to our group or session does not end the watcher first
        const int pipeEnd = ::fcntl(death[0], F_DUPFD, 64);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::dup2(pipeEnd, 3);
        closeFrom(4);
        char c = 0;
        // A byte: the command's end was seen to. End-of-file: this process is gone.
        if (readRetrying(3, &c, 1) != 1)
            ::kill(-command, SIGKILL);
        ::_exit(0);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(death[0]);
    death[0] = -1;
    ::close(devNull);
    auto endWatcher = [&] {
        if (watcher > 0) {
            const char done = 'd';
            if (::write(death[1], &done, 1) < 0) {
                // the watcher is gone already
            }
        }
        closeBoth(death);
        if (watcher > 0)
            waitRetrying(watcher, nullptr);
    };
    if (watcher < 0) {
        ::kill(-command, SIGKILL);
        closeBoth(go);
        closeBoth(execError);
        waitRetrying(command, nullptr);
        endWatcher();
        return result;
    }
    const char start = 'g';
    const bool told = ::write(go[1], &start, 1) == 1;
    closeBoth(go);
    // The error pipe closes with a successful exec, or brings why it failed.
    int error = 0;
    const ssize_t n = told ? readRetrying(execError[0], &error, sizeof error) : 0;
    closeBoth(execError);
    if (!told || n == ssize_t(sizeof error)) {
        ::kill(-command, SIGKILL);
        waitRetrying(command, nullptr);
        endWatcher();
        return result;
    }
    result.started = true;

    // The window keeps drawing while the program runs.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (hasEnded(command))
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!hasEnded(command)) {
        poll.start(10);
        deadline.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool ended = hasEnded(command);
    // Whatever the outcome, nothing the program started in its group stays:
    // a background child of a failed command must not change files after the
    // update was put back, nor of one past its deadline.
    ::kill(-command, SIGKILL);
    int status = 0;
    waitRetrying(command, &status);
    endWatcher();
    if (!ended)
        return result;
    result.finished = true;
    result.crashed = WIFSIGNALED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace
#endif

Launcher::RunResult SystemLauncher::run(const QString &program, const QStringList &arguments, const QString &workingDir,
                                        int timeoutMs)
{
#ifdef Q_OS_LINUX
    return runInOwnGroup(program, arguments, workingDir, timeoutMs);
#else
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
#endif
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
