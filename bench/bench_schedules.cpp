// The schedule editors at size, on a year database of the shipped catalogue:
// - schedule 9's import from a register of 10,000 assets with the year's
//   depreciation written by the depreciation run (the routine alone into a
//   schedule without lines, then the editor's import command over the
//   earlier import, with its summary rows and grid);
// - opening each editor for a firm with many lines: schedule 9 in detail with
//   500 typed lines, schedule 9's summary form (its 18 fixed rows, the firm
//   also holding the 500 lines), schedule 6 with 20 lines (its limit: 10 per
//   credit kind) and schedule 11 with 99 lines (its limit) on both sheets,
//   and schedules 6 and 11 again with 500 stored lines, more than their
//   editors would let a person enter;
// - the adjustment-items list for a firm with a value in every column of
//   every indicator, over the whole shipped catalogue of items.
// Goals: import under 2 s, each opening under 300 ms, the list under 300 ms.
// With TAXDESK_SLOW_DISK set (see slowdisk.h) each figure is followed by the
// commits and disk syncs of one such action.
//
//   bench_schedules [assets] [lines]

#include "adjustlist.h"
#include "benchfirms.h"
#include "bracketformula.h"
#include "depreciation.h"
#include "frm_sds_fb11.h"
#include "frm_sds_fb6.h"
#include "frm_sds_fb9.h"
#include "frm_sds_fb9new.h"
#include "frm_sds_tzxmmxb.h"
#include "schedule9.h"
#include "scriptedmessages.h"
#include "sharedglobals.h"
#include "slowdisk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>

using namespace benchfirms;

namespace {

constexpr int kImportFirm = 1;
constexpr int kLinesFirm = 2;
constexpr int kLimitFirm = 3;
constexpr int kRounds = 5;

// The times of the rounds of one action, with the commits and syncs they made.
struct Rounds {
    QList<double> ms;
    long long commits = 0, syncs = 0;
    QElapsedTimer timer;
    long long startCommits = 0, startSyncs = 0;

    void start()
    {
        startCommits = slowdisk::commits();
        startSyncs = slowdisk::syncs();
        timer.start();
    }
    void stop()
    {
        ms.append(timer.nsecsElapsed() / 1e6);
        commits += slowdisk::commits() - startCommits;
        syncs += slowdisk::syncs() - startSyncs;
    }
};

void report(const QString &what, Rounds r, double goal)
{
    QList<double> &ms = r.ms;
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, worst %.1f ms (goal < %.0f ms)%s\n", qPrintable(what), ms.at(ms.size() / 2), ms.last(),
                goal, ms.last() < goal ? "" : "  ** missed **");
    if (slowdisk::active())
        std::printf("    %.1f commits, %.1f syncs each\n", double(r.commits) / ms.size(), double(r.syncs) / ms.size());
}

void login(int nsrid)
{
    GISsnd = kYear;
    GVs_NsrID = nsrid;
    GVs_NsrSbh = QStringLiteral("1101050000%1").arg(nsrid, 5, 10, QLatin1Char('0'));
    GVs_NsrMc = QStringLiteral("基准公司%1").arg(nsrid);
}

void addFirm(int nsrid)
{
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM, QYLX_DM, JWDKFF) values (?, ?, ?, 1, 7, 266)"),
         {nsrid, QStringLiteral("1101050000%1").arg(nsrid, 5, 10, QLatin1Char('0')), QStringLiteral("基准公司%1").arg(nsrid)});
    exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) select ?, id from ZOVO_DM_SWZB"), {nsrid});
}

// The asset register of the firm: `count` assets of every class and the
// sub-classes of schedule 9, every tenth with a later change, then the
// year's depreciation run. False when the run refuses.
bool makeRegister(int nsrid, int count)
{
    static const char *const kCodes[][2] = {{"1", "101"}, {"1", "102"}, {"1", "103"}, {"1", "104"}, {"1", "105"},
                                            {"2", "201"}, {"2", "202"}, {"3", "301"}, {"4", "401"}, {"4", "403"}};
    Connection &conn = *DMSds->Conn;
    conn.BeginTrans();
    int record = 0;
    for (int i = 1; i <= count; ++i) {
        const auto &code = kCodes[i % 10];
        const QString book = QString::number(1 + i % 3);
        const QString entered = i % 3 ? QStringLiteral("2007-06-01") : QStringLiteral("2008-04-10");
        const double life = 5 + i % 6;
        conn.exec(QStringLiteral("insert into Zovo_zc_jbxx (zcid, nsrid, zcbm, zcmc, zcdldm, rzsj, bdid, zhbdid, kszjsj) "
                                 "values (?,?,?,?,?,?,?,?,?)"),
                  {i, nsrid, QStringLiteral("ZC%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("资产%1").arg(i),
                   QLatin1String(code[0]), entered, record + 1, record + 1, QStringLiteral("2007-06-01")});
        conn.exec(QStringLiteral("insert into Zovo_zc_bdxx (id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, yz_sf, "
                                 "ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf, yzjqj, yzjqj_sf) "
                                 "values (?,?,?,'1',?,?,'1',1,?,?,0,0,0.05,0.05,?,?,0,0)"),
                  {++record, i, entered, QLatin1String(code[1]), book, 10000.0 + i, 9000.0 + i, life, life + 2});
        if (i % 10 == 0) {
            conn.exec(QStringLiteral("insert into Zovo_zc_bdxx (id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, "
                                     "yz_sf, ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf) "
                                     "values (?,?,'2008-07-01','2',?,?,'1',0,500,500,0,0,0,0,0,0)"),
                      {++record, i, QLatin1String(code[1]), book});
            conn.exec(QStringLiteral("update Zovo_zc_jbxx set zhbdid = ? where zcid = ?"), {record, i});
        }
    }
    conn.CommitTrans();
    QElapsedTimer t;
    t.start();
    assets::DepreciationRun run(conn, nsrid, kYear);
    QString message;
    if (!run.compute(&message)) {
        std::fprintf(stderr, "depreciation run: %s\n", qPrintable(message));
        return false;
    }
    run.write();
    std::printf("register: %d assets, %zu depreciation rows written by the run in %.0f ms\n", count, run.rows().size(),
                t.nsecsElapsed() / 1e6);
    return true;
}

// `count` typed lines of schedule 9 spread over every kind of its template.
void addFb9Lines(int nsrid, int count)
{
    yeardb::Fb9_copyTemplate(*DMSds->Conn, nsrid, kYear);
    static const char *const kCodes[] = {"101", "102", "103", "104", "105", "201", "202", "401", "402", "403", "404", "3", "5", "6"};
    for (int i = 0; i < count; ++i) {
        const QString code = QLatin1String(kCodes[i % 14]);
        exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLB, XMMC, ZCLBDM, ZCLX, ZCMC, ZCID, SJBZ, HZJC, ZZJE, "
                            "JSJC, KJZJTXNX, SSZJTXNX, KJZJTXE, SSZJTXE, NSTZE, JLLX) "
                            "select ?, ?, HC, PX, ZCLB, XMMC, ZCLBDM, ?, ?, ?, 0, 0, ?, ?, 5, 8, ?, ?, ?, 0 "
                            "from ZOVO_2008FB9_JG where ZCLBDM = ? and SSND = ?"),
             {nsrid, kYear, code.left(1).toInt(), QStringLiteral("资产%1").arg(i), 100000 + nsrid * 10000 + i, 10000.0 + i,
              9000.0 + i, 2000.0, 1500.0, 500.0, code, kYear});
    }
}

// `perKind` lines of schedule 6 for each credit kind, one country each, and
// their sum row.
void addFb6Lines(int nsrid, int perKind)
{
    QList<int> countries;
    QSqlQuery c = DMSds->Conn->exec(QStringLiteral("select id from ZOVO_DM_MX where LXID = 9 and yxbz = 1 order by xh"));
    while (c.next())
        countries.append(c.value(0).toInt());
    if (countries.isEmpty())
        countries.append(1);
    QSqlQuery n = DMSds->Conn->exec(QStringLiteral("select coalesce(max(id), 0) from ZOVO_2008FB6"));
    int id = n.next() ? n.value(0).toInt() : 0;
    for (int kind : {1, 2})
        for (int i = 0; i < perKind; ++i)
            exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, jllx, dmfs, gj_dm, DmFsMc, je1, je2, je5, je7, je8, je9, "
                                "je10, je11, je12) values (?, ?, ?, 0, ?, ?, ?, 100000, 100000, 100000, 100000, 25, 25000, 20000, "
                                "25000, 20000)"),
                 {kYear, nsrid, ++id, kind, countries[i % countries.size()],
                  kind == 1 ? QStringLiteral("直接抵免") : QStringLiteral("间接抵免")});
    exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, jllx, dmfs, gj_dm, DmFsMc, je1, je9, je12) "
                        "select ssnd, nsrid, ?, 1, 0, 0, '合计', sum(je1), sum(je9), sum(je12) from ZOVO_2008FB6 "
                        "where nsrid = ? and ssnd = ? and jllx = 0 group by ssnd, nsrid"),
         {++id, nsrid, kYear});
}

// `count` investees of schedule 11 (the editor writes their sum row).
void addFb11Lines(int nsrid, int count)
{
    QSqlQuery n = DMSds->Conn->exec(QStringLiteral("select coalesce(max(id), 0) from ZOVO_2008FB11"));
    int id = n.next() ? n.value(0).toInt() : 0;
    for (int i = 0; i < count; ++i) {
        ++id;
        exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, jllx, btzqy, je1, je3, je4, je5, je6, je7, je9, je13, "
                            "je14, je15) values (?, ?, ?, ?, 0, ?, 100000, 100000, 100, 5000, 4000, 1000, 1000, -300, -200, -100)"),
             {kYear, nsrid, id, id, QStringLiteral("被投资企业%1").arg(i)});
    }
}

// Opens a form as the workbench does and lets it paint once, timing `open`
// and the first events after it.
template <class Form>
void timeOpening(Rounds &rounds, const std::function<void(Form *)> &after = {})
{
    rounds.start();
    auto *form = core::newForm<Form>();
    form->show();
    if (after)
        after(form);
    QApplication::processEvents();
    rounds.stop();
    core::freeForm(form);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The offscreen platform's note on every window would bury the figures.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (!text.contains(QLatin1String("propagateSizeHints")))
            previous(type, context, text);
    });
    // Only the import's question may show; any other box is a failure.
    desk::ScriptedMessages boxes;
    if (slowdisk::installFromEnvironment())
        std::printf("slow disk: %d ms per sync\n", slowdisk::delayMs());
    const int assetCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int lineCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 500;
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    for (int f : {kImportFirm, kLinesFirm, kLimitFirm})
        addFirm(f);
    bool failed = false;

    // 1. Schedule 9's import.
    login(kImportFirm);
    if (!makeRegister(kImportFirm, assetCount))
        return 1;
    yeardb::Fb9_copyTemplate(*DMSds->Conn, kImportFirm, kYear);
    {
        Rounds routine, command;
        for (int r = 0; r < kRounds; ++r) {
            exec(QStringLiteral("delete from ZOVO_2008FB9 where NSRID = ? and SJBZ = 0"), {kImportFirm});
            routine.start();
            const QString answer = yeardb::Gen_Fb9(*DMSds->Conn, kImportFirm, kYear);
            routine.stop();
            if (answer != QLatin1String("ok")) {
                std::fprintf(stderr, "import: %s\n", qPrintable(answer));
                return 1;
            }
        }
        QSqlQuery lines = DMSds->Conn->exec(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = ? and SJBZ = 0"),
                                            {kImportFirm});
        const int imported = lines.next() ? lines.value(0).toInt() : 0;
        report(QStringLiteral("schedule 9 import routine, %1 assets, %2 lines").arg(assetCount).arg(imported),
               routine, 2000);

        auto *form = core::newForm<TFrm_Sds_FB9>();
        form->show();
        QApplication::processEvents();
        for (int r = 0; r < kRounds; ++r) {
            boxes.expect(QStringLiteral("是否要导入数据"), 1);
            command.start();
            form->L_ImportClick();
            QApplication::processEvents();
            command.stop();
        }
        if (form->rows().isEmpty()) {
            std::fprintf(stderr, "the import command showed nothing\n");
            failed = true;
        }
        report(QStringLiteral("schedule 9 import command over the earlier import (summary rows and a first page of %1 rows)").arg(form->rows().size()),
               command, 2000);
        core::freeForm(form);

        Rounds opening;
        for (int r = 0; r < kRounds; ++r)
            timeOpening<TFrm_Sds_FB9>(opening);
        report(QStringLiteral("opening schedule 9 in detail with the %1 imported lines").arg(imported), opening, 300);
        // What the opening spends on the summary rows and on the grid.
        Rounds summary, grid;
        auto *f = core::newForm<TFrm_Sds_FB9>();
        f->show();
        for (int r = 0; r < kRounds; ++r) {
            summary.start();
            f->CalcFb9();
            summary.stop();
            grid.start();
            f->loadPage();
            grid.stop();
        }
        report(QStringLiteral("  of which the summary rows over %1 lines").arg(imported), summary, 300);
        report(QStringLiteral("  of which the first page's grid of %1 rows").arg(f->rows().size()), grid, 300);
        core::freeForm(f);
    }

    // 2. The editors with many lines: firm 2 holds `lineCount` lines in each
    // table, firm 3 as many as the editors allow.
    addFb9Lines(kLinesFirm, lineCount);
    addFb6Lines(kLinesFirm, lineCount / 2);
    addFb11Lines(kLinesFirm, lineCount);
    addFb9Lines(kLimitFirm, lineCount);
    addFb6Lines(kLimitFirm, 10);
    addFb11Lines(kLimitFirm, 99);
    struct Case {
        int firm;
        QString what;
        std::function<void(Rounds &)> open;
    };
    const QString many = QString::number(lineCount);
    const QList<Case> cases = {
        {kLinesFirm, QStringLiteral("schedule 9 in detail, %1 lines, first page").arg(many),
         [](Rounds &r) { timeOpening<TFrm_Sds_FB9>(r); }},
        {kLinesFirm, QStringLiteral("schedule 9 in detail, %1 lines, each page").arg(many),
         [](Rounds &r) {
             timeOpening<TFrm_Sds_FB9>(r, [](TFrm_Sds_FB9 *f) {
                 f->choosePage(1);
                 f->choosePage(2);
             });
         }},
        {kLinesFirm, QStringLiteral("schedule 9 summary form (18 rows; the firm holds %1 lines)").arg(many),
         [](Rounds &r) { timeOpening<TFrm_Sds_FB9new>(r); }},
        {kLimitFirm, QStringLiteral("schedule 6, 20 lines (its limit)"), [](Rounds &r) { timeOpening<TFrm_Sds_FB6>(r); }},
        {kLinesFirm, QStringLiteral("schedule 6, %1 stored lines").arg(many), [](Rounds &r) { timeOpening<TFrm_Sds_FB6>(r); }},
        {kLimitFirm, QStringLiteral("schedule 11, 99 lines (its limit), both sheets"),
         [](Rounds &r) { timeOpening<TFrm_Sds_Fb11>(r, [](TFrm_Sds_Fb11 *f) { f->showSheet(1); }); }},
        {kLinesFirm, QStringLiteral("schedule 11, %1 stored lines, both sheets").arg(many),
         [](Rounds &r) { timeOpening<TFrm_Sds_Fb11>(r, [](TFrm_Sds_Fb11 *f) { f->showSheet(1); }); }},
    };
    for (const Case &c : cases) {
        login(c.firm);
        Rounds first, later;
        c.open(first);   // the first opening writes the firm's template rows
        for (int r = 0; r < kRounds; ++r)
            c.open(later);
        report(QStringLiteral("opening ") + c.what, later, 300);
    }

    // 3. The adjustment-items list: every value column of every indicator
    // holds an amount, so that every item of the catalogue is worked out.
    login(kLinesFirm);
    {
        QStringList sets;
        for (const QString &column : core::valueColumns())
            sets << QStringLiteral("%1 = 1000 + ((swzbid * 37 + %2) % 997) * 13.25").arg(column).arg(sets.size());
        exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 where nsrid = ?").arg(sets.join(QStringLiteral(", "))), {kLinesFirm});
        QSqlQuery n = DMSds->Conn->exec(QStringLiteral("select count(*), count(distinct tzxmid) from ZOVO_DM_TZXMMX where ssnd = ?"),
                                        {kYear});
        const QString catalogue = n.next() ? QStringLiteral("%1 items of %2 indicators").arg(n.value(0).toInt()).arg(n.value(1).toInt())
                                           : QString();
        Rounds routine, first, opening;
        int shown = 0;
        for (int r = 0; r < kRounds; ++r) {
            routine.start();
            QString error;
            auto lines = schedules::setQueryToCds(*DMSds->Conn, kLinesFirm, kYear, GVs_Sykjzk, &error);
            schedules::ClearNullData(*DMSds->Conn, lines);
            routine.stop();
            shown = int(lines.size());
            if (!error.isEmpty()) {
                std::fprintf(stderr, "adjustment list: %s\n", qPrintable(error));
                failed = true;
            }
        }
        report(QStringLiteral("adjustment-items list routine, %1, %2 lines").arg(catalogue).arg(shown), routine, 300);
        timeOpening<TFrm_Sds_TzxmMxb>(first);   // reads the report template from disk
        for (int r = 0; r < kRounds; ++r)
            timeOpening<TFrm_Sds_TzxmMxb>(opening);
        report(QStringLiteral("opening the adjustment-items list with its report"), opening, 300);
    }
    if (!boxes.problems().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(boxes.problems()));
        failed = true;
    }
    return failed ? 1 : 0;
}
