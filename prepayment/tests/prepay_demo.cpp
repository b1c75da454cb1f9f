// Shows the prepayment return window as the main window opens it, for
// looking at it under a virtual display (not a test): a sandbox year
// database with the worked quarterly case logged in for its second quarter.
// With "normal" as the first argument the window is not maximised, as where
// the window manager does not maximise a dialog.
#include "frm_yjsbb.h"
#include "prepayfixture.h"

#include "sharedglobals.h"
#include "testkit.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testkit::Sandbox box;
    box.openYearDb(2009);
    auto &conn = *core::DMSds->Conn;
    fixture::addFirm(conn);
    fixture::login(fixture::quarterlyCase(conn));
    auto *form = core::newForm<TFrm_YjSbb>();
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("normal"))
        form->setWindowState(Qt::WindowNoState);
    form->show();
    return app.exec();
}
