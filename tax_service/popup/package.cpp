// The forms ServicePopup registers by name: the tax-service browser and its
// detail window.
#include "package.h"
#include "frm_ssfwmx.h"
#include "frm_ssfwpopu.h"

TAXDESK_PACKAGE_FORMS(TFrm_SsfwPopu, TFrm_SsfwMx)
