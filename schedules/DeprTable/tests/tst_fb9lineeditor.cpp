// The schedule-9 line editor: the tax depreciation worked out from the typed
// inputs, the adjustment under each rule, the checks of typed values and of
// the save, and the line it writes.

#include "corekit.h"
#include "frm_fb9_change.h"
#include "schedule9.h"
#include "schedulefixture.h"
#include "schedulekit.h"
#include "testkit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace core;
using namespace schedulefixture;

// The line editor is driven on its own, without the schedule form. init resets the Zc002 parameter
// to '1', the adjustment rule these tests vary, because one test changes it.
class TestFb9LineEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    // Kind, line id and mode are set before show(), which loads the editor. Id -1 with mode "New"
    // means a fresh line.
    TFrm_Fb9_Change *open(int kind, int lineId = -1, const QString &mode = QStringLiteral("New"))
    {
        auto *form = newForm<TFrm_Fb9_Change>();
        form->kind = kind;
        form->lineId = lineId;
        form->mode = mode;
        form->show();
        return form;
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
        DMSds->Conn->exec(QStringLiteral("delete from ZOVO_2008FB9"));
        DMSds->Conn->exec(QStringLiteral("update ZOVO_DM_XTCX set PValue = '1', yxbz = 1 where PName = 'Zc002'"));
        sb->boxes.clear();
    }

    // 120000 x 95 % / 120 months = 950 a month, 11400 for 12 months. 1000 / 36 = 27.777 is rounded
    // to 27.78 first, times 7 = 194.46, where rounding only at the end would give 194.44. A life
    // of 0 gives 0.
    void taxDepreciation_data()
    {
        QTest::addColumn<double>("basis");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("life");
        QTest::addColumn<double>("months");
        QTest::addColumn<double>("expected");
        QTest::newRow("whole year") << 120000.0 << 5.0 << 10.0 << 12.0 << 11400.0;
        QTest::newRow("monthly amount rounded first") << 1000.0 << 0.0 << 3.0 << 7.0 << 194.46;
        QTest::newRow("no life") << 1000.0 << 0.0 << 0.0 << 7.0 << 0.0;
    }
    void taxDepreciation()
    {
        QFETCH(double, basis);
        QFETCH(double, rate);
        QFETCH(double, life);
        QFETCH(double, months);
        QFETCH(double, expected);
        // Only the result rounded to cents is compared, so a raw double that differs below a cent
        // still passes.
        QCOMPARE(DRound(TFrm_Fb9_Change::taxDepreciation(basis, rate, life, months), 2), expected);
    }

    void typedInputsWorkOutTheLine_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<double>("book");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("adjustment");
        // Tax depreciation 11400 (basis 120000, 5 %, 10 years, 12 months).
        QTest::newRow("book above tax") << "1" << 12000.0 << 11400.0 << 600.0;
        // Rule 1 keeps book minus tax even when it is negative: 11000 - 11400 = -400. Under rule 2
        // the tax amount is capped at the book amount, 11000, so the adjustment is 0.
        QTest::newRow("rule 1 keeps a negative adjustment") << "1" << 11000.0 << 11400.0 << -400.0;
        QTest::newRow("another rule caps the tax amount") << "2" << 11000.0 << 11000.0 << 0.0;
    }
    void typedInputsWorkOutTheLine()
    {
        QFETCH(QString, rule);
        QFETCH(double, book);
        QFETCH(double, tax);
        QFETCH(double, adjustment);
        DMSds->Conn->exec(QStringLiteral("update ZOVO_DM_XTCX set PValue = ? where PName = 'Zc002'"), {rule});
        // A line of another firm and year with ZCID 41, so the new line's ZCID of 42 shows the id
        // is taken over the whole table, not per firm.
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, ZCID, SJBZ) values (9, 2007, 41, 0)"));
        auto *form = open(1);
        auto &e = form->editors();
        QVERIFY(choose(e.category, QStringLiteral("102")));
        // Choosing category 102 fills the tax life with that category's minimum of 10 years.
        QCOMPARE(e.SSZJTXNX->text(), QStringLiteral("10"));   // the category's minimum life
        type(e.name, QStringLiteral("车床"));
        type(e.ZZJE, QStringLiteral("100000"));
        type(e.KJYZBDE, QStringLiteral("20000"));
        // The basis is worked out as cost plus change of cost: 100000 + 20000 = 120000.
        QCOMPARE(e.JSJC->text(), QStringLiteral("120000"));
        type(e.SSCZL, QStringLiteral("5"));
        type(e.BQZJTXYS, QStringLiteral("12"));
        QCOMPARE(e.SSZJTXE->text(), QStringLiteral("11400"));
        type(e.KJZJTXE, QString::number(book));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(form->save());
        // The saved line takes HC 3 and XMMC from the 102 template row, and ZCLB is that name
        // without its "2." prefix. JLLX 0 marks an entered line, SJBZ 0 a line rather than a
        // summary, and ZCLX holds the kind.
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select ZCID, HC, XMMC, ZCLB, JSJC, SSZJTXE, NSTZE, JLLX, SJBZ, ZCLX "
                                                       "from ZOVO_2008FB9 where NSRID = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);   // the largest id of the whole table plus one
        QCOMPARE(q.value(1).toInt(), 3);
        QCOMPARE(q.value(2).toString(), QStringLiteral("2.飞机、火车、轮船、机器、机械和其他生产设备"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("飞机、火车、轮船、机器、机械和其他生产设备"));
        QCOMPARE(q.value(4).toDouble(), 120000.0);
        QCOMPARE(q.value(5).toDouble(), tax);
        QCOMPARE(q.value(6).toDouble(), adjustment);
        QCOMPARE(q.value(7).toInt(), 0);
        QCOMPARE(q.value(8).toInt(), 0);
        QCOMPARE(q.value(9).toInt(), 1);
        // Mode "New" stays open with an empty line.
        QVERIFY(e.name->text().isEmpty());
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // A save keeps the line, the summary rows worked out from it and the
    // recalculation mark together: with the mark refused nothing is kept,
    // otherwise the total row already holds the line when the save returns.
    void theLineGoesWithItsSummaryAndMark_data()
    {
        QTest::addColumn<QString>("markAnswer");
        QTest::newRow("mark answers 0") << QStringLiteral("0");
        QTest::newRow("mark refuses") << QStringLiteral("计算中");
    }
    void theLineGoesWithItsSummaryAndMark()
    {
        QFETCH(QString, markAnswer);
        // The template is copied first, so the save has summary rows to work out.
        yeardb::Fb9_copyTemplate(*DMSds->Conn, 1, 2008);
        auto *form = open(1);
        int marks = 0;
        form->markAdjustments = [&](int, int) {
            ++marks;
            return markAnswer;
        };
        auto &e = form->editors();
        QVERIFY(choose(e.category, QStringLiteral("102")));
        type(e.name, QStringLiteral("车床"));
        type(e.ZZJE, QStringLiteral("120000"));
        type(e.SSCZL, QStringLiteral("5"));
        type(e.BQZJTXYS, QStringLiteral("12"));
        type(e.KJZJTXE, QStringLiteral("12000"));
        // "0" is the only answer from the mark that lets the save keep anything.
        const bool kept = markAnswer == QLatin1String("0");
        sb->boxes.expect(kept ? QStringLiteral("保存成功！") : QStringLiteral("保存失败：") + markAnswer);
        QCOMPARE(form->save(), kept);
        // The mark is asked exactly once per save, whether it answers "0" or refuses.
        QCOMPARE(marks, 1);
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0")).toInt(), kept ? 1 : 0);
        QCOMPARE(value(QStringLiteral("select KJZJTXE from ZOVO_2008FB9 where NSRID = 1 and HC = 18 and SJBZ <> 0")).toDouble(),
                 kept ? 12000.0 : 0.0);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // A value out of its field's range is refused when the field is left,
    // naming the field and the range; it stays to be put right, never turns
    // into 0 unseen. A change of cost may be negative.
    void typedValuesOutsideTheirRange_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("message");
        QTest::newRow("rate above 100") << "SSCZL" << "120" << "120" << "“税收残值率(%)”填写的“120”超出范围，请填写0至100之间的数！";
        QTest::newRow("negative rate") << "KJCZL" << "-1" << "-1" << "“会计残值率(%)”填写的“-1”超出范围，请填写0至100之间的数！";
        QTest::newRow("13 months") << "BQZJTXYS" << "13" << "13" << "“本期折旧月数(月)”填写的“13”超出范围，请填写0至12之间的整数！";
        QTest::newRow("negative cost") << "ZZJE" << "-5" << "-5" << "“账载金额”填写的“-5”超出范围，请填写不小于0的数！";
        QTest::newRow("negative life") << "SSZJTXNX" << "-3" << "-3" << "“税收折旧年限(年)”填写的“-3”超出范围，请填写不小于0的数！";
        QTest::newRow("cost not a number, kept to correct") << "ZZJE" << "12a" << "12a" << "“账载金额”填写的“12a”不是数字，请重新输入！";
        // 1e308 is too large to be stored as an amount, so it is reported as not a number rather
        // than as out of range.
        QTest::newRow("cost beyond an amount") << "ZZJE" << "1e308" << "1e308" << "“账载金额”填写的“1e308”不是数字，请重新输入！";
        QTest::newRow("rate with its sign") << "SSCZL" << "5%" << "5%" << "";
        QTest::newRow("rate above 100 with its sign") << "SSCZL" << "120%" << "120%" << "“税收残值率(%)”填写的“120%”超出范围，请填写0至100之间的数！";
        QTest::newRow("negative change of cost stays") << "KJYZBDE" << "-50" << "-50" << "";
        QTest::newRow("valid months") << "BQZJTXYS" << "7" << "7" << "";
    }
    void typedValuesOutsideTheirRange()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, message);
        if (!message.isEmpty())
            sb->boxes.expect(message);
        auto *form = open(1);
        // Each field is found by its object name, cxDBTE_ followed by the stored column and _1.
        // type() leaves the field, which is when the range check runs.
        auto *e = form->findChild<QLineEdit *>(QStringLiteral("cxDBTE_%1_1").arg(field));
        QVERIFY(e);
        type(e, typed);
        QCOMPARE(e->text(), kept);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Every figure on the line is worked out from what the line stores. An
    // electronic device (category 105, minimum tax life 3 years) of 6,000.00
    // over 12 months at 5 %: 6,000.00 x 95 % / 36 = 158.33 a month, 1,899.96
    // in the year. A refused rate or month count is named with its range,
    // stays in its field, and leaves the tax depreciation as it was; 保存
    // refuses it too. Put right, the line is worked out from it:
    //   rate 10 %, 12 months: 6,000.00 x 90 % / 36 = 150.00 a month, 1,800.00;
    //   rate 5 %, 6 months: 158.33 x 6 = 949.98.
    // Book depreciation 1,140.00 under rule 1: adjustment 1,140.00 - tax.
    void aRefusedValueWorksNothingOut_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<double>("tax");
        const QString rate = QStringLiteral("“税收残值率(%)”填写的“%1”超出范围，请填写0至100之间的数！");
        const QString months = QStringLiteral("“本期折旧月数(月)”填写的“%1”超出范围，请填写0至12之间的整数！");
        // Grouped digits such as 1,234,567.80 are read as a number, and so is the Unicode minus
        // sign, so each of these is refused for its range rather than as not a number.
        for (const QString &typed : {QStringLiteral("150"), QStringLiteral("1234.5"), QStringLiteral("1,234,567.80"),
                                     QStringLiteral("\u22125"), QStringLiteral("-5"), QStringLiteral("100.01"),
                                     QStringLiteral("99999999999999.99")})
            QTest::addRow("rate %s", qPrintable(typed)) << "SSCZL" << typed << rate.arg(typed) << "10" << 1800.0;
        for (const QString &typed : {QStringLiteral("150"), QStringLiteral("13"), QStringLiteral("-5"), QStringLiteral("\u22125")})
            QTest::addRow("months %s", qPrintable(typed)) << "BQZJTXYS" << typed << months.arg(typed) << "6" << 949.98;
    }
    void aRefusedValueWorksNothingOut()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, corrected);
        QFETCH(double, tax);
        yeardb::Fb9_copyTemplate(*DMSds->Conn, 1, 2008);
        auto *form = open(1);
        auto &e = form->editors();
        QVERIFY(choose(e.category, QStringLiteral("105")));
        type(e.name, QStringLiteral("笔记本电脑"));
        // The grouped "6,000" is accepted as a cost of 6000.
        type(e.ZZJE, QStringLiteral("6,000"));
        type(e.SSCZL, QStringLiteral("5"));
        type(e.BQZJTXYS, QStringLiteral("12"));
        type(e.KJZJTXE, QStringLiteral("1140"));
        QCOMPARE(e.SSZJTXE->text(), QStringLiteral("1899.96"));
        auto *editor = form->findChild<QLineEdit *>(QStringLiteral("cxDBTE_%1_1").arg(field));
        QVERIFY(editor);

        sb->boxes.expect(message);
        type(editor, typed);
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(editor->text(), typed);                      // stays to be put right
        // The refused value leaves the tax depreciation at the 1899.96 worked out from the 5 %
        // rate and 12 months.
        QCOMPARE(e.SSZJTXE->text(), QStringLiteral("1899.96"));   // nothing worked out from it

        // 保存 refuses it as well: nothing stored.
        sb->boxes.expect(message);
        QVERIFY(!form->save());
        TESTKIT_VERIFY_BOXES(*sb);
        // A refused save puts the focus back in the field that holds the refused value.
        QCOMPARE(form->focusWidget(), editor);
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0")).toInt(), 0);

        // Put right, the line follows it.
        type(editor, corrected);
        // editText formats the amount the way the field shows it: 1800.00 for a 10 % rate, or
        // 949.98 for 6 months.
        QCOMPARE(e.SSZJTXE->text(), schedules::editText(tax));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(form->save());
        TESTKIT_VERIFY_BOXES(*sb);
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select %1, JSJC, SSZJTXE, NSTZE from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0")
                                            .arg(field));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), corrected.toDouble());
        QCOMPARE(q.value(1).toDouble(), 6000.0);
        QCOMPARE(q.value(2).toDouble(), tax);
        // The adjustment is 1140 minus the tax amount, rounded to cents: -660.00 at 10 %, or
        // 190.02 for 6 months.
        QCOMPARE(q.value(3).toDouble(), DRound(1140.0 - tax, 2));
        // What the line shows is what it stores: the line read back.
        QVERIFY(!q.next());
        freeForm(form);
    }

    // A tax depreciation that would not fit an amount is refused naming the
    // figures it comes from, never with a figure nobody typed: 99,999,999,999,999.99
    // over a tax life of 0.01 years is 833,333,333,333,333.17 a month.
    void aTaxAmountBeyondAnAmountIsRefused()
    {
        yeardb::Fb9_copyTemplate(*DMSds->Conn, 1, 2008);
        auto *form = open(1);
        auto &e = form->editors();
        QVERIFY(choose(e.category, QStringLiteral("105")));
        type(e.name, QStringLiteral("服务器"));
        type(e.ZZJE, QStringLiteral("99999999999999.99"));
        type(e.SSZJTXNX, QStringLiteral("0.01"));
        const QString message = QStringLiteral("按计税基础、税收残值率(%)、税收折旧年限(年)和本期折旧月数(月)算得的税收本期折旧额"
                                               "超出允许的范围（整数部分不能超过14位），请检查这些数据！");
        // The box is expected only once the month count, the last of the four inputs, is typed.
        sb->boxes.expect(message);
        type(e.BQZJTXYS, QStringLiteral("12"));
        TESTKIT_VERIFY_BOXES(*sb);
        sb->boxes.expect(message);
        QVERIFY(!form->save());
        TESTKIT_VERIFY_BOXES(*sb);
        for (const QString &text : sb->boxes.texts())
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d{15,}"))), qPrintable(text));
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0")).toInt(), 0);
        freeForm(form);
    }

    // Amounts and lives are stored to cents: a field left shows what is
    // stored, and the basis is worked out from it. 6,000.005 is kept as
    // 6,000.01; a change of cost of -0.004 as 0: basis 6,000.01.
    void aSubCentAmountShowsAsStored()
    {
        yeardb::Fb9_copyTemplate(*DMSds->Conn, 1, 2008);
        auto *form = open(1);
        auto &e = form->editors();
        QVERIFY(choose(e.category, QStringLiteral("105")));
        type(e.name, QStringLiteral("打印机"));
        type(e.ZZJE, QStringLiteral("6000.005"));
        // The grouping typed is kept: 6000.005 shows as 6000.01, while 1,140.126 shows as
        // 1,140.13.
        QCOMPARE(e.ZZJE->text(), QStringLiteral("6000.01"));
        type(e.KJYZBDE, QStringLiteral("-0.004"));
        QCOMPARE(e.KJYZBDE->text(), QStringLiteral("0"));
        QCOMPARE(e.JSJC->text(), QStringLiteral("6000.01"));
        type(e.KJZJTXE, QStringLiteral("1,140.126"));
        QCOMPARE(e.KJZJTXE->text(), QStringLiteral("1,140.13"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(form->save());
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select ZZJE, KJYZBDE, JSJC, KJZJTXE from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 6000.01);
        QCOMPARE(q.value(1).toDouble(), 0.0);
        QCOMPARE(q.value(2).toDouble(), 6000.01);
        QCOMPARE(q.value(3).toDouble(), 1140.13);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // The category chosen last still works the tax depreciation out: an
    // electronic device (105, minimum tax life 3 years) of 6000.00, tax
    // residual 5%, 12 months: 6000.00 x 95% / 36 = 158.33 a month, 1899.96 in
    // the year; book 1140.00, so the adjustment is 1140.00 - 1899.96 = -759.96.
    void theCategoryChosenLastWorksTheLineOut()
    {
        yeardb::Fb9_copyTemplate(*DMSds->Conn, 1, 2008);
        auto *form = open(1);
        auto &e = form->editors();
        type(e.name, QStringLiteral("笔记本电脑"));
        type(e.ZZJE, QStringLiteral("6000"));
        type(e.SSCZL, QStringLiteral("5"));
        type(e.BQZJTXYS, QStringLiteral("12"));
        type(e.KJZJTXE, QStringLiteral("1140"));
        QVERIFY(choose(e.category, QStringLiteral("105")));
        // Choosing 105 after the other fields were typed fills its minimum tax life of 3 years and
        // works the tax amount out again from the values already in place.
        QCOMPARE(e.SSZJTXNX->text(), QStringLiteral("3"));
        QCOMPARE(e.SSZJTXE->text(), QStringLiteral("1899.96"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(form->save());
        QCOMPARE(value(QStringLiteral("select SSZJTXE from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0")).toDouble(), 1899.96);
        QCOMPARE(value(QStringLiteral("select NSTZE from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0")).toDouble(), -759.96);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void onlyFixedAssetCategoriesFillTheTaxLife()
    {
        // Kind 2 is biological assets; its category 201 leaves the tax life empty.
        auto *form = open(2);
        QVERIFY(choose(form->editors().category, QStringLiteral("201")));
        QCOMPARE(form->editors().SSZJTXNX->text(), QString());
        freeForm(form);
    }

    void aTypedTaxAmountSurvivesTheSave()
    {
        auto *form = open(4);
        auto &e = form->editors();
        QVERIFY(choose(e.category, QStringLiteral("404")));
        type(e.name, QStringLiteral("装修"));
        type(e.ZZJE, QStringLiteral("3000"));
        type(e.SSZJTXNX, QStringLiteral("3"));
        type(e.BQZJTXYS, QStringLiteral("12"));
        // 3000 over 3 years is 3000 / 36 = 83.33 a month, times 12 = 999.96.
        QCOMPARE(e.SSZJTXE->text(), QStringLiteral("999.96"));   // 83.33 a month
        type(e.SSZJTXE, QStringLiteral("900"));
        type(e.KJZJTXE, QStringLiteral("1000"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(form->save());
        // The amount typed over the worked-out one is what gets stored, giving an adjustment of
        // 1000 - 900 = 100. HC 14 comes from the 404 template row.
        QCOMPARE(value(QStringLiteral("select SSZJTXE from ZOVO_2008FB9 where NSRID = 1")).toDouble(), 900.0);
        QCOMPARE(value(QStringLiteral("select NSTZE from ZOVO_2008FB9 where NSRID = 1")).toDouble(), 100.0);
        QCOMPARE(value(QStringLiteral("select HC from ZOVO_2008FB9 where NSRID = 1")).toInt(), 14);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void oilAndGasAmortisationIsTyped()
    {
        auto *form = open(6);
        auto &e = form->editors();
        // Kind 6 has no category to choose, yet its line is stored under code 6 with HC 17.
        QVERIFY(!e.category->isEnabled());
        type(e.name, QStringLiteral("区块"));
        type(e.ZZJE, QStringLiteral("1200"));
        type(e.SSZJTXNX, QStringLiteral("1"));
        type(e.BQZJTXYS, QStringLiteral("12"));
        // For oil and gas development no tax amount is worked out, even with a life and a month
        // count. It stays empty, is stored as 0, and the adjustment is the book amount, 50.
        QCOMPARE(e.SSZJTXE->text(), QString());
        type(e.KJZJTXE, QStringLiteral("50"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(form->save());
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select ZCLBDM, HC, SSZJTXE, NSTZE from ZOVO_2008FB9 where NSRID = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("6"));
        QCOMPARE(q.value(1).toInt(), 17);
        QCOMPARE(q.value(2).toDouble(), 0.0);
        QCOMPARE(q.value(3).toDouble(), 50.0);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void saveChecks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("fixed asset without category") << 1 << "" << "x" << "请输入固定资产类别！";
        QTest::newRow("fixed asset without name") << 1 << "101" << "" << "请输入固定资产名称！";
        QTest::newRow("biological asset without category") << 2 << "" << "x" << "请输入生物资产类别！";
        QTest::newRow("expense without type") << 4 << "" << "x" << "请输入费用类型！";
        // A name of one blank counts as empty. Kinds 3 and 5 check the name without asking for a
        // category.
        QTest::newRow("intangible without name") << 3 << "" << " " << "请输入无形资产名称！";
        QTest::newRow("oil investment without name") << 5 << "" << "" << "请输入投资名称！";
    }
    void saveChecks()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, message);
        auto *form = open(kind);
        if (!code.isEmpty())
            QVERIFY(choose(form->editors().category, code));
        // The name is set directly rather than typed, so no field is left before the save.
        form->editors().name->setText(name);
        sb->boxes.expect(message);
        QVERIFY(!form->save());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9")).toInt(), 0);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void aCategoryWithoutItsTemplateRowIsRefused()
    {
        // Adds a second template row for code 105, a summary row with HC 99. With it in place, the
        // save reports a structure error and writes nothing.
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB9_JG(SSND, HC, PX, ZCLB, ZCLX, XMMC, ZCLBDM, SJBZ, HZJC) "
                                         "values (2008, 99, 99, 'x', 1, 'x', '105', 1, 1)"));
        auto *form = open(1);
        QVERIFY(choose(form->editors().category, QStringLiteral("105")));
        form->editors().name->setText(QStringLiteral("电脑"));
        sb->boxes.expect(QStringLiteral("资产折旧、摊销纳税调整明细表结构错误！"));
        QVERIFY(!form->save());
        // The template table is not emptied by init, so the extra row is removed here.
        DMSds->Conn->exec(QStringLiteral("delete from ZOVO_2008FB9_JG where HC = 99"));
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9")).toInt(), 0);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // A residual rate typed with its percent sign or in full-width digits is
    // that many percent; one under 1 is asked about. An electronic device of
    // 6000.00 over 3 years, 12 months: at 5 % 6000.00 x 95% / 36 = 158.33 a
    // month, 1899.96 in the year; at 0.05 % 6000.00 x 99.95% / 36 = 166.58,
    // 1998.96 in the year.
    void residualRateAsTyped_data()
    {
        QTest::addColumn<QString>("rate");
        // Answer 1 keeps a rate under 1 as that many percent (0.05 %). Answer 2 sends the focus
        // back to the rate field and stores nothing.
        QTest::addColumn<int>("answer");   // to the small-rate question; 0: none
        QTest::addColumn<double>("stored");   // -1: nothing stored
        QTest::addColumn<double>("tax");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("percent sign") << "5%" << 0 << 5.0 << 1899.96 << "";
        // The full-width digit is read as 5, the same as 5%.
        QTest::newRow("full-width") << QStringLiteral("５") << 0 << 5.0 << 1899.96 << "";
        QTest::newRow("small rate kept") << "0.05" << 1 << 0.05 << 1998.96 << "";
        QTest::newRow("small rate to correct") << "0.05" << 2 << -1.0 << 0.0 << "";
        // The rate is kept to hundredths of a percent: a finer one is refused
        // before it is asked about, never confirmed and stored as 0.01.
        QTest::newRow("finer than kept") << "0.005" << 0 << -1.0 << 0.0
                                         << QStringLiteral("“税收残值率(%)”填写的“0.005”最多保留2位小数，请重新输入！");
    }
    void residualRateAsTyped()
    {
        QFETCH(QString, rate);
        QFETCH(int, answer);
        QFETCH(double, stored);
        QFETCH(double, tax);
        QFETCH(QString, refusal);
        yeardb::Fb9_copyTemplate(*DMSds->Conn, 1, 2008);
        auto *form = open(1);
        auto &e = form->editors();
        QVERIFY(choose(e.category, QStringLiteral("105")));
        type(e.name, QStringLiteral("笔记本电脑"));
        type(e.ZZJE, QStringLiteral("6,000"));
        // A rate finer than kept is refused when the field is left, and by 保存.
        if (!refusal.isEmpty())
            sb->boxes.expect(refusal);
        type(e.SSCZL, rate);
        type(e.BQZJTXYS, QStringLiteral("12"));
        // The question comes at save time: after any refusal when the field is left and before the
        // save's own result.
        if (answer)
            sb->boxes.expect(QStringLiteral("“税收残值率(%)”填写的是0.05，按百分数即0.05%"), answer);
        if (!refusal.isEmpty())
            sb->boxes.expect(refusal);
        if (stored >= 0)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        QCOMPARE(form->save(), stored >= 0);
        if (stored >= 0) {
            QCOMPARE(value(QStringLiteral("select SSCZL from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0")).toDouble(), stored);
            QCOMPARE(value(QStringLiteral("select SSZJTXE from ZOVO_2008FB9 where NSRID = 1 and SJBZ = 0")).toDouble(), tax);
        } else {
            QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where SJBZ = 0")).toInt(), 0);
            QCOMPARE(form->focusWidget(), e.SSCZL);
        }
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // "下一条", "关闭" or Esc after an amount was typed: Yes saves it and
    // moves on or closes, No drops it and moves on or closes, Cancel stays
    // with the amount still typed.
    void nextLineAsksToSaveFirst_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("moved");
        QTest::newRow("save") << "下一条" << 1 << 1200.0 << true;
        QTest::newRow("drop") << "下一条" << 2 << 1000.0 << true;
        QTest::newRow("stay") << "下一条" << 3 << 1000.0 << false;
        QTest::newRow("close, save") << "关闭" << 1 << 1200.0 << true;
        QTest::newRow("close, drop") << "关闭" << 2 << 1000.0 << true;
        QTest::newRow("close, stay") << "关闭" << 3 << 1000.0 << false;
        QTest::newRow("Esc, drop") << "Esc" << 2 << 1000.0 << true;
        QTest::newRow("Esc, stay") << "Esc" << 3 << 1000.0 << false;
    }
    void nextLineAsksToSaveFirst()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(double, stored);
        QFETCH(bool, moved);
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLBDM, ZCLB, ZCLX, ZCMC, ZCID, SJBZ, ZZJE, "
                                         "JSJC, KJZJTXE, SSZJTXE, JLLX) values (1, 2008, 6, 6, '105', '电子设备', 1, '电脑', 7, 0, "
                                         "3000, 3000, 1000, 1000, 0)"));
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLBDM, ZCLB, ZCLX, ZCMC, ZCID, SJBZ, JLLX) "
                                         "values (1, 2008, 6, 6, '105', '电子设备', 1, '打印机', 8, 0, 0)"));
        auto *form = open(1, 7, QStringLiteral("Change"));
        auto &e = form->editors();
        type(e.KJZJTXE, QStringLiteral("1,200"));
        // Answer 1 saves the line, 2 drops the change and 3 stays on the line with the amount
        // still typed.
        sb->boxes.expect(QStringLiteral("当前记录的修改尚未保存，是否保存？"), answer);
        if (answer == 1)
            sb->boxes.expect(QStringLiteral("保存成功！"));
        leaveLine(command, form->L_Next, form->L_Close, e.KJZJTXE);
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(value(QStringLiteral("select KJZJTXE from ZOVO_2008FB9 where ZCID = 7")).toDouble(), stored);
        if (command != QStringLiteral("下一条")) {
            QCOMPARE(form->isVisible(), !moved);
            if (!moved)
                QCOMPARE(e.KJZJTXE->text(), QStringLiteral("1,200"));
            freeForm(form);
            return;
        }
        QCOMPARE(e.name->text(), moved ? QStringLiteral("打印机") : QStringLiteral("电脑"));
        QCOMPARE(e.KJZJTXE->text(), moved ? QStringLiteral("0") : QStringLiteral("1,200"));
        if (moved) {
            form->L_Prior->click();   // nothing typed on 打印机: no question
            QCOMPARE(e.KJZJTXE->text(), QString::number(stored));
        }
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void changeRewritesTheSameLine()
    {
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLBDM, ZCLB, ZCLX, ZCMC, ZCID, SJBZ, ZZJE, "
                                         "JSJC, KJZJTXE, SSZJTXE, JLLX) values (1, 2008, 6, 6, '105', '电子设备', 1, '电脑', 7, 0, "
                                         "3000, 3000, 1000, 1000, 0)"));
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLBDM, ZCLB, ZCLX, ZCMC, ZCID, SJBZ, JLLX) "
                                         "values (1, 2008, 6, 6, '105', '电子设备', 1, '打印机', 8, 0, 0)"));
        auto *form = open(1, 7, QStringLiteral("Change"));
        auto &e = form->editors();
        // Change mode puts the kind and 修改 in the title and shows 下一条.
        QCOMPARE(form->windowTitle(), QStringLiteral("固定资产－修改"));
        QVERIFY(!form->L_Next->isHidden());
        QCOMPARE(e.name->text(), QStringLiteral("电脑"));
        type(e.KJZJTXE, QStringLiteral("1200"));
        sb->boxes.expect(QStringLiteral("保存成功！"));
        QVERIFY(form->save());
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9")).toInt(), 2);
        QCOMPARE(value(QStringLiteral("select NSTZE from ZOVO_2008FB9 where ZCID = 7")).toDouble(), 200.0);
        // next() and prior() move between the firm's lines, here from 电脑 to 打印机 and back.
        form->next();
        QCOMPARE(e.name->text(), QStringLiteral("打印机"));
        form->prior();
        QCOMPARE(e.name->text(), QStringLiteral("电脑"));
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }
};

QTEST_MAIN(TestFb9LineEditor)
#include "tst_fb9lineeditor.moc"
