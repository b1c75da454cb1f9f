// The disposal dialog: the quantity in whole units, the refusals with their
// messages, the guard at the disposal date, and the record it saves.

#include "assetfixture.h"
#include "assetrecords.h"
#include "frm_sds_zcql.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QLabel>
#include <QtTest>

using namespace assetfixture;

namespace {
const int kFirm = 7;
}

class TestAssetDisposal : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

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

    void dispose_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("laterChange");   // date of a change after which nothing may be disposed of
        QTest::addColumn<QString>("box");
        QTest::addColumn<double>("valueLeft");      // -1: nothing saved
        QTest::newRow("one of five") << "1" << "" << "清理完成！" << 800.0;
        // Whole units leave the register: a fraction is named, not cut to the units below it.
        QTest::newRow("fraction") << "2.7" << "" << "“清理数量”填写的“2.7”不是整数，请填写1至5之间的整数！" << -1.0;
        QTest::newRow("whole with decimals of zero") << "2.00" << "" << "清理完成！" << 600.0;
        QTest::newRow("all five") << "5" << "" << "清理完成！" << 0.0;
        QTest::newRow("none") << "0" << "" << "清理数量不能小于等于0，请重新输入！" << -1.0;
        QTest::newRow("fraction of one") << "0.9" << "" << "“清理数量”填写的“0.9”不是整数，请填写1至5之间的整数！" << -1.0;
        QTest::newRow("more than held") << "6" << "" << "清理数量不能大于原有数量5,请重新输入！" << -1.0;
        QTest::newRow("full-width digit") << QStringLiteral("１") << "" << "清理完成！" << 800.0;
        QTest::newRow("not a number") << "abc" << "" << "“清理数量”填写的“abc”不是数字，请重新输入！" << -1.0;
        QTest::newRow("infinite") << "inf" << "" << "“清理数量”填写的“inf”不是数字，请重新输入！" << -1.0;
        QTest::newRow("changed after the date") << "1" << "2008-09-01" << "该资产在此期间后已经变动，不能进行清理！" << -1.0;
    }
    void dispose()
    {
        QFETCH(QString, typed);
        QFETCH(QString, laterChange);
        QFETCH(QString, box);
        QFETCH(double, valueLeft);
        const Side s{QStringLiteral("1"), 1000, 0, 0, 5, 0};
        const int zcid = addAsset(kFirm, QStringLiteral("Q"), QStringLiteral("1"), QStringLiteral("2008-01-10"), 5, s, s);
        if (!laterChange.isEmpty())
            addRecord(zcid, QStringLiteral("2"), laterChange, 0, QString(), Side{QStringLiteral("1")}, Side{QStringLiteral("1")});
        auto *dialog = core::newForm<TFrm_Sds_zcql>();
        dialog->ii_Zcid = zcid;
        dialog->idb_Sl = 5;
        dialog->show();
        QCOMPARE(dialog->cxTe_sl->text(), QStringLiteral("5"));
        QCOMPARE(dialog->L_zc->text(), QStringLiteral("Q Q名称"));   // the asset it disposes of
        dialog->Date_bdrq->setDate(QDate(2008, 8, 1));
        dialog->cxDBTe_sl->setText(typed);
        emit dialog->cxDBTe_sl->editingFinished();
        sb->boxes.expect(box);
        dialog->LSaveClick();
        TESTKIT_VERIFY_BOXES(*sb);
        const int records = scalar(QStringLiteral("select count(*) from Zovo_zc_bdxx where zcid=? and Bdfsdm='3'"), {zcid}).toInt();
        QCOMPARE(records, valueLeft < 0 ? 0 : 1);
        if (valueLeft >= 0) {
            QCOMPARE(assets::currentState(core::DMSds->Conn, zcid)->yz, valueLeft);
            QCOMPARE(scalar(QStringLiteral("select bdrq from Zovo_zc_bdxx where zcid=? and Bdfsdm='3'"), {zcid}).toString(),
                     QStringLiteral("2008-08-01"));
        }
        core::freeForm(dialog);
    }
};

QTEST_MAIN(TestAssetDisposal)
#include "tst_assetdisposal.moc"
