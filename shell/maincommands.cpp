// The main window's own commands: logging in again, clearing the firm's
// figures, the about box, help, the calculator and the online tutoring page.
// The menus that offer them are built in mainmenus.cpp; the about box itself
// is aboutbox.cpp's.
#include "mainwindow.h"
#include "mainwindow_p.h"

#include "apppaths.h"
#include "dmsds.h"
#include "formregistry.h"
#include "launcher.h"
#include "loader.h"
#include "queries.h"
#include "settingsio.h"
#include "sharedglobals.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

using namespace core;

namespace shell {

void TFrm_QyTaxHub::reLogin()
{
    guarded([this] {
        unLoad_bpl(GVs_Isyj == 0 ? QStringLiteral("AnnualEfile.bpl") : QStringLiteral("QuarterPrepay.bpl"));
        auto *login = FindAppForm(QStringLiteral("FrmSdsLogin"));
        if (!login) {
            login = qobject_cast<TFrm_Sds_Base *>(FormRegistry::instance().create(QStringLiteral("TFrmSdsLogin")));
            if (!login)
                throw std::runtime_error(QStringLiteral("找不到类 TFrmSdsLogin").toStdString());
            login->setObjectName(QStringLiteral("FrmSdsLogin"));
            AddAppComponent(login);
            login->FormCreate(login);
        }
        QPointer<TFrm_Sds_Base> guard(login);
        login->exec();
        FormShow(nullptr);
        if (guard)
            freeForm(guard);
    });
}

void TFrm_QyTaxHub::clearData()
{
    if (ShowMessageYESNO(QStringLiteral("清空数据后无法恢复，确认要清空么？"), 2) != 1)
        return;
    Connection *c = DMSds ? DMSds->Conn : nullptr;
    try {
        if (!c || !c->isOpen())
            throw sqlsrv::DbError(QStringLiteral("没有打开的年度数据库"));
        const QString id = QString::number(GVs_NsrID);
        // Both statements or neither: zero figures must never look calculated.
        c->beginTrans();
        Dataset q;
        ADO_Exec(q, QStringLiteral("update ZOVO_SWZBVALUE set zzje=0,ssje=0,tzje=0,tjje=0,je1=0,je2=0,je3=0,je4=0,je5=0 where nsrid=")
                        + id);
        ADO_Exec(q, QStringLiteral("update ZOVO_DM_CSParam set nstz=0,sbb = 0  where nsrid=") + id);
        c->commitTrans();
        // The figure on the dashboard, and on a home board shown in a tab, was the cleared one.
        showTaxPayableOnEveryPage();
    } catch (const std::exception &e) {
        if (c && c->inTransaction())
            c->rollbackTrans();
        ShowMessageOK(QStringLiteral("清空失败：") + errorText(e));
    }
}

void TFrm_QyTaxHub::showAbout()
{
    guarded([this] {
        auto *about = FindAppForm(QStringLiteral("FrmSdsAbout"));
        if (!about) {
            about = qobject_cast<TFrm_Sds_Base *>(FormRegistry::instance().create(QStringLiteral("TFrmSdsAbout")));
            if (!about)
                throw std::runtime_error(QStringLiteral("找不到类 TFrmSdsAbout").toStdString());
            AddAppComponent(about);
            about->FormCreate(about);
        }
        QPointer<TFrm_Sds_Base> guard(about);
        about->move(geometry().center() - about->rect().center());
        about->exec();
        if (guard)
            freeForm(guard);
    });
}

void TFrm_QyTaxHub::showHelp()
{
    // The path is one argument, so a folder with blanks in its name works.
    desk::launcher().start(QStringLiteral("hh"),
                           {QDir::toNativeSeparators(QDir::cleanPath(desk::programFile(QStringLiteral("qyZovo.chm"))))});
}

void TFrm_QyTaxHub::runCalculator()
{
    desk::launcher().start(QStringLiteral("calc"), {});
}

void TFrm_QyTaxHub::openTutoring()
{
    // The tutoring page when url.ini names none.
    static const QString kDefaultTutoring = QStringLiteral("http://ssfw.tallyra.cn/fg/fg_list.asp?sz=05");
    const QString address = ReadIniFile(desk::programFile(QStringLiteral("url.ini")), QStringLiteral("xtzcurl"),
                                        QStringLiteral("wsfd"), kDefaultTutoring)
                                .trimmed();
    // Only web addresses leave the program; anything else in url.ini is refused.
    const QUrl url(address, QUrl::StrictMode);
    if (!desk::isWebUrl(url) || !desk::launcher().openUrl(url))
        ShowMessageOK(QStringLiteral("初始化失败！"));
}

} // namespace shell
