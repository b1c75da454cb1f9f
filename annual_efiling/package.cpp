// The forms AnnualEfile registers by name.
#include "frm_sds_dzsb.h"
#include "package.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_DZSB)
