// TaxDesk: the program's start.

#include "diagnostics.h"
#include "shellapp.h"

#include <QApplication>
#include <exception>

int main(int argc, char **argv)
{
    // An error that escapes a handler is told and logged; the program goes on.
    desk::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TaxDesk"));
    try {
        return shell::runTaxDesk(app);
    } catch (const std::exception &e) {
        // A failure of the start-up itself (the main window could not be
        // made): told and logged like any other, then the program ends.
        desk::reportUncaughtError(QString::fromUtf8(e.what()), QStringLiteral("start-up"));
        return 1;
    }
}
