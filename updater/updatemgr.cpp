// One update run: logon and the version decision, the package's signed
// statement fetched and the disk's room checked before the download, then,
// once the package has arrived, its digest, unpacking and checks, and the
// apply steps in their order (files, script, registry, final command), with
// everything put back when one fails; and what a run leaves in its work
// folder. The steps themselves are fileapply.cpp's, scriptapply.cpp's,
// registryapply.cpp's and finalcommand.cpp's; the journal they write and
// undoing it are updatejournal.cpp's; the package's checks are
// packagecheck.cpp's, packagesignature.cpp's and packageunpack.cpp's.
#include "updatemgr.h"
#include "updatemgr_p.h"

#include "inifile.h"
#include "segmentdownload.h"
#include "serveraddress.h"
#include "updateutils.h"
#include "versionnumbers.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QStorageInfo>

namespace upd {

namespace {

QString nowText()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + QLocale::system().toString(now.time(), QLocale::LongFormat);
}

} // namespace

void clearWorkFolder(const QString &workFolder, bool downloadsToo)
{
    const QDir work(workFolder);
    if (!work.exists())
        return;
    QDir(work.filePath(QStringLiteral("staging"))).removeRecursively();
    for (const QFileInfo &f : work.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = f.fileName();
        const bool resumable = name.endsWith(QLatin1String(".download.map")) || name.endsWith(QLatin1String(".download.data"));
        if (downloadsToo || !resumable)
            QFile::remove(f.absoluteFilePath());
    }
}

UpdateMgr::UpdateMgr(const QString &work, const QString &host, const RunSettings &settings)
    : workFolder(work), m_settings(settings),
      m_service(std::make_unique<DownloadMgr>(host, work, settings.applicationId, settings.installedVersion))
{
    m_service->onProgress = [this](qint64 position, qint64 total, bool &cancel) {
        cancel = cancelled;
        if (onProgress)
            onProgress(position, cancel, total);
        cancelled = cancelled || cancel;
    };
    m_service->onFinish = [this] {
        // The download can end while the synchronous part still waits for the
        // logoff's answer (its wait delivers the download's notifications): the
        // package is applied only after the caller has had the result of execute.
        if (m_executing) {
            m_finishPending = true;
            return;
        }
        onFinish();
    };
    m_service->beforeDownload = [this](const QString &url, const QString &localFile) { checkBeforeDownload(url, localFile); };
}

UpdateMgr::~UpdateMgr() = default;

bool UpdateMgr::doStatus(int code)
{
    if (onStatus) {
        bool cancel = cancelled;
        onStatus(code, cancel);
        cancelled = cancelled || cancel;
    }
    return !cancelled;
}

int UpdateMgr::execute()
{
    m_executing = true;
    bool goesOn = false;   // the run goes on with the download after this returns
    // However the synchronous part ends, a download that ended meanwhile is
    // applied from the event loop, after the caller has had the result; and
    // only then. A run that ends here (a failed logoff, a cancel, any error)
    // applies nothing, whatever its download did meanwhile: it is stopped and
    // an end it already reached is dropped, so that one failure has one
    // outcome however the network's timing falls.
    struct Ended {
        UpdateMgr *mgr;
        const bool &goesOn;
        ~Ended()
        {
            mgr->m_executing = false;
            if (!goesOn) {
                const bool arrived = mgr->m_finishPending && mgr->m_service->errorText().isEmpty();
                mgr->m_finishPending = false;
                mgr->m_service->download().stop();
                // What it leaves is what a later run can go on with: a package
                // that arrived whole, and is what was signed, stays as a
                // download with nothing missing (the later run checks it by its
                // signed digest again before it applies it).
                if (arrived)
                    mgr->keepWholePackage();
                clearWorkFolder(mgr->workFolder);
                return;
            }
            if (!mgr->m_finishPending)
                return;
            mgr->m_finishPending = false;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [mgr = mgr, alive = std::weak_ptr<bool>(mgr->m_alive)] {
                    if (alive.lock())
                        mgr->onFinish();
                },
                Qt::QueuedConnection);
        }
    } ended{this, goesOn};
    int result = Cancelled;
    bool downloadStarted = false;
    try {
        [&] {
            if (!doStatus(0))
                return;
            const QString reply = m_service->logon();
            const settings::IniFile ini = settings::IniFile::fromText(reply);
            serverVersion = ini.value(m_settings.applicationId, QStringLiteral("maxversion")).trimmed();
            // A reply without the newest version is no answer to the logon.
            if (serverVersion.isEmpty())
                throw CheckError(QStringLiteral("不能获得当前软件的最大版本号"));
            if (!desk::isVersionNumber(serverVersion))
                throw CheckError(QStringLiteral("升级服务器的版本号%1无法识别").arg(serverVersion));
            if (!m_settings.installedVersion.isEmpty() && !desk::isVersionNumber(m_settings.installedVersion))
                throw CheckError(QStringLiteral("已安装的版本号%1无法识别").arg(m_settings.installedVersion));
            if (!doStatus(1))
                return;
            // Nothing installed yet counts as version 0.
            const QString installed = m_settings.installedVersion.isEmpty() ? QStringLiteral("0") : m_settings.installedVersion;
            const bool newer = desk::compareVersionNumbers(serverVersion, installed) > 0;
            if (newer) {
                if (cancelled || !doStatus(2))
                    return;
                packageFile = m_service->startDownload();
                downloadStarted = true;
                if (cancelled)
                    return;
                result = Downloading;
            } else {
                if (!doStatus(20))
                    return;
                result = Current;
            }
            if (!doStatus(21))
                return;
            m_service->logoff();
        }();
    } catch (const UpdateError &e) {
        result = ServiceError;
        errorText = e.message();
        if (downloadStarted)
            errorText += QStringLiteral("（升级包没有安装，未做任何更改）");
    }
    goesOn = result == Downloading;
    if (cancelled)
        doStatus(23);
    return result;
}

void UpdateMgr::onFinish()
{
    if (!m_service->errorText().isEmpty()) {
        failure = m_service->errorText();
        // The signed statement goes (the next run fetches it again); the
        // partial download and its map stay, so that run goes on where this stopped.
        clearWorkFolder(workFolder);
        doStatus(24);
        return;
    }
    if (!doStatus(3)) {
        clearWorkFolder(workFolder);   // the package is not applied, and not kept
        return;
    }
    try {
        apply();
    } catch (const std::exception &e) {
        // A check that fails while applying ends the run visibly, never silently.
        const QString text = QString::fromUtf8(e.what());
        fail(text);
    }
    doStatus(22);
}

bool UpdateMgr::fail(const QString &why)
{
    failure = why;
    applied = false;
    log(QStringLiteral("更新失败：") + why);
    log(QStringLiteral(" "));
    return false;
}

void UpdateMgr::keepWholePackage()
{
    QByteArray digest;
    qint64 size = -1;
    if (!packageFile.isEmpty() && fileDigest(packageFile, &digest, &size) && size == m_statement.size
        && digest == m_statement.sha256)
        m_service->download().keepFinished();
}

bool UpdateMgr::acceptStatement(const QByteArray &text, QString *why)
{
    if (!readSignedStatement(text, m_settings.publicKeyFile, &m_statement, why))
        return false;
    const QString installed = m_settings.installedVersion.isEmpty() ? QStringLiteral("0") : m_settings.installedVersion;
    if (!desk::isVersionNumber(installed) || desk::compareVersionNumbers(m_statement.version, installed) <= 0) {
        *why = QStringLiteral("升级包的版本%1不比已安装的版本%2新").arg(m_statement.version, installed);
        return false;
    }
    return true;
}

void UpdateMgr::checkBeforeDownload(const QString &packageUrl, const QString &localFile)
{
    const QString sigFile = localFile + QStringLiteral(".sig");
    QFile::remove(sigFile);
    QByteArray text;
    try {
        text = m_service->fetch(packageUrl + QStringLiteral(".sig"));
    } catch (const DownloadMgrError &e) {
        if (e.httpStatus() == 404 || e.httpStatus() == 410)
            throw UpdateError(QStringLiteral("服务器上没有升级包的签名文件%1，无法确认升级包来自厂商，升级包没有下载，未做任何更改")
                                  .arg(targetName(packageUrl) + QStringLiteral(".sig")));
        throw UpdateError(QStringLiteral("无法取得升级包的签名：") + e.message() + QStringLiteral("，升级包没有下载，未做任何更改"));
    }
    QString why;
    if (!acceptStatement(text, &why))
        throw UpdateError(why + QStringLiteral("，升级包没有下载，未做任何更改"));
    // A download begun of a package no longer offered is never taken up
    // again; its data file, sized to that whole package, only takes room the
    // check below counts.
    const QString ours = QFileInfo(localFile).fileName() + QStringLiteral(".download.");
    for (const QFileInfo &f : QDir(QFileInfo(localFile).absolutePath())
                                  .entryInfoList({QStringLiteral("*.download.map"), QStringLiteral("*.download.data")}, QDir::Files))
        if (!f.fileName().startsWith(ours))
            QFile::remove(f.absoluteFilePath());
    // Room on every disk the update writes to: the package and its statement
    // in the work folder, its unpacked members in the staging folder, and the
    // new files put in beside the old ones in the program folder (the old ones
    // are kept by moving them, which takes no room). Folders on one disk add up.
    const QString staging = QDir(workFolder).filePath(QStringLiteral("staging"));
    const struct {
        QString folder;
        quint64 bytes;
    } needs[] = {{workFolder, quint64(m_statement.size) + quint64(text.size())},
                 {staging, quint64(m_statement.unpacked)},
                 {nativePath(m_settings.programFolder), quint64(m_statement.unpacked)}};
    QMap<QString, quint64> perDisk;
    QMap<QString, QString> named;   // a folder of each disk, for the message
    QMap<QString, qint64> available;
    for (const auto &n : needs) {
        // A folder not made yet lies on the disk of its nearest existing parent.
        QString probe = n.folder;
        while (!probe.isEmpty() && !QFileInfo(probe).isDir() && QFileInfo(probe).absolutePath() != probe)
            probe = QFileInfo(probe).absolutePath();
        const QStorageInfo disk(probe);
        if (!disk.isValid() || disk.bytesAvailable() < 0)
            continue;
        const QString id = QString::fromUtf8(disk.device()) + QLatin1Char('|') + disk.rootPath();
        perDisk[id] += n.bytes;
        if (!named.contains(id))
            named[id] = n.folder;
        available[id] = disk.bytesAvailable();
    }
    for (auto it = perDisk.cbegin(); it != perDisk.cend(); ++it) {
        const quint64 need = it.value() + kSpareBytes;
        if (need > quint64(available.value(it.key())))
            throw UpdateError(QStringLiteral("磁盘空间不足：升级需要%1所在的磁盘有%2字节可用，只有%3字节，升级包没有下载")
                                  .arg(named.value(it.key()))
                                  .arg(need)
                                  .arg(available.value(it.key())));
    }
    if (!desk::writeWholeFile(sigFile, text, &why))
        throw UpdateError(why);
    // The download is held to the signed size: a server that announces another
    // size is refused before the first byte, and no more is ever written.
    m_service->download().setExpectedSize(m_statement.size);
    m_service->download().setExpectedDigest(QString::fromLatin1(m_statement.sha256.toHex()));
}

bool UpdateMgr::unzip(const QString &staging)
{
    if (packageFile.isEmpty())
        throw CheckError(QStringLiteral("没有取到下载的文件名称"));
    if (!doStatus(4))
        return fail(QStringLiteral("用户取消了解压缩"));
    if (!doStatus(5))
        return fail(QStringLiteral("用户取消了解压缩"));
    QString error;
    bool ok = false;
    if (!QFileInfo::exists(packageFile)) {
        error = QStringLiteral("解压文件不存在");
    } else {
        // Unpacking goes into an empty folder, so nothing of an earlier package is picked up.
        QDir(staging).removeRecursively();
        if (!QDir().mkpath(staging))
            error = QStringLiteral("无法创建目录%1").arg(staging);
        else
            ok = extractArchive(packageFile, staging, &error, m_statement.unpacked);
    }
    doStatus(6);
    if (!ok) {
        QDir(staging).removeRecursively();   // nothing half unpacked is left behind
        log(QStringLiteral("解压文件错误，错误原因：") + error);
        log(QStringLiteral(" "));
        return fail(QStringLiteral("解压文件错误：") + error);
    }
    QFile::remove(packageFile);
    QFile::remove(packageFile + QStringLiteral(".sig"));
    return true;
}

bool UpdateMgr::apply()
{
    // However the run ends, neither the package nor its unpacked members stay
    // behind; only a command that may outlive the updater keeps its folder
    // until the next run.
    struct Tidy {
        UpdateMgr *m;
        ~Tidy()
        {
            if (!m->packageFile.isEmpty()) {
                QFile::remove(m->packageFile);
                QFile::remove(m->packageFile + QStringLiteral(".sig"));
            }
            if (!m->m_keepStaging)
                QDir(QDir(m->workFolder).filePath(QStringLiteral("staging"))).removeRecursively();
        }
    } tidy{this};
    m_keepStaging = false;
    return applyPackage();
}

bool UpdateMgr::applyPackage()
{
    failure.clear();
    applied = false;
    // An earlier run cut off while it swapped files is undone before anything else.
    {
        QString why;
        UndoOutcome outcome;
        const Interrupted earlier = undoInterruptedUpdate(workFolder, &why, &outcome);
        if (earlier == Interrupted::Failed)
            return fail(why);
        if (earlier == Interrupted::Undone)
            log(outcome.databaseRestored ? QStringLiteral("上次更新没有完成，已恢复更新前的文件，数据库已用更新前的副本恢复为更新前的状态")
                                         : QStringLiteral("上次更新没有完成，已恢复更新前的文件"));
    }
    log(QStringLiteral("文件解压开始，开始日期：") + nowText());
    log(QStringLiteral(" "));
    if (m_settings.programFolder.isEmpty() || !QFileInfo(nativePath(m_settings.programFolder)).isDir())
        return fail(QStringLiteral("程序目录%1不存在").arg(m_settings.programFolder));
    // Only a package the maker signed a statement for is opened at all, and only
    // when it is newer than what is installed and is byte for byte what was signed.
    QByteArray statementText;
    const QString sigFile = packageFile + QStringLiteral(".sig");
    auto refuse = [&](const QString &why) {
        QFile::remove(packageFile);   // a later run fetches it afresh
        QFile::remove(sigFile);
        return fail(why + QStringLiteral("，升级包被拒绝，未做任何更改"));
    };
    if (QFileInfo::exists(sigFile)) {
        QFile f(sigFile);
        if (f.open(QIODevice::ReadOnly))
            statementText = f.readAll();
    } else {
        try {
            statementText = m_service->fetch(m_service->packageUrl() + QStringLiteral(".sig"));
        } catch (const UpdateError &e) {
            return refuse(QStringLiteral("无法取得升级包的签名：") + e.message());
        }
    }
    QString why;
    if (!acceptStatement(statementText, &why))
        return refuse(why);
    QByteArray digest;
    qint64 size = -1;
    if (!fileDigest(packageFile, &digest, &size) || size != m_statement.size || digest != m_statement.sha256)
        return refuse(QStringLiteral("升级包与签名的说明不符（大小或摘要不同）"));
    const QString staging = QDir(workFolder).filePath(QStringLiteral("staging"));
    if (!unzip(staging))
        return false;
    log(QStringLiteral("文件解压成功"));
    log(QStringLiteral(" "));
    // Everything that can be told of the package itself is checked before anything changes.
    VersionInfo info;
    QList<FileListEntry> entries;
    {
        sqlsrv::ServerAddress address;
        QString unused;
        const bool known = sqlsrv::resolveAddress(m_settings.server.isEmpty() ? QStringLiteral(".") : m_settings.server,
                                                  &address, &unused);
        const ScriptEngine engine = !known ? ScriptEngine::Either
                                    : address.onServer() ? ScriptEngine::Server
                                                         : ScriptEngine::Embedded;
        try {
            info = checkPackage(staging, m_settings.programFolder, engine, &entries);
        } catch (const CheckError &e) {
            return fail(e.message());
        }
        m_hasFileList = !info.fileListName.isEmpty() && QFileInfo(nativePath(resolvePath(staging, info.fileListName))).isFile();
    }
    // All or nothing: the files replaced or deleted and the registry values
    // written are kept until every step has succeeded, and put back when one fails.
    m_journalWritten = false;
    m_filesSwapped = false;
    m_registryWritten = false;
    m_sqlApplied = false;
    m_scriptRanBefore = false;
    m_journal.clear();
    bool ok = false;
    try {
        ok = applyFileList(entries) && applySql(info) && applyRegistry(info) && runCommand(info, staging);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        putFilesBack();
        return false;
    }
    if (!ok) {
        putFilesBack();
        return false;
    }
    if (!commitJournal(workFolder, &why))
        log(why);   // the update is complete; only the kept copies could not all be removed
    m_journalWritten = false;
    m_keepStaging = info.cmdDetached;
    applied = true;
    return true;
}

} // namespace upd
