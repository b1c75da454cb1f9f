#pragma once
// The shell's progress window and the calls that show and hide it.

#include "progresswindow.h"

#include <functional>

namespace shell {

class TFrm_Progress : public core::ProgressWindow {
    Q_OBJECT
public:
    explicit TFrm_Progress(QWidget *parent = nullptr);
};

// Shows the progress window (creating it when there is none) and lets it paint once.
TFrm_Progress *showProgress();
// Closes the progress window when there is one (it frees itself).
void hideProgress();

// Marks an object (and everything it owns) whose timers and close requests
// go on during a wait: it uses no database (a progress window's pictures).
void runsDuringWaits(QObject *object);

// Runs the event loop of the user-interface thread until `ended` says so,
// polling it every `pollMs`: the windows keep painting, while what could use
// a database in the middle of the statement that waits does not run. Input
// waits; timers and close requests are held back and delivered once the wait
// is over (those of objects marked with runsDuringWaits go on). A queued
// call still runs, and a database connection that waits refuses it.
void waitQuietly(const std::function<bool()> &ended, int pollMs = 10);

// Spends a wait for the check of a whole database file on the user-interface
// thread (as waitQuietly) and, once the wait lasts, a progress window
// "Frm_FileCheck" says which database is checked; returns when `ended` says so.
void waitForFileCheck(const QString &database, const QString &file, const std::function<bool()> &ended);

// Spends the time of a long run of statements on the user-interface thread
// (a login's or a tab's settlement calculation, hundreds of round trips to a
// database server): one turn of the event loop between two statements, as
// in waitQuietly (the windows keep painting; input waits; timers and close
// requests are held back and made again after the turn; a handler's
// statement on the connection meanwhile is refused), and once the run has
// lasted 150 ms the progress window "Frm_Progress", unless one is shown
// already, until the run ends (`ended`). See sqlsrv::RunTurn.
void turnDuringRun(const QString &database, qint64 runMs, bool ended);

// Spends a wait for a database server (the answer to a statement, the
// server's dump) on the user-interface thread (as waitQuietly); once it
// lasts, and no other progress window tells what the program does, a
// progress window "Frm_ServerWait" shows `what`. With `stop`, after
// kOfferStopAfterMs that window (over any other) also says how long the wait
// has lasted and offers 停止等待, which calls `stop` once; meanwhile the
// person's input goes to that window alone. Returns when `ended` says so.
inline constexpr int kOfferStopAfterMs = 5000;
void waitForServer(const QString &what, const std::function<bool()> &ended, const std::function<void()> &stop = {});

// Spends a slice of a wait for another connection's lock (as waitQuietly);
// once the statement has waited a while, a progress window "Frm_LockWait"
// says which database it waits for, until its waits stop.
void waitForLock(const QString &database, qint64 waitedMs, int sliceMs);

} // namespace shell
