// The annual return's layout in the form sources: what the report records
// become (reports, insert formulas, sheet blocks, drill-down rows, the
// template) and the shipped template and catalogue rows agreeing with each
// other cell by cell. The layout mistakes that stop a build are in the form
// sources' table of broken sources.

#include "corekit.h"
#include "formsource.h"
#include "returnlayout.h"
#include "sheetcontrol.h"
#include "testkit.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using yeardb::CatalogueRow;
using yeardb::FormSource;

namespace {

QList<CatalogueRow> of(const QList<CatalogueRow> &rows, const QString &table)
{
    QList<CatalogueRow> out;
    for (const CatalogueRow &r : rows)
        if (r.table == table)
            out << r;
    return out;
}

// Two indicators on a page and a report over them, plus a schedule-4-like
// line whose second indicator is ten above, a struck-out cell, a firm value
// and rows selected from a table.
const char *kSource = R"(menu 1 | name g
page 10 | group 1 | name p
item 100 | indicator 11 | text 1.收入 | name 收入 | help h
item 101 | indicator 12 | text 2.成本 | name 成本 | help h | link 10
indicator 22 | name 第二个 | help h
report 9001 | sheet 1 | name 测试表 | title 测试表标题 | pages 10
  | columns line:行次:40, text:项目:200, zzje:金额:100:本年, b.zzje:另一:100:本年
  | blank 2:zzje, 1:b.zzje
rline 3 | text 行业 | firm NSRMC
rrows 2 | from T | where nsrid=!nsrid! | xh row_number() over (order by id) | range 100-199 | labels 甲,乙
note | text 注释
)";

// A form of two lines and the head of its report, to which a case adds its
// columns, fields and lines.
QString layoutSource(const QString &columns, const QString &fields, const QString &lines)
{
    return QStringLiteral("menu 1 | name g\n"
                          "page 10 | group 1 | name p\n"
                          "item 100 | indicator 11 | text 1.收入 | name 收入 | help h\n"
                          "item 101 | indicator 12 | text 2.成本 | name 成本 | help h\n"
                          "report 9001 | sheet 0 | name 测试表 | pages 10\n"
                          "  | columns %1\n%2%3")
        .arg(columns, fields, lines);
}

const QString kColumns = QStringLiteral("line:行次:40, text:项目:200, zzje:金额:100");

// A generated template opened in a sheet, as the return opens its file.
bool openTemplate(const QString &text, const QTemporaryDir &dir, gridsheet::SheetControl &sheet)
{
    QFile file(dir.filePath(QStringLiteral("t.tpl")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return false;
    file.close();
    return sheet.OpenFile(file.fileName(), QString()) == 1;
}

} // namespace

class TestReturnLayout : public QObject {
    Q_OBJECT

private slots:
    void recordsBecomeReturnRows()
    {
        QList<CatalogueRow> rows;
        QString error;
        QVERIFY2(yeardb::generateFormRows({FormSource{QStringLiteral("t.txt"), QString::fromUtf8(kSource)}}, 2009, &rows, &error),
                 qPrintable(error));
        const auto reports = of(rows, QStringLiteral("ZOVO_DM_NSSB"));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].value(QStringLiteral("SHEET")).toInt(), 1);
        QCOMPARE(reports[0].value(QStringLiteral("BBLX")).toString(), QStringLiteral("511"));
        QCOMPARE(reports[0].value(QStringLiteral("TEMPLATENAME")).toString(), yeardb::returnTemplateName());

        // Formula 1 the header, then one per line in order: 1, 2 (page items),
        // 3 (firm value), the selected rows (type 2).
        const auto formulas = of(rows, QStringLiteral("ZOVO_DM_NSSB_FORMLAR"));
        QCOMPARE(formulas.size(), 5);
        QCOMPARE(formulas[0].value(QStringLiteral("TABLENAME")).toString(), QStringLiteral("ZOVO_2008NSSBB"));
        QCOMPARE(formulas[4].value(QStringLiteral("FORMLARTYPE")).toInt(), 2);
        QCOMPARE(formulas[4].value(QStringLiteral("QTABLENAME")).toString(), QStringLiteral("T"));

        // Line 1: V1 = indicator 11's zzje, V2 struck out (indicator 21 is not defined).
        // Line 2: V1 struck out, V2 = indicator 22's zzje.
        QHash<int, QStringList> values;
        for (const CatalogueRow &c : of(rows, QStringLiteral("ZOVO_DM_NSSB_FORMLARMX")))
            if (c.value(QStringLiteral("COLNAME")).toString().startsWith(QLatin1Char('V')))
                values[c.value(QStringLiteral("FORMLARNO")).toInt()]
                    << QStringLiteral("%1=%2:%3:%4")
                           .arg(c.value(QStringLiteral("COLNAME")).toString())
                           .arg(c.value(QStringLiteral("COLTYPE")).toInt())
                           .arg(c.value(QStringLiteral("SWZB")).toInt())
                           .arg(c.value(QStringLiteral("QCOLNMAE")).toString());
        QCOMPARE(values[2], QStringList({QStringLiteral("V1=2:11:zzje")}));
        QCOMPARE(values[3], QStringList({QStringLiteral("V2=2:22:zzje")}));
        QCOMPARE(values[4], QStringList({QStringLiteral("V1=3:0:NSRMC")}));
        QCOMPARE(values[5], QStringList({QStringLiteral("V1=0:0:zzje"), QStringLiteral("V2=0:0:b.zzje")}));

        // Blocks: three header rows, then lines 1-2 (numbers), line 3 (text),
        // the selected rows. Title row 1, header rows 2-4, captions 5-6 (grouped),
        // column numbers 7, lines from row 8.
        const auto blocks = of(rows, QStringLiteral("ZOVO_DM_NSSB_CELL"));
        QCOMPARE(blocks.size(), 6);
        QCOMPARE(blocks[3].value(QStringLiteral("MINROW")).toInt(), 8);
        QCOMPARE(blocks[3].value(QStringLiteral("MAXROW")).toInt(), 9);
        QVERIFY(blocks[3].value(QStringLiteral("QQUERY")).toString().contains(QStringLiteral("XH in (1,2)")));
        QCOMPARE(blocks[4].value(QStringLiteral("MINROW")).toInt(), 10);
        QCOMPARE(blocks[5].value(QStringLiteral("MINROW")).toInt(), 11);
        QCOMPARE(blocks[5].value(QStringLiteral("MAXROW")).toInt(), 12);
        QVERIFY(blocks[5].value(QStringLiteral("QQUERY")).toString().contains(QStringLiteral("XH between 100 and 199")));
        QStringList cellMap;
        for (const CatalogueRow &c : of(rows, QStringLiteral("ZOVO_DM_NSSB_CELLMX")))
            if (c.value(QStringLiteral("XH")).toInt() == 5)
                cellMap << QStringLiteral("%1:%2:%3").arg(c.value(QStringLiteral("CELLCOL")).toInt())
                               .arg(c.value(QStringLiteral("QUERYCOL")).toString()).arg(c.value(QStringLiteral("DTYPE")).toInt());
        QCOMPARE(cellMap, QStringList({QStringLiteral("3:V1:2")}));

        // A double click on line 1 shows its page, on line 2 the page it links to.
        const auto drills = of(rows, QStringLiteral("zovo_dm_nssb_ctcx"));
        QCOMPARE(drills.size(), 2);
        QCOMPARE(drills[0].value(QStringLiteral("row")).toInt(), 8);
        QCOMPARE(drills[0].value(QStringLiteral("treeid")).toInt(), 10);

        // The template draws the same rows: line 2's struck-out cell, the
        // labels of the selected rows, the note.
        QString text;
        QVERIFY(yeardb::generateReturnTemplate({FormSource{QStringLiteral("t.txt"), QString::fromUtf8(kSource)}}, &text, &error));
        QVERIFY(text.contains(QStringLiteral("cell C9 text=\"*\"")));
        QVERIFY(text.contains(QStringLiteral("cell B11 text=\"甲\"")));
        QVERIFY(text.contains(QStringLiteral("cell A13 text=\"注释\"")));
        QVERIFY(text.contains(QStringLiteral("merge C5:D5")));
    }

    // Mistakes in a report's layout stop the build with the line at fault:
    // above all a line that would print an indicator nobody defined.
    void brokenLayoutsAreRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        const QString section = QStringLiteral("section:类别:30, ") + kColumns;
        QTest::newRow("line of a missing indicator")
            << layoutSource(kColumns, {}, QStringLiteral("rline 3 | text 合计 | indicator 99\n"))
            << QStringLiteral("line 3 reads no defined indicator (indicator 99)");
        QTest::newRow("column of a missing indicator")
            << layoutSource(kColumns + QStringLiteral(", b.zzje:另一:100"), QStringLiteral("  | blank 2:b.zzje\n"), {})
            << QStringLiteral("line 1 reads indicator 21 in column b.zzje, which is not defined");
        QTest::newRow("mark of no line") << layoutSource(kColumns, QStringLiteral("  | marks #5\n"), {})
                                         << QStringLiteral("mark #5 names no line");
        QTest::newRow("text mark of no line") << layoutSource(kColumns, QStringLiteral("  | textmarks *0\n"), {})
                                              << QStringLiteral("mark *0 names no line");
        QTest::newRow("mark without a line number") << layoutSource(kColumns, QStringLiteral("  | marks #\n"), {})
                                                    << QStringLiteral("is not <mark><line>");
        QTest::newRow("rate of no line") << layoutSource(kColumns, QStringLiteral("  | percent 7:zzje\n"), {})
                                         << QStringLiteral("rate 7:zzje names no line");
        QTest::newRow("rate of a firm value")
            << layoutSource(kColumns, QStringLiteral("  | percent 3:zzje\n"), QStringLiteral("rline 3 | text 行业 | firm NSRMC\n"))
            << QStringLiteral("rate 3:zzje names no line of an indicator");
        QTest::newRow("sections without their column") << layoutSource(kColumns, QStringLiteral("  | sections 1-2:甲\n"), {})
                                                       << QStringLiteral("a report with a section column names its sections");
        QTest::newRow("section column without sections") << layoutSource(section, {}, {})
                                                         << QStringLiteral("a report with a section column names its sections");
        QTest::newRow("section of no line") << layoutSource(section, QStringLiteral("  | sections 1-2:甲, 5-6:乙\n"), {})
                                            << QStringLiteral("section 乙 holds no line");
        QTest::newRow("section backwards") << layoutSource(section, QStringLiteral("  | sections 2-1:甲\n"), {})
                                           << QStringLiteral("is not <first line>-<last line>:<caption>");
        QTest::newRow("more rows shown than held")
            << layoutSource(kColumns, {}, QStringLiteral("rrows 3 | shown 4 | from T | where 1=1 | xh id | range 1-9\n"))
            << QStringLiteral("shown must be between 1 and the rows");
    }

    void brokenLayoutsAreRefused()
    {
        QFETCH(QString, source);
        QFETCH(QString, message);
        QList<CatalogueRow> rows;
        QString error;
        QVERIFY(!yeardb::generateFormRows({FormSource{QStringLiteral("t.txt"), source}}, 2008, &rows, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY2(error.startsWith(QStringLiteral("t.txt:")), qPrintable(error));
    }

    // A band that holds more lines than the form prints blank: all its rows
    // are filled by the block, the rows past those shown stay hidden in the
    // template (the filling shows each one a line lands on), and what follows
    // the band moves down past all of them.
    void aBandHoldsMoreLinesThanItShows()
    {
        const QString source = layoutSource(kColumns, {},
                                            QStringLiteral("rrows 5 | shown 2 | from T | where 1=1 | xh id | range 1-99\n"
                                                           "rline 100 | text 合计 | from T | where 1=1 | sum\n"));
        QList<CatalogueRow> rows;
        QString error;
        QVERIFY2(yeardb::generateFormRows({FormSource{QStringLiteral("t.txt"), source}}, 2008, &rows, &error), qPrintable(error));
        // Three header blocks; title 1, header 2-4, captions 5, lines 1-2 in
        // rows 6-7, the band 8-12, the total 13.
        const auto blocks = of(rows, QStringLiteral("ZOVO_DM_NSSB_CELL"));
        QCOMPARE(blocks.size(), 6);
        QCOMPARE(blocks[4].value(QStringLiteral("MINROW")).toInt(), 8);
        QCOMPARE(blocks[4].value(QStringLiteral("MAXROW")).toInt(), 12);
        QCOMPARE(blocks[5].value(QStringLiteral("MINROW")).toInt(), 13);

        QString text;
        QVERIFY2(yeardb::generateReturnTemplate({FormSource{QStringLiteral("t.txt"), source}}, &text, &error), qPrintable(error));
        QTemporaryDir dir;
        gridsheet::SheetControl sheet;
        QVERIFY(openTemplate(text, dir, sheet));
        QStringList hidden;
        for (int row = 6; row <= 13; ++row)
            if (sheet.IsRowHidden(row, 0))
                hidden << QString::number(row);
        QCOMPARE(hidden, (QStringList{QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12")}));
        QCOMPARE(sheet.GetCellString(2, 13, 0), QStringLiteral("合计"));
    }

    // What a printed form marks: the 类别 of a table's lines in one cell per
    // section, a rate with its % sign, the "#" and "*" marks on the lines
    // that carry them.
    void printedAsTheForm()
    {
        const QString source = layoutSource(QStringLiteral("section:类别:30, ") + kColumns,
                                            QStringLiteral("  | sections 1-1:甲计算, 2-3:乙计算 | percent 2:zzje\n"
                                                           "  | marks #1 | textmarks *2\n"),
                                            QStringLiteral("rline 3 | text 合计 | indicator 12\n"));
        QList<CatalogueRow> rows;
        QString error;
        QVERIFY2(yeardb::generateFormRows({FormSource{QStringLiteral("t.txt"), source}}, 2008, &rows, &error), qPrintable(error));
        // The rate is stored as its fraction, read from the value table.
        QStringList rate;
        for (const CatalogueRow &c : of(rows, QStringLiteral("ZOVO_DM_NSSB_FORMLARMX")))
            if (c.value(QStringLiteral("FORMLARNO")).toInt() == 3 && c.value(QStringLiteral("COLNAME")).toString() == QLatin1String("V1"))
                rate << QStringLiteral("%1:%2:%3:%4").arg(c.value(QStringLiteral("COLTYPE")).toInt())
                            .arg(c.value(QStringLiteral("QCOLNMAE")).toString(), c.value(QStringLiteral("QTABLENAME")).toString(),
                                 c.value(QStringLiteral("QQUERY")).toString());
        QCOMPARE(rate, QStringList{QStringLiteral("4:zzje/100.0:ZOVO_SWZBVALUE:NsrId=!nsrid! and swzbid=12")});

        // Title 1, header 2-4, captions 5, lines 1-3 in rows 6-8; columns
        // 类别, 行次, 项目, 金额.
        QString text;
        QVERIFY2(yeardb::generateReturnTemplate({FormSource{QStringLiteral("t.txt"), source}}, &text, &error), qPrintable(error));
        for (const QString &directive : {QStringLiteral("cell A5 text=\"类别\""), QStringLiteral("cell A6 text=\"甲计算\""),
                                         QStringLiteral("merge A7:A8"), QStringLiteral("cell A7 text=\"乙计算\""),
                                         QStringLiteral("cell B6 text=\"#1\""), QStringLiteral("cell C7 text=\"*成本\""),
                                         QStringLiteral("cell C8 text=\"合计\""), QStringLiteral("cell D7 type=number fmt=\"0%\"")})
            QVERIFY2(text.contains(directive), qPrintable(directive));

        QTemporaryDir dir;
        gridsheet::SheetControl sheet;
        QVERIFY(openTemplate(text, dir, sheet));
        sheet.D(4, 7, 0, 0.25);
        QCOMPARE(sheet.GetCellString(4, 7, 0), QStringLiteral("25%"));
        QCOMPARE(sheet.GetCellString(1, 7, 0), QStringLiteral("乙计算"));
        QCOMPARE(sheet.GetCellString(2, 6, 0), QStringLiteral("#1"));
    }

    // The shipped template and the shipped rows: every report's sheet exists
    // and is hidden exactly when the report is for another kind of
    // enterprise; every cell a block fills is a writable cell of the sheet
    // (or a cell struck out as the form prints it, which the filling leaves
    // alone), never outside it; every drill-down
    // row is a row some block fills.
    void shippedTemplateAndRowsAgree()
    {
        core::resetLoginState();
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        gridsheet::SheetControl sheet;
        const QString path = sb.programDir() + QStringLiteral("/Template/") + yeardb::returnTemplateName();
        QCOMPARE(sheet.OpenFile(path, QString()), 1);
        const gridsheet::Workbook &book = sheet.workbook();

        QSqlQuery reports = core::DMSds->Conn->exec(QStringLiteral("select BBID, SHEET, QYLX, BBMC from ZOVO_DM_NSSB where SSND = 2008"));
        int count = 0;
        while (reports.next()) {
            ++count;
            const int s = reports.value(1).toInt();
            QVERIFY2(s < book.sheetCount(), qPrintable(reports.value(0).toString()));
            const bool inUse = reports.value(2).toString() == QLatin1String("0") || reports.value(2).toString() == QLatin1String("1");
            QCOMPARE(book.sheet(s)->visible, inUse);
            QCOMPARE(book.sheet(s)->name, reports.value(3).toString());
        }
        QCOMPARE(count, book.sheetCount());

        QStringList faults;
        QHash<int, QSet<int>> filledRows;
        QSqlQuery blocks = core::DMSds->Conn->exec(QStringLiteral(
            "select c.SHEET, c.XH, c.MINROW, c.MAXROW, m.CELLCOL, m.DTYPE from ZOVO_DM_NSSB_CELL c "
            "join ZOVO_DM_NSSB_CELLMX m on m.BBLX = c.BBLX and m.SSND = c.SSND and m.SHEET = c.SHEET and m.XH = c.XH "
            "where c.SSND = 2008"));
        int cells = 0;
        while (blocks.next()) {
            const int s = blocks.value(0).toInt();
            for (int row = blocks.value(2).toInt(); row <= blocks.value(3).toInt(); ++row) {
                ++cells;
                filledRows[s].insert(row);
                const int col = blocks.value(4).toInt();
                const QString where = QStringLiteral("sheet %1 block %2 cell %3/%4").arg(s).arg(blocks.value(1).toInt()).arg(col).arg(row);
                if (!book.sheet(s)->isValidCell(col, row)) {
                    faults << where + QStringLiteral(": outside the sheet");
                    continue;
                }
                const gridsheet::CellFormat f = book.format(s, col, row);
                // A cell the form strikes out stays as drawn: the filling never writes a locked cell.
                if (f.inputType == 5 && book.displayText(s, col, row) == QLatin1String("*"))
                    continue;
                if (f.inputType == 5)
                    faults << where + QStringLiteral(": the template locks it");
                if (blocks.value(5).toInt() == 4 && f.numberFormat.isEmpty())
                    faults << where + QStringLiteral(": an amount cell without a number format");
            }
        }
        QVERIFY(cells > 500);
        QSqlQuery drills = core::DMSds->Conn->exec(QStringLiteral("select Sheet, row, treeid from zovo_dm_nssb_ctcx where SSND = 2008"));
        while (drills.next())
            if (!filledRows.value(drills.value(0).toInt()).contains(drills.value(1).toInt()))
                faults << QStringLiteral("drill-down sheet %1 row %2: no line there").arg(drills.value(0).toInt()).arg(drills.value(1).toInt());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        TESTKIT_VERIFY_BOXES(sb);
        core::resetLoginState();
    }

    // The store keeps one line per firm, year, report, line number and
    // declaration number, and stores only the value columns the return
    // fills: every formula of the shipped return writes columns the store
    // keeps, no two fixed lines of a report share a number, and no fixed
    // line falls in the number range of a band of selected rows, nor two
    // bands of a report into each other's.
    void shippedFormulasFitTheStore()
    {
        core::resetLoginState();
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        sqlsrv::SqlConnection &c = *core::DMSds->Conn;
        QStringList faults;
        QSqlQuery targets = c.exec(QStringLiteral(
            "select distinct f.TABLENAME, m.COLNAME from ZOVO_DM_NSSB_FORMLAR f join ZOVO_DM_NSSB_FORMLARMX m "
            "on m.BBID = f.BBID and m.SSND = f.SSND and m.FORMLARNO = f.FORMLARNO where f.SSND = 2008"));
        int columns = 0;
        while (targets.next()) {
            ++columns;
            // pragma table_info lists the stored columns only.
            QSqlQuery stored = c.exec(QStringLiteral("select count(*) from pragma_table_info(?) where lower(name) = lower(?)"),
                                      {targets.value(0), targets.value(1)});
            if (!stored.next() || stored.value(0).toInt() != 1)
                faults << QStringLiteral("%1.%2: not a stored column").arg(targets.value(0).toString(), targets.value(1).toString());
        }
        QVERIFY(columns > 20);

        QHash<int, QList<qint64>> fixed;
        QSqlQuery lines = c.exec(QStringLiteral(
            "select f.BBID, m.QCOLNMAE from ZOVO_DM_NSSB_FORMLAR f join ZOVO_DM_NSSB_FORMLARMX m on m.BBID = f.BBID "
            "and m.SSND = f.SSND and m.FORMLARNO = f.FORMLARNO where f.SSND = 2008 and f.FORMLARTYPE = 1 "
            "and f.TABLENAME = 'ZOVO_2008NSSBBMX' and m.COLNAME = 'XH'"));
        while (lines.next()) {
            bool number = false;
            const qint64 xh = lines.value(1).toLongLong(&number);
            if (!number)
                faults << QStringLiteral("%1: line number %2").arg(lines.value(0).toInt()).arg(lines.value(1).toString());
            else if (fixed[lines.value(0).toInt()].contains(xh))
                faults << QStringLiteral("%1: line %2 twice").arg(lines.value(0).toInt()).arg(xh);
            else
                fixed[lines.value(0).toInt()].append(xh);
        }
        QVERIFY(fixed.value(51101).size() >= 40);
        static const QRegularExpression band(QStringLiteral("BBID=([0-9]+) .*XH between ([0-9]+) and ([0-9]+)"));
        QHash<int, QList<QPair<qint64, qint64>>> bands;
        QSqlQuery blocks = c.exec(QStringLiteral("select QQUERY from ZOVO_DM_NSSB_CELL where SSND = 2008"));
        while (blocks.next()) {
            const QRegularExpressionMatch m = band.match(blocks.value(0).toString());
            if (!m.hasMatch())
                continue;
            const int bbid = m.captured(1).toInt();
            const qint64 low = m.captured(2).toLongLong(), high = m.captured(3).toLongLong();
            for (qint64 xh : fixed.value(bbid))
                if (xh >= low && xh <= high)
                    faults << QStringLiteral("%1: line %2 in the band %3-%4").arg(bbid).arg(xh).arg(low).arg(high);
            for (const auto &[l, h] : bands.value(bbid))
                if (low <= h && l <= high)
                    faults << QStringLiteral("%1: bands %2-%3 and %4-%5 overlap").arg(bbid).arg(l).arg(h).arg(low).arg(high);
            bands[bbid].append({low, high});
        }
        QVERIFY(bands.size() >= 2);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        TESTKIT_VERIFY_BOXES(sb);
        core::resetLoginState();
    }
};

QTEST_MAIN(TestReturnLayout)
#include "tst_returnlayout.moc"
