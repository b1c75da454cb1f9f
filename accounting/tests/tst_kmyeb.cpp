// The balance table and the ledger of an imported account set: lines, ticks
// and totals, the take-over into an item's fetch rows (all or nothing), and
// the ledger's date checks.
#include "accountset.h"
#include "bookfixture.h"
#include "bookimport.h"
#include "corekit.h"
#include "frm_kmyeb.h"
#include "recordset.h"
#include "report.h"
#include "reportviewer.h"
#include "testkit.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <tuple>

using namespace core;

// Each test opens the balance table or ledger in fetch mode over a freshly imported small set and
// checks its lines, totals and the fetch rows written.
class TstKmyeb : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> m_box;

    // Every fetch row of an item for firm 7 in 2008, in id order, as "kmdm qsly zqd qsxm je". A
    // null je leaves a trailing space, which trimmed() removes.
    static QStringList rows(const QString &item)
    {
        QStringList out;
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select kmdm, qsly, zqd, qsxm, je from ZOVO_YH_CWQSMX "
                                                       "where nsrid=7 and ssnd=2008 and ItemCode=? order by id"),
                                        {item});
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                        q.value(3).toString(),
                                                        q.value(4).isNull() ? QString() : q.value(4).toString()).trimmed();
        return out;
    }
    // The caller owns the form. The item, sheet, fetch mode and an optional account to select are
    // set before FormShow loads the lines.
    std::unique_ptr<TFrm_Kmyeb> open(const QString &item, const QString &sheet, const QString &account = QString())
    {
        auto f = std::unique_ptr<TFrm_Kmyeb>(newForm<TFrm_Kmyeb>());
        f->is_ParamStr = item;
        f->is_Sheet = sheet;
        f->ib_Cwqs = true;
        f->is_SelKmdm = account;
        f->FormShow(nullptr);
        return f;
    }
    // Returns the first line whose field equals value, compared as QVariants, or -1 when no line
    // matches.
    static int rowOf(reporting::Report *r, const QString &field, const QVariant &value)
    {
        for (int i = 0; i < r->records().count(); ++i)
            if (r->records().valueAt(i, field) == value)
                return i;
        return -1;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        m_box = bookfixture::importedSmallSet();
    }
    void cleanup()
    {
        const QString problems = bookfixture::finish(m_box);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void balanceTableShowsTheTakenRowsTicked_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("total");
        // The column names the radio option expected to come up chosen.
        QTest::addColumn<QString>("column");
        // Profit-and-loss items come up with the year's amount (本年净额)
        // chosen, as their fetch rows carry it.
        QTest::newRow("revenue") << "4104" << "3,000.00" << "bnje";
        QTest::newRow("entertainment") << "3026" << "150.50" << "bnje";
        // Depreciation's rows come up with the credit option chosen and an empty total.
        QTest::newRow("depreciation, credit side") << "3043" << "" << "dffse";
        // An item without rows falls back to the debit option.
        QTest::newRow("an item without rows") << "9999" << "" << "jffse";
    }
    void balanceTableShowsTheTakenRowsTicked()
    {
        QFETCH(QString, item);
        QFETCH(QString, total);
        QFETCH(QString, column);
        auto f = open(item, QStringLiteral("kmyeb"));
        QCOMPARE(f->is_Sheet, QStringLiteral("kmyeb"));
        QCOMPARE(f->edit_hj->text(), total);
        QRadioButton *chosen = column == QLatin1String("dffse") ? f->rb_dffse
            : column == QLatin1String("bnje")                 ? f->rb_bnje
                                                              : f->rb_jffse;
        QVERIFY(chosen->isChecked());
        const int levelTwoOrLess = DMSds->Conn->exec(QStringLiteral("select count(*) from ZOVO_Kjkm where nsrid=7 and kmjc<=2")).next()
            ? 0 : 0;
        Q_UNUSED(levelTwoOrLess);
        // The balance table shows exactly firm 7's accounts of levels 1 and 2 for 2008, and its
        // record label repeats that count.
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select count(*) from ZOVO_Kjkm where nsrid=7 and ssnd=2008 and kmjc<=2"));
        QVERIFY(q.next());
        QCOMPARE(f->GridppReport1->records().count(), q.value(0).toInt());
        QCOMPARE(f->lb_jls_kmyeb->text(), QStringLiteral("记录数：") + q.value(0).toString());
    }

    void balanceTakeOverWritesTicksAndNeighbours()
    {
        auto f = open(QStringLiteral("3026"), QStringLiteral("kmyeb"));
        reporting::Report *r = f->GridppReport1;
        // Untick entertainment, tick the wages of the same parent.
        f->toggleTick(QStringLiteral("CheckBox"), rowOf(r, QStringLiteral("kmdm"), QStringLiteral("660205")));
        // With 660201 ticked in place of 660205, the total is its 300.00.
        f->toggleTick(QStringLiteral("CheckBox"), rowOf(r, QStringLiteral("kmdm"), QStringLiteral("660201")));
        // Clicking the summary column of 1001 does not tick it, so the total stays at 300.00.
        f->toggleTick(QStringLiteral("zy"), rowOf(r, QStringLiteral("kmdm"), QStringLiteral("1001")));   // not the tick column
        QCOMPARE(f->edit_hj->text(), QStringLiteral("300.00"));
        // The confirmation names the chosen column, here 本年净额.
        m_box->boxes.expect(QStringLiteral("确定把所选会计科目“本年净额”合计值：300.00, 计入到当前指标项吗？"), 1);
        f->takeOverKmyebClick();
        QCOMPARE(f->result(), 1);
        const QStringList got = rows(QStringLiteral("3026"));
        // The take-over writes the ticked 660201 first, with zqd 2 and code 5.
        QCOMPARE(got.first(), QStringLiteral("660201 科目余额表 2 5"));
        // The parent 6602 and the unticked 660205 are also written, with zqd 1.
        QVERIFY(got.contains(QStringLiteral("6602 科目余额表 1 5")));
        QVERIFY(got.contains(QStringLiteral("660205 科目余额表 1 5")));
        // Exactly one written row carries the zqd 2 mark.
        QCOMPARE(got.filter(QStringLiteral(" 2 ")).size(), 1);
    }

    // Books closed to 本年利润: 财务费用's closing balance is nil and both
    // its sides carry the closing entry. The balance table offers the year's
    // amount (本年净额) and comes up with it chosen; a take-over keeps that
    // amount unless the user chooses another column.
    void closedBooksOfferTheYearsAmount_data()
    {
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("code");
        // 6603: interest 18,000.00 debited, interest income 3,120.00
        // credited; closed by 14,880.00 to 本年利润: debits 18,000 + 3,120
        // = 21,120.00, credits 3,120 + 18,000 = 21,120.00, year's amount
        // 18,000 - 3,120 = 14,880.00.
        QTest::newRow("as offered") << "" << "本年净额" << "14,880.00" << "5";
        QTest::newRow("the user takes the debits") << "jffse" << "借方发生额" << "21,120.00" << "1";
    }
    void closedBooksOfferTheYearsAmount()
    {
        QFETCH(QString, choose);
        QFETCH(QString, caption);
        QFETCH(QString, total);
        QFETCH(QString, code);
        accountset::SetContents contents = accountset::small(2, 2008);
        // Two interest vouchers dated 2008-09-20 are appended, numbered after the existing ones.
        // The first debits 660301 and credits 100201; the second debits 100201 and credits 660302.
        for (const auto &[debit, credit, amount] : {std::tuple{"660301", "100201", 18000.0}, std::tuple{"100201", "660302", 3120.0}}) {
            accountset::Voucher v;
            v.date = QDate(2008, 9, 20);
            v.number = int(contents.vouchers.size()) + 1;
            v.lines = {accountset::Line{QString::fromLatin1(debit), QStringLiteral("利息"), amount, 0},
                       accountset::Line{QString::fromLatin1(credit), QStringLiteral("利息"), 0, amount}};
            contents.vouchers << v;
        }
        // Closing the year adds the closing entries that zero 6603's balance. The set is then
        // written and imported again over the sandbox's books.
        accountset::closeYear(contents, 2008);
        accountset::write(m_box->root() + QStringLiteral("/books"), contents);
        QCOMPARE(books::importAccounts(m_box->root() + QStringLiteral("/books"), contents.name, [] { return true; }),
                 books::ImportResult::Imported);

        auto f = open(QStringLiteral("4228"), QStringLiteral("kmyeb"));
        reporting::Report *r = f->GridppReport1;
        // 6603 must appear as a line of item 4228's balance table.
        const int line = rowOf(r, QStringLiteral("kmdm"), QStringLiteral("6603"));
        QVERIFY(line >= 0);
        QCOMPARE(r->records().valueAt(line, QStringLiteral("ye")).toDouble(), 0.0);
        QCOMPARE(r->records().valueAt(line, QStringLiteral("bnje")).toDouble(), 14880.0);
        QVERIFY(f->rb_bnje->isChecked());
        QCOMPARE(f->edit_hj->text(), QStringLiteral("14,880.00"));
        if (!choose.isEmpty())
            f->rb_jffse->click();
        QCOMPARE(f->edit_hj->text(), total);
        m_box->boxes.expect(QStringLiteral("确定把所选会计科目“%1”合计值：%2, 计入到当前指标项吗？").arg(caption, total), 1);
        f->takeOverKmyebClick();
        QCOMPARE(f->result(), 1);
        // The first fetch row of 4228 records 6603 with zqd 2 and the code of the column taken
        // over.
        QCOMPARE(rows(QStringLiteral("4228")).first(), QStringLiteral("6603 科目余额表 2 ") + code);
    }

    void balanceTakeOverCancelledChangesNothing()
    {
        const QStringList before = rows(QStringLiteral("3026"));
        auto f = open(QStringLiteral("3026"), QStringLiteral("kmyeb"));
        // 660205 comes up ticked, so this toggle leaves nothing ticked. The confirmation then asks
        // whether to set the item to 0, and the answer 2 declines it.
        f->toggleTick(QStringLiteral("CheckBox"), rowOf(f->GridppReport1, QStringLiteral("kmdm"), QStringLiteral("660205")));
        m_box->boxes.expect(QStringLiteral("确定要将当前指标项的值置为0吗？"), 2);
        f->takeOverKmyebClick();
        // Declined, the form does not end with result 1 and no row changes.
        QVERIFY(f->result() != 1);
        QCOMPARE(rows(QStringLiteral("3026")), before);
    }

    void failedTakeOverLeavesTheRowsAsTheyWere()
    {
        // The trigger uses the embedded engine's raise(abort) syntax, so the test is skipped on a
        // server.
        if (testkit::onServer())
            QSKIP("the write is refused half-way by a trigger of the embedded engine's grammar");
        const QStringList before = rows(QStringLiteral("3026"));
        QVERIFY(!before.isEmpty());
        // The trigger refuses the insert of 660201 alone, so the write fails part-way through.
        // Rows equal to those read before prove the whole take-over was undone.
        DMSds->Conn->exec(QStringLiteral("create trigger refuse_wages before insert on ZOVO_YH_CWQSMX "
                                         "when new.kmdm = '660201' begin select raise(abort, '磁盘已满'); end"));
        auto f = open(QStringLiteral("3026"), QStringLiteral("kmyeb"));
        f->toggleTick(QStringLiteral("CheckBox"), rowOf(f->GridppReport1, QStringLiteral("kmdm"), QStringLiteral("660201")));
        m_box->boxes.expect(QStringLiteral("计入到当前指标项吗？"), 1);
        m_box->boxes.expect(QStringLiteral("保存失败："));
        f->takeOverKmyebClick();
        QVERIFY(f->result() != 1);
        QCOMPARE(rows(QStringLiteral("3026")), before);
    }

    void ledgerLinesBandsAndTakeOver()
    {
        // This is the ledger of 100201 for item 3026.
        auto f = open(QStringLiteral("3026"), QStringLiteral("mxz"), QStringLiteral("100201"));
        QCOMPARE(f->is_Sheet, QStringLiteral("mxz"));
        reporting::Report *r = f->GridppReport2;
        QCOMPARE(f->lb_jls_mxz->text(), QStringLiteral("记录数：7"));
        QCOMPARE(r->records().count(), 17);
        QCOMPARE(r->records().valueAt(16, QStringLiteral("DisplayRowGroup")).toInt(), 4);
        QCOMPARE(r->records().valueAt(5, QStringLiteral("DisplayRowGroup")).toInt(), 2);
        const int entry = rowOf(r, QStringLiteral("zy"), QStringLiteral("业务招待"));
        QCOMPARE(r->records().valueAt(entry, QStringLiteral("ye")).toDouble(), 480449.5);
        // The 业务招待 entry holds Checked -4 before any tick, and -3 once its take-over is stored and
        // the ledger reopened.
        QCOMPARE(r->records().valueAt(entry, QStringLiteral("Checked")).toInt(), -4);
        QCOMPARE(r->records().valueAt(0, QStringLiteral("Checked")).toInt(), 0);   // opening line: no box
        // Toggling the opening line leaves it at 0: it has no box.
        f->toggleTick(QStringLiteral("CheckBox"), 0);
        QCOMPARE(r->records().valueAt(0, QStringLiteral("Checked")).toInt(), 0);
        f->toggleTick(QStringLiteral("CheckBox"), entry);
        f->rb_dffse_mxz->setChecked(true);
        // Calc_Checked_Hj recomputes the ledger total after the option was set directly with
        // setChecked.
        f->Calc_Checked_Hj();
        QCOMPARE(f->edit_hj_mxz->text(), QStringLiteral("150.50"));
        m_box->boxes.expect(QStringLiteral("确定把所选会计凭证分录“贷方发生额”合计值：150.50,计入到当前指标项吗？"), 1);
        f->takeOverMxzClick();
        QCOMPARE(f->result(), 1);
        // Item 3026 ends with only this voucher row, holding the entry's credit amount.
        QCOMPARE(rows(QStringLiteral("3026")), QStringList{QStringLiteral("100201 凭证 2 2 150.5")});

        // Opened again, the taken entry comes up ticked.
        auto again = open(QStringLiteral("3026"), QStringLiteral("mxz"), QStringLiteral("100201"));
        // The reopened ledger finds the stored entry again by its summary.
        const int row = rowOf(again->GridppReport2, QStringLiteral("zy"), QStringLiteral("业务招待"));
        QCOMPARE(again->GridppReport2->records().valueAt(row, QStringLiteral("Checked")).toInt(), -3);
    }

    void ledgerDateChecks_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("two years") << QDate(2008, 3, 1) << QDate(2009, 1, 31) << "起止日期必须是同一年度！";
        QTest::newRow("end before begin") << QDate(2008, 6, 1) << QDate(2008, 3, 31) << "起日期不能大于止日期！";
    }
    void ledgerDateChecks()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, message);
        auto f = open(QStringLiteral("3026"), QStringLiteral("mxz"), QStringLiteral("100201"));
        const int before = f->GridppReport2->records().count();
        // The lines and the second line's summary are kept so that a refused query can be shown to
        // have reloaded nothing.
        const QVariant firstZy = f->GridppReport2->records().valueAt(1, QStringLiteral("zy"));
        f->DTP_brq->setDate(from);
        f->DTP_erq->setDate(to);
        m_box->boxes.expect(message);
        // The query shows the expected message and leaves the ledger as it was.
        f->queryClick();
        QCOMPARE(f->GridppReport2->records().count(), before);
        QCOMPARE(f->GridppReport2->records().valueAt(1, QStringLiteral("zy")), firstZy);
    }

    // A begin date typed in another year, then the balance table and back to
    // the ledger by its tab or by a double click on a balance line: the ledger
    // says the dates must be of one year and keeps the lines it showed.
    void ledgerOfTwoYearsReachedBySwitchingSheets_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("ledger tab") << false;
        QTest::newRow("double click on a balance line") << true;
    }
    void ledgerOfTwoYearsReachedBySwitchingSheets()
    {
        QFETCH(bool, doubleClick);
        // The form is shown at a set size and exposed, so that the mouse events below land on
        // laid-out widgets.
        auto f = open(QStringLiteral("3026"), QStringLiteral("mxz"), QStringLiteral("100201"));
        f->resize(1000, 700);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        reporting::Report *ledger = f->GridppReport2;
        const int before = ledger->records().count();
        const QVariant firstZy = ledger->records().valueAt(1, QStringLiteral("zy"));
        QVERIFY(!firstZy.toString().isEmpty());
        // Only the begin date moves into 2007. The end date stays in 2008.
        f->DTP_brq->setDate(QDate(2007, 12, 1));
        f->lb_kmyeb->click();
        QCOMPARE(f->is_Sheet, QStringLiteral("kmyeb"));
        // The two-year message must come when returning to the ledger, not when leaving it.
        m_box->boxes.expect(QStringLiteral("起止日期必须是同一年度！"));
        if (doubleClick) {
            const int row = rowOf(f->GridppReport1, QStringLiteral("kmdm"), QStringLiteral("100201"));
            QVERIFY(row >= 0);
            QTableView *grid = f->GRDisplayViewer1->grid();
            QCoreApplication::processEvents();   // the balance sheet laid out after the switch
            grid->scrollTo(grid->model()->index(row, 1));
            const QRect cell = grid->visualRect(grid->model()->index(row, 1));
            // The point lies 4 pixels inside the cell's left edge, on its vertical centre.
            const QPoint at(cell.left() + 4, cell.center().y());   // the account's name, in view however wide the column
            // A double click is a press and release, then the double-click press.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            // The click before the double click gives the press, release and second press of a
            // real double click.
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(f->lb_mxz, Qt::LeftButton);
        }
        // pending() of 0 means the expected two-year box was shown.
        QVERIFY2(m_box->boxes.pending() == 0, "the two-year message was not shown");
        QCOMPARE(f->is_Sheet, QStringLiteral("mxz"));
        QCOMPARE(ledger->records().count(), before);
        QCOMPARE(ledger->records().valueAt(1, QStringLiteral("zy")), firstZy);

        // The form still works: one year again, and the ledger loads.
        f->DTP_brq->setDate(QDate(2008, 1, 1));
        // lb_Cx runs the query again, this time with dates of one year.
        f->lb_Cx->click();
        QCOMPARE(f->lb_jls_mxz->text(), QStringLiteral("记录数：7"));
    }

    void enterInTheQueryFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("queries");
        QTest::newRow("end date runs the query") << "erq" << true;
        QTest::newRow("account only moves on") << "kmdm" << false;
        QTest::newRow("begin date only moves on") << "brq" << false;
    }
    void enterInTheQueryFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, queries);
        auto f = open(QStringLiteral("3026"), QStringLiteral("mxz"), QStringLiteral("100201"));
        f->show();
        // The form is made active so that setFocus can take effect. The wait below holds until it
        // has.
        QApplication::setActiveWindow(f.get());
        // Dates of two years: a query that runs says so.
        f->DTP_brq->setDate(QDate(2008, 3, 1));
        // The dates span two years, so a query that runs shows the two-year message.
        f->DTP_erq->setDate(QDate(2009, 1, 31));
        QWidget *w = field == QLatin1String("erq") ? static_cast<QWidget *>(f->DTP_erq)
            : field == QLatin1String("brq")        ? static_cast<QWidget *>(f->DTP_brq)
                                                   : static_cast<QWidget *>(f->PopEdit_kmdm);
        w->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return w->hasFocus(); }));
        if (queries)
            m_box->boxes.expect(QStringLiteral("起止日期必须是同一年度！"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Enter goes to the form, not to the field. On the end date it runs the query; on the
        // other fields it only moves the focus. In every case the focus leaves the field.
        QApplication::sendEvent(f.get(), &enter);
        QVERIFY(!w->hasFocus());
    }

    void voucherLinkOnlyOnVoucherLines()
    {
        auto f = open(QStringLiteral("3026"), QStringLiteral("mxz"), QStringLiteral("100201"));
        // lb_pz is disabled on the opening line and enabled on a voucher line such as 收回货款.
        f->selectionChanged(0);   // the opening line
        QVERIFY(!f->lb_pz->isEnabled());
        f->selectionChanged(rowOf(f->GridppReport2, QStringLiteral("zy"), QStringLiteral("收回货款")));
        QVERIFY(f->lb_pz->isEnabled());
    }

    void ledgerWithoutAnAccountingLinkCloses()
    {
        // Deleting the user parameters and closing ConnCw leaves no link to the accounting books.
        DMSds->Conn->exec(QStringLiteral("delete from ZOVO_DM_USERPARAM"));
        DMSds->ConnCw->close();
        auto f = open(QStringLiteral("3026"), QStringLiteral("mxz"));
        // The ledger then closes at once with result 2.
        QCOMPARE(f->result(), 2);
        auto g = open(QStringLiteral("3026"), QStringLiteral("kmyeb"));
        // The balance table still opens, without its ledger panel, and totals the taken rows to
        // 150.50.
        QVERIFY(!g->Panel_mxz->isVisibleTo(g.get()));
        QCOMPARE(g->edit_hj->text(), QStringLiteral("150.50"));
    }
};

QTEST_MAIN(TstKmyeb)
#include "tst_kmyeb.moc"
