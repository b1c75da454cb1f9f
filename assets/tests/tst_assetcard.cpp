// The asset card as a person uses it: a new asset typed in and saved or
// refused with the right message and page, a duplicate name asked about, a
// change whose after values and saved state are the sums, a change the guard
// refuses, the view mode, and the default date on 29 February.

#include "assetfixture.h"
#include "assetrecords.h"
#include "frm_zc_zcwh.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QInputMethodEvent>
#include <QtTest>

using namespace assetfixture;

namespace {
// Drives the asset card form through its Add, Update, change ("biandong") and view ("ck") modes
// the way a user would: typing into fields fetched by name, clicking its buttons, then checking
// the widgets and the rows the save wrote. Before each click a test queues on the sandbox the
// message boxes it expects, in order, with the answer for each question; TESTKIT_VERIFY_BOXES then
// checks what was shown against that queue. All tests share one sandbox and the firm kFirm. init
// clears the assets and the box queue and sets the year to 2008 before every test. Data-driven
// tests pair a _data method of rows with the test of the same name, and each test frees its card
// with core::freeForm before it returns.
const int kFirm = 7;
} // namespace

class TestAssetCard : public QObject {
    Q_OBJECT

private:
    // Sandbox opened once in initTestCase and closed in cleanupTestCase; its boxes member holds
    // the queue of expected message boxes and answers for the current test.
    std::unique_ptr<testkit::Sandbox> sb;
    core::Connection *conn() { return core::DMSds->Conn; }

    // Every card in this file opens for the same firm; zcid is only needed in modes that load an
    // existing asset, so Add passes 0.
    TFrm_zc_zcwh *open(const QString &mode, int zcid = 0) { return openCard(kFirm, mode, zcid); }
    // Stores a finished asset directly, without the card, and returns its zcid. The book and tax
    // sides get the same value, depreciation and life, and the name is the code with a fixed
    // suffix, so "A" is named "A机床". duplicateNameIsAsked and the neighbour tests rely on that
    // name.
    int machine(const QString &code, double yz, double ljzj, double life)
    {
        assets::AssetCard c;
        c.zcbm = code;
        c.zcmc = code + QStringLiteral("机床");
        c.rzsj = QDate(2008, 1, 5);
        assets::AssetFigures f;
        // Sub-class 102, whose tax life minimum is 10 years according to the refusals checked
        // below.
        f.zcxldm = QStringLiteral("102");
        f.sl = 1;
        f.yz = f.yz_sf = yz;
        f.ljzj = f.ljzj_sf = ljzj;
        f.yjsynx = f.yjsynx_sf = life;
        return assets::saveNewAsset(conn(), kFirm, c, f);
    }

private slots:
    // Tests that need the engine are skipped or fail here before a sandbox is opened.
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox(kFirm);
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init()
    {
        clearAssets();
        sb->boxes.clear();
        // The 29 February test sets the year to 2009, and the "depreciated" cases date their
        // depreciation month in 2008 so that it falls in the current year; resetting the year here
        // keeps each test independent of the order in which they run.
        core::GISsnd = 2008;
    }

    void newAsset_data()
    {
        QTest::addColumn<QString>("existingCode");
        // A value given here is typed after the book figures, so it overrides the tax life the
        // card carried over from yjsynx.
        QTest::addColumn<QString>("taxLife");      // typed after the book figures, empty: carried over
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("page");             // the page shown after the box
        // Pages are numbered from 1 in this column; the test subtracts 1 to compare with the tab
        // index.
        QTest::newRow("saved, tax side carried over") << "" << "" << "保存成功！" << 1;
        QTest::newRow("tax life below the minimum") << "" << "8" << "税法预计使用年限不能小于10,请重新输入！" << 2;
        // The stored code differs from the typed "M-1" in case and by a trailing space, yet the
        // save is refused, so the duplicate-code check must ignore both differences.
        QTest::newRow("code taken in another case") << "m-1 " << "" << "该资产代码已存在，请重新输入！" << 1;
    }
    void newAsset()
    {
        QFETCH(QString, existingCode);
        QFETCH(QString, taxLife);
        QFETCH(QString, box);
        QFETCH(int, page);
        // Only the duplicate-code row needs an asset in the way; it is stored before the card
        // opens so the card sees it.
        if (!existingCode.isEmpty())
            machine(existingCode, 1000, 0, 10);
        // Taken before the card opens so that the row count after the save can be compared
        // relative to it.
        const int before = scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx")).toInt();
        TFrm_zc_zcwh *card = open(QStringLiteral("Add"));
        QCOMPARE(card->windowTitle(), QStringLiteral("资产管理-资产增加"));
        type(card, QStringLiteral("zcbm"), QStringLiteral("M-1"));
        type(card, QStringLiteral("zcmc"), QStringLiteral("车床"));
        type(card, QStringLiteral("sl"), QStringLiteral("1"));
        // The sub-class combo holds codes as item data, so the entry is found by data rather than
        // by its text.
        card->Cmb_zcxl->setCurrentIndex(card->Cmb_zcxl->findData(QStringLiteral("102")));
        card->Date_rzsj->setDate(QDate(2008, 5, 20));
        type(card, QStringLiteral("yz"), QStringLiteral("100000"));
        type(card, QStringLiteral("czl"), QStringLiteral("5"));   // percent, stored as 0.05
        type(card, QStringLiteral("yjsynx"), QStringLiteral("10"));
        type(card, QStringLiteral("yzjqj"), QStringLiteral("10"));
        if (!taxLife.isEmpty())
            type(card, QStringLiteral("yjsynx_sf"), taxLife);
        // Before any tax field is typed, the tax value has already followed the book value and is
        // shown to two decimals.
        QCOMPARE(card->edit(QStringLiteral("yz_sf"))->text(), QStringLiteral("100000.00"));
        sb->boxes.expect(box);
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // A refused tax life leaves the card on the figures page, page 2 and index 1; a successful
        // save and the duplicate code leave it on page 1.
        QCOMPARE(card->Pages->currentIndex(), page - 1);
        const bool saved = box == QStringLiteral("保存成功！");
        // A refusal must not leave a partial row behind, so the count rises by exactly one only on
        // success.
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx")).toInt(), before + (saved ? 1 : 0));
        if (saved) {
            QSqlQuery q = exec(QStringLiteral("select yz_sf, yjsynx_sf, czl_sf, kszjsj, zcxldm from v_zc_jbxx where zcbm='M-1'"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toDouble(), 100000.0);
            QCOMPARE(q.value(1).toDouble(), 10.0);
            QCOMPARE(q.value(2).toDouble(), 0.05);
            // Expected start date: the entry date 2008-05-20 moved back 10 months, the 10 periods
            // typed into yzjqj, gives 2007-07-20.
            QCOMPARE(q.value(3).toString(), QStringLiteral("2007-07-20"));
            QCOMPARE(q.value(4).toString(), QStringLiteral("102"));
            // "保存后自动增加": a blank card for the next asset.
            QVERIFY(card->edit(QStringLiteral("zcbm"))->text().isEmpty());
        }
        core::freeForm(card);
    }

    void duplicateNameIsAsked_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        // Answer 2 is No and answer 1 is Yes to the question about the duplicate name.
        QTest::newRow("no keeps the card") << 2 << false;
        QTest::newRow("yes saves") << 1 << true;
    }
    void duplicateNameIsAsked()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        // Stores code A with the name "A机床"; the card below takes a new code B but types that same
        // name.
        machine(QStringLiteral("A"), 1000, 0, 10);
        TFrm_zc_zcwh *card = open(QStringLiteral("Add"));
        type(card, QStringLiteral("zcbm"), QStringLiteral("B"));
        type(card, QStringLiteral("zcmc"), QStringLiteral("A机床"));
        type(card, QStringLiteral("sl"), QStringLiteral("1"));
        type(card, QStringLiteral("yz"), QStringLiteral("500"));
        type(card, QStringLiteral("yjsynx"), QStringLiteral("20"));
        // Automatic add is switched off so that, after No, the card keeps the entry and the test
        // can read it back.
        card->Chk_AutoAdd->setChecked(false);
        sb->boxes.expect(QStringLiteral("资产名称已存在，是否继续？"), answer);
        if (saved)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // Yes must write exactly one row for B; No must write none.
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx where zcbm='B'")).toInt(), saved ? 1 : 0);
        if (!saved) {
            QCOMPARE(card->Pages->currentIndex(), 0);
            QCOMPARE(card->edit(QStringLiteral("zcmc"))->text(), QStringLiteral("A机床"));
        }
        core::freeForm(card);
    }

    void changeAddsToTheState()
    {
        const int zcid = machine(QStringLiteral("C"), 100000, 20000, 10);
        TFrm_zc_zcwh *card = open(QStringLiteral("biandong"), zcid);
        QCOMPARE(card->windowTitle(), QStringLiteral("资产管理-资产变动"));
        // In change mode the third tab is shown and the book value is read-only, so figures change
        // only through the bd_ fields.
        QVERIFY(card->Pages->isTabVisible(2));
        QVERIFY(card->edit(QStringLiteral("yz"))->isReadOnly());
        QVERIFY(card->Chk_AutoAdd->isHidden());
        type(card, QStringLiteral("bd_yz"), QStringLiteral("5000"));
        type(card, QStringLiteral("bd_yjsynx"), QStringLiteral("2"));
        // The after values are the stored state plus the difference: 100000 + 5000 = 105000.00,
        // depreciation 20000 + 0 unchanged, and life 10 + 2 = 12.
        QCOMPARE(card->edit(QStringLiteral("after_yz"))->text(), QStringLiteral("105000.00"));
        QCOMPARE(card->edit(QStringLiteral("after_ljzj"))->text(), QStringLiteral("20000.00"));
        QCOMPARE(card->edit(QStringLiteral("after_yjsynx"))->text(), QStringLiteral("12"));
        // Dated after the entry date of 2008-01-05; aRefusedChangeKeepsTheContractNote shows that
        // an earlier date is refused.
        card->Date_bdrq->setDate(QDate(2008, 7, 1));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // The state read back must be the sums shown on the card before the save, not only what
        // appears on screen.
        const auto state = assets::currentState(conn(), zcid);
        QCOMPARE(state->yz, 105000.0);
        QCOMPARE(state->ljzj, 20000.0);
        QCOMPARE(state->yjsynx, 12.0);
        // Reloaded: the new state on page 2 and a fresh change.
        QCOMPARE(card->edit(QStringLiteral("yz"))->text(), QStringLiteral("105000.00"));
        // After the save the card reloads the asset, so the change fields reset to zero for a
        // further change.
        QCOMPARE(card->edit(QStringLiteral("bd_yz"))->text(), QStringLiteral("0"));
        core::freeForm(card);
    }

    // Amounts are stored to cents: a field left shows what is stored, the
    // tax side takes it over so, and a change's figure after it follows.
    // A machine of 100,000.00 with 20,000.00 depreciated: a change of
    // 5,000.005 is 5,000.01, after it 105,000.01.
    void subCentAmountsShowAsStored()
    {
        TFrm_zc_zcwh *add = open(QStringLiteral("Add"));
        type(add, QStringLiteral("yz"), QStringLiteral("100000.005"));
        // Leaving the field rounds 100000.005 up to cents, and the tax side copies the rounded
        // figure, not the typed one.
        QCOMPARE(add->edit(QStringLiteral("yz"))->text(), QStringLiteral("100000.01"));
        QCOMPARE(add->edit(QStringLiteral("yz_sf"))->text(), QStringLiteral("100000.01"));
        type(add, QStringLiteral("ljzj"), QStringLiteral("1,234.565"));
        // A grouped entry is accepted and shown again with its grouping, rounded to cents:
        // 1,234.565 becomes 1,234.57.
        QCOMPARE(add->edit(QStringLiteral("ljzj"))->text(), QStringLiteral("1,234.57"));
        type(add, QStringLiteral("ljzj_sf"), QStringLiteral("0.004"));
        // 0.004 rounds to zero cents and is then shown as a bare "0", not as "0.00".
        QCOMPARE(add->edit(QStringLiteral("ljzj_sf"))->text(), QStringLiteral("0"));
        core::freeForm(add);

        const int zcid = machine(QStringLiteral("C"), 100000, 20000, 10);
        TFrm_zc_zcwh *card = open(QStringLiteral("biandong"), zcid);
        type(card, QStringLiteral("bd_yz"), QStringLiteral("5000.005"));
        // The difference itself is rounded before the sum, so after_yz is 100000 + 5000.01 =
        // 105000.01.
        QCOMPARE(card->edit(QStringLiteral("bd_yz"))->text(), QStringLiteral("5000.01"));
        QCOMPARE(card->edit(QStringLiteral("after_yz"))->text(), QStringLiteral("105000.01"));
        // A change that does not read works nothing out (the save names it).
        type(card, QStringLiteral("bd_ljzj"), QStringLiteral("12,34"));
        QCOMPARE(card->edit(QStringLiteral("after_ljzj"))->text(), QString());
        // Once the difference reads again, the after figure returns: 20000 + 0 shows as 20000.00.
        type(card, QStringLiteral("bd_ljzj"), QStringLiteral("0"));
        QCOMPARE(card->edit(QStringLiteral("after_ljzj"))->text(), QStringLiteral("20000.00"));
        card->Date_bdrq->setDate(QDate(2008, 7, 1));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // The stored value is the rounded sum, 105000.01, matching what the card showed.
        QCOMPARE(assets::currentState(conn(), zcid)->yz, 105000.01);
        core::freeForm(card);
    }

    void changeRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("difference");
        QTest::addColumn<bool>("depreciated");
        QTest::addColumn<QString>("box");
        // 100000 - 120000 would leave -20000, below zero.
        QTest::newRow("value below 0 after") << "bd_yz" << "-120000" << false << "会计变动后入账原值不能小于0,请重新输入！";
        // The depreciated flag makes the test add a depreciation month in the current year before
        // the card opens.
        QTest::newRow("depreciated asset") << "bd_yz" << "1000" << true << "该资产本年度已经折旧摊销，不能变动！请先在“折旧摊销”中点击“取消折旧”，变动后再重新折旧摊销。";
        // A change of a life is whole years too, and leaves a life the card could hold.
        QTest::newRow("life changed by a fraction")
            << "bd_yjsynx" << "2.5" << false << "“会计预计使用年限变动”填写的“2.5”不是整数，请填写-100至100之间的整数！";
        // "1,235" reads as 1235, which is outside the range -100 to 100 given in the message, not
        // a malformed number.
        QTest::newRow("tax life changed beyond the range")
            << "bd_yjsynx_sf" << "1,235" << false << "“税法预计使用年限变动”填写的“1,235”超出范围，请填写-100至100之间的整数！";
        // 95 lies inside the range for a difference, but 10 + 95 = 105 is over the 100-year limit
        // on the resulting life.
        QTest::newRow("life after the change beyond the longest")
            << "bd_yjsynx" << "95" << false << "会计变动后的使用年限不能超过100年，请重新输入！";
    }
    void changeRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, difference);
        QFETCH(bool, depreciated);
        QFETCH(QString, box);
        // The asset is stored without depreciation so that only the row's own cause can refuse the
        // change.
        const int zcid = machine(QStringLiteral("C"), 100000, 0, 10);
        if (depreciated)
            addDepreciationMonth(kFirm, zcid, QStringLiteral("2008-01-31"));
        TFrm_zc_zcwh *card = open(QStringLiteral("biandong"), zcid);
        type(card, field, difference);
        sb->boxes.expect(box);
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // The one change record is the one the asset was stored with by machine, so any refused
        // change must add none.
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid=?"), {zcid}).toInt(), 1);
        core::freeForm(card);
    }

    void viewModeIsReadOnly()
    {
        const int zcid = machine(QStringLiteral("V"), 1000, 0, 10);
        // View mode: every field must be locked, the save hidden and the change tab absent.
        TFrm_zc_zcwh *card = open(QStringLiteral("ck"), zcid);
        QCOMPARE(card->windowTitle(), QStringLiteral("资产管理-资产查看"));
        QVERIFY(card->edit(QStringLiteral("zcbm"))->isReadOnly());
        QVERIFY(card->edit(QStringLiteral("yz_sf"))->isReadOnly());
        QVERIFY(!card->Date_rzsj->isEnabled());
        QVERIFY(card->LSave->isHidden());
        QVERIFY(!card->Pages->isTabVisible(2));
        // Calls the save slot directly, bypassing the hidden button; no box is queued, so the
        // verify below requires that it shows nothing.
        card->LSaveClick();
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(card);
    }

    void updateLeavesTheUnchangedCodeAlone()
    {
        const int zcid = machine(QStringLiteral("U"), 1000, 0, 10);
        TFrm_zc_zcwh *card = open(QStringLiteral("Update"), zcid);
        // The tax value is typed as well, because in Update mode it is not assumed to follow the
        // book value.
        type(card, QStringLiteral("yz"), QStringLiteral("2000"));
        type(card, QStringLiteral("yz_sf"), QStringLiteral("2000"));
        // Only the success box is expected: keeping its own code must not trip the check for a
        // code already taken.
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(assets::currentState(conn(), zcid)->yz, 2000.0);
        // Updating rewrites the existing record and adds no change record, so the count stays at
        // the one written by machine.
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid=?"), {zcid}).toInt(), 1);
        core::freeForm(card);
    }

    void classSetsCaptionsAndMethods_data()
    {
        QTest::addColumn<int>("assetClass");
        QTest::addColumn<QString>("codeCaption");
        QTest::addColumn<QString>("methodCaption");
        QTest::addColumn<QStringList>("bookMethods");
        QTest::addColumn<int>("taxMethods");
        QTest::addColumn<QString>("firstSubclass");
        // Book methods are the combo's item data in order, tax methods are only counted, and the
        // first sub-class is the one selected after the class changes.
        QTest::newRow("fixed assets") << 1 << "资产编码" << "折旧方法" << QStringList{"1", "2", "3", "4"} << 2 << "101";
        QTest::newRow("biological assets") << 2 << "资产编码" << "折旧方法" << QStringList{"1", "4"} << 2 << "201";
        QTest::newRow("intangible assets") << 3 << "资产编码" << "摊销方法" << QStringList{"1"} << 1 << "301";
        QTest::newRow("deferred expenses") << 4 << "费用编码" << "摊销方法" << QStringList{"1"} << 1 << "401";
    }
    void classSetsCaptionsAndMethods()
    {
        QFETCH(int, assetClass);
        QFETCH(QString, codeCaption);
        QFETCH(QString, methodCaption);
        QFETCH(QStringList, bookMethods);
        QFETCH(int, taxMethods);
        QFETCH(QString, firstSubclass);
        TFrm_zc_zcwh *card = open(QStringLiteral("Add"));
        // Classes are numbered from 1 in the rows and sit at index class - 1 in the combo.
        card->Cmb_zcdl->setCurrentIndex(assetClass - 1);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // signal is raised by hand to run the card's reaction to a class change.
        emit card->Cmb_zcdl->activated(assetClass - 1);
        QCOMPARE(card->caption(QStringLiteral("zcbm"))->text(), codeCaption);
        QCOMPARE(card->caption(QStringLiteral("zjff"))->text(), methodCaption);
        QStringList offered;
        for (int i = 0; i < card->Cmb_zjff->count(); ++i)
            offered << card->Cmb_zjff->itemData(i).toString();
        QCOMPARE(offered, bookMethods);
        QCOMPARE(card->Cmb_zjff_sf->count(), taxMethods);
        QCOMPARE(card->Cmb_zcxl->currentData().toString(), firstSubclass);
        // The workload method turns the book labels to workload and enables its unit.
        if (bookMethods.contains(QStringLiteral("4"))) {
            card->Cmb_zjff->setCurrentIndex(card->Cmb_zjff->findData(QStringLiteral("4")));
            // As with the class combo, activated is raised by hand so the card relabels its
            // fields.
            emit card->Cmb_zjff->activated(card->Cmb_zjff->currentIndex());
            QCOMPARE(card->caption(QStringLiteral("yjsynx"))->text(), QStringLiteral("预计工作总量"));
            QVERIFY(card->edit(QStringLiteral("gzldw"))->isEnabled());
            // A total workload is a figure; the work done is whole, without an upper end.
            QCOMPARE(card->edit(QStringLiteral("yjsynx"))->placeholderText(), QString());
            QCOMPARE(card->edit(QStringLiteral("yzjqj"))->placeholderText(), QStringLiteral("不小于0的整数"));
        } else {
            QVERIFY(!card->edit(QStringLiteral("gzldw"))->isEnabled());
        }
        // The tax side keeps its years and months, with the range it states.
        QCOMPARE(card->edit(QStringLiteral("yjsynx_sf"))->placeholderText(), QStringLiteral("1至100之间的整数"));
        QCOMPARE(card->edit(QStringLiteral("yzjqj_sf"))->placeholderText(), QStringLiteral("0至1200之间的整数"));
        core::freeForm(card);
    }

    void enterMovesToTheNextPage_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("field");   // "bz" for the remark
        QTest::addColumn<int>("page");
        // A Return in the remark moves from page 1 to page 2.
        QTest::newRow("remark leads to the figures") << "Add" << "bz" << 2;
        QTest::newRow("code stays on its page") << "Add" << "zcbm" << 1;
        // In change mode a Return in the tax life goes to the book change page, 3; in Update mode,
        // where no change page is shown, it stays on page 2.
        QTest::newRow("tax life leads to the book change") << "biandong" << "yjsynx_sf" << 3;
        QTest::newRow("tax life outside a change") << "Update" << "yjsynx_sf" << 2;
        QTest::newRow("change life leads to the tax change") << "biandong" << "bd_yjsynx" << 4;
    }
    void enterMovesToTheNextPage()
    {
        QFETCH(QString, mode);
        QFETCH(QString, field);
        QFETCH(int, page);
        // Update and change modes need an existing asset; Add ignores the zcid.
        const int zcid = machine(QStringLiteral("N"), 1000, 0, 10);
        TFrm_zc_zcwh *card = open(mode, zcid);
        // The cast gives both branches of the conditional a common pointer type, since the remark
        // is a QPlainTextEdit and the other fields are QLineEdits.
        QWidget *w = field == QLatin1String("bz") ? static_cast<QWidget *>(card->findChild<QPlainTextEdit *>(QStringLiteral("Memo_bz")))
                                                   : card->edit(field);
        // Puts the card on the page that holds the field before the key is pressed: remark and
        // code on page 1, change fields on page 3, all other fields on page 2.
        card->changesheet(field == QLatin1String("bz") || field == QLatin1String("zcbm") ? 1
                          : field.startsWith(QLatin1String("bd_")) ? 3 : 2);
        // The page reached after the key is pressed is the one the row expects.
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(card->Pages->currentIndex(), page - 1);
        core::freeForm(card);
    }

    // Moving to the neighbour in edit mode asks the guard; a refused asset is only shown.
    // A name typed on the card and then "下一条" or "关闭": the card asks
    // first. Yes saves and moves on or closes, No drops the entry and moves
    // on or closes, Cancel stays with the entry still there.
    void nextAssetAsksToSaveFirst_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("moved");
        // Answers 1, 2 and 3 are Yes, No and Cancel to the unsaved-changes question.
        QTest::newRow("save") << false << 1 << "A铣床" << true;
        QTest::newRow("drop") << false << 2 << "A机床" << true;
        QTest::newRow("stay") << false << 3 << "A机床" << false;
        QTest::newRow("close, save") << true << 1 << "A铣床" << true;
        QTest::newRow("close, drop") << true << 2 << "A机床" << true;
        QTest::newRow("close, stay") << true << 3 << "A机床" << false;
    }
    void nextAssetAsksToSaveFirst()
    {
        QFETCH(bool, closing);
        QFETCH(int, answer);
        QFETCH(QString, storedName);
        QFETCH(bool, moved);
        const int first = machine(QStringLiteral("A"), 1000, 0, 10);
        const int second = machine(QStringLiteral("B"), 2000, 0, 10);
        TFrm_zc_zcwh *card = open(QStringLiteral("Update"), first);
        QLineEdit *name = card->edit(QStringLiteral("zcmc"));
        // Selecting first makes the committed text replace the name instead of being inserted into
        // it.
        name->selectAll();
        // Typed through the input method, as Chinese text is.
        QInputMethodEvent typing;
        typing.setCommitString(QStringLiteral("A铣床"));
        // The commit string goes in as an input method event rather than as key clicks, so the
        // card must notice edits that arrive without key presses.
        QApplication::sendEvent(name, &typing);
        sb->boxes.expect(QStringLiteral("当前资产的修改尚未保存，是否保存？"), answer);
        // Only Yes leads to a save and so to its success box.
        if (answer == 1)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        (closing ? card->LClose : card->LNext)->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // The stored name changes only on Yes; No and Cancel leave the original "A机床".
        QCOMPARE(scalar(QStringLiteral("select zcmc from Zovo_zc_jbxx where zcid = ?"), {first}).toString(), storedName);
        if (closing) {
            // Yes and No close the card; Cancel keeps it open.
            QCOMPARE(card->isVisible(), !moved);
            // The widget is not destroyed until freeForm, so the typed name is still readable
            // after the card is closed.
            QCOMPARE(card->edit(QStringLiteral("zcmc"))->text(), QStringLiteral("A铣床"));
            core::freeForm(card);
            return;
        }
        // Yes and No load the second asset; Cancel stays on the first with the typed name kept.
        QCOMPARE(card->ii_Zcid, moved ? second : first);
        QCOMPARE(card->edit(QStringLiteral("zcmc"))->text(), moved ? QStringLiteral("B机床") : QStringLiteral("A铣床"));
        // Moving back without typing anything asks nothing.
        if (moved) {
            card->LPrior->click();
            // No box is queued, so going back to the first asset must not ask anything, since
            // nothing was typed on the second.
            TESTKIT_VERIFY_BOXES(*sb);
            QCOMPARE(card->ii_Zcid, first);
        }
        core::freeForm(card);
    }

    void nextAssetIsShownWhenItMayNotBeEdited_data()
    {
        QTest::addColumn<bool>("depreciated");
        QTest::addColumn<QString>("mode");
        QTest::newRow("editable neighbour") << false << "Update";
        QTest::newRow("depreciated neighbour") << true << "ck";
    }
    void nextAssetIsShownWhenItMayNotBeEdited()
    {
        QFETCH(bool, depreciated);
        QFETCH(QString, mode);
        const int first = machine(QStringLiteral("A"), 1000, 0, 10);
        const int second = machine(QStringLiteral("B"), 2000, 0, 10);
        // The neighbour is given a depreciation month; moving to it then shows one refusal box,
        // and the card falls back to view mode.
        if (depreciated) {
            addDepreciationMonth(kFirm, second, QStringLiteral("2008-01-31"));
            sb->boxes.expect(QStringLiteral("该资产已经折旧，不能进行修改！请先在“折旧摊销”中点击“取消折旧”，修改后再重新折旧摊销。"));
        }
        TFrm_zc_zcwh *card = open(QStringLiteral("Update"), first);
        card->LNext->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(card->ii_Zcid, second);
        // The card switches its mode string along with the asset, so a depreciated neighbour is
        // only shown, not edited.
        QCOMPARE(card->is_Mode, mode);
        QCOMPARE(card->edit(QStringLiteral("zcbm"))->text(), QStringLiteral("B"));
        QCOMPARE(card->edit(QStringLiteral("yz"))->isReadOnly(), depreciated);
        // Going back still works from view mode and returns to the first asset.
        card->LPrior->click();
        QCOMPARE(card->ii_Zcid, first);
        core::freeForm(card);
    }

    // Figures typed as people type them on a new asset: a rate with its
    // percent sign, full-width digits, thousands separators; texts that are
    // no figure, or beyond an amount, refused naming the field with the focus
    // on it; a rate under 1 % asked about. The tax side carries the book
    // figures over.
    void figuresAsTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // 1 keeps the small rate and 2 goes back to correct it; only rows with a rate below 1 %
        // ask.
        QTest::addColumn<int>("answer");      // to the small-rate question; 0: none
        QTest::addColumn<QString>("refusal");   // empty: saved
        QTest::addColumn<QString>("column");  // of v_zc_jbxx, checked on the book and the tax side
        // -1 means nothing is stored, either because of a refusal or because answer 2 sent the
        // user back to correct the rate.
        QTest::addColumn<double>("stored");
        QTest::newRow("rate with its sign") << "czl" << "5%" << 0 << "" << "czl" << 0.05;
        QTest::newRow("full-width rate") << "czl" << QStringLiteral("５％") << 0 << "" << "czl" << 0.05;
        // 0.05 percent is kept as 0.0005, a fraction rather than a percent.
        QTest::newRow("small rate kept") << "czl" << "0.05" << 1 << "" << "czl" << 0.0005;
        // Answer 2 names no refusal box, yet nothing is saved: the card goes back to the rate.
        QTest::newRow("small rate to correct") << "czl" << "0.05" << 2 << "" << "czl" << -1.0;
        QTest::newRow("full-width value") << "yz" << QStringLiteral("１２３") << 0 << "" << "yz" << 123.0;
        QTest::newRow("grouped value") << "yz" << "1,234.5" << 0 << "" << "yz" << 1234.5;
        QTest::newRow("misplaced separator") << "yz" << "12,34" << 0 << "“会计入账价值”填写的“12,34”不是有效的数字" << "yz" << -1.0;
        QTest::newRow("infinite value") << "yz" << "1e309" << 0 << "“会计入账价值”填写的“1e309”不是数字" << "yz" << -1.0;
        QTest::newRow("inf") << "yz" << "inf" << 0 << "“会计入账价值”填写的“inf”不是数字" << "yz" << -1.0;
        QTest::newRow("NaN rate") << "czl" << "NaN" << 0 << "“会计残值率(%)”填写的“NaN”不是数字" << "czl" << -1.0;
        QTest::newRow("dash") << "yz" << QStringLiteral("—") << 0 << "“会计入账价值”填写的“—”不是数字" << "yz" << -1.0;
        // Fifteen digits before the decimal point exceed the 14-digit limit the refusal names.
        QTest::newRow("fifteen whole digits") << "yz" << "100000000000000" << 0 << "整数部分不能超过14位" << "yz" << -1.0;
        // Amounts are stored to cents, as the field shows them once left;
        // rates to hundredths of a percent, a finer one refused.
        QTest::newRow("sub-cent value") << "yz" << "100000.005" << 0 << "" << "yz" << 100000.01;
        QTest::newRow("rate finer than kept") << "czl" << "5.005" << 0 << "“会计残值率(%)”填写的“5.005”最多保留2位小数，请重新输入！"
                                              << "czl" << -1.0;
        // 5.25 percent has two decimals, so it is kept and stored as 0.0525.
        QTest::newRow("rate to hundredths") << "czl" << "5.25" << 0 << "" << "czl" << 0.0525;
        // Lives are whole years and periods whole months, in the range the
        // card states; never cut to fit a narrower integer.
        const QString lifeNotWhole = QStringLiteral("不是整数，请填写1至100之间的整数！");
        QTest::newRow("life in full-width digits") << "yjsynx" << QStringLiteral("１２") << 0 << "" << "yjsynx" << 12.0;
        QTest::newRow("longest life") << "yjsynx" << "100" << 0 << "" << "yjsynx" << 100.0;
        QTest::newRow("life with a fraction, full-width")
            << "yjsynx" << QStringLiteral("１２３４.５") << 0 << QStringLiteral("“会计预计使用年限”填写的“１２３４.５”") + lifeNotWhole
            << "yjsynx" << -1.0;
        QTest::newRow("life with a fraction, grouped")
            << "yjsynx" << "1,234.5" << 0 << QStringLiteral("“会计预计使用年限”填写的“1,234.5”") + lifeNotWhole << "yjsynx" << -1.0;
        QTest::newRow("life beyond 32 bits")
            << "yjsynx" << "12345678901234.56" << 0 << QStringLiteral("“会计预计使用年限”填写的“12345678901234.56”") + lifeNotWhole
            << "yjsynx" << -1.0;
        // 1235 is a whole number but lies outside 1 to 100, so the range message is used, not the
        // whole-number one.
        QTest::newRow("life of 1235 years")
            << "yjsynx" << "1235" << 0 << "“会计预计使用年限”填写的“1235”超出范围，请填写1至100之间的整数！" << "yjsynx" << -1.0;
        // Refused before any save, so the column is never read in this row.
        QTest::newRow("tax life of 1235 years")
            << "yjsynx_sf" << "1,235" << 0 << "“税法预计使用年限”填写的“1,235”超出范围，请填写1至100之间的整数！" << "yjsynx" << -1.0;
        QTest::newRow("periods in full-width digits") << "yzjqj" << QStringLiteral("１２") << 0 << "" << "yzjqj" << 12.0;
        QTest::newRow("periods with a fraction")
            << "yzjqj" << "10.5" << 0 << "“会计已折旧期间数”填写的“10.5”不是整数，请填写0至1200之间的整数！" << "yzjqj" << -1.0;
        // "1,201" reads as 1201, one more than the 1200 periods allowed, 100 years of 12 months.
        QTest::newRow("periods beyond the longest life")
            << "yzjqj" << "1,201" << 0 << "“会计已折旧期间数”填写的“1,201”超出范围，请填写0至1200之间的整数！" << "yzjqj" << -1.0;
    }
    void figuresAsTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, answer);
        QFETCH(QString, refusal);
        QFETCH(QString, column);
        QFETCH(double, stored);
        TFrm_zc_zcwh *card = open(QStringLiteral("Add"));
        type(card, QStringLiteral("zcbm"), QStringLiteral("M-1"));
        type(card, QStringLiteral("zcmc"), QStringLiteral("车床"));
        type(card, QStringLiteral("sl"), QStringLiteral("1"));
        card->Cmb_zcxl->setCurrentIndex(card->Cmb_zcxl->findData(QStringLiteral("102")));
        // Value and life are required for a save, so they are filled in unless they are the field
        // under test.
        if (field != QLatin1String("yz"))
            type(card, QStringLiteral("yz"), QStringLiteral("100000"));
        if (field != QLatin1String("yjsynx"))
            type(card, QStringLiteral("yjsynx"), QStringLiteral("10"));
        type(card, field, text);
        // A book life carries over to the tax side only as the whole number it is.
        if (field == QLatin1String("yjsynx"))
            QCOMPARE(card->edit(QStringLiteral("yjsynx_sf"))->text(), stored >= 0 ? QString::number(stored) : QString());
        if (answer)
            sb->boxes.expect(QStringLiteral("“会计残值率(%)”填写的是0.05，按百分数即0.05%，不是5%。确实是0.05%吗？"), answer);
        if (!refusal.isEmpty())
            sb->boxes.expect(refusal);
        if (stored >= 0)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        if (stored >= 0) {
            // Reads the book column and its _sf tax counterpart; both must hold the same value
            // because the tax side copied the book figure.
            QSqlQuery q = exec(QStringLiteral("select %1, %1_sf from v_zc_jbxx where zcbm='M-1'").arg(column));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toDouble(), stored);
            QCOMPARE(q.value(1).toDouble(), stored);
        } else {
            QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx")).toInt(), 0);
            // A refusal returns to the figures page, index 1, with the focus on the field it
            // names.
            QCOMPARE(card->Pages->currentIndex(), 1);
            QCOMPARE(card->focusWidget(), card->edit(field));
        }
        core::freeForm(card);
    }

    // 数量 is a count of whole units, as the list shows it and the disposal
    // takes it apart: "0.005" (which passed the check and was stored as 0)
    // and "1234.5" (stored as 1235) are refused with the field named and
    // the range the class allows; a long-term deferred expense may count 0.
    void quantityIsStoredAsTyped_data()
    {
        QTest::addColumn<int>("assetClass");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("stored");   // -1: nothing stored
        QTest::newRow("one") << 1 << "1" << "" << 1.0;
        QTest::newRow("grouped") << 1 << "1,234" << "" << 1234.0;
        QTest::newRow("full-width") << 2 << QStringLiteral("１２") << "" << 12.0;
        QTest::newRow("whole with decimals of zero") << 1 << "3.00" << "" << 3.0;
        QTest::newRow("a fraction under one")
            << 1 << "0.005" << QStringLiteral("“数量”填写的“0.005”不是整数，请填写不小于1的整数！") << -1.0;
        QTest::newRow("a fraction that would round up")
            << 1 << "1234.5" << QStringLiteral("“数量”填写的“1234.5”不是整数，请填写不小于1的整数！") << -1.0;
        QTest::newRow("none of a fixed asset")
            << 1 << "0" << QStringLiteral("“数量”填写的“0”超出范围，请填写不小于1的整数！") << -1.0;
        QTest::newRow("none of a deferred expense") << 4 << "0" << "" << 0.0;
        QTest::newRow("less than none of a deferred expense")
            << 4 << "-1" << QStringLiteral("“数量”填写的“-1”超出范围，请填写不小于0的整数！") << -1.0;
    }
    void quantityIsStoredAsTyped()
    {
        QFETCH(int, assetClass);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(double, stored);
        TFrm_zc_zcwh *card = open(QStringLiteral("Add"));
        // Kept off so that a successful save does not clear the card.
        card->Chk_AutoAdd->setChecked(false);
        card->Cmb_zcdl->setCurrentIndex(assetClass - 1);
        // Raised by hand so the card applies the class's quantity rule and its placeholder before
        // the quantity is typed.
        emit card->Cmb_zcdl->activated(assetClass - 1);
        type(card, QStringLiteral("zcbm"), QStringLiteral("Q-1"));
        type(card, QStringLiteral("zcmc"), QStringLiteral("数量"));
        type(card, QStringLiteral("sl"), text);
        // The field says what it takes before anything is typed.
        QCOMPARE(card->edit(QStringLiteral("sl"))->placeholderText(),
                 assetClass == 4 ? QStringLiteral("不小于0的整数") : QStringLiteral("不小于1的整数"));
        type(card, QStringLiteral("yz"), QStringLiteral("36000"));
        // Twenty years satisfies the tax minimum of the first sub-class of each class used here,
        // so only the quantity can cause a refusal.
        type(card, QStringLiteral("yjsynx"), QStringLiteral("20"));   // the longest minimum of the first sub-classes
        if (!refusal.isEmpty())
            sb->boxes.expect(refusal);
        else
            sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        if (stored >= 0) {
            // The quantity must arrive unchanged in the change record and in the view, so a
            // rounded or truncated value fails here.
            QCOMPARE(scalar(QStringLiteral("select sl from Zovo_zc_bdxx where zcid = (select zcid from Zovo_zc_jbxx "
                                           "where zcbm = 'Q-1')")).toDouble(),
                     stored);
            QCOMPARE(scalar(QStringLiteral("select sl from v_zc_jbxx where zcbm = 'Q-1'")).toDouble(), stored);
        } else {
            QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx")).toInt(), 0);
            QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx")).toInt(), 0);
            // Quantity is on the first page, index 0, where the refusal leaves the focus.
            QCOMPARE(card->Pages->currentIndex(), 0);
            QCOMPARE(card->focusWidget(), card->edit(QStringLiteral("sl")));
            QVERIFY(card->isVisible());
        }
        core::freeForm(card);
    }

    // An asset stored with a tax life under the minimum that applies now
    // (8 years for a machine whose minimum is 10), already changed once so
    // that it can no longer be edited: a change says the life must be
    // corrected by the change itself and shows where; the change that adds
    // the 2 years is saved.
    void aChangeCorrectsATaxLifeUnderTheMinimum()
    {
        // Stored through the fixture rather than the card, so that a tax life of 8, below the
        // sub-class minimum of 10, can exist.
        const int zcid = addAsset(kFirm, QStringLiteral("S"), QStringLiteral("1"), QStringLiteral("2008-01-05"), 1,
                                  Side{QStringLiteral("1"), 10000, 0, 0, 8, 0}, Side{QStringLiteral("1"), 10000, 0, 0, 8, 0},
                                  QStringLiteral("102"));
        // A second record dated 2008-02-01 adds 500 to the value on both sides and makes the asset
        // count as already changed.
        addRecord(zcid, QStringLiteral("2"), QStringLiteral("2008-02-01"), 0, QStringLiteral("102"),
                  Side{QStringLiteral("1"), 500, 0, 0, 0, 0}, Side{QStringLiteral("1"), 500, 0, 0, 0, 0});
        TFrm_zc_zcwh *card = open(QStringLiteral("biandong"), zcid);
        card->Date_bdrq->setDate(QDate(2008, 7, 1));
        type(card, QStringLiteral("bd_yz"), QStringLiteral("1000"));
        // The shortfall is 10 - 8 = 2 years, the least the change must add.
        sb->boxes.expect(QStringLiteral("该资产的税法预计使用年限为8年，低于现行最低年限10年：请在本次变动的“预计使用年限变动”中补足（至少2），再保存！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // The card moves to the fourth page, index 3, with the focus on the tax life difference,
        // which stays editable.
        QCOMPARE(card->Pages->currentIndex(), 3);
        QCOMPARE(card->focusWidget(), card->edit(QStringLiteral("bd_yjsynx_sf")));
        QVERIFY(!card->edit(QStringLiteral("bd_yjsynx_sf"))->isReadOnly());
        // Still only the two records from the setup: the refusal stored nothing.
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid=?"), {zcid}).toInt(), 2);
        type(card, QStringLiteral("bd_yjsynx_sf"), QStringLiteral("2"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        const auto state = assets::currentState(conn(), zcid);
        // 8 + 2 reaches the minimum of 10, and the value is 10000 + 500 + 1000 = 11500.
        QCOMPARE(state->yjsynx_sf, 10.0);
        QCOMPARE(state->yz, 11500.0);
        core::freeForm(card);
    }

    // A change is held to the same minimum as the card: a 10-year machine
    // cannot be brought to 7 years (nothing stored); a life of 0 (no further
    // depreciation) and a longer life are saved.
    void aChangeKeepsTheMinimumTaxLife_data()
    {
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("box");
        QTest::addColumn<double>("life");   // stored afterwards
        // 10 - 3 = 7 is below 10, so it is refused and the stored life stays at 10.
        QTest::newRow("under the minimum") << "-3" << "变动后的税法使用年限不能小于10，请重新输入！" << 10.0;
        QTest::newRow("longer") << "2" << "保存成功！" << 12.0;
        // 10 - 10 = 0 is accepted even though it is below the minimum, as the life that stops
        // further depreciation.
        QTest::newRow("no further depreciation") << "-10" << "保存成功！" << 0.0;
    }
    void aChangeKeepsTheMinimumTaxLife()
    {
        QFETCH(QString, difference);
        QFETCH(QString, box);
        QFETCH(double, life);
        const int zcid = machine(QStringLiteral("C"), 100000, 0, 10);
        TFrm_zc_zcwh *card = open(QStringLiteral("biandong"), zcid);
        card->Date_bdrq->setDate(QDate(2008, 7, 1));
        type(card, QStringLiteral("bd_yjsynx_sf"), difference);
        sb->boxes.expect(box);
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(assets::currentState(conn(), zcid)->yjsynx_sf, life);
        core::freeForm(card);
    }

    // A 5-year franchise (an intangible whose minimum is 10 years): the card
    // asks whether the life is fixed by law or contract. No keeps it open on
    // the tax life; Yes saves it with the reason in the remark, and saving it
    // again asks nothing. A change to 4 years asks again and records 4 years.
    void anIntangibleMayKeepALifeFixedByContract_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("fixed by contract") << 1;
        QTest::newRow("not fixed") << 2;
    }
    void anIntangibleMayKeepALifeFixedByContract()
    {
        QFETCH(int, answer);
        TFrm_zc_zcwh *card = open(QStringLiteral("Add"));
        // Index 2 is class 3, which this file's class table shows with the amortisation captions.
        card->Cmb_zcdl->setCurrentIndex(2);
        emit card->Cmb_zcdl->activated(2);
        type(card, QStringLiteral("zcbm"), QStringLiteral("W-1"));
        type(card, QStringLiteral("zcmc"), QStringLiteral("特许经营权"));
        type(card, QStringLiteral("sl"), QStringLiteral("1"));
        card->Cmb_zcxl->setCurrentIndex(card->Cmb_zcxl->findData(QStringLiteral("306")));
        // An existing remark, so the test can check that the note is appended after it on a new
        // line.
        card->Memo_bz->setPlainText(QStringLiteral("合同编号A-7"));
        card->Date_rzsj->setDate(QDate(2008, 1, 5));
        type(card, QStringLiteral("yz"), QStringLiteral("50000"));
        type(card, QStringLiteral("yjsynx"), QStringLiteral("5"));
        card->Chk_AutoAdd->setChecked(false);
        // With only a book life typed, the tax side carries 5 years, below the 10-year minimum, so
        // the card asks.
        sb->boxes.expect(QStringLiteral("无形资产的税法摊销年限5年短于10年"), answer);
        if (answer == 1)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // The expected note comes from the same helper the card uses, so only its placement in the
        // remark is tested here, not its wording.
        const QString note = assets::contractLifeNote(5);
        if (answer != 1) {
            QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_jbxx")).toInt(), 0);
            // No leaves the card on the figures page with the focus on the tax life.
            QCOMPARE(card->Pages->currentIndex(), 1);
            QCOMPARE(card->focusWidget(), card->edit(QStringLiteral("yjsynx_sf")));
            core::freeForm(card);
            return;
        }
        const int zcid = scalar(QStringLiteral("select zcid from Zovo_zc_jbxx where zcbm='W-1'")).toInt();
        QCOMPARE(scalar(QStringLiteral("select bz from Zovo_zc_jbxx where zcid=?"), {zcid}).toString(),
                 QStringLiteral("合同编号A-7\n") + note);
        QCOMPARE(assets::currentState(conn(), zcid)->yjsynx_sf, 5.0);
        core::freeForm(card);

        // Reopened for editing; only the success box is queued, so a second save must not ask
        // about the 5-year life again.
        card = open(QStringLiteral("Update"), zcid);
        type(card, QStringLiteral("yz"), QStringLiteral("60000"));
        type(card, QStringLiteral("yz_sf"), QStringLiteral("60000"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        core::freeForm(card);

        // A further record makes the asset count as already changed before the change mode is
        // used, as in aChangeCorrectsATaxLifeUnderTheMinimum.
        addRecord(zcid, QStringLiteral("2"), QStringLiteral("2008-02-01"), 0, QStringLiteral("306"), Side{QStringLiteral("1")},
                  Side{QStringLiteral("1")});
        card = open(QStringLiteral("biandong"), zcid);
        card->Date_bdrq->setDate(QDate(2008, 7, 1));
        // 5 - 1 = 4 years, still under 10, so the question comes back and Yes is answered.
        type(card, QStringLiteral("bd_yjsynx_sf"), QStringLiteral("-1"));
        sb->boxes.expect(QStringLiteral("无形资产的税法摊销年限4年短于10年"), 1);
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(assets::currentState(conn(), zcid)->yjsynx_sf, 4.0);
        // The remark must end with the note for 4 years after this change.
        QVERIFY(scalar(QStringLiteral("select bz from Zovo_zc_jbxx where zcid=?"), {zcid}).toString().endsWith(
            assets::contractLifeNote(4)));
        core::freeForm(card);
    }

    // A change that shortens a franchise to 4 years is answered Yes, so the
    // note goes into the remark, but the change is dated before the asset's
    // entry and refused. Dated again and saved, the note is stored with it
    // (once: it is not asked again).
    void aRefusedChangeKeepsTheContractNote()
    {
        const int zcid = addAsset(kFirm, QStringLiteral("W"), QStringLiteral("3"), QStringLiteral("2008-03-01"), 1,
                                  Side{QStringLiteral("1"), 50000, 0, 0, 10, 0}, Side{QStringLiteral("1"), 50000, 0, 0, 10, 0},
                                  QStringLiteral("306"));
        // The remark is set directly so the test can tell whether a refused change altered it.
        exec(QStringLiteral("update Zovo_zc_jbxx set bz = ? where zcid = ?"), {QStringLiteral("合同编号A-7"), zcid});
        TFrm_zc_zcwh *card = open(QStringLiteral("biandong"), zcid);
        card->Date_bdrq->setDate(QDate(2008, 2, 1));
        // 10 - 6 = 4 years, below the minimum, so the card asks first; the date check follows.
        type(card, QStringLiteral("bd_yjsynx_sf"), QStringLiteral("-6"));
        sb->boxes.expect(QStringLiteral("无形资产的税法摊销年限4年短于10年"), 1);
        // Nothing was changed before: the date is before the entry, and the message says so.
        sb->boxes.expect(QStringLiteral("变动日期不能早于该资产的入账日期2008-03-01，请重新选择变动日期！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        // After the date refusal, neither a change record nor the note is stored, even though Yes
        // was answered.
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid=?"), {zcid}).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select bz from Zovo_zc_jbxx where zcid=?"), {zcid}).toString(), QStringLiteral("合同编号A-7"));

        // Only the success box is queued: the earlier Yes is kept by the card and not asked for
        // again.
        card->Date_bdrq->setDate(QDate(2008, 7, 1));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        card->LSave->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(assets::currentState(conn(), zcid)->yjsynx_sf, 4.0);
        // The note for 4 years appears once, after the original remark.
        QCOMPARE(scalar(QStringLiteral("select bz from Zovo_zc_jbxx where zcid=?"), {zcid}).toString(),
                 QStringLiteral("合同编号A-7\n") + assets::contractLifeNote(4));
        core::freeForm(card);
    }

    void defaultEntryDateOn29February()
    {
        // The clock is fixed on 29 February 2012 while the year is set to 2009.
        desk::FixedClock clock(QDateTime(QDate(2012, 2, 29), QTime(10, 0)));
        core::GISsnd = 2009;
        TFrm_zc_zcwh *card = open(QStringLiteral("Add"));
        // 2009 has no 29 February, so the expected default is 28 February of that year.
        QCOMPARE(card->Date_rzsj->date(), QDate(2009, 2, 28));
        core::freeForm(card);
    }
};

// Creates the application and runs every private slot of TestAssetCard as a test.
QTEST_MAIN(TestAssetCard)
#include "tst_assetcard.moc"
