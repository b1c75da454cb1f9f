// Shows the main window logged in to a firm of a year database, for looking
// at it under a virtual display (not a test):
//
//   shellpreview <data folder> <year> <firm id> [annual|quarterly|monthly] [tab 1-7] [about|service]

#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "shellapp.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

using namespace core;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int year = QString::fromLocal8Bit(argv[2]).toInt();
    const int firm = QString::fromLocal8Bit(argv[3]).toInt();
    const QString mode = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("annual");
    const int tab = argc > 5 ? QString::fromLocal8Bit(argv[5]).toInt() : 1;
    shell::fixFormats();
    shell::registerShellForms();
    const int type = mode == QLatin1String("quarterly") ? 1 : mode == QLatin1String("monthly") ? 2 : 0;
    Init_DB(Get_ConnStr(folder, shell::TFrmSdsLogin::databaseName(type, QString::number(year))));
    QString msg;
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0"))
        return 1;
    GISsnd = year;
    GVs_NsrID = firm;
    GVs_Isyj = type;
    GVs_Yj_nd = year;
    GVs_Yj_Jd = type == 1 ? 2 : 0;
    const auto period = shell::TFrmSdsLogin::periodDates(year, type == 1 ? 2 : 0, 5);
    GVs_Yj_SSQR = period.first;
    GVs_Yj_SSZR = period.second;
    GVb_Dlpd = true;
    auto *w = new shell::TFrm_QyTaxHub();
    w->show();
    if (tab > 1)
        QTimer::singleShot(200, w, [w, tab] { w->switchTab(w->tabLabel(tab)); });
    if (argc > 6 && QString::fromLocal8Bit(argv[6]) == QLatin1String("service"))
        QTimer::singleShot(400, w, [w] {
            if (auto *item = w->findChild<QAction *>(QStringLiteral("miSsfw")))
                item->trigger();
        });
    else if (argc > 6)
        QTimer::singleShot(400, w, [w] { w->showAbout(); });
    return app.exec();
}
