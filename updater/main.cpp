// PatchRunner: fetches and applies update packages of the program folder.
#include "diagnostics.h"
#include "mainfrm.h"
#include "messageservice.h"
#include "updateutils.h"

#include <QApplication>
#include <QLockFile>

int main(int argc, char **argv)
{
    desk::GuardedApplication app(argc, argv);
    // The main program's name: its settings, its user folder (logs, backups)
    // are the updater's too.
    QApplication::setApplicationName(QStringLiteral("TaxDesk"));
    // The settings come first, so that everything later sees them.
    const upd::UpdaterConfig config = upd::loadConfig(QCoreApplication::applicationDirPath());
    upd::setLogBasePath(config.logBase);
    bool running = false;
    const std::unique_ptr<QLockFile> lock = upd::takeRunLock(&running);
    if (!lock) {
        desk::BoxRequest r;
        r.text = running ? QStringLiteral("升级程序已经在运行")
                         : QStringLiteral("无法建立升级程序的运行锁：用户文件夹不能写入。请检查用户文件夹的权限后再运行升级程序。");
        r.caption = QStringLiteral("提示");
        desk::messages().show(r);
        return 1;
    }
    upd::TMainFrm window(config);
    window.show();
    return app.exec();
}
