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
#include <zip.h>

using namespace reporting;

namespace {

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QByteArray zipEntry(const QString &path, const char *name)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return QByteArray();
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(z, name, 0)) {
            data.resize(qsizetype(st.size));
            if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
                data.clear();
            zip_fclose(f);
        }
    }
    zip_close(z);
    return data;
}

bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

} // namespace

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
};

void TestReportOutput::pdfCarriesChineseTextsAndChangedControls()
{
    if (!havePoppler())
        QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(120)));
    QVERIFY(report.requery());
    QVERIFY(report.setControlText(QStringLiteral("Header_StaticBox_RQ"), QStringLiteral("日期:2008-01-01 - 2008-12-31")));
    QVERIFY(report.setParameter(QStringLiteral("dwmc"), QStringLiteral("华南贸易有限公司")));
    QVERIFY(report.setControlVisible(QStringLiteral("Footer_StaticBox_Note"), false));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("明细账.pdf"));
    QString error;
    QVERIFY2(exportPdf(report, path, &error), qPrintable(error));
    const QString text = pdfText(path);
    for (const QString &expected : {QStringLiteral("明细账"), QStringLiteral("华南贸易有限公司"),
                                    QStringLiteral("日期:2008-01-01 - 2008-12-31"), QStringLiteral("借方发生额"),
                                    QStringLiteral("购入原材料118"), QStringLiteral("本月合计"), QStringLiteral("4,938.00")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QVERIFY(!text.contains(QStringLiteral("本期合计以账簿为准")));   // hidden control
    QVERIFY(!text.contains(QStringLiteral("-4,938.00")));           // display text without sign
    // 120 rows of 0.55 cm do not fit one A4 page; the titles repeat on every page.
    const int pages = pdfPages(path);
    QVERIFY(pages >= 2);
    QCOMPARE(text.count(QStringLiteral("借方发生额")), pages);
}

void TestReportOutput::printGoesThroughTheDialogSeam_data()
{
    QTest::addColumn<bool>("withDialog");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("printed");
    QTest::newRow("dialog accepted") << true << true << true;
    QTest::newRow("dialog cancelled") << true << false << false;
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
    sandbox.fileDialogs.answerPrint(accept);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = sandbox.root() + QStringLiteral("/printed.pdf");
    printer.setOutputFileName(path);
    QString error;
    QCOMPARE(printReport(report, nullptr, withDialog, &printer, &error), printed);
    QVERIFY2(error.isEmpty(), qPrintable(error));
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
    QVERIFY(!exportPdf(report, QStringLiteral("/nonexistent-folder/x.pdf"), &error));
    QVERIFY2(error.contains(QStringLiteral("/nonexistent-folder/x.pdf")), qPrintable(error));
}

void TestReportOutput::previewRendersPages()
{
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(150)));
    QVERIFY(report.requery());
    std::unique_ptr<QPrintPreviewDialog> preview(createPreview(report, nullptr));
    QCOMPARE(preview->windowTitle(), QStringLiteral("明细账"));
    auto *widget = preview->findChild<QPrintPreviewWidget *>();
    QVERIFY(widget);
    preview->open();   // not modal for the test: nothing waits on it
    widget->updatePreview();
    QTRY_VERIFY(widget->pageCount() >= 2);
    preview->close();
}

void TestReportOutput::excelExport_data()
{
    QTest::addColumn<bool>("sections");
    QTest::addColumn<bool>("styles");
    QTest::addColumn<bool>("borders");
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
    QVERIFY(report.setColumnVisible(QStringLiteral("ye"), false));
    // Tick the second line (pzid 1).
    RecordSet &rs = report.records();
    rs.moveTo(1);
    rs.setValue(QStringLiteral("Checked"), -3);
    rs.post();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("调整事项明细表.xlsx"));
    QString error;
    QVERIFY2(exportExcel(report, path, ExcelOptions{sections, styles, borders}, &error), qPrintable(error));

    const QString strings = QString::fromUtf8(zipEntry(path, "xl/sharedStrings.xml"));
    const QString sheet = QString::fromUtf8(zipEntry(path, "xl/worksheets/sheet1.xml"));
    const QString workbook = QString::fromUtf8(zipEntry(path, "xl/workbook.xml"));
    const QString stylesXml = QString::fromUtf8(zipEntry(path, "xl/styles.xml"));
    QVERIFY(!sheet.isEmpty());
    QVERIFY(workbook.contains(QStringLiteral("name=\"明细账\"")));
    for (const QString &s : {QStringLiteral("借方发生额"), QStringLiteral("购入原材料28"), QStringLiteral("本月合计"),
                             QStringLiteral("√")})
        QVERIFY2(strings.contains(s), qPrintable(s));
    QVERIFY(!strings.contains(QStringLiteral("余额")));   // hidden column
    QCOMPARE(strings.contains(QStringLiteral("华南贸易有限公司")), sections);
    QCOMPARE(strings.contains(QStringLiteral("本期合计以账簿为准")), sections);
    QCOMPARE(sheet.contains(QStringLiteral("<mergeCell ")), sections && styles);
    // Amounts are numbers with their sign, whatever the screen shows.
    QVERIFY(sheet.contains(QStringLiteral("<v>-4938</v>")));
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
    QVERIFY(!exportExcel(report, QStringLiteral("/nonexistent-folder/x.xlsx"), {}, &error));
    QVERIFY2(error.contains(QStringLiteral("does not exist")), qPrintable(error));
}

void TestReportOutput::exportsFailVisiblyOnAFullDisk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("keepsEarlier");
    QTest::newRow("excel") << "xlsx" << true;
    QTest::newRow("pdf") << "pdf" << true;
    // Printing to a file lets the printer write the file itself; the cut
    // document is still told.
    QTest::newRow("printed to a file") << "print" << false;
}

void TestReportOutput::exportsFailVisiblyOnAFullDisk()
{
    QFETCH(QString, kind);
    QFETCH(bool, keepsEarlier);
    Report report;
    QVERIFY(fixture::setUp(report, fixture::sampleLines(40)));
    QVERIFY(report.requery());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("报表.") + kind);
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    QString error;
    bool written = true;
    {
        testkit::DiskFullAfter full(2048);
        if (!full.isActive())
            QSKIP("no file-size limit on this system");
        if (kind == QLatin1String("print")) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            written = printReport(report, nullptr, false, &printer, &error);
        } else {
            written = kind == QLatin1String("pdf") ? exportPdf(report, path, &error) : exportExcel(report, path, {}, &error);
        }
    }
    QVERIFY(!written);
    QVERIFY2(error.contains(path), qPrintable(error));
    if (!keepsEarlier)
        return;
    // The earlier file is untouched and nothing half-written is left beside it.
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier export"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
