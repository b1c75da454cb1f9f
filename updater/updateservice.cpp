/*
 * Talks to the update server over HTTP: form posts to the application's update script (logon,
 * logoff, getzipfile), plain GETs, and the package's download, which is handed to a multi-threaded
 * downloader. Every request is built by updaterRequest and waited for by waitFor, which blocks in
 * a local event loop, caps the reply's size and turns failures into HttpError or
 * WebConnectionError. mapped then rewraps those two as DownloadMgrError in the words the user is
 * shown. g_timeout is shared by every request's transfer time-out, the whole-request deadline and
 * the time-out message. The locator's answer is read into a host, an error text or a failure.
 */
#include "updateservice.h"

#include "boundedreply.h"
#include "inifile.h"
#include "segmentdownload.h"
#include "updateutils.h"

#include <QDir>
#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace upd {

// Answers true only when the deadline aborted the reply. abort() makes the reply emit finished,
// which quits the loop, so a timed-out wait ends through the same signal as a normal one.
bool waitForReply(QNetworkReply *reply, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The reply is the timer's context, so the lambda cannot run once the reply is gone; the abort
    // itself leaves OperationCanceledError, which is why `late` is needed to tell a time-out
    // apart.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        late = true;
        reply->abort();
    });
    // A reply that has already finished will not emit finished again, so running the loop for it
    // would wait for the full deadline.
    if (!reply->isFinished()) {
        deadline.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return late;
}

namespace {
// Milliseconds; used per request as the transfer time-out and the whole-request deadline, and by
// each DownloadMgr for its manager's default.
int g_timeout = 30000;
const char *kUserAgent = "Updater-v1";

// Waits for a reply inside a local event loop. The transfer time-out ends a
// request that receives nothing; the whole request may take no longer than the
// time-out either (a server dripping a byte now and then keeps the transfer
// alive but not the wait).
QByteArray waitFor(QNetworkReply *reply, const QString &what)
{
    // Nothing the updater reads whole may be longer than a reply can be.
    auto tooLarge = std::make_shared<bool>(false);
    desk::boundReply(reply, desk::kMaxReplyBytes, tooLarge.get());
    // Whether the request reached the server: a failure after that is not
    // one of connecting, and is not told as one.
    auto sent = std::make_shared<bool>(false);
    // `sent` is captured by value, so the flag lives as long as the connection does, even after
    // waitFor has returned and the reply is still waiting for deleteLater.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent] { *sent = true; });
    const bool late = waitForReply(reply, g_timeout);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // A failed or aborted reply gives an empty body; only a reply without error is read.
    const QByteArray body = error == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    if (error != QNetworkReply::NoError)
        logNetworkDetail(what + QLatin1Char(' ') + reply->url().toString(), reply->errorString());
    // Status and error are read before this; the reply is freed once control returns to an event
    // loop.
    reply->deleteLater();
    // Checked in order: an oversized reply wins over any status, and an HTTP status of 400 or more
    // wins over the network error (a 404 throws HttpError with its status, not
    // ContentNotFoundError).
    if (*tooLarge)
        throw WebServiceError(QStringLiteral("服务器的回答超过了%1KB，不是升级服务应有的回答，已停止接收")
                                  .arg(desk::kMaxReplyBytes / 1024));
    if (status >= 400)
        throw HttpError(networkErrorText(error, status), status);
    // A deadline abort reports OperationCanceledError; `late` turns it into TimeoutError so the
    // message speaks of waiting.
    const QNetworkReply::NetworkError cause = late ? QNetworkReply::TimeoutError : error;
    if (cause == QNetworkReply::NoError)
        return body;
    // The request never went out, so the failure counts as one of connecting.
    if (!*sent)
        throw WebConnectionError(QStringLiteral("不能连接到远程服务器. 请检查web是否连接.\r\n\r\n错误信息为: ")
                                 + networkErrorText(cause, status));
    // Connected, the request sent, and then no answer: the server (or the
    // line to it) closed the connection, or let the time run out.
    if (cause == QNetworkReply::RemoteHostClosedError)
        throw WebConnectionError(QStringLiteral("升级服务器收到请求后没有回答就断开了连接. 请稍后再试.\r\n\r\n错误信息为: ")
                                 + networkErrorText(cause, status));
    // With the default of 30000 ms the message shows "30" seconds.
    if (cause == QNetworkReply::TimeoutError || cause == QNetworkReply::OperationCanceledError)
        throw WebConnectionError(QStringLiteral("升级服务器收到请求后%1秒内没有回答. 请稍后再试.\r\n\r\n错误信息为: ")
                                     .arg(QString::number(g_timeout / 1000.0))
                                 + networkErrorText(cause, status));
    throw WebConnectionError(QStringLiteral("升级服务器收到请求后的回答无法读取. 请稍后再试.\r\n\r\n错误信息为: ")
                             + networkErrorText(cause, status));
}

// The service errors once more in the words the user is shown.
template <typename F>
auto mapped(F &&f) -> decltype(f())
{
    // Only HttpError and WebConnectionError are rewrapped; WebServiceError, CheckError and others
    // pass through unchanged, and the result is f's own.
    try {
        return f();
    } catch (const HttpError &e) {
        throw DownloadMgrError(QStringLiteral("HTTP 错误"), QStringLiteral("服务器返回如下错误: \"%1\"").arg(e.message()),
                               e.code());
    } catch (const WebConnectionError &e) {
        throw DownloadMgrError(QStringLiteral("连接错误"), e.message());
    }
}
} // namespace

// Takes effect for requests built afterwards; a DownloadMgr already constructed keeps its
// manager's earlier default, though each request sets its own transfer time-out.
void setRequestTimeout(int milliseconds) { g_timeout = milliseconds; }
int requestTimeout() { return g_timeout; }

QNetworkRequest updaterRequest(const QUrl &url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    // A redirect may not take a request to another server (nor from https to http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // A sixth redirect ends the request with TooManyRedirectsError.
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(timeoutMs);
    return request;
}

QString networkErrorText(int networkError, int httpStatus)
{
    // The HTTP status is read first; 0 means no HTTP answer and falls to the network error. For
    // example 302 gives the redirect text, 418 the generic HTTP text, and any 2xx falls through,
    // giving an empty text when there was no network error.
    switch (httpStatus) {
    case 0:
        break;
    case 400:
        return QStringLiteral("服务器不接受这个请求（HTTP 400）");
    case 401:
    case 403:
        return QStringLiteral("服务器拒绝访问（HTTP %1）").arg(httpStatus);
    case 404:
    case 410:
        return QStringLiteral("服务器上没有该文件（HTTP %1）").arg(httpStatus);
    case 416:
        return QStringLiteral("服务器上的文件已经改变，没有所要的部分（HTTP 416）");
    case 500:
        return QStringLiteral("服务器内部错误（HTTP 500）");
    case 502:
    case 503:
    case 504:
        return QStringLiteral("服务器暂时不能服务，请稍后再试（HTTP %1）").arg(httpStatus);
    default:
        if (httpStatus >= 300 && httpStatus < 400)
            return QStringLiteral("服务器把请求转到了其他地址，已拒绝（HTTP %1）").arg(httpStatus);
        if (httpStatus >= 400)
            return QStringLiteral("服务器返回错误（HTTP %1）").arg(httpStatus);
        break;
    }
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::NoError:
        return QString();
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("服务器拒绝连接（服务器没有运行或端口不对）");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("服务器中途关闭了连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器（请检查服务器地址和网络设置）");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("等待服务器回答超时");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("不能与服务器建立安全连接（服务器的证书无效或不受信任）");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("网络暂时不可用，请检查网络连接");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("服务器把请求转到了其他地址，已拒绝");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("不能通过代理服务器连接（请检查代理设置）");
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("服务器拒绝访问");
    case QNetworkReply::ContentNotFoundError:
        return QStringLiteral("服务器上没有该文件");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("不支持的地址类型（只支持http和https）");
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("服务器的回答不合规范");
    case QNetworkReply::InternalServerError:
        return QStringLiteral("服务器内部错误");
    case QNetworkReply::ServiceUnavailableError:
        return QStringLiteral("服务器暂时不能服务，请稍后再试");
    default:
        return QStringLiteral("网络错误（代码%1）").arg(networkError);
    }
}

void logNetworkDetail(const QString &what, const QString &detail)
{
    // Nothing is written when no log path is set.
    if (logBasePath().isEmpty())
        return;
    // Workers of the download write here too.
    static QMutex lock;
    // The static mutex puts the lines of several threads one after the other.
    QMutexLocker hold(&lock);
    log(QStringLiteral("网络错误：") + what + QStringLiteral("：") + detail);
}

QString scriptAddress(const QString &host, const QString &applicationId)
{
    return QStringLiteral("http://%1/").arg(host) + applicationId + QLatin1Char('/') + applicationId + QStringLiteral("-update.asp");
}

QString locatorAddress(const QString &host, const QString &taxpayerNumber)
{
    return QStringLiteral("http://") + host + QStringLiteral("/tly2009/tly/") + QStringLiteral("tly_get_updateip.asp?nsrsbh=") + taxpayerNumber;
}

bool isPlainHost(const QString &host)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?$"));
    return plain.match(host).hasMatch();
}

LocatorAnswer readLocatorAnswer(const QString &address)
{
    LocatorAnswer answer;
    if (address.isEmpty())
        return answer;
    const QString a = address.trimmed();
    const QString l = a.toLower();
    auto valueOf = [&](const QString &key) {
        const int from = l.indexOf(key);
        const int amp = a.indexOf(QLatin1Char('&'));
        QString v = amp > from ? a.mid(from, amp - from) : a.mid(from);
        v.remove(key, Qt::CaseInsensitive);
        return v;
    };
    // An ok page with "ip=" gives a host, with "error=" a percent-decoded message, with neither
    // Failed; a text still naming the request page keeps the default answer, and anything else is
    // Failed.
    if (l.contains(QLatin1String("tly_get_updateip_ok.asp"))) {
        if (l.contains(QLatin1String("ip="))) {
            answer.text = valueOf(QStringLiteral("ip="));
            // A host is all the locator may name: anything more could send the
            // update requests to another place than the update script.
            if (isPlainHost(answer.text)) {
                answer.kind = LocatorAnswer::Host;
            } else {
                answer.kind = LocatorAnswer::Error;
                answer.text = QStringLiteral("升级服务器地址无效：%1").arg(answer.text);
            }
        } else if (l.contains(QLatin1String("error="))) {
            answer.kind = LocatorAnswer::Error;
            answer.text = QUrl::fromPercentEncoding(valueOf(QStringLiteral("error=")).toUtf8());
        } else {
            answer.kind = LocatorAnswer::Failed;
        }
    } else if (!l.contains(QLatin1String("tly_get_updateip.asp"))) {
        answer.kind = LocatorAnswer::Failed;
    }
    return answer;
}

DownloadMgr::DownloadMgr(const QString &host, const QString &workFolder, const QString &applicationId,
                         const QString &installedVersion)
    : m_script(scriptAddress(host, applicationId)), m_workFolder(workFolder), m_appId(applicationId),
      m_version(installedVersion), m_net(std::make_unique<QNetworkAccessManager>()),
      m_download(std::make_unique<MultiThreadDownload>())
{
    m_net->setTransferTimeout(g_timeout);
}

DownloadMgr::~DownloadMgr() = default;

QString DownloadMgr::post(const QString &command, const QStringList &fields)
{
    return mapped([&] {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("cmd"), command);
        // Each field splits at its first '=', so a value may itself contain '='; e.g. "progid=app"
        // gives the item progid with value app.
        for (const QString &f : fields) {
            const int eq = f.indexOf(QLatin1Char('='));
            form.addQueryItem(f.left(eq), f.mid(eq + 1));
        }
        QNetworkRequest request = updaterRequest(QUrl(m_script), g_timeout);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        const QByteArray body = form.toString(QUrl::FullyEncoded).toUtf8();
        // The command names the request in the network log.
        return QString::fromUtf8(waitFor(m_net->post(request, body), command));
    });
}

QString DownloadMgr::logon()
{
    return post(QStringLiteral("logon"), {QStringLiteral("progid=") + m_appId, QStringLiteral("version=") + m_version});
}

void DownloadMgr::logoff()
{
    // The logoff's answer is ignored, but its errors still throw.
    post(QStringLiteral("logoff"), {QStringLiteral("progid=") + m_appId, QStringLiteral("version=") + m_version});
}

QByteArray DownloadMgr::fetch(const QString &url)
{
    return mapped([&] {
        return waitFor(m_net->get(updaterRequest(QUrl(url), g_timeout)), QStringLiteral("GET"));
    });
}

QString DownloadMgr::startDownload()
{
    const QString reply = post(QStringLiteral("getzipfile"), {QStringLiteral("productversion=") + m_version});
    // The script answers in INI form; the package's address is key zipfileurl of section
    // updatefile.
    m_packageUrl = settings::IniFile::fromText(reply).value(QStringLiteral("updatefile"), QStringLiteral("zipfileurl")).trimmed();
    if (m_packageUrl.isEmpty())
        throw CheckError(QStringLiteral("没有获得zip文件的路径"));
    const QUrl url(m_packageUrl);
    // Only an http or https address is downloaded.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw CheckError(QStringLiteral("升级包地址无效：%1").arg(m_packageUrl));
    // An error text left from an earlier download must not be reported for this one.
    m_errorText.clear();
    // The hook sees the address and the file in the work folder where the package will be kept,
    // before any byte is fetched.
    if (beforeDownload)
        beforeDownload(m_packageUrl, QDir(m_workFolder).filePath(targetName(m_packageUrl)));
    m_download->setFolder(m_workFolder);
    m_download->setUrl(m_packageUrl);
    // The callbacks are set before start(), so every stop and error of this download reaches them.
    m_download->onStop = [this] {
        if (onFinish)
            onFinish();
    };
    m_download->onError = [this] { downloadError(); };
    // Only the package's download reports progress; the commands do not.
    m_download->onProgress = [this](qint64 position, qint64 total, bool &cancel) {
        if (onProgress)
            onProgress(position, total, cancel);
    };
    m_download->start();
    m_packageFile = m_download->targetFile();
    return m_packageFile;
}

void DownloadMgr::downloadError()
{
    // An error when the download is no longer active is ignored, so one download reports its end
    // through this path once.
    if (!m_download->isActive())
        return;
    m_download->stop();
    m_errorText = QStringLiteral("下载过程中出错");
    if (!m_download->lastError().isEmpty())
        m_errorText += QStringLiteral("：") + m_download->lastError();
    // A failed download ends like a stopped one; the caller tells them apart by the error text.
    if (onFinish)
        onFinish();
}

} // namespace upd
