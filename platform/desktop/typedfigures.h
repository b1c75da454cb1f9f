#pragma once
// The one reading of a figure typed by a person, for every layer of the
// program: the entry windows (through core::readFigure) and the spreadsheet's
// number cells read the same texts the same way, refuse the same texts with
// the same messages and hold the same limit.
//
// Taken: blanks around it, full-width digits and signs from a Chinese input
// method ("１２３"), "," between groups of three digits of the whole part
// ("1,234.5"), and where a rate is typed in percent a trailing "%" ("5%" is
// 5). Refused, with a message naming the field: words, a lone sign or dash,
// exponents ("1e309"), "inf" and "NaN", a misplaced group separator
// ("12,34"), and values beyond what an amount can hold (a whole part of more
// than 14 digits once rounded to cents, see amountFits).

#include <QString>
#include <optional>

namespace desk {

// Whether an amount can be stored: a finite number of at most 14 integer
// digits. Beyond that a double no longer keeps the cents of the amount.
bool amountFits(double value);

// The value of `text`; empty text is 0. Nothing when the text is refused;
// `problem` (when given) then holds the message naming the field `caption`.
// `percent`: a trailing "%" is allowed. A field kept to `keptDecimals`
// places (0 or more) also refuses a figure typed with more; trailing zeros
// count for nothing.
std::optional<double> readTypedFigure(const QString &caption, const QString &text, bool percent,
                                      QString *problem = nullptr, int keptDecimals = -1);

} // namespace desk
