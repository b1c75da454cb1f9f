#include "bookimport.h"

#include "booksource.h"
#include "dmsds.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "sqlconnection.h"
#include "userformulas.h"

#include <QSqlQuery>
#include <QStringList>

using sqlsrv::DbError;
using sqlsrv::SqlConnection;

namespace books {

namespace {

SqlConnection &yearDb()
{
    if (!core::DMSds || !core::DMSds->Conn || !core::DMSds->Conn->isOpen())
        throw DbError(QStringLiteral("没有打开的年度数据库"));
    return *core::DMSds->Conn;
}

void copyBalances(SqlConnection &y, BookSource &src, int nsrid, int year, const std::function<void()> &tick)
{
    y.exec(QStringLiteral("delete from ZOVO_kmyeb where nsrid = ? and ssnd = ?"), {nsrid, year});
    const auto range = src.codeRange();
    const QList<BalanceLine> lines = src.kmyeb1(range.first, range.second, QDate(year, 1, 1), QDate(year, 12, 31));
    for (const BalanceLine &l : lines) {
        y.exec(QStringLiteral("insert into ZOVO_kmyeb(nsrid, ssnd, kmdm, kmmc, kmdm_dis, kmmc_dis, ye_qc, jfje, dfje, "
                              "jf_lj, df_lj, ye, yefx) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {nsrid, year, l.kmdm, l.kmmc, l.kmdm_dis, l.kmmc_dis, l.ye_qc, l.jfje, l.dfje, l.jf_lj, l.df_lj, l.ye,
                l.yefx});
        if (tick)
            tick();
    }
}

void copyChart(SqlConnection &y, BookSource &src, int nsrid, int year, const std::function<void()> &tick)
{
    y.exec(QStringLiteral("delete from ZOVO_Kjkm where nsrid = ? and ssnd = ?"), {nsrid, year});
    QStringList columns = BookSource::chartColumns();
    columns.insert(1, QStringLiteral("nsrid"));
    columns.insert(2, QStringLiteral("ssnd"));
    const QString sql = QStringLiteral("insert into ZOVO_Kjkm(") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") values (") + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))
        + QLatin1Char(')');
    for (QVariantList row : src.chart()) {
        row.insert(1, nsrid);
        row.insert(2, year);
        y.exec(sql, row);
        if (tick)
            tick();
    }
}

} // namespace

void applyBookFigures(int nsrid, int year)
{
    SqlConnection &y = yearDb();
    y.exec(QStringLiteral(
               "update ZOVO_SWZBVALUE set zzje = round(coalesce((select sum(case a.qsxm when 1 then y.jf_lj "
               "when 2 then y.df_lj when 3 then y.ye_qc else y.ye end) from ZOVO_YH_CWQSMX a join ZOVO_kmyeb y "
               "on y.nsrid = a.nsrid and y.ssnd = a.ssnd and y.kmdm = a.kmdm where a.nsrid = ? and a.ssnd = ? "
               "and a.zqd = 2 and a.qsly = '科目余额表' and a.ItemCode = cast(ZOVO_SWZBVALUE.swzbid as text)), 0), 2) "
               "where nsrid = ? and cast(swzbid as text) in (select ItemCode from ZOVO_YH_CWQSMX "
               "where nsrid = ? and ssnd = ? and qsly = '科目余额表')"),
           {nsrid, year, nsrid, nsrid, year});
}

ImportResult importAccounts(const QString &server, const QString &setName,
                            const std::function<bool()> &confirmOverwrite, const std::function<void()> &tick)
{
    const int nsrid = core::GVs_NsrID;
    const int year = core::GISsnd;
    const QString host = server.trimmed();

    // The set is checked before anything is written: a set that cannot serve
    // the year is refused with its reasons.
    const AccountSet set = findSet(host, setName);
    SqlConnection setDb;
    setDb.setConnectionText(connectionText(host, set.database));
    setDb.open();
    BookSource src(setDb);
    src.requireObjects();
    const QStringList problems = src.problems(year);
    if (!problems.isEmpty())
        throw DbError(problems.join(QLatin1Char('\n')));

    SqlConnection &y = yearDb();
    {
        QSqlQuery q = y.exec(QStringLiteral("select 1 from ZOVO_kmyeb where nsrid = ? and ssnd = ? limit 1"), {nsrid, year});
        if (q.next() && !(confirmOverwrite && confirmOverwrite()))
            return ImportResult::NothingImported;
    }

    y.beginTrans();
    try {
        copyBalances(y, src, nsrid, year, tick);
        copyChart(y, src, nsrid, year, tick);
        // Opening balances by the account's direction; accounts without a
        // chart row, or of another direction, keep what the set gave.
        y.exec(QStringLiteral(
                   "update ZOVO_kmyeb set ye_qc = (select case k.yefx "
                   "when 1 then coalesce(ZOVO_kmyeb.ye,0) + coalesce(ZOVO_kmyeb.df_lj,0) - coalesce(ZOVO_kmyeb.jf_lj,0) "
                   "else coalesce(ZOVO_kmyeb.ye,0) - coalesce(ZOVO_kmyeb.df_lj,0) + coalesce(ZOVO_kmyeb.jf_lj,0) end "
                   "from ZOVO_Kjkm k where k.nsrid = ZOVO_kmyeb.nsrid and k.ssnd = ZOVO_kmyeb.ssnd "
                   "and k.kmdm = ZOVO_kmyeb.kmdm and k.yefx in (1, -1) limit 1) "
                   "where nsrid = ? and ssnd = ? and exists (select 1 from ZOVO_Kjkm k where k.nsrid = ZOVO_kmyeb.nsrid "
                   "and k.ssnd = ZOVO_kmyeb.ssnd and k.kmdm = ZOVO_kmyeb.kmdm and k.yefx in (1, -1))"),
               {nsrid, year});
        y.exec(QStringLiteral("update ZOVO_kmyeb set kmjc = (select k.kmjc from ZOVO_Kjkm k where k.nsrid = ZOVO_kmyeb.nsrid "
                              "and k.ssnd = ZOVO_kmyeb.ssnd and k.kmdm = ZOVO_kmyeb.kmdm limit 1) "
                              "where nsrid = ? and ssnd = ?"),
               {nsrid, year});
        const QString generated = GenerateUserFormlar();
        if (generated != QLatin1String("ok"))
            throw DbError(generated);
        applyBookFigures(nsrid, year);
        const QString linked = ZovoSetCwRec({host, set.code, set.name, set.database, core::databaseLogin().user,
                                             QString(), QStringLiteral("1")});
        if (linked != QLatin1String("0"))
            throw DbError(linked);
        const QString marked = ZovoSetCalParamNstz(nsrid, year, 0);
        if (marked != QLatin1String("0"))
            throw DbError(marked);
        y.commitTrans();
    } catch (...) {
        if (y.inTransaction()) {
            try {
                y.rollbackTrans();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
    // The shared accounting connection is built again from the new link on its next use.
    if (core::DMSds && core::DMSds->ConnCw) {
        core::DMSds->ConnCw->close();
        core::DMSds->ConnCw->setConnectionText(QString());
    }
    return ImportResult::Imported;
}

} // namespace books
