// Faults of the disk and of files for the tests: a small file system of the
// test's own, filled to the last byte (smallDisk, runOnSmallDisk, fillDisk),
// a file-size limit that fails writes as a full disk does (DiskFullAfter),
// and folders and files that nobody may write, also an administrator
// (readOnly, in a mount namespace of the test's own). Here too the run of a
// test function again in a child with namespaces of its own, which
// serverlink.cpp's network of the test's own uses as well; the sandboxes'
// server databases lent to that child are testserver.cpp's.
#include "testkit.h"
#include "testkit_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace testkit {

QString smallDisk()
{
    return qEnvironmentVariable("TAXDESK_SMALL_DISK");
}

#ifdef Q_OS_LINUX
void detail::rerunInOwnNamespace(const QString &script, const QStringList &scriptArgs, const QString &envName,
                                 const QString &envValue, const QString &what, const QString &unshareFlags)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("no unshare program here to make namespaces without administrator rights");
    QProcess probe;
    probe.start(unshare, QStringList{unshareFlags, QStringLiteral("sh"), QStringLiteral("-c"), script,
                                     QStringLiteral("sh")}
                             + scriptArgs + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("this system does not let a test make %1 (unshare %2): %3")
                             .arg(what, unshareFlags, QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));
    // The child makes its own sandbox, whose databases on a server bear the
    // names of this program's: these are moved out of its way meanwhile.
    const QString lent = detail::lendServerDatabases();
    if (!lent.isEmpty())
        QFAIL(qPrintable(lent));
    struct TakeBack {
        ~TakeBack()
        {
            const QString why = detail::takeBackServerDatabases();
            if (!why.isEmpty())
                qFatal("%s", qPrintable(why));
        }
    } takeBack;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(envName, envValue);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString selector = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;
    child.start(unshare, QStringList{unshareFlags, QStringLiteral("sh"), QStringLiteral("-c"), script,
                                     QStringLiteral("sh")}
                             + scriptArgs + QStringList{QCoreApplication::applicationFilePath(), selector});
    QVERIFY(child.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (child.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("%1 could not be made: %2").arg(what, output)));
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        QFAIL(qPrintable(QStringLiteral("in the child with %1:\n%2").arg(what, output)));
    const QRegularExpression ran(QStringLiteral("(PASS|SKIP)   : \\S+::%1\\(").arg(QRegularExpression::escape(function)));
    if (!output.contains(ran))
        QFAIL(qPrintable(QStringLiteral("the test did not run in the child with %1:\n%2").arg(what, output)));
    if (output.contains(QStringLiteral("SKIP   :")))
        QSKIP(qPrintable(output.section(QStringLiteral("SKIP   :"), 1).section(QLatin1Char('\n'), 0, 1)));
}
#endif

void runOnSmallDisk(int kilobytes)
{
#ifndef Q_OS_LINUX
    Q_UNUSED(kilobytes);
    QSKIP("a small file system of its own can be mounted by a test only on Linux");
#else
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$1\" || exit 77; shift; exec \"$@\"")
                               .arg(kilobytes);
    detail::rerunInOwnNamespace(script, {mountPoint.path()}, QStringLiteral("TAXDESK_SMALL_DISK"), mountPoint.path(),
                                QStringLiteral("a small file system"), QStringLiteral("-rm"));
#endif
}

bool inOwnMountNamespace()
{
    return qEnvironmentVariableIsSet("TAXDESK_OWN_MOUNTS");
}

void runInOwnMountNamespace()
{
#ifndef Q_OS_LINUX
    QSKIP("a read-only mount of its own can be made by a test only on Linux");
#else
    detail::rerunInOwnNamespace(QStringLiteral("exec \"$@\""), {}, QStringLiteral("TAXDESK_OWN_MOUNTS"),
                                QStringLiteral("1"), QStringLiteral("a mount namespace of its own"), QStringLiteral("-rm"));
#endif
}

bool mayWriteReadOnly(const QString &path)
{
#ifdef Q_OS_UNIX
    // Permission checks are skipped for the administrator (and for a user
    // with the capability to override them), whatever the mode bits say.
    Q_UNUSED(path);
    return ::geteuid() == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

bool readOnly(const QString &path, QString *why)
{
    const QFileInfo info(path);
    QFileDevice::Permissions p = QFile::permissions(path);
    p &= ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    if (!QFile::setPermissions(path, p)) {
        if (why)
            *why = QStringLiteral("cannot take the write permissions of ") + path;
        return false;
    }
#ifdef Q_OS_LINUX
    if (inOwnMountNamespace()) {
        const QByteArray native = QFile::encodeName(info.absoluteFilePath());
        if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            if (why)
                *why = QStringLiteral("cannot mount %1 read-only: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }
#endif
    if (mayWriteReadOnly(path)) {
        if (why)
            *why = QStringLiteral("this user writes into read-only files and folders");
        return false;
    }
    return true;
}

bool fillDisk(const QString &folder)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // The last pages may take less than a block.
    while (filler.write("f", 1) == 1) {
    }
    filler.close();
    return QStorageInfo(folder).bytesAvailable() == 0;
}

DiskFullAfter::DiskFullAfter(qint64 bytes)
{
#ifdef Q_OS_UNIX
    struct rlimit old {};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    m_oldSoft = old.rlim_cur;
    m_oldHard = old.rlim_max;
    m_oldHandler = reinterpret_cast<void *>(signal(SIGXFSZ, SIG_IGN));
    struct rlimit limit = old;
    limit.rlim_cur = rlim_t(bytes);
    m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
#else
    Q_UNUSED(bytes);
#endif
}

DiskFullAfter::~DiskFullAfter()
{
#ifdef Q_OS_UNIX
    if (m_active) {
        struct rlimit limit {};
        limit.rlim_cur = rlim_t(m_oldSoft);
        limit.rlim_max = rlim_t(m_oldHard);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (m_oldHandler || m_active)
        signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(m_oldHandler));
#endif
}

} // namespace testkit
