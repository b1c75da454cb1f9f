#pragma once
// "Slow disk" mode of the benchmarks: a file layer between the database
// engine and the ordinary one that counts every sync (the moment a commit
// waits for the disk) and every commit (a rollback journal deleted), and,
// when asked, waits a fixed time at each sync, as a
// spinning disk or a shared folder would. It is turned on by the environment
// variable TAXDESK_SLOW_DISK (milliseconds per sync; 0 counts without
// waiting) and must be installed before the first connection opens.
//
//     slowdisk::installFromEnvironment();
//     const auto before = slowdisk::syncs();
//     ... one user action ...
//     slowdisk::syncs() - before

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace slowdisk {

namespace detail {

inline std::atomic<long long> g_syncs{0};
inline std::atomic<long long> g_commits{0};
inline int g_delayMs = 0;
inline sqlite3_vfs *g_real = nullptr;
inline sqlite3_vfs g_vfs;
inline sqlite3_io_methods g_methods;

struct File {
    sqlite3_file base;
    sqlite3_file *real;
};

inline sqlite3_file *real(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f)->real;
}

inline int xClose(sqlite3_file *f)
{
    return real(f)->pMethods->xClose(real(f));
}
inline int xRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    return real(f)->pMethods->xRead(real(f), b, n, o);
}
inline int xWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
inline int xTruncate(sqlite3_file *f, sqlite3_int64 s)
{
    return real(f)->pMethods->xTruncate(real(f), s);
}
inline int xSync(sqlite3_file *f, int flags)
{
    ++g_syncs;
    if (g_delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs));
    return real(f)->pMethods->xSync(real(f), flags);
}
inline int xFileSize(sqlite3_file *f, sqlite3_int64 *s)
{
    return real(f)->pMethods->xFileSize(real(f), s);
}
inline int xLock(sqlite3_file *f, int l)
{
    return real(f)->pMethods->xLock(real(f), l);
}
inline int xUnlock(sqlite3_file *f, int l)
{
    return real(f)->pMethods->xUnlock(real(f), l);
}
inline int xCheckReservedLock(sqlite3_file *f, int *r)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), r);
}
inline int xFileControl(sqlite3_file *f, int op, void *a)
{
    return real(f)->pMethods->xFileControl(real(f), op, a);
}
inline int xSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
inline int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
inline int xShmMap(sqlite3_file *f, int i, int s, int e, void volatile **p)
{
    return real(f)->pMethods->xShmMap(real(f), i, s, e, p);
}
inline int xShmLock(sqlite3_file *f, int o, int n, int fl)
{
    return real(f)->pMethods->xShmLock(real(f), o, n, fl);
}
inline void xShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
inline int xShmUnmap(sqlite3_file *f, int d)
{
    return real(f)->pMethods->xShmUnmap(real(f), d);
}
inline int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p)
{
    return real(f)->pMethods->xFetch(real(f), o, n, p);
}
inline int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p)
{
    return real(f)->pMethods->xUnfetch(real(f), o, p);
}

inline int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<File *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->base.pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    if (file->real->pMethods) {
        g_methods.iVersion = file->real->pMethods->iVersion;
        file->base.pMethods = &g_methods;
    }
    return rc;
}

// A commit of the rollback journal ends by deleting the journal: one
// deleted journal is one commit that reached the disk.
inline int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    const std::size_t n = std::strlen(name);
    if (n > 8 && std::strcmp(name + n - 8, "-journal") == 0)
        ++g_commits;
    return g_real->xDelete(g_real, name, syncDir);
}

} // namespace detail

// Installs the layer as the engine's default when TAXDESK_SLOW_DISK is set;
// answers whether it is on.
inline bool installFromEnvironment()
{
    using namespace detail;
    const char *setting = std::getenv("TAXDESK_SLOW_DISK");
    if (!setting || !*setting || g_real)
        return g_real != nullptr;
    g_delayMs = std::atoi(setting);
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real)
        return false;
    g_methods = sqlite3_io_methods{3,         xClose,       xRead,    xWrite,       xTruncate,
                                   xSync,     xFileSize,    xLock,    xUnlock,      xCheckReservedLock,
                                   xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                   xShmBarrier, xShmUnmap,  xFetch,   xUnfetch};
    std::memcpy(&g_vfs, g_real, sizeof(sqlite3_vfs));
    g_vfs.zName = "taxdesk-slowdisk";
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

inline bool active()
{
    return detail::g_real != nullptr;
}

inline int delayMs()
{
    return detail::g_delayMs;
}

// Syncs since the program started.
inline long long syncs()
{
    return detail::g_syncs.load();
}

// Commits that reached the disk since the program started.
inline long long commits()
{
    return detail::g_commits.load();
}

} // namespace slowdisk
