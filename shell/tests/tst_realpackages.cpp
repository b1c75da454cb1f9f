// The program's own packages reached the way a user reaches them: the firm
// form from the menu, the workbench from the adjustments board and a sheet of
// the annual return from the reports menu, with the shipped catalogue and
// template and the package folder of the build.

#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "shellapp.h"
#include "sheetcontrol.h"
#include "shelltestkit.h"
#include "testkit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>
#include <functional>

using namespace core;
using namespace shelltest;


class TestRealPackages : public QObject {
    Q_OBJECT

private slots:
    void firmFormWorkbenchAndReturnOpenFromTheMainWindow()
    {
        resetLoginState();
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        addFirm(1, QStringLiteral("440301123456789"), QStringLiteral("乙公司"), 2);
        shutdownDataModule();
        const QString savedPath = useBuiltPackages(sb);
        sb.boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);

        QStringList seen;
        when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
            auto *login = qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"));
            login->okClicked();
            when([] { return visibleForm("Frm_QyTaxHub") != nullptr; }, [&] {
                auto *main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                // The general adjustments button of the adjustments board opens the workbench.
                main->switchTab(main->tabLabel(5));
                TFrm_Sds_Base *board = visibleForm("FrmTaxHub3");
                QVERIFY(board);
                when([] { return visibleForm("FrmZovoMain") != nullptr; }, [&] {
                    TFrm_Sds_Base *wb = visibleForm("FrmZovoMain");
                    seen << QStringLiteral("workbench %1/%2").arg(wb->ii_ParamId).arg(wb->ii_SwzbFlid);
                    wb->close();
                });
                QMetaObject::invokeMethod(board->findChild<QObject *>(QStringLiteral("PMainI11")), "clicked");
                seen << (FindAppComponent(QStringLiteral("FrmZovoMain")) ? "workbench kept" : "workbench freed");
                // The firm form from the menu, showing the logged-in firm.
                when([] { return visibleForm("Frm_Sds_qyxx") != nullptr; }, [&] {
                    TFrm_Sds_Base *firm = visibleForm("Frm_Sds_qyxx");
                    auto *name = firm->findChild<QLineEdit *>(QStringLiteral("dbedit_nsrmc"));
                    seen << (name ? name->text() : QStringLiteral("no name field"));
                    firm->close();
                });
                qobject_cast<QAction *>(hub::ownedControls(main).value(QStringLiteral("miqyxx")))->trigger();
                // Schedule 3 of the return from the menu: rebuilt, filled, headed by the firm.
                auto returnSheet = [] {
                    TFrm_Sds_Base *f = visibleForm("Frm_Sds_NSSB");
                    return f ? f->findChild<gridsheet::SheetControl *>(QStringLiteral("Cell_NsSb")) : nullptr;
                };
                when([&] {
                    gridsheet::SheetControl *sheet = returnSheet();
                    return sheet && sheet->GetCellString(1, 3, sheet->GetCurSheet()).contains(QStringLiteral("乙公司"));
                }, [&] {
                    gridsheet::SheetControl *sheet = returnSheet();
                    seen << QStringLiteral("return sheet %1: %2").arg(sheet->GetCurSheet()).arg(sheet->GetCellString(1, 3, sheet->GetCurSheet()));
                    visibleForm("Frm_Sds_NSSB")->close();
                });
                qobject_cast<QAction *>(hub::ownedControls(main).value(QStringLiteral("mifb3")))->trigger();
                main->close();
            });
        });
        const int rc = shell::runTaxDesk(*qApp, {0});
        GVs_Bpl_Path = savedPath;
        QVERIFY(!g_timedOut);
        QCOMPARE(rc, 0);
        QCOMPARE(seen, QStringList({QStringLiteral("workbench 1006/33"), QStringLiteral("workbench freed"), QStringLiteral("乙公司"),
                                    QStringLiteral("return sheet 7: 纳税人名称：乙公司")}));
        TESTKIT_VERIFY_BOXES(sb);
        unloadAll();
        resetLoginState();
    }
};

QTEST_MAIN(TestRealPackages)
#include "tst_realpackages.moc"
