// The firm's own other adjustments: the derivation of the increase and
// decrease, the entry dialog's checks and save, the page that lists them after
// the category's items, and the automatic-adjustment summary.

#include "qttzdialog.h"
#include "qttzpage.h"
#include "settlecalc.h"
#include "unzovomain.h"
#include "wbopen.h"
#include "zdtzform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QtTest>

using namespace core;
using namespace settle;
using namespace wbtest;

// Tests the firm's own adjustment rows in ZOVO_USERTZXM along three paths. deriveAdjustment works
// on a bare QttzRow. The TFrmZovoQttz dialog is driven by typing and LSaveClick. The workbench's
// QttzPage lists the items of the category before the firm's own rows. otherPage() seeds group 960
// for the page tests and own() seeds rows directly; results are read back with SQL or value().
// Boxes are queued on the login's box queue before the step that shows them, and dropping
// ZOVO_DM_CSParam makes a save or delete fail. The last test counts adjustment items on
// TFrmZovoZdtz.
class TestOtherAdjust : public QObject {
    Q_OBJECT

private:
    // Created in init and reset in cleanup, so each test has its own box queue.
    std::unique_ptr<Login> login;
    TFrmZovoMain *form = nullptr;
    TFrmZovoQttz *dialog = nullptr;

    // Creates and shows the dialog. Id 0 starts it on a new row, and an id that matches no row
    // opens it on the first stored row (missingIdShowsFirstRow).
    TFrmZovoQttz *openDialog(int id = 0)
    {
        dialog = newForm<TFrmZovoQttz>();
        dialog->ii_ParamId = id;
        dialog->show();
        return dialog;
    }
    // Inserts a 2009 row straight into ZOVO_USERTZXM with the remark 备注 plus its id, which
    // pageListsItemsThenOwnRows reads back. An nsrid of 2 makes it another firm's row.
    static void own(int id, const QString &name, int sslb, double zzje, double ssje, double tzje, double tjje, int nsrid = 1)
    {
        exec(QStringLiteral("insert into ZOVO_USERTZXM(id, nsrid, nd, tzxmmc, sslb, zzje, ssje, tzje, tjje, sm) "
                            "values (?, ?, 2009, ?, ?, ?, ?, ?, ?, ?)"),
             {id, nsrid, name, sslb, zzje, ssje, tzje, tjje, QStringLiteral("备注%1").arg(id)});
    }
    static int ownCount() { return scalar(QStringLiteral("select count(*) from ZOVO_USERTZXM")).toInt(); }
    // Types into an editor as a person does (the editor's edit signal runs).
    static void type(QLineEdit *e, const QString &text)
    {
        // Focusing first leaves the previous editor. That is what reformats its amount to cents
        // and recomputes the adjustment, which subCentAmountsShowAsStored checks.
        e->setFocus();
        e->selectAll();
        e->del();
        e->insert(text);
    }
    // Chooses the category whose combo data is id; an id the combo lacks leaves the index at -1.
    void setCategory(int id) { dialog->DBTSslb->setCurrentIndex(dialog->DBTSslb->findData(id)); }
    // Sets the mark that a save or delete is expected to clear; ZovoCheckIsCalNstz returns 0 once
    // it is cleared.
    static void markCurrent() { exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 1, sbb = 1")); }

    // Group 960: category 9601 of the other-adjustments kind with two items
    // (the second read-only, the first with its tax amount locked).
    void otherPage(int isTbsm = 1)
    {
        group(960, QStringLiteral("其他调整项目"));
        category({.id = 9601, .group = 960, .xh = 1, .jmlx = 2,
                  .col = QStringLiteral("DisMc,sslbmc,zzje,ssje,tzje,tjje"),
                  .colTitle = QStringLiteral("项目,类别,账载金额,税收金额,调增金额,调减金额"),
                  .colWidth = QStringLiteral("200,100,90,90,90,90"), .isTbsm = isTbsm});
        indicator(9611, 0, 0, QStringLiteral("说明9611"));
        indicator(9612);
        exec(QStringLiteral("update ZOVO_DM_SWZB set Qttzxmlb = 396 where id = 9611"));
        item({.id = 96011, .flid = 9601, .swzbid = 9611, .xh = 1});
        item({.id = 96012, .flid = 9601, .swzbid = 9612, .xh = 2, .isReadOnly = 1});
        // Locks 96011's tax amount. The page refuses typing in that cell, and Enter skips it.
        locked(96011, QStringLiteral("ssje"));
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { login = std::make_unique<Login>(); }
    // Frees the forms before the login goes, and nulls the pointers so they are never freed twice.
    void cleanup()
    {
        if (dialog)
            freeForm(dialog);
        dialog = nullptr;
        if (form)
            freeForm(form);
        form = nullptr;
        login.reset();
    }

    // For 396 an increase comes from tax above book; for 397 and 398 it comes from book above tax.
    // Each amount is rounded to cents before the difference: 10.125 becomes 10.13, and 10.13 − 0 =
    // 10.13. A negative book amount is used as is: 5 − (−10) = 15. An empty category is handled as
    // 397.
    void derivation_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<double>("zzje");
        QTest::addColumn<double>("ssje");
        QTest::addColumn<double>("tzje");
        QTest::addColumn<double>("tjje");
        QTest::newRow("income, tax above book") << "396" << 80.0 << 100.0 << 20.0 << 0.0;
        QTest::newRow("income, book above tax") << "396" << 100.0 << 80.0 << 0.0 << 20.0;
        QTest::newRow("deduction, book above tax") << "397" << 100.0 << 80.0 << 20.0 << 0.0;
        QTest::newRow("deduction, tax above book") << "397" << 80.0 << 100.0 << 0.0 << 20.0;
        QTest::newRow("assets, book above tax") << "398" << 100.0 << 80.0 << 20.0 << 0.0;
        QTest::newRow("equal amounts") << "397" << 50.0 << 50.0 << 0.0 << 0.0;
        QTest::newRow("rounded before the difference") << "397" << 10.125 << 0.0 << 10.13 << 0.0;
        QTest::newRow("negative book amount") << "396" << -10.0 << 5.0 << 15.0 << 0.0;
        QTest::newRow("unknown category as deductions") << "" << 100.0 << 80.0 << 20.0 << 0.0;
    }
    void derivation()
    {
        QFETCH(QString, category);
        QFETCH(double, zzje);
        QFETCH(double, ssje);
        QFETCH(double, tzje);
        QFETCH(double, tjje);
        QttzRow r;
        r.zzje = zzje;
        r.ssje = ssje;
        // Preset to 999 so both results must be written, the zero side included.
        r.tzje = 999;
        r.tjje = 999;
        deriveAdjustment(r, category);
        QCOMPARE(r.tzje, tzje);
        QCOMPARE(r.tjje, tjje);
        QCOMPARE(r.zzje, zzje);   // book and tax amounts stay as entered
    }

    // Category 399 zeroes book and tax and keeps the entered adjustments rounded to cents, so
    // 2.344 becomes 2.34.
    void otherCategoryClearsBookAndTax()
    {
        QttzRow r;
        r.zzje = 100;
        r.ssje = 80;
        r.tzje = 1.005;
        r.tjje = 2.344;
        deriveAdjustment(r, QStringLiteral("399"));
        QCOMPARE(r.zzje, 0.0);
        QCOMPARE(r.ssje, 0.0);
        QCOMPARE(r.tzje, 1.01);
        QCOMPARE(r.tjje, 2.34);
    }

    // A new dialog holds one unsaved row with id 0 in category 399, where only the adjustments are
    // typed. Switching to 397 opens book and tax and closes the increase, which is then derived:
    // 100 − 80 = 20.00. The save gives the row an id; a second save updates it, 100 − 70 = 30.
    void newRowSavesOnceAndMarks()
    {
        markCurrent();
        openDialog();
        QCOMPARE(dialog->rows().size(), 1);
        QCOMPARE(dialog->shownRow().id, 0);
        QCOMPARE(dialog->DBTSslb->currentData().toInt(), 399);
        QVERIFY(dialog->DBTTzje->isEnabled());
        QVERIFY(!dialog->DBTZzje->isEnabled());
        type(dialog->DBTtzxmmc, QStringLiteral("业务招待费超支"));
        setCategory(397);
        QVERIFY(dialog->DBTZzje->isEnabled());
        QVERIFY(!dialog->DBTTzje->isEnabled());
        type(dialog->DBTZzje, QStringLiteral("100"));
        type(dialog->DBTSsje, QStringLiteral("80"));
        QCOMPARE(dialog->DBTTzje->text(), QStringLiteral("20.00"));
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        dialog->LSaveClick();
        QCOMPARE(ownCount(), 1);
        const int id = dialog->shownRow().id;
        QVERIFY(id > 0);
        // 0: the save cleared the mark set by markCurrent.
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 0);
        // The second save of the same row updates it.
        type(dialog->DBTSsje, QStringLiteral("70"));
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        dialog->LSaveClick();
        QCOMPARE(ownCount(), 1);
        QCOMPARE(scalar(QStringLiteral("select tzje from ZOVO_USERTZXM where id = ?"), {id}).toDouble(), 30.0);
        // Category, name, firm 1 and year 2009 are stored with the row.
        QCOMPARE(scalar(QStringLiteral("select sslb || '|' || tzxmmc || '|' || nsrid || '|' || nd from ZOVO_USERTZXM")).toString(),
                 QStringLiteral("397|业务招待费超支|1|2009"));
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // Amounts are stored to cents, as the dialog shows them once a field is
    // left: book 100.005 is 100.01, tax 80.004 is 80; a deduction whose book
    // amount is above the tax one is increased by 100.01 - 80 = 20.01.
    void subCentAmountsShowAsStored()
    {
        openDialog();
        // Waits until the dialog is the active window, since the focus changes that reformat a
        // left field depend on it.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        type(dialog->DBTtzxmmc, QStringLiteral("业务招待费超支"));
        setCategory(397);
        type(dialog->DBTZzje, QStringLiteral("100.005"));
        type(dialog->DBTSsje, QStringLiteral("80.004"));   // leaves 账载金额
        QCOMPARE(dialog->DBTZzje->text(), QStringLiteral("100.01"));
        type(dialog->DBTtzxmmc, QStringLiteral("业务招待费超支"));   // leaves 税收金额
        QCOMPARE(dialog->DBTSsje->text(), QStringLiteral("80"));
        QCOMPARE(dialog->DBTTzje->text(), QStringLiteral("20.01"));
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        dialog->LSaveClick();
        TESTKIT_VERIFY_BOXES(*login->sb);
        QCOMPARE(scalar(QStringLiteral("select zzje from ZOVO_USERTZXM")).toDouble(), 100.01);
        QCOMPARE(scalar(QStringLiteral("select ssje from ZOVO_USERTZXM")).toDouble(), 80.0);
        QCOMPARE(scalar(QStringLiteral("select tzje from ZOVO_USERTZXM")).toDouble(), 20.01);
        QCOMPARE(scalar(QStringLiteral("select tjje from ZOVO_USERTZXM")).toDouble(), 0.0);
    }

    // The adjustment follows the amounts the line stores: while the book
    // amount typed does not read ("12,34"), no adjustment is shown (not one
    // worked out from "12", read on the way); put right, it follows.
    void anAmountThatDoesNotReadShowsNoAdjustment()
    {
        openDialog();
        type(dialog->DBTtzxmmc, QStringLiteral("业务招待费超支"));
        setCategory(397);
        type(dialog->DBTSsje, QStringLiteral("10"));
        type(dialog->DBTZzje, QStringLiteral("12,34"));
        QCOMPARE(dialog->DBTTzje->text(), QString());
        QCOMPARE(dialog->DBTTjje->text(), QString());
        login->sb->boxes.expect(QStringLiteral("账载金额“12,34”不是有效的金额！"));
        dialog->LSaveClick();
        TESTKIT_VERIFY_BOXES(*login->sb);
        QCOMPARE(ownCount(), 0);
        // Once the amount reads, 1,234 − 10 = 1224.00 is shown as the increase.
        type(dialog->DBTZzje, QStringLiteral("1,234"));
        QCOMPARE(dialog->DBTTzje->text(), QStringLiteral("1224.00"));
    }

    // The new id follows the largest id across every firm: firm 2 holds 41, so firm 1's new row
    // gets 42.
    void newIdsRunOverAllFirms()
    {
        own(41, QStringLiteral("乙的项目"), 399, 0, 0, 5, 0, 2);
        openDialog();
        type(dialog->DBTtzxmmc, QStringLiteral("其他"));
        type(dialog->DBTTzje, QStringLiteral("3"));
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        dialog->LSaveClick();
        QCOMPARE(dialog->shownRow().id, 42);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // Each row leaves one needed entry out or wrong, and focus names the editor the save must move
    // to. Category 399 needs an adjustment; 397 needs the book and tax amounts.
    void checks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("increase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("blank name") << "  " << 399 << "" << "5" << "项目名称不能为空！" << "DBTtzxmmc";
        QTest::newRow("other without adjustment") << "甲" << 399 << "" << "" << "请录入调增金额或调减金额！" << "DBTTzje";
        QTest::newRow("deduction without amounts") << "甲" << 397 << "" << "" << "请录入账载金额、税收金额！" << "DBTZzje";
        QTest::newRow("amount not a number") << "甲" << 397 << "12a" << "" << "不是有效的金额" << "DBTZzje";
    }
    void checks()
    {
        QFETCH(QString, name);
        QFETCH(int, category);
        QFETCH(QString, book);
        QFETCH(QString, increase);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        openDialog();
        type(dialog->DBTtzxmmc, name);
        setCategory(category);
        // Only the editor the category enables is typed into.
        if (category == 399)
            type(dialog->DBTTzje, increase);
        else
            type(dialog->DBTZzje, book);
        login->sb->boxes.expect(message);
        dialog->LSaveClick();
        QCOMPARE(ownCount(), 0);
        QCOMPARE(dialog->focusWidget()->objectName(), focus);
        // What was typed is still there.
        QCOMPARE(dialog->DBTtzxmmc->text(), name);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void unknownCategoryStopsTheSave()
    {
        own(5, QStringLiteral("旧项目"), 123, 10, 0, 10, 0);
        openDialog(5);
        // Index -1: category 123 is not in the combo.
        QCOMPARE(dialog->DBTSslb->currentIndex(), -1);
        login->sb->boxes.expect(QStringLiteral("所属类别不能为空！"));
        dialog->LSaveClick();
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void failedMarkStoresNothing()
    {
        openDialog();
        dialog->CbAutoAdd->setChecked(true);
        type(dialog->DBTtzxmmc, QStringLiteral("甲"));
        type(dialog->DBTTzje, QStringLiteral("5"));
        exec(QStringLiteral("drop table ZOVO_DM_CSParam"));
        login->sb->boxes.expect(QStringLiteral("保存失败："));
        dialog->LSaveClick();
        QCOMPARE(ownCount(), 0);
        // The unsaved row is kept and no second new row is added after it.
        QCOMPARE(dialog->rows().size(), 1);
        QCOMPARE(dialog->rows().first().tzxmmc, QStringLiteral("甲"));
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // Opening id 2 shows that row, with both stored rows loaded, and Prior steps back to row 1.
    // With CbAutoAdd on, a successful save appends a blank new row and shows it.
    void autoAddAndNavigation()
    {
        own(1, QStringLiteral("一"), 399, 0, 0, 1, 0);
        own(2, QStringLiteral("二"), 399, 0, 0, 2, 0);
        openDialog(2);
        QCOMPARE(dialog->DBTtzxmmc->text(), QStringLiteral("二"));
        QCOMPARE(dialog->rows().size(), 2);
        dialog->LPriorClick();
        QCOMPARE(dialog->DBTtzxmmc->text(), QStringLiteral("一"));
        dialog->CbAutoAdd->setChecked(true);
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        dialog->LSaveClick();
        QCOMPARE(dialog->rows().size(), 3);
        QCOMPARE(dialog->shownRow().id, 0);
        QCOMPARE(dialog->DBTtzxmmc->text(), QString());
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // An id that matches no row opens on the first stored row.
    void missingIdShowsFirstRow()
    {
        own(7, QStringLiteral("七"), 399, 0, 0, 1, 0);
        openDialog(99);
        QCOMPARE(dialog->DBTtzxmmc->text(), QStringLiteral("七"));
    }

    // Firm 1's page lists the two items of category 9601 and then its own row; firm 2's row is
    // left out, so there are 3 lines. amounts[0] holds an item's book amount from setValue, and an
    // own row has swzbid 0.
    void pageListsItemsThenOwnRows()
    {
        otherPage();
        setValue(9611, QStringLiteral("zzje"), 12.5);
        own(3, QStringLiteral("自有一"), 397, 100, 80, 20, 0);
        own(4, QStringLiteral("乙的"), 397, 1, 0, 1, 0, 2);
        form = openWorkbench(960);
        QttzPage *page = form->PRQttz;
        // Opening group 960 brings the other-adjustments page to the front of PRight.
        QCOMPARE(form->PRight->currentWidget(), static_cast<QWidget *>(page));
        QCOMPARE(page->CdsQttz->rowCount(), 3);
        const auto &l = page->CdsQttz->lines();
        QCOMPARE(l.at(0).id, 96011);
        QCOMPARE(l.at(0).sslbmc, QStringLiteral("收入类调整项目"));
        QCOMPARE(l.at(0).amounts[0], 12.5);
        QCOMPARE(l.at(2).disMc, QStringLiteral("自有一"));
        QCOMPARE(l.at(2).swzbid, 0);
        QCOMPARE(l.at(2).sslbmc, QStringLiteral("扣除类调整项目"));
        // Own rows and read-only items cannot be edited; locked cells neither.
        QVERIFY(page->CdsQttz->isEditable(0, QColZzje));
        QVERIFY(!page->CdsQttz->isEditable(0, QColZzje + 1));
        QVERIFY(!page->CdsQttz->isEditable(1, QColZzje));
        QVERIFY(!page->CdsQttz->isEditable(2, QColZzje));
        // The own row's zero decrease shows as an empty cell.
        QCOMPARE(page->CdsQttz->data(page->CdsQttz->index(2, QColZzje + 3)).toString(), QString());
        // The Enter order visits the own row, not the read-only item.
        const QVector<QPair<int, QString>> expected{{96011, "ZZJE"}, {96011, "TZJE"}, {96011, "TJJE"},
                                                    {3, "ZZJE"}, {3, "SSJE"}, {3, "TZJE"}, {3, "TJJE"}};
        QCOMPARE(page->enterOrder(), expected);
        // The commands follow the kind of the current line.
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(0, 0));
        QVERIFY(!page->LQttzDel->isEnabled());
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(2, 0));
        QVERIFY(page->LQttzDel->isEnabled());
        QVERIFY(page->LQttzUpdate->isEnabled());
        // With the own row current, MTs shows its remark.
        QCOMPARE(form->MTs->toPlainText(), QStringLiteral("备注3"));
    }

    // Typing into the item's book cell and pressing Enter writes the indicator value straight
    // away.
    void editingAnItemSavesIt()
    {
        otherPage();
        form = openWorkbench(960);
        QVERIFY(activate(form));
        QttzPage *page = form->PRQttz;
        page->DGQttz->setFocus();
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(0, QColZzje));
        typeKeys(QStringLiteral("45.5"));
        pressKey(Qt::Key_Return);
        QCOMPARE(value(9611, QStringLiteral("zzje")), 45.5);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // Typing into a cell of the page that takes nothing is told and the cell
    // stays selected, as on the item grid: the firm's own line is changed
    // through "修改", a read-only item or a locked cell comes from elsewhere.
    // Enter then goes on to the next cell below that takes an amount.
    void typingWhereNothingIsTypedIsTold_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("next");   // the cell Enter goes to: line id and field
        QTest::newRow("the firm's own line") << 2 << int(QColZzje)
                                             << QStringLiteral("“自有一（账载金额）”是企业自行增加的调整项目，请选中本行后点击“修改”。")
                                             << "3 SSJE";
        QTest::newRow("a read-only item") << 1 << int(QColZzje)
                                          << QStringLiteral("“项目96012（账载金额）”是计算项，由系统根据其他数据计算或从其他表取得，不能在此填写。")
                                          << "3 ZZJE";
        QTest::newRow("a locked cell") << 0 << int(QColZzje + 1)
                                       << QStringLiteral("“项目96011（税收金额）”是计算项，由系统根据其他数据计算或从其他表取得，不能在此填写。")
                                       << "96011 TZJE";
    }
    void typingWhereNothingIsTypedIsTold()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, told);
        QFETCH(QString, next);
        otherPage();
        own(3, QStringLiteral("自有一"), 397, 100, 80, 20, 0);
        form = openWorkbench(960);
        QVERIFY(activate(form));
        QttzPage *page = form->PRQttz;
        page->DGQttz->setFocus();
        const QModelIndex target = page->CdsQttz->index(row, column);
        page->DGQttz->setCurrentIndex(target);
        login->sb->boxes.expect(told);
        typeKeys(QStringLiteral("5"));
        TESTKIT_VERIFY_BOXES(*login->sb);
        QCOMPARE(page->DGQttz->currentIndex(), target);
        // The refused key changes nothing stored.
        QCOMPARE(scalar(QStringLiteral("select zzje from ZOVO_USERTZXM where id = 3")).toDouble(), 100.0);
        // Enter goes on to the next cell that takes an amount, given as the line id and the field
        // in upper case.
        pressKey(Qt::Key_Return);
        const QModelIndex now = page->DGQttz->currentIndex();
        QCOMPARE(QStringLiteral("%1 %2").arg(page->CdsQttz->lines().at(now.row()).id).arg(qttzColumnField(now.column()).toUpper()),
                 next);
    }

    // Amounts typed into the page's item cells with real keys, read as the
    // item grid reads them: groups of three digits, full-width digits from a
    // Chinese input method, a sign. A text that is no amount is named (the
    // item and the column) with the reader's own message, nothing is saved,
    // and the cell is open again on the text to be put right.
    void amountsAreReadAsTheGridReadsThem_data()
    {
        QTest::addColumn<QString>("keys");       // typed key by key
        QTest::addColumn<QString>("committed");  // then committed by the input method
        // Refused rows carry -1 here, and it is not read for them.
        QTest::addColumn<double>("stored");      // when not refused
        QTest::addColumn<QString>("refusal");
        const QString cell = QStringLiteral("“项目96011（账载金额）”填写的");
        QTest::newRow("grouped") << "1,234.5" << "" << 1234.5 << "";
        QTest::newRow("plus sign") << "+5" << "" << 5.0 << "";
        QTest::newRow("full-width digits") << "" << QStringLiteral("１２３４.５") << 1234.5 << "";
        QTest::newRow("full-width grouped, negative") << "" << QStringLiteral("－１，２３４") << -1234.0 << "";
        QTest::newRow("wrong grouping")
            << "12,34" << "" << -1.0 << cell + QStringLiteral("“12,34”不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！");
        QTest::newRow("lone minus") << "-" << "" << -1.0 << cell + QStringLiteral("“-”不是数字，请重新输入！");
        QTest::newRow("fifteen whole digits")
            << "123456789012345" << "" << -1.0
            << cell + QStringLiteral("“123456789012345”超出允许的范围（整数部分不能超过14位），请重新输入！");
    }
    void amountsAreReadAsTheGridReadsThem()
    {
        QFETCH(QString, keys);
        QFETCH(QString, committed);
        QFETCH(double, stored);
        QFETCH(QString, refusal);
        otherPage();
        setValue(9611, QStringLiteral("zzje"), 7.0);
        form = openWorkbench(960);
        QVERIFY(activate(form));
        QttzPage *page = form->PRQttz;
        page->DGQttz->setFocus();
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(0, QColZzje));
        // Types keys one by one, or commits the whole text at once as an input method does when
        // keys is empty.
        typeIntoCell(keys, committed);
        auto *editor = qobject_cast<QLineEdit *>(page->DGQttz->amountDelegate()->openEditor());
        QVERIFY(editor);
        QCOMPARE(editor->text(), keys.isEmpty() ? committed : keys);
        if (!refusal.isEmpty())
            login->sb->boxes.expect(refusal);
        pressKey(Qt::Key_Return);
        TESTKIT_VERIFY_BOXES(*login->sb);
        const QModelIndex cell = page->CdsQttz->index(0, QColZzje);
        // Accepted: Enter passes the locked tax column and lands two columns right, on the
        // increase.
        if (refusal.isEmpty()) {
            QCOMPARE(value(9611, QStringLiteral("zzje")), stored);
            QCOMPARE(page->CdsQttz->lines().at(0).amounts[0], stored);
            QCOMPARE(page->DGQttz->currentIndex(), page->CdsQttz->index(0, QColZzje + 2));   // Enter moved on
            return;
        }
        // Refused: nothing saved, the page shows what is stored, and the cell
        // is open again on the text to be corrected.
        QCOMPARE(value(9611, QStringLiteral("zzje")), 7.0);
        QCOMPARE(page->CdsQttz->lines().at(0).amounts[0], 7.0);
        QCOMPARE(page->DGQttz->currentIndex(), cell);
        editor = qobject_cast<QLineEdit *>(page->DGQttz->amountDelegate()->openEditor());
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), keys.isEmpty() ? committed : keys);
        // Replacing the refused text with 1,234 is then accepted, stored as 1234, and shown
        // grouped with cents.
        editor->selectAll();
        typeKeys(QStringLiteral("1,234"));
        pressKey(Qt::Key_Return);
        TESTKIT_VERIFY_BOXES(*login->sb);
        QCOMPARE(value(9611, QStringLiteral("zzje")), 1234.0);
        QCOMPARE(page->CdsQttz->data(cell).toString(), QStringLiteral("1,234.00"));
    }

    void addOpensTheDialogAndRefills()
    {
        otherPage();
        form = openWorkbench(960);
        QttzPage *page = form->PRQttz;
        int openedWith = -1;
        // Stands in for running the dialog and drives it: it names and saves a new 399 row with
        // increase 8. The page is then refilled and shows the row as a third line.
        page->runChild = [&](TFrm_Sds_Base *child) {
            auto *d = qobject_cast<TFrmZovoQttz *>(child);
            openedWith = d->ii_ParamId;
            d->show();
            type(d->DBTtzxmmc, QStringLiteral("新项目"));
            type(d->DBTTzje, QStringLiteral("8"));
            d->LSaveClick();
            d->close();
            return 0;
        };
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        page->LQttzAddClick();
        QCOMPARE(openedWith, 0);
        QCOMPARE(page->CdsQttz->rowCount(), 3);
        QCOMPARE(page->CdsQttz->lines().at(2).disMc, QStringLiteral("新项目"));
        // Update opens the dialog on the own row.
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(2, 0));
        page->runChild = [&](TFrm_Sds_Base *child) {
            openedWith = child->ii_ParamId;
            return 0;
        };
        // Update passes the own row's id to the dialog.
        page->LQttzUpdateClick();
        QCOMPARE(openedWith, page->CdsQttz->lines().at(2).id);
        // On an item line it does nothing.
        openedWith = -1;
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(0, 0));
        page->LQttzUpdateClick();
        QCOMPARE(openedWith, -1);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // An answer of 1 confirms and 2 declines; breakMark makes a confirmed delete fail.
    void deleteAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("breakMark");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("yes") << 1 << false << 0;
        QTest::newRow("no") << 2 << false << 1;
        QTest::newRow("mark fails") << 1 << true << 1;
    }
    void deleteAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, breakMark);
        QFETCH(int, rowsLeft);
        otherPage();
        own(3, QStringLiteral("自有一"), 397, 100, 80, 20, 0);
        form = openWorkbench(960);
        markCurrent();
        QttzPage *page = form->PRQttz;
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(2, 0));
        login->sb->boxes.expect(QStringLiteral("确定要删除项目：自有一吗?"), answer);
        if (breakMark) {
            exec(QStringLiteral("drop table ZOVO_DM_CSParam"));
            login->sb->boxes.expect(QStringLiteral("删除失败："));
        }
        page->LQttzDelClick();
        QCOMPARE(ownCount(), rowsLeft);
        // The page drops the line only after a confirmed delete that succeeded.
        if (answer == 1 && !breakMark) {
            QCOMPARE(page->CdsQttz->rowCount(), 2);
        } else {
            QCOMPARE(page->CdsQttz->rowCount(), 3);
        }
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // before counts the 2009 indicators under standards 0 and 1 that ZOVO_DM_TZXMMX links to. The
    // new links add 9701 and 9703, which is linked twice but counted once, while 9702 is under the
    // other standard. So the count rises by 2, and after 9703's links are deleted it is before +
    // 1.
    void summaryCountsAdjustmentItems()
    {
        indicator(9701, 0);
        indicator(9702, 2);   // the other standard
        indicator(9703, 1);
        exec(QStringLiteral("update ZOVO_DM_SWZB set nd = 2009 where id in (9701, 9702, 9703)"));
        const int before = scalar(QStringLiteral("select count(distinct id) from ZOVO_DM_SWZB where id in "
                                                 "(select tzxmid from ZOVO_DM_TZXMMX) and nd = 2009 and SyKjzd in (0, 1)"))
                               .toInt();
        exec(QStringLiteral("insert into ZOVO_DM_TZXMMX(id, tzxmid, ssnd) values (99001, 9701, 2009), (99002, 9702, 2009), "
                            "(99003, 9703, 2009), (99004, 9703, 2009)"));
        auto *summary = newForm<TFrmZovoZdtz>();
        summary->show();
        QCOMPARE(summary->LTzxmsl->text(), QStringLiteral("调整项目共%1项").arg(before + 2));
        // Counted anew on the next showing.
        exec(QStringLiteral("delete from ZOVO_DM_TZXMMX where tzxmid = 9703"));
        // FormShow counts again; the label is not fixed when the form is created.
        summary->FormShow(nullptr);
        QCOMPARE(summary->LTzxmsl->text(), QStringLiteral("调整项目共%1项").arg(before + 1));
        freeForm(summary);
    }
};

QTEST_MAIN(TestOtherAdjust)
#include "tst_otheradjust.moc"
