// The statement import from .xls files into the report store: the six
// statements under the shipped formats, the two variants, amounts as people
// write them, and files and cells that cannot be taken, which store nothing.
#include "cellreport.h"
#include "sheetfixture.h"
#include "statementimport.h"
#include "xlsreading.h"

#include "clock.h"
#include "settlecalc.h"
#include "settingsstore.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include <QtTest>

using namespace sheetbind;
using namespace stest;

namespace {

QStringList stored(int bbid)
{
    return rows(QStringLiteral("select SBBH, BBLX, V1, V2, V3, V4, V5 from ZOVO_2008NSSBB where NSRID = 1 and BBID = ?"),
                {bbid});
}

QString line(int bbid, const QString &column, const QString &where)
{
    return scalar(QStringLiteral("select %1 from ZOVO_2008NSSBBMX where NSRID = 1 and BBID = ? and %2")
                      .arg(column, where),
                  {bbid})
        .toString();
}

// Crashes the sanitizer found in the reader, told apart by where they
// happened: in the .xls library (its known faults, which the reader's process
// contains) or in code of our own (a fault to fix).
QStringList ourSanitizerReports(const QString &folder, int *libraryFaults)
{
    QStringList ours;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files)) {
        QFile f(fi.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString report = QString::fromUtf8(f.readAll());
        // The reader's own limits stopping a file that asks for too much.
        if (report.contains(QLatin1String("rss limit exhausted")) || report.contains(QLatin1String("out of memory"))
            || report.contains(QLatin1String("allocation-size-too-big"))) {
            ++*libraryFaults;
            continue;
        }
        bool library = false;
        static const QRegularExpression frame(QStringLiteral("^\\s*#\\d+ 0x[0-9a-f]+ (.*)$"),
                                              QRegularExpression::MultilineOption);
        auto it = frame.globalMatch(report);
        while (it.hasNext()) {
            const QString where = it.next().captured(1);
            if (where.contains(QLatin1String("libasan")) || where.contains(QLatin1String("libubsan"))
                || where.contains(QLatin1String("libc.so")) || where.contains(QLatin1String("__interceptor"))
                || where.contains(QLatin1String("__sanitizer")) || where.contains(QLatin1String("__asan")))
                continue;
            library = where.contains(QLatin1String("libfreexl"));
            break;
        }
        if (library && !report.contains(QLatin1String("runtime error")))
            ++*libraryFaults;
        else
            ours << report.left(4000);
    }
    return ours;
}

// The records of a fixture's workbook stream, which the writer puts whole
// right after the file's header: where each begins, from the first sheet's
// start record to its end record.
struct Record {
    qsizetype at;
    quint16 type;
    quint16 length;
};
QList<Record> sheetRecords(const QByteArray &b)
{
    QList<Record> all;
    for (qsizetype at = 512; at + 4 <= b.size();) {
        const quint16 type = quint8(b[at]) + 256 * quint8(b[at + 1]);
        const quint16 length = quint8(b[at + 2]) + 256 * quint8(b[at + 3]);
        all.append({at, type, length});
        at += 4 + length;
        if (all.size() > 1 && type == 0x000A && all.first().type == 0x0809) {
            // The globals end here; the sheet follows.
            if (std::count_if(all.cbegin(), all.cend(), [](const Record &r) { return r.type == 0x000A; }) == 2)
                break;
        }
    }
    QList<Record> sheet;
    int ends = 0;
    for (const Record &r : std::as_const(all)) {
        if (ends == 1)
            sheet << r;
        if (r.type == 0x000A)
            ++ends;
    }
    return sheet;
}

// A record's length made to cover the record after it too: the walk through
// the records stays in step, and the cells of the record swallowed are gone.
QByteArray swallowNext(const QByteArray &book, const QList<Record> &records, int i)
{
    QByteArray b = book;
    put16(b, records[i].at + 2, quint16(records[i].length + 4 + records[i + 1].length));
    return b;
}

} // namespace

class TestStatementImport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> m_box;
    std::unique_ptr<desk::FixedClock> m_clock;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        m_box = std::make_unique<testkit::Sandbox>();
        m_box->openYearDb(2008);
        addFirms();
        m_clock = std::make_unique<desk::FixedClock>(QDateTime(QDate(2009, 3, 5), QTime(10, 0)));
    }

    void init()
    {
        exec(QStringLiteral("delete from ZOVO_2008NSSBB"));
        exec(QStringLiteral("delete from ZOVO_2008NSSBBMX"));
    }

    void cleanupTestCase()
    {
        m_clock.reset();
        core::shutdownDataModule();
        m_box.reset();
    }

    void statements_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<int>("standard");
        QTest::addColumn<bool>("wizard");
        QTest::addColumn<QString>("header");      // BBLX|V2|V3|V4|V5
        QTest::addColumn<int>("firstXh");
        QTest::addColumn<QString>("lastItem");    // column=text of the last line
        QTest::addColumn<QString>("lineOne");     // column=value of the line numbered 1
        QTest::addColumn<QString>("heading");     // an amount of the first (heading) row
        const QString bsTotal = "V5=负债和所有者权益（或股东权益）总计";
        QTest::newRow("101 dialog") << 101 << 1 << false << "1|资产负载表|20081231|20081201|20081231" << 7 << bsTotal
                                    << "V3=100.25" << "0";
        QTest::newRow("101 wizard") << 101 << 1 << true << "1|资产负载表|200935|20081201|20081231" << 7 << bsTotal
                                    << "V4=101.25" << "";
        QTest::newRow("201 dialog") << 201 << 2 << false << "2|资产负载表|20081231|20081201|20081231" << 8 << bsTotal
                                    << "V3=100.25" << "0";
        QTest::newRow("102 dialog") << 102 << 1 << false << "1|利润表|200935|20081201|20081231" << 7
                                    << "V1=五、净利润（净亏损以“－”号填列）" << "V3=100.25" << "100.25";
        QTest::newRow("202 wizard") << 202 << 2 << true << "2|利润表|200935|20081201|20081231" << 7
                                    << "V1=（二）稀释每股收益" << "V4=101.25" << "100.25";
        QTest::newRow("103 dialog") << 103 << 1 << false << "1|现金流量表|200935|20080101|20081231" << 9
                                    << "V1=现金及现金等价物净增加额" << "V3=100.25" << "0";
        QTest::newRow("203 wizard") << 203 << 2 << true << "2|现金流量表|200935|20080101|20081231" << 9
                                    << "V1=六、期末现金及现金等价物余额" << "V3=100.25" << "";
    }
    void statements()
    {
        QFETCH(int, bbid);
        QFETCH(int, standard);
        QFETCH(bool, wizard);
        QFETCH(QString, header);
        QFETCH(int, firstXh);
        QFETCH(QString, lastItem);
        QFETCH(QString, lineOne);
        QFETCH(QString, heading);
        StatementImport run(*core::DMSds->Conn, 2008, 1, standard, wizard ? ImportVariant::Wizard : ImportVariant::Dialog);
        int rowsRead = 0;
        run.setRowHook([&] { ++rowsRead; });
        QCOMPARE(run.importFile(bbid, fixture(QStringLiteral("cwbb%1.xls").arg(bbid))), QStringLiteral("0"));
        const QStringList head = stored(bbid);
        QCOMPARE(head.size(), 1);
        QCOMPARE(head.first().section('|', 1), header.section('|', 0, 0) + "|440100000000001|" + header.section('|', 1));
        QCOMPARE(head.first().section('|', 0, 0).toInt(), run.lastSbbh());
        QCOMPARE(scalar(QStringLiteral("select min(XH) from ZOVO_2008NSSBBMX where BBID = ?"), {bbid}).toInt(), firstXh);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX where BBID = ?"), {bbid}).toInt(), rowsRead);
        QCOMPARE(line(bbid, lastItem.section('=', 0, 0),
                      QStringLiteral("XH = (select max(XH) from ZOVO_2008NSSBBMX where BBID = %1)").arg(bbid)),
                 lastItem.section('=', 1));
        QCOMPARE(line(bbid, lineOne.section('=', 0, 0), QStringLiteral("V2 = '1'")), lineOne.section('=', 1));
        const QString headingColumn = bbid % 100 == 1 ? "V3" : "V3";
        QCOMPARE(line(bbid, headingColumn, QStringLiteral("XH = %1").arg(firstXh)), heading.section('=', -1));
    }

    // Another workstation stores a statement while this one is importing: the
    // declaration number is taken under the write lock, so the two never share one.
    void numberIsTakenUnderTheWriteLock()
    {
        // The number this process would hand out next, stored by the other one.
        const int next = ZOVoGetMaxSbBh() + 1;
        testkit::OtherWorkstation other(
            m_box->dataDir() + QStringLiteral("/KOVA_ZOVO.db"),
            QStringLiteral("insert into ZOVO_2008NSSBB(NSRID, SSND, BBID, SBBH) values (2, 2008, 102, %1)").arg(next),
            400);
        other.start();
        other.locked.acquire();
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(run.importFile(101, fixture(QStringLiteral("cwbb101.xls"))), QStringLiteral("0"));
        QVERIFY(other.wait(10000));
        QVERIFY(other.committed);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBB where SBBH = ?"), {run.lastSbbh()}).toInt(), 1);
    }

    // The imported statement opens in its sheet with the file's figures.
    void importedStatementOpens()
    {
        StatementImport run(*core::DMSds->Conn, 2008, 1, 2, ImportVariant::Dialog);
        QCOMPARE(run.importFile(201, fixture(QStringLiteral("cwbb201.xls"))), QStringLiteral("0"));
        gridsheet::Workbook book;
        QString reason;
        QCOMPARE(gridsheet::loadTemplate(shippedTemplate(201), QString(), &book, &reason), int(gridsheet::OpenOk));
        ReportBlock b;
        b.bbid = 201;
        b.nsrid = 1;
        b.sbbh = run.lastSbbh();
        b.ssqr = QStringLiteral("20081201");
        b.sszr = QStringLiteral("20081231");
        CellReport report(book, *core::DMSds->Conn, 2008, b);
        QCOMPARE(report.readData(), 0);
        // 货币资金 (line 1) and 流动资产合计 (line 12, the template's own sum of lines 1-11) at their closing column.
        const int hc = book.findName(QStringLiteral("zc_hc"))->range.col1;
        const int qm = book.findName(QStringLiteral("zc_qm"))->range.col1;
        double line1 = -1, line12 = -1;
        for (int r = 7; r < 60; ++r) {
            if (book.value(0, hc, r).text == QLatin1String("1"))
                line1 = book.value(0, qm, r).number;
            if (book.value(0, hc, r).text == QLatin1String("12"))
                line12 = book.value(0, qm, r).number;
        }
        QCOMPARE(line1, 101.25);
        double expected = 0;
        for (int n = 1; n <= 11; ++n)
            expected += n * 100 + 1.25;
        QCOMPARE(line12, expected);
    }

    // A total line that is not the sum of its lines is named, in each column
    // where it disagrees. The file's 营业利润 (line 18): 350 + 20 - 30 - 100
    // - 10.50 = 229.50 by its lines, 239.50 in the file. 利润总额 (line 27):
    // 239.50 + 0 + 0 + 5 - 4.50 = 240.00 and 净利润 (line 30): 240.00 - 60 =
    // 180.00 agree with the lines as the file states them, so are not named.
    // Lines 营业利润 does not count may be empty, as on most statements: the
    // file is still stored (an empty line it counts refuses it, see refused).
    void totalsThatDisagreeAreNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("every line with figures") << "cwbb102_totals.xls";
        QTest::newRow("投资收益 and 补贴收入 empty") << "cwbb102_totals_blank.xls";
    }
    void totalsThatDisagreeAreNamed()
    {
        QFETCH(QString, file);
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(run.importFile(102, fixture(file)), QStringLiteral("0"));
        const QString line18 = QStringLiteral("“三、营业利润（亏损以“－”号填列）”（行次18）");
        QCOMPARE(run.lastDisagreements(),
                 (QStringList{line18 + QStringLiteral("本期数：文件中为239.50，明细行之和为229.50"),
                              line18 + QStringLiteral("本年累计数：文件中为239.50，明细行之和为229.50")}));
        QVERIFY(run.disagreementReport().startsWith(QStringLiteral("利润表（报表102）中以下合计行")));
        // Stored as the file has it.
        QCOMPARE(line(102, QStringLiteral("V3"), QStringLiteral("V2 = '18'")), QStringLiteral("239.5"));
        QCOMPARE(line(102, QStringLiteral("V4"), QStringLiteral("V2 = '18'")), QStringLiteral("239.5"));
    }

    void writtenAmounts_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("full-width digits") << "V2 = '1'" << "V3" << "123.45";
        QTest::newRow("thousands separators") << "V2 = '1'" << "V4" << "1234567.89";
        QTest::newRow("negative in brackets") << "V2 = '2'" << "V3" << "-1000.5";
        QTest::newRow("plain negative") << "V2 = '2'" << "V4" << "-12";
        QTest::newRow("blanks around") << "V2 = '3'" << "V3" << "7";
        QTest::newRow("formula with its stored result") << "V2 = '3'" << "V4" << "123";
        QTest::newRow("merged amount") << "V2 = '4'" << "V3" << "55";
        QTest::newRow("covered by the merge") << "V2 = '4'" << "V4" << "0";
    }
    void writtenAmounts()
    {
        QFETCH(QString, where);
        QFETCH(QString, column);
        QFETCH(QString, value);
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(run.importFile(101, fixture(QStringLiteral("cwbb101_written.xls"))), QStringLiteral("0"));
        QCOMPARE(line(101, column, where), value);
    }

    // Files and cells that cannot be taken: a clear message, and the stored
    // statement stays as it was.
    void refused_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<QString>("file");        // fixture name, or a file made here
        QTest::addColumn<QByteArray>("content");  // content of a file made here
        QTest::addColumn<bool>("wizard");
        QTest::addColumn<QString>("message");     // the message starts so
        QTest::addColumn<QString>("mentions");
        QTest::newRow("text in an amount cell") << 101 << "cwbb101_text.xls" << QByteArray() << false
                                                << "报表101明细导入失败：数据类型错误" << "第9行第3列：壹佰元";
        QTest::newRow("formula never calculated") << 101 << "cwbb101_uncalculated.xls" << QByteArray() << false
                                                  << "报表101明细导入失败：数据类型错误" << "第9行第4列：公式没有计算结果";
        // Five lines of sixteen: the first line missing is named.
        QTest::newRow("fewer rows than the format") << 102 << "cwbb102_short.xls" << QByteArray() << false
                                                    << "报表102明细导入失败：" << "没有行次14“减：营业费用”的行";
        QTest::newRow("line names under each other's 行次") << 102 << "cwbb102_swapped.xls" << QByteArray() << false
                                                          << "报表102明细导入失败："
                                                          << "文件第12行的项目“管理费用”与行次16不符（利润表中行次16是“财务费用”）";
        QTest::newRow("a 行次 twice in the body") << 102 << "cwbb102_repeated.xls" << QByteArray() << false
                                                 << "报表102明细导入失败：" << "行次15在文件第12行和第13行重复出现";
        QTest::newRow("a 行次 the statement has not") << 102 << "cwbb102_unknown.xls" << QByteArray() << false
                                                    << "报表102明细导入失败："
                                                    << "文件第13行“财务费用”的行次17不是利润表的行次";
        QTest::newRow("figures without 行次 in the body") << 102 << "cwbb102_unnumbered.xls" << QByteArray() << false
                                                         << "报表102明细导入失败："
                                                         << "文件第16行“政府补助”有金额，但没有行次，利润表中也没有这一项目";
        // 营业利润 (line 18) counts 财务费用 (line 16), whose 本期数 is empty:
        // 350 + 20 - 30 - 100 = 240.00 by its lines, 239.50 in the file.
        QTest::newRow("a line a disagreeing total counts left empty")
            << 102 << "cwbb102_totals_lost.xls" << QByteArray() << false << "报表102明细导入失败：“三、营业利润"
            << "本期数：文件中为239.50，明细行之和为240.00；而文件中行次16“财务费用”的本期数为空";
        QTest::newRow("missing file") << 101 << "made/none.xls" << QByteArray() << false << "格式错误：文件  "
                                      << "不存在";
        QTest::newRow("missing file, wizard") << 101 << "made/none.xls" << QByteArray() << true << "文件  " << "不存在";
        QTest::newRow("empty file") << 101 << "made/empty.xls" << QByteArray("") << false << "格式错误：" << "空";
        QTest::newRow("not a workbook") << 101 << "made/text.xls" << QByteArray("项目,行次\n货币资金,1\n") << false
                                        << "格式错误：" << ".xls";
        QTest::newRow("the accounting package's own format") << 102 << "made/cw_cwlrb_200812.cll"
                                                             << QByteArray("\x01\x02CLL\x00\x00", 7) << false
                                                             << "格式错误：" << ".xls";
        QTest::newRow("encrypted") << 101 << "made/locked.xls" << QByteArray() << false << "格式错误：" << "密码";
    }
    void refused()
    {
        QFETCH(int, bbid);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, wizard);
        QFETCH(QString, message);
        QFETCH(QString, mentions);
        // A statement stored before.
        StatementImport first(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(first.importFile(bbid, fixture(QStringLiteral("cwbb%1.xls").arg(bbid))), QStringLiteral("0"));
        const QStringList before = rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by XH"));
        const QStringList headBefore = stored(bbid);

        QString path;
        if (file.startsWith(QLatin1String("made/"))) {
            path = m_box->root() + QLatin1Char('/') + file;
            if (file.endsWith(QLatin1String("locked.xls"))) {
                // The workbook's first record after its start marked as a
                // password record (of the same length), as Excel writes an
                // encrypted workbook.
                QFile src(fixture(QStringLiteral("cwbb101.xls")));
                QVERIFY(src.open(QIODevice::ReadOnly));
                QByteArray bytes = src.readAll();
                const qsizetype at = bytes.indexOf(QByteArray("\xe1\x00\x02\x00", 4));
                QVERIFY(at > 0);
                bytes.replace(at, 2, QByteArray("\x2f\x00", 2));
                m_box->writeFile(file, bytes);
            } else if (!file.endsWith(QLatin1String("none.xls"))) {
                m_box->writeFile(file, content);
            }
        } else {
            path = fixture(file);
        }
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, wizard ? ImportVariant::Wizard : ImportVariant::Dialog);
        const QString result = run.importFile(bbid, path);
        QVERIFY2(result.startsWith(message), qPrintable(result));
        QVERIFY2(result.contains(mentions), qPrintable(result));
        QCOMPARE(stored(bbid), headBefore);
        QCOMPARE(rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by XH")), before);
    }

    void importTwiceKeepsOne()
    {
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(run.importFile(102, fixture(QStringLiteral("cwbb102.xls"))), QStringLiteral("0"));
        const int firstNumber = run.lastSbbh();
        const int lines = scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX")).toInt();
        QCOMPARE(run.importFile(102, fixture(QStringLiteral("cwbb102.xls"))), QStringLiteral("0"));
        QVERIFY(run.lastSbbh() > firstNumber);
        QCOMPARE(rows(QStringLiteral("select SBBH from ZOVO_2008NSSBB")), QStringList{QString::number(run.lastSbbh())});
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX")).toInt(), lines);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX where SBBH = ?"), {run.lastSbbh()}).toInt(),
                 lines);
    }

    void formatWithoutEndRow_data()
    {
        QTest::addColumn<bool>("wizard");
        QTest::addColumn<QString>("key");
        QTest::newRow("dialog") << false << "BODY_JSHC";
        QTest::newRow("wizard") << true << "BODY_JSLC";
    }
    void formatWithoutEndRow()
    {
        QFETCH(bool, wizard);
        QFETCH(QString, key);
        exec(QStringLiteral("update Zovo_dm_cwbbgs set Dyxm = 'X' || Dyxm where bbid = 102 and Dyxm = ?"), {key});
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, wizard ? ImportVariant::Wizard : ImportVariant::Dialog);
        const QString result = run.importFile(102, fixture(QStringLiteral("cwbb102.xls")));
        exec(QStringLiteral("update Zovo_dm_cwbbgs set Dyxm = substr(Dyxm, 2) where bbid = 102 and Dyxm = ?"),
             {QStringLiteral("X") + key});
        QCOMPARE(result, QStringLiteral("0"));
        QCOMPARE(stored(102).size(), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX")).toInt(), 0);
    }

    // The accounting package's exported statement is found by the firm's set
    // code; its own format does not convert, and nothing is written beside it.
    void exportedStatements_data()
    {
        QTest::addColumn<QString>("ztdm");
        QTest::addColumn<QString>("file");   // below the package's folder; "" none
        QTest::addColumn<bool>("found");
        QTest::newRow("no accounting link") << "" << "swjk/cell/001_cwzcfzb_200812.cll" << false;
        QTest::newRow("exported") << "001" << "swjk/cell/001_cwzcfzb_200812.cll" << true;
        QTest::newRow("not exported") << "001" << "" << false;
        QTest::newRow("other year") << "001" << "swjk/cell/001_cwzcfzb_200712.cll" << false;
        QTest::newRow("set code leaving the folder") << "../../001" << "001_cwzcfzb_200812.cll" << false;
    }
    void exportedStatements()
    {
        QFETCH(QString, ztdm);
        QFETCH(QString, file);
        QFETCH(bool, found);
        const QString folder = m_box->root() + QStringLiteral("/gatelink");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/swjk/cell"));
        settings::SettingsStore::global().writeString(
            settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Gatelink.exe"),
            QString(), folder);
        exec(QStringLiteral("delete from ZOVO_DM_USERPARAM"));
        if (!ztdm.isEmpty())
            exec(QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue, yxbz) values (1, 2008, 'ztdm', ?, 1)"),
                 {ztdm});
        if (!file.isEmpty())
            m_box->writeFile(QStringLiteral("gatelink/") + file, QByteArray("\x01\x02CLL", 5));
        const QString path = exportedStatement(QStringLiteral("_cwzcfzb_"), 2008);
        QCOMPARE(!path.isEmpty(), found);
        if (found) {
            QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("001_cwzcfzb_200812.cll"));
            QCOMPARE(convertExported(path, -1), QString());
            QCOMPARE(QDir(folder + QStringLiteral("/swjk/cell")).entryList(QDir::Files).size(), 1);
        }
        exec(QStringLiteral("delete from ZOVO_DM_USERPARAM"));
    }

    // Damaged workbooks: each gives the grid or a message, never a crash, and
    // a refused one leaves the stored statement as it was.
    void damagedWorkbooks_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");   // "0", or the start of the message
        QTest::addColumn<QString>("mentions");
        QTest::addColumn<QString>("closing3");  // line 3's closing amount stored, when imported
        const QByteArray book = fixtureBytes(QStringLiteral("cwbb101_uncalculated.xls"));
        QVERIFY(formulaRecord(book) > 0);
        const QString refusedCell = QStringLiteral("报表101明细导入失败：数据类型错误");
        // Character count 5, then option bits claiming a wide text with rich
        // runs and extra data (9 bytes of header) in a record of 5 bytes.
        QTest::newRow("STRING shorter than its header, both extras")
            << withStringRecord(book, QByteArray::fromHex("05000d")) << refusedCell
            << "第9行第4列：公式的计算结果为空" << "";
        QTest::newRow("STRING shorter than its header, extra data")
            << withStringRecord(book, QByteArray::fromHex("050005")) << refusedCell
            << "第9行第4列：公式的计算结果为空" << "";
        // It claims 100 wide characters and holds one, "7": the one it holds.
        QTest::newRow("STRING claiming more than it holds")
            << withStringRecord(book, QByteArray::fromHex("6400013700")) << "0" << "" << "7";
        // What a program that never calculates writes (xlwt): an empty result
        // without the flag. Refused like the flagged one, not taken as 0.
        QByteArray empty = book;
        empty.replace(kNoResult + QByteArray("\x02\x00", 2), kNoResult + QByteArray("\x00\x00", 2));
        QTest::newRow("formula with an empty result") << empty << refusedCell << "第9行第4列：公式的计算结果为空" << "";
        // The formula moved to row 65535, column 65534: no sheet has such a
        // cell, and the import reads the statement's own cells. Line 3's
        // closing amount is now missing while the file's 流动资产合计 stands:
        // refused, naming the line, rather than stored as 0.
        QByteArray huge = book;
        put16(huge, formulaRecord(book) + 4, 65535);
        put16(huge, formulaRecord(book) + 6, 65534);
        QTest::newRow("formula at row 65535, column 65534")
            << huge << "报表101明细导入失败：" << "行次3“应收票据”的期末数为空" << "";
        // The sheet's size record made to claim 65536 rows of 256 columns (the
        // 9.5 KB file once took the reader a second or more and 270 MB as the
        // .xls library laid out every claimed cell): refused at once, within
        // the memory a statement takes, naming the claim.
        QByteArray claims = fixtureBytes(QStringLiteral("cwbb101.xls"));
        const qsizetype size = claims.indexOf(QByteArray::fromHex("00020e00"));
        QVERIFY(size > 0);
        put32(claims, size + 8, 65536);
        put16(claims, size + 14, 256);
        QTest::newRow("size record claiming 65536 rows of 256 columns")
            << claims << "格式错误：文件 " << "工作表自称有65536行、256列，远大于一张财务报表" << "";
        // A statement with one stray figure at IV65536 (its last row and
        // column, the sheet's size record saying so): no statement is that
        // large, and the sheet is never laid out whole.
        QByteArray stray = book;
        const qsizetype dim = stray.indexOf(QByteArray::fromHex("00020e00"));
        QVERIFY(dim > 0);
        put32(stray, dim + 8, 65536);
        put16(stray, dim + 14, 256);
        put16(stray, formulaRecord(book) + 4, 65535);
        put16(stray, formulaRecord(book) + 6, 255);
        stray.replace(kNoResult + QByteArray("\x02\x00", 2), QByteArray::fromHex("0000000000001440") + QByteArray(2, '\0'));
        QTest::newRow("stray figure at IV65536") << stray << "格式错误：文件 " << "工作表自称有65536行、256列" << "";
        QTest::newRow("cut in its directory") << book.left(book.size() - 700) << "格式错误：文件 " << "无法导入" << "";
        // One byte of the statement file, the length of the record that
        // holds line 1's figures (sheet row 7), made to cover the record after
        // it: the .xls library skips that record's cells without a word.
        // Refused, naming the record.
        const QByteArray plain = fixtureBytes(QStringLiteral("cwbb101.xls"));
        const QList<Record> records = sheetRecords(plain);
        int figures = -1;
        for (int i = 0; i + 1 < records.size() && figures < 0; ++i)
            if ((records[i].type == 0x027E || records[i].type == 0x0203 || records[i].type == 0x00BD)
                && plain.mid(records[i].at + 4, 2) == QByteArray::fromHex("0600"))
                figures = i;
        QVERIFY(figures >= 0);
        QTest::newRow("a record length covering the next record")
            << swallowNext(plain, records, figures) << "格式错误：文件 " << "文件已损坏：工作表中第" << "";
        QTest::newRow("a record length, the record named")
            << swallowNext(plain, records, figures) << "格式错误：文件 " << "数字单元格记录（第7行第" << "";
    }

    // A cell record whose kind was damaged: the .xls library passes over it
    // without a word, so its figure would be stored as 0 (two such copies of
    // the statement files were imported as 成功). The reader refuses the
    // file, naming the record, and the stored statement stays as it was. The
    // damage is one byte of the shipped fixtures, the kind of a record.
    void unreadableCellRecords_data()
    {
        QTest::addColumn<int>("bbid");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("which");   // "last": the table's last cell record; else its record for this sheet row
        QTest::addColumn<QString>("mentions");
        QTest::newRow("利润表, its last cell (行次22's figures)") << 102 << "cwbb102.xls" << "last"
                                                          << "最后一个单元格记录的位置上的记录（类型0000）无法识别";
        QTest::newRow("现金流量表, its last cell") << 103 << "cwbb103.xls" << "last"
                                             << "最后一个单元格记录的位置上的记录（类型0000）无法识别";
        QTest::newRow("资产负债表, line 1's figures") << 101 << "cwbb101.xls" << "7"
                                                << "夹在单元格记录之间，无法识别";
        QTest::newRow("a statement without totals, line 1's figures") << 101 << "cwbb101_written.xls" << "7"
                                                                    << "夹在单元格记录之间，无法识别";
    }
    void unreadableCellRecords()
    {
        QFETCH(int, bbid);
        QFETCH(QString, file);
        QFETCH(QString, which);
        QFETCH(QString, mentions);
        StatementImport first(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(first.importFile(bbid, fixture(file)), QStringLiteral("0"));
        const QStringList before = rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by BBID, XH"));

        QByteArray b = fixtureBytes(file);
        const QList<Record> records = sheetRecords(b);
        auto isCell = [](quint16 t) {
            return t == 0x0203 || t == 0x027E || t == 0x00BD || t == 0x00FD || t == 0x0204 || t == 0x0201 || t == 0x00BE
                   || t == 0x0006;
        };
        int damaged = -1;
        for (int i = 0; i < records.size(); ++i) {
            if (!isCell(records[i].type))
                continue;
            const int row = quint8(b[records[i].at + 4]) + 256 * quint8(b[records[i].at + 5]) + 1;
            if (which == QLatin1String("last") || (row == which.toInt() && damaged < 0
                                                   && (records[i].type == 0x0203 || records[i].type == 0x027E
                                                       || records[i].type == 0x00BD)))
                damaged = i;
        }
        QVERIFY(damaged > 0);
        put16(b, records[damaged].at, 0x0000);
        const QString path = m_box->writeFile(QStringLiteral("made/unreadable.xls"), b);
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        const QString result = run.importFile(bbid, path);
        QVERIFY2(result.startsWith(QStringLiteral("格式错误：文件 ") + QDir::toNativeSeparators(path)), qPrintable(result));
        QVERIFY2(result.contains(QStringLiteral("文件已损坏：")) && result.contains(mentions), qPrintable(result));
        QCOMPARE(rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by BBID, XH")), before);
    }

    // Every record of the statement's sheet in turn made to swallow the one
    // after it (the damage the .xls library does not see), and every tenth
    // made one byte longer (which throws the walk out of step): each copy is
    // refused with a message in words, or, where the record held nothing the
    // import reads, stored with every figure of the original.
    void recordLengthsNeverLoseFigures()
    {
        StatementImport first(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(first.importFile(101, fixture(QStringLiteral("cwbb101.xls"))), QStringLiteral("0"));
        const QString figures = QStringLiteral("select XH, V1, V2, V3, V4, V5, V6, V7, V8 from ZOVO_2008NSSBBMX order by XH");
        const QStringList original = rows(figures);
        QCOMPARE(original.size(), 37);
        const QByteArray book = fixtureBytes(QStringLiteral("cwbb101.xls"));
        const QList<Record> records = sheetRecords(book);
        QVERIFY(records.size() > 200);
        static const QRegularExpression bareCode(QStringLiteral("[（(]-?\\d+[)）]"));
        int refused = 0;
        for (int i = 0; i + 1 < records.size(); ++i) {
            for (int longer : {0, 1}) {
                if (longer && i % 10 != 0)
                    continue;
                QByteArray b = book;
                if (longer)
                    put16(b, records[i].at + 2, quint16(records[i].length + 1));
                else
                    b = swallowNext(book, records, i);
                const QString path = m_box->writeFile(QStringLiteral("made/length.xls"), b);
                StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
                const QString result = run.importFile(101, path);
                const QString what = QStringLiteral("record %1 (type %2, %3): %4")
                                         .arg(i).arg(records[i].type, 4, 16, QLatin1Char('0'))
                                         .arg(longer ? QStringLiteral("one byte longer") : QStringLiteral("swallowing the next"), result);
                if (result == QLatin1String("0")) {
                    QVERIFY2(rows(figures) == original, qPrintable(what));
                    continue;
                }
                ++refused;
                QVERIFY2(result.startsWith(QStringLiteral("格式错误：文件 ")) || result.startsWith(QStringLiteral("报表101明细导入失败：")),
                         qPrintable(what));
                QVERIFY2(!bareCode.match(result).hasMatch(), qPrintable(what));
                // Each record named once, in plain words ("…处的记录长度不对").
                QVERIFY2(!result.contains(QStringLiteral("记录记录")), qPrintable(what));
                QVERIFY2(rows(figures) == original, qPrintable(what));
            }
        }
        QVERIFY(refused > 0);
    }
    void damagedWorkbooks()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(QString, mentions);
        QFETCH(QString, closing3);
        StatementImport first(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(first.importFile(101, fixture(QStringLiteral("cwbb101.xls"))), QStringLiteral("0"));
        const QStringList before = rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by XH"));
        const QString path = m_box->writeFile(QStringLiteral("made/damaged.xls"), content);
#ifdef Q_OS_UNIX
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long peakBefore = usage.ru_maxrss;
        rusage readers{};
        getrusage(RUSAGE_CHILDREN, &readers);
        const long readersBefore = readers.ru_maxrss;
#endif

        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        const QString result = run.importFile(101, path);

#ifdef Q_OS_UNIX
        // The import's own process never lays out a sheet: its peak grows by
        // less than 64 MB whatever size the file claims (a grid of 65536 x 256
        // cells of text is several hundred MB). Nor does the reader: where
        // this file's reader took more than any reader before it (the system
        // keeps only the largest), it took no more than a statement's few
        // tens of MB. (A sanitizer's reader is held by its own limits.)
        getrusage(RUSAGE_SELF, &usage);
        QVERIFY2(usage.ru_maxrss - peakBefore < 64 * 1024, qPrintable(QString::number(usage.ru_maxrss - peakBefore)));
#if !defined(__SANITIZE_ADDRESS__)
        getrusage(RUSAGE_CHILDREN, &readers);
        QVERIFY2(readers.ru_maxrss == readersBefore || readers.ru_maxrss < 96 * 1024,
                 qPrintable(QStringLiteral("%1 KB").arg(readers.ru_maxrss)));
#else
        Q_UNUSED(readersBefore);
#endif
#endif
        if (message == QLatin1String("0")) {
            QCOMPARE(result, QStringLiteral("0"));
            QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_2008NSSBBMX")).toInt(), before.size());
            // Line 1's opening amount as the file has it: 1 * 100 + 0.25.
            QCOMPARE(line(101, QStringLiteral("V3"), QStringLiteral("V2 = '1'")), QStringLiteral("100.25"));
            QCOMPARE(line(101, QStringLiteral("V4"), QStringLiteral("V2 = '3'")), closing3);
        } else {
            QVERIFY2(result.startsWith(message), qPrintable(result));
            QVERIFY2(result.contains(mentions), qPrintable(result));
            QCOMPARE(rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by XH")), before);
        }
    }

    // The reader program itself fails: it crashes, hangs, answers garbage or
    // without end, or is missing. The import says the file cannot be read,
    // names it, and stores nothing; the desk program goes on.
    void readerFailures_data()
    {
        QTest::addColumn<QByteArray>("script");   // the reader's stand-in; empty: no reader at all
        QTest::addColumn<QString>("mentions");
        QTest::newRow("crash") << QByteArray("kill -SEGV $$\n") << "异常中止";
        QTest::newRow("hang") << QByteArray("exec sleep 30\n") << "秒仍未完成";
        QTest::newRow("endless answer") << QByteArray("exec yes XLSR1\n") << "读取结果超过1MB";
        QTest::newRow("a number that is none")
            << QByteArray("printf 'XLSR1\\nROWS 42\\n9 4 N 3\\nabcEND\\n'\n") << "结果无法识别";
        QTest::newRow("a cell not asked for")
            << QByteArray("printf 'XLSR1\\nROWS 42\\n9 99 T 1\\nxEND\\n'\n") << "结果无法识别";
        QTest::newRow("a length beyond the answer")
            << QByteArray("printf 'XLSR1\\nROWS 42\\n9 4 T 99999\\nxEND\\n'\n") << "结果无法识别";
        QTest::newRow("no end") << QByteArray("printf 'XLSR1\\nROWS 42\\n'\n") << "结果无法识别";
        QTest::newRow("whole answer, failed exit") << QByteArray("printf 'XLSR1\\nROWS 42\\nEND\\n'; exit 1\n")
                                                   << "结果无法识别";
        QTest::newRow("missing") << QByteArray() << "缺少读取Excel文件的程序";
    }
    void readerFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, mentions);
#ifndef Q_OS_UNIX
        QSKIP("the reader's stand-ins are shell scripts");
#endif
        StatementImport first(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(first.importFile(101, fixture(QStringLiteral("cwbb101.xls"))), QStringLiteral("0"));
        const QStringList before = rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by XH"));

        const QString reader = xlsReaderProgram();
        const QString real = QFileInfo(reader).symLinkTarget();
        QVERIFY2(!real.isEmpty(), "the sandbox links the built reader");
        QVERIFY(QFile::remove(reader));
        const XlsReadLimits limits = xlsReadLimits();
        struct Restore {
            QString reader, real;
            XlsReadLimits limits;
            ~Restore()
            {
                QFile::remove(reader);
                QFile::link(real, reader);
                setXlsReadLimits(limits);
            }
        } restore{reader, real, limits};
        if (!script.isEmpty()) {
            QFile f(reader);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n" + script);
            f.close();
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        setXlsReadLimits({1500, 1024 * 1024});

        QElapsedTimer clock;
        clock.start();
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        const QString path = fixture(QStringLiteral("cwbb101.xls"));
        const QString result = run.importFile(101, path);
        QVERIFY2(result.startsWith(QStringLiteral("格式错误：文件 ") + QDir::toNativeSeparators(path)), qPrintable(result));
        QVERIFY2(result.contains(mentions), qPrintable(result));
        QVERIFY2(clock.elapsed() < 10000, "the reader is stopped at its time limit");
        QCOMPARE(rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by XH")), before);
    }

    // Mutated copies of the fixture workbooks (byte flips, cuts, patched
    // lengths and positions, the same every run): each import ends with the
    // grid stored or a message, never a crash, and a refused file leaves the
    // stored statement as it was. Where the reader is built with the
    // sanitizers, no fault of our own code may show in it.
    void mutatedWorkbooks()
    {
        const QString logs = m_box->root() + QStringLiteral("/sanitizer");
        QDir().mkpath(logs);
        const QByteArray asanBefore = qgetenv("ASAN_OPTIONS");
        const QByteArray ubsanBefore = qgetenv("UBSAN_OPTIONS");
        const QByteArray prefix = QFile::encodeName(logs);
        qputenv("ASAN_OPTIONS", asanBefore + (asanBefore.isEmpty() ? "" : ":") + "log_path=" + prefix + "/asan");
        qputenv("UBSAN_OPTIONS", ubsanBefore + (ubsanBefore.isEmpty() ? "" : ":") + "print_stacktrace=1:halt_on_error=1:log_path="
                                     + prefix + "/ubsan");
        struct Env {
            QByteArray asan, ubsan;
            ~Env()
            {
                qputenv("ASAN_OPTIONS", asan);
                qputenv("UBSAN_OPTIONS", ubsan);
            }
        } env{asanBefore, ubsanBefore};

        struct Source {
            int bbid;
            const char *file;
        };
        const QList<Source> sources{{101, "cwbb101.xls"}, {102, "cwbb102.xls"}, {103, "cwbb103.xls"},
                                    {101, "cwbb101_written.xls"}};
        // The figures each source file gives, by stored line and column.
        const QString figures = QStringLiteral("select XH, V3, V4, V7, V8 from ZOVO_2008NSSBBMX where BBID = ? order by XH");
        QHash<QString, QStringList> originals;
        for (const Source &src : sources) {
            StatementImport first(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
            QCOMPARE(first.importFile(src.bbid, fixture(QString::fromLatin1(src.file))), QStringLiteral("0"));
            originals.insert(QString::fromLatin1(src.file), rows(figures, {src.bbid}));
        }
        for (int bbid : {101, 102, 103}) {
            StatementImport first(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
            QCOMPARE(first.importFile(bbid, fixture(QStringLiteral("cwbb%1.xls").arg(bbid))), QStringLiteral("0"));
        }
        QStringList before = rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by BBID, XH"));
        static const QRegularExpression bareCode(QStringLiteral("[（(]-?\\d+[)）]"));
        QRandomGenerator random(20081231);
        int imported = 0, refused = 0;
        const int copies = 200;
        for (int n = 0; n < copies; ++n) {
            const Source &src = sources.at(n % sources.size());
            QByteArray b = fixtureBytes(QString::fromLatin1(src.file));
            QVERIFY(b.size() > 1024);
            QString how;
            switch (random.bounded(5)) {
            case 0: {   // a few bytes flipped anywhere
                const int flips = 1 + random.bounded(8);
                for (int i = 0; i < flips; ++i)
                    b[random.bounded(b.size())] = char(random.bounded(256));
                how = QStringLiteral("flips");
                break;
            }
            case 1:   // cut short
                b.truncate(random.bounded(b.size()));
                how = QStringLiteral("cut");
                break;
            case 2: {   // a record's length in the workbook stream (the records run from 512 on)
                QList<qsizetype> lengths;
                for (qsizetype at = 512; at + 4 <= b.size() && lengths.size() < 400;) {
                    lengths << at + 2;
                    at += 4 + quint8(b[at + 2]) + 256 * quint8(b[at + 3]);
                }
                static const quint16 values[] = {0, 1, 2, 3, 7, 15, 19, 0x7FFF, 0xFFFF};
                put16(b, lengths.at(random.bounded(lengths.size())),
                      random.bounded(2) ? values[random.bounded(9)] : quint16(random.bounded(0x10000)));
                how = QStringLiteral("record length");
                break;
            }
            case 3: {   // a field of the compound file's header or directory
                static const int header[] = {0x1E, 0x20, 0x2C, 0x30, 0x38, 0x3C, 0x40, 0x44, 0x48, 0x4C};
                static const quint32 values[] = {0, 1, 0x7F, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
                const qsizetype dir = b.indexOf(QByteArray("R\0o\0o\0t\0", 8));
                qsizetype at = header[random.bounded(10)];
                if (dir > 0 && random.bounded(2))
                    at = dir + 128 * random.bounded(4) + (random.bounded(2) ? 0x74 : 0x78);
                put32(b, at, values[random.bounded(8)]);
                how = QStringLiteral("header field");
                break;
            }
            default: {   // a cell's row and column, as a record of the sheet states them
                const qsizetype at = 512 + random.bounded(b.size() - 516);
                put16(b, at, quint16(random.bounded(0x10000)));
                put16(b, at + 2, quint16(random.bounded(0x10000)));
                how = QStringLiteral("position");
                break;
            }
            }
            const QString path = m_box->writeFile(QStringLiteral("made/mutated.xls"), b);
            StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
            const QString result = run.importFile(src.bbid, path);
            const QString what = QStringLiteral("copy %1 of %2 (%3): %4").arg(n).arg(src.file, how, result);
            if (result == QLatin1String("0")) {
                ++imported;
                // A damaged copy may change a figure nothing can check, but no
                // figure of the original comes back missing.
                const QStringList now = rows(figures, {src.bbid});
                const QStringList was = originals.value(QString::fromLatin1(src.file));
                QVERIFY2(now.size() == was.size(), qPrintable(what));
                for (int l = 0; l < was.size(); ++l) {
                    const QStringList a = was[l].split(QLatin1Char('|')), z = now[l].split(QLatin1Char('|'));
                    for (int c = 1; c < a.size(); ++c)
                        QVERIFY2(!(a[c].toDouble() != 0 && z.value(c).toDouble() == 0), qPrintable(what));
                }
                before = rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by BBID, XH"));
                continue;
            }
            ++refused;
            QVERIFY2(!bareCode.match(result).hasMatch(), qPrintable(what));
            QVERIFY2(!result.contains(QStringLiteral("记录记录")), qPrintable(what));
            const QString id = QString::number(src.bbid);
            QVERIFY2(result.startsWith(QStringLiteral("格式错误：文件 ") + QDir::toNativeSeparators(path))
                         || result.startsWith(QStringLiteral("报表") + id + QStringLiteral("明细导入失败：")),
                     qPrintable(what));
            QVERIFY2(rows(QStringLiteral("select * from ZOVO_2008NSSBBMX order by BBID, XH")) == before,
                     qPrintable(what));
        }
        // Both outcomes occur: the copies are neither all harmless nor all fatal.
        QVERIFY(imported > 0);
        QVERIFY(refused > 0);
        int libraryFaults = 0;
        const QStringList ours = ourSanitizerReports(logs, &libraryFaults);
        if (libraryFaults)
            qInfo("the .xls library faulted on %d copies; the reader's process contained them", libraryFaults);
        QVERIFY2(ours.isEmpty(), qPrintable(ours.join(QStringLiteral("\n----\n"))));
    }

    // A format whose body starts a row late leaves out only the file's first
    // row, a heading: each line is still stored on its own line, by its 行次.
    // One a row later still leaves out line 1, which is named.
    void movedFormat()
    {
        exec(QStringLiteral("update Zovo_dm_cwbbgs set yhValue = yhValue + 1 where bbid = 103 and Dyxm = 'BODY_KSHC'"));
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        const QString result = run.importFile(103, fixture(QStringLiteral("cwbb103.xls")));
        exec(QStringLiteral("update Zovo_dm_cwbbgs set yhValue = yhValue + 1 where bbid = 103 and Dyxm = 'BODY_KSHC'"));
        const QString later = run.importFile(103, fixture(QStringLiteral("cwbb103.xls")));
        exec(QStringLiteral("update Zovo_dm_cwbbgs set yhValue = mrValue where bbid = 103"));
        QCOMPARE(result, QStringLiteral("0"));
        QCOMPARE(line(103, QStringLiteral("V1"), QStringLiteral("XH = 9")), QStringLiteral("一、经营活动产生的现金流量："));
        QCOMPARE(line(103, QStringLiteral("V1"), QStringLiteral("XH = 10")), QStringLiteral("销售商品、提供劳务收到的现金"));
        QCOMPARE(line(103, QStringLiteral("V3"), QStringLiteral("XH = 10")), QStringLiteral("100.25"));
        QVERIFY2(later.startsWith(QStringLiteral("报表103明细导入失败：文件第8行至第")), qPrintable(later));
        QVERIFY2(later.contains(QStringLiteral("没有行次1“销售商品、提供劳务收到的现金”的行")), qPrintable(later));
        QCOMPARE(line(103, QStringLiteral("V3"), QStringLiteral("XH = 10")), QStringLiteral("100.25"));
    }

    // Files whose lines do not stand where the format expects them: each line
    // is found by its 行次 (or, without one, by its name) and stored on the
    // statement's own line. The figures add up, so nothing is named.
    // 利润表 lines: 1 主营业务收入 1000, 4 成本 600, 5 税金 50, 10 主营业务利润
    // 350, 11 其他业务利润 20, 14 营业费用 30, 15 管理费用 100, 16 财务费用
    // 10.50, 18 营业利润 350 + 20 - 30 - 100 - 10.50 = 229.50, 19 投资收益 0,
    // 22 补贴收入 0, 23 营业外收入 5, 25 营业外支出 4.50, 27 利润总额 229.50
    // + 0 + 0 + 5 - 4.50 = 230, 28 所得税 60, 30 净利润 230 - 60 = 170.
    void linesFoundByTheirNumbers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("one heading row more than the format") << "cwbb102_heading.xls";
        QTest::newRow("no 行次, lines by name") << "cwbb102_nonumbers.xls";
        // Real files go on under the statement; nothing there is taken or refused:
        // a 补充资料 block, figures without 行次 (债务重组损失 12.50, 其他 3.20).
        QTest::newRow("补充资料 under the statement") << "cwbb102_supplement.xls";
        // A 利润分配表 numbered 1, 2, 4, ... again (净利润 170.00 under 行次 1,
        // 其他转入 under 行次 4), the statement a heading row lower.
        QTest::newRow("利润分配表 under the statement") << "cwbb102_appropriation.xls";
    }
    void linesFoundByTheirNumbers()
    {
        QFETCH(QString, file);
        StatementImport run(*core::DMSds->Conn, 2008, 1, 1, ImportVariant::Dialog);
        QCOMPARE(run.importFile(102, fixture(file)), QStringLiteral("0"));
        QCOMPARE(run.lastDisagreements(), QStringList());
        // The statement's lines in order from XH 7, each with its 行次 and both figures.
        const QList<QPair<int, double>> expected{{1, 1000}, {4, 600},  {5, 50}, {10, 350},   {11, 20},  {14, 30},
                                                 {15, 100}, {16, 10.5}, {18, 229.5}, {19, 0}, {22, 0}, {23, 5},
                                                 {25, 4.5}, {27, 230}, {28, 60}, {30, 170}};
        QStringList want;
        for (int i = 0; i < expected.size(); ++i)
            want << QStringLiteral("%1|%2|%3|%3").arg(7 + i).arg(expected[i].first).arg(expected[i].second);
        QCOMPARE(rows(QStringLiteral("select XH, V2, V3, V4 from ZOVO_2008NSSBBMX where BBID = 102 order by XH")), want);
        QCOMPARE(line(102, QStringLiteral("V1"), QStringLiteral("XH = 7")), QStringLiteral("一、主营业务收入"));
    }
};

QTEST_MAIN(TestStatementImport)
#include "tst_statementimport.moc"
