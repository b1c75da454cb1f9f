#pragma once
// The firm's fetch formulas: the rows of ZOVO_YH_CWQSMX that tie settlement
// items to the firm's accounts, expanded from the templates of ZOVO_DM_CWQSMX
// by looking their account names up in the firm's copied chart ZOVO_Kjkm.

#include "settlecalc_export.h"

#include <QList>
#include <QString>
#include <QStringList>

// Regenerates the fetch rows of every item for the logged-in firm and year
// (GVs_NsrID, GISsnd, standard GVs_Sykjzk) on Conn, inside the caller's
// transaction. "ok"; also "ok" when the year database does not carry the fetch
// tables yet, so there is nothing to regenerate. Database errors are thrown
// as sqlsrv::DbError.
SETTLECALC_EXPORT QString GenerateUserFormlar();
// The same for one item: its fetch rows (voucher rows and ticks too) are
// replaced by those its templates give.
SETTLECALC_EXPORT QString GenerateUserFormlar(const QString &itemCode);

// Every amount of the books reaches a form once. A level-2 account whose
// name holds the words of several lines of one form, under the level-1
// account those lines take their sub-accounts from (营业外支出—处置固定资产及
// 无形资产损失: 附表二 line 18 处置固定资产 and line 19 无形资产), is taken
// (ticked) by the first of them in the form's order and only offered
// (unticked) on the others; the "-" rows of the form's 其他 take it off once.
struct FetchLineChoice {
    QString kmdm;              // the account
    QString item;              // the item that takes it
    QStringList otherItems;    // the items whose words name it too, in the form's order
};
// Those accounts of the logged-in firm's chart, as the generation decides
// them (reads only). Database errors are thrown as sqlsrv::DbError.
SETTLECALC_EXPORT QList<FetchLineChoice> FetchLineChoices();

// Offers the neighbours (level-1 parent, level-2 children and siblings) of the
// accounts an item's balance rows use as rows of the item with zqd 1, for the
// logged-in firm and year, inside the caller's transaction; new ids count on
// from lastId. Database errors are thrown as sqlsrv::DbError.
SETTLECALC_EXPORT void AddFetchNeighbours(const QString &itemCode, int lastId);
