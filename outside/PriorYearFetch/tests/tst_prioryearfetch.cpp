// The prior year's database: its name, whether it exists, the read-only
// connection and the record text of a firm.

#include "corekit.h"
#include "prioryearfetch.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QtTest>

using namespace core;

class TestPriorYearFetch : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

    static void addFirm(sqlsrv::SqlConnection &c, int id, const QString &sbh, const QString &name,
                        const QString &address = QString())
    {
        c.exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,QYLX_DM,SYKJZD_DM,ZCZE,CYRS,KYRQ,ZCDZ) "
                              "values (?,?,?,7,2,1500.5,42,'2003-05-06',?)"),
               {id, sbh, name, address.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(address)});
    }
    // A prior-year (2008) database holding two firms, and the 2009 database open as Conn.
    void makePriorAndOpenCurrent()
    {
        sb->makeYearDb(2008);
        sqlsrv::SqlConnection prior;
        prior.setConnectionText(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO")));
        prior.open();
        addFirm(prior, 3, QStringLiteral("110105000000003"), QStringLiteral("北京甲&乙$丙有限公司"),
                QStringLiteral(" 北京市 朝阳区  建国路 1号 "));
        addFirm(prior, 9, QStringLiteral("110105000000009"), QStringLiteral("天津丁公司"));
        prior.close();
        sb->openYearDb(2009);
        GISsnd = 2009;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
    }
    void cleanup()
    {
        // Everything is put back before the verdict, so that one failure cannot spill into the next test.
        const QString problems = sb->boxes.problems();
        sb.reset();
        resetLoginState();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void priorYearNameFollowsTheOpenDatabase_data()
    {
        QTest::addColumn<int>("openYear");
        QTest::addColumn<QString>("prior");
        QTest::newRow("2009 -> the 2008 database") << 2009 << "KOVA_ZOVO";
        QTest::newRow("2010 -> 2009") << 2010 << "KOVA_ZOVO2009";
        QTest::newRow("2008 -> 2007") << 2008 << "KOVA_ZOVO2007";
    }
    void priorYearNameFollowsTheOpenDatabase()
    {
        QFETCH(int, openYear);
        QFETCH(QString, prior);
        sb->openYearDb(openYear);
        GISsnd = 2030;   // a stale login year must not matter while a year database is open
        QCOMPARE(GetSnSjkmc(), prior);
    }

    void checkDataBaseAnswers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nsrsbh");
        QTest::addColumn<QString>("answer");
        QTest::newRow("exists") << "KOVA_ZOVO" << "" << "1";
        QTest::newRow("name in other case") << "kova_zovo" << "" << "1";
        QTest::newRow("missing") << "KOVA_ZOVO2007" << "" << "0";
        QTest::newRow("empty name") << "" << "" << "0";
        QTest::newRow("firm there") << "KOVA_ZOVO" << "110105000000009" << "1";
        QTest::newRow("firm not there") << "KOVA_ZOVO" << "110105000000001" << "0";
        QTest::newRow("number with a quote") << "KOVA_ZOVO" << "1' or '1'='1" << "0";
    }
    void checkDataBaseAnswers()
    {
        QFETCH(QString, name);
        QFETCH(QString, nsrsbh);
        QFETCH(QString, answer);
        makePriorAndOpenCurrent();
        QCOMPARE(CheckDataBase(name, nsrsbh), answer);
    }

    void checkDataBaseRefusesAPath()
    {
        makePriorAndOpenCurrent();
        const QString answer = CheckDataBase(QStringLiteral("../KOVA_ZOVO"), QString());
        QVERIFY(answer != QLatin1String("1") && answer != QLatin1String("0"));
    }

    void theConnectionOnlyReads()
    {
        makePriorAndOpenCurrent();
        sqlsrv::SqlConnection c;
        QCOMPARE(GetConn(c, GetSnSjkmc()), QStringLiteral("ok"));
        sqlsrv::Dataset q;
        ADO_Open(c, q, QStringLiteral("select distinct nsrsbh,nsrmc from ZOVO_DJ_NSRXX order by nsrsbh"));
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.value(0, 1).toString(), QStringLiteral("北京甲&乙$丙有限公司"));
        QVERIFY_THROWS_EXCEPTION(sqlsrv::DbError, c.exec(QStringLiteral("delete from ZOVO_DJ_NSRXX")));
        QVERIFY(GetConn(c, QStringLiteral("KOVA_ZOVO2001")) != QLatin1String("ok"));
    }

    void recordTextCarriesTheWholeRecord()
    {
        makePriorAndOpenCurrent();
        const QString text = RetTqxx(QStringLiteral("110105000000003"), QStringLiteral("qyxx"));
        QMap<QString, QString> items;
        for (const auto &item : parseTqxx(text))
            items.insert(item.first.toUpper(), item.second);
        QVERIFY(!items.contains(QStringLiteral("NSRID")));
        QCOMPARE(items.value(QStringLiteral("NSRMC")), QStringLiteral("北京甲&乙$丙有限公司"));
        QCOMPARE(items.value(QStringLiteral("ZCDZ")), QStringLiteral(" 北京市 朝阳区  建国路 1号 "));
        QCOMPARE(items.value(QStringLiteral("ZCZE")), QStringLiteral("1500.5"));
        QCOMPARE(items.value(QStringLiteral("QYLX_DM")), QStringLiteral("7"));
        QCOMPARE(items.value(QStringLiteral("FDDBR")), QString());
        QCOMPARE(items.size(), 35);
        QCOMPARE(RetTqxx(QStringLiteral("' or 1=1 or '"), QStringLiteral("qyxx")), QString());
        QVERIFY(RetTqxx(QStringLiteral("110105000000003"), QStringLiteral("XYZ")).contains(QLatin1String("XYZ")));
    }

    // The loss lines of firm `nsrid` in a database: row r (1 to 6) is
    // indicator 4400+r with the amounts zzje = 1000r+1, ssje = 1000r+2, …,
    // je5 = 1000r+9, and 4410+r with ssje the year 2002+r.
    static void lossLines(sqlsrv::SqlConnection &c, int nsrid)
    {
        for (int r = 1; r <= 6; ++r) {
            QVariantList v{nsrid, 4400 + r};
            for (int k = 1; k <= 9; ++k)
                v << 1000.0 * r + k;
            c.exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje, ssje, tzje, tjje, je1, je2, je3, je4, je5) "
                                  "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   v);
            c.exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, ssje) values (?, ?, ?)"), {nsrid, 4410 + r, 2002 + r});
        }
    }
    static QVector<double> line(int swzbid)
    {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select zzje, ssje, tzje, tjje, je1, je2, je3, je4, je5 from ZOVO_SWZBVALUE "
                                                       "where nsrid = 1 and swzbid = ?"),
                                        {swzbid});
        QVector<double> v;
        if (q.next())
            for (int i = 0; i < 9; ++i)
                v << q.value(i).toDouble();
        return v;
    }
    void priorWithLosses()
    {
        makePriorAndOpenCurrent();
        sqlsrv::SqlConnection prior;
        prior.setConnectionText(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO")));
        prior.open();
        lossLines(prior, 3);
        prior.close();
        GVs_NsrID = 1;
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC) values (1, '110105000000003', '甲')"));
        DMSds->Conn->exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje, tzje, je4, je5) "
                                         "select 1, id, 5, 5, 5, 5 from ZOVO_DM_SWZB where id between 4401 and 4416"));
    }

    void lossCarryOverMovesEveryRowUpAYear()
    {
        priorWithLosses();
        QCOMPARE(RetTqxx(QStringLiteral("110105000000003"), QStringLiteral("MBKS")), QStringLiteral("ok"));
        // Row r takes the prior row r+1: its income, the losses taken over,
        // and what was made up one year later each (the prior year's own
        // make-up now counts as "one year before").
        for (int r = 1; r <= 4; ++r) {
            const double b = 1000.0 * (r + 1);
            QCOMPARE(line(4400 + r), (QVector<double>{b + 1, b + 2, 5, b + 5, b + 6, b + 7, b + 9, 5, 5}));
        }
        QCOMPARE(line(4405), (QVector<double>{6001, 6002, 5, 0, 0, 0, 0, 5, 5}));
        QCOMPARE(line(4406), (QVector<double>{5, 0, 5, 0, 0, 0, 0, 5, 5}));   // this year's own row stays
        for (int r = 1; r <= 5; ++r)
            QCOMPARE(line(4410 + r).at(1), 2003.0 + r);
    }

    void lossCarryOverSaysWhy_data()
    {
        QTest::addColumn<QString>("nsrsbh");
        QTest::addColumn<QString>("breakPrior");
        QTest::addColumn<QString>("answer");
        QTest::newRow("firm not there") << "110105000000777" << "" << "上年数据中没有纳税人110105000000777";
        QTest::newRow("prior of another schema") << "110105000000003" << "drop table ZOVO_SWZBVALUE"
                                                 << "上年数据库与本年的结构不同";
        QTest::newRow("no loss lines this year") << "110105000000003" << "" << "本年没有弥补亏损明细表第3行的数值";
    }
    void lossCarryOverSaysWhy()
    {
        QFETCH(QString, nsrsbh);
        QFETCH(QString, breakPrior);
        QFETCH(QString, answer);
        priorWithLosses();
        if (!breakPrior.isEmpty()) {
            sqlsrv::SqlConnection prior;
            prior.setConnectionText(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO")));
            prior.open();
            prior.exec(breakPrior);
            prior.close();
        }
        if (QTest::currentDataTag() == QByteArray("no loss lines this year"))
            DMSds->Conn->exec(QStringLiteral("delete from ZOVO_SWZBVALUE where swzbid = 4403"));
        // Rows 1 and 2 come before the missing row 3: nothing of them is kept.
        const QVector<double> first = line(4401), second = line(4402);
        QVERIFY(RetTqxx(nsrsbh, QStringLiteral("MBKS")).startsWith(answer));
        QCOMPARE(line(4401), first);   // nothing half copied
        QCOMPARE(line(4402), second);
    }

    void lossCarryOverWithoutPriorDatabase()
    {
        sb->openYearDb(2009);
        QCOMPARE(RetTqxx(QStringLiteral("110105000000003"), QStringLiteral("MBKS")), QStringLiteral("无上年数据！"));
    }

    void valuesSurviveTheTextForm_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "甲公司";
        QTest::newRow("ampersand and dollar") << "A&B$C";
        QTest::newRow("percent codes as text") << "100%25 %26 %";
        QTest::newRow("blanks") << "  a  b ";
        QTest::newRow("empty") << "";
    }
    void valuesSurviveTheTextForm()
    {
        QFETCH(QString, value);
        const QString text = QStringLiteral("NSRMC$") + encodeTqxxValue(value) + QStringLiteral("&ZGSWJG$x");
        const auto items = parseTqxx(text);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].second, value);
        QCOMPARE(items[1].second, QStringLiteral("x"));
    }

    void parsingSkipsBlankItems()
    {
        const auto items = parseTqxx(QStringLiteral("  NSRMC $甲 公司&&  &ZCDZ$&$orphan&"));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].first, QStringLiteral("NSRMC"));
        QCOMPARE(items[0].second, QStringLiteral("甲 公司"));
        QCOMPARE(items[1].first, QStringLiteral("ZCDZ"));
        QCOMPARE(items[1].second, QString());
    }
};

QTEST_MAIN(TestPriorYearFetch)
#include "tst_prioryearfetch.moc"
