#include "schedule9.h"

#include "assetstate.h"
#include "decimalround.h"
#include "transaction.h"

#include <QHash>
#include <QSqlError>
#include <QStringList>
#include <QSqlQuery>
#include <cmath>

namespace yeardb {

namespace {

double cents(double v) { return desk::roundHalfAway(v, 2); }

// Origin of a line written by the import (0 is typed, 2 the template's).
constexpr int kImported = 1;

int nextLineId(sqlsrv::SqlConnection &conn)
{
    QSqlQuery q = conn.exec(QStringLiteral("select coalesce(max(ZCID), 0) + 1 from ZOVO_2008FB9"));
    return q.next() ? std::max(1, q.value(0).toInt()) : 1;
}

} // namespace

bool Fb9_copyTemplate(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    QSqlQuery q = conn.exec(QStringLiteral("select count(*) from ZOVO_2008FB9 where NSRID = ? and SSND = ?"), {nsrid, year});
    if (q.next() && q.value(0).toInt() > 0)
        return false;
    conn.exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLB, ZCLX, XMMC, ZCLBDM, ZCMC, ZCID, SJBZ, HZJC, JLLX) "
                             "select ?, SSND, HC, PX, ZCLB, ZCLX, XMMC, ZCLBDM, ZCMC, ZCID, SJBZ, HZJC, 2 "
                             "from ZOVO_2008FB9_JG where SSND = ?"),
              {nsrid, year});
    return true;
}

Fb9Adjustment CalNsTzE(double bookAmount, double taxAmount, int rule)
{
    const double diff = cents(bookAmount - taxAmount);
    if (rule == 1 || diff > 0)
        return {taxAmount, diff};
    return {bookAmount, 0};
}

int Fb9_adjustmentRule(sqlsrv::SqlConnection &conn)
{
    QSqlQuery q = conn.exec(QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'Zc002' and yxbz = 1"));
    return q.next() ? q.value(0).toInt() : 1;
}

void Fb9_sumRows(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    // Each summary row takes the sums of its group; a group without
    // detail lines gives 0 amounts and empty lives. Lives are the average
    // over all lines of the group (an empty life counts in the divisor),
    // cut to a whole number. Each grouping is summed in one pass over the
    // lines rather than once per summary row and column, which a firm
    // with thousands of imported lines would wait for.
    static const char *const kColumns[] = {"ZZJE", "JSJC", "KJZJTXE", "SSZJTXE", "NSTZE", "KJZJTXNX", "SSZJTXNX"};
    constexpr int kAmounts = 5;
    QStringList figures;
    for (int c = 0; c < kAmounts; ++c)
        figures << QStringLiteral("round(sum(%1), 2)").arg(QLatin1String(kColumns[c]));
    for (int c = kAmounts; c < 7; ++c)
        figures << QStringLiteral("cast(sum(%1) / count(*) as integer)").arg(QLatin1String(kColumns[c]));
    QStringList sets;
    for (const char *column : kColumns)
        sets << QStringLiteral("%1 = ?").arg(QLatin1String(column));
    const struct {
        int rule;
        const char *key;   // what a summary row shares with its lines ("1": every line)
    } groups[] = {{1, "ZCLBDM"}, {2, "ZCLX"}, {3, "1"}};
    for (const auto &g : groups) {
        const QString key = QLatin1String(g.key);
        const QString update = QStringLiteral("update ZOVO_2008FB9 set %1 where NSRID = ? and SSND = ? and SJBZ <> 0 "
                                              "and HZJC = ? and %2 = ?")
                                   .arg(sets.join(QStringLiteral(", ")), key);
        QHash<QString, QVariantList> sums;
        QSqlQuery s = conn.exec(QStringLiteral("select %1, %2 from ZOVO_2008FB9 where NSRID = ? and SSND = ? and SJBZ = 0 "
                                               "group by %1")
                                    .arg(key, figures.join(QStringLiteral(", "))),
                                {nsrid, year});
        while (s.next()) {
            QVariantList row;
            for (int c = 0; c < 7; ++c)
                row << s.value(1 + c);
            sums.insert(s.value(0).toString(), row);
        }
        QVariantList none;
        for (int c = 0; c < 7; ++c)
            none << (c < kAmounts ? QVariant(0) : QVariant());
        QSqlQuery rows = conn.exec(QStringLiteral("select distinct %1 from ZOVO_2008FB9 where NSRID = ? and SSND = ? "
                                                  "and SJBZ <> 0 and HZJC = ?")
                                       .arg(key),
                                   {nsrid, year, g.rule});
        QVariantList keys;
        while (rows.next())
            keys << rows.value(0);
        for (const QVariant &k : std::as_const(keys)) {
            QVariantList params = sums.value(k.toString(), none);
            for (int c = 0; c < kAmounts; ++c)
                if (params[c].isNull())
                    params[c] = 0;
            params << nsrid << year << g.rule << k;
            conn.exec(update, params);
        }
    }
}

QString CalcFb9(sqlsrv::SqlConnection &conn, int nsrid, int year, const Fb9Mark &mark)
{
    try {
        return sqlsrv::commitUnlessRefused(conn, [&] {
            const QString answer = mark ? mark(nsrid, year) : QStringLiteral("0");
            if (answer != QLatin1String("0"))
                return answer;
            Fb9_sumRows(conn, nsrid, year);
            return QString();
        });
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
}

QString Fb9_importLines(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    const QString yearText = QString::number(year);
    conn.exec(QStringLiteral("delete from ZOVO_2008FB9 where NSRID = ? and SSND = ? and SJBZ = 0 and JLLX = ?"),
              {nsrid, year, kImported});

    struct Year {
        double book = 0, tax = 0;
        int months = 0;
    };
    QHash<int, Year> depreciation;
    QSqlQuery d = conn.exec(QStringLiteral("select zcid, coalesce(sum(bqzj), 0), coalesce(sum(bqzj_sf), 0), count(*) "
                                           "from zovo_zc_zjxx where nsrid = ? and substr(zjrq, 1, 4) = ? group by zcid"),
                            {nsrid, yearText});
    while (d.next())
        depreciation.insert(d.value(0).toInt(), {d.value(1).toDouble(), d.value(2).toDouble(), d.value(3).toInt()});
    // A register depreciated in the year but without any month of the run:
    // the run has not been made, and importing would show no depreciation at all.
    if (depreciation.isEmpty()) {
        QSqlQuery due = conn.exec(QStringLiteral("select count(*) from Zovo_zc_jbxx where nsrid = ? and rzsj < ?"),
                                  {nsrid, yearText + QStringLiteral("-12-01")});
        if (due.next() && due.value(0).toInt() > 0)
            return QStringLiteral("%1年度的资产尚未折旧摊销，请先在资产管理的“折旧摊销”中进行折旧摊销，再导入！").arg(year);
    }

    QHash<int, QString> names;
    QSqlQuery n = conn.exec(QStringLiteral("select zcid, zcmc from Zovo_zc_jbxx where nsrid = ?"), {nsrid});
    while (n.next())
        names.insert(n.value(0).toInt(), n.value(1).toString());
    QHash<QString, QVariantList> templates;

    const int rule = Fb9_adjustmentRule(conn);
    int id = nextLineId(conn);
    // One statement prepared for all the lines: a register of thousands of
    // assets would otherwise spend most of the import parsing it again.
    QSqlQuery insert(conn.database());
    if (!insert.prepare(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLB, XMMC, ZCLBDM, ZCMC, ZCID, SJBZ, "
                                       "HZJC, ZZJE, KJYZBDE, JSJC, KJCZL, SSCZL, KJZJTXNX, SSZJTXNX, BQZJTXYS, KJZJTXE, "
                                       "SSZJTXE, NSTZE, ZCLX, JLLX) "
                                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        conn.throwError(insert.lastError());
    // The register as it stands at the year's end; the months and amounts come
    // from the run, which depreciates each class from its own start month.
    for (const AssetState &a : assetsAt(conn, yearText + QStringLiteral("-12-31"), nsrid)) {
        const Year y = depreciation.value(a.zcid);
        // An asset gone before the year began has nothing to report.
        if (y.months == 0 && a.yz == 0 && a.yz_sf == 0)
            continue;
        const int kind = a.zcdldm.toInt();
        const QString code = kind == 3 ? QStringLiteral("3") : a.zcxldm;
        if (!templates.contains(code)) {
            QSqlQuery t = conn.exec(QStringLiteral("select HC, PX, XMMC, ZCLB from ZOVO_2008FB9_JG "
                                                   "where SSND = ? and ZCLBDM = ? and SJBZ <> 0"),
                                    {year, code});
            QVariantList row;
            int found = 0;
            while (t.next()) {
                ++found;
                row = {t.value(0), t.value(1), t.value(2), t.value(3)};
            }
            // A code without exactly one template row has no place on the schedule.
            templates.insert(code, found == 1 ? row : QVariantList());
        }
        const QVariantList tpl = templates.value(code);
        if (kind < 1 || kind > 4 || tpl.isEmpty())
            return QStringLiteral("资产[%1]的类别%2在附表九中不存在").arg(a.zcbm, code);
        const QString name = names.value(a.zcid);
        // Lives of an asset depreciated by workload are a workload, not years.
        const QVariant bookLife = a.ljzjff == QLatin1String("4") ? QVariant(0) : QVariant(a.yjsynx);
        const QVariant taxLife = a.ljzjff_sf == QLatin1String("2") ? QVariant(0) : QVariant(a.yjsynx_sf);
        const double book = cents(y.book);
        const Fb9Adjustment adj = CalNsTzE(book, cents(y.tax), rule);
        const QVariantList values{nsrid, year, tpl[0], tpl[1], tpl[3], tpl[2], code, name, id++, cents(a.yz),
                                  cents(a.yz_sf - a.yz), cents(a.yz_sf), cents(a.czl * 100), cents(a.czl_sf * 100), bookLife,
                                  taxLife, y.months, book, adj.taxAmount, adj.adjustment, kind, kImported};
        for (int i = 0; i < values.size(); ++i)
            insert.bindValue(i, values[i]);
        if (!insert.exec())
            conn.throwError(insert.lastError());
    }
    return {};
}

QString Gen_Fb9(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    try {
        const QString refusal = sqlsrv::commitUnlessRefused(conn, [&] { return Fb9_importLines(conn, nsrid, year); });
        return refusal.isEmpty() ? QStringLiteral("ok") : refusal;
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
}

} // namespace yeardb
