// The summary form of schedule 9: typed amounts rounded and rolled up into
// the kind rows and the total, lives left at 0 on those rows, the adjustment
// as book minus tax, a refused recalculation mark, and 附表三 lines 43 to 49
// taking the kind rows the form keeps.

#include "frm_sds_fb9new.h"
#include "schedulefixture.h"
#include "settlecalc.h"

#include <QTableWidget>

using namespace core;
using namespace schedulefixture;

namespace {

// Reads one column of taxpayer 1's summary row with the line number, leaving out rows whose SJBZ
// is 0, as a double.
double stored(int hc, const QString &column)
{
    return value(QStringLiteral("select %1 from ZOVO_2008FB9 where NSRID = 1 and SJBZ <> 0 and HC = ?").arg(column), {hc}).toDouble();
}

} // namespace

class TestDeprTablePlus : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    // Opens the form with a recalculation mark that always answers "0", which lets every save go
    // through.
    TFrm_Sds_FB9new *open()
    {
        auto *f = newForm<TFrm_Sds_FB9new>();
        f->markAdjustments = [](int, int) { return QStringLiteral("0"); };
        f->show();
        return f;
    }
    // Types into the cell of the line number as a person finishing an edit.
    static void typeCell(TFrm_Sds_FB9new *f, int hc, int column, const QString &text)
    {
        // The grid row is found through lines(), because grid order does not follow the line
        // number.
        const int row = int(f->lines().indexOf(hc));
        QVERIFY(row >= 0);
        f->DGzczj->item(row, column)->setText(text);
        // The write runs once the editor has closed.
        QCoreApplication::processEvents();
    }

private slots:
    // The sandbox is opened once for the whole run. Each test then logs in, empties ZOVO_2008FB9
    // so that opening the form creates the template anew, and clears the expected message boxes.
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox();
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init()
    {
        login();
        exec(QStringLiteral("delete from ZOVO_2008FB9"));
        sb->boxes.clear();
    }

    // On first opening, 18 template rows with JLLX 2 are stored and shown, with the cursor at row
    // 1, column 1. The rolled-up rows 1, 7, 10 and 18 are read-only in columns 1 to 7 and show "*"
    // in column 3. Column 7 is read-only even on a typed row.
    void firstOpeningShowsTheTemplate()
    {
        auto *f = open();
        QCOMPARE(f->DGzczj->rowCount(), 18);
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_2008FB9 where JLLX = 2")).toInt(), 18);
        QCOMPARE(f->DGzczj->currentRow(), 1);
        QCOMPARE(f->DGzczj->currentColumn(), 1);
        for (int hc : {1, 7, 10, 18}) {
            const int row = int(f->lines().indexOf(hc));
            for (int c = 1; c <= 7; ++c)
                QVERIFY(!(f->DGzczj->item(row, c)->flags() & Qt::ItemIsEditable));
            QCOMPARE(f->DGzczj->item(row, 3)->text(), QStringLiteral("*"));
        }
        QVERIFY(f->DGzczj->item(1, 1)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(f->DGzczj->item(1, 7)->flags() & Qt::ItemIsEditable));
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Worked through: 1234.567 is stored as 1234.57. Row 1 takes rows 2 and 3, giving 1334.57. Row
    // 7 takes row 8's 10. The total, row 18, is 1334.57 + 10 + 1 = 1345.57, shown with a thousands
    // separator.
    void typedAmountsRollUp()
    {
        auto *f = open();
        typeCell(f, 2, 1, QStringLiteral("1234.567"));
        typeCell(f, 3, 1, QStringLiteral("100"));
        typeCell(f, 8, 1, QStringLiteral("10"));
        typeCell(f, 15, 1, QStringLiteral("1"));
        QCOMPARE(stored(2, QStringLiteral("ZZJE")), 1234.57);
        QCOMPARE(stored(1, QStringLiteral("ZZJE")), 1334.57);
        QCOMPARE(stored(7, QStringLiteral("ZZJE")), 10.0);
        QCOMPARE(stored(18, QStringLiteral("ZZJE")), 1345.57);
        QCOMPARE(f->DGzczj->item(int(f->lines().indexOf(18)), 1)->text(), QStringLiteral("1,345.57"));
        // Lives typed on row 2 are stored there, but stay 0 on every rolled-up row.
        typeCell(f, 2, 4, QStringLiteral("20"));
        QCOMPARE(stored(2, QStringLiteral("SSZJTXNX")), 20.0);
        for (int hc : {1, 7, 10, 18})
            QCOMPARE(stored(hc, QStringLiteral("SSZJTXNX")), 0.0);
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Typed with keys: Tab ends one cell's edit and opens the next cell's
    // editor at once; the grid is filled anew only after that one closes, so
    // neither figure is lost.
    void tabMovesOnWithoutLosingTheFigure()
    {
        auto *f = open();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        const int row = int(f->lines().indexOf(2));
        f->DGzczj->setFocus();
        f->DGzczj->setCurrentCell(row, 1);
        QTest::keyClick(f->DGzczj, Qt::Key_1);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != f->DGzczj);
        QTest::keyClicks(editor, QStringLiteral("00"));
        // Tab commits 100 and opens the editor of the next cell (column 2), so the reload must
        // wait until that editor closes.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCoreApplication::processEvents();
        editor = QApplication::focusWidget();
        QVERIFY(editor && editor != f->DGzczj);
        QTest::keyClicks(editor, QStringLiteral("80"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Two rounds of events let the queued write and the reload that waited for the editor both
        // run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(stored(2, QStringLiteral("ZZJE")), 100.0);
        QCOMPARE(stored(2, QStringLiteral("JSJC")), 80.0);
        QCOMPARE(f->DGzczj->item(int(f->lines().indexOf(2)), 2)->text(), QStringLiteral("80.00"));
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void theAdjustmentIsBookMinusTax()
    {
        auto *f = open();
        typeCell(f, 11, 5, QStringLiteral("100"));
        typeCell(f, 11, 6, QStringLiteral("150"));
        QCOMPARE(stored(11, QStringLiteral("NSTZE")), -50.0);
        QCOMPARE(stored(10, QStringLiteral("NSTZE")), -50.0);
        QCOMPARE(stored(18, QStringLiteral("NSTZE")), -50.0);
        freeForm(f);
    }

    // Three refusals: a mark answering other than "0" (its answer follows "保存失败："), text that is
    // no number, and a misplaced thousands separator. Each expects exactly its own message box.
    void refusedSaves_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("mark refuses") << "100" << "计算中" << "保存失败：计算中";
        QTest::newRow("not a number") << "1x" << "0" << "填写的“1x”不是数字，请重新输入！";
        QTest::newRow("misplaced separator") << "12,34" << "0" << "填写的“12,34”不是有效的数字";
    }
    void refusedSaves()
    {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        auto *f = open();
        f->markAdjustments = [answer](int, int) { return answer; };
        sb->boxes.expect(message);
        typeCell(f, 2, 1, typed);
        QCOMPARE(stored(2, QStringLiteral("ZZJE")), 0.0);
        QCOMPARE(stored(1, QStringLiteral("ZZJE")), 0.0);
        // The grid goes back to what is stored.
        QCOMPARE(f->DGzczj->item(int(f->lines().indexOf(2)), 1)->text(), QString());
        freeForm(f);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void schedule3TakesTheKindRows()
    {
        auto *f = open();
        f->markAdjustments = [](int nsrid, int year) { return ZovoSetCalParamNstz(nsrid, year, 0); };
        typeCell(f, 2, 5, QStringLiteral("100"));
        typeCell(f, 2, 6, QStringLiteral("40"));
        freeForm(f);
        QCOMPARE(ZovoCalAll(1, 2008), QStringLiteral("ok"));
        QSqlQuery q = exec(QStringLiteral("select zzje, ssje, tzje, tjje from ZOVO_SWZBVALUE where nsrid = 1 and swzbid = 3043"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 100.0);
        QCOMPARE(q.value(1).toDouble(), 40.0);
        QCOMPARE(q.value(2).toDouble(), 60.0);
        QCOMPARE(q.value(3).toDouble(), 0.0);
    }
};

QTEST_MAIN(TestDeprTablePlus)
#include "tst_deprtableplus.moc"
