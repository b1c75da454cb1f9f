// The form BookImport registers by name.
#include "package.h"
#include "frm_sds_cwimport.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_CwImport)
