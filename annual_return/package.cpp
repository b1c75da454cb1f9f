// The forms ReturnMaster registers by name.
#include "frm_sds_nssb.h"
#include "package.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_NSSB)
