// The forms BookFetch registers by name.
#include "package.h"
#include "frm_cwqs.h"
#include "frm_kmyeb.h"
#include "frm_sds_cwqs_define.h"
#include "frmsdspzcx.h"

TAXDESK_PACKAGE_FORMS(TFrm_Kmyeb, TFrm_Cwqs, TFrmSdsPzcx, TFrm_Sds_Cwqs_Define)
