#pragma once
// Import of an account set's chart and balances of the login year into the
// year database for the login firm (GVs_NsrID, GISsnd): ZOVO_kmyeb and
// ZOVO_Kjkm replaced, opening balances recomputed by direction, levels
// copied, the fetch formulas regenerated, the book figures put into the
// items they feed and the firm's accounting link stored, all in one
// transaction on Conn. Nothing is written unless all of it succeeds.

#include "dberror.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace books {

enum class ImportResult { Imported, NothingImported, SetEmpty };

// The fetched figures of an import against the books' own profit of the
// year: what main lines 1 to 12 make of the figures the import put on the
// workbench's lines, beside the profit before tax the books give (what
// their closing entries carried to 本年利润 or 利润分配, or for open books
// what the profit-and-loss accounts hold), with the accounts and vouchers
// behind a difference.
struct Reconciliation {
    double booksProfit = 0;
    double fetchedProfit = 0;
    // "code name amount" of the profit-and-loss accounts with an amount in
    // the year that no taken fetch row brings to the return, and of those
    // that two rows bring.
    QStringList unfetched;
    QStringList twice;
    // Vouchers whose closing entries could not be told from their other
    // business ("记-12号（2008-12-31）").
    QStringList unclearVouchers;

    bool differs() const;
    // Nothing to say: the figures agree and every account and voucher was read.
    bool clean() const { return !differs() && unfetched.isEmpty() && twice.isEmpty() && unclearVouchers.isEmpty(); }
    // What the closing box and the fetch panel say; empty when clean.
    QString note() const;
};

// server: the accounting package's server as typed (stored trimmed);
// setName: ztmc of the chosen set. confirmOverwrite is asked when the firm
// already has balances of the year; false imports nothing. tick runs once as
// the work starts, after each row copied and after each step of the work (the
// progress window turns). confirmStandard is asked, with the question to put,
// when the set keeps its books under the other accounting standard than the
// firm's (the fetch formulas name the accounts of the firm's standard); false,
// or no question to ask, imports nothing. A set without an amount in the year
// is not imported (SetEmpty). Once the figures are in place the import
// reconciles them with the books (into *reconciliation, when given) and keeps
// the note for the fetch panel, in the same transaction. Throws DbError with
// the reason; the year database is then unchanged.
ImportResult importAccounts(const QString &server, const QString &setName,
                            const std::function<bool()> &confirmOverwrite,
                            const std::function<void()> &tick = {},
                            const std::function<bool(const QString &)> &confirmStandard = {},
                            Reconciliation *reconciliation = nullptr);

// The note of the firm's last import (Reconciliation::note), kept until the
// next import; empty when that import agreed with the books.
QString importNote(int nsrid, int year);

// The name of an accounting standard as the firm record shows it (1 会计制度,
// 2 新会计准则).
QString standardName(int standard);

// The totals of the taken fetch rows (zqd 2) of the firm and year, each row
// added or subtracted by its operator, written into the amount column of the
// line that names the item as its fetch code for that column; inside the
// caller's transaction.
void applyBookFigures(int nsrid, int year);

// Whether the imported books of the firm and year carry the year's amounts
// worked out from their vouchers (false: the set held no voucher of the
// year, and the year's amounts fall back to the closing balances).
bool yearAmountsFromVouchers(int nsrid, int year);

// The figure the import put on the line that takes an item's fetched figure
// in its first column (0 when no taken row feeds the item).
double fetchedFigure(int nsrid, int year, const QString &itemCode);

// The accounts whose names name several lines of one form, each of which
// the import put on the first of those lines only (FetchLineChoices), as
// "code name amount：导入“line”，未计入“other line”"; accounts without an
// amount in the year are left out.
QStringList accountsOnOneOfSeveralLines(int nsrid, int year);

// The accounts ("code name") that a taken fetch row reads at their closing
// balance while that balance is nil although the year has turnover on them:
// books that close their profit-and-loss accounts to 本年利润 leave them so,
// and the figure fetched from them is then 0. The year's amount (code 5)
// avoids it wherever the set holds vouchers; the import names the rest
// rather than let a 0 pass for the year's amount.
QStringList closedAccountsReadAtBalance(int nsrid, int year);

} // namespace books
