// An office's database server that stops answering in the middle of the
// work (a cut cable, a stalled host: no reply, no reset): the firm's save,
// the settlement calculation after it and the backup before an update are
// each told within half a minute that the connection broke, nothing of
// theirs is stored, and meanwhile the windows keep painting and a progress
// window says what the program does. The program reaches the server through
// the test kit's link, which freezes as a cable is cut.

#include "apppaths.h"
#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "onlineupdate.h"
#include "progress.h"
#include "progresswindow.h"
#include "settingsstore.h"
#include "shellapp.h"
#include "shelltestkit.h"
#include "testkit.h"
#include "updateserver.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace core;
using namespace shelltest;

namespace {

// How long a silent server may hold the program up before it is told: the
// connections notice it within 25 s; the rest is room for a busy machine.
constexpr qint64 kToldWithinMs = 40000;
// The longest the windows may go without painting meanwhile (they paint
// every few milliseconds while the program waits; a wait on the server that
// blocked them would last the whole 25 s).
constexpr qint64 kLongestStillMs = 3000;

// Watches the interface thread while the program works: how long its event
// loop went without turning at most, which progress windows it showed, and
// when the link froze and the first box after it came.
class Watch : public QObject {
public:
    Watch(const testkit::ServerLink &link, const testkit::Sandbox &sb) : m_link(link), m_sb(sb)
    {
        shell::runsDuringWaits(&m_tick);   // it must not be held back by a wait
        m_tick.setInterval(20);
        connect(&m_tick, &QTimer::timeout, this, [this] { look(); });
        m_sinceTick.start();
        m_clock.start();
        m_tick.start();
    }

    // Takes a look now (also done every 20 ms while the event loop turns):
    // the moment a box came is only seen when one looks.
    void look()
    {
        const qint64 gap = m_sinceTick.restart();
        if (m_frozenAt >= 0 && m_toldAt < 0)
            m_longest = qMax(m_longest, gap);
        if (m_frozenAt < 0 && m_link.frozen()) {
            m_frozenAt = m_clock.elapsed();
            m_boxesAtFreeze = int(m_sb.boxes.texts().size());
        }
        if (m_frozenAt >= 0 && m_toldAt < 0 && m_sb.boxes.texts().size() > m_boxesAtFreeze)
            m_toldAt = m_clock.elapsed();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<core::ProgressWindow *>(w); p && p->isVisible() && !m_lines.contains(p->text()))
                m_lines << p->text();
    }

    // Empty when the link froze, the program told it within the bound, the
    // windows painted meanwhile and a progress window showed one of `lines`;
    // else what went otherwise.
    QString problems(const QStringList &lines) const
    {
        if (m_frozenAt < 0)
            return QStringLiteral("the link never froze");
        if (toldAfterMs() < 0 || toldAfterMs() > kToldWithinMs)
            return QStringLiteral("told %1 ms after the freeze").arg(toldAfterMs());
        if (m_longest > kLongestStillMs)
            return QStringLiteral("the windows did not paint for %1 ms").arg(m_longest);
        if (std::none_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return m_lines.contains(l); }))
            return QStringLiteral("progress windows shown: ") + m_lines.join(QLatin1Char('|'));
        return QString();
    }

    // From the link's freeze to the first box after it (-1: none came).
    qint64 toldAfterMs() const { return m_frozenAt < 0 || m_toldAt < 0 ? -1 : m_toldAt - m_frozenAt; }

private:
    const testkit::ServerLink &m_link;
    const testkit::Sandbox &m_sb;
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_frozenAt = -1;
    qint64 m_toldAt = -1;
    int m_boxesAtFreeze = 0;
    QStringList m_lines;
};

// A statement on the year database through a connection of the test's own
// (the server reachable again).
QVariant scalarOn(const QString &server, const QString &sql, const QVariantList &params = {})
{
    sqlsrv::SqlConnection c;
    c.setConnectionText(Get_ConnStr(server, QStringLiteral("KOVA_ZOVO")));
    c.open();
    QSqlQuery q = c.exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// The firm form's entries a save needs, as a person completes them, and the
// total assets typed.
void completeFirm(TFrm_Sds_Base *firm, const QString &assets)
{
    for (QComboBox *box : firm->findChildren<QComboBox *>())
        if (box->currentIndex() < 0 && box->count() > 0)
            box->setCurrentIndex(0);
    auto type = [firm](const char *name, const QString &text) {
        auto *edit = firm->findChild<QLineEdit *>(QLatin1String(name));
        QVERIFY2(edit, name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    type("dbedit_zcze", assets);
    type("dbedit_cyrs", QStringLiteral("25"));
}

// An office with a year database of 2008 on the server and a firm in it;
// the program's settings name the server by the link.
struct Office {
    testkit::ServerLink link;
    testkit::Sandbox sb;
    QString savedPackages;

    Office()
    {
        resetLoginState();
        g_timedOut = false;
        sb.openYearDb(2008);
        addFirm(1, QStringLiteral("110108000000001"), QStringLiteral("甲公司"), 2);
        // No income abroad: the foreign-credit method "未选择".
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set ZGSWJG = ?, JWDKFF = 265 where NSRID = 1"),
             {QStringLiteral("北京市海淀区国家税务局")});
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 1000, ssje = 1000 where nsrid = 1 and swzbid in "
                            "(select swzbid from ZOVO_DM_SWZBFLMX where flid = 33)"));
        shutdownDataModule();
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("Data Source"), link.server());
        savedPackages = useBuiltPackages(sb);
    }
    ~Office()
    {
        GVs_Bpl_Path = savedPackages;
        unloadAll();
        resetLoginState();
    }

    // Logs in to the firm and runs `work` in the main window, then closes it.
    void session(const std::function<void(shell::TFrm_QyTaxHub *)> &work)
    {
        sb.boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);
        when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
            qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->okClicked();
            when([] { return visibleForm("Frm_QyTaxHub") != nullptr; }, [&] {
                auto *main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                work(main);
            });
        });
        QCOMPARE(shell::runTaxDesk(*qApp, {0}), 0);
        QVERIFY(!g_timedOut);
    }

    // Opens the firm form from the menu and runs `work` on it once it shows.
    static void firmForm(shell::TFrm_QyTaxHub *main, const std::function<void(TFrm_Sds_Base *)> &work)
    {
        when([] { return visibleForm("Frm_Sds_qyxx") != nullptr; }, [work] { work(visibleForm("Frm_Sds_qyxx")); });
        qobject_cast<QAction *>(hub::ownedControls(main).value(QStringLiteral("miqyxx")))->trigger();
    }
};

const QString kLost = QStringLiteral("的连接已中断，数据没有保存");

} // namespace

class TestFrozenServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }

    // The cable is cut before the save is clicked: the save's first words
    // to the server are never acknowledged.
    void firmSaveStartedWhileTheServerIsSilent()
    {
        if (!testkit::inOwnNetwork())
            return testkit::runInOwnNetwork();
        Office office;
        QVERIFY2(office.link.problem().isEmpty(), qPrintable(office.link.problem()));
        office.sb.boxes.expect(QStringLiteral("保存成功！"));
        office.sb.boxes.expect(QStringLiteral("保存失败:与数据库服务器 ") + office.link.server() + kLost);
        // Closing the firm form calculates again and shows the tax payable,
        // on a connection the server has long given up: told at once, as a
        // server gone.
        office.sb.boxes.expect(kLost);
        office.sb.boxes.expect(kLost);
        std::unique_ptr<Watch> watch;
        office.session([&](shell::TFrm_QyTaxHub *main) {
            Office::firmForm(main, [&](TFrm_Sds_Base *firm) {
                completeFirm(firm, QStringLiteral("800"));
                QMetaObject::invokeMethod(firm, "L_saveClick");
                completeFirm(firm, QStringLiteral("900"));
                watch = std::make_unique<Watch>(office.link, office.sb);
                office.link.freeze();
                QMetaObject::invokeMethod(firm, "L_saveClick");
                watch->look();
                office.link.thaw();
                firm->close();
            });
            main->close();
        });
        TESTKIT_VERIFY_BOXES(office.sb);
        QVERIFY(watch);
        const QString why = watch->problems({QStringLiteral("正在保存数据请稍侯。。。。")});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The server reachable again holds the first save, not the second.
        QCOMPARE(scalarOn(office.link.server(), QStringLiteral("select ZCZE from ZOVO_DJ_NSRXX where NSRID = 1")).toDouble(), 800.0);
    }

    // The settlement calculation that follows the firm form freezes as it
    // marks its figures current: the statement waits for an answer that
    // never comes.
    void calculationFrozenWaitingForTheServer()
    {
        if (!testkit::inOwnNetwork())
            return testkit::runInOwnNetwork();
        Office office;
        QVERIFY2(office.link.problem().isEmpty(), qPrintable(office.link.problem()));
        const QString sums = QStringLiteral("select sum(zzje) || '/' || sum(ssje) || '/' || sum(tzje) || '/' || sum(tjje) "
                                            "from ZOVO_SWZBVALUE where nsrid = 1");
        const QString nstz = QStringLiteral("select nstz from ZOVO_DM_CSParam where nsrid = 1");
        office.sb.boxes.expect(QStringLiteral("保存成功！"));
        office.sb.boxes.expect(QStringLiteral("与数据库服务器 ") + office.link.server() + kLost);
        // The tax payable shown after it, on the connection given up.
        office.sb.boxes.expect(kLost);
        std::unique_ptr<Watch> watch;
        QString savedSums;
        QVariant savedFlag;
        office.session([&](shell::TFrm_QyTaxHub *main) {
            Office::firmForm(main, [&](TFrm_Sds_Base *firm) {
                completeFirm(firm, QStringLiteral("800"));
                QMetaObject::invokeMethod(firm, "L_saveClick");
                // What the save stored: the figures to compute again.
                savedSums = scalarOn(testkit::testServer(), sums).toString();
                savedFlag = scalarOn(testkit::testServer(), nstz);
                watch = std::make_unique<Watch>(office.link, office.sb);
                office.link.freezeWhenSent("set nstz = 1");
                firm->close();
            });
            watch->look();
            office.link.thaw();
            main->close();
        });
        TESTKIT_VERIFY_BOXES(office.sb);
        QCOMPARE(savedFlag.toInt(), 0);
        QVERIFY(watch);
        // The server's wait is told in a window of its own, unless the
        // calculation had lasted long enough before the freeze to show its
        // own progress window, which then stays up through the wait.
        const QString why = watch->problems({QStringLiteral("正在等待数据库服务器 %1 答复，请稍候……").arg(office.link.server()),
                                             QStringLiteral("正在初始化数据请稍侯。。。。")});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Nothing of the run was stored: the figures as the save left them,
        // still to be computed.
        QCOMPARE(scalarOn(office.link.server(), sums).toString(), savedSums);
        QCOMPARE(scalarOn(office.link.server(), nstz).toInt(), 0);
    }

    // "在线升级": the server's dump freezes in the middle of copying a table.
    void backupFrozenWaitingForTheServer()
    {
        if (!testkit::inOwnNetwork())
            return testkit::runInOwnNetwork();
        Office office;
        QVERIFY2(office.link.problem().isEmpty(), qPrintable(office.link.problem()));
        desk::FixedClock clock(QDateTime(QDate(2009, 4, 20), QTime(15, 30, 12)));
        updsrv::UpdateServer server;
        QVERIFY(server.start());
        auto settings = server.settings();
        settings.maxVersion = QStringLiteral("3.10");
        server.setSettings(settings);
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                      QStringLiteral("Version"), QStringLiteral("3.9"));
        const QString cfg = office.sb.programDir() + QStringLiteral("/update_cfg.ini");
        QFile::remove(cfg);   // the build's own file is only linked in
        {
            QFile f(cfg);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[config]\r\nAPP_Url=" + server.host().toUtf8() + "\r\nAPP_NAME=avl\r\n");
        }
        office.sb.boxes.expect(QStringLiteral("备份失败：数据库服务器%1上的数据库KOVA_ZOVO没有备份（pg_dump）：与数据库服务器的连接已中断")
                                   .arg(office.link.server()));
        std::unique_ptr<Watch> watch;
        office.session([&](shell::TFrm_QyTaxHub *main) {
            QAction *update = nullptr;
            for (QAction *top : main->menuBar()->actions())
                if (top->menu())
                    for (QAction *a : top->menu()->actions())
                        if (a->text() == QStringLiteral("在线升级"))
                            update = a;
            QVERIFY(update);
            watch = std::make_unique<Watch>(office.link, office.sb);
            office.link.freezeWhenSent("COPY ");
            update->trigger();
            when([] { return !shell::onlineUpdateRunning(); }, [&, main] {
                watch->look();
                office.link.thaw();
                main->close();
            }, 60000);
        });
        TESTKIT_VERIFY_BOXES(office.sb);
        QVERIFY(watch);
        const QString why = watch->problems({QStringLiteral("正在备份数据库“KOVA_ZOVO”，请稍候……")});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // No copy, whole or in part, and no update started.
        QVERIFY(office.sb.launches.launches.isEmpty());
        const QDir backups(desk::userFolder(QStringLiteral("BACKUP")));
        QCOMPARE(backups.entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestFrozenServer)
#include "tst_frozenserver.moc"
