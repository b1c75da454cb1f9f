// The annual return's transfer into the client's database by rule tables,
// over rules of the test's own: row and record numbers of fixed-count and
// per-record rules, the quoting by type, the declaration number, the checks
// that stop or ask, and a failing rule that leaves the client unchanged.

#include "efilingfixture.h"
#include "rulestransfer.h"

#include <QtTest>

using namespace efilingtest;
using efiling::RulesTransfer;

namespace {

const QString kKind = QStringLiteral("T");

void parameters(const QString &target = QStringLiteral("DSN="))
{
    exec(QStringLiteral("insert into ZOVO_DM_DZSB (BbLx, ssnd, DataTarget) values (?, 2008, ?)"), {kKind, target});
}

void rule(int xh, const QVariant &lx, const QString &table, const QString &source, const QString &query,
          const QVariant &fixRec = QVariant(), const QVariant &startRec = QVariant())
{
    exec(QStringLiteral("insert into ZOVO_DM_DZSB_FORMLAR (Bblx, SsNd, Xh, Lx, TABLENAME, QTABLENAME, QUERY, FIXREC, StartRec) "
                        "values (?, 2008, ?, ?, ?, ?, ?, ?, ?)"),
         {kKind, xh, lx, table, source, query, fixRec, startRec});
}

void column(int xh, int mx, int type, const QString &source, const QString &name, const QString &dtype,
            const QString &constant = QString(), bool filler = false)
{
    exec(QStringLiteral("insert into %1 (bblx, Ssnd, Xh, mxxh, ColType, QCOLNMAE, COLNAME, DTYPE, CONSTVALUE) "
                        "values (?, 2008, ?, ?, ?, ?, ?, ?, ?)")
             .arg(filler ? QStringLiteral("zovo_dm_dzsb_formlarmx_bc") : QStringLiteral("zovo_dm_dzsb_formlarmx")),
         {kKind, xh, mx, type, source, name, dtype, constant});
}

void check(int xh, int where, const QString &query, int expected, int kind, const QString &message)
{
    exec(QStringLiteral("insert into ZOVO_DM_DZSB_JC (Bblx, SsNd, xh, yxbz, JcLx, JCQUERY, TsValue, TsXxLx, TSXX) "
                        "values (?, 2008, ?, 1, ?, ?, ?, ?, ?)"),
         {kKind, xh, where, query, expected, kind, message});
}

const QString kTwo = QStringLiteral("select 'O''Neil' as mc, '' as rq from hsqjdual union all select 'B', '2008-12-31' from hsqjdual");

} // namespace

class TestRulesTransfer : public QObject {
    Q_OBJECT

    QString run(QStringList *log = nullptr)
    {
        efiling::DzsbBase base;
        base.ssqr = QStringLiteral("2008-01-01");
        base.sszr = QStringLiteral("2008-12-31");
        QStringList lines;
        RulesTransfer t(1, 2008, kKind, base, lines);
        const QString result = t.MakeWsSb();
        if (log)
            *log = lines;
        return result;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    // Row and record numbers: a fixed-count rule fills up to FIXREC rows with
    // filler rows from StartRec on; another rule numbers its records from
    // StartRec + 1.
    void rowAndRecordNumbers_data()
    {
        QTest::addColumn<QVariant>("lx");
        QTest::addColumn<QVariant>("fixRec");
        QTest::addColumn<QVariant>("startRec");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("fixed 5 from 3") << QVariant(1) << QVariant(5) << QVariant(3)
                                        << QStringList{QStringLiteral("3|1|O'Neil|NULL"), QStringLiteral("4|2|B|2008-12-31"),
                                                       QStringLiteral("5|3|-|NULL"), QStringLiteral("6|4|-|NULL"),
                                                       QStringLiteral("7|5|-|NULL")};
        QTest::newRow("fixed 1, more records") << QVariant() << QVariant(1) << QVariant(1)
                                               << QStringList{QStringLiteral("1|1|O'Neil|NULL"), QStringLiteral("2|2|B|2008-12-31")};
        QTest::newRow("per record, no start") << QVariant(2) << QVariant() << QVariant()
                                              << QStringList{QStringLiteral("1|1|O'Neil|NULL"), QStringLiteral("2|2|B|2008-12-31")};
        QTest::newRow("per record from 10") << QVariant(2) << QVariant() << QVariant(10)
                                            << QStringList{QStringLiteral("11|1|O'Neil|NULL"), QStringLiteral("12|2|B|2008-12-31")};
    }
    void rowAndRecordNumbers()
    {
        QFETCH(QVariant, lx);
        QFETCH(QVariant, fixRec);
        QFETCH(QVariant, startRec);
        QFETCH(QStringList, rows);
        Fixture fx;
        parameters();
        rule(1, lx, QStringLiteral("zs_bbmx"), kTwo, QStringLiteral("I"), fixRec, startRec);
        for (bool filler : {false, true}) {
            column(1, 1, 2, {}, QStringLiteral("sbbh"), QStringLiteral("int"), {}, filler);
            column(1, 2, 3, {}, QStringLiteral("xh"), QStringLiteral("varchar"), {}, filler);
            column(1, 3, 4, {}, QStringLiteral("bbid"), QStringLiteral("int"), {}, filler);
            if (filler)
                column(1, 4, 1, {}, QStringLiteral("v1"), QStringLiteral("varchar"), QStringLiteral("-"), true);
            else {
                column(1, 4, 0, QStringLiteral("mc"), QStringLiteral("v1"), QStringLiteral("varchar"));
                column(1, 5, 0, QStringLiteral("rq"), QStringLiteral("v2"), QStringLiteral("datetime"));
            }
        }
        QCOMPARE(run(), QStringLiteral("0"));
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.rows(QStringLiteral("select xh, bbid, v1, v2 from zs_bbmx order by cast(xh as integer)")), rows);
        QCOMPARE(fx.client.rows(QStringLiteral("select distinct sbbh from zs_bbmx")), QStringList{QStringLiteral("1")});
    }

    // The declaration number follows the highest in zs_sbbh; with no rules the
    // transaction is committed empty.
    void declarationNumber_data()
    {
        QTest::addColumn<int>("highest");
        QTest::addColumn<int>("number");
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("41") << 41 << 42;
    }
    void declarationNumber()
    {
        QFETCH(int, highest);
        QFETCH(int, number);
        Fixture fx;
        parameters();
        if (highest)
            fx.client.exec(QStringLiteral("insert into zs_sbbh (sbbh) values (%1)").arg(highest));
        QStringList log;
        QCOMPARE(run(&log), QStringLiteral("0"));
        QVERIFY(log.contains(QStringLiteral("Sbbh = %1").arg(number)));
    }

    // Texts reach the client as written, read back through its ODBC data
    // source: the firm's name from a placeholder (in a check on the client,
    // in a "D" statement and as a constant), Chinese and quoted texts of the
    // source query, a blank date as NULL. The client already holds a row of
    // the firm's name, which the check finds (the question comes) and the "D"
    // statement removes.
    void textsArriveIntact_data()
    {
        QTest::addColumn<QString>("firm");
        QTest::newRow("Chinese name") << QStringLiteral("北京示例科技有限公司");
        QTest::newRow("name with a quote") << QStringLiteral("O'Neil 公司");
    }
    void textsArriveIntact()
    {
        QFETCH(QString, firm);
        PlainLocale plain;
        Fixture fx;
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = ? where NSRID = 1"), {firm});
        fx.client.exec(QStringLiteral("insert into zs_bb (sbbh, bbid, v2) values (9, 51101, '%1')")
                           .arg(QString(firm).replace(QLatin1Char('\''), QLatin1String("''"))));
        parameters();
        check(1, 2, QStringLiteral("select count(*) from zs_bb where v2 = '!nsrmc!'"), 0, 2,
              QStringLiteral("!nsrmc!的申报表已录入，是否覆盖？"));
        rule(1, 2, QStringLiteral("zs_bb"), QStringLiteral("delete from zs_bb where v2 = '!nsrmc!'"), QStringLiteral("D"));
        rule(2, 2, QStringLiteral("zs_bb"),
             QStringLiteral("select '工业企业' as hy, 'O''Neil 公司' as mc, '' as rq from hsqjdual"), QStringLiteral("I"));
        column(2, 1, 2, {}, QStringLiteral("sbbh"), QStringLiteral("int"));
        column(2, 2, 1, {}, QStringLiteral("bbid"), QStringLiteral("int"), QStringLiteral("51106"));
        column(2, 3, 1, {}, QStringLiteral("v1"), QStringLiteral("varchar"), QStringLiteral("!nsrmc!"));
        column(2, 4, 0, QStringLiteral("hy"), QStringLiteral("v2"), QStringLiteral("varchar"));
        column(2, 5, 0, QStringLiteral("mc"), QStringLiteral("v3"), QStringLiteral("varchar"));
        column(2, 6, 0, QStringLiteral("rq"), QStringLiteral("v4"), QStringLiteral("datetime"));
        column(2, 7, 1, {}, QStringLiteral("v5"), QStringLiteral("varchar"), QStringLiteral("  "));
        fx.sb().boxes.expect(firm + QStringLiteral("的申报表已录入，是否覆盖？"), 1);
        QStringList log;
        QCOMPARE(run(&log), QStringLiteral("0"));
        TESTKIT_VERIFY_BOXES(fx.sb());
        // The empty zs_sbbh gives the declaration number 1; the earlier row 9 is gone.
        QCOMPARE(fx.client.odbcRows(QStringLiteral("select sbbh, bbid, v1, v2, v3, v4, v5 from zs_bb")),
                 QStringList{QStringLiteral("1|51106|") + firm + QStringLiteral("|工业企业|O'Neil 公司|NULL|")});
        // The log shows the statements with their values.
        const QString quotedFirm = QString(firm).replace(QLatin1Char('\''), QLatin1String("''"));
        QVERIFY(log.contains(QStringLiteral("delete from zs_bb where v2 = '") + quotedFirm + QLatin1Char('\'')));
        QVERIFY2(log.contains(QStringLiteral("insert into zs_bb(sbbh,bbid,v1,v2,v3,v4,v5) values (1,51106,'") + quotedFirm
                              + QStringLiteral("','工业企业','O''Neil 公司',Null,'')")),
                 qPrintable(log.join(QLatin1Char('\n'))));
    }

    // A value bound by its type: a blank number is 0, a blank text the empty
    // text, a blank date NULL; a text is never taken as a number.
    void binding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QVariant>("bound");
        QTest::newRow("varchar with a quote") << QStringLiteral("O'Neil 公司") << QStringLiteral("varchar") << true
                                              << QVariant(QStringLiteral("O'Neil 公司"));
        QTest::newRow("blank varchar") << QStringLiteral("  ") << QStringLiteral("varchar") << true << QVariant(QStringLiteral(""));
        QTest::newRow("blank datetime") << QString() << QStringLiteral("datetime") << true
                                        << QVariant(QMetaType(QMetaType::QString));
        QTest::newRow("datetime") << QStringLiteral("2008-12-31") << QStringLiteral("datetime") << true
                                  << QVariant(QStringLiteral("2008-12-31"));
        QTest::newRow("blank int") << QStringLiteral(" ") << QStringLiteral("int") << true << QVariant(0);
        QTest::newRow("int") << QStringLiteral(" 51106 ") << QStringLiteral("int") << true << QVariant(51106);
        QTest::newRow("numeric") << QStringLiteral("2500.5") << QStringLiteral("numeric") << true << QVariant(2500.5);
        QTest::newRow("blank numeric") << QString() << QStringLiteral("numeric") << true << QVariant(0);
        QTest::newRow("a text as a number") << QStringLiteral("1); delete from zs_jb") << QStringLiteral("numeric") << false
                                            << QVariant();
        QTest::newRow("unknown type") << QStringLiteral("1") << QStringLiteral("money") << false << QVariant();
    }
    void binding()
    {
        QFETCH(QString, value);
        QFETCH(QString, dtype);
        QFETCH(bool, valid);
        QFETCH(QVariant, bound);
        QVariant out;
        QCOMPARE(RulesTransfer::bound(value, dtype, &out), valid);
        if (!valid)
            return;
        QCOMPARE(out.isNull(), bound.isNull());
        QCOMPARE(out.typeId(), bound.typeId());
        QCOMPARE(out, bound);
    }

    // Quoting by type; an unknown type is a rule error.
    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("dtype");
        QTest::addColumn<QString>("written");
        QTest::newRow("varchar") << QStringLiteral("O'Neil") << QStringLiteral("varchar") << QStringLiteral("'O''Neil'");
        QTest::newRow("blank varchar") << QStringLiteral("  ") << QStringLiteral("varchar") << QStringLiteral("''");
        QTest::newRow("blank datetime") << QString() << QStringLiteral("datetime") << QStringLiteral("Null");
        QTest::newRow("datetime") << QStringLiteral("2008-12-31") << QStringLiteral("datetime") << QStringLiteral("'2008-12-31'");
        QTest::newRow("blank int") << QString() << QStringLiteral("int") << QStringLiteral("0");
        QTest::newRow("numeric") << QStringLiteral("2500.5") << QStringLiteral("numeric") << QStringLiteral("2500.5");
        QTest::newRow("a text as a number") << QStringLiteral("1); delete from zs_jb") << QStringLiteral("numeric") << QString();
        QTest::newRow("unknown type") << QStringLiteral("1") << QStringLiteral("money") << QString();
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, dtype);
        QFETCH(QString, written);
        QString out;
        QCOMPARE(RulesTransfer::quoted(value, dtype, &out), !written.isEmpty());
        if (!written.isEmpty())
            QCOMPARE(out, written);
    }

    // A failing rule rolls back what the rules before it wrote: the client's
    // database is as it was, and the error is the result.
    void failingRuleLeavesTheClientUnchanged_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message");
        // The client's missing table in Chinese; the driver's words go to the diagnostic log.
        QTest::newRow("statement fails") << QStringLiteral("table") << QStringLiteral("缺少所需的表或列");
        QTest::newRow("rule error") << QStringLiteral("column") << QStringLiteral("网上申报规则设置错误!");
    }
    void failingRuleLeavesTheClientUnchanged()
    {
        QFETCH(QString, problem);
        QFETCH(QString, message);
        Fixture fx;
        parameters();
        rule(1, 2, QStringLiteral("zs_sbbh"), QStringLiteral("select 1 as x from hsqjdual"), QStringLiteral("I"));
        column(1, 1, 2, {}, QStringLiteral("sbbh"), QStringLiteral("int"));
        rule(2, 2, problem == QLatin1String("table") ? QStringLiteral("zs_missing") : QStringLiteral("zs_bb"),
             QStringLiteral("select 1 as x from hsqjdual"), QStringLiteral("I"));
        column(2, 1, problem == QLatin1String("table") ? 2 : 0, QStringLiteral("nosuch"), QStringLiteral("sbbh"),
               QStringLiteral("int"));
        fx.sb().boxes.expect(QStringLiteral("网上申报错误,错误信息："));
        const QString result = run();
        TESTKIT_VERIFY_BOXES(fx.sb());
        QVERIFY2(result.contains(message), qPrintable(result));
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_sbbh")).toInt(), 0);
    }

    // Checks: a differing value stops (kind 1) or asks (kinds 2 and 3); a
    // refusal ends the transfer with nothing written.
    void checks_data()
    {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("stop, on the year database") << 1 << 1 << 0 << QStringLiteral("1");
        QTest::newRow("stop, on the client") << 2 << 1 << 0 << QStringLiteral("1");
        QTest::newRow("ask yes/no, no") << 2 << 2 << 2 << QStringLiteral("1");
        QTest::newRow("ask yes/no, yes") << 2 << 2 << 1 << QStringLiteral("0");
        QTest::newRow("ask ok/cancel, cancel") << 2 << 3 << 2 << QStringLiteral("1");
        QTest::newRow("another kind goes on") << 2 << 7 << 0 << QStringLiteral("0");
    }
    void checks()
    {
        QFETCH(int, where);
        QFETCH(int, kind);
        QFETCH(int, answer);
        QFETCH(QString, result);
        Fixture fx;
        parameters();
        check(1, where, where == 1 ? QStringLiteral("select count(*) from ZOVO_DJ_NSRXX where NSRMC = '!nsrmc!'")
                                   : QStringLiteral("select count(*) from qyxx where nsrbh = '!nsrsbh!'"),
              5, kind, QStringLiteral("!nsrmc!不符"));
        rule(1, 2, QStringLiteral("zs_sbbh"), QStringLiteral("select 1 as x from hsqjdual"), QStringLiteral("I"));
        column(1, 1, 2, {}, QStringLiteral("sbbh"), QStringLiteral("int"));
        if (kind != 7)
            fx.sb().boxes.expect(QStringLiteral("北京示例科技有限公司不符"), answer);
        QCOMPARE(run(), result);
        TESTKIT_VERIFY_BOXES(fx.sb());
        QCOMPARE(fx.client.scalar(QStringLiteral("select count(*) from zs_sbbh")).toInt(), result == QLatin1String("0") ? 1 : 0);
    }

    // The parameter row: missing, without a target, or a target that does not open.
    void parameterProblems_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("no row") << QStringLiteral("-") << QStringLiteral("网上申报错误, 错误信息：未设置网上申报参数!");
        QTest::newRow("no target") << QString() << QStringLiteral("网上申报错误, 错误信息：未设置网上申报目标数据源!");
        QTest::newRow("unknown data source") << QStringLiteral("DSN=NoSuchSource")
                                             << QStringLiteral("网上申报错误，错误信息：网上申报目标数据源设置错误！");
    }
    void parameterProblems()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        Fixture fx;
        if (target != QLatin1String("-"))
            parameters(target);
        fx.sb().boxes.expect(message);
        QCOMPARE(run(), QStringLiteral("1"));
        TESTKIT_VERIFY_BOXES(fx.sb());
    }

    // The log never shows a login the catalogue's text might carry.
    void credentialsNeverLogged()
    {
        QCOMPARE(RulesTransfer::withoutCredentials(QStringLiteral("DSN=x;UID=a;PWD=secret;Password=p2")),
                 QStringLiteral("DSN=x;UID=;PWD=;Password="));
    }
};

QTEST_MAIN(TestRulesTransfer)
#include "tst_rulestransfer.moc"
