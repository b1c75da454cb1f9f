#pragma once
// Text routines shared by the modules (positions count from 1, comparisons are
// case-sensitive), null handling of values, the text calculator, SQL literal
// quoting and the GBK text form.

#include "corekit_export.h"
#include "dates.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace core {

// The program's one date form, "yyyy-MM-dd" ("yyyy-MM-dd HH:mm:ss" with the
// time), for every module whatever the regional settings: dateText,
// dateTimeText, parseDate, parseDateTime.
using desk::dateText;
using desk::dateTimeText;
using desk::parseDate;
using desk::parseDateTime;

COREKIT_EXPORT QString FStr_Replace(const QString &text, const QString &oldText, const QString &newText);
COREKIT_EXPORT int FStr_Instr(const QString &text, const QString &sub, int start, int n);
COREKIT_EXPORT int FStr_Num(const QString &text, const QString &sub);
COREKIT_EXPORT QString FStr_Substr(const QString &text, int from, int count);
COREKIT_EXPORT QString FStr_LPad(const QString &text, int length, const QString &pad);
COREKIT_EXPORT QString FStr_RPad(const QString &text, int length, const QString &pad);
COREKIT_EXPORT QString REPLICATE(const QString &text, qint16 n);
COREKIT_EXPORT QString TRIM_STR(const QString &text, const QString &ch);
COREKIT_EXPORT QString convert_month(int month);
COREKIT_EXPORT bool Isnumber(const QString &text);
COREKIT_EXPORT QString ReplaceString(const QString &text);
COREKIT_EXPORT bool Compare_Value(const QString &a, const QString &op, const QString &b);

// The default when the value is unassigned or null, or an empty text.
COREKIT_EXPORT QVariant nvl(const QVariant &value, const QVariant &defaultValue);
// True when the value is unassigned, null or blank; then shows the message
// (when it is not blank) in a box with the question icon.
COREKIT_EXPORT bool Check_Null(const QVariant &value, const QString &message);

// The text calculator: + - * / and parentheses over decimal numbers; the
// result as shortest decimal text, empty for a zero result or unbalanced
// parentheses.
COREKIT_EXPORT QString Calculate(const QString &expression);
COREKIT_EXPORT QString Calculate_add(const QString &text);
COREKIT_EXPORT QString Calculate_sub(const QString &text);
COREKIT_EXPORT QString Calculate_mul(const QString &text);
COREKIT_EXPORT QString Calculate_div(const QString &text);

// A value as an SQL text literal: in single quotes, every single quote doubled.
COREKIT_EXPORT QString sqlQuote(const QString &value);
// The value with its single quotes doubled (for placeholders inside quotes).
COREKIT_EXPORT QString sqlEscape(const QString &value);

// The text's bytes in the GBK code page. ok is false when a character has no
// GBK form (it is then replaced) or the codec is missing.
COREKIT_EXPORT QByteArray toGbk(const QString &text, bool *ok = nullptr);
COREKIT_EXPORT QString fromGbk(const QByteArray &bytes);

} // namespace core
