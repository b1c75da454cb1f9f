#include "valueformat.h"

#include "dates.h"
#include "decimalround.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace reporting {

namespace {

struct NumberSection {
    QString prefix;
    QString suffix;
    int intMin = 0;       // digits always shown before the point
    int decMin = 0;       // digits always shown after the point
    int decMax = 0;       // digits shown at most after the point
    bool grouping = false;
    bool hasDigits = false;
};

NumberSection parseSection(const QString &s)
{
    NumberSection n;
    bool afterPoint = false;
    bool seenDigit = false;
    QString literal;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = s.indexOf(c, i + 1);
            literal += s.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? s.size() : end;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
        if (placeholder || (seenDigit && (c == QLatin1Char(',') || c == QLatin1Char('.')))
            || (c == QLatin1Char('.') && i + 1 < s.size() && (s[i + 1] == QLatin1Char('0') || s[i + 1] == QLatin1Char('#')))) {
            if (!seenDigit)
                n.prefix = literal;
            else if (!literal.isEmpty())
                n.suffix += literal;   // literals between digits are rare; keep them at the end
            literal.clear();
            seenDigit = true;
            n.hasDigits = true;
            if (c == QLatin1Char('.'))
                afterPoint = true;
            else if (c == QLatin1Char(','))
                n.grouping = !afterPoint;
            else if (afterPoint) {
                ++n.decMax;
                if (c == QLatin1Char('0'))
                    n.decMin = n.decMax;
            } else if (c == QLatin1Char('0'))
                ++n.intMin;
            continue;
        }
        literal += c;
    }
    if (seenDigit)
        n.suffix += literal;
    else
        n.prefix = literal;
    return n;
}

QString render(double absValue, const NumberSection &n)
{
    if (!n.hasDigits)
        return n.prefix + n.suffix;
    QString digits = QString::number(desk::roundHalfAway(absValue, n.decMax), 'f', n.decMax);
    QString intPart = digits;
    QString decPart;
    const int point = digits.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        intPart = digits.left(point);
        decPart = digits.mid(point + 1);
    }
    while (decPart.size() > n.decMin && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    if (intPart == QLatin1String("0") && n.intMin == 0)
        intPart.clear();
    while (intPart.size() < n.intMin)
        intPart.prepend(QLatin1Char('0'));
    if (n.grouping && intPart.size() > 3) {
        QString grouped;
        const int lead = intPart.size() % 3;
        for (int i = 0; i < intPart.size(); ++i) {
            if (i > 0 && (i - lead) % 3 == 0)
                grouped += QLatin1Char(',');
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    QString out = n.prefix + intPart;
    if (!decPart.isEmpty())
        out += QLatin1Char('.') + decPart;
    return out + n.suffix;
}

bool roundsToZero(double absValue, int decimals)
{
    return desk::roundHalfAway(absValue, decimals) == 0.0;
}

} // namespace

QString formatNumber(double value, const QString &pattern)
{
    if (!std::isfinite(value))
        return QString();
    if (pattern.isEmpty())
        return QString::number(value, 'g', 15);
    const QStringList sections = pattern.split(QLatin1Char(';'));
    const NumberSection positive = parseSection(sections[0]);
    const double a = std::fabs(value);
    if (roundsToZero(a, positive.decMax)) {
        if (sections.size() > 2 && !sections[2].isEmpty())
            return render(0.0, parseSection(sections[2]));
        if (sections.size() > 2)
            return QString();   // an empty zero section shows nothing
        return render(0.0, positive);
    }
    if (value < 0) {
        if (sections.size() > 1 && !sections[1].isEmpty())
            return render(a, parseSection(sections[1]));
        return QLatin1Char('-') + render(a, positive);
    }
    return render(a, positive);
}

QVariant coerceValue(const QVariant &value, FieldType type, bool *ok)
{
    if (ok)
        *ok = true;
    if (value.isNull() || !value.isValid())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString().trimmed() : QString();
    if (type == FieldType::Text)
        return value.toString();
    if (isText && text.isEmpty())
        return QVariant();
    bool good = false;
    QVariant out;
    switch (type) {
    case FieldType::Integer: {
        if (isText) {
            const qlonglong n = text.toLongLong(&good);
            if (good)
                out = n;
            else {
                const double d = text.toDouble(&good);
                if (good && std::isfinite(d))
                    out = qlonglong(std::llround(d));
                good = good && std::isfinite(d);
            }
        } else {
            const double d = value.toDouble(&good);
            good = good && std::isfinite(d);
            if (good)
                out = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
                          ? qlonglong(std::llround(d))
                          : value.toLongLong();
        }
        break;
    }
    case FieldType::Float: {
        const double d = isText ? text.toDouble(&good) : value.toDouble(&good);
        good = good && std::isfinite(d);
        if (good)
            out = d;
        break;
    }
    case FieldType::Boolean:
        if (isText) {
            const QString t = text.toLower();
            good = true;
            if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes"))
                out = true;
            else if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no"))
                out = false;
            else
                good = false;
        } else {
            good = true;
            out = value.toBool();
        }
        break;
    case FieldType::Date: {
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date()
                        : isText ? QDate::fromString(text.left(10), Qt::ISODate)
                                 : value.toDate();
        good = d.isValid();
        if (good)
            out = d;
        break;
    }
    case FieldType::DateTime: {
        QDateTime d = isText ? QDateTime::fromString(text, Qt::ISODate) : value.toDateTime();
        if (!d.isValid() && isText) {
            const QDate day = QDate::fromString(text, Qt::ISODate);
            if (day.isValid())
                d = day.startOfDay();
        }
        good = d.isValid();
        if (good)
            out = d;
        break;
    }
    case FieldType::Text:
        break;
    }
    if (ok)
        *ok = good;
    return out;
}

QString formatValue(const QVariant &value, FieldType type, const QString &pattern)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (type) {
    case FieldType::Text:
        return value.toString();
    case FieldType::Integer:
        return pattern.isEmpty() ? QString::number(value.toLongLong()) : formatNumber(value.toDouble(), pattern);
    case FieldType::Float:
        return formatNumber(value.toDouble(), pattern);
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Date:
        return pattern.isEmpty() ? desk::dateText(value.toDate()) : value.toDate().toString(pattern);
    case FieldType::DateTime:
        return pattern.isEmpty() ? desk::dateTimeText(value.toDateTime()) : value.toDateTime().toString(pattern);
    }
    return value.toString();
}

} // namespace reporting
