// The tax-service browser and its detail window over a year database built
// from the catalogue: the tree in its three modes, the law lists, the pages,
// the search, printing and the portal modes.

#include "corekit.h"
#include "frm_ssfwmx.h"
#include "frm_ssfwpopu.h"
#include "pageclicks.h"
#include "servicefixture.h"
#include "servicepage.h"
#include "testkit.h"
#include "wholefile.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextBrowser>
#include <QTreeView>
#include <QtTest>

using taxservice::shared;

namespace {

// Ids of the tree's rows under a parent (0: the roots), in the tree's order.
QList<int> childIds(const QStandardItemModel *model, const QModelIndex &parent = QModelIndex())
{
    QList<int> ids;
    for (int r = 0; r < model->rowCount(parent); ++r)
        ids << model->index(r, 0, parent).data(Qt::UserRole + 1).toInt();
    return ids;
}

QModelIndex findNode(const QStandardItemModel *model, int id)
{
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::UserRole + 1, id, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    return hits.value(0);
}

QList<int> gridIds(const TFrm_SsfwPopu *form)
{
    QList<int> ids;
    for (int r = 0; r < form->gridModel->rowCount(); ++r)
        ids << form->gridModel->index(r, 0).data(Qt::UserRole + 1).toInt();
    return ids;
}

} // namespace

class TestServicePopup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    TFrm_SsfwPopu *form = nullptr;
    QStringList childRuns;   // "<class> <caption>" of each detail window run

    sqlsrv::SqlConnection &db() { return *core::DMSds->Conn; }
    void exec(const QString &sql, const QVariantList &params = {}) { db().exec(sql, params); }

    // Opens the browser as its callers do (not modal, so the test goes on).
    TFrm_SsfwPopu *open(int node, int mode)
    {
        form = core::newForm<TFrm_SsfwPopu>();
        form->ii_ParamId = node;
        form->ii_Mode = mode;
        form->runChild = [this](core::TFrm_Sds_Base *child) {
            child->show();
            childRuns << QStringLiteral("%1 %2").arg(QString::fromLatin1(child->metaObject()->className()),
                                                     child->windowTitle());
            child->reject();
            return 0;
        };
        form->show();
        return form;
    }
    void clickNode(int id)
    {
        const QModelIndex at = findNode(form->treeModel, id);
        QVERIFY2(at.isValid(), qPrintable(QString::number(id)));
        form->dxDBTree->setCurrentIndex(at);
        form->dxDBTreeClick();
    }
    QString page() const { return form->WebBrowser1->toPlainText(); }
    // A line of note 1007 naming another note, a name that is no item, and
    // two laws (国务院令第512号 is the number of 3002 and 3008).
    void addCrossReferences()
    {
        exec(QStringLiteral("insert into ZOVO_SSFWMX(id, xh, nr) values (1007, 3, ?)"),
             {QStringLiteral("高新技术企业见\"高新技术企业\"，其他见\"没有这一条\"。依据：《关于执行企业所得税优惠政策若干问题的通知》"
                             "（财税〔2009〕69号）；《中华人民共和国企业所得税法实施条例》（国务院令第512号）。\r")});
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
    }
    void cleanupTestCase()
    {
        core::shutdownDataModule();
        sb.reset();
    }
    void init()
    {
        childRuns.clear();
        shared() = taxservice::SharedState();
        sb->boxes.clear();
        sb->launches.launches.clear();
        db().beginTrans();
        servicefixture::load(db());
    }
    void cleanup()
    {
        if (form)
            core::freeForm(form);
        form = nullptr;
        db().rollbackTrans();
        QFile::remove(sb->programDir() + QStringLiteral("/url.ini"));
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void categoryViewOfTheLaws()
    {
        open(31, 1);
        QCOMPARE(form->windowTitle(), QStringLiteral("涉税服务"));
        QCOMPARE(childIds(form->treeModel), (QList<int>{29, 30, 31}));
        // Law categories only; laws are listed in the grid.
        QCOMPARE(childIds(form->treeModel, findNode(form->treeModel, 31)), (QList<int>{32, 33, 61, 62, 63}));
        QCOMPARE(form->currentNode(), 31);
        QCOMPARE(form->cxPage->currentIndex(), 0);
        QCOMPARE(gridIds(form), (QList<int>{3006, 3007, 3005, 3004, 3003, 3002, 3008, 3001}));
        QCOMPARE(form->DBGrid->currentIndex().row(), 0);
        QCOMPARE(form->Panel3->text(), QString());
        QCOMPARE(form->gridModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("法规名称"));
        QCOMPARE(form->gridModel->index(4, 1).data().toString(), QStringLiteral("国税发〔2008〕101号"));
        QCOMPARE(form->cxCom_Lx->count(), 4);
        QCOMPARE(form->cxCom_Lx->currentText(), QStringLiteral("全部"));
        QCOMPARE(form->dxDBTreeGetImageIndex(findNode(form->treeModel, 31)), 0);
        QCOMPARE(form->dxDBTreeGetImageIndex(findNode(form->treeModel, 61)), 1);
    }

    void nationalAndLocalLawLists_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QList<int>>("laws");
        QTest::newRow("国税法规") << 32 << QList<int>{3006, 3007, 3005, 3004, 3003, 3002, 3008, 3001};
        QTest::newRow("地税法规") << 33 << QList<int>{3006, 3007, 3005, 3002, 3008, 3001};
        QTest::newRow("a category") << 62 << QList<int>{3004, 3003};
    }
    void nationalAndLocalLawLists()
    {
        QFETCH(int, node);
        QFETCH(QList<int>, laws);
        open(31, 1);
        clickNode(node);
        QCOMPARE(form->cxPage->currentIndex(), 0);
        QCOMPARE(gridIds(form), laws);
    }

    void lawYearView_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QList<int>>("laws");
        QTest::newRow("2009") << 2009 << QList<int>{3006, 3007, 3005, 3004};
        QTest::newRow("2007: one row per document number") << 2007 << QList<int>{3002, 3001};
    }
    void lawYearView()
    {
        QFETCH(int, year);
        QFETCH(QList<int>, laws);
        open(year, 2);
        QCOMPARE(childIds(form->treeModel), (QList<int>{29, 30, 31}));
        QCOMPARE(childIds(form->treeModel, findNode(form->treeModel, 31)), (QList<int>{2007, 2008, 2009}));
        QCOMPARE(form->currentNode(), year);
        QCOMPARE(form->cxPage->currentIndex(), 0);
        QCOMPARE(gridIds(form), laws);
        // The node 税收法规 lists the laws of all three years.
        clickNode(31);
        QCOMPARE(gridIds(form), (QList<int>{3006, 3007, 3005, 3004, 3003, 3002, 3001}));
    }

    void anyOtherModeIsTheLawYearView()
    {
        open(2008, 7);
        QCOMPARE(form->ii_Mode, 2);
        QCOMPARE(gridIds(form), (QList<int>{3003}));
    }

    void practiceNotesShowPagesAndTheNote()
    {
        open(29, 1);
        QCOMPARE(form->cxPage->currentIndex(), 1);
        QVERIFY(page().contains(QStringLiteral("左边的目录")));   // the welcome page
        QVERIFY(form->pageAddress().endsWith(QStringLiteral("Template/welcome.htm")));
        QCOMPARE(form->Panel3->text(), taxservice::kReferenceNote);
        clickNode(41);
        clickNode(1005);
        QVERIFY(page().contains(QStringLiteral("固定资产计算折旧的最低年限")));
        QVERIFY(page().contains(QStringLiteral("电子设备 3年")));
        QCOMPARE(form->pageAddress(), QString());
        QCOMPARE(shared().current.kind, QStringLiteral("SW"));
        // A category of the practice notes: the welcome page again.
        clickNode(42);
        QVERIFY(page().contains(QStringLiteral("左边的目录")));
    }

    void contentIsShownAsText()
    {
        exec(QStringLiteral("insert into ZOVO_SSFWMX(id, xh, nr) values (1003, 9, '<b>a & b</b> <script>x</script>')"));
        open(29, 1);
        clickNode(1003);
        QVERIFY(page().contains(QStringLiteral("<b>a & b</b> <script>x</script>")));
    }

    // On a page, 见"<name>" of an item selects it in the tree and shows it;
    // a citation opens its law in the detail window, the browser staying on
    // its page; a name that is no item stays text.
    void linksOnAPage()
    {
        addCrossReferences();
        open(29, 1);
        QVERIFY(pageclicks::clickTreeNode(form, 1007));
        QCOMPARE(form->currentNode(), 1007);
        QVERIFY(page().contains(QStringLiteral("其他见\"没有这一条\"。")));
        QVERIFY(pageclicks::linkOf(form->WebBrowser1, QStringLiteral("没有这一条")).isEmpty());
        QCOMPARE(pageclicks::linkOf(form->WebBrowser1, QStringLiteral("《中华人民共和国企业所得税法实施条例》（国务院令第512号）")),
                 QStringLiteral("ssfw:3002"));   // the first row of the number

        QVERIFY(pageclicks::clickLink(form->WebBrowser1, QStringLiteral("高新技术企业")));
        QCOMPARE(form->currentNode(), 1008);
        QVERIFY(page().contains(QStringLiteral("高新技术企业的优惠税率")));
        QVERIFY(page().contains(QStringLiteral("减免的税额填在附表五")));
        QCOMPARE(form->Panel3->text(), taxservice::kReferenceNote);

        QVERIFY(pageclicks::clickTreeNode(form, 1007));
        QVERIFY(pageclicks::clickLink(form->WebBrowser1,
                                      QStringLiteral("《关于执行企业所得税优惠政策若干问题的通知》（财税〔2009〕69号）")));
        QCOMPARE(childRuns, QStringList{QStringLiteral("TFrm_SsfwMx 关于执行企业所得税优惠政策若干问题的通知")});
        QCOMPARE(form->currentNode(), 1007);
        QVERIFY(page().contains(QStringLiteral("小型微利企业的条件和税率")));
        QVERIFY(sb->launches.launches.isEmpty());
    }

    // A search's list need not hold the item a link names: its page is shown
    // and the list stays.
    void aLinkOutOfTheSearchListShowsItsPage()
    {
        addCrossReferences();
        open(29, 1);
        form->cxText->setText(QStringLiteral("条件的小型微利企业"));
        form->Label3Click();
        QCOMPARE(childIds(form->treeModel), QList<int>{1007});
        QVERIFY(pageclicks::clickLink(form->WebBrowser1, QStringLiteral("高新技术企业")));
        QCOMPARE(childIds(form->treeModel), QList<int>{1007});
        QCOMPARE(form->cxPage->currentIndex(), 1);
        QVERIFY(page().contains(QStringLiteral("高新技术企业的优惠税率")));
        QCOMPARE(form->Panel3->text(), taxservice::kReferenceNote);
    }

    // In the detail window a link shows the item it names in the same window.
    void linksInTheDetailWindow_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("text");
        QTest::newRow("a note") << "高新技术企业" << "高新技术企业的优惠税率" << taxservice::kReferenceNote << "减免的税额填在附表五";
        QTest::newRow("a law") << "《关于执行企业所得税优惠政策若干问题的通知》（财税〔2009〕69号）"
                               << "关于执行企业所得税优惠政策若干问题的通知" << "" << "财税〔2009〕69号";
    }
    void linksInTheDetailWindow()
    {
        QFETCH(QString, words);
        QFETCH(QString, caption);
        QFETCH(QString, note);
        QFETCH(QString, text);
        addCrossReferences();
        auto *mx = core::newForm<TFrm_SsfwMx>();
        mx->ii_ParamId = 1007;
        mx->show();
        QCOMPARE(mx->windowTitle(), QStringLiteral("小型微利企业的条件和税率"));
        QVERIFY(pageclicks::clickLink(mx->WebBrowser1, words));
        QCOMPARE(mx->windowTitle(), caption);
        QCOMPARE(mx->Panel2->text(), note);
        QVERIFY(mx->WebBrowser1->toPlainText().contains(text));
        QVERIFY(!mx->WebBrowser1->toPlainText().contains(QStringLiteral("小型微利企业的条件和税率")));
        QVERIFY(sb->launches.launches.isEmpty());   // nothing went to the system browser
        core::freeForm(mx);
    }

    void secondItemWithoutLinesHasEmptyContent()
    {
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, xh, IsMx, lx, BT) values (9901, 51, '空', 9, 1, 2, '空的问答')"));
        open(30, 1);
        clickNode(2101);
        QVERIFY(page().contains(QStringLiteral("无论盈利或者亏损")));
        clickNode(9901);
        QVERIFY(page().contains(QStringLiteral("空的问答")));
        QVERIFY(!page().contains(QStringLiteral("无论盈利或者亏损")));
    }

    void missingNodeInTheCategoryView()
    {
        sb->boxes.expect(QStringLiteral("参数错误"));
        open(9999, 1);
        QCOMPARE(form->cxPage->currentIndex(), 1);
        QCOMPARE(form->currentNode(), 29);   // the tree stays on its first row
    }

    void search_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("category");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("in a title") << "业务招待费" << 0 << QList<int>{1003, 3008};
        QTest::newRow("in the content") << "最低年限" << 0 << QList<int>{1005};
        QTest::newRow("document number") << "国税发〔2008〕" << 0 << QList<int>{3003};
        QTest::newRow("issuing body, laws only") << "国务院" << 3 << QList<int>{3002, 3008};
        QTest::newRow("answers only") << "扣除" << 2 << QList<int>{2103};
        QTest::newRow("blanks around") << "  亏损企业  " << 0 << QList<int>{2101};
        QTest::newRow("a single quote") << "O'Neil" << 0 << QList<int>{3003};
        QTest::newRow("Latin letters in either case") << "o'NEIL" << 0 << QList<int>{3003};
        QTest::newRow("percent is a character") << "15%" << 0 << QList<int>{1004, 1008};
        // Alone, each of LIKE's own characters finds only the items that hold
        // it: the eight of the fixture with a "%" in their lines and the
        // answer 9902 ("c\%d"); the answer 9901 with "_"; 9902 with the
        // backslash (both answers are added below). Ordered by kind, then id.
        QTest::newRow("percent alone")
            << "%" << 0 << QList<int>{1003, 1004, 1007, 1008, 2103, 9902, 3001, 3006, 3007};
        QTest::newRow("underscore alone") << "_" << 0 << QList<int>{9901};
        QTest::newRow("backslash alone") << "\\" << 0 << QList<int>{9902};
        QTest::newRow("backslash and percent") << "\\%" << 0 << QList<int>{9902};
    }
    void search()
    {
        QFETCH(QString, keyword);
        QFETCH(int, category);
        QFETCH(QList<int>, found);
        exec(QStringLiteral("update ZOVO_SSFW set BT = BT || ' O''Neil' where id = 3003"));
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, xh, IsMx, lx, BT) values "
                            "(9901, 51, '下划线', 9, 1, 2, '下划线'), (9902, 51, '反斜杠', 10, 1, 2, '反斜杠')"));
        exec(QStringLiteral("insert into ZOVO_SSFWMX(id, xh, nr) values (9901, 1, 'a_b'), (9902, 1, 'c\\%d')"));
        open(29, 1);
        form->cxText->setText(keyword);
        form->cxCom_Lx->setCurrentIndex(category);
        form->Label3Click();
        QCOMPARE(shared().clickMode, 2);
        QCOMPARE(childIds(form->treeModel), found);
        QCOMPARE(form->currentNode(), found.first());
        QCOMPARE(form->cxPage->currentIndex(), 1);   // a law result shows its page too
        QVERIFY(page().contains(taxservice::readItem(db(), found.first()).title));
    }

    void searchWithoutResultKeepsTheTree_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("nothing like it") << "没有这样的词";
        QTest::newRow("single quote") << "a'b";
        QTest::newRow("percent is no wildcard") << "所得%条例";
        QTest::newRow("underscore is no wildcard") << "税_法";
        QTest::newRow("backslash") << "\\";
    }
    void searchWithoutResultKeepsTheTree()
    {
        QFETCH(QString, keyword);
        open(30, 1);
        clickNode(2102);
        const QList<int> before = childIds(form->treeModel);
        sb->boxes.expect(QStringLiteral("没有找到符合查询条件的记录!"));
        form->cxText->setText(keyword);
        form->Label3Click();
        QCOMPARE(shared().clickMode, 1);
        QCOMPARE(childIds(form->treeModel), before);
        QCOMPARE(form->currentNode(), 2102);
        QVERIFY(page().contains(QStringLiteral("五个月内")));
    }

    void emptySearchGoesBackToTheTree()
    {
        open(30, 1);
        form->cxText->setText(QStringLiteral("扣除"));
        form->cxCom_Lx->setCurrentIndex(2);
        form->Label3Click();
        QCOMPARE(childIds(form->treeModel), (QList<int>{2103}));
        form->cxText->setText(QStringLiteral("   "));
        form->Label3Click();
        QCOMPARE(childIds(form->treeModel), (QList<int>{29, 30, 31}));
        QCOMPARE(form->currentNode(), 30);
        QCOMPARE(shared().clickMode, 1);
        QCOMPARE(form->cxCom_Lx->currentIndex(), 0);
    }

    void enterInTheKeywordSearches()
    {
        open(29, 1);
        form->cxText->setText(QStringLiteral("高新技术"));
        QTest::keyClick(form->cxText, Qt::Key_Return);
        QCOMPARE(childIds(form->treeModel), (QList<int>{1008}));
        QVERIFY(form->isVisible());   // Enter did not close the window
    }

    void busyTreeClickDoesNothing()
    {
        open(29, 1);
        clickNode(1003);
        const QString before = page();
        shared().busy = true;
        clickNode(1004);
        QCOMPARE(page(), before);
        shared().busy = false;
    }

    void gridDoubleClickAndPrintOpenTheDetailWindow()
    {
        open(61, 1);
        QCOMPARE(gridIds(form), (QList<int>{3002, 3001}));
        form->DBGridDblClick();
        form->L_PrintClick();   // on the grid page printing opens the detail too
        QCOMPARE(childRuns, (QStringList{QStringLiteral("TFrm_SsfwMx 中华人民共和国企业所得税法实施条例"),
                                         QStringLiteral("TFrm_SsfwMx 中华人民共和国企业所得税法实施条例")}));
        QCOMPARE(shared().presetItem, 0);   // closing the detail clears it
    }

    void printsThePageWithHeaderAndFooter()
    {
        open(29, 1);
        clickNode(41);
        clickNode(1001);
        const QString pdf = sb->root() + QStringLiteral("/page.pdf");
        form->printer()->setOutputFormat(QPrinter::PdfFormat);
        form->printer()->setOutputFileName(pdf);
        sb->fileDialogs.answerPrint(false);
        form->L_PrintClick();
        QVERIFY(!QFile::exists(pdf));
        sb->fileDialogs.answerPrint(true);
        form->L_PrintClick();
        QVERIFY(QFileInfo(pdf).size() > 1000);
    }

    // On a full disk the print of a page says so in Chinese, naming the file,
    // and leaves no cut or empty PDF: the earlier print of that name stays as
    // it was.
    void printOnAFullDisk()
    {
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty()) {
            // The child loads its own fixture; on a server the year database
            // is lent to it whole, so this run's transaction ends first.
            db().rollbackTrans();
            testkit::runOnSmallDisk(2048);
            db().beginTrans();   // for cleanup's rollback
            return;
        }
        auto *mx = core::newForm<TFrm_SsfwMx>();
        mx->ii_ParamId = 1007;
        mx->show();
        const QString pdf = disk + QStringLiteral("/小型微利企业.pdf");
        sb->fileDialogs.answerPrintToPdf(pdf);
        mx->L_PrintClick();
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray earlier = printed.readAll();
        printed.close();
        QVERIFY(earlier.startsWith("%PDF") && earlier.trimmed().endsWith("%%EOF"));

        QVERIFY(testkit::fillDisk(disk));
        sb->fileDialogs.answerPrintToPdf(pdf);
        sb->boxes.expect(QStringLiteral("打印失败：") + desk::diskFullText(pdf));
        mx->L_PrintClick();
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(sb->boxes.texts().last().contains(QStringLiteral("原有的同名文件保持不变，它不是这次的结果")));
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QCOMPARE(printed.readAll(), earlier);
        QStringList left = QDir(disk).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("filler"), QStringLiteral("小型微利企业.pdf")}));
        core::freeForm(mx);
    }

    void pageCountOfALongPage()
    {
        QStringList lines;
        for (int i = 0; i < 400; ++i)
            lines << QStringLiteral("第%1行").arg(i);
        QTextDocument doc;
        doc.setHtml(lines.join(QStringLiteral("<br>")));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(sb->root() + QStringLiteral("/long.pdf"));
        QString error;
        QVERIFY(taxservice::printDocument(doc, printer, QStringLiteral("t"), QString(), &error) > 3);
        QCOMPARE(error, QString());
    }

    void askLinkOpensTheDetailInAskMode()
    {
        open(30, 1);
        QVERIFY(form->Label2->isHidden());
        form->Label2Click();
        QCOMPARE(childRuns, QStringList{QStringLiteral("TFrm_SsfwMx 我要提问")});
        QCOMPARE(shared().askFlag, false);
        QCOMPARE(sb->launches.launches.size(), 1);
    }

    // ------------------------------------------------------------ detail window

    void detailShowsAnItem_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("text");
        QTest::newRow("law") << 3003 << "关于印发《中华人民共和国企业所得税年度纳税申报表》的通知" << ""
                             << "国税发〔2008〕101号";
        QTest::newRow("answer") << 2102 << "年度申报的期限是什么时候？" << taxservice::kReferenceNote << "五个月内";
        // The detail renders any node it is given, content or not.
        QTest::newRow("a category") << 42 << "常见纳税调整" << taxservice::kReferenceNote << "常见纳税调整";
    }
    void detailShowsAnItem()
    {
        QFETCH(int, item);
        QFETCH(QString, caption);
        QFETCH(QString, note);
        QFETCH(QString, text);
        auto *mx = core::newForm<TFrm_SsfwMx>();
        mx->ii_ParamId = item;
        mx->ii_Mode = 1;
        mx->show();
        QCOMPARE(mx->windowTitle(), caption);
        QCOMPARE(mx->Panel2->text(), note);
        QVERIFY(mx->WebBrowser1->toPlainText().contains(text));
        QVERIFY(!mx->Image32->isHidden());
        QVERIFY(!mx->Panel_print->isHidden());
        QVERIFY(sb->launches.launches.isEmpty());
        core::freeForm(mx);
    }

    void detailWithoutTitleIsCalledView()
    {
        exec(QStringLiteral("insert into ZOVO_SSFW(id, parentid, MC, lx, IsMx, BT) values (9901, 51, 'x', 2, 1, '')"));
        auto *mx = core::newForm<TFrm_SsfwMx>();
        mx->ii_ParamId = 9901;
        mx->show();
        QCOMPARE(mx->windowTitle(), QStringLiteral("查看"));
        core::freeForm(mx);
    }

    void portalModes_data()
    {
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("paramStr");
        QTest::addColumn<bool>("askFlag");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("banner");
        auto address = [](const char *flag) {
            return QStringLiteral("https://ssfw.tallyra.cn/go.asp?nsrsbh=440300A1B&flag=") + QLatin1String(flag)
                   + QStringLiteral("&nsrmc=%E7%94%B2%26%E4%B9%99");
        };
        QTest::newRow("ask") << -100 << "" << false << "我要提问" << address("1") << true;
        QTest::newRow("ask flag") << 0 << "" << true << "我要提问" << address("1") << true;
        QTest::newRow("tutoring") << 0 << "FWZX" << false << "网上辅导中心" << address("2") << false;
    }
    void portalModes()
    {
        QFETCH(int, param);
        QFETCH(QString, paramStr);
        QFETCH(bool, askFlag);
        QFETCH(QString, caption);
        QFETCH(QString, url);
        QFETCH(bool, banner);
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC) values (77, '440300A1B', '甲&乙')"));
        core::GVs_NsrID = 77;
        shared().askFlag = askFlag;
        auto *mx = core::newForm<TFrm_SsfwMx>();
        mx->ii_ParamId = param;
        mx->is_ParamStr = paramStr;
        mx->show();
        QCOMPARE(mx->windowTitle(), caption);
        QCOMPARE(mx->size(), QSize(820, 600));
        QCOMPARE(sb->launches.launches.size(), 1);
        QCOMPARE(sb->launches.launches.first().kind, QStringLiteral("url"));
        QCOMPARE(QUrl(sb->launches.launches.first().target).toString(QUrl::FullyEncoded), url);
        QCOMPARE(mx->portalOpened(), url);
        for (QFrame *line : {mx->Image32, mx->Image33, mx->Image34, mx->Image35})
            QVERIFY(line->isHidden());
        QCOMPARE(!mx->PTop->isHidden(), banner);
        QCOMPARE(!mx->Panel_print->isHidden(), banner);
        if (!banner)
            QCOMPARE(mx->Label_Bt->text(), QStringLiteral("网上辅导"));
        mx->reject();
        QCOMPARE(shared().askFlag, false);
        core::freeForm(mx);
        core::GVs_NsrID = 0;
    }

    void portalWithoutFirmGetsEmptyValues()
    {
        core::GVs_NsrID = 4242;
        auto *mx = core::newForm<TFrm_SsfwMx>();
        mx->ii_ParamId = -100;
        mx->show();
        QCOMPARE(QUrl(sb->launches.launches.value(0).target).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://ssfw.tallyra.cn/go.asp?nsrsbh=&flag=1&nsrmc="));
        core::freeForm(mx);
        core::GVs_NsrID = 0;
    }

    void portalSettingThatIsNoWebAddress()
    {
        sb->writeFile(QStringLiteral("program/url.ini"), "[xtzcurl]\nssfwgo=javascript:alert(1)\n");
        sb->boxes.expect(QStringLiteral("服务网站地址不是http或https地址：javascript:alert(1)"));
        auto *mx = core::newForm<TFrm_SsfwMx>();
        mx->ii_ParamId = -100;
        mx->show();
        QVERIFY(sb->launches.launches.isEmpty());
        QCOMPARE(mx->portalOpened(), QString());
        core::freeForm(mx);
    }

    void detailPrintsToPdf()
    {
        auto *mx = core::newForm<TFrm_SsfwMx>();
        mx->ii_ParamId = 1007;
        mx->show();
        const QString pdf = sb->root() + QStringLiteral("/detail.pdf");
        mx->printer()->setOutputFormat(QPrinter::PdfFormat);
        mx->printer()->setOutputFileName(pdf);
        sb->fileDialogs.answerPrint(true);
        mx->L_PrintClick();
        QVERIFY(QFileInfo(pdf).size() > 1000);
        core::freeForm(mx);
    }
};

QTEST_MAIN(TestServicePopup)
#include "tst_servicepopup.moc"
