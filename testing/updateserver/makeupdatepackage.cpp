// Builds a signed update package from a folder, or a key pair to sign with.
//   MakeUpdatePackage keygen <folder>                 writes update.key (secret) and update.pub
//   MakeUpdatePackage pack <folder> <package.zip> <update.key> [version]
// update.pub goes into the program folder; update.key stays with whoever signs.
// The version signed with the package is the one given, else release_version
// of the folder's update.ini; without either nothing is packed. The members
// are named as they lie in <folder>, however the folder is written, and the
// folder is checked as the updater checks an unpacked package before it
// changes anything: a package the updater would refuse is not packed.
// Folders written into are made when missing.
#include "packagetool.h"

#include "settingsstore.h"
#include "updatemgr.h"
#include "updateservice.h"
#include "versionnumbers.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void say(FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// The folder a file goes into, made when missing; false with the reason.
bool makeFolderOf(const QString &file, QString *error)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    *error = QStringLiteral("无法建立目录%1").arg(QDir::toNativeSeparators(folder));
    return false;
}

int keygen(const QString &folder)
{
    const updsrv::KeyPair k = updsrv::makeKeyPair();
    const QDir d(folder);
    const QString secret = d.filePath(QStringLiteral("update.key")), pub = d.filePath(QStringLiteral("update.pub"));
    QString error;
    if (k.publicKey.isEmpty())
        error = QStringLiteral("签名库无法初始化");
    else if (makeFolderOf(secret, &error) && updsrv::writeKeyFile(secret, k.secretKey, &error, true))
        updsrv::writeKeyFile(pub, k.publicKey, &error);
    if (!error.isEmpty()) {
        say(stderr, QStringLiteral("生成密钥失败：") + error);
        return 1;
    }
    say(stdout, QStringLiteral("已在%1写入update.key（签名用，只有本人可读，不要放进程序目录）和update.pub（放进程序目录）")
                    .arg(QDir::toNativeSeparators(d.absolutePath())));
    return 0;
}

int pack(const QString &folder, const QString &zipPath, const QString &keyFile, QString version)
{
    auto failed = [](const QString &why) {
        say(stderr, QStringLiteral("打包失败：") + why);
        return 1;
    };
    if (!QFileInfo(folder).isDir())
        return failed(QStringLiteral("升级包目录%1不存在").arg(QDir::toNativeSeparators(folder)));
    // The folder as the updater finds the package once unpacked: the same
    // checks, the same words. The program folder it is applied to is not
    // known here: a stand-in that holds nothing takes its place, and the
    // engine of the year database is either.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return failed(QStringLiteral("无法建立临时目录"));
    upd::VersionInfo info;
    try {
        info = upd::checkPackage(QDir(folder).absolutePath(), scratch.filePath(QStringLiteral("program")),
                                 upd::ScriptEngine::Either);
    } catch (const upd::CheckError &e) {
        return failed(QStringLiteral("升级程序会拒绝这个升级包：") + e.message());
    }
    // The registry file as the updater's registry step reads it (with the
    // settings store's own reader, on a store of nothing).
    {
        settings::SettingsStore probe(scratch.filePath(QStringLiteral("probe.reg")));
        QString undo, why;
        if (!probe.regFileUndo(info.regFilePath, &undo, &why))
            return failed(QStringLiteral("升级程序会拒绝这个升级包：注册表文件导入失败：") + why);
    }
    if (version.trimmed().isEmpty())
        version = info.releaseVersion.trimmed();
    if (version.isEmpty())
        return failed(QStringLiteral("没有版本号：请在命令的最后给出，或写在update.ini的[version] release_version中"));
    if (!desk::isVersionNumber(version))
        return failed(QStringLiteral("版本号%1无法识别：版本号由数字和点组成，如1.1或2.0.3").arg(version));
    const QByteArray secret = updsrv::readKeyFile(keyFile);
    if (secret.isEmpty())
        return failed(QStringLiteral("无法读取密钥文件%1").arg(QDir::toNativeSeparators(keyFile)));
    if (!updsrv::isSecretKey(secret))
        return failed(QStringLiteral("%1不是签名用的密钥文件update.key").arg(QDir::toNativeSeparators(keyFile)));
    QString error;
    if (!makeFolderOf(zipPath, &error)
        || !updsrv::makePackage(zipPath, updsrv::folderMembers(folder), secret, version, &error))
        return failed(error);
    say(stdout, QStringLiteral("已写入%1和%1.sig（版本%2）").arg(QDir::toNativeSeparators(zipPath), version));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 3 && a[1] == QLatin1String("keygen"))
        return keygen(a[2]);
    if ((a.size() == 5 || a.size() == 6) && a[1] == QLatin1String("pack"))
        return pack(a[2], a[3], a[4], a.size() == 6 ? a[5].trimmed() : QString());
    say(stderr, QStringLiteral("用法：MakeUpdatePackage keygen <密钥目录>\n"
                               "      MakeUpdatePackage pack <升级包目录> <升级包.zip> <update.key> [版本]"));
    return 2;
}
