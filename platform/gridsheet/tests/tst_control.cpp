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
#include <QtTest>

#include <zip.h>

using namespace gridsheet;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(GRIDSHEET_FIXTURES "/") + name;
}

// One entry of a zip archive as text; empty when missing.
QString zipEntry(const QString &archive, const char *entry)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!z) return QString();
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(z, entry, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(z, entry, 0)) {
            data.resize(qsizetype(st.size));
            const zip_int64_t n = zip_fread(f, data.data(), st.size);
            data.resize(n < 0 ? 0 : qsizetype(n));
            zip_fclose(f);
        }
    }
    zip_close(z);
    return QString::fromUtf8(data);
}

void clickCell(SheetControl &ctl, int col, int row)
{
    const QRect r = ctl.view()->cellRect(col, row);
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(ctl.view()->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class ControlTest : public QObject {
    Q_OBJECT

private slots:
    void opensTemplateAndFindsNames();
    void failedOpenLeavesAnEmptySheet_data();
    void failedOpenLeavesAnEmptySheet();
    void bandGrowsAndShrinksLikeTheEnginesUseIt();
    void typing_data();
    void typing();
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
    void previewDoesNotBlock();
};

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
    QCOMPARE(ctl.GetCellString(3, 9, 0), QStringLiteral("3,500.50"));
    QCOMPARE(ctl.GetCellDouble(3, 9, 0), 3500.5);
    QCOMPARE(ctl.IsFormulaCell(3, 9, 0), 1);
    QCOMPARE(ctl.GetCellInput(3, 6, 0), int(InputNumeric));
    QCOMPARE(ctl.GetCellDataType(3, 6, 0), int(DataNumber));
    QCOMPARE(ctl.GetCellDataType(2, 6, 0), int(DataText));
    QCOMPARE(ctl.GetCols(0) - 1, 5);
    QCOMPARE(ctl.IsRowHidden(5, 0), 1);
    int m1, m2, m3, m4;
    QCOMPARE(ctl.GetMergeRange(3, 1, m1, m2, m3, m4), 1);
    QCOMPARE(QList<int>({m1, m2, m3, m4}), QList<int>({1, 1, 5, 1}));
    QCOMPARE(ctl.GetMergeRange(3, 2, m1, m2, m3, m4), 0);
}

void ControlTest::failedOpenLeavesAnEmptySheet_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << QByteArray() << "" << -1;
    QTest::newRow("workbook of another program") << QByteArray("\x01\x02\x03\x00\x00\x10\x7f", 7) << "report.cll" << -3;
    QTest::newRow("broken template") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\ncell A1 text=\"open\n") << "bad.txt" << -3;
}

void ControlTest::failedOpenLeavesAnEmptySheet()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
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
    QVERIFY(ctl.lastError().contains(QFileInfo(path).fileName()));
    QCOMPARE(ctl.GetTotalSheets(), 1);
    int c, r, s;
    QVERIFY(!ctl.GetCellVar(QStringLiteral("nsrmc"), c, r, s));
    QCOMPARE(ctl.GetCellString(1, 1, 0), QString());
    QCOMPARE(ctl.GetCellString(99, 99, 7), QString());
}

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
    ctl.CalculateAll();
    QVERIFY(ctl.GetCellVar(QStringLiteral("total"), c, r, s));
    QCOMPARE(r, 12);
    QCOMPARE(ctl.GetFormula(3, 12, 0), QStringLiteral("SUM(C5:C11)"));
    QCOMPARE(ctl.GetCellDouble(3, 12, 0), 3800.5);
    // The pasted rows carry the prototype's kinds, formats and formulas.
    QCOMPARE(ctl.GetCellInput(3, 9, 0), int(InputNumeric));
    QCOMPARE(ctl.workbook().format(0, 4, 9).kind, CellKind::DropDown);
    QCOMPARE(ctl.GetCellDouble(1, 9, 0), 4.0);     // ROW()-5
    QCOMPARE(ctl.GetCellString(2, 9, 0), QString()); // the constant "C" stays behind
    QCOMPARE(ctl.IsRowHidden(9, 0), 0);
    QVERIFY(ctl.GetAreaVar(QStringLiteral("line"), c, r, c2, r2, s));
    QCOMPARE(r, 6);
    // Deleting the band's rows again shrinks the sum.
    QCOMPARE(ctl.DeleteRow(8, 3, 0), 1);
    ctl.CalculateAll();
    QCOMPARE(ctl.GetFormula(3, 9, 0), QStringLiteral("SUM(C5:C8)"));
    QCOMPARE(ctl.GetCellDouble(3, 9, 0), 3500.5);
}

void ControlTest::typing_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("changed");
    QTest::newRow("text cell") << 2 << 6 << false << "丙公司" << "丙公司" << true;
    QTest::newRow("numeric cell takes a number") << 3 << 6 << false << "12.5" << "12.50" << true;
    QTest::newRow("numeric cell refuses letters") << 3 << 6 << false << "abc" << "1,000.00" << false;
    QTest::newRow("locked cell") << 3 << 10 << false << "x" << "锁定" << false;
    QTest::newRow("formula cell locked by input type") << 3 << 9 << false << "1" << "3,500.50" << false;
    QTest::newRow("read-only workbook") << 2 << 6 << true << "x" << "甲公司" << false;
}

void ControlTest::typing()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(bool, readOnly);
    QFETCH(QString, typed);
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
    QTEST(ctl.GetCellString(col, row, 0), "shown");
    QFETCH(bool, changed);
    QCOMPARE(changes.size(), changed ? 1 : 0);
    if (changed) {
        QCOMPARE(changes.first().at(0).toInt(), col);
        QCOMPARE(changes.first().at(1).toInt(), row);
        // The cursor moved on, the total followed.
        QCOMPARE(ctl.GetCurrentRow(), row + 1);
    }
}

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
    QCOMPARE(ctl.SetFormula(2, 1, 0, QStringLiteral("=A1-A2")), 1);
    QCOMPARE(ctl.SetFormula(2, 2, 0, QStringLiteral("A1/(A3)")), 1);
    ctl.CalculateAll();
    QCOMPARE(ctl.GetCellDouble(2, 1, 0), 306.0);
    QCOMPARE(ctl.GetCellString(2, 2, 0), QStringLiteral("#DIV/0!"));
    QCOMPARE(ctl.GetCellDouble(2, 2, 0), 0.0);
    QCOMPARE(ctl.S(99, 1, 0, QStringLiteral("x")), 0);
    QCOMPARE(ctl.D(1, 1, 5, 1), 0);
}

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

void ControlTest::excelExportReadsBack()
{
    QTemporaryDir dir;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    ctl.S(2, 2, 0, QStringLiteral("某某有限公司"));
    ctl.CalculateAll();
    const QString path = dir.filePath(QStringLiteral("汇总.xlsx"));
    QCOMPARE(ctl.ExportExcelFileEx(path, 0), 1);
    const QString sheetXml = zipEntry(path, "xl/worksheets/sheet1.xml");
    const QString strings = zipEntry(path, "xl/sharedStrings.xml");
    const QString book = zipEntry(path, "xl/workbook.xml");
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
    QVERIFY(zipEntry(path, "xl/styles.xml").contains(QStringLiteral("formatCode=\"#,##0.00\"")));
}

void ControlTest::excelExportOfAllSheetsAndFailure()
{
    QTemporaryDir dir;
    SheetControl ctl;
    QCOMPARE(ctl.OpenFile(fixture(QStringLiteral("band.txt")), QString()), 1);
    const QString path = dir.filePath(QStringLiteral("all.xlsx"));
    QCOMPARE(ctl.ExportExcelFile(path), 1);
    QVERIFY(zipEntry(path, "xl/workbook.xml").contains(QStringLiteral("name=\"附表\"")));
    QVERIFY(!zipEntry(path, "xl/worksheets/sheet2.xml").isEmpty());
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/x.xlsx"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Excel export failed")));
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
    QCOMPARE(result, 0);
    QVERIFY2(ctl.lastError().contains(path), qPrintable(ctl.lastError()));
    // The earlier file is untouched and nothing half-written is left beside it.
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier export"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.") + kind});
}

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

QTEST_MAIN(ControlTest)
#include "tst_control.moc"
