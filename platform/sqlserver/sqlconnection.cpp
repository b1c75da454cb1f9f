#include "sqlconnection.h"
#include "filecheck.h"

#include "connectiontext.h"
#include "datafolder.h"
#include "decimalround.h"

#include "diagnostics.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// One run of the engine's quick check over a whole file, on a read-only
// connection of its own thread.
struct WholeFileCheck {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool ran = false;             // the check ran to its end
    bool interrupted = false;     // given up because the file changed meanwhile
    std::string problems;         // what it found; empty when sound
    std::string error;            // why it could not run
    sqlite3 *db = nullptr;        // while it runs, for an interrupt
    bool cancelled = false;
    std::atomic<bool> stop{false};   // the reading beside the check ends
    bool hurry = false;           // someone waits for the result: no delay
    std::thread thread;
    static constexpr int kStartDelayMs = 200;

    bool isDone()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }

    // Reads the whole file once in order, in large pieces, beside the check:
    // the check walks the file page by page in the order of its trees, and
    // finds most pages in memory instead of waiting for the disk once per
    // page (a cold file is read in a fraction of the time).
    void readAhead(const std::string &file)
    {
#ifdef Q_OS_UNIX
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
#if defined(POSIX_FADV_SEQUENTIAL)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        std::vector<char> buffer(1 << 20);
        while (!stop.load(std::memory_order_relaxed)) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
        }
        ::close(fd);
#else
        Q_UNUSED(file);
#endif
    }

    void run(const std::string &file, int delayMs)
    {
        // The form that opened the file reads what it shows first; the check
        // starts a moment later instead of competing with those reads (a
        // write waiting for its result starts it at once).
        if (delayMs > 0) {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return cancelled || hurry; });
        }
        std::thread reader([this, file] { readAhead(file); });
        sqlite3 *handle = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (cancelled)
                rc = SQLITE_INTERRUPT;
            else
                db = handle;
        }
        std::string found, failure;
        if (rc == SQLITE_OK) {
            // Another workstation's commit may hold the file a moment.
            sqlite3_busy_timeout(handle, 10000);
            sqlite3_stmt *stmt = nullptr;
            rc = sqlite3_prepare_v2(handle, "pragma quick_check", -1, &stmt, nullptr);
            while (rc == SQLITE_OK || rc == SQLITE_ROW) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW) {
                    const auto *line = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
                    const std::string text = line ? line : "";
                    if (text != "ok")
                        found += (found.empty() ? "" : "\n") + text;
                }
            }
            if (rc != SQLITE_DONE)
                failure = sqlite3_errmsg(handle);
            sqlite3_finalize(stmt);
        } else if (handle) {
            failure = sqlite3_errmsg(handle);
        }
        // What the check did not need is not read any more.
        stop = true;
        reader.join();
        std::lock_guard<std::mutex> lock(mutex);
        db = nullptr;
        if (handle)
            sqlite3_close(handle);
        const int primary = rc & 0xff;
        if (primary == SQLITE_DONE) {
            ran = true;
            problems = found;
        } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            // The engine gave up on the damage itself.
            ran = true;
            problems = found.empty() ? failure : found + "\n" + failure;
        } else if (primary == SQLITE_INTERRUPT) {
            interrupted = true;
        } else {
            error = failure.empty() ? std::string("quick_check failed") : failure;
        }
        done = true;
        finished.notify_all();
    }

    void interrupt()
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        stop = true;
        finished.notify_all();
        if (db)
            sqlite3_interrupt(db);
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        hurry = true;
        finished.notify_all();
        finished.wait(lock, [this] { return done; });
    }
};

// The whole-file checks of this run, one per file: the state of the file it
// was made for (its stamp) and its check, running or finished.
class WholeFileChecks {
public:
    struct Entry {
        QString stamp;
        std::shared_ptr<WholeFileCheck> check;
    };

    static WholeFileChecks &instance()
    {
        static WholeFileChecks checks;
        return checks;
    }

    ~WholeFileChecks()
    {
        // Ending the program: checks still running are given up.
        std::vector<std::shared_ptr<WholeFileCheck>> all;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const Entry &e : std::as_const(m_files))
                all.push_back(e.check);
            all.insert(all.end(), m_retired.begin(), m_retired.end());
            m_files.clear();
            m_retired.clear();
        }
        for (const auto &c : all)
            c->interrupt();
        for (const auto &c : all)
            if (c->thread.joinable())
                c->thread.join();
    }

    // The check of the file in the state `stamp`: the one known, else a new one started.
    std::shared_ptr<WholeFileCheck> start(const QString &file, const QString &stamp, int delayMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reapFinished();
        auto it = m_files.find(file);
        if (it != m_files.end() && it->stamp == stamp) {
            std::lock_guard<std::mutex> checkLock(it->check->mutex);
            // A check that could not run (or was given up) is tried again.
            if (!it->check->done || it->check->ran)
                return it->check;
        }
        if (it != m_files.end()) {
            // The file changed since: what its last check finds no longer matters.
            it->check->interrupt();
            m_retired.push_back(it->check);
        }
        auto check = std::make_shared<WholeFileCheck>();
        ++m_started;
        const std::string path = QFile::encodeName(file).toStdString();
        check->thread = std::thread([check, path, delayMs] { check->run(path, delayMs); });
        m_files.insert(file, Entry{stamp, check});
        return check;
    }

    // The file's check, when one was started in this run.
    std::shared_ptr<WholeFileCheck> find(const QString &file, QString *stamp = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_files.constFind(file);
        if (it == m_files.constEnd())
            return nullptr;
        if (stamp)
            *stamp = it->stamp;
        return it->check;
    }

    // The file as it stands after this program's own commit: still sound when
    // it was found sound before and nobody else wrote meanwhile.
    void ownChange(const QString &file, const QString &newStamp)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_files.find(file);
        if (it == m_files.end())
            return;
        std::lock_guard<std::mutex> checkLock(it->check->mutex);
        if (it->check->done && it->check->ran && it->check->problems.empty())
            it->stamp = newStamp;
    }

    // The result of a check that ran on the caller's thread instead.
    void record(const QString &file, const QString &stamp, const QString &problems)
    {
        auto check = std::make_shared<WholeFileCheck>();
        check->done = true;
        check->ran = true;
        check->problems = problems.toStdString();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto it = m_files.constFind(file); it != m_files.constEnd())
            m_retired.push_back(it->check);
        m_files.insert(file, Entry{stamp, check});
    }

private:
    void reapFinished()
    {
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            bool done;
            {
                std::lock_guard<std::mutex> checkLock((*it)->mutex);
                done = (*it)->done;
            }
            if (done) {
                if ((*it)->thread.joinable())
                    (*it)->thread.join();
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }

public:
    std::atomic<quint64> m_started{0};

private:
    std::mutex m_mutex;
    QHash<QString, Entry> m_files;
    std::vector<std::shared_ptr<WholeFileCheck>> m_retired;
};

// What a connection knows of its file's check (user-interface thread only).
struct ConnectionCheck {
    bool writeWaits = false;       // the whole-file check's result is due before a write
    qint64 soundAtVersion = -1;    // data version at which the file was known sound
    qint64 pendingVersion = -1;    // data version when its check was started
};
QHash<const SqlConnection *, ConnectionCheck> &connectionChecks()
{
    // Never destroyed: a connection may close during the program's exit.
    static auto *checks = new QHash<const SqlConnection *, ConnectionCheck>;
    return *checks;
}

// The engine's data version of the file as the connection sees it (it
// changes with another connection's commit only), -1 when unknown.
qint64 dataVersion(SqlConnection &conn)
{
    QSqlQuery q(conn.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("pragma main.data_version")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// Before a write: waits for the whole-file check; throws when the file is damaged.
void beforeWrite(SqlConnection &conn)
{
    const auto it = connectionChecks().constFind(&conn);
    if (it == connectionChecks().constEnd() || !it->writeWaits)
        return;
    const QString problems = wholeFileProblems(conn);
    if (!problems.isEmpty())
        throw DamagedFile(damageText(conn, problems));
}

// True when the open transaction has changed a page of the named database
// (main, temp or an attached one): the engine opens the rollback journal at
// the first page it changes, and a statement that finds nothing to change
// (or stores a value equal to the one there) opens none. A database the
// connection has not opened has nothing changed; where the engine cannot be
// asked, assume a change.
bool changedPages(sqlite3 *engine, const char *schema = "main")
{
    if (!engine)
        return true;
    // Without a rollback journal (journal_mode off) the journal tells nothing.
    QByteArray mode;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = "pragma \"" + QByteArray(schema).replace('"', "\"\"") + "\".journal_mode";
    if (sqlite3_prepare_v2(engine, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        mode = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    if (mode.isEmpty() || mode.compare("off", Qt::CaseInsensitive) == 0)
        return true;
    sqlite3_file *journal = nullptr;
    if (sqlite3_file_control(engine, schema, SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK)
        return std::strcmp(schema, "main") == 0;
    return journal && journal->pMethods;
}

// True when the open transaction has changed a page of any of the
// connection's databases.
bool changedAnything(sqlite3 *engine)
{
    if (!engine)
        return true;
    for (int i = 0; const char *schema = sqlite3_db_name(engine, i); ++i)
        if (changedPages(engine, schema))
            return true;
    return false;
}

bool writeWaits(const SqlConnection &conn)
{
    const auto it = connectionChecks().constFind(&conn);
    return it != connectionChecks().constEnd() && it->writeWaits;
}

// After the connection's own commit: the file stays known sound when nobody else wrote.
void afterOwnCommit(SqlConnection &conn)
{
    const auto it = connectionChecks().find(&conn);
    if (it == connectionChecks().end() || it->soundAtVersion < 0 || conn.databaseFilePath().isEmpty())
        return;
    // The stamp first, then the version: unchanged, nobody else committed
    // before the stamp was read, so it is the state our commit left.
    const QString stamp = fileStamp(conn.databaseFilePath());
    if (dataVersion(conn) == it->soundAtVersion)
        WholeFileChecks::instance().ownChange(conn.databaseFilePath(), stamp);
    else
        it->soundAtVersion = -1;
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

void useDecimalRound(sqlite3 *handle)
{
    for (int argc : {1, 2})
        sqlite3_create_function(handle, "round", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                decimalRound, nullptr, nullptr);
}
} // namespace

DbProblem classifyError(const QSqlError &error, bool engineCodes)
{
    // SQLite's result codes, for the embedded server; ODBC drivers give their
    // own native codes, so for them the words decide.
    if (engineCodes) {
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

QString describeError(const QSqlError &error, const QString &file, bool engineCodes)
{
    const QString where = file.isEmpty() ? QStringLiteral("数据库")
                                         : QStringLiteral("数据库文件 %1 ").arg(QDir::toNativeSeparators(file));
    QString text;
    switch (classifyError(error, engineCodes)) {
    case DbProblem::Busy:
        text = QStringLiteral("另一工作站正在保存数据，数据库暂时被占用。请稍后再试。");
        break;
    case DbProblem::Full:
        text = file.isEmpty() ? QStringLiteral("磁盘空间不足，数据没有写入数据库；数据库保持原样。请腾出磁盘空间后再试。")
                              : desk::diskFullText(file);
        break;
    case DbProblem::ReadOnly:
        text = QStringLiteral("%1是只读的（文件或所在文件夹不允许写入），数据没有保存。请检查文件和文件夹的写入权限后再试。").arg(where);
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
    case DbProblem::Other:
        return SqlConnection::errorText(error);
    }
    desk::logDiagnostic(QStringLiteral("database error (%1, code %2): %3")
                            .arg(file.isEmpty() ? QStringLiteral("-") : file, error.nativeErrorCode(),
                                 (error.databaseText() + QLatin1Char(' ') + error.driverText()).trimmed()));
    return text;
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
    close();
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
    if (!m_open)
        throw DbError(QStringLiteral("连接未打开"));
    return QSqlDatabase::database(m_qtName, false);
}

void SqlConnection::open()
{
    close();
    const ConnectionText ct = ConnectionText::parse(m_text);
    const QString provider = ct.provider();
    if (!provider.isEmpty() && !provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)
        && !provider.startsWith(QLatin1String("SQLNCLI"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("不支持的数据提供程序：%1").arg(provider));
    QString error;
    const QString folder = resolveServer(ct.server(), &error);
    if (folder.isEmpty())
        throw DbError(error);
    QString database = ct.database().trimmed();
    if (database.isEmpty())
        database = QStringLiteral("master");
    if (database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0) {
        openMaster(folder);
    } else {
        const QString file = databaseFile(folder, database, &error);
        if (file.isEmpty())
            throw DbError(error);
        openFile(file, ct.value(QStringLiteral("Mode")).compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0);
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
            throw DbError(msg);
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
            throw DbError(msg);
        }
    }
    m_file = file;
    m_open = true;
    m_replaced = false;
    if (!fileIdentity(file, &m_fileDevice, &m_fileInode))
        m_fileDevice = m_fileInode = 0;
    watchCommits();
    // A file checked in this run: known sound as it stands (so that this
    // connection's commits keep it so), or its result still due before a write.
    QString stamp;
    if (const auto check = WholeFileChecks::instance().find(file, &stamp)) {
        const qint64 version = dataVersion(*this);
        bool sound;
        {
            std::lock_guard<std::mutex> lock(check->mutex);
            sound = check->done && check->ran && check->problems.empty();
        }
        const bool same = stamp == fileStamp(file);
        if (same && sound)
            connectionChecks()[this].soundAtVersion = version;
        else if (same)
            connectionChecks()[this] = ConnectionCheck{true, -1, version};
    }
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
    emit closing();
    m_prepared.clear();   // the statements go before the engine's connection
    if (m_inTransaction) {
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
    m_open = false;
    m_spillHeld = false;
    m_replaced = false;
    m_fileDevice = m_fileInode = 0;
    m_database.clear();
    m_folder.clear();
    m_file.clear();
    connectionChecks().remove(this);
}

QSqlQuery &SqlConnection::prepared(const QString &sql)
{
    // The refusals every statement of exec() meets: a file replaced under the
    // connection, and a transaction the engine has already given up.
    if (m_replaced)
        failReplaced();
    if (m_inTransaction && engineInAutocommit())
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError);
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throwError(q.lastError());
        it = m_prepared.insert(sql, q);
    }
    return it.value();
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

void SqlConnection::fail(const QString &text)
{
    if (m_inTransaction && m_firstError.isEmpty())
        m_firstError = text;
    throw DbError(text);
}

void SqlConnection::throwError(const QSqlError &error)
{
    // A write refused because the file was replaced under this connection
    // reads "readonly"; the person must hear what really happened.
    checkStillTheOpenedFile();
    fail(describeError(error, m_file));
}

void SqlConnection::beginTrans()
{
    if (m_inTransaction)
        throw DbError(QStringLiteral("连接上已有未结束的事务"));
    if (m_replaced)
        failReplaced();
    QSqlQuery q(database());
    // The whole-file check may still run: the transaction goes on, its reads
    // at once, and only its commit waits for the result, so a transaction
    // that finds nothing to change (a repeated login) waits for nothing.
    // Meanwhile no changed page may reach the file before the commit (the
    // engine takes this setting at the transaction's start).
    if (writeWaits(*this) && q.exec(QStringLiteral("pragma cache_spill = 0")))
        m_spillHeld = true;
    // Take the write lock now: a transaction that read first and then found
    // another writer would fail at once, without waiting.
    if (!q.exec(QStringLiteral("begin immediate"))) {
        releaseSpill();
        checkStillTheOpenedFile();
        throw DbError(describeError(q.lastError(), m_file));
    }
    m_inTransaction = true;
    m_firstError.clear();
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
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有活动的事务"));
    if (engineInAutocommit()) {
        // The engine ended the transaction itself after an error (a full disk,
        // for one): nothing was saved, and that error is the one to tell.
        const QString first = m_firstError;
        m_inTransaction = false;
        m_firstError.clear();
        releaseSpill();
        // What ended it may be damage the check is about to find: that is the
        // cause to tell.
        beforeWrite(*this);
        throw DbError(first.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : first);
    }
    if (writeWaits(*this) && changedPages(m_engine)) {
        // Nothing reaches a file before its check has found it sound; a
        // damaged one keeps what it held.
        try {
            beforeWrite(*this);
        } catch (...) {
            try {
                rollbackTrans();
            } catch (const DbError &) {
                // Why the commit was refused is what the person must hear.
            }
            throw;
        }
    }
    QSqlQuery q(database());
    if (!changedAnything(m_engine) && q.exec(QStringLiteral("rollback"))) {
        // Nothing to save: ending the transaction without a commit leaves the
        // file as it is, and does not wait for the readers of other
        // connections (a whole-file check, another workstation) to finish,
        // as the engine's commit of a write transaction would.
        m_inTransaction = false;
        m_firstError.clear();
        releaseSpill();
        return;
    }
    if (!q.exec(QStringLiteral("commit")))
        throwError(q.lastError());
    m_inTransaction = false;
    m_firstError.clear();
    releaseSpill();
    afterOwnCommit(*this);
}

void SqlConnection::rollbackTrans()
{
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有活动的事务"));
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

QString tableProblems(SqlConnection &conn, const QStringList &tables)
{
    QStringList problems;
    for (const QString &table : tables) {
        const bool schema = table.compare(QLatin1String("sqlite_master"), Qt::CaseInsensitive) == 0
            || table.compare(QLatin1String("sqlite_schema"), Qt::CaseInsensitive) == 0;
        QSqlQuery exists(conn.database());
        exists.setForwardOnly(true);
        if (!exists.prepare(QStringLiteral("select count(*) from main.sqlite_master where type = 'table' and name = ? collate nocase")))
            throw DbError(SqlConnection::userText(exists.lastError()));
        exists.addBindValue(table);
        if (!exists.exec())
            throw DbError(SqlConnection::userText(exists.lastError()));
        if (!schema && (!exists.next() || exists.value(0).toInt() == 0))
            continue;
        exists = QSqlQuery();
        QSqlQuery q(conn.database());
        q.setForwardOnly(true);
        // The engine checks the table's pages and those of its indexes only.
        if (!q.exec(QStringLiteral("pragma main.quick_check('%1')").arg(QString(table).replace(QLatin1Char('\''), QLatin1String("''")))))
            throw DbError(SqlConnection::userText(q.lastError()));
        while (q.next()) {
            const QString line = q.value(0).toString();
            if (line != QLatin1String("ok"))
                problems << line;
        }
    }
    return problems.join(QLatin1Char('\n'));
}

QString fileStamp(const QString &file)
{
    const QFileInfo info(file);
    QFile f(file);
    QByteArray header;
    if (f.open(QIODevice::ReadOnly))
        header = f.read(28);
    return QStringLiteral("%1|%2|%3")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(QString::fromLatin1(header.mid(24, 4).toHex()));
}

bool checkWholeFileInBackground(SqlConnection &conn)
{
    const QString file = conn.databaseFilePath();
    if (file.isEmpty())
        return false;
    // The version first: a commit of another writer after it shows at the
    // next reading, so the stamp below never passes for a state it is not.
    const qint64 version = dataVersion(conn);
    const QString stamp = fileStamp(file);
    const auto check = WholeFileChecks::instance().start(file, stamp, WholeFileCheck::kStartDelayMs);
    bool sound;
    {
        std::lock_guard<std::mutex> lock(check->mutex);
        sound = check->done && check->ran && check->problems.empty();
    }
    connectionChecks()[&conn] = sound ? ConnectionCheck{false, version, -1} : ConnectionCheck{true, -1, version};
    return sound;
}

void startWholeFileCheck(const QString &file)
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // Nothing reads the file yet: no reason to start later.
    WholeFileChecks::instance().start(file, fileStamp(file), 0);
}

namespace {
WholeFileWait &installedWait()
{
    static WholeFileWait wait;
    return wait;
}
} // namespace

void setWholeFileWait(WholeFileWait wait)
{
    installedWait() = std::move(wait);
}

QString wholeFileProblems(SqlConnection &conn)
{
    return wholeFileProblems(conn, installedWait());
}

QString wholeFileProblems(SqlConnection &conn, const WholeFileWait &wait)
{
    const QString file = conn.databaseFilePath();
    if (file.isEmpty())
        return QString();
    for (;;) {
        QString stamp;
        const auto check = WholeFileChecks::instance().find(file, &stamp);
        if (!check)
            return QString();
        if (wait && !check->isDone()) {
            {
                std::lock_guard<std::mutex> lock(check->mutex);
                check->hurry = true;
                check->finished.notify_all();
            }
            const QString name = conn.databaseName().isEmpty() ? QFileInfo(file).completeBaseName() : conn.databaseName();
            wait(name, file, [check] { return check->isDone(); });
        }
        check->wait();
        bool ran, interrupted;
        QString problems;
        {
            std::lock_guard<std::mutex> lock(check->mutex);
            ran = check->ran;
            interrupted = check->interrupted;
            problems = QString::fromStdString(check->problems);
        }
        if (interrupted)
            continue;   // a newer check of the file replaced it
        if (!ran) {
            // It could not run in the background: here, then, as before.
            problems = conn.integrityProblems();
            WholeFileChecks::instance().record(file, stamp, problems);
        }
        const auto it = connectionChecks().find(&conn);
        if (problems.isEmpty() && it != connectionChecks().end() && it->writeWaits)
            *it = ConnectionCheck{false, it->pendingVersion, -1};
        return problems;
    }
}

quint64 wholeFileChecksStarted()
{
    return WholeFileChecks::instance().m_started;
}

QString damageText(const SqlConnection &conn, const QString &problems)
{
    const QString name = conn.databaseName().isEmpty() ? QFileInfo(conn.databaseFilePath()).completeBaseName()
                                                        : conn.databaseName();
    // What the engine found helps whoever repairs the file; the person is told what to do.
    desk::logDiagnostic(QStringLiteral("integrity check of %1: %2")
                            .arg(conn.databaseFilePath(), problems.section(QLatin1Char('\n'), 0, 9)));
    return QStringLiteral("数据库“%1”已损坏，不能使用。请从备份恢复该数据库。").arg(name);
}

QSqlQuery SqlConnection::exec(const QString &sql, const QVariantList &params)
{
    if (m_replaced)
        failReplaced();
    if (m_inTransaction && engineInAutocommit())
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    const quint64 commits = m_commits;
    bool ok;
    const bool gated = !m_inTransaction && writeWaits(*this);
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
                beforeWrite(*this);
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
        afterOwnCommit(*this);
    if (m_inTransaction && engineInAutocommit()) {
        // The statement's error (or this statement itself) ended the transaction:
        // what follows must not be saved piecemeal outside it.
        fail(m_firstError.isEmpty() ? QStringLiteral("事务已被中止，数据未保存") : m_firstError);
    }
    return q;
}

} // namespace sqlsrv
