// Workload entry: the months offered after an entry during the year, the
// remaining workload and the limit at save, and a depreciated asset's months
// that can no longer change.

#include "assetfixture.h"
#include "frm_sds_gzllr.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace assetfixture;

namespace {
const int kFirm = 7;
}

class TestAssetWorkload : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

    int workloadAsset(const QString &assetClass, const QString &entry, double done = 100)
    {
        return addAsset(kFirm, QStringLiteral("W"), assetClass, entry, 1, Side{QStringLiteral("4"), 10000, 0, 0, 1000, int(done)},
                        Side{QStringLiteral("1"), 10000, 0, 0, 5, 0});
    }
    TFrm_sds_gzllr *open()
    {
        auto *form = core::newForm<TFrm_sds_gzllr>();
        form->show();
        return form;
    }

private slots:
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
    }

    void monthsOffered_data()
    {
        QTest::addColumn<QString>("assetClass");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("rows");
        QTest::newRow("machine entered in March") << "1" << "2008-03-15" << "2008-04-01" << 9;
        QTest::newRow("herd entered in March") << "2" << "2008-03-15" << "2008-04-01" << 9;
        QTest::newRow("licence entered in March") << "3" << "2008-03-15" << "2008-03-01" << 10;
        QTest::newRow("entered the year before") << "1" << "2007-11-15" << "2008-01-01" << 12;
        QTest::newRow("machine entered in December") << "1" << "2008-12-01" << "" << 0;
    }
    void monthsOffered()
    {
        QFETCH(QString, assetClass);
        QFETCH(QString, entry);
        QFETCH(QString, first);
        QFETCH(int, rows);
        workloadAsset(assetClass, entry);
        auto *form = open();
        QCOMPARE(form->dxDBGrid_gzl->rowCount(), rows);
        if (rows)
            QCOMPARE(form->dxDBGrid_gzl->item(0, 0)->text(), first);
        QVERIFY(form->dxDBGrid_gzl->isColumnHidden(4));   // the tax side is straight line
        core::freeForm(form);
    }

    void limitAtSave_data()
    {
        QTest::addColumn<double>("march");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("stored");
        QTest::newRow("exactly the rest") << 500.0 << "0.00" << "保存成功！" << 12;
        QTest::newRow("a hundredth beyond") << 500.01 << "-0.01" << "会计本期工作量合计数不能大于会计预计总工作量，请重新录入！" << 0;
    }
    void limitAtSave()
    {
        QFETCH(double, march);
        QFETCH(QString, left);
        QFETCH(QString, box);
        QFETCH(int, stored);
        const int zcid = workloadAsset(QStringLiteral("1"), QStringLiteral("2007-01-01"), 100);
        auto *form = open();
        // Total 1000, 100 done: 900 left, shown with two decimals.
        QCOMPARE(form->cxDBTe_gzl->text(), QStringLiteral("1,000.00"));
        QCOMPARE(form->cxTe_sygzl->text(), QStringLiteral("900.00"));
        QCOMPARE(form->cxTe_hj->text(), QStringLiteral("0.00"));
        form->dxDBGrid_gzl->item(0, 2)->setText(QStringLiteral("400"));
        form->dxDBGrid_gzl->item(2, 2)->setText(QString::number(march, 'f', 2));
        QCOMPARE(form->cxTe_sygzl->text(), left);
        // 合计 of the months: 400 + March.
        QCOMPARE(form->cxTe_hj->text(), QString::number(400 + march, 'f', 2));
        sb->boxes.expect(box);
        form->LNext->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_gzl where zcid=?"), {zcid}).toInt(), stored);
        if (stored) {
            QCOMPARE(scalar(QStringLiteral("select gzl from Zovo_zc_gzl where zcid=? and zjrq='2008-03-01'"), {zcid}).toDouble(), march);
            // Saving again changes the stored months instead of adding more.
            form->dxDBGrid_gzl->item(2, 2)->setText(QStringLiteral("10"));
            sb->boxes.expect(QStringLiteral("保存成功！"));
            form->LNext->click();
            QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_gzl where zcid=?"), {zcid}).toInt(), 12);
            QCOMPARE(scalar(QStringLiteral("select gzl from Zovo_zc_gzl where zcid=? and zjrq='2008-03-01'"), {zcid}).toDouble(), 10.0);
        }
        core::freeForm(form);
    }

    // A workload that is not a number stores nothing, not a 0 for that month.
    void typedTextIsRefused_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::newRow("book side, letters") << 2 << "abc";
        QTest::newRow("book side, misplaced thousands separator") << 2 << "12,00";
        QTest::newRow("book side, infinite") << 2 << "inf";
        QTest::newRow("tax side") << 4 << "12元";
    }
    void typedTextIsRefused()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        const int zcid = addAsset(kFirm, QStringLiteral("W"), QStringLiteral("1"), QStringLiteral("2007-01-01"), 1,
                                  Side{QStringLiteral("4"), 10000, 0, 0, 1000, 100},
                                  Side{QStringLiteral("2"), 10000, 0, 0, 1000, 100});
        auto *form = open();
        form->dxDBGrid_gzl->item(0, 2)->setText(QStringLiteral("40"));
        form->dxDBGrid_gzl->item(0, 4)->setText(QStringLiteral("40"));
        form->dxDBGrid_gzl->item(2, column)->setText(typed);
        sb->boxes.expect(QStringLiteral("“2008-03-01的%1工作量”填写的“%2”不是")
                             .arg(column == 2 ? QStringLiteral("会计") : QStringLiteral("税法"), typed));
        form->LNext->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_gzl where zcid=?"), {zcid}).toInt(), 0);
        core::freeForm(form);
    }

    void depreciatedAssetIsLocked()
    {
        const int zcid = workloadAsset(QStringLiteral("1"), QStringLiteral("2007-01-01"));
        addDepreciationMonth(kFirm, zcid, QStringLiteral("2008-01-31"));
        sb->boxes.expect(QStringLiteral("该资产已经折旧，不能录入工作量！请先在“折旧摊销”中点击“取消折旧”，录入工作量后再重新折旧摊销。"));
        auto *form = open();
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(!(form->dxDBGrid_gzl->item(0, 2)->flags() & Qt::ItemIsEditable));
        form->LNext->click();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Zovo_zc_gzl where zcid=?"), {zcid}).toInt(), 0);
        core::freeForm(form);
    }
};

QTEST_MAIN(TestAssetWorkload)
#include "tst_assetworkload.moc"
