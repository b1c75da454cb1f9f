// The form DeprTable registers by name (its line editor is created directly).
#include "package.h"
#include "frm_sds_fb9.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_FB9)
