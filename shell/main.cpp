// TaxDesk: the program's start.

#include "shellapp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TaxDesk"));
    return shell::runTaxDesk(app);
}
