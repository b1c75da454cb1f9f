// The fixed-asset register at size: 10,000 assets of one firm (every method,
// some with a change, workload assets with twelve months of workload), then
// the year's depreciation run, the asset list and the XML export.
// Goals: run under 3 s, list under 500 ms, export under 2 s.
//
//   bench_assets [assets]

#include "assetexport.h"
#include "benchfirms.h"
#include "depreciation.h"
#include "frm_sds_zcgl.h"
#include "sharedglobals.h"

#include <QApplication>
#include <QElapsedTimer>

using namespace benchfirms;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    core::GISsnd = kYear;
    core::GVs_NsrID = 1;
    core::GVs_NsrSbh = QStringLiteral("110000000000001");
    core::GVs_NsrMc = QStringLiteral("基准公司");
    core::Connection &conn = *DMSds->Conn;

    conn.BeginTrans();
    int record = 0, workload = 0;
    for (int i = 1; i <= count; ++i) {
        const QString book = QString::number(1 + i % 4);
        const QString tax = i % 4 == 3 ? QStringLiteral("2") : QStringLiteral("1");
        const bool units = book == QLatin1String("4") || tax == QLatin1String("2");
        const double life = units ? 100000 : 5 + i % 6;
        conn.exec(QStringLiteral("insert into Zovo_zc_jbxx (zcid, nsrid, zcbm, zcmc, zcdldm, rzsj, bdid, zhbdid, kszjsj) "
                                 "values (?,1,?,?,'1',?,?,?,?)"),
                  {i, QStringLiteral("ZC%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("设备%1").arg(i),
                   i % 3 ? QStringLiteral("2007-06-01") : QStringLiteral("2008-04-10"), record + 1, record + 1,
                   QStringLiteral("2007-06-01")});
        conn.exec(QStringLiteral("insert into Zovo_zc_bdxx (id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, yz_sf, "
                                 "ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf, yzjqj, yzjqj_sf) "
                                 "values (?,?,?,'1','102',?,?,1,?,?,0,0,0.05,0.05,?,?,0,0)"),
                  {++record, i, i % 3 ? QStringLiteral("2007-06-01") : QStringLiteral("2008-04-10"), book, tax,
                   10000.0 + i, 10000.0 + i, life, life});
        if (i % 10 == 0) {
            conn.exec(QStringLiteral("insert into Zovo_zc_bdxx (id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, "
                                     "yz_sf, ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf) "
                                     "values (?,?,'2008-07-01','2','102',?,?,0,500,500,0,0,0,0,0,0)"),
                      {++record, i, book, tax});
            conn.exec(QStringLiteral("update Zovo_zc_jbxx set zhbdid = ? where zcid = ?"), {record, i});
        }
        if (units)
            for (int m = 1; m <= 12; ++m)
                conn.exec(QStringLiteral("insert into Zovo_zc_gzl (id, nsrid, zcid, zjrq, gzl, gzl_sf) values (?,1,?,?,100,100)"),
                          {++workload, i, QDate(kYear, m, 1).toString(QStringLiteral("yyyy-MM-dd"))});
    }
    conn.CommitTrans();

    QElapsedTimer t;
    t.start();
    assets::DepreciationRun run(conn, 1, kYear);
    QString message;
    if (!run.compute(&message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }
    run.write();
    std::printf("depreciation run, %d assets x 12 months (%zu rows): %.0f ms (goal < 3000 ms)\n", count, run.rows().size(),
                t.nsecsElapsed() / 1e6);

    auto *list = core::newForm<TFrm_sds_zcgl>();
    list->is_ParamStr = QStringLiteral("zj");
    t.start();
    list->show();
    std::printf("asset list, %d assets: %.0f ms (goal < 500 ms)\n", list->Grdreport_zcgl.records().count(),
                t.nsecsElapsed() / 1e6);
    core::freeForm(list);

    QTemporaryDir out;
    QStringList report;
    t.start();
    assets::AssetExport exporter(conn, 1, core::GVs_NsrSbh, core::GVs_NsrMc, QDate::currentDate());
    if (!exporter.run(out.path(), &report, &message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }
    std::printf("XML export, %d assets, %d files: %.0f ms (goal < 2000 ms)\n", count, int(report.size()),
                t.nsecsElapsed() / 1e6);
    return 0;
}
