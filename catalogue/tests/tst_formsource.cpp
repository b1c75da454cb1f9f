// The readable form sources: what a record turns into, the checks that stop a
// broken source, and the shipped forms as a year database holds them.

#include "corekit.h"
#include "formsource.h"
#include "yeardb.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QtTest>

using yeardb::CatalogueRow;
using yeardb::FormSource;

namespace {

QList<CatalogueRow> generate(const QString &text, QString *error = nullptr, int year = 2009)
{
    QList<CatalogueRow> rows;
    QString e;
    if (!yeardb::generateFormRows({FormSource{QStringLiteral("t.txt"), text}}, year, &rows, &e)) {
        if (error)
            *error = e;
        return {};
    }
    return rows;
}

QList<CatalogueRow> of(const QList<CatalogueRow> &rows, const QString &table)
{
    QList<CatalogueRow> out;
    for (const CatalogueRow &r : rows)
        if (r.table == table)
            out << r;
    return out;
}

const char *kSmall = R"(# a comment
menu 7 | name 小表
page 70 | group 7 | name 第一页 | title 第一页标题 | columns DisMc:项目:300, zzje:金额:100
item 700 | indicator 71 | name 收入 | help 填写收入。
item 701 | indicator 72 | text 2.成本（续行
  ）| name 成本 | class 2 | standard 1 | locked zzje,TZJE
item 702 | indicator 73 | name 利润 | bold | readonly | link 70
stage 5
formula 73,zzje = sum(71..72,zzje)
step 74,ssje = [73,zzje]*2
stage 1
step 74,zzje = [71,zzje]
indicator 74 | name 只在计算中 | help 底稿
)";

} // namespace

class TestFormSource : public QObject {
    Q_OBJECT

private slots:
    void recordsBecomeCatalogueRows()
    {
        QString error;
        const QList<CatalogueRow> rows = generate(QString::fromUtf8(kSmall), &error);
        QVERIFY2(!rows.isEmpty(), qPrintable(error));

        const auto menus = of(rows, QStringLiteral("zovo_dm_menuxl"));
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus[0].value(QStringLiteral("mc")).toString(), QStringLiteral("小表"));

        const auto pages = of(rows, QStringLiteral("ZOVO_DM_SWZBFL"));
        QCOMPARE(pages.size(), 1);
        const CatalogueRow &p = pages[0];
        QCOMPARE(p.value(QStringLiteral("Menuxlid")).toInt(), 7);
        QCOMPARE(p.value(QStringLiteral("MXLB")).toInt(), 1);
        QCOMPARE(p.value(QStringLiteral("nd")).toInt(), 2009);
        QCOMPARE(p.value(QStringLiteral("dismc")).toString(), QStringLiteral("第一页标题"));
        QCOMPARE(p.value(QStringLiteral("Col")).toString(), QStringLiteral("DisMc,zzje"));
        QCOMPARE(p.value(QStringLiteral("ColTitle")).toString(), QStringLiteral("项目,金额"));
        QCOMPARE(p.value(QStringLiteral("ColWidth")).toString(), QStringLiteral("300,100"));
        // No page text: the instructions are the focused item's.
        QCOMPARE(p.value(QStringLiteral("IsTbsm")).toInt(), 1);
        QCOMPARE(p.value(QStringLiteral("Xssm")).toInt(), 0);

        const auto indicators = of(rows, QStringLiteral("ZOVO_DM_SWZB"));
        QCOMPARE(indicators.size(), 4);
        QCOMPARE(indicators[1].value(QStringLiteral("id")).toInt(), 72);
        QCOMPARE(indicators[1].value(QStringLiteral("SyKjzd")).toInt(), 1);
        QCOMPARE(indicators[1].value(QStringLiteral("Tzxmlb")).toInt(), 2);
        QVERIFY(indicators[0].value(QStringLiteral("Tzxmlb")).isNull());
        QCOMPARE(indicators[0].value(QStringLiteral("sm")).toString(), QStringLiteral("填写收入。"));
        // A text not given is empty, not NULL.
        QVERIFY(!indicators[2].value(QStringLiteral("sm")).isNull());

        const auto items = of(rows, QStringLiteral("ZOVO_DM_SWZBFLMX"));
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].value(QStringLiteral("DisMc")).toString(), QStringLiteral("收入"));   // the name when no text
        QCOMPARE(items[1].value(QStringLiteral("DisMc")).toString(), QStringLiteral("2.成本（续行）"));
        QCOMPARE(items[1].value(QStringLiteral("xh")).toInt(), 2);
        QCOMPARE(items[2].value(QStringLiteral("IsBold")).toInt(), 1);
        QCOMPARE(items[2].value(QStringLiteral("IsReadOnly")).toInt(), 1);
        QCOMPARE(items[2].value(QStringLiteral("IsCtcx")).toInt(), 1);
        QCOMPARE(items[2].value(QStringLiteral("Ctcxid")).toInt(), 70);
        QCOMPARE(items[2].value(QStringLiteral("Ctcxidzz")).toInt(), 70);

        const auto locks = of(rows, QStringLiteral("ZOVO_DM_SWZBBYX"));
        QCOMPARE(locks.size(), 2);
        QCOMPARE(locks[0].value(QStringLiteral("swzbxlid")).toInt(), 701);
        QCOMPARE(locks[1].value(QStringLiteral("ColName")).toString(), QStringLiteral("tzje"));

        // The formula of the page is a save-time formula and a step; the
        // other two are steps only. Steps run by stage, then in source order.
        const auto cals = of(rows, QStringLiteral("ZOVO_DM_SWZBCAL"));
        QCOMPARE(cals.size(), 1);
        QCOMPARE(cals[0].value(QStringLiteral("swzbflid")).toInt(), 70);
        QCOMPARE(cals[0].value(QStringLiteral("Cal")).toString(), QStringLiteral("([71,zzje]+[72,zzje])"));
        const auto steps = of(rows, QStringLiteral("ZOVO_DM_CALSTEP"));
        QCOMPARE(steps.size(), 3);
        QStringList order;
        for (const CatalogueRow &s : steps)
            order << s.value(QStringLiteral("swzbid")).toString() + QLatin1Char(',') + s.value(QStringLiteral("ColName")).toString();
        QCOMPARE(order, QStringList({QStringLiteral("74,zzje"), QStringLiteral("73,zzje"), QStringLiteral("74,ssje")}));
        QVERIFY(steps[0].value(QStringLiteral("xh")).toInt() < steps[1].value(QStringLiteral("xh")).toInt());
        QCOMPARE(steps[1].value(QStringLiteral("source")).toString(), QStringLiteral("t.txt:9"));
    }

    void saveOnlyFormulasAreNoSteps()
    {
        const auto rows = generate(QStringLiteral("menu 1 | name g\npage 2 | group 1\nitem 3 | indicator 4 | name a\n"
                                                  "onsave 4,zzje = 1\n"));
        QCOMPARE(of(rows, QStringLiteral("ZOVO_DM_SWZBCAL")).size(), 1);
        QCOMPARE(of(rows, QStringLiteral("ZOVO_DM_CALSTEP")).size(), 0);
    }

    void standardOfAStepIsItsTargets()
    {
        const auto steps = of(generate(QStringLiteral("menu 1 | name g\npage 2 | group 1\n"
                                                      "item 3 | indicator 4 | name a | standard 2\n"
                                                      "item 5 | indicator 6 | name b\n"
                                                      "formula 4,zzje = [6,zzje]\nformula 6,zzje = [4,zzje]\n")),
                              QStringLiteral("ZOVO_DM_CALSTEP"));
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps[0].value(QStringLiteral("sykjzd")).toInt(), 2);
        QCOMPARE(steps[1].value(QStringLiteral("sykjzd")).toInt(), 0);
    }

    // A working paper: its lines in source order per indicator, the deciding
    // line up or down, the sum shorthand expanded like a formula's.
    void workingPaperLines()
    {
        QString error;
        const auto rows = generate(QStringLiteral("menu 1 | name g\npage 2 | group 1\n"
                                                  "item 3 | indicator 4 | name a\nitem 5 | indicator 6 | name b\n"
                                                  "paper 6 | text 基数 | cal sum(4..4,zzje) | format #,##0.00\n"
                                                  "paper 4 | text 调增 | cal [4,tzje] | up\n"
                                                  "paper 6 | text 比例 | cal 14 | format 1/100\n"
                                                  "paper 6 | text 调减 | cal [6,tjje] | down\n"),
                                   &error);
        const auto lines = of(rows, QStringLiteral("ZOVO_DM_TZXMMX"));
        QVERIFY2(lines.size() == 4, qPrintable(error));
        QCOMPARE(lines[0].value(QStringLiteral("tzxmid")).toInt(), 6);
        QCOMPARE(lines[0].value(QStringLiteral("Cal")).toString(), QStringLiteral("([4,zzje])"));
        QCOMPARE(lines[0].value(QStringLiteral("Datatype")).toString(), QStringLiteral("FLOAT"));
        QCOMPARE(lines[0].value(QStringLiteral("Istzje")).toInt(), 0);
        QCOMPARE(lines[0].value(QStringLiteral("tzzsid")).toInt(), 6);
        QCOMPARE(lines[1].value(QStringLiteral("tzfx")).toInt(), 1);
        QCOMPARE(lines[1].value(QStringLiteral("Istzje")).toInt(), 1);
        QCOMPARE(lines[1].value(QStringLiteral("xh")).toInt(), 1);
        QCOMPARE(lines[2].value(QStringLiteral("xh")).toInt(), 2);
        QCOMPARE(lines[2].value(QStringLiteral("DisFormat")).toString(), QStringLiteral("1/100"));
        QCOMPARE(lines[3].value(QStringLiteral("tzfx")).toInt(), 2);
        QCOMPARE(lines[3].value(QStringLiteral("ssnd")).toInt(), 2009);
    }

    // A page that shows another page's lines runs that page's save-time
    // formulas after its own, in their order.
    void recalcCopiesTheOtherPagesFormulas()
    {
        const auto rows = generate(QStringLiteral("menu 1 | name g\npage 2 | group 1\n"
                                                  "item 3 | indicator 4 | name a\nitem 5 | indicator 6 | name b\n"
                                                  "formula 6,zzje = [4,zzje]*2\nformula 6,ssje = [6,zzje]+1\n"
                                                  "page 7 | group 1 | recalc 2\nitem 8 | indicator 4\n"
                                                  "formula 4,ssje = 5\n"));
        QStringList page7;
        for (const CatalogueRow &c : of(rows, QStringLiteral("ZOVO_DM_SWZBCAL")))
            if (c.value(QStringLiteral("swzbflid")).toInt() == 7)
                page7 << QStringLiteral("%1:%2,%3").arg(c.value(QStringLiteral("xh")).toInt())
                             .arg(c.value(QStringLiteral("swzbid")).toInt()).arg(c.value(QStringLiteral("ColName")).toString());
        QCOMPARE(page7, QStringList({QStringLiteral("10:4,ssje"), QStringLiteral("20:6,zzje"), QStringLiteral("30:6,ssje")}));
        // The copies are save-time formulas only: each step stays once.
        QCOMPARE(of(rows, QStringLiteral("ZOVO_DM_CALSTEP")).size(), 3);
    }

    // A rule that changed in a later year: the formula of the year's
    // database is the one whose years hold it, both as a save-time formula
    // and as a step; a formula without years serves every year.
    void stepsAndFormulasOfTheYear_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QStringList>("cals");   // of indicator 4's steps, in order
        QTest::addColumn<int>("saveFormulas");
        QTest::newRow("2008") << 2008 << QStringList{QStringLiteral("1"), QStringLiteral("9")} << 2;
        QTest::newRow("2009") << 2009 << QStringList{QStringLiteral("1"), QStringLiteral("9")} << 2;
        QTest::newRow("2010") << 2010 << QStringList{QStringLiteral("2"), QStringLiteral("9")} << 2;
        QTest::newRow("2011") << 2011 << QStringList{QStringLiteral("2"), QStringLiteral("9")} << 2;
        QTest::newRow("2012") << 2012 << QStringList{QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("7")} << 3;
        QTest::newRow("2013") << 2013 << QStringList{QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("7")} << 3;
    }
    void stepsAndFormulasOfTheYear()
    {
        QFETCH(int, year);
        QFETCH(QStringList, cals);
        QFETCH(int, saveFormulas);
        QString error;
        const auto rows = generate(QStringLiteral("menu 1 | name g\npage 2 | group 1\nitem 3 | indicator 4 | name a\n"
                                                  "item 5 | indicator 6 | name b\n"
                                                  "formula 4,zzje | years 2008-2009 = 1\n"
                                                  "formula 4,zzje | years 2010-2011 = 2\n"
                                                  "formula 4,zzje | years 2012-2013 = 3\n"
                                                  "formula 6,zzje = 9\n"
                                                  "formula 6,ssje | years 2012 - 2013 = 7\n"),
                                   &error, year);
        QVERIFY2(!rows.isEmpty(), qPrintable(error));
        QStringList got;
        for (const CatalogueRow &s : of(rows, QStringLiteral("ZOVO_DM_CALSTEP"))) {
            QCOMPARE(s.value(QStringLiteral("nd")).toInt(), year);
            got << s.value(QStringLiteral("Cal")).toString();
        }
        QCOMPARE(got, cals);
        QCOMPARE(of(rows, QStringLiteral("ZOVO_DM_SWZBCAL")).size(), saveFormulas);
    }

    // The 2008 forms served the years up to 2013; later years have forms of
    // their own, so no year database is built from these for them.
    void yearsTheFormsServe_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("built");
        QTest::newRow("2007") << 2007 << false;
        QTest::newRow("2008") << 2008 << true;
        QTest::newRow("2013") << 2013 << true;
        QTest::newRow("2014") << 2014 << false;
        QTest::newRow("2020") << 2020 << false;
    }
    void yearsTheFormsServe()
    {
        QFETCH(int, year);
        QFETCH(bool, built);
        QString error;
        QList<CatalogueRow> rows;
        QCOMPARE(yeardb::generateFormRows({FormSource{QStringLiteral("t.txt"), QStringLiteral("menu 1 | name g\n")}}, year,
                                          &rows, &error),
                 built);
        if (!built)
            QVERIFY2(error.contains(QStringLiteral("2008")) && error.contains(QStringLiteral("2013")), qPrintable(error));
        testkit::Sandbox sb;
        QCOMPARE(yeardb::buildYearDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), sb.dataDir(), year, true, &error),
                 built);
        QCOMPARE(QDir(sb.dataDir()).entryList(QDir::Files).isEmpty(), !built);
    }

    void brokenSourcesAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("messagePart");
        const QString head = QStringLiteral("menu 1 | name g\npage 2 | group 1\nitem 3 | indicator 4 | name a\n");
        QTest::newRow("unknown record") << head + QStringLiteral("colour 5\n") << "t.txt:4: unknown record \"colour\"";
        QTest::newRow("unknown field") << head + QStringLiteral("item 5 | indicator 6 | name b | colour red\n")
                                       << "t.txt:4: item has no field \"colour\"";
        QTest::newRow("indicator twice") << head + QStringLiteral("item 5 | indicator 4 | name b\n")
                                         << "t.txt:4: indicator 4 is defined twice";
        QTest::newRow("item twice") << head + QStringLiteral("item 3 | indicator 4\n") << "t.txt:4: item 3 is defined twice";
        QTest::newRow("undefined indicator") << head + QStringLiteral("item 5 | indicator 9\n") << "indicator 9 is not defined";
        QTest::newRow("formula reads undefined") << head + QStringLiteral("formula 4,zzje = [9,zzje]\n")
                                                 << "t.txt:4: indicator 9 is not defined";
        QTest::newRow("formula column") << head + QStringLiteral("formula 4,je6 = 1\n") << "\"je6\" is not a value column";
        QTest::newRow("formula reads column") << head + QStringLiteral("formula 4,zzje = [4,amount]\n")
                                              << "\"amount\" is not a value column";
        QTest::newRow("formula outside page") << QStringLiteral("menu 1 | name g\nindicator 4 | name a\nformula 4,zzje = 1\n")
                                              << "t.txt:3: a formula belongs to a page";
        QTest::newRow("item outside page") << QStringLiteral("menu 1 | name g\nitem 3 | indicator 4 | name a\n")
                                           << "t.txt:2: an item belongs to a page";
        QTest::newRow("link to nowhere") << head + QStringLiteral("item 5 | indicator 6 | name b | link 99\n")
                                         << "t.txt:4: page 99 is not defined";
        QTest::newRow("page of no group") << QStringLiteral("page 2 | group 8\n") << "menu group 8 is not defined";
        QTest::newRow("empty range") << head + QStringLiteral("formula 4,zzje = sum(10..20,zzje)\n") << "no indicator in 10..20";
        QTest::newRow("help on a second item") << head + QStringLiteral("item 5 | indicator 4 | help x\n")
                                               << "\"help\" belongs to the record that names the indicator";
        QTest::newRow("column without width") << QStringLiteral("menu 1 | name g\npage 2 | group 1 | columns zzje:金额\n")
                                              << "is not <field>:<caption>:<width>";
        QTest::newRow("continuation first") << QStringLiteral("  | name g\n") << "t.txt:1: continuation without a record";
        QTest::newRow("paper up and down") << head + QStringLiteral("paper 4 | text x | cal 1 | up | down\n")
                                           << "t.txt:4: a working-paper line adjusts up or down, not both";
        QTest::newRow("paper without cal") << head + QStringLiteral("paper 4 | text x\n")
                                           << "t.txt:4: a working-paper line has a text and a cal";
        QTest::newRow("paper of no indicator") << head + QStringLiteral("paper 9 | text x | cal 1\n")
                                               << "t.txt:4: indicator 9 is not defined";
        QTest::newRow("paper reads no indicator") << head + QStringLiteral("paper 4 | text x | cal [9,zzje]\n")
                                                  << "t.txt:4: indicator 9 is not defined";
        QTest::newRow("years not a range") << head + QStringLiteral("formula 4,zzje | years soon = 1\n")
                                           << "t.txt:4: years \"soon\" is not <from>-<to>";
        QTest::newRow("years backwards") << head + QStringLiteral("formula 4,zzje | years 2012-2010 = 1\n")
                                         << "t.txt:4: years \"2012-2010\" is not <from>-<to>";
        QTest::newRow("years beyond the forms") << head + QStringLiteral("step 4,zzje | years 2012-2015 = 1\n")
                                                << "t.txt:4: the forms serve the years 2008 to 2013";
        QTest::newRow("unknown target field") << head + QStringLiteral("formula 4,zzje | when 2010 = 1\n")
                                              << "t.txt:4: formula has no field \"when\"";
        QTest::newRow("two rules for one year") << head + QStringLiteral("formula 4,zzje | years 2008-2010 = 1\n"
                                                                         "formula 4,zzje | years 2010-2013 = 2\n")
                                                << "t.txt:5: 4,zzje has another formula for 2010 (t.txt:4)";
        QTest::newRow("a rule beside one for every year") << head + QStringLiteral("formula 4,zzje = 1\n"
                                                                                  "formula 4,zzje | years 2010-2013 = 2\n")
                                                          << "t.txt:5: 4,zzje has another formula for 2010 (t.txt:4)";
        QTest::newRow("recalc of no page") << head + QStringLiteral("page 5 | group 1 | recalc 99\n")
                                           << "t.txt:4: page 99 is not defined";
        // The return's layout records.
        const QString layoutHead = QStringLiteral("menu 1 | name g\npage 10 | group 1\nitem 100 | indicator 11 | text 1.甲 | name 甲\n");
        const QString rep = QStringLiteral("report 9 | sheet 0 | name r | columns line:行次:40, zzje:金额:90\n");
        QTest::newRow("sheet twice") << layoutHead + rep + QStringLiteral("report 8 | sheet 0 | name s | columns zzje:金额:90\n")
                                     << "t.txt:5: sheet 0 is used twice";
        QTest::newRow("report twice") << layoutHead + rep + QStringLiteral("report 9 | sheet 1 | name s | columns zzje:金额:90\n")
                                      << "report 9 is defined twice";
        QTest::newRow("no sheet") << layoutHead + QStringLiteral("report 9 | name r | columns zzje:金额:90\n") << "a report names its sheet";
        QTest::newRow("line twice") << layoutHead + rep + QStringLiteral("rline 1 | text a | indicator 11\nrline 1 | text b | indicator 11\n")
                                    << "line 1 is used twice";
        QTest::newRow("line without source") << layoutHead + rep + QStringLiteral("rline 1 | text a\n")
                                             << "a line takes an indicator, a firm value or a select";
        QTest::newRow("line of no indicator") << layoutHead + rep + QStringLiteral("rline 1 | text a | indicator 99\n")
                                              << "line 1 reads no defined indicator";
        QTest::newRow("item without number") << QStringLiteral("menu 1 | name g\npage 10 | group 1\nitem 100 | indicator 11 | text 甲 | name 甲\n")
                                                    + QStringLiteral("report 9 | sheet 0 | name r | pages 10 | columns zzje:金额:90\n")
                                             << "has no line number";
        QTest::newRow("rows without range") << layoutHead + rep + QStringLiteral("rrows 3 | from T | xh 1\n") << "rows take a count, from, xh and range";
        QTest::newRow("line outside report") << layoutHead + QStringLiteral("rline 1 | text a | indicator 11\n") << "rline belongs to a report";
        QTest::newRow("column without width") << layoutHead + QStringLiteral("report 9 | sheet 0 | name r | columns zzje:金额\n")
                                              << "is not <source>:<caption>:<width>[:<group>]";
        QTest::newRow("pages of nothing") << layoutHead + QStringLiteral("report 9 | sheet 0 | name r | pages 77 | columns zzje:金额:90\n")
                                          << "page 77 is not defined";
    }
    void brokenSourcesAreRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, messagePart);
        QString error;
        QList<CatalogueRow> rows;
        QVERIFY(!yeardb::generateFormRows({FormSource{QStringLiteral("t.txt"), text}}, 2009, &rows, &error));
        QVERIFY2(error.contains(messagePart), qPrintable(error));
    }

    // The shipped forms in a built year database.
    void shippedFormsInTheYearDatabase_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("firstIndicator");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("ownIds");   // "line=indicator" where a line keeps an id of its own
        QTest::newRow("主表") << 10091 << 2001 << 42 << "26=841";
        QTest::newRow("附表三") << 33 << 3001 << 55 << "2=566";
        QTest::newRow("附表八") << 1081 << 1001 << 11 << "5=743";
        QTest::newRow("附表一(1)") << 10092 << 4101 << 26 << "";
        QTest::newRow("附表二(1)") << 10093 << 4201 << 28 << "";
        QTest::newRow("附表五 优惠项目") << 10051 << 4501 << 32 << "";
        QTest::newRow("附表七") << 105 << 4701 << 10 << "6=30,7=31,8=32";
        QTest::newRow("附表十") << 10064 << 5001 << 17 << "";
    }
    void shippedFormsInTheYearDatabase()
    {
        QFETCH(int, page);
        QFETCH(int, firstIndicator);
        QFETCH(int, lines);
        QFETCH(QString, ownIds);
        QHash<int, int> own;
        for (const QString &p : ownIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
            own.insert(p.section(QLatin1Char('='), 0, 0).toInt(), p.section(QLatin1Char('='), 1).toInt());
        core::resetLoginState();
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto scalar = [](const QString &sql, const QVariantList &params) {
            QSqlQuery q = core::DMSds->Conn->exec(sql, params);
            return q.next() ? q.value(0) : QVariant();
        };
        // One row per line, in line order, each showing the line's indicator,
        // and every indicator of the form has a name and instructions.
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select swzbid from ZOVO_DM_SWZBFLMX where Flid = ? order by xh"), {page});
        int n = 0;
        while (q.next()) {
            ++n;
            const int expected = own.value(n, firstIndicator + n - 1);
            QCOMPARE(q.value(0).toInt(), expected);
            QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_DM_SWZB where id = ? and nd = 2009 "
                                           "and DisMc <> '' and sm <> ''"),
                            {expected})
                         .toInt(),
                     1);
        }
        QCOMPARE(n, lines);
        TESTKIT_VERIFY_BOXES(sb);
        core::resetLoginState();
    }

    void dispatchRowsOpenAuthoredGroups()
    {
        core::resetLoginState();
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        // Every workbench row whose group is authored opens a page of that group.
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral(
            "select c.id, c.MenuXlId, c.SwzbFlid from ZOVO_DM_MainFormCon1 c where c.formName = 'TFrmZovoMain' "
            "and c.MenuXlId in (select id from zovo_dm_menuxl) and c.SwzbFlid <> 0"));
        int seen = 0;
        while (q.next()) {
            ++seen;
            QSqlQuery p = core::DMSds->Conn->exec(QStringLiteral("select Menuxlid from ZOVO_DM_SWZBFL where id = ?"), {q.value(2)});
            QVERIFY2(p.next() && p.value(0).toInt() == q.value(1).toInt(), qPrintable(q.value(0).toString()));
        }
        QVERIFY(seen > 0);
        TESTKIT_VERIFY_BOXES(sb);
        core::resetLoginState();
    }
};

QTEST_MAIN(TestFormSource)
#include "tst_formsource.moc"
