#include "bracketformula.h"

#include "amounts.h"
#include "dmsds.h"
#include "queries.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <muParser.h>
#include <algorithm>
#include <cmath>

namespace core {

namespace {

QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? shortestDecimal(d) : v.toString();
}

QString readIndicatorValue(int nsrid, int indicatorId, const QString &column)
{
    sqlsrv::SqlConnection &c = mainConnection();
    // Prepared once while the connection stays open: a save evaluates dozens
    // of formulas, each reading a few indicators.
    QSqlQuery &q = c.prepared(QStringLiteral("select %1 from ZOVO_SWZBVALUE where nsrid=? and swzbid=?").arg(column.toLower()));
    q.bindValue(0, nsrid);
    q.bindValue(1, indicatorId);
    if (!q.exec())
        c.throwError(q.lastError());
    const bool found = q.next();
    const QVariant v = found ? q.value(0) : QVariant();
    q.finish();
    if (!found)
        throw FormulaError(QStringLiteral("指标%1没有本企业的数值行").arg(indicatorId));
    return valueText(v);
}

// The indicators named by "[<id>,<column>]" pairs (not the selects' "[0,…]").
QList<int> namedIndicators(const QStringList &formulas)
{
    static const QRegularExpression pair(QStringLiteral("\\[\\s*(\\d{1,9})\\s*,"));
    QList<int> ids;
    for (const QString &f : formulas)
        for (auto it = pair.globalMatch(f); it.hasNext();) {
            const int id = it.next().captured(1).toInt();
            if (id != 0 && !ids.contains(id))
                ids << id;
        }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString readSelectValue(const QString &select)
{
    Dataset q;
    ADO_Open(q, select);
    if (q.isEmpty())
        return QString();
    const int x = q.fieldIndex(QStringLiteral("X"));
    if (x < 0)
        throw FormulaError(QStringLiteral("取数语句没有字段X：%1").arg(select));
    return valueText(q.value(0, x));
}

double roundTo(double x, double digits)
{
    return DRound(x, int(digits));
}

double ifThen(double c, double a, double b)
{
    return c != 0 ? a : b;
}
} // namespace

const QStringList &valueColumns()
{
    static const QStringList cols{QStringLiteral("zzje"), QStringLiteral("ssje"), QStringLiteral("tzje"),
                                  QStringLiteral("tjje"), QStringLiteral("je1"),  QStringLiteral("je2"),
                                  QStringLiteral("je3"),  QStringLiteral("je4"),  QStringLiteral("je5")};
    return cols;
}

bool isValueColumn(const QString &column)
{
    return valueColumns().contains(column, Qt::CaseInsensitive);
}

IndicatorValues::IndicatorValues(int nsrid, const QStringList &formulas) : m_nsrid(nsrid)
{
    const QList<int> ids = namedIndicators(formulas);
    if (ids.isEmpty())
        return;
    QStringList list;
    for (int id : ids)
        list << QString::number(id);   // whole numbers read from the texts: nothing else reaches the statement
    QSqlQuery q = mainConnection().exec(
        QStringLiteral("select swzbid, %1 from ZOVO_SWZBVALUE where nsrid = ? and swzbid in (%2)")
            .arg(valueColumns().join(QStringLiteral(", ")), list.join(QLatin1Char(','))),
        {nsrid});
    while (q.next()) {
        std::array<QVariant, 9> row;
        for (int i = 0; i < 9; ++i)
            row[i] = q.value(i + 1);
        m_rows.insert(q.value(0).toInt(), row);
    }
}

QString IndicatorValues::value(int indicatorId, const QString &column)
{
    const auto it = m_rows.constFind(indicatorId);
    const int i = valueColumns().indexOf(column.toLower());
    if (it == m_rows.constEnd() || i < 0)
        return readIndicatorValue(m_nsrid, indicatorId, column);
    return valueText(it->at(i));
}

void IndicatorValues::stored(int indicatorId, const QString &column, double amount)
{
    const auto it = m_rows.find(indicatorId);
    const int i = valueColumns().indexOf(column.toLower());
    if (it != m_rows.end() && i >= 0)
        (*it)[i] = amount;
}

QString substituteBrackets(const QString &formula, const BracketFormulaContext &context)
{
    auto trace = [&](const QString &line) {
        if (context.trace)
            context.trace(line);
    };
    QString text = formula;
    text.replace(QLatin1String("[nsrid]"), QString::number(context.nsrid), Qt::CaseInsensitive);
    text.replace(QLatin1String("[ssnd]"), QString::number(context.ssnd), Qt::CaseInsensitive);
    trace(text);
    // Each round replaces one bracket pair everywhere it occurs, so the loop
    // ends after at most as many rounds as the text has pairs; a pair that
    // cannot be read stops it with an error instead of looping.
    while (text.contains(QLatin1Char('['))) {
        // The comma is looked for inside the pair, so a function's own commas
        // ("max(0,[30,zzje])") do not break the pairs that follow them.
        const int open = text.indexOf(QLatin1Char('['));
        const int comma = text.indexOf(QLatin1Char(','), open);
        const int close = text.indexOf(QLatin1Char(']'), open);
        if (comma < 0 || close < comma)
            throw FormulaError(QStringLiteral("公式格式错误：%1").arg(formula));
        const QString a = text.mid(open + 1, comma - open - 1).trimmed();
        const QString b = text.mid(comma + 1, close - comma - 1).trimmed();
        const QString pair = text.mid(open, close - open + 1);
        QString value;
        if (a == QLatin1String("0")) {
            try {
                value = context.selectValue ? context.selectValue(b) : readSelectValue(b);
            } catch (const DbError &e) {
                throw FormulaError(e.message());
            }
            if (value.trimmed().isEmpty())
                value = QStringLiteral("0");
        } else {
            bool ok = false;
            const int id = a.toInt(&ok);
            if (!ok)
                throw FormulaError(QStringLiteral("公式中的指标“%1”不是数字：%2").arg(a, formula));
            if (!isValueColumn(b))
                throw FormulaError(QStringLiteral("公式中的字段“%1”不是数值字段：%2").arg(b, formula));
            try {
                value = context.indicatorValue ? context.indicatorValue(id, b) : readIndicatorValue(context.nsrid, id, b);
            } catch (const DbError &e) {
                throw FormulaError(e.message());
            }
            // A missing amount is zero; left empty it would break the
            // arithmetic around it ("5+" is not an expression).
            if (value.trimmed().isEmpty())
                value = QStringLiteral("0");
        }
        // A negative value goes in parenthesised: "-[1,zzje]" or "max(-[1,zzje],0)"
        // would otherwise read "--5", which the arithmetic refuses.
        if (value.trimmed().startsWith(QLatin1Char('-')))
            value = QLatin1Char('(') + value.trimmed() + QLatin1Char(')');
        text.replace(pair, value);
        trace(text);
    }
    return text;
}

double evaluateArithmetic(const QString &expression)
{
    const QString text = expression.trimmed();
    if (text.isEmpty())
        return 0.0;
    double value = 0.0;
    try {
        // One parser per thread, its functions defined once: a save evaluates
        // dozens of formulas, and setting a parser up costs more than most of
        // them take to evaluate. Each expression replaces the last one whole.
        thread_local mu::Parser p = [] {
            mu::Parser made;
            made.DefineFun("round", roundTo);
            made.DefineFun("if", ifThen);
            return made;
        }();
        p.SetExpr(text.toStdString());
        value = p.Eval();
    } catch (const mu::Parser::exception_type &e) {
        throw FormulaError(QStringLiteral("公式计算错误：%1（%2）").arg(text, QString::fromStdString(e.GetMsg())));
    }
    if (!std::isfinite(value))
        throw FormulaError(QStringLiteral("公式计算错误：%1（结果不是有限数值，可能除以零）").arg(text));
    return value;
}

QString EvaluateBracketFormula(const QString &formula, const BracketFormulaContext &context,
                               const BracketFormulaOptions &options)
{
    try {
        double value = evaluateArithmetic(substituteBrackets(formula, context));
        if (options.roundToCents)
            value = DRound(value, 2);
        return shortestDecimal(value);
    } catch (const FormulaError &) {
        if (options.emptyOnError)
            return QString();
        throw;
    }
}

} // namespace core
