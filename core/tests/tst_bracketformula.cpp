// The bracket formulas of the catalogue, over a real year database.

#include "corekit.h"
#include "testkit.h"

#include <QtTest>

using namespace core;

class TestBracketFormula : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    BracketFormulaContext ctx;

    void exec(const QString &sql)
    {
        Dataset q;
        ADO_Exec(q, sql);
    }

private slots:
    void init()
    {
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        // The indicator values as the workbench stores them, for two firms.
        exec(QStringLiteral("delete from ZOVO_SWZBVALUE"));
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid,swzbid,zzje,ssje,je1) values"
                            " (7,30,100,0,0),(7,31,0,20.5,-3),(7,32,1.005,2,0),(8,30,999,999,999)"));
        exec(QStringLiteral("create table LIMITS (nd integer, rate real)"));
        exec(QStringLiteral("insert into LIMITS values (2008,0.15)"));
        ctx = BracketFormulaContext();
        ctx.nsrid = 7;
        ctx.ssnd = 2008;
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
    }

    void evaluates_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("value");
        QTest::newRow("book plus tax of two indicators") << "[30,zzje]+[31,ssje]" << "120.5";
        QTest::newRow("same pair twice") << "[30,zzje]*2-[30,zzje]" << "100";
        QTest::newRow("column in any case") << "[31,SSJE]" << "20.5";
        QTest::newRow("negative value after minus") << "10-[31,je1]" << "13";
        QTest::newRow("negated negative value") << "-[31,je1]" << "3";
        QTest::newRow("negated negative in a function") << "max(-[31,je1],0)+abs(-[31,je1])" << "6";
        QTest::newRow("zero amount") << "5+[30,je1]" << "5";
        QTest::newRow("rounded half away from zero") << "[32,zzje]*1" << "1.01";
        QTest::newRow("negative rounded") << "-[32,zzje]" << "-1.01";
        QTest::newRow("select value") << "[0,select rate as X from LIMITS where nd=[ssnd]]*[30,zzje]" << "15";
        QTest::newRow("select without row counts 0") << "[0,select rate as X from LIMITS where nd=1999]+1" << "1";
        QTest::newRow("firm and year") << "[nsrid]*10000+[ssnd]" << "72008";
        QTest::newRow("functions") << "max([30,zzje],[31,ssje]*10)+round(1.234,1)+if([31,ssje]>20,1,0)" << "207.2";
        QTest::newRow("function commas around pairs") << "max(0,[31,je1])+min([30,zzje],50)" << "50";
        QTest::newRow("empty formula") << "" << "0";
    }
    void evaluates()
    {
        QFETCH(QString, formula);
        QFETCH(QString, value);
        QCOMPARE(EvaluateBracketFormula(formula, ctx), value);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("division by zero") << "[30,zzje]/[31,zzje]" << "有限";
        QTest::newRow("no comma") << "[30]+1" << "格式";
        QTest::newRow("comma only after the pair") << "[30]+max(1,2)" << "格式";
        QTest::newRow("closing bracket before the comma") << "[30]+[31,zzje]" << "格式";
        QTest::newRow("no closing bracket") << "[30,zzje+1" << "格式";
        QTest::newRow("not a value column") << "[30,nsrid]" << "nsrid";
        QTest::newRow("column smuggling SQL") << "[30,zzje from ZOVO_SWZBVALUE;--]" << "不是数值字段";
        QTest::newRow("id not a number") << "[x,zzje]" << "不是数字";
        QTest::newRow("indicator without a row") << "[99,zzje]" << "99";
        QTest::newRow("failing select") << "[0,select a as X from nowhere]" << "nowhere";
        QTest::newRow("select without X") << "[0,select rate from LIMITS]" << "X";
        QTest::newRow("syntax") << "[30,zzje]+*2" << "公式计算错误";
    }
    void failures()
    {
        QFETCH(QString, formula);
        QFETCH(QString, messagePart);
        try {
            EvaluateBracketFormula(formula, ctx);
            QFAIL("the formula should have failed");
        } catch (const FormulaError &e) {
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        }
        BracketFormulaOptions quiet;
        quiet.emptyOnError = true;
        QCOMPARE(EvaluateBracketFormula(formula, ctx, quiet), QString());
    }

    void unroundedAndTraced()
    {
        BracketFormulaOptions raw;
        raw.roundToCents = false;
        QCOMPARE(EvaluateBracketFormula(QStringLiteral("[32,zzje]/3"), ctx, raw), shortestDecimal(1.005 / 3));
        QStringList lines;
        ctx.trace = [&](const QString &l) { lines << l; };
        EvaluateBracketFormula(QStringLiteral("[30,zzje]+[nsrid]"), ctx);
        QCOMPARE(lines, QStringList({QStringLiteral("[30,zzje]+7"), QStringLiteral("100+7")}));
    }

    void callersCanSupplyTheirOwnValues()
    {
        // The workbench evaluates over the rows it holds open, with changes
        // not yet written.
        ctx.indicatorValue = [](int id, const QString &col) {
            // A missing (NULL) amount comes as an empty text and counts as zero.
            if (col == QLatin1String("je5"))
                return QString();
            return QString::number(id) + (col == QLatin1String("zzje") ? QStringLiteral("0") : QStringLiteral("1"));
        };
        ctx.selectValue = [](const QString &) { return QString(); };
        QCOMPARE(EvaluateBracketFormula(QStringLiteral("[30,zzje]+[31,ssje]+[0,anything]"), ctx), QStringLiteral("611"));
        QCOMPARE(EvaluateBracketFormula(QStringLiteral("5+[30,je5]"), ctx), QStringLiteral("5"));
    }
};

QTEST_MAIN(TestBracketFormula)
#include "tst_bracketformula.moc"
