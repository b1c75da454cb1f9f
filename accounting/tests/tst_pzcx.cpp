// The voucher viewer over an account set: the voucher shown, its lines padded
// to five, totals, and stepping through the opener's list.
#include "accountset.h"
#include "corekit.h"
#include "frmsdspzcx.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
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
    void init()
    {
        resetLoginState();
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        accountset::SetContents contents = accountset::small(2, 2008);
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
