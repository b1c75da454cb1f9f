// Schedule 11: the amounts a line works out, the dialog's save with its limit
// and checks, the grid with its filler rows and sum row, the delete, and the
// loss supplement with its carry-over.

#include "frm_sds_fb11.h"
#include "frm_sds_fb11add.h"
#include "schedule11.h"
#include "schedulefixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace core;
using namespace schedulefixture;

namespace {

// Types into a cell of the grid as a person does: the first key opens the
// cell's editor, the rest go into it, then Enter; the events that follow
// (the write once the editor has closed, the move) run as they would.
void typeInCell(QTableWidget *grid, int row, int column, const QString &text)
{
    // The grid takes focus first so the key clicks reach it. setCurrentCell picks the cell that
    // the first key will open.
    grid->setFocus();
    grid->setCurrentCell(row, column);
    // Only the first character goes to the grid, as a Latin-1 key, so the text must start with a
    // plain key such as a digit or '-'.
    QTest::keyClick(grid, text.at(0).toLatin1());
    // Editors closed earlier may still be children of the viewport but hidden, so the last visible
    // one is taken as the open editor.
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    QVERIFY(editor);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets queued events run, such as the write after the editor closes and the move to the next
    // cell, before the caller checks the grid.
    QTest::qWait(0);
    QCoreApplication::processEvents();
}

// Sets a cell's text as the grid's editor commits it, and lets the write run.
void commitCell(QTableWidget *grid, int row, int column, const QString &text)
{
    // The cell must already hold an item, because item() gives null for an empty cell.
    grid->item(row, column)->setText(text);
    QCoreApplication::processEvents();
}

// Inserts one detail line (jllx 0) for taxpayer 1 in 2008, using id also as xh. The amounts not
// passed stay 0, and je7 is the amount the grid sums in its column 7.
void addLine(int id, const QString &name, double je7 = 0, double je8 = 0, double je14 = 0)
{
    exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, je7, je8, je14, jllx) values (2008, 1, ?, ?, ?, ?, ?, ?, 0)"),
         {id, id, name, je7, je8, je14});
}

} // namespace

class TestEquityGains : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    // A mark of "0" lets the save go ahead. Any other text is shown as the reason the save is
    // refused, as the refusing case below shows with "计算中".
    TFrm_Sds_Fb11Add *dialog(const QString &mode = QStringLiteral("ADD"), int id = 0)
    {
        auto *d = newForm<TFrm_Sds_Fb11Add>();
        d->mode = mode;
        d->lineId = id;
        d->markAdjustments = [](int, int) { return QStringLiteral("0"); };
        d->show();
        return d;
    }
    TFrm_Sds_Fb11 *form()
    {
        auto *f = newForm<TFrm_Sds_Fb11>();
        f->markAdjustments = [](int, int) { return QStringLiteral("0"); };
        f->show();
        return f;
    }

private slots:
    // One sandbox serves every test in this class and is closed in cleanupTestCase.
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox();
    }
    void cleanupTestCase() { closeSandbox(sb); }
    // Runs before each test, so every test starts logged in, with no lines, no supplement rows and
    // no messages expected.
    void init()
    {
        login();
        exec(QStringLiteral("delete from ZOVO_2008FB11"));
        exec(QStringLiteral("delete from ZOVO_2008FB11_BCZL"));
        sb->boxes.clear();
    }

    void aLineWorksOutItsResults()
    {
        // Only the typed slots are set. The worked-out slots start at 0, and calculate fills them
        // from the typed ones.
        double je[16] = {};
        je[10] = 500;
        je[11] = 300;
        je[12] = 350;
        je[6] = 40;
        je[7] = 40;
        TFrm_Sds_Fb11Add::calculate(je);
        QCOMPARE(je[13], 200.0);
        QCOMPARE(je[14], 150.0);
        QCOMPARE(je[15], 50.0);
        // je9 comes out 0 here, while je5, je13, je14 and je15 come out non-zero from these
        // inputs.
        QCOMPARE(je[5], 240.0);
        QCOMPARE(je[9], 0.0);
    }

    void theDialogSavesALine()
    {
        // This line belongs to another year and taxpayer. The new line still gets id and xh 41, so
        // the next id is taken over the whole table, not just taxpayer 1's lines.
        exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, jllx) values (2007, 9, 40, 40, 'x', 0)"));
        auto *d = dialog();
        type(d->DBEdit_btzqy, QStringLiteral("乙公司"));
        type(d->je[6], QStringLiteral("40"));
        type(d->je[10], QStringLiteral("500"));
        type(d->je[11], QStringLiteral("300"));
        type(d->je[12], QStringLiteral("350"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        QSqlQuery q = exec(QStringLiteral("select id, xh, je5, je13, je14, je15 from ZOVO_2008FB11 where nsrid = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 41);
        QCOMPARE(q.value(1).toInt(), 41);
        // The stored worked-out amounts match those from calculate above, so a save stores
        // calculate's results from the typed amounts.
        QCOMPARE(q.value(2).toDouble(), 240.0);
        QCOMPARE(q.value(3).toDouble(), 200.0);
        QCOMPARE(q.value(4).toDouble(), 150.0);
        QCOMPARE(q.value(5).toDouble(), 50.0);
        // Without "保存后连续增加" the saved line stays, and a second save changes it.
        sb->boxes.expect(QStringLiteral("保存成功！"));
        // The second save finds the saved line still shown and updates it. The count stays 1
        // instead of a second line being added.
        QVERIFY(d->save());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11 where nsrid = 1")).toInt(), 1);
        freeForm(d);
        // Fails if any expected message was not shown or an extra one was.
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Amounts are stored to cents, as the dialog shows them once left: a
    // transfer income of 500.005 is 500.01; less the book cost 300.00 it
    // gives 200.01 (je13 = je10 - je11).
    void subCentAmountsShowAsStored()
    {
        auto *d = dialog();
        type(d->DBEdit_btzqy, QStringLiteral("乙公司"));
        type(d->je[10], QStringLiteral("500.005"));
        QCOMPARE(d->je[10]->text(), QStringLiteral("500.01"));
        type(d->je[11], QStringLiteral("300.004"));
        // 300.004 rounds down, and the edit shows the result as "300", without the two decimals
        // the grid uses.
        QCOMPARE(d->je[11]->text(), QStringLiteral("300"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        QSqlQuery q = exec(QStringLiteral("select je10, je11, je13 from ZOVO_2008FB11 where nsrid = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 500.01);
        QCOMPARE(q.value(1).toDouble(), 300.0);
        QCOMPARE(q.value(2).toDouble(), 200.01);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void savesThatAreRefused_data()
    {
        // The number of lines stored before the save, the investee name typed, whether the mark
        // refuses, and the message the refusal must show.
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("markRefuses");
        QTest::addColumn<QString>("message");
        // With 99 lines stored, the save of a hundredth line is refused.
        QTest::newRow("hundredth line") << 99 << "丙" << false << "错误：数据超出99条！";
        // A name of only spaces counts as no investee.
        QTest::newRow("no investee") << 0 << "  " << false << "被投资企业不能为空！";
        QTest::newRow("recalculation mark refuses") << 0 << "丙" << true << "计算中";
    }
    void savesThatAreRefused()
    {
        QFETCH(int, lines);
        QFETCH(QString, name);
        QFETCH(bool, markRefuses);
        QFETCH(QString, message);
        for (int i = 1; i <= lines; ++i)
            addLine(i, QStringLiteral("企业%1").arg(i));
        auto *d = dialog();
        if (markRefuses)
            d->markAdjustments = [](int, int) { return QStringLiteral("计算中"); };
        // Set directly instead of typed, because each refusal depends only on the name and the
        // count of stored lines.
        d->DBEdit_btzqy->setText(name);
        sb->boxes.expect(message);
        QVERIFY(!d->save());
        // A refused save writes nothing: the table still holds only the lines inserted above.
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11")).toInt(), lines);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void theGridShowsTenRowsOrAll_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rows");
        // The grid pads to ten rows, the sum row included. No lines gives 9 filler rows plus the
        // sum row. Nine lines plus the sum row is also ten. Twelve lines give 12 rows plus the sum
        // row, 13 in all.
        QTest::newRow("none") << 0 << 10;
        QTest::newRow("nine") << 9 << 10;
        QTest::newRow("twelve") << 12 << 13;
    }
    void theGridShowsTenRowsOrAll()
    {
        QFETCH(int, lines);
        QFETCH(int, rows);
        for (int i = 1; i <= lines; ++i)
            addLine(i, QStringLiteral("企业%1").arg(i), 10);
        auto *f = form();
        QCOMPARE(f->DBGrid_mx->rowCount(), rows);
        QCOMPARE(f->DBGrid_mx->item(rows - 1, 0)->text(), QStringLiteral("合计"));
        // Each line has je7 = 10, so 12 lines show "120.00" in the sum row. With no lines that
        // cell is empty, not "0.00".
        QCOMPARE(f->DBGrid_mx->item(rows - 1, 7)->text(), lines ? QStringLiteral("%1.00").arg(lines * 10) : QString());
        // Opening the form leaves exactly one stored sum row (jllx 1), even when there are no
        // lines.
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11 where jllx = 1")).toInt(), 1);
        freeForm(f);
    }

    void deleteAsksAndRebuildsTheSum()
    {
        addLine(1, QStringLiteral("甲"), 10);
        addLine(2, QStringLiteral("乙"), 20);
        auto *f = form();
        f->DBGrid_mx->setCurrentCell(0, 0);
        // Answer 2 declines, so both lines stay. The second click, answered 1, deletes 甲.
        sb->boxes.expect(QStringLiteral("确定要删除被投资企业 甲 的数据吗？"), 2);
        f->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11 where jllx = 0")).toInt(), 2);
        sb->boxes.expect(QStringLiteral("确定要删除被投资企业 甲 的数据吗？"), 1);
        f->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB11 where jllx = 0")).toInt(), 1);
        // The delete rebuilds the sum row from the line left: 乙's 20.
        QCOMPARE(value(QStringLiteral("select je7 from ZOVO_2008FB11 where jllx = 1")).toDouble(), 20.0);
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // The loss deducted this year (the supplement's total, which 附表三 line
    // 47 takes) follows the lines: a loss of 100.00 against dividends of
    // 90.00 + 20.00 = 110.00 is made up whole (100.00); with 甲 deleted only
    // 20.00 of income is left, so 20.00 is made up and 80.00 carried on.
    void theLossMadeUpFollowsTheLines()
    {
        addLine(1, QStringLiteral("甲"), 90);
        addLine(2, QStringLiteral("乙"), 20);
        auto *f = form();
        // Sheet 1 is the loss supplement. Grid row 1 is stored under id 2, as theSupplementSheet
        // checks.
        f->showSheet(1);
        commitCell(f->DBGrid_bczl, 1, 1, QStringLiteral("-100"));
        QCOMPARE(f->DBEdit_yhndmbje->text(), QStringLiteral("100.00"));
        f->showSheet(0);
        f->DBGrid_mx->setCurrentCell(0, 0);
        sb->boxes.expect(QStringLiteral("确定要删除被投资企业 甲 的数据吗？"), 1);
        f->L_DeleteClick();
        // In the supplement, id 999999999 is the total row. Its yhndmbje holds the loss made up
        // this year, while in a year's row yhndmbje holds what is left for later years (100 − 20 =
        // 80).
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 999999999")).toDouble(), 20.0);
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), 80.0);
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void lossesAreCarried_data()
    {
        QTest::addColumn<double>("income");
        QTest::addColumn<QList<double>>("madeUp");
        QTest::addColumn<QList<double>>("later");
        QTest::addColumn<double>("total");
        // With income 90, id 2's loss is 100 − 30 = 70, which is made up whole. The 20 of income
        // left goes to id 4's loss of 50, so 20 is made up and 30 left. That totals 90. With no
        // income nothing is made up, and 70 and 50 stay for later.
        QTest::newRow("income 90") << 90.0 << QList<double>{70, 20} << QList<double>{0, 30} << 90.0;
        QTest::newRow("no income") << 0.0 << QList<double>{0, 0} << QList<double>{70, 50} << 0.0;
    }
    void lossesAreCarried()
    {
        QFETCH(double, income);
        QFETCH(QList<double>, madeUp);
        QFETCH(QList<double>, later);
        QFETCH(double, total);
        addLine(1, QStringLiteral("甲"), income);
        yeardb::Fb11_rebuildSum(*DMSds->Conn, 1, 2008);
        // The sum row and the supplement rows are created first, so the updates below have rows
        // with ids 2 and 4 to change.
        yeardb::Fb11_supplementRows(*DMSds->Conn, 1, 2008);
        exec(QStringLiteral("update ZOVO_2008FB11_BCZL set dnjzje = -100, ymbje = 30 where id = 2"));
        exec(QStringLiteral("update ZOVO_2008FB11_BCZL set dnjzje = -50 where id = 4"));
        yeardb::Fb11_carryLosses(*DMSds->Conn, 1, 2008);
        QCOMPARE(value(QStringLiteral("select bnmbje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), madeUp[0]);
        QCOMPARE(value(QStringLiteral("select bnmbje from ZOVO_2008FB11_BCZL where id = 4")).toDouble(), madeUp[1]);
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), later[0]);
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 4")).toDouble(), later[1]);
        QCOMPARE(value(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where id = 999999999")).toDouble(), total);
    }

    // Typed down the supplement with Enter: 当年结转金额 goes on to 已弥补金额
    // of its row, that to the next row's 当年结转金额, the last row's loss back
    // to the first row; every figure typed after an Enter is kept. With
    // dividends of 90.00: 2004's loss of 1,000.00 with 300.00 made up before
    // leaves 700.00, of which 90.00 is made up this year and 610.00 carried;
    // 2005's 50.00 finds no income left. Qt reports no editor of another view.
    void enterMovesThroughTheSupplement()
    {
        // For the rest of this test, any Qt warning that mentions an editor fails it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("editor")));
        addLine(1, QStringLiteral("甲"), 90);
        auto *f = form();
        f->showSheet(1);
        QTableWidget *grid = f->DBGrid_bczl;
        // The thousands separator is accepted. Enter on 当年结转金额 moves to 已弥补金额 in the same row.
        typeInCell(grid, 1, 1, QStringLiteral("-1,000"));
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(grid->currentColumn(), 2);
        // Enter on 已弥补金额 moves to the next row's 当年结转金额.
        typeInCell(grid, 1, 2, QStringLiteral("300"));
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(grid->currentColumn(), 1);
        typeInCell(grid, 2, 1, QStringLiteral("-50"));
        // Row 4 is the last row, so Enter there wraps to row 0, column 1.
        typeInCell(grid, 4, 1, QStringLiteral("-20"));
        QCOMPARE(grid->currentRow(), 0);
        QCOMPARE(grid->currentColumn(), 1);
        // Grid rows 1, 2 and 4 are stored as ids 2, 3 and 5.
        QSqlQuery q = exec(QStringLiteral("select id, dnjzje, ymbje, bnmbje, yhndmbje from ZOVO_2008FB11_BCZL where nsrid = 1 "
                                          "and id in (2, 3, 5) order by id"));
        const QList<QList<double>> expected = {{2, -1000, 300, 90, 610}, {3, -50, 0, 0, 50}, {5, -20, 0, 0, 20}};
        for (const QList<double> &row : expected) {
            QVERIFY(q.next());
            for (int c = 0; c < 5; ++c)
                QCOMPARE(q.value(c).toDouble(), row[c]);
        }
        // Amounts in the grid show thousands separators and two decimals.
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("-1,000.00"));
        QCOMPARE(grid->item(1, 4)->text(), QStringLiteral("610.00"));
        QCOMPARE(f->DBEdit_yhndmbje->text(), QStringLiteral("90.00"));
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // "下一条", "关闭" or Esc after an amount was typed: Yes saves it and
    // moves on or closes, No drops it and moves on or closes, Cancel stays
    // with the amount still typed.
    void nextLineAsksToSaveFirst_data()
    {
        QTest::addColumn<QString>("command");
        // The answer to the unsaved-changes question: 1 is Yes, 2 is No, 3 is Cancel.
        QTest::addColumn<int>("answer");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("moved");
        QTest::newRow("save") << "下一条" << 1 << 1234.5 << true;
        QTest::newRow("drop") << "下一条" << 2 << 0.0 << true;
        QTest::newRow("stay") << "下一条" << 3 << 0.0 << false;
        QTest::newRow("close, save") << "关闭" << 1 << 1234.5 << true;
        QTest::newRow("close, drop") << "关闭" << 2 << 0.0 << true;
        QTest::newRow("close, stay") << "关闭" << 3 << 0.0 << false;
        QTest::newRow("Esc, save") << "Esc" << 1 << 1234.5 << true;
        QTest::newRow("Esc, stay") << "Esc" << 3 << 0.0 << false;
    }
    void nextLineAsksToSaveFirst()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(double, stored);
        QFETCH(bool, moved);
        addLine(1, QStringLiteral("甲"));
        addLine(2, QStringLiteral("乙"));
        auto *d = dialog(QStringLiteral("UPDATE"), 1);
        // Typed with a thousands separator; a saved value is stored as 1234.5.
        type(d->je[1], QStringLiteral("1,234.5"));
        sb->boxes.expect(QStringLiteral("当前记录的修改尚未保存，是否保存？"), answer);
        // Only a Yes answer leads to a save, so only then does its message follow the question.
        if (answer == 1)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        leaveLine(command, d->L_Next, d->L_Close, d->je[1]);
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(value(QStringLiteral("select je1 from ZOVO_2008FB11 where id = 1")).toDouble(), stored);
        if (command != QStringLiteral("下一条")) {
            // For 关闭 and Esc, the dialog stays visible only when the user chose to stay.
            QCOMPARE(d->isVisible(), !moved);
            if (!moved)
                QCOMPARE(d->je[1]->text(), QStringLiteral("1,234.5"));
            freeForm(d);
            return;
        }
        QCOMPARE(d->DBEdit_btzqy->text(), moved ? QStringLiteral("乙") : QStringLiteral("甲"));
        // 乙's zero je1 shows as "0".
        QCOMPARE(d->je[1]->text(), moved ? QStringLiteral("0") : QStringLiteral("1,234.5"));
        if (moved) {
            // No message is expected for this click, so the check of the messages after it proves
            // no question was asked.
            d->L_Prior->click();   // nothing typed on 乙: no question
            QCOMPARE(d->currentId(), 1);
        }
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void theSupplementSheet()
    {
        addLine(1, QStringLiteral("甲"), 90);
        auto *f = form();
        f->showSheet(1);
        QCOMPARE(f->DBGrid_bczl->rowCount(), 5);
        // The supplement lists the five years before 2008, 2003年 to 2007年.
        QCOMPARE(f->DBGrid_bczl->item(0, 0)->text(), QStringLiteral("2003年"));
        QCOMPARE(f->DBGrid_bczl->item(4, 0)->text(), QStringLiteral("2007年"));
        // 已弥补金额 can't be edited in the last year's row but can in the others.
        QVERIFY(!(f->DBGrid_bczl->item(4, 2)->flags() & Qt::ItemIsEditable));
        QVERIFY(f->DBGrid_bczl->item(1, 2)->flags() & Qt::ItemIsEditable);
        commitCell(f->DBGrid_bczl, 1, 1, QStringLiteral("-100"));
        QCOMPARE(value(QStringLiteral("select dnjzje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), -100.0);
        // The loss of 100 is against 90 of dividends, so 90 is made up.
        QCOMPARE(f->DBEdit_yhndmbje->text(), QStringLiteral("90.00"));
        sb->boxes.expect(QStringLiteral("“已弥补金额”不能为负数！"));
        // A negative 已弥补金额 is refused with a message, and the stored ymbje stays 0.
        commitCell(f->DBGrid_bczl, 1, 2, QStringLiteral("-5"));
        sb->boxes.expect(QStringLiteral("“当年结转金额”填写的“abc”不是数字，请重新输入！"));
        commitCell(f->DBGrid_bczl, 1, 1, QStringLiteral("abc"));
        QCOMPARE(value(QStringLiteral("select dnjzje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), -100.0);
        QCOMPARE(value(QStringLiteral("select ymbje from ZOVO_2008FB11_BCZL where id = 2")).toDouble(), 0.0);
        // After the refused "abc", the cell shows the stored −100 again, formatted to two
        // decimals.
        QCOMPARE(f->DBGrid_bczl->item(1, 1)->text(), QStringLiteral("-100.00"));
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }
};

QTEST_MAIN(TestEquityGains)
#include "tst_equitygains.moc"
