// The adjustment-items list: which indicators it lists in which section, the
// other adjustments, the shown values, a malformed formula, the removal of
// groups without figures, and the form with its report, preview and export.

#include "adjustlist.h"
#include "frm_sds_tzxmmxb.h"
#include "schedulefixture.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace core;
using namespace schedulefixture;
using schedules::AdjustLine;

namespace {

// Indicators 9001 (adjusted up and down) and 9002 with their items.
void setUp()
{
    // Clears the item definitions, the firm's own adjustments and firm 1's values, so each test
    // sees only the rows inserted here.
    exec(QStringLiteral("delete from ZOVO_DM_TZXMMX"));
    exec(QStringLiteral("delete from ZOVO_USERTZXM"));
    exec(QStringLiteral("delete from ZOVO_SWZBVALUE where nsrid = 1"));
    for (int id : {9001, 9002}) {
        // The upsert keeps indicator rows across runs. The trailing space in "指标9001 " is trimmed
        // in the list, as the expected "指标9001纳税调整额" shows.
        exec(QStringLiteral("insert into ZOVO_DM_SWZB(id, DisMc, sykjzd) values (?, ?, 0) "
                            "on conflict (id) do update set DisMc = excluded.DisMc, sykjzd = excluded.sykjzd"),
             {id, QStringLiteral("指标%1 ").arg(id)});
        // All four amounts start at 0, so an indicator is listed only once a test gives it a
        // positive adjustment.
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje, ssje, tzje, tjje) values (1, ?, 0, 0, 0, 0)"), {id});
    }
    auto item = [](int id, int indicator, const QString &name, const QString &cal, const QString &type, const QString &format,
                   int istzje, int tzfx, int xh) {
        // A null format is stored as an empty string. tzxmdl is set to the indicator, and every
        // item belongs to year 2008.
        exec(QStringLiteral("insert into ZOVO_DM_TZXMMX(id, tzxmid, DisMc, Cal, Datatype, DisFormat, Istzje, tzfx, ssnd, tzxmdl, xh) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, 2008, ?, ?)"),
             {id, indicator, name, cal, type, format.isNull() ? QStringLiteral("") : format, istzje, tzfx, indicator, xh});
    };
    // The arguments are id, indicator, name, formula, type, format, Istzje, section and order. The
    // lower-case "float" still shows "100.00" for a tzje of 100 in the sections test.
    item(1, 9001, QStringLiteral("调增额"), QStringLiteral("[9001,tzje]"), QStringLiteral("float"), QStringLiteral("#,##0.00"), 1, 1, 1);
    item(2, 9001, QStringLiteral("调减额"), QStringLiteral("[9001,tjje]"), QStringLiteral("FLOAT"), QStringLiteral("#,##0.00"), 1, 2, 2);
    // Section 0 puts an item in both sections. With je1 at 12.5 this formula gives 25, which
    // "1/100" shows as "25％".
    item(3, 9001, QStringLiteral("比例"), QStringLiteral("[9001,je1]+[9001,je1]"), QStringLiteral("FLOAT"), QStringLiteral("1/100"), 0, 0, 3);
    // "[ssnd]" is replaced by the year, giving "依据2008年".
    item(4, 9001, QStringLiteral("说明"), QStringLiteral("依据[ssnd]年"), QStringLiteral("TEXT"), QString(), 0, 0, 4);
    item(5, 9002, QStringLiteral("调增额"), QStringLiteral("[9002,tzje]"), QStringLiteral("FLOAT"), QStringLiteral("#,##0.00"), 1, 1, 1);
    // This formula lacks the comma between indicator and column, so it evaluates to an empty
    // value.
    item(6, 9002, QStringLiteral("坏公式"), QStringLiteral("[9002 tzje]"), QStringLiteral("FLOAT"), QString(), 0, 1, 2);
}

void setValue(int indicator, const QString &column, const QVariant &v)
{
    // The column is spliced into the statement text because it names a column; the value and the
    // indicator are bound.
    exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = ? where nsrid = 1 and swzbid = ?").arg(column), {v, indicator});
}

QStringList describe(const QVector<AdjustLine> &lines)
{
    QStringList out;
    // Each line becomes "section|order|indicator name|item name|value", and the tests compare
    // these strings verbatim.
    for (const AdjustLine &l : lines)
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(l.tzfx).arg(l.xh).arg(l.swzbmc, l.tzxmmxmc, l.value);
    return out;
}

QVector<AdjustLine> build()
{
    QString error;
    // Builds firm 1's list for 2008 with standard 1 and prunes it as the form does; the error text
    // is ignored here.
    auto lines = schedules::setQueryToCds(*DMSds->Conn, 1, 2008, 1, &error);
    schedules::ClearNullData(*DMSds->Conn, lines);
    return lines;
}

} // namespace

class TestAdjustItems : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox();
    }
    void cleanupTestCase() { closeSandbox(sb); }
    void init()
    {
        // Runs before each test: it logs in, resets the data and clears the recorded message
        // boxes, so each test checks only its own.
        login();
        setUp();
        sb->boxes.clear();
    }

    void shownValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("withoutSign");
        QTest::addColumn<QString>("shown");
        // "25" with "1/100" gains the full-width "％". The "without sign" row drops the minus of
        // "-80" when the format is empty.
        QTest::newRow("percent") << "25" << "1/100" << false << "25％";
        QTest::newRow("per mille") << "2.5" << "1/1000" << false << "2.5‰";
        QTest::newRow("pattern") << "1234.5" << "#,##0.00" << false << "1,234.50";
        QTest::newRow("without sign") << "-80" << "" << true << "80";
        QTest::newRow("empty") << "" << "#,##0.00" << false << "";
    }
    void shownValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(bool, withoutSign);
        QFETCH(QString, shown);
        QCOMPARE(schedules::dataformat(value, format, withoutSign), shown);
    }

    void formulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("result");
        // With je1 at 2.5, 2.5 × 2.5 gives 6.25, and 2.5 / 3 keeps every digit:
        // 0.8333333333333334. The malformed formulas below all give an empty result.
        QTest::newRow("a column named twice") << "[9001,je1]*[9001,je1]" << "FLOAT" << "6.25";
        QTest::newRow("unrounded") << "[9001,je1]/3" << "FLOAT" << "0.8333333333333334";
        QTest::newRow("text") << "第[ssnd]年" << "TEXT" << "第2008年";
        QTest::newRow("no comma") << "[9001]" << "FLOAT" << "";
        QTest::newRow("comma before the bracket") << "1,[9001]" << "FLOAT" << "";
        QTest::newRow("unclosed") << "[9001,je1" << "FLOAT" << "";
        QTest::newRow("not a number") << "[9001,je1]+abc" << "FLOAT" << "";
    }
    void formulas()
    {
        QFETCH(QString, formula);
        QFETCH(QString, type);
        QFETCH(QString, result);
        // The value is stored before the values are read, because CalValue works from the read
        // map, not from the table.
        setValue(9001, QStringLiteral("je1"), 2.5);
        const auto values = schedules::readIndicatorValues(*DMSds->Conn, 1);
        QCOMPARE(schedules::CalValue(formula, type, 1, 2008, values), result);
    }

    void sections()
    {
        // 9001 is adjusted both up (100) and down (30), so it appears in both sections. 9002's −5
        // keeps it unlisted, so its bad formula never shows.
        setValue(9001, QStringLiteral("tzje"), 100);
        setValue(9001, QStringLiteral("tjje"), 30);
        setValue(9001, QStringLiteral("je1"), 12.5);
        setValue(9002, QStringLiteral("tzje"), -5);
        // The firm's own adjustment 1 has both tzje 10 and tjje 4, so it appears in both sections
        // with its book, tax and section amount. Adjustment 2 shows only its increase line of 7.
        exec(QStringLiteral("insert into ZOVO_USERTZXM(id, nsrid, nd, tzxmmc, sslb, zzje, ssje, tzje, tjje) "
                            "values (1, 1, 2008, '罚款 ', 397, 10, 0, 10, 4)"));
        exec(QStringLiteral("insert into ZOVO_USERTZXM(id, nsrid, nd, tzxmmc, sslb, tzje) values (2, 1, 2008, '其他', 399, 7)"));
        // Each section lists the indicators first, then the firm's own adjustments. Items are
        // renumbered from 1: 比例 has xh 3 in the table but shows 2 in the increase section, where
        // 调减额 is absent.
        const QStringList expected{
            "纳税调增|1|指标9001纳税调整额|调增额|100.00",
            "纳税调增|2|指标9001纳税调整额|比例|25％",
            "纳税调增|3|指标9001纳税调整额|说明|依据2008年",
            "纳税调增|1|罚款纳税调整额|罚款账载金额|10",
            "纳税调增|2|罚款纳税调整额|罚款税收金额|0",
            "纳税调增|3|罚款纳税调整额|罚款调增金额|10",
            "纳税调增|1|其他纳税调整额|其他调增金额|7",
            "纳税调减|1|指标9001纳税调整额|调减额|30.00",
            "纳税调减|2|指标9001纳税调整额|比例|25％",
            "纳税调减|3|指标9001纳税调整额|说明|依据2008年",
            "纳税调减|1|罚款纳税调整额|罚款账载金额|10",
            "纳税调减|2|罚款纳税调整额|罚款税收金额|0",
            "纳税调减|3|罚款纳税调整额|罚款调减金额|4",
        };
        QCOMPARE(describe(build()), expected);
    }

    void aGroupWithoutFiguresGoes()
    {
        // 9002 is listed (its adjustment is positive) but its bad formula shows
        // nothing; 9001's only figure shows "0.00", which counts as a figure.
        setValue(9002, QStringLiteral("tzje"), 5);
        // 9002 is now the only listed indicator. Item 5 no longer counts as an adjustment figure,
        // and item 6 becomes one with the constant formula "1", which gives the two lines expected
        // below.
        exec(QStringLiteral("update ZOVO_DM_TZXMMX set Istzje = 0 where id = 5"));
        exec(QStringLiteral("update ZOVO_DM_TZXMMX set Istzje = 1, Cal = '1' where id = 6"));
        QString error;
        auto lines = schedules::setQueryToCds(*DMSds->Conn, 1, 2008, 1, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(lines.size(), 2);
        // After this, item 5's formula evaluates to nothing and item 6 is text, so the test
        // expects 9002's whole group to be removed.
        exec(QStringLiteral("update ZOVO_DM_TZXMMX set Cal = '[9002 x]' where id = 5"));
        exec(QStringLiteral("update ZOVO_DM_TZXMMX set Datatype = 'TEXT' where id = 6"));
        lines = schedules::setQueryToCds(*DMSds->Conn, 1, 2008, 1, &error);
        schedules::ClearNullData(*DMSds->Conn, lines);
        QCOMPARE(lines.size(), 0);
    }

    void theFormShowsThePrintableList()
    {
        setValue(9001, QStringLiteral("tzje"), 100);
        // The firm's name is stored, so the report's dwmc parameter can be checked.
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRMC) values (1, '甲公司') "
                            "on conflict (NSRID) do update set NSRMC = excluded.NSRMC"));
        auto *form = newForm<TFrm_Sds_TzxmMxb>();
        form->show();
        // 9001 is adjusted up by 100, giving its three increase-section items. The report holding
        // three records shows that the fetch handler ran on show.
        QCOMPARE(form->list().size(), 3);
        QCOMPARE(form->GRD.records().count(), 3);
        QCOMPARE(form->GRD.parameter(QStringLiteral("dwmc")).toString(), QStringLiteral("甲公司"));
        QCOMPARE(form->GRD.parameter(QStringLiteral("nd")).toInt(), 2008);
        const QString path = sb->root() + QStringLiteral("/list.xlsx");
        // The dialog's answer is queued before the click that opens the dialog.
        sb->fileDialogs.answerFile(path);
        form->L_putoutClick();
        QVERIFY(QFileInfo::exists(path));
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // The export proposes the list's title in the user's documents folder:
    // Enter in the save dialog writes there, never into the folder the
    // program was started from (here the program folder).
    void exportProposesTheDocumentsFolder()
    {
        setValue(9001, QStringLiteral("tzje"), 100);
        auto *form = newForm<TFrm_Sds_TzxmMxb>();
        form->show();
        const QString started = QDir::currentPath();
        // The current folder is switched to the program folder and restored after the export, so a
        // relative write there would show in the file list compared below.
        QVERIFY(QDir::setCurrent(sb->programDir()));
        const QStringList before = QDir(sb->programDir()).entryList(QDir::Files);
        sb->fileDialogs.answerProposed();
        form->L_putoutClick();
        QDir::setCurrent(started);
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(QFileInfo(sb->userDir() + QStringLiteral("/Documents/调整事项明细表.xlsx")).size() > 0);
        QCOMPARE(QDir(sb->programDir()).entryList(QDir::Files), before);
    }

    // On a full disk the export and the print to a file each say what failed,
    // led by "导出失败"/"打印失败", name the file, and leave the earlier file
    // of that name as it was.
    void exportAndPrintOnAFullDisk()
    {
        const QString disk = testkit::smallDisk();
        // Without a small disk at hand, the test hands over to runOnSmallDisk and returns.
        if (disk.isEmpty())
            return testkit::runOnSmallDisk();
        auto read = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        setValue(9001, QStringLiteral("tzje"), 100);
        auto *form = newForm<TFrm_Sds_TzxmMxb>();
        form->show();
        const QString xlsx = disk + QStringLiteral("/调整事项明细表.xlsx");
        const QString pdf = disk + QStringLiteral("/调整事项明细表.pdf");
        // A first export and print, with room on the disk, leave earlier files; the check below
        // confirms a zip header ("PK") and a PDF header.
        sb->fileDialogs.answerFile(xlsx);
        form->L_putoutClick();
        sb->fileDialogs.answerPrintToPdf(pdf);
        form->L_printClick();
        TESTKIT_VERIFY_BOXES(*sb);
        const QByteArray earlierXlsx = read(xlsx);
        const QByteArray earlierPdf = read(pdf);
        QVERIFY(earlierXlsx.startsWith("PK") && earlierPdf.startsWith("%PDF"));

        // The amount changes, so any new output would differ from the earlier files.
        setValue(9001, QStringLiteral("tzje"), 200);
        QVERIFY(testkit::fillDisk(disk));
        // The expected message is registered before the action that should raise it.
        sb->boxes.expect(QStringLiteral("导出失败：") + desk::diskFullText(xlsx));
        sb->fileDialogs.answerFile(xlsx);
        form->L_putoutClick();
        sb->boxes.expect(QStringLiteral("打印失败：") + desk::diskFullText(pdf));
        sb->fileDialogs.answerPrintToPdf(pdf);
        form->L_printClick();
        TESTKIT_VERIFY_BOXES(*sb);
        // Each message must also say that the earlier file of that name is kept.
        for (const QString &told : sb->boxes.texts())
            QVERIFY2(told.contains(QStringLiteral("原有的同名文件保持不变")), qPrintable(told));
        QCOMPARE(read(xlsx), earlierXlsx);
        QCOMPARE(read(pdf), earlierPdf);
        freeForm(form);
    }

    // Printed with "print to file" chosen in the print dialog: a PDF whose
    // text holds the firm, the year, the indicator, its items and amounts.
    void printedToPdf()
    {
        // Skipped when pdftotext is not installed, since the PDF's text is read through it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // With the pattern "#,##0.00", 12345.6 is shown as "12,345.60", the text looked for in the
        // PDF.
        setValue(9001, QStringLiteral("tzje"), 12345.6);
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRMC) values (1, '甲公司') "
                            "on conflict (NSRID) do update set NSRMC = excluded.NSRMC"));
        auto *form = newForm<TFrm_Sds_TzxmMxb>();
        form->show();
        // The dialog requests are counted first, so only those made by the print are compared at
        // the end.
        const int asked = sb->fileDialogs.requests().size();
        const QString path = sb->root() + QStringLiteral("/list.pdf");
        sb->fileDialogs.answerPrintToPdf(path);
        form->L_printClick();
        QVERIFY(QFileInfo(path).size() > 0);
        QProcess p;
        // "-" makes pdftotext write the text to standard output.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString &expected : {QStringLiteral("甲公司"), QStringLiteral("2008"), QStringLiteral("指标9001"),
                                        QStringLiteral("调增额"), QStringLiteral("12,345.60")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in: ") + text));
        // The print asks for exactly one dialog, the print dialog, and no separate file dialog.
        QCOMPARE(sb->fileDialogs.requests().mid(asked), QStringList{QStringLiteral("print")});
        freeForm(form);
        TESTKIT_VERIFY_BOXES(*sb);
    }
};

QTEST_MAIN(TestAdjustItems)
#include "tst_adjustitems.moc"
