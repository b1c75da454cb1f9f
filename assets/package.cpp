// The forms AssetLedger registers by name.
#include "package.h"
#include "frm_sds_zjtx.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_zjtx)
