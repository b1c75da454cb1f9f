// Output: printing through the dialog seam, preview, PDF and Excel exports.

#include "reportfixture.h"
#include "reportoutput.h"
#include "testkit.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace reporting;

namespace {

QString pdfText(const QString &path)
{
    // Runs pdftotext with UTF-8 output to standard output ("-") and returns what it printed; if
    // the tool fails or runs past 30 seconds the text may be empty, so the callers' contains
    // checks fail instead of hanging.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the page count from pdfinfo's "Pages:" line, e.g. "Pages:          3" gives 3; returns -1
// when no such line is printed, so a failed run makes the callers' page checks fail.
int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Both tools must be found on the search path; each test that reads PDFs through pdfText or
// pdfPages skips when either is missing.
bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows that its
// namesake reads with QFETCH.
class TestReportOutput : public QObject {
    Q_OBJECT
private slots:
    void pdfCarriesChineseTextsAndChangedControls();
    void printGoesThroughTheDialogSeam_data();
    void printGoesThroughTheDialogSeam();
    void printToUnwritableFileFails();
    void previewRendersPages();
    void excelExport_data();
    void excelExport();
    void excelExportToMissingFolderFails();
    void exportsFailVisiblyOnAFullDisk_data();
    void exportsFailVisiblyOnAFullDisk();
    void paperFollowsTheTemplate_data();
    void paperFollowsTheTemplate();
    void excelExportWithTheTemporaryFolderFull();
};

void TestReportOutput::pdfCarriesChineseTextsAndChangedControls()
{
    if (!havePoppler())
        QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
    Report report;
    // 120 sample lines give enough rows to spill past one page, which the page-count check at the
    // end needs.
    QVERIFY(fixture::setUp(report, fixture::sampleLines(120)));
    QVERIFY(report.requery());
    QVERIFY(report.setControlText(QStringLiteral("Header_StaticBox_RQ"), QStringLiteral("日期:2008-01-01 - 2008-12-31")));
    QVERIFY(report.setParameter(QStringLiteral("dwmc"), QStringLiteral("华南贸易有限公司")));
    QVERIFY(report.setControlVisible(QStringLiteral("Footer_StaticBox_Note"), false));
    QTemporaryDir dir;
    // The Chinese file name also exercises non-ASCII output paths.
    const QString path = dir.filePath(QStringLiteral("明细账.pdf"));
    QString error;
    // QVERIFY2 prints the exporter's error text when the export fails.
    QVERIFY2(exportPdf(report, path, &error), qPrintable(error));
    const QString text = pdfText(path);
    for (const QString &expected : {QStringLiteral("明细账"), QStringLiteral("华南贸易有限公司"),
                                    QStringLiteral("日期:2008-01-01 - 2008-12-31"), QStringLiteral("借方发生额"),
                                    QStringLiteral("购入原材料118"), QStringLiteral("本月合计"), QStringLiteral("4,938.00")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    // The footer note was hidden above, so its text must be absent even though it is in the
    // template.
    QVERIFY(!text.contains(QStringLiteral("本期合计以账簿为准")));   // hidden control
    QVERIFY(!text.contains(QStringLiteral("-4,938.00")));           // display text without sign
    // 120 rows of 0.55 cm do not fit one A4 page; the titles repeat on every page.
    const int pages = pdfPages(path);
    QVERIFY(pages >= 2);
    // The column title appears once per page because titles repeat, e.g. 3 pages give 3
    // occurrences; a missing title on any page breaks the equality.
    QCOMPARE(text.count(QStringLiteral("借方发生额")), pages);
}

void TestReportOutput::printGoesThroughTheDialogSeam_data()
{
    QTest::addColumn<bool>("withDialog");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("printed");
    QTest::newRow("dialog accepted") << true << true << true;
    QTest::newRow("dialog cancelled") << true << false << false;
    // Without a dialog the queued answer is never asked for, so the report prints even though
    // accept is false.
    QTest::newRow("no dialog") << false << false << true;
}

void TestReportOutput::printGoesThroughTheDialogSeam()
{
    QFETCH(bool, withDialog);
    QFETCH(bool, accept);
    QFETCH(bool, printed);
    if (!havePoppler())
        QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
    testkit::Sandbox sandbox;
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(5)));
    QVERIFY(report.requery());
    QVERIFY(report.setControlText(QStringLiteral("Header_StaticBox_RQ"), QStringLiteral("科目:1001 库存现金")));
    // Queues the answer the sandboxed print dialog will give, before printReport asks for it.
    sandbox.fileDialogs.answerPrint(accept);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = sandbox.root() + QStringLiteral("/printed.pdf");
    printer.setOutputFileName(path);
    QString error;
    // A null parent and the PDF printer route the "printed" result into a file that pdftotext can
    // read back.
    QCOMPARE(printReport(report, nullptr, withDialog, &printer, &error), printed);
    // Cancelling is not an error: the error text stays empty in every row, including the cancelled
    // one.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The sandbox records a "print" request only when printReport showed the dialog.
    QCOMPARE(sandbox.fileDialogs.requests().contains(QStringLiteral("print")), withDialog);
    QCOMPARE(QFileInfo::exists(path), printed);
    if (printed)
        QVERIFY(pdfText(path).contains(QStringLiteral("科目:1001 库存现金")));
    TESTKIT_VERIFY_BOXES(sandbox);
}

void TestReportOutput::printToUnwritableFileFails()
{
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(2)));
    QVERIFY(report.requery());
    QString error;
    // The target folder does not exist, so the export must fail and name the full target path in
    // its message.
    QVERIFY(!exportPdf(report, QStringLiteral("/nonexistent-folder/x.pdf"), &error));
    QVERIFY2(error.contains(QStringLiteral("/nonexistent-folder/x.pdf")), qPrintable(error));
}

void TestReportOutput::previewRendersPages()
{
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(150)));
    QVERIFY(report.requery());
    // The dialog is owned by the unique_ptr and deleted at the end of the test; its title comes
    // from the report.
    std::unique_ptr<QPrintPreviewDialog> preview(createPreview(report, nullptr));
    QCOMPARE(preview->windowTitle(), QStringLiteral("明细账"));
    auto *widget = preview->findChild<QPrintPreviewWidget *>();
    QVERIFY(widget);
    preview->open();   // not modal for the test: nothing waits on it
    widget->updatePreview();
    // Rendering may finish after updatePreview returns, so QTRY_VERIFY polls until the 150 lines
    // span at least two pages or the default timeout passes.
    QTRY_VERIFY(widget->pageCount() >= 2);
    preview->close();
}

void TestReportOutput::excelExport_data()
{
    QTest::addColumn<bool>("sections");
    QTest::addColumn<bool>("styles");
    QTest::addColumn<bool>("borders");
    // Each row toggles the three ExcelOptions fields, in the order sections, styles, borders.
    QTest::newRow("everything") << true << true << true;
    QTest::newRow("grid only, plain") << false << false << false;
    QTest::newRow("sections without styles") << true << false << true;
}

void TestReportOutput::excelExport()
{
    QFETCH(bool, sections);
    QFETCH(bool, styles);
    QFETCH(bool, borders);
    Report report;
    const QList<fixture::Line> lines = fixture::sampleLines(30);
    QVERIFY(fixture::setUp(report, lines));
    QVERIFY(report.requery());
    QVERIFY(report.setParameter(QStringLiteral("dwmc"), QStringLiteral("华南贸易有限公司")));
    // Hiding the balance column makes its title 余额 disappear from the shared strings, checked
    // below.
    QVERIFY(report.setColumnVisible(QStringLiteral("ye"), false));
    // Tick the second line (pzid 1).
    RecordSet &rs = report.records();
    // moveTo(1) selects the second record; setValue only takes effect after post, and the exported
    // row then shows the √ checked below.
    rs.moveTo(1);
    rs.setValue(QStringLiteral("Checked"), -3);
    rs.post();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("调整事项明细表.xlsx"));
    QString error;
    QVERIFY2(exportExcel(report, path, ExcelOptions{sections, styles, borders}, &error), qPrintable(error));

    // An .xlsx file is a ZIP archive; each part is read as text and searched for the expected
    // markers.
    const QString strings = testkit::zipEntry(path, QStringLiteral("xl/sharedStrings.xml"));
    const QString sheet = testkit::zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString workbook = testkit::zipEntry(path, QStringLiteral("xl/workbook.xml"));
    const QString stylesXml = testkit::zipEntry(path, QStringLiteral("xl/styles.xml"));
    QVERIFY(!sheet.isEmpty());
    QVERIFY(workbook.contains(QStringLiteral("name=\"明细账\"")));
    for (const QString &s : {QStringLiteral("借方发生额"), QStringLiteral("购入原材料28"), QStringLiteral("本月合计"),
                             QStringLiteral("√")})
        QVERIFY2(strings.contains(s), qPrintable(s));
    QVERIFY(!strings.contains(QStringLiteral("余额")));   // hidden column
    // Header and footer lines are written only with sections, so the parameter value and the
    // footer note follow that option.
    QCOMPARE(strings.contains(QStringLiteral("华南贸易有限公司")), sections);
    QCOMPARE(strings.contains(QStringLiteral("本期合计以账簿为准")), sections);
    // Merged cells appear only when both sections and styles are on.
    QCOMPARE(sheet.contains(QStringLiteral("<mergeCell ")), sections && styles);
    // Amounts are numbers with their sign, whatever the screen shows.
    QVERIFY(sheet.contains(QStringLiteral("<v>-4938</v>")));
    // Number format, red negatives and thin borders each appear in styles.xml only when their
    // option is set.
    QCOMPARE(stylesXml.contains(QStringLiteral("#,##0.00")), styles);
    QCOMPARE(stylesXml.contains(QStringLiteral("FFFF0000")), styles);   // red negative amounts
    QCOMPARE(stylesXml.contains(QStringLiteral("<left style=\"thin\"")), borders);
    // The rows in order: header lines (when asked), titles, then one row per record.
    const int firstDataRow = (sections ? 2 : 0) + 2;   // 1-based Excel row of the first record
    QVERIFY(sheet.contains(QStringLiteral("<row r=\"%1\"").arg(firstDataRow + lines.size() - 1)));
}

void TestReportOutput::excelExportToMissingFolderFails()
{
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(2)));
    QVERIFY(report.requery());
    QString error;
    // Default ExcelOptions; the message must name the missing folder in Chinese, not only the
    // file.
    QVERIFY(!exportExcel(report, QStringLiteral("/nonexistent-folder/x.xlsx"), {}, &error));
    QVERIFY2(error.contains(QStringLiteral("文件夹 /nonexistent-folder 不存在")), qPrintable(error));
}

void TestReportOutput::exportsFailVisiblyOnAFullDisk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("excel") << "xlsx";
    QTest::newRow("pdf") << "pdf";
    QTest::newRow("printed to a file") << "print";
}

void TestReportOutput::exportsFailVisiblyOnAFullDisk()
{
    QFETCH(QString, kind);
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(40)));
    QVERIFY(report.requery());
    QTemporaryDir dir;
    // The kind doubles as the extension, so the print row writes 报表.print.
    const QString path = dir.filePath(QStringLiteral("报表.") + kind);
    {
        // An earlier file of the same name is written first; the block closes it before the
        // export, so the test can later prove it was left untouched.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    QString error;
    bool written = true;
    {
        // The guard is scoped so that its effect ends before the file is read back below; when it
        // cannot be activated the test skips.
        testkit::DiskFullAfter full(2048);
        if (!full.isActive())
            QSKIP("no file-size limit on this system");
        if (kind == QLatin1String("print")) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            // Printing without a dialog writes straight to the PDF file through the printer.
            written = printReport(report, nullptr, false, &printer, &error);
        } else {
            written = kind == QLatin1String("pdf") ? exportPdf(report, path, &error) : exportExcel(report, path, {}, &error);
        }
    }
    // Every kind must report failure and name the target path.
    QVERIFY(!written);
    QVERIFY2(error.contains(path), qPrintable(error));
    // Nothing half-written is left; the earlier file of that name stays as it
    // was, and the message says it is not this output.
    QVERIFY2(error.contains(QStringLiteral("原有的同名文件保持不变，它不是这次的结果")), qPrintable(error));
    // The folder must hold only the earlier file: no temporary or partial output left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier export"));
}

void TestReportOutput::paperFollowsTheTemplate_data()
{
    QTest::addColumn<QString>("orientation");
    // Margin in centimetres as written in the template; the next column is the expected printed
    // margin in millimetres.
    QTest::addColumn<double>("margin");     // cm in the template
    QTest::addColumn<double>("printed");    // mm on paper
    QTest::newRow("upright, 1.5 cm") << "portrait" << 1.5 << 15.0;
    QTest::newRow("across, 2 cm") << "landscape" << 2.0 << 20.0;
    // Closer to the edge than a printer prints: 10 mm.
    QTest::newRow("3 mm asked") << "landscape" << 0.3 << 10.0;
}

// The report's text is the PDF's text, in the template's orientation and
// within its margins (never under 10 mm); its Excel export prints the same
// way from a spreadsheet program: one page wide, the column titles on every page.
void TestReportOutput::paperFollowsTheTemplate()
{
    QFETCH(QString, orientation);
    QFETCH(double, margin);
    QFETCH(double, printed);
    if (!havePoppler())
        QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
    QTemporaryDir dir;
    QFile source(fixture::exampleTemplate());
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(source.readAll());
    // Plain text replacement on the template; if the template lacks these exact strings the copy
    // keeps its defaults. arg(0.3) gives "margin = 0.3".
    text.replace(QStringLiteral("orientation = portrait"), QStringLiteral("orientation = ") + orientation);
    text.replace(QStringLiteral("margin = 1.5"), QStringLiteral("margin = %1").arg(margin));
    const QString grf = dir.filePath(QStringLiteral("ledger.grf"));
    QFile copy(grf);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
    copy.close();
    Report report;
    QVERIFY(report.loadFromFile(grf));
    // The handler runs on requery and fills 60 records, setting only pzid, zy and jffse.
    report.setFetchHandler([](Report &r) {
        for (const fixture::Line &l : fixture::sampleLines(60)) {
            r.records().append();
            r.records().setValue(QStringLiteral("pzid"), l.pzid);
            r.records().setValue(QStringLiteral("zy"), l.zy);
            r.records().setValue(QStringLiteral("jffse"), l.jffse);
            r.records().post();
        }
    });
    QVERIFY(report.requery());
    QVERIFY(report.setParameter(QStringLiteral("dwmc"), QStringLiteral("日月人金行有限公司")));
    const QString pdf = dir.filePath(QStringLiteral("ledger.pdf"));
    QString error;
    QVERIFY2(exportPdf(report, pdf, &error), qPrintable(error));
    const QList<testkit::PdfPage> pages = testkit::pdfPages(pdf);
    QVERIFY(!pages.isEmpty());
    // Points per millimetre, about 2.835, so a 15 mm margin is about 42.5 pt.
    constexpr double mm = 72.0 / 25.4;
    for (const testkit::PdfPage &p : pages) {
        QCOMPARE(p.size.width() > p.size.height(), orientation == QLatin1String("landscape"));
        // The inked area must start at or after the margin on the left and top and end before it
        // on the right, with 0.5 pt of tolerance; the bottom is not checked.
        QVERIFY2(p.ink.left() >= printed * mm - 0.5 && p.ink.top() >= printed * mm - 0.5
                     && p.ink.right() <= p.size.width() - printed * mm + 0.5,
                 qPrintable(QStringLiteral("text from %1,%2 to %3").arg(p.ink.left()).arg(p.ink.top()).arg(p.ink.right())));
        // No page text may contain code points from U+2E80 to U+2FDF, the CJK radical blocks.
        for (const QChar ch : p.text)
            QVERIFY2(ch.unicode() < 0x2E80 || ch.unicode() > 0x2FDF, qPrintable(p.text.left(200)));
    }
    QVERIFY2(pages.first().text.contains(QStringLiteral("日月人金行有限公司")), qPrintable(pages.first().text.left(200)));
    QVERIFY(pages.first().text.contains(QStringLiteral("借方发生额")));

    const QString xlsx = dir.filePath(QStringLiteral("ledger.xlsx"));
    QVERIFY2(exportExcel(report, xlsx, {}, &error), qPrintable(error));
    const QString sheet = testkit::zipEntry(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString book = testkit::zipEntry(xlsx, QStringLiteral("xl/workbook.xml"));
    // fitToPage must be on for the page setup's fit settings to take effect.
    QVERIFY(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>")));
    // Only the first <pageSetup> element is checked; captured(0) is empty if none is found, and
    // the attribute checks then fail.
    const QString pageSetup = QRegularExpression(QStringLiteral("<pageSetup [^>]*>")).match(sheet).captured(0);
    for (const QString &attribute : {QStringLiteral("paperSize=\"9\""), QStringLiteral("orientation=\"%1\"").arg(orientation),
                                     QStringLiteral("fitToHeight=\"0\"")})
        QVERIFY2(pageSetup.contains(attribute), qPrintable(pageSetup));
    // Spreadsheet margins are in inches: 15 mm is written as about 0.5906, and each of the four
    // sides must convert back to within 0.01 mm.
    const QRegularExpressionMatch margins = QRegularExpression(QStringLiteral("<pageMargins left=\"([0-9.]+)\" right=\"([0-9.]+)\" "
                                                                              "top=\"([0-9.]+)\" bottom=\"([0-9.]+)\""))
                                                .match(sheet);
    QVERIFY2(margins.hasMatch(), qPrintable(sheet.right(400)));
    for (int side = 1; side <= 4; ++side)
        QVERIFY2(qAbs(margins.captured(side).toDouble() * 25.4 - printed) < 0.01, qPrintable(margins.captured(0)));
    // Header lines (two), the titles, 60 records, the footer line: A1 to the last column of row 64.
    QVERIFY2(book.contains(QRegularExpression(QStringLiteral("_xlnm.Print_Area\" localSheetId=\"0\">'明细账'!\\$A\\$1:\\$[A-Z]+\\$64<"))),
             qPrintable(book));
    // Row 3, the column titles, repeats on each printed page.
    QVERIFY2(book.contains(QStringLiteral("_xlnm.Print_Titles\" localSheetId=\"0\">'明细账'!$3:$3<")), qPrintable(book));
}

// With the temporary folder full the export names that cause, in Chinese,
// and leaves the earlier file of the target's name as it was.
void TestReportOutput::excelExportWithTheTemporaryFolderFull()
{
    // An empty path means no small disk is available here, and the test hands off to
    // testkit::runOnSmallDisk and returns.
    const QString disk = testkit::smallDisk();
    if (disk.isEmpty())
        return testkit::runOnSmallDisk();
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(400)));
    QVERIFY(report.requery());
    QTemporaryDir dir;   // the target, on the ordinary disk
    const QString path = dir.filePath(QStringLiteral("明细账.xlsx"));
    QString error;
    // The first export goes to the ordinary disk and must succeed; its bytes become the baseline
    // the failed export must not change.
    QVERIFY2(exportExcel(report, path, {}, &error), qPrintable(error));
    QFile first(path);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray earlier = first.readAll();
    first.close();
    // TMPDIR is saved, distinguishing unset (null) from set, so it can be restored exactly.
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(disk));
    QVERIFY(testkit::fillDisk(disk));
    const bool written = exportExcel(report, path, {}, &error);
    // TMPDIR is restored before any assertion, because a failing QVERIFY returns early and would
    // leave later tests with the full disk as their temporary folder.
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    QVERIFY(!written);
    QVERIFY2(error.contains(QStringLiteral("临时文件夹")) && error.contains(QStringLiteral("空间不足")) && error.contains(path),
             qPrintable(error));
    // The message names the temporary folder being out of space, and must not mention ZIP.
    QVERIFY2(!error.contains(QStringLiteral("ZIP")), qPrintable(error));
    // The earlier export stays as it was, and the message says so.
    QVERIFY2(error.contains(QStringLiteral("原有的同名文件保持不变")), qPrintable(error));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), earlier);
}

// QTEST_MAIN supplies main; the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
