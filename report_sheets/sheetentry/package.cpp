// The forms SheetEntry registers by name.
#include "package.h"
#include "sheetentryforms.h"

TAXDESK_PACKAGE_FORMS(TFrmZovoCell, TFrm_cwbbinput, TFrm_Sds_CwbbGs)
