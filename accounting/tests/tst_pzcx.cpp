// The voucher viewer over an account set: the voucher shown, its lines padded
// to five, totals, and stepping through the opener's list.
#include "accountset.h"
#include "corekit.h"
#include "frm_kmyeb.h"
#include "frmsdspzcx.h"
#include "recordset.h"
#include "report.h"
#include "reportviewer.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace core;

class TstPzcx : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> m_box;

    std::unique_ptr<TFrmSdsPzcx> viewer(int id, const QList<int> &list)
    {
        auto v = std::unique_ptr<TFrmSdsPzcx>(newForm<TFrmSdsPzcx>());
        v->ii_ParamId = id;
        v->setVoucherList(list);
        v->FormShow(nullptr);
        return v;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        accountset::SetContents contents = accountset::small(2, 2008);
        // The year's closing entries are made again below, over this test's
        // business too, as an accountant closes the year after all of it.
        contents.vouchers.removeIf([](const accountset::Voucher &v) { return v.date == QDate(2008, 12, 31); });
        // A voucher of seven lines and one of a negative amount.
        accountset::Voucher big;
        big.date = QDate(2008, 4, 2);
        big.number = 1;
        for (int i = 0; i < 6; ++i)
            big.lines << accountset::Line{QStringLiteral("660207"), QStringLiteral("办公用品"), 10, 0};
        big.lines << accountset::Line{QStringLiteral("100201"), QStringLiteral("办公用品"), 0, 60};
        contents.vouchers << big;
        accountset::Voucher red;
        red.date = QDate(2008, 4, 3);
        red.number = 2;
        red.lines = {accountset::Line{QStringLiteral("6001"), QStringLiteral("冲销"), 0, -100},
                     accountset::Line{QStringLiteral("1122"), QStringLiteral("冲销"), -100, 0}};
        contents.vouchers << red;
        accountset::closeYear(contents, 2008);
        const QString folder = m_box->root() + QStringLiteral("/books");
        accountset::write(folder, contents);
        DMSds->ConnCw->setConnectionText(Get_ConnStr(folder, contents.database) + QStringLiteral(";Mode=Read"));
        DMSds->ConnCw->open();
    }
    void cleanup()
    {
        DMSds->ConnCw->close();
        const QString problems = m_box->boxes.problems();
        m_box.reset();
        resetLoginState();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void showsTheVoucher_data()
    {
        QTest::addColumn<int>("pzid");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("debit");
        QTest::newRow("two lines padded to five") << 2 << 2 << 5 << "￥600.00";
        QTest::newRow("seven lines") << 6 << 6 << 7 << "￥60.00";
        QTest::newRow("negative amounts without sign") << 7 << 7 << 5 << "￥100.00";
        QTest::newRow("unknown id shows the first voucher") << 99 << 1 << 5 << "￥1,000.00";
    }
    void showsTheVoucher()
    {
        QFETCH(int, pzid);
        QFETCH(int, shown);
        QFETCH(int, rows);
        QFETCH(QString, debit);
        auto v = viewer(pzid, {pzid});
        QCOMPARE(v->shownVoucher(), shown);
        QCOMPARE(v->dg->rowCount(), rows);
        QCOMPARE(v->lb_jfhj->text(), debit);
        QVERIFY(v->lb_signatures->text().contains(QStringLiteral("制单：张会计")));
        if (pzid == 7) {
            QCOMPARE(v->dg->item(1, 2)->text(), QStringLiteral("100.00"));
            QCOMPARE(v->dg->item(1, 2)->foreground().color(), QColor(255, 0, 0));
        }
    }

    // Opened from the ledger of the revenue account on the reversing voucher
    // (冲销: revenue credited -100, receivable debited -100), the voucher's
    // totals are negative like its lines and drawn the same way: red, no sign.
    void negativeTotalsDrawnRedFromTheLedger()
    {
        GISsnd = 2008;
        auto ledger = std::unique_ptr<TFrm_Kmyeb>(newForm<TFrm_Kmyeb>());
        ledger->is_ParamStr = QStringLiteral("3026");
        ledger->is_Sheet = QStringLiteral("mxz");
        ledger->ib_Cwqs = true;
        ledger->is_SelKmdm = QStringLiteral("6001");
        ledger->FormShow(nullptr);
        int row = -1;
        const auto &rs = ledger->GridppReport2->records();
        for (int i = 0; i < rs.count(); ++i)
            if (rs.valueAt(i, QStringLiteral("zy")).toString() == QStringLiteral("冲销"))
                row = i;
        QVERIFY(row >= 0);
        ledger->GRDisplayViewer2->setSelectedRow(row);
        QVERIFY(ledger->lb_pz->isEnabled());
        int shown = 0;
        QString debit, credit;
        QColor debitColour, creditColour, lineColour;
        QTimer::singleShot(0, ledger.get(), [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *v = qobject_cast<TFrmSdsPzcx *>(modal)) {
                shown = v->shownVoucher();
                debit = v->lb_jfhj->text();
                credit = v->lb_dfhj->text();
                debitColour = v->lb_jfhj->palette().color(QPalette::WindowText);
                creditColour = v->lb_dfhj->palette().color(QPalette::WindowText);
                lineColour = v->dg->item(1, 2)->foreground().color();
                for (QPushButton *b : v->findChildren<QPushButton *>())
                    if (b->text() == QStringLiteral("关闭"))
                        b->click();
            }
            if (QApplication::activeModalWidget() == modal && modal)
                modal->close();
        });
        ledger->lb_pz->click();
        QCOMPARE(shown, 7);
        // Debit total: -100 (receivable); credit total: -100 (revenue).
        QCOMPARE(debit, QStringLiteral("￥100.00"));
        QCOMPARE(credit, QStringLiteral("￥100.00"));
        QCOMPARE(lineColour, QColor(255, 0, 0));
        QCOMPARE(debitColour, QColor(255, 0, 0));
        QCOMPARE(creditColour, QColor(255, 0, 0));
    }

    void positiveTotalsStayBlack()
    {
        auto v = viewer(2, {2});
        QCOMPARE(v->lb_jfhj->text(), QStringLiteral("￥600.00"));
        QCOMPARE(v->lb_jfhj->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    }

    void stepsThroughTheList()
    {
        auto v = viewer(3, {1, 3, 3, 5});
        QCOMPARE(v->listPosition(), 1);
        QVERIFY(v->btn_first->isEnabled() && v->btn_prior->isEnabled() && v->btn_next->isEnabled());
        v->step(3);
        QCOMPARE(v->shownVoucher(), 3);   // listed once per entry
        v->step(4);
        QCOMPARE(v->shownVoucher(), 5);
        QVERIFY(!v->btn_next->isEnabled() && !v->btn_last->isEnabled());
        v->step(1);
        QCOMPARE(v->shownVoucher(), 1);
        QVERIFY(!v->btn_first->isEnabled() && !v->btn_prior->isEnabled());
        auto one = viewer(2, {2});
        for (QPushButton *b : {one->btn_first, one->btn_prior, one->btn_next, one->btn_last})
            QVERIFY(!b->isEnabled());
    }
};

QTEST_MAIN(TstPzcx)
#include "tst_pzcx.moc"
