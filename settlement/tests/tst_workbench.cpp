// The workbench form: tabs and categories chosen from the opener's ids, the
// left side, page kinds, hosted pages reused across visits, the lower panel,
// the hooks other modules call and the diagnostic trace.

#include "unzovomain.h"
#include "wbopen.h"

#include <QFile>
#include <QListWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QStackedWidget>
#include <QtTest>

using namespace core;
using namespace wbtest;

class TestWorkbench : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Login> login;
    TFrmZovoMain *form = nullptr;

    TFrmZovoMain *open(int groupId, int flid = 0) { return form = openWorkbench(groupId, flid); }

    // Group 800 with two tabs: 8001 (categories 8011, 8012 and, not listed,
    // 8013 of standard 2, 8014 of 2008, 8015 not shown) and 8002 (8021).
    void tabbedGroup()
    {
        group(800, QStringLiteral("分页测试"));
        tab(8001, 800, 1, QStringLiteral("收入"));
        tab(8002, 800, 2, QStringLiteral("扣除"));
        category({.id = 8011, .group = 800, .parent = 8001, .xh = 1});
        category({.id = 8012, .group = 800, .parent = 8001, .xh = 2});
        category({.id = 8013, .group = 800, .parent = 8001, .xh = 3, .sykjzd = 2});
        category({.id = 8014, .group = 800, .parent = 8001, .xh = 4, .nd = 2008});
        category({.id = 8015, .group = 800, .parent = 8001, .xh = 5, .dis = 0});
        category({.id = 8021, .group = 800, .parent = 8002, .xh = 1});
        for (int i = 1; i <= 3; ++i)
            indicator(8100 + i);
        item({.id = 80111, .flid = 8011, .swzbid = 8101});
        item({.id = 80121, .flid = 8012, .swzbid = 8102});
        item({.id = 80211, .flid = 8021, .swzbid = 8103});
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { login = std::make_unique<Login>(); }
    void cleanup()
    {
        const QString problems = closeWorkbench(form, login);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void openerIdsChooseTabAndCategory_data()
    {
        QTest::addColumn<int>("swzbFlid");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("category");
        QTest::newRow("none") << 0 << 8001 << "8011";
        QTest::newRow("category under the second tab") << 8021 << 8002 << "8021";
        QTest::newRow("second category of the first tab") << 8012 << 8001 << "8012";
        QTest::newRow("a tab row opens its first category") << 8002 << 8002 << "8021";
        QTest::newRow("other standard is not listed") << 8013 << 8001 << "8011";
        QTest::newRow("other year is not listed") << 8014 << 8001 << "8011";
        QTest::newRow("hidden row is not listed") << 8015 << 8001 << "8011";
    }
    void openerIdsChooseTabAndCategory()
    {
        QFETCH(int, swzbFlid);
        QFETCH(int, tab);
        QFETCH(QString, category);
        tabbedGroup();
        open(800, swzbFlid);
        QCOMPARE(form->currentTab(), tab);
        QCOMPARE(form->currentCategory(), category);
        QCOMPARE(form->markedTabSlot(), form->tabSlotOf(tab));
        QCOMPARE(form->LBt->text(), QStringLiteral("标题") + category);
        QCOMPARE(form->windowTitle(), QStringLiteral("分页测试"));
        QCOMPARE(form->LCaption->text(), QStringLiteral("分页测试"));
        QVERIFY(form->isReady());
    }

    void tabSlotsCarryTheTabRows()
    {
        tabbedGroup();
        open(800);
        QVERIFY(!form->PLDl->isHidden());
        QCOMPARE(form->LKjkm[0]->text(), QStringLiteral("收入"));
        QCOMPARE(form->LKjkm[1]->text(), QStringLiteral("扣除"));
        QVERIFY(form->LKjkm[2]->isHidden());
        QCOMPARE(form->listedCategories(), (QVector<int>{8011, 8012}));
        form->LKjkmClick(1);
        QCOMPARE(form->currentTab(), 8002);
        QCOMPARE(form->listedCategories(), (QVector<int>{8021}));
        QCOMPARE(form->currentCategory(), QStringLiteral("8021"));
        QCOMPARE(form->markedTabSlot(), 1);
    }

    // A tab with nothing for the firm's accounting standard is not offered:
    // the third tab's only category belongs to the other standard.
    void aTabWithNothingForTheFirmIsLeftOut()
    {
        tabbedGroup();
        tab(8003, 800, 3, QStringLiteral("权益"));
        category({.id = 8031, .group = 800, .parent = 8003, .xh = 1, .sykjzd = 2});
        open(800);
        QCOMPARE(form->LKjkm[0]->text(), QStringLiteral("收入"));
        QCOMPARE(form->LKjkm[1]->text(), QStringLiteral("扣除"));
        QVERIFY(form->LKjkm[2]->isHidden());
        QCOMPARE(form->tabSlotOf(8003), -1);
    }

    void aGroupWithoutTabsListsItsCategories()
    {
        open(1008);
        QVERIFY(form->PLDl->isHidden());
        QCOMPARE(form->listedCategories(), (QVector<int>{1081, 1082, 1083}));
        QVERIFY(!form->PLeft->isHidden());
        QVERIFY(!form->PRTLeft->isHidden());
        QCOMPARE(form->currentCategory(), QStringLiteral("1081"));
        QCOMPARE(form->windowTitle(), QStringLiteral("广告费和业务宣传费跨年度纳税调整表"));
    }

    void aSingleCategoryTakesTheWholeWidth()
    {
        group(810, QStringLiteral("单页"));
        category({.id = 8101, .group = 810});
        open(810);
        QVERIFY(form->PLeft->isHidden());
        QVERIFY(form->PRTLeft->isHidden());
        QCOMPARE(form->currentCategory(), QStringLiteral("8101"));
    }

    void aClickOnTheListBuildsThatPageOnce()
    {
        open(1008);
        auto builds = [this] { return form->trace().count(QStringLiteral("LeftChangeInitRight")); };
        int before = builds();
        QTest::mouseClick(form->DG->viewport(), Qt::LeftButton, {}, form->DG->visualItemRect(form->DG->item(1)).center());
        QCOMPARE(form->currentCategory(), QStringLiteral("1082"));
        QCOMPARE(form->CdsSwzb->rows().constFirst().swzbid, 3027);
        QCOMPARE(builds() - before, 1);
        QCOMPARE(form->trace().constLast(), QStringLiteral("LeftChangeInitRightend"));
        // A click on the row already shown builds its page again.
        before = builds();
        QTest::mouseClick(form->DG->viewport(), Qt::LeftButton, {}, form->DG->visualItemRect(form->DG->item(1)).center());
        QCOMPARE(builds() - before, 1);
        QCOMPARE(form->trace().constLast(), QStringLiteral("dgclickend"));
    }

    void autorun2LocatesOnlyListedCategories()
    {
        tabbedGroup();
        open(800);
        form->AUTORUN2(QStringLiteral("8012"));
        QCOMPARE(form->currentCategory(), QStringLiteral("8012"));
        // Listed under another tab: nothing happens.
        form->AUTORUN2(QStringLiteral("8021"));
        QCOMPARE(form->currentCategory(), QStringLiteral("8012"));
        QCOMPARE(form->currentTab(), 8001);
        form->AUTORUN2(QStringLiteral("not a number"));
        QCOMPARE(form->currentCategory(), QStringLiteral("8012"));
    }

    void autorun1WritesTheInstructionsBox()
    {
        open(1008);
        form->AUTORUN1(QStringLiteral("本页说明"));
        QCOMPARE(form->MTs->toPlainText(), QStringLiteral("本页说明"));
        QCOMPARE(form->MTs->document()->begin().blockFormat().lineHeight(), 150.0);
    }

    void hostedPageIsReusedAndShownAgain()
    {
        group(820, QStringLiteral("附表"));
        category({.id = 8201, .group = 820, .xh = 1, .jmlx = 3, .bplName = QStringLiteral("SettleProbePages.bpl"),
                  .formName = QStringLiteral("TFrmHostedProbe"), .isParam = 1, .paramValue = QStringLiteral("FB9")});
        category({.id = 8202, .group = 820, .xh = 2});
        open(820, 8201);
        QCOMPARE(form->PRight->currentWidget(), form->PRDabiao);
        QCOMPARE(form->hostedForms().size(), 1);
        TFrm_Sds_Base *hosted = form->hostedForms().constFirst();
        QCOMPARE(hosted->parentWidget(), form->PRDabiao);
        QVERIFY(hosted->isVisible());
        QCOMPARE(hosted->is_ParamStr, QStringLiteral("FB9"));
        QCOMPARE(hosted->property("shown").toInt(), 1);
        QCOMPARE(hosted->property("paramAtShow").toString(), QStringLiteral("FB9"));
        // The hosted form's field help reaches the workbench by its name.
        QCOMPARE(form->MTs->toPlainText(), QStringLiteral("参数：FB9"));

        form->DG->setCurrentRow(1);
        QCOMPARE(form->PRight->currentWidget(), form->PRGrid);
        QVERIFY(!hosted->isVisible());
        form->DG->setCurrentRow(0);
        QCOMPARE(form->hostedForms().size(), 1);
        QCOMPARE(form->hostedForms().constFirst(), hosted);
        QCOMPARE(hosted->property("shown").toInt(), 2);
        QVERIFY(hosted->isVisible());
        // A click on the page's own row runs its show handler again, with no sender.
        form->DGClick();
        QCOMPARE(hosted->property("shown").toInt(), 3);
        QVERIFY(hosted->property("lastSenderNull").toBool());
        QCOMPARE(form->currentCategory(), QStringLiteral("8201"));
    }

    void aMissingPackageShowsTheLoaderMessage()
    {
        group(830, QStringLiteral("缺包"));
        category({.id = 8301, .group = 830, .xh = 1, .jmlx = 5, .bplName = QStringLiteral("NoSuchPackage.bpl"),
                  .formName = QStringLiteral("TFrmNothing")});
        category({.id = 8302, .group = 830, .xh = 2});
        login->sb->boxes.expect(QStringLiteral("装载NoSuchPackage.bpl失败!"));
        open(830);
        QCOMPARE(form->PRight->currentWidget(), form->PRDabiao);
        QVERIFY(form->hostedForms().isEmpty());
        // The rest of the workbench goes on.
        form->DG->setCurrentRow(1);
        QCOMPARE(form->currentCategory(), QStringLiteral("8302"));
    }

    void anUnknownPageKindShowsAnEmptyPage()
    {
        group(840, QStringLiteral("未知"));
        category({.id = 8401, .group = 840, .xh = 1});
        category({.id = 8402, .group = 840, .xh = 2, .jmlx = 42});
        indicator(8501);
        item({.id = 84011, .flid = 8401, .swzbid = 8501});
        open(840);
        QCOMPARE(form->CdsSwzb->rowCount(), 1);
        form->DG->setCurrentRow(1);
        QCOMPARE(form->LBt->text(), QStringLiteral("标题8402"));
        QCOMPARE(form->PRight->currentWidget(), form->PREmpty);
        // The previous page's rows cannot be edited under the new title.
        QCOMPARE(form->CdsSwzb->rowCount(), 0);
        QVERIFY(form->enterOrder().isEmpty());
    }

    void lowerPanelFollowsTheCategory()
    {
        group(850, QStringLiteral("说明面板"));
        category({.id = 8501, .group = 850, .xh = 1, .isTbsm = 1, .xssm = 1, .sm = QStringLiteral("类别说明")});
        category({.id = 8502, .group = 850, .xh = 2});
        category({.id = 8503, .group = 850, .xh = 3, .isCwqs = 1});
        open(850);
        QVERIFY(!form->PRSm->isHidden());
        QVERIFY(form->PSm1->isHidden());   // the firm has no balance rows
        QVERIFY(!form->PSm2->isHidden());
        QCOMPARE(form->MTs->toPlainText(), QStringLiteral("类别说明"));
        QCOMPARE(form->LDis1->text(), QStringLiteral("显示填写说明(F7)"));
        // F7 collapses and expands.
        form->ToggleLowerPanel();
        QVERIFY(form->PRSm->isHidden());
        QVERIFY(!form->PSmCz->isHidden());
        // A category without a lower panel clears the collapsed state.
        form->DG->setCurrentRow(1);
        QVERIFY(form->PRSm->isHidden());
        QVERIFY(form->PSmCz->isHidden());
        // Fetch offered but no balances: the panel shows with neither tab.
        form->DG->setCurrentRow(2);
        QVERIFY(!form->PRSm->isHidden());
        QVERIFY(form->PSm1->isHidden());
        QVERIFY(form->PSm2->isHidden());
        form->DG->setCurrentRow(0);
        QVERIFY(!form->PRSm->isHidden());
        form->ToggleLowerPanel();
        form->ToggleLowerPanel();
        QVERIFY(!form->PRSm->isHidden());
        QVERIFY(form->PSmCz->isHidden());
    }

    void traceIsWrittenToTheLogFolder()
    {
        open(1008);
        QVERIFY(form->CdsSwzb->setData(form->CdsSwzb->index(form->CdsSwzb->rowOfId(10801), settle::ColZzje),
                                       QStringLiteral("1000")));
        const QString path = TFrmZovoMain::traceFile();
        // The user's own folder: the program folder may be read-only or shared.
        QVERIFY(path.startsWith(login->sb->userDir() + QLatin1Char('/')));
        QFile::remove(path);
        form->Image20Click();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("Memo1"));
        QVERIFY(lines.contains(QStringLiteral("aa:1081")));
        QVERIFY(lines.contains(QStringLiteral("当前域：ZZJE")));
        QVERIFY(lines.contains(QStringLiteral("当前域值：1000")));
        QVERIFY(lines.contains(QStringLiteral("1000-0")));
        QVERIFY(lines.contains(QStringLiteral("id:1003")));
        QVERIFY(form->trace().isEmpty());
        f.close();
        // An empty trace writes no file.
        QFile::remove(path);
        form->Image20Click();
        QVERIFY(!QFile::exists(path));
    }

    void savePromptOfAnOpenSsxxFormRunsBeforeThePageChanges()
    {
        open(1008);
        auto *ssxx = new TFrm_Sds_Base();
        ssxx->setObjectName(QStringLiteral("Frm_SdsSsxx"));
        AddAppComponent(ssxx);
        ssxx->ib_Modified = true;
        login->sb->boxes.expect(QStringLiteral("没有保存,是否保存?"), 2);
        form->DG->setCurrentRow(1);
        QVERIFY(!ssxx->ib_Modified);
        delete ssxx;
    }
};

QTEST_MAIN(TestWorkbench)
#include "tst_workbench.moc"
