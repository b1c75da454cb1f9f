#include "packagetool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>
#include <zip.h>

#include <sys/stat.h>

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

bool writeKeyFile(const QString &path, const QByteArray &key, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(key.toBase64() + '\n') < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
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
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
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

bool writeZip(const QString &zipPath, const QList<Member> &members, QString *error)
{
    QFile::remove(zipPath);
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(zipPath);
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
            zip_discard(z);
            if (error)
                *error = QStringLiteral("cannot add %1").arg(m.name);
            return false;
        }
        const zip_uint32_t mode = m.symlink ? (S_IFLNK | 0777) : (S_IFREG | (m.executable ? 0755 : 0644));
        zip_file_set_external_attributes(z, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    if (zip_close(z) != 0) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(z));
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

bool makePackage(const QString &zipPath, const QList<Member> &members, const QByteArray &secretKey, QString *error)
{
    if (!writeZip(zipPath, members, error))
        return false;
    const QByteArray sig = signFile(zipPath, secretKey);
    QFile f(zipPath + QStringLiteral(".sig"));
    if (sig.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(sig) != sig.size()) {
        if (error)
            *error = QStringLiteral("cannot sign %1").arg(zipPath);
        return false;
    }
    return true;
}

} // namespace updsrv
