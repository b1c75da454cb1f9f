#pragma once
// Opening a workbench in the tests that build it directly (not through the loader).

#include "unzovomain.h"
#include "wbfixture.h"

namespace wbtest {

// A workbench on a menu group (and first category), findable by its name and shown.
inline TFrmZovoMain *openWorkbench(int groupId, int flid = 0)
{
    auto *form = new TFrmZovoMain();
    form->ii_ParamId = groupId;
    form->ii_SwzbFlid = flid;
    core::AddAppComponent(form);
    form->show();
    return form;
}

} // namespace wbtest
