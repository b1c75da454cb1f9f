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
#include "serveroffice.h"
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

// An office whose program reaches the server through the test kit's link.
struct LinkedOffice {
    testkit::ServerLink link;
    Office office{link.server()};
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
        LinkedOffice linked;
        QVERIFY2(linked.link.problem().isEmpty(), qPrintable(linked.link.problem()));
        Office &office = linked.office;
        testkit::ServerLink &link = linked.link;
        office.sb.boxes.expect(QStringLiteral("保存成功！"));
        office.sb.boxes.expect(QStringLiteral("保存失败:与数据库服务器 ") + link.server() + kLost);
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
                watch = std::make_unique<Watch>([&link] { return link.frozen(); }, office.sb);
                link.freeze();
                QMetaObject::invokeMethod(firm, "L_saveClick");
                watch->look();
                link.thaw();
                firm->close();
            });
            main->close();
        });
        TESTKIT_VERIFY_BOXES(office.sb);
        QVERIFY(watch);
        const QString why = watch->problems({QStringLiteral("正在保存数据请稍侯。。。。")});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The server reachable again holds the first save, not the second.
        QCOMPARE(scalarOn(link.server(), QStringLiteral("select ZCZE from ZOVO_DJ_NSRXX where NSRID = 1")).toDouble(), 800.0);
    }

    // The settlement calculation that follows the firm form freezes as it
    // marks its figures current: the statement waits for an answer that
    // never comes.
    void calculationFrozenWaitingForTheServer()
    {
        if (!testkit::inOwnNetwork())
            return testkit::runInOwnNetwork();
        LinkedOffice linked;
        QVERIFY2(linked.link.problem().isEmpty(), qPrintable(linked.link.problem()));
        Office &office = linked.office;
        testkit::ServerLink &link = linked.link;
        const QString sums = QStringLiteral("select sum(zzje) || '/' || sum(ssje) || '/' || sum(tzje) || '/' || sum(tjje) "
                                            "from ZOVO_SWZBVALUE where nsrid = 1");
        const QString nstz = QStringLiteral("select nstz from ZOVO_DM_CSParam where nsrid = 1");
        office.sb.boxes.expect(QStringLiteral("保存成功！"));
        office.sb.boxes.expect(QStringLiteral("与数据库服务器 ") + link.server() + kLost);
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
                watch = std::make_unique<Watch>([&link] { return link.frozen(); }, office.sb);
                link.freezeWhenSent("set nstz = 1");
                firm->close();
            });
            watch->look();
            link.thaw();
            main->close();
        });
        TESTKIT_VERIFY_BOXES(office.sb);
        QCOMPARE(savedFlag.toInt(), 0);
        QVERIFY(watch);
        // The server's wait is told in a window of its own, unless the
        // calculation had lasted long enough before the freeze to show its
        // own progress window, which then stays up through the wait.
        const QString why = watch->problems({QStringLiteral("正在等待数据库服务器 %1 答复，请稍候……").arg(link.server()),
                                             QStringLiteral("正在初始化数据请稍侯。。。。")});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Nothing of the run was stored: the figures as the save left them,
        // still to be computed.
        QCOMPARE(scalarOn(link.server(), sums).toString(), savedSums);
        QCOMPARE(scalarOn(link.server(), nstz).toInt(), 0);
    }

    // "在线升级": the server's dump freezes in the middle of copying a table.
    void backupFrozenWaitingForTheServer()
    {
        if (!testkit::inOwnNetwork())
            return testkit::runInOwnNetwork();
        LinkedOffice linked;
        QVERIFY2(linked.link.problem().isEmpty(), qPrintable(linked.link.problem()));
        Office &office = linked.office;
        testkit::ServerLink &link = linked.link;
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
                                   .arg(link.server()));
        std::unique_ptr<Watch> watch;
        office.session([&](shell::TFrm_QyTaxHub *main) {
            QAction *update = nullptr;
            for (QAction *top : main->menuBar()->actions())
                if (top->menu())
                    for (QAction *a : top->menu()->actions())
                        if (a->text() == QStringLiteral("在线升级"))
                            update = a;
            QVERIFY(update);
            watch = std::make_unique<Watch>([&link] { return link.frozen(); }, office.sb);
            link.freezeWhenSent("COPY ");
            update->trigger();
            when([] { return !shell::onlineUpdateRunning(); }, [&, main] {
                watch->look();
                link.thaw();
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
