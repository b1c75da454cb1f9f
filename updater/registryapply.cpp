// The package's registry file imported into the settings, after the values it
// will change are kept in the journal's folder (readable by their owner only)
// and named in the journal. Putting them back is updatejournal.cpp's.
#include "updatemgr.h"
#include "updatemgr_p.h"

#include "settingsstore.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>

namespace upd {

bool UpdateMgr::applyRegistry(const VersionInfo &info)
{
    if (!QFileInfo(info.regFilePath).isFile())
        return true;
    // What the file will change is kept first, in the journal's folder, so that
    // the values (the installed version among them) go back with the files
    // when a later step fails or the run is cut off.
    QString error;
    QString undoText;
    auto &store = settings::SettingsStore::global();
    if (!store.regFileUndo(info.regFilePath, &undoText, &error))
        return fail(QStringLiteral("注册表文件导入失败：") + error);
    const QString undoFile = QDir(rollbackFolder(workFolder)).filePath(QStringLiteral("registry-before.reg"));
    if (!m_journalWritten)
        QDir(rollbackFolder(workFolder)).removeRecursively();
    QString why;
    // Readable by its owner only, like the settings themselves (the login is among them).
    if (!QDir().mkpath(rollbackFolder(workFolder))
        || !desk::writeWholeFile(undoFile, undoText.toUtf8(), &why, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("无法保留注册表原来的值，注册表没有改变：") + why);
    m_journal.append({QString(), QString(), QString(), undoFile});
    if (!saveJournal(&why))
        return fail(QStringLiteral("无法写入更新记录，注册表没有改变：") + why);
    if (!store.importRegFile(info.regFilePath, &error))
        return fail(QStringLiteral("注册表文件导入失败：") + error);
    m_registryWritten = true;
    if (!doStatus(13) || !doStatus(14) || !doStatus(15))
        return fail(QStringLiteral("用户取消了注册表更新"));
    return true;
}

} // namespace upd
