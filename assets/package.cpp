// The forms AssetLedger registers by name.
#include "package.h"
#include "frm_sds_zjtx.h"
#include "frm_zc_zcwh.h"
#include "frm_sds_zcgl.h"
#include "frm_sds_zcdc.h"
#include "frm_sds_gzllr.h"

TAXDESK_PACKAGE_FORMS(TFrm_Sds_zjtx, TFrm_zc_zcwh, TFrm_sds_zcgl, TFrm_Sds_zcdc, TFrm_sds_gzllr)
