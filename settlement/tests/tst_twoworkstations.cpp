// Two workstations on one year database: a second process of this program
// saves into the firm's income schedule (收入明细表) or runs the firm's
// calculation while this one saves an amount in the workbench. Each save
// reads what its formulas and the calculation decide on inside its own
// transaction, so whichever comes second builds on the first; a save that
// meets the other's lock waits for it, and one that waits too long is refused
// with the reason in Chinese and writes nothing.

#include "settlecalc.h"
#include "wbopen.h"

#include "scriptedmessages.h"
#include "sqlconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace core;
using namespace wbtest;

namespace {

const int kYear = 2009;
// 收入明细表 of the 2008 return in the workbench: menu group 1009, its
// category 10092 with 主营业务收入 (item 41040) and 其他业务收入 (item 41050).
const int kGroup = 1009;
const int kIncome = 10092;

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The other workstation's side, run as this program with
// "--other-workstation <server> <database> <action> <number> [<amount>]":
//   save <item> <amount>  saves the amount of a 收入明细 item in the workbench;
//   calculate <holdMs>    runs the firm's calculation in a write transaction
//                         and holds it that long before the commit.
// It says "locked" once it holds the write lock, then "saved"/"done:<answer>",
// and "box:<text>" for every message box.
int otherWorkstation(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    desk::ScriptedMessages boxes;
    GISsnd = kYear;
    GVs_NsrID = 1;
    GVs_NsrSbh = QStringLiteral("110105000000001");
    GVs_Sykjzk = 1;
    Init_DB(Get_ConnStr(args.at(2), args.at(3)));
    QString msg;
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        say(QStringLiteral("box:") + msg);
        return 3;
    }
    int code = 0;
    if (args.at(4) == QLatin1String("save")) {
        TFrmZovoMain *form = openWorkbench(kGroup, kIncome);
        form->SaveSwzb(args.at(5).toInt(), QStringLiteral("zzje"), args.value(6));
        say(QStringLiteral("saved"));
        freeForm(form);
    } else {
        sqlsrv::SqlConnection &conn = *DMSds->Conn;
        try {
            conn.beginTrans();
            say(QStringLiteral("locked"));
            ZovoSetCalParamNstz(1, kYear, 0);
            const QString answer = ZovoCalAll(1, kYear);
            QThread::msleep(args.at(5).toULong());
            conn.commitTrans();
            say(QStringLiteral("done:") + answer);
        } catch (const std::exception &e) {
            say(QStringLiteral("box:") + QString::fromUtf8(e.what()));
            code = 4;
        }
    }
    for (const QString &text : boxes.texts())
        say(QStringLiteral("box:") + text);
    DisConn_DB();
    return code;
}

} // namespace

class TestTwoWorkstations : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Login> login;
    TFrmZovoMain *form = nullptr;
    std::unique_ptr<QProcess> other;

    // Starts the other workstation's process on this test's year database.
    void startOther(const QStringList &action)
    {
        other = std::make_unique<QProcess>();
        other->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other->start(QCoreApplication::applicationFilePath(),
                     QStringList{QStringLiteral("--other-workstation"), login->sb->server(),
                                 DMSds->Conn->databaseName()}
                         + action);
        QVERIFY2(other->waitForStarted(10000), qPrintable(other->errorString()));
    }
    // Waits for a line of the other workstation that starts with `prefix`.
    QString waitForLine(const QString &prefix)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            while (other->canReadLine()) {
                const QString line = QString::fromUtf8(other->readLine()).trimmed();
                m_otherSaid << line;
                if (line.startsWith(prefix))
                    return line;
            }
            if (other->state() == QProcess::NotRunning && !other->canReadLine())
                break;
            other->waitForReadyRead(200);
        }
        return QString();
    }
    // Lets the other workstation finish; answers everything it said.
    QStringList finishOther()
    {
        if (other->state() != QProcess::NotRunning)
            other->waitForFinished(60000);
        while (other->canReadLine())
            m_otherSaid << QString::fromUtf8(other->readLine()).trimmed();
        const QString rest = QString::fromUtf8(other->readAll()).trimmed();
        if (!rest.isEmpty())
            m_otherSaid << rest;
        return m_otherSaid;
    }
    QStringList m_otherSaid;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        m_otherSaid.clear();
        login = std::make_unique<Login>();
    }
    void cleanup()
    {
        if (other && other->state() != QProcess::NotRunning)
            other->waitForFinished(60000);
        other.reset();
        const QString problems = closeWorkbench(form, login);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Both workstations save a line of the income schedule at the same
    // moment (a third holds the write lock until both wait for it). The
    // category's total 4101 and the main table's 营业收入 (line 1) hold both
    // amounts, whichever save came second: 9,000,000 + 1,000,000 = 10,000,000.
    void twoIncomeScheduleSavesAtOnce()
    {
        testkit::OtherWorkstation third(login->sb->dataDir() + QLatin1Char('/') + DMSds->Conn->databaseName()
                                            + QStringLiteral(".db"),
                                        QStringLiteral("update ZOVO_DM_CSParam set nstz = nstz where nsrid = 1"), 1500);
        third.start();
        third.locked.acquire();
        startOther({QStringLiteral("save"), QStringLiteral("41050"), QStringLiteral("1000000")});
        form = openWorkbench(kGroup, kIncome);
        form->SaveSwzb(41040, QStringLiteral("zzje"), QStringLiteral("9000000"));
        const QStringList said = finishOther();
        third.wait();
        QVERIFY(third.committed);
        QCOMPARE(other->exitCode(), 0);
        QCOMPARE(said, QStringList{QStringLiteral("saved")});
        QCOMPARE(value(4104, QStringLiteral("zzje")), 9000000.0);
        QCOMPARE(value(4105, QStringLiteral("zzje")), 1000000.0);
        QCOMPARE(value(4101, QStringLiteral("zzje")), 10000000.0);
        QCOMPARE(value(2001, QStringLiteral("zzje")), 10000000.0);
        QCOMPARE(value(2013, QStringLiteral("zzje")), 10000000.0);
        // The last save brought the figures current.
        QCOMPARE(ZovoCheckIsCalNstz(1, kYear), 1);
        // The grid shows both workstations' amounts once it is read again.
        freeForm(form);
        form = openWorkbench(kGroup, kIncome);
        const int row = form->CdsSwzb->rowOfId(41050);
        QVERIFY(row >= 0);
        QCOMPARE(form->CdsSwzb->rows().at(row).amounts[0], 1000000.0);
    }

    // The other workstation runs the firm's calculation and holds its write
    // transaction; the workbench save waits for it and then computes the
    // figures again from its own amount: 4101 = main line 1 = 9,000,000,
    // the figures current.
    void aSaveWaitsForTheOtherWorkstationsCalculation()
    {
        startOther({QStringLiteral("calculate"), QStringLiteral("800")});
        QCOMPARE(waitForLine(QStringLiteral("locked")), QStringLiteral("locked"));
        form = openWorkbench(kGroup, kIncome);
        QElapsedTimer t;
        t.start();
        form->SaveSwzb(41040, QStringLiteral("zzje"), QStringLiteral("9000000"));
        const QStringList said = finishOther();
        QCOMPARE(other->exitCode(), 0);
        QVERIFY2(said.contains(QStringLiteral("done:ok")), qPrintable(said.join(QLatin1Char('|'))));
        QCOMPARE(value(4104, QStringLiteral("zzje")), 9000000.0);
        QCOMPARE(value(4101, QStringLiteral("zzje")), 9000000.0);
        QCOMPARE(value(2001, QStringLiteral("zzje")), 9000000.0);
        QCOMPARE(ZovoCheckIsCalNstz(1, kYear), 1);
    }

    // A save that waits longer than the busy timeout for the other
    // workstation's calculation is refused with the reason in Chinese and
    // writes nothing; once the other is done the same save goes through.
    void aSaveRefusedWhileTheOtherCalculatesTooLong()
    {
        const int oldTimeout = sqlsrv::SqlConnection::busyTimeout();
        sqlsrv::SqlConnection::setBusyTimeout(300);
        DMSds->Conn->close();
        DMSds->Conn->open();
        sqlsrv::SqlConnection::setBusyTimeout(oldTimeout);
        startOther({QStringLiteral("calculate"), QStringLiteral("3000")});
        QCOMPARE(waitForLine(QStringLiteral("locked")), QStringLiteral("locked"));
        form = openWorkbench(kGroup, kIncome);
        login->sb->boxes.expect(QStringLiteral("保存失败：另一工作站正在保存数据，数据库暂时被占用。请稍后再试。"));
        form->SaveSwzb(41040, QStringLiteral("zzje"), QStringLiteral("9000000"));
        QVERIFY(!DMSds->Conn->inTransaction());
        QCOMPARE(value(4104, QStringLiteral("zzje")), 0.0);
        QCOMPARE(value(4101, QStringLiteral("zzje")), 0.0);
        const int row = form->CdsSwzb->rowOfId(41040);
        QCOMPARE(form->CdsSwzb->rows().at(row).amounts[0], 0.0);
        const QStringList said = finishOther();
        QCOMPARE(other->exitCode(), 0);
        QVERIFY2(said.contains(QStringLiteral("done:ok")), qPrintable(said.join(QLatin1Char('|'))));
        form->SaveSwzb(41040, QStringLiteral("zzje"), QStringLiteral("9000000"));
        QCOMPARE(value(4104, QStringLiteral("zzje")), 9000000.0);
        QCOMPARE(value(2001, QStringLiteral("zzje")), 9000000.0);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--other-workstation") == 0)
        return otherWorkstation(argc, argv);
    QApplication app(argc, argv);
    TestTwoWorkstations test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoworkstations.moc"
