#include "booksource.h"

#include "amounts.h"
#include "datafolder.h"
#include "dialect.h"
#include "dmsds.h"
#include "sqlconnection.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>

using sqlsrv::DbError;
using sqlsrv::SqlConnection;

namespace books {

namespace {

const QString kAdmin = QStringLiteral("KOVA_Admin");

double cents(double v)
{
    return core::DRound(v, 2);
}

QString day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The upper bound of the codes below an account: digits sort before ':'.
QString pastChildren(const QString &code)
{
    return code + QLatin1Char(':');
}

struct Acc {
    QString code, name, parent;
    int direction = 1;
    int level = 1;
    double opening = 0;   // at the set's start, own direction (leaf accounts)
    bool leaf = true;
    QString category;     // kmlb
};

struct Chart {
    QList<Acc> accounts;            // ascending code
    QHash<QString, int> index;      // code -> position
};

Chart readChart(SqlConnection &c)
{
    Chart ch;
    QSqlQuery q = c.exec(QStringLiteral("select kmdm, kmmc, parent, yefx, kmjc, ye_nc, sfmx, kmlb from zh_kjkm order by kmdm"));
    while (q.next()) {
        Acc a;
        a.code = q.value(0).toString().trimmed();
        a.name = q.value(1).toString();
        a.parent = q.value(2).toString().trimmed();
        a.direction = q.value(3).toInt() == -1 ? -1 : 1;
        a.level = q.value(4).toInt();
        a.opening = q.value(5).toDouble();
        a.leaf = q.value(6).toString() != QLatin1String("0");
        a.category = q.value(7).toString().trimmed();
        ch.index.insert(a.code, int(ch.accounts.size()));
        ch.accounts << a;
    }
    return ch;
}

// Signed (debit positive) sums per account, each leaf's amount added to the
// account itself and to every account above it.
struct Signed {
    QHash<QString, double> debit, credit, opening;
};

void addUp(const Chart &ch, QHash<QString, double> &sums, const QString &code, double v)
{
    QString c = code;
    for (int guard = 0; !c.isEmpty() && guard < 16; ++guard) {
        sums[c] += v;
        const int i = ch.index.value(c, -1);
        if (i < 0)
            break;
        c = ch.accounts.at(i).parent;
    }
}

void turnovers(SqlConnection &conn, const Chart &ch, const QDate &from, const QDate &to, QHash<QString, double> &debit,
               QHash<QString, double> &credit)
{
    if (from > to)
        return;
    QSqlQuery q = conn.exec(QStringLiteral("select d.kmdm, sum(coalesce(d.jfje,0)), sum(coalesce(d.dfje,0)) "
                                           "from pz_mx d join pz_main m on m.pzid = d.pzid "
                                           "where m.pzrq >= ? and m.pzrq <= ? group by d.kmdm"),
                            {day(from), day(to)});
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        addUp(ch, debit, code, q.value(1).toDouble());
        addUp(ch, credit, code, q.value(2).toDouble());
    }
}

// Opening balances (signed, debit positive) at a date: the set's opening
// plus the turnover from the set's start up to the day before.
QHash<QString, double> openingAt(SqlConnection &conn, const Chart &ch, const QDate &start, const QDate &at)
{
    QHash<QString, double> signedOpening;
    for (const Acc &a : ch.accounts)
        if (a.leaf && a.opening != 0)
            addUp(ch, signedOpening, a.code, a.direction * a.opening);
    QHash<QString, double> debit, credit;
    turnovers(conn, ch, start.isValid() ? start : QDate(1900, 1, 1), at.addDays(-1), debit, credit);
    for (auto it = debit.cbegin(); it != debit.cend(); ++it)
        signedOpening[it.key()] += it.value();
    for (auto it = credit.cbegin(); it != credit.cend(); ++it)
        signedOpening[it.key()] -= it.value();
    return signedOpening;
}

QString directionText(int direction, double balance)
{
    if (cents(balance) == 0)
        return QStringLiteral("平");
    return direction == 1 ? QStringLiteral("借") : QStringLiteral("贷");
}

// The side an account's balance is kept on, as the ledger lines give it; the
// ledger's reader works the running balance out from it.
QString sideText(int direction)
{
    return direction == 1 ? QStringLiteral("借") : QStringLiteral("贷");
}

} // namespace

QString connectionText(const QString &server, const QString &database)
{
    // Account sets stay on the embedded engine whatever server the year
    // database is on.
    return core::Get_ConnStr(server.trimmed(), database) + QStringLiteral(";Mode=Read;")
        + QLatin1String(sqlsrv::kEmbeddedOnly);
}

QList<AccountSet> listSets(const QString &server)
{
    SqlConnection admin;
    admin.setConnectionText(connectionText(server, kAdmin));
    admin.open();
    QList<AccountSet> sets;
    try {
        QSqlQuery q = admin.exec(QStringLiteral("select ztdm, ztmc, sjkmc from Zt_Gl"));
        while (q.next())
            sets.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("财务软件的账套列表无法读取：") + e.message());
    }
    return sets;
}

AccountSet findSet(const QString &server, const QString &name)
{
    for (const AccountSet &s : listSets(server)) {
        if (s.name != name)
            continue;
        if (!sqlsrv::isPlainDatabaseName(s.database) || s.database.compare(kAdmin, Qt::CaseInsensitive) == 0
            || s.database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0)
            throw DbError(QStringLiteral("账套“%1”的数据库名无效：%2").arg(name, s.database));
        return s;
    }
    throw DbError(QStringLiteral("没有找到账套“%1”").arg(name));
}

BookSource::BookSource(SqlConnection &conn)
    : m_conn(conn)
{
}

void BookSource::requireObjects() const
{
    static const QList<QPair<QString, QString>> objects{
        {QStringLiteral("table"), QStringLiteral("zh_kjkm")}, {QStringLiteral("table"), QStringLiteral("Sys_Cs")},
        {QStringLiteral("table"), QStringLiteral("dm_mx")},   {QStringLiteral("table"), QStringLiteral("pz_main")},
        {QStringLiteral("table"), QStringLiteral("pz_mx")},   {QStringLiteral("table"), QStringLiteral("sys_user")},
        {QStringLiteral("view"), QStringLiteral("v_kmdm")}};
    const sqlsrv::Dialect &dialect = m_conn.dialect();
    for (const auto &[type, name] : objects) {
        const bool found = type == QLatin1String("view") ? dialect.viewExists(m_conn, name) : dialect.tableExists(m_conn, name);
        if (!found)
            throw DbError(QStringLiteral("账套数据库缺少%1 %2，不是可用的账套").arg(
                type == QLatin1String("view") ? QStringLiteral("视图") : QStringLiteral("表"), name));
    }
}

QStringList BookSource::problems(int year) const
{
    QStringList out;
    const QDate start = startDate();
    if (start.isValid() && start.year() > year)
        out << QStringLiteral("账套启用于%1年，没有%2年度的数据").arg(start.year()).arg(year);

    const Chart ch = readChart(m_conn);
    QHash<int, int> lengthOfLevel;
    for (const Acc &a : ch.accounts) {
        if (a.code.isEmpty() || a.code.contains(QLatin1Char(' '))) {
            out << QStringLiteral("科目代码“%1”无效").arg(a.code);
            break;
        }
        const bool childOk = a.parent.isEmpty() || (a.code.startsWith(a.parent) && a.code.size() > a.parent.size()
                                                    && ch.index.contains(a.parent));
        const int len = lengthOfLevel.value(a.level, -1);
        if (!childOk || (len >= 0 && len != a.code.size())) {
            out << QStringLiteral("科目代码长度不一致：%1 %2").arg(a.code, a.name);
            break;
        }
        lengthOfLevel.insert(a.level, int(a.code.size()));
    }

    double opening = 0;
    for (const Acc &a : ch.accounts)
        if (a.leaf)
            opening += a.direction * a.opening;
    if (cents(opening) != 0)
        out << QStringLiteral("期初余额借贷不平衡，差额%1").arg(core::fixedText(opening, 2));

    QSqlQuery q = m_conn.exec(QStringLiteral(
        "select m.pzz, m.pzh, m.pzrq, count(d.pzid), sum(coalesce(d.jfje,0)), sum(coalesce(d.dfje,0)) "
        "from pz_main m left join pz_mx d on d.pzid = m.pzid group by m.pzid order by m.pzrq, m.pzh"));
    while (q.next()) {
        const QString name = QStringLiteral("%1-%2（%3）").arg(q.value(0).toString(), q.value(1).toString(),
                                                              q.value(2).toString());
        if (q.value(3).toInt() == 0)
            out << QStringLiteral("凭证 %1 没有分录").arg(name);
        else if (cents(q.value(4).toDouble() - q.value(5).toDouble()) != 0)
            out << QStringLiteral("凭证 %1 借贷不平衡").arg(name);
    }
    return out;
}

int BookSource::standard() const
{
    QSqlQuery q = m_conn.exec(QStringLiteral("select dmmc from dm_mx where lxdm = 'kjzd' and dmbh = '01'"));
    if (!q.next())
        return 0;
    const QString v = q.value(0).toString().trimmed();
    return v == QLatin1String("02") || v == QLatin1String("2") ? 2 : 1;
}

QDate BookSource::startDate() const
{
    auto value = [&](const char *code) {
        QSqlQuery q = m_conn.exec(QStringLiteral("select csz from Sys_Cs where csdm = ?"), {QString::fromLatin1(code)});
        return q.next() ? q.value(0).toString().trimmed() : QString();
    };
    bool okYear = false, okMonth = false;
    const int y = value("Cw01").toInt(&okYear);
    const int m = value("Cw02").toInt(&okMonth);
    if (!okYear || !okMonth)
        return QDate();
    return QDate(y, m, 1);
}

const QStringList &BookSource::chartColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),    QStringLiteral("kmdm"),   QStringLiteral("kmmc"),    QStringLiteral("kmqc"),
        QStringLiteral("yefx"),  QStringLiteral("kmlb"),   QStringLiteral("ye_nc"),   QStringLiteral("sl_nc"),
        QStringLiteral("jf_lj"), QStringLiteral("df_lj"),  QStringLiteral("jfsl_lj"), QStringLiteral("dfsl_lj"),
        QStringLiteral("ye_qc"), QStringLiteral("sl_qc"),  QStringLiteral("parent"),  QStringLiteral("sfmx"),
        QStringLiteral("kmjc"),  QStringLiteral("root"),   QStringLiteral("tybz"),    QStringLiteral("zjm"),
        QStringLiteral("zygs"),  QStringLiteral("dw"),     QStringLiteral("bm"),      QStringLiteral("gr"),
        QStringLiteral("Sfslhs"), QStringLiteral("Jldw"),  QStringLiteral("Kmxz")};
    return columns;
}

QList<QVariantList> BookSource::chart() const
{
    QSqlQuery q = m_conn.exec(QStringLiteral("select ") + chartColumns().join(QStringLiteral(", "))
                              + QStringLiteral(" from zh_kjkm order by kmdm"));
    QList<QVariantList> rows;
    const int n = int(chartColumns().size());
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

QPair<QString, QString> BookSource::codeRange() const
{
    QSqlQuery q = m_conn.exec(QStringLiteral("select min(kmdm), max(kmdm) from zh_kjkm"));
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

QList<BalanceLine> BookSource::kmyeb1(const QString &firstCode, const QString &lastCode, const QDate &from,
                                      const QDate &to) const
{
    const Chart ch = readChart(m_conn);
    const QDate start = startDate();
    const QHash<QString, double> opening = openingAt(m_conn, ch, start, from);
    QHash<QString, double> jf, df, jfLj, dfLj;
    turnovers(m_conn, ch, from, to, jf, df);
    turnovers(m_conn, ch, QDate(from.year(), 1, 1), to, jfLj, dfLj);
    QList<BalanceLine> lines;
    for (const Acc &a : ch.accounts) {
        if (a.code < firstCode || a.code > lastCode)
            continue;
        BalanceLine l;
        l.kmdm = a.code;
        l.kmmc = a.name;
        l.kmdm_dis = a.code;
        l.kmmc_dis = QString(2 * qMax(0, a.level - 1), QLatin1Char(' ')) + a.name;
        l.ye_qc = a.direction * opening.value(a.code);
        l.jfje = jf.value(a.code);
        l.dfje = df.value(a.code);
        l.jf_lj = jfLj.value(a.code);
        l.df_lj = dfLj.value(a.code);
        l.ye = l.ye_qc + a.direction * (l.jfje - l.dfje);
        l.yefx = directionText(a.direction, l.ye);
        lines << l;
    }
    return lines;
}

QList<LedgerLine> BookSource::mxz(const QString &firstCode, const QString &lastCode, const QDate &from,
                                  const QDate &to) const
{
    if (from.year() != to.year())
        throw DbError(QStringLiteral("起止日期必须是同一年度！"));
    const Chart ch = readChart(m_conn);
    const QHash<QString, double> opening = openingAt(m_conn, ch, startDate(), from);
    QList<LedgerLine> out;
    for (const Acc &a : ch.accounts) {
        if (a.code < firstCode || a.code > lastCode)
            continue;
        double balance = a.direction * opening.value(a.code);
        LedgerLine first;
        first.kjnd = from.year();
        first.kjqj = from.month();
        first.zy = from.month() == 1 && from.day() == 1 ? QStringLiteral("上年结转") : QStringLiteral("期初余额");
        first.kmdm = a.code;
        first.ye = balance;
        first.yefx = sideText(a.direction);
        first.lx = QStringLiteral("10");
        out << first;

        // Counter accounts: the first line of the other side of each voucher.
        QHash<int, QPair<QString, QString>> counter;   // pzid -> (first debit code, first credit code)
        {
            QSqlQuery q = m_conn.exec(
                QStringLiteral("select d.pzid, d.kmdm, coalesce(d.jfje,0), coalesce(d.dfje,0) from pz_mx d "
                               "join pz_main m on m.pzid = d.pzid where m.pzrq >= ? and m.pzrq <= ? and d.pzid in "
                               "(select pzid from pz_mx where kmdm >= ? and kmdm < ?) order by d.pzid, d.xh"),
                {day(from), day(to), a.code, pastChildren(a.code)});
            while (q.next()) {
                auto &c = counter[q.value(0).toInt()];
                if (q.value(2).toDouble() != 0 && c.first.isEmpty())
                    c.first = q.value(1).toString();
                if (q.value(3).toDouble() != 0 && c.second.isEmpty())
                    c.second = q.value(1).toString();
            }
        }
        QSqlQuery q = m_conn.exec(
            QStringLiteral("select m.kjnd, m.kjqj, m.pzrq, m.pzz, m.pzh, d.jfje, d.dfje, d.kmdm, d.zy, d.pzid, d.xh "
                           "from pz_mx d join pz_main m on m.pzid = d.pzid "
                           "where d.kmdm >= ? and d.kmdm < ? and m.pzrq >= ? and m.pzrq <= ? "
                           "order by m.pzrq, m.pzh, d.xh"),
            {a.code, pastChildren(a.code), day(from), day(to)});
        double monthDebit = 0, monthCredit = 0, yearDebit = 0, yearCredit = 0;
        {
            QHash<QString, double> jf, df;
            turnovers(m_conn, ch, QDate(from.year(), 1, 1), from.addDays(-1), jf, df);
            yearDebit = jf.value(a.code);
            yearCredit = df.value(a.code);
        }
        int month = 0;
        auto closeMonth = [&]() {
            if (month == 0)
                return;
            const QDate last = QDate(from.year(), month, 1).addMonths(1).addDays(-1);
            LedgerLine t;
            t.kjnd = from.year();
            t.kjqj = month;
            t.pzrq = day(last);
            t.ri = last.day();
            t.kmdm = a.code;
            t.ye = balance;
            t.yefx = sideText(a.direction);
            t.zy = QStringLiteral("本月合计");
            t.jfje = monthDebit;
            t.dfje = monthCredit;
            t.lx = QStringLiteral("30");
            out << t;
            t.zy = QStringLiteral("本年累计");
            t.jfje = yearDebit;
            t.dfje = yearCredit;
            t.lx = QStringLiteral("40");
            out << t;
        };
        while (q.next()) {
            const int m = q.value(1).toInt();
            if (m != month) {
                closeMonth();
                month = m;
                monthDebit = monthCredit = 0;
            }
            LedgerLine l;
            l.kjnd = q.value(0).toInt();
            l.kjqj = m;
            l.pzrq = q.value(2).toString();
            l.ri = QDate::fromString(l.pzrq, QStringLiteral("yyyy-MM-dd")).day();
            l.pzz = q.value(3).toString();
            l.pzh = q.value(4).toInt();
            l.jfje = q.value(5).toDouble();
            l.dfje = q.value(6).toDouble();
            l.kmdm = a.code;
            l.zy = q.value(8).toString();
            l.pzid = q.value(9).toInt();
            l.xh = q.value(10).toInt();
            const auto c = counter.value(l.pzid);
            l.dfkm = l.jfje != 0 ? c.second : c.first;
            balance += a.direction * (l.jfje - l.dfje);
            monthDebit += l.jfje;
            monthCredit += l.dfje;
            yearDebit += l.jfje;
            yearCredit += l.dfje;
            l.ye = balance;
            l.yefx = sideText(a.direction);
            l.lx = QStringLiteral("20");
            out << l;
        }
        closeMonth();
    }
    return out;
}

QList<PeriodTotals> BookSource::qcyetNew(int year, int firstMonth, int lastMonth) const
{
    const Chart ch = readChart(m_conn);
    const QDate to = QDate(year, qBound(1, lastMonth, 12), 1).addMonths(1).addDays(-1);
    QHash<QString, double> jf, df, jfLj, dfLj;
    turnovers(m_conn, ch, QDate(year, qBound(1, firstMonth, 12), 1), to, jf, df);
    turnovers(m_conn, ch, QDate(year, 1, 1), to, jfLj, dfLj);
    QList<PeriodTotals> out;
    for (const Acc &a : ch.accounts)
        out.append({a.code, df.value(a.code), dfLj.value(a.code), jf.value(a.code), jfLj.value(a.code)});
    return out;
}

namespace {

// A voucher line as the year's amounts read it.
struct Entry {
    QString code;
    qint64 cents = 0;   // debit positive; a red-ink amount counts on the other side
};

qint64 centsOf(double v)
{
    return qRound64(v * 100);
}

// What the accounts of a chart are to the year's profit.
class ProfitChart {
public:
    ProfitChart(const Chart &ch, int standard)
        : m_ch(ch), m_standard(standard)
    {
    }

    QString rootOf(const QString &code) const
    {
        QString c = code;
        for (int guard = 0; guard < 16; ++guard) {
            const int i = m_ch.index.value(c, -1);
            if (i < 0 || m_ch.accounts.at(i).parent.isEmpty())
                break;
            c = m_ch.accounts.at(i).parent;
        }
        return c;
    }
    int direction(const QString &code) const
    {
        const int i = m_ch.index.value(code, -1);
        return i >= 0 ? m_ch.accounts.at(i).direction : 1;
    }
    // 本年利润 and its sub-accounts: either standard's code (3131 under
    // 企业会计制度, 4103 under 新会计准则; charts are kept with either) or a
    // name that says so (本年利润结转).
    bool isYearProfit(const QString &code) const
    {
        const QString root = rootOf(code);
        return root == QLatin1String("3131") || root == QLatin1String("4103")
            || rootName(root).contains(QStringLiteral("本年利润"));
    }
    // 利润分配 (未分配利润) and its sub-accounts: the standard's code (3141,
    // 4104) or the name.
    bool isAppropriation(const QString &code) const
    {
        const QString root = rootOf(code);
        const QString name = rootName(root);
        return root == (m_standard == 1 ? QLatin1String("3141") : QLatin1String("4104"))
            || name.contains(QStringLiteral("利润分配")) || name.contains(QStringLiteral("未分配利润"));
    }
    // Where the year's profit goes: 本年利润, or 利润分配 for books closed
    // straight to it.
    bool isProfitTarget(const QString &code) const { return isYearProfit(code) || isAppropriation(code); }
    // 以前年度损益调整 is kept as a profit-and-loss account but belongs to
    // earlier years: it is carried to 利润分配 and is no profit of this year.
    bool isPriorYears(const QString &code) const
    {
        const QString root = rootOf(code);
        return root == (m_standard == 1 ? QLatin1String("5801") : QLatin1String("6901"))
            || rootName(root).contains(QStringLiteral("以前年度损益调整"));
    }
    bool isIncomeTax(const QString &code) const
    {
        const QString root = rootOf(code);
        return root == (m_standard == 1 ? QLatin1String("5701") : QLatin1String("6801"))
            || rootName(root).contains(QStringLiteral("所得税"));
    }
    // A profit-and-loss account of this year: the category 损益 (or 损益类)
    // of the account or, when it has none, of its level-1 account; a chart
    // without categories by the class of the standard's codes (5 under
    // 企业会计制度, 6 under 新会计准则).
    bool isProfitAndLoss(const QString &code) const
    {
        if (isPriorYears(code) || isProfitTarget(code))
            return false;
        QString category = categoryOf(code);
        if (category.isEmpty())
            category = categoryOf(rootOf(code));
        if (!category.isEmpty())
            return category == QStringLiteral("损益") || category == QStringLiteral("损益类");
        return code.startsWith(m_standard == 1 ? QLatin1Char('5') : QLatin1Char('6'));
    }

private:
    QString rootName(const QString &root) const
    {
        const int i = m_ch.index.value(root, -1);
        return i >= 0 ? m_ch.accounts.at(i).name : QString();
    }
    QString categoryOf(const QString &code) const
    {
        const int i = m_ch.index.value(code, -1);
        return i >= 0 ? m_ch.accounts.at(i).category : QString();
    }

    const Chart &m_ch;
    int m_standard;
};

// Which lines of a voucher that carries profit-and-loss accounts (or
// 以前年度损益调整) to 本年利润 or 利润分配 are closing entries.
//
// The closing lines carry exactly what the voucher moves on 本年利润 and
// 利润分配, so the profit-and-loss lines left as business balance the
// voucher's other lines (an accrual, a payment) or one another (a
// reclassification from one expense to another). Among the readings that
// balance so, the one taken:
//   1. keeps each account's business lines on one side and its closing
//      lines on one side (a line and its reversal are not both business,
//      nor both closing);
//   2. has the fewest business lines (a plain closing voucher is all
//      closing, also where it closes an expense by a debit, 财务费用 with
//      more interest income than interest);
//   3. has the fewest lines against their account's own side as business,
//      then the fewest on their own side as closing (营业外收入 debited
//      against 本年利润 is its closing), then the fewest income-tax lines
//      on their own side as closing (所得税费用 debited is its accrual).
// The reading where every line on its account's own side is business and
// every other line closing is taken at once when it balances and keeps
// rule 1. Line order never matters. When readings tie and give the accounts
// different amounts, the voucher is unclear and named: the first of the tied
// readings in the order of the lines' codes and amounts is taken, so the
// same books always give the same figures. When none balances it is named
// too and read the plain way (own side business, other side closing).
struct VoucherReading {
    QSet<int> closing;
    bool unclear = false;
};

VoucherReading readClosingVoucher(const QList<Entry> &lines, const QList<int> &pl, qint64 target,
                                  const std::function<bool(int)> &ownSide, const std::function<bool(int)> &incomeTax)
{
    // The candidates in an order of their own, not the voucher's.
    QList<int> p = pl;
    std::sort(p.begin(), p.end(), [&](int a, int b) {
        const Entry &x = lines.at(a), &y = lines.at(b);
        if (x.code != y.code)
            return x.code < y.code;
        if (x.cents != y.cents)
            return x.cents < y.cents;
        return a < b;
    });
    const int n = int(p.size());
    QList<bool> own(n), tax(n);
    for (int k = 0; k < n; ++k) {
        own[k] = ownSide(p.at(k));
        tax[k] = incomeTax(p.at(k));
    }

    // Rule 1's faults of a reading (business[k]: line p[k] is business).
    auto faults = [&](const QList<bool> &business) {
        QHash<QString, int> sides;   // per account and kind: bit 1 debit, bit 2 credit
        int count = 0;
        for (int k = 0; k < n; ++k) {
            const Entry &e = lines.at(p.at(k));
            int &s = sides[(business.at(k) ? QStringLiteral("b:") : QStringLiteral("c:")) + e.code];
            const int was = s;
            s |= e.cents > 0 ? 1 : 2;
            if (was != 0 && was != 3 && s == 3)
                ++count;
        }
        return count;
    };
    auto reading = [&](const QList<bool> &business) {
        VoucherReading r;
        for (int k = 0; k < n; ++k)
            if (!business.at(k))
                r.closing.insert(p.at(k));
        return r;
    };
    // What a reading gives each account, to tell a real tie from two equal lines.
    auto outcome = [&](const QList<bool> &business) {
        QMap<QString, qint64> sums;
        for (int k = 0; k < n; ++k)
            if (business.at(k))
                sums[lines.at(p.at(k)).code] += lines.at(p.at(k)).cents;
        return sums;
    };

    QList<bool> plain = own;
    {
        qint64 sum = 0;
        for (int k = 0; k < n; ++k)
            if (plain.at(k))
                sum += lines.at(p.at(k)).cents;
        if (sum == target && faults(plain) == 0)
            return reading(plain);
    }

    // Every choice of business lines by size, smallest first, within a
    // bound of work (a voucher rarely has more than a few dozen such lines).
    struct Cost {
        int faults, size, againstAsBusiness, ownAsClosing, taxAsClosing;
        auto operator<=>(const Cost &) const = default;
    };
    bool found = false;
    Cost best{};
    QList<bool> bestReading;
    bool tie = false;
    qint64 budget = 2'000'000;
    for (int size = 0; size <= n && budget > 0; ++size) {
        QList<int> pick(size);
        for (int k = 0; k < size; ++k)
            pick[k] = k;
        while (budget-- > 0) {
            qint64 sum = 0;
            for (int k : std::as_const(pick))
                sum += lines.at(p.at(k)).cents;
            if (sum == target) {
                QList<bool> business(n, false);
                for (int k : std::as_const(pick))
                    business[k] = true;
                Cost c{faults(business), size, 0, 0, 0};
                for (int k = 0; k < n; ++k) {
                    if (business.at(k) && !own.at(k))
                        ++c.againstAsBusiness;
                    if (!business.at(k) && own.at(k)) {
                        ++c.ownAsClosing;
                        if (tax.at(k))
                            ++c.taxAsClosing;
                    }
                }
                if (!found || c < best) {
                    found = true;
                    best = c;
                    bestReading = business;
                    tie = false;
                } else if (c == best && outcome(business) != outcome(bestReading)) {
                    tie = true;
                }
            }
            int k = size - 1;
            while (k >= 0 && pick.at(k) == n - size + k)
                --k;
            if (k < 0)
                break;
            ++pick[k];
            for (int j = k + 1; j < size; ++j)
                pick[j] = pick.at(j - 1) + 1;
        }
        // A reading without faults is not bettered by a larger one.
        if (found && best.faults == 0)
            break;
    }
    if (!found) {
        VoucherReading r = reading(plain);
        r.unclear = true;
        return r;
    }
    VoucherReading r = reading(bestReading);
    r.unclear = tie;
    return r;
}

} // namespace

namespace {

// The vouchers dated between two days, each with its closing lines told.
struct ReadVoucher {
    QString name;   // "记-12号（2008-12-31）"
    QList<Entry> lines;
    VoucherReading reading;
    bool closes = false;   // carries profit-and-loss accounts to 本年利润 or 利润分配
};

QList<ReadVoucher> readVouchers(SqlConnection &conn, const ProfitChart &kinds, const QDate &from, const QDate &to)
{
    QMap<int, ReadVoucher> byId;
    QSqlQuery q = conn.exec(QStringLiteral("select d.pzid, d.kmdm, coalesce(d.jfje,0) - coalesce(d.dfje,0), "
                                           "m.pzz, m.pzh, m.pzrq "
                                           "from pz_mx d join pz_main m on m.pzid = d.pzid "
                                           "where m.pzrq >= ? and m.pzrq <= ? order by d.pzid, d.xh"),
                            {day(from), day(to)});
    while (q.next()) {
        ReadVoucher &v = byId[q.value(0).toInt()];
        if (v.name.isEmpty())
            v.name = QStringLiteral("%1-%2号（%3）").arg(q.value(3).toString().trimmed(), q.value(4).toString(),
                                                        q.value(5).toString().trimmed());
        v.lines.append({q.value(1).toString().trimmed(), centsOf(q.value(2).toDouble())});
    }
    QList<ReadVoucher> out;
    out.reserve(byId.size());
    for (ReadVoucher &v : byId) {
        const QList<Entry> &lines = v.lines;
        // The lines that may be closing entries: the profit-and-loss
        // accounts', and 以前年度损益调整's, which is carried to 利润分配
        // too, in a voucher of its own or among the closing lines of the
        // year's profit (many bookkeepers close every such account in one
        // go): either way its line is told by what it does, never taken
        // for other business the profit-and-loss lines must balance.
        QList<int> pl;
        bool targets = false;
        qint64 other = 0;   // debit positive: lines of neither kind
        for (int i = 0; i < lines.size(); ++i) {
            const Entry &e = lines.at(i);
            if (kinds.isProfitTarget(e.code))
                targets = true;
            else if (kinds.isProfitAndLoss(e.code) || kinds.isPriorYears(e.code)) {
                if (e.cents != 0)
                    pl << i;
            } else
                other += e.cents;
        }
        v.closes = targets && !pl.isEmpty();
        if (v.closes)
            v.reading = readClosingVoucher(
                lines, pl, -other,
                [&](int i) {
                    const Entry &e = lines.at(i);
                    return kinds.direction(e.code) == 1 ? e.cents > 0 : e.cents < 0;
                },
                [&](int i) { return kinds.isIncomeTax(lines.at(i).code); });
        out << std::move(v);
    }
    return out;
}

// Every account's amount in its own direction from the vouchers' lines that
// are not closing entries, a parent's the sum of its children's.
QHash<QString, double> netOf(const Chart &ch, const QList<ReadVoucher> &vouchers)
{
    QHash<QString, double> signedSum;
    for (const ReadVoucher &v : vouchers)
        for (int i = 0; i < v.lines.size(); ++i)
            if (!v.reading.closing.contains(i))
                addUp(ch, signedSum, v.lines.at(i).code, double(v.lines.at(i).cents) / 100);
    QHash<QString, double> out;
    for (const Acc &a : ch.accounts)
        out.insert(a.code, cents(a.direction * signedSum.value(a.code)));
    return out;
}

} // namespace

YearAmounts BookSource::yearAmounts(int year) const
{
    const Chart ch = readChart(m_conn);
    const ProfitChart kinds(ch, standard());
    const QList<ReadVoucher> vouchers = readVouchers(m_conn, kinds, QDate(year, 1, 1), QDate(year, 12, 31));

    YearAmounts out;
    for (const Acc &a : ch.accounts)
        if (a.leaf && kinds.isProfitAndLoss(a.code) && !kinds.isIncomeTax(a.code))
            out.pretaxAccounts << a.code;

    // What the profit-and-loss accounts hold at the year's end beyond what
    // they held at its start, credit positive; without vouchers of the year,
    // what they hold at its end.
    const QDate start = startDate();
    const QHash<QString, double> atEnd = openingAt(m_conn, ch, start, QDate(year + 1, 1, 1));
    const QHash<QString, double> atStart = openingAt(m_conn, ch, start, QDate(year, 1, 1));
    double held = 0, taxHeld = 0;
    for (const Acc &a : ch.accounts) {
        if (!a.parent.isEmpty() || !kinds.isProfitAndLoss(a.code))
            continue;
        const double change = vouchers.isEmpty() ? atEnd.value(a.code) : atEnd.value(a.code) - atStart.value(a.code);
        held -= change;
        if (kinds.isIncomeTax(a.code))
            taxHeld += change;
    }
    if (vouchers.isEmpty()) {
        out.profitBeforeTax = cents(held + taxHeld);
        return out;
    }

    // To 本年利润 and 利润分配 by the closing vouchers, credit positive,
    // less what 以前年度损益调整 carried there: that is no profit of this
    // year, whichever voucher carried it and whichever account took it.
    qint64 carried = 0;
    qint64 tax = 0;       // the income tax booked, debit positive
    for (const ReadVoucher &v : vouchers) {
        if (v.closes) {
            for (int i = 0; i < v.lines.size(); ++i) {
                const Entry &e = v.lines.at(i);
                if (kinds.isProfitTarget(e.code) || (kinds.isPriorYears(e.code) && v.reading.closing.contains(i)))
                    carried -= e.cents;
            }
            if (v.reading.unclear)
                out.unclearVouchers << v.name;
        }
        for (int i = 0; i < v.lines.size(); ++i)
            if (!v.reading.closing.contains(i) && kinds.isProfitAndLoss(v.lines.at(i).code)
                && kinds.isIncomeTax(v.lines.at(i).code))
                tax += v.lines.at(i).cents;
    }
    out.profitBeforeTax = cents(double(carried + tax) / 100 + held);
    out.net = netOf(ch, vouchers);
    return out;
}

QHash<QString, double> BookSource::netBetween(const QDate &from, const QDate &to) const
{
    const Chart ch = readChart(m_conn);
    return netOf(ch, readVouchers(m_conn, ProfitChart(ch, standard()), from, to));
}

QHash<QString, double> BookSource::yearNet(int year) const
{
    return yearAmounts(year).net;
}

QList<VoucherHead> BookSource::voucherHeads() const
{
    QSqlQuery q = m_conn.exec(QStringLiteral(
        "select m.pzid, m.pzh, m.djzs, m.pzrq, m.pzz, m.zrkj, "
        "(select max(rymc) from sys_user u where u.id = m.zdr), (select max(rymc) from sys_user u where u.id = m.fhr), "
        "(select max(rymc) from sys_user u where u.id = m.jzr) from pz_main m order by m.pzh, m.pzrq, m.pzid"));
    QList<VoucherHead> out;
    while (q.next()) {
        VoucherHead h;
        h.pzid = q.value(0).toInt();
        h.pzh = q.value(1).toInt();
        h.djzs = q.value(2).toInt();
        h.pzrq = q.value(3).toString();
        h.pzz = q.value(4).toString();
        h.zrkjmc = q.value(5).toString();
        h.zdrmc = q.value(6).toString();
        h.fhrmc = q.value(7).toString();
        h.jzrmc = q.value(8).toString();
        out << h;
    }
    return out;
}

QList<VoucherLine> BookSource::voucherLines(int pzid) const
{
    QSqlQuery q = m_conn.exec(QStringLiteral("select pzid, xh, zy, kmqc, coalesce(jfje,0), coalesce(dfje,0) from pz_mx "
                                             "where pzid = ? order by xh"),
                              {pzid});
    QList<VoucherLine> out;
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString(),
                    q.value(4).toDouble(), q.value(5).toDouble()});
    return out;
}

} // namespace books
