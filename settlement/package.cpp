// The forms SettleAdjust registers by name.
#include "package.h"
#include "unzovomain.h"

TAXDESK_PACKAGE_FORMS(TFrmZovoMain)
