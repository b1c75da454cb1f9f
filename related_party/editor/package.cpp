// The forms AffiliateDeals registers by name.
#include "affiliatedeals.h"
#include "glywlists.h"
#include "package.h"

TAXDESK_PACKAGE_FORMS(Tfrm_AffiliateDeals, TFrm_GlywMain)
