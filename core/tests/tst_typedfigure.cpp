// Figures as people type them into amount and rate fields: what is read and
// as which value, what is refused and with which message, and the question
// a rate between 0 and 1 percent gets.

#include "leaveentry.h"
#include "scriptedmessages.h"
#include "typedfigure.h"

#include <QLineEdit>
#include <QtTest>

using core::FigureKind;

// Drives the core figure readers with QtTest data tables, where each slot ending in _data supplies
// named columns that the slot of the same name fetches row by row. readFigure, readWholeNumber and
// readFigureInRange return an optional and report a refusal through a QString out-parameter.
// takeFigure and mayLeaveEntry instead speak through message boxes, which desk::ScriptedMessages
// stands in for. Each box is scripted with expect() before the call, and problems() must be empty
// afterwards. showAsStored is checked on a real QLineEdit, comparing both its return value and the
// text left in the editor.
class TestTypedFigure : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the text as typed, whether the field is a rate, and the double it must read
    // as. Example: "-1,234,567.89" has groups of three after a one-digit lead, so it reads as
    // -1234567.89.
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<double>("value");
        // An empty field reads as 0 instead of being refused.
        QTest::newRow("empty is 0") << "" << false << 0.0;
        QTest::newRow("blanks around") << "  12.5 " << false << 12.5;
        QTest::newRow("ideographic blank") << QStringLiteral("\u300012.5") << false << 12.5;
        QTest::newRow("grouped") << "1,234.5" << false << 1234.5;
        QTest::newRow("grouped twice, negative") << "-1,234,567.89" << false << -1234567.89;
        QTest::newRow("full-width digits") << QStringLiteral("１２３") << false << 123.0;
        QTest::newRow("full-width sign and point") << QStringLiteral("－１２．５") << false << -12.5;
        QTest::newRow("full-width grouping") << QStringLiteral("１，２３４") << false << 1234.0;
        QTest::newRow("leading point") << ".5" << false << 0.5;
        QTest::newRow("trailing point") << "5." << false << 5.0;
        QTest::newRow("plus sign") << "+3" << false << 3.0;
        // Fourteen whole digits is the most an amount accepts; the fifteen-digit row in
        // refuse_data marks the other side of that limit.
        QTest::newRow("fourteen whole digits") << "99999999999999.99" << false << 99999999999999.99;
        QTest::newRow("percent sign in a rate") << "5%" << true << 5.0;
        QTest::newRow("full-width percent sign") << QStringLiteral("５％") << true << 5.0;
        QTest::newRow("blank before the sign") << "12.5 %" << true << 12.5;
        // A rate typed without its sign is not scaled: 0.05 stays 0.05.
        QTest::newRow("rate without sign") << "0.05" << true << 0.05;
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(bool, percent);
        QFETCH(double, value);
        // Filled only on refusal; handing it to QVERIFY2 makes a failing row print the reason.
        QString problem;
        // The field name only feeds the message, so any name works for rows that succeed.
        const std::optional<double> v =
            core::readFigure(QStringLiteral("入账价值"), text, percent ? FigureKind::Percent : FigureKind::Amount, &problem);
        QVERIFY2(v.has_value(), qPrintable(problem));
        // QCOMPARE on doubles compares fuzzily, so 1234567.89 matches despite binary rounding.
        QCOMPARE(*v, value);
    }

    // The texts that were stored as 0, as infinity or empty, or beyond what
    // an amount keeps: each refused with a message naming the field.
    void refuse_data()
    {
        // why is checked with contains(), so each row names only the telling fragment of the
        // message.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("why");
        const QString notNumber = QStringLiteral("不是数字");
        const QString tooLarge = QStringLiteral("整数部分不能超过14位");
        const QString grouping = QStringLiteral("千位分隔符");
        QTest::newRow("word") << "abc" << false << notNumber;
        QTest::newRow("dash") << QStringLiteral("—") << false << notNumber;
        QTest::newRow("lone minus") << "-" << false << notNumber;
        QTest::newRow("lone point") << "." << false << notNumber;
        QTest::newRow("inf") << "inf" << false << notNumber;
        QTest::newRow("-inf") << "-inf" << false << notNumber;
        QTest::newRow("NaN") << "NaN" << false << notNumber;
        // 1e309, 1e308 and 1e15 all get the not-a-number message, not the too-large one, so
        // exponent form is refused whatever its size.
        QTest::newRow("1e309") << "1e309" << false << notNumber;
        QTest::newRow("1e308") << "1e308" << false << notNumber;
        QTest::newRow("1e15") << "1e15" << false << notNumber;
        QTest::newRow("two points") << "1.2.3" << false << notNumber;
        // A percent sign is refused in an amount field and allowed only once in a rate.
        QTest::newRow("percent sign in an amount") << "5%" << false << notNumber;
        QTest::newRow("two percent signs") << "5%%" << true << notNumber;
        QTest::newRow("full-width letter") << QStringLiteral("１２ａ") << false << notNumber;
        QTest::newRow("fifteen whole digits") << "100000000000000" << false << tooLarge;
        // Its whole part has fourteen digits, yet it is refused as too large because the refusal
        // follows the rounded value, 100000000000000.
        QTest::newRow("rounds up to fifteen") << "99999999999999.995" << false << tooLarge;
        // Grouping rows: separators must set off groups of exactly three, may not lead, and may
        // not follow the decimal point.
        QTest::newRow("group of two") << "12,34" << false << grouping;
        QTest::newRow("leading separator") << ",123" << false << grouping;
        QTest::newRow("group of two in the middle") << "1,23,456" << false << grouping;
        QTest::newRow("separator in the decimals") << "1.234,5" << false << grouping;
    }
    // Checks that every refused text yields no value and a message that starts with the field name
    // and the typed text, both quoted.
    void refuse()
    {
        QFETCH(QString, text);
        QFETCH(bool, percent);
        QFETCH(QString, why);
        QString problem;
        const std::optional<double> v =
            core::readFigure(QStringLiteral("残值率(%)"), text, percent ? FigureKind::Percent : FigureKind::Amount, &problem);
        QVERIFY(!v.has_value());
        // The text is trimmed before comparing, so blanks typed around a figure are not echoed in
        // the message.
        QVERIFY2(problem.startsWith(QStringLiteral("“残值率(%)”填写的“") + text.trimmed() + QStringLiteral("”")),
                 qPrintable(problem));
        QVERIFY2(problem.contains(why), qPrintable(problem));
    }

    // A rate above 0 and below 1 is asked about: Yes keeps it, No leaves it
    // for correction. 1 and 0 are not asked; nor is a rate shown as stored.
    void smallRatesAreAsked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed");
        // The answer is the button number scripted for the box; per the comment above, 1 keeps the
        // rate (Yes) and 2 leaves it for correction (No).
        QTest::addColumn<int>("answer");   // 0: no question
        QTest::addColumn<bool>("taken");
        QTest::newRow("0.05 kept") << "0.05" << true << 1 << true;
        QTest::newRow("0.05 to be corrected") << "0.05" << true << 2 << false;
        QTest::newRow("0.05 as stored") << "0.05" << false << 0 << true;
        QTest::newRow("5") << "5" << true << 0 << true;
        QTest::newRow("1") << "1" << true << 0 << true;
        QTest::newRow("0") << "0" << true << 0 << true;
    }
    // The rate is taken when no question is asked or when Yes is answered.
    void smallRatesAreAsked()
    {
        QFETCH(QString, text);
        QFETCH(bool, typed);
        QFETCH(int, answer);
        QFETCH(bool, taken);
        desk::ScriptedMessages boxes;
        if (answer)
            boxes.expect(QStringLiteral("“税率%”填写的是0.05，按百分数即0.05%，不是5%。确实是0.05%吗？"), answer);
        // Starts at -1 so the check below can tell whether takeFigure wrote to v.
        double v = -1;
        // The final argument false marks the text as shown from storage, which skips the question
        // even for 0.05.
        QCOMPARE(core::takeFigure(QStringLiteral("税率%"), text, FigureKind::Percent, &v, typed), taken);
        // A taken text must land in v as its plain parse; a refused one leaves the -1 in place.
        QCOMPARE(v, taken ? text.toDouble() : -1.0);
        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
    }

    // A field kept to two decimals takes what it can keep as typed and
    // refuses the rest before a small rate is asked about: "0.005" was
    // asked about and then kept as 0.01.
    void decimalsBeyondWhatIsKept_data()
    {
        QTest::addColumn<QString>("text");
        // The refusal is the whole expected message box text and doubles as the row's success
        // flag.
        QTest::addColumn<QString>("refusal");   // empty: taken as typed
        QTest::addColumn<double>("value");
        QTest::newRow("two decimals") << "24.75" << "" << 24.75;
        QTest::newRow("trailing zeros count for nothing") << "25.500" << "" << 25.5;
        QTest::newRow("whole with a point") << "25." << "" << 25.0;
        // Full-width digits, point and percent sign are read as their ASCII forms, and the sign is
        // dropped from the value.
        QTest::newRow("full-width with its sign") << QStringLiteral("２４．７５％") << "" << 24.75;
        QTest::newRow("a third decimal") << "24.755" << QStringLiteral("“税率%”填写的“24.755”最多保留2位小数，请重新输入！")
                                         << -1.0;
        // 0.005 is refused for its third decimal, with no small-rate question scripted, so the
        // decimals check must come before that question.
        QTest::newRow("under one percent")
            << "0.005" << QStringLiteral("“税率%”填写的“0.005”最多保留2位小数，请重新输入！") << -1.0;
    }
    void decimalsBeyondWhatIsKept()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(double, value);
        desk::ScriptedMessages boxes;
        if (!refusal.isEmpty())
            boxes.expect(refusal);
        double v = -1;
        // The trailing 2 is the number of decimals the field keeps; the call returns true exactly
        // when no refusal is scripted.
        QCOMPARE(core::takeFigure(QStringLiteral("税率%"), text, FigureKind::Percent, &v, true, 2), refusal.isEmpty());
        QCOMPARE(v, value);
        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
    }

    // A refused take shows the field and the raw text in one message and must not touch its
    // target.
    void refusedTextIsShown()
    {
        desk::ScriptedMessages boxes;
        boxes.expect(QStringLiteral("“入账价值”填写的“1e309”不是数字，请重新输入！"));
        // 7 is an arbitrary prior value that must survive the refusal unchanged.
        double v = 7;
        QVERIFY(!core::takeFigure(QStringLiteral("入账价值"), QStringLiteral("1e309"), FigureKind::Amount, &v));
        QCOMPARE(v, 7.0);
        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
    }

    // Leaving a changed entry: Yes saves (and stays when the save fails),
    // No drops, Cancel stays; nothing is asked when nothing changed.
    void leavingAChangedEntry_data()
    {
        QTest::addColumn<bool>("changed");
        // 1, 2 and 3 answer Yes, No and Cancel; 0 scripts no box.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saves");
        // saveRuns counts calls to the save callback: exactly one on Yes, none otherwise.
        QTest::addColumn<int>("saveRuns");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("unchanged") << false << 0 << true << 0 << true;
        QTest::newRow("saved") << true << 1 << true << 1 << true;
        // The save is attempted once, and its failure keeps the user in the entry.
        QTest::newRow("save refused") << true << 1 << false << 1 << false;
        QTest::newRow("dropped") << true << 2 << true << 0 << true;
        QTest::newRow("stays") << true << 3 << true << 0 << false;
    }
    void leavingAChangedEntry()
    {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(bool, saves);
        QFETCH(int, saveRuns);
        QFETCH(bool, leaves);
        desk::ScriptedMessages boxes;
        if (answer)
            boxes.expect(core::kUnsavedRecordQuestion, answer);
        int runs = 0;
        // The lambda counts its runs and returns the row's save result, standing in for the real
        // save.
        QCOMPARE(core::mayLeaveEntry(changed, core::kUnsavedRecordQuestion, [&] {
                     ++runs;
                     return saves;
                 }),
                 leaves);
        QCOMPARE(runs, saveRuns);
        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
    }

    // Counts (lives in years, months, persons): typed as figures are, then
    // whole and within the field's range, or refused naming the field and
    // the range. The value is never cut to a narrower integer.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("lowest");
        QTest::addColumn<qint64>("highest");
        // -1 marks a refusal because every accepted value in these rows is non-negative.
        QTest::addColumn<qint64>("value");   // -1: refused
        QTest::addColumn<QString>("why");
        const QString notWhole = QStringLiteral("不是整数，请填写1至100之间的整数！");
        const QString outside = QStringLiteral("超出范围，请填写1至100之间的整数！");
        QTest::newRow("plain") << "12" << qint64(1) << qint64(100) << qint64(12) << QString();
        QTest::newRow("blanks, full-width") << QStringLiteral(" １２ ") << qint64(1) << qint64(100) << qint64(12) << QString();
        QTest::newRow("a point and zeros") << "12.00" << qint64(1) << qint64(100) << qint64(12) << QString();
        // The range here reaches 1200, so the grouped text passes and is not refused by its range.
        QTest::newRow("grouped") << "1,200" << qint64(0) << qint64(1200) << qint64(1200) << QString();
        QTest::newRow("lowest") << "1" << qint64(1) << qint64(100) << qint64(1) << QString();
        QTest::newRow("highest") << "100" << qint64(1) << qint64(100) << qint64(100) << QString();
        QTest::newRow("empty is 0") << "" << qint64(0) << qint64(1200) << qint64(0) << QString();
        // Full-width digits mixed with an ASCII point still read, but the fraction makes the value
        // not whole.
        QTest::newRow("full-width fraction") << QStringLiteral("１２３４.５") << qint64(1) << qint64(100) << qint64(-1) << notWhole;
        QTest::newRow("grouped fraction") << "1,234.5" << qint64(1) << qint64(100) << qint64(-1) << notWhole;
        QTest::newRow("half") << "0.5" << qint64(1) << qint64(100) << qint64(-1) << notWhole;
        QTest::newRow("above") << "101" << qint64(1) << qint64(100) << qint64(-1) << outside;
        // 1235 is whole, so it is refused by the range, not by wholeness.
        QTest::newRow("1235 years") << "1235" << qint64(1) << qint64(100) << qint64(-1) << outside;
        QTest::newRow("below") << "0" << qint64(1) << qint64(100) << qint64(-1) << outside;
        QTest::newRow("negative") << "-3" << qint64(1) << qint64(100) << qint64(-1) << outside;
        // Beyond 32 bits: kept whole, refused by the range, never wrapped.
        QTest::newRow("beyond 32 bits") << "12345678901234" << qint64(1) << qint64(100) << qint64(-1) << outside;
        // With kNoUpperBound the fourteen-digit count comes back intact as a qint64.
        QTest::newRow("beyond 32 bits, open range") << "12345678901234" << qint64(0) << core::kNoUpperBound
                                                    << qint64(12345678901234) << QString();
        // An open range changes the range wording in the message to state only the lower bound.
        QTest::newRow("fraction, open range") << "12345678901234.56" << qint64(0) << core::kNoUpperBound << qint64(-1)
                                              << QStringLiteral("不是整数，请填写不小于0的整数！");
        QTest::newRow("not a figure") << "1e3" << qint64(1) << qint64(100) << qint64(-1) << QStringLiteral("不是数字");
        // The fourteen-digit limit for figures also applies to counts, even without an upper
        // bound.
        QTest::newRow("fifteen digits") << "123456789012345" << qint64(0) << core::kNoUpperBound << qint64(-1)
                                        << QStringLiteral("整数部分不能超过14位");
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, lowest);
        QFETCH(qint64, highest);
        QFETCH(qint64, value);
        QFETCH(QString, why);
        QString problem;
        const std::optional<qint64> v = core::readWholeNumber(QStringLiteral("预计使用年限"), text, lowest, highest, &problem);
        // A non-negative expected value selects the success branch, which ends the row early.
        if (value >= 0) {
            QVERIFY2(v.has_value(), qPrintable(problem));
            QCOMPARE(*v, value);
            return;
        }
        QVERIFY(!v.has_value());
        QVERIFY2(problem.startsWith(QStringLiteral("“预计使用年限”填写的“") + text.trimmed() + QStringLiteral("”")),
                 qPrintable(problem));
        QVERIFY2(problem.contains(why), qPrintable(problem));
    }
    // Blank text would read as 0, but 0 lies outside 1 to 100, so the message says the field may
    // not be empty and gives the range instead of echoing empty quotes.
    void anEmptyCountOutsideItsRangeIsNamed()
    {
        QString problem;
        QVERIFY(!core::readWholeNumber(QStringLiteral("从业人数"), QStringLiteral("  "), 1, 100, &problem));
        // Compared whole, since the typed text is blanks and is not quoted back.
        QCOMPARE(problem, QStringLiteral("“从业人数”不能为空，请填写1至100之间的整数！"));
    }
    // A figure out of its field's range is refused naming the field and the
    // range, as typed.
    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<double>("value");   // -1: refused
        QTest::addColumn<QString>("message");
        // kNoLimit stands for a missing bound, used as is for the top and negated for the bottom.
        const double none = core::kNoLimit;
        QTest::newRow("inside") << "5" << 0.0 << 100.0 << 5.0 << "";
        QTest::newRow("an end") << "100" << 0.0 << 100.0 << 100.0 << "";
        QTest::newRow("above") << "100.01" << 0.0 << 100.0 << -1.0 << "“残值率(%)”填写的“100.01”超出范围，请填写0至100之间的数！";
        // U+2212, the minus sign, reads as negative, and the message repeats it exactly as typed.
        QTest::newRow("minus sign") << QStringLiteral("\u22125") << 0.0 << 100.0 << -1.0
                                    << QStringLiteral("“残值率(%)”填写的“\u22125”超出范围，请填写0至100之间的数！");
        QTest::newRow("no upper end") << "-5" << 0.0 << none << -1.0 << "“残值率(%)”填写的“-5”超出范围，请填写不小于0的数！";
        // The bound is written as a number, here 12.5, and only the present end appears in the
        // message.
        QTest::newRow("no lower end") << "150" << -none << 12.5 << -1.0 << "“残值率(%)”填写的“150”超出范围，请填写不大于12.5的数！";
        // A grouping fault is not a range problem; it gets its own wording, checked by prefix.
        QTest::newRow("no figure") << "12,34" << 0.0 << 100.0 << -1.0 << "“残值率(%)”填写的“12,34”不是有效的数字";
    }
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(double, value);
        QFETCH(QString, message);
        QString problem;
        const std::optional<double> v =
            core::readFigureInRange(QStringLiteral("残值率(%)"), text, FigureKind::Percent, lowest, highest, &problem);
        // The row's expected value being non-negative says whether a value must come back.
        QCOMPARE(v.has_value(), value >= 0);
        if (v)
            QCOMPARE(*v, value);
        else
            QVERIFY2(problem.startsWith(message), qPrintable(problem));
    }

    // A field left shows what is stored: rounded to its places, in the form
    // it was typed (grouped as grouped, a rate's sign kept); a text that does
    // not read, or shows the stored figure already, stays.
    void shownAsStored_data()
    {
        // typed goes into the editor, and shown is the text it must hold after the call.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("shown");
        QTest::newRow("half a cent up") << "100.005" << false << 2 << "100.01";
        // Halves round away from zero: -2.675 becomes -2.68, although 2.675 as a double lies just
        // below the half.
        QTest::newRow("half a cent down, negative") << "-2.675" << false << 2 << "-2.68";
        QTest::newRow("grouped") << "1,234.565" << false << 2 << "1,234.57";
        QTest::newRow("full-width") << QStringLiteral("１２.３４５") << false << 2 << "12.35";
        // Trailing zeros are dropped and a result rounded to zero loses its minus sign, giving
        // "0".
        QTest::newRow("to nothing") << "-0.004" << false << 2 << "0";
        // 9.999 rounds up to a whole number and is shown without a point.
        QTest::newRow("to a whole unit") << "9.999" << false << 2 << "10";
        // The text already shows the stored figure, so it stays as typed and the call returns
        // false.
        QTest::newRow("as stored") << "1,200" << false << 2 << "1,200";
        QTest::newRow("a rate with its sign") << "5.125%" << true << 2 << "5.13%";
        QTest::newRow("six places") << "0.0531234" << false << 6 << "0.053123";
        // Text that does not read is left alone.
        QTest::newRow("no figure") << "12,34" << false << 2 << "12,34";
    }
    void shownAsStored()
    {
        QFETCH(QString, typed);
        QFETCH(bool, percent);
        QFETCH(int, decimals);
        QFETCH(QString, shown);
        QLineEdit editor;
        editor.setText(typed);
        // The return value reports whether the editor's text was replaced.
        QCOMPARE(core::showAsStored(&editor, percent ? FigureKind::Percent : FigureKind::Amount, decimals), shown != typed);
        QCOMPARE(editor.text(), shown);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestTypedFigure)
#include "tst_typedfigure.moc"
