// The form ItemLookup registers by name.
#include "package.h"
#include "frm_sds_tzxmdxxs.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_TzXmDxXs)
