// A firm records its other adjustments (every category) and its loans from
// lenders that are not financial institutions through the entry dialogs; the
// settlement calculation carries them into 附表三 and the main table.
//
// Worked by hand (nothing else entered, so every other line is 0):
//   396  book 80, tax 100        -> increase 20
//   396  book 500, tax 300       -> decrease 200
//   397  book 1000, tax 600      -> increase 400
//   398  book 250.50, tax 300    -> decrease 49.50
//   399  increase 12.34, decrease 5 as typed
//   loan A, unrelated: 1,000,000.00 x 0.0531 x 180/360 = 26,550.00 at the bank
//          rate, 30,000.00 booked -> 3,450.00 over
//   loan B, related: 600,000.00 of 1,000,000.00 qualifies:
//          600,000.00 x 0.0531 x 180/360 = 15,930.00, 15,000.00 booked -> none over
//   附表三 19 (收入类其他): book 580, tax 400, increase 20, decrease 200
//   附表三 29 (利息支出) increase 3,450.00
//   附表三 40 (扣除类其他): book 1,000, tax 600, increase 400
//   附表三 50 (资产类其他): book 250.50, tax 300, decrease 49.50
//   附表三 54 (其他): increase 12.34, decrease 5
//   附表三 1 = 20 / 200; 20 = 3,450 + 400 = 3,850 / 0; 41 = 0 / 49.50
//   附表三 55 = 20 + 3,850 + 12.34 = 3,882.34 / 200 + 49.50 + 5 = 254.50
//   main 14 = 3,882.34, main 15 = 254.50

#include "lxzcforms.h"
#include "qttzdialog.h"
#include "settlecalc.h"
#include "wbopen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace core;
using namespace wbtest;

class TestAdjustFlow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Login> login;

    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        e->del();
        e->insert(text);
    }
    static void choose(QComboBox *box, int id) { box->setCurrentIndex(box->findData(id)); }

    void other(TFrmZovoQttz *d, const QString &name, int category, const QString &a, const QString &b)
    {
        type(d->DBTtzxmmc, name);
        choose(d->DBTSslb, category);
        if (category == 399) {
            type(d->DBTTzje, a);
            type(d->DBTTjje, b);
        } else {
            type(d->DBTZzje, a);
            type(d->DBTSsje, b);
        }
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        d->LSaveClick();
    }
    void loan(TFrmSdsFjrjgLxzcLr *d, const QString &name, bool related, const QString &principal, const QString &qualifying,
              const QString &booked)
    {
        type(d->DBJgmc, name);
        choose(d->DBGlqy, related ? 1 : 0);
        type(d->DBJkbj, principal);
        if (related)
            type(d->DBSsjkbj, qualifying);
        type(d->DBJkts, QStringLiteral("180"));
        type(d->DBYhnll, QStringLiteral("0.0531"));
        type(d->DBNll, booked);
        login->sb->boxes.expect(QStringLiteral("保存成功！"));
        d->LSaveClick();
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { login = std::make_unique<Login>(); }
    void cleanup() { login.reset(); }

    void otherAdjustmentsAndInterestReachTheReturn()
    {
        auto *d = newForm<TFrmZovoQttz>();
        d->show();
        d->CbAutoAdd->setChecked(true);
        other(d, QStringLiteral("未入账收入"), 396, QStringLiteral("80"), QStringLiteral("100"));
        other(d, QStringLiteral("预收已计税"), 396, QStringLiteral("500"), QStringLiteral("300"));
        other(d, QStringLiteral("无凭证费用"), 397, QStringLiteral("1000"), QStringLiteral("600"));
        other(d, QStringLiteral("计税基础差异"), 398, QStringLiteral("250.50"), QStringLiteral("300"));
        other(d, QStringLiteral("其他调整"), 399, QStringLiteral("12.34"), QStringLiteral("5"));
        freeForm(d);
        auto *l = newForm<TFrmSdsFjrjgLxzcLr>();
        l->show();
        l->CbAutoAdd->setChecked(true);
        loan(l, QStringLiteral("甲公司"), false, QStringLiteral("1000000"), QString(), QStringLiteral("30000"));
        loan(l, QStringLiteral("乙关联公司"), true, QStringLiteral("1000000"), QStringLiteral("600000"), QStringLiteral("15000"));
        freeForm(l);
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 0);
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));

        struct Expect {
            int indicator;
            const char *column;
            double amount;
        };
        const Expect expected[] = {
            {3019, "zzje", 580}, {3019, "ssje", 400}, {3019, "tzje", 20}, {3019, "tjje", 200},
            {3029, "tzje", 3450}, {3040, "zzje", 1000}, {3040, "ssje", 600}, {3040, "tzje", 400}, {3040, "tjje", 0},
            {3050, "zzje", 250.5}, {3050, "ssje", 300}, {3050, "tzje", 0}, {3050, "tjje", 49.5},
            {3054, "tzje", 12.34}, {3054, "tjje", 5}, {3001, "tzje", 20}, {3001, "tjje", 200},
            {3020, "tzje", 3850}, {3020, "tjje", 0}, {3041, "tzje", 0}, {3041, "tjje", 49.5},
            {3055, "tzje", 3882.34}, {3055, "tjje", 254.5}, {2014, "zzje", 3882.34}, {2015, "zzje", 254.5},
        };
        for (const Expect &e : expected)
            QVERIFY2(qRound64(value(e.indicator, QString::fromLatin1(e.column)) * 100) == qRound64(e.amount * 100),
                     qPrintable(QStringLiteral("%1.%2: %3").arg(e.indicator).arg(QString::fromLatin1(e.column))
                                    .arg(value(e.indicator, QString::fromLatin1(e.column)))));
        TESTKIT_VERIFY_BOXES(*login->sb);
    }
};

QTEST_MAIN(TestAdjustFlow)
#include "tst_adjustflow.moc"
