#include "onlineupdate.h"

#include "apppaths.h"
#include "boundedreply.h"
#include "databasecopy.h"
#include "clock.h"
#include "dmsds.h"
#include "inifile.h"
#include "launcher.h"
#include "msgbox.h"
#include "settingsio.h"
#include "versionnumbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

#include <zlib.h>

namespace shell {

namespace {

int g_timeout = 15000;

const QString kUnreachable = QStringLiteral("无法连接升级服务器！");

// A version reply is a few lines; anything much longer, packed or unpacked, is
// not one and is not read further.
using desk::kMaxReplyBytes;

// Our request names its own encodings, so the reply is inflated here, up to
// the limit of a reply.
bool inflateBody(const QByteArray &in, QByteArray *out)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK)   // gzip or zlib, told by the header
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    char buffer[16384];
    int rc = Z_OK;
    out->clear();
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out->append(buffer, int(sizeof buffer - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
        if (out->size() > kMaxReplyBytes) {
            inflateEnd(&zs);
            return false;
        }
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

QString programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("PatchRunner.exe");
#else
    return QStringLiteral("PatchRunner");
#endif
}

} // namespace

void setUpdateRequestTimeout(int milliseconds) { g_timeout = milliseconds; }

namespace {

// What the check needs to know, read on the user-interface thread.
struct CheckInput {
    QString installed;
    QString host;
    QString appId;
    int timeoutMs = 15000;
};

CheckInput readCheckInput()
{
    CheckInput in;
    in.installed = core::Reg_Read(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                  QStringLiteral("Version"), QStringLiteral("S")).toString();
    const QString cfg = desk::programFile(QStringLiteral("update_cfg.ini"));
    in.host = core::ReadIniFile(cfg, QStringLiteral("config"), QStringLiteral("APP_Url"), QString());
    in.appId = core::ReadIniFile(cfg, QStringLiteral("config"), QStringLiteral("APP_NAME"), "avl");
    in.timeoutMs = g_timeout;
    return in;
}

// Set when the program ends while a check runs: the check gives up at once.
std::atomic<bool> g_abandon{false};

// The version request and the decision. Runs on a thread of its own with its
// own network client and event loop, so the window never waits for the server.
QString askServer(const CheckInput &in)
{
    if (in.host.isEmpty())
        return kUnreachable;   // no update host is built in
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(QStringLiteral("http://") + in.host + QLatin1Char('/') + in.appId + QLatin1Char('/')
                                 + in.appId + QStringLiteral("-update.asp"))};
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "zh-cn");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("Accept-Encoding", "gzip,   deflate");
    request.setRawHeader("Connection", "Keep-Alive");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(in.timeoutMs);
    // The answer counts only from the update host itself: a redirect to
    // another server (or from https to http) is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!request.url().isValid() || request.url().host().isEmpty())
        return kUnreachable;
    std::unique_ptr<QNetworkReply> reply(net.post(request, QByteArray("cmd=logon&productversion=qxn&productname=hqquna")));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The time-out bounds the whole request: a server that drips its reply
    // keeps the transfer alive but not the wait.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QTimer abandon;
    QObject::connect(&abandon, &QTimer::timeout, reply.get(), [&reply] {
        if (g_abandon)
            reply->abort();
    });
    // Packed or not, a reply longer than a version reply can be is refused,
    // and its connection closed at once.
    bool tooLarge = false;
    desk::boundReply(reply.get(), kMaxReplyBytes, &tooLarge);
    if (!reply->isFinished()) {
        deadline.start(in.timeoutMs);
        abandon.start(50);
        loop.exec();
    }
    const bool failed = reply->error() != QNetworkReply::NoError;
    QByteArray body = failed ? QByteArray() : reply->readAll();
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    reply.reset();
    if (failed)
        return kUnreachable;
    if (encoding == "gzip" || encoding == "deflate") {
        QByteArray plain;
        if (!inflateBody(body, &plain))
            return kUnreachable;
        body = plain;
    }
    const settings::IniFile ini = settings::IniFile::fromText(QString::fromUtf8(body));
    const QString newest = ini.value(in.appId, QStringLiteral("maxversion"), QStringLiteral("0.0")).trimmed();
    if (!desk::isVersionNumber(newest))
        return QStringLiteral("升级服务器返回的版本号无法识别：%1").arg(newest);
    // Nothing installed yet counts as version 0.
    const QString current = in.installed.isEmpty() ? QStringLiteral("0") : in.installed;
    if (!desk::isVersionNumber(current))
        return QStringLiteral("已安装的版本号无法识别：%1").arg(in.installed);
    if (desk::compareVersionNumbers(newest, current) > 0)
        return QStringLiteral("0");
    return QStringLiteral("您的系统已经是最新版本,不需要升级！");
}

// The thread of the check that is running, if one is.
QPointer<QThread> g_check;

// Starts the request on its own thread; `done` runs on the user-interface
// thread with the answer.
void startCheck(std::function<void(const QString &)> done)
{
    const CheckInput in = readCheckInput();
    auto answer = std::make_shared<QString>(kUnreachable);
    g_abandon = false;
    QThread *thread = QThread::create([in, answer] { *answer = askServer(in); });
    g_check = thread;
    QObject::connect(thread, &QThread::finished, qApp, [thread, answer, done = std::move(done)] {
        thread->deleteLater();
        done(*answer);
    });
    // Ending the program ends a check that still runs.
    static const bool hooked = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
            if (g_check) {
                g_abandon = true;
                g_check->wait(2000);
            }
        });
        return true;
    }();
    Q_UNUSED(hooked);
    thread->start();
}

// The rest of the command, once the server has answered.
void continueUpdate(const QString &answer)
{
    if (answer != QLatin1String("0")) {
        core::ShowMessageOK(answer);
        return;
    }
    const QString database = core::DMSds && core::DMSds->Conn ? core::DMSds->Conn->databaseName() : QString();
    const QString message = backupOpenDatabase(backupFileName(database));
    if (message != QLatin1String("0")) {
        core::ShowMessageOK(QStringLiteral("备份失败：") + message);
        return;
    }
    const QString updater = desk::programFile(programFileName());
    if (!QFileInfo(updater).isFile()) {
        core::ShowMessageOK(QStringLiteral("文件PatchRunner.exe不存在"));
        return;
    }
    if (!desk::launcher().start(updater, {}, desk::programFolder()))
        core::ShowMessageOK(QStringLiteral("无法启动PatchRunner.exe"));
}

bool g_running = false;

} // namespace

QString checkForNewerVersion()
{
    // The caller waits here, but the request still runs on its own thread.
    QString answer = kUnreachable;
    const CheckInput in = readCheckInput();
    std::unique_ptr<QThread> thread(QThread::create([&] { answer = askServer(in); }));
    thread->start();
    thread->wait();
    return answer;
}

QString backupFileName(const QString &database)
{
    const QString stamp = desk::clock().now().toString(QStringLiteral("yyyyMMddHHmmss"));
    return QDir(desk::userFolder(QStringLiteral("BACKUP"))).filePath(database + QLatin1Char('_') + stamp + QStringLiteral(".bak"));
}

QString backupOpenDatabase(const QString &file)
{
    if (!core::DMSds || !core::DMSds->Conn || !core::DMSds->Conn->isOpen())
        return QStringLiteral("没有打开的年度数据库");
    // The folder is made when missing; the copy is put in place only when whole.
    QString message;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return QStringLiteral("无法建立目录%1").arg(QFileInfo(file).absolutePath());
    if (!sqlsrv::copyDatabase(*core::DMSds->Conn, file, &message))
        return message;
    return QStringLiteral("0");
}

void runOnlineUpdate()
{
    // A second click while the server is being asked starts nothing more.
    if (g_running)
        return;
    g_running = true;
    startCheck([](const QString &answer) {
        try {
            continueUpdate(answer);
        } catch (const std::exception &e) {
            core::ShowMessageOK(QString::fromUtf8(e.what()));
        }
        g_running = false;
    });
}

bool onlineUpdateRunning() { return g_running; }

} // namespace shell
