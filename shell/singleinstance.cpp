#include "singleinstance.h"

#include "apppaths.h"

namespace shell {

SingleInstance::SingleInstance(const QString &key)
{
    const QString folder = lockFolder();
    if (!folder.isEmpty())
        m_path = folder + QLatin1Char('/') + key + QStringLiteral(".lock");
}

QString SingleInstance::lockFolder()
{
    return desk::runtimeFolder();
}

SingleInstance::Result SingleInstance::acquire()
{
    if (m_path.isEmpty())
        return Result::Failed;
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
