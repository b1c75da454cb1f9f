// The form FinStatement registers by name.
#include "frm_sds_cwbb.h"
#include "package.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_cwbb)
