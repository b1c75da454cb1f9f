#pragma once
// The tick pass shared by the balance table and the fetch panel: the amount
// option follows the first line's amount code, and the lines taken (zqd 2)
// come up ticked, the others unticked. A figure is never turned into another
// amount than the one its rows carry: code 5 (the year's amount, what the
// profit-and-loss items take) selects "本年净额"; code 4 (the closing
// balance) selects "期末余额" where the window offers it, and otherwise
// clears the options, so that the closing balances are totalled.

#include "recordset.h"

#include <QRadioButton>

namespace fetchticks {

inline void clearOptions(std::initializer_list<QRadioButton *> options)
{
    for (QRadioButton *b : options)
        if (b) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
}

inline void tickTaken(reporting::RecordSet &rs, QRadioButton *qcye, QRadioButton *jffse, QRadioButton *dffse,
                      QRadioButton *bnje, QRadioButton *ye = nullptr)
{
    if (rs.count() > 0) {
        rs.first();
        const int qsxm = int(rs.asInteger(QStringLiteral("qsxm")));
        if (qsxm == 3)
            qcye->setChecked(true);
        else if (qsxm == 1)
            jffse->setChecked(true);
        else if (qsxm == 2)
            dffse->setChecked(true);
        else if (qsxm == 5)
            bnje->setChecked(true);
        else if (qsxm == 4) {
            if (ye)
                ye->setChecked(true);
            else
                clearOptions({qcye, jffse, dffse, bnje});
        }
    }
    for (int i = 0; i < rs.count(); ++i) {
        rs.moveTo(i);
        rs.edit();
        rs.setValue(QStringLiteral("Checked"), rs.asInteger(QStringLiteral("zqd")) == 2 ? -3 : -4);
        rs.post();
    }
}

} // namespace fetchticks
