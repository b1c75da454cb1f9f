#pragma once
// The program started as a person starts it, who presses 确定 as soon as the
// login window lists its firms (the firm preselected, the newest year's
// settlement), on the settings (and so the server or data folder) of the
// environment; shared by bench_shell and bench_engines, each run in a fresh
// process of its own. A timer that turns every 2 ms, during the program's
// waits too, measures the longest the interface thread went without turning
// its event loop.
//
// Without `closeReturn` the run goes on after the main window has shown
// until it is idle: the checks of the module packages made in the background
// have ended, and half a second more has passed. With `closeReturn` the
// annual return is opened from the main window's menu and closed as soon as
// it shows, and the run ends once the return's form is gone (its close and
// what follows it, the calculation written).
//
// Prints "<ms from OK until the main window shows> <ms from the return's
// close until it is gone, -1 without> <longest gap, ms>": the gap counted
// from OK until idle, or from the return's close on.

#include "boardkit.h"
#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "progress.h"
#include "scriptedmessages.h"
#include "shellapp.h"

#include <QToolButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace benchfirstlogin {

inline int run(QApplication &app, bool closeReturn)
{
    using namespace core;
    desk::ScriptedMessages boxes;   // a box would wait for a person forever
    boxes.allowAny(1);
    double loginMs = -1, returnMs = -1, gapMs = 0;
    QElapsedTimer sinceOk, sinceClose, lastTurn, idleFor;
    enum { Login, MainWindow, Settling, ReturnOpen, ReturnClosing, Done } stage = Login;
    QTimer turns;
    shell::runsDuringWaits(&turns);
    turns.setInterval(2);
    // With TAXDESK_BENCH_GAPS set, every gap over 25 ms is told on the error
    // output: when after OK it ended, how long it was, how much of it the
    // interface thread spent working (the rest it waited: for the disk, a
    // server, its turn on a busy processor), the stage and the package
    // checks then pending.
    const bool tellGaps = !qEnvironmentVariableIsEmpty("TAXDESK_BENCH_GAPS");
    const auto threadCpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    double cpuAtLastTurn = 0;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        if (lastTurn.isValid()) {
            const double gap = lastTurn.nsecsElapsed() / 1e6;
            gapMs = std::max(gapMs, gap);
            if (tellGaps && gap > 25)
                std::fprintf(stderr, "gap %.1f ms (working %.1f ms) ending at %.1f ms after OK, stage %d, checks pending %d\n",
                             gap, cpu - cpuAtLastTurn, sinceOk.nsecsElapsed() / 1e6, int(stage), packageChecksPending());
        }
        cpuAtLastTurn = cpu;
        lastTurn.start();
    });
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        switch (stage) {
        case Login: {
            auto *login = qobject_cast<shell::TFrmSdsLogin *>(FindAppComponent(QStringLiteral("FrmSdsLogin")));
            if (login && login->isVisible() && !login->firms().isEmpty()) {
                stage = MainWindow;
                sinceOk.start();
                cpuAtLastTurn = threadCpuMs();
                lastTurn.start();
                turns.start();
                login->okButton->click();
                if (!GVb_Dlpd) {
                    std::fprintf(stderr, "the first login was refused\n");
                    app.quit();
                }
            }
            return;
        }
        case MainWindow: {
            auto *hub = qobject_cast<shell::TFrm_QyTaxHub *>(FindAppComponent(QStringLiteral("Frm_QyTaxHub")));
            if (!hub || !hub->isVisible())
                return;
            loginMs = sinceOk.nsecsElapsed() / 1e6;
            if (!closeReturn) {
                stage = Settling;
                return;
            }
            auto *menu = qobject_cast<QAction *>(hub::ownedControls(hub).value(QStringLiteral("mindzb")));
            if (!menu) {
                std::fprintf(stderr, "the main window has no menu item for the annual return\n");
                app.quit();
                return;
            }
            stage = ReturnOpen;
            QMetaObject::invokeMethod(menu, "trigger", Qt::QueuedConnection);
            return;
        }
        case Settling:
            // Idle: the checks ahead have ended, and half a second has passed.
            if (packageChecksPending() > 0) {
                idleFor.invalidate();
                return;
            }
            if (!idleFor.isValid())
                idleFor.start();
            if (idleFor.elapsed() >= 500) {
                stage = Done;
                app.quit();
            }
            return;
        case ReturnOpen: {
            auto *form = qobject_cast<QWidget *>(FindAppComponent(QStringLiteral("Frm_Sds_NSSB")));
            if (form && form->isVisible()) {
                stage = ReturnClosing;
                // The gaps counted from here on are the close's alone (the
                // return's opening builds its sheets on this thread).
                gapMs = 0;
                lastTurn.start();
                sinceClose.start();
                form->close();
            }
            return;
        }
        case ReturnClosing:
            // Seen only once the menu's handler has returned: the form freed,
            // the calculation written.
            if (!FindAppComponent(QStringLiteral("Frm_Sds_NSSB"))) {
                returnMs = sinceClose.nsecsElapsed() / 1e6;
                stage = Done;
                app.quit();
            }
            return;
        case Done:
            return;
        }
    });
    poll.start();
    shell::runTaxDesk(app);
    for (const QString &t : boxes.texts())
        std::fprintf(stderr, "box: %s\n", qPrintable(t));
    std::printf("%.2f %.2f %.2f\n", loginMs, returnMs, gapMs);
    return stage == Done && GVb_Dlpd ? 0 : 1;
}

} // namespace benchfirstlogin
