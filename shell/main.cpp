// TaxDesk: the program's start.

#include "diagnostics.h"
#include "shellapp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // An error that escapes a handler is told and logged; the program goes on.
    desk::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TaxDesk"));
    return shell::runTaxDesk(app);
}
