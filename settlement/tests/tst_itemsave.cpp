// Saving an amount: rounding, the category's formulas in the same
// transaction, the recalculation mark, the sign check of page 105, and the
// rollback with its message when anything fails.

#include "unzovomain.h"
#include "settlecalc.h"
#include "wbopen.h"

#include <QLineEdit>
#include <QtTest>

using namespace core;
using namespace wbtest;

// Each test builds its own data, opens one workbench page through open(), saves amounts through
// SaveSwzb, the grid's editor or setData, and then reads the stored values, the recalculation
// marks and the message boxes the login recorded.
class TestItemSave : public QObject {
    Q_OBJECT

private:
    // Created fresh for every test in init() and dropped in cleanup(); the message boxes each test
    // expects live on it, so they start empty each time.
    std::unique_ptr<Login> login;
    // The form opened last; cleanup() frees it. Tests that call freeForm themselves reopen at
    // once, so this never stays pointing at a freed form.
    TFrmZovoMain *form = nullptr;

    // Keeps the opened form in the member so cleanup() can free it even when a check fails
    // halfway.
    TFrmZovoMain *open(int groupId, int flid = 0) { return form = openWorkbench(groupId, flid); }
    // Read in cleanup() before the login is reset, since the boxes belong to the login.
    QString boxProblems() const { return login->sb->boxes.problems(); }

    // Group 900: category 9001 with three items over indicators 9101..9103 and
    // the formulas 9103.zzje = 9101.zzje + 9102.ssje, 9103.ssje = 9103.zzje * 2;
    // category 9002 without formulas.
    void formulaGroup()
    {
        // These ids (900, 9001.., 9101..) are apart from the ones the real pages use, so the
        // formulas below touch only these rows.
        group(900, QStringLiteral("测试组"));
        category({.id = 9001, .group = 900, .xh = 1});
        category({.id = 9002, .group = 900, .xh = 2});
        for (int i = 1; i <= 3; ++i)
            indicator(9100 + i);
        item({.id = 90011, .flid = 9001, .swzbid = 9101, .xh = 1});
        item({.id = 90012, .flid = 9001, .swzbid = 9102, .xh = 2});
        // The formula target is made read-only, so 9103 is written only by the formulas.
        item({.id = 90013, .flid = 9001, .swzbid = 9103, .xh = 3, .isReadOnly = 1});
        item({.id = 90021, .flid = 9002, .swzbid = 9101, .xh = 1});
        // The second numeric argument orders the formulas: 10 runs before 20, and a test adds 30
        // to run last.
        formula(9001, 10, 9103, QStringLiteral("zzje"), QStringLiteral("[9101,zzje]+[9102,ssje]"));
        formula(9001, 20, 9103, QStringLiteral("ssje"), QStringLiteral("[9103,zzje]*2"));
    }
    // Every amount of every firm, to compare before and after a failed save.
    static QString snapshot()
    {
        // Reads the whole value table across all firms, so a save that writes any row, not just
        // the current firm's, shows up as a difference.
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral(
            "select nsrid, swzbid, zzje, ssje, tzje, tjje, je1, je2, je3, je4, je5 from ZOVO_SWZBVALUE order by nsrid, swzbid"));
        QStringList rows;
        while (q.next()) {
            QStringList fields;
            // The 11 matches the columns selected above. NULL becomes an empty field, so a NULL
            // that turned into 0 counts as a change. The 'g' format with 17 digits tells apart any
            // two doubles that differ.
            for (int i = 0; i < 11; ++i)
                fields << (q.isNull(i) ? QString() : QString::number(q.value(i).toDouble(), 'g', 17));
            rows << fields.join(QLatin1Char(':'));
        }
        return rows.join(QLatin1Char(';'));
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        login = std::make_unique<Login>();
    }
    void cleanup()
    {
        // Frees the form before the problems are read, so boxes raised while closing are also
        // counted.
        if (form)
            freeForm(form);
        form = nullptr;
        const QString problems = boxProblems();
        login.reset();
        // Any problem the recorded boxes report, such as an expected box that never appeared or an
        // extra one, fails the test that just ran.
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void amountIsRoundedToCents_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        // Halves round away from zero: 12.345 becomes 12.35 and -12.345 becomes -12.35.
        QTest::newRow("12.345") << "12.345" << 12.35;
        QTest::newRow("-12.345") << "-12.345" << -12.35;
        // An empty text saves 0 and not NULL.
        QTest::newRow("empty saves 0") << "" << 0.0;
        // The double nearest 2.675 lies just below it, so the expected 2.68 means the rounding
        // must treat the typed text as 2.675 exactly.
        QTest::newRow("2.675") << "2.675" << 2.68;
        QTest::newRow("whole") << "1850000" << 1850000.0;
    }
    void amountIsRoundedToCents()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        formulaGroup();
        // Sets a non-zero je3 first, so the check also covers the case where the save replaces a
        // value that was already there.
        setValue(9101, QStringLiteral("je3"), 77.0);
        open(900, 9002);
        // The upper-case column name is accepted the same way as the lower-case one used
        // elsewhere.
        form->SaveSwzb(90021, QStringLiteral("JE3"), typed);
        QCOMPARE(value(9101, QStringLiteral("je3")), stored);
        // Only the firm's own row changed.
        QCOMPARE(value(9101, QStringLiteral("je3"), 2), 0.0);
        const int row = form->CdsSwzb->rowOfId(90021);
        // Grid amounts follow the value table's column order: zzje 0, ssje 1, tzje 2, tjje 3, je1
        // 4, je2 5, je3 6. Index 6 is therefore JE3.
        QCOMPARE(form->CdsSwzb->rows().at(row).amounts[6], stored);
    }

    void typingInTheGridSavesTheCell()
    {
        formulaGroup();
        open(900, 9002);
        // Lets queued events run before the cell is edited.
        QTest::qWait(0);
        const QModelIndex cell = form->CdsSwzb->index(form->CdsSwzb->rowOfId(90021), settle::ColZzje);
        form->DGSwzb->setCurrentIndex(cell);
        form->DGSwzb->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(form->DGSwzb->amountDelegate()->openEditor());
        QVERIFY(editor);
        editor->setText(QStringLiteral("12.345"));
        // Return commits the editor. The stored 12.35 and the "12.35" the cell then shows prove
        // that the commit went through the same rounding save.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(value(9101, QStringLiteral("zzje")), 12.35);
        QCOMPARE(form->CdsSwzb->data(cell).toString(), QStringLiteral("12.35"));
    }

    void closingFinishesTheCellBeingEdited()
    {
        formulaGroup();
        open(900, 9002);
        const QModelIndex cell = form->CdsSwzb->index(form->CdsSwzb->rowOfId(90021), settle::ColSsje);
        form->DGSwzb->setCurrentIndex(cell);
        form->DGSwzb->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(form->DGSwzb->amountDelegate()->openEditor());
        QVERIFY(editor);
        editor->setText(QStringLiteral("-7.125"));
        // Escape goes to the form, not the editor. The test expects the form to close and the open
        // cell's text to be saved: -7.125 becomes -7.13.
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(value(9101, QStringLiteral("ssje")), -7.13);
    }

    void formulasUpdateTheirTargetsInTheSameSave()
    {
        formulaGroup();
        setValue(9102, QStringLiteral("ssje"), 20.5);
        open(900, 9001);
        // Worked example: 9103.zzje = 100 + 20.5 = 120.5, then 9103.ssje = 120.5 × 2 = 241.
        form->SaveSwzb(90011, QStringLiteral("zzje"), QStringLiteral("100"));
        QCOMPARE(value(9101, QStringLiteral("zzje")), 100.0);
        QCOMPARE(value(9103, QStringLiteral("zzje")), 120.5);
        // The second formula sees the first one's result.
        QCOMPARE(value(9103, QStringLiteral("ssje")), 241.0);
        // The grid shows the targets at once.
        const int row = form->CdsSwzb->rowOfId(90013);
        QCOMPARE(form->CdsSwzb->rows().at(row).amounts[0], 120.5);
        QCOMPARE(form->CdsSwzb->rows().at(row).amounts[1], 241.0);
        // The save marked the figures out of date (so the return is too) and
        // then brought them up to date.
        QCOMPARE(ZovoCheckIsCalSbb(1, 2009), 0);
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
        // The trace holds the formula with its values filled in ("100+20.5") and the value it
        // wrote ("值:120.5").
        QVERIFY(form->trace().contains(QStringLiteral("100+20.5")));
        QVERIFY(form->trace().contains(QStringLiteral("值:120.5")));
    }

    void aCategoryWithoutFormulasWritesOnlyTheAmount()
    {
        formulaGroup();
        open(900, 9002);
        form->SaveSwzb(90021, QStringLiteral("zzje"), QStringLiteral("55"));
        QCOMPARE(value(9101, QStringLiteral("zzje")), 55.0);
        // 9103 is untouched, because only category 9001 has formulas.
        QCOMPARE(value(9103, QStringLiteral("zzje")), 0.0);
        // With no formula target written, the form reports no other values as changed.
        QVERIFY(!form->valuesChanged());
        QCOMPARE(ZovoCheckIsCalSbb(1, 2009), 0);
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
    }

    void advertisingScheduleOfTheCatalogue_data()
    {
        QTest::addColumn<double>("spent");
        QTest::addColumn<double>("notAllowed");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<double>("carriedIn");
        QTest::addColumn<QList<double>>("expected");   // lines 3, 6, 7, 8, 10, 11
        QTest::newRow("over the limit") << 1850000.0 << 20000.0 << 10000000.0 << 120000.0
                                        << QList<double>{1830000, 1500000, 350000, 330000, 0, 450000};
        QTest::newRow("within the limit") << 1000000.0 << 20000.0 << 10000000.0 << 600000.0
                                          << QList<double>{980000, 1500000, 20000, 0, 520000, 80000};
    }
    void advertisingScheduleOfTheCatalogue()
    {
        QFETCH(double, spent);
        QFETCH(double, notAllowed);
        QFETCH(double, revenue);
        QFETCH(double, carriedIn);
        QFETCH(QList<double>, expected);
        // Line 4 is computed from 附表一 line 1 (the sales revenue), entered
        // on its own page: every save brings the computed lines current.
        open(1009, 10092);
        form->SaveSwzb(41040, QStringLiteral("zzje"), QString::number(revenue, 'f', 2));
        // The revenue page is closed before the advertising page opens, so only one form is open
        // at a time.
        freeForm(form);
        open(1008, 1081);
        QCOMPARE(value(1004, QStringLiteral("zzje")), revenue);
        // The rate is saved before the spending, so every later save already finds the limit in
        // place.
        form->SaveSwzb(10805, QStringLiteral("zzje"), QStringLiteral("15"));
        form->SaveSwzb(10801, QStringLiteral("zzje"), QString::number(spent, 'f', 2));
        form->SaveSwzb(10802, QStringLiteral("zzje"), QString::number(notAllowed, 'f', 2));
        form->SaveSwzb(10809, QStringLiteral("zzje"), QString::number(carriedIn, 'f', 2));
        const int lines[] = {1003, 1006, 1007, 1008, 1010, 1011};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(value(lines[i], QStringLiteral("zzje")), expected.at(i));
        // Schedule 3 line 27 follows: book, increase, decrease and tax amount.
        QCOMPARE(value(3027, QStringLiteral("zzje")), spent);
        QCOMPARE(value(3027, QStringLiteral("tzje")), expected.at(2));
        QCOMPARE(value(3027, QStringLiteral("tjje")), expected.at(4));
        // First row: 1,850,000 − 350,000 + 0 = 1,500,000. Second row: 1,000,000 − 20,000 + 520,000
        // = 1,500,000.
        QCOMPARE(value(3027, QStringLiteral("ssje")), spent - expected.at(2) + expected.at(4));
    }

    // The income and cost schedules through the save path, then the
    // calculation. Working: 附表一 销售货物 9,000,000 + 提供劳务 1,000,000 =
    // 营业收入 10,000,000 (main 1); 视同销售收入 200,000; 附表一 line 1 =
    // 10,200,000. Profit on the main table follows at once: 10 = 13 =
    // 10,000,000. 附表二 销售货物成本 6,000,000 → main 2 = 6,000,000, 13 =
    // 4,000,000. The calculation then adds 附表三 line 2 (视同销售收入
    // 200,000, an increase): 14 = 200,000, 23 = 25 = 4,200,000, 27 = 30 =
    // 4,200,000 × 25% = 1,050,000.
    void incomeAndCostSchedulesFeedTheMainTable()
    {
        open(1009, 10092);
        form->SaveSwzb(41040, QStringLiteral("zzje"), QStringLiteral("9000000"));
        form->SaveSwzb(41050, QStringLiteral("zzje"), QStringLiteral("1000000"));
        form->SaveSwzb(41150, QStringLiteral("zzje"), QStringLiteral("200000"));
        QCOMPARE(value(4101, QStringLiteral("zzje")), 10200000.0);
        QCOMPARE(value(2001, QStringLiteral("zzje")), 10000000.0);
        QCOMPARE(value(2013, QStringLiteral("zzje")), 10000000.0);
        freeForm(form);
        open(1009, 10093);
        form->SaveSwzb(42030, QStringLiteral("zzje"), QStringLiteral("6000000"));
        QCOMPARE(value(2002, QStringLiteral("zzje")), 6000000.0);
        QCOMPARE(value(2013, QStringLiteral("zzje")), 4000000.0);
        // The save brought every figure up to date.
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
        // Indicator 566's increase column carries the deemed sales, 200,000.
        QCOMPARE(value(566, QStringLiteral("tzje")), 200000.0);
        QCOMPARE(value(2014, QStringLiteral("zzje")), 200000.0);
        QCOMPARE(value(2023, QStringLiteral("zzje")), 4200000.0);
        QCOMPARE(value(2025, QStringLiteral("zzje")), 4200000.0);
        QCOMPARE(value(2030, QStringLiteral("zzje")), 1050000.0);
        // The mark is still set after all the values were read.
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
    }

    void aFailingFormulaLeavesTheDatabaseUnchanged_data()
    {
        QTest::addColumn<QString>("cal");
        QTest::addColumn<QString>("messagePart");
        // Every failure case expects a message that starts with the same prefix, whatever caused
        // the failure.
        QTest::newRow("division by zero") << "[9101,zzje]/[9102,zzje]" << "保存失败：";
        QTest::newRow("malformed pair") << "[9101,zzje+1" << "保存失败：";
        QTest::newRow("failing select") << "[0,select X from NO_SUCH_TABLE]" << "保存失败：";
        QTest::newRow("unknown indicator") << "[987654,zzje]" << "保存失败：";
    }
    void aFailingFormulaLeavesTheDatabaseUnchanged()
    {
        QFETCH(QString, cal);
        QFETCH(QString, messagePart);
        formulaGroup();
        // The first formula succeeds and writes before the failing one runs.
        formula(9001, 30, 9102, QStringLiteral("je1"), cal);
        setValue(9101, QStringLiteral("zzje"), 7.0);
        open(900, 9001);
        const QString before = snapshot();
        login->sb->boxes.expect(messagePart);
        form->SaveSwzb(90011, QStringLiteral("zzje"), QStringLiteral("100"));
        // An unchanged snapshot shows that the values the earlier formulas wrote, and the amount
        // that was typed, were all rolled back.
        QCOMPARE(snapshot(), before);
        // The mark keeps its value, so the rollback also covers the recalculation mark.
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
        // The grid shows what is stored, not the rejected amount.
        const int row = form->CdsSwzb->rowOfId(90011);
        QCOMPARE(form->CdsSwzb->rows().at(row).amounts[0], 7.0);
        // The failed save leaves no transaction open for the next one.
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    void aRefusedRecalculationMarkRollsBack()
    {
        formulaGroup();
        open(900, 9001);
        const QString before = snapshot();
        // The mark cannot be written: the settlement calculation answers its error text.
        exec(QStringLiteral("drop table ZOVO_DM_CSParam"));
        login->sb->boxes.expect(QStringLiteral("保存失败："));
        form->SaveSwzb(90011, QStringLiteral("zzje"), QStringLiteral("100"));
        QCOMPARE(snapshot(), before);
        QVERIFY(login->sb->boxes.texts().constLast().startsWith(QStringLiteral("保存失败：")));
        // The box carries the error text after the prefix, not only the prefix.
        QVERIFY(login->sb->boxes.texts().constLast().size() > QStringLiteral("保存失败：").size());
    }

    void aTextThatIsNoNumberIsRefused()
    {
        formulaGroup();
        open(900, 9002);
        const QString before = snapshot();
        // Named as every entry names a text that is no figure, before anything is written.
        login->sb->boxes.expect(QStringLiteral("“项目90021（账载金额）”填写的“12,5x”不是有效的数字"));
        form->SaveSwzb(90021, QStringLiteral("zzje"), QStringLiteral("12,5x"));
        QCOMPARE(snapshot(), before);
    }

    // The year database replaced under the login (generated again while the
    // workbench is open): each figure typed is refused with one box that
    // says so, not two.
    void aReplacedDatabaseIsToldOncePerSave()
    {
        if (DMSds->Conn->onServer())
            QSKIP("a database file replaced under the login is the embedded engine's");
        formulaGroup();
        open(900, 9002);
        const QString file = DMSds->Conn->databaseFilePath();
        // Copy, remove and rename give a new file with the same content at the same path, which
        // the open login must notice as a replacement.
        QVERIFY(QFile::copy(file, file + QStringLiteral(".new")));
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(file + QStringLiteral(".new"), file));
        // Two saves in a row each expect their own box; the first refusal must not silence the
        // second.
        for (const QString &typed : {QStringLiteral("12"), QStringLiteral("34")}) {
            login->sb->boxes.expect(QStringLiteral("已被替换"));
            const QModelIndex cell = form->CdsSwzb->index(form->CdsSwzb->rowOfId(90021), settle::ColZzje);
            form->DGSwzb->setCurrentIndex(cell);
            form->DGSwzb->edit(cell);
            auto *editor = qobject_cast<QLineEdit *>(form->DGSwzb->amountDelegate()->openEditor());
            QVERIFY(editor);
            editor->setText(typed);
            QTest::keyClick(editor, Qt::Key_Return);
        }
        const QStringList texts = login->sb->boxes.texts();
        // Exactly two boxes appear, one per save, each with both the failure prefix and the
        // request to log in again.
        QCOMPARE(texts.size(), 2);
        for (const QString &t : texts)
            QVERIFY2(t.startsWith(QStringLiteral("保存失败：")) && t.contains(QStringLiteral("请重新登录")), qPrintable(t));
    }

    void anItemNotOnThePageCannotBeLocated()
    {
        formulaGroup();
        open(900, 9002);
        const QString before = snapshot();
        login->sb->boxes.expect(QStringLiteral("无法定位"));
        // 424242 is not on page 9002. The save is refused, and neither the values nor the mark
        // change.
        form->SaveSwzb(424242, QStringLiteral("zzje"), QStringLiteral("1"));
        QCOMPARE(snapshot(), before);
        // The comparison with a one-element list proves that only this box appeared.
        QCOMPARE(login->sb->boxes.texts(), QStringList{QStringLiteral("无法定位")});
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
    }

    void financialLiabilitiesAreEnteredNegative_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        // 1 answers yes and 2 answers no. A positive amount in JE2 asks the question; a negative
        // one, or JE5, does not.
        QTest::addColumn<int>("answer");   // 0: no question expected
        QTest::addColumn<double>("stored");
        QTest::newRow("yes makes it negative") << "JE2" << "250" << 1 << -250.0;
        QTest::newRow("no makes it zero") << "JE2" << "250" << 2 << 0.0;
        QTest::newRow("negative passes") << "JE1" << "-30" << 0 << -30.0;
        QTest::newRow("je5 is left alone") << "JE5" << "40" << 0 << 40.0;
    }
    void financialLiabilitiesAreEnteredNegative()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(double, stored);
        group(901, QStringLiteral("金融负债"));
        category({.id = 105, .group = 901, .col = QStringLiteral("DisMc,je1,je2,je3,je4,je5"),
                  .colTitle = QStringLiteral("项目,1,2,3,4,5"), .colWidth = QStringLiteral("200,80,80,80,80,80")});
        indicator(31);
        item({.id = 1051, .flid = 105, .swzbid = 31});
        // The schedule computes je5 of these lines; here it is a plain cell.
        exec(QStringLiteral("delete from ZOVO_DM_CALSTEP where swzbid = 31"));
        open(901, 105);
        if (answer)
            login->sb->boxes.expect(QStringLiteral("金融负债类项目必须以负数填写，是否修改为负数？"), answer);
        const int row = form->CdsSwzb->rowOfId(1051);
        const QModelIndex cell = form->CdsSwzb->index(row, settle::columnOfField(column));
        QVERIFY(form->CdsSwzb->setData(cell, typed));
        QCOMPARE(value(31, column.toLower()), stored);
        // Subtracting ColZzje turns the grid column into the amounts index, since amounts starts
        // at zzje.
        QCOMPARE(form->CdsSwzb->rows().at(row).amounts[settle::columnOfField(column) - settle::ColZzje], stored);
        if (answer)
            QCOMPARE(login->sb->boxes.shown().constFirst().request.defaultButton, 2);
    }

    void everyColumnTheSignCheckChangesIsSaved()
    {
        group(901, QStringLiteral("金融负债"));
        category({.id = 105, .group = 901, .col = QStringLiteral("DisMc,je1,je2,je3,je4,je5")});
        indicator(30);
        item({.id = 1051, .flid = 105, .swzbid = 30});
        // An earlier positive je1 on the same row is also a liability amount with the wrong sign.
        setValue(30, QStringLiteral("je1"), 10.0);   // a positive amount from an earlier import
        open(901, 105);
        login->sb->boxes.expect(QStringLiteral("金融负债类项目必须以负数填写"), 1);
        // The expectations are answered in order. The results show the first box asked about je1
        // (yes, so it becomes −10) and the second about je2 (no, so it becomes 0).
        login->sb->boxes.expect(QStringLiteral("金融负债类项目必须以负数填写"), 2);
        QVERIFY(form->CdsSwzb->setData(form->CdsSwzb->index(0, settle::ColJe2), QStringLiteral("250")));
        QCOMPARE(value(30, QStringLiteral("je1")), -10.0);
        QCOMPARE(value(30, QStringLiteral("je2")), 0.0);
        QCOMPARE(form->CdsSwzb->rows().at(0).amounts[4], -10.0);
        // The grid shows both changed columns, not only the one that was edited.
        QCOMPARE(form->CdsSwzb->rows().at(0).amounts[5], 0.0);
    }

    // The liability lines of schedule 7 (indicators 30 to 32) are entered as
    // negative amounts on every page that shows them, not only on the schedule's own.
    void theSignCheckFollowsTheLiabilityIndicators_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("indicatorId");
        QTest::addColumn<bool>("asked");
        QTest::newRow("schedule page, line 7") << 105 << 31 << true;
        QTest::newRow("another page, line 6") << 106 << 30 << true;
        QTest::newRow("another page, line 7") << 106 << 31 << true;
        QTest::newRow("another page, line 8") << 106 << 32 << true;
        // 4702 is not one of the liability indicators 30 to 32, so 250 is stored as typed on
        // either page.
        QTest::newRow("another page, an asset line") << 106 << 4702 << false;
        QTest::newRow("schedule page, an asset line") << 105 << 4702 << false;
    }
    void theSignCheckFollowsTheLiabilityIndicators()
    {
        QFETCH(int, page);
        QFETCH(int, indicatorId);
        QFETCH(bool, asked);
        group(902, QStringLiteral("负债"));
        category({.id = page, .group = 902, .col = QStringLiteral("DisMc,je2")});
        indicator(indicatorId);
        // The item id is derived from the page (1051 or 1061), so each row gets its own item.
        item({.id = page * 10 + 1, .flid = page, .swzbid = indicatorId});
        open(902, page);
        if (asked)
            login->sb->boxes.expect(QStringLiteral("金融负债类项目必须以负数填写，是否修改为负数？"), 1);
        QVERIFY(form->CdsSwzb->setData(form->CdsSwzb->index(0, settle::ColJe2), QStringLiteral("250")));
        QCOMPARE(value(indicatorId, QStringLiteral("je2")), asked ? -250.0 : 250.0);
    }

    // The balances page of the new accounting standard shows the same
    // liability lines: a positive amount there would reverse their adjustment.
    void liabilitiesOnTheBalancesPageAreEnteredNegative()
    {
        // The global setting and the firm's SYKJZD_DM are both set to 2, so the balances page of
        // that standard is the one that opens.
        GVs_Sykjzk = 2;
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set SYKJZD_DM = 2 where NSRID = 1"));
        open(1004, 100422);
        QCOMPARE(form->currentCategory(), QStringLiteral("100422"));
        login->sb->boxes.expect(QStringLiteral("金融负债类项目必须以负数填写，是否修改为负数？"), 1);
        const int row = form->CdsSwzb->rowOfId(311);
        // Item 311 must be on this page; otherwise setData below would go to row -1.
        QVERIFY(row >= 0);
        QVERIFY(form->CdsSwzb->setData(form->CdsSwzb->index(row, settle::ColJe2), QStringLiteral("250")));
        // Only je2 was typed, yet je5 is checked too: the save also brings the computed column up
        // to date.
        QCOMPARE(value(31, QStringLiteral("je2")), -250.0);
        // (closing − opening tax base) − (closing − opening book amount)
        QCOMPARE(value(31, QStringLiteral("je5")), 250.0);
    }

    // An amount cell holds at most 14 integer digits: a longer amount is
    // refused with a message and nothing of it is saved.
    void amountsBeyondFourteenIntegerDigitsAreRefused_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("refused");
        QTest::newRow("15 digits") << "123456789012345" << true;
        // The cents do not count towards the limit; only the 15 integer digits make it refused.
        QTest::newRow("15 digits, negative, with cents") << "-123456789012345.5" << true;
        QTest::newRow("19 digits") << "1234567890123456789" << true;
        // Fourteen integer digits with a half cent is still accepted.
        QTest::newRow("14 digits") << "12345678901234.5" << false;
        QTest::newRow("14 digits, negative") << "-99999999999999" << false;
    }
    void amountsBeyondFourteenIntegerDigitsAreRefused()
    {
        QFETCH(QString, keys);
        QFETCH(bool, refused);
        formulaGroup();
        setValue(9101, QStringLiteral("zzje"), 7.0);
        open(900, 9002);
        // The keys go to the focused cell of the active form, which is row 0, item 90021.
        QVERIFY(activate(form));
        const QString before = snapshot();
        if (refused)
            login->sb->boxes.expect(QStringLiteral("超出允许的范围（整数部分不能超过14位）"));
        typeKeys(keys);
        pressKey(Qt::Key_Return);
        if (refused) {
            // The cell is open again on the text; Esc lets it go.
            pressKey(Qt::Key_Escape);
            QCOMPARE(snapshot(), before);
            QCOMPARE(form->CdsSwzb->rows().at(0).amounts[0], 7.0);
            // The mark is still set (1), because a refused amount never reaches the save.
            QCOMPARE(ZovoCheckIsCalSbb(1, 2009), 1);
        } else {
            // Both accepted amounts are already whole cents, so they are stored exactly as the
            // text reads.
            QCOMPARE(value(9101, QStringLiteral("zzje")), keys.toDouble());
        }
    }

    // A page that shows computed lines never contradicts what was just saved:
    // the save brings every figure of the firm up to date.
    void computedLinesFollowTheSavedAmount_data()
    {
        QTest::addColumn<int>("groupId");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("itemId");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("shownPage");      // the page looked at afterwards
        QTest::addColumn<int>("shownItem");
        QTest::addColumn<int>("shownColumn");
        QTest::addColumn<double>("shown");
        // Entertainment of 60,000 with no revenue: nothing is deductible.
        QTest::newRow("schedule 3's total on the same page")
            << 1006 << 33 << 30260 << "60000" << 33 << 30550 << int(settle::ColTzje) << 60000.0;
        // The expected 2,250,000 is 9,000,000 × 25%, with no cost or adjustment entered.
        QTest::newRow("the main table after schedule 1")
            << 1009 << 10092 << 41040 << "9000000" << 10091 << 20300 << int(settle::ColZzje) << 2250000.0;
    }
    void computedLinesFollowTheSavedAmount()
    {
        QFETCH(int, groupId);
        QFETCH(int, page);
        QFETCH(int, itemId);
        QFETCH(QString, typed);
        QFETCH(int, shownPage);
        QFETCH(int, shownItem);
        QFETCH(int, shownColumn);
        QFETCH(double, shown);
        open(groupId, page);
        const int row = form->CdsSwzb->rowOfId(itemId);
        QVERIFY(row >= 0);
        QVERIFY(form->CdsSwzb->setData(form->CdsSwzb->index(row, settle::ColZzje), typed));
        // Checked before switching pages, so the save itself, not the page build, set the mark.
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
        if (shownPage != page)
            form->AUTORUN2(QString::number(shownPage));
        QCOMPARE(form->currentCategory(), QString::number(shownPage));
        const int shownRow = form->CdsSwzb->rowOfId(shownItem);
        QVERIFY(shownRow >= 0);
        // The column from the data is turned into the amounts index in the same way as the zzje
        // offset above.
        QCOMPARE(form->CdsSwzb->rows().at(shownRow).amounts[shownColumn - settle::ColZzje], shown);
    }

    // Amounts saved elsewhere (another form, another page's module) leave the
    // figures out of date; a page built afterwards shows them current.
    void aPageBuiltAfterASaveElsewhereShowsCurrentFigures()
    {
        setValue(4104, QStringLiteral("zzje"), 9000000.0);
        // A full calculation first brings everything up to date for 9,000,000.
        QCOMPARE(ZovoCalAll(1, 2009), QStringLiteral("ok"));
        setValue(4104, QStringLiteral("zzje"), 1000000.0);
        // Setting the mark to 0 by hand stands for a save made outside this form; the call answers
        // "0".
        QCOMPARE(ZovoSetCalParamNstz(1, 2009, 0), QStringLiteral("0"));
        open(1009, 10091);
        QCOMPARE(ZovoCheckIsCalNstz(1, 2009), 1);
        const int row = form->CdsSwzb->rowOfId(20300);
        QVERIFY(row >= 0);
        // 250,000 = 1,000,000 × 25%. The page shows the new amount, not the 2,250,000 from the
        // earlier calculation.
        QCOMPARE(form->CdsSwzb->rows().at(row).amounts[0], 250000.0);
    }
};

QTEST_MAIN(TestItemSave)
#include "tst_itemsave.moc"
