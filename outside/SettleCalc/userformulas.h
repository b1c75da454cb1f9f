#pragma once
// The firm's fetch formulas: the rows of ZOVO_YH_CWQSMX that tie settlement
// items to the firm's accounts, expanded from the templates of ZOVO_DM_CWQSMX
// by looking their account names up in the firm's copied chart ZOVO_Kjkm.

#include "settlecalc_export.h"

#include <QString>

// Regenerates the fetch rows of every item for the logged-in firm and year
// (GVs_NsrID, GISsnd, standard GVs_Sykjzk) on Conn, inside the caller's
// transaction. "ok"; also "ok" when the year database does not carry the fetch
// tables yet, so there is nothing to regenerate. Database errors are thrown
// as sqlsrv::DbError.
SETTLECALC_EXPORT QString GenerateUserFormlar();
// The same for one item: its fetch rows (voucher rows and ticks too) are
// replaced by those its templates give.
SETTLECALC_EXPORT QString GenerateUserFormlar(const QString &itemCode);

// Offers the neighbours (level-1 parent, level-2 children and siblings) of the
// accounts an item's balance rows use as rows of the item with zqd 1, for the
// logged-in firm and year, inside the caller's transaction; new ids count on
// from lastId. Database errors are thrown as sqlsrv::DbError.
SETTLECALC_EXPORT void AddFetchNeighbours(const QString &itemCode, int lastId);
