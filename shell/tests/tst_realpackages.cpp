// The program's own packages reached the way a user reaches them: the firm
// form from the menu, the workbench from the adjustments board and a sheet of
// the annual return from the reports menu, the service board from the help
// menu, with the shipped catalogue and template and the package folder of the
// build.

#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "shellapp.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "shelltestkit.h"
#include "testkit.h"
#include "launcher.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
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

    // The 账务数据 board's link to 附表一 opens the return's schedule, which
    // is worked out and cannot be typed into: a key typed on a line says so
    // and where that line's figure is entered, and the sheet stays as it was.
    // The two links of the 账务数据 page, each to its schedule, and a line of
    // it that the user enters on a workbench page.
    void returnScheduleSaysWhereItsLinesAreEntered_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("page");
        QTest::newRow("附表一") << "LLink1" << "销售货物" << "附表一 收入明细表";
        QTest::newRow("附表二") << "LLink2" << "销售货物成本" << "附表二 成本费用明细表";
    }

    void returnScheduleSaysWhereItsLinesAreEntered()
    {
        QFETCH(QString, link);
        QFETCH(QString, line);
        QFETCH(QString, page);
        resetLoginState();
        testkit::Sandbox sb;
        sb.openYearDb(2008);
        addFirm(1, QStringLiteral("440301123456789"), QStringLiteral("乙公司"), 1);
        shutdownDataModule();
        const QString savedPath = useBuiltPackages(sb);
        // The board's button as it reads (应纳税额 on 纳税申报), then the
        // window it opens and the page there.
        sb.boxes.expect(QStringLiteral("纳税申报表由录入的数据生成，不能在表上修改。本行的数据请到主窗口“纳税申报”页，点击“应纳税额”"
                                       "打开“企业所得税年度纳税申报表（主表及附表一、附表二）”窗口，在“%1”中录入。")
                            .arg(page));
        sb.boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);

        QStringList seen;
        // The sheet once the return is built and shown: the firm's name in its head.
        auto filledSheet = []() -> gridsheet::SheetControl * {
            TFrm_Sds_Base *f = visibleForm("Frm_Sds_NSSB");
            auto *sheet = f ? f->findChild<gridsheet::SheetControl *>(QStringLiteral("Cell_NsSb")) : nullptr;
            if (!sheet)
                return nullptr;
            for (int r = 1; r <= 6; ++r)
                for (int c = 1; c < sheet->GetCols(sheet->GetCurSheet()); ++c)
                    if (sheet->GetCellString(c, r, sheet->GetCurSheet()).contains(QStringLiteral("乙公司")))
                        return sheet;
            return nullptr;
        };
        when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
            qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->okClicked();
            when([] { return visibleForm("Frm_QyTaxHub") != nullptr; }, [&] {
                auto *main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                main->switchTab(main->tabLabel(3));
                TFrm_Sds_Base *board = visibleForm("FrmTaxHub1");
                QVERIFY(board);
                when([&] { return filledSheet() != nullptr; }, [&] {
                    gridsheet::SheetControl *sheet = filledSheet();
                    const int s = sheet->GetCurSheet();
                    // The line as a person finds it on the sheet; its amount at the right.
                    int row = 0;
                    for (int r = 1; r < sheet->GetRows(s) && !row; ++r)
                        for (int c = 1; c < sheet->GetCols(s); ++c)
                            if (sheet->GetCellString(c, r, s).contains(line))
                                row = r;
                    QVERIFY(row > 0);
                    const int col = sheet->GetCols(s) - 1;
                    sheet->MoveToCell(col, row);
                    const QString before = sheet->GetCellString(col, row, s);
                    QTest::keyClick(sheet->view(), Qt::Key_5);
                    seen << (sheet->GetCellString(col, row, s) == before ? QStringLiteral("sheet unchanged")
                                                                        : QStringLiteral("typed into the sheet"));
                    visibleForm("Frm_Sds_NSSB")->close();
                });
                QMetaObject::invokeMethod(board->findChild<QObject *>(link), "clicked");
                main->close();
            });
        });
        const int rc = shell::runTaxDesk(*qApp, {0});
        GVs_Bpl_Path = savedPath;
        QVERIFY(!g_timedOut);
        QCOMPARE(rc, 0);
        QCOMPARE(seen, QStringList{QStringLiteral("sheet unchanged")});
        TESTKIT_VERIFY_BOXES(sb);
        unloadAll();
        resetLoginState();
    }

    // The service board from the help menu, then what its links open: an
    // answer in the detail window, the laws of a year in the browser.
    void serviceBoardOpensFromTheHelpMenu()
    {
        resetLoginState();
        testkit::Sandbox sb;
        desk::RecordingLauncher launches;
        sb.openYearDb(2008);
        addFirm(1, QStringLiteral("440301123456789"), QStringLiteral("乙公司"), 2);
        shutdownDataModule();
        const QString savedPath = useBuiltPackages(sb);
        sb.boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);

        QStringList seen;
        auto click = [](QObject *form, const char *link) {
            QObject *l = form->findChild<QObject *>(QString::fromLatin1(link));
            QVERIFY2(l, link);
            QVERIFY2(qobject_cast<QWidget *>(l)->isVisible(), link);
            QMetaObject::invokeMethod(l, "clicked");
        };
        when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
            qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->okClicked();
            when([] { return visibleForm("Frm_QyTaxHub") != nullptr; }, [&] {
                auto *main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                auto *item = qobject_cast<QAction *>(hub::ownedControls(main).value(QStringLiteral("missfw")));
                QVERIFY(item);
                QVERIFY(main->findChild<QMenu *>(QStringLiteral("mnuHelp"))->actions().contains(item));
                when([] { return visibleForm("FrmServiceHallMain") != nullptr; }, [&] {
                    TFrm_Sds_Base *board = visibleForm("FrmServiceHallMain");
                    seen << board->windowTitle();
                    when([] { return visibleForm("Frm_SsfwMx") != nullptr; }, [&] {
                        TFrm_Sds_Base *mx = visibleForm("Frm_SsfwMx");
                        seen << QStringLiteral("%1 %2").arg(mx->windowTitle()).arg(mx->ii_ParamId);
                        mx->close();
                    });
                    click(board, "LWd1");
                    when([] { return visibleForm("Frm_SsfwPopu") != nullptr; }, [&] {
                        TFrm_Sds_Base *popup = visibleForm("Frm_SsfwPopu");
                        seen << QStringLiteral("laws %1 %2").arg(popup->ii_ParamId).arg(popup->ii_Mode);
                        popup->close();
                    });
                    click(board, "LFgT5");
                    click(board, "Label_Close");
                });
                item->trigger();
                seen << (FindAppComponent(QStringLiteral("FrmServiceHallMain")) ? "board kept" : "board freed");
                main->close();
            });
        });
        const int rc = shell::runTaxDesk(*qApp, {0});
        GVs_Bpl_Path = savedPath;
        QVERIFY(!g_timedOut);
        QCOMPARE(rc, 0);
        QCOMPARE(seen, QStringList({QStringLiteral("涉税服务"), QStringLiteral("亏损企业还需要办理年度申报吗？ 2101"),
                                    QStringLiteral("laws 2009 2"), QStringLiteral("board freed")}));
        QVERIFY(launches.launches.isEmpty());
        TESTKIT_VERIFY_BOXES(sb);
        unloadAll();
        resetLoginState();
    }
};

QTEST_MAIN(TestRealPackages)
#include "tst_realpackages.moc"
