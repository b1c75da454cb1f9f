/*
 * Works out a line's derived figures from its typed ones, rounding each step to cents, and
 * rewrites a firm's sum row for a year from its lines.
 */
#include "schedule6.h"

#include "amounts.h"

#include <QSqlQuery>

namespace schedules {

namespace {
double R(double v) { return core::DRound(v, 2); }
} // namespace

void CalGs(Fb6Line &l, int method, bool direct)
{
    double *je = l.je;
    // Example: 1,000 − 200 − 900 = −100 floors to 0, so a je6 of 50 is capped to 0 and je7 is 0.
    je[5] = R(R(je[2]) - R(je[3]) - R(je[4]));
    if (je[5] < 0)
        je[5] = 0;
    if (je[6] > je[5])
        je[6] = je[5];
    je[7] = R(R(je[5]) - R(je[6]));
    // The rate counts in whole percent.
    je[9] = R(core::DRound(je[8], 0) * R(je[7]) * 0.01);
    if (method == 2) {
        // Example: 1,000 × 16.5 % = 165.
        je[16] = R(R(je[7]) * 16.5 * 0.01);
        return;
    }
    const double limit = je[9];
    je[11] = limit;
    je[12] = je[10] <= limit ? je[10] : limit;
    if (!direct)
        return;
    // Limit 250, je10 100, je17 200 give je13 150, je14 150 and je15 50. With je10 300 and je17
    // 40, je13 and je14 are 0 and je15 is 300 − 250 + 40 = 90.
    if (limit > je[10]) {
        je[13] = R(R(limit) - R(je[10]));
        if (je[17] > je[13]) {
            je[14] = je[13];
            je[15] = R(R(je[17]) - R(je[13]));
        } else {
            je[14] = je[17];
            je[15] = 0;
        }
    } else {
        je[13] = 0;
        je[14] = 0;
        je[15] = R(R(je[10]) - R(limit) + R(je[17]));
    }
}

void writeFb6Sum(core::Connection &conn, int nsrid, int year)
{
    // The old sum row's id is kept; a new sum row takes one above the table's highest id.
    QSqlQuery old = conn.exec(QStringLiteral("select id from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 1"), {nsrid, year});
    int id = 0;
    if (old.next()) {
        id = old.value(0).toInt();
        conn.exec(QStringLiteral("delete from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 1"), {nsrid, year});
    } else {
        QSqlQuery next = conn.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ZOVO_2008FB6"));
        id = next.next() ? next.value(0).toInt() : 1;
    }
    QString sums;
    // je8 and je17 are not summed; the sum row holds 0 for them.
    for (int i = 1; i <= 17; ++i)
        sums += (i == 8 || i == 17) ? QStringLiteral(", 0") : QStringLiteral(", coalesce(round(sum(je%1), 2), 0)").arg(i);
    // An aggregate without grouping yields one row even with no lines, so a sum row always
    // results, with zeros.
    conn.exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, dmfs, gj_dm, DmFsMc, je1, je2, je3, je4, je5, je6, je7, je8, "
                             "je9, je10, je11, je12, je13, je14, je15, je16, je17, jllx) "
                             "select ?, ?, ?, 0, 0, '合计'%1, 1 from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 0")
                  .arg(sums),
              {year, nsrid, id, nsrid, year});
}

} // namespace schedules
