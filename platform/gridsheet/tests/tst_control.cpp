// The spreadsheet control as the modules use it: opening templates, names,
// band rows, editing rules, cell events, printing, PDF and Excel output.

#include "dialogservice.h"
#include "scriptedmessages.h"
#include "settingsstore.h"
#include "sheetcontrol.h"
#include "testkit.h"
#include "sheetrender.h"
#include "sheetview.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace gridsheet;

namespace {

// Joins the build-supplied GRIDSHEET_FIXTURES directory and the file name by literal
// concatenation, so the macro must be a quoted string; whether the file exists is left to the
// OpenFile call that follows.
QString fixture(const QString &name)
{
    return QStringLiteral(GRIDSHEET_FIXTURES "/") + name;
}

// A form as the return's templates lay one out: title, taxpayer, a heading of
// two rows (行次, 类别, 项目, 金额), `lines` lines with a 类别 cell down the
// first ten, three notes kept with the table; `page` is its page directive.
QString formTemplate(int lines, const QString &page)
{
    // Row count is lines + 9: title in row 1, taxpayer in row 2, a blank row 3, the two heading
    // rows 4 and 5, the lines in rows 6 to lines + 5, and three notes after them. For lines = 8
    // the sheet has 17 rows, lines fill rows 6 to 13 and notes rows 14 to 16. For lines = 20 the
    // last note is in row 28, which is where excelPageSetupReadsBack expects the print area to
    // end.
    QStringList t{QStringLiteral("gridsheet 1"),
                  QStringLiteral("sheet name=\"纳税调整表\" cols=4 rows=%1 hidezero=1 gridlines=0").arg(lines + 9)};
    // The page directive goes straight after the sheet line, and only when one is given; an empty
    // `page` leaves the template's own defaults, which paperFollowsTheForm expects to be A4
    // upright with 15 mm margins.
    if (!page.isEmpty()) t << page;
    // The first three heading cells are merged down over rows 4 and 5, while D4 and D5 stay
    // separate so D5 can hold the column number "1". The 类别 merge B6:B15 always spans ten rows,
    // whatever `lines` is.
    t << QStringLiteral("col A width=40") << QStringLiteral("col B width=40") << QStringLiteral("col C width=330")
      << QStringLiteral("col D width=160") << QStringLiteral("row 1 height=36") << QStringLiteral("merge A1:D1")
      << QStringLiteral("cell A1 text=\"纳税调整项目明细表\" align=34 size=14 bold=1")
      << QStringLiteral("merge A2:C2") << QStringLiteral("cell A2 text=\"纳税人名称：\" align=33")
      << QStringLiteral("cell D2 text=\"金额单位：元（列至角分）\" align=36")
      << QStringLiteral("merge A4:A5") << QStringLiteral("merge B4:B5") << QStringLiteral("merge C4:C5")
      << QStringLiteral("cell A4 text=\"行次\" align=34 bold=1 border=all")
      << QStringLiteral("cell B4 text=\"类别\" align=34 bold=1 border=all")
      << QStringLiteral("cell C4 text=\"项目\" align=34 bold=1 border=all")
      << QStringLiteral("cell D4 text=\"金额\" align=34 bold=1 border=all")
      << QStringLiteral("cell D5 text=\"1\" align=34 border=all")
      << QStringLiteral("merge B6:B15") << QStringLiteral("cell B6 text=\"收入类调整项目\" align=34 border=all");
    for (int i = 1; i <= lines; ++i)
        t << QStringLiteral("cell A%1 text=\"%2\" align=34 border=all").arg(i + 5).arg(i)
          << QStringLiteral("cell C%1 text=\"第%2行调整项目\" align=33 border=all").arg(i + 5).arg(i)
          << QStringLiteral("cell D%1 type=number fmt=\"#,##0.00\" number=%2 align=36 border=all").arg(i + 5).arg(i * 100);
    // Each note row carries keep=1. headingsRepeatAndNotesStayWithTheTable relies on this to keep
    // the notes on the same page as the end of the table.
    for (int n = 1; n <= 3; ++n)
        t << QStringLiteral("row %1 keep=1").arg(lines + 5 + n)
          << QStringLiteral("cell A%1 text=\"注%2：本表附注第%2条。\" align=33").arg(lines + 5 + n).arg(n);
    // Lines are joined with '\n' and end with a trailing newline, one directive per line.
    return t.join(u'\n') + u'\n';
}

// Returns an empty path when the file cannot be created, so the caller's OpenFile fails instead of
// opening some other file. The text is written as UTF-8, the encoding the template format uses.
// WriteOnly truncates, so calling it again with the same name replaces the earlier template.
QString writeTemplate(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(text.toUtf8());
    return path;
}

// Look-alike radicals (U+2E80..U+2FDF) where the form has common characters.
bool hasRadicals(const QString &text)
{
    // The loop checks UTF-16 code units one at a time. That is enough here because the whole range
    // lies in the Basic Multilingual Plane.
    for (const QChar ch : text)
        if (ch.unicode() >= 0x2E80 && ch.unicode() <= 0x2FDF) return true;
    return false;
}

// 72 points per inch over 25.4 mm per inch gives about 2.835 pt per mm. For example, 15 mm is
// about 42.5 pt and A4's 210 mm is about 595.3 pt.
constexpr double kPointsPerMm = 72.0 / 25.4;

// cellRect is in viewport coordinates, so the click goes to the viewport widget. An empty rect
// fails the check, which is why every caller shows and sizes the control before clicking. A
// failing QVERIFY only returns from this helper, so the calling test goes on.
void clickCell(SheetControl &ctl, int col, int row)
{
    const QRect r = ctl.view()->cellRect(col, row);
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(ctl.view()->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

// Each private slot is one test function, run in declaration order. A slot ending in _data
// supplies the table rows for the slot of the same name. Coordinates follow the control's calls:
// column first, then row, both from 1, and sheets counted from 0.
class ControlTest : public QObject {
    Q_OBJECT

private slots:
    void opensTemplateAndFindsNames();
    void failedOpenLeavesAnEmptySheet_data();
    void failedOpenLeavesAnEmptySheet();
    void bandGrowsAndShrinksLikeTheEnginesUseIt();
    void typing_data();
    void typing();
    void refusedTextBeforeARowOperation();
    void protectionAndPassword();
    void hideZeroShowsBlank();
    void datesAndErrors();
    void checkBoxClick();
    void dropDownChoice();
    void buttonAndDoubleClick();
    void sheetTabsFollowVisibility();
    void excelExportReadsBack();
    void excelExportOfAllSheetsAndFailure();
    void pdfShowsTheSheet();
    void exportsFailVisiblyOnAFullDisk_data();
    void exportsFailVisiblyOnAFullDisk();
    void printGoesThroughTheDialogSeam();
    void paperFollowsTheForm_data();
    void paperFollowsTheForm();
    void headingsRepeatAndNotesStayWithTheTable();
    void pageSetupKeepsWhatTheUserSets();
    void excelPageSetupReadsBack();
    void exportsWithTheTemporaryFolderFull();
    void previewDoesNotBlock();
};

// Checks the names, values and layout read from the band fixture. Names are looked up by kind:
// "line" is an area on sheet 0 spanning columns 1 to 5 of row 6, and "fb_a" is a cell on the
// second sheet (sheet index 1).
void ControlTest::opensTemplateAndFindsNames()
{
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    QCOMPARE(ctl.GetTotalSheets(), 2);
    int c = 0, r = 0, s = -1, c2 = 0, r2 = 0;
    QCOMPARE(ctl.GetVarType(QStringLiteral("line")), int(VarArea));
    QCOMPARE(ctl.GetVarType(QStringLiteral("NSRMC")), int(VarCell));
    QCOMPARE(ctl.GetVarType(QStringLiteral("nothing")), int(VarNone));
    QVERIFY(ctl.GetAreaVar(QStringLiteral("line"), c, r, c2, r2, s));
    QCOMPARE(QList<int>({c, r, c2, r2, s}), QList<int>({1, 6, 5, 6, 0}));
    QVERIFY(ctl.GetCellVar(QStringLiteral("fb_a"), c, r, s));
    QCOMPARE(QList<int>({c, r, s}), QList<int>({1, 2, 1}));
    QVERIFY(!ctl.GetCellVar(QStringLiteral("nothing"), c, r, s));
    // C9 holds a formula. Its string is the formatted "3,500.50", its double is the raw 3500.5,
    // and IsFormulaCell reports 1.
    QCOMPARE(ctl.GetCellString(3, 9, 0), QStringLiteral("3,500.50"));
    QCOMPARE(ctl.GetCellDouble(3, 9, 0), 3500.5);
    QCOMPARE(ctl.IsFormulaCell(3, 9, 0), 1);
    QCOMPARE(ctl.GetCellInput(3, 6, 0), int(InputNumeric));
    QCOMPARE(ctl.GetCellDataType(3, 6, 0), int(DataNumber));
    QCOMPARE(ctl.GetCellDataType(2, 6, 0), int(DataText));
    // GetCols returns one more than the five columns the sheet uses, hence the subtraction.
    QCOMPARE(ctl.GetCols(0) - 1, 5);
    QCOMPARE(ctl.IsRowHidden(5, 0), 1);
    int m1, m2, m3, m4;
    // A cell inside the merged title reports the whole merge, A1 to E1, and returns 1. A cell
    // outside any merge returns 0.
    QCOMPARE(ctl.GetMergeRange(3, 1, m1, m2, m3, m4), 1);
    QCOMPARE(QList<int>({m1, m2, m3, m4}), QList<int>({1, 1, 5, 1}));
    QCOMPARE(ctl.GetMergeRange(3, 2, m1, m2, m3, m4), 0);
}

// The expected codes match OpenResult in templatefile.h: -1 for a file that is not there and -3
// for a format error. Two kinds of content give -3: bytes that are no template at all, and a
// template whose quoted text is never closed.
void ControlTest::failedOpenLeavesAnEmptySheet_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << QByteArray() << "" << -1;
    QTest::newRow("workbook of another program") << QByteArray("\x01\x02\x03\x00\x00\x10\x7f", 7) << "report.cll" << -3;
    QTest::newRow("broken template") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\ncell A1 text=\"open\n") << "bad.txt" << -3;
}

// band.txt is opened first, so the test shows that a failed open also throws away the workbook
// that was loaded before. Afterwards there is one sheet, no names, and empty strings even for a
// cell on a sheet that does not exist. ignoreMessage must be set before the call, or the expected
// warning would fail the test.
void ControlTest::failedOpenLeavesAnEmptySheet()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    // In the "missing" row no file is written, so the path names a file that was never created in
    // the fresh temporary folder.
    QString path = dir.filePath(QStringLiteral("absent.txt"));
    if (!fileName.isEmpty()) {
        path = dir.filePath(fileName);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    SheetControl ctl;
    QVERIFY(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()) == 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open workbook")));
    QTEST(ctl.OpenFile(path, QString()), "expected");
    // The error text has to name the file that failed, by its file name.
    QVERIFY(ctl.lastError().contains(QFileInfo(path).fileName()));
    QCOMPARE(ctl.GetTotalSheets(), 1);
    int c, r, s;
    QVERIFY(!ctl.GetCellVar(QStringLiteral("nsrmc"), c, r, s));
    QCOMPARE(ctl.GetCellString(1, 1, 0), QString());
    QCOMPARE(ctl.GetCellString(99, 99, 7), QString());
}

// Grows the band as a filling module does. Each pass finds the end marker "erow" and inserts a
// blank row there, which pushes the marker down by one. It then resets the new row's input type
// column by column and pastes in the prototype area "brow". The new row is unhidden explicitly,
// and its amount is set to 100.
void ControlTest::bandGrowsAndShrinksLikeTheEnginesUseIt()
{
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    ctl.SetCurSheet(0);
    int c, r, s, c2, r2;
    // Append three rows at the end marker, each taking the prototype's cells.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(ctl.GetCellVar(QStringLiteral("erow"), c, r, s));
        const int at = r;
        QCOMPARE(ctl.InsertRow(at, 1, 0), 1);
        for (int col = 1; col <= ctl.GetCols(0) - 1; ++col) ctl.SetCellInput(col, at, 0, 0);
        QVERIFY(ctl.GetCellVar(QStringLiteral("brow"), c, r, s));
        ctl.GetAreaVar(QStringLiteral("brow"), c, r, c2, r2, s);
        ctl.CopyRange(1, r, 5, r2);
        QCOMPARE(ctl.Paste(1, at, 0, 1, 1), 1);
        ctl.SetRowUnhidden(at, at);
        QCOMPARE(ctl.D(3, at, 0, 100), 1);
    }
    // The total started in row 9 summing C5:C8 to 3500.5. Three inserted rows move it to row 12
    // and stretch the range to C5:C11. Each new row adds 100, so the total becomes 3500.5 + 3 *
    // 100 = 3800.5.
    ctl.CalculateAll();
    QVERIFY(ctl.GetCellVar(QStringLiteral("total"), c, r, s));
    QCOMPARE(r, 12);
    QCOMPARE(ctl.GetFormula(3, 12, 0), QStringLiteral("SUM(C5:C11)"));
    QCOMPARE(ctl.GetCellDouble(3, 12, 0), 3800.5);
    // The pasted rows carry the prototype's kinds, formats and formulas.
    QCOMPARE(ctl.GetCellInput(3, 9, 0), int(InputNumeric));
    QCOMPARE(ctl.workbook().format(0, 4, 9).kind, CellKind::DropDown);
    // Row 9 is one of the pasted rows. Its ROW()-5 formula gives 9 - 5 = 4, which shows the
    // formula was re-evaluated for the new row.
    QCOMPARE(ctl.GetCellDouble(1, 9, 0), 4.0);     // ROW()-5
    QCOMPARE(ctl.GetCellString(2, 9, 0), QString()); // the constant "C" stays behind
    QCOMPARE(ctl.IsRowHidden(9, 0), 0);
    // Rows are inserted below the "line" area, so its start stays at row 6.
    QVERIFY(ctl.GetAreaVar(QStringLiteral("line"), c, r, c2, r2, s));
    QCOMPARE(r, 6);
    // Deleting the band's rows again shrinks the sum.
    QCOMPARE(ctl.DeleteRow(8, 3, 0), 1);
    ctl.CalculateAll();
    QCOMPARE(ctl.GetFormula(3, 9, 0), QStringLiteral("SUM(C5:C8)"));
    QCOMPARE(ctl.GetCellDouble(3, 9, 0), 3500.5);
}

// In the refusal column, empty means no message box is expected. A non-empty entry is the exact
// box text, which names the cell's caption and the text that was typed.
void ControlTest::typing_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("number");    // the cell's number afterwards
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("refusal");  // the box of a refused text
    QTest::newRow("text cell") << 2 << 6 << false << "丙公司" << "丙公司" << 0.0 << true << "";
    QTest::newRow("numeric cell takes a number") << 3 << 6 << false << "12.5" << "12.50" << 12.5 << true << "";
    // A number cell reads typed text as every entry field does.
    QTest::newRow("full-width digits") << 3 << 6 << false << QStringLiteral("１２３４．５") << "1,234.50" << 1234.5 << true << "";
    QTest::newRow("grouped by threes") << 3 << 6 << false << "1,234,567.8" << "1,234,567.80" << 1234567.8 << true << "";
    // Kept as its format shows it: what is stored is what is seen.
    QTest::newRow("finer than shown") << 3 << 6 << false << "123.456" << "123.46" << 123.46 << true << "";
    // Near 1e14 a double can only step in units of 2^-6 = 0.015625. The nearest double to .99 is
    // therefore .984375, which the format rounds to .98. The expected literal 99999999999999.98
    // maps to that same double.
    QTest::newRow("the largest amount") << 3 << 6 << false << "99999999999999.99" << "99,999,999,999,999.98"
                                        << 99999999999999.98 << true << "";
    QTest::newRow("numeric cell refuses letters") << 3 << 6 << false << "abc" << "1,000.00" << 1000.0 << false
                                                  << "“甲公司（金额）”填写的“abc”不是数字，请重新输入！";
    QTest::newRow("misplaced group separator") << 3 << 6 << false << "12,34" << "1,000.00" << 1000.0 << false
                                               << "“甲公司（金额）”填写的“12,34”不是有效的数字（千位分隔符“,”应每三位一个），请重新输入！";
    QTest::newRow("exponent") << 3 << 7 << false << "1e308" << "2,500.50" << 2500.5 << false
                              << "“乙公司（金额）”填写的“1e308”不是数字，请重新输入！";
    // A whole part of 15 digits is refused; the limit the box states is 14.
    QTest::newRow("fifteen whole digits") << 3 << 6 << false << "100000000000000" << "1,000.00" << 1000.0 << false
                                          << "“甲公司（金额）”填写的“100000000000000”超出允许的范围（整数部分不能超过14位），请重新输入！";
    // The locked cell keeps its text, and no edit begins. The same applies to the formula cell and
    // to the read-only workbook.
    QTest::newRow("locked cell") << 3 << 10 << false << "x" << "锁定" << 0.0 << false << "";
    QTest::newRow("formula cell locked by input type") << 3 << 9 << false << "1" << "3,500.50" << 3500.5 << false << "";
    QTest::newRow("read-only workbook") << 2 << 6 << true << "x" << "甲公司" << 0.0 << false << "";
}

// Each row opens band.txt in a shown control, since editing needs a visible editor. It starts an
// edit on one cell and commits with Return. ScriptedMessages is told beforehand which box to
// expect, and problems() reports any box that was missing or not expected. When beginEdit refuses,
// nothing is typed, and the cell must keep the value given in "shown".
void ControlTest::typing()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(bool, readOnly);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    desk::ScriptedMessages boxes;
    if (!refusal.isEmpty())
        boxes.expect(refusal);
    SheetControl ctl;
    ctl.resize(700, 400);
    ctl.show();
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    ctl.setWorkbookReadonly(readOnly);
    QSignalSpy changes(&ctl, &SheetControl::OnChangeCell);
    ctl.MoveToCell(col, row);
    ctl.view()->setFocus();
    const bool began = ctl.view()->beginEdit(QString(), true);
    if (began) {
        // Chinese text cannot be typed key by key in a test; set it as an input method would.
        ctl.view()->editor()->setText(typed);
        QTest::keyClick(ctl.view()->editor(), Qt::Key_Return);
    }
    QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
    QTEST(ctl.GetCellString(col, row, 0), "shown");
    // The number is compared only for cells whose data type is number, so the text rows ignore
    // their 0.0.
    QFETCH(double, number);
    if (ctl.GetCellDataType(col, row, 0) == gridsheet::DataNumber)
        QCOMPARE(ctl.GetCellDouble(col, row, 0), number);
    QFETCH(bool, changed);
    // A taken edit emits exactly one OnChangeCell, carrying the column and row, and moves the
    // cursor one row down. A refused or blocked edit emits none.
    QCOMPARE(changes.size(), changed ? 1 : 0);
    if (changed) {
        QCOMPARE(changes.first().at(0).toInt(), col);
        QCOMPARE(changes.first().at(1).toInt(), row);
        // The cursor moved on, the total followed.
        QCOMPARE(ctl.GetCurrentRow(), row + 1);
    }
    // After a refusal the editor stays open with the typed text, and the cursor stays on the cell.
    // A second expect must be registered before SaveEdit, because committing repeats the same box
    // and returns 0. Typing 42 and pressing Return commits, and SaveEdit then returns 1 with
    // nothing left to commit.
    if (!refusal.isEmpty()) {
        // The refused text stays in its cell's editor to be put right, the
        // cursor on the cell; a save's commit says it again and fails.
        QVERIFY(ctl.view()->isEditing());
        QCOMPARE(ctl.view()->editor()->text(), typed);
        QCOMPARE(ctl.GetCurrentRow(), row);
        boxes.expect(refusal);
        QCOMPARE(ctl.SaveEdit(), 0);
        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
        // Put right, it is taken.
        ctl.view()->editor()->setText(QStringLiteral("42"));
        QTest::keyClick(ctl.view()->editor(), Qt::Key_Return);
        QCOMPARE(ctl.GetCellDouble(col, row, 0), 42.0);
        QCOMPARE(ctl.SaveEdit(), 1);
        QVERIFY(!ctl.view()->isEditing());
    }
}

// A refused text when the program reshapes the sheet (a row inserted, a
// print, an export) is said and its edit dropped; the cell keeps its figure.
void ControlTest::refusedTextBeforeARowOperation()
{
    // A window holding the sheet and a separate line edit lets focus move away for real.
    // qWaitForWindowActive is needed first, or the focus change would not take effect.
    desk::ScriptedMessages boxes;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *sheet = new SheetControl(&window);
    auto *elsewhere = new QLineEdit(&window);
    layout->addWidget(sheet);
    layout->addWidget(elsewhere);
    window.resize(700, 450);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    SheetControl &ctl = *sheet;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    ctl.MoveToCell(3, 6);
    ctl.view()->setFocus();
    QVERIFY(ctl.view()->beginEdit(QString(), true));
    // "12,34" breaks the every-three-digits grouping rule, so committing it is bound to be
    // refused.
    ctl.view()->editor()->setText(QStringLiteral("12,34"));
    // Leaving the sheet for another control says nothing yet and keeps the text.
    elsewhere->setFocus();
    QCoreApplication::processEvents();
    QVERIFY(elsewhere->hasFocus());
    QVERIFY(ctl.view()->isEditing());
    QCOMPARE(ctl.view()->editor()->text(), QStringLiteral("12,34"));
    // Only the opening of the full refusal text is given here.
    boxes.expect(QStringLiteral("“甲公司（金额）”填写的“12,34”不是有效的数字"));
    // InsertRow still succeeds. The pending edit is reported, then dropped, and the cell keeps its
    // 1000.
    QCOMPARE(ctl.InsertRow(8, 1, 0), 1);
    QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
    QVERIFY(!ctl.view()->isEditing());
    QCOMPARE(ctl.GetCellDouble(3, 6, 0), 1000.0);
}

// Sandbox confines the settings write to its block. A control built inside that block reads the
// password from the settings when it is constructed.
void ControlTest::protectionAndPassword()
{
    {
        // A new control takes the password from the settings.
        testkit::Sandbox sb;
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QString::fromLatin1(kSheetPasswordKey),
                                                      QString::fromLatin1(kSheetPasswordValue), QStringLiteral("fromsetting"));
        SheetControl configured;
        QCOMPARE(configured.sheetPassword(), QStringLiteral("fromsetting"));
    }
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    // With the password set, protected sheet 1 refuses S (returns 0) and refuses beginEdit.
    // UnProtectSheet with the default password fails and leaves the sheet protected. With "abcxyz"
    // it succeeds, after which S and editing work. ProtectSheet then locks the sheet again, so "y"
    // is refused and "x" stays.
    ctl.setSheetPassword(QStringLiteral("abcxyz"));
    QCOMPARE(ctl.IsSheetProtect(1), 1);
    QCOMPARE(ctl.S(1, 2, 1, QStringLiteral("x")), 0);
    ctl.SetCurSheet(1);
    ctl.MoveToCell(1, 2);
    QVERIFY(!ctl.view()->beginEdit());
    QCOMPARE(ctl.UnProtectSheet(1, QString::fromLatin1(kSheetPasswordDefault)), 0);
    QCOMPARE(ctl.IsSheetProtect(1), 1);
    QCOMPARE(ctl.UnProtectSheet(1, QStringLiteral("abcxyz")), 1);
    QCOMPARE(ctl.IsSheetProtect(1), 0);
    QCOMPARE(ctl.S(1, 2, 1, QStringLiteral("x")), 1);
    QVERIFY(ctl.view()->beginEdit());
    ctl.view()->cancelEdit();
    QCOMPARE(ctl.ProtectSheet(1, QStringLiteral("abcxyz")), 1);
    QCOMPARE(ctl.S(1, 2, 1, QStringLiteral("y")), 0);
    QCOMPARE(ctl.GetCellString(1, 2, 1), QStringLiteral("x"));
}

// With hide-zero on, a zero cell is drawn blank but GetCellString still returns "0", so hiding
// changes only the display. The value 0.5 afterwards shows that only an exact zero is hidden.
void ControlTest::hideZeroShowsBlank()
{
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    ctl.D(5, 10, 0, 0);
    QCOMPARE(shownText(ctl.workbook(), 0, 5, 10), QString());
    QCOMPARE(ctl.GetCellString(5, 10, 0), QStringLiteral("0"));
    ctl.SetSheetHideZero(0, 0);
    QCOMPARE(shownText(ctl.workbook(), 0, 5, 10), QStringLiteral("0"));
    ctl.SetSheetHideZero(1, 0);
    ctl.D(5, 10, 0, 0.5);
    QCOMPARE(shownText(ctl.workbook(), 0, 5, 10), QStringLiteral("0.5"));
}

// Runs on a fresh control with no file opened. The compact "20081231" is accepted and shown as an
// ISO date. A time of day is not shown. 2009-02-29 is not a valid date, because 2009 is no leap
// year, so it returns 0 and leaves the cell empty.
void ControlTest::datesAndErrors()
{
    SheetControl ctl;
    QCOMPARE(ctl.SetCellDateTime(1, 1, 0, QStringLiteral("20081231")), 1);
    QCOMPARE(ctl.GetCellString(1, 1, 0), QStringLiteral("2008-12-31"));
    QCOMPARE(ctl.GetCellNumType(1, 1, 0), int(NumDate));
    QCOMPARE(ctl.SetCellDateTime(1, 2, 0, QStringLiteral("2008-02-29 10:00:00")), 1);
    QCOMPARE(ctl.GetCellString(1, 2, 0), QStringLiteral("2008-02-29"));
    QCOMPARE(ctl.SetCellDateTime(1, 3, 0, QStringLiteral("2009-02-29")), 0);
    QCOMPARE(ctl.GetCellString(1, 3, 0), QString());
    // Formulas are accepted with or without a leading '='. A1 - A2 counts March 1 to December 31
    // of 2008, which is 306 days. Getting exactly 306 shows that A2's stored number holds no 10:00
    // fraction.
    QCOMPARE(ctl.SetFormula(2, 1, 0, QStringLiteral("=A1-A2")), 1);
    QCOMPARE(ctl.SetFormula(2, 2, 0, QStringLiteral("A1/(A3)")), 1);
    ctl.CalculateAll();
    QCOMPARE(ctl.GetCellDouble(2, 1, 0), 306.0);
    // Dividing by the empty A3 shows "#DIV/0!" while its double reads 0. Column 99 and sheet 5 lie
    // outside the workbook, so those writes return 0.
    QCOMPARE(ctl.GetCellString(2, 2, 0), QStringLiteral("#DIV/0!"));
    QCOMPARE(ctl.GetCellDouble(2, 2, 0), 0.0);
    QCOMPARE(ctl.S(99, 1, 0, QStringLiteral("x")), 0);
    QCOMPARE(ctl.D(1, 1, 5, 1), 0);
}

// Each click toggles the check value between 1 and 0 and emits OnCheckCellChanged with the column
// and row. After three clicks the count is two, so both toggles on the open cell emitted and the
// click on the locked cell emitted nothing.
void ControlTest::checkBoxClick()
{
    SheetControl ctl;
    ctl.resize(700, 400);
    ctl.show();
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    QSignalSpy checked(&ctl, &SheetControl::OnCheckCellChanged);
    clickCell(ctl, 5, 6);
    QCOMPARE(ctl.GetCellDouble(5, 6, 0), 1.0);
    QCOMPARE(checked.size(), 1);
    QCOMPARE(checked.first(), QList<QVariant>({5, 6}));
    clickCell(ctl, 5, 6);
    QCOMPARE(ctl.GetCellDouble(5, 6, 0), 0.0);
    // A locked check cell (the program fills it) does not move.
    ctl.SetCellInput(5, 7, 0, InputLocked);
    clickCell(ctl, 5, 7);
    QCOMPARE(ctl.GetCellDouble(5, 7, 0), 0.0);
    QCOMPARE(checked.size(), 2);
}

// Clicking a drop-down cell shows the view's combo box with the cell's two choices. Emitting
// activated(1) stands in for the user picking the second item. That writes its text, emits one
// OnDropCellSelected and one OnChangeCell, and hides the combo. After the workbook is made
// read-only, another drop-down cell does not open.
void ControlTest::dropDownChoice()
{
    SheetControl ctl;
    ctl.resize(700, 400);
    ctl.show();
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    QSignalSpy chosen(&ctl, &SheetControl::OnDropCellSelected);
    QSignalSpy changed(&ctl, &SheetControl::OnChangeCell);
    clickCell(ctl, 4, 7);
    QComboBox *combo = ctl.view()->dropDown();
    QVERIFY(combo->isVisible());
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("否"));
    emit combo->activated(1);
    QCOMPARE(ctl.GetCellString(4, 7, 0), QStringLiteral("否"));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first(), QList<QVariant>({4, 7}));
    QCOMPARE(changed.size(), 1);
    QVERIFY(!combo->isVisible());
    // On a read-only workbook nothing opens.
    ctl.setWorkbookReadonly(true);
    clickCell(ctl, 4, 6);
    QVERIFY(!combo->isVisible());
}

// The workbook is read-only, yet a button cell still emits OnButtonCellClicked. The double click
// lands 150 px right of A1's center, still inside the A1:E1 title merge. It is reported as (1, 1),
// moves the current cell there and starts no edit.
void ControlTest::buttonAndDoubleClick()
{
    SheetControl ctl;
    ctl.resize(700, 400);
    ctl.show();
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    ctl.setWorkbookReadonly(true);
    QSignalSpy button(&ctl, &SheetControl::OnButtonCellClicked);
    QSignalSpy dclick(&ctl, &SheetControl::OnMouseDClick);
    QSignalSpy sel(&ctl, &SheetControl::OnSelChanged);
    clickCell(ctl, 4, 10);
    QCOMPARE(button.size(), 1);
    QCOMPARE(button.first(), QList<QVariant>({4, 10}));
    // A double click on a merged title reports its top-left cell.
    QTest::mouseDClick(ctl.view()->viewport(), Qt::LeftButton, {}, ctl.view()->cellRect(1, 1).center() + QPoint(150, 0));
    QCOMPARE(dclick.size(), 1);
    QCOMPARE(dclick.first(), QList<QVariant>({1, 1}));
    QVERIFY(!ctl.view()->isEditing());
    QVERIFY(sel.size() >= 1);
    QCOMPARE(ctl.GetCurrentCol(), 1);
    QCOMPARE(ctl.GetCurrentRow(), 1);
}

// Hiding sheet 0 removes its tab, leaving the second sheet's tab first. ShowSheetLabel hides the
// tab bar altogether, and the top and side calls hide the column and row headers.
void ControlTest::sheetTabsFollowVisibility()
{
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    auto *tabs = ctl.findChild<QTabBar *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    ctl.SetSheetVisible(0, false);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("附表"));
    ctl.ShowSheetLabel(0, 0);
    QVERIFY(tabs->isHidden());
    ctl.ShowTopLabel(0, 0);
    ctl.ShowSideLabel(0, 0);
    QVERIFY(!ctl.view()->showsTopLabel() && !ctl.view()->showsSideLabel());
}

// ExportExcelFileEx with sheet 0 writes only that sheet, so the second sheet's name is absent from
// workbook.xml. The Chinese file name checks that non-ASCII paths work. The pieces are checked by
// reading entries from the .xlsx zip.
void ControlTest::excelExportReadsBack()
{
    QTemporaryDir dir;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    ctl.S(2, 2, 0, QStringLiteral("某某有限公司"));
    ctl.CalculateAll();
    const QString path = dir.filePath(QStringLiteral("汇总.xlsx"));
    QCOMPARE(ctl.ExportExcelFileEx(path, 0), 1);
    const QString sheetXml = testkit::zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString strings = testkit::zipEntry(path, QStringLiteral("xl/sharedStrings.xml"));
    const QString book = testkit::zipEntry(path, QStringLiteral("xl/workbook.xml"));
    QVERIFY2(!sheetXml.isEmpty(), "no first worksheet");
    QVERIFY(sheetXml.contains(QStringLiteral("<mergeCell ref=\"A1:E1\"/>")));
    QVERIFY(strings.contains(QStringLiteral("某某有限公司")));
    QVERIFY(strings.contains(QStringLiteral("关联交易汇总表")));
    QVERIFY(book.contains(QStringLiteral("name=\"关联交易汇总表\"")));
    QVERIFY(!book.contains(QStringLiteral("附表")));
    // The total is written as its value, widths and the hidden row come along.
    QVERIFY(sheetXml.contains(QStringLiteral("<c r=\"C9\"")));
    QVERIFY(sheetXml.contains(QStringLiteral("<v>3500.5</v>")));
    QVERIFY(!sheetXml.contains(QStringLiteral("<f>")));
    QVERIFY(sheetXml.contains(QRegularExpression(QStringLiteral("<col min=\"2\" max=\"2\" width=\"[0-9.]+\" customWidth=\"1\"/>"))));
    QVERIFY(sheetXml.contains(QRegularExpression(QStringLiteral("<row r=\"5\"[^>]*hidden=\"1\""))));
    QVERIFY(sheetXml.contains(QRegularExpression(QStringLiteral("<row r=\"1\"[^>]*ht=\"24\""))));
    QVERIFY(testkit::zipEntry(path, QStringLiteral("xl/styles.xml")).contains(QStringLiteral("formatCode=\"#,##0.00\"")));
}

// ExportExcelFile writes every sheet, so the second sheet's name and sheet2.xml are present. A
// target inside folders that do not exist fails with 0, leaves no file, sets lastError and logs
// the "output failed" warning.
void ControlTest::excelExportOfAllSheetsAndFailure()
{
    QTemporaryDir dir;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    const QString path = dir.filePath(QStringLiteral("all.xlsx"));
    QCOMPARE(ctl.ExportExcelFile(path), 1);
    QVERIFY(testkit::zipEntry(path, QStringLiteral("xl/workbook.xml")).contains(QStringLiteral("name=\"附表\"")));
    QVERIFY(!testkit::zipEntry(path, QStringLiteral("xl/worksheets/sheet2.xml")).isEmpty());
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/x.xlsx"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("output failed")));
    QCOMPARE(ctl.ExportExcelFileEx(bad, 0), 0);
    QVERIFY(!QFile::exists(bad));
    QVERIFY(!ctl.lastError().isEmpty());
}

void ControlTest::exportsFailVisiblyOnAFullDisk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("excel") << "xlsx";
    QTest::newRow("pdf") << "pdf";
}

// A file with known content is written at the target first. DiskFullAfter caps file size at 1024
// bytes only inside its block, so the checks afterwards run without the cap. Where no size cap is
// possible the test is skipped.
void ControlTest::exportsFailVisiblyOnAFullDisk()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    const QString path = dir.filePath(QStringLiteral("out.") + kind);
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    int result = -1;
    {
        testkit::DiskFullAfter full(1024);
        if (!full.isActive()) QSKIP("no file-size limit on this system");
        result = kind == QLatin1String("pdf") ? ctl.ExportPdfFile(path, 0) : ctl.ExportExcelFileEx(path, 0);
    }
    // After the failure, lastError must give the path and say that the earlier file of that name
    // is unchanged and is not this export's output. The folder must hold only that file, and its
    // bytes must be as before.
    QCOMPARE(result, 0);
    QVERIFY2(ctl.lastError().contains(path), qPrintable(ctl.lastError()));
    // Nothing half-written is left; the earlier file of that name stays as it
    // was, and the message says it is not this export.
    QVERIFY2(ctl.lastError().contains(QStringLiteral("原有的同名文件保持不变，它不是这次的结果")), qPrintable(ctl.lastError()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier export"));
}

// A written PDF starts with "%PDF-". Sheet 9 does not exist, so exporting it returns 0. The text
// check needs pdftotext; the "-" argument sends its text to standard output.
void ControlTest::pdfShowsTheSheet()
{
    QTemporaryDir dir;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    ctl.S(2, 2, 0, QStringLiteral("某某有限公司"));
    const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
    QCOMPARE(ctl.ExportPdfFile(path, 0), 1);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    QCOMPARE(ctl.ExportPdfFile(path, 9), 0);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) QSKIP("pdftotext is not installed");
    QProcess p;
    p.start(pdftotext, {path, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("关联交易汇总表")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("某某有限公司")));
    QVERIFY(text.contains(QStringLiteral("3,500.50")));
}

// The printer writes to a PDF file, so no real printer is used. ScriptedDialogs answers each
// dialog and records its kind. A refused print returns 0 and writes nothing, while an accepted one
// returns 1 and writes a non-empty file. The recorded list shows the two print dialogs and then
// the page setup dialog, in that order.
void ControlTest::printGoesThroughTheDialogSeam()
{
    QTemporaryDir dir;
    desk::ScriptedDialogs dialogs;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    const QString out = dir.filePath(QStringLiteral("printed.pdf"));
    ctl.printer()->setOutputFormat(QPrinter::PdfFormat);
    ctl.printer()->setOutputFileName(out);
    ctl.PrintPara(1, 1, 0, 0);
    dialogs.answerPrint(false);
    QCOMPARE(ctl.PrintSheet(1, 0), 0);
    QVERIFY(!QFile::exists(out));
    dialogs.answerPrint(true);
    QCOMPARE(ctl.PrintSheet(1, 0), 1);
    QVERIFY(QFileInfo(out).size() > 0);
    dialogs.answerPrint(true);
    QCOMPARE(ctl.PrintPageSetup(), 1);
    QCOMPARE(dialogs.requests(), QStringList({QStringLiteral("print"), QStringLiteral("print"), QStringLiteral("pagesetup")}));
}

// PrintPreview returns 1 while its dialog is still on screen, found as a child by object name, so
// the call does not wait for the user. Closing the dialog deletes it. QTRY_VERIFY keeps processing
// events until the QPointer turns null.
void ControlTest::previewDoesNotBlock()
{
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    QCOMPARE(ctl.PrintPreview(1, 0), 1);
    auto *preview = ctl.findChild<QPrintPreviewDialog *>(QStringLiteral("sheetPrintPreview"));
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    QPointer<QPrintPreviewDialog> guard(preview);
    preview->close();
    QTRY_VERIFY(guard.isNull());
}

// Paper sizes are in points: A4's 210 x 297 mm gives about 595.3 x 841.9. The margin column holds
// the narrowest side, so margins of 25,12,25,12 give 12.
void ControlTest::paperFollowsTheForm_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QSizeF>("paper");      // points
    QTest::addColumn<double>("margin");     // mm, the narrowest side
    QTest::newRow("no page line: A4 upright, 15 mm") << QString() << QSizeF(595.3, 841.9) << 15.0;
    QTest::newRow("landscape, 20 mm") << QStringLiteral("page orientation=landscape margins=20") << QSizeF(841.9, 595.3) << 20.0;
    QTest::newRow("sides apart") << QStringLiteral("page orientation=portrait margins=25,12,25,12") << QSizeF(595.3, 841.9)
                                 << 12.0;
}

// What the PDF holds is the form: its captions as text (search and copy find
// "纳税人" and "金额"), on the form's paper, within its margins.
void ControlTest::paperFollowsTheForm()
{
    // An 8-line form fits on one page. The captions must come out as extractable text and not as
    // look-alike radicals. Paper size must match within 1 pt. Every inked point must lie inside
    // the margin less half a point of slack; for 15 mm that is 42.52 - 0.5 = 42.02 pt from each
    // edge.
    QFETCH(QString, page);
    QFETCH(QSizeF, paper);
    QFETCH(double, margin);
    if (!testkit::hasPdfTools()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(writeTemplate(dir, QStringLiteral("form.txt"), formTemplate(8, page)), QString()), 1);
    ctl.S(1, 2, 0, QStringLiteral("纳税人名称：日月人金行有限公司"));
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    QCOMPARE(ctl.ExportPdfFile(pdf, 0), 1);
    const QList<testkit::PdfPage> pages = testkit::pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    const testkit::PdfPage &p = pages.first();
    for (const QString &caption : {QStringLiteral("纳税调整项目明细表"), QStringLiteral("纳税人名称：日月人金行有限公司"),
                                   QStringLiteral("金额单位：元（列至角分）"), QStringLiteral("行次"), QStringLiteral("金额"),
                                   QStringLiteral("第8行调整项目"), QStringLiteral("800.00"), QStringLiteral("注3：本表附注第3条。")})
        QVERIFY2(p.text.contains(caption), qPrintable(caption + QStringLiteral(" not in: ") + p.text));
    QVERIFY2(!hasRadicals(p.text), qPrintable(p.text));
    QVERIFY2(qAbs(p.size.width() - paper.width()) < 1 && qAbs(p.size.height() - paper.height()) < 1,
             qPrintable(QStringLiteral("%1 x %2").arg(p.size.width()).arg(p.size.height())));
    const double edge = margin * kPointsPerMm - 0.5;
    QVERIFY2(p.ink.left() >= edge && p.ink.top() >= edge && p.ink.right() <= p.size.width() - edge
                 && p.ink.bottom() <= p.size.height() - edge,
             qPrintable(QStringLiteral("text at %1,%2 to %3,%4").arg(p.ink.left()).arg(p.ink.top()).arg(p.ink.right()).arg(p.ink.bottom())));
}

// A form longer than a page: its heading rows head every page, and the notes
// under the table are never left on a page of their own.
void ControlTest::headingsRepeatAndNotesStayWithTheTable()
{
    // Line counts of 45, 46 and 47 sit around the first page's limit, and 80 runs well past it. In
    // every case the last page must hold all three notes and the final line, and each later page
    // must repeat heading rows 4 and 5. The first page must hold no note. The same control is
    // reused, each OpenFile replacing the workbook.
    if (!testkit::hasPdfTools()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    SheetControl ctl;
    // Row heights of 20 on a page about 1000 sheet pixels tall: 45 lines and
    // the heading fill the first page; the second page has the rest.
    for (int lines : {45, 46, 47, 80}) {
        QCOMPARE(ctl.OpenFile(writeTemplate(dir, QStringLiteral("long.txt"), formTemplate(lines, QStringLiteral("page titles=4:5"))),
                              QString()), 1);
        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        QCOMPARE(ctl.ExportPdfFile(pdf, 0), 1);
        const QList<testkit::PdfPage> pages = testkit::pdfPages(pdf);
        QVERIFY(pages.size() >= 2);
        const QString last = pages.last().text;
        QVERIFY2(last.contains(QStringLiteral("注1：")) && last.contains(QStringLiteral("注3：")), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("第%1行调整项目").arg(lines)), qPrintable(QStringLiteral("%1 lines: %2").arg(lines).arg(last)));
        for (int i = 1; i < pages.size(); ++i)
            for (const QString &heading : {QStringLiteral("行次"), QStringLiteral("类别"), QStringLiteral("项目"), QStringLiteral("金额")})
                QVERIFY2(pages[i].text.contains(heading), qPrintable(pages[i].text));
        QVERIFY(!pages.first().text.contains(QStringLiteral("注1：")));
    }
    // A one-page form is scaled down to one page, notes and all.
    QCOMPARE(ctl.OpenFile(writeTemplate(dir, QStringLiteral("one.txt"), formTemplate(80, QStringLiteral("page titles=4:5 fit=1"))),
                          QString()), 1);
    const QString pdf = dir.filePath(QStringLiteral("one.pdf"));
    QCOMPARE(ctl.ExportPdfFile(pdf, 0), 1);
    const QList<testkit::PdfPage> pages = testkit::pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages.first().text.contains(QStringLiteral("第80行调整项目")) && pages.first().text.contains(QStringLiteral("注3：")));
}

// The page set-up the user accepts is the sheet's page from then on; another
// workbook starts from its own form again.
void ControlTest::pageSetupKeepsWhatTheUserSets()
{
    // The accepted page setup is landscape with margins of 30, 25, 30 and 25 mm for left, top,
    // right and bottom. Two prints in a row must both keep it.
    if (!testkit::hasPdfTools()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    desk::ScriptedDialogs dialogs;
    SheetControl ctl;
    const QString form = writeTemplate(dir, QStringLiteral("form.txt"), formTemplate(8, QString()));
    QCOMPARE(ctl.OpenFile(form, QString()), 1);
    const QPageLayout chosen(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(30, 25, 30, 25), QPageLayout::Millimeter);
    dialogs.answerPageSetup(chosen);
    QCOMPARE(ctl.PrintPageSetup(), 1);
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    for (int round = 0; round < 2; ++round) {   // kept for every later print
        dialogs.answerPrintToPdf(pdf);
        QCOMPARE(ctl.PrintSheet(1, 0), 1);
        const testkit::PdfPage p = testkit::pdfPages(pdf).value(0);
        QVERIFY2(p.size.width() > p.size.height(), "not landscape");
        QVERIFY2(p.ink.left() >= 30 * kPointsPerMm - 0.5 && p.ink.top() >= 25 * kPointsPerMm - 0.5,
                 qPrintable(QStringLiteral("text at %1,%2").arg(p.ink.left()).arg(p.ink.top())));
    }
    // Reopening the same file goes back to the template's upright page with its default 15 mm
    // margin, so the ink starts above 25 mm.
    QCOMPARE(ctl.OpenFile(form, QString()), 1);
    dialogs.answerPrintToPdf(pdf);
    QCOMPARE(ctl.PrintSheet(1, 0), 1);
    const testkit::PdfPage p = testkit::pdfPages(pdf).value(0);
    QVERIFY(p.size.height() > p.size.width());
    QVERIFY(p.ink.top() < 25 * kPointsPerMm);
}

// The exported workbook prints as the form does from a spreadsheet program.
void ControlTest::excelPageSetupReadsBack()
{
    // Directive margins run left, top, right, bottom, as the inch values checked below show.
    // fitToPage together with fitToHeight="0" means one page wide and as many pages tall as
    // needed, in SpreadsheetML terms.
    QTemporaryDir dir;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(writeTemplate(dir, QStringLiteral("form.txt"),
                                        formTemplate(20, QStringLiteral("page orientation=landscape margins=20,15,20,15 titles=4:5"))),
                          QString()), 1);
    const QString path = dir.filePath(QStringLiteral("form.xlsx"));
    QCOMPARE(ctl.ExportExcelFileEx(path, 0), 1);
    const QString sheet = testkit::zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString book = testkit::zipEntry(path, QStringLiteral("xl/workbook.xml"));
    const QString styles = testkit::zipEntry(path, QStringLiteral("xl/styles.xml"));
    QVERIFY2(!sheet.isEmpty(), "no worksheet");
    QVERIFY2(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>")), qPrintable(sheet.left(600)));
    const QString pageSetup = QRegularExpression(QStringLiteral("<pageSetup [^>]*>")).match(sheet).captured(0);
    for (const QString &attribute : {QStringLiteral("paperSize=\"9\""), QStringLiteral("orientation=\"landscape\""),
                                     QStringLiteral("fitToHeight=\"0\"")})
        QVERIFY2(pageSetup.contains(attribute), qPrintable(pageSetup));
    QVERIFY(!pageSetup.contains(QStringLiteral("fitToWidth")));   // 1, the default
    // 20 mm and 15 mm in inches.
    QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral(
                 "<pageMargins left=\"0.787[0-9]*\" right=\"0.787[0-9]*\" top=\"0.590[0-9]*\" bottom=\"0.590[0-9]*\""))),
             qPrintable(sheet.right(600)));
    QVERIFY(sheet.contains(QStringLiteral("<printOptions horizontalCentered=\"1\"/>")));
    // With 20 lines the last note is in row 20 + 8 = 28, so the print area is A1:D28. The print
    // titles come from titles=4:5.
    QVERIFY2(book.contains(QStringLiteral("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'纳税调整表'!$A$1:$D$28</definedName>")),
             qPrintable(book));
    QVERIFY(book.contains(QStringLiteral("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'纳税调整表'!$4:$5</definedName>")));
    // The 类别 cell down ten lines wraps; the line numbers are numbers.
    QVERIFY(styles.contains(QStringLiteral("wrapText=\"1\"")));
    const QRegularExpression categoryCell(QStringLiteral("<c r=\"B6\" s=\"([0-9]+)\" t=\"s\">"));
    QVERIFY(sheet.contains(categoryCell));
    const QRegularExpression lineCell(QStringLiteral("<c r=\"A25\" s=\"[0-9]+\"><v>20</v></c>"));
    QVERIFY2(sheet.contains(lineCell), qPrintable(sheet.mid(sheet.indexOf(QStringLiteral("<c r=\"A25\"")), 80)));
    // The column number under 金额 in the heading is no line number and stays text.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"D5\" s=\"[0-9]+\" t=\"s\">"))));
}

// A full temporary folder: the exports and the print to a file name it, in
// Chinese, and leave the earlier file of the target's name as it was.
void ControlTest::exportsWithTheTemporaryFolderFull()
{
    // With no small disk available, the test hands over to runOnSmallDisk and returns. The first
    // two exports go to the ordinary disk and must succeed, and their bytes are kept for
    // comparison later.
    const QString disk = testkit::smallDisk();
    if (disk.isEmpty())
        return testkit::runOnSmallDisk();
    QTemporaryDir dir;   // the target folder, on the ordinary disk
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(writeTemplate(dir, QStringLiteral("form.txt"), formTemplate(40, QString())), QString()), 1);
    const QString xlsx = dir.filePath(QStringLiteral("form.xlsx"));
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    QCOMPARE(ctl.ExportExcelFileEx(xlsx, 0), 1);
    QCOMPARE(ctl.ExportPdfFile(pdf, 0), 1);
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray earlierXlsx = read(xlsx);
    const QByteArray earlierPdf = read(pdf);
    // TMPDIR is pointed at the small disk, which is then filled, so the exports' temporary files
    // have no room. isNull tells an unset variable from an empty one, so the original state can be
    // restored exactly.
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(disk));
    QVERIFY(testkit::fillDisk(disk));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("output failed")));
    const int excel = ctl.ExportExcelFileEx(xlsx, 0);
    const QString excelError = ctl.lastError();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("output failed")));
    desk::ScriptedDialogs dialogs;
    dialogs.answerPrintToPdf(pdf);
    const int printed = ctl.PrintSheet(1, 0);
    const QString printError = ctl.lastError();
    // TMPDIR is restored before any QCOMPARE. A failing check returns from the test at once and
    // would otherwise leave the variable pointing at the full disk.
    if (tmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmp);
    QCOMPARE(excel, 0);
    QCOMPARE(printed, 0);
    // Both errors must speak of the temporary folder and the lack of space, and must show neither
    // "ZIP" nor the English word "error". Each must name its own target path, and the earlier
    // files must be unchanged byte for byte.
    for (const QString &error : {excelError, printError}) {
        QVERIFY2(error.contains(QStringLiteral("临时文件夹")) && error.contains(QStringLiteral("空间不足")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("ZIP")) && !error.contains(QStringLiteral("error")), qPrintable(error));
    }
    QVERIFY(excelError.contains(xlsx));
    QVERIFY(printError.contains(pdf));
    // The earlier export and print of those names stay as they were.
    QVERIFY(excelError.contains(QStringLiteral("原有的同名文件保持不变")));
    QVERIFY(printError.contains(QStringLiteral("原有的同名文件保持不变")));
    QCOMPARE(read(xlsx), earlierXlsx);
    QCOMPARE(read(pdf), earlierPdf);
}

// QTEST_MAIN builds the application object these widget tests need. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ControlTest)
#include "tst_control.moc"
