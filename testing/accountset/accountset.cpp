#include "accountset.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace accountset {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// One connection to a file for the life of the object.
class File {
public:
    explicit File(const QString &path)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            fail(QStringLiteral("无法创建 %1：%2").arg(path, db.lastError().text()));
    }
    ~File()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    void exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.prepare(sql))
            fail(q.lastError().text() + QStringLiteral(": ") + sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec())
            fail(q.lastError().text() + QStringLiteral(": ") + sql);
    }
    void begin() { QSqlDatabase::database(m_name).transaction(); }
    void commit() { QSqlDatabase::database(m_name).commit(); }

private:
    QString m_name;
};

int levelOf(const QString &code)
{
    return code.size() <= 4 ? 1 : 1 + (code.size() - 4 + 1) / 2;
}

QString parentOf(const QString &code)
{
    return code.size() <= 4 ? QString() : code.left(code.size() - 2);
}

} // namespace

void write(const QString &folder, const SetContents &contents)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(contents.database).hasMatch())
        fail(QStringLiteral("账套数据库名只能由字母、数字和下划线组成：%1").arg(contents.database));
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("无法创建文件夹 %1").arg(folder));
    const QString path = QDir(folder).filePath(contents.database + QStringLiteral(".db"));
    QFile::remove(path);
    {
        File f(path);
        auto wanted = [&](const QString &t) { return !contents.omitTables.contains(t, Qt::CaseInsensitive); };
        f.begin();
        if (wanted(QStringLiteral("zh_kjkm")))
            f.exec(QStringLiteral(
                "create table zh_kjkm (id integer primary key, kmdm text not null unique, kmmc text, kmqc text, "
                "yefx integer, kmlb text, ye_nc real default 0, sl_nc real default 0, jf_lj real default 0, "
                "df_lj real default 0, jfsl_lj real default 0, dfsl_lj real default 0, ye_qc real default 0, "
                "sl_qc real default 0, parent text, sfmx text, kmjc integer, root text, tybz text default '0', "
                "zjm text, zygs text, dw text, bm text, gr text, Sfslhs text default '0', Jldw text, Kmxz text)"));
        if (wanted(QStringLiteral("Sys_Cs")))
            f.exec(QStringLiteral("create table Sys_Cs (csdm text primary key, csz text, cssm text)"));
        if (wanted(QStringLiteral("dm_mx")))
            f.exec(QStringLiteral("create table dm_mx (lxdm text, dmbh text, dmmc text)"));
        if (wanted(QStringLiteral("pz_main")))
            f.exec(QStringLiteral("create table pz_main (pzid integer primary key, kjnd integer, kjqj integer, "
                                  "pzrq text, pzz text, pzh integer, djzs integer, zrkj text, zdr integer, "
                                  "fhr integer, jzr integer)"));
        if (wanted(QStringLiteral("pz_mx")))
            f.exec(QStringLiteral("create table pz_mx (pzid integer, xh integer, pzh integer, kmdm text, kmqc text, "
                                  "zy text, jfje real default 0, dfje real default 0)"));
        if (wanted(QStringLiteral("pz_mx")))
            f.exec(QStringLiteral("create index pz_mx_km on pz_mx(kmdm, pzid)"));
        if (wanted(QStringLiteral("sys_user")))
            f.exec(QStringLiteral("create table sys_user (id integer, rymc text)"));
        if (wanted(QStringLiteral("zh_kjkm")) && wanted(QStringLiteral("v_kmdm")))
            f.exec(QStringLiteral("create view v_kmdm as select root, kmlb, parent, sfmx, kmdm, kmjc, kmmc, kmqc, yefx "
                                  "from zh_kjkm"));
        if (wanted(QStringLiteral("pz_main")) && wanted(QStringLiteral("pz_mx")) && wanted(QStringLiteral("v_mxz")))
            f.exec(QStringLiteral("create view v_mxz as select m.kjnd, m.kjqj, m.pzrq, m.pzz, m.pzh, d.pzid, d.xh, "
                                  "d.kmdm, d.zy, d.jfje, d.dfje from pz_mx d join pz_main m on m.pzid = d.pzid"));

        if (wanted(QStringLiteral("zh_kjkm"))) {
            QHash<QString, QString> fullNames;
            QHash<QString, bool> hasChildren;
            for (const Account &a : contents.accounts)
                if (!parentOf(a.code).isEmpty())
                    hasChildren.insert(parentOf(a.code), true);
            int id = 0;
            for (const Account &a : contents.accounts) {
                const QString parent = parentOf(a.code);
                const QString full = parent.isEmpty() || !fullNames.contains(parent)
                    ? a.name
                    : fullNames.value(parent) + QLatin1Char('-') + a.name;
                fullNames.insert(a.code, full);
                const bool leaf = !hasChildren.value(a.code);
                f.exec(QStringLiteral("insert into zh_kjkm(id, kmdm, kmmc, kmqc, yefx, kmlb, ye_nc, parent, sfmx, "
                                      "kmjc, root, zjm) values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {++id, a.code, a.name, full, a.direction, a.category, leaf ? a.opening : 0.0, parent,
                        leaf ? QStringLiteral("1") : QStringLiteral("0"), levelOf(a.code), a.code.left(4),
                        a.code});
            }
        }
        if (wanted(QStringLiteral("Sys_Cs"))) {
            f.exec(QStringLiteral("insert into Sys_Cs values ('Cw01', ?, '启用年度')"), {QString::number(contents.startYear)});
            f.exec(QStringLiteral("insert into Sys_Cs values ('Cw02', ?, '启用期间')"),
                   {QString::number(contents.startMonth)});
        }
        if (wanted(QStringLiteral("dm_mx")))
            f.exec(QStringLiteral("insert into dm_mx values ('kjzd', '01', ?)"),
                   {contents.standard == 1 ? QStringLiteral("01") : QStringLiteral("02")});
        if (wanted(QStringLiteral("sys_user"))) {
            f.exec(QStringLiteral("insert into sys_user values (1, '张会计')"));
            f.exec(QStringLiteral("insert into sys_user values (2, '李主管')"));
        }
        QHash<QString, QString> fullNames;
        for (const Account &a : contents.accounts)
            fullNames.insert(a.code, a.name);
        int pzid = 0;
        for (const Voucher &v : contents.vouchers) {
            ++pzid;
            if (wanted(QStringLiteral("pz_main")))
                f.exec(QStringLiteral("insert into pz_main values (?,?,?,?,?,?,?,?,?,?,?)"),
                       {pzid, v.date.year(), v.date.month(), v.date.toString(QStringLiteral("yyyy-MM-dd")), v.word,
                        v.number, v.attachments, QStringLiteral("李主管"), 1, 2, 1});
            if (!wanted(QStringLiteral("pz_mx")))
                continue;
            int xh = 0;
            for (const Line &l : v.lines) {
                QString full;
                for (QString c = l.code; !c.isEmpty(); c = parentOf(c))
                    full = full.isEmpty() ? fullNames.value(c) : fullNames.value(c) + QLatin1Char('-') + full;
                f.exec(QStringLiteral("insert into pz_mx values (?,?,?,?,?,?,?,?)"),
                       {pzid, ++xh, v.number, l.code, l.code + QLatin1Char(' ') + full, l.summary, l.debit, l.credit});
            }
        }
        f.commit();
    }

    const QString admin = QDir(folder).filePath(QStringLiteral("KOVA_Admin.db"));
    File a(admin);
    a.exec(QStringLiteral("create table if not exists Zt_Gl (ztdm text, ztmc text, sjkmc text)"));
    a.exec(QStringLiteral("delete from Zt_Gl where ztdm = ?"), {contents.code});
    a.exec(QStringLiteral("insert into Zt_Gl(ztdm, ztmc, sjkmc) values (?,?,?)"), {contents.code, contents.name, contents.database});
}

namespace {

// Roles of accounts in the generated vouchers, named per standard.
struct Chart {
    QList<Account> accounts;
    QHash<QString, QString> role;   // role -> account code
};

Account acc(const QString &code, const QString &name, int dir, const QString &cat, double opening = 0)
{
    return Account{code, name, dir, cat, opening};
}

Chart chartOf(int standard)
{
    Chart c;
    const QString assets = QStringLiteral("资产"), debts = QStringLiteral("负债"), equity = QStringLiteral("所有者权益"),
                  cost = QStringLiteral("成本"), pl = QStringLiteral("损益");
    if (standard == 1) {
        c.accounts = {
            acc("1001", "现金", 1, assets, 20000),           acc("1002", "银行存款", 1, assets),
            acc("100201", "工商银行", 1, assets, 480000),    acc("100202", "建设银行", 1, assets, 100000),
            acc("1131", "应收账款", 1, assets, 200000),       acc("1133", "其他应收款", 1, assets),
            acc("1141", "坏账准备", -1, assets, 10000),       acc("1211", "原材料", 1, assets, 120000),
            acc("1243", "库存商品", 1, assets, 300000),       acc("1402", "长期股权投资", 1, assets, 200000),
            acc("1501", "固定资产", 1, assets, 1000000),      acc("1502", "累计折旧", -1, assets, 200000),
            acc("2101", "短期借款", -1, debts, 300000),       acc("2121", "应付账款", -1, debts, 150000),
            acc("2151", "应付工资", -1, debts),               acc("2153", "应付福利费", -1, debts),
            acc("2171", "应交税金", -1, debts),               acc("217101", "应交增值税", -1, debts),
            acc("217102", "应交所得税", -1, debts),           acc("2176", "其他应交款", -1, debts),
            acc("217601", "工会经费", -1, debts),             acc("217602", "职工教育经费", -1, debts),
            acc("2181", "其他应付款", -1, debts),             acc("3101", "实收资本", -1, equity, 1500000),
            acc("3121", "盈余公积", -1, equity, 160000),      acc("3131", "本年利润", -1, equity),
            acc("3141", "利润分配", -1, equity, 100000),      acc("4101", "生产成本", 1, cost),
            acc("5101", "主营业务收入", -1, pl),              acc("5102", "其他业务收入", -1, pl),
            acc("5201", "投资收益", -1, pl),                  acc("5203", "补贴收入", -1, pl),
            acc("5301", "营业外收入", -1, pl),
            acc("5401", "主营业务成本", 1, pl),               acc("5402", "主营业务税金及附加", 1, pl),
            acc("5405", "其他业务支出", 1, pl),               acc("5501", "营业费用", 1, pl),
            acc("550101", "工资", 1, pl),                     acc("550102", "广告费", 1, pl),
            acc("550103", "业务宣传费", 1, pl),               acc("550104", "折旧费", 1, pl),
            acc("5502", "管理费用", 1, pl),                   acc("550201", "工资", 1, pl),
            acc("550202", "福利费", 1, pl),                   acc("550203", "工会经费", 1, pl),
            acc("550204", "职工教育经费", 1, pl),             acc("550205", "业务招待费", 1, pl),
            acc("550206", "折旧费", 1, pl),                   acc("550207", "办公费", 1, pl),
            acc("550208", "坏账准备", 1, pl),                 acc("5503", "财务费用", 1, pl),
            acc("550301", "利息支出", 1, pl),                 acc("550302", "利息收入", 1, pl),
            acc("550303", "手续费", 1, pl),                   acc("5601", "营业外支出", 1, pl),
            acc("560101", "捐赠支出", 1, pl),                 acc("560102", "罚款支出", 1, pl),
            acc("5701", "所得税", 1, pl),
        };
        c.role = {{"bank", "100201"},      {"receivable", "1131"},  {"revenue", "5101"},    {"other_revenue", "5102"},
                  {"cost", "5401"},        {"goods", "1243"},       {"payable", "2121"},    {"wages", "2151"},
                  {"welfare_pay", "2153"}, {"union_pay", "217601"}, {"edu_pay", "217602"},  {"sell_wages", "550101"},
                  {"adm_wages", "550201"}, {"welfare", "550202"},   {"union", "550203"},    {"education", "550204"},
                  {"entertain", "550205"}, {"advert", "550102"},    {"promo", "550103"},    {"depr_adm", "550206"},
                  {"depr_sell", "550104"}, {"accum_depr", "1502"},  {"office", "550207"},   {"interest", "550301"},
                  {"int_income", "550302"}, {"fees", "550303"},     {"donation", "560101"}, {"fine", "560102"},
                  {"invest_income", "5201"}, {"nonop_income", "5301"}, {"taxes", "5402"},  {"tax_payable", "2171"},
                  {"provision", "550208"}, {"bad_debt", "1141"},    {"income_tax", "5701"}, {"it_payable", "217102"}};
    } else {
        c.accounts = {
            acc("1001", "库存现金", 1, assets, 20000),        acc("1002", "银行存款", 1, assets),
            acc("100201", "工商银行", 1, assets, 480000),     acc("100202", "建设银行", 1, assets, 100000),
            acc("1101", "交易性金融资产", 1, assets),
            acc("1122", "应收账款", 1, assets, 200000),        acc("1221", "其他应收款", 1, assets),
            acc("1231", "坏账准备", -1, assets, 10000),        acc("1403", "原材料", 1, assets, 120000),
            acc("1405", "库存商品", 1, assets, 300000),        acc("1511", "长期股权投资", 1, assets, 200000),
            acc("1601", "固定资产", 1, assets, 1000000),       acc("1602", "累计折旧", -1, assets, 200000),
            acc("2001", "短期借款", -1, debts, 300000),        acc("2202", "应付账款", -1, debts, 150000),
            acc("2211", "应付职工薪酬", -1, debts),            acc("221101", "工资", -1, debts),
            acc("221102", "职工福利", -1, debts),              acc("221103", "工会经费", -1, debts),
            acc("221104", "职工教育经费", -1, debts),          acc("2221", "应交税费", -1, debts),
            acc("222101", "应交增值税", -1, debts),            acc("222102", "应交所得税", -1, debts),
            acc("2241", "其他应付款", -1, debts),              acc("4001", "实收资本", -1, equity, 1500000),
            acc("4101", "盈余公积", -1, equity, 160000),       acc("4103", "本年利润", -1, equity),
            acc("4104", "利润分配", -1, equity, 100000),       acc("5001", "生产成本", 1, cost),
            acc("6001", "主营业务收入", -1, pl),               acc("6051", "其他业务收入", -1, pl),
            acc("6101", "公允价值变动损益", -1, pl),           acc("6111", "投资收益", -1, pl),                   acc("6301", "营业外收入", -1, pl),
            acc("6401", "主营业务成本", 1, pl),                acc("6402", "其他业务成本", 1, pl),
            acc("6403", "营业税金及附加", 1, pl),              acc("6601", "销售费用", 1, pl),
            acc("660101", "工资", 1, pl),                      acc("660102", "广告费", 1, pl),
            acc("660103", "业务宣传费", 1, pl),                acc("660104", "折旧费", 1, pl),
            acc("6602", "管理费用", 1, pl),                    acc("660201", "工资", 1, pl),
            acc("660202", "职工福利费", 1, pl),                acc("660203", "工会经费", 1, pl),
            acc("660204", "职工教育经费", 1, pl),              acc("660205", "业务招待费", 1, pl),
            acc("660206", "折旧费", 1, pl),                    acc("660207", "办公费", 1, pl),
            acc("6603", "财务费用", 1, pl),                    acc("660301", "利息支出", 1, pl),
            acc("660302", "利息收入", 1, pl),                  acc("660303", "手续费", 1, pl),
            acc("6701", "资产减值损失", 1, pl),                acc("6711", "营业外支出", 1, pl),
            acc("671101", "捐赠支出", 1, pl),                  acc("671102", "罚款支出", 1, pl),
            acc("6801", "所得税费用", 1, pl),
        };
        c.role = {{"bank", "100201"},      {"receivable", "1122"},  {"revenue", "6001"},    {"other_revenue", "6051"},
                  {"cost", "6401"},        {"goods", "1405"},       {"payable", "2202"},    {"wages", "221101"},
                  {"welfare_pay", "221102"}, {"union_pay", "221103"}, {"edu_pay", "221104"}, {"sell_wages", "660101"},
                  {"adm_wages", "660201"}, {"welfare", "660202"},   {"union", "660203"},    {"education", "660204"},
                  {"entertain", "660205"}, {"advert", "660102"},    {"promo", "660103"},    {"depr_adm", "660206"},
                  {"depr_sell", "660104"}, {"accum_depr", "1602"},  {"office", "660207"},   {"interest", "660301"},
                  {"int_income", "660302"}, {"fees", "660303"},     {"donation", "671101"}, {"fine", "671102"},
                  {"invest_income", "6111"}, {"nonop_income", "6301"}, {"taxes", "6403"},  {"tax_payable", "222101"},
                  {"provision", "6701"},   {"bad_debt", "1231"},    {"income_tax", "6801"}, {"it_payable", "222102"}};
    }
    return c;
}

struct VoucherBook {
    const Chart &chart;
    QList<Voucher> vouchers;
    int number = 0;
    int month = 0;
    void add(const QDate &date, const QString &summary, const QString &debitRole, const QString &creditRole,
             double amount)
    {
        if (date.month() != month) {
            month = date.month();
            number = 0;
        }
        Voucher v;
        v.date = date;
        v.number = ++number;
        v.lines = {Line{chart.role.value(debitRole), summary, amount, 0},
                   Line{chart.role.value(creditRole), summary, 0, amount}};
        vouchers << v;
    }
};

} // namespace

void setAccount(SetContents &contents, const Account &account)
{
    auto it = std::find_if(contents.accounts.begin(), contents.accounts.end(),
                           [&](const Account &a) { return a.code == account.code; });
    if (it != contents.accounts.end()) {
        *it = account;
        return;
    }
    it = std::find_if(contents.accounts.begin(), contents.accounts.end(),
                      [&](const Account &a) { return a.code > account.code; });
    contents.accounts.insert(it, account);
}

Line lineOf(const QString &code, const QString &amount, const QString &summary)
{
    Line l{code, summary, 0, 0};
    if (amount.startsWith(QLatin1Char('d')))
        l.debit = amount.mid(1).toDouble();
    else if (amount.startsWith(QLatin1Char('c')))
        l.credit = amount.mid(1).toDouble();
    else if (amount.toDouble() > 0)
        l.debit = amount.toDouble();
    else
        l.credit = -amount.toDouble();
    return l;
}

void closeYear(SetContents &contents, int year)
{
    const QString profit = contents.standard == 1 ? QStringLiteral("3131") : QStringLiteral("4103");
    const QString appropriation = contents.standard == 1 ? QStringLiteral("3141") : QStringLiteral("4104");
    QHash<QString, const Account *> byCode;
    QHash<QString, bool> hasChildren;
    for (const Account &a : contents.accounts) {
        byCode.insert(a.code, &a);
        if (!parentOf(a.code).isEmpty())
            hasChildren.insert(parentOf(a.code), true);
    }
    // Each profit-and-loss leaf's balance of the year, debit positive.
    QMap<QString, double> balance;
    for (const Voucher &v : contents.vouchers)
        if (v.date.year() == year)
            for (const Line &l : v.lines) {
                const Account *a = byCode.value(l.code);
                if (a && a->category == QStringLiteral("损益") && !hasChildren.value(l.code))
                    balance[l.code] += l.debit - l.credit;
            }
    auto cents = [](double v) { return std::nearbyint(v * 100.0) / 100.0; };
    Voucher income, expense, result;
    income.date = expense.date = result.date = QDate(year, 12, 31);
    int number = 0;
    for (const Voucher &v : contents.vouchers)
        if (v.date.year() == year && v.date.month() == 12)
            number = qMax(number, v.number);
    income.number = ++number;
    expense.number = ++number;
    result.number = ++number;
    double toProfit = 0, fromProfit = 0;
    for (auto it = balance.cbegin(); it != balance.cend(); ++it) {
        const double b = cents(it.value());
        if (b == 0)
            continue;
        // The line takes the balance off: a credit for a debit balance.
        Line l{it.key(), QString(), b < 0 ? -b : 0.0, b > 0 ? b : 0.0};
        if (byCode.value(it.key())->direction == -1) {
            l.summary = QStringLiteral("结转收入");
            income.lines << l;
            toProfit += -b;
        } else {
            l.summary = QStringLiteral("结转成本费用");
            expense.lines << l;
            fromProfit += b;
        }
    }
    if (!income.lines.isEmpty()) {
        income.lines << Line{profit, QStringLiteral("结转收入"), toProfit < 0 ? -toProfit : 0.0, toProfit > 0 ? toProfit : 0.0};
        contents.vouchers << income;
    }
    if (!expense.lines.isEmpty()) {
        expense.lines.prepend(
            Line{profit, QStringLiteral("结转成本费用"), fromProfit > 0 ? fromProfit : 0.0, fromProfit < 0 ? -fromProfit : 0.0});
        contents.vouchers << expense;
    }
    const double profitOfYear = cents(toProfit - fromProfit);
    if (profitOfYear != 0) {
        const double up = profitOfYear > 0 ? profitOfYear : 0.0, down = profitOfYear < 0 ? -profitOfYear : 0.0;
        result.lines = {Line{profit, QStringLiteral("结转本年利润"), up, down},
                        Line{appropriation, QStringLiteral("结转本年利润"), down, up}};
        contents.vouchers << result;
    }
}

SetContents sample(int standard, int year)
{
    const Chart chart = chartOf(standard);
    SetContents s;
    s.code = standard == 1 ? QStringLiteral("001") : QStringLiteral("002");
    s.name = standard == 1 ? QStringLiteral("示例商贸有限公司（企业会计制度）") : QStringLiteral("示例商贸有限公司（新会计准则）");
    s.database = QStringLiteral("KOVA_ZT%1_%2").arg(s.code).arg(year);
    s.standard = standard;
    s.startYear = year;
    s.accounts = chart.accounts;
    VoucherBook b{chart, {}, 0, 0};
    for (int m = 1; m <= 12; ++m) {
        const double f = 1.0 + (m % 4) * 0.05;   // a little seasonal variety
        auto d = [&](int day) { return QDate(year, m, qMin(day, QDate(year, m, 1).daysInMonth())); };
        b.add(d(3), QStringLiteral("销售商品"), "receivable", "revenue", 250000 * f);
        b.add(d(5), QStringLiteral("收回货款"), "bank", "receivable", 230000 * f);
        b.add(d(8), QStringLiteral("采购商品"), "goods", "payable", 170000 * f);
        b.add(d(10), QStringLiteral("支付货款"), "payable", "bank", 160000 * f);
        b.add(d(12), QStringLiteral("出租包装物"), "bank", "other_revenue", 3000);
        b.add(d(15), QStringLiteral("业务招待"), "entertain", "bank", 4200 * f);
        b.add(d(16), QStringLiteral("购买办公用品"), "office", "bank", 1800);
        b.add(d(18), QStringLiteral("银行手续费"), "fees", "bank", 120);
        b.add(d(20), QStringLiteral("借款利息"), "interest", "bank", 1500);
        b.add(d(21), QStringLiteral("存款利息"), "bank", "int_income", 260);
        b.add(d(25), QStringLiteral("计提管理人员工资"), "adm_wages", "wages", 36000);
        b.add(d(25), QStringLiteral("计提销售人员工资"), "sell_wages", "wages", 24000);
        b.add(d(25), QStringLiteral("计提福利费"), "welfare", "welfare_pay", 8400);
        b.add(d(25), QStringLiteral("计提工会经费"), "union", "union_pay", 1200);
        b.add(d(25), QStringLiteral("计提职工教育经费"), "education", "edu_pay", 1500);
        b.add(d(26), QStringLiteral("发放工资"), "wages", "bank", 60000);
        b.add(d(26), QStringLiteral("支付福利费"), "welfare_pay", "bank", 7000);
        b.add(d(28), QStringLiteral("计提折旧"), "depr_adm", "accum_depr", 5000);
        b.add(d(28), QStringLiteral("计提折旧"), "depr_sell", "accum_depr", 2500);
        b.add(d(28), QStringLiteral("结转销售成本"), "cost", "goods", 175000 * f);
        b.add(d(28), QStringLiteral("计提营业税金及附加"), "taxes", "tax_payable", 2100 * f);
        if (m % 3 == 0) {
            b.add(d(14), QStringLiteral("电视广告"), "advert", "bank", 30000);
            b.add(d(14), QStringLiteral("业务宣传"), "promo", "bank", 6000);
        }
        if (m == 6) {
            b.add(d(30), QStringLiteral("公益性捐赠"), "donation", "bank", 20000);
            b.add(d(30), QStringLiteral("收到联营企业分红"), "bank", "invest_income", 45000);
        }
        if (m == 9)
            b.add(d(10), QStringLiteral("税收滞纳金"), "fine", "bank", 3500);
        if (m == 11)
            b.add(d(20), QStringLiteral("收到违约金"), "bank", "nonop_income", 8000);
        if (m == 12) {
            b.add(d(31), QStringLiteral("计提坏账准备"), "provision", "bad_debt", 6000);
            b.add(d(31), QStringLiteral("计提所得税"), "income_tax", "it_payable", 90000);
        }
    }
    s.vouchers = b.vouchers;
    closeYear(s, year);
    return s;
}

SetContents small(int standard, int year)
{
    const Chart chart = chartOf(standard);
    SetContents s;
    s.code = QStringLiteral("T%1").arg(standard);
    s.name = QStringLiteral("测试账套%1").arg(standard);
    s.database = QStringLiteral("KOVA_TEST%1").arg(standard);
    s.standard = standard;
    s.startYear = year;
    s.accounts = chart.accounts;
    VoucherBook b{chart, {}, 0, 0};
    b.add(QDate(year, 1, 5), QStringLiteral("销售商品"), "receivable", "revenue", 1000);
    b.add(QDate(year, 1, 9), QStringLiteral("收回货款"), "bank", "receivable", 600);
    b.add(QDate(year, 2, 3), QStringLiteral("业务招待"), "entertain", "bank", 150.5);
    b.add(QDate(year, 2, 20), QStringLiteral("计提管理人员工资"), "adm_wages", "wages", 300);
    b.add(QDate(year, 3, 1), QStringLiteral("销售商品"), "receivable", "revenue", 2000);
    s.vouchers = b.vouchers;
    // Closed at the year's end, as an accountant hands books over.
    closeYear(s, year);
    return s;
}

SetContents large(int year, int accounts, int lines)
{
    SetContents s;
    s.code = QStringLiteral("L1");
    s.name = QStringLiteral("大账套");
    s.database = QStringLiteral("KOVA_LARGE");
    s.standard = 2;
    s.startYear = year;
    // Level-1 accounts 1001.., each with up to 99 children.
    const int parents = qMax(1, accounts / 20);
    int made = 0;
    for (int p = 0; p < parents && made < accounts; ++p) {
        const QString pc = QString::number(1001 + p);
        s.accounts << acc(pc, QStringLiteral("科目%1").arg(pc), p % 2 ? -1 : 1, QStringLiteral("资产"));
        ++made;
        for (int k = 1; k <= 19 && made < accounts; ++k, ++made)
            s.accounts << acc(pc + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')),
                              QStringLiteral("明细%1").arg(k), p % 2 ? -1 : 1, QStringLiteral("资产"), 1000);
    }
    // Each voucher moves an amount from one leaf to account 100201.
    QStringList leaves;
    for (const Account &a : s.accounts)
        if (a.code.size() == 6 && a.code != QLatin1String("100201"))
            leaves << a.code;
    int number = 0, month = 0;
    for (int i = 0; i < lines / 2; ++i) {
        const QDate date(year, 1 + (i * 12) / qMax(1, lines / 2), 1 + i % 28);
        if (date.month() != month) {
            month = date.month();
            number = 0;
        }
        Voucher v;
        v.date = date;
        v.number = ++number;
        const double amount = 10 + i % 97;
        v.lines = {Line{QStringLiteral("100201"), QStringLiteral("收款"), amount, 0},
                   Line{leaves.value(i % qMax<int>(1, leaves.size())), QStringLiteral("收款"), 0, amount}};
        s.vouchers << v;
    }
    return s;
}

} // namespace accountset
