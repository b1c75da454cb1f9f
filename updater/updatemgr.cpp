#include "updatemgr.h"

#include "inifile.h"
#include "launcher.h"
#include "segmentdownload.h"
#include "settingsstore.h"
#include "sqlconnection.h"
#include "updateutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>

#include <sodium.h>
#include <zip.h>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace upd {

namespace {

// The Unix file mode a ZIP entry carries in its external attributes.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kLinkType = 0120000;
constexpr zip_uint32_t kOwnerExec = 0100;

QString nowText()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + QLocale::system().toString(now.time(), QLocale::LongFormat);
}

// A member name of the package: resolved in the manifest's folder and kept inside it.
QString resolveMember(const QString &folder, const QString &value)
{
    const QString path = nativePath(resolvePath(folder, value));
    if (value.trimmed().isEmpty() || !QFileInfo(path).isFile() || !isInsideFolder(folder, path))
        throw CheckError(QStringLiteral("文件") + value + QStringLiteral("不存在"));
    return path;
}

bool renameOver(const QString &from, const QString &to)
{
    // The target is replaced in one step, so the installed file is never missing.
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

QStringList scriptStatements(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString joined = t.split(QLatin1Char('\n')).join(QString());
    QStringList statements;
    for (const QString &s : splitText(joined, QLatin1Char('^')))
        statements.append(s.trimmed());
    return statements;
}

VersionInfo loadVersionInfo(const QString &iniPath)
{
    VersionInfo v;
    v.iniFolder = QFileInfo(iniPath).absolutePath();
    const settings::IniFile ini = settings::IniFile::fromText(loadTextFile(iniPath));
    v.releaseVersion = ini.value(QStringLiteral("version"), QStringLiteral("release_version"));
    v.releaseDate = ini.value(QStringLiteral("version"), QStringLiteral("release_date"),
                              QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    v.sqlFilePath = resolveMember(v.iniFolder, ini.value(QStringLiteral("sqlfile"), QStringLiteral("sqlfile")));
    v.statements = scriptStatements(loadTextFile(v.sqlFilePath));
    v.fileListName = ini.value(QStringLiteral("filelist"), QStringLiteral("filelist"));
    v.cmdPath = resolveMember(v.iniFolder, ini.value(QStringLiteral("other"), QStringLiteral("cmd")));
    v.regFilePath = resolveMember(v.iniFolder, ini.value(QStringLiteral("regfile"), QStringLiteral("regfile")));
    return v;
}

bool extractArchive(const QString &archive, const QString &folder, QString *error)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    struct Entry { zip_uint64_t index; QString name; bool dir; bool exec; };
    QList<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    // Every member is checked before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = QString::fromUtf8(raw ? raw : "");
        zip_uint8_t os = 0;
        zip_uint32_t attr = 0;
        zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &os, &attr);
        const zip_uint32_t mode = attr >> 16;
        const bool link = os == ZIP_OPSYS_UNIX && (mode & kTypeMask) == kLinkType;
        QString n = name;
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool absolute = n.startsWith(QLatin1Char('/')) || (n.size() > 1 && n[1] == QLatin1Char(':'));
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + n);
        if (name.isEmpty() || link || absolute || n.split(QLatin1Char('/')).contains(QStringLiteral(".."))
            || !isInsideFolder(folder, target)) {
            zip_discard(z);
            *error = QStringLiteral("升级包中的文件%1不在升级目录之内").arg(name);
            return false;
        }
        entries.append({zip_uint64_t(i), n, n.endsWith(QLatin1Char('/')),
                        os == ZIP_OPSYS_UNIX && (mode & kOwnerExec) != 0});
    }
    for (const Entry &e : entries) {
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + e.name);
        if (e.dir) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        zip_file_t *zf = zip_fopen_index(z, e.index, 0);
        QFile out(target);
        if (!zf || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = zf ? out.errorString() : QString::fromUtf8(zip_strerror(z));
            if (zf)
                zip_fclose(zf);
            zip_discard(z);
            return false;
        }
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0) {
            if (out.write(buffer, n) != n) {
                *error = out.errorString();
                zip_fclose(zf);
                zip_discard(z);
                return false;
            }
        }
        if (n < 0) {
            *error = QString::fromUtf8(zip_file_strerror(zf));
            zip_fclose(zf);
            zip_discard(z);
            return false;
        }
        zip_fclose(zf);
        out.close();
        if (e.exec)
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    zip_discard(z);
    return true;
}

bool verifySignature(const QString &file, const QByteArray &signature, const QString &keyFile, QString *error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("签名库无法初始化");
        return false;
    }
    QFile k(keyFile);
    if (!k.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("程序目录中没有升级包的公钥文件%1").arg(QFileInfo(keyFile).fileName());
        return false;
    }
    const QByteArray key = QByteArray::fromBase64(k.readAll().trimmed());
    if (key.size() != crypto_sign_PUBLICKEYBYTES) {
        *error = QStringLiteral("升级包的公钥文件%1无效").arg(QFileInfo(keyFile).fileName());
        return false;
    }
    if (signature.size() != crypto_sign_BYTES) {
        *error = QStringLiteral("升级包没有有效的签名");
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取升级包%1").arg(file);
        return false;
    }
    const QByteArray data = f.readAll();
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData()))
        != 0) {
        *error = QStringLiteral("升级包的签名不正确");
        return false;
    }
    return true;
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
    m_service->onFinish = [this] { onFinish(); };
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
    int result = Cancelled;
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
            if (!isVersion(serverVersion))
                throw CheckError(QStringLiteral("升级服务器的版本号%1无法识别").arg(serverVersion));
            if (!m_settings.installedVersion.isEmpty() && !isVersion(m_settings.installedVersion))
                throw CheckError(QStringLiteral("已安装的版本号%1无法识别").arg(m_settings.installedVersion));
            if (!doStatus(1))
                return;
            // Nothing installed yet counts as version 0.
            const QString installed = m_settings.installedVersion.isEmpty() ? QStringLiteral("0") : m_settings.installedVersion;
            const bool newer = compareVersions(serverVersion, installed) > 0;
            if (newer) {
                if (cancelled || !doStatus(2))
                    return;
                packageFile = m_service->startDownload();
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
    }
    if (cancelled)
        doStatus(23);
    return result;
}

void UpdateMgr::onFinish()
{
    if (!m_service->errorText().isEmpty()) {
        failure = m_service->errorText();
        doStatus(24);
        return;
    }
    if (!doStatus(3))
        return;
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
            ok = extractArchive(packageFile, staging, &error);
    }
    doStatus(6);
    if (!ok) {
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
    failure.clear();
    applied = false;
    log(QStringLiteral("文件解压开始，开始日期：") + nowText());
    log(QStringLiteral(" "));
    if (m_settings.programFolder.isEmpty() || !QFileInfo(nativePath(m_settings.programFolder)).isDir())
        return fail(QStringLiteral("程序目录%1不存在").arg(m_settings.programFolder));
    // Only a package signed with the maker's key is opened at all.
    QByteArray signature;
    const QString sigFile = packageFile + QStringLiteral(".sig");
    if (QFileInfo::exists(sigFile)) {
        QFile f(sigFile);
        if (f.open(QIODevice::ReadOnly))
            signature = f.readAll();
    } else {
        try {
            signature = m_service->fetch(m_service->packageUrl() + QStringLiteral(".sig"));
        } catch (const UpdateError &e) {
            return fail(QStringLiteral("无法取得升级包的签名，未做任何更改：") + e.message());
        }
    }
    QString why;
    if (!verifySignature(packageFile, signature, m_settings.publicKeyFile, &why)) {
        QFile::remove(packageFile);   // a later run fetches it afresh
        QFile::remove(sigFile);
        return fail(why + QStringLiteral("，升级包被拒绝，未做任何更改"));
    }
    const QString staging = QDir(workFolder).filePath(QStringLiteral("staging"));
    if (!unzip(staging))
        return false;
    log(QStringLiteral("文件解压成功"));
    log(QStringLiteral(" "));
    const QString ini = QDir(staging).filePath(QStringLiteral("update.ini"));
    if (!QFileInfo::exists(ini))
        throw CheckError(QStringLiteral("文件") + ini + QStringLiteral("在压缩包中不存在"));
    const VersionInfo info = loadVersionInfo(ini);
    if (!applyFileList(info, staging) || !applySql(info) || !applyRegistry(info) || !runCommand(info, staging))
        return false;
    applied = true;
    return true;
}

bool UpdateMgr::applyFileList(const VersionInfo &info, const QString &staging)
{
    const QString listPath = info.fileListName.isEmpty() ? QString() : nativePath(resolvePath(staging, info.fileListName));
    if (listPath.isEmpty() || !QFileInfo(listPath).isFile())
        return true;
    if (!isInsideFolder(staging, listPath))
        return fail(QStringLiteral("文件清单%1不在升级包之内").arg(info.fileListName));
    if (!doStatus(10))
        return fail(QStringLiteral("用户取消了文件更新"));
    const QString program = m_settings.programFolder;
    struct Step { QString op, source, target, temp; };
    QList<Step> steps;
    // Every line is checked before a file is touched.
    for (const QStringList &row : loadCsvGrid(loadTextFile(listPath))) {
        const QString path = row.value(0).trimmed();
        const QString op = row.value(1).trimmed();
        if (path.isEmpty() || (op != QLatin1String("A") && op != QLatin1String("D") && op != QLatin1String("U")))
            continue;
        const QString source = nativePath(resolvePath(staging, path));
        const QString target = nativePath(resolvePath(program, path));
        if (!isInsideFolder(program, target) || QDir::cleanPath(target) == QDir::cleanPath(nativePath(program))
            || !isInsideFolder(staging, source))
            return fail(QStringLiteral("文件清单中的%1不在程序目录之内，升级包被拒绝").arg(path));
        if (op != QLatin1String("D") && !QFileInfo(source).isFile())
            return fail(QStringLiteral("升级包中缺少文件%1").arg(path));
        steps.append({op, source, target, QString()});
    }
    // First every new file goes in beside its target under a temporary name …
    auto dropTemps = [&] {
        for (const Step &s : steps)
            if (!s.temp.isEmpty())
                QFile::remove(s.temp);
    };
    for (Step &s : steps) {
        if (s.op == QLatin1String("D") || (QFileInfo::exists(s.target) && sameChecksum(s.source, s.target)))
            continue;
        s.temp = s.target + QStringLiteral(".patchnew");
        if (!copyFileForced(s.source, s.temp)) {
            log(QStringLiteral("增加") + s.target + QStringLiteral("失败"));
            dropTemps();
            return fail(QStringLiteral("无法写入%1，程序目录没有改变").arg(s.target));
        }
        QFile::setPermissions(s.temp, QFile::permissions(s.source) | QFileDevice::WriteOwner);
    }
    // … then each takes its target's place in one step.
    for (Step &s : steps) {
        if (s.op == QLatin1String("D") || s.op == QLatin1String("U")) {
            if (s.temp.isEmpty() && s.op == QLatin1String("U"))
                continue;   // unchanged
            if (s.op == QLatin1String("D") && QFileInfo::exists(s.target)) {
                QFile::setPermissions(s.target, QFile::permissions(s.target) | QFileDevice::WriteOwner);
                if (!QFile::remove(s.target)) {
                    log(QStringLiteral("删除") + s.target + QStringLiteral("失败"));
                    dropTemps();
                    return fail(QStringLiteral("无法删除%1").arg(s.target));
                }
            }
        }
        if (!s.temp.isEmpty()) {
            if (QFileInfo::exists(s.target))
                QFile::setPermissions(s.target, QFile::permissions(s.target) | QFileDevice::WriteOwner);
            if (!renameOver(s.temp, s.target)) {
                log(QStringLiteral("增加") + s.target + QStringLiteral("失败"));
                dropTemps();
                return fail(QStringLiteral("无法替换%1").arg(s.target));
            }
            s.temp.clear();
        }
    }
    if (!doStatus(11) || !doStatus(12))
        return fail(QStringLiteral("用户取消了文件更新"));
    return true;
}

bool UpdateMgr::applySql(const VersionInfo &info)
{
    if (!doStatus(7))
        return fail(QStringLiteral("用户取消了数据库更新"));
    if (!QFileInfo(info.sqlFilePath).isFile())
        return true;
    sqlsrv::SqlConnection conn;
    conn.setConnectionText(QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=%1;Data Source=%2")
                               .arg(m_settings.databaseName,
                                    m_settings.dataFolder.isEmpty() ? QStringLiteral(".") : m_settings.dataFolder));
    try {
        conn.open();
    } catch (const sqlsrv::DbError &e) {
        doStatus(8);
        return fail(QStringLiteral("无法连接到数据库：") + e.message());
    }
    // The database is copied before the script runs, so the state before it is kept.
    const QString file = conn.databaseFilePath();
    const QString backupDir = QDir(nativePath(m_settings.programFolder)).filePath(QStringLiteral("BACKUP"));
    const QString copy = QDir(backupDir).filePath(QFileInfo(file).completeBaseName() + QLatin1Char('_')
                                                   + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
                                                   + QStringLiteral("_update") + QFileInfo(file).suffix().prepend(QLatin1Char('.')));
    QFile::remove(copy);
    if (!QDir().mkpath(backupDir) || !QFile::copy(file, copy)) {
        doStatus(8);
        return fail(QStringLiteral("无法在%1保留数据库的副本，数据库没有改变").arg(backupDir));
    }
    // The whole script is one transaction: the first failing statement undoes all.
    try {
        conn.beginTrans();
        for (const QString &statement : info.statements) {
            if (statement.isEmpty())
                continue;
            try {
                conn.exec(statement);
            } catch (const sqlsrv::DbError &e) {
                log(QStringLiteral("执行：") + statement + QStringLiteral("出错，错误原因：") + e.message());
                log(QStringLiteral(" "));
                conn.rollbackTrans();
                doStatus(8);
                return fail(QStringLiteral("执行：") + statement + QStringLiteral("出错，错误原因：") + e.message()
                            + QStringLiteral("（数据库没有改变）"));
            }
        }
        conn.commitTrans();
    } catch (const sqlsrv::DbError &e) {
        if (conn.inTransaction())
            conn.rollbackTrans();
        doStatus(8);
        return fail(QStringLiteral("数据库更新失败：") + e.message());
    }
    conn.close();
    if (!doStatus(9))
        return fail(QStringLiteral("用户取消了数据库更新"));
    return true;
}

bool UpdateMgr::applyRegistry(const VersionInfo &info)
{
    if (!QFileInfo(info.regFilePath).isFile())
        return true;
    QString error;
    if (!settings::SettingsStore::global().importRegFile(info.regFilePath, &error))
        return fail(QStringLiteral("注册表文件导入失败：") + error);
    if (!doStatus(13) || !doStatus(14) || !doStatus(15))
        return fail(QStringLiteral("用户取消了注册表更新"));
    return true;
}

bool UpdateMgr::runCommand(const VersionInfo &info, const QString &staging)
{
    if (!QFileInfo(info.cmdPath).isFile())
        return true;
    QFile::setPermissions(info.cmdPath, QFile::permissions(info.cmdPath) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    if (!desk::launcher().start(info.cmdPath, {}, staging))
        return fail(QStringLiteral("无法执行最后过程%1").arg(QFileInfo(info.cmdPath).fileName()));
    if (!doStatus(16) || !doStatus(17))
        return fail(QStringLiteral("用户取消了最后过程"));
    doStatus(18);
    return true;
}

} // namespace upd
