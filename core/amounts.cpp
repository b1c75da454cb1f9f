/*
 * Rounds stored amounts and converts amount texts between a plain form and a form with thousands
 * separators. Convert_unStrFormat drops commas, checks for an optional sign and ASCII digits,
 * rounds the fraction with DRound, and carries into the integer part as text; a zero result
 * becomes an empty text. Convert_StrFormat takes that plain text, groups the integer digits in
 * threes and pads the decimals.
 */
#include "amounts.h"

#include "decimalround.h"
#include "typedfigures.h"
#include "textutils.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace core {

double DRound(long double value, int digits)
{
    // A negative digit count rounds to whole units, and one above 255 rounds as 255.
    return desk::roundHalfAway(static_cast<double>(value), std::clamp(digits, 0, 255));
}

QString fixedText(double value, int digits, const QLocale &locale)
{
    return locale.toString(DRound(value, digits), 'f', digits);
}

double RoundEx(double value)
{
    const double t = std::trunc(value);
    const double r = (value - t) >= 0.5 ? t + 1 : t;
    // Turns -0 into 0: -0.3 truncates to -0.0, its fraction is below 0.5, and the result is 0.0.
    return r == 0.0 ? 0.0 : r;
}

double RoundToEx(double value, int digits)
{
    // 1.25 to 1 digit scales to 12.5, which RoundEx takes to 13, giving 1.3.
    const double p = std::pow(10.0, digits);
    return RoundEx(value * p) / p;
}

QString Get_Format(int digits)
{
    return digits <= 0 ? QStringLiteral("#,###") : QStringLiteral("#,##0.") + QString(digits, QLatin1Char('0'));
}

QString Get_UnFormat(int digits)
{
    return digits <= 0 ? QStringLiteral("#") : QStringLiteral("#0.") + QString(digits, QLatin1Char('0'));
}

bool amountFits(double value)
{
    return desk::amountFits(value);
}

QString shortestDecimal(double value)
{
    if (value == 0.0)
        return QStringLiteral("0");
    // Plain positional digits, never an exponent: the text calculator scans
    // its results again as operands, and "1e-05" would fall apart there.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

namespace {
bool allDigits(const QString &s)
{
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return true;
}
} // namespace

QString Convert_unStrFormat(const QString &amount, int digits)
{
    if (amount.isEmpty())
        return QString();
    QString s = amount;
    s.remove(QLatin1Char(','));
    s = s.trimmed();
    const int dot = s.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? s : s.left(dot);
    const QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    // ".5" and "+.5" get an integer part of "0", and "-.5" gets "-0", which keeps the minus sign.
    if (intPart.isEmpty() || intPart == QLatin1String("-") || intPart == QLatin1String("+"))
        intPart = intPart == QLatin1String("-") ? QStringLiteral("-0") : QStringLiteral("0");
    const bool negative = intPart.startsWith(QLatin1Char('-'));
    const QString intDigits = (negative || intPart.startsWith(QLatin1Char('+'))) ? intPart.mid(1) : intPart;
    if (intDigits.isEmpty() || !allDigits(intDigits) || !allDigits(frac))
        throw FormatError(QStringLiteral("“%1”不是有效的金额").arg(amount));

    QString roundedFrac;
    bool carry = false;
    if (!frac.isEmpty()) {
        // Only the first 10 fraction digits count. The fraction is read behind a leading "1." so
        // that its leading zeros survive: "995" to 2 digits gives 1.995, then 2.0, which is a
        // carry, while "565" gives 1.57 and so "57".
        const QString kept = frac.left(10);
        const double r = DRound((QStringLiteral("1.") + kept).toDouble(), digits);
        if (r >= 2.0) {
            carry = true;
        } else {
            const QString text = shortestDecimal(r);
            // A fraction that rounds to nothing reads back as "1" with no "1." prefix, which
            // leaves the decimals empty.
            roundedFrac = text.startsWith(QLatin1String("1.")) ? text.mid(2) : QString();
            if (roundedFrac == QLatin1String("0"))
                roundedFrac.clear();
        }
    }

    QString result;
    if (carry) {
        // The integer part moves one unit away from zero. It is counted up as
        // text, so an amount of any length carries instead of overflowing.
        QString whole = intDigits;
        // Leading zeros go first, so "099" carries to "100" rather than "0100".
        while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
            whole.remove(0, 1);
        int i = whole.size() - 1;
        while (i >= 0 && whole[i] == QLatin1Char('9'))
            whole[i--] = QLatin1Char('0');
        if (i < 0)
            whole.prepend(QLatin1Char('1'));
        else
            whole[i] = QChar(whole[i].unicode() + 1);
        result = (negative ? QStringLiteral("-") : QString()) + whole;
    } else {
        result = (negative ? QStringLiteral("-") : QString()) + intDigits;
        if (!roundedFrac.isEmpty())
            result += QLatin1Char('.') + roundedFrac;
    }
    // A zero amount, however written, is an empty cell.
    bool ok = false;
    const double v = result.toDouble(&ok);
    // "-0", "0" and "0.00" all read as zero and come back empty.
    if (ok && v == 0.0)
        return QString();
    return result;
}

QString Convert_StrFormat(const QString &amount, int digits)
{
    const QString u = Convert_unStrFormat(amount, digits);
    if (u.isEmpty())
        return QString();
    const int dot = u.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? u : u.left(dot);
    const QString frac = dot < 0 ? QString() : u.mid(dot + 1);
    QString sign;
    if (intPart.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        intPart = intPart.mid(1);
    }
    QString grouped;
    const int n = intPart.size();
    for (int i = 0; i < n; ++i) {
        // For "1234567" (n = 7), commas go before index 1 and index 4, giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += intPart[i];
    }
    grouped = sign + grouped;
    if (digits <= 0)
        return grouped;
    // After rounding, the fraction has at most `digits` decimals, so padding fills it out to
    // exactly that many: "5" with 2 digits becomes "50".
    return grouped + QLatin1Char('.') + FStr_RPad(frac, digits, QStringLiteral("0"));
}

} // namespace core
