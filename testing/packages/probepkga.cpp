#include "package.h"
#include "probeforms.h"

TAXDESK_PACKAGE_FORMS(TFrmProbeA)
