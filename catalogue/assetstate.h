#pragma once
// The state of a firm's assets at a date, as the depreciation run reads it:
// per asset the sums of its change records and the codes of the latest of
// them (latest date, then highest id).
//
// Which records count for a month follows the accounting standard the tax
// rules take over (企业会计准则第4号 应用指南; 企业所得税法实施条例 arts. 59, 67
// and 70): a fixed or biological asset (classes "1" and "2") increased in a
// month is depreciated from the next month and one reduced in a month is
// still depreciated for that whole month, so its month takes the state at the
// month's start (records dated before the month's first day); intangibles
// and long-term deferred expenses (classes "3" and "4") are amortised from
// the month they arrive and not in the month they leave, so their month takes
// the state at its end (records dated on or before its last day).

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
    double sl = 0;      // quantity: the disposals lower it
};

// The assets of firm `nsrid` to be depreciated in the month that ends on
// `date` ("yyyy-MM-dd", a month's last day), with their state for that month
// as above, ordered by zcid. Missing figures read as 0. Runs on the caller's
// connection (inside its transaction when one is open); throws
// sqlsrv::DbError.
std::vector<AssetState> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QString &date, int nsrid);

// The same for several month ends ("yyyy-MM-dd", ascending) from one read of
// the firm's records: one list of states per date.
std::vector<std::vector<AssetState>> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QStringList &dates, int nsrid);

// The register as it stands at the end of `date` for every class: the sums
// of the records dated on or before it (what the books show that day).
std::vector<AssetState> assetsAt(sqlsrv::SqlConnection &conn, const QString &date, int nsrid);

} // namespace yeardb
