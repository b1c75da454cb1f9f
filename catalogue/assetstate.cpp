#include "assetstate.h"

#include <QSqlQuery>
#include <cmath>

namespace yeardb {

namespace {
double roundTo(double value, int digits)
{
    const double scale = std::pow(10.0, digits);
    return std::round(value * scale) / scale;
}
} // namespace

std::vector<std::vector<AssetState>> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QStringList &dates, int nsrid)
{
    std::vector<std::vector<AssetState>> out(dates.size());
    // Every record of the firm's assets in date order; each date takes the
    // sums of the records up to it and the codes of the last of them.
    QSqlQuery q = conn.exec(
        QStringLiteral("select j.zcid, j.nsrid, j.zcbm, j.zcdldm, j.rzsj, r.bdrq, r.zcxldm, r.ljzjff, r.ljzjff_sf, "
                       "r.yz, r.yz_sf, r.ljzj, r.ljzj_sf, r.czl, r.czl_sf, r.yjsynx, r.yjsynx_sf, r.yzjqj, r.yzjqj_sf "
                       "from Zovo_zc_jbxx j join Zovo_zc_bdxx r on r.zcid = j.zcid where j.nsrid = ? "
                       "order by j.zcid, r.bdrq, r.id"),
        {nsrid});
    struct Record {
        QString bdrq, zcxldm, ljzjff, ljzjff_sf;
        double v[10];
    };
    int current = -1;
    AssetState card;
    std::vector<Record> records;
    auto flush = [&] {
        if (current < 0)
            return;
        size_t used = 0;
        double sums[10] = {};
        for (int d = 0; d < dates.size(); ++d) {
            while (used < records.size() && records[used].bdrq <= dates[d]) {
                for (int k = 0; k < 10; ++k)
                    sums[k] += records[used].v[k];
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
        records.push_back(r);
    }
    flush();
    return out;
}

std::vector<AssetState> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QString &date, int nsrid)
{
    return f_zc_zjxx(conn, QStringList{date}, nsrid).front();
}

} // namespace yeardb
