// The import of the profit figures.
#include "prepayimport.h"
#include "transaction.h"

#include <QSet>
#include <QSqlQuery>

namespace prepay {

namespace {

int count(sqlsrv::SqlConnection &conn, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = conn.exec(sql, params);
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace

QStringList defaultAccounts(int standard)
{
    return standard == 2 ? QStringList{QStringLiteral("6001"), QStringLiteral("6051"), QStringLiteral("6401"), QStringLiteral("6402")}
                         : QStringList{QStringLiteral("5101"), QStringLiteral("5102"), QStringLiteral("5401"), QStringLiteral("5405")};
}

void getUSERPARAM(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    sqlsrv::runInTransaction(conn, [&] {
        if (count(conn, QStringLiteral("select count(1) from JDYJ_DM_USERPARAM where nsrid = ? and nd = ?"), {nsrid, year}) == 0)
            conn.exec(QStringLiteral("insert into JDYJ_DM_USERPARAM (nsrid, nd, PName, PValue, PSm, yxbz) "
                                     "select nsrid, ?, PName, PValue, PSm, yxbz from ZOVO_DM_USERPARAM where nsrid = ? "
                                     "and lower(PName) <> 'password'"),
                      {year, nsrid});
        if (count(conn, QStringLiteral("select count(1) from JDYJ_Dm_Qskm where Nsrid = ? and Ssnd = ?"), {nsrid, year}) == 0) {
            const int standard = count(conn, QStringLiteral("select coalesce(SYKJZD_DM, 1) from JDYJ_Dj_Nsrxx where NSRID = ?"), {nsrid});
            const QStringList codes = defaultAccounts(standard);
            for (int i = 0; i < 4; ++i)
                conn.exec(QStringLiteral("insert into JDYJ_Dm_Qskm (id, Nsrid, Ssnd, kmdm, kmmc) values (?, ?, ?, ?, '')"),
                          {i + 1, nsrid, year, codes[i]});
        }
    });
}

QMap<QString, QString> init_CwIP(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    QMap<QString, QString> out;
    QSqlQuery q = conn.exec(QStringLiteral("select PName, PValue from JDYJ_DM_USERPARAM where nsrid = ? and nd = ? and yxbz = 1"),
                            {nsrid, year});
    while (q.next())
        out.insert(q.value(0).toString(), q.value(1).toString());
    return out;
}

void saveUserParams(sqlsrv::SqlConnection &conn, int nsrid, int year, const QString &server, const books::AccountSet &set,
                    const QString &user)
{
    sqlsrv::runInTransaction(conn, [&] {
        conn.exec(QStringLiteral("delete from JDYJ_DM_USERPARAM where nsrid = ? and nd = ?"), {nsrid, year});
        const QList<std::pair<QString, QString>> rows = {
            {QStringLiteral("cwrjlx"), QStringLiteral("1")}, {QStringLiteral("IP"), server.trimmed()},
            {QStringLiteral("password"), QString()},        {QStringLiteral("sjkmc"), set.database},
            {QStringLiteral("user"), user},                 {QStringLiteral("ztdm"), set.code},
            {QStringLiteral("ztmc"), set.name}};
        for (const auto &r : rows)
            conn.exec(QStringLiteral("insert into JDYJ_DM_USERPARAM (nsrid, nd, PName, PValue, PSm, yxbz) values (?, ?, ?, ?, '', 1)"),
                      {nsrid, year, r.first, r.second.isNull() ? QStringLiteral("") : r.second});
    });
}

QStringList accounts(sqlsrv::SqlConnection &conn, int nsrid, int year)
{
    QStringList codes(4);
    QSqlQuery q = conn.exec(QStringLiteral("select id, kmdm from JDYJ_Dm_Qskm where Nsrid = ? and Ssnd = ? and id between 1 and 4"),
                            {nsrid, year});
    while (q.next())
        codes[q.value(0).toInt() - 1] = q.value(1).toString();
    return codes;
}

void saveqskm(sqlsrv::SqlConnection &conn, int nsrid, int year, const QStringList &codes)
{
    sqlsrv::runInTransaction(conn, [&] {
        for (int i = 0; i < 4; ++i)
            conn.exec(QStringLiteral("insert into JDYJ_Dm_Qskm (id, Nsrid, Ssnd, kmdm, kmmc) values (?, ?, ?, ?, '') "
                                     "on conflict (Nsrid, Ssnd, id) do update set kmdm = excluded.kmdm, kmmc = excluded.kmmc"),
                      {i + 1, nsrid, year, codes.value(i)});
    });
}

QString importlrb(const books::BookSource &source, sqlsrv::SqlConnection &conn, int nsrid, int year, int standard)
{
    try {
        source.requireObjects();
        const QStringList problems = source.problems(year);
        if (!problems.isEmpty())
            return problems.join(QLatin1Char('\n'));
        const QStringList codes = accounts(conn, nsrid, year);
        QSet<QString> chart;
        const int codeColumn = books::BookSource::chartColumns().indexOf(QStringLiteral("kmdm"));
        for (const QVariantList &row : source.chart())
            chart.insert(row.value(codeColumn).toString());
        for (int i = 0; i < 4; ++i)
            if (!chart.contains(codes[i]))
                return QStringLiteral("账套中没有%1科目%2").arg(kDetailNames[i], codes[i]);
        sqlsrv::runInTransaction(conn, [&] {
            conn.exec(QStringLiteral("delete from JDYJ_DM_Lrb where nsrid = ? and nd = ?"), {nsrid, year});
            // A month's revenue and cost are the accounts' amounts of the
            // month in their own direction, as the income statement shows
            // them: a return booked against revenue comes off it, and the
            // closing entries stay out however the month was closed (a
            // closing in red ink stands on the revenue's own credit side).
            for (int month = 1; month <= 12; ++month) {
                const QDate first(year, month, 1);
                const QDate last = first.addMonths(1).addDays(-1);
                const QHash<QString, double> ofMonth = source.netBetween(first, last);
                const QHash<QString, double> toMonth = source.netBetween(QDate(year, 1, 1), last);
                for (int item = 1; item <= 4; ++item)
                    conn.exec(QStringLiteral("insert into JDYJ_DM_Lrb (id, nsrid, nd, kjqj, qskmid, kmdm, kmmc, je, ljje, sykjzd) "
                                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {month * 1000 + item, nsrid, year, month, item, codes[item - 1], kDetailNames[item - 1],
                               ofMonth.value(codes[item - 1]), toMonth.value(codes[item - 1]), standard});
            }
        });
        return QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
}

} // namespace prepay
