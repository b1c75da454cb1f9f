#pragma once
// The tick pass shared by the balance table and the fetch panel: the amount
// option follows the first line's amount code, and the lines taken (zqd 2)
// come up ticked, the others unticked.

#include "recordset.h"

#include <QRadioButton>

namespace fetchticks {

inline void tickTaken(reporting::RecordSet &rs, QRadioButton *qcye, QRadioButton *jffse, QRadioButton *dffse)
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
    }
    for (int i = 0; i < rs.count(); ++i) {
        rs.moveTo(i);
        rs.edit();
        rs.setValue(QStringLiteral("Checked"), rs.asInteger(QStringLiteral("zqd")) == 2 ? -3 : -4);
        rs.post();
    }
}

} // namespace fetchticks
