// The form ServiceHall registers by name: the tax-service board.
#include "package.h"
#include "frm_servicehallmain.h"

TAXDESK_PACKAGE_FORMS(TFrmServiceHallMain)
