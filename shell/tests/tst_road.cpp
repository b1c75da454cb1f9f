// The whole road through the program with the shipped catalogue: start, log
// in to an annual period, switch tabs, open linked forms, clear the figures,
// log in again to a prepayment period, and close; and "在线升级" from the help
// menu of a person's session.

#include "apppaths.h"
#include "copycheck.h"
#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "onlineupdate.h"
#include "settingsstore.h"
#include "shellapp.h"
#include "shelltestkit.h"
#include "testkit.h"
#include "updateserver.h"

#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <functional>

using namespace core;
using namespace shelltest;


class TestRoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }

    void wholeRoad()
    {
        resetLoginState();
        testkit::Sandbox sb;
        useSandboxServer(sb);
        desk::FixedClock clock(QDateTime(QDate(2010, 8, 20), QTime(10, 0)));
        sb.openYearDb(2009);
        addFirm(1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"), 2);
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 10, ssje = 20 where nsrid = 1"));
        exec(QStringLiteral("insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,3,'2010-07-01','2010-09-30',14,4321)"));
        shutdownDataModule();
        const QString savedPath = GVs_Bpl_Path;
        GVs_Bpl_Path = makePackageFolder(sb);

        sb.boxes.expect(QStringLiteral("装载SettleAdjust.bpl失败!"));
        sb.boxes.expect(QStringLiteral("清空数据后无法恢复"), 1);
        sb.boxes.expect(QStringLiteral("装载TFrm_YjMain失败!"));
        sb.boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);

        QStringList seen;
        auto *main = static_cast<shell::TFrm_QyTaxHub *>(nullptr);
        when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
            auto *login = qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"));
            login->cxNd->setCurrentIndex(login->cxNd->findText(QStringLiteral("2009")));
            login->okClicked();
            when([] { return visibleForm("Frm_QyTaxHub") != nullptr; }, [&] {
                main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                seen << main->statusPanel(2);
                // The adjustments tab: its board, then a link it carries.
                main->switchTab(main->tabLabel(5));
                TFrm_Sds_Base *board = visibleForm("FrmTaxHub3");
                seen << (board ? board->is_ParamStr : QStringLiteral("no board"));
                QMetaObject::invokeMethod(board->findChild<QObject *>(QStringLiteral("PMainI11")), "clicked");
                // The base tab frees the adjustments board (program list).
                main->switchTab(main->tabLabel(2));
                seen << (FindAppComponent(QStringLiteral("FrmTaxHub3")) ? "kept" : "freed");
                seen << (visibleForm("FrmTaxHub") ? "base board" : "no base board");
                // The firm form, from the menu.
                qobject_cast<QAction *>(hub::ownedControls(main).value(QStringLiteral("miqyxx")))->trigger();
                main->clearData();
                seen << scalar(QStringLiteral("select sum(zzje+ssje) from ZOVO_SWZBVALUE where nsrid=1")).toString();
                // Log in again, to the third quarter of 2010.
                when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
                    auto *again = qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"));
                    again->cxYwlx->setCurrentIndex(1);
                    again->cxNd->setCurrentIndex(again->cxNd->findText(QStringLiteral("2010")));
                    again->okClicked();
                });
                main->reLogin();
                seen << main->statusPanel(2) << main->LYJDhtYnse->text();
                qobject_cast<QAction *>(hub::ownedControls(main).value(QStringLiteral("miyjsj")))->trigger();
                main->close();
            });
        });
        const int rc = shell::runTaxDesk(*qApp, {0});
        GVs_Bpl_Path = savedPath;
        QVERIFY(!g_timedOut);
        QCOMPARE(rc, 0);
        QCOMPARE(seen, QStringList({"汇算年度:2009", "14", "freed", "base board", "0",
                                    "所属期:2010-07-01 至 2010-09-30", "4,321.00"}));
        QCOMPARE(GVs_Isyj, 1);
        QVERIFY(!FindAppComponent(QStringLiteral("Frm_QyTaxHub")));
        // A display name set on the application is put after every window's own
        // title by the window system ("企业信息 — …"), which cut the titles
        // short; the program leaves it unset and each window carries its caption.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        TESTKIT_VERIFY_BOXES(sb);
        unloadAll();
        resetLoginState();
    }

    void onlineUpdateFromTheHelpMenu_data()
    {
        // The version the update server offers against the installed 3.9.
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("told");
        QTest::newRow("3.10 is newer: backup and updater") << "3.10" << QString();
        QTest::newRow("3.9 is current") << "3.9" << "您的系统已经是最新版本,不需要升级！";
    }

    void onlineUpdateFromTheHelpMenu()
    {
        QFETCH(QString, offered);
        QFETCH(QString, told);
        resetLoginState();
        testkit::Sandbox sb;
        useSandboxServer(sb);
        desk::FixedClock clock(QDateTime(QDate(2009, 4, 20), QTime(15, 30, 12)));
        sb.openYearDb(2008);
        addFirm(1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"), 2);
        shutdownDataModule();
        updsrv::UpdateServer server;
        QVERIFY(server.start());
        auto st = server.settings();
        st.maxVersion = offered;
        server.setSettings(st);
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                      QStringLiteral("Version"), QStringLiteral("3.9"));
        // The installed program's update settings name the server.
        const QString cfg = sb.programDir() + QStringLiteral("/update_cfg.ini");
        QFile::remove(cfg);   // the build's own file is only linked in
        {
            QFile f(cfg);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[config]\r\nAPP_Url=" + server.host().toUtf8() + "\r\nAPP_NAME=avl\r\n");
        }
        const QString savedPath = GVs_Bpl_Path;
        GVs_Bpl_Path = makePackageFolder(sb);

        if (!told.isEmpty())
            sb.boxes.expect(told);
        sb.boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);
        QString menuTitle;
        bool asked = false;
        when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
            auto *login = qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"));
            login->cxNd->setCurrentIndex(login->cxNd->findText(QStringLiteral("2008")));
            login->okClicked();
            when([] { return visibleForm("Frm_QyTaxHub") != nullptr; }, [&] {
                auto *main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                // The item as a person finds it: under the help menu of the menu bar.
                QAction *update = nullptr;
                for (QAction *top : main->menuBar()->actions())
                    if (top->menu())
                        for (QAction *a : top->menu()->actions())
                            if (a->text() == QStringLiteral("在线升级")) {
                                update = a;
                                menuTitle = top->text();
                            }
                if (!update || !update->isEnabled()) {
                    main->close();
                    return;
                }
                update->trigger();
                asked = shell::onlineUpdateRunning();
                // The menu returns at once; the rest follows the server's answer.
                when([] { return !shell::onlineUpdateRunning(); }, [main] { main->close(); });
            });
        });
        const int rc = shell::runTaxDesk(*qApp, {0});
        GVs_Bpl_Path = savedPath;
        QVERIFY(!g_timedOut);
        QCOMPARE(rc, 0);
        QCOMPARE(menuTitle, QStringLiteral("帮助(&H)"));
        QVERIFY(asked);
        TESTKIT_VERIFY_BOXES(sb);
        // One question to the server: the logon of the update script.
        const QList<updsrv::Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QStringLiteral("POST"));
        QCOMPARE(requests[0].target, QStringLiteral("/avl/avl-update.asp"));
        QCOMPARE(requests[0].body, QByteArray("cmd=logon&productversion=qxn&productname=hqquna"));
        // The open year database of the session, copied whole before the
        // updater starts, with the firm in it: the file, or the server's dump.
        const QString backup = desk::userFolder(QStringLiteral("BACKUP")) + QStringLiteral("/KOVA_ZOVO_20090420153012.bak");
        if (told.isEmpty()) {
            QCOMPARE(sb.launches.launches.size(), 1);
            QCOMPARE(QFileInfo(sb.launches.launches[0].target).fileName(), QStringLiteral("PatchRunner"));
            QVERIFY(QFileInfo::exists(backup));
            QString why;
            QCOMPARE(testkit::readBackCopy(sb, backup, QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID = 1"), &why),
                     QVariantList{QStringLiteral("甲公司")});
            QVERIFY2(why.isEmpty(), qPrintable(why));
        } else {
            QVERIFY(sb.launches.launches.isEmpty());
            QVERIFY(!QFileInfo::exists(backup));
        }
        unloadAll();
        resetLoginState();
    }
};

QTEST_MAIN(TestRoad)
#include "tst_road.moc"
