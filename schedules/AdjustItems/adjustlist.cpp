/*
 * Builds the lines of a tax adjustment schedule from the database. readIndicatorValues loads a
 * taxpayer's stored indicator values once, and setQueryToCds hands them to CalValue for every
 * item's formula. setQueryToCds then shows an item group under each amount item whose value is
 * positive, formats its figures with dataformat and appends the user's own adjustments. Lines come
 * out increase section first, then decrease. ClearNullData is meant to run afterwards and drops
 * groups that show no figure.
 */
#include "adjustlist.h"

#include "amounts.h"
#include "bracketformula.h"
#include "valueformat.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace schedules {

namespace {

// Case and surrounding spaces are ignored, so " float " counts as FLOAT.
bool isFloat(const QString &datatype)
{
    return datatype.trimmed().toUpper() == QLatin1String("FLOAT");
}

// One row of the items table. swzbid is the group (0 when the item has no indicator), istzje 1
// marks the group's amount item, and tzfx names the one section the item is kept out of (2 keeps
// it out of the increase, 1 out of the decrease).
struct Item {
    int swzbid;
    QString swzbmc, name, cal, datatype, disFormat;
    int istzje, tzfx;
};

} // namespace

IndicatorValues readIndicatorValues(core::Connection &conn, int nsrid)
{
    IndicatorValues values;
    QSqlQuery q = conn.exec(QStringLiteral("select * from ZOVO_SWZBVALUE where nsrid = ?"), {nsrid});
    const QSqlRecord rec = q.record();
    const int id = rec.indexOf(QStringLiteral("swzbid"));
    while (q.next()) {
        QHash<QString, QString> row;
        // Null columns become empty strings; a column the table lacks is left out of the row, so a
        // lookup of it gives empty text.
        for (const QString &column : core::valueColumns()) {
            const int i = rec.indexOf(column);
            if (i >= 0)
                row.insert(column, q.value(i).isNull() ? QString() : q.value(i).toString());
        }
        // Two rows for one swzbid leave only the later one, since insert replaces.
        values.insert(q.value(id).toInt(), row);
    }
    return values;
}

QString CalValue(const QString &formula, const QString &datatype, int nsrid, int year, const IndicatorValues &values)
{
    core::BracketFormulaContext context;
    context.nsrid = nsrid;
    context.ssnd = year;
    // The column name is lowercased for the lookup; an unknown indicator or column gives an empty
    // string.
    context.indicatorValue = [&values](int indicator, const QString &column) {
        return values.value(indicator).value(column.toLower());
    };
    // FLOAT formulas are evaluated without rounding to cents and give "" on error. Any other type
    // gets bracket substitution only, with "" turned into "0" and a thrown error into "".
    if (isFloat(datatype)) {
        core::BracketFormulaOptions options;
        options.roundToCents = false;
        options.emptyOnError = true;
        return core::EvaluateBracketFormula(formula, context, options);
    }
    try {
        const QString text = core::substituteBrackets(formula, context);
        return text.isEmpty() ? QStringLiteral("0") : text;
    } catch (const std::exception &) {
        return {};
    }
}

QString dataformat(const QString &value, const QString &disFormat, bool withoutSign)
{
    if (value.trimmed().isEmpty())
        return {};
    // Text that is no number parses as 0.
    double number = value.trimmed().toDouble();
    if (withoutSign)
        number = std::abs(number);
    const QString general = QString::number(number, 'g', 15);
    // The percent and per mille formats append the sign to the figure as it stands, with no
    // scaling. "-12.5" without sign under "1/100" gives "12.5％".
    if (disFormat == QLatin1String("1/100"))
        return general + QStringLiteral("％");
    if (disFormat == QLatin1String("1/1000"))
        return general + QStringLiteral("‰");
    if (disFormat.isEmpty())
        return general;
    return reporting::formatNumber(number, disFormat);
}

QVector<AdjustLine> setQueryToCds(core::Connection &conn, int nsrid, int year, int standard, QString *error)
{
    QVector<AdjustLine> lines;
    try {
        const IndicatorValues values = readIndicatorValues(conn, nsrid);
        QVector<Item> items;
        QSqlQuery q = conn.exec(QStringLiteral("select coalesce(b.id, 0), b.DisMc, a.DisMc, a.Cal, a.Datatype, a.DisFormat, a.Istzje, a.tzfx "
                                               "from ZOVO_DM_TZXMMX a left join ZOVO_DM_SWZB b on a.tzxmid = b.id "
                                               "where a.ssnd = ? and (b.sykjzd = 0 or b.sykjzd = ?) order by a.tzxmdl, a.xh"),
                                {year, standard});
        while (q.next())
            items.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                             q.value(3).toString(), q.value(4).toString(), q.value(5).toString(), q.value(6).toInt(),
                             q.value(7).toInt()});
        struct Other {
            int sslb;
            QString name;
            double zzje, ssje, tzje, tjje;
        };
        QVector<Other> others;
        QSqlQuery o = conn.exec(QStringLiteral("select sslb, tzxmmc, zzje, ssje, tzje, tjje from ZOVO_USERTZXM "
                                               "where nd = ? and nsrid = ? order by sslb"),
                                {year, nsrid});
        while (o.next())
            others.push_back({o.value(0).toInt(), o.value(1).toString().trimmed(), o.value(2).toDouble(), o.value(3).toDouble(),
                              o.value(4).toDouble(), o.value(5).toDouble()});

        for (const bool up : {true, false}) {
            const QString section = up ? QStringLiteral("纳税调增") : QStringLiteral("纳税调减");
            const int excluded = up ? 2 : 1;
            for (const Item &decider : items) {
                if (decider.tzfx == excluded || decider.istzje != 1)
                    continue;
                const QString v = CalValue(decider.cal, decider.datatype, nsrid, year, values);
                // A group is shown in a section only when its amount item evaluates as a positive
                // FLOAT. Each such item then emits every item of its group that the section does
                // not exclude, numbered from 1.
                if (!isFloat(decider.datatype) || v.isEmpty() || v.toDouble() <= 0)
                    continue;
                int xh = 0;
                for (const Item &it : items) {
                    if (it.swzbid != decider.swzbid || it.tzfx == excluded)
                        continue;
                    const QString raw = CalValue(it.cal, it.datatype, nsrid, year, values);
                    // Only an amount item's figures lose their sign.
                    lines.push_back({section, ++xh, it.swzbid, it.swzbmc + QStringLiteral("纳税调整额"), it.name, it.datatype,
                                     isFloat(it.datatype) ? dataformat(raw, it.disFormat, it.istzje == 1) : raw});
                }
            }
            for (const Other &other : others) {
                // The increase section takes tzje and the decrease section tjje; a zero or
                // negative amount leaves the entry out of that section.
                const double amount = up ? other.tzje : other.tjje;
                if (amount <= 0)
                    continue;
                const QString title = other.name + QStringLiteral("纳税调整额");
                auto add = [&](int xh, const QString &what, double v) {
                    lines.push_back({section, xh, kOtherAdjustments, title, other.name + what, QStringLiteral("FLOAT"),
                                     core::shortestDecimal(v)});
                };
                // Category 399 shows only its adjustment amount, numbered 1. Other categories show
                // the book and tax amounts as 1 and 2 and the adjustment as 3.
                if (other.sslb != 399) {
                    add(1, QStringLiteral("账载金额"), other.zzje);
                    add(2, QStringLiteral("税收金额"), other.ssje);
                }
                add(other.sslb == 399 ? 1 : 3, up ? QStringLiteral("调增金额") : QStringLiteral("调减金额"), amount);
            }
        }
    } catch (const sqlsrv::DbError &e) {
        // A database error ends the build: the lines gathered so far are returned, and error gets
        // the message.
        if (error)
            *error = e.message();
    }
    return lines;
}

void ClearNullData(core::Connection &conn, QVector<AdjustLine> &lines)
{
    QSqlQuery q = conn.exec(QStringLiteral("select distinct tzxmid from ZOVO_DM_TZXMMX where tzxmid > 0"));
    QSet<int> groups;
    while (q.next())
        groups.insert(q.value(0).toInt());
    QSet<int> empty;
    for (int group : std::as_const(groups)) {
        bool shows = false;
        for (const AdjustLine &l : std::as_const(lines))
            if (l.swzbid == group && isFloat(l.datatype) && !l.value.trimmed().isEmpty() && l.value.trimmed() != QLatin1String("0"))
                shows = true;
        if (!shows)
            empty.insert(group);
    }
    // User adjustments are kept whatever they hold, and lines whose swzbid is not among the groups
    // are kept as well.
    lines.removeIf([&empty](const AdjustLine &l) { return l.swzbid != kOtherAdjustments && empty.contains(l.swzbid); });
}

} // namespace schedules
