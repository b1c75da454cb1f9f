// PatchRunner: fetches and applies update packages of the program folder.
#include "mainfrm.h"
#include "messageservice.h"
#include "updateutils.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The settings come first, so that everything later sees them.
    const upd::UpdaterConfig config = upd::loadConfig(QCoreApplication::applicationDirPath());
    upd::setLogBasePath(config.logBase);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    QLockFile lock(QDir(runtime).filePath(QStringLiteral("PatchRunner.lock")));
    if (!lock.tryLock(0)) {
        desk::BoxRequest r;
        r.text = QStringLiteral("升级程序已经在运行");
        r.caption = QStringLiteral("提示");
        desk::messages().show(r);
        return 1;
    }
    upd::TMainFrm window(config);
    window.show();
    return app.exec();
}
