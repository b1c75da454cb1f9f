// The whole-file check of the embedded engine's year databases (see
// filecheck.h), and what the connection asks of it (filecheckhooks.h).
//
// A clean check is written down beside the database ("<file>-checked"): the
// file's identity as the system keeps it (inode, size, modification and
// change times to the nanosecond) with the engine's change counter, page
// count and a digest of the first page. Any program that writes the file
// moves its change time, which no program can set back, so a file whose
// identity is still the one written down holds what was found sound, and is
// not read whole again: not at the next start-up, nor at another workstation
// that shares the folder. This program's own commits on a file known sound
// write the new identity down; a write by anything else (another program's
// statement, a disk fault that rewrote pages, a file copied or restored over
// it) leaves another identity, and the whole file is checked again before
// this program writes to it. Where the system keeps no change time (Windows)
// nothing is written down and every run checks the file whole. (A file
// system whose times are coarser than its writes could give a write in the
// very tick of this program's last commit the same times; current Linux
// kernels give a change after its time was read a finer one.)

#include "filecheck.h"
#include "filecheckhooks.h"

#include "diagnostics.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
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

// The record of the last clean check of `file`, beside it.
QString recordPath(const QString &file)
{
    return file + QStringLiteral("-checked");
}

const QByteArray kRecordHead = QByteArrayLiteral("TaxDesk whole-file check 1\n");

// True when the record beside the file says a check found it sound in the
// state `stamp` (an identity that can be written down at all).
bool recordedSound(const QString &file, const QString &stamp)
{
    if (!stamp.startsWith(QLatin1String("ino:")))
        return false;
    QFile f(recordPath(file));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = f.read(4096);
    return content == kRecordHead + stamp.toUtf8() + '\n';
}

// Writes down that the file was found sound in the state `stamp`. Not synced:
// a record lost with the machine's power costs one more whole check, and a
// half-written one matches no file.
void recordSound(const QString &file, const QString &stamp)
{
    if (!stamp.startsWith(QLatin1String("ino:")))
        return;
    const QString path = recordPath(file);
    const QString part = path + QStringLiteral(".part");
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;   // a folder that takes no new file: the next run checks again
    const QByteArray content = kRecordHead + stamp.toUtf8() + '\n';
    const bool written = f.write(content) == content.size() && f.flush();
    f.close();
    if (!written || !(QFile::remove(path) || !QFile::exists(path)) || !QFile::rename(part, path))
        QFile::remove(part);
}

// The file holds damage (or may): no record may vouch for it.
void forgetSound(const QString &file)
{
    QFile::remove(recordPath(file));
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

    void run(const QString &path, const QString &stamp, int delayMs)
    {
        const std::string file = QFile::encodeName(path).toStdString();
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
        {
            std::lock_guard<std::mutex> lock(mutex);
            db = nullptr;
            if (handle)
                sqlite3_close(handle);
        }
        bool sawAll = false, sound = false;
        std::string seen, why;
        const int primary = rc & 0xff;
        if (primary == SQLITE_DONE) {
            sawAll = true;
            seen = found;
            sound = found.empty();
        } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            // The engine gave up on the damage itself.
            sawAll = true;
            seen = found.empty() ? failure : found + "\n" + failure;
        } else if (primary != SQLITE_INTERRUPT) {
            why = failure.empty() ? std::string("quick_check failed") : failure;
        }
        // Written down before anyone hears the result, so that no commit of
        // this program (which waits for it) comes between; only when nobody
        // wrote the file while it was read.
        if (sound && fileStamp(path) == stamp)
            recordSound(path, stamp);
        else if (sawAll && !sound)
            forgetSound(path);
        std::lock_guard<std::mutex> lock(mutex);
        ran = sawAll;
        problems = seen;
        error = why;
        interrupted = primary == SQLITE_INTERRUPT;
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

    ~WholeFileChecks() { forget(); }

    // Ending the program (or as if): checks still running are given up.
    void forget()
    {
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
        if (recordedSound(file, stamp))
            return knownSound(file, stamp);
        if (it != m_files.end()) {
            // The file changed since: what its last check finds no longer matters.
            it->check->interrupt();
            m_retired.push_back(it->check);
        }
        auto check = std::make_shared<WholeFileCheck>();
        ++m_started;
        check->thread = std::thread([check, file, stamp, delayMs] { check->run(file, stamp, delayMs); });
        m_files.insert(file, Entry{stamp, check});
        return check;
    }

    // The file's check, when one was started in this run for the file as it
    // stands (`stamp`), or a check of an earlier run found it sound as it stands.
    std::shared_ptr<WholeFileCheck> current(const QString &file, const QString &stamp)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_files.constFind(file);
        if (it != m_files.constEnd() && it->stamp == stamp)
            return it->check;
        if (recordedSound(file, stamp))
            return knownSound(file, stamp);
        return nullptr;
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
        if (it->check->done && it->check->ran && it->check->problems.empty()) {
            it->stamp = newStamp;
            recordSound(file, newStamp);
        }
    }

    // The result of a check that ran on the caller's thread instead.
    void record(const QString &file, const QString &stamp, const QString &problems)
    {
        auto check = std::make_shared<WholeFileCheck>();
        check->done = true;
        check->ran = true;
        check->problems = problems.toStdString();
        if (!problems.isEmpty())
            forgetSound(file);
        else if (fileStamp(file) == stamp)
            recordSound(file, stamp);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto it = m_files.constFind(file); it != m_files.constEnd())
            m_retired.push_back(it->check);
        m_files.insert(file, Entry{stamp, check});
    }

private:
    // A finished clean check of the file as it stands, from the record of an
    // earlier one (the registry's lock held).
    std::shared_ptr<WholeFileCheck> knownSound(const QString &file, const QString &stamp)
    {
        auto check = std::make_shared<WholeFileCheck>();
        check->done = true;
        check->ran = true;
        if (const auto it = m_files.constFind(file); it != m_files.constEnd()) {
            it->check->interrupt();
            m_retired.push_back(it->check);
        }
        m_files.insert(file, Entry{stamp, check});
        return check;
    }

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

} // namespace

namespace filecheck {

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
bool changedPages(sqlite3 *engine, const char *schema)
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

void opened(SqlConnection &conn, const QString &file)
{
    // A file checked in this run, or by an earlier one and unchanged since:
    // known sound as it stands (so that this connection's commits keep it
    // so), or its result still due before a write.
    const auto check = WholeFileChecks::instance().current(file, fileStamp(file));
    if (!check)
        return;
    const qint64 version = dataVersion(conn);
    bool sound;
    {
        std::lock_guard<std::mutex> lock(check->mutex);
        sound = check->done && check->ran && check->problems.empty();
    }
    if (sound)
        connectionChecks()[&conn].soundAtVersion = version;
    else
        connectionChecks()[&conn] = ConnectionCheck{true, -1, version};
}

void closed(const SqlConnection &conn)
{
    connectionChecks().remove(&conn);
}

} // namespace filecheck

QString tableProblems(SqlConnection &conn, const QStringList &tables)
{
    if (conn.onServer())
        return QString();   // the server keeps its own files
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
    // The first page: the engine's header (change counter, page count, free
    // pages, schema cookie) and the root of the schema.
    QFile f(file);
    QByteArray first;
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray header = f.read(100);
        const int size = header.size() >= 18 ? (quint8(header[16]) << 8 | quint8(header[17])) : 0;
        first = header + f.read((size == 1 ? 65536 : qMax(size, 512)) - header.size());
    }
    const QByteArray digest = QCryptographicHash::hash(first, QCryptographicHash::Sha1).toHex();
    const QString counter = QString::fromLatin1(first.mid(24, 4).toHex());
#ifdef Q_OS_UNIX
    // Every write moves the change time, and nobody can set it back.
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0)
        return QStringLiteral("ino:%1 size:%2 mtime:%3.%4 ctime:%5.%6 counter:%7 first:%8")
            .arg(qulonglong(st.st_ino))
            .arg(qlonglong(st.st_size))
            .arg(qlonglong(st.st_mtim.tv_sec))
            .arg(qlonglong(st.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'))
            .arg(qlonglong(st.st_ctim.tv_sec))
            .arg(qlonglong(st.st_ctim.tv_nsec), 9, 10, QLatin1Char('0'))
            .arg(counter, QString::fromLatin1(digest));
#endif
    const QFileInfo info(file);
    return QStringLiteral("size:%1 mtime:%2 counter:%3 first:%4")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(counter, QString::fromLatin1(digest));
}

bool checkWholeFileInBackground(SqlConnection &conn)
{
    if (conn.onServer())
        return true;   // no file of ours: nothing to check, nothing to wait for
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
    if (file.isEmpty() || conn.onServer())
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
            // Nothing may use the connection while its statement waits.
            SqlConnection::Waiting hold(conn);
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

void forgetWholeFileChecks()
{
    WholeFileChecks::instance().forget();
    connectionChecks().clear();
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

} // namespace sqlsrv
