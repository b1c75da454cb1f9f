#pragma once
// The updater's conversation with the update service: the locator page that
// names the update host for a taxpayer, and the update script on that host,
// which answers "logon" (newest version), "getzipfile" (the package's address)
// and "logoff" as INI text. The package itself comes through the segmented
// download, which this client owns.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

class QNetworkReply;

namespace upd {

class MultiThreadDownload;

// The updater's errors: the update family ends a run with a message; a check
// failure is an error of its own.
class UpdateError : public std::runtime_error {
public:
    explicit UpdateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
class WebServiceError : public UpdateError {
public:
    using UpdateError::UpdateError;
};
class HttpError : public WebServiceError {
public:
    HttpError(const QString &message, int code) : WebServiceError(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};
class WebConnectionError : public WebServiceError {
public:
    using WebServiceError::WebServiceError;
};
class DownloadMgrError : public UpdateError {
public:
    DownloadMgrError(const QString &caption, const QString &message, int httpStatus = 0)
        : UpdateError(message), m_caption(caption), m_status(httpStatus) {}
    QString caption() const { return m_caption; }
    // The server's HTTP status when it answered with an error; 0 otherwise.
    int httpStatus() const { return m_status; }

private:
    QString m_caption;
    int m_status;
};
class CheckError : public std::runtime_error {
public:
    explicit CheckError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// How long a request to the update service may take before it counts as failed.
void setRequestTimeout(int milliseconds);
int requestTimeout();

// A request of the updater: its user agent, redirects followed only within
// the same scheme, host and port, and the transfer time-out (milliseconds).
QNetworkRequest updaterRequest(const QUrl &url, int timeoutMs);
// What a failed request tells the user, in Chinese: the network error of the
// reply (a QNetworkReply::NetworkError) or, when the server answered, its HTTP
// status. Qt's own text of the error goes only to the update log.
QString networkErrorText(int networkError, int httpStatus);
// Every reply the updater reads into memory (logon, package address, signed
// statement, locator page) is held to desk::kMaxReplyBytes with
// desk::boundReply (boundedreply.h), as the main program's own check is.
// Waits (taking no user input) until the reply has finished or `timeoutMs`
// has passed since the call, whichever comes first; a late reply is aborted.
// True when it was late.
bool waitForReply(QNetworkReply *reply, int timeoutMs);
// Writes a detail of a failed request (Qt's English text) to the update log;
// nothing when no log is set up.
void logNetworkDetail(const QString &what, const QString &detail);

QString scriptAddress(const QString &host, const QString &applicationId);
QString locatorAddress(const QString &host, const QString &taxpayerNumber);
// A host as the service may name one: a name or address with an optional port, nothing else.
bool isPlainHost(const QString &host);

struct LocatorAnswer {
    enum Kind { Pending, Host, Error, Failed } kind = Pending;
    QString text;   // the host, or the server's error text
};
// Reads the address the locator page ended on.
LocatorAnswer readLocatorAnswer(const QString &address);

// The update-script client of one run.
class DownloadMgr {
public:
    DownloadMgr(const QString &host, const QString &workFolder, const QString &applicationId,
                const QString &installedVersion);
    ~DownloadMgr();
    DownloadMgr(const DownloadMgr &) = delete;
    DownloadMgr &operator=(const DownloadMgr &) = delete;

    QString script() const { return m_script; }
    // The reply lines of "logon".
    QString logon();
    void logoff();
    // Asks for the package and starts its download; answers the local file.
    QString startDownload();
    QString packageUrl() const { return m_packageUrl; }
    QString packageFile() const { return m_packageFile; }
    QString errorText() const { return m_errorText; }
    MultiThreadDownload &download() { return *m_download; }

    // Fetches a small file whole (the package's signature); throws DownloadMgrError.
    QByteArray fetch(const QString &url);

    std::function<void(qint64 position, qint64 total, bool &cancel)> onProgress;
    std::function<void()> onFinish;
    // Called with the package's address and its local file once both are known,
    // before the download starts; an error thrown there stops the start.
    std::function<void(const QString &url, const QString &localFile)> beforeDownload;

private:
    QString post(const QString &command, const QStringList &fields);
    void downloadError();

    QString m_script;
    QString m_workFolder;
    QString m_appId;
    QString m_version;
    QString m_packageUrl;
    QString m_packageFile;
    QString m_errorText;
    std::unique_ptr<QNetworkAccessManager> m_net;
    std::unique_ptr<MultiThreadDownload> m_download;
};

} // namespace upd
