#pragma once
// What the related-party tests share: the report sheets' statement helpers
// and the logged-in firm 1 of 2008.

#include "sheetfixture.h"

namespace afftest {

using stest::exec;
using stest::rows;
using stest::scalar;

// Firm 1 logged in for 2008 under the given name.
inline void loginFirm(const QString &name)
{
    exec(QStringLiteral("delete from ZOVO_DJ_NSRXX"));
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (1, '440100000000001', ?, 1)"),
         {name});
    core::GISsnd = 2008;
    core::GVs_NsrID = 1;
    core::GVs_NsrSbh = QStringLiteral("440100000000001");
    core::GVs_NsrMc = name;
}

} // namespace afftest
