#include "mainfrm.h"

#include "apppaths.h"
#include "boundedreply.h"
#include "inifile.h"
#include "messageservice.h"
#include "datafolder.h"
#include "sqlconnection.h"
#include "updatemgr.h"
#include "updateutils.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLockFile>
#include <QStandardPaths>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace upd {

namespace {
void info(const QString &text, const QString &caption, desk::BoxIcon icon = desk::BoxIcon::Information)
{
    desk::BoxRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    desk::messages().show(r);
}
} // namespace

UpdaterConfig loadConfig(const QString &updaterFolder)
{
    UpdaterConfig c;
    const settings::IniFile ini = settings::IniFile::load(QDir(updaterFolder).filePath(QStringLiteral("update_cfg.ini")));
    const QString section = QStringLiteral("config");
    c.applicationId = ini.value(section, QStringLiteral("APP_NAME"));
    c.programToClose = ini.value(section, QStringLiteral("APP_EXE_NAME"));
    c.startDirRegPath = ini.value(section, QStringLiteral("APP_STARTDIR_REG"));
    readRegString(c.startDirRegPath, &c.programFolder);
    c.versionRegPath = ini.value(section, QStringLiteral("APP_VERSION_REG"));
    readRegString(c.versionRegPath, &c.installedVersion);
    // The log goes where the main program keeps its own (Log/ in the user's
    // data folder), never into the program folder.
    QString exe = QFileInfo(nativePath(ini.value(section, QStringLiteral("APP_EXE_FULLPATH")))).fileName();
    if (exe.isEmpty())
        exe = QStringLiteral("PatchRunner");
    c.logBase = QDir(desk::userFolder()).filePath(exe);
    c.configuredHost = ini.value(section, QStringLiteral("APP_Url"));
    c.publicKeyFile = QDir(updaterFolder).filePath(QStringLiteral("update.pub"));
    c.databaseName = ini.value(section, QStringLiteral("APP_DB_NAME"), c.databaseName);
    c.server = sqlsrv::configuredServer();
    return c;
}

QString runLockFolder()
{
    // The user's own runtime folder, the one every program of the system
    // uses; never Qt's fallback, which every administrator process shares.
    return desk::runtimeFolder();
}

std::unique_ptr<QLockFile> takeRunLock(bool *alreadyRunning)
{
    if (alreadyRunning)
        *alreadyRunning = false;
    // Without the user's folder there is no lock to share: a path relative to
    // wherever the updater was started would not be seen by another copy.
    const QString folder = runLockFolder();
    if (folder.isEmpty())
        return nullptr;
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("PatchRunner.lock")));
    if (!lock->tryLock(0)) {
        if (alreadyRunning)
            *alreadyRunning = lock->error() == QLockFile::LockFailedError;
        return nullptr;
    }
    return lock;
}

TMainFrm::TMainFrm(const UpdaterConfig &config, QWidget *parent)
    : QDialog(parent), m_config(config), m_net(std::make_unique<QNetworkAccessManager>())
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("升级程序"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    memoUpdateStatus = new QPlainTextEdit(this);
    memoUpdateStatus->setObjectName(QStringLiteral("memoUpdateStatus"));
    memoUpdateStatus->setReadOnly(true);
    memoUpdateStatus->setPlainText(QStringLiteral("准备就绪，请点击“更新”进行升级"));
    downloadStatus = new QProgressBar(this);
    downloadStatus->setObjectName(QStringLiteral("downloadStatus"));
    downloadStatus->setMaximum(0);
    downloadStatus->setTextVisible(false);
    downloadStatus->hide();
    lblProcessStatus = new QLabel(QStringLiteral("100%"), this);
    lblProcessStatus->setObjectName(QStringLiteral("lblProcessStatus"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    btnUpdate = new QPushButton(QStringLiteral("更新"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("关闭"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus);
    layout->addWidget(memoUpdateStatus);
    auto *progress = new QHBoxLayout;
    progress->addWidget(downloadStatus, 1);
    progress->addWidget(lblProcessStatus);
    layout->addLayout(progress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnUpdate);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(460, 320);
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    m_net->setTransferTimeout(requestTimeout());
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    // A package half applied is worse than none: the window stays until the outcome.
    if (m_applying) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TMainFrm::reject()
{
    if (!m_applying)
        QDialog::reject();
}

void TMainFrm::ProgressMsg(const QString &text) { memoUpdateStatus->appendPlainText(text); }
void TMainFrm::HeadLineMsg(const QString &text) { lblStatus->setText(text); }

void TMainFrm::FormShow()
{
    lblProcessStatus->clear();
    m_updateSucceeded = true;
    m_locatorOk = true;
    // An update cut off while it replaced the program's files is undone first,
    // so the program is whole again before anything else happens. Its journal
    // is where the program folder was when it was written: a registry file
    // that changed the program folder's setting does not hide it.
    auto undo = [this](const QString &work) {
        QString why;
        UndoOutcome outcome;
        switch (undoInterruptedUpdate(work, &why, &outcome)) {
        case Interrupted::Undone: {
            const QString undone = outcome.databaseRestored
                                       ? QStringLiteral("上次更新没有完成，已恢复更新前的文件和注册表，数据库已用更新前的副本恢复为更新前的状态")
                                       : QStringLiteral("上次更新没有完成，已恢复更新前的文件和注册表");
            ProgressMsg(undone + QStringLiteral("，请重新点击“更新”"));
            log(undone);
            // The installed version, and the program folder, read at the start
            // may have been the cut-off update's.
            if (!m_config.versionRegPath.isEmpty())
                readRegString(m_config.versionRegPath, &m_config.installedVersion);
            if (!m_config.startDirRegPath.isEmpty())
                readRegString(m_config.startDirRegPath, &m_config.programFolder);
            break;
        }
        case Interrupted::Failed:
            ProgressMsg(why);
            log(why);
            return false;   // nothing is updated over a half-restored program; "更新" stays disabled
        case Interrupted::None:
            break;
        }
        // What an earlier run left (its unpacked package, refused packages) goes;
        // a download that can go on stays.
        clearWorkFolder(work);
        return true;
    };
    const QString noted = interruptedUpdateFolder();
    if (!noted.isEmpty() && !undo(noted))
        return;
    if (!m_config.programFolder.isEmpty() && QFileInfo(nativePath(m_config.programFolder)).isDir()) {
        const QString work = nativePath(resolvePath(m_config.programFolder, QStringLiteral("update")));
        if ((noted.isEmpty() || QFileInfo(work).absoluteFilePath() != QFileInfo(noted).absoluteFilePath()) && !undo(work))
            return;
    }
    sqlsrv::SqlConnection conn;
    conn.setConnectionText(yearDbConnectionText(m_config.server, m_config.databaseName));
    try {
        conn.open();
        QSqlQuery q = conn.exec(QStringLiteral("select nsrsbh from zovo_dj_nsrxx where nsrid=(select max(nsrid) from zovo_dj_nsrxx) "));
        m_nsrsbh = q.next() ? q.value(0).toString() : QString();
        conn.close();
    } catch (const sqlsrv::DbError &e) {
        ProgressMsg(QStringLiteral("无法连接到数据库!"));
        ProgressMsg(e.message());
        return;   // no locator request; "更新" stays disabled
    }
    if (!m_config.configuredHost.isEmpty())
        m_host = m_config.configuredHost;
    if (m_host.isEmpty()) {
        ProgressMsg(QStringLiteral("没有设置升级服务器（update_cfg.ini 的 APP_Url）"));
        return;
    }
    QNetworkRequest request{QUrl(locatorAddress(m_host, m_nsrsbh))};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_net->get(request);
    // Only the address the page ends on is read; its content may not grow
    // without bound, and the whole request has the same deadline as every other.
    auto tooLarge = std::make_shared<bool>(false);
    desk::boundReply(reply, desk::kMaxReplyBytes, tooLarge.get());
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(requestTimeout());
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge] {
        reply->deleteLater();
        if (*tooLarge)
            log(QStringLiteral("升级服务器定位页面的回答超过了%1KB，已停止接收").arg(desk::kMaxReplyBytes / 1024));
        locatorLoaded(reply->url().toString(), reply->error() != QNetworkReply::NoError);
    });
    btnUpdate->setEnabled(m_locatorOk);
    if (m_locatorOk)
        btnUpdate->setFocus();
}

void TMainFrm::locatorLoaded(const QString &finalAddress, bool networkFailed)
{
    m_locatorDone = true;
    LocatorAnswer a = readLocatorAnswer(finalAddress);
    // A locator that cannot be reached says nothing at all; that is a failure too.
    if (a.kind == LocatorAnswer::Pending && networkFailed)
        a.kind = LocatorAnswer::Failed;
    switch (a.kind) {
    case LocatorAnswer::Host:
        m_host = a.text;
        break;
    case LocatorAnswer::Error:
        ProgressMsg(a.text);
        btnUpdate->setEnabled(false);
        m_locatorOk = false;
        break;
    case LocatorAnswer::Failed:
        ProgressMsg(QStringLiteral("\"Tallyra\"汇算清缴软件更新服务器连接失败！"));
        btnUpdate->setEnabled(false);
        m_locatorOk = false;
        break;
    case LocatorAnswer::Pending:
        break;
    }
}

void TMainFrm::btnUpdateClick()
{
    m_cancelRequested = false;
    if (m_config.programFolder.isEmpty() || !QFileInfo(nativePath(m_config.programFolder)).isDir()) {
        ProgressMsg(QStringLiteral("没有找到程序目录，无法更新"));
        return;
    }
    const QString work = nativePath(resolvePath(m_config.programFolder, QStringLiteral("update")));
    if (!QFileInfo(work).isDir() && !QDir().mkdir(work)) {
        ProgressMsg(QStringLiteral("无法创建目录%1，程序目录不可写，无法更新").arg(work));
        return;
    }
    btnCancel->setEnabled(false);
    RunSettings rs;
    rs.applicationId = m_config.applicationId;
    rs.installedVersion = m_config.installedVersion;
    rs.programFolder = nativePath(m_config.programFolder);
    rs.publicKeyFile = m_config.publicKeyFile;
    rs.server = m_config.server;
    rs.databaseName = m_config.databaseName;
    m_mgr = std::make_unique<UpdateMgr>(work, m_host, rs);
    if (!m_config.programToClose.trimmed().isEmpty() && processRunning(m_config.programToClose, rs.programFolder)) {
        desk::BoxRequest ask;
        ask.text = QStringLiteral("更新程序将关闭“Tallyra”汇算清缴系统，是否继续？");
        ask.caption = QStringLiteral("提示");
        ask.icon = desk::BoxIcon::Question;
        ask.buttons = desk::BoxButtons::YesNo;
        if (desk::messages().show(ask) != 1) {
            btnCancel->setEnabled(true);
            return;
        }
        // Only the program of the folder being updated is ended: a copy of the same
        // name installed elsewhere is none of this update's business.
        killProcesses({m_config.programToClose}, 5000, rs.programFolder);
    }
    m_mgr->onStatus = [this](int code, bool &cancel) { updateStatusHandle(code, cancel); };
    m_mgr->onProgress = [this](qint64 position, bool &cancel, qint64 total) { DownloadProgressHandler(position, cancel, total); };
    m_cancelRequested = false;
    bool returned = false;
    int result = 0;
    QString why;   // what ended this run, for the log
    try {
        switch (result = m_mgr->execute()) {
        case UpdateMgr::Current:
            HeadLineMsg(QStringLiteral("已经是最新程序,不需要更新"));
            break;
        case UpdateMgr::Downloading:
            HeadLineMsg(QStringLiteral("开始更新..."));
            break;
        case UpdateMgr::Cancelled:
            HeadLineMsg(QStringLiteral("用户取消更新操作"));
            break;
        default:
            ProgressMsg(QStringLiteral("出现错误!"));
            ProgressMsg(m_mgr->errorText);
            why = m_mgr->errorText;
            break;
        }
        returned = true;
    } catch (const CheckError &e) {
        why = e.message();
        info(e.message(), QStringLiteral("升级程序"), desk::BoxIcon::Critical);
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
        info(why, QStringLiteral("升级程序"), desk::BoxIcon::Critical);
    }
    // The log keeps why this run ended, as it does for a failed apply.
    if (!why.isEmpty())
        log(QStringLiteral("更新失败：") + why);
    m_cancelRequested = false;
    btnUpdate->setEnabled(false);
    // A run that ended here downloads nothing: no busy bar may suggest otherwise.
    if (!returned || result != UpdateMgr::Downloading)
        downloadStatus->hide();
    // While the package downloads the run is not over: its closing line is
    // written when the outcome is known, after everything the run logs.
    if (returned && result == UpdateMgr::Downloading)
        m_endLogPending = true;
    else if (returned)
        logRunEnd();
    btnCancel->setEnabled(true);
}

void TMainFrm::logRunEnd()
{
    m_endLogPending = false;
    log(QStringLiteral(" "));
    log(QStringLiteral("升级结束，结束日期：") + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

void TMainFrm::btnCancelClick()
{
    m_updateSucceeded = false;
    m_cancelRequested = true;
    close();
}

void TMainFrm::updateStatusHandle(int code, bool &cancel)
{
    static const QHash<int, QString> texts = {
        {0, QStringLiteral("连接web更新页面...")},     {1, QStringLiteral("检查是否有新的更新...")},
        {2, QStringLiteral("开始下载  ")},             {3, QStringLiteral("下载结束...")},
        {4, QStringLiteral("开始解压缩  ")},           {5, QStringLiteral("解压缩进行中....")},
        {6, QStringLiteral("解压缩结束  ")},           {7, QStringLiteral("开始更新数据库  ")},
        {8, QStringLiteral("数据库更新失败，请与服务单位联系  ")},
        {9, QStringLiteral("数据库更新结束  ")},       {10, QStringLiteral("开始更新文件系统  ")},
        {11, QStringLiteral("更新文件系统中  ")},       {12, QStringLiteral("更新文件系统更新完成  ")},
        {13, QStringLiteral("注册表更新开始  ")},       {14, QStringLiteral("注册表更新中  ")},
        {15, QStringLiteral("注册表更新完成  ")},       {16, QStringLiteral("开始执行最后过程  ")},
        {17, QStringLiteral("最后过程执行中  ")},       {18, QStringLiteral("最后过程完成  ")},
        {20, QStringLiteral("您的系统已经是最新版本,不需要更新")}, {23, QStringLiteral("用户中断更新程序")},
        {24, QStringLiteral("更新过程出错")}};
    if (texts.contains(code))
        ProgressMsg(texts.value(code));
    switch (code) {
    case 2:
        downloadStatus->show();
        break;
    case 3:
        // Applying must not be cut short half-way by closing the window.
        m_applying = true;
        btnCancel->setEnabled(false);
        break;
    case 8:
        info(QStringLiteral("数据库更新失败，请与服务单位联系！"), QStringLiteral("提示"));
        m_updateSucceeded = false;
        break;
    case 22:
        m_applying = false;
        btnCancel->setEnabled(true);
        if (m_endLogPending)
            logRunEnd();
        if (m_updateSucceeded && m_mgr && m_mgr->applied) {
            ProgressMsg(QStringLiteral("更新完成"));
            info(QStringLiteral("更新完成！   "), QStringLiteral("提示"));
            close();
        } else {
            if (m_mgr && !m_mgr->failure.isEmpty())
                ProgressMsg(m_mgr->failure);
            ProgressMsg(QStringLiteral("更新失败,请与服务单位联系"));
        }
        break;
    case 24:
        m_updateSucceeded = false;
        btnCancel->setEnabled(true);
        if (m_endLogPending)
            logRunEnd();
        info(QStringLiteral("更新过程出现错误，更新程序将退出。\r\n错误信息：") + (m_mgr ? m_mgr->failure : QString())
                 + QStringLiteral("\r\n") + QStringLiteral("请稍后重试！"),
             QStringLiteral("更新出错"), desk::BoxIcon::Critical);
        close();
        break;
    default:
        break;
    }
    QCoreApplication::processEvents();
    cancel = m_cancelRequested;
}

void TMainFrm::DownloadProgressHandler(qint64 position, bool &cancel, qint64 total)
{
    // The bar counts in thousandths, so any size fits its range.
    downloadStatus->setMaximum(1000);
    downloadStatus->setValue(total > 0 ? int(position * 1000 / total) : 0);
    lblProcessStatus->setText(QString::number(total > 0 ? position * 100 / total : 0) + QLatin1Char('%'));
    cancel = m_cancelRequested;
    QCoreApplication::processEvents();
}

} // namespace upd
