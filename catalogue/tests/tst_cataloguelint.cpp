// A lint of the whole shipped catalogue, over a year database built from it:
// every id a row refers to exists, every bracket formula parses, every SQL
// text prepares against the schema (on the engine the test kit runs, so SQL
// that one engine alone takes fails), every control a dispatch row binds is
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

// The first construct of a SQL text that the embedded engine takes and a
// PostgreSQL server refuses, or empty. On the server this test prepares
// every text there; these are the usual ones, found on either engine.
QString embeddedOnlyConstruct(const QString &sql)
{
    static const auto ci = QRegularExpression::CaseInsensitiveOption;
    static const QList<QPair<QRegularExpression, QString>> constructs = {
        {QRegularExpression(QStringLiteral("\\bglob\\b"), ci), QStringLiteral("glob")},
        {QRegularExpression(QStringLiteral("\\b(printf|group_concat|ifnull|iif|strftime)\\s*\\("), ci),
         QStringLiteral("a function of the embedded engine alone (fixed() writes a figure with its decimals)")},
        {QRegularExpression(QStringLiteral("\\b(insert\\s+or|collate\\s+nocase)\\b"), ci),
         QStringLiteral("a clause of the embedded engine alone")},
        {QRegularExpression(QStringLiteral("\\bv\\d+\\s*(=|<>|!=|<=|>=|<|>)\\s*[-+]?\\d"), ci),
         QStringLiteral("a text column compared with a number (write v30='0')")},
        {QRegularExpression(QStringLiteral("\\b(sum|total|avg)\\s*\\(\\s*v\\d+\\s*\\)"), ci),
         QStringLiteral("a sum over a text column (write sum(tonum(v1)))")},
    };
    for (const auto &[pattern, what] : constructs)
        if (pattern.match(sql).hasMatch())
            return what;
    // max(a, b) and min(a, b) of the embedded engine are greatest/least.
    static const QRegularExpression extreme(QStringLiteral("\\b(max|min)\\s*\\("), ci);
    for (const QRegularExpressionMatch &m : extreme.globalMatch(sql)) {
        int depth = 0;
        bool quoted = false;
        for (qsizetype i = m.capturedEnd(); i < sql.size(); ++i) {
            const QChar ch = sql.at(i);
            if (ch == QLatin1Char('\''))
                quoted = !quoted;
            else if (quoted)
                continue;
            else if (ch == QLatin1Char('('))
                ++depth;
            else if (ch == QLatin1Char(')') && depth-- == 0)
                break;
            else if (ch == QLatin1Char(',') && depth == 0)
                return QStringLiteral("the scalar %1(a, b) (write %2)")
                    .arg(m.captured(1).toLower(),
                         m.captured(1).compare(QLatin1String("max"), Qt::CaseInsensitive) == 0 ? QStringLiteral("greatest")
                                                                                                 : QStringLiteral("least"));
        }
    }
    return {};
}

// Empty when the text prepares against the year database and holds nothing
// that one engine alone takes, else the reason.
QString prepareFault(const QString &sql)
{
    const QString filled = withPlaceholdersFilled(sql);
    if (const QString construct = embeddedOnlyConstruct(filled); !construct.isEmpty())
        return QStringLiteral("uses %1, which a database server refuses").arg(construct);
    QSqlQuery q(yearDb());
    if (q.prepare(filled))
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

// The statements a catalogue text runs, placeholders filled. A text is of one
// form: "sql" a statement (or none: some columns hold plain words too);
// "sheet formula" a related-party cell formula, an expression over hsqjdual
// holding "!s<select>!" selects and "!c<col>,<row>!" cells, each select run
// on its own and the expression with their values; "drop-down value" "c"
// and a constant, or one character and a select.
QStringList statementsOf(const QString &form, const QString &text)
{
    if (form == QLatin1String("drop-down value"))
        return text.startsWith(QLatin1Char('c')) ? QStringList() : statementsOf(QStringLiteral("sql"), text.mid(1));
    if (form == QLatin1String("sheet formula")) {
        static const QRegularExpression select(QStringLiteral("!s(select[^!]*)!"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression cell(QStringLiteral("!c\\d+,\\d+!"));
        QString expression = withPlaceholdersFilled(text);
        QStringList out;
        for (const QRegularExpressionMatch &m : select.globalMatch(expression))
            out << m.captured(1);
        expression.replace(select, QStringLiteral("1")).replace(cell, QStringLiteral("1"));
        out << QStringLiteral("select %1 from hsqjdual").arg(expression);
        return out;
    }
    return looksLikeSql(text) ? QStringList{text} : QStringList();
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
        TESTKIT_REQUIRE_ENGINE();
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

    // Each row: the table, a query answering (row id, text), and the texts'
    // form (statementsOf).
    void sqlTextsPrepare_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("form");
        QTest::newRow("new-firm script")
            << "ZOVO_DM_CSHDATA" << "select ExeMod || '/' || xh, sqltext from ZOVO_DM_CSHDATA" << "sql";
        QTest::newRow("settings") << "ZOVO_DM_XTCX" << "select PName, PValue from ZOVO_DM_XTCX" << "sql";
        QTest::newRow("code lists") << "ZOVO_DM_SSZBMX" << "select id, VALU from ZOVO_DM_SSZBMX" << "sql";
        // The return: the sheet blocks' selects and the values a formula
        // selects from the firm record or any source.
        QTest::newRow("return sheet blocks")
            << "ZOVO_DM_NSSB_CELL" << "select SHEET || '/' || XH, QQUERY from ZOVO_DM_NSSB_CELL" << "sql";
        QTest::newRow("return firm values")
            << "ZOVO_DM_NSSB_FORMLARMX"
            << "select BBID || '/' || FORMLARNO || '/' || xh, 'select ' || QCOLNMAE || ' from ZOVO_DJ_NSRXX where NsrId = 1' "
               "from ZOVO_DM_NSSB_FORMLARMX where COLTYPE = 3" << "sql";
        QTest::newRow("return selected values")
            << "ZOVO_DM_NSSB_FORMLARMX"
            << "select BBID || '/' || FORMLARNO || '/' || xh, 'select ' || QCOLNMAE || ' from ' || QTABLENAME || "
               "case when QQUERY <> '' then ' where ' || QQUERY else '' end from ZOVO_DM_NSSB_FORMLARMX where COLTYPE = 4" << "sql";
        // The related-party report: the sheets' reads (with their order),
        // the saves' deletes and inserts, the cell formulas and the drop-down
        // rules.
        QTest::newRow("related-party reads")
            << "zovo_sys_bbbdy"
            << "select bbid || '/' || xh, Qsql || ' ' || coalesce(OSql, '') from zovo_sys_bbbdy where Qsql <> ''" << "sql";
        for (const char *column : {"BDelSql", "ISql", "EDelSql"})
            QTest::addRow("related-party %s", column)
                << "zovo_sys_bbbdy" << QStringLiteral("select bbid || '/' || xh, %1 from zovo_sys_bbbdy").arg(column)
                << "sql";
        QTest::newRow("related-party formulas")
            << "zovo_Sys_BBCal" << "select bbid || '/' || xh, cal from zovo_Sys_BBCal" << "sheet formula";
        QTest::newRow("related-party formulas while typing")
            << "Zovo_Sys_BbAotuCal" << "select bbid || '/' || xh, cal from Zovo_Sys_BbAotuCal" << "sheet formula";
        QTest::newRow("related-party drop-down rules")
            << "zovo_sys_bbevent" << "select bbid || '/' || xh, SetRangevalue from zovo_sys_bbevent" << "drop-down value";
        // The e-filing: the XML blocks' data and check queries, the checks
        // run on the year database (the others run on the client's).
        QTest::newRow("XML data") << "ZOVO_DM_NSSB_XML" << "select BBLX || '/' || XH, QQuery from ZOVO_DM_NSSB_XML"
                                  << "sql";
        QTest::newRow("XML checks") << "ZOVO_DM_NSSB_XML" << "select BBLX || '/' || XH, JCYJ from ZOVO_DM_NSSB_XML"
                                    << "sql";
        QTest::newRow("e-filing checks")
            << "ZOVO_DM_DZSB_JC" << "select Bblx || '/' || xh, JCQUERY from ZOVO_DM_DZSB_JC where JcLx = 1" << "sql";
    }
    void sqlTextsPrepare()
    {
        QFETCH(QString, table);
        QFETCH(QString, texts);
        QFETCH(QString, form);
        QStringList faults;
        for (const QStringList &t : rowsOf(texts, &faults)) {
            for (const QString &statement : statementsOf(form, t.value(1))) {
                const QString why = prepareFault(statement);
                if (!why.isEmpty())
                    faults << QStringLiteral("%1 %2: does not prepare (%3): %4").arg(table, t.value(0), why, statement);
            }
        }
        VERIFY_NO_FAULTS(faults);
    }

    // The return's rows a formula copies: its value expressions selected from
    // its source.
    void copiedReturnRowsPrepare()
    {
        QStringList faults;
        for (const QStringList &f : rowsOf(QStringLiteral("select BBID, SSND, FORMLARNO, QTABLENAME, QUERY "
                                                          "from ZOVO_DM_NSSB_FORMLAR where FORMLARTYPE = 2"),
                                           &faults)) {
            QStringList columns;
            for (const QStringList &c : rowsOf(QStringLiteral("select QCOLNMAE from ZOVO_DM_NSSB_FORMLARMX where BBID = %1 "
                                                              "and SSND = %2 and FORMLARNO = %3 and COLTYPE = 0 order by xh")
                                                   .arg(f.value(0), f.value(1), f.value(2)),
                                               &faults))
                columns << c.value(0);
            const QString statement = QStringLiteral("select %1 from %2%3")
                                          .arg(columns.join(QStringLiteral(", ")), f.value(3),
                                               f.value(4).isEmpty() ? QString() : QStringLiteral(" where ") + f.value(4));
            const QString why = prepareFault(statement);
            if (!why.isEmpty())
                faults << QStringLiteral("ZOVO_DM_NSSB_FORMLAR %1/%2: does not prepare (%3): %4")
                              .arg(f.value(0), f.value(2), why, statement);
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
        QTest::newRow("board menu") << "ZOVO_DM_MENUDL" << "select id, BplName, case when BplName <> '' then 1 else 0 end from ZOVO_DM_MENUDL";
        QTest::newRow("board programs")
            << "ZOVO_DM_PROGRAM" << "select FormClassName, BplName, 1 from ZOVO_DM_PROGRAM";
        QTest::newRow("workbench pages")
            << "ZOVO_DM_SWZBFL" << "select id, BplName, case when BplName <> '' then 1 else 0 end from ZOVO_DM_SWZBFL";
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
