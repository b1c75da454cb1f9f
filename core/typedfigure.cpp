#include "typedfigure.h"

#include "amounts.h"
#include "msgbox.h"
#include "typedfigures.h"

#include <QLineEdit>

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace core {

namespace {

QString shown(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

} // namespace

std::optional<double> readFigure(const QString &caption, const QString &text, FigureKind kind, QString *problem,
                                 int keptDecimals)
{
    return desk::readTypedFigure(caption, text, kind == FigureKind::Percent, problem, keptDecimals);
}

QString figureRangeText(double lowest, double highest)
{
    const bool low = std::isfinite(lowest), high = std::isfinite(highest);
    if (low && high)
        return QStringLiteral("%1至%2之间的数").arg(shortestDecimal(lowest), shortestDecimal(highest));
    if (low)
        return QStringLiteral("不小于%1的数").arg(shortestDecimal(lowest));
    if (high)
        return QStringLiteral("不大于%1的数").arg(shortestDecimal(highest));
    return QStringLiteral("数字");
}

std::optional<double> readFigureInRange(const QString &caption, const QString &text, FigureKind kind, double lowest,
                                        double highest, QString *problem, int keptDecimals)
{
    const std::optional<double> v = readFigure(caption, text, kind, problem, keptDecimals);
    if (!v)
        return std::nullopt;
    if (*v < lowest || *v > highest) {
        if (problem)
            *problem = QStringLiteral("%1填写的%2超出范围，请填写%3！")
                           .arg(shown(caption), shown(text.trimmed()), figureRangeText(lowest, highest));
        return std::nullopt;
    }
    return v;
}

bool showAsStored(QLineEdit *editor, FigureKind kind, int decimals)
{
    const QString text = editor->text();
    const std::optional<double> v = readFigure(QString(), text, kind);
    if (!v)
        return false;   // named by the field's own check, and kept to be put right
    const double stored = DRound(*v, decimals);
    if (stored == *v)
        return false;   // shows the stored figure already, in the form it was typed
    // The stored figure to its own places, grouped as the person grouped it.
    const QString plain = shortestDecimal(stored);
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    const int places = point < 0 ? 0 : int(plain.size() - point - 1);
    static const QLocale groupedLocale(QLocale::English, QLocale::UnitedStates);
    QString out = text.contains(QLatin1Char(',')) || text.contains(QChar(0xFF0C))
                      ? groupedLocale.toString(stored, 'f', places)
                      : plain;
    if (kind == FigureKind::Percent && text.trimmed().endsWith(QLatin1Char('%')))
        out += QLatin1Char('%');
    editor->setText(out);
    return true;
}

QString wholeRangeText(qint64 lowest, qint64 highest)
{
    if (highest >= kNoUpperBound)
        return QStringLiteral("不小于%1的整数").arg(lowest);
    return QStringLiteral("%1至%2之间的整数").arg(lowest).arg(highest);
}

std::optional<qint64> readWholeNumber(const QString &caption, const QString &text, qint64 lowest, qint64 highest,
                                      QString *problem)
{
    const std::optional<double> v = readFigure(caption, text, FigureKind::Amount, problem);
    if (!v)
        return std::nullopt;
    auto refuse = [&](const QString &why) -> std::optional<qint64> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // Within 14 digits every whole number is exact in a double.
    if (*v != std::trunc(*v))
        return refuse(QStringLiteral("%1填写的%2不是整数，请填写%3！")
                          .arg(shown(caption), shown(text.trimmed()), wholeRangeText(lowest, highest)));
    const auto whole = static_cast<qint64>(*v);
    if ((whole < lowest || whole > highest) && text.trimmed().isEmpty())
        return refuse(QStringLiteral("%1不能为空，请填写%2！").arg(shown(caption), wholeRangeText(lowest, highest)));
    if (whole < lowest || whole > highest)
        return refuse(QStringLiteral("%1填写的%2超出范围，请填写%3！")
                          .arg(shown(caption), shown(text.trimmed()), wholeRangeText(lowest, highest)));
    return whole;
}

QString smallPercentQuestion(const QString &caption, double value)
{
    return QStringLiteral("%1填写的是%2，按百分数即%2%，不是%3%。确实是%2%吗？")
        .arg(shown(caption), shortestDecimal(value), shortestDecimal(DRound(value * 100, 10)));
}

bool takeFigure(const QString &caption, const QString &text, FigureKind kind, double *out, bool askSmallPercent,
                int keptDecimals)
{
    QString problem;
    const std::optional<double> v = readFigure(caption, text, kind, &problem, keptDecimals);
    if (!v) {
        ShowMessageOK(problem);
        return false;
    }
    if (kind == FigureKind::Percent && askSmallPercent && *v > 0 && *v < 1
        && ShowMessageYESNO(smallPercentQuestion(caption, *v), 2) != 1)
        return false;
    *out = *v;
    return true;
}

} // namespace core
