// Interest paid to lenders that are not financial institutions: the list with
// its blank lines and total, the entry dialog's derivation, checks and save.

#include "lxzcforms.h"
#include "settlecalc.h"
#include "wbopen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace core;
using namespace settle;
using namespace wbtest;

// Tests the interest derivation, the entry dialog TFrmSdsFjrjgLxzcLr and the list
// TFrmSdsFjrjgLxzc, each test under a fresh Login. The dialog is driven by typing into its editors
// and calling LSaveClick, and the result is judged by what ZOVO_LXZC then holds. Rows the list
// shows are seeded straight into that table with loan(). Expected message boxes are queued on
// login->sb->boxes before the step that shows them and checked with TESTKIT_VERIFY_BOXES. Dropping
// ZOVO_DM_CSParam makes a save or delete fail part way.
class TestLxzc : public QObject {
    Q_OBJECT

private:
    // Created in init and reset in cleanup, so each test has its own login and box queue.
    std::unique_ptr<Login> login;
    // Set by openDialog and freed in cleanup; null when the test opened no dialog.
    TFrmSdsFjrjgLxzcLr *dialog = nullptr;
    TFrmSdsFjrjgLxzc *list = nullptr;

    // Creates and shows the entry dialog for the row whose id is in ii_ParamId; 0 opens it on a
    // new row, the same value the add command passes in listCommands.
    TFrmSdsFjrjgLxzcLr *openDialog(int id = 0)
    {
        dialog = newForm<TFrmSdsFjrjgLxzcLr>();
        dialog->ii_ParamId = id;
        dialog->show();
        return dialog;
    }
    // Inserts a 2009 loan straight into ZOVO_LXZC with 360 days and glqy 0, bypassing the dialog.
    // An nsrid of 2 makes it another firm's row, which firm 1's list must leave out.
    static void loan(int id, const QString &name, double jkbj, double zzje, double ssje, int nsrid = 1)
    {
        exec(QStringLiteral("insert into ZOVO_LXZC(id, nsrid, nd, jgmc, glqy, jkbj, jkts, zzje, ssje) "
                            "values (?, ?, 2009, ?, 0, ?, 360, ?, ?)"),
             {id, nsrid, name, jkbj, zzje, ssje});
    }
    static int loanCount() { return scalar(QStringLiteral("select count(*) from ZOVO_LXZC")).toInt(); }
    // Sets focus first so that the editor focused before is left and its leave handling runs. It
    // then replaces the whole text through the editor's own editing calls, as typing does.
    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        e->del();
        e->insert(text);
    }
    // Chooses the combo entry whose data is 1 for related and 0 for not related.
    void related(bool yes) { dialog->DBGlqy->setCurrentIndex(dialog->DBGlqy->findData(yes ? 1 : 0)); }
    // Types into every editor. DBSsjkbj is typed into only when choosing related has enabled it,
    // so an unrelated row leaves it empty.
    void fill(const QString &name, bool isRelated, const QString &jkbj, const QString &ssjkbj, const QString &days,
              const QString &rate, const QString &booked)
    {
        type(dialog->DBJgmc, name);
        related(isRelated);
        type(dialog->DBJkbj, jkbj);
        if (dialog->DBSsjkbj->isEnabled())
            type(dialog->DBSsjkbj, ssjkbj);
        type(dialog->DBJkts, days);
        type(dialog->DBYhnll, rate);
        type(dialog->DBNll, booked);
    }
    // Text of one list cell; the item must exist, which holds for padded lines too.
    QString listText(int line, int column) const { return list->CdsLxzc->item(line, column)->text(); }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { login = std::make_unique<Login>(); }
    // Frees the forms before the login goes, and nulls the pointers so that a later cleanup cannot
    // free them a second time.
    void cleanup()
    {
        if (dialog)
            freeForm(dialog);
        dialog = nullptr;
        if (list)
            freeForm(list);
        list = nullptr;
        login.reset();
    }

    // derivation sets the rate to 0.0531 and the days to 180. Unrelated: 1000000 × 0.0531 × 180 /
    // 360 = 26550 on the whole principal, and the qualifying principal is cleared to 0. Related:
    // 600000 × 0.0531 × 180 / 360 = 15930 on the qualifying principal only, which is kept.
    void derivation_data()
    {
        QTest::addColumn<int>("glqy");
        QTest::addColumn<double>("jkbj");
        QTest::addColumn<double>("ssjkbj");
        QTest::addColumn<double>("ssje");
        QTest::addColumn<double>("ssjkbjAfter");
        QTest::newRow("unrelated lender") << 0 << 1000000.0 << 400000.0 << 26550.0 << 0.0;
        QTest::newRow("related lender") << 1 << 1000000.0 << 600000.0 << 15930.0 << 600000.0;
        QTest::newRow("related without qualifying principal") << 1 << 1000000.0 << 0.0 << 0.0 << 0.0;
        // A glqy of -1 (nothing chosen) gives the same result as 1.
        QTest::newRow("not chosen counts as related") << -1 << 1000000.0 << 600000.0 << 15930.0 << 600000.0;
    }
    void derivation()
    {
        QFETCH(int, glqy);
        QFETCH(double, jkbj);
        QFETCH(double, ssjkbj);
        QFETCH(double, ssje);
        QFETCH(double, ssjkbjAfter);
        LxzcRow r;
        r.glqy = glqy;
        r.jkbj = jkbj;
        r.ssjkbj = ssjkbj;
        r.jkts = 180;
        r.tlnll = 0.0531;
        // Works on the row in place: ssje and ssjkbj are both outputs.
        deriveInterest(r);
        QCOMPARE(r.ssje, ssje);
        QCOMPARE(r.ssjkbj, ssjkbjAfter);
    }

    // The first save inserts one row, with amounts rounded to cents and interest derived as
    // related. The second save, from the same dialog, updates that row instead of adding another.
    void saveStoresRoundedRowOnce()
    {
        // Sets the mark, so the test can see the save clear it through ZovoCheckIsCalNstz.
        exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 1, sbb = 1"));
        openDialog();
        // The qualifying principal stays disabled until related is chosen.
        QVERIFY(!dialog->DBSsjkbj->isEnabled());
        fill(QStringLiteral("甲投资公司"), true, QStringLiteral("1000000.004"), QStringLiteral("600000"),
             QStringLiteral("180"), QStringLiteral("0.0531"), QStringLiteral("80000.126"));
        QVERIFY(dialog->DBSsjkbj->isEnabled());
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        dialog->LSaveClick();
        QCOMPARE(loanCount(), 1);
        {
            QSqlQuery q = DMSds->Conn->exec(
                QStringLiteral("select jgmc, glqy, jkbj, ssjkbj, jkts, tlnll, zzje, ssje, nll from ZOVO_LXZC"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("甲投资公司"));
            QCOMPARE(q.value(1).toInt(), 1);
            // 1000000.004 is stored as 1000000. The 80000.126 typed into DBNll lands in zzje as
            // 80000.13, and nll stays 0.
            QCOMPARE(q.value(2).toDouble(), 1000000.0);
            QCOMPARE(q.value(3).toDouble(), 600000.0);
            QCOMPARE(q.value(4).toInt(), 180);
            QCOMPARE(q.value(5).toDouble(), 0.0531);
            QCOMPARE(q.value(6).toDouble(), 80000.13);
            QCOMPARE(q.value(7).toDouble(), 15930.0);
            QCOMPARE(q.value(8).toDouble(), 0.0);
        }
        // The embedded engine keeps what it is given: the amounts as
        // numbers with their fraction, the days whole. A server's columns
        // hold their declared types only.
        if (!DMSds->Conn->onServer())
            QCOMPARE(scalar(QStringLiteral("select jgmc || '|' || glqy || '|' || jkbj || '|' || ssjkbj || '|' || jkts || '|' || "
                                           "tlnll || '|' || zzje || '|' || ssje || '|' || nll from ZOVO_LXZC"))
                         .toString(),
                     QStringLiteral("甲投资公司|1|1000000.0|600000.0|180|0.0531|80000.13|15930.0|0.0"));
        // 0 after the save: the save cleared the mark set above.
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 0);
        // Only the days change: 600000 × 0.0531 × 360 / 360 = 31860.
        type(dialog->DBJkts, QStringLiteral("360"));
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        dialog->LSaveClick();
        QCOMPARE(loanCount(), 1);
        QCOMPARE(scalar(QStringLiteral("select ssje from ZOVO_LXZC")).toDouble(), 31860.0);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // Amounts are stored to cents: a field left shows what is stored.
    void amountsShowAsStoredWhenLeft()
    {
        openDialog();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        type(dialog->DBJkbj, QStringLiteral("1000000.004"));
        type(dialog->DBNll, QStringLiteral("80000.126"));   // leaves 借款本金
        QCOMPARE(dialog->DBJkbj->text(), QStringLiteral("1000000"));
        type(dialog->DBJgmc, QStringLiteral("甲投资公司"));   // leaves 账载利息金额
        QCOMPARE(dialog->DBNll->text(), QStringLiteral("80000.13"));
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // Each row breaks one field of otherwise valid input, and message is the box the save must
    // show.
    void badInput_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("principal not a number") << "DBJkbj" << "一百" << "不是有效的金额";
        QTest::newRow("negative principal") << "DBJkbj" << "-5" << "借款本金不能为负数！";
        QTest::newRow("negative days") << "DBJkts" << "-3" << "借款天数不能为负数！";
        QTest::newRow("days not whole") << "DBJkts" << "3.5" << "不是有效的天数";
        QTest::newRow("rate of seven decimals") << "DBYhnll" << "0.0531234" << "最多六位小数";
        QTest::newRow("name over 100") << "DBJgmc" << QString(101, QChar(0x7532)) << "不能超过100个字符";
        QTest::newRow("blank name") << "DBJgmc" << "  " << "非金融机构名称不能为空！";
    }
    // A refused save stores nothing, keeps what was typed, and moves focus to the editor at fault.
    void badInput()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        openDialog();
        fill(QStringLiteral("乙公司"), false, QStringLiteral("100"), QString(), QStringLiteral("30"), QStringLiteral("0.05"),
             QStringLiteral("1"));
        auto *editor = dialog->findChild<QLineEdit *>(field);
        type(editor, text);
        login->sb->boxes.expect(message);
        dialog->LSaveClick();
        QCOMPARE(loanCount(), 0);
        QCOMPARE(editor->text(), text);   // nothing typed is lost
        QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(editor));
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    void relatedChoiceLeftEmpty()
    {
        openDialog();
        fill(QStringLiteral("乙公司"), false, QStringLiteral("100"), QString(), QStringLiteral("30"), QStringLiteral("0.05"),
             QStringLiteral("1"));
        // Clearing the combo leaves glqy unchosen. The dialog refuses this, while deriveInterest
        // treats -1 as related.
        dialog->DBGlqy->setCurrentIndex(-1);
        login->sb->boxes.expect(QStringLiteral("是否关联企业不能为空！"));
        dialog->LSaveClick();
        QCOMPARE(loanCount(), 0);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // With CbAutoAdd on, a save that fails once ZOVO_DM_CSParam is gone leaves no loan row. No
    // blank row is appended to the dialog either.
    void failedMarkStoresNothing()
    {
        openDialog();
        dialog->CbAutoAdd->setChecked(true);
        fill(QStringLiteral("乙公司"), false, QStringLiteral("100"), QString(), QStringLiteral("30"), QStringLiteral("0.05"),
             QStringLiteral("1"));
        exec(QStringLiteral("drop table ZOVO_DM_CSParam"));
        login->sb->boxes.expect(QStringLiteral("保存失败："));
        dialog->LSaveClick();
        QCOMPARE(loanCount(), 0);
        QCOMPARE(dialog->rows().size(), 1);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }

    // The list pads to at least five data lines and adds a total line: 0 and 3 rows give 6 lines,
    // 6 rows give 7.
    void listShowsBlankLinesAndTotal_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << 0 << 6;
        QTest::newRow("three rows") << 3 << 6;
        QTest::newRow("six rows") << 6 << 7;
    }
    void listShowsBlankLinesAndTotal()
    {
        QFETCH(int, stored);
        QFETCH(int, lines);
        for (int i = 1; i <= stored; ++i)
            loan(i, QStringLiteral("贷款方%1").arg(i), 1000.0 * i, 10.0 * i, 5.0 * i);
        // Another firm's loan, which neither shows in the list nor counts in the total.
        loan(99, QStringLiteral("乙的"), 1, 1, 1, 2);
        list = newForm<TFrmSdsFjrjgLxzc>();
        list->show();
        QCOMPARE(list->CdsLxzc->rowCount(), lines);
        // The total is the last line.
        const int total = lines - 1;
        QCOMPARE(listText(total, 1), QStringLiteral("合计"));
        // Principal and book interest are 1000·i and 10·i, so their sums are 1000·n and 10·n with
        // n = 1 + … + stored. For three rows that is 6,000.00 and 60.00 with English grouping; an
        // empty list shows blanks.
        const int n = stored * (stored + 1) / 2;
        QCOMPARE(listText(total, 3), n == 0 ? QString() : QLocale(QLocale::English).toString(1000.0 * n, 'f', 2));
        QCOMPARE(listText(total, 5), n == 0 ? QString() : QLocale(QLocale::English).toString(10.0 * n, 'f', 2));
        // Column 4 has no total.
        QCOMPARE(listText(total, 4), QString());
        for (int line = 0; line < lines; ++line) {
            list->DGLxzc->setCurrentIndex(list->CdsLxzc->index(line, 1));
            // Delete and update are enabled only on lines that hold a stored row, never on padding
            // or on the total.
            QCOMPARE(list->LLxzcDel->isEnabled(), line < stored);
            QCOMPARE(list->LLxzcUpdate->isEnabled(), line < stored);
        }
        // The header of column 1 begins with a line break.
        QVERIFY(list->CdsLxzc->headerData(1, Qt::Horizontal).toString().startsWith(QLatin1Char('\n')));
    }

    // An answer of 1 confirms the delete and 2 declines it. breakMark drops ZOVO_DM_CSParam, so a
    // confirmed delete fails and the row stays.
    void listCommands_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("breakMark");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << 1 << false << 0;
        QTest::newRow("no") << 2 << false << 1;
        QTest::newRow("mark fails") << 1 << true << 1;
    }
    void listCommands()
    {
        QFETCH(int, answer);
        QFETCH(bool, breakMark);
        QFETCH(int, left);
        loan(7, QStringLiteral("丙公司"), 100, 1, 1);
        list = newForm<TFrmSdsFjrjgLxzc>();
        list->show();
        int openedWith = -1;
        // Stands in for running the child dialog: it records the id the dialog was given and
        // returns without showing it.
        list->runChild = [&](TFrm_Sds_Base *child) {
            openedWith = child->ii_ParamId;
            return 0;
        };
        list->DGLxzc->setCurrentIndex(list->CdsLxzc->index(0, 1));
        list->LLxzcUpdateClick();
        QCOMPARE(openedWith, 7);
        // Add passes id 0 whatever line is current.
        list->LQttzAddClick();
        QCOMPARE(openedWith, 0);
        list->DGLxzc->setCurrentIndex(list->CdsLxzc->index(0, 1));
        login->sb->boxes.expect(QStringLiteral("确定要删除项目：丙公司吗?"), answer);
        if (breakMark) {
            exec(QStringLiteral("drop table ZOVO_DM_CSParam"));
            login->sb->boxes.expect(QStringLiteral("删除失败："));
        }
        list->LLxzcDelClick();
        QCOMPARE(loanCount(), left);
        // The confirm box is the first one shown, and its default button is 2, the declining
        // answer.
        QCOMPARE(login->sb->boxes.shown().first().request.defaultButton, 2);
        TESTKIT_VERIFY_BOXES(*login->sb);
    }
};

QTEST_MAIN(TestLxzc)
#include "tst_lxzc.moc"
