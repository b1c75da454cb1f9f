// The item grid: columns from the category, read-only rows and locked cells,
// the drawing rules, the Enter order across the page and on to the next
// category, the adjustment-item tabs, the image column, and keys typed into
// the cells.

#include "unzovomain.h"
#include "wbopen.h"

#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolTip>
#include <QtTest>

using namespace core;
using namespace settle;
using namespace wbtest;

class TestItemGrid : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Login> login;
    TFrmZovoMain *form = nullptr;

    TFrmZovoMain *open(int groupId, int flid = 0) { return form = openWorkbench(groupId, flid); }
    QStringList shownColumns() const
    {
        QStringList out;
        for (int c = 0; c < SwzbColumnCount; ++c)
            if (!form->DGSwzb->isColumnHidden(c))
                out << columnField(c);
        return out;
    }
    QModelIndex cell(int itemId, const QString &field) const
    {
        return form->CdsSwzb->index(form->CdsSwzb->rowOfId(itemId), columnOfField(field));
    }
    QPair<int, QString> currentCell() const
    {
        const QModelIndex i = form->DGSwzb->currentIndex();
        return {form->CdsSwzb->rows().value(i.row()).id, columnField(i.column()).toUpper()};
    }

    // Group 910: category 9101 (items 1..4 over indicators 9201..9204; item 2
    // read-only, item 3 with ssje locked) and category 9102 with one item.
    void pageGroup()
    {
        group(910, QStringLiteral("表格"));
        category({.id = 9101, .group = 910, .xh = 1, .col = QStringLiteral("DisMc,zzje,ssje,tzje"),
                  .colTitle = QStringLiteral("项目,账载金额,税收金额,调增金额"), .colWidth = QStringLiteral("250,110,120,130")});
        category({.id = 9102, .group = 910, .xh = 2});
        for (int i = 1; i <= 5; ++i)
            indicator(9200 + i);
        item({.id = 91011, .flid = 9101, .swzbid = 9201, .xh = 1, .isBold = 1});
        item({.id = 91012, .flid = 9101, .swzbid = 9202, .xh = 2, .isReadOnly = 1});
        item({.id = 91013, .flid = 9101, .swzbid = 9203, .xh = 3, .isCtcx = 1});
        item({.id = 91014, .flid = 9101, .swzbid = 9204, .xh = 4});
        locked(91013, QStringLiteral("SSJE"));
        item({.id = 91021, .flid = 9102, .swzbid = 9205, .xh = 1});
    }

    // Group 960: category 9601 with 40 items (9601n over indicator 9700 + n),
    // more than the grid shows without scrolling.
    void longPage()
    {
        group(960, QStringLiteral("长表"));
        category({.id = 9601, .group = 960, .xh = 1});
        for (int n = 1; n <= 40; ++n) {
            indicator(9700 + n);
            item({.id = 96000 + n, .flid = 9601, .swzbid = 9700 + n, .xh = n});
        }
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { login = std::make_unique<Login>(); }
    void cleanup()
    {
        const QString problems = closeWorkbench(form, login);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void columnsFollowTheCategory()
    {
        pageGroup();
        open(910, 9101);
        QCOMPARE(shownColumns(), (QStringList{"DisMc", "zzje", "ssje", "tzje"}));
        QCOMPARE(form->CdsSwzb->headerData(ColSsje, Qt::Horizontal).toString(), QStringLiteral("\n税收金额"));
        QCOMPARE(form->DGSwzb->horizontalHeader()->sectionSize(ColTzje), 130);
        QCOMPARE(form->CdsSwzb->rowCount(), 4);
        QCOMPARE(form->CdsSwzb->rows().at(0).id, 91011);
    }

    void theFirstFourAmountColumnsAreTagged()
    {
        pageGroup();
        exec(QStringLiteral("update ZOVO_DM_SWZBFL set Col = 'DisMc,je2,zzje,ssje,tzje,tjje', "
                            "ColTitle = '项目,a,b,c,d,e' where id = 9102"));
        open(910, 9102);
        QCOMPARE(shownColumns(), (QStringList{"DisMc", "zzje", "ssje", "tzje", "tjje", "je2"}));
        const QList<QPair<int, int>> expected{{ColDisMc, 0}, {ColJe2, 1}, {ColZzje, 2}, {ColSsje, 3},
                                              {ColTzje, 4}, {ColTjje, 0}, {ColJe1, 0}};
        for (const auto &e : expected)
            QCOMPARE(form->columnTag(e.first), e.second);
        QVERIFY(form->trace().contains(QStringLiteral("je2")));
    }

    void anEmptyColumnListShowsNoColumns()
    {
        pageGroup();
        exec(QStringLiteral("update ZOVO_DM_SWZBFL set Col = '' where id = 9102"));
        open(910, 9102);
        QVERIFY(shownColumns().isEmpty());
        QVERIFY(form->enterOrder().isEmpty());
    }

    void cellsAreEditableUnlessReadOnlyOrLocked_data()
    {
        QTest::addColumn<int>("itemId");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("editable");
        QTest::newRow("name") << 91011 << "DisMc" << false;
        QTest::newRow("plain amount") << 91011 << "ssje" << true;
        QTest::newRow("read-only row") << 91012 << "zzje" << false;
        QTest::newRow("locked cell") << 91013 << "ssje" << false;
        QTest::newRow("same row, other column") << 91013 << "tzje" << true;
        QTest::newRow("image column") << 91014 << "Img" << false;
    }
    void cellsAreEditableUnlessReadOnlyOrLocked()
    {
        QFETCH(int, itemId);
        QFETCH(QString, field);
        QFETCH(bool, editable);
        pageGroup();
        open(910, 9101);
        const QModelIndex i = cell(itemId, field);
        QCOMPARE(bool(form->CdsSwzb->flags(i) & Qt::ItemIsEditable), editable);
        // Shaded exactly where nothing can be typed (name column always).
        if (field != QLatin1String("Img")) {
            const QColor bg = form->CdsSwzb->data(i, Qt::BackgroundRole).value<QBrush>().color();
            QCOMPARE(bg, editable ? QColor(Qt::white) : QColor(244, 249, 249));
        }
    }

    void rowsAreDrawnByTheirFlags()
    {
        pageGroup();
        open(910, 9101);
        QVERIFY(form->CdsSwzb->data(cell(91011, "zzje"), Qt::FontRole).value<QFont>().bold());
        QVERIFY(!form->CdsSwzb->data(cell(91014, "zzje"), Qt::FontRole).isValid());
        QCOMPARE(form->CdsSwzb->data(cell(91013, "DisMc"), Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(34, 105, 157));
        QVERIFY(!form->CdsSwzb->data(cell(91011, "DisMc"), Qt::ForegroundRole).isValid());
    }

    void amountsAreShownWithSeparatorsAndZeroAsEmpty_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("rounds to zero") << 0.004 << "";
        QTest::newRow("grouped") << 1234567.5 << "1,234,567.50";
        QTest::newRow("negative") << -1234.5 << "-1,234.50";
        QTest::newRow("cents") << 0.05 << "0.05";
    }
    void amountsAreShownWithSeparatorsAndZeroAsEmpty()
    {
        QFETCH(double, stored);
        QFETCH(QString, shown);
        pageGroup();
        setValue(9201, QStringLiteral("zzje"), stored);
        open(910, 9101);
        QCOMPARE(form->CdsSwzb->data(cell(91011, "zzje")).toString(), shown);
    }

    void bookAmountOf566IsHiddenOnlyOnCategory33()
    {
        group(920, QStringLiteral("566"));
        category({.id = 33, .group = 920, .xh = 1});
        category({.id = 34, .group = 920, .xh = 2});
        indicator(566);
        item({.id = 331, .flid = 33, .swzbid = 566});
        item({.id = 341, .flid = 34, .swzbid = 566});
        setValue(566, QStringLiteral("zzje"), 800.0);
        setValue(566, QStringLiteral("ssje"), 300.0);
        open(920, 33);
        QCOMPARE(form->CdsSwzb->data(cell(331, "zzje")).toString(), QString());
        QCOMPARE(form->CdsSwzb->data(cell(331, "ssje")).toString(), QStringLiteral("300.00"));
        form->AUTORUN2(QStringLiteral("34"));
        QCOMPARE(form->currentCategory(), QStringLiteral("34"));
        QCOMPARE(form->CdsSwzb->data(cell(341, "zzje")).toString(), QStringLiteral("800.00"));
        QCOMPARE(value(566, QStringLiteral("zzje")), 800.0);
    }

    void itemsOfTheOtherStandardAreNotListed()
    {
        pageGroup();
        exec(QStringLiteral("update ZOVO_DM_SWZB set SyKjzd = 2 where id = 9204"));
        open(910, 9101);
        QCOMPARE(form->CdsSwzb->rowOfId(91014), -1);
        QCOMPARE(form->CdsSwzb->rowCount(), 3);
    }

    void enterOrderWalksTheEditableCells()
    {
        pageGroup();
        open(910, 9101);
        const QVector<QPair<int, QString>> expected{{91011, "ZZJE"}, {91011, "SSJE"}, {91011, "TZJE"},
                                                    {91013, "ZZJE"}, {91013, "TZJE"},
                                                    {91014, "ZZJE"}, {91014, "SSJE"}, {91014, "TZJE"}};
        QCOMPARE(form->enterOrder(), expected);
        // The first editable cell has the focus once the page is built.
        QCOMPARE(currentCell(), expected.first());
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(form->DGSwzb, Qt::Key_Return);
            QCOMPARE(currentCell(), expected.at(i));
        }
    }

    void enterOnTheLastCellMovesToTheNextCategory()
    {
        pageGroup();
        open(910, 9101);
        form->DGSwzb->setCurrentIndex(cell(91014, "tzje"));
        QTest::keyClick(form->DGSwzb, Qt::Key_Return);
        QCOMPARE(form->currentCategory(), QStringLiteral("9102"));
        QCOMPARE(form->DG->currentRow(), 1);
        QCOMPARE(currentCell(), (QPair<int, QString>{91021, "ZZJE"}));
        // On the last category the page stays and Enter returns to its first cell.
        form->DGSwzb->setCurrentIndex(cell(91021, "ssje"));
        QTest::keyClick(form->DGSwzb, Qt::Key_Return);
        QCOMPARE(form->currentCategory(), QStringLiteral("9102"));
        QCOMPARE(currentCell(), (QPair<int, QString>{91021, "ZZJE"}));
    }

    void enterWhileEditingSavesAndMovesOn()
    {
        pageGroup();
        open(910, 9101);
        const QModelIndex first = cell(91011, "zzje");
        form->DGSwzb->setCurrentIndex(first);
        form->DGSwzb->edit(first);
        QWidget *editor = form->DGSwzb->amountDelegate()->openEditor();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("88.5"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(value(9201, QStringLiteral("zzje")), 88.5);
        QCOMPARE(currentCell(), (QPair<int, QString>{91011, "SSJE"}));
    }

    // A click on a cell, then keys typed at once (quicker than a double click):
    // every key reaches the cell, whether the cell was current already or not.
    void fastTypingAfterAClickReachesTheCell_data()
    {
        QTest::addColumn<int>("line");          // item 96000 + line of the long page; 0: where Enter moved to
        QTest::addColumn<bool>("makeCurrent");  // the cell is current before the click
        QTest::addColumn<QString>("keys");
        QTest::newRow("the current cell") << 1 << true << "50333";
        QTest::newRow("another cell") << 3 << false << "60000";
        QTest::newRow("the current cell, scrolled down") << 38 << true << "50333";
        QTest::newRow("another cell, scrolled down") << 36 << false << "12.5";
        QTest::newRow("the cell Enter moved to") << 0 << true << "-7001";
    }
    void fastTypingAfterAClickReachesTheCell()
    {
        QFETCH(int, line);
        QFETCH(bool, makeCurrent);
        QFETCH(QString, keys);
        longPage();
        open(960, 9601);
        QVERIFY(activate(form));
        QModelIndex target;
        if (line == 0) {
            typeKeys(QStringLiteral("100"));
            pressKey(Qt::Key_Return);
            QCOMPARE(value(9701, QStringLiteral("zzje")), 100.0);
            target = form->DGSwzb->currentIndex();
            QCOMPARE(target, cell(96001, "ssje"));
        } else {
            target = cell(96000 + line, "zzje");
        }
        form->DGSwzb->scrollTo(target);
        if (makeCurrent)
            form->DGSwzb->setCurrentIndex(target);
        QVERIFY(form->DGSwzb->viewport()->rect().contains(form->DGSwzb->visualRect(target)));
        clickCell(form, target);
        typeKeys(keys);
        pressKey(Qt::Key_Return);
        const int indicatorId = line == 0 ? 9701 : 9700 + line;
        const QString column = line == 0 ? QStringLiteral("ssje") : QStringLiteral("zzje");
        QCOMPARE(value(indicatorId, column), keys.toDouble());
        QCOMPARE(form->CdsSwzb->data(target, Qt::EditRole).toDouble(), keys.toDouble());
    }

    void deleteAndBackspaceClearTheCell_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Delete") << int(Qt::Key_Delete);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    }
    void deleteAndBackspaceClearTheCell()
    {
        QFETCH(int, key);
        pageGroup();
        setValue(9201, QStringLiteral("zzje"), 123.0);
        setValue(9204, QStringLiteral("ssje"), 456.0);
        open(910, 9101);
        QVERIFY(activate(form));
        QCOMPARE(currentCell(), (QPair<int, QString>{91011, "ZZJE"}));
        pressKey(Qt::Key(key));
        QCOMPARE(value(9201, QStringLiteral("zzje")), 0.0);
        QCOMPARE(form->CdsSwzb->data(cell(91011, "zzje")).toString(), QString());
        // A cell that nothing can be typed into keeps its amount, and says why.
        setValue(9202, QStringLiteral("zzje"), 789.0);
        form->DGSwzb->setCurrentIndex(cell(91012, "zzje"));
        login->sb->boxes.expect(QStringLiteral("“项目91012（账载金额）”是计算项，由系统根据其他数据计算或从其他表取得，不能在此填写。"));
        pressKey(Qt::Key(key));
        QVERIFY2(login->sb->boxes.problems().isEmpty(), qPrintable(login->sb->boxes.problems()));
        QCOMPARE(value(9202, QStringLiteral("zzje")), 789.0);
        // Any other cell, chosen by a click.
        clickCell(form, cell(91014, "ssje"));
        pressKey(Qt::Key(key));
        QCOMPARE(value(9204, QStringLiteral("ssje")), 0.0);
    }

    void aCharacterThatIsNoNumberIsRefusedVisibly_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a letter") << "12a3" << 123.0 << true;
        QTest::newRow("a thousands separator") << "1,000" << 1000.0 << false;
        QTest::newRow("a second decimal point") << "1.2.5" << 1.25 << true;
        QTest::newRow("a minus sign inside") << "-5-" << -5.0 << true;
        QTest::newRow("a blank") << "7 5" << 75.0 << true;
        QTest::newRow("a plain negative amount") << "-12.5" << -12.5 << false;
    }
    void aCharacterThatIsNoNumberIsRefusedVisibly()
    {
        QFETCH(QString, keys);
        QFETCH(double, stored);
        QFETCH(bool, refused);
        QTRY_VERIFY(!QToolTip::isVisible());   // nothing left from an earlier case
        pageGroup();
        open(910, 9101);
        QVERIFY(activate(form));
        typeKeys(keys);
        QCOMPARE(QToolTip::isVisible(), refused);
        if (refused)
            QCOMPARE(QToolTip::text(), QStringLiteral("金额只能填写数字、小数点、千位分隔符和开头的正负号"));
        pressKey(Qt::Key_Return);
        QCOMPARE(value(9201, QStringLiteral("zzje")), stored);
        QToolTip::hideText();
    }

    // Amounts typed as people type them, with real keys: groups of three
    // digits, full-width digits from a Chinese input method (committed as an
    // input method does), a sign. A text that is no amount is named (the
    // item and the column) with the reader's own message, nothing is saved,
    // and the text comes back in the cell to be put right.
    void amountsAreReadAsEveryEntryReadsThem_data()
    {
        QTest::addColumn<QString>("keys");       // typed key by key
        QTest::addColumn<QString>("committed");  // then committed by the input method
        QTest::addColumn<double>("stored");      // when not refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("grouped") << "1,234.5" << "" << 1234.5 << "";
        QTest::newRow("plus sign") << "+5" << "" << 5.0 << "";
        QTest::newRow("full-width digits") << "" << QStringLiteral("１２３４.５") << 1234.5 << "";
        QTest::newRow("full-width grouped, negative") << "" << QStringLiteral("－１，２３４") << -1234.0 << "";
        QTest::newRow("wrong grouping")
            << "12,34" << "" << -1.0
            << QStringLiteral("“项目91011（账载金额）”填写的“12,34”不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！");
        QTest::newRow("lone minus") << "-" << "" << -1.0 << QStringLiteral("“项目91011（账载金额）”填写的“-”不是数字，请重新输入！");
        QTest::newRow("full-width point alone") << "" << QStringLiteral("．") << -1.0
                                               << QStringLiteral("“项目91011（账载金额）”填写的“．”不是数字，请重新输入！");
    }
    void amountsAreReadAsEveryEntryReadsThem()
    {
        QFETCH(QString, keys);
        QFETCH(QString, committed);
        QFETCH(double, stored);
        QFETCH(QString, refusal);
        pageGroup();
        setValue(9201, QStringLiteral("zzje"), 7.0);
        open(910, 9101);
        QVERIFY(activate(form));
        QCOMPARE(currentCell(), (QPair<int, QString>{91011, "ZZJE"}));
        typeIntoCell(keys, committed);
        auto *editor = qobject_cast<QLineEdit *>(form->DGSwzb->amountDelegate()->openEditor());
        QVERIFY(editor);
        QCOMPARE(editor->text(), keys.isEmpty() ? committed : keys);
        if (!refusal.isEmpty())
            login->sb->boxes.expect(refusal);
        pressKey(Qt::Key_Return);
        QVERIFY2(login->sb->boxes.problems().isEmpty(), qPrintable(login->sb->boxes.problems()));
        if (refusal.isEmpty()) {
            QCOMPARE(value(9201, QStringLiteral("zzje")), stored);
            QCOMPARE(form->CdsSwzb->rows().at(0).amounts[0], stored);
            QCOMPARE(currentCell(), (QPair<int, QString>{91011, "SSJE"}));   // Enter moved on
            return;
        }
        // Refused: nothing saved, the grid shows what is stored, and the cell
        // is open again on the text to be corrected.
        QCOMPARE(value(9201, QStringLiteral("zzje")), 7.0);
        QCOMPARE(form->CdsSwzb->rows().at(0).amounts[0], 7.0);
        QCOMPARE(currentCell(), (QPair<int, QString>{91011, "ZZJE"}));
        editor = qobject_cast<QLineEdit *>(form->DGSwzb->amountDelegate()->openEditor());
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), keys.isEmpty() ? committed : keys);
        editor->selectAll();
        typeKeys(QStringLiteral("1,234"));
        pressKey(Qt::Key_Return);
        QCOMPARE(value(9201, QStringLiteral("zzje")), 1234.0);
    }

    // Typing where nothing can be typed — a line the page's formula works
    // out, a locked cell, the item's own text — by a key, Delete or a Chinese
    // input method's text: told, nothing stored, the cell still selected
    // (it jumped back to the page's first cells); Enter then goes on to the
    // next cell below it that takes an amount.
    void typingWhereNothingIsTypedIsTold_data()
    {
        QTest::addColumn<int>("itemId");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("how");    // "key", "delete" or "input method"
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("next");   // the cell Enter goes to: item id and field
        const QString computed = QStringLiteral("“项目91012（账载金额）”是计算项，由本表其他行次计算得出，不能直接填写；请填写计算它所依据的行次。");
        const QString locked = QStringLiteral("“项目91013（税收金额）”是计算项，由系统根据其他数据计算或从其他表取得，不能在此填写。");
        QTest::newRow("a digit on a computed line") << 91012 << "zzje" << "key" << computed << "91013 ZZJE";
        QTest::newRow("Delete on a computed line") << 91012 << "zzje" << "delete" << computed << "91013 ZZJE";
        QTest::newRow("full-width text on a computed line") << 91012 << "zzje" << "input method" << computed << "91013 ZZJE";
        QTest::newRow("a digit on a locked cell") << 91013 << "ssje" << "key" << locked << "91013 TZJE";
        QTest::newRow("full-width text on a locked cell") << 91013 << "ssje" << "input method" << locked << "91013 TZJE";
        QTest::newRow("a digit on the item's text") << 91014 << "DisMc" << "key"
                                                    << QStringLiteral("“项目”栏不能填写，请在金额栏中填写。") << "91014 ZZJE";
    }
    void typingWhereNothingIsTypedIsTold()
    {
        QFETCH(int, itemId);
        QFETCH(QString, field);
        QFETCH(QString, how);
        QFETCH(QString, told);
        QFETCH(QString, next);
        pageGroup();
        // Item 91012's book amount is the sum of items 91011 and 91014.
        formula(9101, 1, 9202, QStringLiteral("zzje"), QStringLiteral("[9201,zzje]+[9204,zzje]"));
        setValue(9202, QStringLiteral("zzje"), 300.0);
        setValue(9203, QStringLiteral("ssje"), 40.0);
        open(910, 9101);
        QVERIFY(activate(form));
        const QModelIndex target = cell(itemId, field);
        form->DGSwzb->setCurrentIndex(target);
        login->sb->boxes.expect(told);
        if (how == QLatin1String("key")) {
            typeKeys(QStringLiteral("5"));
        } else if (how == QLatin1String("delete")) {
            pressKey(Qt::Key_Delete);
        } else {
            QInputMethodEvent typing;
            typing.setCommitString(QStringLiteral("５"));
            QApplication::sendEvent(form->DGSwzb, &typing);
        }
        QVERIFY2(login->sb->boxes.problems().isEmpty(), qPrintable(login->sb->boxes.problems()));
        QCOMPARE(form->DGSwzb->currentIndex(), target);
        QVERIFY(!form->DGSwzb->isEditing());
        QCOMPARE(value(9202, QStringLiteral("zzje")), 300.0);
        QCOMPARE(value(9203, QStringLiteral("ssje")), 40.0);
        pressKey(Qt::Key_Return);
        const QStringList to = next.split(QLatin1Char(' '));
        QCOMPARE(currentCell(), (QPair<int, QString>{to.at(0).toInt(), to.at(1)}));
    }

    // The catalogue's 附表二: a key on line 25 (期间费用, the sum of lines 26
    // to 28) is told and line 25 stays selected; Enter goes on to line 26,
    // not back to line 4.
    void typingOnLine25OfSchedule2()
    {
        open(1009, 10093);
        QVERIFY(activate(form));
        const QModelIndex line25 = cell(42250, "zzje");
        QVERIFY(line25.isValid());
        form->DGSwzb->setCurrentIndex(line25);
        login->sb->boxes.expect(QStringLiteral("“第25行 三、期间费用（26＋27＋28）（金额）”是计算项，"));
        typeKeys(QStringLiteral("1"));
        QVERIFY2(login->sb->boxes.problems().isEmpty(), qPrintable(login->sb->boxes.problems()));
        QCOMPARE(form->DGSwzb->currentIndex(), line25);
        QCOMPARE(value(4225, QStringLiteral("zzje")), 0.0);
        pressKey(Qt::Key_Return);
        QCOMPARE(currentCell(), (QPair<int, QString>{42260, "ZZJE"}));
    }

    // An input method's text into a cell that takes amounts: blanks around it
    // mean nothing (the reader leaves them out) and it is taken; text the
    // cell cannot hold ("５％") is told as a refused key is, not dropped
    // unseen, and nothing is stored. Committed into the open cell or onto
    // the grid, which opens the cell with it.
    void anInputMethodsTextIsTakenOrTold_data()
    {
        QTest::addColumn<QString>("committed");
        QTest::addColumn<bool>("cellOpen");
        QTest::addColumn<double>("stored");   // -1: refused, 7 stays
        QTest::newRow("blanks around, cell open") << " 12 " << true << 12.0;
        QTest::newRow("blanks around, onto the grid") << " 12 " << false << 12.0;
        QTest::newRow("ideographic blank") << QStringLiteral("\u3000１２") << false << 12.0;
        QTest::newRow("a percent sign, cell open") << QStringLiteral("５％") << true << -1.0;
        QTest::newRow("a percent sign, onto the grid") << QStringLiteral("５％") << false << -1.0;
    }
    void anInputMethodsTextIsTakenOrTold()
    {
        QFETCH(QString, committed);
        QFETCH(bool, cellOpen);
        QFETCH(double, stored);
        QTRY_VERIFY(!QToolTip::isVisible());
        pageGroup();
        setValue(9201, QStringLiteral("zzje"), 7.0);
        open(910, 9101);
        QVERIFY(activate(form));
        QCOMPARE(currentCell(), (QPair<int, QString>{91011, "ZZJE"}));
        if (cellOpen)
            pressKey(Qt::Key_F2);
        QInputMethodEvent typing;
        typing.setCommitString(committed);
        QApplication::sendEvent(QApplication::focusWidget(), &typing);
        QCOMPARE(QToolTip::isVisible(), stored < 0);
        if (stored < 0)
            QCOMPARE(QToolTip::text(), QStringLiteral("金额只能填写数字、小数点、千位分隔符和开头的正负号"));
        pressKey(Qt::Key_Return);
        QVERIFY2(login->sb->boxes.problems().isEmpty(), qPrintable(login->sb->boxes.problems()));
        QCOMPARE(value(9201, QStringLiteral("zzje")), stored < 0 ? 7.0 : stored);
        QToolTip::hideText();
    }

    void adjustmentPageFiltersByItsTabs()
    {
        group(930, QStringLiteral("纳税调整"));
        category({.id = 9301, .group = 930, .jmlx = 4, .col = QStringLiteral("DisMc,zzje,ssje,tzje,tjje"), .isTbsm = 1});
        indicator(9401, 0, 1, QStringLiteral("收入类说明"));
        indicator(9402, 0, 2, QStringLiteral("扣除类说明"));
        indicator(9403, 0, 2);
        item({.id = 93011, .flid = 9301, .swzbid = 9401, .xh = 1});
        item({.id = 93012, .flid = 9301, .swzbid = 9402, .xh = 2});
        item({.id = 93013, .flid = 9301, .swzbid = 9403, .xh = 3});
        // The table's key is the next free one, as the program takes it.
        exec(QStringLiteral("insert into ZOVO_DM_TZXMMX(id, tzxmid, tzzsid, ssnd) values "
                            "((select coalesce(max(id), 0) + 1 from ZOVO_DM_TZXMMX), 9402, 9402, 2009), "
                            "((select coalesce(max(id), 0) + 2 from ZOVO_DM_TZXMMX), 9403, 9403, 2008)"));
        open(930, 9301);
        QVERIFY(!form->PRTzzs->isHidden());
        QCOMPARE(form->MTs->toPlainText(), QStringLiteral("收入类说明"));
        QCOMPARE(form->tzxmTab(), 1);
        QVERIFY(!form->DGSwzb->isColumnHidden(ColImg));
        QCOMPARE(form->CdsSwzb->headerData(ColImg, Qt::Horizontal).toString(), QStringLiteral("\n调整底稿"));
        QVERIFY(!form->DGSwzb->isRowHidden(0));
        QVERIFY(form->DGSwzb->isRowHidden(1));
        QCOMPARE(form->enterOrder().size(), 4);
        QCOMPARE(form->enterOrder().first().first, 93011);
        // Only a working-paper line of the year shows the mark.
        QCOMPARE(form->CdsSwzb->rows().at(1).img, 2);
        QCOMPARE(form->CdsSwzb->rows().at(2).img, 0);
        form->TzxmTabClick(2);
        QVERIFY(form->DGSwzb->isRowHidden(0));
        QVERIFY(!form->DGSwzb->isRowHidden(1));
        QVERIFY(!form->DGSwzb->isRowHidden(2));
        QCOMPARE(form->enterOrder().first().first, 93012);
        QCOMPARE(currentCell(), (QPair<int, QString>{93012, "ZZJE"}));
        QCOMPARE(form->MTs->toPlainText(), QStringLiteral("扣除类说明"));
        form->TzxmTabClick(3);
        QVERIFY(form->enterOrder().isEmpty());
        QVERIFY(form->MTs->toPlainText().isEmpty());
    }

    void theFetchMarkOnlyShowsItsMessage()
    {
        group(940, QStringLiteral("取数"));
        category({.id = 9401, .group = 940, .col = QStringLiteral("DisMc,zzje,Img")});
        indicator(9501);
        item({.id = 94011, .flid = 9401, .swzbid = 9501, .isCwqs = 1});
        open(940, 9401);
        QCOMPARE(form->CdsSwzb->headerData(ColImg, Qt::Horizontal).toString(), QStringLiteral("\n财务取数"));
        QVERIFY(!form->DGSwzb->isColumnHidden(ColImg));
        login->sb->boxes.expect(QStringLiteral("调用取数界面"));
        form->DGSwzb->setCurrentIndex(cell(94011, "Img"));
        QTest::keyClick(form->DGSwzb, Qt::Key_Right);   // key-up acts as a click
        QCOMPARE(login->sb->boxes.texts(), QStringList{QStringLiteral("调用取数界面")});
    }

    void instructionsFollowTheFocusedItem()
    {
        group(950, QStringLiteral("说明"));
        category({.id = 9501, .group = 950, .isTbsm = 1, .xssm = 0});
        indicator(9601, 0, 0, QStringLiteral("第一行的说明"));
        indicator(9602, 0, 0, QStringLiteral("第二行的说明"));
        item({.id = 95011, .flid = 9501, .swzbid = 9601, .xh = 1});
        item({.id = 95012, .flid = 9501, .swzbid = 9602, .xh = 2});
        open(950, 9501);
        QCOMPARE(form->MTs->toPlainText(), QStringLiteral("第一行的说明"));
        form->DGSwzb->setCurrentIndex(cell(95012, "zzje"));
        QCOMPARE(form->MTs->toPlainText(), QStringLiteral("第二行的说明"));
    }
};

QTEST_MAIN(TestItemGrid)
#include "tst_itemgrid.moc"
