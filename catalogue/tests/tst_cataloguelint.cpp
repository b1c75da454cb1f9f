// A lint of the whole shipped catalogue, over a year database built from it:
// every id a row refers to exists, every bracket formula parses, every SQL
// text prepares against the schema, every control a dispatch row binds is
// bindable, no menu group has more tabs than the workbench has slots, and every
// package a dispatch row names is a plain package name. Each check collects all
// of its faults (table, row id, reason) into one message.

#include "bracketformula.h"
#include "corekit.h"
#include "testkit.h"
#include "yeardb.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <memory>

using namespace core;

namespace {

// The tabs the workbench can show for one menu group.
constexpr int TabSlots = 5;

QSqlDatabase yearDb() { return DMSds->Conn->database(); }

// The rows of a catalogue query, every field as text. A query that fails is
// itself a fault (a missing table or column).
QList<QStringList> rowsOf(const QString &sql, QStringList *faults)
{
    QSqlQuery q(yearDb());
    QList<QStringList> out;
    if (!q.exec(sql)) {
        faults->append(QStringLiteral("query \"%1\" fails: %2").arg(sql, q.lastError().text()));
        return out;
    }
    while (q.next()) {
        QStringList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i).toString();
        out << r;
    }
    return out;
}

QSet<QString> keysOf(const QString &sql, QStringList *faults)
{
    QSet<QString> keys;
    for (const QStringList &r : rowsOf(sql, faults))
        keys.insert(r.value(0));
    return keys;
}

// A SQL text of the catalogue with its firm and year placeholders ("!nsrid!",
// "[nsrid]", "[ssnd]", …) replaced by a number, ready to prepare.
QString withPlaceholdersFilled(QString sql)
{
    static const QRegularExpression bang(QStringLiteral("!\\w+!"));
    static const QRegularExpression bracket(QStringLiteral("\\[(nsrid|ssnd|nd|ssnd1|nd1)\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    sql.replace(bang, QStringLiteral("1"));
    sql.replace(bracket, QStringLiteral("1"));
    return sql;
}

// Empty when the text prepares against the year database, else the reason.
QString prepareFault(const QString &sql)
{
    QSqlQuery q(yearDb());
    if (q.prepare(withPlaceholdersFilled(sql)))
        return {};
    return q.lastError().text();
}

bool looksLikeSql(const QString &text)
{
    static const QRegularExpression statement(
        QStringLiteral("^\\s*(select|insert|update|delete|create|drop|alter|with)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return statement.match(text).hasMatch();
}

QString faultReport(const QStringList &faults)
{
    return QStringLiteral("%1 fault(s):\n  %2").arg(faults.size()).arg(faults.join(QStringLiteral("\n  ")));
}

// The fields of one line of a plain CSV file (no quoted commas in the file read).
QList<QStringList> csvLines(const QString &path, QStringList *faults)
{
    QFile f(path);
    QList<QStringList> out;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        faults->append(QStringLiteral("%1 cannot be read").arg(path));
        return out;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i)
        out << lines.at(i).trimmed().split(QLatin1Char(','));
    return out;
}

} // namespace

// Fails with every fault of a check. The whole list goes out as one warning
// (a failure message is cut short by the test library), the failure names the count.
#define VERIFY_NO_FAULTS(faults)                                                                  \
    do {                                                                                        \
        if (!(faults).isEmpty()) {                                                              \
            qWarning().noquote() << faultReport(faults);                                        \
            QFAIL(qPrintable(QStringLiteral("%1 fault(s), every one listed in the warning above") \
                                 .arg((faults).size())));                                       \
        }                                                                                       \
    } while (0)

class TestCatalogueLint : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        sb = std::make_unique<testkit::Sandbox>();
        QVERIFY(sb->isValid());
        sb->openYearDb(2008);
        QVERIFY(yearDb().isOpen());
    }
    void cleanupTestCase() { sb.reset(); }

    // The program gives some catalogue ids a role of their own: the sign check
    // of the fair-value page, the hidden book amount of schedule 3's line 2,
    // the loss carry-over group, the two preset indicators that do not count
    // as a firm's amounts, and the categories of the other adjustments.
    void idsTheProgramReliesOn_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("role");
        QTest::newRow("page 105") << "select count(*) from ZOVO_DM_SWZBFL where id = 105 and MXLB = 1 and SyKjzd = 2"
                                  << "the fair-value page (new standards)";
        for (int id : {30, 31, 32})
            QTest::addRow("indicator %d on page 105", id)
                << QStringLiteral("select count(*) from ZOVO_DM_SWZBFLMX where Flid = 105 and swzbid = %1").arg(id)
                << "a financial liability of the fair-value page";
        QTest::newRow("page 33") << "select count(*) from ZOVO_DM_SWZBFL where id = 33 and MXLB = 1 and jmlx = 4"
                                 << "the schedule 3 adjustment page";
        QTest::newRow("566 on page 33") << "select count(*) from ZOVO_DM_SWZBFLMX where Flid = 33 and swzbid = 566"
                                        << "schedule 3 line 2 on its page";
        QTest::newRow("group 307") << "select count(*) from zovo_dm_menuxl where id = 307"
                                   << "the loss carry-over group";
        QTest::newRow("indicator 743") << "select count(*) from ZOVO_DM_SWZB where id = 743"
                                       << "the advertising rate, seeded for every new firm";
        QTest::newRow("743 seeded") << "select count(*) from ZOVO_DM_CSHDATA where ExeMod = 'newnsr' and yxbz = 1 "
                                       "and sqltext like '%swzbid=743%'"
                                    << "the new-firm script presets the advertising rate";
        QTest::newRow("indicator 841") << "select count(*) from ZOVO_DM_CALSTEP where swzbid = 841"
                                       << "the tax rate, set by the calculation for every firm";
        QTest::newRow("categories 396-399")
            << "select count(*) = 4 from ZOVO_DM_MX where lxid = 11 and id in (396, 397, 398, 399) and yxbz = 1"
            << "the other-adjustment categories";
    }
    void idsTheProgramReliesOn()
    {
        QFETCH(QString, query);
        QFETCH(QString, role);
        QSqlQuery q(yearDb());
        QVERIFY2(q.exec(query) && q.next() && q.value(0).toInt() > 0, qPrintable(role));
    }

    // Each row: the referring table, a query answering (row id, referenced key)
    // for every reference, and a query answering every key that exists.
    void referencedIdsExist_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("references");
        QTest::addColumn<QString>("targets");
        QTest::addColumn<QString>("reason");

        const QString indicators = QStringLiteral("select id from ZOVO_DM_SWZB");
        const QString categories = QStringLiteral("select id from ZOVO_DM_SWZBFL where MXLB = 1");
        const QString anyPage = QStringLiteral("select id from ZOVO_DM_SWZBFL");
        const QString groups = QStringLiteral("select id from zovo_dm_menuxl");
        const QString workbenchRows = QStringLiteral("from ZOVO_DM_MainFormCon1 where BplName = 'SettleAdjust.bpl' "
                                                     "and formName = 'TFrmZovoMain'");

        QTest::newRow("item indicator")
            << "ZOVO_DM_SWZBFLMX" << "select id, swzbid from ZOVO_DM_SWZBFLMX" << indicators << "no indicator";
        QTest::newRow("item category")
            << "ZOVO_DM_SWZBFLMX" << "select id, Flid from ZOVO_DM_SWZBFLMX" << categories << "no category";
        QTest::newRow("item link")
            << "ZOVO_DM_SWZBFLMX" << "select id, Ctcxid from ZOVO_DM_SWZBFLMX where IsCtcx = 1" << anyPage
            << "link to no page";
        QTest::newRow("item link for standard 2")
            << "ZOVO_DM_SWZBFLMX" << "select id, Ctcxidzz from ZOVO_DM_SWZBFLMX where IsCtcx = 1" << anyPage
            << "link to no page";
        QTest::newRow("locked cell")
            << "ZOVO_DM_SWZBBYX" << "select id, swzbxlid from ZOVO_DM_SWZBBYX"
            << "select id from ZOVO_DM_SWZBFLMX" << "locks no item";
        QTest::newRow("formula target")
            << "ZOVO_DM_SWZBCAL" << "select id, swzbid from ZOVO_DM_SWZBCAL" << indicators << "writes no indicator";
        QTest::newRow("formula category")
            << "ZOVO_DM_SWZBCAL" << "select id, swzbflid from ZOVO_DM_SWZBCAL" << categories << "no category";
        QTest::newRow("step target")
            << "ZOVO_DM_CALSTEP" << "select id, swzbid from ZOVO_DM_CALSTEP" << indicators << "writes no indicator";
        QTest::newRow("adjustment line item")
            << "ZOVO_DM_TZXMMX" << "select id, tzxmid from ZOVO_DM_TZXMMX" << indicators << "no indicator";
        QTest::newRow("page group")
            << "ZOVO_DM_SWZBFL" << "select id, Menuxlid from ZOVO_DM_SWZBFL" << groups << "no menu group";
        QTest::newRow("page under tab")
            << "ZOVO_DM_SWZBFL" << "select id, ParentId from ZOVO_DM_SWZBFL where MXLB = 1 and ParentId <> 0"
            << "select id from ZOVO_DM_SWZBFL where MXLB = 0" << "under no tab";
        QTest::newRow("dispatch group")
            << "ZOVO_DM_MainFormCon1" << QStringLiteral("select id, MenuXlId ") + workbenchRows << groups
            << "opens no menu group";
        QTest::newRow("dispatch category")
            << "ZOVO_DM_MainFormCon1"
            << QStringLiteral("select id, MenuXlId || '/' || SwzbFlid ") + workbenchRows + QStringLiteral(" and SwzbFlid <> 0")
            << "select Menuxlid || '/' || id from ZOVO_DM_SWZBFL" << "opens no category or tab of its group";
        QTest::newRow("settings indicator")
            << "ZOVO_DM_XTCX" << "select PName, PValue from ZOVO_DM_XTCX where PName = 'YnseSwzbid'" << indicators
            << "names no indicator";
    }
    void referencedIdsExist()
    {
        QFETCH(QString, table);
        QFETCH(QString, references);
        QFETCH(QString, targets);
        QFETCH(QString, reason);
        QStringList faults;
        const QSet<QString> keys = keysOf(targets, &faults);
        for (const QStringList &r : rowsOf(references, &faults))
            if (!keys.contains(r.value(1)))
                faults << QStringLiteral("%1 %2: %3 %4").arg(table, r.value(0), reason, r.value(1));
        VERIFY_NO_FAULTS(faults);
    }

    // Each row: the table and a query answering (row id, bracket formula).
    void formulasParse_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("formulas");
        QTest::newRow("page formulas") << "ZOVO_DM_SWZBCAL" << "select id, Cal from ZOVO_DM_SWZBCAL";
        QTest::newRow("adjustment lines") << "ZOVO_DM_TZXMMX" << "select id, Cal from ZOVO_DM_TZXMMX";
        QTest::newRow("calculation steps") << "ZOVO_DM_CALSTEP" << "select id, Cal from ZOVO_DM_CALSTEP";
    }
    void formulasParse()
    {
        QFETCH(QString, table);
        QFETCH(QString, formulas);
        QStringList faults;
        const QSet<QString> indicators = keysOf(QStringLiteral("select id from ZOVO_DM_SWZB"), &faults);
        for (const QStringList &f : rowsOf(formulas, &faults)) {
            const QString where = QStringLiteral("%1 %2").arg(table, f.value(0));
            QList<QPair<int, QString>> cells;
            QStringList selects;
            BracketFormulaContext ctx;
            ctx.nsrid = 1;
            ctx.ssnd = 2008;
            ctx.indicatorValue = [&](int id, const QString &column) {
                cells.append({id, column});
                return QStringLiteral("1");
            };
            ctx.selectValue = [&](const QString &select) {
                selects << select;
                return QStringLiteral("1");
            };
            try {
                evaluateArithmetic(substituteBrackets(f.value(1), ctx));
            } catch (const FormulaError &e) {
                faults << QStringLiteral("%1: does not parse (%2): %3").arg(where, e.message(), f.value(1));
            }
            for (const auto &cell : cells) {
                if (!indicators.contains(QString::number(cell.first)))
                    faults << QStringLiteral("%1: reads no indicator %2").arg(where).arg(cell.first);
                if (!isValueColumn(cell.second))
                    faults << QStringLiteral("%1: reads no value column %2").arg(where, cell.second);
            }
            for (const QString &select : selects) {
                const QString why = prepareFault(select);
                if (!why.isEmpty())
                    faults << QStringLiteral("%1: select does not prepare (%2): %3").arg(where, why, select);
            }
        }
        VERIFY_NO_FAULTS(faults);
    }

    // Each row: the table and a query answering (row id, text that may be SQL).
    void sqlTextsPrepare_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("texts");
        QTest::newRow("new-firm script")
            << "ZOVO_DM_CSHDATA" << "select ExeMod || '/' || xh, sqltext from ZOVO_DM_CSHDATA";
        QTest::newRow("settings") << "ZOVO_DM_XTCX" << "select PName, PValue from ZOVO_DM_XTCX";
        QTest::newRow("code lists") << "ZOVO_DM_SSZBMX" << "select id, VALU from ZOVO_DM_SSZBMX";
        // The return: the sheet blocks' selects, the values a formula selects
        // from the firm record or any source, and the rows a formula copies
        // (its value expressions selected from its source).
        QTest::newRow("return sheet blocks")
            << "ZOVO_DM_NSSB_CELL" << "select SHEET || '/' || XH, QQUERY from ZOVO_DM_NSSB_CELL";
        QTest::newRow("return firm values")
            << "ZOVO_DM_NSSB_FORMLARMX"
            << "select BBID || '/' || FORMLARNO || '/' || xh, 'select ' || QCOLNMAE || ' from ZOVO_DJ_NSRXX where NsrId = 1' "
               "from ZOVO_DM_NSSB_FORMLARMX where COLTYPE = 3";
        QTest::newRow("return selected values")
            << "ZOVO_DM_NSSB_FORMLARMX"
            << "select BBID || '/' || FORMLARNO || '/' || xh, 'select ' || QCOLNMAE || ' from ' || QTABLENAME || "
               "case when QQUERY <> '' then ' where ' || QQUERY else '' end from ZOVO_DM_NSSB_FORMLARMX where COLTYPE = 4";
        QTest::newRow("return copied rows")
            << "ZOVO_DM_NSSB_FORMLAR"
            << "select f.BBID || '/' || f.FORMLARNO, 'select ' || (select group_concat(m.QCOLNMAE, ', ') from "
               "(select QCOLNMAE from ZOVO_DM_NSSB_FORMLARMX where BBID = f.BBID and SSND = f.SSND and FORMLARNO = f.FORMLARNO "
               "and COLTYPE = 0 order by xh) m) || ' from ' || f.QTABLENAME || case when f.QUERY <> '' then ' where ' || f.QUERY "
               "else '' end from ZOVO_DM_NSSB_FORMLAR f where f.FORMLARTYPE = 2";
    }
    void sqlTextsPrepare()
    {
        QFETCH(QString, table);
        QFETCH(QString, texts);
        QStringList faults;
        for (const QStringList &t : rowsOf(texts, &faults)) {
            if (!looksLikeSql(t.value(1)))
                continue;
            const QString why = prepareFault(t.value(1));
            if (!why.isEmpty())
                faults << QStringLiteral("%1 %2: does not prepare (%3): %4").arg(table, t.value(0), why, t.value(1));
        }
        VERIFY_NO_FAULTS(faults);
    }

    // The new-firm script holds SQL in every row, so every row is checked.
    void newFirmScriptIsSql()
    {
        QStringList faults;
        for (const QStringList &t : rowsOf(QStringLiteral("select ExeMod || '/' || xh, sqltext from ZOVO_DM_CSHDATA"),
                                           &faults))
            if (!looksLikeSql(t.value(1)))
                faults << QStringLiteral("ZOVO_DM_CSHDATA %1: not a statement: %2").arg(t.value(0), t.value(1));
        VERIFY_NO_FAULTS(faults);
    }

    // The main window owns the controls of kinds 9 and 10; a board's kind is
    // the parameter of its menu entry, whose package names the board's form.
    void dispatchControlsAreBindable()
    {
        QStringList faults;
        QSet<QString> bindable;
        QSet<QString> names;
        for (const QStringList &c : csvLines(yeardb::defaultCatalogueDir() + QStringLiteral("/bindable_controls.csv"),
                                             &faults)) {
            bindable.insert(c.value(0) + QLatin1Char('/') + c.value(1));
            names.insert(c.value(1));
        }
        QHash<QString, QString> ownerOfKind{{QStringLiteral("9"), QStringLiteral("Frm_QyTaxHub")},
                                            {QStringLiteral("10"), QStringLiteral("Frm_QyTaxHub")}};
        for (const QStringList &b : rowsOf(QStringLiteral("select m.ParamValue, p.FormClassName from ZOVO_DM_MENUDL m "
                                                          "join ZOVO_DM_PROGRAM p on p.BplName = m.BplName "
                                                          "where m.BplName <> ''"),
                                           &faults))
            ownerOfKind.insert(b.value(0), b.value(1));
        for (const QStringList &r :
             rowsOf(QStringLiteral("select id, lx, ConName from ZOVO_DM_MainFormCon1"), &faults)) {
            const QString owner = ownerOfKind.value(r.value(1));
            if (owner.isEmpty()) {
                if (!names.contains(r.value(2)))
                    faults << QStringLiteral("ZOVO_DM_MainFormCon1 %1: control %2 of kind %3 is not bindable")
                                  .arg(r.value(0), r.value(2), r.value(1));
            } else if (!bindable.contains(owner + QLatin1Char('/') + r.value(2))) {
                faults << QStringLiteral("ZOVO_DM_MainFormCon1 %1: control %2 is not a bindable control of %3")
                              .arg(r.value(0), r.value(2), owner);
            }
        }
        VERIFY_NO_FAULTS(faults);
    }

    // A tab without a standard shows under both standards.
    void menuGroupsHaveAtMostFiveTabs()
    {
        QStringList faults;
        for (const QStringList &g : rowsOf(QStringLiteral("select g.id, s.k, (select count(*) from ZOVO_DM_SWZBFL t "
                                                          "where t.MXLB = 0 and t.Menuxlid = g.id "
                                                          "and t.SyKjzd in (0, s.k)) "
                                                          "from zovo_dm_menuxl g, (select 1 as k union select 2) s"),
                                           &faults))
            if (g.value(2).toInt() > TabSlots)
                faults << QStringLiteral("zovo_dm_menuxl %1: %2 tabs under standard %3")
                              .arg(g.value(0), g.value(2), g.value(1));
        VERIFY_NO_FAULTS(faults);
    }

    // Each row: the table and a query answering (row id, package, whether the
    // row must name one).
    void packagesArePlainNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("packages");
        QTest::newRow("board and menu links")
            << "ZOVO_DM_MainFormCon1" << "select id, BplName, 1 from ZOVO_DM_MainFormCon1";
        QTest::newRow("board menu") << "ZOVO_DM_MENUDL" << "select id, BplName, BplName <> '' from ZOVO_DM_MENUDL";
        QTest::newRow("board programs")
            << "ZOVO_DM_PROGRAM" << "select FormClassName, BplName, 1 from ZOVO_DM_PROGRAM";
        QTest::newRow("workbench pages")
            << "ZOVO_DM_SWZBFL" << "select id, BplName, BplName <> '' from ZOVO_DM_SWZBFL";
    }
    void packagesArePlainNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, packages);
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+\\.bpl$"));
        QStringList faults;
        for (const QStringList &p : rowsOf(packages, &faults))
            if (p.value(2).toInt() == 1 && !plain.match(p.value(1)).hasMatch())
                faults << QStringLiteral("%1 %2: package \"%3\" is not a plain name ending in .bpl")
                              .arg(table, p.value(0), p.value(1));
        VERIFY_NO_FAULTS(faults);
    }
};

QTEST_MAIN(TestCatalogueLint)
#include "tst_cataloguelint.moc"
