#pragma once
// The rule every writer of the asset register obeys before it changes an
// asset: once the depreciation run has written months of an asset, that asset
// may no longer be edited, changed, disposed of or deleted, and once it has
// written any month of the firm, no asset may be added; an asset with a change
// record after a date may not be changed or disposed of at that date.

#include "dmsds.h"

#include <QDate>
#include <QString>

namespace assets {

// The date the asset list passes when no operation date applies yet.
QDate guardNoDate();

// True when the operation of `kind` ("update", "biandong", "ql", "del", "add")
// may go ahead on asset `id` (for "add": the firm id) at `date`; on False the
// reason has been shown. Database errors are thrown to the caller.
bool check_cz(core::Connection *conn, int id, const QString &kind, const QDate &date);

} // namespace assets
