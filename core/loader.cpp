#include "loader.h"

#include "apppaths.h"
#include "baseform.h"
#include "formregistry.h"
#include "msgbox.h"
#include "package.h"
#include "sharedglobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace core {

namespace {
using EntryAbi = int (*)();
using EntryRegister = void (*)();

QString packageFolder()
{
    QString prefix = GVs_Bpl_Path;
    prefix.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(prefix))
        return QDir::cleanPath(prefix);
    return QDir::cleanPath(desk::programFolder() + QLatin1Char('/') + prefix);
}

QString platformFileName(const QString &base)
{
#if defined(Q_OS_WIN)
    return base + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("lib") + base + QStringLiteral(".dylib");
#else
    return QStringLiteral("lib") + base + QStringLiteral(".so");
#endif
}

void callEntry(QLibrary *lib, const char *name)
{
    if (auto fn = reinterpret_cast<EntryRegister>(lib->resolve(name)))
        fn();
}

// The checksum the manifest gives for a file name; empty when it lists no such file.
QByteArray listedChecksum(const QByteArray &manifest, const QString &fileName)
{
    for (const QByteArray &raw : manifest.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype gap = line.indexOf(' ');
        if (line.isEmpty() || line.startsWith('#') || gap <= 0)
            continue;
        QByteArray name = line.mid(gap).trimmed();
        if (name.startsWith('*'))   // the binary-mode mark of sha256sum's format
            name.remove(0, 1);
        // Windows does not tell letter cases apart in file names.
        if (QString::fromUtf8(name).compare(fileName, Qt::CaseInsensitive) == 0)
            return line.left(gap).toLower();
    }
    return QByteArray();
}
// What identifies one state of a file on the disk: a file rewritten, replaced
// or renamed over gives another answer. On POSIX the inode and the change
// time are part of it, which nobody can set back by hand the way a
// modification time can be.
QByteArray fileState(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
        + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ':' + QByteArray::number(qlonglong(st.st_ctim.tv_sec))
        + '.' + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
#else
    const QFileInfo info(path);
    if (!info.exists())
        return QByteArray();
    return QByteArray::number(info.size()) + ':'
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ':'
        + QByteArray::number(info.birthTime().toMSecsSinceEpoch());
#endif
}

// Packages whose checksum was found right in this run, with the state of the
// file and of its manifest when it was: hashing a whole library at every tab
// switch cost more than the switch itself, and a file or manifest changed
// since gives another state and is hashed again.
struct VerifiedPackages {
    QMutex lock;
    QHash<QString, QByteArray> states;
};
VerifiedPackages &verifiedPackages()
{
    static VerifiedPackages v;
    return v;
}

// Set when the program ends: a check ahead of time still reading a file
// stops at its next block instead of holding the exit up.
std::atomic<bool> g_aheadStopping{false};
// Whole package files read for their checksum in this run.
std::atomic<quint64> g_packageReads{0};

// The SHA-256 of the whole file in lower-case hex, read a megabyte at a time
// past Qt's buffer; empty with the reason when it cannot be read (or the
// read was stopped). The system's crypto library uses the processor's SHA
// instructions where it has them: several times faster than Qt's own
// byte-at-a-time digest, which made these checks most of a start's work.
QByteArray fileSha256(const QString &path, bool stoppable, QString *error)
{
    ++g_packageReads;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return QByteArray();
    }
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        *error = QStringLiteral("无法计算校验值");
        return QByteArray();
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (stoppable && g_aheadStopping.load()) {
            *error = QStringLiteral("校验已中止");
            return QByteArray();
        }
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) {
            *error = file.errorString();
            return QByteArray();
        }
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), block.constData(), size_t(n)) != 1) {
            *error = QStringLiteral("无法计算校验值");
            return QByteArray();
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        *error = QStringLiteral("无法计算校验值");
        return QByteArray();
    }
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

bool verifyFile(const QString &path, QString *error, bool stoppable);
} // namespace

const QString kPackageManifest = QStringLiteral("packages.sha256");

namespace {
// A package that does not match its manifest right after an update that did
// not finish is no damage a new installation must mend: the updater puts the
// program's files back together, and the user is told to run it.
QString afterUpdate(const QString &what, const QString &otherwise)
{
    const QString unfinished = desk::unfinishedUpdateNotice();
    return unfinished.isEmpty() ? what + otherwise : what + QStringLiteral("。") + unfinished;
}
} // namespace

bool verifyPackageFile(const QString &path, QString *error)
{
    return verifyFile(path, error, false);
}

namespace {
bool verifyFile(const QString &path, QString *error, bool stoppable)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A link is checked against the manifest of the folder it leads to: that
    // manifest was written with the file it describes.
    const QFileInfo real(QFileInfo(path).canonicalFilePath());
    const QString shown = QFileInfo(path).fileName();
    if (!real.isFile())
        return fail(QStringLiteral("找不到模块包文件 %1").arg(path));
    const QString manifestPath = real.dir().filePath(kPackageManifest);
    const QByteArray fileNow = fileState(real.filePath());
    const QByteArray manifestNow = fileState(manifestPath);
    const QByteArray stateNow = fileNow.isEmpty() || manifestNow.isEmpty() ? QByteArray() : fileNow + '|' + manifestNow;
    {
        VerifiedPackages &v = verifiedPackages();
        QMutexLocker hold(&v.lock);
        if (!stateNow.isEmpty() && v.states.value(real.filePath()) == stateNow)
            return true;
    }
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("缺少模块包清单 %1，模块包 %2 未经校验，不能装载").arg(manifestPath, shown));
    const QByteArray expected = listedChecksum(manifest.readAll(), real.fileName());
    if (expected.isEmpty())
        return fail(afterUpdate(QStringLiteral("模块包文件 %1 不在模块包清单中，不能装载").arg(shown), QString()));
    QString unread;
    const QByteArray actual = fileSha256(real.filePath(), stoppable, &unread);
    if (actual.isEmpty())
        return fail(QStringLiteral("无法读取模块包文件 %1：%2").arg(shown, unread));
    if (actual != expected)
        return fail(afterUpdate(QStringLiteral("模块包文件 %1 已损坏（与模块包清单的校验值不符）").arg(shown),
                                QStringLiteral("，请重新安装")));
    // Remembered only when neither file changed while it was read.
    if (!stateNow.isEmpty() && fileState(real.filePath()) == fileNow && fileState(manifestPath) == manifestNow) {
        VerifiedPackages &v = verifiedPackages();
        QMutexLocker hold(&v.lock);
        v.states.insert(real.filePath(), stateNow);
    }
    return true;
}
} // namespace

bool packageKnownGood(const QString &path)
{
    const QFileInfo real(QFileInfo(path).canonicalFilePath());
    if (!real.isFile())
        return false;
    const QByteArray fileNow = fileState(real.filePath());
    const QByteArray manifestNow = fileState(real.dir().filePath(kPackageManifest));
    if (fileNow.isEmpty() || manifestNow.isEmpty())
        return false;
    VerifiedPackages &v = verifiedPackages();
    QMutexLocker hold(&v.lock);
    return v.states.value(real.filePath()) == fileNow + '|' + manifestNow;
}

namespace {
// The checks made ahead of loading, on a pool of their own of two threads at
// a low priority. Never Qt's global pool: the raster paint engine hands part
// of every painting to that pool's threads and waits for them, so a window
// froze while all of them hashed libraries. Each file is queued once; the
// packages of what is on the screen go before the rest.
class AheadChecks {
public:
    static AheadChecks &instance()
    {
        static AheadChecks checks;
        return checks;
    }

    AheadChecks()
    {
        m_pool.setObjectName(QStringLiteral("PackageChecks"));
        m_pool.setMaxThreadCount(kThreads);
        m_pool.setThreadPriority(QThread::LowPriority);
    }
    ~AheadChecks() { finish(); }

    void add(const QStringList &paths, PackageCheckTurn turn)
    {
        if (auto *app = QCoreApplication::instance(); app && m_watched != app) {
            m_watched = app;
            // The checks end with the application, before anything of Qt's
            // or the program's own goes: a file being read stops at its next
            // block, and the threads are waited for.
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { AheadChecks::instance().finish(); },
                             Qt::DirectConnection);
            qAddPostRoutine([] { AheadChecks::instance().finish(); });
        }
        QMutexLocker hold(&m_lock);
        g_aheadStopping = false;
        for (const QString &path : paths) {
            if (m_running.contains(path) || packageKnownGood(path))
                continue;
            if (turn == PackageCheckTurn::First) {
                m_later.removeAll(path);
                if (!m_first.contains(path))
                    m_first.append(path);
            } else if (!m_first.contains(path) && !m_later.contains(path)) {
                m_later.append(path);
            }
        }
        while (m_workers < kThreads && m_workers < m_first.size() + m_later.size()) {
            ++m_workers;
            m_pool.start([this] { work(); });
        }
    }

    bool waitForDone(int msecs) { return m_pool.waitForDone(msecs); }

    int pending()
    {
        QMutexLocker hold(&m_lock);
        return int(m_first.size() + m_later.size() + m_running.size());
    }

    // The program ends: what is queued is dropped, a file being read stops,
    // and the threads are waited for.
    void finish()
    {
        {
            QMutexLocker hold(&m_lock);
            m_first.clear();
            m_later.clear();
            g_aheadStopping = true;
        }
        m_pool.waitForDone();
    }

private:
    static constexpr int kThreads = 2;

    void work()
    {
#if defined(Q_OS_LINUX)
        // Qt's thread priorities do nothing under Linux's normal scheduling:
        // the thread's own nice value does. Raised only (a thread may not
        // lower it again without privileges, and needs not).
        const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
        if (nice < kNice)
            setpriority(PRIO_PROCESS, id_t(gettid()), kNice);
#endif
        for (;;) {
            QString path;
            {
                QMutexLocker hold(&m_lock);
                if (m_first.isEmpty() && m_later.isEmpty()) {
                    --m_workers;
                    return;
                }
                path = !m_first.isEmpty() ? m_first.takeFirst() : m_later.takeFirst();
                m_running.insert(path);
            }
            // Loaded (and so checked) meanwhile: nothing to read.
            if (!packageKnownGood(path))
                verifyFile(path, nullptr, true);
            QMutexLocker hold(&m_lock);
            m_running.remove(path);
        }
    }

#if defined(Q_OS_LINUX)
    static constexpr int kNice = 10;
#endif
    QThreadPool m_pool;
    QMutex m_lock;
    QStringList m_first, m_later;
    QSet<QString> m_running;
    int m_workers = 0;
    QPointer<QObject> m_watched;   // the application whose end stops the checks
};
} // namespace

void verifyPackagesAhead(const QStringList &packageFiles, const QString &except, PackageCheckTurn turn)
{
    const QString skipped = except.trimmed().isEmpty() ? QString() : packageFilePath(except);
    QStringList paths;
    for (const QString &name : packageFiles) {
        if (name.trimmed().isEmpty())
            continue;
        const QString path = packageFilePath(name);
        if (!path.isEmpty() && path != skipped && !paths.contains(path))
            paths << path;
    }
    if (!paths.isEmpty())
        AheadChecks::instance().add(paths, turn);
}

bool waitForPackageChecks(int msecs)
{
    return AheadChecks::instance().waitForDone(msecs);
}

int packageChecksPending()
{
    return AheadChecks::instance().pending();
}

quint64 packageReadsStarted()
{
    return g_packageReads.load();
}

QString packageFilePath(const QString &packageFile, QString *error)
{
    QString base = packageFile.trimmed();
    for (const char *suffix : {".bpl", ".dll", ".so"})
        if (base.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            base.chop(int(qstrlen(suffix)));
    // Only a plain name inside the package folder: a catalogue row must not
    // be able to point the loader at any other library on the machine.
    const bool plain = !base.isEmpty() && !base.contains(QLatin1Char('/')) && !base.contains(QLatin1Char('\\'))
        && !base.contains(QLatin1Char(':')) && !base.contains(QLatin1String("..")) && !base.startsWith(QLatin1Char('.'));
    if (!plain) {
        if (error)
            *error = QStringLiteral("模块包名称无效");
        return QString();
    }
    const QString folder = packageFolder();
    const QString wanted = platformFileName(base);
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(wanted)).isFile())
        return dir.filePath(wanted);
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    if (error)
        *error = QStringLiteral("找不到模块包文件 %1").arg(dir.filePath(wanted));
    return QString();
}

int Check_bpl(const QString &packageFile)
{
    for (int i = 0; i < kBplSlots; ++i)
        if (!GVs_Bpllist[i].isEmpty() && GVs_Bpllist[i].compare(packageFile, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Get_bpl_pos(const QString &)
{
    for (int i = 0; i < kBplSlots; ++i)
        if (GVs_Bpllist[i].isEmpty())
            return i;
    return -1;
}

QLibrary *Load_bpl(const QString &packageFile, QString &message)
{
    message = QStringLiteral("0");
    const int existing = Check_bpl(packageFile);
    if (existing >= 0)
        return GVh_BplModule[existing];
    const int slot = Get_bpl_pos(packageFile);
    if (slot < 0) {
        message = QStringLiteral("装载") + packageFile + QStringLiteral("失败,数组越界");
        return nullptr;
    }
    const QString failed = QStringLiteral("装载") + packageFile + QStringLiteral("失败!");
    QString error;
    const QString path = packageFilePath(packageFile, &error);
    if (path.isEmpty()) {
        message = failed + error;
        return nullptr;
    }
    // A damaged library can bring the whole program down inside the system
    // loader, so nothing is loaded that the build's manifest does not vouch for.
    if (!verifyPackageFile(path, &error)) {
        message = failed + error;
        return nullptr;
    }
    auto *lib = new QLibrary(path);
    if (!lib->load()) {
        message = failed + lib->errorString();
        delete lib;
        return nullptr;
    }
    const auto abi = reinterpret_cast<EntryAbi>(lib->resolve("taxdesk_package_abi"));
    if (!abi || !lib->resolve("taxdesk_package_register") || !lib->resolve("taxdesk_package_unregister")) {
        message = failed + QStringLiteral("%1 不是本系统的模块包（缺少注册入口）").arg(QFileInfo(path).fileName());
        delete lib;   // deleting the QLibrary object leaves the library mapped; nothing of it runs
        return nullptr;
    }
    if (abi() != kPackageAbi) {
        message = failed + QStringLiteral("模块包接口版本 %1 与程序的 %2 不符").arg(abi()).arg(kPackageAbi);
        delete lib;
        return nullptr;
    }
    FormRegistry::instance().setLoadingPackage(packageFile);
    try {
        callEntry(lib, "taxdesk_package_register");
    } catch (const std::exception &e) {
        FormRegistry::instance().setLoadingPackage(QString());
        FormRegistry::instance().unregisterPackage(packageFile);
        message = failed + QString::fromUtf8(e.what());
        delete lib;
        return nullptr;
    }
    FormRegistry::instance().setLoadingPackage(QString());
    if (GVh_BplModule[slot] && GVh_BplModule[slot] != lib)
        delete GVh_BplModule[slot];   // the handle of an earlier, unloaded package in this slot
    GVs_Bpllist[slot] = packageFile;
    GVh_BplModule[slot] = lib;
    return lib;
}

void unLoad_bpl(const QString &packageFile)
{
    const int slot = Check_bpl(packageFile);
    if (slot < 0)
        return;
    const QString name = GVs_Bpllist[slot];
    GVs_Bpllist[slot].clear();
    try {
        QLibrary *lib = GVh_BplModule[slot];
        if (lib)
            callEntry(lib, "taxdesk_package_unregister");
        FormRegistry::instance().unregisterPackage(name);
        // The package's own clean-up, for a package that gives one.
        if (lib)
            callEntry(lib, "taxdesk_package_finalise");
        // The library stays mapped: forms of the package may still be alive
        // (an embedded board), and their code must not vanish under them.
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
}

TFrm_Sds_Base *Load_bplform_base(const QString &className)
{
    const QString instanceName = className.mid(1).left(100);
    if (QObject *open = FindAppComponent(instanceName)) {
        if (auto *form = qobject_cast<TFrm_Sds_Base *>(open))
            return form;
        throw std::runtime_error(QStringLiteral("同名组件 %1 不是窗体").arg(instanceName).toStdString());
    }
    QObject *created = FormRegistry::instance().create(className);
    if (!created)
        throw std::runtime_error(QStringLiteral("找不到类 %1").arg(className).toStdString());
    auto *form = qobject_cast<TFrm_Sds_Base *>(created);
    if (!form) {
        delete created;
        throw std::runtime_error(QStringLiteral("类 %1 不是窗体类").arg(className).toStdString());
    }
    form->setObjectName(instanceName);
    AddAppComponent(form);
    form->FormCreate(form);
    return form;
}

TFrm_Sds_Base *Load_bplform(const QString &formName)
{
    const QString name = formName.left(100);
    if (QObject *open = FindAppComponent(name)) {
        if (auto *form = qobject_cast<TFrm_Sds_Base *>(open))
            return form;
        throw std::runtime_error(QStringLiteral("同名组件 %1 不是窗体").arg(name).toStdString());
    }
    return Load_bplform_base(QStringLiteral("T") + formName);
}

namespace {
TFrm_Sds_Base *loadForm(const QString &packageFile, const QString &name, QString &message, bool byClass)
{
    Load_bpl(packageFile, message);
    if (message != QLatin1String("0"))
        return nullptr;
    try {
        return byClass ? Load_bplform_base(name) : Load_bplform(name);
    } catch (const std::exception &e) {
        message = QStringLiteral("装载") + name + QStringLiteral("失败!") + QString::fromUtf8(e.what());
        return nullptr;
    }
}
} // namespace

TFrm_Sds_Base *Load_bpl_form(const QString &packageFile, const QString &formName, QString &message)
{
    return loadForm(packageFile, formName, message, false);
}

TFrm_Sds_Base *Load_bpl_form_base(const QString &packageFile, const QString &className, QString &message)
{
    return loadForm(packageFile, className, message, true);
}

} // namespace core
