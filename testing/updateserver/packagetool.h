#pragma once
// Builds update packages: a ZIP of a folder (or of given members) and, beside
// it with the suffix ".sig", a signed statement of what the package is: its
// version, its size and its SHA-256 digest, signed with Ed25519. The updater
// refuses a package whose signed version is not newer than the installed one
// or whose bytes differ from the statement, so an old genuine package cannot
// be passed off as a new one. Keys are kept as one line of base64 each; the
// secret key never enters the repository (tests make their own pair).

#include <QByteArray>
#include <QList>
#include <QString>

namespace updsrv {

struct KeyPair {
    QByteArray publicKey;   // raw bytes
    QByteArray secretKey;
};
KeyPair makeKeyPair();
// Writes a key as its file, whole or not at all (`ownerOnly`: readable by its
// owner alone, as the secret key must be); false with the reason in Chinese.
bool writeKeyFile(const QString &path, const QByteArray &key, QString *error = nullptr, bool ownerOnly = false);
QByteArray readKeyFile(const QString &path);
// Whether the bytes are a secret key to sign with (not a public key).
bool isSecretKey(const QByteArray &key);

struct Member {
    QString name;           // as stored in the archive
    QByteArray content;
    bool executable = false;
    bool symlink = false;   // content is the link's target
};
// The members of a folder, names relative to it with "/" however the folder
// is written (relative or absolute, with or without a trailing "/").
QList<Member> folderMembers(const QString &folder);
bool writeZip(const QString &zipPath, const QList<Member> &members, QString *error = nullptr);
// The detached signature of a file's bytes (the bare signature of earlier
// packages, without a statement; kept to show that such a package is refused).
QByteArray signFile(const QString &path, const QByteArray &secretKey);
// The signed statement of the package file: version, size, digest, the
// members' unpacked size and the signature. `unpackedClaim` (when not negative)
// is signed instead of the true unpacked size, to show what a wrong claim does.
QByteArray signedStatement(const QString &zipPath, const QString &version, const QByteArray &secretKey,
                           qint64 unpackedClaim = -1);
// Writes signedStatement into zipPath + ".sig".
bool writeStatement(const QString &zipPath, const QString &version, const QByteArray &secretKey,
                    QString *error = nullptr, qint64 unpackedClaim = -1);
// n bytes that do not compress, the same for the same seed: a member that
// keeps its size in the package.
QByteArray noise(int n, quint32 seed);
// writeZip, then the statement into zipPath + ".sig".
bool makePackage(const QString &zipPath, const QList<Member> &members, const QByteArray &secretKey,
                 const QString &version, QString *error = nullptr);

} // namespace updsrv
