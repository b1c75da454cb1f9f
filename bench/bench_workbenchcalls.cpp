// The workbench's other-adjustments page, fetch panel and drill-through on a
// year database with the catalogue: opening the other-adjustments page with
// 200 own rows (goal under 200 ms), moving across item cells with the
// accounting-fetch panel open (under 50 ms per move), and a drill-through
// into a category of another group (under 300 ms).
//
//   bench_workbenchcalls [rounds]

#include "benchfirms.h"
#include "corekit.h"
#include "qttzpage.h"
#include "unzovomain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace core;
using namespace settle;

namespace {
const int kGroup = 7100;
const int kOtherGroup = 7200;
const int kItems = 60;
const int kOwnRows = 200;

void exec(const QString &sql, const QVariantList &params = {})
{
    DMSds->Conn->exec(sql, params);
}

void category(int id, int group, int xh, int jmlx, int isCwqs, const QString &col)
{
    exec(QStringLiteral("insert into ZOVO_DM_SWZBFL(id, Menuxlid, MXLB, ParentId, nd, xh, mc, dismc, jmlx, Col, ColTitle, "
                        "ColWidth, IsCwqs, IsTbsm, Xssm) values (?, ?, 1, 0, 2009, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0)"),
         {id, group, xh, QStringLiteral("类别%1").arg(id), QStringLiteral("类别%1").arg(id), jmlx, col, col,
          QString(col).replace(QRegularExpression(QStringLiteral("[^,]+")), QStringLiteral("100")), isCwqs});
}

// Group 7100: 7101 the other-adjustments page (four items) with the firm's
// 200 own rows, 7102 an item grid with fetch codes; group 7200: 7201.
void generate()
{
    DMSds->Conn->beginTrans();
    exec(QStringLiteral("insert into zovo_dm_menuxl(id, mc) values (?, '其他调整'), (?, '另一组')"), {kGroup, kOtherGroup});
    category(7101, kGroup, 1, 2, 0, QStringLiteral("DisMc,sslbmc,zzje,ssje,tzje,tjje"));
    category(7102, kGroup, 2, 0, 1, QStringLiteral("DisMc,zzje,ssje,tzje,tjje"));
    category(7201, kOtherGroup, 1, 0, 0, QStringLiteral("DisMc,zzje,ssje"));
    for (int i = 1; i <= kItems; ++i) {
        const int swzbid = 200000 + i;
        exec(QStringLiteral("insert into ZOVO_DM_SWZB(id, SyKjzd, DisMc, sm, DataTypeCol1, DataTypeCol2, Qttzxmlb) "
                            "values (?, 0, ?, ?, ?, ?, 396)"),
             {swzbid, QStringLiteral("指标%1").arg(swzbid), QStringLiteral("说明%1").arg(swzbid), QStringLiteral("C%1A").arg(i),
              QStringLiteral("C%1B").arg(i)});
        exec(QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id, Flid, swzbid, xh, DisMc, IsCtcx, Ctcxid) values (?, 7102, ?, ?, ?, 1, 7201)"),
             {7102000 + i, swzbid, i, QStringLiteral("第%1行").arg(i)});
        if (i <= 4)
            exec(QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id, Flid, swzbid, xh, DisMc) values (?, 7101, ?, ?, ?)"),
                 {7101000 + i, swzbid, i, QStringLiteral("其他%1").arg(i)});
        exec(QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id, Flid, swzbid, xh, DisMc) values (?, 7201, ?, ?, ?)"),
             {7201000 + i, swzbid, i, QStringLiteral("第%1行").arg(i)});
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje) values (1, ?, ?)"), {swzbid, i * 10.0});
    }
    for (int r = 1; r <= kOwnRows; ++r)
        exec(QStringLiteral("insert into ZOVO_USERTZXM(id, nsrid, nd, tzxmmc, sslb, zzje, ssje, tzje) values (?, 1, 2009, ?, 397, ?, 0, ?)"),
             {r, QStringLiteral("自有项目%1").arg(r), r * 1.5, r * 1.5});
    exec(QStringLiteral("insert into ZOVO_kmyeb(nsrid, ssnd, kmdm, kmmc) values (1, 2009, '1001', '现金')"));
    exec(QStringLiteral("insert into ZOVO_DM_CSParam(nsrid, nstz, sbb) values (1, 1, 1)"));
    DMSds->Conn->commitTrans();
}

struct Stats {
    QList<double> ms;
    void add(double v) { ms << v; }
    QString text() const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.isEmpty() ? QStringLiteral("(none)")
                           : QStringLiteral("median %1 ms, max %2 ms over %3")
                                 .arg(s.at(s.size() / 2), 0, 'f', 2)
                                 .arg(s.constLast(), 0, 'f', 2)
                                 .arg(s.size());
    }
};

TFrmZovoMain *open(int category)
{
    auto *form = new TFrmZovoMain();
    form->ii_ParamId = kGroup;
    form->ii_SwzbFlid = category;
    AddAppComponent(form);
    return form;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    QTemporaryDir dir;
    if (!benchfirms::openScratchYearDb(dir, 2009))
        return 1;
    generate();
    GISsnd = 2009;
    GVs_NsrID = 1;
    GVs_Sykjzk = 1;
    Stats openOther, move, drill;
    QElapsedTimer t;
    int lines = 0;
    bool panel = false;
    for (int r = 0; r < rounds; ++r) {
        TFrmZovoMain *form = open(7101);
        t.start();
        form->show();
        app.processEvents();
        openOther.add(t.nsecsElapsed() / 1e6);
        lines = form->PRQttz->CdsQttz->rowCount();
        form->DG->setCurrentRow(1);   // the item grid with the fetch panel
        app.processEvents();
        panel = form->fetchPanel() != nullptr;
        for (int i = 0; i < 40; ++i) {
            t.start();
            form->DGSwzb->setCurrentIndex(form->CdsSwzb->index(i % kItems, 1 + i % 2));
            app.processEvents();
            move.add(t.nsecsElapsed() / 1e6);
        }
        form->runChild = [&app](TFrm_Sds_Base *second) {
            second->show();
            app.processEvents();
            second->close();
            return 0;
        };
        t.start();
        form->CtQuery(7201);
        drill.add(t.nsecsElapsed() / 1e6);
        freeForm(form);
    }
    std::printf("other-adjustments page: %d lines (4 items, %d own rows)\n", lines, kOwnRows);
    std::printf("open page:        %s (goal < 200 ms)\n", qPrintable(openOther.text()));
    std::printf("fetch panel:      %s\n", panel ? "open" : "NOT OPEN (is BookFetch in the package folder?)");
    std::printf("move cell:        %s (goal < 50 ms)\n", qPrintable(move.text()));
    std::printf("drill-through:    %s (goal < 300 ms)\n", qPrintable(drill.text()));
    return 0;
}
