// The workbench's calls out: the embedded accounting-fetch panel following the
// focused cell and handing its total back, the working paper of an adjusted
// item, the drill-through within a group and into a second workbench, the
// calculator and the loss carry-over command; and the fetch panel of the
// other-adjustments page over an imported account set.

#include "accountset.h"
#include "bookimport.h"
#include "clicklabel.h"
#include "qttzpage.h"
#include "unzovomain.h"
#include "wbopen.h"
#include "settlecalc.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QtTest>

using namespace core;
using namespace settle;
using namespace wbtest;

class TestCallsOut : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Login> login;
    TFrmZovoMain *form = nullptr;

    // Group 970: category 9701 with the accounting fetch over two items whose
    // indicators carry fetch codes, and category 9702 without it. Group 980:
    // category 9801, a drill-through target in another group.
    void fetchGroups()
    {
        group(970, QStringLiteral("取数组"));
        // Category 9701 has the fetch (isCwqs = 1) and shows four columns; 9702 below gets
        // neither.
        category({.id = 9701, .group = 970, .xh = 1, .col = QStringLiteral("DisMc,zzje,ssje,tzje"),
                  .colTitle = QStringLiteral("项目,账载金额,税收金额,调增金额"), .colWidth = QStringLiteral("200,90,90,90"),
                  .isCwqs = 1, .isTbsm = 1});
        category({.id = 9702, .group = 970, .xh = 2});
        indicator(9711);
        indicator(9712);
        // Indicator 9711 carries codes for its zzje, ssje and tzje columns. The ssje code never
        // reaches the panel because item 97011's ssje is locked below.
        exec(QStringLiteral("update ZOVO_DM_SWZB set DataTypeCol1 = 'A1', DataTypeCol2 = 'A2', DataTypeCol3 = 'A3' where id = 9711"));
        // Indicator 9712 has a code on zzje alone.
        exec(QStringLiteral("update ZOVO_DM_SWZB set DataTypeCol1 = 'B1' where id = 9712"));
        item({.id = 97011, .flid = 9701, .swzbid = 9711, .xh = 1});
        // The second line is marked as a drill-through; the update below points it at category
        // 9801 of group 980.
        item({.id = 97012, .flid = 9701, .swzbid = 9712, .xh = 2, .isCtcx = 1});
        item({.id = 97021, .flid = 9702, .swzbid = 9711, .xh = 1});
        locked(97011, QStringLiteral("ssje"));
        exec(QStringLiteral("update ZOVO_DM_SWZBFLMX set Ctcxid = 9801, Ctcxidzz = 9801 where id = 97012"));
        exec(QStringLiteral("insert into ZOVO_kmyeb(nsrid, ssnd, kmdm, kmmc) values (1, 2009, '1001', '现金')"));
        group(980, QStringLiteral("另一组"));
        category({.id = 9801, .group = 980, .xh = 1});
        item({.id = 98011, .flid = 9801, .swzbid = 9711, .xh = 1});
    }
    // Counts the trace entries equal to `line`. The tests pass "dgclick" to count how often the
    // page's grid was built.
    int traceCount(const QString &line) const { return int(form->trace().count(line)); }
    // Returns each trace entry, from index `from` on, that comes right before a "cwqs beginLoad:"
    // entry, which is the item code the panel was refreshed for. A refresh with no code shows as
    // an empty string. The bound `i + 1 < size` keeps the look-ahead in range. For example, the
    // trace …, "A1", "cwqs beginLoad:…" gives "A1".
    QStringList refreshedCodes(int from) const
    {
        // The trace names the item code before each refresh of the panel.
        QStringList codes;
        const QStringList &t = form->trace();
        for (int i = from; i + 1 < t.size(); ++i)
            if (t.at(i + 1).startsWith(QLatin1String("cwqs beginLoad:")))
                codes << t.at(i);
        return codes;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { login = std::make_unique<Login>(); }
    // The workbench is freed while the login it was opened under still exists, and `form` is
    // cleared so the next test starts without one.
    void cleanup()
    {
        if (form)
            freeForm(form);
        form = nullptr;
        login.reset();
    }

    void fetchPanelFollowsTheFocusedCell()
    {
        fetchGroups();
        // The group opens on its first category, 9701, which has the fetch, so the panel must
        // exist at once.
        form = openWorkbench(970);
        QVERIFY(form->fetchPanel());
        TFrm_Sds_Base *panel = form->fetchPanel();
        // The panel sits in the PSmCwsj box, and its parameter is the form name that FindAppForm
        // later resolves to hand totals back.
        QCOMPARE(panel->parentWidget(), form->PSmCwsj);
        QCOMPARE(panel->is_ParamStr, QStringLiteral("FrmZovoMain"));
        // The trace size before the moves, so that only the refreshes caused by the five focus
        // changes below are read.
        const int from = int(form->trace().size());
        const QModelIndex cells[] = {form->CdsSwzb->index(0, ColDisMc), form->CdsSwzb->index(0, ColZzje),
                                     form->CdsSwzb->index(0, ColSsje), form->CdsSwzb->index(0, ColTzje),
                                     form->CdsSwzb->index(1, ColZzje)};
        // Each focus change refreshes the panel once. In order: the name column (no code), 97011
        // zzje (A1), the locked 97011 ssje (no code), 97011 tzje (A3) and 97012 zzje (B1).
        for (const QModelIndex &c : cells)
            form->DGSwzb->setCurrentIndex(c);
        // The name column and the locked cell have no code; the one panel is reused.
        QCOMPARE(refreshedCodes(from), (QStringList{QString(), QStringLiteral("A1"), QString(), QStringLiteral("A3"),
                                                    QStringLiteral("B1")}));
        QCOMPARE(form->fetchPanel(), panel);
        // After the last move, the panel holds the caption of the focused column and the item text
        // of row 1.
        QCOMPARE(panel->is_ColCaption, QStringLiteral("账载金额"));
        QCOMPARE(panel->is_ItemName, QStringLiteral("项目97012"));
        // Only one panel is ever a child of the box, so refreshes reuse it rather than adding new
        // ones.
        QCOMPARE(form->PSmCwsj->findChildren<TFrm_Sds_Base *>().size(), 1);
    }

    void fetchedTotalGoesIntoTheFocusedCell_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("zzje");
        // 123.456 handed over is stored as 123.46. The name column and the locked ssje cell take
        // nothing, so zzje stays 0 in those rows.
        QTest::newRow("tagged amount") << int(ColZzje) << 123.46;
        QTest::newRow("name column") << int(ColDisMc) << 0.0;
        QTest::newRow("locked cell") << int(ColSsje) << 0.0;
    }
    void fetchedTotalGoesIntoTheFocusedCell()
    {
        QFETCH(int, column);
        QFETCH(double, zzje);
        fetchGroups();
        form = openWorkbench(970);
        form->DGSwzb->setCurrentIndex(form->CdsSwzb->index(0, column));
        // As the panel hands it over: to the application's form of that name.
        FindAppForm(QStringLiteral("FrmZovoMain"))->proc_Get_cwqs(123.456);
        QCOMPARE(value(9711, QStringLiteral("zzje")), zzje);
        // A refused total lands in no other column either: ssje stays 0 whatever the focused
        // column.
        QCOMPARE(value(9711, QStringLiteral("ssje")), 0.0);
        QCOMPARE(form->CdsSwzb->rows().at(0).amounts[0], zzje);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void pageWithoutFetchOpensNoPanel()
    {
        fetchGroups();
        // The second argument opens category 9702 directly. It has no fetch, so no panel is made.
        form = openWorkbench(970, 9702);
        QCOMPARE(form->currentCategory(), QStringLiteral("9702"));
        QVERIFY(!form->fetchPanel());
    }

    void drillThroughIntoAnotherGroup_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("with an edit there") << true;
        QTest::newRow("without edits") << false;
    }
    void drillThroughIntoAnotherGroup()
    {
        QFETCH(bool, edit);
        fetchGroups();
        form = openWorkbench(970);
        int openedGroup = 0, openedCategory = 0;
        bool ownPanel = false;
        // runChild stands in for running the child form. It records the group and category the
        // second workbench was opened on, shows it, and checks that it built a panel of its own.
        form->runChild = [&](TFrm_Sds_Base *child) {
            auto *second = qobject_cast<TFrmZovoMain *>(child);
            openedGroup = second->ii_ParamId;
            openedCategory = second->ii_SwzbFlid;
            second->show();
            ownPanel = second->fetchPanel() != form->fetchPanel();
            if (edit)
                second->SaveSwzb(98011, QStringLiteral("ZZJE"), QStringLiteral("77"));
            second->close();
            return 0;
        };
        // The number of grid builds before the double click. Without an edit it must not change.
        const int builds = traceCount(QStringLiteral("dgclick"));
        // A double click on the line that comes from the other group.
        const QModelIndex cell = form->CdsSwzb->index(1, ColDisMc);
        QCOMPARE(form->CdsSwzb->rows().at(1).isCtcx, 1);
        QCOMPARE(form->CdsSwzb->rows().at(1).ctcxid, 9801);
        form->DGSwzb->setCurrentIndex(cell);
        const QPoint at = form->DGSwzb->visualRect(cell).center();
        QTest::mouseClick(form->DGSwzb->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form->DGSwzb->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(openedGroup, 980);
        QCOMPARE(openedCategory, 9801);
        QVERIFY(ownPanel);
        QCOMPARE(traceCount(QStringLiteral("dgclick")), builds + (edit ? 1 : 0));
        if (edit)
            QCOMPARE(form->CdsSwzb->rows().at(0).amounts[0], 77.0);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void panelOfTheSecondWorkbenchHandsItsTotalThere()
    {
        fetchGroups();
        // Category 9801 is given the fetch, so the second workbench gets its own panel.
        exec(QStringLiteral("update ZOVO_DM_SWZBFL set IsCwqs = 1, Col = 'DisMc,zzje', ColTitle = '项目,账载金额', "
                            "ColWidth = '200,90' where id = 9801"));
        setValue(9711, QStringLiteral("zzje"), 50);
        setValue(9712, QStringLiteral("zzje"), 60);
        form = openWorkbench(970);
        // The first workbench's focus is on 9712 zzje. The total must go to the second workbench's
        // focused cell, not to this one.
        form->DGSwzb->setCurrentIndex(form->CdsSwzb->index(1, ColZzje));
        bool ran = false;
        form->runChild = [&](TFrm_Sds_Base *child) {
            auto *second = qobject_cast<TFrmZovoMain *>(child);
            second->show();
            second->DGSwzb->setCurrentIndex(second->CdsSwzb->index(0, ColZzje));
            // The panel's take command asks this question, and the test answers it with 1.
            login->sb->boxes.expect(QStringLiteral("确定要将当前指标项的值置为0吗？"), 1);
            // invokeMethod returns false when the panel has no invokable Image_jrClick, so `ran`
            // proves the command ran.
            ran = QMetaObject::invokeMethod(second->fetchPanel(), "Image_jrClick");
            second->close();
            return 0;
        };
        // 9801 belongs to another group, so the query opens it through runChild.
        form->CtQuery(9801);
        QVERIFY(ran);
        QCOMPARE(value(9711, QStringLiteral("zzje")), 0.0);
        // 9712 keeps its 60 while 9711 was zeroed: the total went to the second workbench's
        // focused cell only.
        QCOMPARE(value(9712, QStringLiteral("zzje")), 60.0);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void drillThroughWithinTheGroup()
    {
        fetchGroups();
        form = openWorkbench(970);
        bool opened = false;
        form->runChild = [&](TFrm_Sds_Base *) {
            opened = true;
            return 0;
        };
        // A category of the same group is switched to in place; runChild is never called.
        form->CtQuery(9702);
        QCOMPARE(form->currentCategory(), QStringLiteral("9702"));
        QVERIFY(!opened);
    }

    void returnSheetReachesAPageOfAnotherGroup()
    {
        fetchGroups();
        form = openWorkbench(970);
        int openedCategory = 0;
        form->runChild = [&](TFrm_Sds_Base *child) {
            openedCategory = child->ii_SwzbFlid;
            return 0;
        };
        // Given a category of another group, AUTORUN2 opens it as a child workbench and leaves the
        // current page on 9701.
        form->AUTORUN2(QStringLiteral("9801"));
        QCOMPARE(openedCategory, 9801);
        QCOMPARE(form->currentCategory(), QStringLiteral("9701"));
    }

    void workingPaperOfAnAdjustedItem()
    {
        group(990, QStringLiteral("调整组"));
        category({.id = 9901, .group = 990, .xh = 1, .jmlx = 4});
        indicator(9911, 0, 1);
        item({.id = 99011, .flid = 9901, .swzbid = 9911, .xh = 1});
        // An adjustment detail line for indicator 9911, which gives the item's row img 2.
        exec(QStringLiteral("insert into ZOVO_DM_TZXMMX(id, tzxmid, tzzsid, DisMc, Cal, ssnd) values (99101, 9911, 9911, '行', '1', 2009)"));
        form = openWorkbench(990);
        QString opened;
        int paramId = 0;
        form->runChild = [&](TFrm_Sds_Base *child) {
            opened = QString::fromLatin1(child->metaObject()->className());
            paramId = child->ii_ParamId;
            return 0;
        };
        QCOMPARE(form->CdsSwzb->rows().at(0).img, 2);
        const QModelIndex cell = form->CdsSwzb->index(0, ColImg);
        form->DGSwzb->setCurrentIndex(cell);
        // A click on the Img cell opens TFrm_Sds_TzXmDxXs with the indicator id (9911) as its
        // parameter, not the item id.
        clickCell(form, cell);
        QCOMPARE(opened, QStringLiteral("TFrm_Sds_TzXmDxXs"));
        QCOMPARE(paramId, 9911);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void f9StartsTheCalculator()
    {
        fetchGroups();
        form = openWorkbench(970);
        // The shortcut's signal is emitted directly. The first launch succeeds and records a
        // non-empty target.
        form->findChild<QShortcut *>(QStringLiteral("ActionCalc"))->activated();
        QCOMPARE(login->sb->launches.launches.size(), 1);
        QVERIFY(!login->sb->launches.launches.first().target.isEmpty());
        // Once launches fail, calling ActionCalc directly must report it in a box.
        login->sb->launches.succeed = false;
        login->sb->boxes.expect(QStringLiteral("无法启动计算器"));
        form->ActionCalc();
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

private:
    // The prior year's database (2008) holds the firm with a loss of 2007
    // in its row 5 (its "one year before"), made up by 300 in 2008.
    void priorYearWithALoss()
    {
        // Creates the 2008 database and writes to it over a connection of its own. The block ends
        // that connection before the workbench is opened.
        login->sb->makeYearDb(2008);
        {
            sqlsrv::SqlConnection prior;
            prior.setConnectionText(Get_ConnStr(login->sb->server(), QStringLiteral("KOVA_ZOVO")));
            prior.open();
            prior.exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC) values (7, '110105000000001', '甲')"));
            // Firm 7 gets one value row for each indicator, so the updates below find their rows.
            prior.exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) select 7, id from ZOVO_DM_SWZB"));
            prior.exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = -1000, je5 = 300 where nsrid = 7 and swzbid = 4405"));
            prior.exec(QStringLiteral("update ZOVO_SWZBVALUE set ssje = 2007 where nsrid = 7 and swzbid = 4415"));
            prior.close();
        }
    }

private slots:
    void lossCarryOverTakesThePriorYear()
    {
        priorYearWithALoss();
        form = openWorkbench(307);
        QVERIFY(form->PTqMbks->isVisible());
        login->sb->boxes.expect(QStringLiteral("提取上年数据将会覆盖现有数据，是否继续"), 1);
        // Accepting the overwrite prompt (answer 1) takes the prior year over one row up: 4405
        // becomes 4404, its je5 becomes je3, and 4415 becomes 4414.
        QTest::mouseClick(form->PTqMbks, Qt::LeftButton);
        // This year the 2007 loss is row 4, made up by 300 in the year before (2008).
        QCOMPARE(value(4404, QStringLiteral("zzje")), -1000.0);
        QCOMPARE(value(4404, QStringLiteral("je3")), 300.0);
        QCOMPARE(value(4414, QStringLiteral("ssje")), 2007.0);
        QCOMPARE(form->currentCategory(), QStringLiteral("3071"));
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // When the out-of-date mark cannot be written, nothing of the prior year
    // is taken over and the reason is shown.
    void aCarryOverWhoseMarkFailsKeepsNothing()
    {
        priorYearWithALoss();
        form = openWorkbench(307);
        // Read before the attempt, so the check does not depend on the starting amount.
        const double before = value(4404, QStringLiteral("zzje"));
        // Updates of ZOVO_DM_CSParam now fail with the given message under the name
        // "csparam_locked". They are allowed again right after the click, before any check can
        // leave the test early.
        testkit::refuseWrites(*DMSds->Conn, QStringLiteral("csparam_locked"), QStringLiteral("update"),
                              QStringLiteral("ZOVO_DM_CSParam"), QString(), QStringLiteral("计算标志被锁定"));
        login->sb->boxes.expect(QStringLiteral("提取上年数据将会覆盖现有数据，是否继续"), 1);
        login->sb->boxes.expect(QStringLiteral("计算标志被锁定"));
        QTest::mouseClick(form->PTqMbks, Qt::LeftButton);
        testkit::allowWrites(*DMSds->Conn, QStringLiteral("csparam_locked"), QStringLiteral("ZOVO_DM_CSParam"));
        QCOMPARE(value(4404, QStringLiteral("zzje")), before);
        // No transaction is left open, and the zzje check above shows none of the carry-over's
        // writes were kept.
        QVERIFY(!DMSds->Conn->inTransaction());
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void fetchOnTheOtherAdjustmentsPage()
    {
        // The firm's books: the small account set of its standard for 2009,
        // imported as the import command does.
        const QString books = login->sb->root() + QStringLiteral("/books");
        const accountset::SetContents set = accountset::small(1, 2009);
        accountset::write(books, set);
        // The books are imported before the workbench opens, so the fetch panel reads the imported
        // account set.
        QCOMPARE(books::importAccounts(books, set.name, [] { return true; }), books::ImportResult::Imported);
        // Group 990: an item page, then the other-adjustments page with the
        // accounting fetch, whose first line (a deduction) is fetched as
        // entertainment (the fetch code 3026 on its book amount).
        group(990, QStringLiteral("其他调整组"));
        category({.id = 9900, .group = 990, .xh = 1});
        category({.id = 9901, .group = 990, .xh = 2, .jmlx = 2, .col = QStringLiteral("DisMc,sslbmc,zzje,ssje,tzje,tjje"),
                  .colTitle = QStringLiteral("项目,类别,账载金额,税收金额,调增金额,调减金额"),
                  .colWidth = QStringLiteral("200,100,90,90,90,90"), .isCwqs = 1, .isTbsm = 1});
        indicator(9911, 0, 0, QStringLiteral("说明9911"));
        // Other-adjustment category 397 and fetch code 3026 on the first column put the
        // indicator's line on the other-adjustments page.
        exec(QStringLiteral("update ZOVO_DM_SWZB set Qttzxmlb = 397, DataTypeCol1 = '3026' where id = 9911"));
        item({.id = 99001, .flid = 9900, .swzbid = 9711, .xh = 1});
        item({.id = 99011, .flid = 9901, .swzbid = 9911, .xh = 1});
        indicator(9711);
        form = openWorkbench(990);
        QVERIFY(activate(form));
        // To the other-adjustments page through the category list.
        QListWidgetItem *entry = form->DG->item(1);
        QVERIFY(entry);
        QTest::mouseClick(form->DG->viewport(), Qt::LeftButton, {}, form->DG->visualItemRect(entry).center());
        QCOMPARE(form->currentCategory(), QStringLiteral("9901"));
        QCOMPARE(form->PRight->currentWidget(), static_cast<QWidget *>(form->PRQttz));
        // The person reads the instructions, then opens the accounting data.
        QTest::mouseClick(form->PSm2, Qt::LeftButton);
        QCOMPARE(form->PSmPages->currentWidget(), form->MTs->parentWidget());
        QTest::mouseClick(form->PSm1, Qt::LeftButton);
        QCOMPARE(form->PSmPages->currentWidget(), form->PSmCwsj);
        // The book amount of the line.
        QttzPage *page = form->PRQttz;
        const QModelIndex cell = page->CdsQttz->index(0, QColZzje);
        // A click on the line's book amount makes the panel load that cell's fetch code.
        QTest::mouseClick(page->DGQttz->viewport(), Qt::LeftButton, {}, page->DGQttz->visualRect(cell).center());
        QCOMPARE(page->DGQttz->currentIndex(), cell);
        TFrm_Sds_Base *panel = form->fetchPanel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        // The set's one entertainment voucher: 150.50 debited to 管理费用 -
        // 业务招待费 on 3 February, its only movement, so its closing balance
        // is 150.50.
        auto *total = panel->findChild<QLineEdit *>();
        QVERIFY(total);
        QCOMPARE(total->text(), QStringLiteral("150.50"));
        QPushButton *take = nullptr;
        // The button is found by its caption; if several match, the last one wins.
        for (QPushButton *b : panel->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("计入当前指标"))
                take = b;
        QVERIFY(take);
        // The confirmation that names the total is answered with 1.
        login->sb->boxes.expect(QStringLiteral("确定把所选数据合计值：150.50, 计入到当前指标项吗？"), 1);
        QTest::mouseClick(take, Qt::LeftButton);
        // On the line and stored as typed.
        QCOMPARE(page->CdsQttz->data(cell).toString(), QStringLiteral("150.50"));
        QCOMPARE(value(9911, QStringLiteral("zzje")), 150.50);
        QCOMPARE(value(9911, QStringLiteral("ssje")), 0.0);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void adjustmentGroupShowsItsPages()
    {
        // The shipped catalogue: the other adjustments over the four lines of
        // schedule 3, the interest list and the summary, hosted from this package.
        form = openWorkbench(1006, 10067);
        QCOMPARE(form->PRight->currentWidget(), static_cast<QWidget *>(form->PRQttz));
        QCOMPARE(form->PRQttz->CdsQttz->rowCount(), 4);
        QCOMPARE(form->PRQttz->CdsQttz->lines().at(3).sslbmc, QStringLiteral("其他调整项目"));
        form->CtQuery(10068);
        QCOMPARE(form->currentCategory(), QStringLiteral("10068"));
        // hostedForms().constLast() is the form hosted most recently: the interest list for 10068,
        // then the summary for 10069.
        QCOMPARE(QString::fromLatin1(form->hostedForms().constLast()->metaObject()->className()),
                 QStringLiteral("TFrmSdsFjrjgLxzc"));
        form->CtQuery(10069);
        TFrm_Sds_Base *summary = form->hostedForms().constLast();
        QCOMPARE(QString::fromLatin1(summary->metaObject()->className()), QStringLiteral("TFrmZovoZdtz"));
        QVERIFY(summary->findChild<QLabel *>(QStringLiteral("LTzxmsl"))->text().startsWith(QStringLiteral("调整项目共")));
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void lossCarryOverSaysWhyItDidNothing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        // Answer 2 declines the prompt with no message. Answer 1 proceeds, but fetchGroups makes
        // no 2008 database, so the reason is shown.
        QTest::newRow("no") << 2 << QString();
        QTest::newRow("no prior-year database") << 1 << QStringLiteral("无上年数据！");
    }
    void lossCarryOverSaysWhyItDidNothing()
    {
        QFETCH(int, answer);
        QFETCH(QString, message);
        fetchGroups();
        form = openWorkbench(970);
        // The mark is set beforehand. It must still be 1 afterwards, since nothing was carried
        // over in either case.
        exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 1"));
        login->sb->boxes.expect(QStringLiteral("提取上年数据将会覆盖现有数据，是否继续"), answer);
        if (!message.isEmpty())
            login->sb->boxes.expect(message);
        form->LTqMbksClick();
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }
};

QTEST_MAIN(TestCallsOut)
#include "tst_callsout.moc"
