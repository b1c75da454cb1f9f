// The driver of a server session on libpq's asynchronous calls (see
// serversession_p.h).

#include "serversession_p.h"
#include "sqlconnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <QTime>

#include <libpq-fe.h>

#include <atomic>
#include <cmath>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace sqlsrv {

namespace {

// An answer within this is waited for on the spot, the socket watched: the
// windows need no turn for it. One that takes longer is waited for as the
// program asks (they paint meanwhile).
constexpr int kQuickWaitMs = 50;
// After a stop: how long the statement may take to answer the cancel, and
// then how long the server is given to end the session before the program
// gives it up without a word from the server.
constexpr int kCancelGraceMs = 3000;
// With kCancelGraceMs, a wait stopped at 0 ms asks for a cancel, switches to ending the session at
// 3000 ms, and is given up at 5000 ms at the latest, however the server behaves.
constexpr int kTerminateGraceMs = 2000;

// Milliseconds a statement is waited for before run asks the server to cancel it. run reads it
// once at its start, so a change does not reach a wait already under way. setAnswerDeadline keeps
// it at least 1.
std::atomic<int> g_answerDeadline{60000};

// False when there is no application object. Such a caller is treated as another thread, and await
// then waits in 100 ms slices only.
bool onInterfaceThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The type of a column of the server's, as Qt's drivers give it.
QMetaType columnType(Oid type)
{
    // Chooses by the server's type Oid. Every type not listed (text, varchar, json and so on)
    // comes back as QString, and data() then hands over the server's text unchanged. numeric maps
    // to Double so that data() can apply the precision policy.
    switch (type) {
    case 16:   // bool
        return QMetaType(QMetaType::Bool);
    case 20:   // int8
        return QMetaType(QMetaType::LongLong);
    case 21:   // int2
    case 23:   // int4
    case 24:   // regproc
    case 26:   // oid
    case 28:   // xid
    case 29:   // cid
        return QMetaType(QMetaType::Int);
    case 700:    // float4
    case 701:    // float8
    case 1700:   // numeric
        return QMetaType(QMetaType::Double);
    case 1082:   // date
        return QMetaType(QMetaType::QDate);
    case 1083:   // time
    case 1266:   // timetz
        return QMetaType(QMetaType::QTime);
    case 1114:   // timestamp
    case 1184:   // timestamptz
        return QMetaType(QMetaType::QDateTime);
    case 17:   // bytea
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// A statement's "?" as the server numbers its values ($1, $2, …): not inside
// quotes, quoted names, dollar-quoted text or comments.
QString numberedPlaceholders(const QString &sql, int *count)
{
    // One pass that copies quoted text, comments and dollar-quoted text unchanged, so a "?" inside
    // them stays. Each other "?" becomes "$n" in order: "select '?', ?, ?" gives "select '?', $1,
    // $2" and a count of 2. Each "$n" is longer than its "?", so a little extra room is reserved.
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const int size = int(sql.size());
    for (int i = 0; i < size;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // E'…' takes backslash escapes; a doubled quote is one quote.
            const bool escapes = c == QLatin1Char('\'') && i > 0 && (sql.at(i - 1) == QLatin1Char('E') || sql.at(i - 1) == QLatin1Char('e'))
                                 && (i < 2 || !(sql.at(i - 2).isLetterOrNumber() || sql.at(i - 2) == QLatin1Char('_')));
            // j ends on the closing quote. For an unclosed quote it ends at or past size, so the
            // rest of the statement is copied and the scan ends.
            int j = i + 1;
            while (j < size) {
                // The character after a backslash is skipped, so in E'it\'s' the escaped quote
                // does not close the text.
                if (escapes && sql.at(j) == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (sql.at(j) == c) {
                    // A doubled quote stays inside: 'it''s' is one literal.
                    if (j + 1 < size && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // qMin keeps the copy within the string when the quote never closed, or when a
            // trailing backslash pushed j two past the end.
            out += QStringView(sql).mid(i, qMin(j + 1, size) - i);
            i = j + 1;
            continue;
        }
        // A line comment runs up to the newline. The newline itself is copied by the plain path on
        // the next turn.
        if (c == QLatin1Char('-') && i + 1 < size && sql.at(i + 1) == QLatin1Char('-')) {
            int j = int(sql.indexOf(QLatin1Char('\n'), i));
            if (j < 0)
                j = size;
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < size && sql.at(i + 1) == QLatin1Char('*')) {
            int depth = 1;
            int j = i + 2;
            while (j < size && depth > 0) {
                if (sql.at(j) == QLatin1Char('/') && j + 1 < size && sql.at(j + 1) == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else if (sql.at(j) == QLatin1Char('*') && j + 1 < size && sql.at(j + 1) == QLatin1Char('/')) {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        // A "$" right after a letter, digit or underscore belongs to a name and starts no tag.
        if (c == QLatin1Char('$') && (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == QLatin1Char('_')))) {
            // $tag$ … $tag$ (a tag never starts with a digit: $1 is a value).
            int j = i + 1;
            // The tag runs over letters, digits and underscores, but a digit straight after the
            // "$" stops it at once. "$$" is an empty tag, and "$body$" is a named one.
            while (j < size && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')) && !(j == i + 1 && sql.at(j).isDigit()))
                ++j;
            // No closing "$": the "$" falls through and is copied as a plain character.
            if (j < size && sql.at(j) == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                // A dollar quote that never closes is copied to the end.
                const int end = int(sql.indexOf(tag, j + 1));
                const int stop = end < 0 ? size : end + int(tag.size());
                out += QStringView(sql).mid(i, stop - i);
                i = stop;
                continue;
            }
        }
        if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    // count may be null when the caller does not need it.
    if (count)
        *count = n;
    return out;
}

// A value as the server reads it in text, as Qt's drivers write it into a
// statement (a double as its shortest exact digits, so that 800.0 is 800).
QByteArray valueText(const QVariant &value, bool *binary)
{
    *binary = false;
    // Every value goes as text except byte arrays. For those *binary is set, and run sends them in
    // binary format as bytea.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    // A float is widened to double first, only so that NaN and the infinities get the spellings
    // the server accepts. Other values take QVariant's own text.
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return QByteArrayLiteral("NaN");
        if (std::isinf(d))
            return d < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
        return value.toString().toUtf8();
    }
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        // A time without any zone, to the millisecond.
        return value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
    // The moment is kept but given a fixed offset of the same size, so the ISO text carries that
    // offset. A timestamptz column then reads the same moment.
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.toOffsetFromUtc(dt.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
    }
    case QMetaType::QByteArray:
        *binary = true;
        return value.toByteArray();
    // Integers, strings and every other type use QVariant's text in UTF-8.
    default:
        return value.toString().toUtf8();
    }
}

// An invalid and a null variant are both sent as SQL NULL: run leaves their pointer null.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// The SQLSTATE, when there is one, is appended as "(code)" to the server's words; primaryMessage
// strips that same form again. The words fall back to the connection's message when the result has
// none. The "QPSQL: " prefix is what isServerError looks for.
QSqlError resultError(PGresult *result, PGconn *conn, const QString &what)
{
    const QString code = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    QString words = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    if (words.isEmpty() && conn)
        words = QString::fromUtf8(PQerrorMessage(conn));
    if (!code.isEmpty())
        words += QLatin1Char('(') + code + QLatin1Char(')');
    return QSqlError(QStringLiteral("QPSQL: ") + what, words, QSqlError::StatementError, code);
}

// It has no SQLSTATE, and its words match connectionLost. classifyServerError therefore files it
// under CannotOpen.
QSqlError lostError()
{
    return QSqlError(QStringLiteral("QPSQL: Unable to create query"), QStringLiteral("no connection to the server"),
                     QSqlError::StatementError);
}

// isWaitStopped and isNoAnswer compare driver texts with these exactly, so each string and its
// check must change together. The "QPSQL" start makes isServerError count them as the server's.
const char kStoppedDriverText[] = "QPSQL: waiting stopped";
const char kNoAnswerDriverText[] = "QPSQL: no answer";
const char kNoAnswerToCommitDriverText[] = "QPSQL: no answer to commit";

// The first word of each statement of a script is "commit" or "end".
bool endsTransaction(const QString &sql)
{
    // Matches "commit" or "end" at the start or after any semicolon, so one such statement
    // anywhere in a script is enough: "update t set a = 1; commit" matches. "\b" keeps "committed"
    // or "commit_x" out.
    static const QRegularExpression re(QStringLiteral(R"((?:^|;)\s*(?:commit|end)\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// Waits on the socket (or a moment, without one) for at most `ms`.
void pollFor(int fd, short events, int ms)
{
    // Without a socket it sleeps at most 1 ms, so the caller asks ready() again about every
    // millisecond. A zero or negative wait returns at once.
    if (fd < 0 || ms <= 0) {
        if (ms > 0)
            QThread::usleep(qMin(ms, 1) * 1000UL);
        return;
    }
    // The result of poll is not looked at: the caller asks ready() again either way.
    pollfd p{fd, events, 0};
    ::poll(&p, 1, ms);
}

// A poll with zero timeout. It is false without a socket, so connection polling only advances once
// the socket is ready for the step libpq asked for.
bool socketReady(int fd, short events)
{
    if (fd < 0)
        return false;
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Waits until `ready()` says so: on the spot for a moment, watching the
// socket `socket()` gives (fd, events); then, on the user-interface thread,
// as the program asks (`stop` is what the person's 停止等待 calls), and on
// another thread in slices (ready() watches its own deadline).
void await(const std::function<bool()> &ready, const std::function<std::pair<int, short>()> &socket, const QString &what,
           const std::function<void()> &stop)
{
    QElapsedTimer since;
    since.start();
    const bool interfaceThread = onInterfaceThread();
    for (;;) {
        if (ready())
            return;
        // On the interface thread, left is what remains of the 50 ms: after 30 ms, the poll waits
        // at most 20 ms. On any other thread left is always 100, so the loop never breaks and
        // returns only when ready() is true.
        const qint64 left = interfaceThread ? kQuickWaitMs - since.elapsed() : 100;
        if (left <= 0)
            break;
        const auto [fd, events] = socket();
        pollFor(fd, events, int(left));
    }
    // Reached only from the interface thread, once the quick wait is spent; the same ready and
    // stop are handed on.
    waitForServer(what, ready, stop);
}

// A host name's address, looked up on a thread of its own so that a slow
// name server leaves the windows painting; empty (with why) when there is none.
QString lookUp(const QString &host, const QString &what, QString *why)
{
    // A literal address needs no lookup and is returned as given, without a thread.
    if (!QHostAddress(host).isNull())
        return host;
    struct Lookup {
        std::atomic<bool> done{false};
        QString address;
        QString error;
    };
    // Shared with the detached thread, which may outlive this call when the wait is stopped or
    // times out. The thread then writes into an object it still co-owns. The host name is copied
    // into the lambda for the same reason.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, name = host.toUtf8()] {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        // Only the first address found is used, written in numeric form.
        const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
        if (rc == 0 && found) {
            char text[NI_MAXHOST] = {};
            if (::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
                lookup->address = QString::fromLatin1(text);
            ::freeaddrinfo(found);
        } else {
            lookup->error = QString::fromUtf8(::gai_strerror(rc));
        }
        // Set last, after address or error is written, so a reader that sees done also sees those.
        lookup->done = true;
    }).detach();
    QElapsedTimer since;
    since.start();
    bool stopped = false;
    // The socket given is -1, so await checks the flag about every millisecond. It ends on an
    // answer, on the person's stop, or after kConnectTimeoutMs.
    await([&] { return lookup->done.load() || stopped || since.elapsed() >= kConnectTimeoutMs; },
          [] { return std::pair<int, short>(-1, 0); }, what, [&] { stopped = true; });
    // The words match those connectTo gives for the same two endings.
    if (!lookup->done.load()) {
        *why = stopped ? QStringLiteral("waiting stopped") : QStringLiteral("timeout expired");
        return QString();
    }
    if (lookup->address.isEmpty())
        *why = QStringLiteral("could not translate host name \"%1\" to address: %2").arg(host, lookup->error);
    return lookup->address;
}

// Holds the byte arrays alive in keys and values, with null-terminated pointer arrays k and v into
// them, as PQconnectStartParams takes them. It must outlive that call. The pointers are taken in a
// second loop, once both lists are complete.
struct KeyValues {
    QList<QByteArray> keys, values;
    std::vector<const char *> k, v;
    explicit KeyValues(const ServerSignal::Parameters &parameters)
    {
        for (const auto &[key, value] : parameters) {
            keys << key;
            values << value;
        }
        for (int i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].constData());
            v.push_back(values[i].constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
    }
};

} // namespace

QString serverHostAddress(const ServerAddress &server, const QString &what, QString *why)
{
    return lookUp(server.host, what, why);
}

// Zero or a negative value becomes 1 ms.
void setAnswerDeadline(int milliseconds)
{
    g_answerDeadline = qMax(1, milliseconds);
}

int answerDeadline()
{
    return g_answerDeadline;
}

// Each entry is "key=value"; serverParameters splits it at the first "=". connect_timeout is in
// seconds, tcp_user_timeout in milliseconds. With idle 10, interval 5 and count 3, a silent peer
// is found out after about 25 s by the keepalives.
QStringList serverTcpOptions()
{
    // A connection's start (the server's new session, the password's
    // exchange) took more than 5 s on a small machine with every core busy,
    // and a year went missing from the login's list for it; 15 s still
    // tells a server that does not answer well within half a minute.
    return {QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutMs / 1000), QStringLiteral("keepalives=1"),
            QStringLiteral("keepalives_idle=10"), QStringLiteral("keepalives_interval=5"),
            QStringLiteral("keepalives_count=3"), QStringLiteral("tcp_user_timeout=%1").arg(kSilentServerMs)};
}

// Joins the settings into one string of "-c key=value" switches, for example "-c
// tcp_keepalives_idle=10 -c …". Trailing space is trimmed.
QString serverSessionSettings(int lockTimeoutMs, bool forDump)
{
    // The server's own keepalive waits two hours by default: a workstation
    // cut off in the middle of a save would hold the write lock that long.
    QStringList settings{QStringLiteral("tcp_keepalives_idle=10"), QStringLiteral("tcp_keepalives_interval=5"),
                         QStringLiteral("tcp_keepalives_count=3"),
                         QStringLiteral("tcp_user_timeout=%1").arg(kSilentServerMs)};
    // forDump leaves out every limit on the session's own work. A negative lockTimeoutMs becomes
    // 0, which the server reads as no limit.
    if (!forDump)
        settings << QStringLiteral("idle_in_transaction_session_timeout=%1").arg(kIdleInTransactionMs)
                 << QStringLiteral("lock_timeout=%1").arg(qMax(0, lockTimeoutMs))
                 // The notices of the server are no business of the program's output.
                 << QStringLiteral("client_min_messages=error")
                 // The year database's own functions (money rounding) before the server's of the same name.
                 << QStringLiteral("search_path=public,pg_catalog")
                 << QStringLiteral("DateStyle=ISO");
    QString out;
    for (const QString &s : std::as_const(settings))
        out += QStringLiteral("-c ") + s + QLatin1Char(' ');
    return out.trimmed();
}

// The order matters only for lookups. open replaces values by key, so connOpts can override any of
// these. When hostaddr is given, host is still passed along with it, so libpq keeps the name while
// connecting to the address.
ServerSignal::Parameters serverParameters(const ServerAddress &server, const QString &user, const QString &password,
                                          const QString &database, const QString &hostAddress)
{
    ServerSignal::Parameters p;
    p.append({"host", server.host.toUtf8()});
    if (!hostAddress.isEmpty())
        p.append({"hostaddr", hostAddress.toUtf8()});
    p.append({"port", QByteArray::number(server.port)});
    p.append({"dbname", database.toUtf8()});
    p.append({"user", user.toUtf8()});
    p.append({"password", password.toUtf8()});
    p.append({QByteArray("client_encoding"), QByteArray("UTF8")});
    p.append({QByteArray("application_name"), QByteArray("TaxDesk")});
    for (const QString &option : serverTcpOptions())
        p.append({option.section(QLatin1Char('='), 0, 0).toUtf8(), option.section(QLatin1Char('='), 1).toUtf8()});
    return p;
}

// ---------------------------------------------------------------------------
// The session that cancels

ServerSignal::ServerSignal(const Parameters &connection, const QString &cancel, const QString &terminate,
                           const QByteArray &argument)
    : m_argument(argument)
{
    // Index 0 holds the cancel and index 1 the ending of the session; m_want picks which one send
    // uses.
    m_statements[0] = cancel.toUtf8();
    m_statements[1] = terminate.toUtf8();
    // Any "options" entry is left out, so the side session starts without the settings given
    // there. Its own application name marks it on the server.
    Parameters p;
    for (const auto &kv : connection)
        if (kv.first != "options" && kv.first != "application_name")
            p.append(kv);
    p.append({QByteArray("application_name"), QByteArray("TaxDesk (stopping a wait)")});
    KeyValues kv(p);
    // Starts a non-blocking connect. Nothing waits here; step() advances it.
    m_conn = PQconnectStartParams(kv.k.data(), kv.v.data(), 0);
    // libpq's documented first state for PQconnectPoll after PQconnectStartParams.
    m_polling = PGRES_POLLING_WRITING;
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD)
        m_failed = true;
}

ServerSignal::~ServerSignal()
{
    if (m_conn)
        PQfinish(m_conn);
}

// From now on the wanted statement is the ending of the session.
void ServerSignal::escalate()
{
    m_want = 1;
}

// Counts only the answer to the statement now wanted: a cancel answered before escalate() no
// longer counts once m_want is 1.
bool ServerSignal::answered() const
{
    return m_done >= 0 && m_done == m_want;
}

// The single parameter is the argument's text, bound to $1 of the statement.
void ServerSignal::send()
{
    const char *values[1] = {m_argument.constData()};
    if (!PQsendQueryParams(m_conn, m_statements[m_want].constData(), 1, nullptr, values, nullptr, nullptr, 0)) {
        m_failed = true;
        return;
    }
    // One flush here; step() flushes again until the message is out.
    PQflush(m_conn);
    m_sent = m_want;
    m_waiting = true;
}

// Never blocks, and is meant to be called again and again. Each call does what the socket allows:
// finishes connecting, reads whatever answer has come, then sends the wanted statement if none is
// under way.
void ServerSignal::step()
{
    if (m_failed || !m_conn)
        return;
    if (!m_connected) {
        // The direction to watch is the one the last poll asked for.
        const short events = m_polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (!socketReady(PQsocket(m_conn), events))
            return;
        m_polling = PQconnectPoll(m_conn);
        if (m_polling == PGRES_POLLING_FAILED) {
            m_failed = true;
            return;
        }
        if (m_polling != PGRES_POLLING_OK)
            return;
        PQsetnonblocking(m_conn, 1);
        m_connected = true;
    }
    // When PQgetResult returns null, the answer to m_sent is complete and m_done takes that index.
    if (m_waiting) {
        PQflush(m_conn);
        if (!PQconsumeInput(m_conn)) {
            m_failed = true;
            return;
        }
        while (!PQisBusy(m_conn)) {
            PGresult *r = PQgetResult(m_conn);
            if (!r) {
                m_waiting = false;
                m_done = m_sent;
                break;
            }
            PQclear(r);
        }
    }
    // Sends when nothing is awaited and the want is ahead of what was sent. An escalate() while
    // the cancel is awaited sends the ending right after the cancel's answer.
    if (!m_waiting && m_sent < m_want)
        send();
}

// ---------------------------------------------------------------------------
// The results

namespace {

// A result of the session: every row of every statement's result at hand
// once it has run (another statement on the connection loses none of them).
class ServerResult final : public QSqlResult {
public:
    explicit ServerResult(const ServerDriver *driver) : QSqlResult(driver) {}
    // The result owns every PGresult it holds and frees them here.
    ~ServerResult() override { clearResults(); }

    QVariant handle() const override { return QVariant(); }

protected:
    const ServerDriver *session() const { return static_cast<const ServerDriver *>(driver()); }

    void clearResults()
    {
        for (PGresult *r : std::as_const(m_results))
            PQclear(r);
        m_results.clear();
        m_current = 0;
        m_record = QSqlRecord();
        m_recordMade = false;
    }

    // Null past the last result, which every reader treats as "no data".
    PGresult *current() const { return m_current < m_results.size() ? m_results.at(m_current) : nullptr; }

    // Takes the results of a run as the current ones.
    bool take(bool ok, const QList<PGresult *> &results, const QSqlError &error)
    {
        // Takes ownership of results either way. On failure they are freed at once and the error
        // is kept.
        clearResults();
        setAt(QSql::BeforeFirstRow);
        if (!ok) {
            for (PGresult *r : results)
                PQclear(r);
            setLastError(error);
            setActive(false);
            setSelect(false);
            return false;
        }
        m_results = results;
        return showCurrent();
    }

    // The cached record is dropped, since each result of a script has its own columns.
    bool showCurrent()
    {
        m_record = QSqlRecord();
        m_recordMade = false;
        PGresult *r = current();
        setSelect(r && PQresultStatus(r) == PGRES_TUPLES_OK);
        setActive(r != nullptr);
        return r != nullptr;
    }

    bool run(const QString &sql, const QVariantList *values)
    {
        const ServerDriver *d = session();
        if (!d) {
            setLastError(lostError());
            return false;
        }
        QList<PGresult *> results;
        QSqlError error;
        const bool ok = d->run(sql, values, &results, &error);
        return take(ok, results, error);
    }

    // m_text is cleared, so a later exec() will not run an old prepared text.
    bool reset(const QString &sql) override
    {
        m_text.clear();
        return run(sql, nullptr);
    }

    // Nothing is sent to the server here; the "?" are only numbered.
    bool savePrepare(const QString &sql) override
    {
        // Nothing goes to the server before the statement runs: it is sent
        // with its values in one message then.
        clear();
        setQuery(sql);
        clearResults();
        setActive(false);
        m_text = numberedPlaceholders(sql, &m_placeholders);
        m_name.clear();
        return true;
    }
    bool prepare(const QString &sql) override { return savePrepare(sql); }

    bool exec() override
    {
        QVariantList values = boundValues();
        // Too few values are refused before anything is sent. Extra ones are dropped: with 3 bound
        // and 2 placeholders, the first 2 go.
        if (values.size() < m_placeholders) {
            setLastError(QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                                   QStringLiteral("%1 values bound for %2 placeholders").arg(values.size()).arg(m_placeholders),
                                   QSqlError::StatementError));
            return false;
        }
        values = values.mid(0, m_placeholders);
        // Falls back to the query text when prepare() left no numbered text.
        const QString text = m_text.isEmpty() ? lastQuery() : m_text;
        const ServerDriver *d = session();
        // Not kept on the server: the text and its values go out together at each run, unnamed.
        if (!m_keep || !d)
            return run(text, &values);
        // Prepared again after each new connection. connectTo raises the generation, and a
        // session's prepared statements end with it.
        if (m_name.isEmpty() || m_generation != d->generation()) {
            // Prepared on the server at the first run, once.
            QList<PGresult *> results;
            QSqlError error;
            const QByteArray name = d->newStatementName();
            // Only the number of values is passed, not their types, so the server infers them. The
            // answer to the prepare carries no rows and is freed.
            if (!d->run(text, &values, &results, &error, name, true))
                return take(false, results, error);
            for (PGresult *r : std::as_const(results))
                PQclear(r);
            m_name = name;
            m_generation = d->generation();
        }
        QList<PGresult *> results;
        QSqlError error;
        const bool ok = d->run(text, &values, &results, &error, m_name);
        return take(ok, results, error);
    }

public:
    void keep() { m_keep = true; }

protected:

    bool fetch(int i) override
    {
        PGresult *r = current();
        // i is an absolute row of the current result only.
        if (!isActive() || !r || i < 0 || i >= PQntuples(r))
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override
    {
        PGresult *r = current();
        // With no rows this asks for row -1, which fetch refuses.
        return r && fetch(PQntuples(r) - 1);
    }

    QVariant data(int i) override
    {
        PGresult *r = current();
        if (!r || i < 0 || i >= PQnfields(r) || at() < 0)
            return QVariant();
        const Oid type = PQftype(r, i);
        const QMetaType meta = columnType(type);
        // A null keeps its column's type.
        if (PQgetisnull(r, at(), i))
            return QVariant(meta, nullptr);
        const char *v = PQgetvalue(r, at(), i);
        switch (meta.id()) {
        case QMetaType::Bool:
            // The server writes a boolean as "t" or "f".
            return QVariant(v[0] == 't');
        case QMetaType::Int:
            return QVariant(int(std::strtol(v, nullptr, 10)));
        case QMetaType::LongLong:
            return QVariant(qlonglong(std::strtoll(v, nullptr, 10)));
        case QMetaType::Double: {
            // HighPrecision hands numeric over as its exact text, never through a double.
            if (type == 1700 && numericalPrecisionPolicy() == QSql::HighPrecision)
                return QString::fromLatin1(v);
            bool ok = false;
            double d = QByteArray(v).toDouble(&ok);
            if (!ok) {
                if (qstricmp(v, "NaN") == 0)
                    d = std::nan("");
                else if (qstricmp(v, "Infinity") == 0)
                    d = HUGE_VAL;
                else if (qstricmp(v, "-Infinity") == 0)
                    d = -HUGE_VAL;
                else
                    return QVariant();
            }
            // The low-precision policies cut toward zero: 12.7 becomes 12.
            if (type == 1700 && numericalPrecisionPolicy() == QSql::LowPrecisionInt64)
                return QVariant(qlonglong(d));
            if (type == 1700 && numericalPrecisionPolicy() == QSql::LowPrecisionInt32)
                return QVariant(int(d));
            return QVariant(d);
        }
        case QMetaType::QDate:
            return QVariant(QDate::fromString(QString::fromLatin1(v), Qt::ISODate));
        case QMetaType::QTime:
            // Twelve characters keep "hh:mm:ss.zzz", dropping further fraction digits and any
            // offset: "15:30:12.123456+08" reads as "15:30:12.123".
            return QVariant(QTime::fromString(QString::fromLatin1(v).left(12), Qt::ISODateWithMs));
        case QMetaType::QDateTime: {
            // "2009-04-20 15:30:12[.123][+08]": with an offset, that moment in local time.
            QString text = QString::fromLatin1(v);
            // The space at index 10, between date and time, becomes the "T" of ISO form.
            text.replace(10, 1, QLatin1Char('T'));
            static const QRegularExpression offset(QStringLiteral("([+-]\\d\\d)$"));
            // An hour-only offset such as "+08" becomes "+08:00"; one with minutes already has
            // that form.
            text.replace(offset, QStringLiteral("\\1:00"));
            QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
            // Only timestamptz is moved to local time; a plain timestamp keeps its face value.
            if (type == 1184)
                dt = dt.toLocalTime();
            return QVariant(dt);
        }
        case QMetaType::QByteArray: {
            size_t length = 0;
            // Turns the server's text form of bytea into bytes. The copy is made before the buffer
            // is freed with PQfreemem.
            unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &length);
            QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(length));
            PQfreemem(bytes);
            return QVariant(out);
        }
        default:
            // Takes the text with its exact length from PQgetlength.
            return QString::fromUtf8(v, PQgetlength(r, at(), i));
        }
    }
    bool isNull(int i) override
    {
        PGresult *r = current();
        return !r || at() < 0 || PQgetisnull(r, at(), i);
    }
    // A result without rows (a command) reports -1.
    int size() override
    {
        PGresult *r = current();
        return r && isSelect() ? PQntuples(r) : -1;
    }
    int numRowsAffected() override
    {
        PGresult *r = current();
        // PQcmdTuples is empty for a command without a count, which reads as 0.
        return r ? QByteArray(PQcmdTuples(r)).toInt() : -1;
    }
    QVariant lastInsertId() const override { return QVariant(); }
    QSqlRecord record() const override
    {
        // Asked for every value read by its column's name: made once.
        if (m_recordMade)
            return m_record;
        PGresult *r = current();
        QSqlRecord rec;
        if (r && isSelect()) {
            for (int i = 0; i < PQnfields(r); ++i) {
                QSqlField f(QString::fromUtf8(PQfname(r, i)), columnType(PQftype(r, i)));
                rec.append(f);
            }
        }
        m_record = rec;
        m_recordMade = true;
        return rec;
    }
    bool nextResult() override
    {
        // Steps through the results of a script's statements, in the order they ran.
        if (m_current + 1 >= m_results.size())
            return false;
        ++m_current;
        setAt(QSql::BeforeFirstRow);
        return showCurrent();
    }
    void detachFromResultSet() override {}

private:
    QList<PGresult *> m_results;
    int m_current = 0;
    mutable QSqlRecord m_record;
    mutable bool m_recordMade = false;
    QString m_text;          // the prepared statement with numbered values
    int m_placeholders = 0;
    bool m_keep = false;     // prepared on the server (see keepOnServer)
    QByteArray m_name;       // its name there, once prepared
    int m_generation = 0;    // the driver's connection it was prepared on
};

} // namespace

// ---------------------------------------------------------------------------
// The driver

ServerDriver::ServerDriver(const QString &server) : m_server(server)
{
}

ServerDriver::~ServerDriver()
{
    if (m_conn)
        PQfinish(m_conn);
}

// It has no SQLSTATE, and its driver text is not "QPSQL…", so isServerError does not count it as
// the server's.
QSqlError ServerDriver::busyError()
{
    return QSqlError(QStringLiteral("TaxDesk: session busy"),
                     QStringLiteral("数据库连接正在等待上一项操作完成，请稍后再试。"), QSqlError::StatementError);
}

// Only positional placeholders are offered, since numberedPlaceholders handles "?" alone. There is
// no last insert id.
bool ServerDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case QuerySize:
    case LowPrecisionNumbers:
    case MultipleResultSets:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
        return true;
    default:
        return false;
    }
}

bool ServerDriver::connectTo(const ServerSignal::Parameters &parameters, QSqlError *error)
{
    // Every failure frees the half-made connection, so m_conn is null after a false return.
    const auto failed = [&](const QString &words) {
        *error = QSqlError(QStringLiteral("QPSQL: Unable to connect"), words, QSqlError::ConnectionError);
        if (m_conn)
            PQfinish(m_conn);
        m_conn = nullptr;
        return false;
    };
    KeyValues kv(parameters);
    m_conn = PQconnectStartParams(kv.k.data(), kv.v.data(), 0);
    if (!m_conn)
        return failed(QStringLiteral("out of memory"));
    if (PQstatus(m_conn) == CONNECTION_BAD)
        return failed(QString::fromUtf8(PQerrorMessage(m_conn)));
    // The connection's start is waited for as any answer is; libpq's own
    // connect_timeout does not bound it here.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    QElapsedTimer since;
    since.start();
    bool stopped = false;
    bool timedOut = false;
    const QString what = QStringLiteral("正在等待数据库服务器 %1 答复").arg(m_server);
    await(
        [&] {
            if (polling == PGRES_POLLING_OK || polling == PGRES_POLLING_FAILED || stopped)
                return true;
            // PQconnectPoll is called only once the socket is ready in the direction it last asked
            // for.
            if (socketReady(PQsocket(m_conn), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT))
                polling = PQconnectPoll(m_conn);
            if (polling == PGRES_POLLING_OK || polling == PGRES_POLLING_FAILED)
                return true;
            timedOut = since.elapsed() >= kConnectTimeoutMs;
            return timedOut;
        },
        [&] { return std::pair<int, short>(PQsocket(m_conn), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT); }, what,
        [&] { stopped = true; });
    if (polling != PGRES_POLLING_OK) {
        if (stopped)
            return failed(QStringLiteral("waiting stopped"));
        return failed(timedOut ? QStringLiteral("timeout expired") : QString::fromUtf8(PQerrorMessage(m_conn)));
    }
    // Non-blocking from here on, so sending never stalls. answerComplete finishes what a flush
    // leaves.
    PQsetnonblocking(m_conn, 1);
    // Notices are dropped, with no output.
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    // The session's process id, which a ServerSignal names when it cancels or ends this session.
    m_pid = PQbackendPID(m_conn);
    // A new generation: statements prepared on the old connection are prepared again.
    ++m_generation;
    return true;
}

bool ServerDriver::open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
                        const QString &connOpts)
{
    close();
    // open waits through lookUp and connectTo, so a call that comes in during that wait is
    // refused. close() above returns early for the same reason.
    if (m_busy) {
        setLastError(busyError());
        setOpenError(true);
        return false;
    }
    m_busy = true;
    ServerAddress address;
    address.engine = Engine::PostgreSql;
    address.host = host;
    // A negative port means the default one.
    address.port = port < 0 ? kDefaultServerPort : port;
    QString why;
    const QString hostAddress = lookUp(host, QStringLiteral("正在等待数据库服务器 %1 答复").arg(m_server), &why);
    QSqlError error;
    bool ok = false;
    if (hostAddress.isEmpty()) {
        error = QSqlError(QStringLiteral("QPSQL: Unable to connect"), why, QSqlError::ConnectionError);
    } else {
        ServerSignal::Parameters parameters = serverParameters(address, user, password, db, hostAddress);
        // connOpts is "key=value;key=value". A key already present is replaced, and a new one is
        // appended: "connect_timeout=30" replaces the default.
        for (const QString &option : connOpts.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QByteArray key = option.section(QLatin1Char('='), 0, 0).trimmed().toUtf8();
            const QByteArray value = option.section(QLatin1Char('='), 1).trimmed().toUtf8();
            bool replaced = false;
            for (auto &kv : parameters)
                if (kv.first == key) {
                    kv.second = value;
                    replaced = true;
                }
            if (!replaced)
                parameters.append({key, value});
        }
        ok = connectTo(parameters, &error);
        // Kept, password included, for the ServerSignal that run may open to cancel.
        if (ok)
            m_parameters = parameters;
    }
    m_busy = false;
    setOpen(ok);
    setOpenError(!ok);
    if (!ok)
        setLastError(error);
    return ok;
}

void ServerDriver::close()
{
    // A connection under a wait is never closed.
    if (m_busy)
        return;   // the call that waits closes nothing under itself
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_pid = 0;
    m_flushPending = false;
    setOpen(false);
    setOpenError(false);
}

QSqlResult *ServerDriver::createResult() const
{
    return new ServerResult(this);
}

bool ServerDriver::isOpen() const
{
    // Open from a successful open() to close(): a connection the server
    // broke (or the program gave up) meanwhile stays open here, so that each
    // statement on it is refused with the reason.
    return QSqlDriver::isOpen();
}

bool ServerDriver::answerComplete(QList<PGresult *> *results) const
{
    // A message still partly queued is pushed on first. A negative flush result means the
    // connection broke.
    if (m_flushPending) {
        const int rc = PQflush(m_conn);
        m_flushPending = rc == 1;
        if (rc < 0)
            return true;   // the connection broke: PQgetResult tells it
    }
    // Whatever did arrive is collected, so the error result can report it.
    if (!PQconsumeInput(m_conn)) {
        // Broken: whatever came is read, then the error.
        while (PGresult *r = PQgetResult(m_conn))
            results->append(r);
        return true;
    }
    // Collects each complete result. A null from PQgetResult means the whole answer is in.
    while (!PQisBusy(m_conn)) {
        PGresult *r = PQgetResult(m_conn);
        if (!r)
            return true;
        results->append(r);
    }
    // More is still to come.
    return false;
}

void ServerDriver::giveUp() const
{
    // Sends the server the end of the session without waiting for anything
    // and forgets the connection: each later statement is refused as on a
    // connection that broke.
    PQfinish(m_conn);
    m_conn = nullptr;
    m_flushPending = false;
}

bool ServerDriver::run(const QString &sql, const QVariantList *values, QList<PGresult *> *results, QSqlError *error,
                       const QByteArray &name, bool prepareOnly) const
{
    // A statement that comes in while this driver waits is refused rather than interleaved.
    if (m_busy) {
        *error = busyError();
        return false;
    }
    m_lastStatement = sql;
    if (!m_conn) {
        *error = lostError();
        return false;
    }
    m_busy = true;
    const QByteArray text = sql.toUtf8();
    int sent = 0;
    if (prepareOnly) {
        sent = PQsendPrepare(m_conn, name.constData(), text.constData(), values ? int(values->size()) : 0, nullptr);
    } else if (!values) {
        // Without values, the text goes as a simple query: a script of several statements is
        // allowed, and each result is collected.
        sent = PQsendQuery(m_conn, text.constData());
    } else {
        const int n = int(values->size());
        QList<QByteArray> texts(n);
        std::vector<const char *> pointers(size_t(n), nullptr);
        std::vector<int> lengths(size_t(n), 0);
        std::vector<int> formats(size_t(n), 0);
        std::vector<Oid> types(size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            const QVariant &v = values->at(i);
            // A null value keeps a null pointer, which the server takes as NULL.
            if (isNullValue(v))
                continue;
            bool binary = false;
            texts[i] = valueText(v, &binary);
            pointers[size_t(i)] = texts[i].constData();
            lengths[size_t(i)] = int(texts[i].size());
            if (binary) {
                formats[size_t(i)] = 1;
                types[size_t(i)] = 17;   // bytea
            }
        }
        // A statement prepared on the server already has its types, so none are passed.
        if (!name.isEmpty())
            sent = PQsendQueryPrepared(m_conn, name.constData(), n, pointers.data(), lengths.data(), formats.data(), 0);
        else
            sent = PQsendQueryParams(m_conn, text.constData(), n, types.data(), pointers.data(), lengths.data(),
                                     formats.data(), 0);
    }
    if (!sent) {
        *error = resultError(nullptr, m_conn, QStringLiteral("Unable to send query"));
        // A send that failed on a broken connection is reported as a lost one.
        if (PQstatus(m_conn) == CONNECTION_BAD)
            *error = lostError();
        m_busy = false;
        return false;
    }
    // A result of 1 means part of the message is still queued; answerComplete goes on flushing it.
    m_flushPending = PQflush(m_conn) == 1;

    // The wait, with its bound: the person's stop or the deadline asks the
    // server to cancel the statement; no answer even then, and the session
    // is ended on the server and given up here.
    QElapsedTimer waited;
    waited.start();
    const int deadline = answerDeadline();
    bool stopAsked = false;
    bool gaveUp = false;
    QElapsedTimer stopSince;
    std::unique_ptr<ServerSignal> signal;
    // Runs at most once, from the person's stop or from the deadline. It opens a second connection
    // with the same parameters to cancel this session by its pid.
    const auto askToStop = [&] {
        if (stopAsked || !m_conn)
            return;
        stopAsked = true;
        stopSince.start();
        signal = std::make_unique<ServerSignal>(m_parameters, QStringLiteral("select pg_cancel_backend($1::int)"),
                                                QStringLiteral("select pg_terminate_backend($1::int)"),
                                                QByteArray::number(m_pid));
    };
    bool answered = false;
    const auto ready = [&] {
        if (!answered)
            answered = answerComplete(results);
        if (answered) {
            // A cancel on its way could reach the next statement: it is
            // waited for (the server drops one that finds the session idle).
            if (!signal || !signal->sentAny() || signal->answered() || signal->failed())
                return true;
            signal->step();
            // A cancel already sent is waited for, but never beyond the 5000 ms after the stop.
            return signal->answered() || signal->failed() || stopSince.elapsed() >= kCancelGraceMs + kTerminateGraceMs;
        }
        if (!stopAsked && waited.elapsed() >= deadline)
            askToStop();
        if (!stopAsked)
            return false;
        // From 3000 ms after the stop, the signal moves on to ending the session.
        if (stopSince.elapsed() >= kCancelGraceMs)
            signal->escalate();
        signal->step();
        // For example, if a cancel is answered at 200 ms while the statement stays silent,
        // escalation comes at 3000 ms; the run is then given up once the ending is answered or
        // fails, or at 5000 ms.
        if (stopSince.elapsed() >= kCancelGraceMs + kTerminateGraceMs
            || (stopSince.elapsed() >= kCancelGraceMs && (signal->answered() || signal->failed()))) {
            gaveUp = true;
            return true;
        }
        return false;
    };
    await(ready,
          [&] {
              // Write readiness is watched only while part of the message is still queued.
              return std::pair<int, short>(m_conn ? PQsocket(m_conn) : -1,
                                           short(POLLIN | (m_flushPending ? POLLOUT : 0)));
          },
          QStringLiteral("正在等待数据库服务器 %1 答复").arg(m_server), askToStop);
    m_busy = false;

    // The connection is dropped, and the error tells whether a commit was among the statements.
    // describeServerError then says the data may or may not be saved.
    if (gaveUp) {
        for (PGresult *r : std::as_const(*results))
            PQclear(r);
        results->clear();
        giveUp();
        *error = noAnswerError(waited.elapsed(), endsTransaction(sql));
        return false;
    }
    // The first error of the answer is the statement's (a script stops at it).
    for (PGresult *r : std::as_const(*results)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY
            && status != PGRES_COPY_OUT && status != PGRES_COPY_IN) {
            *error = resultError(r, m_conn, QStringLiteral("Unable to create query"));
            // A cancel caused by a stop is reported as the wait stopped, not as the server's own
            // cancel.
            if (stopAsked && QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) == QLatin1String("57014"))
                *error = waitStoppedError();
            else if (error->nativeErrorCode().isEmpty() && PQstatus(m_conn) == CONNECTION_BAD)
                *error = QSqlError(error->driverText(), error->databaseText(), QSqlError::StatementError);
            return false;
        }
    }
    if (results->isEmpty()) {
        *error = PQstatus(m_conn) == CONNECTION_BAD ? resultError(nullptr, m_conn, QStringLiteral("Unable to create query"))
                                                    : lostError();
        // A broken connection with no words at all becomes the plain lost-connection error.
        if (error->databaseText().trimmed().isEmpty())
            *error = lostError();
        return false;
    }
    // Answered after the person asked to stop: inside a transaction the
    // statement is taken back with it (the caller rolls back); a commit
    // that went through, or a statement outside a transaction, stays what
    // it did.
    if (stopAsked && !endsTransaction(sql) && PQtransactionStatus(m_conn) == PQTRANS_INTRANS) {
        for (PGresult *r : std::as_const(*results))
            PQclear(r);
        results->clear();
        *error = waitStoppedError();
        return false;
    }
    return true;
}

bool ServerDriver::runCommand(const char *sql)
{
    QList<PGresult *> results;
    QSqlError error;
    // Results are freed at once; only success or the error counts.
    const bool ok = run(QString::fromLatin1(sql), nullptr, &results, &error);
    for (PGresult *r : std::as_const(results))
        PQclear(r);
    if (!ok)
        setLastError(error);
    return ok;
}

bool ServerDriver::beginTransaction()
{
    return runCommand("begin");
}

bool ServerDriver::commitTransaction()
{
    return runCommand("commit");
}

bool ServerDriver::rollbackTransaction()
{
    return runCommand("rollback");
}

QStringList ServerDriver::tables(QSql::TableType tableType) const
{
    QStringList names;
    QString kinds;
    // 'r' and 'p' are plain and partitioned tables; 'v' and 'm' are views and materialized views.
    // Only the current schema is listed.
    if (tableType & QSql::Tables)
        kinds += QStringLiteral("'r', 'p', ");
    if (tableType & QSql::Views)
        kinds += QStringLiteral("'v', 'm', ");
    if (kinds.isEmpty())
        return names;
    // Drops the trailing ", ".
    kinds.chop(2);
    // The query goes through this driver's run(), so the busy rule applies to it too.
    QSqlQuery q(createResult());
    if (q.exec(QStringLiteral("select c.relname::text from pg_class c join pg_namespace n on n.oid = c.relnamespace"
                              " where c.relkind in (%1) and n.nspname = current_schema() order by 1")
                   .arg(kinds)))
        while (q.next())
            names << q.value(0).toString();
    return names;
}

QSqlIndex ServerDriver::primaryIndex(const QString &tableName) const
{
    QSqlIndex index(tableName);
    QSqlQuery q(createResult());
    // to_regclass yields null for an unknown table, which gives an empty index. The columns come
    // in the order of the key.
    q.prepare(QStringLiteral("select a.attname::text, a.atttypid::int, i.indexrelid::regclass::text"
                             " from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey)"
                             " where i.indisprimary and i.indrelid = to_regclass(?)"
                             " order by array_position(i.indkey::int2[], a.attnum)"));
    q.addBindValue(tableName);
    if (q.exec())
        while (q.next()) {
            index.append(QSqlField(q.value(0).toString(), columnType(Oid(q.value(1).toInt())), tableName));
            index.setName(q.value(2).toString());
        }
    return index;
}

QSqlRecord ServerDriver::record(const QString &tableName) const
{
    QSqlRecord rec;
    QSqlQuery q(createResult());
    // Positive attnum leaves out system columns; dropped columns are skipped.
    q.prepare(QStringLiteral("select attname::text, atttypid::int, attnotnull from pg_attribute"
                             " where attrelid = to_regclass(?) and attnum > 0 and not attisdropped order by attnum"));
    q.addBindValue(tableName);
    if (q.exec())
        while (q.next()) {
            QSqlField f(q.value(0).toString(), columnType(Oid(q.value(1).toInt())), tableName);
            f.setRequired(q.value(2).toBool());
            rec.append(f);
        }
    return rec;
}

QString ServerDriver::formatValue(const QSqlField &field, bool trimStrings) const
{
    if (field.isNull())
        return QStringLiteral("NULL");
    switch (field.metaType().id()) {
    case QMetaType::Bool:
        return field.value().toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QByteArray: {
        const QByteArray ba = field.value().toByteArray();
        // Bytes are written in hex form: 0x01 0xFF gives '\x01ff'::bytea.
        return QStringLiteral("'\\x") + QString::fromLatin1(ba.toHex()) + QStringLiteral("'::bytea");
    }
    default: {
        bool binary = false;
        const QString text = QString::fromUtf8(valueText(field.value(), &binary));
        switch (field.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            // A number stays bare only when it starts with a digit or "-". NaN and Infinity are
            // quoted, as the server reads them.
            if (text.front().isDigit() || text.front() == QLatin1Char('-'))
                return text;
            break;
        default:
            break;
        }
        QString quoted = trimStrings ? text.trimmed() : text;
        // Quotes are doubled inside the literal: it's becomes 'it''s'.
        return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
    }
}

QString ServerDriver::escapeIdentifier(const QString &identifier, IdentifierType) const
{
    // A name already in double quotes is kept as given. Otherwise inner quotes are doubled: a"b
    // becomes "a""b".
    if (identifier.startsWith(QLatin1Char('"')) && identifier.endsWith(QLatin1Char('"')) && identifier.size() > 1)
        return identifier;
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

bool ServerDriver::transactionOpen() const
{
    if (!m_conn)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // A transaction counts as open while a command runs and after it has failed, not only when
    // idle inside one.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

QVariant ServerDriver::handle() const
{
    return QVariant();
}

void keepOnServer(QSqlQuery &query)
{
    // Only results made by this driver are marked; any other result is left as it is.
    if (auto *r = dynamic_cast<ServerResult *>(const_cast<QSqlResult *>(query.result())))
        r->keep();
}

ServerDriver *serverDriver(const QSqlDatabase &db)
{
    return qobject_cast<ServerDriver *>(db.driver());
}

QSqlError waitStoppedError()
{
    // It carries 57014, as the server's own cancel does, but isWaitStopped tells it apart by its
    // driver text.
    return QSqlError(QString::fromLatin1(kStoppedDriverText), QStringLiteral("canceling statement due to user request"),
                     QSqlError::StatementError, QStringLiteral("57014"));
}

QSqlError noAnswerError(qint64 waitedMs, bool commit)
{
    // Waited time is rounded to the nearest second (60499 ms gives 60, 60500 gives 61).
    // describeServerError reads the number back from "in N s".
    return QSqlError(QString::fromLatin1(commit ? kNoAnswerToCommitDriverText : kNoAnswerDriverText),
                     QStringLiteral("no answer from the server in %1 s").arg((waitedMs + 500) / 1000),
                     QSqlError::StatementError);
}

bool isWaitStopped(const QSqlError &error)
{
    return error.driverText() == QLatin1String(kStoppedDriverText);
}

bool isNoAnswerToCommit(const QSqlError &error)
{
    return error.driverText() == QLatin1String(kNoAnswerToCommitDriverText);
}

bool isNoAnswer(const QSqlError &error)
{
    // True for both no-answer errors, with or without a commit.
    return error.driverText() == QLatin1String(kNoAnswerDriverText)
        || error.driverText() == QLatin1String(kNoAnswerToCommitDriverText);
}

} // namespace sqlsrv
