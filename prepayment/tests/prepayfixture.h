#pragma once
// A year database with a firm in prepayment work, and the two worked cases:
// two quarters of 2010 (the second carrying what the first left due), and two
// months of 2009 of a small low-profit firm.

#include "dmsds.h"
#include "prepaydata.h"
#include "prepay.h"
#include "sharedglobals.h"
#include "testkit.h"
#include "yeardb.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace fixture {

inline const int kFirm = 5;
inline const QString kTaxpayer = QStringLiteral("110108000000001");

inline void addFirm(sqlsrv::SqlConnection &conn, int nsrid = kFirm, const QString &number = kTaxpayer)
{
    conn.exec(QStringLiteral("insert into JDYJ_Dj_Nsrxx (NSRID, NSRSBH, NSRMC, SYKJZD_DM, SfWlqy) values (?, ?, ?, 2, 1)"),
              {nsrid, number, QStringLiteral("北京示例科技有限公司")});
}

// The period logged in, as the prepayment login leaves it.
inline void login(const prepay::Period &p)
{
    core::GVs_NsrID = p.nsrid;
    core::GVs_Yj_nd = p.year;
    core::GVs_Yj_Jd = p.quarter;
    core::GVs_Yj_SSQR = p.start;
    core::GVs_Yj_SSZR = p.end;
    core::GVs_Isyj = p.mode;
}

// The firm's record with every list 企业信息 requires chosen (the first
// code of each), and `more` ("ZCZE = 100, ...") set besides.
inline void completeRecord(sqlsrv::SqlConnection &conn, const QString &more, const QVariantList &params = {})
{
    conn.exec(QStringLiteral("update JDYJ_Dj_Nsrxx set QYLX_DM = (select min(id) from ZOVO_DM_MX where lxid = 3), "
                             "Hzhsff_dm = (select min(id) from ZOVO_DM_MX where lxid = 17), "
                             "JWDKFF = (select min(id) from ZOVO_DM_MX where lxid = 12), "
                             "SYKJZD_DM = (select min(id) from ZOVO_DM_MX where lxid = 1), ")
                  + more,
              params);
}

inline prepay::Period quarter(int year, int q)
{
    prepay::Period p;
    p.nsrid = kFirm;
    p.year = year;
    p.quarter = q;
    p.mode = 1;
    prepay::GetSsqzr(1, year, q, p.start, p.end);
    return p;
}

inline prepay::Period month(int year, int m)
{
    prepay::Period p;
    p.nsrid = kFirm;
    p.year = year;
    p.quarter = 0;
    p.mode = 2;
    prepay::GetSsqzr(2, year, m, p.start, p.end);
    return p;
}

inline void setItem(sqlsrv::SqlConnection &conn, const prepay::Period &p, const QString &code, double amount)
{
    conn.exec(QStringLiteral("update JDYJ_DM_SjlbMx set je = ? where nsrid = ? and ssnd = ? and ssqr = ? and sszr = ? and Xmdm = ?"),
              {amount, p.nsrid, p.year, p.start, p.end, code});
}

inline double itemOf(sqlsrv::SqlConnection &conn, const prepay::Period &p, const QString &code)
{
    QSqlQuery q = conn.exec(QStringLiteral("select je from JDYJ_DM_SjlbMx where nsrid = ? and ssnd = ? and ssqr = ? and sszr = ? and Xmdm = ?"),
                            {p.nsrid, p.year, p.start, p.end, code});
    return q.next() ? q.value(0).toDouble() : -1;
}

inline void setDetail(sqlsrv::SqlConnection &conn, const prepay::Period &p, int month, int item, double amount)
{
    conn.exec(QStringLiteral("update JDYJ_DM_Cwsjmx set Je = ? where Nsrid = ? and id = ?"),
              {amount, p.nsrid, prepay::detailId(p.year, month, item)});
}

// The worked quarterly case, through the data steps: Q1 entered as items, Q2
// through the monthly detail; both returns created and computed.
inline prepay::Period quarterlyCase(sqlsrv::SqlConnection &conn)
{
    const prepay::Period q1 = quarter(2010, 1);
    prepay::CreatYjData(conn, q1);
    setItem(conn, q1, QStringLiteral("yysr"), 1000000);
    setItem(conn, q1, QStringLiteral("yycb"), 700000);
    setItem(conn, q1, QStringLiteral("lrze"), 120000);
    prepay::createReturn(conn, q1);
    prepay::computeReturn(conn, q1);

    const prepay::Period q2 = quarter(2010, 2);
    prepay::CreatYjData(conn, q2);
    prepay::ensureQuarterDetail(conn, q2);
    const double revenue[3][2] = {{400000, 10000}, {380000, 0}, {420000, 15000}};
    const double cost[3][2] = {{280000, 5000}, {270000, 0}, {300000, 8000}};
    for (int m = 0; m < 3; ++m) {
        setDetail(conn, q2, 4 + m, 1, revenue[m][0]);
        setDetail(conn, q2, 4 + m, 2, revenue[m][1]);
        setDetail(conn, q2, 4 + m, 3, cost[m][0]);
        setDetail(conn, q2, 4 + m, 4, cost[m][1]);
    }
    prepay::calcwsj(conn, q2, 1);
    prepay::calcwsj(conn, q2, -1);
    setItem(conn, q2, QStringLiteral("lrze"), 150000);
    setItem(conn, q2, QStringLiteral("jmsdse"), 10000);
    prepay::createReturn(conn, q2);
    prepay::computeReturn(conn, q2);
    return q2;
}

// Two quarters of 2010 with a loss in one of them, through the data steps:
// the profit of each quarter entered, each return created and computed.
inline prepay::Period lossYear(sqlsrv::SqlConnection &conn, double q1Profit, double q2Profit)
{
    prepay::Period p;
    for (int q = 1; q <= 2; ++q) {
        p = quarter(2010, q);
        prepay::CreatYjData(conn, p);
        setItem(conn, p, QStringLiteral("lrze"), q == 1 ? q1Profit : q2Profit);
        prepay::createReturn(conn, p);
        prepay::computeReturn(conn, p);
    }
    return p;
}

// The worked monthly case of a small low-profit firm (line 7 = line 4 × 5%).
inline prepay::Period monthlyCase(sqlsrv::SqlConnection &conn)
{
    const prepay::Period jan = month(2009, 1);
    prepay::CreatYjData(conn, jan);
    prepay::ensureQuarterDetail(conn, jan);
    setDetail(conn, jan, 1, 1, 78000);
    setDetail(conn, jan, 1, 2, 2000);
    setDetail(conn, jan, 1, 3, 50000);
    prepay::calcwsj(conn, jan, 0);
    setItem(conn, jan, QStringLiteral("lrze"), 12345.67);
    setItem(conn, jan, QStringLiteral("jmsdse"), 617.28);
    prepay::createReturn(conn, jan);
    prepay::computeReturn(conn, jan);

    const prepay::Period feb = month(2009, 2);
    prepay::CreatYjData(conn, feb);
    setItem(conn, feb, QStringLiteral("yysr"), 60000);
    setItem(conn, feb, QStringLiteral("yycb"), 45000);
    setItem(conn, feb, QStringLiteral("lrze"), 8000);
    setItem(conn, feb, QStringLiteral("jmsdse"), 400);
    prepay::createReturn(conn, feb);
    prepay::computeReturn(conn, feb);
    return feb;
}

} // namespace fixture
