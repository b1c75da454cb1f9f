// The workbench's catalogue rows as shipped in a year database: every formula
// reads and writes indicators that exist, in value columns, and parses; every
// category shows only grid columns; items and locked cells point at rows that
// exist; no group has more tabs than the workbench has slots; the rows of a
// form's pages carry the form's line numbers in one readable way.

#include "qttzpage.h"
#include "swzbgrid.h"
#include "wbfixture.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QtTest>

using namespace core;
using namespace wbtest;

class TestWorkbenchCatalogue : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Login> login;

    static QList<QVariantList> rows(const QString &sql)
    {
        QSqlQuery q = DMSds->Conn->exec(sql);
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i);
            out << r;
        }
        return out;
    }
    static bool indicatorExists(int id)
    {
        return scalar(QStringLiteral("select count(*) from ZOVO_DM_SWZB where id = ?"), {id}).toInt() == 1;
    }

private slots:
    void initTestCase() { login = std::make_unique<Login>(); }
    void cleanupTestCase() { login.reset(); }

    void formulasReadAndWriteExistingIndicators()
    {
        const auto formulas = rows(QStringLiteral("select id, swzbflid, swzbid, ColName, Cal from ZOVO_DM_SWZBCAL"));
        QVERIFY(!formulas.isEmpty());
        for (const QVariantList &f : formulas) {
            const QString where = QStringLiteral("formula %1").arg(f.at(0).toInt());
            QVERIFY2(scalar(QStringLiteral("select count(*) from ZOVO_DM_SWZBFL where id = ?"), {f.at(1)}).toInt() == 1,
                     qPrintable(where));
            QVERIFY2(indicatorExists(f.at(2).toInt()), qPrintable(where));
            QVERIFY2(isValueColumn(f.at(3).toString()), qPrintable(where));
            BracketFormulaContext ctx;
            ctx.nsrid = 1;
            ctx.ssnd = 2009;
            QStringList missing;
            ctx.indicatorValue = [&](int id, const QString &) {
                if (!indicatorExists(id))
                    missing << QString::number(id);
                return QStringLiteral("1");
            };
            try {
                const QString text = substituteBrackets(f.at(4).toString(), ctx);
                evaluateArithmetic(text);
            } catch (const FormulaError &e) {
                QFAIL(qPrintable(where + QStringLiteral(": ") + e.message()));
            }
            QVERIFY2(missing.isEmpty(), qPrintable(where + QStringLiteral(" reads ") + missing.join(',')));
        }
    }

    void categoriesShowOnlyGridColumns()
    {
        for (const QVariantList &c : rows(QStringLiteral("select id, Col, ColTitle, ColWidth, jmlx from ZOVO_DM_SWZBFL where MXLB = 1"))) {
            const QStringList cols = c.at(1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &name : cols) {
                // The other-adjustments page has a grid of its own, with the category name.
                const bool ownGrid = c.at(4).toInt() == 2;
                const int column = ownGrid ? settle::qttzColumnOfField(name) : settle::columnOfField(name);
                QVERIFY2(column >= 0 && (ownGrid || column <= settle::ColImg),
                         qPrintable(QStringLiteral("category %1: %2").arg(c.at(0).toInt()).arg(name)));
            }
            QCOMPARE(c.at(2).toString().count(QLatin1Char(',')), c.at(1).toString().count(QLatin1Char(',')));
            QCOMPARE(c.at(3).toString().count(QLatin1Char(',')), c.at(1).toString().count(QLatin1Char(',')));
        }
    }

    void fetchCodesAndFetchTemplatesMatch()
    {
        // Every template's item is some indicator's fetch code, and every
        // fetch code has templates of the year.
        QSet<QString> codes;
        for (const QVariantList &r : rows(QStringLiteral("select DataTypeCol1, DataTypeCol2, DataTypeCol3, DataTypeCol4 from ZOVO_DM_SWZB")))
            for (const QVariant &v : r)
                if (!v.toString().trimmed().isEmpty())
                    codes.insert(v.toString().trimmed());
        QSet<QString> templates;
        for (const QVariantList &r : rows(QStringLiteral("select distinct ItemCode from ZOVO_DM_CWQSMX where ssnd = 2009")))
            templates.insert(r.at(0).toString().trimmed());
        QVERIFY(!templates.isEmpty());
        for (const QString &t : std::as_const(templates))
            QVERIFY2(codes.contains(t), qPrintable(QStringLiteral("template item %1 is no indicator's fetch code").arg(t)));
        for (const QString &c : std::as_const(codes))
            QVERIFY2(templates.contains(c), qPrintable(QStringLiteral("fetch code %1 has no template").arg(c)));
    }

    void itemsAndLockedCellsPointAtExistingRows()
    {
        for (const QVariantList &i : rows(QStringLiteral("select id, Flid, swzbid, IsCtcx, Ctcxid, Ctcxidzz from ZOVO_DM_SWZBFLMX"))) {
            const QString where = QStringLiteral("item %1").arg(i.at(0).toInt());
            QVERIFY2(scalar(QStringLiteral("select count(*) from ZOVO_DM_SWZBFL where id = ? and MXLB = 1"), {i.at(1)}).toInt() == 1,
                     qPrintable(where));
            QVERIFY2(indicatorExists(i.at(2).toInt()), qPrintable(where));
            if (i.at(3).toInt() == 1)
                for (int k : {4, 5})
                    QVERIFY2(scalar(QStringLiteral("select count(*) from ZOVO_DM_SWZBFL where id = ?"), {i.at(k)}).toInt() == 1,
                             qPrintable(where));
        }
        for (const QVariantList &b : rows(QStringLiteral("select swzbxlid, ColName from ZOVO_DM_SWZBBYX"))) {
            QVERIFY(scalar(QStringLiteral("select count(*) from ZOVO_DM_SWZBFLMX where id = ?"), {b.at(0)}).toInt() == 1);
            QVERIFY(isValueColumn(b.at(1).toString()));
        }
    }

    void groupsHaveAtMostFiveTabsAndACaption()
    {
        for (const QVariantList &g : rows(QStringLiteral("select Menuxlid, nd, SyKjzd, count(*) from ZOVO_DM_SWZBFL "
                                                         "where MXLB = 0 group by Menuxlid, nd, SyKjzd")))
            QVERIFY2(g.at(3).toInt() <= 5, qPrintable(QStringLiteral("group %1").arg(g.at(0).toInt())));
        for (const QVariantList &g : rows(QStringLiteral("select distinct Menuxlid from ZOVO_DM_SWZBFL")))
            QVERIFY(!scalar(QStringLiteral("select mc from zovo_dm_menuxl where id = ?"), {g.at(0)}).toString().isEmpty());
    }

    // A row of a form's page starts with its line of the form written as
    // "第n行" and a blank, so that the form's own numbering after it ("1.",
    // "（一）", "2、") is not read as part of the line number ("3.1.主营业务收入"
    // would read as line 3.1). The lines are numbered 1, 2, … down the page.
    void formRowsShowTheirLineApartFromTheFormsNumbering_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("firstLine");
        QTest::newRow("main table") << 10091 << 1;
        QTest::newRow("schedule 1") << 10092 << 1;
        QTest::newRow("schedule 2") << 10093 << 1;
        QTest::newRow("schedule 3") << 33 << 1;
        QTest::newRow("schedule 4, columns 2 to 10") << 3071 << 1;
        QTest::newRow("schedule 4, columns 1 and 11") << 3072 << 1;
        QTest::newRow("schedule 5, first part") << 10051 << 1;
        QTest::newRow("schedule 5, second part") << 10052 << 33;
        QTest::newRow("schedule 7") << 105 << 1;
        QTest::newRow("schedule 8") << 1081 << 1;
        QTest::newRow("schedule 3 line 27 with schedule 8") << 1082 << 27;
        QTest::newRow("schedule 10") << 10064 << 1;
    }
    void formRowsShowTheirLineApartFromTheFormsNumbering()
    {
        QFETCH(int, page);
        QFETCH(int, firstLine);
        static const QRegularExpression line(QStringLiteral("^第(\\d+)行 (\\S.*)$"));
        const auto items = rows(QStringLiteral("select DisMc from ZOVO_DM_SWZBFLMX where Flid = %1 order by xh, id").arg(page));
        QVERIFY(!items.isEmpty());
        int expected = firstLine;
        for (const QVariantList &i : items) {
            const QString text = i.at(0).toString();
            const QRegularExpressionMatch m = line.match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            QVERIFY2(m.captured(1).toInt() >= expected, qPrintable(text));
            expected = m.captured(1).toInt() + 1;
        }
    }
};

QTEST_MAIN(TestWorkbenchCatalogue)
#include "tst_workbenchcatalogue.moc"
