#pragma once
// A folder picker. The opener puts the current folder into the form's "Hint"
// property and runs it modally; afterwards "Hint" holds the folder chosen, or
// "isDir" when none was chosen.

#include "baseform.h"

class TFrm_FolderDialog : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_FolderDialog(QWidget *parent = nullptr);
    // Asks through the system's folder dialog (a seam tests script).
    int exec() override;
};
