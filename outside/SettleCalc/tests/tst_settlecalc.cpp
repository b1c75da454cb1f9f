// The settlement-calculation interface on a real year database.

#include "filecheck.h"
#include "corekit.h"
#include "settlecalc.h"
#include "testkit.h"

#include <QtTest>

using namespace core;

class TestSettleCalc : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;

    static void exec(const QString &sql, const QVariantList &params = {}) { DMSds->Conn->exec(sql, params); }
    static QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q = DMSds->Conn->exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }
    static int flagRows(int nsrid)
    {
        return scalar(QStringLiteral("select count(*) from ZOVO_DM_CSParam where nsrid=?"), {nsrid}).toInt();
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
        resetLoginState();
    }

    void missingFlagsRowIsCreatedOutOfDate()
    {
        QCOMPARE(flagRows(7), 0);
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 0);
        QCOMPARE(flagRows(7), 1);
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 0);
        QCOMPARE(flagRows(7), 1);
    }

    void calAllOnItsOwnWaitsForAnotherWorkstation()
    {
        // Run outside a save (at login, when a host closes a form), the
        // calculation reads before it writes; it must hold the write lock from
        // its start, or it meets another workstation's save half-way and
        // fails at once instead of waiting for it.
        QVERIFY(!DMSds->Conn->inTransaction());
        testkit::OtherWorkstation other(sb->dataDir() + QStringLiteral("/KOVA_ZOVO2009.db"),
                                        QStringLiteral("update ZOVO_DM_CSParam set nstz = nstz"), 400);
        other.start();
        other.locked.acquire();
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QVERIFY(other.wait(10000));
        QVERIFY(other.committed);
        QVERIFY(!DMSds->Conn->inTransaction());
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
    }

    void calAllBringsTheAdjustmentsCurrent()
    {
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
        // Re-deriving with nothing of the other standard to clear leaves the
        // flags: its callers compute next or mark the figures out of date.
        QCOMPARE(ZovoCalKkzdChange(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
        QCOMPARE(ZovoSetCalParamNstz(7, 2009, 0), QStringLiteral("0"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 0);
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
        // Another firm's flags are its own.
        QCOMPARE(ZovoCheckIsCalNstz(8, 2009), 0);
    }

    // A calculation on its own is one commit; inside a caller's transaction
    // none; asking whether the figures are current none at all; a run that
    // changes nothing has nothing to commit.
    void aCalculationCommitsOnce()
    {
        Connection *c = DMSds->Conn;
        quint64 before = c->commitCount();
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(c->commitCount() - before, quint64(1));
        before = c->commitCount();
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 0);
        QCOMPARE(c->commitCount() - before, quint64(0));
        c->beginTrans();
        // The caller's own write: the figures marked out of date.
        QCOMPARE(ZovoSetCalParamNstz(7, 2009, 0), QStringLiteral("0"));
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(c->commitCount() - before, quint64(0));
        c->commitTrans();
        QCOMPARE(c->commitCount() - before, quint64(1));
        before = c->commitCount();
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(c->commitCount() - before, quint64(0));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
    }

    void markingAdjustmentsStaleAlsoMarksTheReturn()
    {
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoSetCalParamSbb(7, 2009), QStringLiteral("0"));
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 1);
        QCOMPARE(ZovoSetCalParamNstz(7, 2009, 0), QStringLiteral("0"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 0);
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 0);
        // Recalculating does not pretend the return was rebuilt.
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 0);
    }

    // The login and every form closed from the main window calculate again.
    // A run that changes no figure leaves a return built from the figures
    // current (else nobody could file it without rebuilding it first); one
    // that changes a figure marks it out of date, and so does a change of
    // standard that clears a computed figure.
    void theReturnGoesOutOfDateOnlyWhenAFigureChanges()
    {
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX (NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (7, '110000000000007', '丙公司', 1)"));
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoSetCalParamSbb(7, 2009), QStringLiteral("0"));
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 1);
        // As at every login: the standard's figures derived again, nothing
        // cleared, nothing written.
        const QString file = sqlsrv::fileStamp(DMSds->Conn->databaseFilePath());
        QCOMPARE(ZovoCalKkzdChange(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 1);
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 1);
        QCOMPARE(sqlsrv::fileStamp(DMSds->Conn->databaseFilePath()), file);

        // 附表一 line 4 (销售货物) changed behind the flags: line 3 (主营业务收入,
        // lines 4 to 7) becomes 1,000.00 and the return is out of date.
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 1000 where nsrid = 7 and swzbid = 4104"));
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid = 7 and swzbid = 4103")).toDouble(), 1000.0);
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 0);

        // Indicator 5006 is computed for standard 1 only (tjje = zzje - ssje
        // + tzje = 500.00); a change to standard 2 clears it, and the return
        // built with it is out of date.
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 500 where nsrid = 7 and swzbid = 5006"));
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        QCOMPARE(scalar(QStringLiteral("select tjje from ZOVO_SWZBVALUE where nsrid = 7 and swzbid = 5006")).toDouble(), 500.0);
        QCOMPARE(ZovoSetCalParamSbb(7, 2009), QStringLiteral("0"));
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set SYKJZD_DM = 2 where NSRID = 7"));
        QCOMPARE(ZovoCalKkzdChange(7, 2009), QStringLiteral("ok"));
        QCOMPARE(scalar(QStringLiteral("select tjje from ZOVO_SWZBVALUE where nsrid = 7 and swzbid = 5006")).toDouble(), 0.0);
        QCOMPARE(ZovoCheckIsCalSbb(7, 2009), 0);
    }

    void writesShareTheCallersTransaction()
    {
        QCOMPARE(ZovoCalAll(7, 2009), QStringLiteral("ok"));
        DMSds->Conn->beginTrans();
        QCOMPARE(ZovoSetCalParamNstz(7, 2009, 0), QStringLiteral("0"));
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 0);
        DMSds->Conn->rollbackTrans();
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 1);

        DMSds->Conn->beginTrans();
        QCOMPARE(ZovoSetCalParamNstz(7, 2009, 0), QStringLiteral("0"));
        DMSds->Conn->commitTrans();
        QCOMPARE(ZovoCheckIsCalNstz(7, 2009), 0);

        // A firm row created inside a rolled-back transaction is gone with it.
        DMSds->Conn->beginTrans();
        QCOMPARE(ZovoCalAll(9, 2009), QStringLiteral("ok"));
        DMSds->Conn->rollbackTrans();
        QCOMPARE(flagRows(9), 0);
    }

    void failuresAnswerTheirText()
    {
        exec(QStringLiteral("drop table ZOVO_DM_CSParam"));
        const QString answer = ZovoSetCalParamNstz(7, 2009, 0);
        QVERIFY(answer != QStringLiteral("0"));
        QVERIFY2(answer.contains(QStringLiteral("ZOVO_DM_CSParam"), Qt::CaseInsensitive), qPrintable(answer));
        QVERIFY(ZovoCalAll(7, 2009) != QStringLiteral("ok"));
        QVERIFY_THROWS_EXCEPTION(sqlsrv::DbError, ZovoCheckIsCalNstz(7, 2009));
    }

    void dbVersionComesFromTheSettingsRow()
    {
        QCOMPARE(ZovoGetDbVersion(), GCs_version_DB);
        exec(QStringLiteral("update ZOVO_DM_XTCX set PValue='2.5' where PName='DbVersion'"));
        QCOMPARE(ZovoGetDbVersion(), QStringLiteral("2.5"));
        exec(QStringLiteral("update ZOVO_DM_XTCX set yxbz=0 where PName='DbVersion'"));
        QCOMPARE(ZovoGetDbVersion(), QString());
    }

    void declarationNumbersAreNeverHandedOutTwice()
    {
        const int first = ZOVoGetMaxSbBh();
        const int second = ZOVoGetMaxSbBh();
        QVERIFY(first >= 1);
        QCOMPARE(second, first + 1);
        // Numbers stored meanwhile by any firm move the next one past them.
        exec(QStringLiteral("insert into ZOVO_2008NSSBB(NSRID, SSND, BBID, SBBH, BBLX) values (1, 2009, 1, ?, '511')"),
             {second + 40});
        QCOMPARE(ZOVoGetMaxSbBh(), second + 41);
        QCOMPARE(ZOVoGetMaxSbBh(), second + 42);
    }

    void taxPayableIsTheNamedIndicator_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousands") << 1234567.456 << "1,234,567.46";
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("negative") << -12.5 << "-12.50";
    }
    void taxPayableIsTheNamedIndicator()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        const int id = scalar(QStringLiteral("select PValue from ZOVO_DM_XTCX where PName='YnseSwzbid'")).toInt();
        QVERIFY(scalar(QStringLiteral("select count(*) from ZOVO_DM_SWZB where id=?"), {id}).toInt() == 1);
        GVs_NsrID = 5;
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje) values (5, ?, ?)"), {id, amount});
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje) values (6, ?, 99)"), {id});
        QCOMPARE(ZovoGetYnsr(), text);
    }

    void taxPayableWithoutValueRowIsZero()
    {
        GVs_NsrID = 5;
        QCOMPARE(ZovoGetYnsr(), QStringLiteral("0.00"));
    }

    void accountingLinkRoundTrip()
    {
        GVs_NsrID = 3;
        GISsnd = 2009;
        QStringList &empty = ZovoGetCwRec();
        QVERIFY(empty.isEmpty());

        const QStringList values{QStringLiteral(" srv "), QStringLiteral("001"), QStringLiteral("甲公司账套"),
                                 QStringLiteral("AIS20090001"), QStringLiteral("sa"), QStringLiteral("secret"),
                                 QStringLiteral("1")};
        QCOMPARE(ZovoSetCwRec(values), QStringLiteral("0"));
        QStringList &list = ZovoGetCwRec(2009, 3);
        QCOMPARE(list, QStringList({QStringLiteral("IP= srv "), QStringLiteral("ztdm=001"),
                                    QStringLiteral("ztmc=甲公司账套"), QStringLiteral("sjkmc=AIS20090001"),
                                    QStringLiteral("user=sa"), QStringLiteral("password="),
                                    QStringLiteral("cwrjlx=1")}));
        // The list belongs to the library: the same object every time.
        QCOMPARE(&ZovoGetCwRec(), &list);
        list.clear();

        // Storing again replaces, and other firms and years are untouched.
        exec(QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue) values (4, 2009, 'ztdm', '777')"));
        QStringList again = values;
        again[1] = QStringLiteral("002");
        QCOMPARE(ZovoSetCwRec(again), QStringLiteral("0"));
        QCOMPARE(ZovoGetCwRec(2009, 3).filter(QStringLiteral("ztdm=")), QStringList{QStringLiteral("ztdm=002")});
        QCOMPARE(ZovoGetCwRec(2009, 4), QStringList{QStringLiteral("ztdm=777")});
        QVERIFY(ZovoGetCwRec(2010, 3).isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_DM_USERPARAM where PName='password' and PValue<>''"))
                     .toInt(),
                 0);
    }

    void accountingLinkNeedsSevenTexts()
    {
        GVs_NsrID = 3;
        GISsnd = 2009;
        QVERIFY(ZovoSetCwRec({QStringLiteral("srv")}) != QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from ZOVO_DM_USERPARAM")).toInt(), 0);
    }

    void withoutDatabaseTheCallsFail()
    {
        shutdownDataModule();
        QVERIFY(ZovoCalAll(1, 2009) != QStringLiteral("ok"));
        QVERIFY_THROWS_EXCEPTION(sqlsrv::DbError, ZovoGetDbVersion());
    }
};

QTEST_MAIN(TestSettleCalc)
#include "tst_settlecalc.moc"
