// The headless report: templates, typed record sets, events, controls.

#include "report.h"
#include "testkit.h"
#include "valueformat.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <stdexcept>

using namespace reporting;

namespace {

QString examplePath()
{
    // From the source tree the test run names, not from the path the
    // compiler saw (a compiler cache may have made that relative).
    return qEnvironmentVariable("TAXDESK_SOURCE_DIR") + QStringLiteral("/platform/report/tests/example_ledger.grf");
}

QString exampleText()
{
    QFile f(examplePath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// A minimal valid template with the given blocks appended.
QString minimal(const QString &extra)
{
    return QStringLiteral("taxdesk-report 1\n[field a]\ntype = integer\n[column a]\nfield = a\n") + extra;
}

} // namespace

class TestReportModel : public QObject {
    Q_OBJECT
private slots:
    void exampleLoadsFromProgramFolderByItsBackslashName();
    void malformedTemplateGivesClearError_data();
    void malformedTemplateGivesClearError();
    void missingOrForeignFileGivesClearError_data();
    void missingOrForeignFileGivesClearError();
    void fetchedRecordsKeepOrderAndBeforePostKeepsZero();
    void failingSupplierLeavesTheRecordsUsable();
    void tickChangeIsPostedThroughBeforePost();
    void boundQueryIsReadAgainOnEveryRequery();
    void failingQueryIsReported();
    void typedFieldsConvertValues_data();
    void typedFieldsConvertValues();
    void numberPatterns_data();
    void numberPatterns();
    void controlsColumnsSectionsAndParameters();
    void rowFormatAndDisplayTextReachTheCells();
    void cursorWalkPostsPendingEdits();
};

void TestReportModel::exampleLoadsFromProgramFolderByItsBackslashName()
{
    testkit::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    QFile::remove(sandbox.programDir() + QStringLiteral("/report/示例.grf"));
    QDir().mkpath(sandbox.programDir() + QStringLiteral("/report"));
    QVERIFY(QFile::copy(examplePath(), sandbox.programDir() + QStringLiteral("/report/示例.grf")));

    Report report;
    QVERIFY2(report.loadFromFile(QStringLiteral("report\\示例.grf")), qPrintable(report.errorString()));
    QCOMPARE(report.title(), QStringLiteral("明细账"));
    // Names are found whatever their letter case; column boxes are controls too.
    QVERIFY(report.control(QStringLiteral("header_staticbox_rq")));
    QCOMPARE(report.control(QStringLiteral("StaticBox_zy"))->text, QStringLiteral("摘要"));
    QCOMPARE(report.control(QStringLiteral("FieldBox_jffse"))->field, QStringLiteral("jffse"));
    QCOMPARE(report.column(QStringLiteral("checkbox"))->kind, ColumnKind::CheckBox);
    QCOMPARE(report.section(QStringLiteral("Footer"))->kind, SectionKind::Footer);
    QCOMPARE(report.parameter(QStringLiteral("nd")), QVariant(qlonglong(2008)));
    QCOMPARE(report.records().fields().size(), 7);
}

void TestReportModel::malformedTemplateGivesClearError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no magic line") << QStringLiteral("[report]\ntitle = x\n") << QStringLiteral("line 1: not a report template");
    QTest::newRow("empty") << QString() << QStringLiteral("empty file");
    QTest::newRow("unknown block") << minimal(QStringLiteral("[chart x]\n")) << QStringLiteral("line 6: unknown block [chart x]");
    QTest::newRow("unknown key") << minimal(QStringLiteral("[grid]\nzoom = 2\n")) << QStringLiteral("line 7: unknown key 'zoom' in [grid]");
    QTest::newRow("key outside block") << QStringLiteral("taxdesk-report 1\ntitle = x\n") << QStringLiteral("line 2: 'title' stands outside");
    QTest::newRow("no key value") << minimal(QStringLiteral("[grid]\nrow-height\n")) << QStringLiteral("line 7: expected 'key = value'");
    QTest::newRow("unclosed header") << minimal(QStringLiteral("[grid\n")) << QStringLiteral("line 6: a block header must end");
    QTest::newRow("column without field") << QStringLiteral("taxdesk-report 1\n[column a]\ncaption = A\n")
                                          << QStringLiteral("line 2: column 'a' needs 'field'");
    QTest::newRow("column of unknown field") << QStringLiteral("taxdesk-report 1\n[column a]\nfield = nope\n")
                                             << QStringLiteral("the field 'nope', which is not declared");
    QTest::newRow("text tick column") << QStringLiteral("taxdesk-report 1\n[field t]\n[column c]\nkind = checkbox\nfield = t\n")
                                      << QStringLiteral("check-box column 'c' needs an integer field");
    QTest::newRow("twice the same field") << minimal(QStringLiteral("[field A]\n")) << QStringLiteral("line 6: the name 'A' is used twice (first on line 2)");
    QTest::newRow("control name clash") << minimal(QStringLiteral("[section Header]\n[static fieldbox_a]\nsection = Header\nrect = 0,0,1,1\n"))
                                        << QStringLiteral("the control name 'FieldBox_a' is used twice");
    QTest::newRow("unknown section") << minimal(QStringLiteral("[static s]\nsection = Top\nrect = 0,0,1,1\n"))
                                     << QStringLiteral("line 6: control 's' names the section 'Top'");
    QTest::newRow("control without rect") << minimal(QStringLiteral("[section Header]\n[static s]\nsection = Header\n"))
                                          << QStringLiteral("[static s] needs 'rect'");
    QTest::newRow("field box without source") << minimal(QStringLiteral("[section Header]\n[fieldbox f]\nsection = Header\nrect = 0,0,1,1\n"))
                                              << QStringLiteral("needs either 'field' or 'parameter'");
    QTest::newRow("field box of unknown parameter")
        << minimal(QStringLiteral("[section Header]\n[fieldbox f]\nsection = Header\nrect = 0,0,1,1\nparameter = p\n"))
        << QStringLiteral("the parameter 'p', which is not declared");
    QTest::newRow("bad colour") << minimal(QStringLiteral("[grid]\nborder-colour = 300,0,0\n")) << QStringLiteral("line 7: 'border-colour' needs a colour");
    QTest::newRow("bad width") << QStringLiteral("taxdesk-report 1\n[field a]\n[column a]\nfield = a\nwidth = wide\n")
                               << QStringLiteral("line 5: 'width' needs a number");
    QTest::newRow("bad rect") << minimal(QStringLiteral("[section Header]\n[static s]\nsection = Header\nrect = 1,2,3\n"))
                              << QStringLiteral("line 9: 'rect' needs left, top, width, height");
    QTest::newRow("bad type") << QStringLiteral("taxdesk-report 1\n[field a]\ntype = money\n") << QStringLiteral("line 3: unknown type 'money'");
    QTest::newRow("bad font style") << QStringLiteral("taxdesk-report 1\n[report]\nfont = , 9, heavy\n") << QStringLiteral("unknown font style 'heavy'");
    QTest::newRow("name with blank") << QStringLiteral("taxdesk-report 1\n[field a b]\n") << QStringLiteral("needs one name without blanks");
}

void TestReportModel::malformedTemplateGivesClearError()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Report report;
    QVERIFY(report.loadFromText(exampleText(), QStringLiteral("good")));
    QVERIFY(!report.loadFromText(text, QStringLiteral("bad.grf")));
    QVERIFY2(report.errorString().startsWith(QStringLiteral("bad.grf: ")), qPrintable(report.errorString()));
    QVERIFY2(report.errorString().contains(expected), qPrintable(report.errorString()));
    // The failed load leaves an empty report that every operation still accepts.
    QVERIFY(!report.isLoaded());
    QVERIFY(report.layout().grid.columns.isEmpty());
    QVERIFY(!report.setControlText(QStringLiteral("Header_StaticBox_RQ"), QStringLiteral("x")));
    QVERIFY(report.requery());
    QCOMPARE(report.records().count(), 0);
    QCOMPARE(report.cellText(0, 0), QString());
}

void TestReportModel::missingOrForeignFileGivesClearError_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("does not exist");
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01\x80grf", 8) << QStringLiteral("not UTF-8 text");
    QTest::newRow("other format") << QByteArray("<?xml version=\"1.0\"?><Report/>") << QStringLiteral("not a report template");
}

void TestReportModel::missingOrForeignFileGivesClearError()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.grf"));
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Report report;
    QVERIFY(!report.loadFromFile(path));
    QVERIFY2(report.errorString().contains(path), qPrintable(report.errorString()));
    QVERIFY2(report.errorString().contains(expected), qPrintable(report.errorString()));
}

void TestReportModel::fetchedRecordsKeepOrderAndBeforePostKeepsZero()
{
    Report report;
    QVERIFY(report.loadFromText(exampleText()));
    const QList<int> vouchers{7, 0, 12, -1, 3};
    report.setFetchHandler([&](Report &r) {
        RecordSet &rs = r.records();
        for (int i = 0; i < vouchers.size(); ++i) {
            rs.append();
            rs.setValue(QStringLiteral("pzid"), vouchers[i]);
            rs.setValue(QStringLiteral("zy"), QStringLiteral("摘要%1").arg(i));
            if (i == 2)
                rs.setValue(QStringLiteral("Checked"), -3);
            rs.post();
        }
    });
    // The ledger's rule: no state yet -> empty box; no voucher -> no box at all.
    report.setBeforePostHandler([](RecordSet &rs) {
        if (rs.isNull(QStringLiteral("Checked")))
            rs.setValue(QStringLiteral("Checked"), -4);
        if (rs.asInteger(QStringLiteral("pzid")) <= 0)
            rs.setValue(QStringLiteral("Checked"), 0);
    });
    QVERIFY(report.requery());
    QCOMPARE(report.records().count(), vouchers.size());
    const int tick = report.columnIndex(QStringLiteral("CheckBox"));
    for (int i = 0; i < vouchers.size(); ++i) {
        QCOMPARE(report.records().valueAt(i, QStringLiteral("zy")).toString(), QStringLiteral("摘要%1").arg(i));
        const int expected = vouchers[i] <= 0 ? 0 : (i == 2 ? -3 : -4);
        QCOMPARE(report.records().valueAt(i, QStringLiteral("Checked")).toInt(), expected);
        QCOMPARE(report.checkState(i, tick), expected);
    }
    // A second requery replaces, never doubles, the records.
    QVERIFY(report.requery());
    QCOMPARE(report.records().count(), vouchers.size());
    QCOMPARE(report.records().currentRow(), 0);
}

// A record supplier that fails (a database error while a ledger loads): the
// error reaches the caller, and the record set is not left silenced, so the
// next change and the next load are seen by the viewers.
void TestReportModel::failingSupplierLeavesTheRecordsUsable()
{
    Report report;
    QVERIFY(report.loadFromText(exampleText()));
    bool fail = true;
    report.setFetchHandler([&](Report &r) {
        RecordSet &rs = r.records();
        rs.append();
        rs.setValue(QStringLiteral("zy"), QStringLiteral("第一行"));
        rs.post();
        if (fail)
            throw std::runtime_error("数据库出错");
    });
    QSignalSpy requeried(&report, &Report::requeried);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, report.requery());
    QCOMPARE(requeried.count(), 1);
    int heard = 0;
    report.records().setChangeListener([&](RecordSet::Change, int) { ++heard; });
    report.records().append();
    report.records().post();
    QVERIFY(heard > 0);
    fail = false;
    QVERIFY(report.requery());
    QCOMPARE(report.records().count(), 1);
    QCOMPARE(report.records().valueAt(0, QStringLiteral("zy")).toString(), QStringLiteral("第一行"));
}

void TestReportModel::tickChangeIsPostedThroughBeforePost()
{
    Report report;
    QVERIFY(report.loadFromText(exampleText()));
    report.setBeforePostHandler([](RecordSet &rs) {
        if (rs.isNull(QStringLiteral("Checked")))
            rs.setValue(QStringLiteral("Checked"), -4);
        if (rs.asInteger(QStringLiteral("pzid")) <= 0)
            rs.setValue(QStringLiteral("Checked"), 0);
    });
    RecordSet &rs = report.records();
    for (int id : {5, 0}) {
        rs.append();
        rs.setValue(QStringLiteral("pzid"), id);
        rs.post();
    }
    // A click toggles: -4 -> -3 on a voucher line; a line without a box stays 0.
    for (int row : {0, 1}) {
        QVERIFY(rs.moveTo(row));
        QVERIFY(rs.edit());
        rs.setValue(QStringLiteral("Checked"), rs.asInteger(QStringLiteral("Checked")) == -4 ? -3 : -4);
        QVERIFY(rs.post());
    }
    QCOMPARE(rs.valueAt(0, QStringLiteral("Checked")).toInt(), -3);
    QCOMPARE(rs.valueAt(1, QStringLiteral("Checked")).toInt(), 0);
    // Cancel drops a pending change.
    rs.moveTo(0);
    rs.setValue(QStringLiteral("Checked"), -4);
    rs.cancel();
    QCOMPARE(rs.valueAt(0, QStringLiteral("Checked")).toInt(), -3);
}

void TestReportModel::boundQueryIsReadAgainOnEveryRequery()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("model_bind"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table l (ZY text, jffse real, pzid integer, rq text, extra text)")));
        QVERIFY(q.exec(QStringLiteral("insert into l values ('承前页', 10.5, 0, '2008-01-02', 'a'),"
                                      " ('购料', -2, 4, '2008-01-03', 'b'), ('付款', null, 6, '', 'c')")));

        Report report;
        QVERIFY(report.loadFromText(exampleText()));
        report.setBeforePostHandler([](RecordSet &rs) {
            if (rs.isNull(QStringLiteral("Checked")))
                rs.setValue(QStringLiteral("Checked"), rs.asInteger(QStringLiteral("pzid")) > 0 ? -4 : 0);
        });
        QSqlQuery source(db);
        QVERIFY(source.exec(QStringLiteral("select * from l order by pzid")));
        report.bindQuery(&source);
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(report.requery());
            const RecordSet &rs = report.records();
            QCOMPARE(rs.count(), 3);
            QCOMPARE(rs.valueAt(0, QStringLiteral("zy")).toString(), QStringLiteral("承前页"));
            QCOMPARE(rs.valueAt(1, QStringLiteral("jffse")).toDouble(), -2.0);
            QVERIFY(rs.valueAt(2, QStringLiteral("jffse")).isNull());
            QCOMPARE(rs.valueAt(0, QStringLiteral("rq")).toDate(), QDate(2008, 1, 2));
            QVERIFY(rs.valueAt(2, QStringLiteral("rq")).isNull());
            QCOMPARE(rs.valueAt(0, QStringLiteral("Checked")).toInt(), 0);
            QCOMPARE(rs.valueAt(1, QStringLiteral("Checked")).toInt(), -4);
            // A column the template lacks is still readable by name.
            QCOMPARE(rs.valueAt(2, QStringLiteral("extra")).toString(), QStringLiteral("c"));
        }
        // The text form runs the query itself.
        report.bindQuery(QStringLiteral("select zy from l where pzid > 0 order by pzid desc"), db);
        QVERIFY(report.requery());
        QCOMPARE(report.records().count(), 2);
        QCOMPARE(report.records().valueAt(0, QStringLiteral("zy")).toString(), QStringLiteral("付款"));
        QCOMPARE(report.records().fieldIndex(QStringLiteral("extra")), -1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("model_bind"));
}

void TestReportModel::failingQueryIsReported()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("model_fail"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        Report report;
        QVERIFY(report.loadFromText(exampleText()));
        report.bindQuery(QStringLiteral("select * from no_such_table"), db);
        QVERIFY(!report.requery());
        QVERIFY2(report.errorString().contains(QStringLiteral("no_such_table")), qPrintable(report.errorString()));
        QCOMPARE(report.records().count(), 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("model_fail"));
}

void TestReportModel::typedFieldsConvertValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("integer from text") << "pzid" << QVariant(QStringLiteral(" 12 ")) << true << QVariant(qlonglong(12));
    QTest::newRow("integer from float rounds") << "pzid" << QVariant(3.6) << true << QVariant(qlonglong(4));
    QTest::newRow("integer from word") << "pzid" << QVariant(QStringLiteral("abc")) << false << QVariant();
    QTest::newRow("integer from empty text") << "pzid" << QVariant(QString()) << true << QVariant();
    QTest::newRow("float from text") << "jffse" << QVariant(QStringLiteral("1234.5")) << true << QVariant(1234.5);
    QTest::newRow("float from integer") << "jffse" << QVariant(7) << true << QVariant(7.0);
    QTest::newRow("date from text") << "rq" << QVariant(QStringLiteral("2008-03-01")) << true << QVariant(QDate(2008, 3, 1));
    QTest::newRow("date from timestamp text") << "rq" << QVariant(QStringLiteral("2008-03-01 10:00:00")) << true << QVariant(QDate(2008, 3, 1));
    QTest::newRow("date from nonsense") << "rq" << QVariant(QStringLiteral("yesterday")) << false << QVariant();
    QTest::newRow("text from number") << "zy" << QVariant(42) << true << QVariant(QStringLiteral("42"));
}

void TestReportModel::typedFieldsConvertValues()
{
    QFETCH(QString, field);
    QFETCH(QVariant, input);
    QFETCH(bool, accepted);
    QFETCH(QVariant, stored);
    Report report;
    QVERIFY(report.loadFromText(exampleText()));
    RecordSet &rs = report.records();
    rs.append();
    QCOMPARE(rs.setValue(field, input), accepted);
    QVERIFY(rs.post());
    QCOMPARE(rs.valueAt(0, field), stored);
    QVERIFY(!rs.setValue(QStringLiteral("no_such_field"), 1));
}

void TestReportModel::numberPatterns_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouped") << 1234567.891 << "#,##0.00" << "1,234,567.89";
    QTest::newRow("grouped negative") << -1234.5 << "#,##0.00" << "-1,234.50";
    QTest::newRow("negative section") << -1234.5 << "#,##0.00;(#,##0.00)" << "(1,234.50)";
    QTest::newRow("zero section empty") << 0.0 << "#,##0.00;-#,##0.00;#" << "";
    QTest::newRow("rounds to zero") << 0.004 << "#,##0.00;-#,##0.00;#" << "";
    QTest::newRow("zero without section") << 0.0 << "0.00" << "0.00";
    QTest::newRow("optional decimals") << 2.5 << "0.##" << "2.5";
    QTest::newRow("literal suffix") << 25.0 << "0\"％\"" << "25％";
    QTest::newRow("small grouped") << 999.0 << "#,##0" << "999";
    QTest::newRow("no pattern") << 1234.5 << "" << "1234.5";
    QTest::newRow("half up") << 2.675 << "0.0" << "2.7";
    // Half a fen, held a hair below the half in binary, shows rounded up.
    QTest::newRow("half fen") << 2.675 << "#,##0.00" << "2.68";
    QTest::newRow("half fen grouped") << 25621.045 << "#,##0.00" << "25,621.05";
    QTest::newRow("half fen negative") << -172525.275 << "#,##0.00" << "-172,525.28";
    QTest::newRow("half fen is not zero") << 0.005 << "#,##0.00;-#,##0.00;#" << "0.01";
}

void TestReportModel::numberPatterns()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(value, pattern), text);
}

void TestReportModel::controlsColumnsSectionsAndParameters()
{
    Report report;
    QVERIFY(report.loadFromText(exampleText()));
    QSignalSpy changed(&report, &Report::appearanceChanged);

    QVERIFY(report.setControlText(QStringLiteral("Header_StaticBox_RQ"), QStringLiteral("日期:2008-01-01 - 2008-12-31")));
    QCOMPARE(report.controlText(*report.control(QStringLiteral("Header_StaticBox_RQ"))),
             QStringLiteral("日期:2008-01-01 - 2008-12-31"));
    QVERIFY(report.setParameter(QStringLiteral("dwmc"), QStringLiteral("华南贸易有限公司")));
    QCOMPARE(report.controlText(*report.control(QStringLiteral("Header_FieldBox_dwmc"))), QStringLiteral("华南贸易有限公司"));
    QVERIFY(!report.setParameter(QStringLiteral("nd"), QStringLiteral("two thousand")));
    QVERIFY(!report.setParameter(QStringLiteral("missing"), 1));

    QVERIFY(report.setControlVisible(QStringLiteral("StaticBox_CheckBox"), false));
    QVERIFY(!report.control(QStringLiteral("StaticBox_CheckBox"))->visible);
    QVERIFY(report.setColumnWidth(QStringLiteral("CheckBox"), 0.3));
    QCOMPARE(report.column(QStringLiteral("CheckBox"))->width, 0.3);
    QVERIFY(!report.setColumnWidth(QStringLiteral("CheckBox"), -1));
    QVERIFY(report.setColumnVisible(QStringLiteral("checkbox"), false));
    QVERIFY(report.setColumnCaption(QStringLiteral("zy"), QStringLiteral("摘 要")));
    QCOMPARE(report.control(QStringLiteral("StaticBox_zy"))->text, QStringLiteral("摘 要"));
    QVERIFY(report.setSectionVisible(QStringLiteral("header"), false));
    QVERIFY(!report.section(QStringLiteral("Header"))->visible);
    QVERIFY(!report.setSectionVisible(QStringLiteral("PageHeader"), false));
    // Every change is announced (the viewer redraws on it); a refused one is not.
    const int announced = changed.count();
    QVERIFY(announced > 0);
    QVERIFY(!report.setControlText(QStringLiteral("NoSuchBox"), QString()));
    QCOMPARE(changed.count(), announced);

    // A field box in a section shows the current record's value.
    RecordSet &rs = report.records();
    for (double v : {1.0, 2.0}) {
        rs.append();
        rs.setValue(QStringLiteral("jffse"), v);
        rs.post();
    }
    QVERIFY(report.setColumnFormat(QStringLiteral("jffse"), QStringLiteral("0.000")));
    QCOMPARE(report.cellText(1, QStringLiteral("jffse")), QStringLiteral("2.000"));
}

void TestReportModel::rowFormatAndDisplayTextReachTheCells()
{
    Report report;
    QVERIFY(report.loadFromText(exampleText()));
    RecordSet &rs = report.records();
    const QList<std::pair<QString, double>> lines{{QStringLiteral("本月合计"), 100.0}, {QStringLiteral("购料"), -1234.5}};
    for (const auto &[zy, amount] : lines) {
        rs.append();
        rs.setValue(QStringLiteral("zy"), zy);
        rs.setValue(QStringLiteral("jffse"), amount);
        rs.post();
    }
    bool missingIsNull = false;
    report.setRowFormatHandler([&](RowFormat &f) {
        if (CellStyle *c = f.box(QStringLiteral("FieldBox_jffse")))
            c->textColour = f.value(QStringLiteral("jffse")).toDouble() < 0 ? QColor(Qt::red) : QColor(Qt::black);
        if (f.value(QStringLiteral("zy")).toString() == QStringLiteral("本月合计"))
            f.column(QStringLiteral("zy"))->alignment = Qt::AlignCenter;
        missingIsNull = f.box(QStringLiteral("FieldBox_nothing")) == nullptr;
    });
    report.setDisplayTextHandler([&](int row, const QString &field, QString &text) {
        if (field == QStringLiteral("jffse") && report.records().valueAt(row, field).toDouble() < 0)
            text.remove(0, 1);
    });
    const int jf = report.columnIndex(QStringLiteral("jffse"));
    const int zy = report.columnIndex(QStringLiteral("zy"));
    QCOMPARE(report.cellText(1, jf), QStringLiteral("1,234.50"));
    QCOMPARE(report.cellText(0, jf), QStringLiteral("100.00"));
    const RowFormat total = report.formatRow(0);
    const RowFormat line = report.formatRow(1);
    QVERIFY(missingIsNull);
    QCOMPARE(total.cell(zy).alignment, Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(line.cell(zy).alignment, Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(line.cell(jf).textColour, QColor(Qt::red));
    QCOMPARE(total.cell(jf).textColour, QColor(Qt::black));
}

void TestReportModel::cursorWalkPostsPendingEdits()
{
    Report report;
    QVERIFY(report.loadFromText(exampleText()));
    RecordSet &rs = report.records();
    rs.first();
    QVERIFY(rs.eof());
    for (int i = 1; i <= 3; ++i) {
        rs.append();
        rs.setValue(QStringLiteral("jffse"), i);
        rs.post();
    }
    double sum = 0;
    for (rs.first(); !rs.eof(); rs.next()) {
        sum += rs.asFloat(QStringLiteral("jffse"));
        rs.setValue(QStringLiteral("Checked"), -3);   // posted by next()
    }
    QCOMPARE(sum, 6.0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rs.valueAt(i, QStringLiteral("Checked")).toInt(), -3);
    QVERIFY(!rs.moveTo(3));
    QVERIFY(!rs.moveTo(-1));
}

QTEST_MAIN(TestReportModel)
#include "tst_reportmodel.moc"
