// The related-party report as a taxML file: the envelope and the frame, each
// table's elements with their value rules, the flags of the affix, the file
// name and run log, and the failures that leave no file behind.

#include "dmsds.h"
#include "relatedxml.h"
#include "sharedglobals.h"
#include "taxml.h"
#include "testkit.h"
#include "xmllines.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>

using efiling::RelatedPartyXml;

using efilingtest::flatten;

namespace {

// Runs one statement with bound parameters on the year database that init opens through the
// sandbox, so it is only usable between init and cleanup; the callers here ignore the returned
// query.
QSqlQuery exec(const QString &sql, const QVariantList &params = {})
{
    return core::DMSds->Conn->exec(sql, params);
}

// Stores one header row of `table` for taxpayer 1, year 2008 and sbbh 1, with one extra vN column
// per map entry; QMap walks its keys in ascending order, so columns and parameters stay paired,
// e.g. {{20, "A"}} gives the columns nsrid,ssnd,bbid,sbbh,v20 and five parameters. An empty map
// stores a header with only the four fixed columns.
void header(int table, const QMap<int, QString> &values)
{
    QStringList cols{QStringLiteral("nsrid"), QStringLiteral("ssnd"), QStringLiteral("bbid"), QStringLiteral("sbbh")};
    QVariantList params{1, 2008, table, 1};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << QStringLiteral("v%1").arg(it.key());
        params << it.value();
    }
    // The placeholder list is built from cols.size(), so there is one "?" for each column name and
    // parameter.
    exec(QStringLiteral("insert into Zovo_2008glywbb (%1) values (%2)")
             .arg(cols.join(QLatin1Char(',')), QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))),
         params);
}

// A line: its xh, group (v30) and values; `key` the enterprise of table 609.
void line(int table, int xh, const QString &group, const QMap<int, QString> &values, const QString &key = QString())
{
    // xh, v30 and v29 are always written; the caller's vN columns follow in key order.
    QStringList cols{QStringLiteral("nsrid"), QStringLiteral("ssnd"), QStringLiteral("bbid"), QStringLiteral("sbbh"),
                     QStringLiteral("xh"), QStringLiteral("v30"), QStringLiteral("v29")};
    // A null key binds a null QVariant, so v29 stays NULL for tables other than 609 instead of
    // holding an empty string.
    QVariantList params{1, 2008, table, 1, xh, group, key.isNull() ? QVariant() : QVariant(key)};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << QStringLiteral("v%1").arg(it.key());
        params << it.value();
    }
    exec(QStringLiteral("insert into Zovo_2008glywbbmx (%1) values (%2)")
             .arg(cols.join(QLatin1Char(',')), QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))),
         params);
}

// The cover of table 601: v1 taxpayer number, v2 name, v3 year, v4/v5 period start and end, v6
// fill date, plus one line whose v1 is the legal representative. The default name holds "&" so the
// frame test can see it escaped, and the period and number feed the file name checked there.
void cover(const QString &name = QStringLiteral("北京甲&乙有限公司"), const QString &start = QStringLiteral("20080101"),
           const QString &end = QStringLiteral("20081231"))
{
    header(601, {{1, QStringLiteral("110105000000001")}, {2, name}, {3, QStringLiteral("2008")}, {4, start}, {5, end},
                 {6, QStringLiteral("2009-03-01")}});
    line(601, 1, QStringLiteral("0"), {{1, QStringLiteral("张三")}});
}


// Keeps the flattened entries that start with `prefix` and strips the prefix, keeping order and
// duplicates, so tests can compare whole sequences or count repeats.
QStringList under(const QStringList &all, const QString &prefix)
{
    QStringList out;
    for (const QString &e : all)
        if (e.startsWith(prefix))
            out << e.mid(prefix.size());
    return out;
}

// Path prefix of every table element under the report body in the flattened form.
const QString kBody = QStringLiteral("taxML/sbbQysds2008NdGlywwlbgb/body/");

} // namespace

// Each test gets a fresh sandbox and year database from init; `log` collects the run log the
// exporter writes.
class TestRelatedXml : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;
    // Output folder of the export; the full-disk test points it at another disk.
    QString folder;
    // Shared across tests, hence cleared in init.
    QStringList log;

    // Runs the export; the file's bytes (empty when none was written).
    QByteArray run(QString *result = nullptr)
    {
        // Exports for taxpayer 1 and year 2008 into `folder`, then reads the first file the folder
        // lists by name; the tests only call this while the folder holds at most the export's own
        // file.
        RelatedPartyXml xml(1, 2008, log);
        const QString r = xml.GenGlywxml(folder);
        if (result)
            *result = r;
        // QDir::Files without QDir::Hidden skips hidden files, so only visible output counts as "a
        // file was written".
        const QStringList files = QDir(folder).entryList(QDir::Files);
        if (files.isEmpty())
            return {};
        QFile f(QDir(folder).filePath(files.first()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    // A new sandbox per test with the 2008 year database opened first, because the helpers'
    // inserts and the exporter both use that connection.
    void init()
    {
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        folder = sb->root() + QStringLiteral("/out");
        QDir().mkpath(folder);
        log.clear();
    }
    // Fails the test if an expected message box was not shown, then shuts the data module down
    // before the sandbox holding its database is destroyed.
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        core::shutdownDataModule();
        sb.reset();
    }

    // On a full disk the export says so, naming the file, reports no success
    // and leaves the earlier file whole.
    void aFullDiskKeepsTheEarlierFile()
    {
        // Without a small disk the test hands over to runOnSmallDisk and returns, so the checks
        // below only run where a small disk exists.
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty())
            return testkit::runOnSmallDisk();
        cover();
        // From here on both exports write onto the small disk.
        folder = disk;
        sb->boxes.expect(QStringLiteral("生成成功！"));
        const QByteArray earlier = run();
        QVERIFY(!earlier.isEmpty());
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = QDir(folder).filePath(files.first());

        // With the disk filled, the second export must report the full disk with the file's native
        // path.
        QVERIFY(testkit::fillDisk(disk));
        sb->boxes.expect(QStringLiteral("磁盘空间不足，文件 ") + QDir::toNativeSeparators(file));
        RelatedPartyXml xml(1, 2008, log);
        // Any result other than "0" counts as failure.
        QVERIFY(xml.GenGlywxml(folder) != QLatin1String("0"));
        TESTKIT_VERIFY_BOXES(*sb);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
        // Listing hidden files too shows that the failed export left nothing behind beyond the
        // earlier file and the filler.
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QStringList expected{files.first(), QStringLiteral("filler")};
        expected.sort();
        QCOMPARE(left, expected);
    }

    // A registered name with a character GBK holds and GB2312 does not (堃):
    // the file says it is GBK, so a parser that follows the declaration
    // reads the name back.
    void aNameOutsideGb2312ReadsBack()
    {
        // 堃 is in GBK but not in GB2312, so reading it back depends on the declared encoding.
        cover(QStringLiteral("王堃贸易有限公司"));
        sb->boxes.expect(QStringLiteral("生成成功！"));
        const QByteArray bytes = run();
        // QXmlStreamReader decodes by the XML declaration; the name.isEmpty() guard keeps the
        // first nsrmc, the head's, since the cover section repeats it.
        QXmlStreamReader reader(bytes);
        QString name;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("nsrmc") && name.isEmpty())
                name = reader.readElementText();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(name, QStringLiteral("王堃贸易有限公司"));
    }

    // The frame: one start tag with the document's attributes, the head and
    // cover from table 601, the affix after the document element; GBK with
    // CR LF; markup in a name escaped.
    void frameAndEnvelope()
    {
        cover();
        sb->boxes.expect(QStringLiteral("生成成功！"));
        const QByteArray bytes = run();
        // The raw text is decoded as GBK to check the declaration, the CR LF after it and the root
        // attributes byte for byte.
        const QString text = QStringDecoder("GBK").decode(bytes);
        QVERIFY(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<taxML xmlns=\"http://www.chinatax.gov.cn/dataspec/\" "
                                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" cnName=\"企业年度关联业务往来报告表\" "
                                               "name=\"slSbbtjQysds2008NdGlywwlbgbRequest\" version=\"SW5001-2007\" "
                                               "xsi:type=\"slSbbtjQysds2008NdGlywwlbgbRequest\">")));
        // Exactly one root start tag is written.
        QCOMPARE(text.count(QStringLiteral("<taxML")), 1);
        // In the raw text "&" is escaped; the flattened form below holds the unescaped value.
        QVERIFY(text.contains(QStringLiteral("北京甲&amp;乙有限公司")));
        const QStringList all = flatten(bytes);
        const QString head = QStringLiteral("taxML/sbbQysds2008NdGlywwlbgb/head/publicHead/");
        QVERIFY(all.contains(head + QStringLiteral("nsrmc=北京甲&乙有限公司")));
        QVERIFY(all.contains(head + QStringLiteral("sssq/rqQ=20080101")));
        QVERIFY(all.contains(head + QStringLiteral("tbrq=2009-03-01")));
        // The private head always has twelve entries.
        QCOMPARE(under(all, QStringLiteral("taxML/sbbQysds2008NdGlywwlbgb/head/privateHead/")).size(), 12);
        // The cover elements come in this order; lxdh and the tax-office fields have no stored
        // value and are filed empty.
        QCOMPARE(under(all, kBody + QStringLiteral("fm/")),
                 (QStringList{QStringLiteral("ssnd=2008"), QStringLiteral("nsrmc=北京甲&乙有限公司"),
                              QStringLiteral("nsrsbh=110105000000001"), QStringLiteral("fddbr=张三"), QStringLiteral("lxdh="),
                              QStringLiteral("sbrq=2009-03-01"), QStringLiteral("zgswjgMc="), QStringLiteral("zgswjgDm="),
                              QStringLiteral("slswryDm="), QStringLiteral("swlxdh="), QStringLiteral("slrq=")}));
        // The affix follows the document element; with no table 609 stored, czdwtz is N (the
        // invested-enterprise test sees Y).
        QCOMPARE(under(all, QStringLiteral("taxML/tjfsxx/")),
                 (QStringList{QStringLiteral("sbbHeadAffix/sbfsDm=34"), QStringLiteral("sbbHeadAffix/zsxmDm=04"),
                              QStringLiteral("sbbHeadAffix/pzzlDm=307"), QStringLiteral("sbbHeadAffix/lsbBz=Y"),
                              QStringLiteral("sbbHeadAffix/sbrq=2009-03-01"), QStringLiteral("sbbHeadAffix="),
                              QStringLiteral("czglgx=N"), QStringLiteral("czdwtz=N"), QStringLiteral("czdwzfkx=N"),
                              QStringLiteral("ndsbpzxh="), QStringLiteral("ndsbpzzl=303")}));
        // The name is built from the cover's v4, v5 and v1, as the fileName test shows with parts
        // left empty.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/taxML_QysdsGlqyNd_20080101_20081231_110105000000001_v10.xml")));
    }

    // Tables 601 and 609 only: the flags, the run log, two enterprises each
    // with only its own lines, the statement items by their codes.
    void investedEnterprises()
    {
        // Two enterprise headers keyed by v20 "A" and "B"; each line's v29 ties it to its
        // enterprise, and the checks below require each name once.
        cover();
        header(609, {{20, QStringLiteral("A")}});
        header(609, {{20, QStringLiteral("B")}});
        line(609, 1, QStringLiteral("1"), {{1, QStringLiteral("甲公司")}, {6, QStringLiteral("2001-02-03")},
                                           {8, QStringLiteral("USD 美元")}, {11, QStringLiteral("2008")}, {12, QStringLiteral("2008")}},
             QStringLiteral("A"));
        // A share line whose amount is "0": the checks expect no zgfl=0, so this line files no
        // share amount.
        line(609, 2, QStringLiteral("2"), {{1, QStringLiteral("0")}}, QStringLiteral("A"));
        // Share types are stored as chosen from their list: code, blank, name.
        line(609, 3, QStringLiteral("2"), {{1, QStringLiteral("1000")}, {4, QStringLiteral("01 普通股")}}, QStringLiteral("A"));
        // Group 7 lines carry statement items; v3 "50" is filed once as mlr, and the balance sheet
        // files only zzc=0.
        line(609, 4, QStringLiteral("7"), {{9, QStringLiteral("3")}, {3, QStringLiteral("50")}}, QStringLiteral("A"));
        line(609, 5, QStringLiteral("7"), {{8, QStringLiteral("12")}}, QStringLiteral("A"));
        line(609, 6, QStringLiteral("1"), {{1, QStringLiteral("乙公司")}, {8, QStringLiteral("EUR 欧元")}}, QStringLiteral("B"));
        sb->boxes.expect(QStringLiteral("生成成功！"));
        const QStringList all = flatten(run());
        // Tables 602 to 610 are logged as 1 to 9; every table but 8 (609) has no data, and the
        // cover 601 is never logged.
        QCOMPARE(log, (QStringList{QStringLiteral("表1无数据！"), QStringLiteral("表2无数据！"), QStringLiteral("表3无数据！"),
                                   QStringLiteral("表4无数据！"), QStringLiteral("表5无数据！"), QStringLiteral("表6无数据！"),
                                   QStringLiteral("表7无数据！"), QStringLiteral("表9无数据！")}));
        QVERIFY(all.contains(QStringLiteral("taxML/tjfsxx/czglgx=N")));
        QVERIFY(all.contains(QStringLiteral("taxML/tjfsxx/czdwtz=Y")));
        QVERIFY(all.contains(QStringLiteral("taxML/tjfsxx/czdwzfkx=N")));
        const QStringList fb8 = under(all, kBody + QStringLiteral("fb8/"));
        QCOMPARE(fb8.count(QStringLiteral("btzWgqyxx/qymc=甲公司")), 1);
        QCOMPARE(fb8.count(QStringLiteral("btzWgqyxx/qymc=乙公司")), 1);
        // The stored date 2001-02-03 is filed without its dashes.
        QVERIFY(fb8.contains(QStringLiteral("btzWgqyxx/clsj=20010203")));
        QVERIFY(fb8.contains(QStringLiteral("btzWgqyxx/jzbwhbDm=USD")));
        // With both year cells "2008", the tax year is filed as 20080101 to 20081231.
        QVERIFY(fb8.contains(QStringLiteral("btzWgqyxx/nsndqz/rqQ=20080101")));
        QVERIFY(fb8.contains(QStringLiteral("btzWgqyxx/nsndqz/rqZ=20081231")));
        QCOMPARE(fb8.count(QStringLiteral("btzWgqyxx/qygfxx/zgfl=1000")), 1);
        QCOMPARE(fb8.count(QStringLiteral("btzWgqyxx/qygfxx/zgfl=0")), 0);
        QVERIFY(fb8.contains(QStringLiteral("btzWgqyxx/qygfxx/cyBtzwgqyGfzl=01")));
        QCOMPARE(fb8.count(QStringLiteral("btzqyNdsyb/mlr=50")), 1);
        QCOMPARE(fb8.count(QStringLiteral("btzqyNdzcfzb/zzc=0")), 1);
        QCOMPARE(fb8.filter(QStringLiteral("btzqyNdzcfzb/")).size(), 1);
        QCOMPARE(fb8.count(QStringLiteral("cbtzqyFdgxqk/bl=0")), 2);
        // Only 601 and 609 are stored, so no body section other than fb8 (and the cover) appears.
        QCOMPARE(under(all, kBody).filter(QRegularExpression(QStringLiteral("^fb[0-79]"))), QStringList());
    }

    // The value rules of tables 602 to 608 and 610.
    void tableElements()
    {
        cover();
        // Relation names (v6) and codes (v7) are "|" separated and paired by position: 01 with A,
        // 02 with B; the second line, without types, files one empty code and name pair.
        header(602, {});
        line(602, 1, QStringLiteral("0"), {{1, QStringLiteral("丙公司")}, {3, QStringLiteral("156 中国")},
                                           {6, QStringLiteral("A|B")}, {7, QStringLiteral("01|02")}});
        line(602, 2, QStringLiteral("0"), {{1, QStringLiteral("丁公司")}, {3, QStringLiteral("840 美国")}});
        // The summary is filed as the tables it sums stand: its stored
        // amounts (100 and 900 here) are brought up to date first: line 13
        // takes the purchases of table 604 (10), line 17 the intangible
        // assets taken in of table 606's total line 28 (11), and the total
        // line 24 their sum, 10 + 11 = 21.
        header(603, {{9, QStringLiteral("0")}, {11, QStringLiteral("1")}, {13, QStringLiteral("1")}});
        line(603, 13, QStringLiteral("0"), {{2, QStringLiteral("100")}});
        line(603, 24, QStringLiteral("0"), {{2, QStringLiteral("900")}});
        header(604, {});
        line(604, 1, QStringLiteral("0"), {{1, QStringLiteral("10")}});
        header(606, {});
        line(606, 18, QStringLiteral("0"), {{3, QStringLiteral("5")}});
        line(606, 19, QStringLiteral("0"), {{2, QStringLiteral("其他项目")}, {3, QStringLiteral("6")}});
        line(606, 28, QStringLiteral("0"), {{3, QStringLiteral("11")}});
        header(608, {});
        // A code cell holds "code name"; the date 2008-01-15 is filed as 20080115.
        line(608, 1, QStringLiteral("1"), {{2, QStringLiteral("戊银行")}, {3, QStringLiteral("344 中国香港")},
                                           {4, QStringLiteral("HKD 港币")}, {8, QStringLiteral("2008-01-15")}});
        header(610, {});
        line(610, 10, QStringLiteral("1"), {{3, QStringLiteral("7")}, {6, QStringLiteral("是")}});
        line(610, 40, QStringLiteral("1"), {{3, QStringLiteral("8")}});
        sb->boxes.expect(QStringLiteral("生成成功！"));
        const QStringList all = flatten(run());
        const QStringList fb1 = under(all, kBody + QStringLiteral("fb1/fb1Mxxx/"));
        QCOMPARE(fb1.filter(QStringLiteral("glgxlx/")),
                 (QStringList{QStringLiteral("glgxlx/glgxlxDm=01"), QStringLiteral("glgxlx/glgxlxMc=A"),
                              QStringLiteral("glgxlx/glgxlxDm=02"), QStringLiteral("glgxlx/glgxlxMc=B"),
                              QStringLiteral("glgxlx/glgxlxDm="), QStringLiteral("glgxlx/glgxlxMc=")}));
        QVERIFY(fb1.contains(QStringLiteral("gjdqDm=156")));
        QVERIFY(fb1.contains(QStringLiteral("gjdqMc=中国")));
        const QStringList fb2 = under(all, kBody + QStringLiteral("fb2/"));
        QVERIFY(fb2.contains(QStringLiteral("szxx/bndSfzbtqzl=N")));
        QVERIFY(fb2.contains(QStringLiteral("szxx/bndMczbtqzl=Y")));
        QVERIFY(fb2.contains(QStringLiteral("szxx/bndSfqdcbftxy=Y")));
        QVERIFY(fb2.contains(QStringLiteral("clspgr/jyzje=10")));
        QVERIFY(fb2.contains(QStringLiteral("srwxzc/jyzje=11")));
        QVERIFY(fb2.contains(QStringLiteral("hj/jyzje=21")));
        // The summary's total files no gljybl element at all.
        QVERIFY(fb2.filter(QStringLiteral("hj/gljybl=")).isEmpty());
        const QStringList fb3 = under(all, kBody + QStringLiteral("fb3/"));
        QVERIFY(fb3.contains(QStringLiteral("zgx/clspgr/grze=10")));
        QVERIFY(fb3.contains(QStringLiteral("ckmyxssr/lljg/glje=")));
        QVERIFY(fb3.filter(QStringLiteral("jwxsdxjy")).isEmpty());
        QVERIFY(fb3.filter(QStringLiteral("jwcgdxjy")).isEmpty());
        const QStringList fb5 = under(all, kBody + QStringLiteral("fb5/"));
        QCOMPARE(fb5.first(), QStringLiteral("syq/qt/sr/jyzje=5"));
        QVERIFY(fb5.indexOf(QStringLiteral("syq/qzqtxm/xmmc=其他项目")) < fb5.indexOf(QStringLiteral("syq/qzqtxm/sr/jyzje=6")));
        QVERIFY(fb5.filter(QStringLiteral("syq/qt/xmmc")).isEmpty());
        QVERIFY(fb5.contains(QStringLiteral("zj/sr/jyzje=11")));
        QVERIFY(fb5.contains(QStringLiteral("suoyq=")));
        const QStringList fb7 = under(all, kBody + QStringLiteral("fb7/"));
        // tzbl is filed first and as 0 though nothing was stored for it.
        QCOMPARE(fb7.first(), QStringLiteral("tzbl=0"));
        QVERIFY(fb7.contains(QStringLiteral("jwglf/dqrz/rzqzsj/rqQ=20080115")));
        // Code and name of a code cell: the code up to the blank, the name of
        // that code in its list (the currency list names HKD 香港元).
        QVERIFY(fb7.contains(QStringLiteral("jwglf/dqrz/gjdqDm=344")));
        QVERIFY(fb7.contains(QStringLiteral("jwglf/dqrz/gjdqMc=中国香港")));
        QVERIFY(fb7.contains(QStringLiteral("jwglf/dqrz/bzDm=HKD")));
        QVERIFY(fb7.contains(QStringLiteral("jwglf/dqrz/bzMc=香港元")));
        const QStringList fb9 = under(all, kBody + QStringLiteral("fb9/"));
        QVERIFY(fb9.contains(QStringLiteral("gxhl/bndxjwZfkxje=7")));
        QVERIFY(fb9.contains(QStringLiteral("gxhl/sfxsssxdyh=Y")));
        QVERIFY(fb9.filter(QStringLiteral("=8")).isEmpty());
        QVERIFY(fb9.contains(QStringLiteral("qzQtxm=")));
        // 605 (table 4) has no rows, so it is logged as empty.
        QVERIFY(log.contains(QStringLiteral("表4无数据！")));
        // Exactly one log entry names bbid=606.
        QVERIFY(log.filter(QStringLiteral("bbid=606")).size() == 1);
    }

    // Failures: nothing stored, a table that cannot be written, a character
    // without a GBK form; the last two leave no file and claim no success.
    void failures_data()
    {
        // "nothing stored" shows its message yet returns "0"; the other two return "1".
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("result");
        QTest::newRow("nothing stored") << QStringLiteral("none") << QStringLiteral("无关联业务数据！") << QStringLiteral("0");
        // One relation name (A) against two codes (01|02) stops the export.
        QTest::newRow("relation names missing") << QStringLiteral("602") << QStringLiteral("关联关系类型名称少于代码")
                                                << QStringLiteral("1");
        QTest::newRow("a name outside GBK") << QStringLiteral("gbk") << QStringLiteral("不能用GBK编码，文件未生成！")
                                            << QStringLiteral("1");
    }
    void failures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, result);
        if (setup != QLatin1String("none"))
            cover();
        if (setup == QLatin1String("602")) {
            header(602, {});
            line(602, 1, QStringLiteral("0"), {{1, QStringLiteral("丙公司")}, {3, QStringLiteral("156 中国")}, {6, QStringLiteral("A")},
                                               {7, QStringLiteral("01|02")}});
        }
        if (setup == QLatin1String("gbk")) {
            header(602, {});
            line(602, 1, QStringLiteral("0"), {{1, QStringLiteral("丙公司\U0001F600")}, {3, QStringLiteral("156 中国")}});
        }
        sb->boxes.expect(message);
        QString r;
        // In every case no file is left in the folder.
        QVERIFY(run(&r).isEmpty());
        QCOMPARE(r, result);
        // No failure may also show the success message.
        QVERIFY(sb->boxes.texts().filter(QStringLiteral("生成成功")).isEmpty());
    }

    // The file name joins the cover's period and number; empty parts leave
    // the underscores side by side.
    void fileName()
    {
        // Empty start and end leave "___" between the prefix and the number.
        QCOMPARE(RelatedPartyXml::fileName(QString(), QString(), QStringLiteral("1101")),
                 QStringLiteral("taxML_QysdsGlqyNd___1101_v10.xml"));
    }
};

// Runs the tests of TestRelatedXml as the program's main.
QTEST_MAIN(TestRelatedXml)
#include "tst_relatedxml.moc"
