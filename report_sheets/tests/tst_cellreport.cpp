// The report engine over the sheet model: name lists, placeholders and how
// values reach SQL, bands that grow and their limit, reading and writing the
// definition rows, formulas over hsqjdual, and the six shipped statements
// saved and read back.
#include "cellreport.h"
#include "sheetfixture.h"

#include <QtTest>

using namespace sheetbind;
using namespace stest;

namespace {

const int kTestReport = 901;

// Names: one-row cells on row 2; a growing band with its prototype on row 4
// and its end marker on row 5, summed on row 6; a fixed band of three rows
// (9-11) between markers on rows 8 and 12.
const char *kBandTemplate = R"tpl(gridsheet 1
sheet name="t" cols=6 rows=30
name nsrmc B1
cell C1 type=number input=2
name sbbh C1
name a1 A2
cell B2 type=number input=2
name a2 B2
cell C2 formula="1+1"
name a3 C2
cell D2 type=date
name a4 D2
cell A4 text="C序号"
name g_no A4
cell B4 type=number input=2 number=0
name g_amt B4
cell C4 formula="ROW()-4"
name g_row C4
name g_end A5
cell B6 formula="SUM(B4:B5)"
name g_sum B6
name f_txt A8
cell B8 type=number input=2
name f_amt B8
cell B9:B11 type=number input=2
name f_end A12
)tpl";

void define(int xh, const QString &qsql, const QString &qvar, int kind, const QString &brow = QString(),
            const QString &erow = QString(), int minRow = 0, int maxRow = 0, const QString &bdel = QString(),
            const QString &isql = QString(), const QString &ivar = QString())
{
    exec(QStringLiteral("insert into zovo_sys_bbbdy(nd, bbid, xh, Qsql, OSql, QVar, IsMoreRecord, Brow, Erow, MinRow, "
                        "MaxRow, BDelSql, ISql, IVarList, EDelSql) values (2008, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"),
         {kTestReport, xh, qsql, qvar, kind, brow, erow, minRow, maxRow, bdel, isql, ivar});
}

ReportBlock block(int nsrid = 1)
{
    ReportBlock b;
    b.bbid = kTestReport;
    b.nsrid = nsrid;
    b.sbbh = 77;
    b.ssqr = QStringLiteral("20081201");
    b.sszr = QStringLiteral("20081231");
    b.lbrq = QStringLiteral("2009315");
    b.nsrsbh = QStringLiteral("440100000000001");
    b.nsrmc = QStringLiteral("O'Neil \"乙\"公司");
    return b;
}

} // namespace

class TestCellReport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> m_box;

private slots:
    void initTestCase()
    {
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        addFirms();
        exec(QStringLiteral("create table t_rows(k integer, txt text, amt text)"));
        exec(QStringLiteral("create table t_out(r integer, txt text, amt, other text, firm)"));
    }

    void init()
    {
        exec(QStringLiteral("delete from zovo_sys_bbbdy where bbid = ?"), {kTestReport});
        exec(QStringLiteral("delete from t_rows"));
        exec(QStringLiteral("delete from t_out"));
    }

    void cleanupTestCase()
    {
        core::shutdownDataModule();
        m_box.reset();
    }

    void nameLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("marker");
        QTest::newRow("plain") << "!a!b!c!" << QStringList{"a", "b", "c"} << "a";
        QTest::newRow("no leading mark") << "a!b!c!" << QStringList{"b", "c"} << "b";
        QTest::newRow("last name unclosed") << "!a!b" << QStringList{"a"} << "a";
        QTest::newRow("cellrow first") << "!cellrow!x!y!" << QStringList{"cellrow", "x", "y"} << "x";
        QTest::newRow("stops at an empty field") << "!a!!b!" << QStringList{"a"} << "a";
        QTest::newRow("empty") << "" << QStringList{} << "";
    }
    void nameLists()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, names);
        QFETCH(QString, marker);
        QCOMPARE(listNames(list), names);
        QCOMPARE(markerName(list), marker);
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "1234.5" << true << 1234.5;
        QTest::newRow("negative") << "-12" << true << -12.0;
        QTest::newRow("blanks") << "  7 " << true << 7.0;
        QTest::newRow("grouped") << "1,234,567.89" << true << 1234567.89;
        QTest::newRow("bracketed negative") << "(1,000.50)" << true << -1000.5;
        QTest::newRow("full-width") << QString::fromUtf8("１２３．４５") << true << 123.45;
        QTest::newRow("full-width brackets") << QString::fromUtf8("（５０）") << true << -50.0;
        QTest::newRow("bad grouping") << "12,34" << false << 0.0;
        QTest::newRow("text") << QString::fromUtf8("壹佰元") << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("sql") << "1); delete from t_out; --" << false << 0.0;
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const std::optional<double> v = parseAmount(text);
        QCOMPARE(v.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*v, value);
    }

    // A value typed by a person or read from a file is stored as exactly that
    // value, whatever position the catalogue gives it.
    void valuesReachSqlAsValues_data()
    {
        QTest::addColumn<QString>("isql");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString quoted = "insert into t_out(r, txt) values(1, '!v!')";
        const QString bare = "insert into t_out(r, txt) values(1, !v!)";
        QTest::newRow("quoted apostrophe") << quoted << "O'Neil" << "O'Neil";
        QTest::newRow("quoted injection") << quoted << "x'); delete from t_rows; --" << "x'); delete from t_rows; --";
        QTest::newRow("bare number") << bare << "12.5" << "12.5";
        QTest::newRow("bare text") << bare << "1) ; delete from t_rows; --" << "1) ; delete from t_rows; --";
        QTest::newRow("bare empty") << bare << "" << "NULL";
        QTest::newRow("value holding a placeholder") << quoted << "!nsrid!" << "!nsrid!";
    }
    void valuesReachSqlAsValues()
    {
        QFETCH(QString, isql);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        exec(QStringLiteral("insert into t_rows values (1, 'keep', '1')"));
        const SqlText st = bindTokens(isql, [&](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("v"))
                return typed;
            return std::nullopt;
        });
        exec(st.sql, st.params);
        QCOMPARE(rows(QStringLiteral("select txt from t_out")), QStringList{stored});
        QCOMPARE(scalar(QStringLiteral("select count(*) from t_rows")).toInt(), 1);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("firm name with quotes") << "select '!nsrmc!'" << "O'Neil \"乙\"公司";
        QTest::newRow("year from the period") << "select !ssnd!" << "2008";
        QTest::newRow("number") << "select !sbbh! + !nsrid!" << "78";
        QTest::newRow("unknown stays") << "select '!nosuch!'" << "!nosuch!";
        QTest::newRow("period") << "select '!ssqr!-!sszr!'" << "20081201-20081231";
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        gridsheet::Workbook book;
        ReportBlock b = block();
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.exeSqlRetStr(report.replaceBase(text)), value);
    }

    // Another user of the engine (the related-party tables) with its own
    // year, placeholders and numbering: the same engine, a different profile.
    void profile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("year of the profile") << "select !ssnd!" << "2009";
        QTest::newRow("extra placeholder, quoted") << "select '!Dssqr!'" << "2008-12-01";
        QTest::newRow("extra placeholder with a quote") << "select '!btznsrsbh!'" << "A'B";
        QTest::newRow("standard placeholders stay") << "select '!nsrmc!'" << "O'Neil \"乙\"公司";
        QTest::newRow("numbering of the profile") << "select !sbbh!" << "4242";
    }
    void profile()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        gridsheet::Workbook book;
        ReportBlock b = block();
        b.sbbh = 0;
        Profile p;
        p.ssnd = [](const ReportBlock &) { return QStringLiteral("2009"); };
        p.extraPlaceholder = [](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("Dssqr"))
                return QStringLiteral("2008-12-01");
            if (name == QLatin1String("btznsrsbh"))
                return QStringLiteral("A'B");
            return std::nullopt;
        };
        p.newDeclarationNumber = [] { return 4242; };
        CellReport report(book, *core::DMSds->Conn, 2008, b, p);
        QCOMPARE(report.exeSqlRetStr(report.replaceBase(text)), value);
        QCOMPARE(b.sbbh, 4242);
    }

    void newNumberWhenNone()
    {
        gridsheet::Workbook book;
        ReportBlock b = block();
        b.sbbh = 0;
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        report.replaceBase(QStringLiteral("select 1"));
        QVERIFY(b.sbbh > 0);
        const int first = b.sbbh;
        report.replaceBase(QStringLiteral("select !sbbh!"));
        QCOMPARE(b.sbbh, first);
    }

    void templateNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "cwbb101.tpl" << true;
        QTest::newRow("below") << "sub/cwbb.tpl" << true;
        QTest::newRow("parent") << "../secret.tpl" << false;
        QTest::newRow("parent inside") << "sub/../../x.tpl" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("drive") << "C:\\x.tpl" << false;
        QTest::newRow("backslash parent") << "..\\x.tpl" << false;
        QTest::newRow("empty") << "" << false;
    }
    void templateNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QString path = templatePath(QStringLiteral("/prog"), name);
        QCOMPARE(!path.isEmpty(), accepted);
        if (accepted)
            QVERIFY(path.startsWith(QLatin1String("/prog/Template/")));
    }

    // A growing band shows at least MinRow rows, holds at most MaxRow, and a
    // full band is said once.
    void growingBand_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("minRow");
        QTest::addColumn<int>("maxRow");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("boxes");
        QTest::newRow("no data, five at least") << 0 << 5 << 8 << 5 << 0;
        QTest::newRow("three of five") << 3 << 5 << 8 << 5 << 0;
        QTest::newRow("more than the minimum") << 7 << 5 << 8 << 7 << 0;
        QTest::newRow("full") << 12 << 5 << 8 << 8 << 1;
    }
    void growingBand()
    {
        QFETCH(int, records);
        QFETCH(int, minRow);
        QFETCH(int, maxRow);
        QFETCH(int, shown);
        QFETCH(int, boxes);
        for (int k = 1; k <= records; ++k)
            exec(QStringLiteral("insert into t_rows values (?, ?, ?)"), {k, QStringLiteral("第%1").arg(k), k * 10});
        define(1, QStringLiteral("select txt, amt from t_rows order by k"), QStringLiteral("!g_no!g_amt!"), 2,
               QStringLiteral("!g_no!g_amt!g_row!"), QStringLiteral("!g_end!"), minRow, maxRow);
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        ReportBlock b = block();
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QStringList messages;
        report.setMessageSink([&](const QString &m) { messages << m; });
        QCOMPARE(report.readData(), 0);
        gridsheet::CellRange start, end;
        QVERIFY(report.markerPosition(QStringLiteral("!g_no!"), &start));
        QVERIFY(report.markerPosition(QStringLiteral("!g_end!"), &end));
        QCOMPARE(end.row1 - start.row1 - 1, shown);
        QCOMPARE(messages.size(), boxes);
        if (boxes)
            QCOMPARE(messages.first(), QStringLiteral("超过最大行%1").arg(maxRow));
        double sum = 0;
        for (int i = 1; i <= shown; ++i) {
            const int r = start.row1 + i;
            const int k = i <= records ? i : 0;
            QCOMPARE(book.value(0, 2, r).number, double(k * 10));
            sum += k * 10;
            QCOMPARE(book.value(0, 3, r).number, double(r - 4));   // the ROW() formula came along
            // A "C" prototype text gives its rest to every added row; data overwrite it.
            QCOMPARE(book.value(0, 1, r).text, k ? QStringLiteral("第%1").arg(k) : QStringLiteral("序号"));
        }
        QCOMPARE(book.value(0, 2, end.row1 + 1).number, sum);   // the total below the marker
        // A sheet that could not take every stored line is never written back
        // over them, whoever asks.
        QCOMPARE(report.readIncomplete(), records > maxRow);
        if (report.readIncomplete()) {
            QCOMPARE(report.writeData(), -1);
            QVERIFY(report.lastError().contains(QStringLiteral("不能保存")));
        }
    }

    // A fixed band takes as many rows as it has; the rows below it stay.
    void fixedBand_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("fewer than the band") << 2;
        QTest::newRow("as many") << 3;
        QTest::newRow("more than the band") << 5;
    }
    void fixedBand()
    {
        QFETCH(int, records);
        for (int k = 1; k <= records; ++k)
            exec(QStringLiteral("insert into t_rows values (?, ?, ?)"), {k, QStringLiteral("第%1").arg(k), k * 10});
        define(1, QStringLiteral("select txt, amt from t_rows order by k"), QStringLiteral("!f_txt!f_amt!"), 1,
               QStringLiteral("!f_txt!"), QStringLiteral("!f_end!"));
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        book.setText(0, 2, 12, QStringLiteral("below"));
        ReportBlock b = block();
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.readData(), 0);
        for (int i = 1; i <= 3; ++i) {
            const int k = i <= records ? i : 0;
            QCOMPARE(book.value(0, 1, 8 + i).text, k ? QStringLiteral("第%1").arg(k) : QString());
            QCOMPARE(book.value(0, 2, 8 + i).number, double(k * 10));
        }
        QCOMPARE(book.value(0, 2, 12).text, QStringLiteral("below"));
        QCOMPARE(book.value(0, 1, 12).text, QString());
        QCOMPARE(report.readIncomplete(), records > 3);
        QCOMPARE(report.writeData(), records > 3 ? -1 : 0);
    }

    void oneRow_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("a1");
        QTest::addColumn<double>("a2");
        QTest::addColumn<QString>("a4");
        QTest::newRow("values") << "select 'x', '1,234.50', 5, '2008-12-31'" << 0 << "x" << 1234.5 << "2008-12-31";
        QTest::newRow("first row only") << "select txt, amt, 5, '2008-01-02' from t_rows order by k" << 0 << "a" << 1.0
                                        << "2008-01-02";
        QTest::newRow("empty amount is zero") << "select 'y', '', 5, ''" << 0 << "y" << 0.0 << "";
        QTest::newRow("no row leaves the template") << "select txt from t_rows where k < 0" << 0 << "" << 0.0 << "";
        QTest::newRow("text for an amount") << "select 'z', 'abc', 5, ''" << -1 << "z" << 0.0 << "";
    }
    void oneRow()
    {
        QFETCH(QString, select);
        QFETCH(int, result);
        QFETCH(QString, a1);
        QFETCH(double, a2);
        QFETCH(QString, a4);
        exec(QStringLiteral("insert into t_rows values (1, 'a', '1'), (2, 'b', '2')"));
        define(1, select, QStringLiteral("!a1!a2!a3!a4!"), 0);
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        ReportBlock b = block();
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.readData(), result);
        QCOMPARE(book.value(0, 1, 2).text, a1);
        QCOMPARE(book.value(0, 2, 2).number, a2);
        QCOMPARE(book.formula(0, 3, 2), QStringLiteral("1+1"));   // formula cells are not written
        QCOMPARE(book.displayText(0, 4, 2), a4);
        if (result != 0)
            QVERIFY2(report.lastError().contains(QLatin1String("a2")), qPrintable(report.lastError()));
        // the header cells
        QCOMPARE(book.value(0, 2, 1).text, b.nsrmc);
        QCOMPARE(book.value(0, 3, 1).number, 77.0);
    }

    // Saving a fixed band writes one statement per row, empty rows included;
    // "cellrow" is the sheet row, a placeholder name wins over a cell, a name
    // the template lacks is empty.
    void writeFixedBand()
    {
        define(1, QString(), QString(), 1, QStringLiteral("!f_txt!"), QStringLiteral("!f_end!"), 0, 0,
               QStringLiteral("delete from t_out"),
               QStringLiteral("insert into t_out(r, txt, amt, other, firm) values(!cellrow!, '!f_txt!', !f_amt!, "
                              "'!missing!', !nsrid!)"),
               QStringLiteral("!cellrow!f_txt!f_amt!missing!nsrid!"));
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        book.setText(0, 1, 9, QStringLiteral("它's"));
        book.setNumber(0, 2, 9, 1.5);
        book.setNumber(0, 2, 11, 3);
        ReportBlock b = block();
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.writeData(), 0);
        QCOMPARE(rows(QStringLiteral("select r, txt, amt, other, firm from t_out order by r")),
                 (QStringList{"9|它's|1.5||1", "10||0||1", "11||3||1"}));
    }

    void missingMarkerRollsBack_data()
    {
        QTest::addColumn<QString>("brow");
        QTest::addColumn<QString>("erow");
        QTest::newRow("no end marker") << "!f_txt!" << "!nosuch!";
        QTest::newRow("no start marker") << "!nosuch!" << "!f_end!";
    }
    void missingMarkerRollsBack()
    {
        QFETCH(QString, brow);
        QFETCH(QString, erow);
        exec(QStringLiteral("insert into t_out(r) values (42)"));
        define(1, QString(), QString(), 0, QString(), QString(), 0, 0, QStringLiteral("delete from t_out"),
               QStringLiteral("insert into t_out(r) values (1)"), QString());
        define(2, QString(), QString(), 1, brow, erow, 0, 0, QString(),
               QStringLiteral("insert into t_out(r) values (!cellrow!)"), QStringLiteral("!cellrow!"));
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        ReportBlock b = block();
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.writeData(), -1);
        QVERIFY(report.lastError().contains(QLatin1String("nosuch")));
        QCOMPARE(rows(QStringLiteral("select r from t_out")), QStringList{"42"});
        QVERIFY(!core::DMSds->Conn->inTransaction());
    }

    // Inside a transaction of the caller's (a save that also brings another
    // table up to date), a failing write takes back only its own statements;
    // the caller's work and its transaction stay.
    void failedWriteInsideTheCallersTransactionTakesBackOnlyItself()
    {
        exec(QStringLiteral("insert into t_out(r) values (42)"));
        define(1, QString(), QString(), 0, QString(), QString(), 0, 0, QStringLiteral("delete from t_out"),
               QStringLiteral("insert into t_out(r) values (1)"), QString());
        define(2, QString(), QString(), 1, QStringLiteral("!f_txt!"), QStringLiteral("!nosuch!"), 0, 0, QString(),
               QStringLiteral("insert into t_out(r) values (!cellrow!)"), QStringLiteral("!cellrow!"));
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        ReportBlock b = block();
        core::DMSds->Conn->beginTrans();
        exec(QStringLiteral("insert into t_out(r) values (7)"));
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.writeData(), -1);
        QVERIFY(core::DMSds->Conn->inTransaction());
        QCOMPARE(rows(QStringLiteral("select r from t_out order by r")), (QStringList{"7", "42"}));
        core::DMSds->Conn->commitTrans();
        QCOMPARE(rows(QStringLiteral("select r from t_out order by r")), (QStringList{"7", "42"}));
    }

    void formulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("result");
        QTest::newRow("number plus empty text") << "!c2,9!+!c1,9!" << 0 << "" << "10";
        QTest::newRow("the value being entered") << "!c2,9!*2" << 1 << "7" << "14";
        QTest::newRow("not the current cell in mode 0") << "!c2,9!*2" << 0 << "7" << "20";
        QTest::newRow("a select") << "!sselect 5!+1" << 0 << "" << "6";
        QTest::newRow("a placeholder") << "!nsrid!*3" << 0 << "" << "3";
        QTest::newRow("text stays a value") << "length(!c1,10!)" << 0 << "" << "24";
    }
    void formulas()
    {
        QFETCH(QString, formula);
        QFETCH(int, mode);
        QFETCH(QString, current);
        QFETCH(QString, result);
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        book.setNumber(0, 2, 9, 10);
        book.setText(0, 1, 10, QStringLiteral("1) union select 'hacked'"));
        ReportBlock b = block();
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.zovoCal(formula, current, mode, 2, 9), result);
    }

    // A firm name that looks like a select field stays a value wherever the
    // formula puts it: quoted, bare, or inside the template's own select.
    void placeholderValuesNeverRunAsStatements_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("result");
        const QString name = QStringLiteral("甲!sdelete from t_rows!乙");
        QTest::newRow("quoted") << "'!nsrmc!'" << name;
        QTest::newRow("bare") << "!nsrmc!" << name;
        QTest::newRow("in a text function") << "length('!nsrmc!')" << QString::number(name.size());
        // The select is the template's: its where clause compares with the name as a value.
        QTest::newRow("inside a select") << "!sselect count(*) from t_rows where txt = '!nsrmc!'!+0" << "1";
        QTest::newRow("select then the name") << "!sselect count(*) from t_rows! || '!nsrmc!'" << "2" + name;
    }
    void placeholderValuesNeverRunAsStatements()
    {
        QFETCH(QString, formula);
        QFETCH(QString, result);
        exec(QStringLiteral("insert into t_rows(k, txt) values (1, ?), (2, 'b')"),
             {QStringLiteral("甲!sdelete from t_rows!乙")});
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        ReportBlock b = block();
        b.nsrmc = QStringLiteral("甲!sdelete from t_rows!乙");
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.zovoCal(formula), result);
        QCOMPARE(rows(QStringLiteral("select k from t_rows order by k")), (QStringList{"1", "2"}));
    }

    void formulaReferenceWithoutComma()
    {
        gridsheet::Workbook book;
        QVERIFY(loadBook(QString::fromUtf8(kBandTemplate), &book));
        ReportBlock b = block();
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, report.zovoCal(QStringLiteral("!c29!+1")));
    }

    // The six statements: figures typed into the template are stored as the
    // import stores them and come back, totals computed by the template.
    void statementsSavedAndRead_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("firstXh");
        QTest::addColumn<QStringList>("sides");   // line-number variable:amount variable
        QTest::addColumn<QString>("totalLine");
        QTest::addColumn<QString>("totalColumn");
        QTest::addColumn<double>("total");
        const QStringList bs{"zc_hc:zc_nc", "fz_hc:fz_nc"};
        QTest::newRow("101") << 101 << "资产负载表" << 7 << bs << "31" << "V3" << 1110.0;
        QTest::newRow("102") << 102 << "利润表" << 7 << QStringList{"hc:bq"} << "10" << "V3" << -80.0;
        QTest::newRow("103") << 103 << "现金流量表" << 9 << QStringList{"hc:je"} << "9" << "V3" << 120.0;
        QTest::newRow("201") << 201 << "资产负载表" << 8 << bs << "12" << "V3" << 660.0;
        QTest::newRow("201 liabilities") << 201 << "资产负载表" << 8 << bs << "59" << "V7" << 1680.0;
        QTest::newRow("202") << 202 << "利润表" << 7 << QStringList{"hc:bq"} << "11" << "V3" << -90.0;
        QTest::newRow("203") << 203 << "现金流量表" << 9 << QStringList{"hc:je"} << "4" << "V3" << 60.0;
    }
    void statementsSavedAndRead()
    {
        QFETCH(int, bbid);
        QFETCH(QString, header);
        QFETCH(int, firstXh);
        QFETCH(QStringList, sides);
        QFETCH(QString, totalLine);
        QFETCH(QString, totalColumn);
        QFETCH(double, total);
        exec(QStringLiteral("delete from ZOVO_2008NSSBB where BBID = ?"), {bbid});
        exec(QStringLiteral("delete from ZOVO_2008NSSBBMX where BBID = ?"), {bbid});
        const QString file = scalar(QStringLiteral("select bbfilename from ZOVO_dm_bbdm where id = ?"), {bbid}).toString();
        QCOMPARE(file, QStringLiteral("cwbb%1.tpl").arg(bbid));
        gridsheet::Workbook book;
        QString reason;
        QCOMPARE(gridsheet::loadTemplate(shippedTemplate(bbid), QString(), &book, &reason), int(gridsheet::OpenOk));
        ReportBlock b = block();
        b.bbid = bbid;
        b.sbbh = 0;
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.readData(), 0);
        QCOMPARE(book.value(0, book.findName(QStringLiteral("nsrmc"))->range.col1, 3).text, b.nsrmc);
        gridsheet::CellRange start, end;
        QVERIFY(report.markerPosition(QStringLiteral("!bb_e!"), &end));
        QVERIFY(report.markerPosition(QStringLiteral("!") + sides.first().section(':', 0, 0) + '!', &start));
        // Every numbered line that takes a figure gets ten times its number.
        for (const QString &side : sides) {
            const int hcCol = book.findName(side.section(':', 0, 0))->range.col1;
            const int amtCol = book.findName(side.section(':', 1, 1))->range.col1;
            for (int r = start.row1 + 1; r < end.row1; ++r) {
                bool ok = false;
                const int line = book.value(0, hcCol, r).text.toInt(&ok);
                if (ok && book.formula(0, amtCol, r).isEmpty()
                    && book.format(0, amtCol, r).inputType == gridsheet::InputNumeric)
                    book.setNumber(0, amtCol, r, line * 10);
            }
        }
        QCOMPARE(report.writeData(), 0);
        QCOMPARE(rows(QStringLiteral("select NSRID, SSND, BBLX, V1, V2, V4, V5 from ZOVO_2008NSSBB where BBID = ?"),
                      {bbid}),
                 QStringList{QStringLiteral("1|2008|%1|440100000000001|%2|20081201|20081231")
                                 .arg(bbid / 100).arg(header)});
        QCOMPARE(scalar(QStringLiteral("select min(XH) from ZOVO_2008NSSBBMX where BBID = ?"), {bbid}).toInt(), firstXh);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX where BBID = ?"), {bbid}).toInt(),
                 end.row1 - start.row1 - 1);
        const QString lineColumn = totalColumn == QLatin1String("V7") ? QStringLiteral("V6") : QStringLiteral("V2");
        QCOMPARE(scalar(QStringLiteral("select %1 from ZOVO_2008NSSBBMX where BBID = ? and %2 = ?")
                            .arg(totalColumn, lineColumn),
                        {bbid, totalLine})
                     .toDouble(),
                 total);

        // Read back into a fresh sheet, the stored statement found by its number.
        gridsheet::Workbook again;
        QCOMPARE(gridsheet::loadTemplate(shippedTemplate(bbid), QString(), &again, &reason), int(gridsheet::OpenOk));
        ReportBlock b2 = block();
        b2.bbid = bbid;
        b2.sbbh = b.sbbh;
        CellReport reread(again, *core::DMSds->Conn, 2008, b2);
        QCOMPARE(reread.readData(), 0);
        for (int r = start.row1 + 1; r < end.row1; ++r)
            for (int c = 1; c <= book.sheet(0)->columnCount(); ++c) {
                if (book.format(0, c, r).dataType == gridsheet::DataNumber)
                    QCOMPARE(again.value(0, c, r).number, book.value(0, c, r).number);
                else
                    QCOMPARE(again.displayText(0, c, r), book.displayText(0, c, r));
            }
    }
};

QTEST_GUILESS_MAIN(TestCellReport)
#include "tst_cellreport.moc"
