// The rounding rule of stored amounts and the amount texts with thousands
// separators. Every expected value below is worked by hand from the rules:
// half away from zero, a zero amount shown as an empty text, the fraction cut
// to ten digits before rounding, a carry moving the integer part away from zero.

#include "testkit.h"

#include "amounts.h"

#include <QRandomGenerator>
#include <QtTest>

#include <limits>
#include <cmath>

using namespace core;

// Qt Test cases for the amount routines. Each slot with a _data partner runs once for every row
// added there and fetches the columns by name.
class TstAmounts : public QObject {
    Q_OBJECT

private slots:
    void amountFitsFourteenIntegerDigits_data();
    void amountFitsFourteenIntegerDigits();
    void dround_data();
    void dround();
    void droundNeverAnswersNegativeZero_data();
    void droundNeverAnswersNegativeZero();
    void droundWidestDigitCount();
    void droundAgreesWithTheDecimalText();
    void droundOfAProductAgreesWithTheExactProduct();
    void fixedText_data();
    void fixedText();

    void roundEx_data();
    void roundEx();
    void roundToEx_data();
    void roundToEx();

    void formats_data();
    void formats();

    void unStrFormat_data();
    void unStrFormat();
    void unStrFormatRejectsNonAmounts_data();
    void unStrFormatRejectsNonAmounts();

    void strFormat_data();
    void strFormat();
    void strFormatRejectsNonAmounts();

    void shortest_data();
    void shortest();
};

// ---- DRound -----------------------------------------------------------------

void TstAmounts::dround_data()
{
    // In each row, DRound(value, digits) must equal expected exactly, compared as doubles.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("expected");

    // Amounts of exactly half a fen, held as doubles a hair below (or above)
    // the half at every size: each rounds away from zero as written.
    QTest::newRow("2.675 -> 2.68") << 2.675 << 2 << 2.68;
    QTest::newRow("-2.675 -> -2.68") << -2.675 << 2 << -2.68;
    QTest::newRow("4,498.895 -> 4,498.90") << 4498.895 << 2 << 4498.90;
    QTest::newRow("-4,498.895 -> -4,498.90") << -4498.895 << 2 << -4498.90;
    QTest::newRow("25,621.045 -> 25,621.05") << 25621.045 << 2 << 25621.05;
    QTest::newRow("-25,621.045 -> -25,621.05") << -25621.045 << 2 << -25621.05;
    QTest::newRow("172,525.275 -> 172,525.28") << 172525.275 << 2 << 172525.28;
    QTest::newRow("-172,525.275 -> -172,525.28") << -172525.275 << 2 << -172525.28;
    // A carry that runs through every digit makes the integer part one digit longer.
    QTest::newRow("9,999,999.995 -> 10,000,000.00") << 9999999.995 << 2 << 10000000.00;
    QTest::newRow("-9,999,999.995 -> -10,000,000.00") << -9999999.995 << 2 << -10000000.00;
    // Fifteen significant digits, the most a double surely holds, with the half in the last of
    // them.
    QTest::newRow("123,456,789,012.345 -> .35") << 123456789012.345 << 2 << 123456789012.35;
    // A half smaller than one unit of the last place kept, and negative, still goes away from
    // zero.
    QTest::newRow("-0.005 -> -0.01") << -0.005 << 2 << -0.01;
    // Just beside the half, the amount is not a half and stays on its side.
    QTest::newRow("25,621.0449 stays .04") << 25621.0449 << 2 << 25621.04;
    QTest::newRow("25,621.04500001 goes .05") << 25621.04500001 << 2 << 25621.05;
    // Halves that a calculation reaches through binary arithmetic:
    // 102,484.18 x 25 / 100 = 25,621.045 (a tax at 25 %), 1,150,168.50 x 15 / 100
    // = 172,525.275 (an advertising limit), 179,930.20 x 0.025 = 4,498.255
    // (an education limit), 0.1 x 0.15 = 0.015.
    QTest::newRow("line 25 x 25 / 100") << 102484.18 * 25 / 100 << 2 << 25621.05;
    QTest::newRow("revenue x 15 / 100") << 1150168.50 * 15 / 100 << 2 << 172525.28;
    QTest::newRow("wages x 0.025") << 179930.20 * 0.025 << 2 << 4498.26;
    // 0.1 x 0.15 is held a little off 0.015; whichever side it lands on, DRound must answer 0.02.
    QTest::newRow("0.1 x 0.15") << 0.1 * 0.15 << 2 << 0.02;
    QTest::newRow("negative product") << -102484.18 * 25 / 100 << 2 << -25621.05;
    // 0.1 + 0.2 is held as 0.30000000000000004, far below the half at 0 digits, so it answers 0.
    QTest::newRow("0.1 + 0.2 at 0 digits") << 0.1 + 0.2 << 0 << 0.0;
    QTest::newRow("1.005 -> 1.01") << 1.005 << 2 << 1.01;
    QTest::newRow("0.5 at 0 digits -> 1") << 0.5 << 0 << 1.0;
    QTest::newRow("-0.5 at 0 digits -> -1") << -0.5 << 0 << -1.0;
    QTest::newRow("1.5 at 0 digits -> 2") << 1.5 << 0 << 2.0;
    QTest::newRow("-1.5 at 0 digits -> -2") << -1.5 << 0 << -2.0;
    QTest::newRow("below the half stays") << 2.674 << 2 << 2.67;
    QTest::newRow("negative below the half") << -2.674 << 2 << -2.67;
    QTest::newRow("already rounded") << 12.34 << 2 << 12.34;
    // Asking for more digits than the value carries leaves it unchanged.
    QTest::newRow("more digits than the value has") << 0.125 << 5 << 0.125;
    // At three digits, 0.0005 is half of the last place kept and goes up to 0.001.
    QTest::newRow("three digits") << 0.0005 << 3 << 0.001;
    QTest::newRow("zero") << 0.0 << 2 << 0.0;
    // Large amounts whose halves are exact in binary (x.125, x.5).
    QTest::newRow("large, 2 digits") << 9876543210.125 << 2 << 9876543210.13;
    QTest::newRow("large negative, 2 digits") << -9876543210.125 << 2 << -9876543210.13;
    QTest::newRow("large, 0 digits") << 1234567890123.5 << 0 << 1234567890124.0;
    QTest::newRow("large negative, 0 digits") << -1234567890123.5 << 0 << -1234567890124.0;
    // Beyond the range of a 64-bit integer the value must survive unchanged.
    QTest::newRow("1e20") << 1e20 << 2 << 1e20;
    QTest::newRow("-1e20") << -1e20 << 2 << -1e20;
}

void TstAmounts::dround()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(double, expected);
    QCOMPARE(DRound(value, digits), expected);
}

void TstAmounts::droundNeverAnswersNegativeZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    // Each row rounds to zero from below. QCOMPARE alone cannot see the sign, because -0.0 == 0.0,
    // so the sign bit is checked as well.
    QTest::newRow("-0.4 at 0 digits") << -0.4 << 0;
    QTest::newRow("-0.004 at 2 digits") << -0.004 << 2;
    QTest::newRow("-0.0") << -0.0 << 2;
}

void TstAmounts::droundNeverAnswersNegativeZero()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    const double r = DRound(value, digits);
    QCOMPARE(r, 0.0);
    QVERIFY2(!std::signbit(r), "a rounded zero must not carry a minus sign");
}

void TstAmounts::droundWidestDigitCount()
{
    // 255 decimals is the widest count allowed; it must neither overflow nor lose the value.
    const double r = DRound(1.5, 255);
    QVERIFY(std::isfinite(r));
    // 1.5 already has fewer decimals than asked, so it must come back exactly.
    QCOMPARE(r, 1.5);
}

namespace {

// The decimal text rounded half away from zero to `digits` decimals, worked
// on its digits alone, the way one rounds on paper.
QString roundOnPaper(const QString &text, int digits)
{
    // Works on the characters of the text alone, with no double arithmetic. Worked: "-9.995" at 2
    // digits gives whole "9", frac "995" and kept "999". The next fraction digit is '5', so the
    // trailing 9s become 0s, none is left, and a 1 goes in front: "1000", split as "10.00", sign
    // back: "-10.00".
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString body = negative ? text.mid(1) : text;
    const int dot = body.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? body : body.left(dot);
    const QString frac = dot < 0 ? QString() : body.mid(dot + 1);
    // A fraction no longer than `digits` needs no rounding; the caller reads the text back
    // unchanged.
    if (frac.size() <= digits)
        return text;
    QString kept = whole + frac.left(digits);
    // Only the first dropped digit decides. Digits compare as characters, so '5' to '9' round up.
    if (frac.at(digits) >= QLatin1Char('5')) {
        int i = kept.size() - 1;
        while (i >= 0 && kept.at(i) == QLatin1Char('9'))
            kept[i--] = QLatin1Char('0');
        if (i < 0)
            kept.prepend(QLatin1Char('1'));
        else
            kept[i] = QChar(kept.at(i).unicode() + 1);
    }
    // With 0 digits, kept is the whole integer; otherwise its last `digits` characters are the
    // fraction again.
    const QString out = digits == 0 ? kept : kept.left(kept.size() - digits) + QLatin1Char('.') + kept.right(digits);
    return (negative ? QStringLiteral("-") : QString()) + out;
}

QString randomDigits(QRandomGenerator &gen, int count, bool leadingNonZero)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + (i == 0 && leadingNonZero ? 1 + gen.bounded(9) : gen.bounded(10)));
    return s;
}

} // namespace

// Amounts of up to 15 significant digits (what a double holds for sure),
// every other one exactly half a unit of the last decimal kept: the routine
// answers what rounding the written amount on paper answers.
void TstAmounts::droundAgreesWithTheDecimalText()
{
    // The fixed seed makes every run draw the same 200000 amounts, so a failure can be reproduced.
    QRandomGenerator gen(20081231);
    int halves = 0;
    for (int n = 0; n < 200000; ++n) {
        // 0 to 4 decimals are kept, and the whole part has 1 to 12 digits.
        const int digits = gen.bounded(5);
        const int wholeDigits = 1 + gen.bounded(12);
        // About a third of the one-digit whole parts are "0", to cover amounts below one.
        const QString whole = wholeDigits == 1 && gen.bounded(3) == 0 ? QStringLiteral("0") : randomDigits(gen, wholeDigits, true);
        // room is what remains of 15 significant digits after the whole part; a "0" whole part
        // uses none of it.
        const int room = 15 - (whole == QLatin1String("0") ? 0 : whole.size());
        QString frac;
        // The half branch writes `digits` random decimals followed by a 5, exactly half a unit of
        // the last decimal kept ("xy5" at 2 digits). It is taken only when it fits in room.
        if (gen.bounded(2) == 0 && digits + 1 <= room) {
            frac = randomDigits(gen, digits, false) + QLatin1Char('5');
            ++halves;
        } else {
            // Otherwise the fraction has 0 to min(room, 7) digits, so some amounts carry fewer
            // decimals than `digits` and some carry more.
            frac = randomDigits(gen, gen.bounded(qMin(room, 7) + 1), false);
        }
        const QString text = (gen.bounded(2) ? QStringLiteral("-") : QString()) + whole
            + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
        // expected is the text rounded on paper and then read as the nearest double; DRound of the
        // parsed text must land on that same double.
        const double expected = roundOnPaper(text, digits).toDouble();
        const double got = DRound(text.toDouble(), digits);
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("%1 to %2 decimals: expected %3, got %4")
                                 .arg(text).arg(digits).arg(shortestDecimal(expected), shortestDecimal(got))));
    }
    // Confirms the half branch was taken often, so the halves were really exercised and not only
    // the easy cases.
    QVERIFY(halves > 50000);
}

// Amounts in fen times the rates of the year's limits and tax, worked out in
// binary as a formula does ("[line]*15/100", "amount*0.025"): rounded to the
// fen, the result is the exact product rounded half away from zero, worked in
// whole numbers here.
void TstAmounts::droundOfAProductAgreesWithTheExactProduct()
{
    // Rates in tenths of a per cent: 25 %, 15 %, 14 %, 12 %, 2.5 %, 2 %, 0.5 %, 60 %, 20 %.
    const int tenths[] = {250, 150, 140, 120, 25, 20, 5, 600, 200};
    QRandomGenerator gen(20090531);
    int halves = 0;
    for (int n = 0; n < 200000; ++n) {
        // Below 10^11 fen, so scaled stays under about 6 x 10^13, well inside qint64.
        const qint64 fen = qint64(gen.bounded(Q_UINT64_C(100000000000)));   // up to 1,000,000,000.00
        const int rate = tenths[gen.bounded(int(std::size(tenths)))];
        const bool negative = gen.bounded(2);
        // fen x rate / 1000 is the product in fen.
        const qint64 scaled = fen * rate;
        // Worked: fen 10248418 (102,484.18) at 250 gives scaled 2562104500. Dividing by 1000 gives
        // 2562104 with remainder 500, so exact is 2562105, that is 25,621.05. fen is never
        // negative here, so rounding the remainder up is away from zero once the sign is applied.
        const qint64 exact = scaled / 1000 + (scaled % 1000 >= 500 ? 1 : 0);
        if (scaled % 1000 == 500)
            ++halves;
        const double expected = (negative ? -1 : 1) * double(exact) / 100.0;
        const double amount = (negative ? -1 : 1) * double(fen) / 100.0;
        // Two ways a formula reaches the same product, the rate as a percentage over 100 and the
        // rate as a fraction; both must round to the exact fen.
        const double byPercent = amount * (rate / 10.0) / 100;
        const double byFraction = amount * (rate / 1000.0);
        if (DRound(byPercent, 2) != expected || DRound(byFraction, 2) != expected)
            QFAIL(qPrintable(QStringLiteral("%1 x %2 per mille: expected %3, got %4 and %5")
                                 .arg(shortestDecimal(amount)).arg(rate)
                                 .arg(shortestDecimal(expected), shortestDecimal(DRound(byPercent, 2)),
                                      shortestDecimal(DRound(byFraction, 2)))));
    }
    // A remainder of exactly 500 is rarer than the others; at least 1000 of them shows that halves
    // were checked.
    QVERIFY(halves > 1000);
}

// ---- fixedText ---------------------------------------------------------------

void TstAmounts::fixedText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    // QLocale::c() omits group separators by default. cGrouped resets its options so the C locale
    // shows commas.
    const QLocale c = QLocale::c();
    QLocale cGrouped(QLocale::C);
    cGrouped.setNumberOptions(QLocale::DefaultNumberOptions);
    const QLocale english(QLocale::English);

    // 25,621.035 is held as 25,621.03499…: formatted as it stands it would
    // show .03; the half fen goes away from zero.
    QTest::newRow("half fen") << 25621.035 << 2 << c << "25621.04";
    QTest::newRow("negative half fen") << -25621.035 << 2 << c << "-25621.04";
    QTest::newRow("2.675 -> 2.68") << 2.675 << 2 << c << "2.68";
    QTest::newRow("padded to two decimals") << 123.0 << 2 << c << "123.00";
    QTest::newRow("carry into a new digit") << 9999999.995 << 2 << c << "10000000.00";
    // A value that rounds to zero shows no minus sign.
    QTest::newRow("rounds to zero") << -0.004 << 2 << c << "0.00";
    QTest::newRow("zero digits, half") << 2.5 << 0 << c << "3";
    QTest::newRow("zero digits, negative half") << -2.5 << 0 << c << "-3";
    // The seventh decimal is 5, exactly half, so the sixth goes up.
    QTest::newRow("six digits") << 0.0425005 << 6 << c << "0.042501";
    // Group separators where the locale sets them.
    QTest::newRow("C with groups") << 25621.035 << 2 << cGrouped << "25,621.04";
    // English groups with commas, and 1234567.005 rounds away from zero to .01.
    QTest::newRow("English, half fen") << 1234567.005 << 2 << english << "1,234,567.01";
    QTest::newRow("English, negative") << -25621.035 << 2 << english << "-25,621.04";
    QTest::newRow("English, zero digits") << 1234567.5 << 0 << english << "1,234,568";
}

void TstAmounts::fixedText()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(core::fixedText(value, digits, locale), expected);
}

// ---- RoundEx / RoundToEx --------------------------------------------------------

void TstAmounts::roundEx_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5 -> 3") << 2.5 << 3.0;
    QTest::newRow("2.4 -> 2") << 2.4 << 2.0;
    QTest::newRow("2.7 -> 3") << 2.7 << 3.0;
    // The fraction of a negative value is negative, so it never reaches 0.5.
    QTest::newRow("-2.7 -> -2") << -2.7 << -2.0;
    QTest::newRow("-2.5 -> -2") << -2.5 << -2.0;
    QTest::newRow("-0.7 -> 0") << -0.7 << 0.0;
    QTest::newRow("whole number") << 7.0 << 7.0;
}

void TstAmounts::roundEx()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(RoundEx(value), expected);
}

void TstAmounts::roundToEx_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("expected");
    QTest::newRow("1.25 to 1 -> 1.3") << 1.25 << 1 << 1.3;
    // As with RoundEx, a negative half goes toward zero here: -1.25 gives -1.2, unlike DRound's
    // rule.
    QTest::newRow("-1.25 to 1 -> -1.2") << -1.25 << 1 << -1.2;
    QTest::newRow("12.5 to 0 -> 13") << 12.5 << 0 << 13.0;
    QTest::newRow("0.125 to 2 -> 0.13") << 0.125 << 2 << 0.13;
}

void TstAmounts::roundToEx()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(double, expected);
    QCOMPARE(RoundToEx(value, digits), expected);
}

// ---- Get_Format / Get_UnFormat ----------------------------------------------------

void TstAmounts::formats_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("edit");
    // At 0 digits the display mask has no zero placeholder, unlike the other rows, and the edit
    // mask is a bare "#".
    QTest::newRow("0") << 0 << "#,###" << "#";
    QTest::newRow("1") << 1 << "#,##0.0" << "#0.0";
    QTest::newRow("2") << 2 << "#,##0.00" << "#0.00";
    QTest::newRow("4") << 4 << "#,##0.0000" << "#0.0000";
}

void TstAmounts::formats()
{
    QFETCH(int, digits);
    QFETCH(QString, display);
    QFETCH(QString, edit);
    // The display mask groups thousands; the edit mask is the same without the group separator.
    QCOMPARE(Get_Format(digits), display);
    QCOMPARE(Get_UnFormat(digits), edit);
}

// ---- Convert_unStrFormat -----------------------------------------------------------

void TstAmounts::unStrFormat_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << 2 << "";
    QTest::newRow("separators removed, rounded up") << "1,234.565" << 2 << "1234.57";
    // An amount that rounds to zero answers the empty text, just as a zero amount does.
    QTest::newRow("rounds to zero -> empty") << "0.004" << 2 << "";
    QTest::newRow("carry") << "9.999" << 2 << "10";
    QTest::newRow("negative carry") << "-1.995" << 2 << "-2";
    // The sign survives when the carry lifts a zero integer part: -0.999 becomes -1.
    QTest::newRow("carry from -0") << "-0.999" << 2 << "-1";
    QTest::newRow("negative rounding to zero -> empty") << "-0.004" << 2 << "";
    QTest::newRow("no fraction") << "123" << 2 << "123";
    QTest::newRow("zero -> empty") << "0" << 2 << "";
    QTest::newRow("zero with fraction -> empty") << "0.00" << 2 << "";
    // Trailing fraction zeros are dropped, and a fraction of all zeros goes together with its
    // point.
    QTest::newRow("trailing zero dropped") << "5.10" << 2 << "5.1";
    QTest::newRow("zero fraction dropped") << "5.000" << 2 << "5";
    QTest::newRow("small fraction kept") << "0.05" << 2 << "0.05";
    QTest::newRow("negative with separators") << "-1,234,567.891" << 2 << "-1234567.89";
    QTest::newRow("0 digits, below the half") << "2.4" << 0 << "2";
    QTest::newRow("0 digits, half carries") << "2.5" << 0 << "3";
    QTest::newRow("0 digits, negative half carries") << "-2.5" << 0 << "-3";
    // A missing integer part is read as zero and written back with a leading "0".
    QTest::newRow("empty integer part") << ".5" << 2 << "0.5";
    QTest::newRow("empty integer part with carry") << ".999" << 2 << "1";
    QTest::newRow("smallest of ten digits") << "0.0000000001" << 10 << "0.0000000001";
    // Only the first ten fraction digits take part in the rounding.
    QTest::newRow("eleventh digit ignored") << "0.12345678909" << 10 << "0.123456789";
    QTest::newRow("eleventh digit cannot carry") << "0.99999999999" << 10 << "0.9999999999";
    QTest::newRow("long fraction, 2 digits") << "3.14159265358979" << 2 << "3.14";
    // The integer part is carried as text, beyond the range of any machine integer.
    QTest::newRow("carry past 64 bits") << "99999999999999999999.999" << 2 << "100000000000000000000";
    QTest::newRow("negative carry past 64 bits") << "-99999999999999999999.999" << 2 << "-100000000000000000000";
    QTest::newRow("large without carry") << "12345678901234567890.12" << 2 << "12345678901234567890.12";
}

void TstAmounts::unStrFormat()
{
    QFETCH(QString, amount);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(Convert_unStrFormat(amount, digits), expected);
}

void TstAmounts::unStrFormatRejectsNonAmounts_data()
{
    QTest::addColumn<QString>("amount");
    // Each row must throw FormatError instead of answering a text.
    QTest::newRow("letters") << "abc";
    QTest::newRow("letter in the integer part") << "12a.5";
    QTest::newRow("letter in the fraction") << "12.5x";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("sign inside") << "1-2.5";
}

void TstAmounts::unStrFormatRejectsNonAmounts()
{
    QFETCH(QString, amount);
    QVERIFY_THROWS_EXCEPTION(FormatError, Convert_unStrFormat(amount, 2));
}

// ---- Convert_StrFormat -------------------------------------------------------------

void TstAmounts::strFormat_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    // The result is grouped in threes and padded with zeros to `digits` decimals.
    QTest::newRow("grouped, padded") << "1234567.5" << 2 << "1,234,567.50";
    QTest::newRow("padded") << "123" << 2 << "123.00";
    QTest::newRow("negative, 0 digits") << "-123456" << 0 << "-123,456";
    // Three digits need no separator, and none is put between the sign and the first digit.
    QTest::newRow("negative, three digits, no separator after sign") << "-123" << 2 << "-123.00";
    QTest::newRow("four digits") << "1234" << 2 << "1,234.00";
    QTest::newRow("rounded") << "1234.5678" << 2 << "1,234.57";
    QTest::newRow("carry adds a group") << "999.999" << 2 << "1,000.00";
    QTest::newRow("separators in the input") << "1,234.565" << 2 << "1,234.57";
    QTest::newRow("0 digits rounds") << "1234.5" << 0 << "1,235";
    QTest::newRow("0 digits, below the half") << "1234.4" << 0 << "1,234";
    QTest::newRow("small fraction") << "0.05" << 2 << "0.05";
    QTest::newRow("one decimal") << "7.25" << 1 << "7.3";
    QTest::newRow("four decimals") << "-1234567.1" << 4 << "-1,234,567.1000";
    // Zero, and any amount that rounds to zero, answers the empty text, as in Convert_unStrFormat.
    QTest::newRow("zero -> empty") << "0" << 2 << "";
    QTest::newRow("rounds to zero -> empty") << "-0.001" << 2 << "";
    QTest::newRow("empty") << "" << 2 << "";
}

void TstAmounts::strFormat()
{
    QFETCH(QString, amount);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(Convert_StrFormat(amount, digits), expected);
}

void TstAmounts::strFormatRejectsNonAmounts()
{
    // A letter among the digits and separators is also refused with FormatError.
    QVERIFY_THROWS_EXCEPTION(FormatError, Convert_StrFormat(QStringLiteral("12,3x4"), 2));
}

// ---- shortest decimal text ---------------------------------------------------------

void TstAmounts::shortest_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // The rows show no trailing zeros and no point for whole values, and negative zero shows as
    // "0".
    QTest::newRow("two decimals") << 1.57 << "1.57";
    QTest::newRow("whole") << 2.0 << "2";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative") << -0.5 << "-0.5";
    QTest::newRow("a third") << 1.0 / 3 << "0.3333333333333333";
    // Never an exponent, however small or large.
    QTest::newRow("tiny") << 0.00001 << "0.00001";
    QTest::newRow("huge") << 1e16 << "10000000000000000";
}

void TstAmounts::shortest()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(shortestDecimal(value), expected);
}

void TstAmounts::amountFitsFourteenIntegerDigits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fits");
    // Up to 14 integer digits fit, of either sign; 15 digits, infinity and NaN do not.
    QTest::newRow("zero") << 0.0 << true;
    QTest::newRow("14 digits and cents") << 99999999999999.99 << true;
    QTest::newRow("negative 14 digits") << -99999999999999.0 << true;
    QTest::newRow("15 digits") << 100000000000000.0 << false;
    QTest::newRow("negative 15 digits") << -100000000000000.0 << false;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
}

void TstAmounts::amountFitsFourteenIntegerDigits()
{
    QFETCH(double, value);
    QFETCH(bool, fits);
    QCOMPARE(amountFits(value), fits);
}

// QTEST_MAIN builds a main that runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstAmounts)
#include "tst_amounts.moc"
