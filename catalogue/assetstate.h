#pragma once
// The state of a firm's assets at a date, as the depreciation run reads it:
// per asset the sums of its change records dated on or before the date and
// the codes of the latest such record (latest date, then highest id).

#include "sqlconnection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace yeardb {

struct AssetState {
    int zcid = 0;
    int nsrid = 0;
    QString zcbm;       // the card's code, for messages
    QString zcdldm;     // class "1" to "4"
    QString zcxldm;     // sub-class code
    QDate rzsj;         // entry date
    QString ljzjff;     // book method code
    QString ljzjff_sf;  // tax method code
    double yz = 0, yz_sf = 0;
    double ljzj = 0, ljzj_sf = 0;
    double czl = 0, czl_sf = 0;
    double yjsynx = 0, yjsynx_sf = 0;
    double yzjqj = 0, yzjqj_sf = 0;
};

// The assets of firm `nsrid` that have change records on or before `date`
// ("yyyy-MM-dd"), ordered by zcid. Missing figures read as 0. Runs on the
// caller's connection (inside its transaction when one is open); throws
// sqlsrv::DbError.
std::vector<AssetState> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QString &date, int nsrid);

// The same for several dates ("yyyy-MM-dd", ascending) from one read of the
// firm's records: one list of states per date.
std::vector<std::vector<AssetState>> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QStringList &dates, int nsrid);

} // namespace yeardb
