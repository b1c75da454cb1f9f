#include "shellapp.h"

#include "apppaths.h"
#include "baseform.h"
#include "databasecopy.h"
#include "datafolder.h"
#include "dmsds.h"
#include "filecheck.h"
#include "formregistry.h"
#include "login.h"
#include "mainwindow.h"
#include "messageservice.h"
#include "msgbox.h"
#include "progress.h"
#include "settingsstore.h"
#include "sharedglobals.h"
#include "singleinstance.h"
#include "splash.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <memory>

using namespace core;

namespace shell {

void registerShellForms()
{
    RegisterFormClass(QStringLiteral("TFrmSdsLogin"), []() -> QObject * { return newForm<TFrmSdsLogin>(); });
    RegisterFormClass(QStringLiteral("TFrm_QyTaxHub"), []() -> QObject * { return newForm<TFrm_QyTaxHub>(); });
    RegisterFormClass(QStringLiteral("TFrmSdsAbout"), []() -> QObject * { return newForm<TFrmSdsAbout>(); });
}

void fixFormats()
{
    // One fixed locale, so the system's regional settings change nothing. It
    // is Chinese, for the widgets and dialogs that Qt words and dates itself
    // (calendars, file dialogs). The program's own figures and dates never go
    // through it: numbers are written by explicit C-locale routines and dates
    // as "yyyy-MM-dd" (dateText). Its number options match the C locale's in
    // case a widget shows a number: no thousands separators, none accepted.
    QLocale chinese(QLocale::Chinese, QLocale::China);
    chinese.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    QLocale::setDefault(chinese);
    // Buttons of boxes and standard dialogs in Chinese, like everything else.
    desk::installChineseTranslations();
}

void startFileChecks()
{
    // The check reads every page of the file (seconds for an accounting
    // firm's year), unless a clean check of the file as it stands is on
    // record: started now, it runs behind the splash, and the login's first
    // write waits only for what is left of it. Every wait of a write (for the
    // check, for another workstation's lock) keeps the windows painting and
    // runs nothing that could use the database meanwhile.
    sqlsrv::startWholeFileCheck(TFrmSdsLogin::firstDatabaseFile());
    sqlsrv::setWholeFileWait(waitForFileCheck);
    sqlsrv::setLockWait(waitForLock);
    sqlsrv::setRunTurn(turnDuringRun);
    // A database server that is slow to answer, or stops answering, leaves
    // the windows painting while the program waits for it.
    sqlsrv::setServerWait(waitForServer);
}

int runTaxDesk(QApplication &app, const StartOptions &options)
{
    // No application display name: the window system would put it after every
    // window's own title and cut the titles short. The main window's caption
    // names the program.
    fixFormats();

    SingleInstance instance(QString::fromLatin1(kLockKey));
    switch (instance.acquire()) {
    case SingleInstance::Result::Acquired:
        break;
    case SingleInstance::Result::AlreadyRunning:
        return 0;
    case SingleInstance::Result::Failed:
        ShowBox(QStringLiteral("创建互斥对象失败!"), QStringLiteral("Error"), desk::BoxIcon::Information);
        return 1;
    }
    registerShellForms();
    startFileChecks();

    QPointer<TFrm_QyTaxHub> mainWindow;
    {
        auto splash = std::make_unique<Tfrm_SdsSplash>();
        splash->show();
        QApplication::processEvents();
        if (options.splashMs > 0) {
            QEventLoop wait;
            QTimer::singleShot(options.splashMs, &wait, &QEventLoop::quit);
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        }
        mainWindow = qobject_cast<TFrm_QyTaxHub *>(FindAppComponent(QStringLiteral("Frm_QyTaxHub")));
        if (!mainWindow)
            mainWindow = newForm<TFrm_QyTaxHub>();
        if (!FindAppComponent(QStringLiteral("Frm_Progress")))
            new TFrm_Progress();
    }

    // A settings file with a line that cannot be read is told now, before the
    // login uses what could be read of it, not first when a write is refused.
    const QString settingsNotice = settings::SettingsStore::global().problemNotice();
    if (!settingsNotice.isEmpty())
        ShowMessageOK(settingsNotice);
    // The database login's password in a file others may read.
    const QString loginNotice = sqlsrv::exposedLoginNotice();
    if (!loginNotice.isEmpty())
        ShowMessageOK(loginNotice);
    // A copy of a database cut off by a kill (the program's or the
    // updater's) leaves its unfinished file, which nothing else removes.
    sqlsrv::removeUnfinishedCopies(QDir(desk::userFolder()).filePath(QStringLiteral("BACKUP")));
    // An update cut off while it replaced the program's files leaves them half
    // old, half new; only the updater can finish or undo it.
    const QString updateNotice = desk::unfinishedUpdateNotice();
    if (!updateNotice.isEmpty())
        ShowMessageOK(updateNotice);

    try {
        auto *login = qobject_cast<TFrmSdsLogin *>(FindAppComponent(QStringLiteral("FrmSdsLogin")));
        if (!login)
            login = newForm<TFrmSdsLogin>();
        QPointer<TFrmSdsLogin> guard(login);
        try {
            login->exec();
        } catch (...) {
            freeForm(guard);
            throw;
        }
        freeForm(guard);
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }

    int rc = 0;
    if (GVb_Dlpd && mainWindow) {
        mainWindow->show();
        rc = app.exec();
    }
    if (mainWindow)
        freeForm(mainWindow);
    if (auto *progress = qobject_cast<QWidget *>(FindAppComponent(QStringLiteral("Frm_Progress"))))
        delete progress;
    shutdownDataModule();
    // Its windows are gone: no wait for a server may show one any more.
    sqlsrv::setServerWait({});
    return rc;
}

} // namespace shell
