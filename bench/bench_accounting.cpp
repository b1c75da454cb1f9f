// Accounting data with a large account set: importing a chart of 2,000
// accounts with their balances and generating the fetch formulas (goal
// < 3 s); the balance table of those accounts (< 300 ms); the ledger of an
// account with 20,000 voucher lines (< 1 s); the fetch panel of one item
// (< 100 ms). Prints milliseconds.
//
//   QT_QPA_PLATFORM=offscreen bench_accounting

#include "accountset.h"
#include "benchfirms.h"
#include "bookimport.h"
#include "frm_cwqs.h"
#include "frm_kmyeb.h"
#include "recordset.h"
#include "report.h"

#include <QApplication>
#include <QElapsedTimer>

using namespace benchfirms;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    GISsnd = kYear;
    GVs_NsrID = 1;
    GVs_Sykjzk = 2;
    const QString books = dir.path() + QStringLiteral("/books");
    const accountset::SetContents contents = accountset::large(kYear, 2000, 40000);
    accountset::write(books, contents);

    QElapsedTimer t;
    t.start();
    try {
        books::importAccounts(books, contents.name, [] { return true; });
    } catch (const sqlsrv::DbError &e) {
        std::fprintf(stderr, "import: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("import of %lld accounts and fetch formulas: %lld ms (goal < 3000 ms)\n",
                static_cast<long long>(contents.accounts.size()), static_cast<long long>(t.elapsed()));

    auto *balance = core::newForm<TFrm_Kmyeb>();
    balance->is_ParamStr = QStringLiteral("4104");
    balance->is_Sheet = QStringLiteral("kmyeb");
    balance->ib_Cwqs = true;
    balance->FormShow(nullptr);
    t.restart();
    balance->Refresh_kmyeb();
    std::printf("balance table of %d lines: %lld ms (goal < 300 ms)\n", balance->GridppReport1->records().count(),
                static_cast<long long>(t.elapsed()));

    auto *ledger = core::newForm<TFrm_Kmyeb>();
    ledger->is_ParamStr = QStringLiteral("4104");
    ledger->is_Sheet = QStringLiteral("mxz");
    ledger->ib_Cwqs = true;
    ledger->is_SelKmdm = QStringLiteral("100201");
    ledger->FormShow(nullptr);
    t.restart();
    ledger->Refresh_mxz();
    std::printf("ledger of 100201 (%d lines): %lld ms (goal < 1000 ms)\n", ledger->GridppReport2->records().count(),
                static_cast<long long>(t.elapsed()));

    // An item fed by 60 accounts, 20 of them taken.
    DMSds->Conn->exec(QStringLiteral("insert into ZOVO_YH_CWQSMX(id, ItemCode, ssnd, nsrid, kmdm, qsly, qsxm, zqd, ysf) "
                                     "select 100000 + rowid, 'B1', ssnd, nsrid, kmdm, '科目余额表', 1, "
                                     "case when rowid % 3 = 0 then 2 else 1 end, '+' from ZOVO_Kjkm "
                                     "where nsrid = 1 order by kmdm limit 60"));
    auto *panel = core::newForm<TFrm_Cwqs>();
    panel->proc_Refresh_cwqs(QStringLiteral("1001"));
    t.restart();
    panel->proc_Refresh_cwqs(QStringLiteral("B1"));
    std::printf("fetch panel of one item (%d rows): %lld ms (goal < 100 ms)\n", panel->GridppReport1->records().count(),
                static_cast<long long>(t.elapsed()));
    core::freeForm(panel);
    core::freeForm(ledger);
    core::freeForm(balance);
    return 0;
}
