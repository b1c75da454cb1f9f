#pragma once
// The store of the related-party report: the declaration number of a table.

#include "sqlconnection.h"

#include <QString>

namespace affiliate {

// The declaration number stored with table `bbid` of the firm for the period
// `ssqr`..`sszr` (both YYYYMMDD; the year is the first four characters of
// `ssqr`); 0 when the table has no stored header. Throws DbError.
int storedSbbh(sqlsrv::SqlConnection &conn, int bbid, int nsrid, const QString &ssqr, const QString &sszr);

// The number a table without one receives: the highest number of earlier
// years than `loginYear`, plus 1 (1 when there is none). Every table of a
// firm and year that starts without a number gets the same one, so the
// deletes of the store always filter by firm, year and table as well.
int nextSbbh(sqlsrv::SqlConnection &conn, int loginYear);

} // namespace affiliate
