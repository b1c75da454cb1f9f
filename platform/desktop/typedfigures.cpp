#include "typedfigures.h"

#include "decimalround.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace desk {

namespace {

// Full-width forms (U+FF01 to U+FF5E) as their ASCII letters and signs, and
// the minus sign of a formula input as a hyphen.
QString halfWidth(const QString &text)
{
    QString t = text;
    for (QChar &c : t) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x2212)
            c = QLatin1Char('-');
    }
    return t;
}

QString shown(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

} // namespace

bool amountFits(double value)
{
    return std::isfinite(value) && std::fabs(value) < 1e14;
}

std::optional<double> readTypedFigure(const QString &caption, const QString &text, bool percent, QString *problem,
                                      int keptDecimals)
{
    auto refuse = [&](const QString &why) -> std::optional<double> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    QString t = halfWidth(text).trimmed();
    if (percent && t.endsWith(QLatin1Char('%')))
        t = t.chopped(1).trimmed();
    if (t.isEmpty()) {
        if (text.trimmed().isEmpty())
            return 0.0;
        return refuse(QStringLiteral("%1填写的%2不是数字，请重新输入！").arg(shown(caption), shown(text.trimmed())));
    }
    // A sign, the whole part (plain or grouped by threes) and the decimals;
    // at least one digit. Only ASCII digits after the full-width mapping.
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]*)(\\.[0-9]*)?$"));
    static const QRegularExpression grouped(QStringLiteral("^[+-]?[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
    const bool hasDigit = std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (t.contains(QLatin1Char(','))) {
        if (!grouped.match(t).hasMatch())
            return refuse(QStringLiteral("%1填写的%2不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！")
                              .arg(shown(caption), shown(text.trimmed())));
        t.remove(QLatin1Char(','));
    } else if (!hasDigit || !plain.match(t).hasMatch()) {
        return refuse(QStringLiteral("%1填写的%2不是数字，请重新输入！").arg(shown(caption), shown(text.trimmed())));
    }
    // The plain form the C locale reads: no "+", a digit on both sides of the point.
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    if (t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('0'));
    if (t.endsWith(QLatin1Char('.')))
        t.append(QLatin1Char('0'));
    if (negative)
        t.prepend(QLatin1Char('-'));
    if (keptDecimals >= 0) {
        const qsizetype point = t.indexOf(QLatin1Char('.'));
        qsizetype decimals = point < 0 ? 0 : t.size() - point - 1;
        while (decimals > 0 && t.at(point + decimals) == QLatin1Char('0'))
            --decimals;
        if (decimals > keptDecimals)
            return refuse(QStringLiteral("%1填写的%2最多保留%3位小数，请重新输入！")
                              .arg(shown(caption), shown(text.trimmed()))
                              .arg(keptDecimals));
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v) || !amountFits(roundHalfAway(v, 2)))
        return refuse(QStringLiteral("%1填写的%2超出允许的范围（整数部分不能超过14位），请重新输入！")
                          .arg(shown(caption), shown(text.trimmed())));
    return v == 0 ? 0.0 : v;   // never -0
}

} // namespace desk
