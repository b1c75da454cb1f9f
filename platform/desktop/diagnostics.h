#pragma once
// The diagnostic log, and the application object that keeps an error out of
// the event loop.
//
// A person is told what went wrong in Chinese; the words of the database
// driver or of the operating system, which help whoever supports the program,
// go to the diagnostic log ("Log/diagnostic.log" in the user's own data
// folder) and to the warning output.

#include <QApplication>
#include <QString>

namespace desk {

// Appends one dated line to the diagnostic log (and writes it as a warning).
// Never fails loudly: a log that cannot be written is not a reason to stop.
void logDiagnostic(const QString &text);
// The diagnostic log's file.
QString diagnosticLogPath();

// What happens to an exception that no handler caught: it is written to the
// diagnostic log and shown in a message box, and the program goes on.
// `what` is the exception's text (empty when it carried none), `where` names
// the object whose event was being handled.
void reportUncaughtError(const QString &what, const QString &where = QString());

// The programs' application object. Every event passes through notify(); an
// exception thrown by a slot or an event handler ends there, is reported with
// reportUncaughtError, and the event counts as not handled, instead of
// unwinding through Qt and ending the program.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace desk
