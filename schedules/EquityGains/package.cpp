// The form EquityGains registers by name (its line dialog is created directly).
#include "package.h"
#include "frm_sds_fb11.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_Fb11)
