// Text routines shared by the modules, null handling, the text calculator,
// SQL literals, the GBK form and the string encoder. Positions count from 1
// and comparisons are case-sensitive throughout.

#include "testkit.h"

#include "encoder.h"
#include "msgbox.h"
#include "textutils.h"

#include <QDate>
#include <QtTest>

using namespace core;

// Checks the shared text routines with QtTest, mostly as data-driven pairs: each name_data slot
// declares typed columns and adds named rows, and QtTest then runs the slot of the same name once
// per row, where QFETCH reads that row's values and QCOMPARE checks the routine's result. Slots
// without a _data partner run once. The Check_Null rows run inside a testkit::Sandbox, which
// records the message box instead of showing it. The encoder checks combine letter-shape rules,
// hand-worked outputs and how a changed byte spreads. Rows share no state, because each one takes
// fresh values from its table.
class TstTextUtils : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs slots by name, so each test slot finds its table only through the matching
    // name_data slot. If one of a pair is renamed and the other is not, the test slot runs without
    // rows and its QFETCH calls find no columns.
    void replace_data();
    void replace();
    void instr_data();
    void instr();
    void num_data();
    void num();
    void substr_data();
    void substr();
    void pad_data();
    void pad();
    void replicate_data();
    void replicate();
    void trimStr_data();
    void trimStr();
    void convertMonth_data();
    void convertMonth();
    void isNumber_data();
    void isNumber();
    void replaceString_data();
    void replaceString();
    void compareValue_data();
    void compareValue();

    void nvl_data();
    void nvl();
    void checkNull_data();
    void checkNull();

    void calculate_data();
    void calculate();
    void calculateSteps_data();
    void calculateSteps();

    void sqlLiterals_data();
    void sqlLiterals();
    // gbk and gbkUnmappable have no _data partner, so each runs exactly once with its own fixed
    // inputs.
    void gbk();
    void gbkUnmappable();

    void encoderShape_data();
    void encoderShape();
    void encoderGolden_data();
    void encoderGolden();
    // These two encoder slots also take no table. They compare encodings of related inputs with
    // each other instead of with fixed expected texts.
    void encoderChangePropagatesForwardOnly();
    void encoderChineseIsEncodedFromGbkBytes();
};

// ---- search and replace -------------------------------------------------------

void TstTextUtils::replace_data()
{
    // Column names and types must match the QFETCH calls in replace() exactly, because QFETCH
    // looks a column up by name and type.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one letter in three") << "aaa" << "a" << "b" << "bbb";
    // Matches are found left to right and never overlap: the first two letters of "aaa" become "b"
    // and the lone third "a" is kept, giving "ba".
    QTest::newRow("two letters in three") << "aaa" << "aa" << "b" << "ba";
    QTest::newRow("placeholder") << "where nsrid=!nsrid! and x=!nsrid!" << "!nsrid!" << "12"
                                 << "where nsrid=12 and x=12";
    QTest::newRow("not found") << "abc" << "x" << "y" << "abc";
    // An empty search text returns the input unchanged instead of inserting newText between every
    // character.
    QTest::newRow("empty old") << "abc" << "" << "y" << "abc";
    QTest::newRow("case-sensitive") << "AbA" << "a" << "x" << "AbA";
    // The result "aab" shows that inserted text is not searched again, so a replacement that
    // contains the old text still ends.
    QTest::newRow("new contains old") << "ab" << "a" << "aa" << "aab";
    QTest::newRow("to empty") << "a-b-c" << "-" << "" << "abc";
    QTest::newRow("Chinese") << "年度年度" << "年" << "月" << "月度月度";
}

void TstTextUtils::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, expected);
    QCOMPARE(FStr_Replace(text, oldText, newText), expected);
}

void TstTextUtils::instr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    QTest::newRow("first") << "abcabcabc" << "abc" << 1 << 1 << 1;
    QTest::newRow("second") << "abcabcabc" << "abc" << 1 << 2 << 4;
    // start only sets where the search begins, and the result is still a position in the whole
    // text. In "abcabcabc", occurrences begin at 1, 4 and 7, so starting at 3 finds 4 first and 7
    // second, and there is no third.
    QTest::newRow("start 3 finds the next, whole-text position") << "abcabcabc" << "abc" << 3 << 1 << 4;
    QTest::newRow("start 3, second occurrence after it") << "abcabcabc" << "abc" << 3 << 2 << 7;
    QTest::newRow("start 3, too few occurrences") << "abcabcabc" << "abc" << 3 << 3 << 0;
    QTest::newRow("start on an occurrence") << "abcabc" << "abc" << 4 << 1 << 4;
    QTest::newRow("start on the last character") << "abca" << "a" << 4 << 1 << 4;
    QTest::newRow("start beyond the text") << "abc" << "c" << 4 << 1 << 0;
    // A count of zero or below finds nothing and returns 0. A result of 0 means "no such
    // occurrence" in every row.
    QTest::newRow("n is 0") << "abc" << "a" << 1 << 0 << 0;
    QTest::newRow("n negative") << "abc" << "a" << 1 << -1 << 0;
    QTest::newRow("not found") << "abc" << "x" << 1 << 1 << 0;
    QTest::newRow("case-sensitive") << "aA" << "A" << 1 << 1 << 2;
    QTest::newRow("Chinese counts characters") << "一二三二" << "二" << 3 << 1 << 4;
}

void TstTextUtils::instr()
{
    QFETCH(QString, text);
    QFETCH(QString, sub);
    QFETCH(int, start);
    QFETCH(int, n);
    QFETCH(int, expected);
    // The argument order is text, sub, start, n, and the result is a 1-based position.
    QCOMPARE(FStr_Instr(text, sub, start, n), expected);
}

void TstTextUtils::num_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<int>("expected");
    QTest::newRow("one letter") << "aaa" << "a" << 3;
    // Counting does not overlap: "aaaa" holds "aa" at 1 and 3 for a count of 2, not at 1, 2 and 3.
    QTest::newRow("non-overlapping") << "aaa" << "aa" << 1;
    QTest::newRow("four in pairs") << "aaaa" << "aa" << 2;
    // An empty sub counts as no occurrence at all, so the count is 0.
    QTest::newRow("empty sub") << "abc" << "" << 0;
    QTest::newRow("empty text") << "" << "a" << 0;
    QTest::newRow("case-sensitive") << "Aa" << "a" << 1;
    QTest::newRow("separators") << "1,234,567" << "," << 2;
}

void TstTextUtils::num()
{
    QFETCH(QString, text);
    QFETCH(QString, sub);
    QFETCH(int, expected);
    QCOMPARE(FStr_Num(text, sub), expected);
}

void TstTextUtils::substr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // The start position is 1-based, so from 2 with count 3 takes characters 2, 3 and 4. A count
    // running past the end returns only what is left.
    QTest::newRow("middle") << "abcdef" << 2 << 3 << "bcd";
    QTest::newRow("from the first") << "abcdef" << 1 << 2 << "ab";
    QTest::newRow("fewer at the end") << "abcdef" << 5 << 10 << "ef";
    QTest::newRow("start past the end") << "abcdef" << 7 << 1 << "";
    QTest::newRow("count 0") << "abcdef" << 2 << 0 << "";
    // Positions count QString characters, so each Chinese character is one position whatever its
    // encoded byte length.
    QTest::newRow("characters, not bytes") << "中国人" << 2 << 1 << "国";
}

void TstTextUtils::substr()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(FStr_Substr(text, from, count), expected);
}

void TstTextUtils::pad_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("pad");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::newRow("single character") << "5" << 4 << "0" << "0005" << "5000";
    QTest::newRow("already long enough") << "abc" << 3 << "0" << "abc" << "abc";
    // length is the exact result length. Text longer than that is cut to its first characters for
    // both the left and the right pad.
    QTest::newRow("too long is cut to its start") << "abcdef" << 3 << "0" << "abc" << "abc";
    QTest::newRow("length 0") << "abc" << 0 << "0" << "" << "";
    // With an empty pad, short text cannot grow, so it comes back as it is.
    QTest::newRow("empty pad leaves short text") << "ab" << 5 << "" << "ab" << "ab";
    QTest::newRow("empty pad still cuts a long text") << "abcdef" << 2 << "" << "ab" << "ab";
    // The repeat farthest from the text is the one cut; the pad keeps its
    // characters nearest the text.
    QTest::newRow("two-character pad, cut repeat") << "5" << 4 << "ab" << "bab5" << "5aba";
    QTest::newRow("two-character pad, whole repeats") << "5" << 5 << "ab" << "abab5" << "5abab";
    // Two pad characters are needed here. The left pad keeps the end of "123", giving "23x", and
    // the right pad keeps its start, giving "x12".
    QTest::newRow("three-character pad") << "x" << 3 << "123" << "23x" << "x12";
    QTest::newRow("empty text") << "" << 3 << "*" << "***" << "***";
    QTest::newRow("Chinese pad") << "1" << 3 << "零" << "零零1" << "1零零";
}

void TstTextUtils::pad()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, pad);
    QFETCH(QString, left);
    QFETCH(QString, right);
    // Each row checks both directions with one expected text per side, because the cut and the
    // too-long cases differ between the two pads.
    QCOMPARE(FStr_LPad(text, length, pad), left);
    QCOMPARE(FStr_RPad(text, length, pad), right);
}

void TstTextUtils::replicate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // The text is repeated n times. Zero, a negative n or an empty text all give an empty result.
    QTest::newRow("three") << "ab" << 3 << "ababab";
    QTest::newRow("one") << "ab" << 1 << "ab";
    QTest::newRow("zero") << "ab" << 0 << "";
    QTest::newRow("negative") << "ab" << -2 << "";
    QTest::newRow("empty text") << "" << 5 << "";
}

void TstTextUtils::replicate()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    // The routine takes a qint16, so the table keeps every n small enough to pass through this
    // cast unchanged.
    QCOMPARE(REPLICATE(text, static_cast<qint16>(n)), expected);
}

void TstTextUtils::trimStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ch");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading zeros") << "000120" << "0" << "120";
    // Only the leading run of ch is removed. The zeros after the "1" in "0100" stay.
    QTest::newRow("only leading repeats") << "0100" << "0" << "100";
    QTest::newRow("nothing to trim") << "120" << "0" << "120";
    QTest::newRow("all of it") << "000" << "0" << "";
    // An empty ch removes nothing.
    QTest::newRow("empty ch") << "000" << "" << "000";
    // Trailing blanks survive, as "  a " becomes "a ", so this is a trim on the left only.
    QTest::newRow("blanks") << "  a " << " " << "a ";
    QTest::newRow("case-sensitive") << "Aab" << "a" << "Aab";
}

void TstTextUtils::trimStr()
{
    QFETCH(QString, text);
    QFETCH(QString, ch);
    QFETCH(QString, expected);
    QCOMPARE(TRIM_STR(text, ch), expected);
}

void TstTextUtils::convertMonth_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("expected");
    // Months start at 1, so month m takes names[m - 1]. Each generated row is named by its month
    // number through the "%d" format.
    const QStringList names = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};
    for (int m = 1; m <= 12; ++m)
        QTest::addRow("%d", m) << m << names[m - 1];
    // Any month outside 1 to 12, including 0 and negatives, gives an empty text.
    QTest::newRow("0") << 0 << "";
    QTest::newRow("13") << 13 << "";
    QTest::newRow("-1") << -1 << "";
}

void TstTextUtils::convertMonth()
{
    QFETCH(int, month);
    QFETCH(QString, expected);
    QCOMPARE(convert_month(month), expected);
}

void TstTextUtils::isNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("digits") << "123" << true;
    QTest::newRow("decimal") << "1.5" << true;
    QTest::newRow("negative decimal") << "-1.5" << true;
    // At most one "." and one "-", wherever they stand: these pass the check.
    QTest::newRow("minus alone") << "-" << true;
    QTest::newRow("point alone") << "." << true;
    QTest::newRow("minus inside") << "1-2" << true;
    QTest::newRow("trailing minus") << "5-" << true;
    QTest::newRow("both alone") << "-." << true;
    // Empty text is rejected even though it holds no forbidden character, so at least one
    // character is required.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two points") << "1.2.3" << false;
    QTest::newRow("two minus") << "--1" << false;
    QTest::newRow("letter") << "1a" << false;
    // Only ASCII digits, "." and "-" are accepted. Blanks, "+", exponents, group separators and
    // full-width digits all fail the check.
    QTest::newRow("blank") << " 1" << false;
    QTest::newRow("plus") << "+1" << false;
    QTest::newRow("exponent") << "1e5" << false;
    QTest::newRow("separator") << "1,000" << false;
    QTest::newRow("full-width digit") << "１" << false;
}

void TstTextUtils::isNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(Isnumber(text), expected);
}

void TstTextUtils::replaceString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Only digits and the first "." are kept. In "a1b2.3.4" the letters and the second point go,
    // giving 12.34.
    QTest::newRow("digits and first point") << "a1b2.3.4" << "12.34";
    QTest::newRow("amount with currency") << "¥1,234.50元" << "1234.50";
    // The minus sign is dropped along with every other non-digit, so a negative amount loses its
    // sign.
    QTest::newRow("minus dropped") << "-5" << "5";
    QTest::newRow("nothing numeric") << "abc" << "";
    QTest::newRow("empty") << "" << "";
}

void TstTextUtils::replaceString()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceString(text), expected);
}

void TstTextUtils::compareValue_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("expected");
    // Each of the six operators "=", "<>", ">", "<", ">=", "<=" is checked in both its true and
    // false cases.
    QTest::newRow("= equal") << "a" << "=" << "a" << true;
    QTest::newRow("= different") << "a" << "=" << "b" << false;
    QTest::newRow("<> different") << "a" << "<>" << "b" << true;
    QTest::newRow("<> equal") << "a" << "<>" << "a" << false;
    QTest::newRow("> equal") << "a" << ">" << "a" << false;
    QTest::newRow("> greater") << "b" << ">" << "a" << true;
    QTest::newRow("< equal") << "a" << "<" << "a" << false;
    QTest::newRow("< less") << "a" << "<" << "b" << true;
    QTest::newRow(">= equal") << "a" << ">=" << "a" << true;
    QTest::newRow(">= less") << "a" << ">=" << "b" << false;
    QTest::newRow("<= equal") << "a" << "<=" << "a" << true;
    QTest::newRow("<= greater") << "b" << "<=" << "a" << false;
    // Ordinal character order: capitals before small letters, texts not numbers.
    QTest::newRow("ordinal case") << "B" << "<" << "a" << true;
    // "10" sorts before "9" because its first character, "1", comes before "9". Numeric text is
    // never compared by value here.
    QTest::newRow("text, not number") << "10" << "<" << "9" << true;
    QTest::newRow("prefix is less") << "ab" << "<" << "abc" << true;
    // An operator outside the six recognised forms, even a common one such as "==", gives false
    // rather than an error.
    QTest::newRow("unknown operator ==") << "a" << "==" << "a" << false;
    QTest::newRow("unknown operator !=") << "a" << "!=" << "b" << false;
    QTest::newRow("empty operator") << "a" << "" << "a" << false;
}

void TstTextUtils::compareValue()
{
    QFETCH(QString, a);
    QFETCH(QString, op);
    QFETCH(QString, b);
    QFETCH(bool, expected);
    QCOMPARE(Compare_Value(a, op, b), expected);
}

// ---- nvl / Check_Null -----------------------------------------------------------

void TstTextUtils::nvl_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected");
    // The default is used for unassigned, null and empty-text values. Blanks, zero, false and
    // dates count as real values and are returned as they are.
    const QVariant def(QStringLiteral("默认"));
    QTest::newRow("unassigned") << QVariant() << def << def;
    // A variant built from a type alone holds that type but no value. It counts as missing just
    // like an unassigned one.
    QTest::newRow("null (database NULL)") << QVariant(QMetaType(QMetaType::Int)) << def << def;
    QTest::newRow("null text") << QVariant(QMetaType(QMetaType::QString)) << def << def;
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << def << def;
    // QString() and an empty literal both count as empty, so the null and empty forms of text are
    // treated alike.
    QTest::newRow("default text of empty QString") << QVariant(QString()) << def << def;
    QTest::newRow("blanks are a value") << QVariant(QStringLiteral("  ")) << def << QVariant(QStringLiteral("  "));
    QTest::newRow("zero") << QVariant(0) << QVariant(5) << QVariant(0);
    QTest::newRow("zero double") << QVariant(0.0) << QVariant(5.0) << QVariant(0.0);
    QTest::newRow("false") << QVariant(false) << QVariant(true) << QVariant(false);
    QTest::newRow("date") << QVariant(QDate(2008, 12, 31)) << QVariant(QDate(2000, 1, 1))
                          << QVariant(QDate(2008, 12, 31));
    QTest::newRow("text") << QVariant(QStringLiteral("x")) << def << QVariant(QStringLiteral("x"));
}

void TstTextUtils::nvl()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);
    // The core:: prefix is needed because inside this slot, which is also named nvl, an
    // unqualified nvl would name the member slot.
    const QVariant r = core::nvl(value, defaultValue);
    // The types are compared first because QVariant equality can match numbers across types, such
    // as an int and a double holding 0. This check proves the value comes back in its own type.
    QCOMPARE(r.typeId(), expected.typeId());
    QCOMPARE(r, expected);
}

void TstTextUtils::checkNull_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("boxShown");
    // Check_Null returns true for unassigned, null, empty or all-blank values. It shows a box only
    // when the message has non-blank text.
    const QString msg = QStringLiteral("请输入纳税人名称！");
    QTest::newRow("unassigned") << QVariant() << msg << true << true;
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString)) << msg << true << true;
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << msg << true << true;
    QTest::newRow("blanks") << QVariant(QStringLiteral("   ")) << msg << true << true;
    // A blank value with an empty or all-blank message is still reported as null, but no box
    // appears.
    QTest::newRow("blanks, empty message") << QVariant(QStringLiteral("   ")) << QString() << true << false;
    QTest::newRow("blanks, blank message") << QVariant(QStringLiteral("   ")) << QStringLiteral("  ") << true << false;
    QTest::newRow("text") << QVariant(QStringLiteral(" a ")) << msg << false << false;
    // Numbers are never null, not even 0. A text "0" is also a real value.
    QTest::newRow("zero is never null") << QVariant(0) << msg << false << false;
    QTest::newRow("zero double") << QVariant(0.0) << msg << false << false;
    QTest::newRow("text zero") << QVariant(QStringLiteral("0")) << msg << false << false;
}

void TstTextUtils::checkNull()
{
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QFETCH(bool, expected);
    QFETCH(bool, boxShown);

    // The sandbox records message boxes instead of showing them, so the test can check them
    // without a person clicking.
    testkit::Sandbox sandbox;
    // The expectation has to be registered before Check_Null runs, because the box is raised
    // during that call.
    if (boxShown)
        sandbox.boxes.expect(message);
    QCOMPARE(Check_Null(value, message), expected);
    TESTKIT_VERIFY_BOXES(sandbox);
    // When no expectation was set, this count of 0 is what proves no box appeared.
    QCOMPARE(sandbox.boxes.shown().size(), boxShown ? 1 : 0);
    if (boxShown) {
        // The request of the single recorded box is read here so that its text, caption and icon
        // can be checked one by one.
        const desk::BoxRequest &r = sandbox.boxes.shown().first().request;
        QCOMPARE(r.text, message);
        QCOMPARE(r.caption, QStringLiteral("提示"));
        QCOMPARE(r.icon, desk::BoxIcon::Question);
    }
}

// ---- the text calculator ----------------------------------------------------------

void TstTextUtils::calculate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number alone") << "7" << "7";
    // An empty expression gives empty text, the same result as a zero or failed calculation.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("add") << "1+2" << "3";
    QTest::newRow("blanks") << " 1 + 2 " << "3";
    QTest::newRow("decimals") << "1.5+2.25" << "3.75";
    QTest::newRow("multiplication first") << "1+2*3" << "7";
    QTest::newRow("mul, div, sub") << "2*3-4/2" << "4";
    // All multiplications come before all divisions: 8/(2*2).
    QTest::newRow("multiplication before division") << "8/2*2" << "2";
    QTest::newRow("divisions left to right") << "8/2/2" << "2";
    // Subtractions run left to right: (1-2)-3 is -4, not 1-(2-3), which is 2.
    QTest::newRow("subtractions left to right") << "1-2-3" << "-4";
    QTest::newRow("negative first operand") << "-5-3" << "-8";
    QTest::newRow("negative multiplicand") << "-2*3" << "-6";
    QTest::newRow("negative multiplier") << "2*-3" << "-6";
    QTest::newRow("product subtracted") << "1-2*3" << "-5";
    QTest::newRow("negative product subtracted") << "1-2*-3" << "7";
    QTest::newRow("negative product added") << "1+2*-3" << "-5";
    QTest::newRow("subtraction then addition") << "2-3+4" << "3";
    QTest::newRow("addition then subtraction") << "1+2-5" << "-2";
    QTest::newRow("division") << "10/4" << "2.5";
    // Results keep the shortest digits that read back as the same double. So 1/3 shows sixteen
    // threes, and 0.1+0.2 shows its binary rounding error.
    QTest::newRow("a third") << "1/3" << "0.3333333333333333";
    QTest::newRow("binary fractions") << "0.1+0.2" << "0.30000000000000004";
    // Results are plain decimal texts, also when tiny or huge, and scan as operands again.
    QTest::newRow("tiny result") << "1/100000" << "0.00001";
    QTest::newRow("tiny result used again") << "1/10000+1" << "1.0001";
    QTest::newRow("tiny result doubled") << "2*1/100000" << "0.00002";
    // The product prints all its digits with no exponent, so it can be read back as an operand.
    QTest::newRow("huge result") << "100000000*100000000" << "10000000000000000";
    QTest::newRow("group") << "(1+2)*3" << "9";
    QTest::newRow("nested groups") << "2*(3+(4-1))" << "12";
    QTest::newRow("two groups") << "((1+2)*(3+4))" << "21";
    QTest::newRow("groups subtracted") << "(1+2)-(3+4)" << "-4";
    QTest::newRow("negative group") << "(2-5)*2" << "-6";
    QTest::newRow("group in a group") << "(((2)))" << "2";
    // Sign pairs are folded before evaluating, with or without blanks between them: "- -" and "--"
    // become "+", and "+ -" becomes "-".
    QTest::newRow("\"- -\" becomes +") << "5 - -3" << "8";
    QTest::newRow("\"+ -\" becomes -") << "5 + -3" << "2";
    QTest::newRow("\"--\" becomes +") << "5--3" << "8";
    // A zero result is returned as empty text, so callers cannot tell zero from a failed
    // expression by the result alone.
    QTest::newRow("zero result -> empty") << "2-2" << "";
    QTest::newRow("zero group times a number") << "(1-1)*5" << "";
    QTest::newRow("zero group, negatives cancel") << "(1-2)-(3-4)" << "";
    // A zero part is an empty operand: the operators around it still apply.
    QTest::newRow("zero product then more products") << "2*0*3" << "";
    QTest::newRow("zero product then division") << "0*5/2" << "";
    QTest::newRow("zero group then product") << "(2-2)*3" << "";
    // 2-2 leaves an empty operand, which the following +5 treats as 0, so the result is 5.
    QTest::newRow("zero difference then sum") << "2-2+5" << "5";
    QTest::newRow("sum with zero difference") << "5+2-2" << "5";
    // Division by zero, whether literal or from a group, gives empty text, as unbalanced
    // parentheses do.
    QTest::newRow("division by zero") << "4/0" << "";
    QTest::newRow("division by a zero group") << "4/(1-1)" << "";
    QTest::newRow("unbalanced open") << "(1+2" << "";
    QTest::newRow("unbalanced close") << "1+2)" << "";
    QTest::newRow("unbalanced nested") << "((1+2)" << "";
}

void TstTextUtils::calculate()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    QCOMPARE(Calculate(expression), expected);
}

void TstTextUtils::calculateSteps_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Each step routine takes a text holding one operator of its kind and returns the result as
    // text, with empty text for zero.
    QTest::newRow("add") << "+" << "1.5+2.25" << "3.75";
    QTest::newRow("add, blank first operand") << "+" << "+2" << "2";
    QTest::newRow("add, blank second operand") << "+" << "2+" << "2";
    QTest::newRow("add, negative second operand") << "+" << "1+-3" << "-2";
    QTest::newRow("add, zero result") << "+" << "2+-2" << "";
    // A blank or non-numeric operand counts as 0: "x+2" is 0+2. For multiplication or division
    // this zero makes the result empty.
    QTest::newRow("add, not a number counts 0") << "+" << "x+2" << "2";
    QTest::newRow("sub") << "-" << "5-3" << "2";
    // A leading minus belongs to the first operand: "-5-3" splits at the later minus, and the
    // result is -8.
    QTest::newRow("sub, negative first operand") << "-" << "-5-3" << "-8";
    QTest::newRow("sub, blank second operand") << "-" << "5-" << "5";
    // "-5" with no first operand is read as 0-5, so the result is -5.
    QTest::newRow("sub, blank first operand") << "-" << "-5" << "-5";
    QTest::newRow("sub, zero result") << "-" << "3-3" << "";
    QTest::newRow("sub, not a number counts 0") << "-" << "5-y" << "5";
    QTest::newRow("mul") << "*" << "1.5*4" << "6";
    QTest::newRow("mul, negative") << "*" << "-2*3" << "-6";
    QTest::newRow("mul, blank first operand") << "*" << "*3" << "";
    QTest::newRow("mul, blank second operand") << "*" << "2*" << "";
    QTest::newRow("mul, not a number counts 0") << "*" << "x*4" << "";
    QTest::newRow("div") << "/" << "1/4" << "0.25";
    // A zero dividend gives 0, which is returned as empty, the same as a zero or blank divisor.
    QTest::newRow("div, zero dividend") << "/" << "0/4" << "";
    QTest::newRow("div, zero divisor") << "/" << "4/0" << "";
    QTest::newRow("div, blank divisor") << "/" << "4/" << "";
    QTest::newRow("div, blank dividend") << "/" << "/4" << "";
}

void TstTextUtils::calculateSteps()
{
    QFETCH(QString, op);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString r;
    // The op column only chooses which step routine runs. Any op other than "+", "-" or "*" goes
    // to the division routine.
    if (op == QLatin1String("+"))
        r = Calculate_add(text);
    else if (op == QLatin1String("-"))
        r = Calculate_sub(text);
    else if (op == QLatin1String("*"))
        r = Calculate_mul(text);
    else
        r = Calculate_div(text);
    QCOMPARE(r, expected);
}

// ---- SQL literals and GBK ------------------------------------------------------------

void TstTextUtils::sqlLiterals_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "abc" << "abc" << "'abc'";
    // sqlEscape doubles each single quote. sqlQuote escapes the same way and then wraps the result
    // in one more quote on each side.
    QTest::newRow("one quote") << "O'Brien" << "O''Brien" << "'O''Brien'";
    QTest::newRow("quotes at the ends") << "'x'" << "''x''" << "'''x'''";
    // An empty value quotes to two quote characters, an empty SQL string literal.
    QTest::newRow("empty") << "" << "" << "''";
    QTest::newRow("Chinese") << "税务'局" << "税务''局" << "'税务''局'";
}

void TstTextUtils::sqlLiterals()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QFETCH(QString, quoted);
    QCOMPARE(sqlEscape(value), escaped);
    QCOMPARE(sqlQuote(value), quoted);
}

void TstTextUtils::gbk()
{
    bool ok = false;
    const QByteArray bytes = toGbk(QStringLiteral("中国"), &ok);
    // ok is checked before the bytes are compared, so a missing code page fails with a clear
    // message instead of a byte mismatch.
    QVERIFY2(ok, "the GBK code page must be available");
    QCOMPARE(bytes, QByteArray::fromHex("d6d0b9fa"));
    // ASCII letters and digits come out as the same single bytes, one per character.
    QCOMPARE(toGbk(QStringLiteral("AB1"), &ok), QByteArray("AB1"));
    QVERIFY(ok);
    // fromGbk reverses toGbk, so the same four bytes decode back to the original two characters.
    QCOMPARE(fromGbk(QByteArray::fromHex("d6d0b9fa")), QStringLiteral("中国"));
}

void TstTextUtils::gbkUnmappable()
{
    // ok starts true so that the check proves toGbk sets it false, not merely leaves it unset.
    bool ok = true;
    toGbk(QStringLiteral("a\U0001F600b"), &ok);   // an emoji has no GBK form
    QVERIFY(!ok);
    // ok is reset between the calls so the second check does not pass on the first call's result.
    ok = true;
    toGbk(QStringLiteral("한"), &ok);               // nor has a Hangul syllable
    QVERIFY(!ok);
}

// ---- the string encoder --------------------------------------------------------------

void TstTextUtils::encoderShape_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("one letter") << "A";
    // The rows cover empty text, ASCII, punctuation, Chinese and mixed text, so one-byte and
    // two-byte GBK characters are both measured.
    QTest::newRow("taxpayer number") << "110108123456789";
    QTest::newRow("punctuation") << "!@#$%^&*()_+-=[]{};':\",./<>?`~ ";
    QTest::newRow("Chinese") << "北京市海淀区固定资产";
    QTest::newRow("mixed") << "资产A-01 原值1234.56";
}

void TstTextUtils::encoderShape()
{
    QFETCH(QString, text);
    // n counts GBK bytes, not QString characters: each Chinese character is one character but two
    // bytes, and so four letters.
    const int n = toGbk(text).size();
    // The same shape rules are checked for EncodeStr and for Encrypt with the two end keys, 0 and
    // 0xFFFF.
    for (const QString &encoded : {EncodeStr(text), Encrypt(text, 0), Encrypt(text, 0xFFFF)}) {
        // Each byte becomes exactly two capital letters, so an empty text encodes to an empty
        // string.
        QCOMPARE(encoded.size(), 2 * n);
        for (int i = 0; i < encoded.size(); ++i) {
            const QChar c = encoded[i];
            QVERIFY2(c >= QLatin1Char('A') && c <= QLatin1Char('Z'), qPrintable(encoded));
            // The first letter of a pair is the byte divided by 26: 0 to 9.
            if (i % 2 == 0)
                QVERIFY2(c <= QLatin1Char('J'), qPrintable(encoded));
        }
    }
}

void TstTextUtils::encoderGolden_data()
{
    // Worked by hand from the rule and the constants in encoder.h:
    // c = b XOR high(k); k = (c + k) * M + A (mod 65536); "A"+c/26, "A"+c%26.
    //  "A" with key 0: c = 0x41 = 65 -> "CN".
    //  "ABC" with the built-in key 0x2F17: c = 0x41^0x2F = 110 -> "EG",
    //   k = (110+12055)*27947+14993 mod 65536 = 0xD6E8; c = 0x42^0xD6 = 148 -> "FS",
    //   k = (148+55016)*27947+14993 mod 65536 = 0x3865; c = 0x43^0x38 = 123 -> "ET".
    //  "中" (GBK d6 d0) with key 0: c = 214 -> "IG", k = 214*27947+14993 mod 65536 = 0x7C83,
    //   c = 0xD0^0x7C = 172 -> "GQ".
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("A, key 0") << "A" << 0 << "CN";
    // The built-in key is cast to int only to fit the int column. The slot casts it back to
    // quint16.
    QTest::newRow("ABC, built-in key") << "ABC" << int(kEncoderKey) << "EGFSET";
    QTest::newRow("中, key 0") << "中" << 0 << "IGGQ";
}

void TstTextUtils::encoderGolden()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, expected);
    QCOMPARE(Encrypt(text, static_cast<quint16>(key)), expected);
    // EncodeStr is checked only on the built-in key row, where it must equal Encrypt with
    // kEncoderKey.
    if (key == kEncoderKey)
        QCOMPARE(EncodeStr(text), expected);
}

void TstTextUtils::encoderChangePropagatesForwardOnly()
{
    const QString a = EncodeStr(QStringLiteral("ABCDEFGH"));
    const QString b = EncodeStr(QStringLiteral("ABCXEFGH"));   // the fourth byte differs
    // Eight ASCII bytes give sixteen letters, two per byte, for both inputs.
    QCOMPARE(a.size(), 16);
    QCOMPARE(b.size(), 16);
    // The first six letters are the pairs of bytes 0 to 2, which come before the change.
    QCOMPARE(b.left(6), a.left(6));   // the pairs before it are untouched
    // The key for each byte depends on the previous encoded byte, so changing byte 3 changes its
    // key chain from there on. Pairs 3 to 7 are each checked to differ for this input.
    for (int pair = 3; pair < 8; ++pair)
        QVERIFY2(a.mid(2 * pair, 2) != b.mid(2 * pair, 2), qPrintable(QStringLiteral("pair %1").arg(pair)));
}

void TstTextUtils::encoderChineseIsEncodedFromGbkBytes()
{
    // Two characters are four GBK bytes and eight letters; the first character
    // encodes the same whatever follows it.
    const QString one = EncodeStr(QStringLiteral("中"));
    const QString two = EncodeStr(QStringLiteral("中国"));
    // One Chinese character is two GBK bytes, so it encodes to four letters.
    QCOMPARE(one.size(), 4);
    QCOMPARE(two.size(), 8);
    QCOMPARE(two.left(4), one);
}

// QTEST_MAIN supplies main, creates the application object and runs every private slot in
// declaration order. The moc include is needed because the Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(TstTextUtils)
#include "tst_textutils.moc"
