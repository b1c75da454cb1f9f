#include "packagetool.h"

#include "wholefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sodium.h>
#include <zip.h>

#include <sys/stat.h>

#include <cstring>

namespace updsrv {

KeyPair makeKeyPair()
{
    if (sodium_init() < 0)
        return {};
    KeyPair k;
    k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(k.publicKey.data()),
                        reinterpret_cast<unsigned char *>(k.secretKey.data()));
    return k;
}

bool writeKeyFile(const QString &path, const QByteArray &key, QString *error, bool ownerOnly)
{
    const QFileDevice::Permissions mode = ownerOnly ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    : QFileDevice::Permissions{};
    return desk::writeWholeFile(path, key.toBase64() + '\n', error, mode);
}

bool isSecretKey(const QByteArray &key)
{
    return key.size() == crypto_sign_SECRETKEYBYTES;
}

QByteArray readKeyFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromBase64(f.readAll().trimmed());
}

QList<Member> folderMembers(const QString &folder)
{
    QList<Member> list;
    // Both sides absolute and clean: a relative folder would otherwise lend
    // its own name to every member ("pkg/update.ini"), which no updater finds.
    const QString rootPath = QDir(folder).absolutePath();
    const QDir root(rootPath);
    QDirIterator it(rootPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        list.append({root.relativeFilePath(path), f.readAll(),
                     bool(QFileInfo(path).permissions() & QFileDevice::ExeOwner), false});
    }
    return list;
}

namespace {

// What libzip says went wrong, in the words a person reads.
QString zipWriteError(zip_error_t *e, const QString &zipPath)
{
    const QString where = QDir::toNativeSeparators(zipPath);
    const QString reason = zip_error_system_type(e) == ZIP_ET_SYS && zip_error_code_system(e) != 0
                               ? desk::systemReasonText(QString::fromLocal8Bit(std::strerror(zip_error_code_system(e))))
                               : QString();
    const QString because = reason.isEmpty() ? QString() : QStringLiteral("：") + reason;
    switch (zip_error_code_zip(e)) {
    case ZIP_ER_TMPOPEN:
        return QStringLiteral("无法在%1所在的目录建立临时文件%2").arg(where, because);
    case ZIP_ER_RENAME:
        return QStringLiteral("无法把临时文件改名为%1%2").arg(where, because);
    case ZIP_ER_OPEN:
        return QStringLiteral("无法建立文件%1%2").arg(where, because);
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
        return QStringLiteral("写入%1出错%2").arg(where, because);
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足，无法写入%1").arg(where);
    default:
        return QStringLiteral("无法写入%1（压缩库的错误代码%2）%3").arg(where).arg(zip_error_code_zip(e)).arg(because);
    }
}

} // namespace

bool writeZip(const QString &zipPath, const QList<Member> &members, QString *error)
{
    QFile::remove(zipPath);
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        if (error) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            *error = zipWriteError(&e, zipPath);
            zip_error_fini(&e);
        }
        return false;
    }
    for (const Member &m : members) {
        // libzip copies the bytes only when the archive is closed; keep them alive until then.
        void *copy = malloc(size_t(qMax<qsizetype>(1, m.content.size())));
        memcpy(copy, m.content.constData(), size_t(m.content.size()));
        zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(m.content.size()), 1);
        const zip_int64_t at = src ? zip_file_add(z, m.name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0) {
            if (src)
                zip_source_free(src);
            if (error)
                *error = QStringLiteral("无法把%1放进升级包：%2").arg(m.name, zipWriteError(zip_get_error(z), zipPath));
            zip_discard(z);
            return false;
        }
        const zip_uint32_t mode = m.symlink ? (S_IFLNK | 0777) : (S_IFREG | (m.executable ? 0755 : 0644));
        zip_file_set_external_attributes(z, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    if (zip_close(z) != 0) {
        if (error)
            *error = zipWriteError(zip_get_error(z), zipPath);
        zip_discard(z);
        return false;
    }
    return true;
}

QByteArray signFile(const QString &path, const QByteArray &secretKey)
{
    QFile f(path);
    if (sodium_init() < 0 || !f.open(QIODevice::ReadOnly) || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    const QByteArray data = f.readAll();
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return sig;
}

QByteArray signedStatement(const QString &zipPath, const QString &version, const QByteArray &secretKey,
                           qint64 unpackedClaim)
{
    QFile f(zipPath);
    if (sodium_init() < 0 || version.trimmed().isEmpty() || !f.open(QIODevice::ReadOnly)
        || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    qint64 size = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty())
            break;
        size += chunk.size();
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()), quint64(chunk.size()));
    }
    QByteArray digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(digest.data()));
    // What the members come to once unpacked, so the updater can bound the unpacking.
    quint64 unpacked = 0;
    int code = 0;
    if (zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code)) {
        const zip_int64_t count = zip_get_num_entries(z, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
                unpacked += st.size;
        }
        zip_discard(z);
    }
    if (unpackedClaim >= 0)
        unpacked = quint64(unpackedClaim);
    // The statement's lines are signed exactly as written, up to the signature line.
    const QByteArray statement = "TaxDesk update package 1\n"
                                 "version=" + version.trimmed().toUtf8() + "\n"
                                 "size=" + QByteArray::number(size) + "\n"
                                 "sha256=" + digest.toHex() + "\n"
                                 "unpacked=" + QByteArray::number(unpacked) + "\n";
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(statement.constData()), quint64(statement.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return statement + "signature=" + sig.toBase64() + "\n";
}

bool writeStatement(const QString &zipPath, const QString &version, const QByteArray &secretKey, QString *error,
                    qint64 unpackedClaim)
{
    const QByteArray text = signedStatement(zipPath, version, secretKey, unpackedClaim);
    if (text.isEmpty()) {
        if (error)
            *error = version.trimmed().isEmpty() ? QStringLiteral("没有给出%1的版本号，无法签名").arg(QDir::toNativeSeparators(zipPath))
                                                 : QStringLiteral("无法为%1签名（读不到升级包，或密钥无效）").arg(QDir::toNativeSeparators(zipPath));
        return false;
    }
    return desk::writeWholeFile(zipPath + QStringLiteral(".sig"), text, error);
}

QByteArray noise(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(g.bounded(256));
    return b;
}

bool makePackage(const QString &zipPath, const QList<Member> &members, const QByteArray &secretKey,
                 const QString &version, QString *error)
{
    if (!writeZip(zipPath, members, error))
        return false;
    return writeStatement(zipPath, version, secretKey, error);
}

} // namespace updsrv
