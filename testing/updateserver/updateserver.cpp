#include "updateserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <zlib.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace updsrv {

namespace {

// A streamed file: how far ahead of the client it is read, and in what pieces.
constexpr qint64 kAhead = 1 << 20;
constexpr qint64 kPiece = 256 * 1024;

QByteArray gzipped(const QByteArray &data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// A key and a certificate for 127.0.0.1 made for the tests alone (EC P-256,
// signed by itself, valid until 2126); nothing else trusts them.
const char *kCertificatePem =
        "-----BEGIN CERTIFICATE-----\n"
        "MIIBjzCCATagAwIBAgIUaOe7FsveixW2ZC0PZXp1QtFzpnQwCgYIKoZIzj0EAwIw\n"
        "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTAwMzc0OVoYDzIxMjYxMTIx\n"
        "MDAzNzQ5WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
        "PQMBBwNCAAQ6CgjcLQruvYz3oCi6bDe+GRa7/L0Pkw1AuAbH5+238F1j9KjyRx+7\n"
        "Uf6O1PKempiOR6hcWghN0rwxQva6HxH9o2QwYjAdBgNVHQ4EFgQUB0FRhHW2Q+UF\n"
        "JJrmzKqEmj8m74cwHwYDVR0jBBgwFoAUB0FRhHW2Q+UFJJrmzKqEmj8m74cwDwYD\n"
        "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC\n"
        "IBkxu0PWFdz374iJLvns0RyjZ6jEOmbva/aN6lFrtdArAiA6ZT+T+ik6qaZEq6cD\n"
        "3vbH/mwZf0iIjg+hpxjAuCJlPg==\n"
        "-----END CERTIFICATE-----\n";
const char *kKeyPem =
        "-----BEGIN PRIVATE KEY-----\n"
        "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgaHgMZnn3Gd9Ha+jg\n"
        "ZCzxiFhr4XhD6TTYdu8ADE9YEhShRANCAAQ6CgjcLQruvYz3oCi6bDe+GRa7/L0P\n"
        "kw1AuAbH5+238F1j9KjyRx+7Uf6O1PKempiOR6hcWghN0rwxQva6HxH9\n"
        "-----END PRIVATE KEY-----\n";

QByteArray statusLine(int code)
{
    static const QHash<int, QByteArray> texts = {
        {200, "OK"}, {206, "Partial Content"}, {302, "Found"}, {400, "Bad Request"},
        {404, "Not Found"}, {416, "Range Not Satisfiable"}, {500, "Internal Server Error"}};
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + texts.value(code, "Status") + "\r\n";
}

} // namespace

// Lives on the server's thread: accepts connections and answers them.
class ServerWorker : public QObject {
public:
    explicit ServerWorker(UpdateServer *owner) : m_owner(owner) {}
    ~ServerWorker() override
    {
#ifdef Q_OS_LINUX
        // Transfers still running are cut off (a client that stopped reading
        // would otherwise hold its thread until the send time-out); a
        // transfer's socket is closed under the same lock, so no descriptor
        // another file has taken over meanwhile is shut down here.
        {
            std::lock_guard<std::mutex> lock(m_transfersLock);
            for (Transfer &t : m_transfers)
                if (t.socket >= 0)
                    ::shutdown(t.socket, SHUT_RDWR);
        }
        for (Transfer &t : m_transfers)
            t.thread.join();
        m_transfers.clear();
#endif
    }

    bool listen(quint16 port, bool tls)
    {
        if (tls) {
            auto *server = new QSslServer(this);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(QSslCertificate(QByteArray(kCertificatePem)));
            conf.setPrivateKey(QSslKey(QByteArray(kKeyPem), QSsl::Ec));
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(conf);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        if (!m_server->listen(QHostAddress::LocalHost, port))
            return false;
        // Over TLS a connection is pending only once its handshake is done.
        auto take = [this] {
            while (QTcpSocket *s = m_server->nextPendingConnection())
                accept(s);
        };
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, take);
        return true;
    }
    quint16 port() const { return m_server ? m_server->serverPort() : 0; }

private:
    struct Conn {
        QByteArray buffer;
        bool answered = false;
        bool counted = false;
        bool file = false;   // a GET of a served file
    };

    void accept(QTcpSocket *s)
    {
        auto *c = new Conn;
        m_conns.insert(s, c);
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, c] {
            c->buffer += s->readAll();
            if (!c->answered)
                tryAnswer(s, c);
        });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s, c] {
            if (c->counted)
                m_owner->leave(c->file);
            m_conns.remove(s);
            delete c;
            s->deleteLater();
        });
    }

    void tryAnswer(QTcpSocket *s, Conn *c)
    {
        const int end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        Request r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = QString::fromLatin1(first.value(0));
        r.target = QString::fromLatin1(first.value(1));
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = r.headers.value("content-length", "0").toInt();
        if (c->buffer.size() < end + 4 + length)
            return;
        r.body = c->buffer.mid(end + 4, length);
        c->answered = true;
        m_owner->record(r);
        const QString path = QUrl(QStringLiteral("http://x") + r.target).path();
        c->file = r.method == QLatin1String("GET")
                  && (path.startsWith(QLatin1String("/files/")) || path.startsWith(QLatin1String("/moved/")));
        m_owner->enter(c->file);
        c->counted = true;
        const UpdateServer::Settings st = m_owner->settings();
        QPointer<QTcpSocket> guard(s);
        auto go = [this, guard, r, st] {
            if (guard)
                answer(guard, r, st);
        };
        if (st.delayMs > 0)
            QTimer::singleShot(st.delayMs, this, go);
        else
            go();
    }

    // The connection's answer is over (it no longer counts as in flight).
    void answered(QTcpSocket *s)
    {
        Conn *c = m_conns.value(s);
        if (!c || !c->counted)
            return;
        c->counted = false;
        m_owner->leave(c->file);
    }

    void send(QTcpSocket *s, int code, const QList<QByteArray> &headers, const QByteArray &body, bool head = false)
    {
        QByteArray out = statusLine(code);
        for (const QByteArray &h : headers)
            out += h + "\r\n";
        if (!head)
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        s->write(out);
        if (!head)
            s->write(body);
        s->disconnectFromHost();
    }

    void answer(QTcpSocket *s, const Request &r, const UpdateServer::Settings &st)
    {
        const QUrl url(QStringLiteral("http://x") + r.target);
        const QString path = url.path();
        const QString script = QLatin1Char('/') + st.appName + QLatin1Char('/') + st.appName + QStringLiteral("-update.asp");
        const bool isLocator = path.compare(QLatin1String("/tly2009/tly/tly_get_updateip.asp"), Qt::CaseInsensitive) == 0;
        const bool isScript = path.compare(script, Qt::CaseInsensitive) == 0 && r.method == QLatin1String("POST");
        const bool isStatement = path.startsWith(QLatin1String("/files/")) && path.endsWith(QLatin1String(".sig"));
        if ((st.endless == QLatin1String("locator") && isLocator) || (st.endless == QLatin1String("script") && isScript)
            || (st.endless == QLatin1String("sig") && isStatement)) {
            answerEndlessly(s, statusLine(200) + "Content-Type: text/plain\r\n");
            return;
        }
        if (st.endless == QLatin1String("range") && path.startsWith(QLatin1String("/files/")) && !isStatement
            && r.method == QLatin1String("GET") && r.headers.value("range").startsWith("bytes=")) {
            // The head a ranged answer must have, exactly the range asked for,
            // and then bytes without end.
            const QList<QByteArray> p = r.headers.value("range").mid(6).split('-');
            const qint64 size = QFileInfo(QDir(st.folder).filePath(QUrl::fromPercentEncoding(path.mid(7).toUtf8()))).size();
            answerEndlessly(s, statusLine(206) + "Content-Range: bytes " + p.value(0) + '-' + p.value(1) + '/'
                                   + QByteArray::number(size) + "\r\nContent-Type: application/octet-stream\r\n");
            return;
        }
        if (isScript && !st.redirectScriptTo.isEmpty()) {
            send(s, 307, {"Location: " + st.redirectScriptTo.toUtf8()}, QByteArray());
            return;
        }
        if (isLocator) {
            QString query = st.locatorError.isEmpty()
                                ? QStringLiteral("ip=") + (st.locatorHost.isEmpty() ? m_owner->host() : st.locatorHost)
                                : QStringLiteral("error=") + st.locatorError;
            query += QStringLiteral("&t=1");
            send(s, 302, {"Location: /tly2009/tly/tly_get_updateip_ok.asp?" + query.toUtf8()}, QByteArray());
        } else if (path.compare(QLatin1String("/tly2009/tly/tly_get_updateip_ok.asp"), Qt::CaseInsensitive) == 0) {
            send(s, 200, {"Content-Type: text/html"}, "<html><body>ok</body></html>");
        } else if (path.compare(script, Qt::CaseInsensitive) == 0 && r.method == QLatin1String("POST")) {
            answerScript(s, r, st);
        } else if (path.startsWith(QLatin1String("/files/")) && !st.redirectFilesTo.isEmpty()) {
            send(s, 302, {"Location: " + st.redirectFilesTo.toUtf8() + path.mid(7).toUtf8()}, QByteArray());
        } else if (path.startsWith(QLatin1String("/files/")) || path.startsWith(QLatin1String("/moved/"))) {
            answerFile(s, r, st, QUrl::fromPercentEncoding(path.mid(7).toUtf8()));
        } else {
            send(s, 404, {}, "not found");
        }
    }

    // `head` (a status line and headers, but no length), then lines of text
    // for as long as the client reads them, as fast as it reads them (up to a
    // gigabyte, so that a test never runs away).
    void answerEndlessly(QTcpSocket *s, const QByteArray &head)
    {
        s->write(head + "Connection: close\r\n\r\n");
        QPointer<QTcpSocket> guard(s);
        auto sent = std::make_shared<qint64>(0);
        const QByteArray chunk = QByteArray(64 * 1024 - 1, 'x') + '\n';
        auto topUp = [this, guard, sent, chunk] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                return;
            if (*sent > (qint64(1) << 30)) {
                guard->abort();
                return;
            }
            // Only as fast as the client takes it: the socket's buffer stays small.
            while (guard->bytesToWrite() < 4 * chunk.size() && *sent <= (qint64(1) << 30)) {
                guard->write(chunk);
                *sent += chunk.size();
                m_owner->addEndless(chunk.size());
            }
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, this, topUp);
        m_owner->endlessOpened(1);
        QObject::connect(s, &QTcpSocket::disconnected, this, [this] { m_owner->endlessOpened(-1); });
        topUp();
    }

    void answerScript(QTcpSocket *s, const Request &r, const UpdateServer::Settings &st)
    {
        if (st.scriptStatus != 200) {
            send(s, st.scriptStatus, {}, "script failed");
            return;
        }
        const QUrlQuery form(QString::fromUtf8(r.body));
        const QString cmd = form.queryItemValue(QStringLiteral("cmd"));
        if (!st.resetCommand.isEmpty() && cmd == st.resetCommand) {
            // Dropped as a server that fails drops it: a reset, not a close.
#ifdef Q_OS_LINUX
            const linger hard{1, 0};
            ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
#endif
            s->abort();
            return;
        }
        QByteArray body;
        if (cmd == QLatin1String("logon")) {
            body = "[" + st.appName.toUtf8() + "]\r\n";
            if (!st.omitMaxVersion)
                body += "maxversion=" + st.maxVersion.toUtf8() + "\r\n";
        } else if (cmd == QLatin1String("getzipfile")) {
            const QString url = !st.zipUrl.isEmpty() ? st.zipUrl
                                : st.packageName.isEmpty() ? QString()
                                                           : m_owner->fileUrl(st.packageName);
            body = "[updatefile]\r\n";
            if (!url.isEmpty())
                body += "zipfileurl=" + url.toUtf8() + "\r\n";
        } else if (cmd == QLatin1String("logoff")) {
            if (st.logoffDelayMs > 0 || st.logoffStatus != 200) {
                QPointer<QTcpSocket> guard(s);
                QTimer::singleShot(st.logoffDelayMs, this, [this, guard, st] {
                    if (!guard)
                        return;
                    if (st.logoffStatus != 200)
                        send(guard, st.logoffStatus, {}, "logoff failed");
                    else
                        send(guard, 200, {"Content-Type: text/plain"}, "[logoff]\r\nresult=0\r\n");
                });
                return;
            }
            body = "[logoff]\r\nresult=0\r\n";
        } else {
            send(s, 400, {}, "unknown command");
            return;
        }
        if (st.scriptPadding > 0)
            body += QByteArray(st.scriptPadding, '\n');
        QList<QByteArray> headers{"Content-Type: text/plain"};
        if (st.gzip && r.headers.value("accept-encoding").contains("gzip")) {
            body = gzipped(body);
            headers.append("Content-Encoding: gzip");
        }
        if (st.scriptBytesPerSecond > 0) {
            QByteArray out = statusLine(200);
            for (const QByteArray &h : headers)
                out += h + "\r\n";
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
            streamSlowly(s, out + body, st.scriptBytesPerSecond, false);
            return;
        }
        send(s, 200, headers, body);
    }

    void answerFile(QTcpSocket *s, const Request &r, const UpdateServer::Settings &st, const QString &name)
    {
        if (name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/')) || st.folder.isEmpty()) {
            send(s, 404, {}, "not found");
            return;
        }
        auto file = std::make_shared<QFile>(QDir(st.folder).filePath(name));
        QFile &f = *file;
        if (!f.open(QIODevice::ReadOnly)) {
            send(s, 404, {}, "not found");
            return;
        }
        const qint64 size = f.size();
        if (r.method == QLatin1String("HEAD")) {
            QByteArray out = statusLine(200);
            if (!st.headWithoutLength)
                out += "Content-Length: " + QByteArray::number(st.sizeOverride.value(name, size)) + "\r\n";
            out += "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
            s->write(out);
            s->disconnectFromHost();
            return;
        }
        qint64 from = 0, to = size - 1;
        bool ranged = false;
        const QByteArray range = r.headers.value("range");
        if (!st.ignoreRange && range.startsWith("bytes=")) {
            const QList<QByteArray> p = range.mid(6).split('-');
            bool ok1 = false, ok2 = true;
            from = p.value(0).toLongLong(&ok1);
            if (!p.value(1).isEmpty())
                to = p.value(1).toLongLong(&ok2);
            if (!ok1 || !ok2 || from > to || from >= size) {
                send(s, 416, {"Content-Range: bytes */" + QByteArray::number(size)}, QByteArray());
                return;
            }
            to = qMin(to, size - 1);
            ranged = true;
        }
        f.seek(from);
        const qint64 length = to - from + 1;
        QByteArray out = statusLine(ranged ? 206 : 200);
        if (ranged)
            out += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                   + QByteArray::number(size) + "\r\n";
        out += "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(length)
               + "\r\nConnection: close\r\n\r\n";
        qint64 allowed = length;
        const bool cut = m_owner->takeCut();
        if (cut)
            allowed = qMin(allowed, st.cutAfter);
#ifdef Q_OS_LINUX
        if (st.bytesPerSecond <= 0 && !m_owner->isTls() && sendFileOnThread(s, out, name, file, from, allowed, cut))
            return;
#endif
        s->write(out);
        streamFile(s, name, file, allowed, st.bytesPerSecond, cut);
    }

    // Sends `left` bytes of `file` from where it stands, read in pieces: no
    // more is read ahead than the socket holds unsent (a megabyte), so a
    // file of any size takes no more memory than that. At `rate` bytes a
    // second when not 0. With `cut` the connection is dropped once they are
    // sent, as a line that breaks.
    void streamFile(QTcpSocket *s, const QString &name, std::shared_ptr<QFile> file, qint64 left, qint64 rate, bool cut)
    {
        struct State {
            std::shared_ptr<QFile> file;
            qint64 left;
            qint64 allowance = 0;   // bytes the rate lets go now
            bool ended = false;
        };
        auto state = std::make_shared<State>(State{std::move(file), left});
        QPointer<QTcpSocket> guard(s);
        QPointer<QTimer> timer;
        if (rate > 0) {
            timer = new QTimer(this);
            timer->setInterval(50);
        }
        auto finish = [guard, state, timer, cut] {
            if (state->ended || !guard)
                return;
            // A cut drops the line once what was sent has left the socket.
            if (cut && guard->bytesToWrite() > 0)
                return;
            state->ended = true;
            if (timer)
                timer->deleteLater();
            state->file.reset();
            if (cut)
                guard->abort();
            else
                guard->disconnectFromHost();
        };
        auto pump = [this, guard, state, rate, finish, name] {
            if (!guard || state->ended)
                return;
            while (state->left > 0 && guard->bytesToWrite() < kAhead && (rate <= 0 || state->allowance > 0)) {
                qint64 n = qMin(state->left, kPiece);
                if (rate > 0)
                    n = qMin(n, state->allowance);
                const QByteArray piece = state->file->read(n);
                if (piece.isEmpty()) {
                    state->left = 0;   // the file ended early: what there was is sent
                    break;
                }
                guard->write(piece);
                state->left -= piece.size();
                if (rate > 0)
                    state->allowance -= piece.size();
                m_owner->addFileBytes(name, piece.size());
            }
            if (state->left == 0)
                finish();
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, this, pump);
        // The answer is over once its last byte has left the socket's buffer:
        // counted as such before the client can see its end and ask again on
        // a new connection (which this thread would count before it sees
        // this connection close).
        QObject::connect(s, &QTcpSocket::bytesWritten, this, [this, guard, state] {
            if (guard && state->left == 0 && guard->bytesToWrite() == 0)
                answered(guard);
        });
        QObject::connect(s, &QTcpSocket::disconnected, this, [state, timer] {
            state->ended = true;
            state->file.reset();
            if (timer)
                timer->deleteLater();
        });
        if (timer) {
            QObject::connect(timer, &QTimer::timeout, this, [state, rate, pump] {
                state->allowance = qMin(state->allowance + qMax<qint64>(1, rate / 20), qMax<qint64>(1, rate / 20));
                pump();
            });
            timer->start();
        } else {
            pump();
        }
    }

#ifdef Q_OS_LINUX
    // A thread of its own sends the head and the file's bytes with sendfile,
    // straight from the page cache to the socket; the socket is taken from
    // Qt (a duplicate of its descriptor, the original closed), so that the
    // server's thread goes on answering others meanwhile. False when it
    // cannot be handed over (the caller streams the file itself).
    bool sendFileOnThread(QTcpSocket *s, const QByteArray &head, const QString &name, std::shared_ptr<QFile> file,
                          qint64 from, qint64 count, bool cut)
    {
        const int socket = ::fcntl(int(s->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (socket < 0)
            return false;
        const int flags = ::fcntl(socket, F_GETFL);
        // Blocking, but never for ever: a client that stops reading ends its transfer.
        const timeval limit{30, 0};
        if (flags < 0 || ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) != 0
            || ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
            ::close(socket);
            return false;
        }
        // The connection counts as answered until its thread is done with it.
        if (Conn *c = m_conns.value(s))
            c->counted = false;
        s->abort();
        std::lock_guard<std::mutex> lock(m_transfersLock);
        // Threads that are done are joined as new ones come.
        for (auto it = m_transfers.begin(); it != m_transfers.end();) {
            if (it->done) {
                it->thread.join();
                it = m_transfers.erase(it);
            } else {
                ++it;
            }
        }
        m_transfers.emplace_back();
        Transfer &t = m_transfers.back();
        t.socket = socket;
        UpdateServer *owner = m_owner;
        Transfer *self = &t;   // a list's elements stay where they are
        t.thread = std::thread([this, owner, self, socket, head, name, file, from, count, cut] {
            // A client that hangs up makes the next send fail with EPIPE; the
            // signal that comes with it is kept from this thread (and from the
            // process, which it would end).
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            bool ok = true;
            for (qint64 sent = 0; ok && sent < head.size();) {
                const ssize_t n = ::send(socket, head.constData() + sent, size_t(head.size() - sent), MSG_NOSIGNAL);
                ok = n > 0 || (n < 0 && errno == EINTR);
                if (n > 0)
                    sent += n;
            }
            off_t offset = off_t(from);
            qint64 left = count;
            while (ok && left > 0) {
                const ssize_t n = ::sendfile(socket, file->handle(), &offset, size_t(qMin<qint64>(left, 16 << 20)));
                if (n > 0) {
                    left -= n;
                    owner->addFileBytes(name, n);
                } else if (!(n < 0 && errno == EINTR)) {
                    ok = false;   // the client went, or the file ended early
                }
            }
            // The answer is over once its last byte is handed over: counted
            // as such before the client can see its end (and ask again on a
            // new connection, which the server's thread counts at once).
            owner->leave(true);
            // A complete answer ends with the connection (Connection: close);
            // a cut one is dropped as it stands.
            if (ok && !cut)
                ::shutdown(socket, SHUT_WR);
            {
                std::lock_guard<std::mutex> closing(m_transfersLock);
                ::close(socket);
                self->socket = -1;
            }
            self->done.store(true);
        });
        return true;
    }

    struct Transfer {
        int socket = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::mutex m_transfersLock;
    std::list<Transfer> m_transfers;
#endif

    void streamSlowly(QTcpSocket *s, QByteArray data, qint64 rate, bool cut)
    {
        const qint64 perTick = qMax<qint64>(1, rate / 20);
        QPointer<QTcpSocket> guard(s);
        auto *timer = new QTimer(this);
        auto rest = std::make_shared<QByteArray>(std::move(data));
        QObject::connect(timer, &QTimer::timeout, this, [guard, timer, rest, perTick, cut] {
            if (!guard) {
                timer->deleteLater();
                return;
            }
            guard->write(rest->left(perTick));
            rest->remove(0, perTick);
            if (rest->isEmpty()) {
                timer->deleteLater();
                if (cut) {
                    guard->flush();
                    guard->abort();
                } else {
                    guard->disconnectFromHost();
                }
            }
        });
        timer->start(50);
    }

    UpdateServer *m_owner;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Conn *> m_conns;
};

UpdateServer::UpdateServer() = default;

UpdateServer::~UpdateServer()
{
    if (m_worker) {
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
}

bool UpdateServer::start(quint16 port)
{
    m_thread.start();
    m_worker = new ServerWorker(this);
    m_worker->moveToThread(&m_thread);
    bool ok = false;
    QMetaObject::invokeMethod(m_worker, [&] {
        ok = m_worker->listen(port, m_tls);
        m_port = m_worker->port();
    }, Qt::BlockingQueuedConnection);
    return ok;
}

bool UpdateServer::startTls(quint16 port)
{
    m_tls = true;
    return start(port);
}

QByteArray UpdateServer::certificatePem() { return QByteArray(kCertificatePem); }

QString UpdateServer::host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

QString UpdateServer::fileUrl(const QString &name) const
{
    return QStringLiteral("%1://%2/files/%3").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), host(), name);
}

UpdateServer::Settings UpdateServer::settings() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings;
}

void UpdateServer::setSettings(const Settings &s)
{
    QMutexLocker lock(&m_mutex);
    m_settings = s;
}

QList<Request> UpdateServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void UpdateServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
    m_maxInFlight = m_inFlight;
    m_maxFilesInFlight = m_filesInFlight;
}

qint64 UpdateServer::fileBytesSent(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    return m_fileBytesSent.value(name);
}

void UpdateServer::addFileBytes(const QString &name, qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_fileBytesSent[name] += bytes;
}

qint64 UpdateServer::endlessSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_endlessSent;
}

int UpdateServer::endlessOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_endlessOpen;
}

void UpdateServer::endlessOpened(int delta)
{
    QMutexLocker lock(&m_mutex);
    m_endlessOpen += delta;
}

void UpdateServer::addEndless(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_endlessSent += bytes;
}

int UpdateServer::maxInFlight() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxInFlight;
}

void UpdateServer::record(const Request &r)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(r);
}

int UpdateServer::maxFilesInFlight() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxFilesInFlight;
}

void UpdateServer::enter(bool file)
{
    QMutexLocker lock(&m_mutex);
    m_maxInFlight = qMax(m_maxInFlight, ++m_inFlight);
    if (file)
        m_maxFilesInFlight = qMax(m_maxFilesInFlight, ++m_filesInFlight);
}

void UpdateServer::leave(bool file)
{
    QMutexLocker lock(&m_mutex);
    --m_inFlight;
    if (file)
        --m_filesInFlight;
}

bool UpdateServer::takeCut()
{
    QMutexLocker lock(&m_mutex);
    if (m_settings.cutAfter < 0 || m_settings.cutCount <= 0)
        return false;
    --m_settings.cutCount;
    return true;
}

} // namespace updsrv
