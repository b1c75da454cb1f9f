// The form PathChooser registers by name.
#include "package.h"
#include "frm_folderdialog.h"

TAXDESK_PACKAGE_FORMS(TFrm_FolderDialog)
