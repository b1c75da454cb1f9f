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

// Spends a wait for the check of a whole database file on the user-interface
// thread: the windows keep painting (input waits until the check has ended)
// and, once the wait lasts, a progress window "Frm_FileCheck" says which
// database is checked; returns when `ended` says so.
void waitForFileCheck(const QString &database, const QString &file, const std::function<bool()> &ended);

} // namespace shell
