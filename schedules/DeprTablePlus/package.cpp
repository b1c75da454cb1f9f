// The form DeprTablePlus registers by name.
#include "package.h"
#include "frm_sds_fb9new.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_FB9new)
