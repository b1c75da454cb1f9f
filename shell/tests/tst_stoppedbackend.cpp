// An office's database server whose backend takes the connection but never
// answers (stopped, or stalled on its disk: the kernel still acknowledges,
// so the connection's keepalives see nothing). The firm's save and the
// backup before an update are waited for with a bound a person sees: after
// a few seconds the waiting window offers to stop waiting, and at the
// answer's deadline the program stops by itself. Either way the person is
// told, nothing of the save or the copy is stored (also once the backend
// runs again: the server ends it), and the windows paint meanwhile. A
// backend that is only slow is cancelled on the server, and the session
// goes on.

#include "apppaths.h"
#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "onlineupdate.h"
#include "progress.h"
#include "progresswindow.h"
#include "serveroffice.h"
#include "settingsstore.h"
#include "shellapp.h"
#include "shelltestkit.h"
#include "sqlconnection.h"
#include "testkit.h"
#include "updateserver.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace core;
using namespace shelltest;

namespace {

const QString kWaitLine = QStringLiteral("正在等待数据库服务器 %1 答复，请稍候……");

// The server writes the firm's record slowly (as a busy server does), so
// that a save can be caught in the middle of it.
void slowFirmWrites(const testkit::Sandbox &sb, int seconds)
{
    testkit::onDatabase(sb, QStringLiteral("KOVA_ZOVO"),
                        {QStringLiteral("create or replace function test_slow_write() returns trigger language plpgsql as"
                                        " $$ begin perform pg_sleep(%1); return new; end $$")
                             .arg(seconds),
                         QStringLiteral("create trigger test_slow_write before update on ZOVO_DJ_NSRXX"
                                        " for each row execute function test_slow_write()")});
}

void normalFirmWrites(const testkit::Sandbox &sb)
{
    testkit::onDatabase(sb, QStringLiteral("KOVA_ZOVO"),
                        {QStringLiteral("drop trigger if exists test_slow_write on ZOVO_DJ_NSRXX")});
}

// Clicks the waiting window's 停止等待 as a person does, once it is offered
// (a timer that goes on while the program waits).
class StopClicker : public QObject {
public:
    StopClicker()
    {
        shell::runsDuringWaits(&m_timer);
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *w = qobject_cast<core::ProgressWindow *>(core::FindAppComponent(QStringLiteral("Frm_ServerWait")));
            if (!w || !w->isVisible() || !w->button() || !w->button()->isEnabled())
                return;
            m_offeredLine = w->text();
            m_note = w->note();
            QTest::mouseClick(w->button(), Qt::LeftButton);
            m_clicked = true;
            m_timer.stop();
        });
        m_timer.start();
    }
    bool clicked() const { return m_clicked; }
    QString offeredLine() const { return m_offeredLine; }
    QString note() const { return m_note; }

private:
    QTimer m_timer;
    bool m_clicked = false;
    QString m_offeredLine;
    QString m_note;
};

// Notes whether the waiting window offered to stop, without clicking.
class OfferSeen : public QObject {
public:
    OfferSeen()
    {
        shell::runsDuringWaits(&m_timer);
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *w = qobject_cast<core::ProgressWindow *>(core::FindAppComponent(QStringLiteral("Frm_ServerWait")));
            if (w && w->isVisible() && w->button())
                m_seen = true;
        });
        m_timer.start();
    }
    bool seen() const { return m_seen; }

private:
    QTimer m_timer;
    bool m_seen = false;
};

// Sets the answer's deadline while it lives.
struct Deadline {
    int before = sqlsrv::answerDeadline();
    explicit Deadline(int ms) { sqlsrv::setAnswerDeadline(ms); }
    ~Deadline() { sqlsrv::setAnswerDeadline(before); }
};

const QString kLost = QStringLiteral("的连接已中断，数据没有保存");

} // namespace

class TestStoppedBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }

    // The backend is stopped in the middle of writing the firm's record,
    // inside the save's transaction.
    void firmSaveWithTheBackendStopped_data()
    {
        QTest::addColumn<bool>("personStops");
        QTest::newRow("the person stops waiting") << true;
        QTest::newRow("the deadline passes") << false;
    }
    void firmSaveWithTheBackendStopped()
    {
        QFETCH(bool, personStops);
        const QString server = testkit::testServer();
        Office office(server);
        Deadline deadline(personStops ? 120000 : 8000);
        slowFirmWrites(office.sb, 2);
        office.sb.boxes.expect(QStringLiteral("保存成功！"));
        office.sb.boxes.expect(QStringLiteral("保存失败:数据库服务器 ") + server);
        // The firm form's close calculates again on the connection given up:
        // told at once, as a connection broken.
        office.sb.boxes.expect(kLost);
        office.sb.boxes.expect(kLost);
        std::unique_ptr<testkit::BackendStop> stop;
        std::unique_ptr<Watch> watch;
        std::unique_ptr<StopClicker> clicker;
        std::unique_ptr<OfferSeen> offer;
        office.session([&](shell::TFrm_QyTaxHub *main) {
            Office::firmForm(main, [&](TFrm_Sds_Base *firm) {
                completeFirm(firm, QStringLiteral("800"));
                QMetaObject::invokeMethod(firm, "L_saveClick");
                completeFirm(firm, QStringLiteral("900"));
                stop = std::make_unique<testkit::BackendStop>(
                    QStringLiteral("select pid from pg_stat_activity where datname = 'KOVA_ZOVO'"
                                   " and application_name = 'TaxDesk' and wait_event = 'PgSleep'"));
                watch = std::make_unique<Watch>([&stop] { return stop->stopped(); }, office.sb);
                offer = std::make_unique<OfferSeen>();
                if (personStops)
                    clicker = std::make_unique<StopClicker>();
                QMetaObject::invokeMethod(firm, "L_saveClick");
                watch->look();
                firm->close();
            });
            main->close();
        });
        TESTKIT_VERIFY_BOXES(office.sb);
        QVERIFY(stop && watch);
        QVERIFY2(stop->problem().isEmpty(), qPrintable(stop->problem()));
        QVERIFY(stop->stopped());
        QVERIFY(offer->seen());
        if (personStops) {
            QVERIFY(clicker->clicked());
            QCOMPARE(clicker->offeredLine(), kWaitLine.arg(server));
            QVERIFY2(clicker->note().startsWith(QStringLiteral("已等待")), qPrintable(clicker->note()));
        }
        const QString told = office.sb.boxes.texts().value(1);
        QVERIFY2(told.contains(QStringLiteral("没有答复")) && told.contains(QStringLiteral("已停止等待"))
                     && told.contains(QStringLiteral("数据没有保存")),
                 qPrintable(told));
        // Told within the bound (the offer after 5 s, or the deadline of
        // 8 s, then the cancel's and the end's 5 s), the windows painting.
        const QString why = watch->problems({kWaitLine.arg(server)}, 30000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The backend running again does not finish the save: the server
        // ends it, and holds the first save, not the second.
        const int pid = stop->pid();
        stop->resume();
        QVERIFY(testkit::backendGone(pid, 15000));
        QCOMPARE(scalarOn(server, QStringLiteral("select ZCZE from ZOVO_DJ_NSRXX where NSRID = 1")).toDouble(), 800.0);
        normalFirmWrites(office.sb);
    }

    // A backend that is only slow is cancelled when the person stops
    // waiting: told, nothing stored, and the same session saves at once
    // when asked again.
    void aSlowSaveIsCancelledAndTheSessionGoesOn()
    {
        const QString server = testkit::testServer();
        Office office(server);
        const double before = scalarOn(server, QStringLiteral("select ZCZE from ZOVO_DJ_NSRXX where NSRID = 1")).toDouble();
        slowFirmWrites(office.sb, 60);
        office.sb.boxes.expect(QStringLiteral("保存失败:已停止等待数据库服务器 ") + server
                               + QStringLiteral("的答复，服务器上的这项操作已经取消。数据没有保存。"));
        office.sb.boxes.expect(QStringLiteral("保存成功！"));
        std::unique_ptr<StopClicker> clicker;
        QElapsedTimer waited;
        qint64 stoppedAfter = -1;
        office.session([&](shell::TFrm_QyTaxHub *main) {
            Office::firmForm(main, [&](TFrm_Sds_Base *firm) {
                completeFirm(firm, QStringLiteral("900"));
                clicker = std::make_unique<StopClicker>();
                waited.start();
                QMetaObject::invokeMethod(firm, "L_saveClick");
                stoppedAfter = waited.elapsed();
                QCOMPARE(scalarOn(server, QStringLiteral("select ZCZE from ZOVO_DJ_NSRXX where NSRID = 1")).toDouble(), before);
                normalFirmWrites(office.sb);
                QMetaObject::invokeMethod(firm, "L_saveClick");
                firm->close();
            });
            main->close();
        });
        TESTKIT_VERIFY_BOXES(office.sb);
        QVERIFY(clicker && clicker->clicked());
        // Offered after 5 s; the cancel answered at once.
        QVERIFY2(stoppedAfter >= shell::kOfferStopAfterMs && stoppedAfter < shell::kOfferStopAfterMs + 10000,
                 qPrintable(QString::number(stoppedAfter)));
        QCOMPARE(scalarOn(server, QStringLiteral("select ZCZE from ZOVO_DJ_NSRXX where NSRID = 1")).toDouble(), 900.0);
    }

    // "在线升级": the backend of the server's dump stops in the middle of it.
    void backupWithTheBackendStopped_data()
    {
        QTest::addColumn<bool>("personStops");
        QTest::newRow("the person stops waiting") << true;
        QTest::newRow("the deadline passes") << false;
    }
    void backupWithTheBackendStopped()
    {
        QFETCH(bool, personStops);
        const QString server = testkit::testServer();
        Office office(server);
        // The deadline well after the offer to stop (5 s): the dump's silence
        // is counted from its start, a beat before the wait's window.
        Deadline deadline(personStops ? 120000 : 10000);
        desk::FixedClock clock(QDateTime(QDate(2009, 4, 20), QTime(15, 30, 12)));
        updsrv::UpdateServer updates;
        QVERIFY(updates.start());
        auto settings = updates.settings();
        settings.maxVersion = QStringLiteral("3.10");
        updates.setSettings(settings);
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                      QStringLiteral("Version"), QStringLiteral("3.9"));
        const QString cfg = office.sb.programDir() + QStringLiteral("/update_cfg.ini");
        QFile::remove(cfg);   // the build's own file is only linked in
        {
            QFile f(cfg);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[config]\r\nAPP_Url=" + updates.host().toUtf8() + "\r\nAPP_NAME=avl\r\n");
        }
        const QString notCopied = QStringLiteral("备份失败：数据库服务器%1上的数据库KOVA_ZOVO没有备份（pg_dump）：").arg(server);
        office.sb.boxes.expect(notCopied + (personStops ? QStringLiteral("已按要求停止等待，备份已取消")
                                                        : QStringLiteral("数据库服务器在10秒内没有答复")));
        std::unique_ptr<testkit::BackendStop> stop;
        std::unique_ptr<Watch> watch;
        std::unique_ptr<StopClicker> clicker;
        std::unique_ptr<OfferSeen> offer;
        office.session([&](shell::TFrm_QyTaxHub *main) {
            QAction *update = nullptr;
            for (QAction *top : main->menuBar()->actions())
                if (top->menu())
                    for (QAction *a : top->menu()->actions())
                        if (a->text() == QStringLiteral("在线升级"))
                            update = a;
            QVERIFY(update);
            stop = std::make_unique<testkit::BackendStop>(
                QStringLiteral("select pid from pg_stat_activity where application_name like 'TaxDesk backup %'"));
            watch = std::make_unique<Watch>([&stop] { return stop->stopped(); }, office.sb);
            offer = std::make_unique<OfferSeen>();
            if (personStops)
                clicker = std::make_unique<StopClicker>();
            update->trigger();
            when([] { return !shell::onlineUpdateRunning(); }, [&, main] {
                watch->look();
                main->close();
            }, 60000);
        });
        TESTKIT_VERIFY_BOXES(office.sb);
        QVERIFY(stop && watch);
        QVERIFY2(stop->problem().isEmpty(), qPrintable(stop->problem()));
        QVERIFY(stop->stopped());
        QVERIFY(offer->seen());
        if (personStops)
            QVERIFY(clicker->clicked());
        const QString why = watch->problems({QStringLiteral("正在备份数据库“KOVA_ZOVO”，请稍候……")}, 30000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // No copy, whole or in part, and no update started; the dump's
        // session goes as soon as its backend runs again.
        QVERIFY(office.sb.launches.launches.isEmpty());
        const QDir backups(desk::userFolder(QStringLiteral("BACKUP")));
        QCOMPARE(backups.entryList(QDir::Files | QDir::Hidden), QStringList());
        const int pid = stop->pid();
        stop->resume();
        QVERIFY(testkit::backendGone(pid, 15000));
    }
};

QTEST_MAIN(TestStoppedBackend)
#include "tst_stoppedbackend.moc"
