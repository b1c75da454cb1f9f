#pragma once
// Builds account sets of the accounting package as the embedded server holds
// them: one SQLite file per set in a data folder, listed in the admin
// database KOVA_Admin (table Zt_Gl). Used by the mkaccountset tool (a sample
// set a person can import), by the tests (small sets, and sets broken on
// purpose) and by the benchmarks (large sets).

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace accountset {

// An account of the chart. The code's length gives the level (4 digits level
// 1, each further 2 digits one level down) and the parent (the code without
// its last 2 digits). direction: 1 debit-balance, -1 credit-balance.
// opening: balance at the set's start, in the account's own direction (leaf
// accounts only; a parent's opening is the sum of its children's).
struct Account {
    QString code;
    QString name;
    int direction = 1;
    QString category;
    double opening = 0;
};

struct Line {
    QString code;
    QString summary;
    double debit = 0;
    double credit = 0;
};

// A line written as a test or a case file writes it: a positive amount a
// debit, a negative one a credit; "d<amount>" a debit and "c<amount>" a
// credit of that amount, also a negative one (red ink).
Line lineOf(const QString &code, const QString &amount, const QString &summary);

struct Voucher {
    QDate date;
    QString word = QStringLiteral("记");
    int number = 0;
    int attachments = 1;
    QList<Line> lines;
};

struct SetContents {
    QString code;      // ztdm
    QString name;      // ztmc
    QString database;  // sjkmc: a plain name (letters, digits, underscore)
    int standard = 2;  // 1 企业会计制度, 2 新会计准则
    int startYear = 2008;
    int startMonth = 1;
    QList<Account> accounts;
    QList<Voucher> vouchers;
    QStringList omitTables;  // tables left out on purpose (for tests of a damaged set)
};

// Adds the account to the chart, or replaces the account of its code (a
// firm's own account, another name or category), keeping the chart in code
// order.
void setAccount(SetContents &contents, const Account &account);

// Writes the set's database into the folder (replacing one of the same name)
// and lists it in KOVA_Admin there (replacing its row of the same code).
// Throws std::runtime_error with a readable text.
void write(const QString &folder, const SetContents &contents);

// Closes the year of `year` as an accountant closes the books: on 31
// December one voucher carries every income account's balance of the year
// to 本年利润 (3131 under 企业会计制度, 4103 under 新会计准则), one carries
// 本年利润 to every cost, expense and loss account, and one the year's profit
// (or loss) to 利润分配. Profit-and-loss accounts are those of the category
// "损益"; an account's side is its direction. Each leaf is closed by its own
// line, an account whose balance lies on the other side of its direction
// (interest income under 财务费用) by a line on that other side.
void closeYear(SetContents &contents, int year);

// A set for a person to try: a Chinese chart of the standard, opening
// balances and a year of vouchers (several a month), the year closed.
SetContents sample(int standard, int year);

// A small set: a few accounts of the standard and a handful of vouchers.
SetContents small(int standard, int year);

// A large set for timing: `accounts` accounts (level 1 and 2) and `lines`
// voucher lines spread over the year, `ledgerLines` of them on account 1002.
SetContents large(int year, int accounts, int lines);

} // namespace accountset
