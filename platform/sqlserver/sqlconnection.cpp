#include "sqlconnection.h"
#include "filecheckhooks.h"
#include "servererrors_p.h"
#include "serversession_p.h"

#include "connectiontext.h"
#include "datafolder.h"
#include "decimalround.h"

#include "diagnostics.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cmath>
#include <sqlite3.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace sqlsrv {

namespace {
std::atomic<int> g_counter{0};
std::atomic<int> g_busyTimeout{5000};

int nativeCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : -1;
}

// The file's identity (device and inode), to notice a file replaced under an
// open connection; false where the system has none to give.
bool fileIdentity(const QString &file, quint64 *device, quint64 *inode)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    *device = quint64(st.st_dev);
    *inode = quint64(st.st_ino);
    return true;
#else
    Q_UNUSED(file);
    Q_UNUSED(device);
    Q_UNUSED(inode);
    return false;
#endif
}

// SQL's round(x) and round(x, n) on this connection, as the program rounds
// every amount: on the decimal value, half away from zero. NULL stays NULL;
// n is held to 0..30 as the engine's own function holds it.
void decimalRound(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL))
        return sqlite3_result_null(context);
    const int digits = argc > 1 ? std::clamp(sqlite3_value_int(argv[1]), 0, 30) : 0;
    sqlite3_result_double(context, desk::roundHalfAway(sqlite3_value_double(argv[0]), digits));
}

// SQL's tonum(x): an amount kept as text read as a number, as the engine
// reads a text in arithmetic (its leading number; 0 when it has none). A
// number stays itself, NULL stays NULL. The server's tonum does the same.
void textToNumber(sqlite3_context *context, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_null(context);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_result_value(context, argv[0]);
    default:
        break;
    }
    const QByteArray text = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))).trimmed();
    // The leading number: sign, digits, a point and digits, an exponent.
    int n = 0;
    const int size = int(text.size());
    if (n < size && (text[n] == '+' || text[n] == '-'))
        ++n;
    const int digitsFrom = n;
    while (n < size && std::isdigit(uchar(text[n])))
        ++n;
    bool whole = true;
    int digits = n - digitsFrom;
    if (n < size && text[n] == '.') {
        whole = false;
        ++n;
        const int from = n;
        while (n < size && std::isdigit(uchar(text[n])))
            ++n;
        digits += n - from;
    }
    if (digits == 0)
        return sqlite3_result_int64(context, 0);
    if (n < size && (text[n] == 'e' || text[n] == 'E')) {
        int e = n + 1;
        if (e < size && (text[e] == '+' || text[e] == '-'))
            ++e;
        if (e < size && std::isdigit(uchar(text[e]))) {
            while (e < size && std::isdigit(uchar(text[e])))
                ++e;
            n = e;
            whole = false;
        }
    }
    const QByteArray number = text.left(n);
    bool ok = false;
    if (whole) {
        const qlonglong v = number.toLongLong(&ok);
        if (ok)
            return sqlite3_result_int64(context, v);
    }
    sqlite3_result_double(context, number.toDouble());
}

// The order of two values as the engine sorts them (numbers before texts
// before blobs; texts byte by byte).
int compareValues(sqlite3_value *a, sqlite3_value *b)
{
    const auto rank = [](int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT ? 0 : type == SQLITE_TEXT ? 1 : 2; };
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    if (rank(ta) != rank(tb))
        return rank(ta) < rank(tb) ? -1 : 1;
    if (rank(ta) == 0) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
            const sqlite3_int64 x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const int la = sqlite3_value_bytes(a), lb = sqlite3_value_bytes(b);
    const void *pa = rank(ta) == 1 ? static_cast<const void *>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
    const void *pb = rank(tb) == 1 ? static_cast<const void *>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
    const int c = std::memcmp(pa, pb, size_t(std::min(la, lb)));
    return c != 0 ? c : la < lb ? -1 : la > lb ? 1 : 0;
}

// SQL's greatest(…) and least(…) as a server has them: the greatest (least)
// of the values that are not NULL; NULL when all are.
template<int Sign>
void extreme(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    sqlite3_value *best = nullptr;
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL && (!best || Sign * compareValues(argv[i], best) > 0))
            best = argv[i];
    if (best)
        sqlite3_result_value(context, best);
    else
        sqlite3_result_null(context);
}

// fixed(x, n): a figure as a file writes it. NULL or blanks give '', a text
// holding anything but digits, '.' and '-' is given back as it is, and a
// number is written with exactly n decimals ("1234.50", "-0.50"): rounded as
// every amount is (half away from zero on its decimal value), or for n = 0
// (years, life spans in years) its whole part, as such files have always
// carried them ("2008", 5.5 years "5"). The server's fixed does the same.
void fixedDecimals(sqlite3_context *context, int, sqlite3_value **argv)
{
    const int digits = sqlite3_value_type(argv[1]) == SQLITE_NULL ? 0 : std::clamp(sqlite3_value_int(argv[1]), 0, 30);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_text(context, "", 0, SQLITE_STATIC);
    const QByteArray text(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    // Blanks are spaces only, as the engine's trim() takes them: a tab is a
    // character of the text.
    int first = 0, last = int(text.size()) - 1;
    while (first <= last && text.at(first) == ' ')
        ++first;
    while (last >= first && text.at(last) == ' ')
        --last;
    if (first > last)
        return sqlite3_result_text(context, "", 0, SQLITE_STATIC);
    for (int i = first; i <= last; ++i) {
        const char ch = text.at(i);
        if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-')) {
            sqlite3_result_value(context, argv[0]);
            return;
        }
    }
    const double number = sqlite3_value_double(argv[0]);
    double value = digits == 0 ? std::trunc(number) : desk::roundHalfAway(number, digits);
    if (value == 0)
        value = 0;   // never "-0.00"
    const QByteArray out = QByteArray::number(value, 'f', digits);
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// The functions the year database's SQL relies on that the engine lacks or
// has otherwise (the server's are in sql/server_functions.sql).
void useDecimalRound(sqlite3 *handle)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (int argc : {1, 2})
        sqlite3_create_function(handle, "round", argc, flags, nullptr, decimalRound, nullptr, nullptr);
    sqlite3_create_function(handle, "tonum", 1, flags, nullptr, textToNumber, nullptr, nullptr);
    sqlite3_create_function(handle, "greatest", -1, flags, nullptr, extreme<1>, nullptr, nullptr);
    sqlite3_create_function(handle, "least", -1, flags, nullptr, extreme<-1>, nullptr, nullptr);
    sqlite3_create_function(handle, "fixed", 2, flags, nullptr, fixedDecimals, nullptr, nullptr);
}
} // namespace

DbProblem classifyError(const QSqlError &error, bool engineCodes)
{
    if (engineCodes && isServerError(error))
        return classifyServerError(error);
    // SQLite's result codes, for the embedded server; ODBC drivers give their
    // own native codes, so for them the words decide.
    if (engineCodes) {
        const int code = nativeCode(error);
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
            return DbProblem::Duplicate;
        switch (nativeCode(error) & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DbProblem::Busy;
        case SQLITE_FULL:
            return DbProblem::Full;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return DbProblem::ReadOnly;
        case SQLITE_CORRUPT:
            return DbProblem::Damaged;
        case SQLITE_NOTADB:
            return DbProblem::NotADatabase;
        case SQLITE_CANTOPEN:
            return DbProblem::CannotOpen;
        case SQLITE_IOERR:
            return DbProblem::DiskIo;
        default:
            break;
        }
    }
    const QString t = (error.databaseText() + QLatin1Char(' ') + error.driverText()).toLower();
    auto has = [&t](const char *words) { return t.contains(QLatin1String(words)); };
    if (has("database or disk is full") || has("disk is full") || has("no space left"))
        return DbProblem::Full;
    if (has("readonly database") || has("read-only database") || has("read only database")
        || has("access permission denied"))
        return DbProblem::ReadOnly;
    if (has("database is locked") || has("database table is locked") || has("database is busy"))
        return DbProblem::Busy;
    if (has("malformed") || has("disk image") || has("database corrupt"))
        return DbProblem::Damaged;
    if (has("file is not a database") || has("file is encrypted or is not a database"))
        return DbProblem::NotADatabase;
    if (has("unable to open database") || has("unable to open the database"))
        return DbProblem::CannotOpen;
    if (has("no such table") || has("no such column") || has("has no column named") || has("no such view")
        || has("no such function"))
        return DbProblem::MissingObject;
    if (has("disk i/o error"))
        return DbProblem::DiskIo;
    return DbProblem::Other;
}

QString busyText()
{
    return QStringLiteral("另一工作站正在保存数据，数据库暂时被占用。请稍后再试。");
}

QString describeError(const QSqlError &error, const QString &file, bool engineCodes)
{
    if (engineCodes && isServerError(error))
        return describeServerError(error);
    const QString where = file.isEmpty() ? QStringLiteral("数据库")
                                         : QStringLiteral("数据库文件 %1 ").arg(QDir::toNativeSeparators(file));
    QString text;
    switch (classifyError(error, engineCodes)) {
    case DbProblem::Busy:
        text = busyText();
        break;
    case DbProblem::Full:
        text = file.isEmpty() ? QStringLiteral("磁盘空间不足，数据没有写入数据库；数据库保持原样。请腾出磁盘空间后再试。")
                              : desk::diskFullText(file);
        break;
    case DbProblem::ReadOnly:
        // Told wherever a write is refused (the login's preparing of the
        // firm's rows, a form, a save): what the person can still do.
        text = QStringLiteral("%1是只读的（文件或所在文件夹不允许写入），只能查看，不能保存修改。"
                              "需要修改数据时，请检查文件和文件夹的写入权限。").arg(where);
        break;
    case DbProblem::Damaged:
        text = QStringLiteral("%1已损坏，无法读写。请从备份恢复该数据库。").arg(where);
        break;
    case DbProblem::NotADatabase:
        text = QStringLiteral("%1不是有效的数据库（文件已损坏或不是本系统的数据库）。").arg(where);
        break;
    case DbProblem::CannotOpen:
        text = QStringLiteral("无法打开%1：文件不存在，或没有读写该文件及其文件夹的权限。").arg(where.trimmed());
        break;
    case DbProblem::MissingObject: {
        // The missing name helps whoever repairs the database.
        static const QRegularExpression named(
            QStringLiteral("(?:no such (?:table|column|view|function)|has no column named)[: ]+([^\\s()]+)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = named.match(error.databaseText() + QLatin1Char(' ') + error.driverText());
        text = QStringLiteral("%1缺少所需的表或列%2（数据库已损坏、版本不符或不是本系统所用的数据库）。")
                   .arg(where, m.hasMatch() ? QStringLiteral(" %1 ").arg(m.captured(1)) : QString());
        break;
    }
    case DbProblem::DiskIo:
        text = QStringLiteral("读写%1时磁盘出错，数据没有保存。请检查磁盘和文件夹的读写权限后再试。").arg(where);
        break;
    case DbProblem::Duplicate:   // the engine's words name the table and its column
    case DbProblem::NoReadAccess:   // (a server's alone)
    case DbProblem::Other:
        return SqlConnection::errorText(error);
    }
    desk::logDiagnostic(QStringLiteral("database error (%1, code %2): %3")
                            .arg(file.isEmpty() ? QStringLiteral("-") : file, error.nativeErrorCode(),
                                 (error.databaseText() + QLatin1Char(' ') + error.driverText()).trimmed()));
    return text;
}

namespace {
LockWait &installedLockWait()
{
    static LockWait wait;
    return wait;
}
} // namespace

void setLockWait(LockWait wait)
{
    installedLockWait() = std::move(wait);
}

namespace {
RunTurn &installedRunTurn()
{
    static RunTurn turn;
    return turn;
}

bool onApplicationThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void setRunTurn(RunTurn turn)
{
    installedRunTurn() = std::move(turn);
}

SqlConnection::LongRun::LongRun(SqlConnection &conn) : m_conn(&conn)
{
    if (m_conn->m_longRuns++ == 0) {
        m_conn->m_runSince.start();
        m_conn->m_lastTurn = 0;
    }
}

void SqlConnection::LongRun::end()
{
    if (!m_conn)
        return;
    SqlConnection &conn = *m_conn;
    m_conn = nullptr;
    if (--conn.m_longRuns > 0)
        return;
    const RunTurn &turn = installedRunTurn();
    if (turn && onApplicationThread())
        turn(conn.m_database, conn.m_runSince.elapsed(), true);
}

void SqlConnection::turnInRun()
{
    if (m_longRuns == 0 || waiting())
        return;
    const RunTurn &turn = installedRunTurn();
    if (!turn || !onApplicationThread())
        return;
    const qint64 now = m_runSince.elapsed();
    if (now - m_lastTurn < kRunTurnMs)
        return;
    // Whatever runs meanwhile finds the connection waiting, as in any wait.
    Waiting hold(*this);
    turn(m_database, now, false);
    m_lastTurn = m_runSince.elapsed();
}

namespace {
ServerWait &installedServerWait()
{
    static ServerWait wait;
    return wait;
}
} // namespace

void setServerWait(ServerWait wait)
{
    installedServerWait() = std::move(wait);
}

void waitForServer(const QString &what, const std::function<bool()> &ended, const std::function<void()> &stop)
{
    if (ended())
        return;
    const ServerWait &wait = installedServerWait();
    QCoreApplication *app = QCoreApplication::instance();
    if (wait && app && QThread::currentThread() == app->thread()) {
        wait(what, ended, stop);
        return;
    }
    while (!ended())
        QThread::msleep(5);
}

int SqlConnection::lockBusy(void *connection, int count)
{
    // 0: the statement fails as busy, another workstation keeps saving.
    return static_cast<SqlConnection *>(connection)->spendLockWait(count) ? 1 : 0;
}

bool SqlConnection::spendLockWait(int count)
{
    if (count == 0)
        m_lockWaited.start();
    const qint64 waited = m_lockWaited.elapsed();
    if (waited >= m_lockTimeout)
        return false;
    // Short slices first: most locks are given up within a few milliseconds.
    const int slice = int(qMin<qint64>(count < 4 ? 2 : 20, m_lockTimeout - waited));
    const LockWait &wait = installedLockWait();
    QCoreApplication *app = QCoreApplication::instance();
    if (wait && app && QThread::currentThread() == app->thread()) {
        // The window keeps painting meanwhile; nothing may use this
        // connection while the engine is in the middle of the statement.
        Waiting hold(*this);
        wait(m_database, waited, slice);
    } else {
        QThread::msleep(ulong(slice));
    }
    return true;
}

QString SqlConnection::waitingText() const
{
    return QStringLiteral("数据库“%1”正在等待上一项操作完成，请稍后再试。").arg(m_database);
}

bool SqlConnection::sessionWaits() const
{
    const auto *session = static_cast<const ServerDriver *>(m_session.data());
    return session && session->busy();
}

bool SqlConnection::waiting() const
{
    return m_waiting > 0 || sessionWaits();
}

void SqlConnection::refuseWhileWaiting() const
{
    if (waiting())
        throw DbError(waitingText());
}

void SqlConnection::setBusyTimeout(int milliseconds)
{
    g_busyTimeout = qMax(0, milliseconds);
}

int SqlConnection::busyTimeout()
{
    return g_busyTimeout;
}

QString SqlConnection::userText(const QSqlError &error)
{
    return describeError(error);
}

QString SqlConnection::replacedText() const
{
    return QStringLiteral("数据库 %1 已被替换（例如重新生成了年度数据库），当前的登录不能再读写它。请重新登录。")
        .arg(m_database);
}

void SqlConnection::checkStillTheOpenedFile()
{
    if (m_replaced)
        failReplaced();
    if (m_file.isEmpty() || (m_fileDevice == 0 && m_fileInode == 0))
        return;
    quint64 device = 0, inode = 0;
    const bool exists = fileIdentity(m_file, &device, &inode);
    if (exists && device == m_fileDevice && inode == m_fileInode)
        return;
    desk::logDiagnostic(QStringLiteral("database file %1 was replaced or removed under the open connection").arg(m_file));
    m_replaced = true;
    failReplaced();
}

void SqlConnection::failReplaced()
{
    if (m_inTransaction && m_firstError.isEmpty())
        m_firstError = replacedText();
    throw DbError(replacedText());
}

SqlConnection::SqlConnection(QObject *parent) : QObject(parent)
{
    m_qtName = QStringLiteral("taxdesk-connection-%1").arg(++g_counter);
}

SqlConnection::~SqlConnection()
{
    m_waiting = 0;
    try {
        close();
    } catch (const DbError &) {
        // Only a connection whose server session still waits refuses; it goes with the program.
    }
}

void SqlConnection::setConnectionText(const QString &text)
{
    m_text = text;
}

QString SqlConnection::errorText(const QSqlError &error)
{
    QString t = error.databaseText();
    if (t.isEmpty())
        t = error.driverText();
    if (t.isEmpty())
        t = error.text();
    return t;
}

QSqlDatabase SqlConnection::database() const
{
    refuseWhileWaiting();
    if (!m_open)
        throw DbError(QStringLiteral("连接未打开"));
    return QSqlDatabase::database(m_qtName, false);
}

void SqlConnection::open()
{
    refuseWhileWaiting();
    close();
    const ConnectionText ct = ConnectionText::parse(m_text);
    const QString provider = ct.provider();
    if (!provider.isEmpty() && !provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)
        && !provider.startsWith(QLatin1String("SQLNCLI"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("不支持的数据提供程序：%1").arg(provider));
    QString error;
    const QString engineOnly = ct.value(QStringLiteral("Engine"));
    if (!engineOnly.isEmpty() && engineOnly.compare(QLatin1String("Embedded"), Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("不支持的数据库引擎：%1").arg(engineOnly));
    ServerAddress address;
    if (!resolveAddress(ct.server(), &address, &error, !engineOnly.isEmpty()))
        throw DbError(error);
    QString database = ct.database().trimmed();
    if (database.isEmpty())
        database = QStringLiteral("master");
    const bool readOnly = ct.value(QStringLiteral("Mode")).compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0;
    if (address.onServer()) {
        m_address = address;
        openServer(ct, database, readOnly);
        m_database = database;
        return;
    }
    const QString folder = address.folder;
    if (database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0) {
        openMaster(folder);
    } else {
        const QString file = databaseFile(folder, database, &error);
        if (file.isEmpty())
            throw DbError(error);
        openFile(file, readOnly);
    }
    m_database = database;
    m_folder = folder;
}

void SqlConnection::openFile(const QString &file, bool readOnly)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_qtName);
        // URI mode with mode=rw: a missing file is an error, never a new empty database.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout()));
        db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)
                           + (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
        // A recognised cause is told on its own (it names the file); the
        // engine's other texts after what failed.
        if (!db.open()) {
            const QSqlError e = db.lastError();
            const QString msg = classifyError(e) == DbProblem::Other
                ? QStringLiteral("无法打开数据库文件 %1：%2").arg(file, errorText(e))
                : describeError(e, file);
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(msg, classifyError(e));
        }
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            const QSqlError e = probe.lastError();
            const QString msg = classifyError(e) == DbProblem::Other
                ? QStringLiteral("文件 %1 不是有效的数据库：%2").arg(file, errorText(e))
                : describeError(e, file);
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(msg, classifyError(e));
        }
    }
    m_file = file;
    m_open = true;
    m_lockTimeout = busyTimeout();
    m_replaced = false;
    if (!fileIdentity(file, &m_fileDevice, &m_fileInode))
        m_fileDevice = m_fileInode = 0;
    watchCommits();
    filecheck::opened(*this, file);
}

void SqlConnection::watchCommits()
{
    const QVariant h = QSqlDatabase::database(m_qtName, false).driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.data());
    m_engine = handle;   // kept: statements ask it whether a transaction still stands
    if (!handle)
        return;
    // Extended result codes tell a file replaced under the connection
    // (SQLITE_READONLY_DBMOVED) from a read-only one; the primary code stays
    // in the low byte.
    sqlite3_extended_result_codes(handle, 1);
    useDecimalRound(handle);
    // Every wait for another connection's lock is spent as the program asks
    // (on the user-interface thread: the windows keep painting), never as a
    // sleep that freezes them; the engine's own timeout handler goes.
    sqlite3_busy_handler(handle, &SqlConnection::lockBusy, this);
    sqlite3_commit_hook(
        handle,
        [](void *counter) {
            ++*static_cast<quint64 *>(counter);
            return 0;   // never veto the commit
        },
        &m_commits);
}

void SqlConnection::openMaster(const QString &folder)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_qtName);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            const QString msg = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_qtName);
            throw DbError(msg);
        }
        QSqlQuery q(db);
        q.exec(QStringLiteral("create table sysdatabases(name text not null, filename text)"));
        q.prepare(QStringLiteral("insert into sysdatabases(name, filename) values (?, ?)"));
        q.addBindValue(QStringLiteral("master"));
        q.addBindValue(QString());
        q.exec();
        for (const QString &name : listDatabases(folder)) {
            q.addBindValue(name);
            q.addBindValue(newDatabaseFile(folder, name));
            q.exec();
        }
    }
    m_file.clear();
    m_open = true;
}

void SqlConnection::close()
{
    if (!m_open)
        return;
    // Closed from a handler that runs while a statement on it waits: it
    // stays open for that statement (on the way out it closes as asked).
    if (waiting())
        throw DbError(waitingText());
    emit closing();
    m_prepared.clear();   // the statements go before the engine's connection
    if (m_inTransaction && onServer()) {
        serverRollbackQuietly();
    } else if (m_inTransaction) {
        if (!engineInAutocommit())
            QSqlQuery(QSqlDatabase::database(m_qtName, false)).exec(QStringLiteral("rollback"));
        m_inTransaction = false;
        m_firstError.clear();
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_qtName);
    m_engine = nullptr;
    m_dialect = &Dialect::embedded();
    m_address = ServerAddress();
    m_secrets.clear();
    m_session = nullptr;
    m_serverDatabase.clear();
    m_aborted = false;
    m_open = false;
    m_spillHeld = false;
    m_replaced = false;
    m_fileDevice = m_fileInode = 0;
    m_database.clear();
    m_folder.clear();
    m_file.clear();
    filecheck::closed(*this);
}

QSqlQuery &SqlConnection::prepared(const QString &sql)
{
    refuseWhileWaiting();
    turnInRun();
    // The refusals every statement of exec() meets: a file replaced under the
    // connection, and a transaction the engine has already given up.
    if (m_replaced)
        failReplaced();
    if (m_inTransaction && transactionAborted())
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError, m_firstProblem);
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        QSqlQuery q(database());
        // A server's driver reads a forward-only result a row at a time, and
        // loses the rest at the connection's next statement.
        q.setForwardOnly(!onServer());
        if (!q.prepare(sql))
            throwError(q.lastError());
        // Run again and again: the server parses and plans it once.
        if (onServer())
            keepOnServer(q);
        it = m_prepared.insert(sql, q);
    }
    return it.value();
}

bool SqlConnection::transactionAborted() const
{
    if (!m_inTransaction)
        return false;
    return onServer() ? m_aborted : engineInAutocommit();
}

bool SqlConnection::engineInAutocommit() const
{
    if (!m_open)
        return true;
    if (m_engine)
        return sqlite3_get_autocommit(m_engine) != 0;
    const QVariant h = QSqlDatabase::database(m_qtName, false).driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return !m_inTransaction;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.data());
    return handle == nullptr || sqlite3_get_autocommit(handle) != 0;
}

void SqlConnection::fail(const QString &text, DbProblem problem, const QString &key)
{
    if (m_inTransaction && m_firstError.isEmpty()) {
        m_firstError = text;
        m_firstProblem = problem;
    }
    // A server ends the transaction at the statement it refused.
    if (m_inTransaction && onServer())
        m_aborted = true;
    throw DbError(text, problem, key);
}

void SqlConnection::throwError(const QSqlError &error)
{
    // A statement refused because another one of the connection waits says so.
    refuseWhileWaiting();
    if (onServer())
        throwServerError(error);
    // A write refused because the file was replaced under this connection
    // reads "readonly"; the person must hear what really happened.
    checkStillTheOpenedFile();
    fail(describeError(error, m_file), classifyError(error), duplicateKey(error));
}

void SqlConnection::beginTrans()
{
    refuseWhileWaiting();
    turnInRun();
    if (m_inTransaction)
        throw DbError(QStringLiteral("连接上已有未结束的事务"));
    if (m_replaced)
        failReplaced();
    if (onServer())
        return serverBegin();
    QSqlQuery q(database());
    // The whole-file check may still run: the transaction goes on, its reads
    // at once, and only its commit waits for the result, so a transaction
    // that finds nothing to change (a repeated login) waits for nothing.
    // Meanwhile no changed page may reach the file before the commit (the
    // engine takes this setting at the transaction's start).
    if (filecheck::writeWaits(*this) && q.exec(QStringLiteral("pragma cache_spill = 0")))
        m_spillHeld = true;
    // Take the write lock now: a transaction that read first and then found
    // another writer would fail at once, without waiting.
    if (!q.exec(QStringLiteral("begin immediate"))) {
        releaseSpill();
        checkStillTheOpenedFile();
        throw DbError(describeError(q.lastError(), m_file), classifyError(q.lastError()));
    }
    m_inTransaction = true;
    m_firstError.clear();
    m_firstProblem = DbProblem::Other;
}

void SqlConnection::releaseSpill()
{
    if (!m_spillHeld)
        return;
    m_spillHeld = false;
    QSqlQuery(database()).exec(QStringLiteral("pragma cache_spill = 1"));
}

void SqlConnection::commitTrans()
{
    refuseWhileWaiting();
    turnInRun();
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有活动的事务"));
    if (onServer())
        return serverCommit();
    if (engineInAutocommit()) {
        // The engine ended the transaction itself after an error (a full disk,
        // for one): nothing was saved, and that error is the one to tell.
        const QString first = m_firstError;
        m_inTransaction = false;
        m_firstError.clear();
        releaseSpill();
        // What ended it may be damage the check is about to find: that is the
        // cause to tell.
        filecheck::beforeWrite(*this);
        throw DbError(first.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : first, m_firstProblem);
    }
    QSqlQuery q(database());
    if (!filecheck::changedAnything(m_engine) && q.exec(QStringLiteral("rollback"))) {
        // Nothing to save: ending the transaction without a commit leaves the
        // file as it is, and does not wait for the readers of other
        // connections (a whole-file check, another workstation) to finish,
        // as the engine's commit of a write transaction would.
        m_inTransaction = false;
        m_firstError.clear();
        releaseSpill();
        return;
    }
    if (filecheck::writeWaits(*this)) {
        // Nothing reaches a file before its check has found it sound; a
        // damaged one keeps what it held. (Any commit of a write transaction
        // takes the file's exclusive lock, which the check's reading holds
        // back, even when only another database of the connection changed:
        // it waits for the check in the open, not in the engine's lock.)
        try {
            filecheck::beforeWrite(*this);
        } catch (...) {
            try {
                rollbackTrans();
            } catch (const DbError &) {
                // Why the commit was refused is what the person must hear.
            }
            throw;
        }
    }
    if (!q.exec(QStringLiteral("commit")))
        throwError(q.lastError());
    m_inTransaction = false;
    m_firstError.clear();
    releaseSpill();
    filecheck::afterOwnCommit(*this);
}

void SqlConnection::rollbackTrans()
{
    refuseWhileWaiting();
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有活动的事务"));
    if (onServer())
        return serverRollback();
    const QString first = m_firstError;
    m_inTransaction = false;
    m_firstError.clear();
    if (engineInAutocommit()) {
        releaseSpill();
        return;   // already rolled back by the engine
    }
    QSqlQuery q(database());
    const bool ok = q.exec(QStringLiteral("rollback"));
    releaseSpill();
    if (!ok) {
        const QString text = userText(q.lastError());
        throw DbError(first.isEmpty() ? text : first);
    }
}

QString SqlConnection::integrityProblems()
{
    refuseWhileWaiting();
    if (onServer())
        return QString();   // the server keeps its own files
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("pragma quick_check")))
        throw DbError(userText(q.lastError()));
    QStringList problems;
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems.join(QLatin1Char('\n'));
}

QSqlQuery SqlConnection::exec(const QString &sql, const QVariantList &params)
{
    refuseWhileWaiting();
    turnInRun();
    if (onServer())
        return serverExec(sql, params);
    if (m_replaced)
        failReplaced();
    if (m_inTransaction && engineInAutocommit())
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError, m_firstProblem);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    const quint64 commits = m_commits;
    bool ok;
    const bool gated = !m_inTransaction && filecheck::writeWaits(*this);
    if (params.isEmpty() && !gated) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok && gated) {
            // A write outside a transaction waits for the file's check like a transaction does.
            const QVariant h = q.result() ? q.result()->handle() : QVariant();
            auto *stmt = h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0
                             ? *static_cast<sqlite3_stmt *const *>(h.data())
                             : nullptr;
            if (!stmt || !sqlite3_stmt_readonly(stmt))
                filecheck::beforeWrite(*this);
        }
        if (ok) {
            for (const QVariant &p : params)
                q.addBindValue(p);
            ok = q.exec();
        }
    }
    if (!ok)
        throwError(q.lastError());
    if (!m_inTransaction && m_commits != commits)
        filecheck::afterOwnCommit(*this);
    if (m_inTransaction && engineInAutocommit()) {
        // The statement's error (or this statement itself) ended the transaction:
        // what follows must not be saved piecemeal outside it.
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError, m_firstProblem);
    }
    return q;
}


QString SqlConnection::multipleStatementsText()
{
    return QStringLiteral("一次只能执行一条SQL语句，这段文字含有不止一条语句");
}

void SqlConnection::execOne(const QString &sql)
{
    refuseWhileWaiting();
    turnInRun();
    if (onServer())
        return serverExecOne(sql);
    if (m_replaced)
        failReplaced();
    if (m_inTransaction && engineInAutocommit())
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError, m_firstProblem);
    sqlite3 *engine = m_engine;
    if (!engine) {
        const QVariant h = database().driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            engine = *static_cast<sqlite3 *const *>(h.data());
    }
    if (!engine)
        throw DbError(QStringLiteral("数据库连接不支持逐条执行语句"));
    // The engine reads the first statement and says where it ended; what
    // follows must be blank or comments. Nothing runs before that is known.
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *first = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(engine, text.constData(), int(text.size()), &first, &tail);
    QString statement = sql;
    if (rc == SQLITE_OK) {
        if (!first)
            return;   // comments and blanks only
        sqlite3_finalize(first);
        const qsizetype firstEnds = tail ? qsizetype(tail - text.constData()) : text.size();
        const char *rest = tail;
        const char *end = text.constData() + text.size();
        while (rest && rest < end) {
            sqlite3_stmt *next = nullptr;
            const char *after = nullptr;
            const int nextRc = sqlite3_prepare_v2(engine, rest, int(end - rest), &next, &after);
            if (nextRc != SQLITE_OK || next) {
                sqlite3_finalize(next);
                fail(multipleStatementsText());
            }
            if (!after || after <= rest)
                break;
            rest = after;
        }
        // Only the statement itself goes to the driver, which refuses a text
        // that goes on after it (even with a comment).
        statement = QString::fromUtf8(text.left(firstEnds));
    }
    // A text the engine could not read fails below with the engine's reason.
    // Outside a transaction it is taken for a write, which waits for the
    // file's check as every write does.
    if (!m_inTransaction && filecheck::writeWaits(*this))
        filecheck::beforeWrite(*this);
    const quint64 commits = m_commits;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(statement))
        throwError(q.lastError());
    if (!m_inTransaction && m_commits != commits)
        filecheck::afterOwnCommit(*this);
}

bool SqlConnection::engineTransactionOpen() const
{
    if (!m_open)
        return false;
    if (onServer())
        return serverTransactionOpen();
    return !engineInAutocommit();
}

} // namespace sqlsrv
