// The package's final command: started in the unpacked package's folder and
// waited for (within a deadline; failing, crashing or not ending fails the
// update), or started and left when the package says it may outlive the
// updater. The check that it can be started at all is packagecheck.cpp's.
#include "updatemgr.h"

#include "launcher.h"

#include <QFile>
#include <QFileInfo>

namespace upd {

namespace {
int g_commandTimeout = 10 * 60 * 1000;
} // namespace

void setCommandTimeout(int milliseconds) { g_commandTimeout = milliseconds; }

bool UpdateMgr::runCommand(const VersionInfo &info, const QString &staging)
{
    if (!QFileInfo(info.cmdPath).isFile())
        return true;
    QFile::setPermissions(info.cmdPath, QFile::permissions(info.cmdPath) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    const QString name = QFileInfo(info.cmdPath).fileName();
    if (info.cmdDetached) {
        // The package says its command may go on after the updater has ended.
        if (!desk::launcher().start(info.cmdPath, {}, staging))
            return fail(QStringLiteral("无法执行最后过程%1").arg(name));
        if (!doStatus(16) || !doStatus(17))
            return fail(QStringLiteral("用户取消了最后过程"));
        doStatus(18);
        return true;
    }
    // The update is complete only when its last step is: the command is waited
    // for, and one that fails or does not end in time fails the update.
    if (!doStatus(16))
        return fail(QStringLiteral("用户取消了最后过程"));
    const desk::Launcher::RunResult r = desk::launcher().run(info.cmdPath, {}, staging, g_commandTimeout);
    if (!r.started)
        return fail(QStringLiteral("无法执行最后过程%1").arg(name));
    if (!r.finished)
        return fail(QStringLiteral("最后过程%1在%2秒内没有结束，已被终止").arg(name).arg(g_commandTimeout / 1000));
    if (r.crashed)
        return fail(QStringLiteral("最后过程%1异常终止").arg(name));
    if (r.exitCode != 0)
        return fail(QStringLiteral("最后过程%1执行失败，退出状态为%2").arg(name).arg(r.exitCode));
    if (!doStatus(17))
        return fail(QStringLiteral("用户取消了最后过程"));
    doStatus(18);
    return true;
}

} // namespace upd
