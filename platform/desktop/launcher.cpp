#include "launcher.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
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
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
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

// What the watcher tells its caller, each in one write.
struct WatchReport {
    enum Kind : int { Started = 1, NotStarted = 2, Ended = 3 };
    int kind = 0;
    int status = 0;          // Ended: the command's wait status
    int byRequest = 0;       // Ended: the caller asked for the end (the deadline), or is gone
};

void report(int channel, const WatchReport &r)
{
    ssize_t n;
    do
        n = ::send(channel, &r, sizeof r, MSG_NOSIGNAL);   // a caller that is gone raises no SIGPIPE
    while (n < 0 && errno == EINTR);
}

bool readReport(int channel, WatchReport *r)
{
    ssize_t n;
    do
        n = ::recv(channel, r, sizeof *r, MSG_WAITALL);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof *r);
}

// The parent's process id from /proc/<pid>/stat; -1 when it cannot be read.
pid_t parentOf(pid_t pid)
{
    char path[40] = "/proc/";
    char digits[16];
    int n = 0;
    for (pid_t p = pid; p > 0 && n < 15; p /= 10)
        digits[n++] = char('0' + p % 10);
    int at = 6;
    while (n > 0)
        path[at++] = digits[--n];
    for (const char *tail = "/stat"; *tail;)
        path[at++] = *tail++;
    path[at] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[512];
    const ssize_t got = readRetrying(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    // "pid (name) state ppid …": the name may hold anything, so the last ")" ends it.
    ssize_t close = -1;
    for (ssize_t i = 0; i < got; ++i)
        if (text[i] == ')')
            close = i;
    ssize_t i = close + 2;   // the state
    if (close < 0 || i + 2 >= got)
        return -1;
    i += 2;
    pid_t parent = 0;
    for (; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
        parent = parent * 10 + (text[i] - '0');
    return parent;
}

// Sends SIGKILL to every process whose parent is this one; false when the
// processes cannot be listed. A child that ended stays a zombie until it is
// reaped, so its id cannot meanwhile pass to another process.
bool killOwnChildren()
{
    const pid_t self = ::getpid();
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return false;
    alignas(8) char buffer[8192];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, proc, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode, offset, record length, type, name
            unsigned short length = 0;
            ::memcpy(&length, buffer + at + 16, sizeof length);
            const char *name = buffer + at + 19;
            at += length;
            pid_t pid = 0;
            for (; *name >= '0' && *name <= '9'; ++name)
                pid = pid * 10 + (*name - '0');
            if (*name == '\0' && pid > 0 && parentOf(pid) == self)
                ::kill(pid, SIGKILL);
        }
    }
    ::close(proc);
    return true;
}

// Ends the command and everything descended from it, wherever its process
// group or session: the group at once, then, round by round, every child of
// this process. This process is the children's subreaper: whatever the
// command started and left behind (a double fork, a daemon in a session of
// its own) was handed to it when its parent ended, so ending its children
// until none is left ends every descendant. Answers the command's wait status.
int endEverything(pid_t command, int childSignals)
{
    // The command is not reaped yet, so its group's id is still its own.
    ::kill(-command, SIGKILL);
    ::kill(command, SIGKILL);
    int commandStatus = 0;
    bool listed = true;
    for (int round = 0;; ++round) {
        if (listed)
            listed = killOwnChildren();
        for (;;) {
            int status = 0;
            const pid_t p = ::waitpid(-1, &status, WNOHANG);
            if (p > 0) {
                if (p == command)
                    commandStatus = status;
                continue;
            }
            if (p < 0 && errno != EINTR)
                return commandStatus;   // no child is left: nothing descended from the command lives
            break;
        }
        // Without /proc nothing else can be found: what the group held has
        // ended, and the rest is left after a second. A process that cannot
        // be ended (one running as another user) is left after ten.
        if ((!listed && round > 100) || round > 1000)
            return commandStatus;
        pollfd wake{childSignals, POLLIN, 0};
        ::poll(&wake, 1, 10);
        signalfd_siginfo info;
        while (::read(childSignals, &info, sizeof info) > 0) {
        }
    }
}

// The watcher: a process of its own between the caller and the command. It
// starts the command, waits for it, and ends it with everything it started
// when it ends, when the caller asks (the deadline), and when the caller is
// gone (its end of the channel closes, however it died, even by SIGKILL).
// Never returns.
[[noreturn]] void watch(int channel, int devNull, char *const argv[], const char *dir)
{
    // A signal to the caller's group or session does not end the watcher first.
    ::setsid();
    // Whatever the command leaves behind comes to the watcher when its parent ends.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
    const int keepChannel = ::fcntl(channel, F_DUPFD_CLOEXEC, 64);
    const int keepNull = ::fcntl(devNull, F_DUPFD_CLOEXEC, 64);
    ::dup2(keepNull, 0);
    ::dup2(keepNull, 1);
    ::dup2(keepNull, 2);
    ::dup2(keepChannel, 3);
    ::dup2(keepNull, 4);
    closeFrom(5);
    channel = 3;
    devNull = 4;
    ::fcntl(channel, F_SETFD, FD_CLOEXEC);
    ::fcntl(devNull, F_SETFD, FD_CLOEXEC);
    defaultSignals();
    // Every signal stays blocked (as the caller blocked them for the fork): a
    // SIGTERM must not cut the ending short, and child ends are read here.
    sigset_t childEnded;
    ::sigemptyset(&childEnded);
    ::sigaddset(&childEnded, SIGCHLD);
    const int childSignals = ::signalfd(-1, &childEnded, SFD_CLOEXEC | SFD_NONBLOCK);
    int execError[2] = {-1, -1};
    if (childSignals < 0 || ::pipe2(execError, O_CLOEXEC) != 0) {
        report(channel, {WatchReport::NotStarted, 0, 0});
        ::_exit(0);
    }
    const pid_t watcher = ::getpid();
    // Without the fork handlers of the caller's libraries: a lock one of them
    // takes may have been held by another of the caller's threads at its fork.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    const pid_t command = ::_Fork();
#else
    const pid_t command = ::fork();
#endif
    if (command == 0) {
        ::setpgid(0, 0);
        // Should the watcher die, the command dies with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != watcher)
            ::_exit(127);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        int error = 0;
        if (dir[0] != '\0' && ::chdir(dir) != 0) {
            error = errno;
        } else {
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(argv[0], argv);
            error = errno;
        }
        if (::write(execError[1], &error, sizeof error) < 0) {
            // nothing more can be told
        }
        ::_exit(127);
    }
    if (command < 0) {
        report(channel, {WatchReport::NotStarted, 0, 0});
        ::_exit(0);
    }
    ::setpgid(command, command);   // the group exists before anyone signals it
    ::close(execError[1]);
    // The error pipe closes with a successful exec, or brings why it failed.
    int error = 0;
    if (readRetrying(execError[0], &error, sizeof error) == ssize_t(sizeof error)) {
        waitRetrying(command, nullptr);
        report(channel, {WatchReport::NotStarted, 0, 0});
        ::_exit(0);
    }
    ::close(execError[0]);
    report(channel, {WatchReport::Started, 0, 0});

    bool byRequest = false;
    for (;;) {
        pollfd events[2] = {{channel, POLLIN, 0}, {childSignals, POLLIN, 0}};
        if (::poll(events, 2, -1) < 0 && errno != EINTR)
            break;
        signalfd_siginfo info;
        while (::read(childSignals, &info, sizeof info) > 0) {
        }
        // Children that ended meanwhile: the command, or what it left behind
        // (those are reaped as they end; the command stays unreaped for now).
        bool commandEnded = false;
        for (;;) {
            siginfo_t ended{};
            if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0)
                break;
            if (ended.si_pid == command) {
                commandEnded = true;
                break;
            }
            waitRetrying(ended.si_pid, nullptr);
        }
        if (commandEnded)
            break;
        // A byte: the deadline. End-of-file: the caller is gone.
        if (events[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            byRequest = true;
            break;
        }
    }
    const int status = endEverything(command, childSignals);
    report(channel, {WatchReport::Ended, status, byRequest ? 1 : 0});
    ::_exit(0);
}

// The program runs under a watcher process (watch above) that ends it and
// every process descended from it, whatever their process group or session:
// when it ends, at the deadline, and when this process dies, even by SIGKILL.
// A program that must outlive us is started, not run.
Launcher::RunResult runWatched(const QString &program, const QStringList &arguments, const QString &workingDir,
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
    int channel[2] = {-1, -1};
    if (devNull < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        if (devNull >= 0)
            ::close(devNull);
        return result;
    }
    // No handler of ours may run in the watcher; it keeps every signal blocked.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(channel[0]);
        watch(channel[1], devNull, argv.data(), dir.constData());
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(channel[1]);
    ::close(devNull);
    // The watcher is reaped once it has told the end; one that cannot finish
    // its work (a process stuck in the kernel) is left to end on its own.
    auto done = [&](bool reap) {
        ::close(channel[0]);
        if (watcher > 0)
            ::waitpid(watcher, nullptr, reap ? 0 : WNOHANG);
    };
    WatchReport first;
    if (watcher < 0 || !readReport(channel[0], &first) || first.kind != WatchReport::Started) {
        done(watcher > 0);
        return result;
    }
    result.started = true;

    pollfd ready{channel[0], POLLIN, 0};
    {
        // The window keeps drawing while the program runs.
        QEventLoop loop;
        QSocketNotifier told(static_cast<qintptr>(channel[0]), QSocketNotifier::Read);
        QObject::connect(&told, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (::poll(&ready, 1, 0) == 0) {
            deadline.start(timeoutMs);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    ready.revents = 0;
    if (::poll(&ready, 1, 0) == 0) {
        // The deadline: the watcher ends it all, and says so once it has.
        const char end = 'e';
        ssize_t n;
        do
            n = ::send(channel[0], &end, 1, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
    }
    WatchReport last;
    ready.revents = 0;
    int waited;
    do
        waited = ::poll(&ready, 1, 30000);
    while (waited < 0 && errno == EINTR);
    const bool reported = waited > 0 && readReport(channel[0], &last) && last.kind == WatchReport::Ended;
    done(reported);
    if (!reported || last.byRequest)
        return result;
    result.finished = true;
    result.crashed = WIFSIGNALED(last.status);
    result.exitCode = WIFEXITED(last.status) ? WEXITSTATUS(last.status) : -1;
    return result;
}

} // namespace
#endif

Launcher::RunResult SystemLauncher::run(const QString &program, const QStringList &arguments, const QString &workingDir,
                                        int timeoutMs)
{
#ifdef Q_OS_LINUX
    return runWatched(program, arguments, workingDir, timeoutMs);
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
