#pragma once
// Realistic firms for the benchmarks: a year database built from the shipped
// catalogue, firms with an amount in every cell a user can type into and a
// few rows in the interest list, the other adjustments and schedules 6, 9
// and 11.

#include "corekit.h"
#include "yeardb.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace benchfirms {

using namespace core;

const int kYear = 2008;

inline void exec(const QString &sql, const QVariantList &params = {})
{
    DMSds->Conn->exec(sql, params);
}

// Every firm gets its record, its value rows, amounts in the editable cells
// and a few rows in each side table.
inline void generate(int firms)
{
    QList<QPair<int, QString>> cells;
    {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral(
            "select distinct i.swzbid, lower(c.value) from ZOVO_DM_SWZBFLMX i join ZOVO_DM_SWZBFL f on f.id = i.Flid, "
            "json_each('[\"' || replace(lower(f.Col), ',', '\",\"') || '\"]') c "
            "where coalesce(i.IsReadOnly, 0) = 0 and f.jmlx in (0, 1, 4) and lower(c.value) <> 'dismc' "
            "and not exists (select 1 from ZOVO_DM_SWZBBYX b where b.swzbxlid = i.id and lower(b.ColName) = lower(c.value)) "
            "and not exists (select 1 from ZOVO_DM_CALSTEP s where s.swzbid = i.swzbid and lower(s.ColName) = lower(c.value))"));
        while (q.next())
            cells.append({q.value(0).toInt(), q.value(1).toString()});
    }
    std::printf("editable cells per firm: %lld\n", static_cast<long long>(cells.size()));
    QRandomGenerator rng(20081231);
    DMSds->Conn->beginTrans();
    for (int f = 1; f <= firms; ++f) {
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM, SfWlqy, SFGXQY, CYRS, ZCZE, QYLX_DM, JWDKFF) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, 7, 266)"),
             {f, QStringLiteral("1101050000%1").arg(f, 5, 10, QLatin1Char('0')), QStringLiteral("企业%1").arg(f), 1 + f % 2,
              f % 3 == 0 ? 1 : 0, f % 5 == 0 ? 1 : 0, 20 + f % 200, 500 + f * 10});
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) select ?, id from ZOVO_DM_SWZB"), {f});
        for (const auto &[swzbid, column] : cells)
            exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = ? where nsrid = ? and swzbid = ?").arg(column),
                 {double(rng.bounded(1, 5000000)) / 100.0, f, swzbid});
        for (int k = 0; k < 3; ++k) {
            const int id = f * 10 + k;
            exec(QStringLiteral("insert into ZOVO_LXZC(id, nsrid, nd, jgmc, jkbj, jkts, tlnll, zzje, ssje) "
                                "values (?, ?, ?, '出借方', 1000000, 360, 0.0531, ?, 53100)"),
                 {id, f, kYear, 50000 + k * 5000});
            exec(QStringLiteral("insert into ZOVO_USERTZXM(id, nsrid, nd, tzxmmc, sslb, zzje, ssje, tzje, tjje) "
                                "values (?, ?, ?, '其他项目', ?, 1000, 800, 200, 0)"),
                 {id, f, kYear, 396 + k});
            exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, ZCID, SJBZ, ZCLX, KJZJTXE, SSZJTXE, NSTZE) "
                                "values (?, ?, ?, 0, ?, 10000, 8000, 2000)"),
                 {f, kYear, id, 1 + k});
            exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, je4, je6, je7, je9, je15) "
                                "values (?, ?, ?, ?, '被投资企业', 100, 5000, 4000, 1000, -300)"),
                 {kYear, f, id, id});
            exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, je1, je9, je12, je14) "
                                "values (?, ?, ?, 100000, 25000, 20000, 0)"),
                 {kYear, f, id});
        }
    }
    DMSds->Conn->commitTrans();
}


// A scratch year database of the shipped catalogue in `dir`, opened as the
// system's connection; false with the reason printed.
inline bool openScratchYearDb(const QTemporaryDir &dir, int year = kYear)
{
    qputenv("TAXDESK_SETTINGS", (dir.path() + QStringLiteral("/settings.reg")).toUtf8());
    QString error;
    if (!yeardb::buildYearDatabase(yeardb::defaultCatalogueDir(), dir.path(), year, true, &error)) {
        std::fprintf(stderr, "cannot build the year database: %s\n", qPrintable(error));
        return false;
    }
    Init_DB(Get_ConnStr(dir.path(), yeardb::databaseNameForYear(year)));
    QString msg;
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        return false;
    }
    return true;
}

} // namespace benchfirms
