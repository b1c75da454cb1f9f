#include "singleinstance.h"

#include <QDir>
#include <QStandardPaths>

namespace shell {

SingleInstance::SingleInstance(const QString &key)
    : m_path(lockFolder() + QLatin1Char('/') + key + QStringLiteral(".lock"))
{
}

QString SingleInstance::lockFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder;
}

SingleInstance::Result SingleInstance::acquire()
{
    m_lock = std::make_unique<QLockFile>(m_path);
    // Never stale by age: a copy that runs for days keeps its lock. A lock whose
    // process is gone is still taken over (QLockFile checks the process id).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Result::Acquired;
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    return error == QLockFile::LockFailedError ? Result::AlreadyRunning : Result::Failed;
}

} // namespace shell
