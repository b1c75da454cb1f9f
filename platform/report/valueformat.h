#pragma once
// Turning field values into the texts a report shows, by the patterns its
// template gives. Number patterns have up to three sections separated by ";"
// (positive; negative; zero). In a section "0" is a digit always shown, "#" a
// digit shown when needed, "," groups thousands, "." is the decimal point and
// any other character, or text in quotes, is shown as it stands. Date patterns
// are Qt's (yyyy-MM-dd).

#include "reporttemplate.h"

#include <QString>
#include <QVariant>

namespace reporting {

QString formatNumber(double value, const QString &pattern);
QString formatValue(const QVariant &value, FieldType type, const QString &pattern);

// The value converted to the field's type; a null QVariant for an empty or
// unreadable value. *ok is false when a non-empty value could not be read.
QVariant coerceValue(const QVariant &value, FieldType type, bool *ok = nullptr);

} // namespace reporting
