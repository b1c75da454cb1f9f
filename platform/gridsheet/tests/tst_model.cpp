// The headless sheet model: formulas, row operations, copy and paste, names,
// and the template files.

#include "formula.h"
#include "sheetmodel.h"
#include "templatefile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace gridsheet;

namespace {

CellRange range(const QString &text)
{
    CellRange r;
    parseRangeAddress(text, &r);
    return r;
}

void setAt(Workbook &b, const QString &addr, const QVariant &v)
{
    int c, r;
    QVERIFY(parseCellAddress(addr, &c, &r));
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int) b.setNumber(0, c, r, v.toDouble());
    else b.setText(0, c, r, v.toString());
}

// A sheet with a growing band: prototype row 5 (named "brow"), data rows 6
// and 7, end marker row 8 ("erow"), the total in row 9.
void makeBand(Workbook &b)
{
    b.addSheet(QStringLiteral("band"), 6, 12);
    b.defineName(QStringLiteral("brow"), 0, range(QStringLiteral("B5")), false);
    b.defineName(QStringLiteral("erow"), 0, range(QStringLiteral("B8")), false);
    b.defineName(QStringLiteral("line"), 0, range(QStringLiteral("A6:D6")), true);
    b.defineName(QStringLiteral("tot"), 0, range(QStringLiteral("C9")), false);
    b.setFormula(0, 3, 9, QStringLiteral("SUM(C5:C8)"));
    b.setFormula(0, 4, 9, QStringLiteral("SUM($C$5:$C$8)+C6"));
    b.setFormula(0, 5, 9, QStringLiteral("C7*2"));
    b.setNumber(0, 3, 6, 10);
    b.setNumber(0, 3, 7, 20);
    b.addMerge(0, range(QStringLiteral("A7:B7")));
    b.addMerge(0, range(QStringLiteral("E5:E8")));
    b.sheet(0)->row(7).height = 30;
    b.sheet(0)->row(7).hidden = true;
}

} // namespace

class ModelTest : public QObject {
    Q_OBJECT

private slots:
    void formulas_data();
    void formulas();
    void circularFormulaIsAnError();
    void numberFormats_data();
    void numberFormats();
    void insertRows_data();
    void insertRows();
    void deleteRows_data();
    void deleteRows();
    void insertedBandRowsAreSummed();
    void pasteCopiesFormatsAndFormulasButNoConstants();
    void namesAreUniqueWithoutCase();
    void openResults_data();
    void openResults();
    void openResultsOfFiles();
    void malformedTemplateNamesTheLine();
    void templateRoundTrip();
    void templateRangeCellsAndFormulasMove();
    void largeTemplateOpens();
};

void ModelTest::formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    // A1 10, A2 20, A3 "abc", A4 empty, B1 "5" (text), in cell C7.
    QTest::newRow("sum over range with text and empty") << "SUM(A1:A4)" << "30";
    QTest::newRow("precedence") << "A1+A2*2" << "50";
    QTest::newRow("brackets and minus") << "-(A1-A2)/2" << "5";
    QTest::newRow("round half up") << "ROUND(2.675,2)" << "2.68";
    QTest::newRow("round negative half") << "ROUND(-2.5,0)" << "-3";
    QTest::newRow("round to tens") << "ROUND(1234,-2)" << "1200";
    QTest::newRow("round half fen") << "ROUND(25621.045,2)" << "25621.05";
    QTest::newRow("round negative half fen") << "ROUND(-172525.275,2)" << "-172525.28";
    QTest::newRow("round a product on a half") << "ROUND(102484.18*25/100,2)" << "25621.05";
    QTest::newRow("if true branch") << "IF(A1>5,\"big\",\"small\")" << "big";
    QTest::newRow("if false without else") << "IF(A1>50,1)" << "0";
    QTest::newRow("division by zero") << "A1/0" << "#DIV/0!";
    QTest::newRow("text in arithmetic") << "A3+1" << "#VALUE!";
    QTest::newRow("empty counts as zero") << "A4+1" << "1";
    QTest::newRow("numeric text counts") << "B1*2" << "10";
    QTest::newRow("concatenation") << "\"x\"&A1&A3" << "x10abc";
    QTest::newRow("min with scalar") << "MIN(A1:A2,5)" << "5";
    QTest::newRow("max") << "MAX(A1:A4)" << "20";
    QTest::newRow("and") << "AND(A1>0,A2>0)" << "1";
    QTest::newRow("or") << "OR(A1>100,A2>100)" << "0";
    QTest::newRow("not") << "NOT(A4)" << "1";
    QTest::newRow("abs") << "ABS(A1-A2)" << "10";
    QTest::newRow("row of the cell") << "ROW()" << "7";
    QTest::newRow("row of a reference") << "ROW($A$5)" << "5";
    QTest::newRow("text compare ignores case") << "A3=\"ABC\"" << "1";
    QTest::newRow("not equal") << "A1<>A2" << "1";
    QTest::newRow("unknown function") << "FOO(1)" << "#NAME?";
    QTest::newRow("syntax error") << "SUM(A1:" << "#ERR!";
    QTest::newRow("error propagates through sum") << "SUM(A1,1/0)" << "#DIV/0!";
    QTest::newRow("reference error literal") << "#REF!+1" << "#REF!";
    QTest::newRow("reference off the sheet") << "H900+1" << "#REF!";
    QTest::newRow("leading equals sign") << "=A1*3" << "30";
}

void ModelTest::formulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    Workbook b;
    b.addSheet(QStringLiteral("s"), 8, 10);
    setAt(b, QStringLiteral("A1"), 10.0);
    setAt(b, QStringLiteral("A2"), 20.0);
    setAt(b, QStringLiteral("A3"), QStringLiteral("abc"));
    setAt(b, QStringLiteral("B1"), QStringLiteral("5"));
    QVERIFY(b.setFormula(0, 3, 7, formula));
    b.calculateAll();
    QCOMPARE(b.displayText(0, 3, 7), expected);
}

void ModelTest::circularFormulaIsAnError()
{
    Workbook b;
    b.addSheet(QStringLiteral("s"), 4, 4);
    b.setFormula(0, 1, 1, QStringLiteral("B1+1"));
    b.setFormula(0, 2, 1, QStringLiteral("A1"));
    b.calculateAll();
    QCOMPARE(b.value(0, 1, 1).kind, Value::Error);
    QCOMPARE(b.value(0, 2, 1).kind, Value::Error);
    // Breaking the circle recovers both.
    b.setNumber(0, 2, 1, 4);
    b.calculateAll();
    QCOMPARE(b.displayText(0, 1, 1), QStringLiteral("5"));
}

void ModelTest::numberFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("numType");
    QTest::addColumn<QString>("expected");
    QTest::newRow("general keeps 15 digits") << 0.1 + 0.2 << "" << int(NumGeneral) << "0.3";
    QTest::newRow("grouping and decimals") << 1234567.891 << "#,##0.00" << int(NumFixed) << "1,234,567.89";
    QTest::newRow("negative grouping") << -1234.5 << "#,##0.00" << int(NumFixed) << "-1,234.50";
    QTest::newRow("half fen shows rounded up") << 25621.045 << "#,##0.00" << int(NumFixed) << "25,621.05";
    QTest::newRow("negative half fen") << -4498.895 << "#,##0.00" << int(NumFixed) << "-4,498.90";
    QTest::newRow("rounded to zero has no sign") << -0.001 << "0.00" << int(NumFixed) << "0.00";
    QTest::newRow("percent") << 0.25 << "0%" << int(NumFixed) << "25%";
    QTest::newRow("date default") << dateToSerial(QDate(2008, 3, 5)) << "" << int(NumDate) << "2008-03-05";
    QTest::newRow("date spreadsheet format") << dateToSerial(QDate(2008, 3, 5)) << "yyyy/mm/dd" << int(NumDate) << "2008/03/05";
}

void ModelTest::numberFormats()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(int, numType);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, format, numType), expected);
}

void ModelTest::insertRows_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("absSum");
    QTest::addColumn<QString>("brow");
    QTest::addColumn<QString>("erow");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tallMerge");
    QTest::addColumn<int>("hiddenRow");
    // Inserting at the end marker (the engines' append) grows the band.
    QTest::newRow("at end marker") << 8 << "SUM(C5:C9)" << "SUM($C$5:$C$9)+C6" << "B5" << "B9" << "A6:D6" << "E5:E9" << 7;
    QTest::newRow("inside the band") << 6 << "SUM(C5:C9)" << "SUM($C$5:$C$9)+C7" << "B5" << "B9" << "A7:D7" << "E5:E9" << 8;
    // At the first row of a range the range moves instead of growing.
    QTest::newRow("at prototype row") << 5 << "SUM(C6:C9)" << "SUM($C$6:$C$9)+C7" << "B6" << "B9" << "A7:D7" << "E6:E9" << 8;
    QTest::newRow("below everything") << 11 << "SUM(C5:C8)" << "SUM($C$5:$C$8)+C6" << "B5" << "B8" << "A6:D6" << "E5:E8" << 7;
}

void ModelTest::insertRows()
{
    QFETCH(int, at);
    Workbook b;
    makeBand(b);
    QVERIFY(b.insertRows(0, at, 1));
    const int totalRow = at <= 9 ? 10 : 9;
    QTEST(b.formula(0, 3, totalRow), "sum");
    QTEST(b.formula(0, 4, totalRow), "absSum");
    QTEST(rangeAddress(b.findName(QStringLiteral("brow"))->range), "brow");
    QTEST(rangeAddress(b.findName(QStringLiteral("erow"))->range), "erow");
    QTEST(rangeAddress(b.findName(QStringLiteral("line"))->range), "line");
    QCOMPARE(rangeAddress(b.findName(QStringLiteral("tot"))->range), QStringLiteral("C%1").arg(totalRow));
    QFETCH(QString, tallMerge);
    QVERIFY(b.sheet(0)->merges().contains(range(tallMerge)));
    QFETCH(int, hiddenRow);
    QVERIFY(b.sheet(0)->row(hiddenRow).hidden);
    QCOMPARE(b.sheet(0)->row(hiddenRow).height, 30);
    QCOMPARE(b.sheet(0)->rowCount(), 13);
    // The inserted row is empty and visible.
    QCOMPARE(b.sheet(0)->row(at).cells.size(), size_t(0));
    QVERIFY(!b.sheet(0)->row(at).hidden);
    b.calculateAll();
    QCOMPARE(b.displayText(0, 3, totalRow), QStringLiteral("30"));
}

void ModelTest::deleteRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("times2");
    QTest::addColumn<bool>("erowKept");
    QTest::addColumn<QString>("total");
    QTest::newRow("a data row") << 6 << "SUM(C5:C7)" << "C6*2" << true << "20";
    QTest::newRow("the row a single reference names") << 7 << "SUM(C5:C7)" << "#REF!*2" << true << "10";
    QTest::newRow("the end marker") << 8 << "SUM(C5:C7)" << "C7*2" << false << "30";
}

void ModelTest::deleteRows()
{
    QFETCH(int, row);
    Workbook b;
    makeBand(b);
    QVERIFY(b.deleteRows(0, row, 1));
    QTEST(b.formula(0, 3, 8), "sum");
    QTEST(b.formula(0, 5, 8), "times2");
    QFETCH(bool, erowKept);
    QCOMPARE(b.findName(QStringLiteral("erow")) != nullptr, erowKept);
    QCOMPARE(rangeAddress(b.findName(QStringLiteral("tot"))->range), QStringLiteral("C8"));
    b.calculateAll();
    QTEST(b.displayText(0, 3, 8), "total");
    if (row == 7) QCOMPARE(b.value(0, 5, 8).kind, Value::Error);
    // The merge over the deleted row is gone, the tall one shrank.
    QVERIFY(b.sheet(0)->merges().contains(range(QStringLiteral("E5:E7"))));
}

void ModelTest::insertedBandRowsAreSummed()
{
    // The engines' append: insert at the end marker, paste the prototype row,
    // fill a value; the total follows.
    Workbook b;
    makeBand(b);
    CellFormat money;
    money.dataType = DataNumber;
    money.inputType = InputNumeric;
    money.numberFormat = QStringLiteral("0.00");
    b.setFormat(0, 3, 5, money);
    for (int i = 0; i < 3; ++i) {
        const int at = b.findName(QStringLiteral("erow"))->range.row1;
        QVERIFY(b.insertRows(0, at, 1));
        QVERIFY(b.paste(0, 1, at, b.copyRange(0, CellRange{1, 5, 4, 5})));
        QVERIFY(b.setNumber(0, 3, at, 1.5));
    }
    b.calculateAll();
    QCOMPARE(b.formula(0, 3, 12), QStringLiteral("SUM(C5:C11)"));
    QCOMPARE(b.value(0, 3, 12).number, 34.5);
    QCOMPARE(b.format(0, 3, 10).inputType, int(InputNumeric));
    QCOMPARE(b.displayText(0, 3, 10), QStringLiteral("1.50"));
    // Deleting them again restores the band.
    QVERIFY(b.deleteRows(0, 8, 3));
    QCOMPARE(b.formula(0, 3, 9), QStringLiteral("SUM(C5:C8)"));
    QCOMPARE(rangeAddress(b.findName(QStringLiteral("erow"))->range), QStringLiteral("B8"));
}

void ModelTest::pasteCopiesFormatsAndFormulasButNoConstants()
{
    Workbook b;
    b.addSheet(QStringLiteral("s"), 8, 12);
    CellFormat f;
    f.dataType = DataNumber;
    f.inputType = InputLocked;
    f.bold = true;
    f.kind = CellKind::DropDown;
    f.items = QStringList{QStringLiteral("是"), QStringLiteral("否")};
    b.setFormat(0, 2, 3, f);
    b.setText(0, 2, 3, QStringLiteral("C否"));
    b.setFormula(0, 3, 3, QStringLiteral("B3+$A$1+A2"));
    b.setNumber(0, 4, 3, 99);
    b.addMerge(0, range(QStringLiteral("E3:F3")));
    b.setNumber(0, 4, 7, 5);   // a constant the paste must keep
    const RangeCopy copy = b.copyRange(0, range(QStringLiteral("A3:F3")));
    QVERIFY(b.paste(0, 1, 7, copy));
    QCOMPARE(b.format(0, 2, 7), f);
    QVERIFY(b.value(0, 2, 7).isEmpty());
    QCOMPARE(b.formula(0, 3, 7), QStringLiteral("B7+$A$1+A6"));
    QCOMPARE(b.value(0, 4, 7).number, 5.0);
    QVERIFY(b.sheet(0)->merges().contains(range(QStringLiteral("E7:F7"))));
    // A formula moved above row 1 cannot exist.
    QVERIFY(b.paste(0, 1, 1, copy));
    QCOMPARE(b.formula(0, 3, 1), QStringLiteral("B1+$A$1+#REF!"));
}

void ModelTest::namesAreUniqueWithoutCase()
{
    Workbook b;
    b.addSheet(QStringLiteral("a"), 4, 4);
    b.addSheet(QStringLiteral("b"), 4, 4);
    QVERIFY(b.defineName(QStringLiteral("nsrmc"), 0, range(QStringLiteral("B2")), false));
    QVERIFY(!b.defineName(QStringLiteral("NSRMC"), 1, range(QStringLiteral("A1")), false));
    QVERIFY(!b.defineName(QStringLiteral("far"), 1, range(QStringLiteral("A9")), false));
    QCOMPARE(b.findName(QStringLiteral("NsrMc"))->sheet, 0);
}

void ModelTest::openResults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("expected");
    const QByteArray ok = "gridsheet 1\nsheet name=\"表\" cols=3 rows=3\ncell A1 text=\"纳税人\"\n";
    QTest::newRow("valid") << ok << "" << int(OpenOk);
    QTest::newRow("comments and blank lines") << QByteArray("# made by hand\n\ngridsheet 1 # header\nsheet cols=2 rows=2\n") << "" << int(OpenOk);
    QTest::newRow("binary workbook") << QByteArray("\xd0\xcf\x11\xe0\x00\x01\x02", 7) << "" << int(OpenFormatError);
    QTest::newRow("not utf-8") << QByteArray("gridsheet 1\nsheet cols=1 rows=1\ncell A1 text=\"\xc4\xc9\"\n") << "" << int(OpenFormatError);
    QTest::newRow("no header") << QByteArray("sheet cols=2 rows=2\n") << "" << int(OpenFormatError);
    QTest::newRow("empty") << QByteArray() << "" << int(OpenFormatError);
    QTest::newRow("no sheet") << QByteArray("gridsheet 1\n") << "" << int(OpenFormatError);
    QTest::newRow("newer version") << QByteArray("gridsheet 2\nsheet cols=1 rows=1\n") << "" << int(OpenNewerVersion);
    QTest::newRow("older version") << QByteArray("gridsheet 0\n") << "" << int(OpenUnsupportedVersion);
    QTest::newRow("unknown directive") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\npicture A1\n") << "" << int(OpenFormatError);
    QTest::newRow("unknown attribute") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\ncell A1 colour=#ff0000\n") << "" << int(OpenFormatError);
    QTest::newRow("cell outside the sheet") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\ncell C1 text=x\n") << "" << int(OpenFormatError);
    QTest::newRow("cell before a sheet") << QByteArray("gridsheet 1\ncell A1 text=x\n") << "" << int(OpenFormatError);
    QTest::newRow("name used twice") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\nname a A1\nsheet cols=2 rows=2\nname A B2\n") << "" << int(OpenFormatError);
    QTest::newRow("cell name over a range") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\nname a A1:B2\n") << "" << int(OpenFormatError);
    QTest::newRow("bad formula") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\ncell A1 formula=\"SUM(A2\"\n") << "" << int(OpenFormatError);
    QTest::newRow("unclosed quote") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\ncell A1 text=\"x\n") << "" << int(OpenFormatError);
    QTest::newRow("overlapping merges") << QByteArray("gridsheet 1\nsheet cols=3 rows=3\nmerge A1:B2\nmerge B2:C3\n") << "" << int(OpenFormatError);
    QTest::newRow("huge sheet") << QByteArray("gridsheet 1\nsheet cols=99999 rows=2\n") << "" << int(OpenFormatError);
    QTest::newRow("bad number") << QByteArray("gridsheet 1\nsheet cols=2 rows=2\ncell A1 number=1x\n") << "" << int(OpenFormatError);
    const QByteArray locked = "gridsheet 1 password-sha256=" + QCryptographicHash::hash("abcdef", QCryptographicHash::Sha256).toHex()
                              + "\nsheet cols=1 rows=1\n";
    QTest::newRow("password wrong") << locked << "abcdeg" << int(OpenWrongPassword);
    QTest::newRow("password right") << locked << "abcdef" << int(OpenOk);
}

void ModelTest::openResults()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, password);
    Workbook b;
    QString reason;
    const int code = parseTemplate(content, password, &b, &reason);
    QTEST(code, "expected");
    if (code == OpenOk) {
        QVERIFY(reason.isEmpty());
        QVERIFY(b.sheetCount() >= 1);
    } else {
        QVERIFY(!reason.isEmpty());
        QCOMPARE(b.sheetCount(), 0);
    }
}

void ModelTest::openResultsOfFiles()
{
    QTemporaryDir dir;
    Workbook b;
    QString reason;
    QCOMPARE(loadTemplate(dir.filePath(QStringLiteral("none.txt")), QString(), &b, &reason), int(OpenMissing));
    QVERIFY(reason.contains(QStringLiteral("none.txt")));
    QCOMPARE(loadTemplate(dir.path(), QString(), &b, &reason), int(OpenReadError));
    // A workbook of the other spreadsheet program is not ours.
    QFile cll(dir.filePath(QStringLiteral("x_cwzcfzb_200812.cll")));
    QVERIFY(cll.open(QIODevice::WriteOnly));
    cll.write(QByteArray("\x07\x00\x05\x00\x00\xff\xfe", 7));
    cll.close();
    QCOMPARE(loadTemplate(cll.fileName(), QString(), &b, &reason), int(OpenFormatError));
}

void ModelTest::malformedTemplateNamesTheLine()
{
    Workbook b;
    QString reason;
    QCOMPARE(parseTemplate("gridsheet 1\nsheet cols=2 rows=2\n\ncell A9 text=x\n", QString(), &b, &reason), int(OpenFormatError));
    QVERIFY2(reason.startsWith(QStringLiteral("line 4:")), qPrintable(reason));
    QVERIFY2(reason.contains(QStringLiteral("A9")), qPrintable(reason));
}

void ModelTest::templateRoundTrip()
{
    Workbook b;
    Sheet *s0 = b.addSheet(QStringLiteral("主表 \"A\""), 6, 10);
    s0->hideZero = true;
    s0->isProtected = true;
    s0->gridLines = false;
    Sheet *s1 = b.addSheet(QStringLiteral("附表"), 3, 4);
    s1->visible = false;
    s0->column(2).width = 150;
    s0->column(3).hidden = true;
    s0->row(4).height = 33;
    s0->row(5).hidden = true;
    CellFormat f;
    f.dataType = DataNumber;
    f.numType = NumFixed;
    f.numberFormat = QStringLiteral("#,##0.00");
    f.inputType = InputNumeric;
    f.align = AlignRight | AlignMiddle;
    f.fontFamily = QStringLiteral("Noto Sans CJK SC");
    f.fontSize = 12;
    f.bold = true;
    f.italic = true;
    f.textColor = QColor(QStringLiteral("#ff0000"));
    f.backColor = QColor(QStringLiteral("#fdf0db"));
    f.borders = BorderLeft | BorderBottom;
    b.setFormat(0, 2, 2, f);
    b.setNumber(0, 2, 2, 1234.5);
    b.setText(0, 1, 1, QStringLiteral("说明\n第二行 \\ \"引号\""));
    b.setDate(0, 3, 3, QDate(2008, 12, 31));
    b.setFormula(0, 2, 6, QStringLiteral("SUM(B1:B5)&\"元\""));
    CellFormat drop;
    drop.kind = CellKind::DropDown;
    drop.items = QStringList{QStringLiteral("是"), QStringLiteral("否")};
    b.setFormat(0, 4, 1, drop);
    CellFormat check;
    check.kind = CellKind::CheckBox;
    b.setFormat(0, 5, 1, check);
    b.setNumber(0, 5, 1, 1);
    CellFormat button;
    button.kind = CellKind::Button;
    b.setFormat(0, 6, 1, button);
    b.setText(0, 6, 1, QStringLiteral("选择"));
    b.addMerge(0, range(QStringLiteral("A7:C8")));
    b.defineName(QStringLiteral("nsrmc"), 0, range(QStringLiteral("B2")), false);
    b.defineName(QStringLiteral("ba1"), 0, range(QStringLiteral("A4:F4")), true);
    b.defineName(QStringLiteral("x"), 1, range(QStringLiteral("C4")), false);
    b.calculateAll();

    const QByteArray text = templateText(b);
    Workbook back;
    QString reason;
    QCOMPARE(parseTemplate(text, QString(), &back, &reason), int(OpenOk));
    QCOMPARE(templateText(back), text);
    QCOMPARE(back.sheet(0)->name, b.sheet(0)->name);
    QCOMPARE(back.format(0, 2, 2), f);
    QCOMPARE(back.format(0, 4, 1), drop);
    QCOMPARE(back.value(0, 1, 1).text, b.value(0, 1, 1).text);
    QCOMPARE(back.displayText(0, 3, 3), QStringLiteral("2008-12-31"));
    QCOMPARE(back.displayText(0, 2, 6), QStringLiteral("1234.5元"));
    QVERIFY(back.sheet(0)->hideZero && back.sheet(0)->isProtected && !back.sheet(0)->gridLines);
    QVERIFY(!back.sheet(1)->visible);
    QCOMPARE(back.sheet(0)->column(2).width, 150);
    QVERIFY(back.sheet(0)->row(5).hidden);
    QCOMPARE(back.findName(QStringLiteral("ba1"))->isArea, true);
    QCOMPARE(back.findName(QStringLiteral("x"))->sheet, 1);
    // With a password the file opens only with it.
    Workbook locked;
    QCOMPARE(parseTemplate(templateText(b, QStringLiteral("qwerty")), QString(), &locked, &reason), int(OpenWrongPassword));
}

void ModelTest::templateRangeCellsAndFormulasMove()
{
    // A range in a cell line formats every cell; a formula moves like a fill.
    Workbook b;
    QString reason;
    QCOMPARE(parseTemplate("gridsheet 1\nsheet cols=4 rows=6\ncell B1:C3 type=number input=2\n"
                           "cell D1:D3 formula=\"B1+C$1\"\n",
                           QString(), &b, &reason),
             int(OpenOk));
    QCOMPARE(b.format(0, 3, 3).inputType, int(InputNumeric));
    QCOMPARE(b.format(0, 3, 3).dataType, int(DataNumber));
    QCOMPARE(b.formula(0, 4, 3), QStringLiteral("B3+C$1"));
}

void ModelTest::largeTemplateOpens()
{
    QByteArray text = "gridsheet 1\n";
    for (int s = 0; s < 20; ++s) {
        text += "sheet name=\"s" + QByteArray::number(s) + "\" cols=30 rows=200\n";
        for (int r = 1; r <= 200; ++r)
            for (int c = 1; c <= 30; ++c)
                text += "cell " + columnName(c).toLatin1() + QByteArray::number(r) + " number=" + QByteArray::number(r * c) + "\n";
        text += "cell A200 formula=\"SUM(A1:A199)\"\n";
    }
    Workbook b;
    QString reason;
    QCOMPARE(parseTemplate(text, QString(), &b, &reason), int(OpenOk));
    QCOMPARE(b.sheetCount(), 20);
    QCOMPARE(b.value(19, 30, 199).number, 199.0 * 30);
    QCOMPARE(b.value(19, 1, 200).number, 199.0 * 200 / 2);
}

QTEST_GUILESS_MAIN(ModelTest)
#include "tst_model.moc"
