// The forms FirmProfile registers by name. The prior-year picker is created
// directly by the firm form and is not registered.
#include "package.h"
#include "frm_sds_qyxx.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_qyxx)
