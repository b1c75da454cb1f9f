// Filing the stored return: the taxML file and the client's database with the
// hand-off, on the worked quarterly case.
#include "filingfixture.h"
#include "prepayfiling.h"
#include "prepayfixture.h"

#include "apppaths.h"
#include "handoff.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>

using namespace prepay;

namespace {

// Element path (a/b/c) -> text of the leaves of a taxML file.
QMap<QString, QString> leaves(const QString &text, QStringList *order = nullptr)
{
    // Maps each element's slash-joined path to its text. A parent element also gets an entry,
    // holding only the text after its last child (usually whitespace), because pending is cleared
    // at every start and end tag. A repeated path keeps the text of its last occurrence, since
    // QMap::insert replaces.
    QMap<QString, QString> out;
    QXmlStreamReader r(text);
    QStringList path;
    QString pending;
    // atEnd() also turns true when the reader stops on malformed XML, so a broken file yields a
    // partial map rather than an error.
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            path << r.name().toString();
            pending.clear();
            // Records every element in document order, parents included and duplicates kept, at
            // its start tag. The last entry is therefore the last element opened.
            if (order)
                *order << path.join(QLatin1Char('/'));
            break;
        case QXmlStreamReader::Characters:
            pending += r.text();
            break;
        case QXmlStreamReader::EndElement:
            // The key is taken before the element's own name is popped, so it includes that name.
            out.insert(path.join(QLatin1Char('/')), pending);
            pending.clear();
            path.removeLast();
            break;
        default:
            break;
        }
    }
    return out;
}

// Lets the filing code find an executable client. Creates <folder>/bin and writes a shell-script
// stub at filingdb::clientProgram(folder). It then records the folder in the global settings under
// filingdb::kClientKey / kWorkPathValue.
void installDummyClient(const QString &folder)
{
    QDir().mkpath(folder + QStringLiteral("/bin"));
    QFile f(filingdb::clientProgram(folder));
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n");
    f.close();
    // Read, write and execute for the owner only; without the execute bit the stub would not be
    // runnable.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings::SettingsStore::global().writeString(settings::Root::LocalMachine, filingdb::kClientKey,
                                                  filingdb::kWorkPathValue, folder);
}

// Reads one value the hand-off wrote under filingdb::kHandoffKey. The "<missing>" default lets a
// test tell an absent hand-off from an empty value.
QString handed(const QString &name)
{
    return settings::SettingsStore::global().readString(settings::Root::LocalMachine, filingdb::kHandoffKey, name,
                                                        QStringLiteral("<missing>"));
}

} // namespace

class TestPrepayFiling : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    // The quarterly case's second quarter, written to a folder. Checks the file name, the GBK
    // text, the header fields and the figures of both columns.
    void taxmlFile()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        // The fixed clock supplies 20100712, the date expected in tbrq, slrq and sbrq below.
        desk::FixedClock clock(QDateTime(QDate(2010, 7, 12), QTime(10, 0)));
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::quarterlyCase(conn);
        const QString folder = sb.root() + QStringLiteral("/out");
        QDir().mkpath(folder);
        // The name carries the quarter's first and last days, 20100401 and 20100630.
        const QString name = QStringLiteral("taxML_Qysds2008JdA_1_20100401_20100630_110108000000001_V10.xml");
        // Worded as the annual filing words it, naming the file written.
        sb.boxes.expect(QStringLiteral("软盘申报数据文件:") + QDir::toNativeSeparators(folder + QLatin1Char('/') + name)
                        + QStringLiteral("生成成功！"));
        // The success box must name the native path of the file just written.
        QVERIFY(SavetoXml(readReturn(conn, q2), folder));
        TESTKIT_VERIFY_BOXES(sb);
        // Exactly one file; no temporary or extra file is left in the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{name});
        QFile f(folder + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file declares GBK, so it is decoded with GBK before parsing; reading it as UTF-8
        // would garble the Chinese names.
        QStringDecoder gbk("GBK");
        const QString text = gbk(f.readAll());
        // Checks the exact bytes of the prologue: the declaration, then CRLF, then the root tag
        // with its namespace, type and version attributes in this order.
        QVERIFY(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<taxML xmlns=\"http://www.chinatax.gov.cn/dataspec/\" "
                                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"slSbbtjQysds2008JdARequest\" "
                                               "cnName=\"2008版企业所得税月(季)度申报表A类\" name=\"slSbbtjQysds2008JdARequest\" version=\"SW5001-2006\">")));
        QStringList order;
        const auto v = leaves(text, &order);
        const QString head = QStringLiteral("taxML/sbbQysds2008JdA/head/");
        QCOMPARE(v.value(head + QStringLiteral("publicHead/nsrsbh")), fixture::kTaxpayer);
        QCOMPARE(v.value(head + QStringLiteral("publicHead/nsrmc")), QStringLiteral("北京示例科技有限公司"));
        QCOMPARE(v.value(head + QStringLiteral("publicHead/tbrq")), QStringLiteral("20100712"));
        QCOMPARE(v.value(head + QStringLiteral("publicHead/sssq/rqQ")), QStringLiteral("20100401"));
        QCOMPARE(v.value(head + QStringLiteral("privateHead/slrq")), QStringLiteral("20100712"));
        const QString body = QStringLiteral("taxML/sbbQysds2008JdA/body/");
        QStringList current, cumulative;
        // Five figures of the period column, seven of the cumulative one. For example, cumulative
        // ynsdse 67,500 = 270,000 × 25%, and ybtSdse 27,500 = 67,500 − 10,000 − 30,000.
        for (const char *n : {"yysr", "yycb", "lrze", "ynsdse", "jmsdse"})
            current << v.value(body + QStringLiteral("nsrJsYj/bqjeNsrJsYj/") + QString::fromLatin1(n));
        for (const char *n : {"yysr", "yycb", "lrze", "ynsdse", "jmsdse", "sjyjSdse", "ybtSdse"})
            cumulative << v.value(body + QStringLiteral("nsrJsYj/ljjeNsrJsYj/") + QString::fromLatin1(n));
        QCOMPARE(current, (QStringList{QStringLiteral("1225000.00"), QStringLiteral("863000.00"), QStringLiteral("150000.00"),
                                       QStringLiteral("37500.00"), QStringLiteral("10000.00")}));
        QCOMPARE(cumulative, (QStringList{QStringLiteral("2225000.00"), QStringLiteral("1563000.00"), QStringLiteral("270000.00"),
                                          QStringLiteral("67500.00"), QStringLiteral("10000.00"), QStringLiteral("30000.00"),
                                          QStringLiteral("27500.00")}));
        // Zero fields are written as "0", not "0.00".
        QCOMPARE(v.value(body + QStringLiteral("zfzjg/ljjeZfzjgxx/fzjgFpbl")), QStringLiteral("0"));
        QCOMPARE(v.value(body + QStringLiteral("sndPjeYj/ljjeBjYnsdse")), QStringLiteral("0"));
        QCOMPARE(v.value(QStringLiteral("taxML/headAffix/pzzlDm")), QStringLiteral("262"));
        QCOMPARE(v.value(QStringLiteral("taxML/headAffix/sbrq")), QStringLiteral("20100712"));
        // headAffix/sbrq must close the document; it is the last element opened.
        QCOMPARE(order.last(), QStringLiteral("taxML/headAffix/sbrq"));
        // The substring filters catch any element whose name starts with "sl" inside either
        // nsrJsYj block.
        QCOMPARE(order.filter(QStringLiteral("/sl")).filter(QStringLiteral("nsrJsYj")).size(), 0);   // the rate is not filed
    }

    // No stored return: nothing is written.
    void noReturnNoFile()
    {
        // Quarter 3 has no stored return: SavetoXml refuses it with the box and returns false.
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        sb.boxes.expect(QStringLiteral("申报表无数据，请先生成申报表！"));
        QVERIFY(!SavetoXml(readReturn(conn, fixture::quarter(2010, 3)), sb.root()));
        TESTKIT_VERIFY_BOXES(sb);
        // Only *.xml files in the sandbox root are checked.
        QVERIFY(QDir(sb.root()).entryList({QStringLiteral("*.xml")}).isEmpty());
    }

    // The monthly case of a small low-profit firm, February 2009: the file's
    // name and amounts, and the client's lists.
    void monthlyReturnFiled()
    {
        // The 2008 year database carries the months of 2009.
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        desk::FixedClock clock(QDateTime(QDate(2009, 3, 10), QTime(9, 0)));
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period feb = fixture::monthlyCase(conn);
        const StoredReturn r = readReturn(conn, feb);
        QByteArray bytes;
        QString name, error;
        // buildTaxml returns the bytes and the file name without writing a file; on failure the
        // error text is shown.
        QVERIFY2(buildTaxml(r, &bytes, &name, &error), qPrintable(error));
        QCOMPARE(name, QStringLiteral("taxML_Qysds2008JdA_1_20090201_20090228_110108000000001_V10.xml"));
        QStringDecoder gbk("GBK");
        const auto v = leaves(gbk(bytes));
        const QString cum = QStringLiteral("taxML/sbbQysds2008JdA/body/nsrJsYj/ljjeNsrJsYj/");
        // Traced: ynsdse 5,086.42 − jmsdse 1,017.28 − sjyjSdse 2,469.14 = ybtSdse 1,600.00. The
        // relief 1,017.28 is 20% of 5,086.42, rounded to cents.
        QCOMPARE(v.value(cum + QStringLiteral("jmsdse")), QStringLiteral("1017.28"));
        QCOMPARE(v.value(cum + QStringLiteral("sjyjSdse")), QStringLiteral("2469.14"));
        QCOMPARE(v.value(cum + QStringLiteral("ybtSdse")), QStringLiteral("1600.00"));
        QCOMPARE(v.value(QStringLiteral("taxML/sbbQysds2008JdA/head/publicHead/tbrq")), QStringLiteral("20090310"));
        QStringList current, cumulative;
        // Positions 5 to 8 are ynsdse, jmsdse, sjyjSdse and ybtSdse. The period list shows "-----"
        // for the last two.
        clientAmounts(r, current, cumulative);
        QCOMPARE(current.mid(5, 4), (QStringList{QStringLiteral("2000.00"), QStringLiteral("400.00"), QStringLiteral("-----"),
                                                  QStringLiteral("-----")}));
        QCOMPARE(cumulative.mid(5, 4), (QStringList{QStringLiteral("5086.42"), QStringLiteral("1017.28"), QStringLiteral("2469.14"),
                                                     QStringLiteral("1600.00")}));
    }

    // A year with a loss quarter: the second quarter's return as filed in the
    // taxML file, the client's lists and the client's database. Rate 25%.
    void lossQuarterFiled_data()
    {
        QTest::addColumn<double>("q1Profit");
        QTest::addColumn<double>("q2Profit");
        QTest::addColumn<QStringList>("tax");   // line 6 本期 | 累计, line 8, line 9
        // Q1 −100,000 pays nothing. Q2 +150,000: 本期 37,500; 累计 50,000 × 25% = 12,500;
        // paid 0; to pay 12,500.
        QTest::newRow("loss then profit") << -100000.0 << 150000.0
                                          << QStringList{QStringLiteral("37500.00"), QStringLiteral("12500.00"),
                                                         QStringLiteral("0.00"), QStringLiteral("12500.00")};
        // Q1 +100,000 pays 25,000. Q2 −200,000: 本期 and 累计 (−100,000) owe 0;
        // paid 25,000; 0 − 0 − 25,000 is no refund: to pay 0.
        QTest::newRow("profit then loss") << 100000.0 << -200000.0
                                          << QStringList{QStringLiteral("0.00"), QStringLiteral("0.00"),
                                                         QStringLiteral("25000.00"), QStringLiteral("0.00")};
    }
    // The same four figures are checked in three places: the taxML file, the client's lists and
    // the client's database rows 15, 17 and 18.
    void lossQuarterFiled()
    {
        QFETCH(double, q1Profit);
        QFETCH(double, q2Profit);
        QFETCH(QStringList, tax);
        PlainLocale plain;
        ClientFixture f;
        f.sandbox.openYearDb(2009);
        desk::FixedClock clock(QDateTime(QDate(2010, 7, 12), QTime(10, 0)));
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::lossYear(conn, q1Profit, q2Profit);
        const StoredReturn r = readReturn(conn, q2);

        QByteArray bytes;
        QString name, error;
        QVERIFY2(buildTaxml(r, &bytes, &name, &error), qPrintable(error));
        QStringDecoder gbk("GBK");
        const auto v = leaves(gbk(bytes));
        const QString body = QStringLiteral("taxML/sbbQysds2008JdA/body/nsrJsYj/");
        // Negative profits keep their sign. In "loss then profit" the cumulative profit reads
        // 50000.00 = −100,000 + 150,000.
        QCOMPARE(v.value(body + QStringLiteral("bqjeNsrJsYj/lrze")), QString::number(q2Profit, 'f', 2));
        QCOMPARE(v.value(body + QStringLiteral("ljjeNsrJsYj/lrze")), QString::number(q1Profit + q2Profit, 'f', 2));
        QCOMPARE((QStringList{v.value(body + QStringLiteral("bqjeNsrJsYj/ynsdse")), v.value(body + QStringLiteral("ljjeNsrJsYj/ynsdse")),
                              v.value(body + QStringLiteral("ljjeNsrJsYj/sjyjSdse")), v.value(body + QStringLiteral("ljjeNsrJsYj/ybtSdse"))}),
                 tax);

        QStringList current, cumulative;
        clientAmounts(r, current, cumulative);
        QCOMPARE((QStringList{current.value(5), cumulative.value(5), cumulative.value(7), cumulative.value(8)}), tax);

        // MakeDzsb needs a client program registered in the settings before it can file.
        installDummyClient(f.sandbox.root() + QStringLiteral("/client"));
        f.sandbox.boxes.expect(QStringLiteral("网上申报成功：预缴申报表已写入电子申报系统，请在电子申报系统中继续申报。"));
        QStringList log;
        QVERIFY(MakeDzsb(conn, q2, log));
        TESTKIT_VERIFY_BOXES(f.sandbox);
        QCOMPARE(f.rows(QStringLiteral("select v4, v5 from zs_bbmx where xh in ('15', '17', '18') order by xh")),
                 (QStringList{tax[0] + QLatin1Char('|') + tax[1], QStringLiteral("-----|") + tax[2],
                              QStringLiteral("-----|") + tax[3]}));
    }

    void clientLists()
    {
        // Checks the full client lists: 13 filled positions plus nine zeros. The 22 entries match
        // the 22 "old" values that nothingFiled writes directly.
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::quarterlyCase(conn);
        QStringList current, cumulative;
        clientAmounts(readReturn(conn, q2), current, cumulative);
        QStringList zeros;
        // i runs 13 to 21: nine zeros, making 22 entries.
        for (int i = 13; i < 22; ++i)
            zeros << QStringLiteral("0");
        // Position 0 is empty and positions 4 and 12 carry the rate 0.25. Positions 7 and 8 of the
        // period list are "-----", while the cumulative list holds 30,000 paid and 27,500 due.
        QCOMPARE(current, QStringList({QString(), QStringLiteral("1225000.00"), QStringLiteral("863000.00"), QStringLiteral("150000.00"),
                                       QStringLiteral("0.25"), QStringLiteral("37500.00"), QStringLiteral("10000.00"),
                                       QStringLiteral("-----"), QStringLiteral("-----"), QStringLiteral("0"), QStringLiteral("0"),
                                       QStringLiteral("0"), QStringLiteral("0.25")}) + zeros);
        QCOMPARE(cumulative, QStringList({QString(), QStringLiteral("2225000.00"), QStringLiteral("1563000.00"), QStringLiteral("270000.00"),
                                          QStringLiteral("0.25"), QStringLiteral("67500.00"), QStringLiteral("10000.00"),
                                          QStringLiteral("30000.00"), QStringLiteral("27500.00"), QStringLiteral("0"), QStringLiteral("0"),
                                          QStringLiteral("0"), QStringLiteral("0.25")}) + zeros);
    }

    // Into the client's database over ODBC, then the hand-off; the log holds no password.
    void networkFiling()
    {
        PlainLocale plain;
        ClientFixture f;
        f.sandbox.openYearDb(2009);
        desk::FixedClock clock(QDateTime(QDate(2010, 7, 12), QTime(10, 0)));
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::quarterlyCase(conn);
        installDummyClient(f.sandbox.root() + QStringLiteral("/client"));
        f.sandbox.boxes.expect(QStringLiteral("网上申报成功：预缴申报表已写入电子申报系统，请在电子申报系统中继续申报。"));
        QStringList log;
        QVERIFY(MakeDzsb(conn, q2, log));
        TESTKIT_VERIFY_BOXES(f.sandbox);
        QCOMPARE(f.rows(QStringLiteral("select v4, v5 from zs_bbmx where xh in ('15', '18') order by xh")),
                 (QStringList{QStringLiteral("37500.00|67500.00"), QStringLiteral("-----|27500.00")}));
        // The filing date comes from the fixed clock; the period's first and last days come from
        // q2.
        QCOMPARE(f.rows(QStringLiteral("select lbrq, ssqr, sszr from zs_jb")),
                 QStringList{QStringLiteral("2010-07-12|2010-04-01|2010-06-30")});
        // The client reads the report's Chinese texts as they were filed.
        QCOMPARE(f.odbcRows(QStringLiteral("select v2, v3 from zs_bb where bbid = 51001")),
                 QStringList{QStringLiteral("非总分机构|据实预缴")});
        // Read through ODBC, so the Chinese text must survive the client's connection as well as
        // the direct one.
        QCOMPARE(f.odbcRows(QStringLiteral("select v2 from zs_bbmx where xh = '10'")), QStringList{QStringLiteral("一、据实预缴")});
        // The hand-off records the period start, a module value and the client's password for the
        // client to use.
        QCOMPARE(handed(QStringLiteral("ssqr")), QStringLiteral("2010-04-01"));
        QCOMPARE(handed(QStringLiteral("dzsbmk")), QStringLiteral("51ZOVO"));
        QCOMPARE(handed(QStringLiteral("pass")), QStringLiteral("client-pass"));
        // The client program is launched exactly once.
        QCOMPARE(f.sandbox.launches.launches.size(), 1);
        // Yjsb.log in the user folder keeps the progress messages. Neither the client's password
        // nor the ODBC source's password may appear in it.
        QFile saved(QDir(desk::userFolder()).filePath(QStringLiteral("Yjsb.log")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        QVERIFY(text.contains(QStringLiteral("正在连接电子申报数据库")));
        QVERIFY(text.contains(QStringLiteral("完成")));
        QVERIFY(!text.contains(QStringLiteral("client-pass")));
        QVERIFY(!text.contains(f.source->password()));
        // After filing, the client connection is no longer ready.
        QVERIFY(!filingdb::isReady());
    }

    // A client taxpayer that is not the firm, a refused overwrite: nothing written, no hand-off.
    void nothingFiled_data()
    {
        QTest::addColumn<QString>("clientNumber");
        QTest::addColumn<bool>("enteredBefore");
        QTest::addColumn<QString>("box");
        QTest::newRow("other taxpayer") << "110108999999999" << false
                                        << "Autovel纳税人识别号110108000000001 与电子申报系统纳税人识别号110108999999999 不一致！";
        QTest::newRow("overwrite refused") << "110108000000001" << true << "所得税季度预缴申报表已录入，是否覆盖？";
    }
    void nothingFiled()
    {
        // Either refusal must leave the client's rows, the hand-off and the launch list untouched.
        QFETCH(QString, clientNumber);
        QFETCH(bool, enteredBefore);
        QFETCH(QString, box);
        efileclient::ClientContents c;
        c.taxpayerNumber = clientNumber;
        ClientFixture f(c);
        f.sandbox.openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        const Period q2 = fixture::quarterlyCase(conn);
        installDummyClient(f.sandbox.root() + QStringLiteral("/client"));
        // Seeds an earlier entry straight through filingdb. It connects, writes 22 "old" values to
        // both lists for the same quarter and releases the connection, so MakeDzsb meets an
        // existing return and asks before overwriting.
        if (enteredBefore) {
            QCOMPARE(filingdb::FInit_Conn(), filingdb::kOk);
            QStringList old(22, QStringLiteral("old"));
            QCOMPARE(filingdb::FGenSbxxsMain(QDate(2010, 7, 1), QDate(2010, 4, 1), QDate(2010, 6, 30), old, old), filingdb::kOk);
            filingdb::FFree_Conn();
        }
        f.sandbox.boxes.expect(box, 2);
        // Refused by the user's own answer: the run still says what it did not do.
        if (enteredBefore)
            f.sandbox.boxes.expect(QStringLiteral("网上申报没有写入任何数据：预缴申报表没有覆盖，没有写入电子申报系统，"
                                                  "电子申报系统中仍是以前录入的数据；电子申报系统没有启动。"));
        QStringList log;
        QVERIFY(!MakeDzsb(conn, q2, log));
        TESTKIT_VERIFY_BOXES(f.sandbox);
        // No row outside the seeded "old" values: either nothing was ever written, or the seeded
        // entry still stands.
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_bbmx where v4 <> 'old'")).toInt(), 0);
        // No hand-off value is written when filing stops.
        QCOMPARE(handed(QStringLiteral("dzsbmk")), QStringLiteral("<missing>"));
        QVERIFY(f.sandbox.launches.launches.isEmpty());
    }
};

QTEST_MAIN(TestPrepayFiling)
#include "tst_prepayfiling.moc"
