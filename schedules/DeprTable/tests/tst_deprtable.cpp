// The detailed schedule-9 form on a year database built from the catalogue:
// the first opening, the three pages, the commands on summary and imported
// rows, the line editor opened for the right kind, the refused recalculation
// mark and the import of the asset register.

#include "corekit.h"
#include "frm_fb9_change.h"
#include "frm_sds_fb9.h"
#include "schedule9.h"
#include "schedulefixture.h"
#include "testkit.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace core;
using namespace schedulefixture;

namespace {

// Adds one entered or imported line by copying the firm's 2008 template row whose category code
// matches, so HC, PX and XMMC come from the template. Cost and basis are both 1000, and the
// adjustment NSTZE is book minus tax (100 - 80 = 20 with the defaults). The life goes into both
// the book and the tax life, so an empty QVariant leaves both empty. The origin is stored as JLLX:
// 0 marks an entered line and 1 one the form treats as imported.
void addLine(int id, const QString &code, int kind, const QString &name, int origin, const QVariant &life = 5.0,
             double book = 100, double tax = 80)
{
    // A firm's lines always come after its copy of the template.
    yeardb::Fb9_copyTemplate(*DMSds->Conn, 1, 2008);
    // The bound values follow the placeholders in order, and the last code feeds the where clause.
    // A code with no template row for 2008 therefore inserts nothing and raises no error.
    DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, XMMC, ZCLBDM, ZCLX, ZCMC, ZCID, SJBZ, ZZJE, "
                                     "JSJC, KJZJTXNX, SSZJTXNX, KJZJTXE, SSZJTXE, NSTZE, JLLX) "
                                     "select 1, 2008, HC, PX, XMMC, ?, ?, ?, ?, 0, 1000, 1000, ?, ?, ?, ?, ?, ? "
                                     "from ZOVO_2008FB9_JG where ZCLBDM = ? and SSND = 2008"),
                      {code, kind, name, id, life, life, book, tax, book - tax, origin, code});
}

// The 2008 run of asset 1: 100 a month on the books, 50 for tax. The ids
// are given, as the run gives them: a server fills no id by itself.
void addYearsDepreciation()
{
    // Twelve monthly rows for asset 1 with ids 1 to 12, each 100 on the books and 50 for tax. That
    // is 1200 and 600 for the year, so an import of this asset gives an adjustment of 1200 - 600 =
    // 600.
    for (int m = 1; m <= 12; ++m)
        DMSds->Conn->exec(QStringLiteral("insert into zovo_zc_zjxx(id, nsrid, zcid, zjrq, bqzj, bqzj_sf) values (?, 1, 1, ?, 100, 50)"),
                          {m, QDate(2008, m, 1).toString(Qt::ISODate)});
}

// The names of the entered and imported lines (not the summary rows) in
// their order, joined by commas.
QString lineNames()
{
    // SJBZ = 0 keeps only lines, since summary rows carry a non-zero SJBZ. The order PX, HC, ZCID
    // is the same one the pages test reads the template in.
    QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select ZCMC from ZOVO_2008FB9 where SJBZ = 0 order by PX, HC, ZCID"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names.join(QLatin1Char(','));
}

// Compares the QVariant ZCID of each cached row and returns -1 when none matches. It is used both
// to pick the current cell and to check that a deleted line has left the grid.
int rowOf(TFrm_Sds_FB9 *form, const QVariant &zcid)
{
    for (int r = 0; r < form->rows().size(); ++r)
        if (form->rows()[r].zcid == zcid)
            return r;
    return -1;
}

} // namespace

// Every test starts logged in, with ZOVO_2008FB9 emptied for every firm, no expected boxes and no
// recorded editor runs. The sandbox is opened once for the whole case.
class TestDeprTable : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;
    // Filled by the runChild seam in place of a modal run, so a test sees which kind and mode the
    // line editor got without the dialog ever showing.
    QList<std::pair<int, QString>> opened;   // kind and mode of each editor run

    TFrm_Sds_FB9 *open()
    {
        auto *form = newForm<TFrm_Sds_FB9>();
        // The seam is replaced before show(), so any editor run during or after the first opening
        // is recorded rather than run modally. Returning 0 stands as the run's result.
        form->runChild = [this](QDialog *d) {
            auto *editor = static_cast<TFrm_Fb9_Change *>(d);
            opened.append({editor->kind, editor->mode});
            return 0;
        };
        // Showing the form performs the first opening: the template copy and the summary rows are
        // expected to exist once it returns.
        form->show();
        return form;
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox();
    }
    void cleanupTestCase()
    {
        closeSandbox(sb);
    }
    void init()
    {
        login();
        // Removes the template copies as well as the lines, so each test's first opening copies
        // the template afresh.
        DMSds->Conn->exec(QStringLiteral("delete from ZOVO_2008FB9"));
        // Drops expectations left over by an earlier failed test, so its boxes are not matched
        // here.
        sb->boxes.clear();
        opened.clear();
    }

    // On the first opening 18 template rows are copied for firm 1 and 2008 with JLLX 2. Page 0
    // shows 7 of them, matching the seven codes of the fixed-asset page, and with no lines each
    // summary amount in column 2 is empty.
    void firstOpeningCopiesTheTemplate()
    {
        auto *form = open();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = 1 and SSND = 2008 and JLLX = 2")).toInt(), 18);
        QCOMPARE(form->page(), 0);
        QCOMPARE(form->DBGEh_ZOVO_2008FB9->rowCount(), 7);
        // Summary rows without lines show empty amounts.
        for (int r = 0; r < 7; ++r)
            QCOMPARE(form->DBGEh_ZOVO_2008FB9->item(r, 2)->text(), QString());
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void aTwoDigitYearCountsAs2008()
    {
        // GISsnd is set to a two-digit 20, yet the copied rows must still land under SSND 2008.
        GISsnd = 20;
        auto *form = open();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where SSND = 2008")).toInt(), 18);
        freeForm(form);
    }

    // Each page's category codes in the order the table holds them. "0" appears on every page.
    void pages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("fixed assets") << 0 << QStringList{"1", "101", "102", "103", "104", "105", "0"};
        QTest::newRow("deferred expenses") << 1 << QStringList{"4", "401", "402", "403", "404", "0"};
        QTest::newRow("intangibles and the rest") << 2 << QStringList{"2", "201", "202", "3", "5", "6", "0"};
    }
    // Reads every row of firm 1 in PX, HC, ZCID order and keeps those whose code belongs to the
    // page. Comparing that with the expected list checks the template order, and the grid's row
    // count checks how many rows the page shows.
    void pages()
    {
        QFETCH(int, page);
        QFETCH(QStringList, codes);
        auto *form = open();
        form->choosePage(page);
        QStringList seen;
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select ZCLBDM from ZOVO_2008FB9 where NSRID = 1 order by PX, HC, ZCID"));
        QStringList all;
        while (q.next())
            all << q.value(0).toString();
        QCOMPARE(form->DBGEh_ZOVO_2008FB9->rowCount(), codes.size());
        for (const QString &c : all)
            if (codes.contains(c))
                seen << c;
        QCOMPARE(seen, codes);
        freeForm(form);
    }

    void summaryRowsRefuseChangeAndDelete_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("change") << true << "汇总数据，不能修改！";
        QTest::newRow("delete") << false << "汇总数据，不能删除！";
    }
    void summaryRowsRefuseChangeAndDelete()
    {
        QFETCH(bool, change);
        QFETCH(QString, message);
        auto *form = open();
        // Right after the first opening every grid row is a template summary row, so row 1 is one.
        form->DBGEh_ZOVO_2008FB9->setCurrentCell(1, 0);
        sb->boxes.expect(message);
        // Neither command may open the editor or remove a row: the count stays at the 18 template
        // rows.
        change ? form->L_ChangeClick() : form->L_DeleteClick();
        QVERIFY(opened.isEmpty());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9")).toInt(), 18);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void importedLinesCannotChangeButCanGo()
    {

        // Origin 1 makes this a line the form treats as imported, under category 102.
        addLine(500, QStringLiteral("102"), 1, QStringLiteral("车床"), 1);
        auto *form = open();
        const int r = rowOf(form, 500);
        QVERIFY(r >= 0);
        form->DBGEh_ZOVO_2008FB9->setCurrentCell(r, 0);
        sb->boxes.expect(QStringLiteral("导入的数据，不能修改！"));
        form->L_ChangeClick();
        QVERIFY(opened.isEmpty());
        // The second argument is the answer given to the question. Here 2 keeps the line and 1
        // confirms the deletion.
        sb->boxes.expect(QStringLiteral("确定要删除固定资产\"车床\"吗?"), 2);
        form->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where ZCID = 500")).toInt(), 1);
        // The row is looked up again, so the second delete does not rely on the line keeping its
        // index after the refused one.
        form->DBGEh_ZOVO_2008FB9->setCurrentCell(rowOf(form, 500), 0);
        sb->boxes.expect(QStringLiteral("确定要删除固定资产\"车床\"吗?"), 1);
        form->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where ZCID = 500")).toInt(), 0);
        QCOMPARE(rowOf(form, 500), -1);
        // HC 3 is the summary row of category 102; once the only line under it is gone, its cost
        // sums back to 0.
        QCOMPARE(value(QStringLiteral("select ZZJE from ZOVO_2008FB9 where HC = 3 and SJBZ <> 0")).toDouble(), 0.0);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Pages 0 and 1 open the editor at once, with kinds 1 and 4. Page 2 shows the pop-up menu
    // instead, and its four items give kinds 3, 2, 5 and 6.
    void theEditorOpensForTheKind_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<int>("kind");
        QTest::newRow("fixed assets page") << 0 << "" << 1;
        QTest::newRow("deferred expenses page") << 1 << "" << 4;
        QTest::newRow("intangible") << 2 << "无形资产" << 3;
        QTest::newRow("biological") << 2 << "生物资产" << 2;
        QTest::newRow("oil exploration") << 2 << "油气勘探" << 5;
        QTest::newRow("oil development") << 2 << "油气开发" << 6;
    }
    void theEditorOpensForTheKind()
    {
        QFETCH(int, page);
        QFETCH(QString, menuItem);
        QFETCH(int, kind);
        auto *form = open();
        form->choosePage(page);
        form->L_NewClick();
        if (!menuItem.isEmpty()) {
            // On page 2, 新增 only shows the menu; nothing opens until one of its actions fires.
            QVERIFY(opened.isEmpty());
            QVERIFY(form->dxSBPM_Insert->isVisible());
            for (QAction *a : form->dxSBPM_Insert->actions())
                if (a->text() == menuItem)
                    a->trigger();
            form->dxSBPM_Insert->hide();
        }
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].first, kind);
        QCOMPARE(opened[0].second, QStringLiteral("New"));
        freeForm(form);
    }

    void changeOpensAnEnteredLineOfItsKind()
    {
        // An entered line (origin 0) of kind 5, shown on page 2 with its code 5.
        addLine(600, QStringLiteral("5"), 5, QStringLiteral("区块"), 0);
        auto *form = open();
        form->choosePage(2);
        form->DBGEh_ZOVO_2008FB9->setCurrentCell(rowOf(form, 600), 0);
        form->L_ChangeClick();
        QCOMPARE(opened.size(), 1);
        // The editor receives the line's ZCLX, 5, as its kind, and opens in Change mode.
        QCOMPARE(opened[0].first, 5);
        QCOMPARE(opened[0].second, QStringLiteral("Change"));
        freeForm(form);
    }

    void summaryRowsFromTheLines()
    {
        addLine(1, QStringLiteral("101"), 1, QStringLiteral("a"), 0, 5.0);
        addLine(2, QStringLiteral("101"), 1, QStringLiteral("b"), 0, 5.0);
        addLine(3, QStringLiteral("101"), 1, QStringLiteral("c"), 0, QVariant());
        auto *form = open();
        // Lives 5, 5 and an empty one average to 3 (10 / 3 cut to a whole number).
        QCOMPARE(value(QStringLiteral("select SSZJTXNX from ZOVO_2008FB9 where HC = 2 and SJBZ <> 0")).toInt(), 3);
        // HC 18 totals the three adjustments, 3 x (100 - 80) = 60.
        QCOMPARE(value(QStringLiteral("select NSTZE from ZOVO_2008FB9 where HC = 18")).toDouble(), 60.0);
        // The row with ZCID 0 shows the three costs of 1000 summed, with thousands separators.
        QCOMPARE(form->DBGEh_ZOVO_2008FB9->item(rowOf(form, 0), 2)->text(), QStringLiteral("3,000.00"));
        freeForm(form);
    }

    void aRefusedMarkLeavesTheSummaryRows()
    {
        addLine(1, QStringLiteral("101"), 1, QStringLiteral("a"), 0);
        auto *form = newForm<TFrm_Sds_FB9>();
        // Set before show(), so the first opening's own mark is refused. Any answer other than "0"
        // is shown in a box as it stands.
        form->markAdjustments = [](int, int) { return QStringLiteral("正在计算，请稍候"); };
        sb->boxes.expect(QStringLiteral("正在计算，请稍候"));
        form->show();
        // With the mark refused, the total row is never written: its cost stays 0 despite line
        // "a".
        QCOMPARE(value(QStringLiteral("select ZZJE from ZOVO_2008FB9 where HC = 18")).toDouble(), 0.0);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Deleting a line and importing the register change the lines together
    // with the summary rows and the mark: a refused mark keeps the lines as
    // they were and says why.
    void aRefusedMarkKeepsTheLines_data()
    {
        QTest::addColumn<bool>("import");
        QTest::newRow("delete") << false;
        QTest::newRow("import") << true;
    }
    void aRefusedMarkKeepsTheLines()
    {
        QFETCH(bool, import);
        addLine(1, QStringLiteral("101"), 1, QStringLiteral("车床"), 0);
        DMSds->Conn->exec(QStringLiteral("insert into Zovo_zc_jbxx(zcid, nsrid, zcbm, zcmc, zcdldm, rzsj, bdid, zhbdid) "
                                         "values (1, 1, 'A1', '厂房', '1', '2007-06-01', 1, 1)"));
        // Asset 1's change row: category 101, cost 12000 on the books and for tax, and lives of 10
        // and 20 years.
        DMSds->Conn->exec(QStringLiteral("insert into Zovo_zc_bdxx(id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, yz_sf, "
                                         "ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf) "
                                         "values (1, 1, '2007-06-01', '1', '101', '1', '1', 1, 12000, 12000, 0, 0, 0, 0, 10, 20)"));
        // The year's depreciation has been run (an import before the run is refused earlier).
        addYearsDepreciation();
        auto *form = open();
        // Read while the default mark still answers, so it is the total worked out with line 车床
        // alone.
        const double total = value(QStringLiteral("select NSTZE from ZOVO_2008FB9 where HC = 18")).toDouble();
        form->markAdjustments = [](int, int) { return QStringLiteral("正在计算，请稍候"); };
        if (import) {
            sb->boxes.expect(QStringLiteral("是否要导入数据？"), 1);
            sb->boxes.expect(QStringLiteral("正在计算，请稍候"));
            form->L_ImportClick();
        } else {
            form->DBGEh_ZOVO_2008FB9->setCurrentCell(rowOf(form, 1), 0);
            sb->boxes.expect(QStringLiteral("确定要删除固定资产\"车床\"吗?"), 1);
            sb->boxes.expect(QStringLiteral("正在计算，请稍候"));
            form->L_DeleteClick();
        }
        QCOMPARE(lineNames(), QStringLiteral("车床"));
        QCOMPARE(value(QStringLiteral("select NSTZE from ZOVO_2008FB9 where HC = 18")).toDouble(), total);
        freeForm(form);
        // init empties only ZOVO_2008FB9, so the register tables are cleared here by hand.
        DMSds->Conn->exec(QStringLiteral("delete from zovo_zc_zjxx"));
        DMSds->Conn->exec(QStringLiteral("delete from Zovo_zc_bdxx"));
        DMSds->Conn->exec(QStringLiteral("delete from Zovo_zc_jbxx"));
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // An asset in the register and no depreciation run for the year: the
    // import says so and writes no line (it would import zero depreciation).
    void importBeforeTheRunSaysSo()
    {
        DMSds->Conn->exec(QStringLiteral("insert into Zovo_zc_jbxx(zcid, nsrid, zcbm, zcmc, zcdldm, rzsj, bdid, zhbdid) "
                                         "values (1, 1, 'A1', '厂房', '1', '2007-06-01', 1, 1)"));
        DMSds->Conn->exec(QStringLiteral("insert into Zovo_zc_bdxx(id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, yz_sf, "
                                         "ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf) "
                                         "values (1, 1, '2007-06-01', '1', '101', '1', '1', 1, 12000, 12000, 0, 0, 0, 0, 10, 20)"));
        auto *form = open();
        sb->boxes.expect(QStringLiteral("是否要导入数据？"), 1);
        // The message names the year whose depreciation has not been run.
        sb->boxes.expect(QStringLiteral("2008年度的资产尚未折旧摊销"));
        form->L_ImportClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where SJBZ = 0")).toInt(), 0);
        freeForm(form);
        DMSds->Conn->exec(QStringLiteral("delete from Zovo_zc_bdxx"));
        DMSds->Conn->exec(QStringLiteral("delete from Zovo_zc_jbxx"));
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void importTwiceGivesOneLockedLinePerAsset()
    {
        DMSds->Conn->exec(QStringLiteral("insert into Zovo_zc_jbxx(zcid, nsrid, zcbm, zcmc, zcdldm, rzsj, bdid, zhbdid) "
                                         "values (1, 1, 'A1', '厂房', '1', '2007-06-01', 1, 1)"));
        DMSds->Conn->exec(QStringLiteral("insert into Zovo_zc_bdxx(id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, yz_sf, "
                                         "ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf) "
                                         "values (1, 1, '2007-06-01', '1', '101', '1', '1', 1, 12000, 12000, 0, 0, 0, 0, 10, 20)"));
        addYearsDepreciation();
        auto *form = open();
        // Importing twice must replace the imported line rather than add to it, leaving one line
        // for the one asset.
        for (int i = 0; i < 2; ++i) {
            sb->boxes.expect(QStringLiteral("是否要导入数据？"), 1);
            form->L_ImportClick();
        }
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where SJBZ = 0")).toInt(), 1);
        // The year's run gives 1200 on the books and 600 for tax, so the total adjustment is 600.
        QCOMPARE(value(QStringLiteral("select NSTZE from ZOVO_2008FB9 where HC = 18")).toDouble(), 600.0);
        // The line's ZCID is read back from the table, because the id the import gives is not set
        // here.
        const QVariant zcid = value(QStringLiteral("select ZCID from ZOVO_2008FB9 where SJBZ = 0"));
        form->DBGEh_ZOVO_2008FB9->setCurrentCell(rowOf(form, zcid), 0);
        sb->boxes.expect(QStringLiteral("导入的数据，不能修改！"));
        form->L_ChangeClick();
        freeForm(form);
        DMSds->Conn->exec(QStringLiteral("delete from zovo_zc_zjxx"));
        DMSds->Conn->exec(QStringLiteral("delete from Zovo_zc_bdxx"));
        DMSds->Conn->exec(QStringLiteral("delete from Zovo_zc_jbxx"));
        TESTKIT_VERIFY_BOXES(*sb);
    }
};

QTEST_MAIN(TestDeprTable)
#include "tst_deprtable.moc"
