#include "schedule11.h"

#include "decimalround.h"

#include <QSqlQuery>
#include <QVector>
#include <cmath>

namespace yeardb {

namespace {
double cents(double v) { return desk::roundHalfAway(v, 2); }
} // namespace

void Fb11_rebuildSum(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    QString figures;
    for (int i = 1; i <= 15; ++i)
        figures += QStringLiteral("%1coalesce(round(sum(je%2), 2), 0)").arg(i == 1 ? QString() : QStringLiteral(", ")).arg(i);
    QSqlQuery s = conn.exec(QStringLiteral("select %1 from ZOVO_2008FB11 where nsrid = ? and ssnd = ? and jllx = 0").arg(figures),
                            {nsrid, year});
    QVariantList sums;
    s.next();
    for (int i = 0; i < 15; ++i)
        sums << s.value(i);
    QSqlQuery old = conn.exec(QStringLiteral("select id from ZOVO_2008FB11 where nsrid = ? and ssnd = ? and jllx = 1"), {nsrid, year});
    if (old.next()) {
        // The row is written over in place, so that opening the schedule
        // while its figures are unchanged writes nothing to the disk; a second
        // sum row, which only damage could leave, goes.
        const int id = old.value(0).toInt();
        conn.exec(QStringLiteral("delete from ZOVO_2008FB11 where nsrid = ? and ssnd = ? and jllx = 1 and id <> ?"), {nsrid, year, id});
        QString sets;
        for (int i = 1; i <= 15; ++i)
            sets += QStringLiteral(", je%1 = ?").arg(i);
        conn.exec(QStringLiteral("update ZOVO_2008FB11 set xh = ?, btzqy = '合计'%1, jllx = 1 where id = ?").arg(sets),
                  QVariantList{kFb11TotalId} + sums + QVariantList{id});
        return;
    }
    QSqlQuery next = conn.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ZOVO_2008FB11"));
    const int id = next.next() ? next.value(0).toInt() : 1;
    conn.exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, je1, je2, je3, je4, je5, je6, je7, je8, je9, "
                             "je10, je11, je12, je13, je14, je15, jllx) "
                             "values (?, ?, ?, ?, '合计', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
              QVariantList{year, nsrid, id, kFb11TotalId} + sums);
}

bool Fb11_supplementRows(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    bool added = false;
    for (int id = 1; id <= 5; ++id) {
        if (conn.exec(QStringLiteral("select 1 from ZOVO_2008FB11_BCZL where nsrid = ? and ssnd = ? and id = ?"), {nsrid, year, id}).next())
            continue;
        conn.exec(QStringLiteral("insert into ZOVO_2008FB11_BCZL(ssnd, nsrid, id, nd) values (?, ?, ?, ?)"),
                  {year, nsrid, id, QString::number(year - 6 + id)});
        added = true;
    }
    if (!conn.exec(QStringLiteral("select 1 from ZOVO_2008FB11_BCZL where nsrid = ? and ssnd = ? and id = ?"),
                   {nsrid, year, kFb11TotalId})
             .next()) {
        conn.exec(QStringLiteral("insert into ZOVO_2008FB11_BCZL(ssnd, nsrid, id, nd) values (?, ?, ?, '')"), {year, nsrid, kFb11TotalId});
        added = true;
    }
    return added;
}

void Fb11_carryLosses(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    QSqlQuery s = conn.exec(QStringLiteral("select coalesce(je7, 0) + coalesce(je8, 0) + coalesce(je14, 0) from ZOVO_2008FB11 "
                                           "where nsrid = ? and ssnd = ? and jllx = 1"),
                            {nsrid, year});
    double income = s.next() ? s.value(0).toDouble() : 0;
    struct Loss {
        int id;
        double d, y;
    };
    QVector<Loss> losses;
    QSqlQuery q = conn.exec(QStringLiteral("select id, coalesce(dnjzje, 0), coalesce(ymbje, 0) from ZOVO_2008FB11_BCZL "
                                           "where nsrid = ? and ssnd = ? and id < ? order by nd, id"),
                            {nsrid, year, kFb11TotalId});
    while (q.next())
        losses.push_back({q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble()});
    double madeUp = 0;
    for (const Loss &l : losses) {
        double now = 0, later = 0;
        if (income <= 0) {
            later = l.d < 0 ? std::abs(l.d) - std::abs(l.y) : 0;
        } else if (l.d < 0) {
            const double rest = std::abs(l.d) - l.y;
            if (rest < income) {
                now = rest;
                income -= rest;
            } else {
                now = income;
                later = rest - income;
                income = 0;
            }
        }
        now = cents(now);
        madeUp += now;
        conn.exec(QStringLiteral("update ZOVO_2008FB11_BCZL set bnmbje = ?, yhndmbje = ? where nsrid = ? and ssnd = ? and id = ?"),
                  {now, cents(later), nsrid, year, l.id});
    }
    conn.exec(QStringLiteral("update ZOVO_2008FB11_BCZL set yhndmbje = ? where nsrid = ? and ssnd = ? and id = ?"),
              {cents(madeUp), nsrid, year, kFb11TotalId});
}

} // namespace yeardb
