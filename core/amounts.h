#pragma once
// The one rounding rule for stored amounts and the amount texts with
// thousands separators. A zero amount is shown as an empty text.

#include "corekit_export.h"

#include <QLocale>
#include <QString>
#include <stdexcept>

namespace core {

// An amount text that is not a number.
class COREKIT_EXPORT FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Rounds half away from zero to `digits` decimals (0 to 255) on the amount's
// decimal value, not on its binary double: 2.675 (stored as 2.67499…) gives
// 2.68 and 25621.045 gives 25621.05, at any size (desk::roundHalfAway, the
// one rounding of money in the program). Never answers -0.
COREKIT_EXPORT double DRound(long double value, int digits);
// The amount as a text of exactly `digits` decimals in `locale` (the C locale
// by default: no group separators). Rounded by DRound first, because the
// formatting alone rounds the binary double: 25621.035 (held as 25621.0349…)
// would show as "25621.03" where the half fen goes away from zero to "25621.04".
COREKIT_EXPORT QString fixedText(double value, int digits, const QLocale &locale = QLocale::c());
// Truncates towards zero, then adds 1 when the dropped fraction is 0.5 or more
// (so a negative value is never rounded up: -2.7 gives -2).
COREKIT_EXPORT double RoundEx(double value);
COREKIT_EXPORT double RoundToEx(double value, int digits);
// "#,###" for 0 digits, else "#,##0." and that many zeros.
COREKIT_EXPORT QString Get_Format(int digits);
// "#" for 0 digits, else "#0." and that many zeros.
COREKIT_EXPORT QString Get_UnFormat(int digits);
// A plain decimal text rounded to `digits` decimals ("1,234.565" -> "1234.57";
// zero -> ""). Throws FormatError for a text that is not an amount.
COREKIT_EXPORT QString Convert_unStrFormat(const QString &amount, int digits);
// The amount with "," between groups of three digits and exactly `digits`
// decimals ("1234567.5" -> "1,234,567.50"; zero -> "").
COREKIT_EXPORT QString Convert_StrFormat(const QString &amount, int digits);

// The shortest decimal text that reads back as the same double ("1.57", "2",
// "0.00001"), always without an exponent.
COREKIT_EXPORT QString shortestDecimal(double value);

// Whether an amount can be stored: a finite number of at most 14 integer
// digits. Beyond that a double no longer keeps the cents of the amount.
COREKIT_EXPORT bool amountFits(double value);

} // namespace core
