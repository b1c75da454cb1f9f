// The form AdjustItems registers by name.
#include "package.h"
#include "frm_sds_tzxmmxb.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_TzxmMxb)
