// A database server that stops answering, for the tests (see testkit.h):
// a network of the test's own, the way from it to the tests' server, and the
// link between the program and the server that can be frozen.

#include "testkit.h"
#include "testkit_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include "serveraddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <list>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#endif

namespace testkit {

#ifdef Q_OS_LINUX
namespace {

const char kNetworkVariable[] = "TAXDESK_OWN_NETWORK";

// Forwards every connection made to a listening socket to a connection of
// its own upstream, byte for byte, on threads of its own; it can be frozen.
class Forwarder {
public:
    // Takes the listening socket; `upstream` makes the connection a client's
    // bytes go to (-1 when it cannot). `frozenChanged` is told of every
    // freeze and thaw, before the forwarding stops or after it goes on.
    Forwarder(int listening, std::function<int()> upstream, std::function<void(bool)> frozenChanged = {})
        : m_listening(listening), m_upstream(std::move(upstream)), m_frozenChanged(std::move(frozenChanged))
    {
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            m_wake[0] = m_wake[1] = -1;
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~Forwarder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            for (Connection &c : m_connections)
                cut(c);
        }
        m_changed.notify_all();
        if (m_wake[1] >= 0 && ::write(m_wake[1], "x", 1) < 0) {
            // the acceptor ends at its next look anyway
        }
        m_acceptor.join();
        for (Connection &c : m_connections) {
            c.toServer.join();
            c.toClient.join();
            ::close(c.client);
            ::close(c.server);
        }
        ::close(m_listening);
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }

    void setFrozen(bool frozen)
    {
        if (frozen) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_frozen)
                    return;
                m_frozen = true;
            }
            if (m_frozenChanged)
                m_frozenChanged(true);
            return;
        }
        if (m_frozenChanged)
            m_frozenChanged(false);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // What was connected while frozen never comes back.
            for (Connection &c : m_connections)
                cut(c);
            m_frozen = false;
            m_marker.clear();
        }
        m_changed.notify_all();
    }

    bool frozen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frozen;
    }

    void freezeWhenSent(const QByteArray &marker)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_marker = marker;
    }

private:
    struct Connection {
        int client = -1;
        int server = -1;
        bool cutOff = false;
        std::thread toServer;
        std::thread toClient;
    };

    // Ends a connection: both sides closed for reading and writing, so that
    // its pumps return. (Called with the mutex held.)
    static void cut(Connection &c)
    {
        if (c.cutOff)
            return;
        c.cutOff = true;
        ::shutdown(c.client, SHUT_RDWR);
        ::shutdown(c.server, SHUT_RDWR);
    }

    void acceptLoop()
    {
        for (;;) {
            pollfd fds[2] = {{m_listening, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            const int n = ::poll(fds, m_wake[0] >= 0 ? 2 : 1, 200);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stopping)
                    return;
            }
            if (n <= 0 || !(fds[0].revents & POLLIN))
                continue;
            const int client = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = m_upstream();
            if (server < 0) {
                ::close(client);
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                ::close(client);
                ::close(server);
                return;
            }
            Connection &c = m_connections.emplace_back();
            c.client = client;
            c.server = server;
            c.toServer = std::thread([this, &c] { pump(c, c.client, c.server, true); });
            c.toClient = std::thread([this, &c] { pump(c, c.server, c.client, false); });
        }
    }

    void pump(Connection &c, int from, int to, bool toServer)
    {
        char buffer[16384];
        QByteArray tail;   // the end of what came before, for a marker split between two reads
        for (;;) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n <= 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bool freezeNow = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (toServer && !m_marker.isEmpty()) {
                    const QByteArray seen = tail + QByteArray::fromRawData(buffer, int(n));
                    if (seen.contains(m_marker)) {
                        freezeNow = true;
                        m_marker.clear();
                    }
                    tail = seen.right(qMax(0, int(m_marker.size()) - 1));
                }
            }
            if (freezeNow)
                setFrozen(true);
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_frozen || m_stopping || c.cutOff; });
                if (m_stopping || c.cutOff)
                    break;
            }
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::send(to, buffer + written, size_t(n - written), MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    written = -1;
                    break;
                }
                written += w;
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        cut(c);
    }

    int m_listening;
    std::function<int()> m_upstream;
    std::function<void(bool)> m_frozenChanged;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<Connection> m_connections;
    QByteArray m_marker;
    bool m_frozen = false;
    bool m_stopping = false;
};

int listenUnix(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    if (fd < 0 || size_t(p.size()) >= sizeof a.sun_path) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectUnix(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.constData(), qMin(size_t(path.size()), sizeof a.sun_path - 1));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Listens on a TCP port of the address (0: a free one); -1 when it cannot.
int listenTcp(const char *address, int *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(*port));   // 0: any free port
    const int reuse = 1;
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t size = sizeof a;
    if (fd < 0 || ::inet_pton(AF_INET, address, &a.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int connectTcp(const QByteArray &host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    if (fd >= 0 && (::inet_pton(AF_INET, host.constData(), &a.sin_addr) != 1
                    || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sets or clears IFF_UP of an interface (an alias "lo:N" loses its address
// when it goes down); false with errno set when it cannot.
bool setUp(const char *name, bool up)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq r{};
    std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
    if (ok) {
        r.ifr_flags = short(up ? (r.ifr_flags | IFF_UP) : (r.ifr_flags & ~IFF_UP));
        ok = ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
    }
    const int saved = errno;
    ::close(s);
    errno = saved;
    return ok;
}

// Gives the alias `name` of the loopback interface the address (a host of
// its own) and brings it up.
bool addAlias(const char *name, const char *address)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq r{};
    std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    auto *a = reinterpret_cast<sockaddr_in *>(&r.ifr_addr);
    a->sin_family = AF_INET;
    bool ok = ::inet_pton(AF_INET, address, &a->sin_addr) == 1 && ::ioctl(s, SIOCSIFADDR, &r) == 0;
    if (ok) {
        auto *m = reinterpret_cast<sockaddr_in *>(&r.ifr_netmask);
        m->sin_family = AF_INET;
        m->sin_addr.s_addr = 0xffffffffu;
        ok = ::ioctl(s, SIOCSIFNETMASK, &r) == 0;
    }
    ::close(s);
    return ok && setUp(name, true);
}

// In the child: the way from its network to the tests' server (through the
// parent), started once; "127.0.0.1:<port>", or empty when it cannot be made.
QString pathToServer()
{
    static const QString server = [] {
        if (!setUp("lo", true))
            return QString();
        int port = 0;
        const int listening = listenTcp("127.0.0.1", &port);
        if (listening < 0)
            return QString();
        const QByteArray bridge = qgetenv(kNetworkVariable);
        // It lives as long as the child: never taken down.
        new Forwarder(listening, [bridge] { return connectUnix(bridge); });
        return QStringLiteral("127.0.0.1:%1").arg(port);
    }();
    return server;
}

} // namespace

QString detail::ownNetworkServer()
{
    return inOwnNetwork() ? pathToServer() : QString();
}
#endif

bool inOwnNetwork()
{
    return qEnvironmentVariableIsSet("TAXDESK_OWN_NETWORK");
}

void runInOwnNetwork()
{
#ifndef Q_OS_LINUX
    QSKIP("a network of its own can be made by a test only on Linux");
#else
    if (!onServer())
        QSKIP("a database server that stops answering is the server engine's alone");
    // The child reaches the tests' server through a socket of this process.
    QTemporaryDir dir(QStringLiteral("/tmp/taxdesk-net-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("pg"));
    const int listening = listenUnix(socket);
    QVERIFY2(listening >= 0, "cannot listen on the socket the child reaches the server through");
    QString host;
    int port = 0;
    QVERIFY(sqlsrv::namesHost(testServer(), &host, &port));
    const QByteArray address = host.toLatin1();
    Forwarder bridge(listening, [address, port] { return connectTcp(address, port); });
    detail::rerunInOwnNamespace(QStringLiteral("exec \"$@\""), {}, QString::fromLatin1(kNetworkVariable), socket,
                                QStringLiteral("a network of its own"), QStringLiteral("-rmn"));
#endif
}

struct ServerLink::Private {
#ifdef Q_OS_LINUX
    QByteArray alias;
    QByteArray address;
    std::unique_ptr<Forwarder> forwarder;
#endif
};

ServerLink::ServerLink() : d(std::make_unique<Private>())
{
#ifndef Q_OS_LINUX
    m_problem = QStringLiteral("a link that can be frozen exists only on Linux");
#else
    if (!inOwnNetwork()) {
        m_problem = QStringLiteral("a server link can be frozen only in a network of the test's own (runInOwnNetwork)");
        return;
    }
    if (pathToServer().isEmpty()) {
        m_problem = QStringLiteral("the way to the tests' server could not be made in the test's network");
        return;
    }
    // An address of its own, on the loopback interface of this network:
    // taking it away makes every packet to it vanish, and nothing else.
    static int links = 0;
    ++links;
    d->alias = "lo:" + QByteArray::number(links);
    d->address = "10.77.0." + QByteArray::number(links);
    if (!addAlias(d->alias.constData(), d->address.constData())) {
        m_problem = QStringLiteral("cannot give the link the address %1: %2")
                        .arg(QString::fromLatin1(d->address), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    int port = 0;
    const int listening = listenTcp(d->address.constData(), &port);
    if (listening < 0) {
        m_problem = QStringLiteral("cannot listen on %1").arg(QString::fromLatin1(d->address));
        return;
    }
    const QByteArray bridge = qgetenv(kNetworkVariable);
    const QByteArray alias = d->alias;
    const QByteArray address = d->address;
    d->forwarder = std::make_unique<Forwarder>(
        listening, [bridge] { return connectUnix(bridge); },
        [alias, address](bool frozen) {
            if (frozen)
                setUp(alias.constData(), false);
            else
                addAlias(alias.constData(), address.constData());
        });
    m_server = QStringLiteral("%1:%2").arg(QString::fromLatin1(d->address)).arg(port);
#endif
}

ServerLink::~ServerLink()
{
#ifdef Q_OS_LINUX
    if (d->forwarder && d->forwarder->frozen())
        d->forwarder->setFrozen(false);
    d->forwarder.reset();
#endif
}

void ServerLink::freeze()
{
#ifdef Q_OS_LINUX
    if (d->forwarder)
        d->forwarder->setFrozen(true);
#endif
}

void ServerLink::thaw()
{
#ifdef Q_OS_LINUX
    if (d->forwarder)
        d->forwarder->setFrozen(false);
#endif
}

void ServerLink::freezeWhenSent(const QByteArray &marker)
{
#ifdef Q_OS_LINUX
    if (d->forwarder)
        d->forwarder->freezeWhenSent(marker);
#endif
}

bool ServerLink::frozen() const
{
#ifdef Q_OS_LINUX
    return d->forwarder && d->forwarder->frozen();
#else
    return false;
#endif
}

struct ServerOutage::Private {
#ifdef Q_OS_LINUX
    int port = 0;
    std::unique_ptr<Forwarder> forwarder;
#endif
};

ServerOutage::ServerOutage() : d(std::make_unique<Private>())
{
#ifndef Q_OS_LINUX
    m_problem = QStringLiteral("a server that goes down is made only on Linux");
#else
    const int listening = listenTcp("127.0.0.1", &d->port);
    if (listening < 0) {
        m_problem = QStringLiteral("cannot listen on 127.0.0.1");
        return;
    }
    ::close(listening);   // down until up()
    m_server = QStringLiteral("127.0.0.1:%1").arg(d->port);
#endif
}

ServerOutage::~ServerOutage()
{
    down();
}

bool ServerOutage::up()
{
#ifdef Q_OS_LINUX
    if (d->forwarder)
        return true;
    int port = d->port;
    const int listening = listenTcp("127.0.0.1", &port);
    if (listening < 0)
        return false;
    QString host;
    int serverPort = 0;
    sqlsrv::namesHost(testServer(), &host, &serverPort);
    const QByteArray address = host.toLatin1();
    d->forwarder = std::make_unique<Forwarder>(listening, [address, serverPort] { return connectTcp(address, serverPort); });
    return true;
#else
    return false;
#endif
}

void ServerOutage::down()
{
#ifdef Q_OS_LINUX
    d->forwarder.reset();   // the port closed, every connection cut
#endif
}

bool ServerOutage::isUp() const
{
#ifdef Q_OS_LINUX
    return d->forwarder != nullptr;
#else
    return false;
#endif
}

} // namespace testkit
