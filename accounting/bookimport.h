#pragma once
// Import of an account set's chart and balances of the login year into the
// year database for the login firm (GVs_NsrID, GISsnd): ZOVO_kmyeb and
// ZOVO_Kjkm replaced, opening balances recomputed by direction, levels
// copied, the fetch formulas regenerated, the book figures put into the
// items they feed and the firm's accounting link stored, all in one
// transaction on Conn. Nothing is written unless all of it succeeds.

#include "dberror.h"

#include <QString>
#include <functional>

namespace books {

enum class ImportResult { Imported, NothingImported };

// server: the accounting package's server as typed (stored trimmed);
// setName: ztmc of the chosen set. confirmOverwrite is asked when the firm
// already has balances of the year; false imports nothing. tick runs after
// each row copied (the progress window animates). Throws DbError with the
// reason; the year database is then unchanged.
ImportResult importAccounts(const QString &server, const QString &setName,
                            const std::function<bool()> &confirmOverwrite,
                            const std::function<void()> &tick = {});

// The totals of the taken fetch rows (zqd 2) of the firm and year written as
// the book amount (zzje) of the indicators the items name; inside the
// caller's transaction.
void applyBookFigures(int nsrid, int year);

} // namespace books
