#include "bookimport.h"

#include "amounts.h"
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

// The items whose fetched figures make up the profit before tax (main line
// 13 = lines 1 - 2 - 3 - 4 - 5 - 6 - 7 + 8 + 9 + 11 - 12, the lines reached
// through 附表一 and 附表二): +1 an income line, -1 a cost, expense or loss
// line. The other items the books feed (附表三's wages, entertainment, …;
// 附表八; 附表十) are parts of these and are not added again.
const QList<QPair<QString, int>> &profitItems()
{
    static const QList<QPair<QString, int>> items = [] {
        QList<QPair<QString, int>> list{
            {QStringLiteral("4104"), 1},  {QStringLiteral("4112"), 1},  {QStringLiteral("2008"), 1},
            {QStringLiteral("2009"), 1},  {QStringLiteral("4203"), -1}, {QStringLiteral("4211"), -1},
            {QStringLiteral("2003"), -1}, {QStringLiteral("4226"), -1}, {QStringLiteral("4227"), -1},
            {QStringLiteral("4228"), -1}, {QStringLiteral("2007"), -1}};
        // 营业外收入 on 附表一 lines 18 to 26, 营业外支出 on 附表二 lines 17 to 24.
        for (int line = 18; line <= 26; ++line)
            list.append({QString::number(4100 + line), 1});
        for (int line = 17; line <= 24; ++line)
            list.append({QString::number(4200 + line), -1});
        return list;
    }();
    return items;
}

// The amount of the balance row y that the fetch row a takes by its amount
// code (see applyBookFigures), as SQL.
QString fetchedAmount()
{
    return QStringLiteral("case cast(a.qsxm as integer) when 1 then y.jf_lj when 2 then y.df_lj when 3 then y.ye_qc "
                          "when 5 then coalesce(y.je_bn, y.ye) else y.ye end");
}

QString amountText(double v)
{
    return core::Convert_StrFormat(core::fixedText(v, 2), 2);
}

// The fetched figures of the import against the books (see Reconciliation).
Reconciliation reconcile(SqlConnection &y, const YearAmounts &amounts, const QList<BalanceLine> &lines, int nsrid,
                         int year)
{
    Reconciliation r;
    r.booksProfit = amounts.profitBeforeTax;
    r.unclearVouchers = amounts.unclearVouchers;
    QHash<QString, int> sign;
    for (const auto &[item, s] : profitItems())
        sign.insert(item, s);

    // What the import put on each profit line, for the items it fetched:
    // the figures the return is made of.
    {
        QSqlQuery q = y.exec(QStringLiteral(
                                 "select s.DataTypeCol1, coalesce(v.zzje, 0) from ZOVO_DM_SWZB s "
                                 "join ZOVO_SWZBVALUE v on v.swzbid = s.id and v.nsrid = ? "
                                 "where s.DataTypeCol1 in (select ItemCode from ZOVO_YH_CWQSMX "
                                 "where nsrid = ? and ssnd = ? and qsly = '科目余额表')"),
                             {nsrid, nsrid, year});
        qint64 fetched = 0;
        while (q.next())
            fetched += sign.value(q.value(0).toString()) * qRound64(q.value(1).toDouble() * 100);
        r.fetchedProfit = double(fetched) / 100;
    }

    // How often each account's amount reaches the profit: every taken row
    // of a profit item on the account or on one above it counts once, with
    // its operator, on the side the line takes it.
    QHash<QString, QString> parent;
    QHash<QString, int> direction;
    {
        QSqlQuery q = y.exec(QStringLiteral("select kmdm, coalesce(parent, ''), yefx from ZOVO_Kjkm where nsrid = ? and ssnd = ?"),
                             {nsrid, year});
        while (q.next()) {
            parent.insert(q.value(0).toString().trimmed(), q.value(1).toString().trimmed());
            direction.insert(q.value(0).toString().trimmed(), q.value(2).toInt() == -1 ? -1 : 1);
        }
    }
    QHash<QString, int> weightOn;   // account of a taken row -> weight of what it brings
    {
        QSqlQuery q = y.exec(QStringLiteral("select ItemCode, kmdm, ysf from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? "
                                            "and zqd = 2 and qsly = '科目余额表'"),
                             {nsrid, year});
        while (q.next()) {
            const int s = sign.value(q.value(0).toString());
            if (s == 0)
                continue;
            const QString code = q.value(1).toString().trimmed();
            const int op = q.value(2).toString().trimmed() == QLatin1String("-") ? -1 : 1;
            // The row puts op x the account's amount in its own direction
            // on a line the profit takes with sign s: of the amount of each
            // account below, credit positive, it brings -s x op x direction.
            weightOn[code] += -s * op * direction.value(code, 1);
        }
    }
    QHash<QString, QString> names;
    QHash<QString, double> closing;
    for (const BalanceLine &l : lines) {
        names.insert(l.kmdm, l.kmmc);
        closing.insert(l.kmdm, l.ye);
    }
    for (const QString &code : amounts.pretaxAccounts) {
        const double amount = amounts.net.isEmpty() ? closing.value(code) : amounts.net.value(code);
        if (qRound64(amount * 100) == 0)
            continue;
        int weight = 0;
        QString c = code;
        for (int guard = 0; !c.isEmpty() && guard < 16; ++guard) {
            weight += weightOn.value(c);
            c = parent.value(c);
        }
        const QString text = QStringLiteral("%1 %2 %3").arg(code, names.value(code).trimmed(), amountText(amount));
        if (weight == 0)
            r.unfetched << text;
        else if (weight != 1)
            r.twice << text;
    }
    return r;
}

} // namespace

bool Reconciliation::differs() const
{
    return qRound64(booksProfit * 100) != qRound64(fetchedProfit * 100);
}

QString Reconciliation::note() const
{
    if (clean())
        return {};
    QStringList parts;
    if (differs())
        parts << QStringLiteral("账簿本年利润总额（所得税前）%1元，取到申报表的利润总额%2元，相差%3元。")
                     .arg(amountText(booksProfit), amountText(fetchedProfit), amountText(booksProfit - fetchedProfit));
    if (!unfetched.isEmpty())
        parts << QStringLiteral("以下损益类科目本年有发生额，但没有取数公式取到申报表：\n") + unfetched.join(QLatin1Char('\n'));
    if (!twice.isEmpty())
        parts << QStringLiteral("以下损益类科目被重复取到申报表：\n") + twice.join(QLatin1Char('\n'));
    if (!unclearVouchers.isEmpty())
        parts << QStringLiteral("以下凭证既结转损益又记录其他业务，无法分清哪些分录是结转分录，"
                                "其中损益类科目的取数请核对：\n")
                + unclearVouchers.join(QLatin1Char('\n'));
    parts << QStringLiteral("请在取数窗口中勾选相应科目，或在申报表相应项目中直接录入。");
    return parts.join(QStringLiteral("\n\n"));
}

QString importNote(int nsrid, int year)
{
    QSqlQuery q = yearDb().exec(QStringLiteral("select note from ZOVO_CWDR_NOTE where nsrid = ? and ssnd = ?"), {nsrid, year});
    return q.next() ? q.value(0).toString() : QString();
}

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
        y.exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) select ?, id from ZOVO_DM_SWZB where id in ")
                   + target + QStringLiteral(" on conflict do nothing"),
               {nsrid, nsrid, year});
        y.exec(QStringLiteral(
                   "update ZOVO_SWZBVALUE set %1 = round(coalesce((select sum(case when a.ysf = '-' then -1 else 1 end * %3) "
                   "from ZOVO_YH_CWQSMX a join ZOVO_kmyeb y "
                   "on y.nsrid = a.nsrid and y.ssnd = a.ssnd and y.kmdm = a.kmdm where a.nsrid = ? and a.ssnd = ? "
                   "and a.zqd = 2 and a.qsly = '科目余额表' "
                   "and a.ItemCode = (select s.%2 from ZOVO_DM_SWZB s where s.id = ZOVO_SWZBVALUE.swzbid)), 0), 2) "
                   "where nsrid = ? and swzbid in ")
                       .arg(QString::fromLatin1(columns[k - 1]), codeColumn, fetchedAmount())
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

QStringList accountsOnOneOfSeveralLines(int nsrid, int year)
{
    SqlConnection &y = yearDb();
    auto lineName = [&](const QString &item) {
        QSqlQuery q = y.exec(QStringLiteral("select ItemName from ZOVO_DM_ItemDefine where ItemCode = ? and ssnd = ?"),
                             {item, year});
        const QString name = q.next() ? q.value(0).toString().trimmed() : QString();
        return QStringLiteral("“%1”").arg(name.isEmpty() ? item : name);
    };
    QStringList accounts;
    for (const FetchLineChoice &choice : FetchLineChoices()) {
        // The account's amount as the line that took it fetched it.
        QSqlQuery q = y.exec(QStringLiteral("select coalesce(y.kmmc, ''), ") + fetchedAmount()
                                 + QStringLiteral(" from ZOVO_YH_CWQSMX a join ZOVO_kmyeb y on y.nsrid = a.nsrid "
                                                  "and y.ssnd = a.ssnd and y.kmdm = a.kmdm where a.nsrid = ? and a.ssnd = ? "
                                                  "and a.ItemCode = ? and a.kmdm = ? and a.zqd = 2"),
                             {nsrid, year, choice.item, choice.kmdm});
        if (!q.next() || qRound64(q.value(1).toDouble() * 100) == 0)
            continue;
        QStringList others;
        for (const QString &item : choice.otherItems)
            others << lineName(item);
        accounts << QStringLiteral("%1 %2 %3：导入%4，未计入%5")
                        .arg(choice.kmdm.trimmed(), q.value(0).toString().trimmed(), amountText(q.value(1).toDouble()),
                             lineName(choice.item), others.join(QStringLiteral("、")));
    }
    return accounts;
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
                            const std::function<bool(const QString &)> &confirmStandard,
                            Reconciliation *reconciliation)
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
    const YearAmounts fromBooks = src.yearAmounts(year);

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
        copyBalances(y, lines, fromBooks.net, nsrid, year, tick);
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
        const Reconciliation checked = reconcile(y, fromBooks, lines, nsrid, year);
        y.exec(QStringLiteral("delete from ZOVO_CWDR_NOTE where nsrid = ? and ssnd = ?"), {nsrid, year});
        if (!checked.clean())
            y.exec(QStringLiteral("insert into ZOVO_CWDR_NOTE(nsrid, ssnd, note) values (?, ?, ?)"),
                   {nsrid, year, checked.note()});
        if (reconciliation)
            *reconciliation = checked;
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
