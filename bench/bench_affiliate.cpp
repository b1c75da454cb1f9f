// The related-party report with the shipped catalogue and templates, for a
// firm with 500 stored lines in a table: opening a table in the editor, the
// checks of such a table, and saving a table of 500 lines.
// Goals: opening under 500 ms, the checks under 200 ms, the save under 500 ms.
//
//   bench_affiliate

#include "affiliatechecks.h"
#include "affiliatedeals.h"
#include "benchfirms.h"
#include "scriptedmessages.h"
#include "sheetcontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>

using namespace benchfirms;

namespace {
void report(const char *what, QList<double> ms, const char *goal)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, worst %.1f ms (goal %s)\n", what, ms.at(ms.size() / 2), ms.last(), goal);
}

Tfrm_AffiliateDeals *open(int bbid)
{
    auto *form = core::newForm<Tfrm_AffiliateDeals>();
    form->ii_bbid = bbid;
    form->is_EditMode = QStringLiteral("UPDATE");
    form->is_btznsrsbh = QStringLiteral("E1");
    form->FormShow(form);
    return form;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    desk::ScriptedMessages boxes;
    boxes.allowAny(1);
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (1, '440100000000001', '甲公司', 1)"));
    GISsnd = kYear;
    GVs_NsrID = 1;
    GVs_NsrMc = QStringLiteral("甲公司");
    GVs_NsrSbh = QStringLiteral("440100000000001");
    // 500 related parties, 500 counterparties of each kind, 500 shareholders.
    for (int bbid : {602, 604, 608, 609})
        exec(QStringLiteral("insert into Zovo_2008glywbb(nsrid, ssnd, bbid, sbbh, v1, v4, v5, v20) values "
                            "(1, 2008, ?, 1, '440100000000001', '20080101', '20081231', 'E1')"),
             {bbid});
    for (int i = 0; i < 500; ++i) {
        const QString n = QString::number(i);
        exec(QStringLiteral("insert into Zovo_2008glywbbmx(nsrid, ssnd, bbid, sbbh, xh, v1, v2, v3, v4, v5, v6, v7, v30) "
                            "values (1, 2008, 602, 1, ?, ?, ?, '美国', 'NY', 'Bob', 'A|C', '01|03', '0')"),
             {i + 10, QStringLiteral("关联方") + n, QStringLiteral("US") + n});
        exec(QStringLiteral("insert into Zovo_2008glywbbmx(nsrid, ssnd, bbid, sbbh, xh, v1, v2, v3, v4, v5, v30) "
                            "values (1, 2008, 604, 1, ?, ?, '美国', '1000', '01 可比非受控价格法', '', '2')"),
             {i + 20, QStringLiteral("对象") + n});
        exec(QStringLiteral("insert into Zovo_2008glywbbmx(nsrid, ssnd, bbid, sbbh, xh, v2, v3, v4, v5, v30) "
                            "values (1, 2008, 608, 1, ?, ?, '中国香港', 'HKD', '1000', '1')"),
             {i + 10, QStringLiteral("关联方") + n});
        exec(QStringLiteral("insert into Zovo_2008glywbbmx(nsrid, ssnd, bbid, sbbh, xh, v1, v3, v4, v5, v8, v29, v30) "
                            "values (1, 2008, 609, 1, ?, ?, '美国', 'US', '普通股', '0.002', 'E1', '6')"),
             {i + 40, QStringLiteral("股东") + n});
    }

    QElapsedTimer t;
    QList<double> opening, checks, saving;
    for (int r = 0; r < 5; ++r)
        for (int bbid : {602, 604, 608, 609}) {
            t.start();
            Tfrm_AffiliateDeals *form = open(bbid);
            opening.append(t.nsecsElapsed() / 1e6);
            if (!form->templateOpened())
                return 1;
            t.start();
            affiliate::checkTable(*form->cell(), bbid);
            checks.append(t.nsecsElapsed() / 1e6);
            if (bbid == 602) {
                t.start();
                if (form->wf_write_data() != 0)
                    return 1;
                saving.append(t.nsecsElapsed() / 1e6);
            }
            core::freeForm(form);
        }
    report("opening a table with 500 stored lines", opening, "< 500 ms");
    report("the checks of a table of 500 lines", checks, "< 200 ms");
    report("saving a table of 500 lines", saving, "< 500 ms");
    return 0;
}
