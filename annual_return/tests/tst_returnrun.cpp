// The calculation run of the annual return, without the form: column values
// and their quoting, declaration numbers, statement shapes, the schedule-11
// zero line and the run as one transaction.

#include "returnfixture.h"
#include "returnrun.h"

#include <QSqlRecord>
#include <QtTest>

using namespace rtest;
using returnmaster::ReturnRun;

// Registers Col so it can serve as a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(rtest::Col)

namespace {

// Runs one full calculation for a firm in year 2008; any exception thrown by CalcNssb reaches the
// caller, which the failure tests rely on.
void runFor(int nsrid)
{
    ReturnRun run(nsrid, 2008);
    run.CalcNssb();
}

// A whole amount copied into a text column is spelt by the engine ("100.0"
// embedded, "100" on a server): read as its figure, without the ".0".
QString figureText(const QString &text)
{
    // Only whole figures ending in ".0" are cut, so "-12.0" reads "-12", while "12.50" and "100"
    // are left as they are.
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+\\.0$"));
    return whole.match(text).hasMatch() ? text.chopped(2) : text;
}

// The stored lines of a report as "XH:V1:V2:…" texts, in XH order; a null value shows as "~".
QStringList lines(int nsrid, int bbid, int values = 2)
{
    // With values = 3 the selected columns are "XH, V1, V2, V3".
    QString cols = QStringLiteral("XH");
    for (int i = 1; i <= values; ++i)
        cols += QStringLiteral(", V%1").arg(i);
    QStringList out;
    QSqlQuery q = core::DMSds->Conn->exec(
        QStringLiteral("select %1 from ZOVO_2008NSSBBMX where NSRID = ? and SSND = 2008 and BBID = ? order by XH, V1").arg(cols),
        {nsrid, bbid});
    while (q.next()) {
        QStringList parts;
        // Index 0 is XH, so each text has values + 1 parts, e.g. "1:甲:100" for XH, V1, V2.
        for (int i = 0; i <= values; ++i)
            parts << (q.value(i).isNull() ? QStringLiteral("~") : figureText(q.value(i).toString()));
        out << parts.join(QLatin1Char(':'));
    }
    return out;
}

// Every stored row of the annual return, as text, to compare a store before and after.
QStringList store()
{
    QStringList out;
    // Header and line tables are both listed and sorted the same way, so two listings of an
    // unchanged store compare equal.
    for (const char *table : {"ZOVO_2008NSSBB", "ZOVO_2008NSSBBMX"}) {
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select * from %1 order by NSRID, BBID, SBBH").arg(QLatin1String(table)));
        while (q.next()) {
            // The table name leads each text, so rows of the two tables that hold equal values
            // stay apart.
            QStringList parts{QLatin1String(table)};
            for (int i = 0; i < q.record().count(); ++i)
                parts << q.value(i).toString();
            out << parts.join(QLatin1Char('|'));
        }
    }
    return out;
}

// A source of schedule-11 lines: detail lines (jllx 0) and the sum line (jllx 1).
void fb11Line(int id, int nsrid, int year, int xh, const QString &btzqy, double je1, int jllx)
{
    // je10 and je15 are derived as 10 and 15 times je1: je1 = 10 stores je10 = 100, which the
    // schedule-11 cases read back as "1:甲公司:100:10".
    exec(QStringLiteral("insert into ZOVO_2008FB11(ssnd, nsrid, id, xh, btzqy, je1, je10, je15, jllx) "
                        "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {year, nsrid, id, xh, btzqy, je1, je1 * 10, je1 * 15, jllx});
}

} // namespace

class TestReturnRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void valueOfAColumn_data()
    {
        QTest::addColumn<int>("nsrid");
        QTest::addColumn<Col>("col");
        // A null QVariant here means V1 must hold SQL NULL; any other value is compared as text.
        QTest::addColumn<QVariant>("stored");   // null: SQL NULL

        const QVariant null;
        // Builds the V1 column under test; c takes dtype fourth, while Col holds it last, after
        // swzb, qtable and qquery.
        auto c = [](int type, const QString &qcol, const QString &cv, const QString &dtype, int swzb = 0,
                    const QString &qtable = QString(), const QString &qquery = QString()) {
            return Col{QStringLiteral("V1"), type, qcol, cv, swzb, qtable, qquery, dtype};
        };
        // Type 0: the text itself, into the statement as its type says.
        QTest::newRow("literal int") << 1 << c(0, "42", {}, "int") << QVariant("42");
        QTest::newRow("literal varchar") << 1 << c(0, "abc", {}, "varchar") << QVariant("abc");
        // A value with no type goes into the statement unquoted and is evaluated, so "1+2" is
        // stored as 3.
        QTest::newRow("expression untyped") << 1 << c(0, "1+2", {}, "") << QVariant("3");
        // The type is matched case-sensitively: "VARCHAR" does not quote, so the SQL literal 'x'
        // as written stores x.
        QTest::newRow("type compared exactly") << 1 << c(0, "'x'", {}, "VARCHAR") << QVariant("x");
        // Type 1: constants with placeholders.
        QTest::newRow("placeholders") << 1 << c(1, {}, "!nsrsbh!/!ssnd!/!nsrid!/!ssqr!/!sszr!/!sbbh!", "varchar")
                                      << QVariant("110105000000001/2008/1/2008-01-01/2008-12-31/1");
        QTest::newRow("firm name with a quote") << 2 << c(1, {}, "!nsrmc!", "varchar") << QVariant(firmName(2));
        QTest::newRow("placeholder as date") << 1 << c(1, {}, "!sszr!", "datetime") << QVariant("2008-12-31");
        QTest::newRow("quote in a constant") << 1 << c(1, {}, "it's", "varchar") << QVariant("it's");
        // Blank constants take the empty value for their type: 0 for int and numeric, '' for
        // varchar, NULL for datetime, no type or any other type.
        QTest::newRow("blank int") << 1 << c(1, {}, "   ", "int") << QVariant("0");
        QTest::newRow("blank numeric") << 1 << c(1, {}, "   ", "numeric") << QVariant("0");
        QTest::newRow("blank varchar") << 1 << c(1, {}, "   ", "varchar") << QVariant("");
        QTest::newRow("blank datetime") << 1 << c(1, {}, "   ", "datetime") << null;
        QTest::newRow("blank untyped") << 1 << c(1, {}, "   ", "") << null;
        QTest::newRow("blank other type") << 1 << c(1, {}, "", "money") << null;
        // Type 2: indicator values.
        QTest::newRow("indicator") << 1 << c(2, "zzje", {}, "numeric", 900001) << QVariant("1234.5");
        QTest::newRow("indicator without exponent") << 1 << c(2, "ssje", {}, "numeric", 900001) << QVariant("12345678.9");
        // The indicator column name is matched in any case.
        QTest::newRow("indicator column any case") << 1 << c(2, "ZZJE", {}, "varchar", 900002) << QVariant("100");
        // A firm that has indicators but lacks the one asked for, or its column, stores 0 even in
        // a varchar column; a firm with no indicators at all gets the empty value, so 0 for
        // numeric and int and NULL with no type.
        QTest::newRow("indicator the firm lacks") << 1 << c(2, "zzje", {}, "numeric", 999999) << QVariant("0");
        QTest::newRow("indicator column missing") << 1 << c(2, "nosuch", {}, "varchar", 900001) << QVariant("0");
        QTest::newRow("no indicators, numeric") << 3 << c(2, "zzje", {}, "numeric", 900001) << QVariant("0");
        QTest::newRow("no indicators, int") << 3 << c(2, "zzje", {}, "int", 900001) << QVariant("0");
        QTest::newRow("no indicators, untyped") << 3 << c(2, "zzje", {}, "", 900001) << null;
        // Type 3: the firm record.
        QTest::newRow("firm record") << 2 << c(3, "nsrmc", {}, "varchar") << QVariant(firmName(2));
        QTest::newRow("firm record expression") << 1 << c(3, "nsrsbh || '-' || nsrid", {}, "varchar")
                                                << QVariant("110105000000001-1");
        // A failing expression falls back to the empty value: 0 for numeric; firm 4 has no
        // registration record, so a datetime column stays NULL.
        QTest::newRow("firm record failing") << 1 << c(3, "nosuch", {}, "numeric") << QVariant("0");
        QTest::newRow("firm record missing") << 4 << c(3, "nsrsbh", {}, "datetime") << null;
        // Type 4: free selects.
        QTest::newRow("select with condition") << 1 << c(4, "sum(zzje)", {}, "numeric", 0, "ZOVO_SWZBVALUE", "nsrid=!nsrid! and swzbid > 0")
                                               << QVariant("1334.5");
        // With no condition the select covers the whole table: three registered firms.
        QTest::newRow("select without condition") << 1 << c(4, "count(*)", {}, "int", 0, "ZOVO_DJ_NSRXX") << QVariant("3");
        QTest::newRow("select placeholders in condition") << 2 << c(4, "nsrmc", {}, "varchar", 0, "ZOVO_DJ_NSRXX", "nsrid = !nsrid! and !ssnd! = 2008")
                                                          << QVariant(firmName(2));
        // Placeholders are replaced only in the condition, so the column text keeps !ssnd!, the
        // select fails, and varchar stores ''.
        QTest::newRow("no placeholders in the column") << 1 << c(4, "'Y' || !ssnd!", {}, "varchar", 0, "ZOVO_DJ_NSRXX", "nsrid = !nsrid!")
                                                       << QVariant("");
        // A failing select stores the empty value by type: 0 for numeric, NULL for datetime, and,
        // as with a select that finds no row, '' for varchar.
        QTest::newRow("select failing numeric") << 1 << c(4, "x", {}, "numeric", 0, "NO_SUCH_TABLE") << QVariant("0");
        QTest::newRow("select failing datetime") << 1 << c(4, "x", {}, "datetime", 0, "NO_SUCH_TABLE") << null;
        QTest::newRow("select without row") << 1 << c(4, "nsrmc", {}, "varchar", 0, "ZOVO_DJ_NSRXX", "nsrid=99")
                                            << QVariant("");
        // Any other type gives an empty value.
        QTest::newRow("unknown column type") << 1 << c(9, "abc", "abc", "int") << QVariant("0");
    }

    void valueOfAColumn()
    {
        QFETCH(int, nsrid);
        QFETCH(Col, col);
        QFETCH(QVariant, stored);
        Fixture fx;
        report(51101, QStringLiteral("主表"), QStringLiteral("0"), 0);
        formula(51101, 1, QStringLiteral("ZOVO_2008NSSBBMX"), 1);
        // The report's key columns come first and the column under test last.
        QList<Col> cols = keyColumns(51101, QStringLiteral("1"));
        cols << col;
        columns(51101, 1, cols);

        runFor(nsrid);

        QSqlQuery q = core::DMSds->Conn->exec(
            QStringLiteral("select V1 from ZOVO_2008NSSBBMX where NSRID = ? and BBID = 51101"), {nsrid});
        // Exactly one line is stored for the firm in the report.
        QVERIFY(q.next());
        if (stored.isNull())
            QVERIFY2(q.value(0).isNull(), qPrintable(q.value(0).toString()));
        else
            QCOMPARE(q.value(0).toString(), stored.toString());
        QVERIFY(!q.next());
    }

    // A firm's name and number are the user's texts: whatever they hold, the
    // return stores them as typed. Placeholders are replaced in one pass, so a
    // name holding a placeholder keeps it; a constant whose type does not
    // quote the value still puts them into the statement as SQL texts.
    void firmTextsStoredAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("constant");
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<QString>("stored");
        // The name holds both a placeholder and a quote, so neither replacement nor quoting may
        // alter it.
        const QString name = QStringLiteral("甲!nsrsbh!公司'乙");
        const QString number = QStringLiteral("91110105MA00000001");
        QTest::newRow("name holding the number's placeholder") << name << number << QStringLiteral("!nsrmc!")
                                                               << QStringLiteral("varchar") << name;
        QTest::newRow("name and number") << name << number << QStringLiteral("!nsrmc!/!nsrsbh!") << QStringLiteral("varchar")
                                         << name + QLatin1Char('/') + number;
        // The number holds the name's placeholder; replacement runs in one pass, so it is not
        // replaced again by the name.
        QTest::newRow("number holding the name's placeholder") << QStringLiteral("乙") << QStringLiteral("!nsrmc!!ssnd!")
                                                               << QStringLiteral("!nsrsbh!|!nsrmc!") << QStringLiteral("varchar")
                                                               << QStringLiteral("!nsrmc!!ssnd!|乙");
        QTest::newRow("name in an untyped constant") << name << number << QStringLiteral("!nsrmc!") << QString() << name;
        QTest::newRow("name in an int constant") << name << number << QStringLiteral("!nsrmc!") << QStringLiteral("int") << name;
        // The placeholder already sits inside the constant's own quotes; the name must still be
        // stored once, with its quote intact.
        QTest::newRow("name inside the constant's quotes") << name << number << QStringLiteral("'（' || '!nsrmc!' || '）'")
                                                           << QString() << QStringLiteral("（") + name + QStringLiteral("）");
        // 'O''' is a complete literal holding O', so !nsrmc! stands outside any quotes and is
        // inserted as a text of its own.
        QTest::newRow("name after a doubled quote") << name << number << QStringLiteral("'O''' || !nsrmc!") << QString()
                                                    << QStringLiteral("O'") + name;
        QTest::newRow("name as a date") << name << number << QStringLiteral("!nsrmc!") << QStringLiteral("datetime") << name;
    }

    void firmTextsStoredAsTyped()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, constant);
        QFETCH(QString, dtype);
        QFETCH(QString, stored);
        Fixture fx;
        // Both firm texts are set on firm 1 before the report is built.
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = ?, NSRSBH = ? where NSRID = 1"), {name, number});
        report(51101, QStringLiteral("主表"), QStringLiteral("0"), 0);
        formula(51101, 1, QStringLiteral("ZOVO_2008NSSBBMX"), 1);
        QList<Col> cols = keyColumns(51101, QStringLiteral("1"));
        cols << Col{QStringLiteral("V1"), 1, {}, constant, 0, {}, {}, dtype};
        columns(51101, 1, cols);

        runFor(1);

        QCOMPARE(scalar(QStringLiteral("select V1 from ZOVO_2008NSSBBMX where NSRID = 1 and BBID = 51101")).toString(), stored);
    }

    void declarationNumbers()
    {
        Fixture fx;
        report(51101, QStringLiteral("主表"), QStringLiteral("0"), 0);
        report(51102, QStringLiteral("附表一"), QStringLiteral("1"), 1);
        headerFormula(51101, 1, {QStringLiteral("V1"), 0, QStringLiteral("a"), {}, 0, {}, {}, QStringLiteral("varchar")});
        headerFormula(51102, 1, {QStringLiteral("V1"), 0, QStringLiteral("b"), {}, 0, {}, {}, QStringLiteral("varchar")});
        // One SBBH per stored report of type 511 for the firm, in report order.
        const QString numbers = QStringLiteral("select SBBH from ZOVO_2008NSSBB where NSRID = ? and BBLX = '511' order by BBID");

        // An empty store starts at 1; all reports of a run share the number.
        runFor(1);
        // Both reports of the first run carry number 1.
        QCOMPARE(column(numbers, {1}), (QList<QVariant>{1, 1}));
        // The header also stores the period of the return, the whole of 2008.
        QCOMPARE(scalar(QStringLiteral("select SSQR || '/' || SSZR from ZOVO_2008NSSBB where BBID = 51101")).toString(),
                 QStringLiteral("2008-01-01/2008-12-31"));

        // The number is taken over the whole store: another firm gets another one.
        runFor(2);
        const int second = column(numbers, {2}).value(0).toInt();
        // Firm 1's return already holds 1, so firm 2 must get a larger number.
        QVERIFY(second > 1);
        QCOMPARE(column(numbers, {2}), (QList<QVariant>{second, second}));

        // A statement import of the firm keeps its rows; the rebuilt return
        // replaces the old one and takes a fresh number.
        exec(QStringLiteral("insert into ZOVO_2008NSSBB(NSRID, SSND, BBID, SBBH, BBLX) values (1, 2008, 101, 40, '1')"));
        // The imported row holds 40, the highest number in the store, and the rebuilt return takes
        // 41.
        runFor(1);
        QCOMPARE(column(numbers, {1}), (QList<QVariant>{41, 41}));
        // Three header rows remain: the imported row plus the two rebuilt reports, so the old
        // return's two rows were replaced, not added to.
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB where NSRID = 1 and BBID = 101")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB where NSRID = 1")).toInt(), 3);
        // Firm 2's return is not touched by firm 1's run.
        QCOMPARE(column(numbers, {2}), (QList<QVariant>{second, second}));
    }

    void selectFormula_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The condition with placeholders keeps firm 1's 2008 lines, ids 1 and 2; with no
        // condition, or a blank one, all four lines are copied, including firm 2's line and the
        // 2007 line.
        QTest::newRow("with condition") << QStringLiteral("nsrid=!nsrid! and ssnd=!ssnd!")
                                        << QStringList{"1:甲:100", "2:乙:200"};
        QTest::newRow("without condition") << QString()
                                           << QStringList{"1:甲:100", "2:乙:200", "3:丙:300", "4:丁:400"};
        QTest::newRow("blank condition") << QStringLiteral("  ")
                                         << QStringList{"1:甲:100", "2:乙:200", "3:丙:300", "4:丁:400"};
    }

    void selectFormula()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture fx;
        // Numbered as the schedule's editor numbers its lines (a line's xh is
        // its id, unique over the table), so lines copied from every firm and
        // year keep a number of their own in the firm's report.
        fb11Line(1, 1, 2008, 1, QStringLiteral("甲"), 100, 0);
        fb11Line(2, 1, 2008, 2, QStringLiteral("乙"), 200, 0);
        fb11Line(3, 2, 2008, 3, QStringLiteral("丙"), 300, 0);
        fb11Line(4, 1, 2007, 4, QStringLiteral("丁"), 400, 0);
        report(51103, QStringLiteral("附表一(3)"), QStringLiteral("0"), 1);
        // A type-2 formula copies one line per row that the condition selects from ZOVO_2008FB11.
        formula(51103, 1, QStringLiteral("ZOVO_2008NSSBBMX"), 2, QStringLiteral("ZOVO_2008FB11"), query);
        QList<Col> cols = keyColumns(51103);
        cols << Col{QStringLiteral("XH"), 0, QStringLiteral("xh")} << Col{QStringLiteral("V1"), 0, QStringLiteral("btzqy")}
             << Col{QStringLiteral("V2"), 0, QStringLiteral("je1")};
        columns(51103, 1, cols);

        runFor(1);

        // With the default two values each line reads XH:V1:V2, i.e. xh, btzqy and je1.
        QCOMPARE(lines(1, 51103), expected);
    }

    void formulasThatRunNothing()
    {
        Fixture fx;
        report(51101, QStringLiteral("主表"), QStringLiteral("0"), 0);
        report(51102, QStringLiteral("附表一"), QStringLiteral("1"), 1);
        const QString mx = QStringLiteral("ZOVO_2008NSSBBMX");
        // No columns.
        formula(51101, 1, mx, 1);
        // Types other than 1 and 2.
        formula(51101, 2, mx, 3);
        columns(51101, 2, keyColumns(51101, QStringLiteral("2")));
        formula(51101, 3, mx, 0);
        columns(51101, 3, keyColumns(51101, QStringLiteral("3")));
        // The formulas after them, and the next report, still run.
        formula(51101, 4, mx, 1);
        columns(51101, 4, keyColumns(51101, QStringLiteral("4")));
        formula(51102, 1, mx, 1);
        columns(51102, 1, keyColumns(51102, QStringLiteral("1")));
        // Reports of another filing period or of other enterprise types are not built.
        report(51001, QStringLiteral("季报"), QStringLiteral("0"), 4, QStringLiteral("nssb.txt"), QStringLiteral("季"));
        formula(51001, 1, mx, 1);
        columns(51001, 1, keyColumns(51001, QStringLiteral("1")));
        report(51190, QStringLiteral("金融"), QStringLiteral("2"), 5);
        formula(51190, 1, mx, 1);
        columns(51190, 1, keyColumns(51190, QStringLiteral("1")));

        runFor(1);

        QCOMPARE(column(QStringLiteral("select BBID || ':' || XH from ZOVO_2008NSSBBMX order by BBID, XH")),
                 (QList<QVariant>{"51101:4", "51102:1"}));
    }

    void schedule11ZeroLine_data()
    {
        // Each supplement row gives nsrid, dnjzje, ymbje, bnmbje and yhndmbje.
        QTest::addColumn<QList<QVariantList>>("supplement");   // nsrid, dnjzje, ymbje, bnmbje, yhndmbje
        QTest::addColumn<bool>("detailLine");
        QTest::addColumn<QStringList>("expected");

        // XH, btzqy, je10, je1: a zero line holds 0 where the copied lines hold the schedule's reals.
        const QStringList sumOnly{"999999999:合计:0:0"};
        const QStringList zeroAndSum{"1::0:0", "999999999:合计:0:0"};
        // A zero line, XH 1 with an empty name and zero amounts, is added when the firm's own
        // supplement shows a loss carried forward (dnjzje 100) or used this year (bnmbje -5) and
        // no detail line exists.
        QTest::newRow("loss carried forward, no investee") << QList<QVariantList>{{1, 100, 0, 0, 0}} << false << zeroAndSum;
        QTest::newRow("loss used this year, no investee") << QList<QVariantList>{{1, 0, 0, -5, 0}} << false << zeroAndSum;
        // With a detail line present it is copied instead and no zero line appears: je1 10 gives
        // je10 100.
        QTest::newRow("loss carried forward, an investee") << QList<QVariantList>{{1, 100, 0, 0, 0}} << true
                                                           << QStringList{"1:甲公司:100:10", "999999999:合计:0:0"};
        // An all-zero supplement, no supplement, or only another firm's supplement leaves the sum
        // line alone.
        QTest::newRow("all-zero supplement") << QList<QVariantList>{{1, 0, 0, 0, 0}} << false << sumOnly;
        QTest::newRow("no supplement") << QList<QVariantList>{} << false << sumOnly;
        QTest::newRow("another firm's supplement") << QList<QVariantList>{{2, 100, 0, 0, 0}} << false << sumOnly;
    }

    void schedule11ZeroLine()
    {
        QFETCH(QList<QVariantList>, supplement);
        QFETCH(bool, detailLine);
        QFETCH(QStringList, expected);
        Fixture fx;
        int id = 0;
        for (const QVariantList &s : supplement)
            exec(QStringLiteral("insert into ZOVO_2008FB11_BCZL(ssnd, nsrid, id, nd, dnjzje, ymbje, bnmbje, yhndmbje) "
                                "values (2008, ?, ?, '2007', ?, ?, ?, ?)"),
                 {s[0], ++id, s[1], s[2], s[3], s[4]});
        if (detailLine)
            fb11Line(1, 1, 2008, 1, QStringLiteral("甲公司"), 10, 0);
        // The sum line, jllx 1 with XH 999999999, is always present.
        fb11Line(2, 1, 2008, 999999999, QStringLiteral("合计"), 0, 1);

        report(51116, QStringLiteral("附表十一"), QStringLiteral("0"), 2);
        const QString mx = QStringLiteral("ZOVO_2008NSSBBMX");
        // The first formula writes the report's header row, which the join check below needs for
        // every line.
        formula(51116, 1, QStringLiteral("ZOVO_2008NSSBB"), 1);
        columns(51116, 1, keyColumns(51116));
        // Lines come from V_ZOVO_2008FB11, restricted to the firm and year by the placeholders in
        // the condition.
        formula(51116, 2, mx, 2, QStringLiteral("V_ZOVO_2008FB11"), QStringLiteral("nsrid=!nsrid! and ssnd=!ssnd!"));
        columns(51116, 2,
                {{QStringLiteral("NSRID"), 0, QStringLiteral("nsrid")},
                 {QStringLiteral("SSND"), 0, QStringLiteral("ssnd")},
                 {QStringLiteral("BBID"), 0, QStringLiteral("51116"), {}, 0, {}, {}, QStringLiteral("int")},
                 {QStringLiteral("SBBH"), 1, {}, QStringLiteral("!sbbh!"), 0, {}, {}, QStringLiteral("int")},
                 {QStringLiteral("BBLX"), 0, QStringLiteral("'511'")},
                 {QStringLiteral("XH"), 0, QStringLiteral("xh")},
                 {QStringLiteral("V1"), 0, QStringLiteral("btzqy")},
                 {QStringLiteral("V2"), 0, QStringLiteral("je10")},
                 {QStringLiteral("V3"), 0, QStringLiteral("je1")}});

        runFor(1);

        // Three values give XH:V1:V2:V3, i.e. xh, btzqy, je10 and je1.
        QCOMPARE(lines(1, 51116, 3), expected);
        // Every line carries the run's keys.
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX m join ZOVO_2008NSSBB h on h.NSRID = m.NSRID "
                                       "and h.SSND = m.SSND and h.BBID = m.BBID and h.SBBH = m.SBBH and h.BBLX = m.BBLX"))
                     .toInt(),
                 expected.size());
    }

    void aFailedRunChangesNothing_data()
    {
        QTest::addColumn<int>("failingReport");   // 0: none fails; the run is abandoned from a progress step
        QTest::newRow("statement of the first report") << 51101;
        QTest::newRow("statement of a later report") << 51102;
        QTest::newRow("abandoned during the run") << 0;
    }

    void aFailedRunChangesNothing()
    {
        QFETCH(int, failingReport);
        Fixture fx;
        report(51101, QStringLiteral("主表"), QStringLiteral("0"), 0);
        report(51102, QStringLiteral("附表一"), QStringLiteral("1"), 1);
        headerFormula(51101, 1, {QStringLiteral("V1"), 2, QStringLiteral("zzje"), {}, 900001, {}, {}, QStringLiteral("numeric")});
        headerFormula(51102, 1, {QStringLiteral("V1"), 2, QStringLiteral("zzje"), {}, 900002, {}, {}, QStringLiteral("numeric")});
        // A first successful run provides the store the failed run is compared against.
        runFor(1);
        const QStringList before = store();
        QVERIFY(!before.isEmpty());

        // Changing the indicator to 777 means any write that survives the failed run would show up
        // as a changed V1.
        indicatorValue(1, 900001, 777);
        ReturnRun run(1, 2008);
        if (failingReport) {
            // A second formula on a missing table makes this report's statement fail; for 51102
            // the failure comes after 51101 has already been rebuilt, so that work must be undone
            // too.
            formula(failingReport, 2, QStringLiteral("NO_SUCH_TABLE"), 1);
            columns(failingReport, 2, keyColumns(failingReport, QStringLiteral("1")));
        } else {
            int steps = 0;
            // The progress callback throws at the third level-2 step, and the exception leaves
            // CalcNssb like a statement failure.
            run.setProgress([&steps](int level, const QString &) {
                if (level == 2 && ++steps == 3)
                    throw std::runtime_error("stopped");
            });
        }
        QVERIFY_THROWS_EXCEPTION(std::exception, run.CalcNssb());

        // The store is exactly as before and no transaction is left open.
        QCOMPARE(store(), before);
        QVERIFY(!core::DMSds->Conn->inTransaction());
    }

    // A report keeps one line per number: a formula that would store two
    // lines of one number (a source whose lines share their xh) stops the
    // rebuild, and the return stays as it was.
    void linesOfOneNumberStopTheRebuild()
    {
        Fixture fx;
        fb11Line(1, 1, 2008, 1, QStringLiteral("甲"), 100, 0);
        fb11Line(2, 1, 2008, 2, QStringLiteral("乙"), 200, 0);
        report(51103, QStringLiteral("附表一(3)"), QStringLiteral("0"), 1);
        formula(51103, 1, QStringLiteral("ZOVO_2008NSSBBMX"), 2, QStringLiteral("ZOVO_2008FB11"),
                QStringLiteral("nsrid=!nsrid! and ssnd=!ssnd!"));
        QList<Col> cols = keyColumns(51103);
        cols << Col{QStringLiteral("XH"), 0, QStringLiteral("xh")} << Col{QStringLiteral("V1"), 0, QStringLiteral("btzqy")}
             << Col{QStringLiteral("V2"), 0, QStringLiteral("je1")};
        columns(51103, 1, cols);
        runFor(1);
        const QStringList before = store();
        QCOMPARE(lines(1, 51103), (QStringList{"1:甲:100", "2:乙:200"}));

        // A second line with xh 2 would give the report two lines of one number, so the rebuild
        // raises a DbError.
        fb11Line(3, 1, 2008, 2, QStringLiteral("丙"), 300, 0);
        QVERIFY_THROWS_EXCEPTION(sqlsrv::DbError, runFor(1));
        QCOMPARE(store(), before);
        QVERIFY(!core::DMSds->Conn->inTransaction());
    }

    void runInsideACallersTransaction()
    {
        Fixture fx;
        report(51101, QStringLiteral("主表"), QStringLiteral("0"), 0);
        headerFormula(51101, 1, {QStringLiteral("V1"), 0, QStringLiteral("a"), {}, 0, {}, {}, QStringLiteral("varchar")});
        auto *conn = core::DMSds->Conn;
        const QString count = QStringLiteral("select count(*) from ZOVO_2008NSSBB where BBLX = '511'");

        // The run joins the caller's transaction: the caller decides.
        conn->beginTrans();
        runFor(1);
        QCOMPARE(scalar(count).toInt(), 1);
        conn->rollbackTrans();
        QCOMPARE(scalar(count).toInt(), 0);

        // A failing run takes back only its own work.
        formula(51101, 2, QStringLiteral("NO_SUCH_TABLE"), 1);
        columns(51101, 2, keyColumns(51101, QStringLiteral("1")));
        conn->beginTrans();
        // The caller's own change precedes the failing run; afterwards the transaction is still
        // open, the run's rows are gone, and the caller's change survives the commit.
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = 'x' where NSRID = 3"));
        QVERIFY_THROWS_EXCEPTION(std::exception, runFor(1));
        QVERIFY(conn->inTransaction());
        QCOMPARE(scalar(count).toInt(), 0);
        conn->commitTrans();
        QCOMPARE(scalar(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID = 3")).toString(), QStringLiteral("x"));
    }

    void writeByType_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<QString>("written");
        QTest::newRow("int value") << QString("12") << QString("int") << QString("12");
        QTest::newRow("int empty") << QString("") << QString("int") << QString("0");
        QTest::newRow("numeric blank") << QString(" \t") << QString("numeric") << QString("0");
        // For varchar each quote is doubled and the whole text is wrapped in quotes: a'b''c
        // becomes 'a''b''''c'.
        QTest::newRow("varchar quotes doubled") << QString("a'b''c") << QString("varchar") << QString("'a''b''''c'");
        QTest::newRow("varchar blank") << QString("  ") << QString("varchar") << QString("''");
        QTest::newRow("datetime value") << QString("2008-12-31") << QString("datetime") << QString("'2008-12-31'");
        QTest::newRow("datetime empty") << QString("") << QString("datetime") << QString("Null");
        // Any other type passes the value through unchanged, and an empty value becomes Null.
        QTest::newRow("other value unchanged") << QString("je1 + 2") << QString("float") << QString("je1 + 2");
        QTest::newRow("other empty") << QString("") << QString("") << QString("Null");
        // "Varchar" does not match varchar, so the text is left unquoted.
        QTest::newRow("case matters") << QString("it's") << QString("Varchar") << QString("it's");
    }

    void writeByType()
    {
        QFETCH(QString, value);
        QFETCH(QString, dtype);
        QFETCH(QString, written);
        QCOMPARE(returnmaster::writeByType(value, dtype), written);
    }
};

QTEST_MAIN(TestReturnRun)
#include "tst_returnrun.moc"
