// The fetch panel over an imported account set: the rows of an item, ticks
// and totals, and the take-over that writes the ticks back in one
// transaction before the host hears the total.
#include "bookfixture.h"
#include "bookimport.h"
#include "corekit.h"
#include "frm_cwqs.h"
#include "frm_kmyeb.h"
#include "recordset.h"
#include "report.h"
#include "testkit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace core;

// Stands in for the workbench: records what the panel hands over.
class Host : public TFrm_Sds_Base {
public:
    // The object name is the one panel() puts in is_ParamStr.
    Host() { setObjectName(QStringLiteral("FrmZovoMain")); }
    // Each hand-over appends its value. An empty list means nothing was handed over, and a list of
    // one means exactly one hand-over.
    void proc_Get_cwqs(double value) override { received << value; }
    QList<double> received;
};

class TstCwqs : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> m_box;
    std::unique_ptr<Host> m_host;

    // Lists the rows of an item for firm 7 in 2008 with zqd = 2, as "kmdm:qsxm" in code order.
    // These are the rows the tests treat as taken.
    static QStringList taken(const QString &item)
    {
        QStringList out;
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select kmdm, qsxm from ZOVO_YH_CWQSMX where nsrid=7 and ssnd=2008 "
                                                       "and ItemCode=? and zqd=2 order by kmdm"),
                                        {item});
        while (q.next())
            out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return out;
    }
    // The caller owns the returned panel. The host name, item name and column caption are set
    // before proc_Refresh_cwqs loads the item's rows.
    std::unique_ptr<TFrm_Cwqs> panel(const QString &item)
    {
        auto p = std::unique_ptr<TFrm_Cwqs>(newForm<TFrm_Cwqs>());
        p->is_ParamStr = QStringLiteral("FrmZovoMain");
        p->is_ItemName = QStringLiteral("业务招待费支出");
        p->is_ColCaption = QStringLiteral("账载金额");
        p->proc_Refresh_cwqs(item);
        return p;
    }
    // Returns the index of the first grid row with the given account code, or -1 when no row has
    // it.
    static int rowOf(TFrm_Cwqs &p, const QString &kmdm)
    {
        auto &rs = p.GridppReport1->records();
        for (int i = 0; i < rs.count(); ++i)
            if (rs.valueAt(i, QStringLiteral("kmdm")).toString() == kmdm)
                return i;
        return -1;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        // Every test starts from a freshly imported small account set.
        m_box = bookfixture::importedSmallSet();
        m_host = std::make_unique<Host>();
    }
    void cleanup()
    {
        // The host goes first. The problems are read before they are verified, so a failed check
        // still leaves nothing behind.
        m_host.reset();
        const QString problems = bookfixture::finish(m_box);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void rowsOfAnItem_data()
    {
        // Each row holds an item code, the total text edit_hj should show, and whether the
        // year's-amount option comes up chosen rather than the debit option.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("net");
        // Profit-and-loss items take the year's amount (本年净额, the
        // turnover in the account's own direction less the closing entries):
        // its option comes up chosen. Revenue 6001: 1,000.00 + 2,000.00
        // credited = 3,000.00; entertainment 660205: 150.50 debited.
        QTest::newRow("revenue") << "4104" << "3,000.00" << true;
        QTest::newRow("entertainment") << "3026" << "150.50" << true;
        // With no item, or an item without rows, the total is empty and the debit option is
        // chosen.
        QTest::newRow("no item") << "" << "" << false;
        QTest::newRow("item without rows") << "9999" << "" << false;
    }
    void rowsOfAnItem()
    {
        QFETCH(QString, item);
        QFETCH(QString, total);
        QFETCH(bool, net);
        auto p = panel(item);
        QCOMPARE(p->edit_hj->text(), total);
        QCOMPARE(p->rb_bnje->isChecked(), net);
        QCOMPARE(p->rb_jffse->isChecked(), !net);
        auto &rs = p->GridppReport1->records();
        // Even with nothing to show, the grid holds at least one row.
        QVERIFY(rs.count() >= 1);
        // Only empty-total cases have a placeholder at row 0 to click on.
        if (total.isEmpty()) {
            // Placeholder rows carry no tick box, and a click leaves them without one.
            p->toggleTick(QStringLiteral("CheckBox"), 0);
            QCOMPARE(rs.valueAt(0, QStringLiteral("Checked")).toInt(), 0);
        }
    }

    // The balance table and the ledger opened from the panel each have a
    // "关闭" that closes them as the window's close box does: nothing is
    // taken over and the host hears nothing.
    void balanceTableAndLedgerHaveAClose_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("title");
        QTest::newRow("科目余额表") << "lb_kmyeb" << "财务数据 - 科目余额表";
        QTest::newRow("明细账") << "lb_mxz" << "财务数据 - 明细账";
    }
    void balanceTableAndLedgerHaveAClose()
    {
        QFETCH(QString, link);
        QFETCH(QString, title);
        auto p = panel(QStringLiteral("3026"));
        const QStringList before = taken(QStringLiteral("3026"));
        QString shownTitle, closeText;
        bool closedByIt = false;
        // The table or ledger runs modally when its link is clicked. This timer fires inside that
        // loop, records the title and the close button's text, and closes the form through the
        // button or, failing that, done(0).
        QTimer::singleShot(0, p.get(), [&] {
            auto *f = qobject_cast<TFrm_Kmyeb *>(QApplication::activeModalWidget());
            if (!f)
                return;
            shownTitle = f->windowTitle();
            for (QPushButton *b : f->findChildren<QPushButton *>())
                if (b->isVisible() && b->text().startsWith(QStringLiteral("关闭"))) {
                    closeText = b->text();
                    b->click();
                    closedByIt = !f->isVisible();
                    break;
                }
            if (f->isVisible())
                f->done(0);
        });
        (link == QLatin1String("lb_kmyeb") ? p->lb_kmyeb : p->lb_mxz)->click();
        // The panel's link is chosen by the data row's link name.
        QCOMPARE(shownTitle, title);
        QCOMPARE(closeText, QStringLiteral("关闭"));
        QVERIFY(closedByIt);
        // Closing must neither rewrite the taken rows nor hand anything to the host.
        QCOMPARE(taken(QStringLiteral("3026")), before);
        QVERIFY(m_host->received.isEmpty());
    }

    // Embedded as the workbench embeds it, the panel's own "关闭" closes it.
    void panelHasAClose()
    {
        // The workbench lives on the stack and owns the panel through setParent, so the panel is
        // deleted with it at the end of the test.
        QWidget workbench;
        auto *area = new QVBoxLayout(&workbench);
        auto *p = newForm<TFrm_Cwqs>();
        // Qt::Widget makes the panel a child inside the workbench rather than its own window. Its
        // close then hides only the panel.
        p->setParent(&workbench, Qt::Widget);
        area->addWidget(p);
        workbench.resize(800, 200);
        workbench.show();
        p->is_ParamStr = QStringLiteral("FrmZovoMain");
        // Only the host name is set before the refresh here, unlike in panel().
        p->proc_Refresh_cwqs(QStringLiteral("3026"));
        QVERIFY(p->isVisible());
        QPushButton *close = nullptr;
        // This looks for a visible button whose text is exactly "关闭". If several match, the last
        // one found is used.
        for (QPushButton *b : p->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == QStringLiteral("关闭"))
                close = b;
        QVERIFY(close);
        close->click();
        QVERIFY(!p->isVisible());
        QVERIFY(workbench.isVisible());
        QVERIFY(m_host->received.isEmpty());
    }

    void takeOverHandsTheTotalAfterTheWrite()
    {
        auto p = panel(QStringLiteral("3026"));
        // 660205 (150.50) comes up ticked. Ticking 660201 adds 300.00, giving 450.50.
        p->toggleTick(QStringLiteral("CheckBox"), rowOf(*p, QStringLiteral("660201")));
        QCOMPARE(p->edit_hj->text(), QStringLiteral("450.50"));
        // The confirmation is answered with 1, with which the take-over goes ahead, unlike the 2
        // given in the cancelled case below.
        m_box->boxes.expect(QStringLiteral("确定把所选数据合计值：450.50, 计入到当前指标项吗？"), 1);
        p->Image_jrClick();
        // The host receives the total as a number, once.
        QCOMPARE(m_host->received, QList<double>{450.5});
        // 660201 300.00 + 660205 150.50 = 450.50, taken as the year's amounts (5).
        QCOMPARE(taken(QStringLiteral("3026")), (QStringList{QStringLiteral("660201:5"), QStringLiteral("660205:5")}));
    }

    // The closing balance is chosen in the balance table; the panel has no
    // option for it, so it comes up with none chosen, totals the closing
    // balances and takes them over with that amount code (4).
    void closingBalanceTakenInTheBalanceTableStaysTheClosingBalance()
    {
        // The balance table is opened directly for item 3026 in fetch mode, before any panel.
        auto f = std::unique_ptr<TFrm_Kmyeb>(newForm<TFrm_Kmyeb>());
        f->is_ParamStr = QStringLiteral("3026");
        f->is_Sheet = QStringLiteral("kmyeb");
        f->ib_Cwqs = true;
        f->FormShow(nullptr);
        auto &lines = f->GridppReport1->records();
        const auto lineOf = [&](const QString &kmdm) {
            for (int i = 0; i < lines.count(); ++i)
                if (lines.valueAt(i, QStringLiteral("kmdm")).toString() == kmdm)
                    return i;
            return -1;
        };
        // 660205 comes up ticked, so this toggle unticks it. The next toggle ticks 1122, leaving
        // that account's balance alone in the total.
        f->toggleTick(QStringLiteral("CheckBox"), lineOf(QStringLiteral("660205")));
        f->toggleTick(QStringLiteral("CheckBox"), lineOf(QStringLiteral("1122")));
        // rb_ye switches the total to closing balances.
        f->rb_ye->click();
        // 应收账款 1122 opens at 200,000.00 debit; + 1,000.00 - 600.00
        // + 2,000.00 = 202,400.00 at the year's end.
        QCOMPARE(f->edit_hj->text(), QStringLiteral("202,400.00"));
        m_box->boxes.expect(QStringLiteral("确定把所选会计科目“期末余额”合计值：202,400.00, 计入到当前指标项吗？"), 1);
        f->takeOverKmyebClick();
        // An accepted take-over leaves the form's result at 1.
        QCOMPARE(f->result(), 1);
        // The table is destroyed before the panel reads the rows it wrote.
        f.reset();

        auto p = panel(QStringLiteral("3026"));
        // The taken rows carry amount code 4, which none of the panel's four options stands for,
        // so none is checked.
        for (QRadioButton *b : {p->rb_qcye, p->rb_jffse, p->rb_dffse, p->rb_bnje})
            QVERIFY(!b->isChecked());
        QCOMPARE(p->edit_hj->text(), QStringLiteral("202,400.00"));
        m_box->boxes.expect(QStringLiteral("确定把所选数据合计值：202,400.00, 计入到当前指标项吗？"), 1);
        p->Image_jrClick();
        QCOMPARE(m_host->received, QList<double>{202400.0});
        // After the take-over, 1122 with code 4 is the only taken row. The unticked 660205 is no
        // longer among them.
        QCOMPARE(taken(QStringLiteral("3026")), QStringList{QStringLiteral("1122:4")});
    }

    void cancelledOrFailedTakeOverChangesNothing_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("cancelled") << false;
        QTest::newRow("write fails") << true;
    }
    void cancelledOrFailedTakeOverChangesNothing()
    {
        // In the failing case, a refusal is installed on the update that marks 660201 as taken
        // (zqd = 2), with the message 磁盘已满. The confirmation is accepted, and then the
        // save-failure box is expected. In the cancelled case, the confirmation is answered with
        // 2.
        QFETCH(bool, fail);
        const QStringList before = taken(QStringLiteral("3026"));
        auto p = panel(QStringLiteral("3026"));
        p->toggleTick(QStringLiteral("CheckBox"), rowOf(*p, QStringLiteral("660201")));
        if (fail) {
            testkit::refuseWrites(*DMSds->Conn, QStringLiteral("refuse"), QStringLiteral("update of zqd"),
                                  QStringLiteral("ZOVO_YH_CWQSMX"), QStringLiteral("new.kmdm = '660201' and new.zqd = 2"),
                                  QStringLiteral("磁盘已满"));
            m_box->boxes.expect(QStringLiteral("计入到当前指标项吗？"), 1);
            // A server words the refusal itself (its level before the words,
            // the trigger's context after them).
            m_box->boxes.expect(DMSds->Conn->onServer() ? QStringLiteral("保存失败：") : QStringLiteral("保存失败：磁盘已满"));
        } else {
            m_box->boxes.expect(QStringLiteral("计入到当前指标项吗？"), 2);
        }
        p->Image_jrClick();
        if (fail)
            QVERIFY2(m_box->boxes.texts().last().contains(QStringLiteral("磁盘已满")), qPrintable(m_box->boxes.texts().last()));
        QVERIFY(m_host->received.isEmpty());
        // The taken rows are compared with those read before the panel was opened, so a partial
        // write would show here.
        QCOMPARE(taken(QStringLiteral("3026")), before);
    }

    // Marking 660205 with ysf '-' before the panel loads makes its amount count negative. The
    // total is -150.50 with only it ticked, and 300.00 - 150.50 = 149.50 once 660201 is ticked.
    void rowsThatSubtractShowTheirAmountsNegative()
    {
        // A row of the item whose operator is "-" (as a catalogue template
        // may give it): 660205 150.50 taken off 660201 300.00 = 149.50.
        DMSds->Conn->exec(QStringLiteral("update ZOVO_YH_CWQSMX set ysf = '-' where nsrid=7 and ssnd=2008 and ItemCode='3026' "
                                         "and kmdm='660205'"));
        auto p = panel(QStringLiteral("3026"));
        QCOMPARE(p->edit_hj->text(), QStringLiteral("-150.50"));
        p->toggleTick(QStringLiteral("CheckBox"), rowOf(*p, QStringLiteral("660201")));
        QCOMPARE(p->edit_hj->text(), QStringLiteral("149.50"));
        // The grid row itself holds the negative amount, not only the total.
        QCOMPARE(p->GridppReport1->records().valueAt(rowOf(*p, QStringLiteral("660205")), QStringLiteral("bnje")).toDouble(),
                 -150.5);
    }

    void voucherRowsAloneAreShown()
    {
        // A taken voucher row (qsly 凭证, voucher 记-1, 150.50) is added for account 100201. With it,
        // the panel shows that one row only: labelled by voucher word and number, with no debit
        // amount, the credit option chosen and the total 150.50.
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_YH_CWQSMX(id, ItemCode, ssnd, nsrid, kmdm, qsly, qsxm, zqd, ysf, pzz, "
                                         "pzh, je, pzid, pzflxh) values (900, '3026', 2008, 7, '100201', '凭证', 2, 2, '+', '记', 1, 150.5, 3, 2)"));
        auto p = panel(QStringLiteral("3026"));
        auto &rs = p->GridppReport1->records();
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.valueAt(0, QStringLiteral("qslymc")).toString(), QStringLiteral("凭证[记-1]"));
        QCOMPARE(rs.valueAt(0, QStringLiteral("jffse")).toDouble(), 0.0);
        QCOMPARE(p->edit_hj->text(), QStringLiteral("150.50"));
        QVERIFY(p->rb_dffse->isChecked());
    }

    void administratorCommandsNeedTheSetting_data()
    {
        // Only the value "1" shows Memo1. Any other value, or no write at all, keeps the editor
        // hidden.
        QTest::addColumn<QString>("isAdmin");
        QTest::addColumn<bool>("shown");
        QTest::newRow("administrator") << "1" << true;
        QTest::newRow("other value") << "0" << false;
        QTest::newRow("not set") << "" << false;
    }
    void administratorCommandsNeedTheSetting()
    {
        QFETCH(QString, isAdmin);
        QFETCH(bool, shown);
        // The "not set" row writes nothing and leaves the setting as the sandbox has it.
        if (!isAdmin.isEmpty())
            Reg_Write(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\NV"), QStringLiteral("IsAdmin"), isAdmin);
        auto p = panel(QStringLiteral("3026"));
        // The panel is shown so that isVisible reflects whether Button1Click raised Memo1.
        p->show();
        p->Button1Click();
        QCOMPARE(p->Memo1->isVisible(), shown);
        if (!shown)
            p->Button2Click();   // does nothing: no editor comes up
    }

    void linksFollowTheWidth_data()
    {
        // At 768 both links show, at 600 only the ledger link shows, and at 500 neither does. This
        // places the cut-offs in the ranges 601–768 and 501–600.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("balance");
        QTest::addColumn<bool>("ledger");
        QTest::newRow("wide") << 768 << true << true;
        QTest::newRow("between") << 600 << false << true;
        QTest::newRow("narrow") << 500 << false << false;
    }
    void linksFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, balance);
        QFETCH(bool, ledger);
        auto p = panel(QStringLiteral("3026"));
        p->resize(width, 170);
        // The visibility of the links is only meaningful once the panel is shown at its new width.
        p->show();
        QCOMPARE(p->lb_kmyeb->isVisible(), balance);
        QCOMPARE(p->lb_mxz->isVisible(), ledger);
    }
};

QTEST_MAIN(TstCwqs)
#include "tst_cwqs.moc"
