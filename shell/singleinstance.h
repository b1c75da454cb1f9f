#pragma once
// One running copy per user: a lock file named after the key in the user's
// runtime folder. A lock left behind by a process that no longer runs is taken
// over; the lock is held until the object (the process) ends.

#include <QLockFile>
#include <QString>
#include <memory>

namespace shell {

class SingleInstance {
public:
    enum class Result { Acquired, AlreadyRunning, Failed };

    explicit SingleInstance(const QString &key);
    Result acquire();
    QString lockPath() const { return m_path; }

    // The folder the locks live in: the user's own runtime folder.
    static QString lockFolder();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace shell
