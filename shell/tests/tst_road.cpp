// The whole road through the program with the shipped catalogue: start, log
// in to an annual period, switch tabs, open linked forms, clear the figures,
// log in again to a prepayment period, and close.

#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "shellapp.h"
#include "shelltestkit.h"
#include "testkit.h"

#include <QComboBox>
#include <QtTest>
#include <functional>

using namespace core;
using namespace shelltest;


class TestRoad : public QObject {
    Q_OBJECT

private slots:
    void wholeRoad()
    {
        resetLoginState();
        testkit::Sandbox sb;
        desk::FixedClock clock(QDateTime(QDate(2010, 8, 20), QTime(10, 0)));
        sb.openYearDb(2009);
        addFirm(1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"), 2);
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 10, ssje = 20 where nsrid = 1"));
        exec(QStringLiteral("insert into JDYJ_JDSBMX (nsrid,ssnd,jd,ssqr,sszr,xh,ljje) values (1,2010,3,'2010-07-01','2010-09-30',14,4321)"));
        shutdownDataModule();
        const QString savedPath = GVs_Bpl_Path;
        GVs_Bpl_Path = makePackageFolder(sb);
        qputenv("XDG_RUNTIME_DIR", (sb.root() + QStringLiteral("/run")).toUtf8());
        QDir().mkpath(sb.root() + QStringLiteral("/run"));
        QFile::setPermissions(sb.root() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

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
};

QTEST_MAIN(TestRoad)
#include "tst_road.moc"
