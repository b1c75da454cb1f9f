#pragma once
// The updater's window "升级程序": it finds the update host through the
// locator page, and on "更新" closes the main program (when asked to), runs
// the update and shows its stages, the download's progress and the outcome.

#include "updatemgr.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLockFile;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace upd {

// The settings read at start-up.
struct UpdaterConfig {
    QString applicationId;      // APP_NAME
    QString programToClose;     // APP_EXE_NAME
    QString programFolder;      // the value APP_STARTDIR_REG names
    QString startDirRegPath;    // APP_STARTDIR_REG itself, to read the folder again
    QString installedVersion;   // the value APP_VERSION_REG names
    QString versionRegPath;     // APP_VERSION_REG itself, to read the version again
    QString logBase;            // places the log: Log/ in the folder of this path, the user's own data folder
    QString configuredHost;     // APP_Url
    QString publicKeyFile;      // update.pub beside the updater
    QString server = QStringLiteral(".");   // the settings' "Data Source" (configuredServer())
    QString databaseName = QStringLiteral("KOVA_Zovo2010");   // APP_DB_NAME when set
};
// Reads update_cfg.ini in `updaterFolder` and the two registry values it names.
UpdaterConfig loadConfig(const QString &updaterFolder);

// The lock that keeps a second PatchRunner of this user from starting; empty
// when another one holds it (`alreadyRunning` then true) or when it cannot be
// made. It lies in the user's own runtime folder (XDG_RUNTIME_DIR), else in
// the user's own data folder, never in a folder every user or every
// administrator process shares.
std::unique_ptr<QLockFile> takeRunLock(bool *alreadyRunning = nullptr);
QString runLockFolder();

class TMainFrm : public QDialog {
    Q_OBJECT
public:
    explicit TMainFrm(const UpdaterConfig &config, QWidget *parent = nullptr);
    ~TMainFrm() override;

    void FormShow();
    void btnUpdateClick();
    void btnCancelClick();
    void ProgressMsg(const QString &text);
    void HeadLineMsg(const QString &text);

    QString updateHost() const { return m_host; }
    QString taxpayerNumber() const { return m_nsrsbh; }
    bool locatorAnswered() const { return m_locatorDone; }
    UpdateMgr *manager() const { return m_mgr.get(); }

    bool isApplying() const { return m_applying; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void locatorLoaded(const QString &finalAddress, bool networkFailed);
    void updateStatusHandle(int code, bool &cancel);
    void DownloadProgressHandler(qint64 position, bool &cancel, qint64 total);

    UpdaterConfig m_config;
    QString m_host;
    QString m_nsrsbh;
    bool m_cancelRequested = false;
    bool m_updateSucceeded = true;
    bool m_locatorOk = true;
    bool m_locatorDone = false;
    bool m_shown = false;
    bool m_applying = false;   // from the download's end to the outcome
    bool m_endLogPending = false;   // the run's closing log line waits for its outcome
    void logRunEnd();
    std::unique_ptr<UpdateMgr> m_mgr;
    std::unique_ptr<QNetworkAccessManager> m_net;

    QPlainTextEdit *memoUpdateStatus;
    QProgressBar *downloadStatus;
    QLabel *lblProcessStatus;
    QLabel *lblStatus;
    QPushButton *btnUpdate;
    QPushButton *btnCancel;
};

} // namespace upd
