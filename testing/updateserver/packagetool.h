#pragma once
// Builds update packages: a ZIP of a folder (or of given members) and its
// detached Ed25519 signature, written beside it with the suffix ".sig". Keys
// are kept as one line of base64 each; the secret key never enters the
// repository (tests make their own pair).

#include <QByteArray>
#include <QList>
#include <QString>

namespace updsrv {

struct KeyPair {
    QByteArray publicKey;   // raw bytes
    QByteArray secretKey;
};
KeyPair makeKeyPair();
bool writeKeyFile(const QString &path, const QByteArray &key, QString *error = nullptr);
QByteArray readKeyFile(const QString &path);

struct Member {
    QString name;           // as stored in the archive
    QByteArray content;
    bool executable = false;
    bool symlink = false;   // content is the link's target
};
// The members of a folder, names relative to it with "/".
QList<Member> folderMembers(const QString &folder);
bool writeZip(const QString &zipPath, const QList<Member> &members, QString *error = nullptr);
// The detached signature of a file's bytes.
QByteArray signFile(const QString &path, const QByteArray &secretKey);
// writeZip, then the signature into zipPath + ".sig".
bool makePackage(const QString &zipPath, const QList<Member> &members, const QByteArray &secretKey,
                 QString *error = nullptr);

} // namespace updsrv
