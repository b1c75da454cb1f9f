#pragma once
// The detail list of a firm's tax adjustments: for every indicator whose
// adjustment is positive, the detail items that explain it, first the
// increases and then the decreases, each followed by the firm's own other
// adjustments.

#include "dmsds.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace schedules {

struct AdjustLine {
    QString tzfx;       // "纳税调增" or "纳税调减"
    int xh = 0;
    int swzbid = 0;     // 999999999 for other adjustments
    QString swzbmc;
    QString tzxmmxmc;
    QString datatype;
    QString value;
};

constexpr int kOtherAdjustments = 999999999;

// The firm's indicator values: indicator -> column (lower case) -> text.
using IndicatorValues = QHash<int, QHash<QString, QString>>;
IndicatorValues readIndicatorValues(core::Connection &conn, int nsrid);

// An item's formula evaluated as the list shows it: a number without
// rounding for FLOAT items, the substituted text for others ("0" when empty);
// empty when the formula cannot be evaluated.
QString CalValue(const QString &formula, const QString &datatype, int nsrid, int year, const IndicatorValues &values);

// A FLOAT value as the list shows it: by the item's pattern, or followed by
// "％" or "‰" for the patterns "1/100" and "1/1000".
QString dataformat(const QString &value, const QString &disFormat, bool withoutSign);

// Builds the list; an error ends it with what was built so far and its text
// in *error.
QVector<AdjustLine> setQueryToCds(core::Connection &conn, int nsrid, int year, int standard, QString *error);

// Removes every indicator's lines that show no figure.
void ClearNullData(core::Connection &conn, QVector<AdjustLine> &lines);

} // namespace schedules
