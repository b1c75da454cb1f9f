// The tax-service board over a year database built from the catalogue: its
// links bound from ZOVO_SSFWMain, and the forms a click opens, loaded by name
// from the ServicePopup package as the program does.

#include "corekit.h"
#include "boardkit.h"
#include "frm_servicehallmain.h"
#include "testkit.h"

#include <QEnterEvent>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

class TestServiceHall : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    TFrmServiceHallMain *board = nullptr;
    QStringList runs;   // "<class> <ii_ParamId> <ii_Mode> <caption>"
    int gridRows = -1;

    sqlsrv::SqlConnection &db() { return *core::DMSds->Conn; }
    void exec(const QString &sql, const QVariantList &params = {}) { db().exec(sql, params); }
    HallLink *link(const QString &name) { return board->findChild<HallLink *>(name); }

    void openBoard()
    {
        board = core::newForm<TFrmServiceHallMain>();
        board->runChild = [this](core::TFrm_Sds_Base *form) {
            const int param = form->ii_ParamId;
            const int mode = form->ii_Mode;
            form->show();
            runs << QStringLiteral("%1 %2 %3 %4")
                        .arg(QString::fromLatin1(form->metaObject()->className()))
                        .arg(param)
                        .arg(mode)
                        .arg(form->windowTitle());
            if (auto *grid = form->findChild<QTableView *>(QStringLiteral("DBGrid")))
                gridRows = grid->model()->rowCount();
            form->reject();
            return 0;
        };
        board->show();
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
        core::unLoad_bpl(QStringLiteral("ServicePopup.bpl"));
        core::shutdownDataModule();
        sb.reset();
    }
    void init()
    {
        runs.clear();
        gridRows = -1;
        sb->boxes.clear();
        db().beginTrans();
    }
    void cleanup()
    {
        if (board)
            core::freeForm(board);
        board = nullptr;
        db().rollbackTrans();
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void boardTakesItsLinksFromTheCatalogue()
    {
        openBoard();
        QCOMPARE(board->windowTitle(), QStringLiteral("涉税服务"));
        QSqlQuery q = db().exec(QStringLiteral("select id, ConName, ConText from ZOVO_SSFWMain"));
        int rows = 0;
        while (q.next()) {
            HallLink *l = link(q.value(1).toString());
            QVERIFY2(l, qPrintable(q.value(1).toString()));   // every shipped row names a control
            QCOMPARE(l->Tag, q.value(0).toInt());
            QCOMPARE(l->text(), q.value(2).toString());
            ++rows;
        }
        QVERIFY(rows > 0);
        QCOMPARE(link(QStringLiteral("LFgT5"))->toolTip(), QStringLiteral("2009"));
        QCOMPARE(link(QStringLiteral("LFgT4"))->toolTip(), QStringLiteral("2008"));
        QCOMPARE(link(QStringLiteral("LL2"))->toolTip(), QString());
        QVERIFY(link(QStringLiteral("LWytw"))->isHidden());
        QVERIFY(link(QStringLiteral("LFgT2"))->isHidden());
        QVERIFY(link(QStringLiteral("LFgT3"))->isHidden());
        QVERIFY(link(QStringLiteral("LSw26")));
        QVERIFY(link(QStringLiteral("LFg7")));
    }

    void aCaptionIsShownAsWritten()
    {
        exec(QStringLiteral("update ZOVO_SSFWMain set ConText = '<b>主表</b> & 附表' where ConName = 'LSw1'"));
        openBoard();
        QCOMPARE(link(QStringLiteral("LSw1"))->textFormat(), Qt::PlainText);
        QCOMPARE(link(QStringLiteral("LSw1"))->text(), QStringLiteral("<b>主表</b> & 附表"));
    }

    void aRowNamingNoControlIsIgnored()
    {
        exec(QStringLiteral("insert into ZOVO_SSFWMain(id, ConName, ConText) values (29, 'LNowhere', 'x')"));
        openBoard();
        QCOMPARE(link(QStringLiteral("LL2"))->Tag, 29);
    }

    void clickOpensItsForm_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("run");
        QTest::addColumn<int>("grid");
        // The shipped law list (service/30-laws.txt), one document number a law:
        // of 2009 国税发〔2009〕79号, 国税函〔2009〕98号, 国税函〔2009〕3号,
        // 财税〔2009〕72号, 国税发〔2009〕88号, 财税〔2009〕27号, 财税〔2009〕29号,
        // 财税〔2009〕133号, 财税〔2009〕69号, 财税〔2009〕70号, 国税发〔2009〕87号,
        // 国税函〔2009〕203号, 国税发〔2009〕2号, 财税〔2009〕87号, 财税〔2009〕59号,
        // 国税发〔2009〕31号, 财税〔2009〕57号: 17; of 2008 国税发〔2008〕101号, 国税函〔2008〕44号,
        // 635号, 251号, 财税〔2008〕160号, 121号, 国税函〔2008〕828号,
        // 财税〔2008〕1号, 国税发〔2008〕116号, 财税〔2008〕48号, 财税〔2008〕21号,
        // 国税函〔2008〕1081号, 国税发〔2008〕28号, 国科发火〔2008〕172号,
        // 国税发〔2008〕114号, 财税〔2008〕151号: 16; all laws below 税收法规:
        // 3 laws and regulations + 8 on filing + 14 on deductions (with
        // 财税〔2009〕57号 and 国家税务总局公告2011年第25号) + 17 on reliefs (with
        // 财税〔2019〕13号) + 2 on related parties + 4 on income,
        // reorganisations and property developers = 48.
        QTest::newRow("2009 laws") << "LFgT5" << "TFrm_SsfwPopu 2009 2 涉税服务" << 17;
        QTest::newRow("2008 laws") << "LFgT4" << "TFrm_SsfwPopu 2008 2 涉税服务" << 16;
        QTest::newRow("practice notes") << "LL2" << "TFrm_SsfwPopu 29 1 涉税服务" << -1;
        QTest::newRow("laws") << "LFgT1" << "TFrm_SsfwPopu 31 1 涉税服务" << 48;
        QTest::newRow("an item") << "LSw3" << "TFrm_SsfwMx 1003 1 业务招待费的扣除限额" << -1;
        QTest::newRow("a law") << "LFg1" << "TFrm_SsfwMx 3001 1 中华人民共和国企业所得税法" << -1;
    }
    void clickOpensItsForm()
    {
        QFETCH(QString, control);
        QFETCH(QString, run);
        QFETCH(int, grid);
        openBoard();
        QTest::mouseClick(link(control), Qt::LeftButton);
        QCOMPARE(runs, QStringList{run});
        if (grid >= 0)
            QCOMPARE(gridRows, grid);
        QVERIFY(core::Check_bpl(QStringLiteral("ServicePopup.bpl")) >= 0);   // stays loaded
        QVERIFY(!core::FindAppComponent(QStringLiteral("Frm_SsfwPopu")));   // freed
    }

    void aLinkWithoutRowFails()
    {
        exec(QStringLiteral("delete from ZOVO_SSFWMain where ConName = 'LSwMore'"));
        openBoard();
        QCOMPARE(link(QStringLiteral("LSwMore"))->Tag, 0);
        sb->boxes.expect(QStringLiteral("调用失败！"));
        QTest::mouseClick(link(QStringLiteral("LSwMore")), Qt::LeftButton);
        QVERIFY(runs.isEmpty());
        // Numbered links without a row have no caption and are not shown.
        QVERIFY(link(QStringLiteral("LSw20"))->isHidden());
        QVERIFY(!link(QStringLiteral("LSw8"))->isHidden());
    }

    void aRowForAMissingNodeOpensTheBrowser()
    {
        exec(QStringLiteral("insert into ZOVO_SSFWMain(id, ConName, ConText) values (9999, 'LSw21', '缺')"));
        openBoard();
        sb->boxes.expect(QStringLiteral("参数错误i_Tag!"));
        sb->boxes.expect(QStringLiteral("参数错误"));   // the browser's own word on the node
        QTest::mouseClick(link(QStringLiteral("LSw21")), Qt::LeftButton);
        QCOMPARE(runs, QStringList{QStringLiteral("TFrm_SsfwPopu 9999 1 涉税服务")});
    }

    void askLinkOpensTheDetailInAskMode()
    {
        openBoard();
        board->LWytwClick();
        QCOMPARE(runs, QStringList{QStringLiteral("TFrm_SsfwMx -100 0 我要提问")});
        QCOMPARE(sb->launches.launches.size(), 1);
    }

    void hoverUnderlinesTheLeftLinks()
    {
        openBoard();
        HallLink *l = link(QStringLiteral("LL3"));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(l, &enter);
        QVERIFY(l->font().underline());
        QVERIFY(l->font().bold());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(l, &leave);
        QVERIFY(!l->font().underline());
        QVERIFY(l->font().bold());
        // Another link keeps its font.
        HallLink *other = link(QStringLiteral("LSw1"));
        QApplication::sendEvent(other, &enter);
        QVERIFY(!other->font().underline());
    }

    void closeLinks_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("关闭") << "Label_Close";
        QTest::newRow("picture") << "Image31";
    }
    void closeLinks()
    {
        QFETCH(QString, control);
        openBoard();
        QTest::mouseClick(link(control), Qt::LeftButton);
        QVERIFY(!board->isVisible());
    }

    // The main window and the home boards open the browser through the
    // shell's opener, modally; a scripted step reads and closes it.
    void theShellOpensTheBrowserOnItsNode_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("page");
        QTest::newRow("practice notes") << 29 << 1;
        QTest::newRow("questions") << 30 << 1;
        QTest::newRow("laws") << 31 << 0;
    }
    void theShellOpensTheBrowserOnItsNode()
    {
        QFETCH(int, node);
        QFETCH(int, page);
        QString seen;
        int current = 0;
        int shownPage = -1;
        QTimer step;
        step.setInterval(10);
        connect(&step, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            step.stop();
            seen = modal->objectName();
            if (auto *tree = modal->findChild<QTreeView *>(QStringLiteral("dxDBTree")))
                current = tree->currentIndex().data(Qt::UserRole + 1).toInt();
            if (auto *pages = modal->findChild<QStackedWidget *>(QStringLiteral("cxPage")))
                shownPage = pages->currentIndex();
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        });
        step.start();
        hub::openServicePopup(node);
        QCOMPARE(seen, QStringLiteral("Frm_SsfwPopu"));
        QCOMPARE(current, node);
        QCOMPARE(shownPage, page);
        QVERIFY(!core::FindAppComponent(QStringLiteral("Frm_SsfwPopu")));
    }

    void packagesRegisterTheirForms_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("formClass");
        QTest::newRow("board") << "ServiceHall.bpl" << "TFrmServiceHallMain";
        QTest::newRow("browser") << "ServicePopup.bpl" << "TFrm_SsfwPopu";
        QTest::newRow("detail") << "ServicePopup.bpl" << "TFrm_SsfwMx";
    }
    void packagesRegisterTheirForms()
    {
        QFETCH(QString, package);
        QFETCH(QString, formClass);
        QString msg;
        core::TFrm_Sds_Base *form = core::Load_bpl_form_base(package, formClass, msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(form->objectName(), formClass.mid(1));
        core::freeForm(form);
    }
};

QTEST_MAIN(TestServiceHall)
#include "tst_servicehall.moc"
