#pragma once
// The firm save's "please wait" window.

#include "progresswindow.h"

namespace firm {

class TFrm_ProgressBar : public core::ProgressWindow {
    Q_OBJECT
public:
    explicit TFrm_ProgressBar(QWidget *parent = nullptr);
};

// Shows the window and lets it paint once; it frees itself when closed.
TFrm_ProgressBar *showSaveProgress();

} // namespace firm
