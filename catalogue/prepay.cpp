// The prepayment routines of the year database.
#include "prepay.h"

#include "clock.h"
#include "dates.h"
#include "decimalround.h"
#include "yeardb.h"

#include <QDate>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace yeardb {

namespace {

void checkPeriod(const QString &start, const QString &end)
{
    const QDate first = desk::parseDate(start);
    const QDate last = desk::parseDate(end);
    if (!first.isValid() || !last.isValid() || last < first)
        throw sqlsrv::DbError(QStringLiteral("预缴申报期间无效：%1 至 %2").arg(start, end));
}

// The month of a period date (its characters 6 and 7).
int monthOf(const QString &date)
{
    return date.mid(5, 2).toInt();
}

// The condition of a mode's periods: quarters carry 1 to 4, months 0.
QString modeCondition(bool monthly)
{
    return monthly ? QStringLiteral("jd = 0") : QStringLiteral("jd > 0");
}

double item(sqlsrv::SqlConnection &conn, int nsrid, int year, const QString &start, const QString &end,
            const QString &code, double missing = 0)
{
    QSqlQuery q = conn.exec(QStringLiteral("select je from JDYJ_DM_SjlbMx where nsrid = ? and ssnd = ? and ssqr = ? "
                                           "and sszr = ? and Xmdm = ?"),
                            {nsrid, year, start, end, code});
    return q.next() ? q.value(0).toDouble() : missing;
}

double cumulative(sqlsrv::SqlConnection &conn, int nsrid, int year, bool monthly, const QString &end,
                  const QString &code)
{
    QSqlQuery q = conn.exec(QStringLiteral("select coalesce(sum(je), 0) from JDYJ_DM_SjlbMx where nsrid = ? and ssnd = ? "
                                           "and Xmdm = ? and sszr <= ? and ")
                                + modeCondition(monthly),
                            {nsrid, year, code, end});
    return q.next() ? q.value(0).toDouble() : 0;
}

} // namespace

double prepayRound(double value)
{
    return desk::roundHalfAway(value, 2);
}

QString reliefInstructions(int prepaymentYear)
{
    const QString lead = QStringLiteral("本期享受的减免所得税额。");
    // The general relief of a small low-profit firm: the 20% rate instead of
    // 25%, entered at prepayment as 实际利润额 × 5% (国税函〔2008〕251号, in force
    // through all the years below for the firms the half-income rule leaves out).
    const QString general = QStringLiteral("上一纳税年度符合条件的小型微利企业按实际利润额预缴的，填写实际利润额×5%（国税函〔2008〕251号）。");
    if (prepaymentYear <= 2009)
        return lead + QString::number(prepaymentYear) + QStringLiteral("年度，") + general;
    // From 2010 a firm whose taxable income of the previous year stayed under
    // a limit counts only half its income, taxed at 20%: 25% − 50% × 20% = 15%
    // of the profit is relieved. The limit: 30,000 in 2010 (财税〔2009〕133号,
    // shown at prepayment per 国税函〔2010〕185号) and 2011 (财税〔2011〕4号);
    // 60,000 from 2012 (财税〔2011〕117号; prepayment per 国家税务总局公告2012年第14号);
    // 100,000 from 2014 (财税〔2014〕34号).
    QString limit, basis;
    if (prepaymentYear == 2010) {
        limit = QStringLiteral("3万元");
        basis = QStringLiteral("财税〔2009〕133号；预缴按国税函〔2010〕185号");
    } else if (prepaymentYear == 2011) {
        limit = QStringLiteral("3万元");
        basis = QStringLiteral("财税〔2011〕4号");
    } else if (prepaymentYear <= 2013) {
        limit = QStringLiteral("6万元");
        basis = QStringLiteral("财税〔2011〕117号；预缴按国家税务总局公告2012年第14号");
    } else {
        limit = QStringLiteral("10万元");
        basis = QStringLiteral("财税〔2014〕34号");
    }
    return lead
        + QStringLiteral("%1年度，上一纳税年度应纳税所得额不超过%2（含%2）的小型微利企业，其所得减按50%计入应纳税所得额、"
                         "按20%的税率缴纳，按实际利润额预缴的填写实际利润额×15%（%3）；其他")
              .arg(QString::number(prepaymentYear), limit, basis)
        + general;
}

void JdYj_GetSqsj(sqlsrv::SqlConnection &conn, int nsrid, int year, const QString &start, const QString &end,
                  int mode)
{
    checkPeriod(start, end);
    const QString previousEnd = desk::dateText(desk::parseDate(start).addDays(-1));
    // What the earlier periods of the year actually paid: the previous
    // return's already-paid line plus what that return left to pay. A loss
    // period pays nothing, so it carries nothing (and never a negative sum):
    // the previous return's tax less relief would carry a loss quarter's
    // negative tax as "paid", and forget what an earlier quarter paid once a
    // later one fell back to a cumulative loss.
    QSqlQuery q = conn.exec(QStringLiteral("select coalesce(sum(case when l.xh in (13, 14) and cast(l.ljje as double precision) > 0 "
                                           "then cast(l.ljje as double precision) else 0 end), 0), "
                                           "count(h.Sbbh) "
                                           "from JDYJ_JDSB h left join JDYJ_JDSBMX l on l.nsrid = h.Nsrid and l.ssnd = h.Ssnd "
                                           "and l.ssqr = h.Ssqr and l.sszr = h.Sszr "
                                           "where h.Nsrid = ? and h.Ssnd = ? and h.Sszr = ? and h.")
                                + modeCondition(mode == 2),
                            {nsrid, year, previousEnd});
    const double prepaid = q.next() && q.value(1).toInt() > 0 ? prepayRound(q.value(0).toDouble()) : 0.0;
    q.finish();
    conn.exec(QStringLiteral("update JDYJ_DM_SjlbMx set je = ? where nsrid = ? and ssnd = ? and ssqr = ? and sszr = ? "
                             "and Xmdm = 'sjyjse'"),
              {prepaid, nsrid, year, start, end});
}

void JdYj_Cal(sqlsrv::SqlConnection &conn, int nsrid, int year, const QString &start, const QString &end, int flag)
{
    checkPeriod(start, end);
    QList<QString> kinds;
    if (flag == 0 || flag == 1)
        kinds << QStringLiteral("yysr");
    if (flag == 0 || flag == -1)
        kinds << QStringLiteral("yycb");
    for (const QString &kind : kinds) {
        QSqlQuery q = conn.exec(QStringLiteral("select coalesce(sum(Je), 0) from JDYJ_DM_Cwsjmx where Nsrid = ? and Nd = ? "
                                               "and srcbbz = ? and Kjqj between ? and ?"),
                                {nsrid, year, kind, monthOf(start), monthOf(end)});
        const double total = q.next() ? prepayRound(q.value(0).toDouble()) : 0.0;
        conn.exec(QStringLiteral("update JDYJ_DM_SjlbMx set je = ? where nsrid = ? and ssnd = ? and ssqr = ? and sszr = ? "
                                 "and Xmdm = ?"),
                  {total, nsrid, year, start, end, kind});
    }
}

void JdYj_calSbb(sqlsrv::SqlConnection &conn, int nsrid, int year, int quarter, const QString &start,
                 const QString &end)
{
    if (quarter < 0 || quarter > 4)
        throw sqlsrv::DbError(QStringLiteral("预缴申报期间无效：%1 至 %2").arg(start, end));
    checkPeriod(start, end);
    QSqlQuery h = conn.exec(QStringLiteral("select Tbrq from JDYJ_JDSB where Nsrid = ? and Ssnd = ? and Ssqr = ? and Sszr = ?"),
                            {nsrid, year, start, end});
    if (!h.next()) {
        // No stored return yet: only check that the lines can be read.
        conn.exec(QStringLiteral("select count(*) from JDYJ_JDSBMX where nsrid = ? and ssnd = ? and jd = ? "
                                 "and substr(ssqr, 1, 10) = ? and substr(sszr, 1, 10) = ?"),
                  {nsrid, year, quarter, start, end});
        return;
    }
    const bool noFillDate = h.value(0).toString().trimmed().isEmpty();
    h.finish();
    if (noFillDate)
        conn.exec(QStringLiteral("update JDYJ_JDSB set Tbrq = ? where Nsrid = ? and Ssnd = ? and Ssqr = ? and Sszr = ?"),
                  {desk::dateText(desk::clock().today()), nsrid, year, start, end});

    const bool monthly = quarter == 0;
    auto current = [&](const char *code) { return prepayRound(item(conn, nsrid, year, start, end, QString::fromLatin1(code))); };
    auto total = [&](const char *code) {
        return prepayRound(cumulative(conn, nsrid, year, monthly, end, QString::fromLatin1(code)));
    };
    const double rate = item(conn, nsrid, year, start, end, QStringLiteral("sl"), 0.25);
    const double profit = current("lrze"), profitTotal = total("lrze");
    // A loss owes no tax: line 6 is never below 0, in either column.
    const double tax = std::max(0.0, prepayRound(profit * rate)), taxTotal = std::max(0.0, prepayRound(profitTotal * rate));
    const double relief = current("jmsdse"), reliefTotal = total("jmsdse");
    const double prepaid = current("sjyjse");
    const QList<std::pair<int, std::pair<double, double>>> lines = {
        {7, {current("yysr"), total("yysr")}},
        {8, {current("yycb"), total("yycb")}},
        {9, {profit, profitTotal}},
        {10, {rate, rate}},
        {11, {tax, taxTotal}},
        {12, {relief, reliefTotal}},
        {13, {0.0, prepaid}},
        // More paid (or relieved) than is due is no refund in the prepayment:
        // the line to pay is 0 then.
        {14, {0.0, std::max(0.0, prepayRound(taxTotal - reliefTotal - prepaid))}},
    };
    for (const auto &line : lines)
        conn.exec(QStringLiteral("update JDYJ_JDSBMX set bqje = ?, ljje = ? where nsrid = ? and ssnd = ? and jd = ? "
                                 "and ssqr = ? and sszr = ? and xh = ?"),
                  {line.second.first, line.second.second, nsrid, year, quarter, start, end, line.first});
}

} // namespace yeardb
