// Schedule 6: the figures a line works out, the dialog's checks and its save
// with the sum row and the line limits, the list with its filler rows, and
// the delete.

#include "corekit.h"
#include "frm_sds_fb6.h"
#include "frm_sds_fb6add.h"
#include "schedule6.h"
#include "schedulefixture.h"
#include "testkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace core;
using namespace schedulefixture;

namespace {

// Inserts a line for firm 1 in 2008 with income (je2) 100 and the given limit (je11); kind 263 is
// direct, 264 indirect.
void addLine(int id, int kind, int country, double je11)
{
    DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, dmfs, gj_dm, DmFsMc, je2, je11, jllx) "
                                     "values (2008, 1, ?, ?, ?, 'x', 100, ?, 0)"),
                      {id, kind, country, je11});
}

} // namespace

class TestForeignCredit : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    // The dialog's mark answers "0", with which the tests expect saves to go through.
    TFrm_Sds_FB6Add *dialog(const QString &mode = QStringLiteral("ADD"), int method = 1, int id = 0)
    {
        auto *d = newForm<TFrm_Sds_FB6Add>();
        d->mode = mode;
        d->method = method;
        d->lineId = id;
        d->markAdjustments = [](int, int) { return QStringLiteral("0"); };
        d->show();
        return d;
    }

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox();
    }
    void cleanupTestCase()
    {
        closeSandbox(sb);
    }
    void init()
    {
        login();
        // Each test starts with no lines and a single firm, 1, whose JWDKFF is 266, so the list
        // works under method 1; message expectations are cleared.
        DMSds->Conn->exec(QStringLiteral("delete from ZOVO_2008FB6"));
        DMSds->Conn->exec(QStringLiteral("delete from ZOVO_DJ_NSRXX"));
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRMC, JWDKFF) values (1, '甲公司', 266)"));
        sb->boxes.clear();
    }

    // Each row gives the typed figures by number and the figures CalGs must give.
    void lineFigures_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<QVariantMap>("expected");
        // 1,000 − 200 − 900 is below 0, so je5 is 0 and je6 is capped to 0.
        QTest::newRow("exempt income above the income") << 1 << true
            << QVariantMap{{"2", 1000}, {"3", 200}, {"4", 900}, {"6", 50}, {"8", 25}} << QVariantMap{{"5", 0}, {"6", 0}, {"7", 0}};
        // 24.6 % counts as 25 %: 1,000 × 25 % = 250.
        QTest::newRow("rate in whole percent") << 1 << true << QVariantMap{{"2", 1000}, {"8", 24.6}}
                                               << QVariantMap{{"7", 1000}, {"9", 250}};
        // The limit of 250 exceeds the tax of 100; the 150 left absorbs 150 of the 200 brought
        // forward, and 50 stays.
        QTest::newRow("limit above the foreign tax") << 1 << true
            << QVariantMap{{"2", 1000}, {"8", 25}, {"10", 100}, {"17", 200}}
            << QVariantMap{{"11", 250}, {"12", 100}, {"13", 150}, {"14", 150}, {"15", 50}};
        // A tax of 300 exceeds the limit of 250: the 50 over it plus the 40 brought forward stay,
        // 90.
        QTest::newRow("foreign tax above the limit") << 1 << true
            << QVariantMap{{"2", 1000}, {"8", 25}, {"10", 300}, {"17", 40}}
            << QVariantMap{{"12", 250}, {"13", 0}, {"14", 0}, {"15", 90}};
        // 1,000 × 16.5 % = 165.
        QTest::newRow("fixed rate") << 2 << true << QVariantMap{{"2", 1000}, {"8", 25}} << QVariantMap{{"16", 165}};
    }
    // Only the typed figures are filled in; the line is worked out and each expected figure
    // compared.
    void lineFigures()
    {
        QFETCH(int, method);
        QFETCH(bool, direct);
        QFETCH(QVariantMap, typed);
        QFETCH(QVariantMap, expected);
        schedules::Fb6Line line;
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            line.je[it.key().toInt()] = it.value().toDouble();
        schedules::CalGs(line, method, direct);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(line.je[it.key().toInt()], it.value().toDouble());
    }

    // 265 means no foreign method is chosen; a null value removes the firm record altogether.
    void addNeedsAMethod_data()
    {
        QTest::addColumn<QVariant>("jwdkff");
        QTest::newRow("not chosen") << QVariant(265);
        QTest::newRow("no firm record") << QVariant();
    }
    // In both cases adding names the missing method and never runs the dialog, so runChild is
    // never called.
    void addNeedsAMethod()
    {
        QFETCH(QVariant, jwdkff);
        if (jwdkff.isNull())
            DMSds->Conn->exec(QStringLiteral("delete from ZOVO_DJ_NSRXX"));
        else
            DMSds->Conn->exec(QStringLiteral("update ZOVO_DJ_NSRXX set JWDKFF = ?"), {jwdkff});
        auto *form = newForm<TFrm_Sds_FB6>();
        int runs = 0;
        form->runChild = [&runs](QDialog *) { return ++runs; };
        form->show();
        sb->boxes.expect(QStringLiteral("请在企业信息中设置境外抵扣方法!"));
        form->L_AddClick();
        QCOMPARE(runs, 0);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // JWDKFF 267 is neither 265 nor 266, so the list takes method 2, hiding je10 and showing je16.
    // One line fills nine rows with fillers, and the sum row makes ten.
    void theListShowsNineRowsAndTheSum()
    {
        addLine(5, 263, 901, 10);
        DMSds->Conn->exec(QStringLiteral("update ZOVO_DJ_NSRXX set JWDKFF = 267"));
        auto *form = newForm<TFrm_Sds_FB6>();
        form->show();
        QCOMPARE(form->DBGrid_FB6->rowCount(), 10);
        QCOMPARE(form->DBGrid_FB6->item(0, 1)->text(), QStringLiteral("中国香港"));
        QCOMPARE(form->DBGrid_FB6->item(9, 0)->text(), QStringLiteral("合计"));
        QCOMPARE(form->method(), 2);
        QVERIFY(form->DBGrid_FB6->isColumnHidden(11));    // je10
        QVERIFY(!form->DBGrid_FB6->isColumnHidden(17));   // je16
        freeForm(form);
    }

    void aDirectLineIsSavedWithTheSumRow()
    {
        addLine(5, 263, 902, 10);
        auto *d = dialog();
        QVERIFY(choose(d->cxDBLCB_gj, 901));
        type(d->je[2], QStringLiteral("1000"));
        type(d->je[10], QStringLiteral("100"));
        type(d->je[17], QStringLiteral("200"));
        QCOMPARE(d->je[11]->text(), QStringLiteral("250"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select id, dmfs, DmFsMc, je9, je13, je14, je15 from ZOVO_2008FB6 where gj_dm = 901"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 6);
        QCOMPARE(q.value(1).toInt(), 263);
        QCOMPARE(q.value(2).toString(), QStringLiteral("直接抵免"));
        QCOMPARE(q.value(3).toDouble(), 250.0);
        QCOMPARE(q.value(4).toDouble(), 150.0);
        QCOMPARE(q.value(5).toDouble(), 150.0);
        QCOMPARE(q.value(6).toDouble(), 50.0);
        // The sum row adds both lines' limits: 10 + 250 = 260.
        QCOMPARE(value(QStringLiteral("select je11 from ZOVO_2008FB6 where jllx = 1")).toDouble(), 260.0);
        QCOMPARE(value(QStringLiteral("select DmFsMc from ZOVO_2008FB6 where jllx = 1")).toString(), QStringLiteral("合计"));
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // After a line is added the dialog never stays on it as "增加": unticked
    // "保存后自动增加" closes it, ticked starts a new line; two countries give
    // two lines, the first kept as saved.
    void anAddedLineIsNeverOverwritten_data()
    {
        QTest::addColumn<bool>("autoAdd");
        QTest::newRow("closes after the save") << false;
        QTest::newRow("starts the next line") << true;
    }
    void anAddedLineIsNeverOverwritten()
    {
        QFETCH(bool, autoAdd);
        // Unticked, the save accepts the dialog and a fresh one is opened; ticked, the same dialog
        // is cleared for the next line.
        auto *d = dialog();
        d->cbAutoAdd->setChecked(autoAdd);
        QVERIFY(choose(d->cxDBLCB_gj, 901));
        type(d->je[2], QStringLiteral("1000"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        if (!autoAdd) {
            QVERIFY(!d->isVisible());
            QCOMPARE(d->result(), int(QDialog::Accepted));
            freeForm(d);
            d = dialog();
        } else {
            QVERIFY(d->isVisible());
            QCOMPARE(d->je[2]->text(), QString());
        }
        // The second country must become a second line, leaving country 901 at 1,000.
        QVERIFY(choose(d->cxDBLCB_gj, 902));
        type(d->je[2], QStringLiteral("500"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB6 where jllx = 0")).toInt(), 2);
        QCOMPARE(value(QStringLiteral("select je2 from ZOVO_2008FB6 where jllx = 0 and gj_dm = 901")).toDouble(), 1000.0);
        QCOMPARE(value(QStringLiteral("select je2 from ZOVO_2008FB6 where jllx = 0 and gj_dm = 902")).toDouble(), 500.0);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // 100 is typed into je3 before the indirect kind is chosen; the choice disables je3 and resets
    // it to "0".
    void anIndirectLineHasNoReliefs()
    {
        auto *d = dialog();
        type(d->je[3], QStringLiteral("100"));
        QVERIFY(choose(d->cxDBLCB_dmfs, 264));
        QVERIFY(!d->direct());
        QVERIFY(!d->je[3]->isEnabled());
        QCOMPARE(d->je[3]->text(), QStringLiteral("0"));
        freeForm(d);
    }

    void savesThatAreRefused_data()
    {
        QTest::addColumn<int>("existingDirect");
        QTest::addColumn<int>("country");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message");
        QTest::newRow("rate 0") << 0 << 901 << "0" << "税率必须介于0-100之间！";
        QTest::newRow("rate 120") << 0 << 901 << "120" << "税率必须介于0-100之间！";
        QTest::newRow("no country") << 0 << 0 << "25" << "请选择国家地区！";
        // The stored line for country 910 makes choosing 910 again a duplicate; only the opening
        // quote of the message is given.
        QTest::newRow("country chosen twice") << 1 << 910 << "25" << "“";
        // Ten stored direct lines plus this one make eleven, one over the limit.
        QTest::newRow("eleventh direct line") << 10 << 901 << "25" << "保存失败，直接抵免或间接抵免记录数大于10！";
    }
    void savesThatAreRefused()
    {
        QFETCH(int, existingDirect);
        QFETCH(int, country);
        QFETCH(QString, rate);
        QFETCH(QString, message);
        // existingDirect direct lines are stored first, for countries 910 onward; country 0 means
        // none is chosen.
        for (int i = 0; i < existingDirect; ++i)
            addLine(100 + i, 263, 910 + i, 1);
        auto *d = dialog();
        if (country)
            QVERIFY(choose(d->cxDBLCB_gj, country));
        type(d->je[2], QStringLiteral("1000"));
        // A rate out of its range is named when its field is left, and again by the save.
        const bool rateRefused = message == QStringLiteral("税率必须介于0-100之间！");
        // An out-of-range rate is expected twice: on leaving je8 and again at the save.
        if (rateRefused)
            sb->boxes.expect(message);
        type(d->je[8], rate);
        if (rateRefused)
            QCOMPARE(d->je[8]->text(), rate);   // stays to be put right
        sb->boxes.expect(message);
        QVERIFY(!d->save());
        // Nothing is kept: the count stays at the lines stored before.
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB6")).toInt(), existingDirect);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Nine direct lines plus the new one make ten, besides ten indirect ones. Neither kind exceeds
    // ten, so all twenty stand.
    void tenDirectAndTenIndirectLinesSave()
    {
        for (int i = 0; i < 9; ++i)
            addLine(100 + i, 263, 910 + i, 1);
        for (int i = 0; i < 10; ++i)
            addLine(200 + i, 264, 910 + i, 1);
        auto *d = dialog();
        QVERIFY(choose(d->cxDBLCB_gj, 901));
        type(d->je[2], QStringLiteral("10"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB6 where jllx = 0")).toInt(), 20);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Every figure on the line is worked out from what the line stores.
    // Income 1,000.00 at 25 %: tax 250.00 (1,000.00 x 25 %). A rate of 150
    // is named with its range when left, stays in its field, and leaves the
    // tax as it was; put right to 20 the tax is 200.00. Amounts are stored
    // to cents and shown so once left: 1,000.005 is 1,000.01, its tax at
    // 20 % 200.00 (1,000.01 x 20 % = 200.002).
    void aRefusedRateWorksNothingOut()
    {
        auto *d = dialog();
        QVERIFY(choose(d->cxDBLCB_gj, 901));
        type(d->je[2], QStringLiteral("1000"));
        QCOMPARE(d->je[9]->text(), QStringLiteral("250"));
        sb->boxes.expect(QStringLiteral("税率必须介于0-100之间！"));
        type(d->je[8], QStringLiteral("150"));
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(d->je[8]->text(), QStringLiteral("150"));
        QCOMPARE(d->je[9]->text(), QStringLiteral("250"));
        QCOMPARE(d->je[11]->text(), QStringLiteral("250"));
        // A text that does not read works nothing out either.
        sb->boxes.expect(QStringLiteral("“境外所得换算含税所得”填写的“2,00”不是有效的数字"));
        // "2,00" does not read, so je7 keeps 1,000.
        type(d->je[2], QStringLiteral("2,00"));
        QCOMPARE(d->je[7]->text(), QStringLiteral("1000"));
        // 1,000.005 is kept as 1,000.01, but with the rate still at 150 the tax is not worked out
        // again.
        type(d->je[2], QStringLiteral("1000.005"));
        QCOMPARE(d->je[2]->text(), QStringLiteral("1000.01"));
        QCOMPARE(d->je[9]->text(), QStringLiteral("250"));   // the rate is still refused
        // Rate 20: 1,000.01 × 20 % = 200.002, shown as 200.
        type(d->je[8], QStringLiteral("20"));
        QCOMPARE(d->je[7]->text(), QStringLiteral("1000.01"));
        QCOMPARE(d->je[9]->text(), QStringLiteral("200"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(d->save());
        QSqlQuery q = exec(QStringLiteral("select je2, je7, je8, je9 from ZOVO_2008FB6 where jllx = 0"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 1000.01);
        QCOMPARE(q.value(1).toDouble(), 1000.01);
        QCOMPARE(q.value(2).toDouble(), 20.0);
        QCOMPARE(q.value(3).toDouble(), 200.0);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // A text that is no figure is named when the editor is left and again
    // at saving; it stays in the editor to be corrected and nothing is stored.
    void anAmountThatIsNotANumberIsNamed()
    {
        auto *d = dialog();
        QVERIFY(choose(d->cxDBLCB_gj, 901));
        sb->boxes.expect(QStringLiteral("“境外所得换算含税所得”填写的“1a”不是数字，请重新输入！"));
        type(d->je[2], QStringLiteral("1a"));
        QCOMPARE(d->je[2]->text(), QStringLiteral("1a"));
        sb->boxes.expect(QStringLiteral("“境外所得换算含税所得”填写的“1a”不是数字，请重新输入！"));
        QVERIFY(!d->save());
        // The refused save leaves the focus on the field to correct.
        QCOMPARE(d->focusWidget(), d->je[2]);
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB6")).toInt(), 0);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Figures typed as people type them: grouped, full-width, a rate with its
    // percent sign; a rate under 1 is asked about (No leaves it to correct).
    void figuresAreReadAsTyped_data()
    {
        QTest::addColumn<QString>("income");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("answer");   // to the small-rate question; 0: none
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("je2");   // stored; -1: nothing stored
        QTest::addColumn<double>("je8");
        QTest::newRow("grouped, rate with sign") << "1,000" << "25%" << 0 << "" << 1000.0 << 25.0;
        QTest::newRow("full-width") << QStringLiteral("１０００") << QStringLiteral("２５") << 0 << "" << 1000.0 << 25.0;
        QTest::newRow("small rate kept") << "1000" << "0.5" << 1 << "" << 1000.0 << 0.5;
        // Answering 2 to the small-rate question leaves the rate to be corrected, so nothing is
        // stored.
        QTest::newRow("small rate to correct") << "1000" << "0.25" << 2 << "" << -1.0 << 0.0;
        QTest::newRow("rate to hundredths") << "1000" << "24.75" << 0 << "" << 1000.0 << 24.75;
        // Kept to hundredths of a percent: a finer rate is refused before it
        // is asked about, never confirmed and then stored as 0.01.
        QTest::newRow("rate finer than kept") << "1000" << "0.005" << 0
                                              << "“税率%”填写的“0.005”最多保留2位小数，请重新输入！" << -1.0 << 0.0;
        // A separator that does not group thousands is refused.
        QTest::newRow("misplaced separator") << "10,00" << "25" << 0 << "“境外所得换算含税所得”填写的“10,00”不是有效的数字" << -1.0 << 0.0;
        // 1e309 is beyond the range of a double.
        QTest::newRow("infinite") << "1e309" << "25" << 0 << "“境外所得换算含税所得”填写的“1e309”不是数字" << -1.0 << 0.0;
    }
    void figuresAreReadAsTyped()
    {
        QFETCH(QString, income);
        QFETCH(QString, rate);
        QFETCH(int, answer);
        QFETCH(QString, refusal);
        QFETCH(double, je2);
        QFETCH(double, je8);
        auto *d = dialog();
        QVERIFY(choose(d->cxDBLCB_gj, 901));
        // Any boxes raised while leaving the fields are allowed and then cleared, so only the
        // save's boxes are checked.
        sb->boxes.allowAny();
        type(d->je[2], income);
        type(d->je[8], rate);
        sb->boxes.clear();
        if (answer)
            sb->boxes.expect(QStringLiteral("“税率%”填写的是"), answer);
        if (!refusal.isEmpty())
            sb->boxes.expect(refusal);
        else if (je2 >= 0)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        // The save must succeed exactly when the row expects an income to be stored.
        QCOMPARE(d->save(), je2 >= 0);
        if (je2 >= 0) {
            QSqlQuery q = exec(QStringLiteral("select je2, je8, je9 from ZOVO_2008FB6 where jllx = 0"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toDouble(), je2);
            QCOMPARE(q.value(1).toDouble(), je8);
            // The tax on it takes the rate in whole percent: 1000 x 25 % (0.5 % rounds to 1 %, 24.75 % to 25 %).
            QCOMPARE(q.value(2).toDouble(), je8 < 1 ? 10.0 : 250.0);
        } else {
            QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB6")).toInt(), 0);
            // The focus ends on the refused field, income or rate.
            QVERIFY(d->focusWidget() == d->je[2] || d->focusWidget() == d->je[8]);
        }
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // "下一条", "关闭" or Esc after a figure was typed into a line: Yes saves
    // it and moves on or closes, No drops it and moves on or closes, Cancel
    // stays with the figure still typed; a save that is refused stays too.
    // Moving back untouched asks nothing.
    void nextLineAsksToSaveFirst_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("storedRate");
        QTest::addColumn<int>("answer");
        QTest::addColumn<double>("je2");    // line 1's income afterwards
        QTest::addColumn<bool>("moved");
        QTest::newRow("save") << "下一条" << 25.0 << 1 << 1500.0 << true;
        QTest::newRow("drop") << "下一条" << 25.0 << 2 << 100.0 << true;
        QTest::newRow("stay") << "下一条" << 25.0 << 3 << 100.0 << false;
        // With a stored rate of 0, the save that Yes starts is refused by the range check, so the
        // dialog stays on the line.
        QTest::newRow("save refused") << "下一条" << 0.0 << 1 << 100.0 << false;
        QTest::newRow("close, save") << "关闭" << 25.0 << 1 << 1500.0 << true;
        QTest::newRow("close, drop") << "关闭" << 25.0 << 2 << 100.0 << true;
        QTest::newRow("close, stay") << "关闭" << 25.0 << 3 << 100.0 << false;
        QTest::newRow("close, save refused") << "关闭" << 0.0 << 1 << 100.0 << false;
        QTest::newRow("Esc, save") << "Esc" << 25.0 << 1 << 1500.0 << true;
        QTest::newRow("Esc, drop") << "Esc" << 25.0 << 2 << 100.0 << true;
    }
    void nextLineAsksToSaveFirst()
    {
        QFETCH(QString, command);
        QFETCH(double, storedRate);
        QFETCH(int, answer);
        QFETCH(double, je2);
        QFETCH(bool, moved);
        for (int id : {1, 2})
            exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, dmfs, gj_dm, DmFsMc, je2, je8, jllx) "
                                "values (2008, 1, ?, 263, ?, '直接抵免', ?, ?, 0)"),
                 {id, 900 + id, 100 * id, storedRate});
        auto *d = dialog(QStringLiteral("UPDATE"), 1, 1);
        QVERIFY(d->L_Next->isVisible());
        type(d->je[2], QStringLiteral("1,500"));
        // Answer 1 is Yes, 2 No and 3 Cancel.
        sb->boxes.expect(QStringLiteral("当前记录的修改尚未保存，是否保存？"), answer);
        if (answer == 1)
            sb->boxes.expect(storedRate > 0 ? QStringLiteral("保存成功！") : QStringLiteral("税率必须介于0-100之间！"));
        leaveLine(command, d->L_Next, d->L_Close, d->je[2]);
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(value(QStringLiteral("select je2 from ZOVO_2008FB6 where id = 1")).toDouble(), je2);
        if (command != QStringLiteral("下一条")) {
            QCOMPARE(d->isVisible(), !moved);
            if (!moved)
                QCOMPARE(d->je[2]->text(), QStringLiteral("1,500"));
            freeForm(d);
            return;
        }
        QCOMPARE(d->je[2]->text(), moved ? QStringLiteral("200") : QStringLiteral("1,500"));
        if (moved) {
            d->L_Prior->click();
            QCOMPARE(d->je[2]->text(), QString::number(je2));
        }
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void aRefusedMarkWritesNothing()
    {
        auto *d = dialog();
        // The mark answers "计算中": the test expects that text to be named and nothing written.
        d->markAdjustments = [](int, int) { return QStringLiteral("计算中"); };
        QVERIFY(choose(d->cxDBLCB_gj, 901));
        type(d->je[2], QStringLiteral("10"));
        sb->boxes.expect(QStringLiteral("计算中"));
        QVERIFY(!d->save());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB6")).toInt(), 0);
        freeForm(d);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void deleteRewritesTheSumRow()
    {
        addLine(5, 263, 901, 10);
        addLine(6, 263, 902, 20);
        // A sum row with id 7 and a limit of 30 stands for both lines.
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, DmFsMc, je11, jllx) values (2008, 1, 7, '合计', 30, 1)"));
        auto *form = newForm<TFrm_Sds_FB6>();
        form->markAdjustments = [](int, int) { return QStringLiteral("0"); };
        form->show();
        // Row 9 is the sum row, and the form refuses to delete it.
        form->DBGrid_FB6->setCurrentCell(9, 0);
        sb->boxes.expect(QStringLiteral("请选择要删除的记录"));
        form->L_DeleteClick();
        form->DBGrid_FB6->setCurrentCell(0, 0);
        // Answer 2 declines, so both lines stay; answer 1 then deletes the line in the first row.
        sb->boxes.expect(QStringLiteral("确实要删除当前记录吗?"), 2);
        form->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB6 where jllx = 0")).toInt(), 2);
        sb->boxes.expect(QStringLiteral("确实要删除当前记录吗?"), 1);
        form->L_DeleteClick();
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB6 where jllx = 0")).toInt(), 1);
        // The sum row keeps its id and sums the limit too.
        QCOMPARE(value(QStringLiteral("select id from ZOVO_2008FB6 where jllx = 1")).toInt(), 7);
        // Only the line with limit 20 is left in the sum.
        QCOMPARE(value(QStringLiteral("select je11 from ZOVO_2008FB6 where jllx = 1")).toDouble(), 20.0);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }
};

QTEST_MAIN(TestForeignCredit)
#include "tst_foreigncredit.moc"
