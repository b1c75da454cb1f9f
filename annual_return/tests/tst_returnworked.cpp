// The hand-computed firms end to end: entered through the workbench, the
// settlement calculated, then the return sheet opened on each report of the
// shipped catalogue and template. Every expected figure of a form that the
// return prints must stand in its line's cell of that sheet (zeros blank),
// the header must carry the firm, and reopening without a change must not
// rebuild while a change must.

#include "frm_sds_nssb.h"
#include "returncells.h"
#include "settlecalc.h"
#include "sheetcontrol.h"
#include "testkit.h"
#include "workedcase.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace core;
using namespace wbtest;
using namespace workedcase;

namespace {

bool open(TFrm_Sds_NSSB &form, int bbid)
{
    return returncells::openReport(form, bbid);
}

// Where the return prints a form's line and column: the report, its sheet,
// the row of the line and the column of the value. False when the return
// does not print that figure.
struct Place {
    int bbid = 0, sheet = 0, row = 0, col = 0;
    bool percent = false;   // a rate kept in percent, shown as a fraction with a % sign
};

// The usual height of a word on a printed page: the measure of its text size.
double medianWordHeight(const testkit::PdfPage &page)
{
    QList<double> heights;
    for (const QRectF &w : page.words)
        heights.append(w.height());
    std::sort(heights.begin(), heights.end());
    return heights.isEmpty() ? 0 : heights.at(heights.size() / 2);
}

// Where the columns of a printed sheet stand on its pages, in points from
// the page's left edge: the sheet's used columns scaled to the width between
// its margins (never enlarged; a one-page sheet to the height as well) and
// centred. edges[i] is the left edge of the used range's column i.
QList<double> printedColumnEdges(const gridsheet::Workbook &book, int s, const QSizeF &page)
{
    const gridsheet::Sheet *sh = book.sheet(s);
    const gridsheet::CellRange used = book.usedRange(s);
    constexpr double mm = 72.0 / 25.4;
    const double paintWidth = page.width() - (sh->page.left + sh->page.right) * mm;
    const double paintHeight = page.height() - (sh->page.top + sh->page.bottom) * mm;
    double width = 0, height = 0;
    for (int c = used.col1; c <= used.col2; ++c)
        if (!sh->column(c).hidden)
            width += sh->column(c).width;
    for (int r = used.row1; r <= used.row2; ++r)
        if (!sh->row(r).hidden)
            height += sh->row(r).height;
    double scale = qMin(0.75, paintWidth / width);   // points per sheet pixel (96 a inch)
    if (sh->page.onePage)
        scale = qMin(scale, paintHeight / height);
    double x = sh->page.left * mm + qMax(0.0, (paintWidth - width * scale) / 2);
    QList<double> edges;
    for (int c = used.col1; c <= used.col2 + 1; ++c) {
        edges << x;
        if (c <= used.col2 && !sh->column(c).hidden)
            x += sh->column(c).width * scale;
    }
    return edges;
}

// The texts of the sheet's table (bordered text cells) that a page prints
// beyond their cell: a word of the page that is part of a cell's text and
// starts or centres in that cell's columns must end inside them. `whole`
// names texts that must be found printed inside their cells.
QStringList cutTexts(const gridsheet::Workbook &book, int s, const QList<testkit::PdfPage> &pages,
                     const QStringList &whole)
{
    const gridsheet::Sheet *sh = book.sheet(s);
    const gridsheet::CellRange used = book.usedRange(s);
    struct Box {
        QString text;
        double left, right;
    };
    QList<Box> boxes;
    QList<double> edges;
    if (!pages.isEmpty())
        edges = printedColumnEdges(book, s, pages.first().size);
    sh->forEachCell([&](int c, int r, const gridsheet::Cell &cell) {
        if (!cell.format.borders || cell.value.kind != gridsheet::Value::Text || sh->row(r).hidden || c < used.col1)
            return;
        const gridsheet::CellRange merge = sh->mergeAt(c, r);
        if (merge.isValid() && (merge.col1 != c || merge.row1 != r))
            return;
        const int last = merge.isValid() ? merge.col2 : c;
        if (last + 1 - used.col1 >= edges.size())
            return;
        boxes.append({QString(cell.value.text).remove(QLatin1Char(' ')).remove(QChar(0x3000)),
                      edges.at(c - used.col1), edges.at(last + 1 - used.col1)});
    });
    QStringList cut;
    QSet<QString> found;
    constexpr double slack = 1.0;   // points
    for (const testkit::PdfPage &page : pages) {
        for (int i = 0; i < page.wordTexts.size() && i < page.words.size(); ++i) {
            const QString w = QString(page.wordTexts.at(i)).remove(QChar(0x3000));
            if (w.size() < 2)
                continue;
            const QRectF &at = page.words.at(i);
            bool inside = false, candidate = false;
            for (const Box &b : std::as_const(boxes)) {
                if (!b.text.contains(w))
                    continue;
                const bool starts = at.left() >= b.left - slack && at.left() <= b.right;
                const bool centred = at.center().x() >= b.left && at.center().x() <= b.right;
                if (!starts && !centred)
                    continue;
                candidate = true;
                if (at.left() >= b.left - slack && at.right() <= b.right + slack) {
                    inside = true;
                    found.insert(b.text);
                }
            }
            if (candidate && !inside)
                cut << QStringLiteral("“%1” from %2 to %3 pt").arg(w).arg(at.left(), 0, 'f', 1).arg(at.right(), 0, 'f', 1);
        }
    }
    for (const QString &text : whole)
        if (!found.contains(text))
            cut << QStringLiteral("“%1” not printed inside its cell").arg(text);
    return cut;
}

bool placeOf(const Expectation &e, Place *place)
{
    static const QHash<QString, int> reports{{QStringLiteral("main"), 51101}, {QStringLiteral("fb1"), 51106},
                                             {QStringLiteral("fb2"), 51107},  {QStringLiteral("fb3"), 51108},
                                             {QStringLiteral("fb4a"), 51109}, {QStringLiteral("fb4b"), 51109},
                                             {QStringLiteral("fb5"), 51110},  {QStringLiteral("fb7"), 51112},
                                             {QStringLiteral("fb8"), 51113},  {QStringLiteral("fb10"), 51115}};
    const QString form = e.ref.section(QLatin1Char('.'), 0, 0);
    const int line = e.ref.section(QLatin1Char('.'), 1).toInt();
    if (!reports.contains(form))
        return false;
    place->bbid = reports.value(form);
    const QString v = returncells::indicatorColumn(place->bbid, line, e.indicator, e.column, &place->percent);
    return !v.isEmpty() && returncells::cellOf(place->bbid, line, 1, v, &place->sheet, &place->row, &place->col);
}

} // namespace

class TestReturnWorked : public QObject {
    Q_OBJECT

private:
    CaseSandbox cs;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { cs.init(); }
    void cleanup() { cs.cleanup(); }

    // An amount saved after the return was built marks the figures out of
    // date. Wherever the return is next opened, printed or exported, the
    // figures are brought up to date before it is rebuilt: every line that
    // follows from the amount shows it, and the flags say both are current.
    void aSavedAmountReachesEveryLine_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("opened on its own") << QStringLiteral("open");
        QTest::newRow("shown in a host's page") << QStringLiteral("host");
        QTest::newRow("printed") << QStringLiteral("print");
        QTest::newRow("exported") << QStringLiteral("export");
    }

    void aSavedAmountReachesEveryLine()
    {
        QFETCH(QString, action);
        const QString path = casesDir() + QStringLiteral("/profit.txt");
        const WorkedCase c = readCase(path);
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));

        QWidget host;
        auto *form = new TFrm_Sds_NSSB(action == QLatin1String("host") ? &host : nullptr);
        std::unique_ptr<TFrm_Sds_NSSB> own(action == QLatin1String("host") ? nullptr : form);
        if (action == QLatin1String("host")) {
            form->setWindowFlags(Qt::Widget);
            host.show();
        }
        QVERIFY(open(*form, 51101));
        auto printed = [form](int line) {
            Place p;
            Expectation e;
            e.ref = QStringLiteral("main.%1").arg(line);
            e.indicator = indicatorOf(e.ref);
            e.column = QStringLiteral("zzje");
            return placeOf(e, &p) ? form->sheet()->GetCellString(p.col, p.row, p.sheet) : QStringLiteral("nowhere");
        };
        auto shown = [&printed](int line) { return QString(printed(line)).remove(QLatin1Char(',')).toDouble(); };
        QCOMPARE(shown(13), 557678.61);

        // 营业税金及附加 85000.00 -> 95000.00: line 13 falls by 10000.00; the
        // public donations allowed (12% of line 13) fall by 1200.00, which is
        // added back, so line 23 falls by 8800.00 to 1156606.63, and line 30
        // is 25% of it, 289151.6575 -> 289151.66.
        {
            OpenPage page;
            QCOMPARE(enter(page, GISsnd, 2, 2003, QStringLiteral("zzje"), QStringLiteral("95000.00")), QString());
        }
        QCOMPARE(ZovoSetCalParamNstz(1, GISsnd, 0), QStringLiteral("0"));

        if (action == QLatin1String("open") || action == QLatin1String("host")) {
            QVERIFY(open(*form, 51101));
        } else if (action == QLatin1String("print")) {
            const QString pdf = cs.sb->root() + QStringLiteral("/printed.pdf");
            form->sheet()->printer()->setOutputFormat(QPrinter::PdfFormat);
            form->sheet()->printer()->setOutputFileName(pdf);
            cs.sb->fileDialogs.answerPrint(true);
            form->findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
            QVERIFY(QFileInfo(pdf).size() > 0);
        } else {
            const QString xlsx = cs.sb->root() + QStringLiteral("/return.xlsx");
            cs.sb->fileDialogs.answerFile(xlsx);
            cs.sb->boxes.expect(QStringLiteral("导出成功!"));
            form->findChild<QPushButton *>(QStringLiteral("B_Excel"))->click();
            QVERIFY(QFileInfo(xlsx).size() > 0);
        }

        QCOMPARE(shown(3), 95000.0);
        QCOMPARE(shown(13), 547678.61);
        QCOMPARE(shown(23), 1156606.63);
        QCOMPARE(shown(30), 289151.66);
        QCOMPARE(printed(30), QStringLiteral("289,151.66"));
        // The rate prints as the form has it.
        QCOMPARE(printed(26), QStringLiteral("25%"));
        QCOMPARE(scalar(QStringLiteral("select V1 from ZOVO_2008NSSBBMX where NSRID = 1 and BBID = 51101 and XH = 30")).toDouble(),
                 289151.66);
        QCOMPARE(ZovoCheckIsCalNstz(1, GISsnd), 1);
        QCOMPARE(ZovoCheckIsCalSbb(1, GISsnd), 1);
    }
    // A firm whose tax lands on exactly half a fen: line 25 is 102,484.18, so
    // line 27 is 25 % of it, 25,621.045, which the return shows and prints as
    // 25,621.05, as a hand check of line 25 x 25 % has it; the advertising
    // limit of 附表八 line 6 (15 % of 1,150,168.50 = 172,525.275) likewise
    // shows as 172,525.28. Line 40 follows: 25,621.05 - 20,000.00 = 5,621.05.
    void aHalfFenShowsAndPrintsRoundedUp()
    {
        const QString path = casesDir() + QStringLiteral("/halffen.txt");
        const WorkedCase c = readCase(path);
        const QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));

        TFrm_Sds_NSSB form;
        auto printed = [&form](const QString &ref) {
            Place p;
            Expectation e;
            e.ref = ref;
            e.indicator = indicatorOf(ref);
            e.column = QStringLiteral("zzje");
            return placeOf(e, &p) ? form.sheet()->GetCellString(p.col, p.row, p.sheet) : QStringLiteral("nowhere");
        };
        QVERIFY(open(form, 51113));
        QCOMPARE(printed(QStringLiteral("fb8.6")), QStringLiteral("172,525.28"));
        QCOMPARE(printed(QStringLiteral("fb8.7")), QStringLiteral("27,474.72"));
        QVERIFY(open(form, 51101));
        QCOMPARE(printed(QStringLiteral("main.25")), QStringLiteral("102,484.18"));
        QCOMPARE(printed(QStringLiteral("main.27")), QStringLiteral("25,621.05"));
        QCOMPARE(printed(QStringLiteral("main.30")), QStringLiteral("25,621.05"));
        QCOMPARE(printed(QStringLiteral("main.33")), QStringLiteral("25,621.05"));
        QCOMPARE(printed(QStringLiteral("main.40")), QStringLiteral("5,621.05"));
        QCOMPARE(scalar(QStringLiteral("select V1 from ZOVO_2008NSSBBMX where NSRID = 1 and BBID = 51101 and XH = 27")).toDouble(),
                 25621.05);

        // Printed as a person prints it: the page carries the same figures.
        const QString pdf = cs.sb->root() + QStringLiteral("/halffen.pdf");
        form.sheet()->printer()->setOutputFormat(QPrinter::PdfFormat);
        form.sheet()->printer()->setOutputFileName(pdf);
        cs.sb->fileDialogs.answerPrint(true);
        form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
        QVERIFY(QFileInfo(pdf).size() > 0);
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess reader;
        reader.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(reader.waitForFinished(30000));
        const QString text = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("102,484.18")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("25,621.05")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("25,621.04")), qPrintable(text));
        // Line 40 on its own, not as the tail of 25,621.05.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("(^|[^0-9,])5,621\\.05"))), qPrintable(text));
    }

    // Schedules 6 and 11 take more lines than their printed forms have blank
    // rows: every line the editors allow stands on the sheet in its own
    // visible row, above a total of all of them; with few lines the form's
    // blank rows show and the spare rows stay hidden, also after a sheet that
    // showed more lines is opened again.
    void everyLineAScheduleAllowsPrints_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<int>("most");    // lines the schedule's editor allows
        QTest::addColumn<int>("blank");   // rows the printed form has for them
        QTest::newRow("附表六") << 51111 << 20 << 10;
        QTest::newRow("附表十一") << 51116 << 99 << 8;
    }
    void everyLineAScheduleAllowsPrints()
    {
        QFETCH(int, bbid);
        QFETCH(int, most);
        QFETCH(int, blank);
        setUpFirm({{QStringLiteral("SYKJZD_DM"), QStringLiteral("2")}, {QStringLiteral("JWDKFF"), QStringLiteral("265")}}, kYear);
        // Line k carries k thousand in its first amount (境外所得 / 期初投资额).
        auto fill = [bbid](int lines) {
            exec(QStringLiteral("delete from ZOVO_2008FB6"));
            exec(QStringLiteral("delete from ZOVO_2008FB11"));
            for (int k = 1; k <= lines; ++k) {
                if (bbid == 51111)
                    exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, dmfs, gj_dm, je1, jllx) values (?, 1, ?, ?, ?, ?, 0)"),
                         {GISsnd, k, k <= 10 ? 263 : 264, 100 + (k - 1) % 10, k * 1000.0});
                else
                    exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, je1, jllx) values (?, 1, ?, ?, ?, ?, 0)"),
                         {GISsnd, k, k, QStringLiteral("被投资企业%1").arg(k), k * 1000.0});
            }
            QCOMPARE(ZovoSetCalParamNstz(1, GISsnd, 0), QStringLiteral("0"));
            QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));
        };
        const int sheetNo = scalar(QStringLiteral("select SHEET from ZOVO_DM_NSSB where BBID = ? and SSND = ?"), {bbid, GISsnd}).toInt();
        // The cell of line k's first amount (V2) on the sheet.
        auto cellOfLine = [bbid](int k, int *row, int *col) {
            int sheetOfLine = 0;
            return returncells::cellOf(bbid, k, k, QStringLiteral("V2"), &sheetOfLine, row, col);
        };
        int first = 0, last = 0, col = 0, lastCol = 0;
        QVERIFY(cellOfLine(1, &first, &col));
        QVERIFY(cellOfLine(most, &last, &lastCol));
        QCOMPARE(lastCol, col);
        QCOMPARE(last - first + 1, most);
        QVERIFY(!cellOfLine(most + 1, &last, &lastCol));

        TFrm_Sds_NSSB form;
        fill(most);
        QVERIFY(open(form, bbid));
        gridsheet::SheetControl *sheet = form.sheet();
        QCOMPARE(sheet->GetCurSheet(), sheetNo);
        QStringList wrong;
        for (int k = 1; k <= most; ++k) {
            const int row = first + k - 1;
            if (sheet->IsRowHidden(row, sheetNo) || qRound64(sheet->GetCellDouble(col, row, sheetNo)) != k * 1000)
                wrong << QStringLiteral("line %1 (row %2): hidden %3, shows %4")
                             .arg(k).arg(row).arg(sheet->IsRowHidden(row, sheetNo))
                             .arg(sheet->GetCellDouble(col, row, sheetNo));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        // The total below adds up every line: 1 + 2 + … + most thousand.
        QCOMPARE(qRound64(sheet->GetCellDouble(col, last + 1, sheetNo)), qint64(most) * (most + 1) / 2 * 1000);
        // The printed sheet holds them all.
        const QString pdf = cs.sb->root() + QStringLiteral("/lines.pdf");
        sheet->printer()->setOutputFormat(QPrinter::PdfFormat);
        sheet->printer()->setOutputFileName(pdf);
        cs.sb->fileDialogs.answerPrint(true);
        form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
        QVERIFY(QFileInfo(pdf).size() > 0);

        // Three lines: the form's blank rows show, the spare rows are hidden again.
        fill(3);
        QVERIFY(open(form, bbid));
        for (int row = first; row <= last; ++row)
            QVERIFY2(bool(sheet->IsRowHidden(row, sheetNo)) == (row >= first + blank), qPrintable(QString::number(row)));
        QCOMPARE(qRound64(sheet->GetCellDouble(col, first + 2, sheetNo)), 3000);
        QCOMPARE(qRound64(sheet->GetCellDouble(col, last + 1, sheetNo)), 6000);

        // No line at all: the row under the form's blank ones is its 合计 row,
        // captioned as the 2008 form prints it, on the sheet and on paper
        // (it printed with neither a caption nor a line number).
        int captionRow = 0, captionCol = 0, captionSheet = 0;
        QVERIFY(returncells::cellOf(bbid, 1, 1, QStringLiteral("V1"), &captionSheet, &captionRow, &captionCol));
        fill(0);
        QVERIFY(open(form, bbid));
        QCOMPARE(sheet->GetCellString(captionCol, last + 1, sheetNo), QStringLiteral("合计"));
        for (int k = 0; k < blank; ++k)
            QCOMPARE(sheet->GetCellString(captionCol, first + k, sheetNo), QString());
        if (!testkit::hasPdfTools())
            return;
        const QString empty = cs.sb->root() + QStringLiteral("/empty.pdf");
        cs.sb->fileDialogs.answerPrintToPdf(empty);
        form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
        const QList<testkit::PdfPage> pages = testkit::pdfPages(empty);
        QVERIFY(!pages.isEmpty());
        // The last blank line's number, and next, below it, the total's caption.
        const testkit::PdfPage &page = pages.first();
        bool under = false;
        for (int i = 0; i + 1 < page.wordTexts.size(); ++i)
            under = under
                || (page.wordTexts.at(i) == QString::number(blank) && page.wordTexts.at(i + 1) == QStringLiteral("合计")
                    && page.words.at(i + 1).top() >= page.words.at(i).bottom());
        QVERIFY2(under, qPrintable(page.wordTexts.join(QLatin1Char(' '))));
    }

    // Each form prints as the published one is laid out: on A4, the wide
    // schedules across the page, within margins a printer can print, its
    // text the form's text (searchable "纳税人", "金额"), at about the size
    // of the main table's, and notes under a table on the table's page.
    void everyFormPrintsOnItsPaper_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<int>("pageCount");        // 0: as many as it takes
        QTest::addColumn<QStringList>("whole");   // captions that must print whole in their cells
        QTest::newRow("main table") << 51101 << false << QStringLiteral("中华人民共和国企业所得税年度纳税申报表（A类）") << 0
                                    << QStringList();
        QTest::newRow("附表一（1）") << 51106 << false << QStringLiteral("企业所得税年度纳税申报表附表一（1）收入明细表") << 0
                                  << QStringList();
        QTest::newRow("附表三") << 51108 << false << QStringLiteral("企业所得税年度纳税申报表附表三纳税调整项目明细表") << 1
                             << QStringList();
        QTest::newRow("附表四") << 51109 << true << QStringLiteral("企业所得税年度纳税申报表附表四企业所得税弥补亏损明细表") << 0
                             << QStringList();
        // 47 lines: one page, as the published form, line 47 with the rest.
        QTest::newRow("附表五") << 51110 << false << QStringLiteral("企业所得税年度纳税申报表附表五税收优惠明细表") << 1
                             << QStringList{QStringLiteral("所属行业（工业企业其他企业）")};
        QTest::newRow("附表六") << 51111 << true << QStringLiteral("企业所得税年度纳税申报表附表六境外所得税抵免计算明细表") << 0
                             << QStringList();
        QTest::newRow("附表七") << 51112 << false << QStringLiteral("企业所得税年度纳税申报表附表七以公允价值计量资产纳税调整表") << 0
                             << QStringList{QStringLiteral("账载金额（公允价值）"), QStringLiteral("计税基础"),
                                            QStringLiteral("纳税调整额（纳税调减以“－”表示）")};
        QTest::newRow("附表九") << 51114 << true << QStringLiteral("企业所得税年度纳税申报表附表九资产折旧、摊销纳税调整明细表") << 0
                             << QStringList();
        QTest::newRow("附表十一") << 51116 << true
                              << QStringLiteral("企业所得税年度纳税申报表附表十一长期股权投资所得（损失）明细表") << 0
                              << QStringList{QStringLiteral("当年度结转金额"), QStringLiteral("结转以后年度待弥补金额"),
                                             QStringLiteral("已弥补金额"), QStringLiteral("本年度弥补金额"),
                                             QStringLiteral("权益法核算对初始投资成本调整产生的收益"),
                                             QStringLiteral("以前年度结转在本年度税前扣除的股权投资转让损失")};
    }

    void everyFormPrintsOnItsPaper()
    {
        QFETCH(int, bbid);
        QFETCH(bool, landscape);
        QFETCH(QString, heading);
        QFETCH(int, pageCount);
        QFETCH(QStringList, whole);
        if (!testkit::hasPdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed");
        setUpFirm({{QStringLiteral("SYKJZD_DM"), QStringLiteral("2")}}, kYear);
        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));
        TFrm_Sds_NSSB form;
        auto print = [&](int report) {
            const QString pdf = cs.sb->root() + QStringLiteral("/%1.pdf").arg(report);
            [&] { QVERIFY(open(form, report)); }();
            cs.sb->fileDialogs.answerPrintToPdf(pdf);
            form.findChild<QPushButton *>(QStringLiteral("B_Print"))->click();
            return testkit::pdfPages(pdf);
        };
        const QList<testkit::PdfPage> main = print(51101);
        const QList<testkit::PdfPage> pages = bbid == 51101 ? main : print(bbid);
        QVERIFY(!pages.isEmpty());
        const double mainText = medianWordHeight(main.first());
        constexpr double mm = 72.0 / 25.4;
        for (int i = 0; i < pages.size(); ++i) {
            const testkit::PdfPage &p = pages.at(i);
            const QString where = QStringLiteral("page %1: ").arg(i + 1);
            // A4: 595 x 842 points.
            const QSizeF a4 = landscape ? QSizeF(841.9, 595.3) : QSizeF(595.3, 841.9);
            QVERIFY2(qAbs(p.size.width() - a4.width()) < 1 && qAbs(p.size.height() - a4.height()) < 1,
                     qPrintable(where + QStringLiteral("%1 x %2 points").arg(p.size.width()).arg(p.size.height())));
            QVERIFY2(p.ink.left() >= 15 * mm - 0.5 && p.ink.top() >= 15 * mm - 0.5 && p.ink.right() <= p.size.width() - 15 * mm + 0.5
                         && p.ink.bottom() <= p.size.height() - 15 * mm + 0.5,
                     qPrintable(where + QStringLiteral("text from %1,%2 to %3,%4").arg(p.ink.left()).arg(p.ink.top())
                                            .arg(p.ink.right()).arg(p.ink.bottom())));
            for (const QChar ch : p.text)
                QVERIFY2(ch.unicode() < 0x2E80 || ch.unicode() > 0x2FDF, qPrintable(where + p.text));
            QVERIFY2(p.text.contains(QStringLiteral("行次")), qPrintable(where + p.text));
            // Across the page the wide schedules keep at least two thirds of the
            // main table's text size (upright they had 45 to 74 per cent).
            QVERIFY2(medianWordHeight(p) >= (landscape ? 0.66 : 0.75) * mainText,
                     qPrintable(where + QStringLiteral("text %1 points high, the main table's %2").arg(medianWordHeight(p)).arg(mainText)));
        }
        const QString first = pages.first().text;
        QVERIFY2(first.startsWith(heading), qPrintable(first.left(80)));
        QVERIFY2(first.contains(QStringLiteral("纳税人名称：")) && first.contains(QStringLiteral("金额单位：元（列至角分）")),
                 qPrintable(first.left(200)));
        // A schedule carries the lines of the 2008 schedules: the date it is
        // filled in over the table, the signatures under it (the main table
        // has its own).
        const QString last = pages.last().text;
        const bool schedule = bbid != 51101;
        QCOMPARE(first.contains(QStringLiteral("填报时间：")), schedule);
        QCOMPARE(last.contains(QStringLiteral("经办人（签章）：")), schedule);
        QCOMPARE(last.contains(QStringLiteral("法定代表人（签章）：")), schedule);
        if (schedule)
            QVERIFY2(last.indexOf(QStringLiteral("经办人（签章）：")) > last.lastIndexOf(QStringLiteral("行次")), qPrintable(last.right(200)));
        if (pageCount)
            QCOMPARE(pages.size(), pageCount);
        // No text of the table is cut at its cell's edge.
        const QStringList cut = cutTexts(form.sheet()->workbook(), form.sheet()->GetCurSheet(), pages, whole);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        if (bbid == 51110)
            QVERIFY2(last.contains(QStringLiteral("47所属行业")), qPrintable(last.right(200)));
        if (bbid == 51108) {
            // One page, as the published form, the three notes on it.
            QVERIFY2(last.contains(QStringLiteral("合计")) && last.contains(QStringLiteral("注：1.标有*的行次"))
                         && last.contains(QStringLiteral("3.有二级附表的项目只填调增、调减金额")),
                     qPrintable(last));
        }
    }

    void everySheetShowsTheWorkedFigures_data() { caseRows(); }
    void everySheetShowsTheWorkedFigures()
    {
        QFETCH(QString, path);
        const WorkedCase c = readCase(path);
        QString problem = load(path, c);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = 'O''Brien 北京甲有限公司' where NSRID = 1"));
        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));
        QCOMPARE(ZovoCheckIsCalSbb(1, GISsnd), 0);

        TFrm_Sds_NSSB form;
        QHash<int, QList<const Expectation *>> byReport;
        QHash<const Expectation *, Place> places;
        for (const Expectation &e : c.expected) {
            Place p;
            if (placeOf(e, &p)) {
                byReport[p.bbid].append(&e);
                places.insert(&e, p);
            }
        }
        QVERIFY(byReport.contains(51101));
        QStringList wrong;
        int checked = 0;
        for (auto it = byReport.cbegin(); it != byReport.cend(); ++it) {
            QVERIFY(open(form, it.key()));
            gridsheet::SheetControl *sheet = form.sheet();
            for (const Expectation *e : it.value()) {
                const Place p = places.value(e);
                QCOMPARE(sheet->GetCurSheet(), p.sheet);
                ++checked;
                const double shown = sheet->GetCellDouble(p.col, p.row, p.sheet) * (p.percent ? 100 : 1);
                // A rate prints as the form has it: "25%".
                if (p.percent && sheet->GetCellString(p.col, p.row, p.sheet) != QString::number(e->amount) + QLatin1Char('%'))
                    wrong << QStringLiteral("%1 %2: prints \"%3\"").arg(e->ref, e->column, sheet->GetCellString(p.col, p.row, p.sheet));
                if (qRound64(shown * 100) != qRound64(e->amount * 100))
                    wrong << QStringLiteral("%1 %2 (sheet %3, cell %4/%5): expected %6, shows %7")
                                 .arg(e->ref, e->column).arg(p.sheet).arg(p.col).arg(p.row)
                                 .arg(e->amount, 0, 'f', 2).arg(shown, 0, 'f', 2);
            }
            // The firm's name, quote and all, heads the sheet.
            QCOMPARE(sheet->GetCellString(1, 3, sheet->GetCurSheet()), QStringLiteral("纳税人名称：O'Brien 北京甲有限公司"));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QVERIFY(checked >= 40);
        QVERIFY(form.sheet()->workbook().sheet(form.sheet()->GetCurSheet())->hideZero);
        QCOMPARE(ZovoCheckIsCalSbb(1, GISsnd), 1);
        // 附表五's last line names the firm's kind of industry from its record.
        const bool industrial = scalar(QStringLiteral("select m.valu from ZOVO_DJ_NSRXX n join ZOVO_DM_MX m on m.id = n.QYLX_DM "
                                                      "and m.lxid = 3 where n.NSRID = 1")).toInt() == 1;
        QCOMPARE(scalar(QStringLiteral("select V1 from ZOVO_2008NSSBBMX where NSRID = 1 and BBID = 51110 and XH = 47")).toString(),
                 industrial ? QStringLiteral("工业企业") : QStringLiteral("其他企业"));
        // The e-filing lists the stored reports through its view.
        QSqlQuery listed = DMSds->Conn->exec(QStringLiteral("select BbMc, Qr, Zr, SBBH from vZoVo_2008NsSbb where NsrId = 1 "
                                                            "and SsNd = ? and BbId = 51101"),
                                             {GISsnd});
        QVERIFY(listed.next());
        QCOMPARE(listed.value(0).toString(), QStringLiteral("企业所得税年度纳税申报表（主表）"));
        QCOMPARE(listed.value(1).toString(), QStringLiteral("%1-01-01").arg(GISsnd));
        QCOMPARE(listed.value(2).toString(), QStringLiteral("%1-12-31").arg(GISsnd));
        QVERIFY(listed.value(3).toInt() > 0);

        // Reopened without a change: the same declaration number; after a
        // change of figures, a fresh one.
        const int number = scalar(QStringLiteral("select SBBH from ZOVO_2008NSSBB where NSRID = 1 and BBID = 51101")).toInt();
        QVERIFY(open(form, 51101));
        QCOMPARE(scalar(QStringLiteral("select SBBH from ZOVO_2008NSSBB where NSRID = 1 and BBID = 51101")).toInt(), number);
        QCOMPARE(ZovoSetCalParamNstz(1, GISsnd, 0), QStringLiteral("0"));
        QCOMPARE(ZovoCalAll(1, GISsnd), QStringLiteral("ok"));
        QVERIFY(open(form, 51101));
        QVERIFY(scalar(QStringLiteral("select SBBH from ZOVO_2008NSSBB where NSRID = 1 and BBID = 51101")).toInt() > number);
        QCOMPARE(scalar(QStringLiteral("select count(distinct SBBH) from ZOVO_2008NSSBB where NSRID = 1 and BBLX = '511'")).toInt(), 1);
    }
};

QTEST_MAIN(TestReturnWorked)
#include "tst_returnworked.moc"
