#pragma once
// The shell's progress window and the calls that show and hide it.

#include "progresswindow.h"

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

} // namespace shell
