// The forms SettleAdjust registers by name.
#include "package.h"
#include "lxzcforms.h"
#include "qttzdialog.h"
#include "unzovomain.h"
#include "zdtzform.h"

TAXDESK_PACKAGE_FORMS(TFrmZovoMain, TFrmZovoQttz, TFrmZovoZdtz, TFrmSdsFjrjgLxzc, TFrmSdsFjrjgLxzcLr)
