#pragma once
// One update run: logon and the version decision, the package's download,
// and, once it has arrived, its signature check, unpacking and the steps of
// its manifest update.ini (file list, SQL script, registry file, final
// command), each only after the one before succeeded. Every stage is reported
// through a numbered status whose answer can cancel the run.

#include "updateservice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace upd {

// What a run needs to know of the installation.
struct RunSettings {
    QString applicationId;
    QString installedVersion;
    QString programFolder;      // the folder that is updated
    QString publicKeyFile;      // the key update packages are signed with
    QString dataFolder;         // where the year database lives
    QString databaseName = QStringLiteral("KOVA_Zovo2010");
};

// The manifest of an unpacked package.
struct VersionInfo {
    QString iniFolder;
    QString fileListName;
    QString cmdPath;
    QString regFilePath;
    QString sqlFilePath;
    QString releaseDate;
    QString releaseVersion;
    QStringList statements;
};
// Reads update.ini; throws CheckError naming what is missing. Members are
// found in the manifest's folder and must stay inside it.
VersionInfo loadVersionInfo(const QString &iniPath);
// The statements of a script: its lines joined, split at "^", each trimmed.
QStringList scriptStatements(const QString &text);

// Unpacks every member into an empty folder. Nothing is written when any
// member would leave the folder (a "..", an absolute name, a link). False with
// a reason when the archive cannot be read.
bool extractArchive(const QString &archive, const QString &folder, QString *error);

// Whether a file carries a valid detached signature of the key in keyFile.
bool verifySignature(const QString &file, const QByteArray &signature, const QString &keyFile, QString *error);

class UpdateMgr {
public:
    UpdateMgr(const QString &workFolder, const QString &host, const RunSettings &settings);
    ~UpdateMgr();
    UpdateMgr(const UpdateMgr &) = delete;
    UpdateMgr &operator=(const UpdateMgr &) = delete;

    enum Result { Current = 1, Downloading = 2, Cancelled = 3, ServiceError = 4 };
    // The synchronous part: logon, version decision, the download's start, logoff.
    int execute();
    // Runs when the download has stopped: checks and applies the package.
    void onFinish();
    // Applies a package file already on disk (the asynchronous part's work).
    bool apply();

    bool doStatus(int code);

    QString workFolder;
    QString errorText;       // the service error of result 4
    QString failure;         // why applying failed; empty when it succeeded
    QString serverVersion;
    QString packageFile;
    bool cancelled = false;
    bool applied = false;
    std::function<void(int code, bool &cancel)> onStatus;
    std::function<void(qint64 position, bool &cancel, qint64 total)> onProgress;

    DownloadMgr &service() { return *m_service; }

private:
    bool unzip(const QString &staging);
    bool applyFileList(const VersionInfo &info, const QString &staging);
    bool applySql(const VersionInfo &info);
    bool applyRegistry(const VersionInfo &info);
    bool runCommand(const VersionInfo &info, const QString &staging);
    bool fail(const QString &why);

    RunSettings m_settings;
    std::unique_ptr<DownloadMgr> m_service;
};

} // namespace upd
