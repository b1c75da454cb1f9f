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

void copyBalances(SqlConnection &y, const QList<BalanceLine> &lines, const QHash<QString, double> &yearNet, int nsrid,
                  int year, const std::function<void()> &tick)
{
    y.exec(QStringLiteral("delete from ZOVO_kmyeb where nsrid = ? and ssnd = ?"), {nsrid, year});
    for (const BalanceLine &l : lines) {
        // Without vouchers of the year there is no year's amount: it stays empty.
        const QVariant net = yearNet.isEmpty() ? QVariant() : QVariant(yearNet.value(l.kmdm));
        y.exec(QStringLiteral("insert into ZOVO_kmyeb(nsrid, ssnd, kmdm, kmmc, kmdm_dis, kmmc_dis, ye_qc, jfje, dfje, "
                              "jf_lj, df_lj, ye, yefx, je_bn) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {nsrid, year, l.kmdm, l.kmmc, l.kmdm_dis, l.kmmc_dis, l.ye_qc, l.jfje, l.dfje, l.jf_lj, l.df_lj, l.ye,
                l.yefx, net});
        if (tick)
            tick();
    }
}

// A set holds something for the year when one of its accounts has an amount:
// an opening balance, a turnover or a closing balance.
bool holdsAmounts(const QList<BalanceLine> &lines)
{
    for (const BalanceLine &l : lines)
        if (l.ye_qc != 0 || l.jf_lj != 0 || l.df_lj != 0 || l.ye != 0)
            return true;
    return false;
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

QString standardName(int standard)
{
    return standard == 2 ? QStringLiteral("新会计准则") : QStringLiteral("会计制度");
}

void applyBookFigures(int nsrid, int year)
{
    SqlConnection &y = yearDb();
    // An item code's figure goes to the line that names the code as one of
    // its fetch columns (DataTypeCol1 to 4, the line's first to fourth amount
    // column: zzje, ssje, tzje, tjje): a column a person types the figure
    // into, never one the calculation works out from other lines, so the next
    // calculation keeps what was fetched. Each taken row counts with its
    // operator: "-" subtracts. The amount codes: 1 debit turnover, 2 credit
    // turnover, 3 opening balance, 4 closing balance, 5 the year's amount
    // (je_bn). The profit-and-loss templates take 5: the account's turnover
    // in its own direction less the entries closing it to 本年利润, the
    // year's net amount the income statement shows (an expense less what
    // was credited back to it, such as interest income in 财务费用; an income
    // less what was debited to it, such as an investment loss in 投资收益),
    // the same whether the books were closed or not. Books without vouchers
    // of the year have no such amount: the closing balance stands for it.
    static const char *const columns[] = {"zzje", "ssje", "tzje", "tjje"};
    for (int k = 1; k <= 4; ++k) {
        const QString codeColumn = QStringLiteral("DataTypeCol%1").arg(k);
        const QString target = QStringLiteral(
                                   "(select s.id from ZOVO_DM_SWZB s where s.%1 in (select ItemCode from ZOVO_YH_CWQSMX "
                                   "where nsrid = ? and ssnd = ? and qsly = '科目余额表'))")
                                   .arg(codeColumn);
        y.exec(QStringLiteral("insert or ignore into ZOVO_SWZBVALUE(nsrid, swzbid) select ?, id from ZOVO_DM_SWZB where id in ")
                   + target,
               {nsrid, nsrid, year});
        y.exec(QStringLiteral(
                   "update ZOVO_SWZBVALUE set %1 = round(coalesce((select sum(case when a.ysf = '-' then -1 else 1 end * "
                   "case cast(a.qsxm as integer) when 1 then y.jf_lj when 2 then y.df_lj when 3 then y.ye_qc "
                   "when 5 then coalesce(y.je_bn, y.ye) else y.ye end) "
                   "from ZOVO_YH_CWQSMX a join ZOVO_kmyeb y "
                   "on y.nsrid = a.nsrid and y.ssnd = a.ssnd and y.kmdm = a.kmdm where a.nsrid = ? and a.ssnd = ? "
                   "and a.zqd = 2 and a.qsly = '科目余额表' "
                   "and a.ItemCode = (select s.%2 from ZOVO_DM_SWZB s where s.id = ZOVO_SWZBVALUE.swzbid)), 0), 2) "
                   "where nsrid = ? and swzbid in ")
                       .arg(QString::fromLatin1(columns[k - 1]), codeColumn)
                   + target,
               {nsrid, year, nsrid, nsrid, year});
    }
}

bool yearAmountsFromVouchers(int nsrid, int year)
{
    QSqlQuery q = yearDb().exec(
        QStringLiteral("select 1 from ZOVO_kmyeb where nsrid = ? and ssnd = ? and je_bn is not null limit 1"), {nsrid, year});
    return q.next();
}

double fetchedFigure(int nsrid, int year, const QString &itemCode)
{
    QSqlQuery q = yearDb().exec(
        QStringLiteral("select count(*) from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? and ItemCode = ? and zqd = 2 "
                       "and qsly = '科目余额表'"),
        {nsrid, year, itemCode});
    if (!q.next() || q.value(0).toInt() == 0)
        return 0;
    q = yearDb().exec(QStringLiteral("select coalesce(v.zzje, 0) from ZOVO_SWZBVALUE v join ZOVO_DM_SWZB s on s.id = v.swzbid "
                                     "where v.nsrid = ? and s.DataTypeCol1 = ?"),
                      {nsrid, itemCode});
    return q.next() ? q.value(0).toDouble() : 0;
}

QStringList closedAccountsReadAtBalance(int nsrid, int year)
{
    QSqlQuery q = yearDb().exec(
        QStringLiteral("select distinct y.kmdm, coalesce(y.kmmc, '') from ZOVO_YH_CWQSMX a join ZOVO_kmyeb y "
                       "on y.nsrid = a.nsrid and y.ssnd = a.ssnd and y.kmdm = a.kmdm "
                       "where a.nsrid = ? and a.ssnd = ? and a.zqd = 2 and a.qsly = '科目余额表' "
                       "and (cast(a.qsxm as integer) = 4 or (cast(a.qsxm as integer) = 5 and y.je_bn is null)) "
                       "and round(coalesce(y.ye, 0), 2) = 0 "
                       "and (round(coalesce(y.jf_lj, 0), 2) <> 0 or round(coalesce(y.df_lj, 0), 2) <> 0) "
                       "order by y.kmdm"),
        {nsrid, year});
    QStringList accounts;
    while (q.next())
        accounts << q.value(0).toString().trimmed() + QLatin1Char(' ') + q.value(1).toString().trimmed();
    return accounts;
}

ImportResult importAccounts(const QString &server, const QString &setName,
                            const std::function<bool()> &confirmOverwrite, const std::function<void()> &tick,
                            const std::function<bool(const QString &)> &confirmStandard)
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

    // A set without an amount in the year would only wipe what the firm has.
    const auto range = src.codeRange();
    const QList<BalanceLine> lines = src.kmyeb1(range.first, range.second, QDate(year, 1, 1), QDate(year, 12, 31));
    if (!holdsAmounts(lines))
        return ImportResult::SetEmpty;
    const QHash<QString, double> yearNet = src.yearNet(year);

    // The fetch formulas name the accounts of the firm's standard; a set kept
    // under the other standard fetches the wrong accounts or none, so the
    // user decides.
    const int setStandard = src.standard();
    const int firmStandard = core::GVs_Sykjzk;
    if (setStandard != 0 && (firmStandard == 1 || firmStandard == 2) && setStandard != firmStandard) {
        const QString question =
            QStringLiteral("账套“%1”按%2核算，本企业执行%3；取数公式按%3的会计科目取数，"
                           "导入后部分项目可能取不到数或取错科目。是否继续导入？")
                .arg(set.name, standardName(setStandard), standardName(firmStandard));
        if (!(confirmStandard && confirmStandard(question)))
            return ImportResult::NothingImported;
    }

    SqlConnection &y = yearDb();
    {
        QSqlQuery q = y.exec(QStringLiteral("select 1 from ZOVO_kmyeb where nsrid = ? and ssnd = ? limit 1"), {nsrid, year});
        if (q.next() && !(confirmOverwrite && confirmOverwrite()))
            return ImportResult::NothingImported;
    }

    auto step = [&tick] {
        if (tick)
            tick();
    };
    step();
    y.beginTrans();
    try {
        copyBalances(y, lines, yearNet, nsrid, year, tick);
        copyChart(y, src, nsrid, year, tick);
        step();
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
        step();
        const QString generated = GenerateUserFormlar();
        if (generated != QLatin1String("ok"))
            throw DbError(generated);
        step();
        applyBookFigures(nsrid, year);
        step();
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
