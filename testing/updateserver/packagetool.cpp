#include "packagetool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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
    QFile f(zipPath + QStringLiteral(".sig"));
    if (text.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
        if (error)
            *error = version.trimmed().isEmpty() ? QStringLiteral("no version to sign for %1").arg(zipPath)
                                                 : QStringLiteral("cannot sign %1").arg(zipPath);
        return false;
    }
    return true;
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
