#pragma once
// Forms of the test packages. TFrmProbeA overrides nothing, so its hooks are
// the base's; TFrmProbeB records what reached it.

#include "baseform.h"
#include "sharedglobals.h"

class TFrmProbeA : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    using core::TFrm_Sds_Base::TFrm_Sds_Base;
};
