#pragma once
// The one reading of a figure typed into an amount, count or rate field, as
// people type it: blanks around it, full-width digits and signs from a
// Chinese input method ("１２３"), "," between groups of three digits of the
// whole part ("1,234.5"), and in a rate field a trailing "%" ("5%" is 5).
// Anything else is refused with a message that names the field: words, a
// lone sign or dash, exponents ("1e309"), "inf" and "NaN", a misplaced group
// separator ("12,34"), and values beyond what an amount can hold (a whole
// part of more than 14 digits once rounded to cents, see amountFits). The
// reading itself is desk::readTypedFigure, which the spreadsheet's number
// cells share.

#include "corekit_export.h"

#include <QString>
#include <QtGlobal>
#include <limits>
#include <optional>

class QLineEdit;

namespace core {

enum class FigureKind {
    Amount,    // money, counts, lives and months: no "%" sign
    Percent,   // a rate typed in percent: a trailing "%" is allowed
};

// The value of `text`; empty text is 0. Nothing when the text is refused;
// `problem` (when given) then holds the message naming the field `caption`.
// A field stored to `keptDecimals` places (0 or more) also refuses a figure
// typed with more, rather than keep a rounded value the user never saw
// ("0.005" in a rate kept to hundredths is not 0.01); trailing zeros count
// for nothing.
COREKIT_EXPORT std::optional<double> readFigure(const QString &caption, const QString &text, FigureKind kind,
                                                QString *problem = nullptr, int keptDecimals = -1);

// A figure whose field has a range: read as readFigure reads it, then
// refused with a message naming the field and the range unless it is from
// `lowest` to `highest` ("“税收残值率(%)”填写的“150”超出范围，请填写0至100之间的
// 数！"). Either end may be kNoLimit (negative for the lower end).
inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();
COREKIT_EXPORT std::optional<double> readFigureInRange(const QString &caption, const QString &text, FigureKind kind,
                                                       double lowest, double highest, QString *problem = nullptr,
                                                       int keptDecimals = -1);
// The range as a figure field states it: "0至100之间的数", "不小于0的数".
COREKIT_EXPORT QString figureRangeText(double lowest, double highest);

// The one rule for a figure field the user leaves: it shows the figure as it
// is stored, rounded half away from zero to `decimals` places (DRound), so
// that no sub-cent figure stays in view that the save rounds away ("100.005"
// becomes "100.01"). A text that does not read stays as typed (its own check
// names it); one that shows the stored figure already keeps its form. True
// when the text was changed: QLineEdit::setText emits no textEdited, so a
// figure worked out from the field is the caller's to work out again.
COREKIT_EXPORT bool showAsStored(QLineEdit *editor, FigureKind kind, int decimals = 2);

// A whole number typed into a field that counts (a life in years, months,
// persons, units of work): read as readFigure reads a figure, then refused
// with a message naming the field and its range unless it is whole and from
// `lowest` to `highest`. A `highest` of kNoUpperBound or more states no upper
// end (readFigure's 14 digits still hold). Empty text is 0, as for a figure.
// The value is a 64-bit integer: a count never passes through a narrower one.
inline constexpr qint64 kNoUpperBound = 99999999999999;
COREKIT_EXPORT std::optional<qint64> readWholeNumber(const QString &caption, const QString &text, qint64 lowest,
                                                     qint64 highest, QString *problem = nullptr);
// The range as a whole-number field states it ("1至100之间的整数", or
// "不小于0的整数" without an upper end), for its message and its hint.
COREKIT_EXPORT QString wholeRangeText(qint64 lowest, qint64 highest);

// The question for a percent field given a value above 0 and below 1, which
// is far more often a fraction meant as that many hundred percent ("0.05"
// meant as 5 %) than a rate under one percent.
COREKIT_EXPORT QString smallPercentQuestion(const QString &caption, double value);

// readFigure with the boxes: a refused text is shown with its message; a
// percent field given a value above 0 and below 1 is asked about (Yes keeps
// it, No leaves it to be corrected; pass askSmallPercent false when the
// value was shown as stored rather than typed). A figure with more decimals
// than `keptDecimals` is refused before anything is asked. False when
// refused or answered No; *out is set only when true.
COREKIT_EXPORT bool takeFigure(const QString &caption, const QString &text, FigureKind kind, double *out,
                               bool askSmallPercent = true, int keptDecimals = -1);

} // namespace core
