// The filing layer against the client stand-in's database through its ODBC data source.
#include "filingfixture.h"

#include "diagnostics.h"

#include <QFile>
#include <QtTest>

using namespace filingdb;

namespace {

const QDate kFill(2010, 7, 15);
const QDate kStart(2010, 4, 1);
const QDate kEnd(2010, 6, 30);

QStringList amounts(const QString &prefix)
{
    QStringList out;
    for (int i = 0; i < 22; ++i)
        out << prefix + QString::number(i);
    return out;
}

// Column lists of a related-party table as the transfer fills them.
QVector<QStringList> headerColumns(const QList<QStringList> &rows)
{
    QVector<QStringList> cols(20);
    for (const QStringList &row : rows)
        for (int c = 0; c < 20; ++c)
            cols[c] << row.value(c);
    return cols;
}

QVector<QStringList> lineColumns(const QList<QStringList> &rows)
{
    QVector<QStringList> cols(19);
    for (const QStringList &row : rows)
        for (int c = 0; c < 19; ++c)
            cols[c] << row.value(c);
    return cols;
}

QStringList header(const QString &v1, const QString &v11 = QStringLiteral("h11"))
{
    QStringList row;
    for (int c = 1; c <= 20; ++c)
        row << QStringLiteral("h%1").arg(c);
    row[0] = v1;
    row[3] = QStringLiteral("20100101");
    row[4] = QStringLiteral("20101231");
    row[6] = QStringLiteral("store-v7");
    row[10] = v11;
    return row;
}

} // namespace

class TestFilingDb : public QObject {
    Q_OBJECT
private slots:
    void versionLookup_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("extraRows");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("read");
        QTest::newRow("one row") << "4.7" << 0 << "ok" << "4.7";
        QTest::newRow("no row") << "" << 0 << "获取电子申报版本信息失败：0" << "unchanged";
        QTest::newRow("two rows") << "4.7" << 1 << "获取电子申报版本信息失败：2" << "unchanged";
    }
    void versionLookup()
    {
        QFETCH(QString, version);
        QFETCH(int, extraRows);
        QFETCH(QString, result);
        QFETCH(QString, read);
        efileclient::ClientContents c;
        c.version = version;
        ClientFixture f(c);
        for (int i = 0; i < extraRows; ++i)
            f.exec(QStringLiteral("insert into sys_param values ('database_version', '5.0')"));
        QCOMPARE(FInit_Conn(), kOk);
        QString got = QStringLiteral("unchanged");
        QCOMPARE(FGet_dzsbversionS(got), result);
        QCOMPARE(got, read);
    }

    void taxpayerLookup_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("result");
        QTest::newRow("one") << 1 << "ok";
        QTest::newRow("none") << 0 << "获取电子申报纳税人信息失败：0";
        QTest::newRow("two") << 2 << "获取电子申报纳税人信息失败：2";
    }
    void taxpayerLookup()
    {
        QFETCH(int, rows);
        QFETCH(QString, result);
        efileclient::ClientContents c;
        c.taxpayers = rows;
        ClientFixture f(c);
        QCOMPARE(FInit_Conn(), kOk);
        QString number = QStringLiteral("before"), name = QStringLiteral("before");
        QCOMPARE(FGet_Nsrxx(number, name), result);
        if (result == kOk) {
            QCOMPARE(number, c.taxpayerNumber);
            QCOMPARE(name, c.taxpayerName);
        } else {
            QCOMPARE(number, QStringLiteral("before"));
            QCOMPARE(name, QStringLiteral("before"));
        }
    }

    void fullTaxpayerRecord_data()
    {
        QTest::addColumn<QString>("economicType");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("named") << "159" << "其他有限责任公司";
        QTest::newRow("not in the list") << "999" << "";
    }
    void fullTaxpayerRecord()
    {
        QFETCH(QString, economicType);
        QFETCH(QString, typeName);
        efileclient::ClientContents c;
        c.economicType = economicType;
        ClientFixture f(c);
        QCOMPARE(FInit_Conn(), kOk);
        QStringList values;
        QCOMPARE(FGet_Nsrqtxx(values), kOk);
        QCOMPARE(values.size(), 17);
        QCOMPARE(values[0], c.taxpayerNumber);
        QCOMPARE(values[1], economicType);
        QCOMPARE(values[2], typeName);
        QCOMPARE(values[3], c.taxpayerName);
        QCOMPARE(values[4], c.industry);
        QCOMPARE(values[5], QStringLiteral("计算机软件服务"));
        QCOMPARE(values[6], QStringLiteral("张三"));
        QCOMPARE(values[14], QStringLiteral("1"));            // zzsnslxdm
        QCOMPARE(values[15], QStringLiteral("北京市海淀区国家税务局"));
        QCOMPARE(values[16], QStringLiteral("34"));
    }

    // A data source that does not exist, and one without a setting, fail at the
    // first statement under the lookup's own prefix and never show the password.
    void missingDataSource_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown source") << "NoSuchClientSource" << "";
        QTest::newRow("not set") << "" << "未设置电子申报数据源";
    }
    void missingDataSource()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, reason);
        ClientFixture f;
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, kConnectionKey,
                                                      kDataSourceValue, dsn);
        QCOMPARE(FInit_Conn(), kOk);
        QString number, name;
        const QString result = FGet_Nsrxx(number, name);
        QVERIFY2(result.startsWith(QStringLiteral("获取电子申报纳税人信息失败：")), qPrintable(result));
        QVERIFY(result.size() > QStringLiteral("获取电子申报纳税人信息失败：").size());
        if (!reason.isEmpty())
            QVERIFY(result.endsWith(reason));
        QVERIFY(!result.contains(f.source->password()));
        FFree_Conn();
        FFree_Conn();   // a second free does nothing
        QVERIFY(!isReady());
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("below");
        QTest::newRow("4.5 < 4.6") << "4.5" << "4.6" << true;
        QTest::newRow("4.10 < 4.6 as text") << "4.10" << "4.6" << true;
        QTest::newRow("4.6") << "4.6" << "4.6" << false;
        QTest::newRow("5.0") << "5.0" << "4.6" << false;
        QTest::newRow("4.10 < 4.7 as text") << "4.10" << "4.7" << true;
        QTest::newRow("4.7") << "4.7" << "4.7" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, version);
        QFETCH(QString, minimum);
        QFETCH(bool, below);
        QCOMPARE(versionBelow(version, minimum), below);
    }

    void workPath()
    {
        testkit::Sandbox s;
        QCOMPARE(FGet_dzsb_path(), QString());
        QVERIFY(settings::SettingsStore::global().keyExists(settings::Root::LocalMachine, kClientKey));
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, kClientKey, kWorkPathValue,
                                                      QStringLiteral("/opt/client"));
        QCOMPARE(FGet_dzsb_path(), QStringLiteral("/opt/client"));
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("number");
        QTest::newRow("empty") << "" << 100001;
        QTest::newRow("largest 5") << "5" << 100006;
        QTest::newRow("largest 99999") << "99999" << 100000;
        QTest::newRow("largest 100005") << "100005" << 100006;
    }
    void numbers()
    {
        QFETCH(QString, existing);
        QFETCH(int, number);
        ClientFixture f;
        if (!existing.isEmpty())
            f.exec(QStringLiteral("insert into zs_sbbh (sbbh,sz,ssqr,sszr) values (%1,'51','2009-01-01','2009-03-31')").arg(existing));
        QCOMPARE(FInit_Conn(), kOk);
        int got = 0;
        QCOMPARE(FGet_getsbbh(kFill, kStart, kEnd, got), kOk);
        QCOMPARE(got, number);
        // The period keeps its number; a related-party period of the same dates gets its own.
        int again = 0;
        QCOMPARE(FGet_getsbbh(kFill, kStart, kEnd, again), kOk);
        QCOMPARE(again, number);
        QString message;
        int related = 0;
        FGetGlywsbbh(QStringLiteral("2010-07-15"), QStringLiteral("20100401"), QStringLiteral("20100630"), message, related);
        QCOMPARE(message, kOk);
        QCOMPARE(related, number + 1);
        FFree_Conn();
        QCOMPARE(f.rows(QStringLiteral("select sbbh, nsrsbh, lbrq, sz, ssqr, sszr from zs_sbbh where sbbh=%1").arg(number)),
                 QStringList{QStringLiteral("%1|110108000000001|2010-07-15 00:00:00|51|2010-04-01 00:00:00|2010-06-30 00:00:00")
                                 .arg(number)});
    }

    void prepaymentReturnRows()
    {
        ClientFixture f;
        QCOMPARE(FInit_Conn(), kOk);
        QCOMPARE(FCheckssb(kFill, kStart, kEnd), QStringLiteral("0"));
        QCOMPARE(FGenSbxxsMain(kFill, kStart, kEnd, amounts(QStringLiteral("c")), amounts(QStringLiteral("l"))), kOk);
        QCOMPARE(FCheckssb(kFill, kStart, kEnd), QStringLiteral("1"));
        FFree_Conn();
        QCOMPARE(f.rows(QStringLiteral("select sbbh,nsrsbh,ssqr,sszr,sz,ybse,sbzt,lbrq,tsbzt,cjfs from zs_jb")),
                 QStringList{QStringLiteral("100001|110108000000001|2010-04-01|2010-06-30|51|0|4|2010-07-15|4|1")});
        QCOMPARE(f.rows(QStringLiteral("select sbbh,bbid,bblx,v1,v2,v3 from zs_bb")),
                 QStringList{QStringLiteral("100001|51001|510||非总分机构|据实预缴")});
        const QStringList lines = f.rows(QStringLiteral("select sbbh,bbid,xh,v1,v2,v3,v4,v5 from zs_bbmx order by cast(xh as integer)"));
        QCOMPARE(lines.size(), 22);
        QCOMPARE(lines[0], QStringLiteral("100001|51001|10|1|一、据实预缴||c0|l0"));
        QCOMPARE(lines[4], QStringLiteral("100001|51001|14|5|税率（25%）||c4|l4"));
        QCOMPARE(lines[8], QStringLiteral("100001|51001|18|9|应补（退）的所得税额（6行-7行-8行）\t||c8|l8"));
        QCOMPARE(lines[10], QStringLiteral("100001|51001|20|11|上一纳税年度应纳税所得额\t||c10|l10"));
        QCOMPARE(lines[17], QStringLiteral("100001|51001|27|18|总机构|总机构应分摊的所得税额(9行或14行或16行×25%)|c17|l17"));
        QCOMPARE(lines[21], QStringLiteral("100001|51001|31|22||分配的所得税额(20行×21行)|c21|l21"));
    }

    // The client reads what was written, Chinese and quotes included: the
    // prepayment's report header and line texts and the related-party rows,
    // read back through the client's ODBC data source.
    void textsArriveIntactThroughOdbc_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("prepayment header") << "select bblx, v1, v2, v3 from zs_bb where bbid = 51001"
                                           << QStringList{QStringLiteral("510||非总分机构|据实预缴")};
        QTest::newRow("prepayment lines")
            << "select xh, v2, v3, v4 from zs_bbmx where bbid = 51001 and xh in ('10', '18', '27', '28')"
               " order by cast(xh as integer)"
            << QStringList{QStringLiteral("10|一、据实预缴||当期0"),
                           QStringLiteral("18|应补（退）的所得税额（6行-7行-8行）\t||当期8"),
                           QStringLiteral("27|总机构|总机构应分摊的所得税额(9行或14行或16行×25%)|当期17"),
                           QStringLiteral("28||中央财政集中分配税款的所得税额(9行或14行或16行×25%)|当期18")};
        QTest::newRow("prepayment declaration") << "select sz, ybse, sbzt, tsbzt, cjfs from zs_jb"
                                                << QStringList{QStringLiteral("51|0|4|4|1")};
        QTest::newRow("related-party headers") << "select bbid, bblx, v1, v2 from zs_bb where bblx = 6 order by v1"
                                               << QStringList{QStringLiteral("601|6|110108000000001|北京示例科技有限公司"),
                                                              QStringLiteral("601|6|O'Neil 公司|中国香港")};
        QTest::newRow("related-party line") << "select xh, v1, v2 from zs_bbmx where bbid = 601"
                                            << QStringList{QStringLiteral("1|O'Neil 公司|香港")};
    }
    void textsArriveIntactThroughOdbc()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        PlainLocale plain;
        ClientFixture f;
        QCOMPARE(FInit_Conn(), kOk);
        QCOMPARE(FGenSbxxsMain(kFill, kStart, kEnd, amounts(QStringLiteral("当期")), amounts(QStringLiteral("累计"))), kOk);
        QStringList first = header(QStringLiteral("110108000000001"));
        first[1] = QStringLiteral("北京示例科技有限公司");
        QStringList second = header(QStringLiteral("O'Neil 公司"));
        second[1] = QStringLiteral("中国香港");
        QString result;
        FMakeGlywSb(QStringLiteral("20100101"), QStringLiteral("20101231"), 601, headerColumns({first, second}),
                    lineColumns({{QStringLiteral("1"), QStringLiteral("O'Neil 公司"), QStringLiteral("香港")}}), result);
        QCOMPARE(result, kOk);
        // The related-party report of the period is found by its texts.
        QString answer;
        FCheckglywbb(QStringLiteral("20100101"), QStringLiteral("20101231"), answer);
        QCOMPARE(answer, QStringLiteral("1"));
        FFree_Conn();
        QCOMPARE(f.odbcRows(query), rows);
    }

    // Refusing the overwrite question writes nothing; agreeing replaces the rows.
    void overwriteQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("amount");
        QTest::newRow("no") << 2 << kDeclined << "old0";
        QTest::newRow("yes") << 1 << kOk << "new0";
    }
    void overwriteQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, result);
        QFETCH(QString, amount);
        ClientFixture f;
        QCOMPARE(FInit_Conn(), kOk);
        QCOMPARE(FGenSbxxsMain(kFill, kStart, kEnd, amounts(QStringLiteral("old")), amounts(QStringLiteral("old"))), kOk);
        f.sandbox.boxes.expect(QStringLiteral("所得税季度预缴申报表已录入，是否覆盖？"), answer);
        QCOMPARE(FGenSbxxsMain(kFill.addDays(1), kStart, kEnd, amounts(QStringLiteral("new")), amounts(QStringLiteral("new"))),
                 result);
        TESTKIT_VERIFY_BOXES(f.sandbox);
        const auto &box = f.sandbox.boxes.shown().first().request;
        QCOMPARE(box.caption, QStringLiteral("提示"));
        QCOMPARE(box.defaultButton, 2);
        FFree_Conn();
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_bbmx")).toInt(), 22);
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_jb")).toInt(), 1);
        QCOMPARE(f.scalar(QStringLiteral("select v4 from zs_bbmx where xh='10'")).toString(), amount);
    }

    // A write that fails part-way leaves the previous declaration as it was.
    void failedWriteLeavesNothing()
    {
        ClientFixture f;
        QCOMPARE(FInit_Conn(), kOk);
        QCOMPARE(FGenSbxxsMain(kFill, kStart, kEnd, amounts(QStringLiteral("old")), amounts(QStringLiteral("old"))), kOk);
        FFree_Conn();
        f.exec(QStringLiteral("create trigger full_disk before insert on zs_bbmx when new.xh = '20' "
                              "begin select raise(abort, 'disk full'); end"));
        QCOMPARE(FInit_Conn(), kOk);
        f.sandbox.boxes.expect(QStringLiteral("是否覆盖"), 1);
        const QString result = FGenSbxxsMain(kFill.addDays(3), kStart, kEnd, amounts(QStringLiteral("new")),
                                             amounts(QStringLiteral("new")));
        QVERIFY2(result.startsWith(QStringLiteral("生成电子申报失败：")), qPrintable(result));
        QVERIFY(result.contains(QStringLiteral("disk full")));
        FFree_Conn();
        QCOMPARE(f.rows(QStringLiteral("select lbrq from zs_jb")), QStringList{QStringLiteral("2010-07-15")});
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_bbmx where v4 like 'old%'")).toInt(), 22);
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_bbmx where v4 like 'new%'")).toInt(), 0);
    }

    // The client's database out of room during the transfer: the driver's
    // words ("database or disk is full", here raised where the client's file
    // would fill up) are told in Chinese and kept in the diagnostic log.
    void aFullClientDatabaseIsToldInChinese()
    {
        ClientFixture f;
        f.exec(QStringLiteral("create trigger full_disk before insert on zs_bbmx when new.xh = '20' "
                              "begin select raise(abort, 'database or disk is full'); end"));
        QFile::remove(desk::diagnosticLogPath());
        QCOMPARE(FInit_Conn(), kOk);
        const QString result = FGenSbxxsMain(kFill, kStart, kEnd, amounts(QStringLiteral("new")),
                                             amounts(QStringLiteral("new")));
        FFree_Conn();
        QVERIFY2(result.startsWith(QStringLiteral("生成电子申报失败：")) && result.contains(QStringLiteral("磁盘空间不足"))
                     && !result.contains(QLatin1String("full")),
                 qPrintable(result));
        QFile log(desk::diagnosticLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QLatin1String("database or disk is full")));
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_bbmx where v4 like 'new%'")).toInt(), 0);
    }

    void oldClientRefused_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("refused");
        QTest::newRow("4.5") << "4.5" << true;
        QTest::newRow("4.10") << "4.10" << true;
        QTest::newRow("4.6") << "4.6" << false;
        QTest::newRow("5.0") << "5.0" << false;
    }
    void oldClientRefused()
    {
        QFETCH(QString, version);
        QFETCH(bool, refused);
        efileclient::ClientContents c;
        c.version = version;
        ClientFixture f(c);
        QCOMPARE(FInit_Conn(), kOk);
        const QString result = FGenSbxxsMain(kFill, kStart, kEnd, amounts(QStringLiteral("c")), amounts(QStringLiteral("l")));
        QCOMPARE(result, refused ? QStringLiteral("电子申报数据库版本过低，请使用4.6或4.6以上版本！") : kOk);
        FFree_Conn();
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_bbmx")).toInt(), refused ? 0 : 22);
        QString answer;
        QCOMPARE(FInit_Conn(), kOk);
        FCheckglywbb(QStringLiteral("20100101"), QStringLiteral("20101231"), answer);
        const bool relatedRefused = versionBelow(version, QStringLiteral("4.7"));
        QCOMPARE(answer, relatedRefused ? QStringLiteral("电子申报数据库版本过低，请使用4.7或4.7以上版本！") : QStringLiteral("0"));
    }

    void relatedPartyTables()
    {
        ClientFixture f;
        QCOMPARE(FInit_Conn(), kOk);
        const QString start = QStringLiteral("20100101"), end = QStringLiteral("20101231");
        QString result;
        FMakeGlywSb(start, end, 601, headerColumns({header(QStringLiteral("110108000000001"))}),
                    lineColumns({{QStringLiteral("1"), QStringLiteral("张三"), QStringLiteral("010-1")}}), result);
        QCOMPARE(result, kOk);
        FMakeGlywSb(start, end, 602,
                    headerColumns({header(QStringLiteral("甲")), header(QStringLiteral("乙")), header(QString())}),
                    lineColumns({{QStringLiteral("1"), QStringLiteral("O'Brien & Co")}, {QString(), QStringLiteral("ignored")}}),
                    result);
        QCOMPARE(result, kOk);
        QString answer;
        FCheckglywbb(start, end, answer);
        QCOMPARE(answer, QStringLiteral("1"));
        FFree_Conn();
        QCOMPARE(f.rows(QStringLiteral("select distinct sbbh from zs_bb")), QStringList{QStringLiteral("100001")});
        QCOMPARE(f.rows(QStringLiteral("select bbid, bblx, v1, v7, v11 from zs_bb order by bbid, v1")),
                 (QStringList{QStringLiteral("601|6|110108000000001|1|NULL"), QStringLiteral("602|6|乙|1|h11"),
                              QStringLiteral("602|6|甲|1|h11")}));
        QCOMPARE(f.rows(QStringLiteral("select bbid, xh, v1 from zs_bbmx order by bbid")),
                 (QStringList{QStringLiteral("601|1|张三"), QStringLiteral("602|1|O'Brien & Co")}));
        QCOMPARE(f.rows(QStringLiteral("select sz from zs_sbbh")), QStringList{QStringLiteral("GL")});

        QCOMPARE(FInit_Conn(), kOk);
        QVERIFY(DelGlywSb(start, end));
        FCheckglywbb(start, end, answer);
        QCOMPARE(answer, QStringLiteral("0"));
        FFree_Conn();
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_bbmx")).toInt(), 0);
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_sbbh")).toInt(), 1);
    }

    // Inside the caller's transaction the tables are written together or not at all.
    void relatedPartyOneTransaction()
    {
        ClientFixture f;
        f.exec(QStringLiteral("create trigger refuse before insert on zs_bb when new.bbid = 603 "
                              "begin select raise(abort, 'no room'); end"));
        QCOMPARE(FInit_Conn(), kOk);
        const QString start = QStringLiteral("20100101"), end = QStringLiteral("20101231");
        QCOMPARE(FBeginTrans(), kOk);
        QString result;
        FMakeGlywSb(start, end, 601, headerColumns({header(QStringLiteral("a"))}), lineColumns({}), result);
        QCOMPARE(result, kOk);
        FMakeGlywSb(start, end, 603, headerColumns({header(QStringLiteral("b"))}), lineColumns({}), result);
        QVERIFY2(result.startsWith(QStringLiteral("生成电子申报失败：")), qPrintable(result));
        FRollbackTrans();
        FFree_Conn();
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_bb")).toInt(), 0);
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from zs_sbbh")).toInt(), 0);
    }
};

QTEST_MAIN(TestFilingDb)
#include "tst_filingdb.moc"
