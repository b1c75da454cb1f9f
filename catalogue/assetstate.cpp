#include "assetstate.h"

#include "decimalround.h"

#include <QSqlQuery>
#include <cmath>

namespace yeardb {

namespace {
double roundTo(double value, int digits)
{
    return desk::roundHalfAway(value, digits);
}
} // namespace

namespace {

// A fixed or biological asset's month takes the state at the month's start.
bool stateAtMonthStart(const QString &assetClass)
{
    const QString c = assetClass.trimmed();
    return c == QLatin1String("1") || c == QLatin1String("2");
}

std::vector<std::vector<AssetState>> statesAt(sqlsrv::SqlConnection &conn, const QStringList &dates, int nsrid,
                                              bool byClass)
{
    std::vector<std::vector<AssetState>> out(dates.size());
    // Every record of the firm's assets in date order; each date takes the
    // sums of the records up to it and the codes of the last of them.
    QSqlQuery q = conn.exec(
        QStringLiteral("select j.zcid, j.nsrid, j.zcbm, j.zcdldm, j.rzsj, r.bdrq, r.zcxldm, r.ljzjff, r.ljzjff_sf, "
                       "r.yz, r.yz_sf, r.ljzj, r.ljzj_sf, r.czl, r.czl_sf, r.yjsynx, r.yjsynx_sf, r.yzjqj, r.yzjqj_sf, r.sl "
                       "from Zovo_zc_jbxx j join Zovo_zc_bdxx r on r.zcid = j.zcid where j.nsrid = ? "
                       "order by j.zcid, r.bdrq, r.id"),
        {nsrid});
    struct Record {
        QString bdrq, zcxldm, ljzjff, ljzjff_sf;
        double v[10];
        double sl;
    };
    int current = -1;
    AssetState card;
    std::vector<Record> records;
    auto flush = [&] {
        if (current < 0)
            return;
        size_t used = 0;
        double sums[10] = {};
        double quantity = 0;
        const bool atStart = byClass && stateAtMonthStart(card.zcdldm);
        for (int d = 0; d < dates.size(); ++d) {
            // Month-start state: the records dated before the month's first
            // day; month-end state: those dated on or before its last day.
            const QString first = dates[d].left(8) + QStringLiteral("01");
            auto counts = [&](const Record &r) { return atStart ? r.bdrq < first : r.bdrq <= dates[d]; };
            while (used < records.size() && counts(records[used])) {
                for (int k = 0; k < 10; ++k)
                    sums[k] += records[used].v[k];
                quantity += records[used].sl;
                ++used;
            }
            if (used == 0)
                continue;
            const Record &latest = records[used - 1];
            AssetState a = card;
            a.zcxldm = latest.zcxldm;
            a.ljzjff = latest.ljzjff;
            a.ljzjff_sf = latest.ljzjff_sf;
            a.yz = roundTo(sums[0], 2);
            a.yz_sf = roundTo(sums[1], 2);
            a.ljzj = roundTo(sums[2], 2);
            a.ljzj_sf = roundTo(sums[3], 2);
            a.czl = roundTo(sums[4], 6);
            a.czl_sf = roundTo(sums[5], 6);
            a.yjsynx = sums[6];
            a.yjsynx_sf = sums[7];
            a.yzjqj = latest.v[8];
            a.yzjqj_sf = latest.v[9];
            a.sl = quantity;
            out[d].push_back(a);
        }
        records.clear();
    };
    while (q.next()) {
        const int zcid = q.value(0).toInt();
        if (zcid != current) {
            flush();
            current = zcid;
            card = AssetState();
            card.zcid = zcid;
            card.nsrid = q.value(1).toInt();
            card.zcbm = q.value(2).toString();
            card.zcdldm = q.value(3).toString();
            card.rzsj = QDate::fromString(q.value(4).toString().left(10), QStringLiteral("yyyy-MM-dd"));
        }
        Record r;
        r.bdrq = q.value(5).toString().left(10);
        r.zcxldm = q.value(6).toString();
        r.ljzjff = q.value(7).toString();
        r.ljzjff_sf = q.value(8).toString();
        for (int k = 0; k < 10; ++k)
            r.v[k] = q.value(9 + k).toDouble();
        r.sl = q.value(19).toDouble();
        records.push_back(r);
    }
    flush();
    return out;
}

} // namespace

std::vector<std::vector<AssetState>> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QStringList &dates, int nsrid)
{
    return statesAt(conn, dates, nsrid, true);
}

std::vector<AssetState> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QString &date, int nsrid)
{
    return statesAt(conn, QStringList{date}, nsrid, true).front();
}

std::vector<AssetState> assetsAt(sqlsrv::SqlConnection &conn, const QString &date, int nsrid)
{
    return statesAt(conn, QStringList{date}, nsrid, false).front();
}

} // namespace yeardb
