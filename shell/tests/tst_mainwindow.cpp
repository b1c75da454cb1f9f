// The main window: tabs and hosted forms, dispatch of link rows, commands and
// status, on a year database whose dispatch rows the tests set themselves.

#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "settlecalc.h"
#include "shellapp.h"
#include "shelltestkit.h"
#include "testkit.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QCryptographicHash>
#include <QThreadPool>
#include <QtTest>

using namespace core;
using shell::TFrm_QyTaxHub;
using namespace shelltest;

namespace {

// Fails the test when the control lookup gave null. An action is triggered directly; any other
// object has its "clicked" member invoked by name through the meta-object system, so it must
// expose an argument-less clicked signal or slot. A failed QVERIFY returns from this helper only,
// and the calling test goes on after the failure is recorded.
void click(QObject *control)
{
    QVERIFY2(control, "no such control");
    if (auto *a = qobject_cast<QAction *>(control))
        a->trigger();
    else
        QVERIFY(QMetaObject::invokeMethod(control, "clicked"));
}

// The visible texts of a menu, separators as "-", submenus as "title>".
QStringList menuTexts(const QMenu *menu)
{
    // Texts come in the order of menu->actions(). A submenu contributes only its own title with a
    // trailing '>', and its items are compared separately under the submenu's own name.
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->text() + QLatin1Char('>') : a->text());
    return out;
}

} // namespace

// Each test starts from a fresh sandbox and an annual login built in init(), creates at most one
// hub window through showMain(), and cleanup() frees it with every remaining form. Tests that need
// their own tab, program or link rows must write them before showMain(), because the window reads
// them when it is shown.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Recreated for every test in init() and reset in cleanup() after the expected message boxes
    // have been verified against it.
    std::unique_ptr<testkit::Sandbox> sb;
    // Pins the time the window reads for its date panel and the prepayment period, so statusPanels
    // can compare exact texts.
    std::unique_ptr<desk::FixedClock> clock;
    // Guarded pointer, so cleanup() sees null and skips freeing when the window was already
    // destroyed during the test.
    QPointer<TFrm_QyTaxHub> w;
    // The package folder in effect before init() pointed GVs_Bpl_Path at the sandbox's folder;
    // cleanup() puts it back.
    QString savedBplPath;
    // Object names of widgets that received a Show event since the last clear. Unnamed widgets add
    // empty strings.
    QStringList shownWindows;

    // Installed on qApp, so it sees events for every object. It only records names and returns
    // false, so no event is consumed or changed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            shownWindows << watched->objectName();
        return false;
    }

    // The window is created and shown in one step. Any rows it reads must already be in the
    // database at this point.
    TFrm_QyTaxHub *showMain()
    {
        w = new TFrm_QyTaxHub();
        w->show();
        return w;
    }
    // Lower-cases the name before the lookup, so tests may use the mixed-case design names. An
    // unknown name gives null, which click() reports as a failure.
    QObject *control(const QString &name) const
    {
        return hub::ownedControls(w).value(name.toLower());
    }
    // Replaces every tab row. The argument is an SQL values list in the column order id, mc,
    // ParamValue, BplName, formName, YXBZ, XH, and it must not be empty.
    void setTabs(const QString &rows)
    {
        exec(QStringLiteral("delete from ZOVO_DM_MENUDL"));
        exec(QStringLiteral("insert into ZOVO_DM_MENUDL(id,mc,ParamValue,BplName,formName,YXBZ,XH) values ") + rows);
    }
    // An empty argument leaves the program list empty.
    // firmFormRelaysTheAdjustmentsBoardOnlyWhenShown relies on this so that no hosted form is
    // freed on a tab switch.
    void setPrograms(const QString &rows)
    {
        exec(QStringLiteral("delete from ZOVO_DM_PROGRAM"));
        if (!rows.isEmpty())
            exec(QStringLiteral("insert into ZOVO_DM_PROGRAM(FormClassName,BplName,yxbz,xh) values ") + rows);
    }
    // Replaces every link row. lx '9' rows bind in an annual login and lx '10' rows in a
    // prepayment login, and nd must equal the login year for a row to bind at all.
    void setLinks(const QString &rows)
    {
        exec(QStringLiteral("delete from ZOVO_DM_MainFormCon1"));
        exec(QStringLiteral("insert into ZOVO_DM_MainFormCon1(id,lx,nd,yxbz,ConName,BplName,formName,IsParam,ParamValue,"
                            "MenuXlId,SwzbFlid,isMax,FormWidth,FormHeight) values ")
             + rows);
    }
    // Firm 1's nstz flag. Tests set it to 0 to mark the figures stale and expect 1 back once the
    // settlement calculation has run.
    int adjustmentsFlag() const
    {
        return scalar(QStringLiteral("select nstz from ZOVO_DM_CSParam where nsrid=1")).toInt();
    }

private slots:
    // Registration and the event filter are set up once for the whole run, because init() and
    // cleanup() run around every test.
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        shell::registerShellForms();
        qApp->installEventFilter(this);
    }

    // The order matters: the login state and probes are cleared first, then the year database is
    // opened before the firms and figures are written into it. logIn comes last so that it sees
    // both firms. Tests that need a prepayment login call logIn again with type 1 and year 2010.
    void init()
    {
        resetLoginState();
        clearProbes();
        shownWindows.clear();
        sb = std::make_unique<testkit::Sandbox>();
        clock = std::make_unique<desk::FixedClock>(QDateTime(QDate(2010, 5, 10), QTime(9, 0)));
        // The installation's server, where a re-login lists the year databases.
        useSandboxServer(*sb);
        sb->openYearDb(2009);
        savedBplPath = GVs_Bpl_Path;
        // Points the loader at the sandbox's package folder, which holds the probe packages that
        // the rows name.
        GVs_Bpl_Path = makePackageFolder(*sb);
        addFirm(1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"), 2);
        addFirm(2, QStringLiteral("110000000000002"), QStringLiteral("乙公司"), 1);
        // Revenue alone (附表一 销售货物): line 30 (应纳税额) = 4938 × 25% = 1234.50 as stored and as the calculation gives it again.
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 4938 where nsrid = 1 and swzbid = 4104"));
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 1234.5 where nsrid = 1 and swzbid = 2030"));
        // Type 0 is the annual settlement for 2009, logged in as firm 1 with the identifier stored
        // for it above.
        logIn(0, 2009, 1, QStringLiteral("110000000000001"), 2);
    }

    // The window is freed first, then any form still registered, then every package is unloaded.
    // TESTKIT_VERIFY_BOXES must run before the sandbox is reset, because the sandbox holds the
    // expected and shown boxes. An expectation that was never met fails the test here.
    void cleanup()
    {
        if (w)
            freeForm(w);
        for (QObject *c : FormRegistry::instance().components())
            if (auto *f = qobject_cast<TFrm_Sds_Base *>(c))
                freeForm(f);
        unloadAll();
        GVs_Bpl_Path = savedBplPath;
        TESTKIT_VERIFY_BOXES(*sb);
        clock.reset();
        sb.reset();
        resetLoginState();
    }

    // ------------------------------------------------------------ tabs

    void tabsComeFromTheActiveRowsInOrder()
    {
        // Rows are given out of order on purpose. The captions must follow XH (1, 20, 30 … 70),
        // not id or insertion order. Row 99 has YXBZ 0 and is skipped, although its XH of 45 would
        // place it fourth. The row with XH 80 sorts after the seven slots checked below.
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1),(21,'八',8,'ProbeHub.bpl','TFrmProbeKeep',1,80),"
                               "(12,'二',2,'ProbeHub.bpl','TFrmProbeKeep',1,20),(13,'三',3,'ProbeHub.bpl','TFrmProbeKeep',1,30),"
                               "(14,'四',4,'ProbeHub.bpl','TFrmProbeKeep',1,40),(99,'停用',9,'ProbeHub.bpl','TFrmProbeKeep',0,45),"
                               "(15,'五',5,'ProbeHub.bpl','TFrmProbeKeep',1,50),(16,'六',6,'ProbeHub.bpl','TFrmProbeKeep',1,60),"
                               "(17,'七',7,'ProbeHub.bpl','TFrmProbeKeep',1,70)"));
        showMain();
        QStringList captions;
        for (int k = 1; k <= 7; ++k) {
            QLabel *l = w->tabLabel(k);
            QVERIFY(l->isVisible());
            QVERIFY(w->tabPicture(k)->isVisible());
            captions << l->text();
            // Each label is centred over its picture: x = picture x + (picture width − label
            // width) / 2, in integer division. For example, a picture at 10 that is 80 wide and a
            // label 41 wide give 10 + 39/2 = 29.
            QCOMPARE(l->x(), w->tabPicture(k)->x() + (w->tabPicture(k)->width() - l->width()) / 2);
        }
        QCOMPARE(captions, QStringList({"首页", "二", "三", "四", "五", "六", "七"}));
        // The third slot holds row id 13 in its hint and ParamValue 3 in its tag; the two come
        // from different columns.
        QCOMPARE(w->tabLabel(3)->property("hint").toString(), QStringLiteral("13"));
        QCOMPARE(hub::tagOf(w->tabLabel(3)), 3);
        // Tab 1 is shown: the dashboard, its label bold and the marker on its picture.
        QVERIFY(w->PCDht->isVisible());
        QVERIFY(!w->PCForm->isVisible());
        QVERIFY(w->tabLabel(1)->font().bold());
        QCOMPARE(w->IMSel->x(), w->tabPicture(1)->x());
    }

    void tabFormsAreHostedAndTheProgramListFreed()
    {
        // FrmProbeTab appears in the program list and FrmProbeKeep does not. Leaving tab 2 frees
        // the listed form, while the other form is only hidden and kept for reuse.
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1),(2,'甲',5,'ProbeHub.bpl','TFrmProbeTab',1,2),"
                               "(3,'乙',7,'ProbeHub.bpl','TFrmProbeKeep',1,3)"));
        setPrograms(QStringLiteral("('FrmProbeTab','ProbeHub.bpl',1,1)"));
        showMain();
        QTest::mouseClick(w->tabLabel(2), Qt::LeftButton);   // a click on the label switches
        auto *tab = FindAppForm(QStringLiteral("FrmProbeTab"));
        QVERIFY(tab);
        // The ParamValue of the row behind the clicked tab (5 for row 2) reaches the hosted form,
        // which the probe records in this property.
        QCOMPARE(qApp->property("probe.tabParam").toString(), QStringLiteral("5"));
        QCOMPARE(tab->parentWidget(), w->PCForm);
        QVERIFY(tab->isVisible());
        QVERIFY(w->PCForm->isVisible() && !w->PCDht->isVisible());
        QCOMPARE(w->IMSel->x(), w->tabPicture(2)->x());
        QVERIFY(w->tabLabel(2)->font().bold() && !w->tabLabel(1)->font().bold());

        w->switchTab(w->tabLabel(3));
        QVERIFY(!FindAppComponent(QStringLiteral("FrmProbeTab")));   // freed by the program list
        // Guarded pointer, so the checks below can tell whether the form was hidden or destroyed.
        QPointer<TFrm_Sds_Base> kept = FindAppForm(QStringLiteral("FrmProbeKeep"));
        QVERIFY(kept && kept->isVisible());
        QCOMPARE(qApp->property("probe.tabParam").toString(), QStringLiteral("7"));

        w->switchTab(w->tabLabel(2));
        QVERIFY(FindAppForm(QStringLiteral("FrmProbeTab")) != nullptr);
        QVERIFY(kept && !kept->isVisible());
        // Taken before the second visit to tab 3, so the later comparison shows the kept form was
        // shown again without being rebuilt.
        const int shown = qApp->property("probe.tabShown").toInt();
        w->switchTab(w->tabLabel(3));
        QCOMPARE(FindAppForm(QStringLiteral("FrmProbeKeep")), kept.data());   // reused, not created again
        // Three creations in all: FrmProbeTab on the first visit and again after being freed,
        // FrmProbeKeep once.
        QCOMPARE(qApp->property("probe.tabCreated").toInt(), 3);   // the listed form twice, the other once
        QVERIFY(qApp->property("probe.tabShown").toInt() > shown);
        w->switchTab(w->tabLabel(1));
        QVERIFY(w->PCDht->isVisible() && !w->PCForm->isVisible());
    }

    void aMissingTabPackageShowsTheLoaderMessage()
    {
        // Tab 2 names a package that is not in the folder. Switching to it shows the loader's
        // failure box but still brings up the host panel, with no form inside it.
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1),(2,'缺',3,'Nowhere.bpl','TFrmNowhere',1,2)"));
        showMain();
        sb->boxes.expect(QStringLiteral("装载Nowhere.bpl失败!"));
        w->switchTab(w->tabLabel(2));
        QVERIFY(w->PCForm->isVisible());
        QVERIFY(w->PCForm->findChildren<TFrm_Sds_Base *>().isEmpty());
    }

    void staleFiguresAreRecalculatedOnATabSwitch()
    {
        // Only the dashboard tab exists, so each switch only refreshes the dashboard and its
        // figures.
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1)"));
        showMain();
        // Clears the Show events from building the window, so only what the switches show is
        // counted.
        shownWindows.clear();
        w->switchTab(w->tabLabel(1));
        // With the figures left fresh by init() (nstz 1), no progress window appears.
        QVERIFY(!shownWindows.contains(QStringLiteral("Frm_Progress")));
        exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 0 where nsrid = 1"));
        w->switchTab(w->tabLabel(1));
        // After nstz is set to 0, the same switch runs the calculation behind a Frm_Progress
        // window, sets the flag back to 1 and frees the window afterwards.
        QVERIFY(shownWindows.contains(QStringLiteral("Frm_Progress")));
        QCOMPARE(adjustmentsFlag(), 1);
        QVERIFY(!FindAppComponent(QStringLiteral("Frm_Progress")));
    }

    void dashboardButtonsLeadToTheirTabs()
    {
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1),(2,'二',2,'ProbeHub.bpl','TFrmProbeKeep',1,2),"
                               "(3,'三',3,'ProbeHub.bpl','TFrmProbeKeep',1,3),(4,'四',4,'ProbeHub.bpl','TFrmProbeKeep',1,4),"
                               "(5,'五',5,'ProbeHub.bpl','TFrmProbeKeep',1,5),(6,'六',6,'ProbeHub.bpl','TFrmProbeKeep',1,6)"));
        showMain();
        // Each highlighted twin (name ending in 1) leads to the tab whose ParamValue is given
        // here. Gn11 leads to the row with ParamValue 3, so tabParam reads "3".
        const QList<QPair<QString, int>> cases{{"IDhtMainGn11", 3}, {"IDhtMainGn21", 5}, {"IDhtMainGn31", 6}, {"IDhtMainGn51", 2}};
        for (const auto &[twin, value] : cases) {
            // Goes back to the dashboard first on every pass, because a previous click left
            // another tab shown.
            w->switchTab(w->tabLabel(1));
            click(control(twin));
            QCOMPARE(qApp->property("probe.tabParam").toString(), QString::number(value));
        }
        // Hovering swaps a button for its highlighted twin and back.
        auto *button = qobject_cast<hub::PictureButton *>(control(QStringLiteral("IDhtMainGn2")));
        auto *twin = qobject_cast<hub::PictureButton *>(control(QStringLiteral("IDhtMainGn21")));
        w->switchTab(w->tabLabel(1));
        // The twin sits exactly on its button, so the swap below changes only which of the two is
        // visible.
        QCOMPARE(twin->pos(), button->pos());
        emit button->entered();
        QVERIFY(twin->isVisible() && !button->isVisible());
        emit twin->left();
        QVERIFY(!twin->isVisible() && button->isVisible());
    }

    void linksUnderlineWhileTheMouseIsOverThem()
    {
        showMain();
        auto *link = qobject_cast<QLabel *>(control(QStringLiteral("LDhtQyxx")));
        // The font is made bold first, to show that hovering toggles only the underline and keeps
        // the other font attributes.
        QFont bold = link->font();
        bold.setBold(true);
        link->setFont(bold);
        // Local, scene and global positions; only the event's type matters to the link.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(link, &enter);
        QVERIFY(link->font().underline() && link->font().bold());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QVERIFY(!link->font().underline() && link->font().bold());
    }

    void aTwinWithoutItsTabDoesNothing()
    {
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1),(2,'二',2,'ProbeHub.bpl','TFrmProbeKeep',1,2)"));
        showMain();
        // Gn31 targets ParamValue 6. With no such tab the click must not switch away from the
        // dashboard.
        click(control(QStringLiteral("IDhtMainGn31")));   // tab 6 does not exist
        QVERIFY(w->PCDht->isVisible());
    }

    // ------------------------------------------------------------ dispatch

    void annualLinks_data()
    {
        // The control's name, looked up through control().
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("box");        // expected box, empty for none
        // Whether the probe form was opened, taken from probe.linkOpened.
        QTest::addColumn<bool>("opened");
        // The three parameters are what the form received: ParamValue, MenuXlId and SwzbFlid of
        // the bound row.
        QTest::addColumn<QString>("paramStr");
        QTest::addColumn<int>("paramId");
        QTest::addColumn<int>("flid");
        QTest::addColumn<bool>("maximized");
        // An invalid size means the size is not checked.
        QTest::addColumn<QSize>("size");
        // calculated means the settlement ran and set nstz back to 1; refreshed means the
        // dashboard's tax payable label was rewritten.
        QTest::addColumn<bool>("calculated");
        QTest::addColumn<bool>("refreshed");
        // Row 101 has IsParam 1, so all three values are passed, and the stored 500×300 size is
        // applied.
        QTest::newRow("all parameters, sized") << "miQyxx" << "" << true << "P1" << 1001 << 10041 << false << QSize(500, 300) << true << true;
        // Row 102 has IsParam 0, so its 'ignored' text is not passed, and isMax 1 opens the form
        // maximised.
        QTest::newRow("no parameter, maximised") << "miSsxx" << "" << true << "" << 0 << 0 << true << QSize() << true << true;
        // Row 103 stores width 640 and height 0. The zero height falls back to 366, giving
        // 640×366.
        QTest::newRow("width only") << "miSwjgpz" << "" << true << "" << 0 << 0 << false << QSize(640, 366) << true << true;
        // Row 104 stores 0×0, so both sides fall back, giving 601×366.
        QTest::newRow("design size") << "miZcb" << "" << true << "" << 0 << 0 << false << QSize(601, 366) << true << true;
        // Row 105 has an empty BplName. The click does nothing at all: no box, no calculation and
        // no refresh.
        QTest::newRow("no package") << "miFzb" << "" << false << "" << 0 << 0 << false << QSize() << false << false;
        // A package that fails to load shows the loader box and runs no calculation, yet the tax
        // payable is still refreshed.
        QTest::newRow("missing package") << "miQyb" << "装载Nowhere.bpl失败!" << false << "" << 0 << 0 << false << QSize() << false << true;
        // Row 107 is for year 2008, so nothing binds in the 2009 login and the click reports that
        // no data was found.
        QTest::newRow("other year") << "miSyb" << "调用失败，未找到数据" << false << "" << 0 << 0 << false << QSize() << false << true;
        QTest::newRow("inactive") << "miZcxx" << "调用失败，未找到数据" << false << "" << 0 << 0 << false << QSize() << false << true;
        // Rows 109 and 110 share a control. The later id binds and passes "second". Row 113 for
        // miQyxx has lx '10' and does not override row 101 in this annual login.
        QTest::newRow("later row wins") << "miZjtx" << "" << true << "second" << 0 << 0 << false << QSize() << true << true;
        QTest::newRow("dashboard link") << "LDhtFb9" << "" << true << "fb9" << 0 << 0 << false << QSize() << true << true;
        QTest::newRow("dashboard button") << "IDhtMainGn41" << "" << true << "filing" << 0 << 0 << false << QSize() << true << true;
    }
    void annualLinks()
    {
        QFETCH(QString, control);
        QFETCH(QString, box);
        QFETCH(bool, opened);
        QFETCH(QString, paramStr);
        QFETCH(int, paramId);
        QFETCH(int, flid);
        QFETCH(bool, maximized);
        QFETCH(QSize, size);
        QFETCH(bool, calculated);
        QFETCH(bool, refreshed);
        // Only the dashboard tab exists, so opening a link leaves the dashboard shown while it is
        // refreshed.
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1)"));
        setLinks(QStringLiteral(
            "(101,'9',2009,1,'miQyxx','ProbeHub.bpl','TFrmProbeLink',1,'P1',1001,10041,0,500,300),"
            "(102,'9',2009,1,'miSsxx','ProbeHub.bpl','TFrmProbeLink',0,'ignored',0,0,1,0,0),"
            "(103,'9',2009,1,'miSwjgpz','ProbeHub.bpl','TFrmProbeLink',0,'',0,0,0,640,0),"
            "(104,'9',2009,1,'miZcb','ProbeHub.bpl','TFrmProbeLink',0,'',0,0,0,0,0),"
            "(105,'9',2009,1,'miFzb','','TFrmProbeLink',1,'x',0,0,0,0,0),"
            "(106,'9',2009,1,'miQyb','Nowhere.bpl','TFrmNowhere',0,'',0,0,0,0,0),"
            "(107,'9',2008,1,'miSyb','ProbeHub.bpl','TFrmProbeLink',0,'',0,0,0,0,0),"
            "(108,'9',2009,0,'miZcxx','ProbeHub.bpl','TFrmProbeLink',0,'',0,0,0,0,0),"
            "(109,'9',2009,1,'miZjtx','ProbeHub.bpl','TFrmProbeLink',1,'first',0,0,0,0,0),"
            "(110,'9',2009,1,'miZjtx','ProbeHub.bpl','TFrmProbeLink',1,'second',0,0,0,0,0),"
            "(111,'9',2009,1,'LDhtFb9','ProbeHub.bpl','TFrmProbeLink',1,'fb9',0,0,0,0,0),"
            "(112,'9',2009,1,'IDhtMainGn41','ProbeHub.bpl','TFrmProbeLink',1,'filing',0,0,0,0,0),"
            "(113,'10',2009,1,'miQyxx','ProbeHub.bpl','TFrmProbeLink',1,'prepay',0,0,0,0,0)"));
        showMain();
        // The figures are marked stale after showMain(), so a flag of 1 afterwards can only come
        // from the link's own calculation.
        exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 0 where nsrid = 1"));
        // A sentinel text, so a refresh can be told apart from no refresh.
        w->LDhtYnseValue->setText(QStringLiteral("before"));
        if (!box.isEmpty())
            sb->boxes.expect(box);
        // this-> is needed because the fetched QString named control hides the member function.
        click(this->control(control));
        QCOMPARE(qApp->property("probe.linkOpened").toInt(), opened ? 1 : 0);
        if (opened) {
            QCOMPARE(qApp->property("probe.linkParamStr").toString(), paramStr);
            QCOMPARE(qApp->property("probe.linkParamId").toInt(), paramId);
            QCOMPARE(qApp->property("probe.linkSwzbFlid").toInt(), flid);
            QCOMPARE(qApp->property("probe.linkMaximized").toBool(), maximized);
            if (size.isValid())
                QCOMPARE(qApp->property("probe.linkSize").toSize(), size);
            // After the linked form returns, it is freed and its package unloaded; Check_bpl gives
            // -1 for a package that is not loaded.
            QVERIFY(!FindAppComponent(QStringLiteral("FrmProbeLink")));   // freed
            QCOMPARE(Check_bpl(QStringLiteral("ProbeHub.bpl")), -1);      // unloaded
        }
        QCOMPARE(adjustmentsFlag(), calculated ? 1 : 0);
        // 1,234.50 is the line-30 figure written in init(), shown with grouping and two decimals.
        QCOMPARE(w->LDhtYnseValue->text(), refreshed ? QStringLiteral("1,234.50") : QStringLiteral("before"));
    }

    // The package behind each bound link is checked against its manifest in
    // the background once the window is shown, so that the first opening of
    // a linked form does not read the whole library then; a package no bound
    // control leads to is left alone.
    void linkedPackagesAreCheckedAhead()
    {
        // Packages of their own, with their manifest: no earlier test has
        // checked these files.
        const QString folder = GVs_Bpl_Path;
        // Both new packages are byte copies of the probe library under other names. Each manifest
        // line takes the sha256sum layout: hex digest, two spaces, file name.
        const QString probe = QFileInfo(folder + QStringLiteral("libProbeHub.so")).canonicalFilePath();
        QByteArray manifest;
        for (const char *name : {"libLinkedAhead.so", "libNotLinked.so"}) {
            QVERIFY(QFile::copy(probe, folder + QLatin1String(name)));
            QFile f(folder + QLatin1String(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            manifest += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + "  " + name + '\n';
        }
        {
            // The folder's manifest is a link to the probes' own: replaced, not written through.
            QFile::remove(folder + kPackageManifest);
            QFile m(folder + kPackageManifest);
            QVERIFY(m.open(QIODevice::WriteOnly));
            m.write(manifest);
        }
        // Neither copy has been checked yet, so the assertion below must start from not known
        // good.
        const QString linked = packageFilePath(QStringLiteral("LinkedAhead.bpl"));
        const QString unlinked = packageFilePath(QStringLiteral("NotLinked.bpl"));
        QVERIFY(!packageKnownGood(linked));
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1)"));
        // Row 102's control does not exist in the window, so its package has no bound control, and
        // it must stay unchecked.
        setLinks(QStringLiteral("(101,'9',2009,1,'miQyxx','LinkedAhead.bpl','TFrmProbeLink',1,'x',0,0,0,0,0),"
                                "(102,'9',2009,1,'noSuchControl','NotLinked.bpl','TFrmProbeLink',1,'x',0,0,0,0,0)"));
        showMain();
        // Waits up to 30000 ms for the background checks started by showMain().
        QVERIFY(waitForPackageChecks(30000));
        QVERIFY(packageKnownGood(linked));
        QVERIFY(!packageKnownGood(unlinked));
        QCOMPARE(Check_bpl(QStringLiteral("LinkedAhead.bpl")), -1);   // checked, not loaded
    }

    void bindingFollowsTheLoginYear()
    {
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1)"));
        setLinks(QStringLiteral("(101,'9',2009,1,'miQyxx','ProbeHub.bpl','TFrmProbeLink',1,'y2009',0,0,0,0,0),"
                                "(102,'9',2010,1,'miQyxx','ProbeHub.bpl','TFrmProbeLink',1,'y2010',0,0,0,0,0)"));
        showMain();
        // The bound row's id becomes the control's tag; row 101 matches the 2009 login.
        QCOMPARE(hub::tagOf(control(QStringLiteral("miQyxx"))), 101);
        QCOMPARE(hub::tagOf(control(QStringLiteral("miSsxx"))), 0);   // no row: the design tag
        GISsnd = 2010;
        // Running FormShow again after the year changes rebinds every control, so miQyxx now
        // carries row 102 and opens with "y2010".
        w->FormShow(nullptr);
        QCOMPARE(hub::tagOf(control(QStringLiteral("miQyxx"))), 102);
        click(control(QStringLiteral("miQyxx")));
        QCOMPARE(qApp->property("probe.linkParamStr").toString(), QStringLiteral("y2010"));
    }

    void firmFormRelaysTheAdjustmentsBoardOnlyWhenShown()
    {
        // The adjustments board is hosted in tab 2 with ParamValue 14.
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1),(2,'纳税调整',14,'TaxHub3.bpl','TFrmTaxHub3',1,2)"));
        setPrograms(QString());   // the board stays when another tab is shown
        setLinks(QStringLiteral("(101,'9',2009,1,'miQyxx','FirmProfile.bpl','TFrm_Sds_qyxx',0,'',0,0,0,0,0)"));
        // Firm 1's standard is set to 1 before the window is built, so the board starts in its
        // standard-1 layout.
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set SYKJZD_DM = 1 where NSRID = 1"));
        showMain();
        w->switchTab(w->tabLabel(2));
        TFrm_Sds_Base *board = FindAppForm(QStringLiteral("FrmTaxHub3"));
        QVERIFY(board && board->isVisible());
        auto *button5 = board->findChild<QWidget *>(QStringLiteral("PMainI5"));
        // Standard-1 layout: the fifth button sits at y 140 and the fourth row is hidden.
        QCOMPARE(button5->y(), 140);
        QVERIFY(!board->findChild<QWidget *>(QStringLiteral("PMainI4"))->isVisible());

        qApp->setProperty("probe.firmStandard", 2);
        // After the firm link runs with probe.firmStandard at 2, the board is laid out again while
        // shown. The fifth button moves down 45 pixels, to 185, and the fourth row appears.
        click(control(QStringLiteral("miQyxx")));
        QCOMPARE(button5->y(), 185);
        QVERIFY(board->findChild<QWidget *>(QStringLiteral("PMainI4"))->isVisible());
        QVERIFY(board->findChild<QWidget *>(QStringLiteral("LLink4"))->isVisible());

        // With the dashboard shown the board is left alone.
        w->switchTab(w->tabLabel(1));
        qApp->setProperty("probe.firmStandard", 1);
        // Runs the firm link again with the standard back at 1. The board is hidden behind the
        // dashboard, so it keeps the 185 layout.
        click(control(QStringLiteral("miQyxx")));
        QCOMPARE(button5->y(), 185);
    }

    void serviceLinksOpenTheBrowserOnTheirNode_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("node");
        // Each service link opens the browser popup on a fixed node: 29, 30 or 31.
        QTest::newRow("practice notes") << "LDhtFdsw" << 29;
        QTest::newRow("questions") << "LDhtSswd" << 30;
        QTest::newRow("laws") << "LDhtSsfg" << 31;
    }
    void serviceLinksOpenTheBrowserOnTheirNode()
    {
        QFETCH(QString, link);
        QFETCH(int, node);
        showMain();
        click(control(link));
        QCOMPARE(qApp->property("probe.serviceNode").toInt(), node);
        QCOMPARE(qApp->property("probe.serviceMode").toInt(), 1);
        QVERIFY(!FindAppComponent(QStringLiteral("Frm_SsfwPopu")));
        // Unlike a linked form, the popup's package stays loaded after the popup is freed.
        QVERIFY(Check_bpl(QStringLiteral("ServicePopup.bpl")) >= 0);   // stays loaded
    }

    // ------------------------------------------------------------ prepayment

    void prepaymentTaxPayable_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("shown");
        // 38250.125 is shown as 38,250.13: two decimals with grouping. The quarter-2 row matches
        // the period that the prepayment login falls in (see statusPanels).
        QTest::newRow("line 14") << "insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,2,'2010-04-01','2010-06-30',14,38250.125)" << "38,250.13";
        // A row for another quarter or another line (13 instead of 14) is not read, so 0.00 is
        // shown.
        QTest::newRow("other period") << "insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,1,'2010-01-01','2010-03-31',14,99)" << "0.00";
        QTest::newRow("other line") << "insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,2,'2010-04-01','2010-06-30',13,99)" << "0.00";
        // A loss quarter's line stored negative (as an older calculation left
        // it): tax payable is max(0, −1,234,567.50) = 0.00, never a negative figure.
        QTest::newRow("negative") << "insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,2,'2010-04-01','2010-06-30',14,-1234567.5)" << "0.00";
        // The reviewer's loss quarter: 实际利润额 −100,000 at 25% gave −25,000.00; shown as 0.00.
        QTest::newRow("loss quarter") << "insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,2,'2010-04-01','2010-06-30',14,'-25000')" << "0.00";
        // With the table gone, the figure cannot be computed and the label shows a bare "0",
        // without the two-decimal format.
        QTest::newRow("cannot compute") << "drop table JDYJ_JDSBMX" << "0";
    }
    void prepaymentTaxPayable()
    {
        QFETCH(QString, setup);
        QFETCH(QString, shown);
        // The setup runs before the prepayment login, so the first computation when the window is
        // shown already sees it.
        exec(setup);
        logIn(1, 2010, 1, QStringLiteral("110000000000001"), 2);
        exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 0 where nsrid = 1"));
        showMain();
        QCOMPARE(w->LYJDhtYnse->text(), shown);
        // The lookup must leave no transaction open, even when its table is missing.
        QVERIFY(!DMSds->Conn->inTransaction());
        // A prepayment login has no tabs and runs no settlement calculation.
        for (int k = 1; k <= 7; ++k)
            QVERIFY(!w->tabLabel(k)->isVisible());
        QVERIFY(w->prepayDashboard->isVisible() && !w->annualDashboard->isVisible());
        QCOMPARE(adjustmentsFlag(), 0);
    }

    void prepaymentLinksRefreshTheTaxPayable()
    {
        logIn(1, 2010, 1, QStringLiteral("110000000000001"), 2);
        // Rows are written after the prepayment login and before showMain(), so they bind when the
        // window is shown.
        setLinks(QStringLiteral("(201,'10',2010,1,'IDhtMainYJGn21','ProbeHub.bpl','TFrmProbeLink',1,'yj',0,0,0,0,0),"
                                "(202,'9',2010,1,'miYjsj','ProbeHub.bpl','TFrmProbeLink',1,'annual',0,0,0,0,0)"));
        exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 0 where nsrid = 1"));
        showMain();
        QCOMPARE(w->LYJDhtYnse->text(), QStringLiteral("0.00"));
        // The new row is inserted after the first display, so 500.00 below can come only from a
        // refresh after the link.
        exec(QStringLiteral("insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,2,'2010-04-01','2010-06-30',14,500)"));
        click(control(QStringLiteral("IDhtMainYJGn21")));
        QCOMPARE(qApp->property("probe.linkParamStr").toString(), QStringLiteral("yj"));
        QCOMPARE(w->LYJDhtYnse->text(), QStringLiteral("500.00"));
        QCOMPARE(adjustmentsFlag(), 0);
        // An annual row does not bind in a prepayment login.
        sb->boxes.expect(QStringLiteral("调用失败，未找到数据"));
        // The click shows the no-data box and opens nothing; cleanup() checks that the box
        // appeared.
        click(control(QStringLiteral("miYjsj")));
    }

    // The help menu's 涉税服务 serves both logins, each through its own rows
    // and handler: the prepayment one refreshes the prepayment tax payable.
    void serviceBoardItemFollowsTheLogin_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("prepayTax");
        QTest::newRow("annual") << 0 << "annual" << "";
        QTest::newRow("prepayment") << 1 << "yj" << "500.00";
    }
    void serviceBoardItemFollowsTheLogin()
    {
        QFETCH(int, type);
        QFETCH(QString, opened);
        QFETCH(QString, prepayTax);
        // Type 0 pairs with year 2009 and type 1 with year 2010, matching the nd of rows 180 and
        // 211.
        logIn(type, type == 0 ? 2009 : 2010, 1, QStringLiteral("110000000000001"), 2);
        setLinks(QStringLiteral("(180,'9',2009,1,'miSsfw','ProbeHub.bpl','TFrmProbeLink',1,'annual',0,0,0,0,0),"
                                "(211,'10',2010,1,'miSsfw','ProbeHub.bpl','TFrmProbeLink',1,'yj',0,0,0,0,0)"));
        showMain();
        // The tag shows which row bound: 180 (lx '9') in the annual login, 211 (lx '10') in the
        // prepayment login.
        QCOMPARE(hub::tagOf(control(QStringLiteral("miSsfw"))), type == 0 ? 180 : 211);
        exec(QStringLiteral("insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,2,'2010-04-01','2010-06-30',14,500)"));
        click(control(QStringLiteral("miSsfw")));
        QCOMPARE(qApp->property("probe.linkOpened").toInt(), 1);
        QCOMPARE(qApp->property("probe.linkParamStr").toString(), opened);
        // Only the prepayment handler refreshes LYJDhtYnse, so the annual row leaves it unchecked.
        if (!prepayTax.isEmpty())
            QCOMPARE(w->LYJDhtYnse->text(), prepayTax);
    }

    // ------------------------------------------------------------ menus and status

    void menusAsListed()
    {
        showMain();
        QMenuBar *bar = w->menuBar();
        QStringList titles;
        for (QAction *a : bar->actions())
            titles << a->text();
        // Both operate menus sit on the bar under the same title, one for annual and one for
        // prepayment logins; modeVisibility shows that only one is visible in each.
        QCOMPARE(titles, QStringList({"文件(&F)", "基础信息(&B)", "操作(&O)", "操作(&O)", "报表(&R)", "工具(&T)", "帮助(&H)"}));
        const QList<QPair<QString, QStringList>> menus{
            {"mnuFile", {"重新登录(&R)", "-", "退出系统(&C)"}},
            {"mnuBasic", {"企业信息", "-", "涉税信息", "税务机关批准信息"}},
            {"mnuOperate", {"账务数据>", "资产管理>", "优惠及其他>", "纳税调整>", "纳税申报>", "税务标准"}},
            {"mnuZwsj", {"资产", "负债", "权益", "损益", "-", "财务数据导入", "财务报表"}},
            {"mnuZcgl", {"资产信息", "资产变动", "资产清理", "折旧摊销", "资产导出"}},
            {"mnuYhqt", {"优惠项目", "优惠综述", "弥补亏损", "境外所得"}},
            {"mnuNstz", {"一般调整项目", "资产折旧摊销", "长期股权投资", "公允价值计量资产", "调整事项综述", "调整事项明细表"}},
            {"mnuNssb", {"应纳税额", "纳税申报表及附表"}},
            {"mnuYjOperate", {"企业信息", "财务数据导入", "预缴数据", "纳税申报表", "电子申报"}},
            {"mnuReport", {"年度报表>", "关联业务往来报告表"}},
            {"mnuNdbb", {"企业所得税年度申报表（主表）", "收入明细表（附表一）", "成本费用明细表（附表二）",
                         "纳税调整项目明细表（附表三）", "弥补亏损明细表（附表四）", "税收优惠明细表（附表五）",
                         "境外所得税抵免明细表（附表六）", "以公允价值计量资产纳税调整表（附表七）",
                         "广告费和业务宣传费跨年度纳税调整表（附表八）", "资产折旧摊销明细表（附表九）",
                         "资产减值准备项目调整明细表（附表十）", "长期股权投资所得、损失明细表（附表十一）"}},
            {"mnuTools", {"清空数据", "-", "计算器"}},
            {"mnuHelp", {"涉税服务", "-", "在线升级", "-", "帮助主题", "关于"}},
        };
        for (const auto &[name, items] : menus) {
            auto *m = qobject_cast<QMenu *>(control(name));
            QVERIFY2(m, qPrintable(name));
            QCOMPARE(menuTexts(m), items);
        }
        // F9 starts the calculator and F1 opens help.
        QCOMPARE(qobject_cast<QAction *>(control(QStringLiteral("miCalc")))->shortcut(), QKeySequence(Qt::Key_F9));
        QCOMPARE(qobject_cast<QAction *>(control(QStringLiteral("miHelp")))->shortcut(), QKeySequence(Qt::Key_F1));
    }

    void modeVisibility_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("annual") << 0;
        QTest::newRow("prepayment") << 1;
    }
    void modeVisibility()
    {
        QFETCH(int, type);
        // Each login type uses its own year: 2009 for annual, 2010 for prepayment.
        logIn(type, type == 0 ? 2009 : 2010, 1, QStringLiteral("110000000000001"), 2);
        showMain();
        const bool annual = type == 0;
        for (const char *name : {"mnuBasic", "mnuOperate", "mnuReport", "mnuTools"})
            QCOMPARE(qobject_cast<QMenu *>(control(QString::fromLatin1(name)))->menuAction()->isVisible(), annual);
        QCOMPARE(qobject_cast<QMenu *>(control(QStringLiteral("mnuYjOperate")))->menuAction()->isVisible(), !annual);
        // The clear-data item, the tutoring link and the tab marker exist only for the annual
        // settlement.
        QCOMPARE(qobject_cast<QAction *>(control(QStringLiteral("miClear")))->isVisible(), annual);
        QCOMPARE(qobject_cast<QWidget *>(control(QStringLiteral("LWsfd")))->isVisible(), annual);
        QCOMPARE(w->IMSel->isVisible(), annual);
        QCOMPARE(w->annualDashboard->isVisible(), annual);
        QCOMPARE(w->prepayDashboard->isVisible(), !annual);
    }

    void standardDecidesTheFairValueItems()
    {
        showMain();
        auto *gyjz = qobject_cast<QAction *>(control(QStringLiteral("miGyjz")));
        auto *fb7 = qobject_cast<QAction *>(control(QStringLiteral("miFb7")));
        // Firm 1 was added with standard 2, under which the fair-value items are visible.
        QVERIFY(gyjz->isVisible() && fb7->isVisible());
        // The firm's standard changes; the next status refresh and the menu follow it.
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set SYKJZD_DM = 1 where NSRID = 1"));
        // The status refresh done on a tab switch rereads the firm's standard into GVs_Sykjzk.
        w->switchTab(w->tabLabel(1));
        QCOMPARE(GVs_Sykjzk, 1);
        // The report menu applies the standard to its items only when it is about to show, so the
        // signal is emitted by hand.
        emit qobject_cast<QMenu *>(control(QStringLiteral("mnuReport")))->aboutToShow();
        QVERIFY(!gyjz->isVisible() && !fb7->isVisible());
    }

    void statusPanels_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("period");
        QTest::newRow("annual") << 0 << "汇算年度:2009";
        QTest::newRow("prepayment") << 1 << "所属期:2010-04-01 至 2010-06-30";
    }
    void statusPanels()
    {
        QFETCH(int, type);
        QFETCH(QString, period);
        // Logs in as firm 2 with a wrong identifier. The panels and globals must show the
        // identifier and name stored for firm 2, so the status refresh reads the firm from the
        // database rather than from the login.
        logIn(type, type == 0 ? 2009 : 2010, 2, QStringLiteral("stale"), 2);
        showMain();
        QCOMPARE(w->statusPanel(1), QStringLiteral("企业：[110000000000002] 乙公司"));
        QCOMPARE(w->statusPanel(2), period);
        // The date comes from the fixed clock set in init().
        QCOMPARE(w->statusPanel(3), QStringLiteral("日期：2010年5月10日"));
        QCOMPARE(GVs_NsrMc, QStringLiteral("乙公司"));
        QCOMPARE(GVs_NsrSbh, QStringLiteral("110000000000002"));
        // Firm 2 was added with standard 1.
        QCOMPARE(GVs_Sykjzk, 1);
    }

    // ------------------------------------------------------------ commands

    void clearDataAsksAndZeroesInOneTransaction()
    {
        showMain();
        // Gives every firm's rows nonzero amounts, so a partial or failed clear leaves a positive
        // sum.
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 5, tzje = 2, je3 = 7"));
        const QString sum = QStringLiteral("select sum(zzje+ssje+tzje+tjje+je1+je2+je3+je4+je5) from ZOVO_SWZBVALUE where nsrid=?");

        // The second argument is the button answered. Answering 2 leaves the data untouched, and
        // the box offered 2 as its default.
        sb->boxes.expect(QStringLiteral("清空数据后无法恢复，确认要清空么？"), 2);
        w->clearData();
        QVERIFY(scalar(sum, {1}).toDouble() > 0);
        QCOMPARE(sb->boxes.shown().last().request.defaultButton, 2);

        // A second statement that fails takes the first back with it.
        exec(QStringLiteral("alter table ZOVO_DM_CSParam rename to CSParamAway"));
        sb->boxes.expect(QStringLiteral("清空数据后无法恢复"), 1);
        sb->boxes.expect(QStringLiteral("清空失败："));
        w->clearData();
        QVERIFY(scalar(sum, {1}).toDouble() > 0);
        exec(QStringLiteral("alter table CSParamAway rename to ZOVO_DM_CSParam"));

        sb->boxes.expect(QStringLiteral("清空数据后无法恢复"), 1);
        w->clearData();
        // The confirmed clear zeroes firm 1's amounts only, keeps one row per ZOVO_DM_SWZB
        // indicator, and resets both calculation marks to 0.
        QCOMPARE(scalar(sum, {1}).toDouble(), 0.0);
        QVERIFY(scalar(sum, {2}).toDouble() > 0);   // only the logged-in firm
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid=1")).toInt(),
                 scalar(QStringLiteral("select count(*) from ZOVO_DM_SWZB")).toInt());
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 0);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2009), 0);
    }

    void clearDataRefreshesTheTaxPayable_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("dashboard") << 1;
        QTest::newRow("home board in a tab") << 2;
    }
    void clearDataRefreshesTheTaxPayable()
    {
        QFETCH(int, tab);
        // Tab 2 hosts the TaxHub board, which carries its own LDhtYnseValue label.
        setTabs(QStringLiteral("(1,'首页',0,'','',1,1),(2,'基础信息',11,'TaxHub.bpl','TFrmTaxHub',1,2)"));
        showMain();
        w->switchTab(w->tabLabel(tab));
        QLabel *shown = w->LDhtYnseValue;
        // Outside the dashboard, the label to watch is the hosted board's copy rather than the
        // window's own.
        if (tab != 1) {
            TFrm_Sds_Base *board = FindAppForm(QStringLiteral("FrmTaxHub"));
            QVERIFY(board && board->isVisible());
            shown = board->findChild<QLabel *>(QStringLiteral("LDhtYnseValue"));
            QVERIFY(shown);
        }
        QCOMPARE(shown->text(), QStringLiteral("1,234.50"));
        sb->boxes.expect(QStringLiteral("清空数据后无法恢复"), 1);
        w->clearData();
        QCOMPARE(shown->text(), QStringLiteral("0.00"));
        // The window's own label is refreshed too, whichever tab is shown.
        QCOMPARE(w->LDhtYnseValue->text(), QStringLiteral("0.00"));
    }

    void closeAsksOnlyAfterALogin()
    {
        showMain();
        // Answering 2 refuses the exit, so close() returns false and the window stays. Here the
        // box offers 1 as its default, unlike the clear-data box.
        sb->boxes.expect(QStringLiteral("确定要退出本系统吗?"), 2);
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(sb->boxes.shown().last().request.defaultButton, 1);
        // Without a login recorded, the window closes without asking.
        GVb_Dlpd = false;
        QVERIFY(w->close());
    }

    void helpAndCalculatorGoThroughTheLauncher()
    {
        showMain();
        w->showHelp();
        w->runCalculator();
        // The sandbox records each launch instead of starting a program.
        const auto &l = sb->launches.launches;
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0].kind, QStringLiteral("start"));
        QCOMPARE(l[0].target, QStringLiteral("hh"));
        // Help starts hh with the help file under the program folder, in native separators.
        QCOMPARE(l[0].arguments, QStringList{QDir::toNativeSeparators(sb->programDir() + QStringLiteral("/qyZovo.chm"))});
        QCOMPARE(l[1].target, QStringLiteral("calc"));
        QVERIFY(l[1].arguments.isEmpty());
    }

    void tutoringOpensOnlyWebAddresses_data()
    {
        // Each row writes its own url.ini; the address read from it is opened only when it is a
        // web address.
        QTest::addColumn<QByteArray>("ini");    // empty: no url.ini
        QTest::addColumn<QString>("opened");    // empty: refused
        // Without url.ini, or without the xtzcurl section's wsfd key, the built-in address is
        // opened.
        QTest::newRow("no url.ini") << QByteArray() << "http://ssfw.tallyra.cn/fg/fg_list.asp?sz=05";
        QTest::newRow("https") << QByteArray("[xtzcurl]\nwsfd=https://fd.example.cn/a?b=1\n") << "https://fd.example.cn/a?b=1";
        QTest::newRow("no key") << QByteArray("[other]\nwsfd=x\n") << "http://ssfw.tallyra.cn/fg/fg_list.asp?sz=05";
        // A file URL or a bare program name is refused with an error box, and nothing is launched.
        QTest::newRow("local file") << QByteArray("[xtzcurl]\nwsfd=file:///etc/passwd\n") << "";
        QTest::newRow("a program") << QByteArray("[xtzcurl]\nwsfd=calc.exe\n") << "";
    }
    void tutoringOpensOnlyWebAddresses()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, opened);
        // Removes any url.ini already in the program folder, so that the rows without one see none
        // at all.
        QFile::remove(sb->programDir() + QStringLiteral("/url.ini"));
        if (!ini.isEmpty())
            sb->writeFile(QStringLiteral("program/url.ini"), ini);
        showMain();
        if (opened.isEmpty())
            sb->boxes.expect(QStringLiteral("初始化失败！"));
        w->openTutoring();
        if (opened.isEmpty()) {
            QVERIFY(sb->launches.launches.isEmpty());
        } else {
            QCOMPARE(sb->launches.launches.size(), 1);
            QCOMPARE(sb->launches.launches[0].target, opened);
        }
    }

    void aboutBoxAndLicence()
    {
        showMain();
        QFile::remove(sb->programDir() + QStringLiteral("/agreement.txt"));
        sb->boxes.expect(QStringLiteral("许可协议文件不存在!"));
        // The single-shot runs inside the modal loop that showAbout() enters. A failed QVERIFY
        // here returns only from the lambda.
        QTimer::singleShot(0, this, [] {
            auto *about = qobject_cast<shell::TFrmSdsAbout *>(FindAppForm(QStringLiteral("FrmSdsAbout")));
            QVERIFY(about && about->isModal());
            QCOMPARE(about->size(), QSize(480, 320));
            QVERIFY(about->windowFlags() & Qt::FramelessWindowHint);
            // Without agreement.txt, opening the licence shows a question-icon box captioned 提示
            // instead of launching anything.
            about->openLicence();
            QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(200, 100));   // a click anywhere closes it
        });
        w->showAbout();
        // The about form is freed once its modal loop ends.
        QVERIFY(!FindAppComponent(QStringLiteral("FrmSdsAbout")));
        const auto &shown = sb->boxes.shown();
        QCOMPARE(shown.last().request.caption, QStringLiteral("提示"));
        QCOMPARE(shown.last().request.icon, desk::BoxIcon::Question);

        // With the file present, the licence opens as a launch of kind "file" on its full path.
        sb->writeFile(QStringLiteral("program/agreement.txt"), "licence");
        QTimer::singleShot(0, this, [] {
            auto *about = qobject_cast<shell::TFrmSdsAbout *>(FindAppForm(QStringLiteral("FrmSdsAbout")));
            about->openLicence();
            about->accept();
        });
        w->showAbout();
        QCOMPARE(sb->launches.launches.size(), 1);
        QCOMPARE(sb->launches.launches[0].kind, QStringLiteral("file"));
        QCOMPARE(sb->launches.launches[0].target, sb->programDir() + QStringLiteral("/agreement.txt"));
    }

    void reLoginUnloadsTheFilingPackageAndRebuilds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("filing");
        QTest::newRow("annual") << 0 << "AnnualEfile.bpl";
        QTest::newRow("prepayment") << 1 << "QuarterPrepay.bpl";
    }
    void reLoginUnloadsTheFilingPackageAndRebuilds()
    {
        QFETCH(int, type);
        QFETCH(QString, filing);
        logIn(type, type == 0 ? 2009 : 2010, 1, QStringLiteral("110000000000001"), 2);
        showMain();
        QString msg;
        // Loads the filing package for the current login type first; msg "0" is its success
        // result. The re-login must then unload it.
        Load_bpl(filing, msg);
        QCOMPARE(msg, QStringLiteral("0"));
        // The user logs in to the other firm for the annual settlement.
        QTimer::singleShot(0, this, [] {
            auto *login = qobject_cast<shell::TFrmSdsLogin *>(FindAppForm(QStringLiteral("FrmSdsLogin")));
            QVERIFY(login && login->isModal());
            login->cxYwlx->setCurrentIndex(0);
            login->cxNd->setCurrentIndex(login->cxNd->findText(QStringLiteral("2009")));
            login->cxNsr->setCurrentIndex(login->cxNsr->findText(QStringLiteral("乙公司")));
            login->okClicked();
        });
        w->reLogin();
        QCOMPARE(Check_bpl(filing), -1);
        QVERIFY(!FindAppComponent(QStringLiteral("FrmSdsLogin")));
        QCOMPARE(GVs_NsrID, 2);
        QCOMPARE(GVs_Isyj, 0);
        QCOMPARE(w->statusPanel(1), QStringLiteral("企业：[110000000000002] 乙公司"));
        // The window is rebuilt for the new login: annual dashboard and the new firm in the status
        // panel.
        QVERIFY(w->annualDashboard->isVisible());

        // A cancelled re-login keeps the login and still rebuilds the window.
        QTimer::singleShot(0, this, [] {
            qobject_cast<shell::TFrmSdsLogin *>(FindAppForm(QStringLiteral("FrmSdsLogin")))->cancelClicked();
        });
        // Firm 2 and the 2009 year database stay in effect after the cancel, and the period panel
        // is rebuilt for them.
        w->reLogin();
        QCOMPARE(GVs_NsrID, 2);
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2009"));
        QCOMPARE(w->statusPanel(2), QStringLiteral("汇算年度:2009"));
    }

    // 重新登录 from a prepayment login offers that prepayment again: the user
    // who confirms at once is back in the same work, year, period and firm,
    // not in the settlement.
    void reLoginOffersThePrepaymentInEffect_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("quarter");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("period");
        // Type 1 is quarterly and offers the quarter by name; type 2 is monthly, with quarter 0,
        // and offers the month.
        QTest::newRow("quarterly") << 1 << 2 << "2010-04-01" << "2010-06-30" << "企业所得税季度预缴" << "第二季度";
        QTest::newRow("monthly") << 2 << 0 << "2010-03-01" << "2010-03-31" << "企业所得税月度预缴" << "3月";
    }
    void reLoginOffersThePrepaymentInEffect()
    {
        QFETCH(int, type);
        QFETCH(int, quarter);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, work);
        QFETCH(QString, period);
        // The login in effect: 甲公司 (the firm list puts 乙公司 first).
        logIn(type, 2010, 1, QStringLiteral("110000000000001"), 2);
        // These globals set the period in effect after the login, which the dialog is expected to
        // offer again.
        GVs_Yj_Jd = quarter;
        GVs_Yj_SSQR = start;
        GVs_Yj_SSZR = end;
        showMain();
        QStringList offered;
        // offered is captured by reference. That is sound because the lambda runs inside the modal
        // loop started by the click below, before this test returns. Without a dialog the lambda
        // returns early and the comparison below fails.
        QTimer::singleShot(0, this, [&offered] {
            auto *login = qobject_cast<shell::TFrmSdsLogin *>(FindAppForm(QStringLiteral("FrmSdsLogin")));
            if (!login)
                return;
            offered << login->cxYwlx->currentText() << login->cxNd->currentText() << login->cxSsqj->currentText()
                    << login->cxNsr->currentText();
            login->okClicked();   // 确定 at once
        });
        click(control(QStringLiteral("miRelogin")));
        QCOMPARE(offered, (QStringList{work, QStringLiteral("2010"), period, QStringLiteral("甲公司")}));
        // Confirming at once restores every prepayment global unchanged, together with the firm
        // and the prepayment dashboard.
        QCOMPARE(GVs_Isyj, type);
        QCOMPARE(GVs_Yj_nd, 2010);
        QCOMPARE(GVs_Yj_Jd, quarter);
        QCOMPARE(GVs_Yj_SSQR, start);
        QCOMPARE(GVs_Yj_SSZR, end);
        QCOMPARE(GVs_NsrID, 1);
        QVERIFY(w->prepayDashboard->isVisible() && !w->annualDashboard->isVisible());
        QCOMPARE(w->statusPanel(2), QStringLiteral("所属期:") + start + QStringLiteral(" 至 ") + end);
    }
};

// QTEST_MAIN supplies main() and the application. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
