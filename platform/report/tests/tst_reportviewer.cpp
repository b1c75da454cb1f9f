// The viewer: what it shows, what it reports, selection and search.

#include "reportfixture.h"
#include "reportviewer.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace reporting;

class TestReportViewer : public QObject {
    Q_OBJECT
private slots:
    void showsFetchedRecordsInOrderWithTheirFormatting();
    void changedControlTextShowsInTheBand();
    void columnChangesReachTheGrid();
    void cellClicksReportColumnAndRow_data();
    void cellClicksReportColumnAndRow();
    void clickOnBandControlReportsItsName();
    void tickToggledByAClickIsRedrawn();
    void selectionMovesTheCursor();
    void search_data();
    void search();
    void searchBarOpensForEmptyText();
    void stopRefreshAndReportGone();
};

namespace {
struct Shown {
    Report report;
    ReportViewer viewer;
    bool ok = false;
    explicit Shown(int rows)
    {
        ok = fixture::setUp(report, fixture::sampleLines(rows));
        viewer.setReport(&report);
        viewer.resize(900, 600);
        viewer.show();
        viewer.start();
    }
    QRect cell(int row, const QString &column) const
    {
        QTableView *t = viewer.grid();
        return t->visualRect(t->model()->index(row, report.columnIndex(column)));
    }
};
} // namespace

void TestReportViewer::showsFetchedRecordsInOrderWithTheirFormatting()
{
    Shown s(12);
    QVERIFY(s.ok);
    QAbstractItemModel *m = s.viewer.grid()->model();
    QCOMPARE(m->rowCount(), 12);
    const int zy = s.report.columnIndex(QStringLiteral("zy"));
    const int jf = s.report.columnIndex(QStringLiteral("jffse"));
    const QList<fixture::Line> lines = fixture::sampleLines(12);
    for (int row = 0; row < lines.size(); ++row) {
        QCOMPARE(m->index(row, zy).data().toString(), lines[row].zy);
        const bool negative = lines[row].jffse < 0;
        QCOMPARE(m->index(row, jf).data(Qt::ForegroundRole).value<QColor>(), negative ? QColor(Qt::red) : QColor(Qt::black));
        QVERIFY(!m->index(row, jf).data().toString().startsWith(QLatin1Char('-')));
        const bool total = lines[row].zy == QStringLiteral("本月合计");
        QCOMPARE(m->index(row, zy).data(Qt::TextAlignmentRole).toInt(),
                 int(total ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter)));
    }
    QCOMPARE(m->headerData(zy, Qt::Horizontal).toString(), QStringLiteral("摘要"));
    QCOMPARE(s.viewer.selectedRow(), 0);
}

void TestReportViewer::changedControlTextShowsInTheBand()
{
    Shown s(3);
    QVERIFY(s.ok);
    QVERIFY(s.viewer.headerBand()->isVisible());
    const QImage before = s.viewer.headerBand()->grab().toImage();
    QVERIFY(s.report.setControlText(QStringLiteral("Header_StaticBox_RQ"), QStringLiteral("日期:2008-01-01 - 2008-12-31")));
    const QImage changed = s.viewer.headerBand()->grab().toImage();
    QVERIFY(changed != before);
    QVERIFY(s.report.setControlText(QStringLiteral("Header_StaticBox_RQ"), QStringLiteral("日期:")));
    QCOMPARE(s.viewer.headerBand()->grab().toImage(), before);
    // Hiding the section hides the band.
    QVERIFY(s.report.setSectionVisible(QStringLiteral("Header"), false));
    QVERIFY(!s.viewer.headerBand()->isVisible());
}

void TestReportViewer::columnChangesReachTheGrid()
{
    Shown s(3);
    QVERIFY(s.ok);
    QTableView *t = s.viewer.grid();
    const int tick = s.report.columnIndex(QStringLiteral("CheckBox"));
    const int zy = s.report.columnIndex(QStringLiteral("zy"));
    const int wide = t->columnWidth(zy);
    QVERIFY(s.report.setColumnWidth(QStringLiteral("zy"), 3.1));
    QCOMPARE(t->columnWidth(zy), qRound(wide * 3.1 / 6.2));
    QVERIFY(s.report.setColumnVisible(QStringLiteral("CheckBox"), false));
    QVERIFY(t->isColumnHidden(tick));
    QVERIFY(s.report.setColumnCaption(QStringLiteral("zy"), QStringLiteral("摘 要")));
    QCOMPARE(t->model()->headerData(zy, Qt::Horizontal).toString(), QStringLiteral("摘 要"));
    QVERIFY(s.report.setControlVisible(QStringLiteral("StaticBox_zy"), false));
    QCOMPARE(t->model()->headerData(zy, Qt::Horizontal).toString(), QString());
}

void TestReportViewer::cellClicksReportColumnAndRow_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("row");
    QTest::newRow("tick column") << QStringLiteral("CheckBox") << 2;
    QTest::newRow("summary") << QStringLiteral("zy") << 5;
    QTest::newRow("amount, first row") << QStringLiteral("jffse") << 0;
}

void TestReportViewer::cellClicksReportColumnAndRow()
{
    QFETCH(QString, column);
    QFETCH(int, row);
    Shown s(8);
    QVERIFY(s.ok);
    QSignalSpy clicked(&s.viewer, &ReportViewer::contentCellClicked);
    QSignalSpy doubleClicked(&s.viewer, &ReportViewer::contentCellDoubleClicked);
    QSignalSpy controlDouble(&s.viewer, &ReportViewer::controlDoubleClicked);
    QWidget *vp = s.viewer.grid()->viewport();
    const QPoint at = s.cell(row, column).center();

    QTest::mouseClick(vp, Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), column);
    QCOMPARE(clicked.at(0).at(1).toInt(), row);
    QCOMPARE(s.report.records().currentRow(), row);
    QCOMPARE(s.viewer.selectedRow(), row);

    QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).toString(), column);
    QCOMPARE(doubleClicked.at(0).at(1).toInt(), row);
    QCOMPARE(controlDouble.count(), 1);
    QCOMPARE(controlDouble.at(0).at(0).toString(), s.report.column(column)->contentBox.name);
}

void TestReportViewer::clickOnBandControlReportsItsName()
{
    Shown s(6);
    QVERIFY(s.ok);
    s.viewer.setSelectedRow(4);
    QSignalSpy clicked(&s.viewer, &ReportViewer::controlClicked);
    QSignalSpy doubled(&s.viewer, &ReportViewer::controlDoubleClicked);
    QWidget *band = s.viewer.headerBand();
    const double pxPerCm = band->logicalDpiX() / 2.54;
    // Header_FieldBox_dwmc sits at 0, 1.0 cm with a height of 0.6 cm.
    const QPoint onDwmc(int(1.0 * pxPerCm), int(1.3 * pxPerCm));
    QTest::mouseClick(band, Qt::LeftButton, {}, onDwmc);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("Header_FieldBox_dwmc"));
    QCOMPARE(clicked.at(0).at(1).toInt(), 4);
    QTest::mouseDClick(band, Qt::LeftButton, {}, onDwmc);
    QCOMPARE(doubled.count(), 1);
    // Blank space of the band is no control.
    QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(int(17.5 * pxPerCm), int(0.95 * pxPerCm)));
    QCOMPARE(clicked.count(), 1);
}

void TestReportViewer::tickToggledByAClickIsRedrawn()
{
    Shown s(6);
    QVERIFY(s.ok);
    // The module's click handler: toggle the tick of the clicked line and post it.
    connect(&s.viewer, &ReportViewer::contentCellClicked, &s.report, [&s](const QString &column, int) {
        if (column.compare(QStringLiteral("checkbox"), Qt::CaseInsensitive) != 0)
            return;
        RecordSet &rs = s.report.records();
        rs.edit();
        rs.setValue(QStringLiteral("Checked"), rs.asInteger(QStringLiteral("Checked")) == -4 ? -3 : -4);
        rs.post();
    });
    QSignalSpy redrawn(s.viewer.grid()->model(), &QAbstractItemModel::dataChanged);
    const int tick = s.report.columnIndex(QStringLiteral("CheckBox"));
    for (int row : {1, 4}) {   // pzid 1 has a box, pzid 0 has none and stays so
        QTest::mouseClick(s.viewer.grid()->viewport(), Qt::LeftButton, {}, s.cell(row, QStringLiteral("CheckBox")).center());
        QCOMPARE(redrawn.last().at(0).value<QModelIndex>().row(), row);
    }
    QCOMPARE(s.report.checkState(1, tick), -3);
    QCOMPARE(s.report.checkState(4, tick), 0);
}

void TestReportViewer::selectionMovesTheCursor()
{
    Shown s(5);
    QVERIFY(s.ok);
    QSignalSpy changed(&s.viewer, &ReportViewer::selectionChanged);
    s.viewer.setSelectedRow(3);
    QCOMPARE(s.viewer.selectedRow(), 3);
    QCOMPARE(s.report.records().currentRow(), 3);
    QCOMPARE(changed.last().at(0).toInt(), 3);
    s.viewer.setSelectedRow(99);
    QCOMPARE(s.viewer.selectedRow(), 3);
    QTest::keyClick(s.viewer.grid(), Qt::Key_Down);
    QCOMPARE(s.report.records().currentRow(), 4);
}

void TestReportViewer::search_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("options");   // bits in the order of SearchOptions
    QTest::addColumn<int>("foundRow");  // -1: not found, selection unchanged

    // Lines: 购入原材料0..3, 本月合计 (4), 购入原材料5..8, 本月合计 (9), ...
    QTest::newRow("next after current") << 0 << QStringLiteral("本月合计") << 0 << 4;
    QTest::newRow("next skips current hit") << 4 << QStringLiteral("本月合计") << 0 << 9;
    QTest::newRow("from first") << 6 << QStringLiteral("原材料1") << 0b000001 << 1;
    QTest::newRow("whole text") << 0 << QStringLiteral("购入原材料1") << 0b000100 << 1;
    QTest::newRow("whole text refuses a substring") << 0 << QStringLiteral("原材料1") << 0b000100 << -1;
    QTest::newRow("backward") << 8 << QStringLiteral("本月合计") << 0b001000 << 4;
    QTest::newRow("no wrap at the end") << 10 << QStringLiteral("原材料0") << 0 << -1;
    QTest::newRow("wrap around") << 10 << QStringLiteral("原材料0") << 0b100000 << 0;
    QTest::newRow("amount text") << 0 << QStringLiteral("3,703.50") << 0 << 2;
    QTest::newRow("date text") << 0 << QStringLiteral("2008-01-08") << 0 << 7;
}

void TestReportViewer::search()
{
    QFETCH(int, startRow);
    QFETCH(QString, text);
    QFETCH(int, options);
    QFETCH(int, foundRow);
    Shown s(12);
    QVERIFY(s.ok);
    s.viewer.setSelectedRow(startRow);
    SearchOptions o;
    o.fromFirst = options & 1;
    o.caseSensitive = options & 2;
    o.wholeText = options & 4;
    o.backward = options & 8;
    o.showSearchBar = options & 16;
    o.wrapAround = options & 32;
    QCOMPARE(s.viewer.search(text, o), foundRow >= 0);
    QCOMPARE(s.viewer.selectedRow(), foundRow >= 0 ? foundRow : startRow);
    QCOMPARE(s.report.records().currentRow(), s.viewer.selectedRow());
}

void TestReportViewer::searchBarOpensForEmptyText()
{
    Shown s(12);
    QVERIFY(s.ok);
    SearchOptions o;
    o.showSearchBar = true;
    o.wrapAround = true;
    QVERIFY(!s.viewer.search(QString(), o));
    QVERIFY(s.viewer.searchField()->isVisible());
    // The user's text, then Enter: the search runs with the bar's options (wrapping).
    s.viewer.setSelectedRow(11);
    s.viewer.searchField()->setText(QStringLiteral("原材料2"));
    QTest::keyClick(s.viewer.searchField(), Qt::Key_Return);
    QCOMPARE(s.viewer.selectedRow(), 2);
}

void TestReportViewer::stopRefreshAndReportGone()
{
    auto *report = new Report;
    QList<fixture::Line> lines = fixture::sampleLines(3);
    QVERIFY(fixture::setUp(*report, lines));
    ReportViewer viewer;
    viewer.setReport(report);
    viewer.start();
    QCOMPARE(viewer.grid()->model()->rowCount(), 3);
    viewer.stop();
    QCOMPARE(viewer.grid()->model()->rowCount(), 0);
    // Records appended by the program after the viewer started show up.
    viewer.start();
    RecordSet &rs = report->records();
    rs.append();
    rs.setValue(QStringLiteral("zy"), QStringLiteral("追加"));
    rs.post();
    QCOMPARE(viewer.grid()->model()->rowCount(), 4);
    viewer.refresh();   // the fetch event supplies the three lines again
    QCOMPARE(viewer.grid()->model()->rowCount(), 3);
    delete report;
    QCOMPARE(viewer.grid()->model()->rowCount(), 0);
    viewer.refresh();
    QVERIFY(!viewer.search(QStringLiteral("x")));
}

QTEST_MAIN(TestReportViewer)
#include "tst_reportviewer.moc"
