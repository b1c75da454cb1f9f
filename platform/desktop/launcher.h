#pragma once
// Starting other programs, opening documents and web pages. Arguments are
// always lists, never one shell string, and only http/https addresses are
// handed to the system browser.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace desk {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program without waiting; false when it could not be started.
    virtual bool start(const QString &program, const QStringList &arguments,
                       const QString &workingDir = QString()) = 0;
    // How a program that was waited for ended.
    struct RunResult {
        bool started = false;    // false: it could not be started at all
        bool finished = false;   // false: it was still running at the deadline and was ended
        bool crashed = false;    // it ended by a signal or crash, not by its own exit
        int exitCode = -1;
    };
    // Runs a program and waits until it ends, at most `timeoutMs`; one still
    // running then is ended. The user interface keeps drawing meanwhile, but
    // takes no input. On Linux the program and every process descended from
    // it, whatever process group or session it moved to (a double fork, a
    // daemon), end when the program ends, at the deadline, and when this
    // process dies, even by SIGKILL: a watcher process, the subreaper of the
    // program's descendants, ends them. Only what the program has another
    // service start (the init system, cron, a session bus) is no descendant
    // and stays. Elsewhere only the program itself is ended, at the deadline.
    // A program that must outlive its caller is started, not run.
    virtual RunResult run(const QString &program, const QStringList &arguments, const QString &workingDir,
                          int timeoutMs) = 0;
    // Opens a local document with the desktop's handler.
    virtual bool openFile(const QString &path) = 0;
    // Opens an http or https address in the system browser; anything else is refused.
    virtual bool openUrl(const QUrl &url) = 0;
};

Launcher &launcher();
void installLauncher(Launcher *launcher);   // nullptr restores the real one

bool isWebUrl(const QUrl &url);

class SystemLauncher final : public Launcher {
public:
    bool start(const QString &program, const QStringList &arguments, const QString &workingDir) override;
    RunResult run(const QString &program, const QStringList &arguments, const QString &workingDir,
                  int timeoutMs) override;
    bool openFile(const QString &path) override;
    bool openUrl(const QUrl &url) override;
};

// Records launches instead of running anything (tests).
class RecordingLauncher final : public Launcher {
public:
    struct Launch { QString kind; QString target; QStringList arguments; };
    RecordingLauncher();
    ~RecordingLauncher() override;
    RecordingLauncher(const RecordingLauncher &) = delete;
    RecordingLauncher &operator=(const RecordingLauncher &) = delete;

    bool start(const QString &program, const QStringList &arguments, const QString &workingDir) override;
    // Recorded as kind "run"; answers `exitCode` as the program's exit status.
    RunResult run(const QString &program, const QStringList &arguments, const QString &workingDir,
                  int timeoutMs) override;
    bool openFile(const QString &path) override;
    bool openUrl(const QUrl &url) override;

    QList<Launch> launches;
    bool succeed = true;
    int exitCode = 0;

private:
    Launcher *m_previous = nullptr;
};

} // namespace desk
