#pragma once
// The amount options shared by the balance table (and its ledger) and the
// fetch panel, and their tick pass: the amount option follows the first line's amount code, and the lines taken (zqd 2)
// come up ticked, the others unticked. A figure is never turned into another
// amount than the one its rows carry: code 5 (the year's amount, what the
// profit-and-loss items take) selects "本年净额"; code 4 (the closing
// balance) selects "期末余额" where the window offers it, and otherwise
// clears the options, so that the closing balances are totalled.

#include "recordset.h"

#include <QRadioButton>

#include <array>

namespace fetchticks {

// An amount option of the balance table: its fetch code (qsxm), the line's
// column it totals and its caption.
struct AmountOption {
    int code;
    const char *column;
    const char *caption;
};

// The options in the order the windows show them.
inline constexpr AmountOption kAmountOptions[] = {{3, "qcye", "年初余额"},
                                                  {1, "jffse", "借方发生额"},
                                                  {2, "dffse", "贷方发生额"},
                                                  {5, "bnje", "本年净额"},
                                                  {4, "ye", "期末余额"}};

// A window's buttons for the options above, in the same order; nullptr where
// the window does not offer that option.
using OptionButtons = std::array<QRadioButton *, std::size(kAmountOptions)>;

inline const AmountOption &optionOfCode(int code)
{
    for (const AmountOption &o : kAmountOptions)
        if (o.code == code)
            return o;
    return kAmountOptions[0];
}

// The option whose button is ticked; the option of code `noneTicked` when
// none is.
inline const AmountOption &chosenOption(const OptionButtons &buttons, int noneTicked)
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] && buttons[i]->isChecked())
            return kAmountOptions[i];
    return optionOfCode(noneTicked);
}

// Ticks the button of amount code `code`; false when the window has none.
inline bool tickOption(const OptionButtons &buttons, int code)
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (kAmountOptions[i].code == code && buttons[i]) {
            buttons[i]->setChecked(true);
            return true;
        }
    return false;
}

inline void clearOptions(const OptionButtons &buttons)
{
    for (QRadioButton *b : buttons)
        if (b) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
}

inline void tickTaken(reporting::RecordSet &rs, const OptionButtons &buttons)
{
    if (rs.count() > 0) {
        rs.first();
        const int qsxm = int(rs.asInteger(QStringLiteral("qsxm")));
        if (!tickOption(buttons, qsxm) && qsxm == 4)
            clearOptions(buttons);
    }
    for (int i = 0; i < rs.count(); ++i) {
        rs.moveTo(i);
        rs.edit();
        rs.setValue(QStringLiteral("Checked"), rs.asInteger(QStringLiteral("zqd")) == 2 ? -3 : -4);
        rs.post();
    }
}

} // namespace fetchticks
