#include "segmentdownload.h"

#include "boundedreply.h"
#include "updateservice.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

namespace upd {

// ---------------------------------------------------------------- the map

DownloadMap DownloadMap::fresh(const QString &url, quint64 size, quint64 segmentSize)
{
    DownloadMap m;
    m.url = url;
    m.size = size;
    for (quint64 start = 0; start < size; start += segmentSize)
        m.segments.append({start, qMin(start + segmentSize - 1, size - 1), false});
    return m;
}

quint64 DownloadMap::missing() const
{
    quint64 sum = 0;
    for (const Segment &s : segments)
        sum += s.length();
    return sum;
}

namespace {

// The most segments one request asks for (64 of 204,800 bytes: 12.8 MB).
constexpr int kSegmentsPerRequest = 64;
// The longest the map on the disk may lag behind what is in the data file
// while a request runs (milliseconds).
constexpr qint64 kMapInterval = 100;

QString quoted(const QString &text)
{
    QString out;
    bool inQuotes = false;
    for (QChar c : text) {
        if (c < QLatin1Char(' ') || c == QLatin1Char('\'')) {
            if (inQuotes)
                out += QLatin1Char('\'');
            inQuotes = false;
            out += QLatin1Char('#') + QString::number(c.unicode());
        } else {
            if (!inQuotes)
                out += QLatin1Char('\'');
            inQuotes = true;
            out += c;
        }
    }
    if (inQuotes)
        out += QLatin1Char('\'');
    if (out.isEmpty())
        out = QStringLiteral("''");
    return out;
}

// Reads one quoted part of a string ('abc'#39'def'); false when it is not one.
bool unquote(const QString &text, QString *out)
{
    int i = 0;
    const QString t = text.trimmed();
    while (i < t.size()) {
        if (t[i] == QLatin1Char('\'')) {
            const int close = t.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                return false;
            *out += t.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (t[i] == QLatin1Char('#')) {
            int j = i + 1;
            while (j < t.size() && t[j].isDigit())
                ++j;
            if (j == i + 1)
                return false;
            *out += QChar(t.mid(i + 1, j - i - 1).toInt());
            i = j;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

QString DownloadMap::toText() const
{
    return QString::fromUtf8(toBytes());
}

QByteArray DownloadMap::toBytes() const
{
    // Written after every finished request, so made in one buffer: built
    // line by line from formatted texts, a 50 MB download's 256 rewrites
    // took some 40 ms of processor time, under the lock the workers share.
    QByteArray out;
    out.reserve(96 + 3 * url.size() + sha256.size() + 80 * segments.size());
    out += "object TDownloadMap\r\n";
    if (!url.isEmpty()) {
        if (url.size() <= 64) {
            out += "  URL = " + quoted(url).toUtf8() + "\r\n";
        } else {
            out += "  URL = \r\n";
            for (int i = 0; i < url.size(); i += 64) {
                const bool last = i + 64 >= url.size();
                out += "    " + quoted(url.mid(i, 64)).toUtf8() + (last ? "" : " +") + "\r\n";
            }
        }
    }
    out += "  Size = " + QByteArray::number(size) + "\r\n";
    if (!sha256.isEmpty())
        out += "  SHA256 = " + quoted(sha256).toUtf8() + "\r\n";
    if (segments.isEmpty()) {
        out += "  Segments = <>\r\n";
    } else {
        out += "  Segments = <\r\n";
        for (int i = 0; i < segments.size(); ++i) {
            const Segment &s = segments[i];
            out += "    item\r\n";
            if (!s.completed) {
                if (s.start != 0)
                    out.append("      SegmentStart = ").append(QByteArray::number(s.start)).append("\r\n");
                if (s.end != 0)
                    out.append("      SegmentEnd = ").append(QByteArray::number(s.end)).append("\r\n");
                if (s.length() != 0)
                    out.append("      SegmentLength = ").append(QByteArray::number(s.length())).append("\r\n");
            } else {
                out += "      Completed = True\r\n";
            }
            out += i + 1 == segments.size() ? "    end>\r\n" : "    end\r\n";
        }
    }
    out += "end\r\n";
    return out;
}

bool DownloadMap::fromText(const QString &text, DownloadMap *map)
{
    DownloadMap m;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = l.trimmed();
    lines.removeAll(QString());
    if (lines.size() < 2 || lines.first() != QLatin1String("object TDownloadMap") || lines.last() != QLatin1String("end"))
        return false;
    bool inSegments = false;
    Segment *seg = nullptr;
    for (int i = 1; i + 1 < lines.size(); ++i) {
        const QString &l = lines[i];
        if (inSegments) {
            if (l == QLatin1String("item")) {
                m.segments.append(Segment{});
                seg = &m.segments.last();
            } else if (l == QLatin1String("end") || l == QLatin1String("end>")) {
                seg = nullptr;
                if (l == QLatin1String("end>"))
                    inSegments = false;
            } else if (seg) {
                const int eq = l.indexOf(QLatin1String(" = "));
                if (eq < 0)
                    return false;
                const QString name = l.left(eq);
                const QString value = l.mid(eq + 3);
                bool ok = true;
                if (name == QLatin1String("SegmentStart"))
                    seg->start = value.toULongLong(&ok);
                else if (name == QLatin1String("SegmentEnd"))
                    seg->end = value.toULongLong(&ok);
                else if (name == QLatin1String("Completed"))
                    seg->completed = value == QLatin1String("True");
                else if (name != QLatin1String("SegmentLength"))   // computed, never read
                    return false;
                if (!ok)
                    return false;
            } else {
                return false;
            }
            continue;
        }
        const int eq = l.indexOf(QLatin1String(" ="));
        if (eq < 0)
            return false;
        const QString name = l.left(eq);
        QString value = l.mid(eq + 2).trimmed();
        if (name == QLatin1String("URL")) {
            QString url;
            if (value.isEmpty()) {   // a long text continues on the lines below
                while (i + 1 < lines.size()) {
                    QString chunk = lines[++i];
                    const bool more = chunk.endsWith(QLatin1String(" +"));
                    if (more)
                        chunk.chop(2);
                    if (!unquote(chunk, &url))
                        return false;
                    if (!more)
                        break;
                }
            } else if (!unquote(value, &url)) {
                return false;
            }
            m.url = url;
        } else if (name == QLatin1String("Size")) {
            bool ok = false;
            m.size = value.toULongLong(&ok);
            if (!ok)
                return false;
        } else if (name == QLatin1String("SHA256")) {
            QString digest;
            if (!unquote(value, &digest))
                return false;
            m.sha256 = digest;
        } else if (name == QLatin1String("Segments")) {
            if (value == QLatin1String("<"))
                inSegments = true;
            else if (value != QLatin1String("<>"))
                return false;
        } else {
            return false;
        }
    }
    if (inSegments)
        return false;
    *map = m;
    return true;
}

QString targetName(const QString &url)
{
    QString t = url.trimmed();
    t.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString name = t.mid(t.lastIndexOf(QLatin1Char('\\')) + 1);
    // Characters no file name may hold (the query's "?" among them) become "_".
    for (QChar &c : name)
        if (QStringLiteral(":*?\"<>|").contains(c) || c < QLatin1Char(' '))
            c = QLatin1Char('_');
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}

// ---------------------------------------------------------------- HTTP

namespace {

bool supportedAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

// A request of the download: nothing packed, so a range is counted in the
// file's own bytes.
QNetworkRequest downloadRequest(const QString &address, int timeoutMs)
{
    QNetworkRequest request = updaterRequest(QUrl(address), timeoutMs);
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

} // namespace

HttpResult httpHead(QNetworkAccessManager &net, const QString &url, int timeoutMs)
{
    HttpResult r;
    if (!supportedAddress(QUrl(url))) {
        r.error = QStringLiteral("不支持的下载地址：%1").arg(url);
        return r;
    }
    QNetworkReply *reply = net.head(downloadRequest(url, timeoutMs));
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&r] { r.sent = true; });
    const bool late = waitForReply(reply, timeoutMs);
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        r.contentLength = length.toLongLong();
    if (reply->error() != QNetworkReply::NoError || r.status != 200) {
        logNetworkDetail(QStringLiteral("HEAD ") + url, reply->errorString());
        r.error = networkErrorText(late ? QNetworkReply::TimeoutError : reply->error(), r.status);
        if (r.error.isEmpty())
            r.error = QStringLiteral("服务器返回 %1").arg(r.status);
    }
    delete reply;
    return r;
}

// ---------------------------------------------------------------- a worker's connection

namespace {

// The least a request must receive in each period of the time-out to count as
// making progress.
constexpr quint64 kMinBytesPerPeriod = 4096;
// The most of an answer read from the connection ahead of the data file.
constexpr qint64 kReadAhead = 1 << 20;
// The longest a head line may be, and the most lines a head may have.
constexpr qint64 kHeadLine = 8192;
constexpr int kHeadLines = 100;

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

QString originOf(const QUrl &url)
{
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

// The head of an answer: its status and its fields (names in lower case).
struct AnswerHead {
    int status = 0;
    QByteArray version;
    QMap<QByteArray, QByteArray> fields;
    QByteArray field(const char *name) const { return fields.value(QByteArray(name)).trimmed(); }
};

// One worker's connection to the download server and the ranged GET on it.
// The worker reads the answer itself, blocking on its own thread, and writes
// each piece straight into its place in the data file. (Qt's network client
// reads on a thread of its own and hands every piece to the reader's thread;
// with the read-ahead held small, as a range must be held, each piece waited
// for a hand-off each way, and on a busy machine every hand-off waits for a
// scheduler slice: the download ran at a fraction of a plain transfer's
// speed.) A connection the server keeps open serves the worker's next
// request; redirects are followed on the same server only, as every request
// of the updater follows them.
class RangeConnection {
public:
    RangeConnection(int timeoutMs, const std::atomic<bool> &stop) : m_timeout(timeoutMs), m_stop(stop) {}
    ~RangeConnection() { drop(); }

    // Connects ahead of the first request (while the size is asked).
    void warmUp(const QUrl &url)
    {
        QString ignored;
        open(url, &ignored);
    }

    // Fetches bytes seg.start … seg.end of the file at `address` (of
    // `fileSize` bytes) into their place in `data`; answers how many were
    // written (kept even when the request fails half-way). `written` is told
    // the count after every write while the answer's own head vouches for its
    // length (an error it answers ends the request); an answer without a
    // length is vouched for only by its end. *refused is set when the answer
    // proved false (more, or other, than was asked): its bytes are not the
    // range's.
    quint64 fetch(const QString &address, const Segment &seg, quint64 fileSize, QFile &data,
                  const std::function<QString(quint64 got)> &written, QString *error, bool *refused)
    {
        if (!data.seek(qint64(seg.start))) {
            *error = QStringLiteral("写入下载文件失败：%1").arg(desk::systemReasonText(data.errorString()));
            return 0;
        }
        const quint64 want = seg.end - seg.start + 1;
        const QByteArray expected = "bytes " + QByteArray::number(seg.start) + '-' + QByteArray::number(seg.end) + '/'
                                    + QByteArray::number(fileSize);
        QUrl url(address);
        AnswerHead head;
        for (int hop = 0;; ++hop) {
            if (hop > 5) {
                *error = networkErrorText(QNetworkReply::TooManyRedirectsError, 0);
                drop();
                return 0;
            }
            if (!ask(url, seg, &head, error))
                return 0;
            const QByteArray location = head.field("location");
            if (head.status < 300 || head.status >= 400 || head.status == 304 || location.isEmpty())
                break;
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            drop();   // what a redirect says besides its address is not read
            if (originOf(next) != originOf(url)) {
                logNetworkDetail(QStringLiteral("GET ") + url.toString(),
                                 QStringLiteral("redirect to ") + next.toString());
                *error = networkErrorText(QNetworkReply::NoError, head.status);
                return 0;
            }
            url = next;
        }
        if (head.status >= 300) {
            logNetworkDetail(QStringLiteral("GET ") + url.toString(), QStringLiteral("HTTP %1").arg(head.status));
            *error = networkErrorText(QNetworkReply::NoError, head.status);
            drop();
            return 0;
        }
        // Only exactly the bytes asked for may go to their place in the file.
        if (head.status != 206 || head.field("content-range") != expected) {
            *error = QStringLiteral("服务器没有按要求返回文件的一段（%1 %2）")
                         .arg(head.status)
                         .arg(QString::fromLatin1(head.field("content-range")));
            drop();
            return 0;
        }
        const QByteArray encoding = head.field("content-encoding").toLower();
        if (!encoding.isEmpty() && encoding != "identity") {
            *error = QStringLiteral("服务器没有按要求返回文件的一段（数据经过压缩：%1）").arg(QString::fromLatin1(encoding));
            drop();
            return 0;
        }
        const bool chunked = head.field("transfer-encoding").toLower().contains("chunked");
        qint64 length = -1;
        if (!chunked && head.fields.contains("content-length")) {
            bool ok = false;
            length = head.field("content-length").toLongLong(&ok);
            if (!ok || length < 0)
                length = -2;
        }
        if (length == -2 || (length >= 0 && quint64(length) != want)) {
            // Its own head says it is not the range asked for.
            *refused = true;
            *error = length >= 0 && quint64(length) > want ? QStringLiteral("服务器返回的数据比请求的多")
                                                          : QStringLiteral("服务器没有按要求返回文件的一段（长度%1）")
                                                                .arg(QString::fromLatin1(head.field("content-length")));
            drop();
            return 0;
        }
        const bool framed = length >= 0;
        const quint64 got = chunked ? readChunked(want, data, error, refused) : readBody(want, framed, data, written, error, refused);
        // A connection whose answer was read to its announced end may serve the next request.
        const bool keep = error->isEmpty() && framed && head.version == "HTTP/1.1"
                          && head.field("connection").toLower() != "close";
        if (!keep)
            drop();
        return got;
    }

private:
    // Sends the request for the range (on the open connection when it is to
    // the same server, else on a new one) and reads the answer's head. A kept
    // connection that the server closed meanwhile is replaced once.
    bool ask(const QUrl &url, const Segment &seg, AnswerHead *head, QString *error)
    {
        for (int attempt = 0;; ++attempt) {
            // A connection made earlier (kept from the last request, or made
            // ahead of the first) may have been closed by the server meanwhile.
            const bool reused = m_socket && m_origin == originOf(url) && m_socket->state() == QAbstractSocket::ConnectedState;
            if (!open(url, error))
                return false;
            QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
            if (target.isEmpty())
                target = "/";
            if (url.hasQuery())
                target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
            QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
            if (url.port() > 0)
                host += ':' + QByteArray::number(url.port());
            const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host
                                       + "\r\nUser-Agent: Updater-v1\r\nRange: bytes=" + QByteArray::number(seg.start) + '-'
                                       + QByteArray::number(seg.end) + "\r\nAccept-Encoding: identity\r\n\r\n";
            m_socket->write(request);
            const QDeadlineTimer deadline(m_timeout);
            while (m_socket->bytesToWrite() > 0 && m_socket->state() == QAbstractSocket::ConnectedState && !m_stop
                   && !deadline.hasExpired())
                m_socket->waitForBytesWritten(50);
            bool answered = false;
            if (readHead(head, deadline, &answered, error))
                return true;
            if (reused && !answered && attempt == 0 && !m_stop) {
                error->clear();
                drop();
                continue;
            }
            drop();
            return false;
        }
    }

    bool open(const QUrl &url, QString *error)
    {
        const QString origin = originOf(url);
        if (m_socket && m_origin == origin && m_socket->state() == QAbstractSocket::ConnectedState)
            return true;
        drop();
        const bool tls = url.scheme() == QLatin1String("https");
        if (tls)
            m_socket = std::make_unique<QSslSocket>();
        else
            m_socket = std::make_unique<QTcpSocket>();
        m_origin = origin;
        m_socket->setReadBufferSize(kReadAhead);
        // Connected (and the TLS handshake done) in the thread's own event
        // loop, so that a stop of the download ends the wait at once.
        QEventLoop loop;
        bool failed = false;
        QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, &loop, [&] {
            failed = true;
            loop.quit();
        });
        if (tls) {
            auto *ssl = static_cast<QSslSocket *>(m_socket.get());
            QObject::connect(ssl, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
            ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
        } else {
            QObject::connect(m_socket.get(), &QAbstractSocket::connected, &loop, &QEventLoop::quit);
            m_socket->connectToHost(url.host(), quint16(url.port(80)));
        }
        auto ready = [&] {
            return tls ? static_cast<QSslSocket *>(m_socket.get())->isEncrypted()
                       : m_socket->state() == QAbstractSocket::ConnectedState;
        };
        bool late = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            late = true;
            loop.quit();
        });
        QTimer stopWatch;
        QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&] {
            if (m_stop)
                loop.quit();
        });
        if (!ready() && !failed) {
            deadline.start(m_timeout);
            stopWatch.start(50);
            loop.exec();
        }
        if (ready())
            return true;
        if (m_stop)
            *error = QStringLiteral("stopped");
        else if (late)
            *error = networkErrorText(QNetworkReply::TimeoutError, 0);
        else {
            logNetworkDetail(QStringLiteral("GET ") + url.toString(), m_socket->errorString());
            *error = networkErrorText(replyError(m_socket->error()), 0);
        }
        drop();
        return false;
    }

    void drop()
    {
        if (m_socket) {
            m_socket->abort();
            m_socket.reset();
        }
        m_origin.clear();
    }

    // Waits until there is something to read; false when the connection
    // ended, the deadline passed or the download was stopped.
    bool waitReadable(const QDeadlineTimer &deadline)
    {
        while (m_socket->bytesAvailable() == 0) {
            if (m_stop || deadline.hasExpired() || m_socket->state() != QAbstractSocket::ConnectedState)
                return false;
            m_socket->waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(50))));
        }
        return true;
    }

    // A line of the head (or of a chunked body's framing), without its line end.
    bool readLine(QByteArray *line, const QDeadlineTimer &deadline)
    {
        line->clear();
        for (;;) {
            if (!waitReadable(deadline))
                return false;
            char c = 0;
            while (m_socket->getChar(&c)) {
                if (c == '\n') {
                    if (line->endsWith('\r'))
                        line->chop(1);
                    return true;
                }
                line->append(c);
                if (line->size() > kHeadLine)
                    return false;
            }
        }
    }

    bool readHead(AnswerHead *head, const QDeadlineTimer &deadline, bool *answered, QString *error)
    {
        *head = AnswerHead{};
        QByteArray line;
        auto failed = [&] {
            if (m_stop)
                *error = QStringLiteral("stopped");
            else if (deadline.hasExpired())
                *error = QStringLiteral("等待服务器数据超时");
            else if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
                *error = networkErrorText(replyError(m_socket->error() == QAbstractSocket::UnknownSocketError
                                                         ? QAbstractSocket::RemoteHostClosedError
                                                         : m_socket->error()),
                                          0);
            else
                *error = networkErrorText(QNetworkReply::ProtocolFailure, 0);
            return false;
        };
        // Interim answers (1xx) come before the real one.
        do {
            if (!readLine(&line, deadline))
                return failed();
            *answered = true;
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            head->version = parts.value(0);
            head->status = parts.value(1).toInt(&ok);
            if (!head->version.startsWith("HTTP/1.") || !ok) {
                *error = networkErrorText(QNetworkReply::ProtocolFailure, 0);
                return false;
            }
            head->fields.clear();
            for (int n = 0;; ++n) {
                if (n > kHeadLines || !readLine(&line, deadline))
                    return failed();
                if (line.isEmpty())
                    break;
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    head->fields.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
        } while (head->status >= 100 && head->status < 200);
        return true;
    }

    // The body of an answer with a length (`framed`, the range's) or one that
    // ends with its connection.
    quint64 readBody(quint64 want, bool framed, QFile &data, const std::function<QString(quint64 got)> &written,
                     QString *error, bool *refused)
    {
        QByteArray buffer(kReadAhead, Qt::Uninitialized);
        quint64 got = 0;
        quint64 inWindow = 0;
        QElapsedTimer window;
        window.start();
        for (;;) {
            if (framed && got == want)
                return got;
            if (m_stop) {
                *error = QStringLiteral("stopped");
                return got;
            }
            // Each period of the time-out must bring some real progress: a
            // server that drips a byte now and then keeps the connection
            // alive but would never finish the download.
            if (window.elapsed() >= m_timeout) {
                if (inWindow < kMinBytesPerPeriod) {
                    *error = inWindow == 0 ? QStringLiteral("等待服务器数据超时")
                                           : QStringLiteral("下载没有进展：%1秒内只收到%2字节")
                                                 .arg(QString::number(m_timeout / 1000.0), QString::number(inWindow));
                    return got;
                }
                inWindow = 0;
                window.restart();
            }
            if (m_socket->bytesAvailable() == 0) {
                if (m_socket->state() != QAbstractSocket::ConnectedState) {
                    // The end of an answer that ends with its connection, or a cut.
                    if (!framed && got == want)
                        return got;
                    if (got > 0) {
                        *error = QStringLiteral("连接在下载途中断开");
                    } else {
                        logNetworkDetail(QStringLiteral("GET"), m_socket->errorString());
                        *error = networkErrorText(QNetworkReply::RemoteHostClosedError, 0);
                    }
                    return got;
                }
                m_socket->waitForReadyRead(int(qBound(qint64(1), qint64(m_timeout) - window.elapsed(), qint64(50))));
                continue;
            }
            // An answer that brings more than the range is no answer to the
            // request: refused at its first byte too many, its connection
            // closed, not read on.
            const qint64 room = framed ? qint64(want - got) : qint64(want - got) + 1;
            const qint64 n = m_socket->read(buffer.data(), qMin<qint64>(buffer.size(), room));
            if (n <= 0)
                continue;
            if (!framed && got + quint64(n) > want) {
                *refused = true;
                *error = QStringLiteral("服务器返回的数据比请求的多");
                return got;
            }
            if (data.write(buffer.constData(), n) != n) {
                *error = QStringLiteral("写入下载文件失败：%1").arg(desk::systemReasonText(data.errorString()));
                return got;
            }
            got += quint64(n);
            inWindow += quint64(n);
            if (framed) {
                const QString recordError = written(got);
                if (!recordError.isEmpty()) {
                    *error = recordError;
                    return got;
                }
            }
        }
    }

    // A chunked body: vouched for only by its last, empty chunk.
    quint64 readChunked(quint64 want, QFile &data, QString *error, bool *refused)
    {
        QByteArray buffer(kReadAhead, Qt::Uninitialized);
        quint64 got = 0;
        QByteArray line;
        for (;;) {
            const QDeadlineTimer deadline(m_timeout);
            if (!readLine(&line, deadline)) {
                *error = m_stop ? QStringLiteral("stopped")
                                : got > 0 ? QStringLiteral("连接在下载途中断开") : QStringLiteral("等待服务器数据超时");
                return got;
            }
            bool ok = false;
            const quint64 size = line.split(';').value(0).trimmed().toULongLong(&ok, 16);
            if (!ok) {
                *error = networkErrorText(QNetworkReply::ProtocolFailure, 0);
                return got;
            }
            if (size == 0)
                break;
            if (got + size > want) {
                *refused = true;
                *error = QStringLiteral("服务器返回的数据比请求的多");
                return got;
            }
            for (quint64 left = size; left > 0;) {
                if (!waitReadable(QDeadlineTimer(m_timeout))) {
                    *error = m_stop ? QStringLiteral("stopped") : QStringLiteral("连接在下载途中断开");
                    return got;
                }
                const qint64 n = m_socket->read(buffer.data(), qMin<qint64>(buffer.size(), qint64(left)));
                if (n <= 0)
                    continue;
                if (data.write(buffer.constData(), n) != n) {
                    *error = QStringLiteral("写入下载文件失败：%1").arg(desk::systemReasonText(data.errorString()));
                    return got;
                }
                got += quint64(n);
                left -= quint64(n);
            }
            if (!readLine(&line, QDeadlineTimer(m_timeout)) || !line.isEmpty()) {
                *error = networkErrorText(QNetworkReply::ProtocolFailure, 0);
                return got;
            }
        }
        // The trailer, up to its empty line.
        do {
            if (!readLine(&line, QDeadlineTimer(m_timeout))) {
                *error = QStringLiteral("连接在下载途中断开");
                return got;
            }
        } while (!line.isEmpty());
        if (got < want)
            *error = QStringLiteral("连接在下载途中断开");
        return got;
    }

    int m_timeout;
    const std::atomic<bool> &m_stop;
    std::unique_ptr<QTcpSocket> m_socket;
    QString m_origin;
};

} // namespace

// ---------------------------------------------------------------- the engine

namespace {
struct StartNote { quint64 size; };
struct ProgressNote { quint64 position; };
struct StopNote {};
struct ErrorNote { QString message; };
using Note = std::variant<StartNote, ProgressNote, StopNote, ErrorNote>;
} // namespace

class DownloadEngine {
public:
    explicit DownloadEngine(MultiThreadDownload *owner) : m_owner(owner)
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { deliverAll(); });
    }
    ~DownloadEngine()
    {
        *m_alive = false;
        stopAll();
    }

    // ---- the notification queue (any thread posts; the UI thread delivers)
    void post(Note note)
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queueClosed)
            return;
        m_queue.push_back(std::move(note));
        // One wake of the user-interface thread starts the timer; notes
        // posted before its first tick need none of their own.
        if (m_timerAsked)
            return;
        m_timerAsked = true;
        QMetaObject::invokeMethod(&m_timer, [this] {
            if (!m_timer.isActive() && !m_queueClosed)
                m_timer.start();
        }, Qt::QueuedConnection);
    }
    void closeQueue()
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queueClosed = true;
        m_timerAsked = false;
        m_queue.clear();
        m_timer.stop();
    }
    // Each tick delivers everything pending: one notification a tick held a
    // fast download back by a millisecond a segment.
    void deliverAll()
    {
        const std::shared_ptr<bool> alive = m_alive;
        for (;;) {
            Note note;
            {
                std::lock_guard<std::mutex> lock(m_queueLock);
                m_timerAsked = false;
                if (m_queue.empty() || m_queueClosed) {
                    m_timer.stop();
                    return;
                }
                note = std::move(m_queue.front());
                m_queue.pop_front();
            }
            try {
                handle(note);
            } catch (...) {
                // A handler's failure must not stop the delivery of what follows.
            }
            if (!*alive)   // a handler ended the download and its engine
                return;
        }
    }
    void handle(const Note &note)
    {
        MultiThreadDownload &o = *m_owner;
        if (auto *s = std::get_if<StartNote>(&note)) {
            o.m_total = s->size;
        } else if (auto *p = std::get_if<ProgressNote>(&note)) {
            bool cancel = false;
            if (o.onProgress)
                o.onProgress(qint64(p->position), qint64(o.m_total), cancel);
        } else if (std::holds_alternative<StopNote>(note)) {
            o.finishFile();
        } else if (auto *e = std::get_if<ErrorNote>(&note)) {
            o.m_lastError = e->message;
            o.m_completed = false;
            if (o.onError)
                o.onError();
        }
    }

    // ---- preparing and starting
    void start(const QString &target, const QString &url, quint64 segmentSize, int workers, int timeout, qint64 expected,
               const QString &digest)
    {
        m_url = url;
        m_timeout = timeout;
        m_mapPath = target + QStringLiteral(".download.map");
        m_mapFile.close();
        m_dataPath = target + QStringLiteral(".download.data");
        if (m_running > 0)
            throw UpdateError(QStringLiteral("还有%1个下载线程在运行，请稍后再试").arg(m_running.load()));
        // The workers start now, idle: their network threads and first
        // connections are made while the size is asked, so the first segments
        // do not wait for them. Nothing is fetched before the checks below.
        m_busy.assign(size_t(workers), -1);
        m_runLength.assign(size_t(workers), 0);
        for (int i = 0; i < workers; ++i) {
            auto *w = QThread::create([this, i] { workerLoop(i); });
            m_threads.append(w);
            w->start();
        }
        // Both size requests go through one client: the second reuses its network thread.
        QNetworkAccessManager net;
        const HttpResult head = httpHead(net, url, timeout);
        if (!head.error.isEmpty() && head.status == 0)
            throw UpdateError((head.sent ? QStringLiteral("下载服务器收到请求后没有回答：%1") : QStringLiteral("不能连接到下载服务器：%1"))
                                  .arg(head.error));
        if (head.status != 200)
            throw UpdateError(QStringLiteral("下载地址无效：%1").arg(head.error));
        if (head.contentLength <= 0)
            throw UpdateError(QStringLiteral("无法取得下载文件的大小（服务器没有告知文件大小）"));
        if (expected >= 0 && head.contentLength != expected)
            refuseSize(head.contentLength, expected);
        const quint64 size = quint64(head.contentLength);
        DownloadMap map = DownloadMap::fresh(url, size, segmentSize);
        map.sha256 = digest;
        QFile old(m_mapPath);
        DownloadMap stored;
        bool reuse = false;
        if (old.open(QIODevice::ReadOnly) && DownloadMap::fromText(QString::fromUtf8(old.readAll()), &stored)) {
            // Only the same address, size and signed digest may go on: anything
            // else is another package (a replaced one may keep name and size),
            // and its bytes must not be spliced into this one.
            reuse = stored.url == url && stored.size == size && stored.sha256 == digest && !stored.segments.isEmpty();
        }
        old.close();
        if (reuse && QFileInfo(m_dataPath).size() == qint64(size)) {
            map = stored;
        } else {
            QFile::remove(m_dataPath);
        }
        m_map = map;
        writeMapFile(true);
        if (!QFileInfo::exists(m_dataPath)) {
            QFile data(m_dataPath);
            if (!data.open(QIODevice::WriteOnly) || !data.resize(qint64(size))) {
                const QString why = desk::systemReasonText(data.errorString());
                data.close();
                QFile::remove(m_dataPath);
                throw UpdateError(QStringLiteral("无法创建下载文件%1：%2").arg(m_dataPath, why));
            }
        }
        // The size is asked again just before the workers start.
        const HttpResult again = httpHead(net, url, timeout);
        if (again.contentLength != head.contentLength) {
            if (expected >= 0 && again.contentLength > 0)
                refuseSize(again.contentLength, expected);
            throw UpdateError(QStringLiteral("文件大小已经改变,需要重新下载"));
        }
        {
            // The workers write through handles of their own; one that cannot
            // be had is told before any of them starts.
            QFile data(m_dataPath);
            if (!data.open(QIODevice::ReadWrite))
                throw UpdateError(QStringLiteral("无法打开下载文件%1：%2").arg(m_dataPath, desk::systemReasonText(data.errorString())));
        }
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_queueClosed = false;
        }
        m_owner->m_active = true;
        post(StartNote{size});
        post(ProgressNote{size - m_map.missing()});
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_active = true;
            for (int i = 0; i < workers; ++i)
                schedule();
        }
    }

    // A file of another size than the one signed is no file of this download:
    // nothing of it is fetched, and what an earlier attempt left goes.
    [[noreturn]] void refuseSize(qint64 announced, qint64 expected)
    {
        m_mapFile.close();
        QFile::remove(m_mapPath);
        QFile::remove(m_dataPath);
        throw UpdateError(QStringLiteral("服务器上的升级包有%1字节，与签名说明的%2字节不符，升级包没有下载").arg(announced).arg(expected));
    }

    // Tells the workers to end, without waiting for them; nothing posted
    // afterwards is delivered.
    void requestStop()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_active = false;
            m_stop = true;
        }
        m_wake.notify_all();
        closeQueue();
    }

    void stopAll()
    {
        requestStop();
        for (QThread *t : m_threads) {
            t->wait();
            delete t;
        }
        m_threads.clear();
        // What arrived since the map was last written is in it for the next run.
        if (m_mapDirty && m_mapFile.isOpen())
            writeMapFile(false);
        m_mapDirty = false;
        m_mapFile.close();
        m_running = 0;
    }

private:
    // Under m_lock.
    void schedule()
    {
        if (!m_active) {
            tryFinish();
            return;
        }
        bool all = true;
        for (const Segment &s : m_map.segments)
            all = all && s.completed;
        if (all) {
            if (tryFinish())
                m_active = false;
            return;
        }
        size_t idle = m_busy.size();
        for (size_t w = 0; w < m_busy.size(); ++w)
            if (m_busy[w] < 0) {
                idle = w;
                break;
            }
        if (idle == m_busy.size())
            return;   // every worker has its segments
        int waiting = 0;   // segments missing that no worker has
        int first = -1;
        for (int i = 0; i < m_map.segments.size(); ++i) {
            if (m_map.segments[i].completed || isBusy(i))
                continue;
            ++waiting;
            if (first < 0)
                first = i;
        }
        if (first < 0)
            return;
        // A worker asks for a run of consecutive segments in one ranged
        // request: each request costs about as much as moving a segment on a
        // fast line, so one per segment would hold the download well below a
        // single plain transfer. The run is short enough that the workers
        // share what is left, and the map still records every segment.
        const int most = qBound(1, waiting / int(m_busy.size()), kSegmentsPerRequest);
        int count = 1;
        while (count < most) {
            const int next = first + count;
            if (next >= m_map.segments.size() || m_map.segments[next].completed || isBusy(next)
                || m_map.segments[next].start != m_map.segments[next - 1].end + 1)
                break;   // only untouched neighbours make one range
            ++count;
        }
        m_busy[idle] = first;
        m_runLength[idle] = count;
        m_wake.notify_all();
    }
    bool isBusy(int segment) const
    {
        for (size_t w = 0; w < m_busy.size(); ++w)
            if (m_busy[w] >= 0 && segment >= m_busy[w] && segment < m_busy[w] + m_runLength[w])
                return true;
        return false;
    }
    bool tryFinish()
    {
        if (m_running > 0 || m_finished)
            return false;
        m_finished = true;
        // Nothing writes the map any more: it is closed, so that the finished
        // file can be put in place while the workers still wind down.
        m_mapFile.close();
        post(StopNote{});
        return true;
    }
    // Under m_lock, or before the workers run.
    bool writeMapFile(bool throwOnError)
    {
        // The map is rewritten after every segment: kept open and written over
        // in place, it costs no path lookup or truncation each time. A map cut
        // short by a crash does not read, and the download starts over.
        const QByteArray text = m_map.toBytes();
        bool ok = m_mapFile.isOpen();
        if (!ok) {
            m_mapFile.setFileName(m_mapPath);
            ok = m_mapFile.open(QIODevice::ReadWrite | QIODevice::Truncate);
            m_mapLength = 0;
        }
        ok = ok && m_mapFile.seek(0) && m_mapFile.write(text) == text.size()
             && (m_mapLength <= text.size() || m_mapFile.resize(text.size())) && m_mapFile.flush();
        if (!ok) {
            if (throwOnError)
                throw UpdateError(QStringLiteral("无法写入下载记录%1：%2").arg(m_mapPath, desk::systemReasonText(m_mapFile.errorString())));
            return false;
        }
        m_mapLength = text.size();
        return true;
    }

    void workerLoop(int index)
    {
        // Each worker has its own client, living on its own thread, and its own
        // handle on the data file for each segment: its bytes go straight to
        // their place, and an idle worker holds the file open nowhere.
        RangeConnection connection(m_timeout, m_stop);
        connection.warmUp(QUrl(m_url));
        for (;;) {
            int segIndex = -1;
            int count = 0;
            quint64 fileSize = 0;
            Segment seg;   // the run's missing bytes, from its first segment to its last
            // The bytes of the run at which each of its segments is whole, and
            // the segments as they were before the request.
            quint64 wholeAt[kSegmentsPerRequest] = {};
            Segment before[kSegmentsPerRequest];
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [&] { return m_stop || m_busy[size_t(index)] >= 0; });
                if (m_stop)
                    return;
                segIndex = m_busy[size_t(index)];
                count = m_runLength[size_t(index)];
                fileSize = m_map.size;
                seg = m_map.segments[segIndex];
                seg.end = m_map.segments[segIndex + count - 1].end;
                quint64 sum = 0;
                for (int i = 0; i < count; ++i) {
                    wholeAt[i] = sum += m_map.segments[segIndex + i].length();
                    before[i] = m_map.segments[segIndex + i];
                }
                ++m_running;
            }
            // The map records each segment as soon as its bytes are in the data
            // file, not when the request ends: a download cut off (the updater
            // killed) loses at most the segment each worker was in the middle of.
            quint64 recorded = 0;
            int nextWhole = 0;
            auto written = [&](quint64 got) -> QString {
                if (nextWhole >= count || got < wholeAt[nextWhole])
                    return QString();
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_stop)
                    return QString();
                // Segment by segment, each told as it is whole, however many one read completed.
                QString mapError;
                while (nextWhole < count && got >= wholeAt[nextWhole]) {
                    segmentsDone(segIndex, count, wholeAt[nextWhole] - recorded, &mapError, false);
                    recorded = wholeAt[nextWhole];
                    ++nextWhole;
                }
                return mapError;
            };
            QString error;
            quint64 received = 0;
            bool refused = false;
            {
                QFile data(m_dataPath);
                if (data.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                    received = connection.fetch(m_url, seg, fileSize, data, written, &error, &refused);
                else
                    error = QStringLiteral("无法打开下载文件%1：%2").arg(m_dataPath, desk::systemReasonText(data.errorString()));
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (refused && !m_stop) {
                    // An answer that proved false (more than was asked for)
                    // keeps none of its bytes: whatever of it was counted goes
                    // back to missing, and the next run asks for it again.
                    for (int i = 0; i < count; ++i)
                        m_map.segments[segIndex + i] = before[i];
                    QString writeError;
                    segmentsDone(segIndex, count, 0, &writeError, true);
                } else if (!m_stop && (received > recorded || recorded == 0)) {
                    // What came after the last whole segment (a request cut short) is recorded too.
                    QString writeError;
                    segmentsDone(segIndex, count, received - recorded, &writeError, true);
                    if (error.isEmpty())
                        error = writeError;
                } else if (!m_stop && m_mapDirty) {
                    // The map on the disk shows everything the request brought.
                    if (!writeMapFile(false) && error.isEmpty())
                        error = QStringLiteral("无法写入下载记录%1").arg(m_mapPath);
                    m_mapWritten.start();
                    m_mapDirty = false;
                }
                m_busy[size_t(index)] = -1;
                m_runLength[size_t(index)] = 0;
                --m_running;
                if (!error.isEmpty() && !m_stop) {
                    // The owner stops the download at the first error; give nothing more out.
                    m_active = false;
                    post(ErrorNote{error});
                }
                schedule();
            }
        }
    }

    // Under m_lock: counts the received bytes of a run, which are in the data
    // file in the run's order, as done, segment by segment. The map on the
    // disk follows at once when `now` (a request's end), else within a tenth
    // of a second: rewritten whole for every segment, a fast download spent
    // more on its map (a text growing with the segments) than on its data.
    void segmentsDone(int first, int count, quint64 received, QString *error, bool now)
    {
        for (int i = first; i < first + count && received > 0; ++i) {
            Segment &s = m_map.segments[i];
            const quint64 taken = qMin(received, s.length());
            received -= taken;
            s.start += taken;
            if (s.start > s.end) {
                s.start = 0;
                s.end = 0;
                s.completed = true;
            }
        }
        if (now || !m_mapWritten.isValid() || m_mapWritten.elapsed() >= kMapInterval) {
            if (!writeMapFile(false) && error->isEmpty())
                *error = QStringLiteral("无法写入下载记录%1").arg(m_mapPath);
            m_mapWritten.start();
            m_mapDirty = false;
        } else {
            m_mapDirty = true;
        }
        post(ProgressNote{m_map.size - m_map.missing()});
    }

    MultiThreadDownload *m_owner;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QTimer m_timer;
    std::mutex m_queueLock;
    std::deque<Note> m_queue;
    bool m_queueClosed = false;
    bool m_timerAsked = false;   // a start of the timer is on its way

    std::mutex m_lock;
    std::condition_variable m_wake;
    DownloadMap m_map;
    QString m_url, m_mapPath, m_dataPath;
    QFile m_mapFile;
    qint64 m_mapLength = 0;
    QElapsedTimer m_mapWritten;   // since the map was last written
    bool m_mapDirty = false;      // segments are done that the map on the disk does not show yet
    std::vector<int> m_busy;        // per worker: its first segment, -1 when idle
    std::vector<int> m_runLength;   // per worker: how many segments from its first
    std::atomic<int> m_running{0};
    std::atomic<bool> m_stop{false};
    bool m_active = false;
    bool m_finished = false;
    int m_timeout = 30000;
    QList<QThread *> m_threads;
};

// ---------------------------------------------------------------- the component

MultiThreadDownload::MultiThreadDownload() = default;
MultiThreadDownload::~MultiThreadDownload() = default;

void MultiThreadDownload::start()
{
    if (m_url.isEmpty())
        throw CheckError(QStringLiteral("请首先设置url"));
    if (m_folder.isEmpty())
        throw CheckError(QStringLiteral("请设置下载文件存放的路径"));
    m_completed = false;
    m_lastError.clear();
    if (!QFileInfo(m_folder).isDir())
        throw UpdateError(QStringLiteral("下载路径") + m_folder + QStringLiteral("不存在"));
    const QString name = targetName(m_url);
    if (name.isEmpty())
        throw CheckError(QStringLiteral("下载地址中没有文件名：%1").arg(m_url));
    m_target = QDir(m_folder).filePath(name);
    QString mapTarget = m_target;
    mapTarget.remove(QStringLiteral(".download.map"), Qt::CaseInsensitive);
    mapTarget.remove(QStringLiteral(".download.data"), Qt::CaseInsensitive);
    if (m_engine)
        m_engine->stopAll();
    m_engine = std::make_unique<DownloadEngine>(this);
    try {
        m_engine->start(mapTarget, m_url, m_segmentSize ? m_segmentSize : 204800, m_workers ? m_workers : 2, m_timeout,
                        m_expected, m_expectedDigest);
    } catch (...) {
        m_engine->stopAll();
        m_active = false;
        throw;
    }
}

void MultiThreadDownload::stop()
{
    if (m_engine)
        m_engine->stopAll();
    m_active = false;
}

bool MultiThreadDownload::keepFinished()
{
    if (!m_completed || m_target.isEmpty())
        return false;
    const QString data = m_target + QStringLiteral(".download.data");
    const QString mapFile = m_target + QStringLiteral(".download.map");
    DownloadMap map = DownloadMap::fresh(m_url, m_total, m_segmentSize ? m_segmentSize : 204800);
    map.sha256 = m_expectedDigest;
    for (Segment &s : map.segments)
        s = Segment{0, 0, true};
    QString why;
    QFile::remove(data);
    if (QFileInfo(m_target).size() == qint64(m_total) && QFile::rename(m_target, data)
        && desk::writeWholeFile(mapFile, map.toBytes(), &why)) {
        m_completed = false;
        return true;
    }
    QFile::remove(data);
    QFile::remove(mapFile);
    return false;
}

void MultiThreadDownload::finishFile()
{
    if (!m_lastError.isEmpty())
        return;
    // The workers are idle and hold neither file: they are told to end, and
    // joined later (their network threads take a while to wind down), while
    // the finished file goes in place now.
    if (m_engine)
        m_engine->requestStop();
    QFile::remove(m_target);
    if (!QFile::rename(m_target + QStringLiteral(".download.data"), m_target)) {
        m_lastError = QStringLiteral("无法把下载的文件改名为%1").arg(m_target);
        m_active = false;
        if (onError)
            onError();
        return;
    }
    QFile::remove(m_target + QStringLiteral(".download.map"));
    m_completed = true;
    m_active = false;
    if (onStop)
        onStop();
}

} // namespace upd
