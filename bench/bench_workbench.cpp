// The settlement workbench on a year database with the catalogue and a
// generated menu group: opening a group of 10 categories with 60 items each,
// switching between its categories, and saving an amount in a category with
// 30 formulas. Goals: opening and switching under 100 ms, the save under 30 ms.
// With TAXDESK_SLOW_DISK set (see slowdisk.h) the syncs of each save are
// counted; goal: one commit per save.
//
//   bench_workbench [rounds]

#include "benchfirms.h"
#include "corekit.h"
#include "slowdisk.h"
#include "unzovomain.h"
#include "yeardb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace core;

namespace {
const int kGroup = 7000;
const int kCategories = 10;
const int kItems = 60;
const int kFormulas = 30;
const int kFirms = 300;

void exec(const QString &sql, const QVariantList &params = {})
{
    DMSds->Conn->exec(sql, params);
}

// Group 7000: categories 7001..7010, each with 60 items over indicators of its
// own; the first category has 30 formulas chained over its items.
void generate()
{
    DMSds->Conn->beginTrans();
    exec(QStringLiteral("insert into zovo_dm_menuxl(id, mc) values (?, '生成的菜单组')"), {kGroup});
    for (int c = 1; c <= kCategories; ++c) {
        const int flid = kGroup + c;
        exec(QStringLiteral("insert into ZOVO_DM_SWZBFL(id, Menuxlid, MXLB, ParentId, nd, xh, mc, dismc, jmlx, Col, ColTitle, "
                            "ColWidth, IsTbsm, Xssm) values (?, ?, 1, 0, 2009, ?, ?, ?, 0, 'DisMc,zzje,ssje,tzje,tjje', "
                            "'项目,账载金额,税收金额,调增金额,调减金额', '300,110,110,110,110', 1, 0)"),
             {flid, kGroup, c, QStringLiteral("类别%1").arg(c), QStringLiteral("生成的类别%1").arg(c)});
        for (int i = 1; i <= kItems; ++i) {
            const int swzbid = 100000 + c * 100 + i;
            exec(QStringLiteral("insert into ZOVO_DM_SWZB(id, SyKjzd, DisMc, sm) values (?, 0, ?, ?)"),
                 {swzbid, QStringLiteral("指标%1").arg(swzbid), QStringLiteral("说明%1").arg(swzbid)});
            exec(QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id, Flid, swzbid, xh, DisMc, IsReadOnly) values (?, ?, ?, ?, ?, ?)"),
                 {flid * 1000 + i, flid, swzbid, i, QStringLiteral("第%1行").arg(i), i % 10 == 0 ? 1 : 0});
            if (i % 7 == 0)
                exec(QStringLiteral("insert into ZOVO_DM_SWZBBYX(swzbxlid, ColName) values (?, 'tzje')"), {flid * 1000 + i});
        }
    }
    const int first = kGroup + 1;
    for (int f = 1; f <= kFormulas; ++f) {
        const int target = 100000 + 100 + 30 + f;
        const int a = 100000 + 100 + f;
        const int b = 100000 + 100 + 29 + f;   // the previous formula's target from the second one on
        exec(QStringLiteral("insert into ZOVO_DM_SWZBCAL(swzbflid, xh, swzbid, ColName, Cal) values (?, ?, ?, 'zzje', ?)"),
             {first, f, target, QStringLiteral("[%1,zzje]+[%2,zzje]*0.5+[%1,ssje]").arg(a).arg(b)});
    }
    for (int n = 1; n <= kFirms; ++n)
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje, ssje) select ?, id, id % 97, id % 13 from ZOVO_DM_SWZB"),
             {n});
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
        return QStringLiteral("min %1 ms, median %2 ms, max %3 ms over %4")
            .arg(s.constFirst(), 0, 'f', 2)
            .arg(s.at(s.size() / 2), 0, 'f', 2)
            .arg(s.constLast(), 0, 'f', 2)
            .arg(s.size());
    }
};
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    if (slowdisk::installFromEnvironment())
        std::printf("slow disk: %d ms per sync\n", slowdisk::delayMs());
    long long saveSyncs = 0, saveCommits = 0;
    int saves = 0;

    QTemporaryDir dir;
    if (!benchfirms::openScratchYearDb(dir, 2009))
        return 1;
    generate();
    GISsnd = 2009;
    GVs_NsrID = 1;
    GVs_Sykjzk = 1;

    Stats open, sw, save;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        auto *form = new TFrmZovoMain();
        form->ii_ParamId = kGroup;
        AddAppComponent(form);
        t.start();
        form->show();
        app.processEvents();
        open.add(t.nsecsElapsed() / 1e6);
        for (int c = 1; c < kCategories; ++c) {
            t.start();
            form->DG->setCurrentRow(c);
            app.processEvents();
            sw.add(t.nsecsElapsed() / 1e6);
        }
        form->DG->setCurrentRow(0);
        for (int k = 0; k < 5; ++k) {
            const long long syncs = slowdisk::syncs();
            const long long commits = slowdisk::commits();
            t.start();
            form->SaveSwzb((kGroup + 1) * 1000 + 1 + k, QStringLiteral("zzje"), QString::number(1000.125 + r * 7 + k));
            save.add(t.nsecsElapsed() / 1e6);
            saveSyncs += slowdisk::syncs() - syncs;
            saveCommits += slowdisk::commits() - commits;
            ++saves;
        }
        freeForm(form);
    }
    // The last formula's target shows that every save ran its formulas.
    QSqlQuery check = DMSds->Conn->exec(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid = 1 and swzbid = ?"),
                                        {100000 + 100 + 30 + kFormulas});
    std::printf("last formula target: %s\n", check.next() ? qPrintable(check.value(0).toString()) : "(none)");
    std::printf("workbench, %d categories x %d items, %d firms of values\n", kCategories, kItems, kFirms);
    std::printf("open group:        %s (goal < 100 ms)\n", qPrintable(open.text()));
    std::printf("switch category:   %s (goal < 100 ms)\n", qPrintable(sw.text()));
    std::printf("save, %d formulas: %s (goal < 30 ms)\n", kFormulas, qPrintable(save.text()));
    if (slowdisk::active())
        std::printf("save, %d formulas: %.1f commits, %.1f syncs per save\n", kFormulas,
                    saves ? double(saveCommits) / saves : 0.0, saves ? double(saveSyncs) / saves : 0.0);
    return 0;
}
