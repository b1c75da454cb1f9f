// Two workstations on one year database, each a program of its own: this
// one's window is open, still showing what it read, when the other
// workstation saves through its own window; then this one's user types and
// saves. A figure or field both changed is named with both values and asked
// about (No preset, no lock held meanwhile): Yes stores this one's, No
// stores nothing of it and shows what the other stored. What only the other
// changed stays, and the same value asks nothing. Afterwards the window
// shows what is stored.

#include "lxzcforms.h"
#include "qttzdialog.h"
#include "qttzpage.h"
#include "settlecalc.h"
#include "unzovomain.h"
#include "wbopen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextStream>
#include <QtTest>

using namespace core;
using namespace settle;
using namespace wbtest;

namespace {

// 附表一(1) 收入明细表 of the 2008 return in the workbench: menu group 1009,
// its category 10092, line 4 (item 41040, indicator 4104) and line 5 (item
// 41050, indicator 4105); line 1 (4101) adds lines 2 and 13, line 2 lines 3
// and 8, line 3 lines 4 to 7, and the main table's line 1 (2001) is line 2.
const int kIncomeGroup = 1009;
const int kIncome = 10092;
// The other-adjustments page of the test: group 960, category 9601, its
// item 96011 (indicator 9611, 纳税调整 class 396, its tax amount locked).
const int kOtherGroup = 960;
const int kOther = 9601;

int indicatorOf(int item)
{
    return item == 96011 ? 9611 : item / 10;
}

void otherAdjustmentsPage()
{
    group(kOtherGroup, QStringLiteral("其他调整项目"));
    category({.id = kOther, .group = kOtherGroup, .xh = 1, .jmlx = 2,
              .col = QStringLiteral("DisMc,sslbmc,zzje,ssje,tzje,tjje"),
              .colTitle = QStringLiteral("项目,类别,账载金额,税收金额,调增金额,调减金额"),
              .colWidth = QStringLiteral("200,100,90,90,90,90")});
    indicator(9611);
    exec(QStringLiteral("update ZOVO_DM_SWZB set Qttzxmlb = 396 where id = 9611"));
    item({.id = 96011, .flid = kOther, .swzbid = 9611, .xh = 1});
    locked(96011, QStringLiteral("ssje"));
    // The firm's own other adjustment 3: 397 (a book amount above the tax
    // amount is an increase), 100 - 80 = 20.
    exec(QStringLiteral("insert into ZOVO_USERTZXM(id, nsrid, nd, tzxmmc, sslb, zzje, ssje, tzje, tjje, sm) "
                        "values (3, 1, 2009, '业务宣传费', 397, 100, 80, 20, 0, '备注3')"));
}

// Types into the cell of the item's amount column as a person does, and
// leaves it with Enter.
void typeIntoCell(TFrmZovoMain *form, int itemId, const QString &field, const QString &keys)
{
    if (form->PRQttz->isVisible()) {
        QttzPage *page = form->PRQttz;
        page->DGQttz->setFocus();
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(page->CdsQttz->rowOfId(itemId), qttzColumnOfField(field)));
    } else {
        form->DGSwzb->setFocus();
        form->DGSwzb->setCurrentIndex(form->CdsSwzb->index(form->CdsSwzb->rowOfId(itemId), columnOfField(field)));
    }
    typeKeys(keys);
    pressKey(Qt::Key_Return);
}

// What the page shows in the item's cell.
double shownInCell(TFrmZovoMain *form, int itemId, const QString &field)
{
    if (form->PRQttz->isVisible()) {
        QttzPage *page = form->PRQttz;
        return page->CdsQttz->lines().at(page->CdsQttz->rowOfId(itemId)).amounts[qttzColumnOfField(field) - QColZzje];
    }
    return form->CdsSwzb->rows().at(form->CdsSwzb->rowOfId(itemId)).amounts[columnOfField(field) - ColZzje];
}

// Types into an editor of the dialog as a person does (its edit signal runs).
void typeInto(TFrmZovoQttz *dialog, const QString &field, const QString &text)
{
    if (field == QLatin1String("sm")) {
        dialog->DBMSm->setFocus();
        dialog->DBMSm->setPlainText(text);
        return;
    }
    QLineEdit *e = field == QLatin1String("zzje")   ? dialog->DBTZzje
                   : field == QLatin1String("ssje") ? dialog->DBTSsje
                                                    : dialog->DBTtzxmmc;
    e->setFocus();
    e->selectAll();
    e->del();
    e->insert(text);
}

// The firm's loan 7 from a lender that is not related: principal
// 1,000,000.00 for 360 days at the bank's 5%, interest booked 80,000.00;
// at the bank rate 1,000,000 x 5% x 360 / 360 = 50,000.00.
void loan()
{
    exec(QStringLiteral("insert into ZOVO_LXZC(id, nsrid, nd, jgmc, glqy, jkbj, ssjkbj, jkts, tlnll, nll, zzje, ssje, sm) "
                        "values (7, 1, 2009, '某投资公司', 0, 1000000, 0, 360, 0.05, 0, 80000, 50000, '')"));
}

QLineEdit *interestEditor(TFrmSdsFjrjgLxzcLr *dialog, const QString &field)
{
    return field == QLatin1String("jkbj") ? dialog->DBJkbj : field == QLatin1String("jkts") ? dialog->DBJkts : dialog->DBNll;
}

QString storedLoan()
{
    QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select jkbj, jkts, ssje from ZOVO_LXZC where id = 7"));
    if (!q.next())
        return QStringLiteral("(none)");
    return QStringList{shortestDecimal(q.value(0).toDouble()), q.value(1).toString(), shortestDecimal(q.value(2).toDouble())}.join(
        QLatin1Char('/'));
}

// The other workstation, logged in to the same year database as firm 1 of
// 2009. "cell <group> <category> <item> <field> <keys>" types into a cell
// of a workbench page; "dialog <id> <field> <text>" changes the firm's own
// other adjustment in its dialog and saves; "delete <id>" deletes it on the
// other-adjustments page; "interest <id> <field> <text>" changes the loan
// in its dialog and saves; "deleteinterest <id>" deletes it on its list. It
// prints what it was told, after "told:".
int otherWorkstation(const QStringList &args)
{
    testkit::Sandbox sb;   // its own settings (with the test login) and scripted boxes
    sb.boxes.allowAny();
    resetLoginState();
    GISsnd = 2009;
    GVs_NsrID = 1;
    GVs_NsrSbh = QStringLiteral("110105000000001");
    GVs_Sykjzk = 1;
    if (!testkit::otherWorkstationLogin(args))
        return 1;
    QTextStream out(stdout);
    const QString action = args.value(2);
    if (action == QLatin1String("cell")) {
        TFrmZovoMain *form = openWorkbench(args.value(3).toInt(), args.value(4).toInt());
        if (!activate(form))
            return 2;
        typeIntoCell(form, args.value(5).toInt(), args.value(6), args.value(7));
        freeForm(form);
    } else if (action == QLatin1String("dialog")) {
        auto *dialog = newForm<TFrmZovoQttz>();
        dialog->ii_ParamId = args.value(3).toInt();
        dialog->show();
        typeInto(dialog, args.value(4), args.value(5));
        dialog->LSaveClick();
        freeForm(dialog);
    } else if (action == QLatin1String("interest")) {
        auto *dialog = newForm<TFrmSdsFjrjgLxzcLr>();
        dialog->ii_ParamId = args.value(3).toInt();
        dialog->show();
        QLineEdit *e = interestEditor(dialog, args.value(4));
        e->setFocus();
        e->selectAll();
        e->del();
        e->insert(args.value(5));
        dialog->LSaveClick();
        freeForm(dialog);
    } else if (action == QLatin1String("deleteinterest")) {
        auto *list = newForm<TFrmSdsFjrjgLxzc>();
        list->show();
        list->DGLxzc->setCurrentIndex(list->CdsLxzc->index(0, 1));
        list->LLxzcDelClick();
        freeForm(list);
    } else if (action == QLatin1String("delete")) {
        TFrmZovoMain *form = openWorkbench(kOtherGroup, kOther);
        QttzPage *page = form->PRQttz;
        page->DGQttz->setCurrentIndex(page->CdsQttz->index(page->CdsQttz->rowOfId(args.value(3).toInt()), 0));
        page->LQttzDelClick();
        freeForm(form);
    }
    out << "told:" << sb.boxes.texts().join(QLatin1Char('|')) << Qt::endl;
    return 0;
}

const QString kOverwrite = QStringLiteral("是否用本机的数据覆盖？\n选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的");

QString storedRow(int id)
{
    QSqlQuery q = DMSds->Conn->exec(
        QStringLiteral("select tzxmmc, sslb, zzje, ssje, tzje, tjje, sm from ZOVO_USERTZXM where id = ?"), {id});
    if (!q.next())
        return QStringLiteral("(none)");
    QStringList parts{q.value(0).toString(), q.value(1).toString()};
    for (int i = 2; i <= 5; ++i)
        parts << shortestDecimal(q.value(i).toDouble());
    parts << q.value(6).toString();
    return parts.join(QLatin1Char('/'));
}

} // namespace

class TestEditedElsewhere : public QObject {
    Q_OBJECT

    std::unique_ptr<Login> login;
    TFrmZovoMain *form = nullptr;
    TFrmZovoQttz *dialog = nullptr;

    // Runs the other workstation to its end; its told line.
    QString runOther(const QStringList &action)
    {
        testkit::OtherProgram other(*login->sb, action);
        if (!other.startProblem().isEmpty())
            return QStringLiteral("start: ") + other.startProblem();
        other.go();
        QString problem;
        const QStringList said = other.finish(&problem);
        if (!problem.isEmpty())
            return QStringLiteral("end: ") + problem;
        return said.value(0);
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        login = std::make_unique<Login>();
        otherAdjustmentsPage();
        loan();
    }
    void cleanup()
    {
        if (dialog)
            freeForm(dialog);
        dialog = nullptr;
        const QString problems = closeWorkbench(form, login);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // A page of the workbench open on an empty cell (the income schedule's
    // line 4, the other-adjustments page's item) when the other workstation
    // types into a cell of its own page; then this page's user types into
    // the cell and leaves it with Enter, as a person does.
    void aCellSavedOnTwoWorkstations_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("theirItem");
        QTest::addColumn<QString>("theirField");
        QTest::addColumn<QString>("theirKeys");
        QTest::addColumn<int>("myItem");
        QTest::addColumn<QString>("myField");
        QTest::addColumn<QString>("myKeys");
        QTest::addColumn<int>("answer");       // to the question; 0: none asked
        QTest::addColumn<QString>("question");
        QTest::addColumn<double>("mine");      // stored in this page's cell afterwards
        QTest::addColumn<double>("theirs");    // stored in the other's cell afterwards
        QTest::addColumn<double>("total");     // the income schedule's line 1 and the main table's line 1; -1: none
        const QString line4 = QStringLiteral("第4行 （1）销售货物（金额）：其他用户保存的是 2,000,000.00，本机填写的是 3,000,000.00\n")
                              + kOverwrite + QStringLiteral("附表一(1) 收入明细表。");
        QTest::newRow("income, same line, overwrite") << kIncomeGroup << kIncome << 41040 << "zzje" << "2000000" << 41040 << "zzje"
                                                      << "3000000" << 1 << line4 << 3000000.0 << 3000000.0 << 3000000.0;
        QTest::newRow("income, same line, keep theirs") << kIncomeGroup << kIncome << 41040 << "zzje" << "2000000" << 41040
                                                        << "zzje" << "3000000" << 2 << line4 << 2000000.0 << 2000000.0
                                                        << 2000000.0;
        QTest::newRow("income, same line, same value") << kIncomeGroup << kIncome << 41040 << "zzje" << "3000000" << 41040
                                                       << "zzje" << "3000000" << 0 << "" << 3000000.0 << 3000000.0 << 3000000.0;
        // 3,000,000 + 1,000,000 on lines 4 and 5.
        QTest::newRow("income, another line") << kIncomeGroup << kIncome << 41050 << "zzje" << "1000000" << 41040 << "zzje"
                                              << "3000000" << 0 << "" << 3000000.0 << 1000000.0 << 4000000.0;
        // The cell left as the page showed it (empty, typed as 0): nothing of
        // the other's is overwritten and nothing is asked.
        QTest::newRow("income, the shown figure typed again") << kIncomeGroup << kIncome << 41040 << "zzje" << "2000000" << 41040
                                                              << "zzje" << "0" << 0 << "" << 2000000.0 << 2000000.0 << 2000000.0;
        const QString item = QStringLiteral("项目96011（账载金额）：其他用户保存的是 45.50，本机填写的是 60.00\n") + kOverwrite
                             + QStringLiteral("标题9601。");
        QTest::newRow("other adjustments, same line, overwrite") << kOtherGroup << kOther << 96011 << "zzje" << "45.5" << 96011
                                                                 << "zzje" << "60" << 1 << item << 60.0 << 60.0 << -1.0;
        QTest::newRow("other adjustments, same line, keep theirs") << kOtherGroup << kOther << 96011 << "zzje" << "45.5" << 96011
                                                                   << "zzje" << "60" << 2 << item << 45.5 << 45.5 << -1.0;
        QTest::newRow("other adjustments, same line, same value") << kOtherGroup << kOther << 96011 << "zzje" << "60" << 96011
                                                                  << "zzje" << "60" << 0 << "" << 60.0 << 60.0 << -1.0;
        QTest::newRow("other adjustments, another field") << kOtherGroup << kOther << 96011 << "tzje" << "12" << 96011 << "zzje"
                                                          << "60" << 0 << "" << 60.0 << 12.0 << -1.0;
    }
    void aCellSavedOnTwoWorkstations()
    {
        QFETCH(int, group);
        QFETCH(int, page);
        QFETCH(int, theirItem);
        QFETCH(QString, theirField);
        QFETCH(QString, theirKeys);
        QFETCH(int, myItem);
        QFETCH(QString, myField);
        QFETCH(QString, myKeys);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(double, mine);
        QFETCH(double, theirs);
        QFETCH(double, total);
        form = openWorkbench(group, page);
        QVERIFY(activate(form));
        QCOMPARE(shownInCell(form, myItem, myField), 0.0);

        const QString told = runOther({QStringLiteral("cell"), QString::number(group), QString::number(page),
                                       QString::number(theirItem), theirField, theirKeys});
        QCOMPARE(told, QStringLiteral("told:"));
        QCOMPARE(value(indicatorOf(theirItem), theirField), theirKeys.toDouble());
        // This page still shows what it read.
        QCOMPARE(shownInCell(form, myItem, myField), 0.0);

        if (answer != 0)
            login->sb->boxes.expect(question, answer);
        QVERIFY(activate(form));
        typeIntoCell(form, myItem, myField, myKeys);
        TESTKIT_VERIFY_BOXES(*login->sb);
        if (answer != 0) {
            QCOMPARE(login->sb->boxes.texts(), QStringList{QStringLiteral("其他用户已修改了以下项目：\n") + question});
            QCOMPARE(login->sb->boxes.shown().first().request.defaultButton, 2);
        }
        QCOMPARE(value(indicatorOf(myItem), myField), mine);
        QCOMPARE(value(indicatorOf(theirItem), theirField), theirs);
        if (total >= 0) {
            QCOMPARE(value(4101, QStringLiteral("zzje")), total);
            QCOMPARE(value(2001, QStringLiteral("zzje")), total);
        }
        // The page shows what is stored, both workstations' figures.
        QCOMPARE(shownInCell(form, myItem, myField), mine);
        QCOMPARE(shownInCell(form, theirItem, theirField), theirs);
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    // The firm's own other adjustment 3 (业务宣传费, 397, book 100, tax 80,
    // increase 20, 备注3) open in this workstation's dialog when the other
    // workstation changes it in its own dialog (or deletes it on its page);
    // then this one's user enters a book amount of 120 and saves.
    void anOtherAdjustmentSavedOnTwoWorkstations_data()
    {
        QTest::addColumn<QStringList>("theirs");   // the other's action
        QTest::addColumn<QString>("theirTold");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("told");         // this dialog's message after the question
        QTest::addColumn<QString>("stored");       // tzxmmc/sslb/zzje/ssje/tzje/tjje/sm afterwards
        const QString saved = QStringLiteral("保存成功！");
        const QString book = QStringLiteral("账载金额：其他用户保存的是 150.00，本机填写的是 120.00\n") + kOverwrite
                             + QStringLiteral("其他调整项目。");
        // 120 - 80 = 40; 150 - 80 = 70; 120 - 50 = 70.
        QTest::newRow("same field, overwrite") << QStringList{"dialog", "3", "zzje", "150"} << saved << 1 << book << saved
                                               << "业务宣传费/397/120/80/40/0/备注3";
        QTest::newRow("same field, keep theirs") << QStringList{"dialog", "3", "zzje", "150"} << saved << 2 << book << ""
                                                 << "业务宣传费/397/150/80/70/0/备注3";
        QTest::newRow("same field, same value") << QStringList{"dialog", "3", "zzje", "120"} << saved << 0 << "" << saved
                                                << "业务宣传费/397/120/80/40/0/备注3";
        QTest::newRow("another figure") << QStringList{"dialog", "3", "ssje", "50"} << saved << 0 << "" << saved
                                        << "业务宣传费/397/120/50/70/0/备注3";
        QTest::newRow("another field") << QStringList{"dialog", "3", "sm", "按合同"} << saved << 0 << "" << saved
                                       << "业务宣传费/397/120/80/40/0/按合同";
        QTest::newRow("deleted there") << QStringList{"delete", "3"} << "确定要删除项目：业务宣传费吗?" << 0 << ""
                                       << "保存失败：该项目已被其他用户删除。" << "(none)";
    }
    void anOtherAdjustmentSavedOnTwoWorkstations()
    {
        QFETCH(QStringList, theirs);
        QFETCH(QString, theirTold);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, told);
        QFETCH(QString, stored);
        dialog = newForm<TFrmZovoQttz>();
        dialog->ii_ParamId = 3;
        dialog->show();
        QCOMPARE(dialog->DBTZzje->text(), QStringLiteral("100"));

        QCOMPARE(runOther(theirs), QStringLiteral("told:") + theirTold);

        if (answer != 0)
            login->sb->boxes.expect(question, answer);
        if (!told.isEmpty())
            login->sb->boxes.expect(told);
        typeInto(dialog, QStringLiteral("zzje"), QStringLiteral("120"));
        dialog->LSaveClick();
        TESTKIT_VERIFY_BOXES(*login->sb);
        if (answer != 0)
            QCOMPARE(login->sb->boxes.shown().first().request.defaultButton, 2);
        QCOMPARE(storedRow(3), stored);
        // The dialog shows what is stored.
        if (stored != QLatin1String("(none)")) {
            const QStringList f = stored.split(QLatin1Char('/'));
            QCOMPARE(dialog->DBTZzje->text(), f[2]);
            QCOMPARE(dialog->DBTSsje->text(), f[3]);
            QCOMPARE(dialog->DBTTzje->text(), f[4] + QStringLiteral(".00"));
            QCOMPARE(dialog->DBMSm->toPlainText(), f[6]);
        }
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    // The other-adjustments page shows the own adjustment 3 when the other
    // workstation changes it in its dialog (or deletes it); then this page's
    // user deletes it, answering Yes to "确定要删除项目".
    void aDeleteOfAnAdjustmentChangedElsewhere_data()
    {
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<int>("answer");       // to the second question; 0: none
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("lines");        // the page's lines afterwards: the item and the own ones
        QTest::newRow("unchanged") << QStringList{"dialog", "3", "zzje", "100"} << 0 << "(none)" << 1;
        QTest::newRow("changed there, deleted all the same") << QStringList{"dialog", "3", "zzje", "150"} << 1 << "(none)" << 1;
        QTest::newRow("changed there, kept") << QStringList{"dialog", "3", "zzje", "150"} << 2
                                             << "业务宣传费/397/150/80/70/0/备注3" << 2;
        QTest::newRow("deleted there") << QStringList{"delete", "3"} << 0 << "(none)" << 1;
    }
    void aDeleteOfAnAdjustmentChangedElsewhere()
    {
        QFETCH(QStringList, theirs);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(int, lines);
        form = openWorkbench(kOtherGroup, kOther);
        QttzPage *page = form->PRQttz;
        QCOMPARE(page->CdsQttz->rowCount(), 2);
        QVERIFY(runOther(theirs).startsWith(QStringLiteral("told:")));

        page->DGQttz->setCurrentIndex(page->CdsQttz->index(1, 0));
        login->sb->boxes.expect(QStringLiteral("确定要删除项目：业务宣传费吗?"), 1);
        const QString question = QStringLiteral("其他用户已修改了要删除的调整项目“业务宣传费”：\n"
                                                "账载金额：其他用户保存的是 150.00，本机显示的是 100.00\n"
                                                "调增金额：其他用户保存的是 70.00，本机显示的是 20.00\n是否仍然删除？");
        if (answer != 0)
            login->sb->boxes.expect(question, answer);
        page->LQttzDelClick();
        TESTKIT_VERIFY_BOXES(*login->sb);
        if (answer != 0) {
            QCOMPARE(login->sb->boxes.texts().last(), question);
            QCOMPARE(login->sb->boxes.shown().last().request.defaultButton, 2);
        }
        QCOMPARE(storedRow(3), stored);
        QCOMPARE(page->CdsQttz->rowCount(), lines);
        if (lines == 2)
            QCOMPARE(page->CdsQttz->lines().at(1).amounts[0], 150.0);   // what is stored
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    // The loan 7 open in this workstation's dialog when the other
    // workstation changes it in its own (or deletes it on its list); then
    // this one's user enters a principal of 1,200,000 and saves. At 5% a
    // year: 1,200,000 x 360 / 360 x 5% = 60,000.00; 1,500,000: 75,000.00;
    // 1,200,000 for 180 days: 30,000.00.
    void aLoanSavedOnTwoWorkstations_data()
    {
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<QString>("theirTold");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("stored");   // jkbj/jkts/ssje afterwards
        const QString saved = QStringLiteral("保存成功！");
        QTest::newRow("same field, overwrite") << QStringList{"interest", "7", "jkbj", "1500000"} << saved << 1 << saved
                                               << "1200000/360/60000";
        QTest::newRow("same field, keep theirs") << QStringList{"interest", "7", "jkbj", "1500000"} << saved << 2 << ""
                                                 << "1500000/360/75000";
        QTest::newRow("same field, same value") << QStringList{"interest", "7", "jkbj", "1200000"} << saved << 0 << saved
                                                << "1200000/360/60000";
        QTest::newRow("another field") << QStringList{"interest", "7", "jkts", "180"} << saved << 0 << saved << "1200000/180/30000";
        QTest::newRow("deleted there") << QStringList{"deleteinterest", "7"} << "确定要删除项目：某投资公司吗?" << 0
                                       << "保存失败：该项目已被其他用户删除。" << "(none)";
    }
    void aLoanSavedOnTwoWorkstations()
    {
        QFETCH(QStringList, theirs);
        QFETCH(QString, theirTold);
        QFETCH(int, answer);
        QFETCH(QString, told);
        QFETCH(QString, stored);
        auto *loanDialog = newForm<TFrmSdsFjrjgLxzcLr>();
        loanDialog->ii_ParamId = 7;
        loanDialog->show();
        QCOMPARE(loanDialog->DBJkbj->text(), QStringLiteral("1000000.00"));

        QCOMPARE(runOther(theirs), QStringLiteral("told:") + theirTold);

        const QString question = QStringLiteral("借款本金：其他用户保存的是 1,500,000.00，本机填写的是 1,200,000.00\n") + kOverwrite
                                 + QStringLiteral("非金融机构利息支出。");
        if (answer != 0)
            login->sb->boxes.expect(question, answer);
        if (!told.isEmpty())
            login->sb->boxes.expect(told);
        QLineEdit *e = loanDialog->DBJkbj;
        e->setFocus();
        e->selectAll();
        e->del();
        e->insert(QStringLiteral("1200000"));
        loanDialog->LSaveClick();
        TESTKIT_VERIFY_BOXES(*login->sb);
        if (answer != 0)
            QCOMPARE(login->sb->boxes.shown().first().request.defaultButton, 2);
        QCOMPARE(storedLoan(), stored);
        // The dialog shows what is stored.
        if (stored != QLatin1String("(none)")) {
            const QStringList f = stored.split(QLatin1Char('/'));
            QCOMPARE(loanDialog->shownRow().jkbj, f[0].toDouble());
            QCOMPARE(loanDialog->DBJkbj->text(), f[0] + QStringLiteral(".00"));
            QCOMPARE(loanDialog->DBJkts->text(), f[1]);
            QCOMPARE(loanDialog->shownRow().ssje, f[2].toDouble());
        }
        QVERIFY(!DMSds->Conn->inTransaction());
        freeForm(loanDialog);
    }

    // The loans' list shows loan 7 when the other workstation changes its
    // principal to 1,500,000 (interest at the bank rate 75,000) or deletes
    // it; then this one's user deletes it, answering Yes to "确定要删除项目".
    void aLoanDeletedAfterTheOtherChangedIt_data()
    {
        QTest::addColumn<QStringList>("theirs");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("unchanged") << QStringList{} << 0 << "(none)";
        QTest::newRow("changed there, deleted all the same") << QStringList{"interest", "7", "jkbj", "1500000"} << 1 << "(none)";
        QTest::newRow("changed there, kept") << QStringList{"interest", "7", "jkbj", "1500000"} << 2 << "1500000/360/75000";
        QTest::newRow("deleted there") << QStringList{"deleteinterest", "7"} << 0 << "(none)";
    }
    void aLoanDeletedAfterTheOtherChangedIt()
    {
        QFETCH(QStringList, theirs);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        auto *list = newForm<TFrmSdsFjrjgLxzc>();
        list->show();
        if (!theirs.isEmpty())
            QVERIFY(runOther(theirs).startsWith(QStringLiteral("told:")));
        list->DGLxzc->setCurrentIndex(list->CdsLxzc->index(0, 1));
        login->sb->boxes.expect(QStringLiteral("确定要删除项目：某投资公司吗?"), 1);
        const QString question = QStringLiteral("其他用户已修改了要删除的项目“某投资公司”：\n"
                                                "借款本金：其他用户保存的是 1,500,000.00，本机显示的是 1,000,000.00\n"
                                                "同期银行利息额：其他用户保存的是 75,000.00，本机显示的是 50,000.00\n是否仍然删除？");
        if (answer != 0)
            login->sb->boxes.expect(question, answer);
        list->LLxzcDelClick();
        TESTKIT_VERIFY_BOXES(*login->sb);
        if (answer != 0)
            QCOMPARE(login->sb->boxes.shown().last().request.defaultButton, 2);
        QCOMPARE(storedLoan(), stored);
        // The list shows what is stored.
        QCOMPARE(list->lineId(0), stored == QLatin1String("(none)") ? 0 : 7);
        QVERIFY(!DMSds->Conn->inTransaction());
        freeForm(list);
    }
};

TESTKIT_MAIN_WITH_OTHER_WORKSTATION(TestEditedElsewhere, otherWorkstation)
#include "tst_editedelsewhere.moc"
