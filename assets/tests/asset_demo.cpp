// Shows one asset window as its menu opens it, for looking at it under a
// virtual display (not a test): a sandbox 2008 year database with three
// machines entered on their cards and the year depreciated where the window
// shows depreciation.
//
//   asset_demo list|changes|card|change|run|fb9 [normal]
//
// With "normal" the window is not maximised, as where the window manager
// does not maximise a dialog (the card is never maximised).
#include "assetfixture.h"
#include "frm_sds_fb9.h"
#include "frm_sds_zcgl.h"
#include "frm_sds_zjtx.h"
#include "frm_zc_zcwh.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <cstdio>

using namespace assetfixture;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("list");
    const bool normal = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("normal");
    testkit::Sandbox box;
    box.openYearDb(2008);
    box.boxes.allowAny();
    core::GISsnd = 2008;
    core::GVs_NsrID = 7;
    core::GVs_NsrMc = QStringLiteral("北京示例机械制造有限公司");
    for (int i = 1; i <= 3; ++i)
        enterOnCard(7, {.code = QStringLiteral("JX-2008-%1").arg(i, 4, 10, QLatin1Char('0')),
                        .name = QStringLiteral("数控卧式加工中心（含刀库及冷却系统）%1号").arg(i), .entry = QDate(2008, 2, 20),
                        .value = QStringLiteral("12,345,678.90"), .quantity = QStringLiteral("2"),
                        .model = QStringLiteral("HMC-1000/5AX"), .unit = QStringLiteral("台")});
    core::TFrm_Sds_Base *form = nullptr;
    if (which == QLatin1String("list") || which == QLatin1String("changes")) {
        auto *list = core::newForm<TFrm_sds_zcgl>();
        list->is_ParamStr = which == QLatin1String("list") ? QStringLiteral("zj") : QStringLiteral("bd");
        form = list;
    } else if (which == QLatin1String("card")) {
        form = openCard(7, QStringLiteral("Add"));
    } else if (which == QLatin1String("change")) {
        form = openCard(7, QStringLiteral("biandong"), scalar(QStringLiteral("select min(zcid) from Zovo_zc_jbxx")).toInt());
    } else if (which == QLatin1String("run") || which == QLatin1String("fb9")) {
        auto *run = core::newForm<TFrm_Sds_zjtx>();
        run->setWindowState(normal ? Qt::WindowNoState : Qt::WindowMaximized);
        run->show();
        run->Lsave->click();
        if (which == QLatin1String("run"))
            return app.exec();
        core::freeForm(run);
        form = core::newForm<TFrm_Sds_FB9>();
    } else {
        std::fprintf(stderr, "usage: asset_demo list|changes|card|change|run|fb9 [normal]\n");
        return 2;
    }
    const bool card = which == QLatin1String("card") || which == QLatin1String("change");
    form->setWindowState(normal || card ? Qt::WindowNoState : Qt::WindowMaximized);
    form->show();
    return app.exec();
}
