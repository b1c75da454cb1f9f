#pragma once
// The start of TaxDesk, as a library so that tests can run it in-process:
// one copy per user, splash, main and progress windows, the login, and the
// message loop only after a successful login.

#include "textutils.h"

#include <QDate>
#include <QString>

class QApplication;

namespace shell {

inline constexpr const char *kLockKey = "TlyXtdl";

struct StartOptions {
    int splashMs = 1000;   // how long the splash stays
};

// Registers the shell's form classes by name (the main window creates the login by name).
void registerShellForms();
// Fixes how the process formats numbers and dates, whatever the system's regional settings say.
void fixFormats();
// Starts, behind the splash, the check of the whole year database that the
// login opens first, and has every wait for such a check keep the windows
// painting with a progress window.
void startFileChecks();
// The date text every part of the program uses: "yyyy-MM-dd".
using core::dateText;

// Runs the start-up sequence and, after a successful login, the message loop
// until the main window closes. Answers the program's exit code.
int runTaxDesk(QApplication &app, const StartOptions &options = {});

} // namespace shell
