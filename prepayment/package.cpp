// The forms QuarterPrepay registers by name.
#include "package.h"
#include "frm_jdyjqyxx.h"
#include "frm_lrbimport.h"
#include "frm_yjdzsb.h"
#include "frm_yjmain.h"
#include "frm_yjsbb.h"

TAXDESK_PACKAGE_FORMS(TFrm_YjMain, TFrm_YjSbb, TFrm_YjDzsb, TFrm_JDYJ_lrbimport, TFrm_Jdyj_qyxx)
