#pragma once
// The one reading of a figure typed into an amount, count or rate field, as
// people type it: blanks around it, full-width digits and signs from a
// Chinese input method ("１２３"), "," between groups of three digits of the
// whole part ("1,234.5"), and in a rate field a trailing "%" ("5%" is 5).
// Anything else is refused with a message that names the field: words, a
// lone sign or dash, exponents ("1e309"), "inf" and "NaN", a misplaced group
// separator ("12,34"), and values beyond what an amount can hold (a whole
// part of more than 14 digits once rounded to cents, see amountFits).

#include "corekit_export.h"

#include <QString>
#include <optional>

namespace core {

enum class FigureKind {
    Amount,    // money, counts, lives and months: no "%" sign
    Percent,   // a rate typed in percent: a trailing "%" is allowed
};

// The value of `text`; empty text is 0. Nothing when the text is refused;
// `problem` (when given) then holds the message naming the field `caption`.
COREKIT_EXPORT std::optional<double> readFigure(const QString &caption, const QString &text, FigureKind kind,
                                                QString *problem = nullptr);

// The question for a percent field given a value above 0 and below 1, which
// is far more often a fraction meant as that many hundred percent ("0.05"
// meant as 5 %) than a rate under one percent.
COREKIT_EXPORT QString smallPercentQuestion(const QString &caption, double value);

// readFigure with the boxes: a refused text is shown with its message; a
// percent field given a value above 0 and below 1 is asked about (Yes keeps
// it, No leaves it to be corrected; pass askSmallPercent false when the
// value was shown as stored rather than typed). False when refused or
// answered No; *out is set only when true.
COREKIT_EXPORT bool takeFigure(const QString &caption, const QString &text, FigureKind kind, double *out,
                               bool askSmallPercent = true);

} // namespace core
