// The balance table as the import wizard shows it: after an account set is
// imported, "查看" opens the table from the BookFetch package, read only;
// every line names its account and the table has its own "关闭".
#include "accountset.h"
#include "corekit.h"
#include "frm_sds_cwimport.h"
#include "report.h"
#include "testkit.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace core;

// Each test starts from a fresh sandbox with the 2008 year database open, and cleanup discards it.
// The firm (7) and year (2008) set in init are the values the account query below filters on.
class TstBookWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> m_box;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        // Resetting the login globals before setting them keeps values left by an earlier test
        // from leaking into this one.
        resetLoginState();
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        GISsnd = 2008;
        GVs_NsrID = 7;
        GVs_Sykjzk = 2;
    }
    void cleanup()
    {
        // The BookFetch package is unloaded while the sandbox still exists.
        unLoad_bpl(QStringLiteral("BookFetch.bpl"));
        // The message-box problems are read before the sandbox is reset, because they belong to
        // it. They are checked last so that the login state is reset even when the check fails and
        // QVERIFY returns early.
        const QString problems = m_box->boxes.problems();
        m_box.reset();
        resetLoginState();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void viewedBalanceTableNamesItsAccountsAndCloses()
    {
        const QString folder = m_box->root() + QStringLiteral("/books");
        const accountset::SetContents contents = accountset::small(2, 2008);
        accountset::write(folder, contents);
        // The wizard is owned here, so it is destroyed when the test ends.
        auto wizard = std::unique_ptr<TFrm_Sds_CwImport>(newForm<TFrm_Sds_CwImport>());
        wizard->cx_Fwq->setEditText(folder);
        wizard->loadSets();
        wizard->cx_Ztmc->setCurrentIndex(wizard->cx_Ztmc->findText(contents.name));
        // The success box is expected before the click because the import shows it during
        // btn_next's click.
        m_box->boxes.expect(QStringLiteral("导入成功！"));
        wizard->btn_next->click();
        QVERIFY(wizard->imported());

        // The accounts the table lists: levels 1 and 2 of the imported chart, by code.
        QStringList accounts;
        // The join keeps only accounts of levels 1 and 2 that have a balance row. Each is written
        // as "name(code)", the form the table's km column is compared against, in code order.
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select b.kmmc, b.kmdm from ZOVO_Kjkm b join ZOVO_kmyeb y "
                                                       "on y.nsrid = b.nsrid and y.ssnd = b.ssnd and y.kmdm = b.kmdm "
                                                       "where b.nsrid = 7 and b.ssnd = 2008 and b.kmjc <= 2 order by b.kmdm"));
        while (q.next())
            accounts << q.value(0).toString() + QLatin1Char('(') + q.value(1).toString() + QLatin1Char(')');
        // Requiring more than three accounts keeps the list comparison from passing on a
        // near-empty chart.
        QVERIFY(accounts.size() > 3);

        QString title;
        bool accountColumnShown = false;
        QStringList shownAccounts;
        QString closeText;
        bool closedByIt = false;
        // btn_view's click blocks while the table runs modally. A zero-delay timer therefore fires
        // inside that loop, so this lambda can inspect the table and close it. The locals it
        // writes outlive the click.
        QTimer::singleShot(0, wizard.get(), [&] {
            auto *table = qobject_cast<TFrm_Sds_Base *>(QApplication::activeModalWidget());
            // With no modal table, nothing is recorded and the comparisons after the click fail.
            if (!table)
                return;
            title = table->windowTitle();
            if (auto *report = table->findChild<reporting::Report *>(QStringLiteral("GridppReport1"))) {
                const int km = report->columnIndex(QStringLiteral("km"));
                accountColumnShown = report->column(QStringLiteral("km")) && report->column(QStringLiteral("km"))->visible;
                // When the km column is missing, km is negative and no rows are read.
                for (int row = 0; km >= 0 && row < report->records().count(); ++row)
                    shownAccounts << report->cellText(row, km).trimmed();
            }
            for (QPushButton *b : table->findChildren<QPushButton *>())
                if (b->isVisible() && b->text().startsWith(QStringLiteral("关闭"))) {
                    closeText = b->text();
                    b->click();
                    // Whether the button closed the table is taken right after its click, before
                    // the fallback below.
                    closedByIt = !table->isVisible();
                    break;
                }
            // The fallback ends the modal loop in any case, so btn_view's click returns and the
            // test goes on to its comparisons.
            if (table->isVisible())
                table->done(0);
        });
        wizard->btn_view->click();
        QCOMPARE(title, QStringLiteral("财务数据 - 科目余额表"));
        QVERIFY(accountColumnShown);
        QCOMPARE(shownAccounts, accounts);
        QCOMPARE(closeText, QStringLiteral("关闭[&C]"));
        QVERIFY(closedByIt);
        // After the close, no Frm_Kmyeb form remains findable.
        QVERIFY(!FindAppForm(QStringLiteral("Frm_Kmyeb")));
    }
};

QTEST_MAIN(TstBookWindows)
#include "tst_bookwindows.moc"
