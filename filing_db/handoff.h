#pragma once
// The hand-off to the e-filing client after a filing was written into its
// database: who fills it in, for which module and period, go into the
// hand-off values of the settings store shared with the client (readable by
// the owner only); then the client is brought to the front when it runs, or
// started without arguments from its folder.
//
// The client user's password reaches the client only through that store: it
// appears in no status text, log line or message.

#include <QString>
#include <QStringList>
#include <functional>

namespace filingdb {

// The client's program below its install folder, joined with one separator.
QString clientProgram(const QString &folder);

enum class ClientProbe { NotRunning, BroughtToFront, NoWindow };
// Asks the client's single-instance name whether a client runs; one that
// answers is told to come to the front (asked twice when its window is not found).
ClientProbe probeRunningClient();

// Starts the program without arguments in `folder`; empty on success, else
// the message for the user.
QString startClient(const QString &program, const QString &folder);

using StatusSink = std::function<void(const QString &)>;

// The annual e-filing's hand-off for the module code ("51ZOVO", "GLHSQJ").
// Every failure is shown in a box; `status` gets "执行" + program + "...".
// True when the client was brought to the front or started.
bool callDzsb(const QString &moduleCode, const StatusSink &status);

// The prepayment filing's hand-off with the return's period texts; goes on
// with an empty user when the client's users cannot be read. `status` gets
// the lines for the run's log. True when the client was brought to the front
// or started.
bool handOffPrepayment(const QString &ssqr, const QString &sszr, const StatusSink &status);

// How both filings word their outcome, so that the annual return and the
// prepayment say the same thing the same way. A file filing names the file
// it wrote.
QString fileFilingDone(const QString &path);
// A filing into the client: the reports written, those the user declined to
// replace, the one that failed (empty when none failed) and whether the
// client was brought up. Empty when nothing was filed at all.
QString networkFilingOutcome(const QStringList &written, const QStringList &kept, const QString &failed,
                             bool handedOver);

} // namespace filingdb
