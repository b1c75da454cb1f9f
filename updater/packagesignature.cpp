// The maker's signed statement of a package (its version, size, digest and
// unpacked size) read and its signature checked with the installation's key,
// and the digest of a downloaded file to hold against it. What the run does
// with them (before the download and before the apply) is updatemgr.cpp's.
#include "updatemgr.h"

#include "versionnumbers.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace upd {

bool readSignedStatement(const QByteArray &text, const QString &keyFile, PackageStatement *statement, QString *error)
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
    static const QByteArray header = "TaxDesk update package 1\n";
    const qsizetype at = text.lastIndexOf("\nsignature=");
    if (!text.startsWith(header) || at < 0) {
        // Earlier packages carried only a bare signature of their bytes: it says
        // nothing of the version, so an old package could be replayed as new.
        *error = text.size() == crypto_sign_BYTES
                     ? QStringLiteral("升级包只有旧格式的签名（不含签名的版本、大小和摘要），请向服务单位索取新的升级包")
                     : QStringLiteral("升级包没有有效的签名");
        return false;
    }
    const QByteArray signedPart = text.left(at + 1);
    const QByteArray signature = QByteArray::fromBase64(text.mid(at + 11).trimmed());
    if (signature.size() != crypto_sign_BYTES
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(signedPart.constData()),
                                       quint64(signedPart.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
               != 0) {
        *error = QStringLiteral("升级包的签名不正确");
        return false;
    }
    PackageStatement s;
    for (const QByteArray &line : signedPart.mid(header.size()).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq), value = line.mid(eq + 1).trimmed();
        if (name == "version")
            s.version = QString::fromUtf8(value);
        else if (name == "size")
            s.size = value.toLongLong();
        else if (name == "sha256")
            s.sha256 = QByteArray::fromHex(value);
        else if (name == "unpacked")
            s.unpacked = value.toLongLong();
    }
    if (!desk::isVersionNumber(s.version) || s.size < 0 || s.sha256.size() != crypto_hash_sha256_BYTES || s.unpacked < 0) {
        *error = QStringLiteral("升级包签名的说明不完整");
        return false;
    }
    *statement = s;
    return true;
}

bool fileDigest(const QString &file, QByteArray *sha256, qint64 *size)
{
    QFile f(file);
    if (sodium_init() < 0 || !f.open(QIODevice::ReadOnly))
        return false;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    *size = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty())
            return false;
        *size += chunk.size();
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()), quint64(chunk.size()));
    }
    sha256->resize(crypto_hash_sha256_BYTES);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(sha256->data()));
    return true;
}

} // namespace upd
