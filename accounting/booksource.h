#pragma once
// The accounting package as the accounting-data forms reach it: a server
// (a data folder of the embedded server) whose admin database KOVA_Admin lists
// the account sets in Zt_Gl, and one database per set holding its chart
// (zh_kjkm), settings (Sys_Cs, dm_mx), vouchers (pz_main, pz_mx) and users
// (sys_user). The package's table functions f_kmyeb1, f_mxz and f_qcyet_new
// are the routines of BookSource, computed from the opening balances of the
// chart and the voucher lines: nothing is stored twice.
//
// The package's databases are only read: every connection built here is
// read-only, and a set's database is named only by a plain name found in
// Zt_Gl, so nothing in them can change which file is opened or what SQL runs.

#include "dberror.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace sqlsrv {
class SqlConnection;
}

namespace books {

struct AccountSet {
    QString code;      // ztdm
    QString name;      // ztmc
    QString database;  // sjkmc
};

// The connection text of a database of the accounting server, read-only.
QString connectionText(const QString &server, const QString &database);

// The sets of a server, in the order Zt_Gl holds them. Throws DbError.
QList<AccountSet> listSets(const QString &server);
// The first set of that name; throws DbError when there is none or when its
// database name is not a plain name.
AccountSet findSet(const QString &server, const QString &name);

// A line of the balance table (f_kmyeb1). Amounts in the account's own
// direction; yefx "借" or "贷" by the account's direction, "平" when ye is 0.
struct BalanceLine {
    QString kmdm, kmmc, kmdm_dis, kmmc_dis;
    double ye_qc = 0, jfje = 0, dfje = 0, jf_lj = 0, df_lj = 0, ye = 0;
    QString yefx;
};

// A line of the detail ledger (f_mxz). lx "10" opening line, "20" voucher
// entry, "30" month total, "40" year-to-date total; only entries carry a
// voucher (pzid > 0).
struct LedgerLine {
    int kjnd = 0, kjqj = 0, ri = 0;
    QString pzrq, pzz;
    int pzh = 0;
    QString dfkm;
    double jfje = 0, dfje = 0;
    QString yefx, kmdm, zy;
    double ye = 0;
    QString lx;
    int pzid = 0, xh = 0;
};

// Month and cumulative turnovers of an account (f_qcyet_new / f_qcye).
struct PeriodTotals {
    QString kmdm;
    double df_hj = 0, df_lj = 0, jf_hj = 0, jf_lj = 0;
};

struct VoucherHead {
    int pzid = 0, pzh = 0, djzs = 0;
    QString pzrq, pzz, zrkjmc, zdrmc, fhrmc, jzrmc;
};

struct VoucherLine {
    int pzid = 0, xh = 0;
    QString zy, kmqc;
    double jfje = 0, dfje = 0;
};

// What the books say of a year's profit.
//
// net: every account's amount of the year from the vouchers, its turnover
// less the closing entries (the lines that carry a profit-and-loss account
// to 本年利润 or straight to 利润分配, and 以前年度损益调整 to 利润分配,
// in a voucher of their own or side by side in one), in the account's own
// direction (an expense's debits less its credits, an income's credits less
// its debits), a parent's the sum of its children's. Books closed at the year's end, by
// month or left open give the same amounts. Empty when the set holds no
// voucher of the year: then only the balances tell anything.
//
// profitBeforeTax: the books' own profit of the year before income tax, found
// without telling closing entries from other business: what the vouchers
// that close profit-and-loss accounts carried to 本年利润 and 利润分配
// (less what 以前年度损益调整 carried there, wherever its lines sit), plus
// what the profit-and-loss accounts still hold at the year's end beyond what
// they held at its start, plus the income tax (without vouchers of the year:
// the profit-and-loss accounts' closing balances). It is the independent
// total an import reconciles its fetched figures with.
//
// pretaxAccounts: the leaf profit-and-loss accounts that make up that profit
// (not the income tax, not 以前年度损益调整, which goes to 利润分配 and is
// no profit of the year).
//
// unclearVouchers: vouchers ("记-12号（2008-12-31）") that close
// profit-and-loss accounts and book other business where the lines still
// allow more than one reading, or none that balances. Of tied readings the
// first in the order of the lines' codes and amounts is taken; where none
// balances the account's own side is read as business and the other side
// as closing.
struct YearAmounts {
    QHash<QString, double> net;
    double profitBeforeTax = 0;
    QStringList pretaxAccounts;
    QStringList unclearVouchers;
};

class BookSource {
public:
    // Reads through an open connection to a set's database (ConnCw, or one of
    // the import's own).
    explicit BookSource(sqlsrv::SqlConnection &conn);

    // Throws DbError naming the first table or view the set lacks.
    void requireObjects() const;
    // What stops the set from serving the year: a start after the year,
    // account codes of inconsistent length, vouchers without lines or not
    // balanced, opening balances not balanced. Empty when sound.
    QStringList problems(int year) const;

    // dm_mx 'kjzd' '01': 1 会计制度, 2 新会计准则 (0 when not given).
    int standard() const;
    // Sys_Cs Cw01 (year) and Cw02 (month): the first day of the set; invalid
    // when missing or not a date.
    QDate startDate() const;

    // The chart (zh_kjkm) in ascending code, columns as chartColumns().
    static const QStringList &chartColumns();
    QList<QVariantList> chart() const;
    // First and last account code (empty when the chart is empty).
    QPair<QString, QString> codeRange() const;

    QList<BalanceLine> kmyeb1(const QString &firstCode, const QString &lastCode, const QDate &from,
                              const QDate &to) const;
    // Throws DbError "起止日期必须是同一年度！" for a range over two years.
    QList<LedgerLine> mxz(const QString &firstCode, const QString &lastCode, const QDate &from,
                          const QDate &to) const;
    QList<PeriodTotals> qcyetNew(int year, int firstMonth, int lastMonth) const;

    // The year's amounts of the set, from its vouchers (see YearAmounts).
    YearAmounts yearAmounts(int year) const;
    // The year's amount of every account: yearAmounts(year).net.
    QHash<QString, double> yearNet(int year) const;
    // Every account's amount between two days (both included) as the year's
    // amounts count it: in its own direction, the closing entries left out.
    QHash<QString, double> netBetween(const QDate &from, const QDate &to) const;

    // All vouchers in ascending number; the lines of one voucher in line order.
    QList<VoucherHead> voucherHeads() const;
    QList<VoucherLine> voucherLines(int pzid) const;

private:
    sqlsrv::SqlConnection &m_conn;
};

} // namespace books
