// The prepayment work's data steps.
#include "prepaydata.h"
#include "transaction.h"

#include "dates.h"
#include "prepay.h"
#include "sharedglobals.h"
#include "yeardb.h"

#include <QDate>
#include <QSqlQuery>

namespace prepay {

namespace {

QString periodCondition()
{
    return QStringLiteral("nsrid = ? and ssnd = ? and ssqr = ? and sszr = ?");
}

} // namespace

const QStringList kDetailNames = {QStringLiteral("主营业务收入"), QStringLiteral("其他业务收入"),
                                  QStringLiteral("主营业务成本"), QStringLiteral("其他业务成本")};

Period loginPeriod()
{
    Period p;
    p.nsrid = core::GVs_NsrID;
    p.year = core::GVs_Yj_nd;
    p.quarter = core::GVs_Yj_Jd;
    p.start = core::GVs_Yj_SSQR;
    p.end = core::GVs_Yj_SSZR;
    p.mode = core::GVs_Isyj == 2 ? 2 : 1;
    return p;
}

int monthOf(const QString &date)
{
    return date.mid(5, 2).toInt();
}

int quarterOfMonth(int month)
{
    return (month - 1) / 3 + 1;
}

bool GetSsqzr(int kind, int year, int number, QString &start, QString &end)
{
    if (kind == 1 && number >= 1 && number <= 4) {
        const QDate first(year, (number - 1) * 3 + 1, 1);
        start = desk::dateText(first);
        end = desk::dateText(first.addMonths(3).addDays(-1));
        return true;
    }
    if (kind == 2 && number >= 1 && number <= 12) {
        const QDate first(year, number, 1);
        start = desk::dateText(first);
        end = desk::dateText(first.addMonths(1).addDays(-1));
        return true;
    }
    return false;
}

void CreatYjData(sqlsrv::SqlConnection &conn, const Period &p)
{
    sqlsrv::runInTransaction(conn, [&] {
        QSqlQuery q = conn.exec(QStringLiteral("select count(1) from JDYJ_DM_SjlbMx where ") + periodCondition(),
                                {p.nsrid, p.year, p.start, p.end});
        const int existing = q.next() ? q.value(0).toInt() : 0;
        q.finish();
        conn.exec(QStringLiteral("insert into JDYJ_DM_SjlbMx (id, nsrid, ssnd, jd, ssqr, sszr, lbid, Xmdm, Xmmc, je, xh, sm) "
                                 "select d.id, ?, ?, ?, ?, ?, d.lbid, d.Xmdm, d.Xmmc, d.je, d.xh, d.sm from JDYJ_Dm_SjmxDeft d "
                                 "where d.id not in (select id from JDYJ_DM_SjlbMx where ")
                      + periodCondition() + QLatin1Char(')'),
                  {p.nsrid, p.year, p.quarter, p.start, p.end, p.nsrid, p.year, p.start, p.end});
        if (existing == 0)
            yeardb::JdYj_GetSqsj(conn, p.nsrid, p.year, p.start, p.end, p.mode);
    });
}

qint64 detailId(int year, int month, int item)
{
    return (QString::number(year) + QLatin1Char('0') + QString::number(month) + QLatin1Char('0') + QString::number(item))
        .toLongLong();
}

void ensureQuarterDetail(sqlsrv::SqlConnection &conn, const Period &p)
{
    const int quarter = quarterOfMonth(monthOf(p.start));
    QStringList codes(4);
    QSqlQuery q = conn.exec(QStringLiteral("select id, kmdm from JDYJ_Dm_Qskm where Nsrid = ? and Ssnd = ? and id between 1 and 4"),
                            {p.nsrid, p.year});
    while (q.next())
        codes[q.value(0).toInt() - 1] = q.value(1).toString();
    q.finish();
    sqlsrv::runInTransaction(conn, [&] {
        for (int month = quarter * 3 - 2; month <= quarter * 3; ++month) {
            for (int item = 1; item <= 4; ++item) {
                conn.exec(QStringLiteral("insert into JDYJ_DM_Cwsjmx (id, Nsrid, Nd, Kjqj, qskmid, kmdm, kmmc, xh, Je, srcbbz) "
                                         "values (?, ?, ?, ?, ?, ?, ?, ?, 0, ?) on conflict do nothing"),
                          {detailId(p.year, month, item), p.nsrid, p.year, month, item, codes[item - 1], kDetailNames[item - 1],
                           item == 1 || item == 3 ? 1 : 2,
                           item <= 2 ? QStringLiteral("yysr") : QStringLiteral("yycb")});
            }
        }
    });
}

QString calcwsj(sqlsrv::SqlConnection &conn, const Period &p, int flag)
{
    try {
        yeardb::JdYj_Cal(conn, p.nsrid, p.year, p.start, p.end, flag);
        return QString();
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
}

QString Tqsj(sqlsrv::SqlConnection &conn, const Period &p)
{
    try {
        sqlsrv::runInTransaction(conn, [&] {
            for (int month = monthOf(p.start); month <= monthOf(p.end); ++month) {
                QMap<int, double> imported;
                QSqlQuery q = conn.exec(QStringLiteral("select qskmid, je from JDYJ_DM_Lrb where nsrid = ? and nd = ? and kjqj = ?"),
                                        {p.nsrid, p.year, month});
                while (q.next())
                    imported.insert(q.value(0).toInt(), q.value(1).toDouble());
                q.finish();
                for (int item = 1; item <= 4; ++item)
                    conn.exec(QStringLiteral("update JDYJ_DM_Cwsjmx set Je = ? where Nsrid = ? and Nd = ? and Kjqj = ? and qskmid = ?"),
                              {imported.value(item, 0.0), p.nsrid, p.year, month, item});
            }
        });
        return QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
}

void createReturn(sqlsrv::SqlConnection &conn, const Period &p)
{
    QSqlQuery q = conn.exec(QStringLiteral("select count(1) from JDYJ_JDSB where Nsrid = ? and Ssqr = ? and Sszr = ?"),
                            {p.nsrid, p.start, p.end});
    const bool exists = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (exists)
        return;
    sqlsrv::runInTransaction(conn, [&] {
        QSqlQuery firm = conn.exec(QStringLiteral("select NSRSBH, NSRMC from JDYJ_Dj_Nsrxx where NSRID = ?"), {p.nsrid});
        QString nsrsbh, nsrmc;
        if (firm.next()) {
            nsrsbh = firm.value(0).toString();
            nsrmc = firm.value(1).toString();
        }
        firm.finish();
        conn.exec(QStringLiteral("delete from JDYJ_JDSB where Nsrid = ? and Ssqr = ? and Sszr = ?"), {p.nsrid, p.start, p.end});
        QSqlQuery n = conn.exec(QStringLiteral("select coalesce(max(Sbbh), 0) + 1 from JDYJ_JDSB where Nsrid = ? and Bbid = '51001'"),
                                {p.nsrid});
        const int sbbh = n.next() ? n.value(0).toInt() : 1;
        n.finish();
        conn.exec(QStringLiteral("insert into JDYJ_JDSB (Nsrid, Ssnd, Jd, Sbbh, Bbid, Bblx, Ssqr, Sszr, Tbrq, NsrSbh, Nsrmc) "
                                 "values (?, ?, ?, ?, '51001', '510', ?, ?, '', ?, ?)"),
                  {p.nsrid, p.year, p.quarter, sbbh, p.start, p.end, nsrsbh, nsrmc});
        conn.exec(QStringLiteral("delete from JDYJ_JDSBMX where nsrid = ? and ssnd = ? and ssqr = ? and sszr = ?"),
                  {p.nsrid, p.year, p.start, p.end});
        // The template keeps its amounts as text, the return as numbers: a
        // number text becomes its number, an empty one (a heading line's) no
        // amount — the cumulative column, which must hold one, 0.
        conn.exec(QStringLiteral("insert into JDYJ_JDSBMX (nsrid, ssnd, jd, ssqr, sszr, xh, ljje, sbbh, bbid, hc, xm, bqje, DataType) "
                                 "select ?, ?, ?, ?, ?, d.xh, coalesce(cast(nullif(trim(d.ljje), '') as double precision), 0), "
                                 "?, d.bbid, d.hc, d.xm, cast(nullif(trim(d.bqje), '') as double precision), d.DataType "
                                 "from JDYJ_JDSBMXDeft d where d.nd = ?"),
                  {p.nsrid, p.year, p.quarter, p.start, p.end, sbbh, p.year});
    });
}

QString computeReturn(sqlsrv::SqlConnection &conn, const Period &p)
{
    try {
        sqlsrv::runInTransaction(conn, [&] {
            yeardb::JdYj_calSbb(conn, p.nsrid, p.year, p.quarter, p.start, p.end);
        });
        return QString();
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
}

const ReturnLine *StoredReturn::line(int xh) const
{
    for (const ReturnLine &l : lines)
        if (l.xh == xh)
            return &l;
    return nullptr;
}

StoredReturn readReturn(sqlsrv::SqlConnection &conn, const Period &p)
{
    StoredReturn r;
    QSqlQuery h = conn.exec(QStringLiteral("select Sbbh, NsrSbh, Nsrmc, Tbrq, Ssqr, Sszr from JDYJ_JDSB where Nsrid = ? "
                                           "and Ssnd = ? and Jd = ? and Bbid = '51001' and Ssqr = ? and Sszr = ?"),
                            {p.nsrid, p.year, p.quarter, p.start, p.end});
    if (!h.next())
        return r;
    r.found = true;
    r.sbbh = h.value(0).toInt();
    r.nsrsbh = h.value(1).toString();
    r.nsrmc = h.value(2).toString();
    r.tbrq = h.value(3).toString();
    r.ssqr = h.value(4).toString();
    r.sszr = h.value(5).toString();
    h.finish();
    QSqlQuery l = conn.exec(QStringLiteral("select xh, DataType, bqje, ljje from JDYJ_JDSBMX where nsrid = ? and ssnd = ? "
                                           "and jd = ? and ssqr = ? and sszr = ? and sbbh = ? order by xh"),
                            {p.nsrid, p.year, p.quarter, p.start, p.end, r.sbbh});
    while (l.next()) {
        const QString type = l.value(1).toString().toUpper();
        // A "STRING" line (a heading) shows text only: the number the amount
        // columns hold for it is no text of it.
        auto amount = [&type](const QVariant &v) {
            if (v.isNull() || (type == QLatin1String("STRING") && v.typeId() != QMetaType::QString))
                return QString();
            return v.toString();
        };
        r.lines << ReturnLine{l.value(0).toInt(), type, amount(l.value(2)), amount(l.value(3))};
    }
    return r;
}

QString amountText(const QString &stored)
{
    return QString::number(yeardb::prepayRound(stored.trimmed().toDouble()), 'f', 2);
}

} // namespace prepay
