#include "assetstate.h"

#include <QSqlQuery>

namespace yeardb {

std::vector<AssetState> f_zc_zjxx(sqlsrv::SqlConnection &conn, const QString &date, int nsrid)
{
    // One pass: the sums and the latest record of each asset of the firm up to
    // the date. Sums of amounts are rounded to cents as the stored amounts are.
    static const QString sql = QStringLiteral(
        "with b as (select r.* from Zovo_zc_bdxx r join Zovo_zc_jbxx j on j.zcid = r.zcid "
        "            where j.nsrid = ? and r.bdrq <= ?), "
        "s as (select zcid, round(sum(yz), 2) as yz, round(sum(yz_sf), 2) as yz_sf, "
        "             round(sum(ljzj), 2) as ljzj, round(sum(ljzj_sf), 2) as ljzj_sf, "
        "             round(sum(czl), 6) as czl, round(sum(czl_sf), 6) as czl_sf, "
        "             sum(yjsynx) as yjsynx, sum(yjsynx_sf) as yjsynx_sf from b group by zcid), "
        "l as (select * from (select b.*, row_number() over (partition by zcid order by bdrq desc, id desc) as rn "
        "                       from b) where rn = 1) "
        "select j.zcid, j.nsrid, j.zcbm, j.zcdldm, l.zcxldm, j.rzsj, l.ljzjff, l.ljzjff_sf, s.yz, s.yz_sf, "
        "       s.ljzj, s.ljzj_sf, s.czl, s.czl_sf, s.yjsynx, s.yjsynx_sf, l.yzjqj, l.yzjqj_sf "
        "  from Zovo_zc_jbxx j join s on s.zcid = j.zcid join l on l.zcid = j.zcid "
        " order by j.zcid");
    QSqlQuery q = conn.exec(sql, {nsrid, date});
    std::vector<AssetState> out;
    while (q.next()) {
        AssetState a;
        a.zcid = q.value(0).toInt();
        a.nsrid = q.value(1).toInt();
        a.zcbm = q.value(2).toString();
        a.zcdldm = q.value(3).toString();
        a.zcxldm = q.value(4).toString();
        a.rzsj = QDate::fromString(q.value(5).toString().left(10), QStringLiteral("yyyy-MM-dd"));
        a.ljzjff = q.value(6).toString();
        a.ljzjff_sf = q.value(7).toString();
        a.yz = q.value(8).toDouble();
        a.yz_sf = q.value(9).toDouble();
        a.ljzj = q.value(10).toDouble();
        a.ljzj_sf = q.value(11).toDouble();
        a.czl = q.value(12).toDouble();
        a.czl_sf = q.value(13).toDouble();
        a.yjsynx = q.value(14).toDouble();
        a.yjsynx_sf = q.value(15).toDouble();
        a.yzjqj = q.value(16).toDouble();
        a.yzjqj_sf = q.value(17).toDouble();
        out.push_back(a);
    }
    return out;
}

} // namespace yeardb
