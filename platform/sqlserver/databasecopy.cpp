#include "databasecopy.h"

#include "connectiontext.h"
#include "diagnostics.h"
#include "serveraddress.h"
#include "serversession_p.h"
#include "sqlconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sqlite3.h>

#include <QDir>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sqlsrv {

namespace {

// How long a copy waits for other workstations' writes (the embedded engine)
// or for a table another session holds locked (the server) before it gives up.
constexpr int kPatienceMs = 10000;

// A year database dumps within a minute on an office's network; half an
// hour leaves room for a large one on a slow network and still ends a dump
// that hangs for any reason its connection does not notice.
std::atomic<int> g_dumpDeadline{30 * 60 * 1000};

const QString kPartSuffix = QStringLiteral(".part");

QString partFile(const QString &file) { return file + kPartSuffix; }

// The copy's ".part", made empty and readable by its owner alone before
// anything is written into it (the engine and pg_dump keep the mode of a
// file that exists), and locked while the copy is made, so that the clean-up
// of another start leaves it alone. -1 when it cannot be made.
int openPart(const QString &part)
{
    QFile::remove(part);
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Whatever the umask, and for a file that was there already.
    if (::fchmod(fd, 0600) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Holds the ".part" (see openPart) while it lives; a failed copy's goes with it.
class Part {
public:
    explicit Part(const QString &file) : m_path(partFile(file)), m_fd(openPart(m_path)) {}
    ~Part()
    {
        if (!m_kept)
            QFile::remove(m_path);
        // The engine's journal of the copy, which a copy that failed (a full
        // disk) leaves behind, taking what little room the disk has.
        QFile::remove(m_path + QStringLiteral("-journal"));
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Part(const Part &) = delete;
    Part &operator=(const Part &) = delete;
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // The copy was put in place: nothing is left to remove.
    void keep() { m_kept = true; }

private:
    QString m_path;
    int m_fd;
    bool m_kept = false;
};

// An amount of disk space as a person reads it.
QString spaceText(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((qMax<qint64>(0, bytes) + 1023) / 1024);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// A copy that did not fit on its disk: which file, how much it needs and
// how much the disk has (the engine's own words say neither, in English).
QString noRoomText(const QString &file, qint64 needed)
{
    const QStorageInfo disk(QFileInfo(file).absolutePath());
    const QString free = disk.isValid() ? spaceText(qMax<qint64>(0, disk.bytesAvailable())) : QStringLiteral("不足");
    return QStringLiteral("磁盘空间不足，备份文件 %1 没有写入：备份约需 %2 的可用空间，而该磁盘（%3）现在只有 %4 可用。"
                          "请腾出磁盘空间后再试。")
        .arg(QDir::toNativeSeparators(file), spaceText(needed),
             QDir::toNativeSeparators(disk.isValid() ? disk.rootPath() : QFileInfo(file).absolutePath()), free);
}

// Syncs the finished copy to disk and puts it in place of `file`.
bool putInPlace(const QString &part, const QString &file, QString *error, qint64 needed = 0)
{
    {
        QFile f(part);
        if (!f.open(QIODevice::ReadWrite) || f.size() == 0 || ::fsync(f.handle()) != 0) {
            const bool full = errno == ENOSPC || errno == EDQUOT;
            *error = full && needed > 0 ? noRoomText(file, needed) : QStringLiteral("无法写入%1").arg(file);
            return false;
        }
    }
    QFile::remove(file);   // two copies in the same second: the later one wins
    if (!QFile::rename(part, file)) {
        *error = QStringLiteral("无法写入%1").arg(file);
        return false;
    }
    return true;
}

bool copyEmbedded(SqlConnection &conn, const QString &file, QString *error)
{
    const QVariant handle = conn.database().driver()->handle();
    sqlite3 *source = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3 *const *>(handle.data())
                          : nullptr;
    if (!source) {
        *error = QStringLiteral("数据库连接不支持备份");
        return false;
    }
    Part part(file);
    if (!part.isOpen()) {
        *error = QStringLiteral("无法写入备份文件%1").arg(file);
        return false;
    }
    const QString temp = part.path();
    // What the copy needs on its disk: the database's pages, every one.
    const qint64 needed = QFileInfo(conn.databaseFilePath()).size();
    sqlite3 *target = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString message;
    if (rc == SQLITE_OK) {
        sqlite3_backup *b = sqlite3_backup_init(target, "main", source, "main");
        if (b) {
            // Another workstation writing holds the copy up; it waits a
            // little each time, but not for ever.
            QElapsedTimer waited;
            waited.start();
            do {
                rc = sqlite3_backup_step(b, 256);
                if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited.elapsed() < kPatienceMs)
                    sqlite3_sleep(50);
            } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited.elapsed() < kPatienceMs));
            sqlite3_backup_finish(b);
            if ((rc & 0xff) == SQLITE_FULL || sqlite3_system_errno(target) == ENOSPC)
                message = noRoomText(file, needed);
            else if (rc != SQLITE_DONE)
                message = QString::fromUtf8(sqlite3_errstr(rc));
        } else {
            message = QString::fromUtf8(sqlite3_errmsg(target));
        }
    } else {
        message = QString::fromUtf8(target ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
    }
    sqlite3_close(target);
    if (message.isEmpty() && putInPlace(temp, file, &message, needed)) {
        part.keep();
        return true;
    }
    *error = message;
    return false;
}

// What pg_dump said, as the person reads it: its last lines, without its
// program prefix and without the login.
QString dumpReason(const QByteArray &stderrText, const QStringList &secrets)
{
    QStringList lines;
    for (QString line : QString::fromLocal8Bit(stderrText).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("pg_dump: ")))
            line = line.mid(9);
        if (line.startsWith(QLatin1String("error: ")))
            line = line.mid(7);
        if (line.startsWith(QLatin1String("detail: ")) || line.startsWith(QLatin1String("hint: ")))
            continue;
        for (const QString &secret : secrets)
            if (!secret.isEmpty())
                line.replace(secret, QStringLiteral("…"));
        if (!line.isEmpty())
            lines << line;
    }
    return lines.mid(qMax(0, int(lines.size()) - 2)).join(QLatin1Char(' '));
}

// The cause of a failed dump in the words a person reads, from what pg_dump
// said; its own words (`reason`, without the login) when the cause is none of these.
QString dumpFailureText(const QString &said, const QString &reason, const QString &file)
{
    const auto has = [&said](const char *words) { return said.contains(QLatin1String(words), Qt::CaseInsensitive); };
    if (has("password authentication failed") || has("no password supplied") || has("role \"")
        || has("no pg_hba.conf entry") || has("permission denied"))
        return QStringLiteral("服务器拒绝了设置中的数据库登录（DbUser、DbPassword）或其权限不足");
    // The server went, or stopped answering, in the middle of the dump.
    if (has("could not receive data from server") || has("could not send data to server")
        || has("server closed the connection") || has("connection to server was lost") || has("ssl syscall error"))
        return QStringLiteral("与数据库服务器的连接已中断（服务器停止了响应或已关闭），请检查网络和服务器后再试");
    if (has("could not connect") || has("connection refused") || has("timeout expired") || has("could not translate host")
        || has("network is unreachable") || has("connection timed out"))
        return QStringLiteral("无法连接数据库服务器，请检查服务器名称、网络，以及服务器是否已启动");
    if (has("could not obtain lock") || has("lock timeout"))
        return QStringLiteral("另一工作站正在修改数据库的结构，请稍后再试");
    if (has("no space left") || has("disk quota exceeded"))
        return QStringLiteral("磁盘空间不足，备份文件 %1 没有写完，已删除。请腾出磁盘空间后再试").arg(QDir::toNativeSeparators(file));
    if (has("could not open output file") || has("could not write"))
        return QStringLiteral("无法写入备份文件%1").arg(file);
    if (has("version mismatch"))
        return QStringLiteral("本机的pg_dump版本低于服务器的版本，请安装与服务器相同版本的postgresql-client");
    return reason;
}

// A value of a libpq connection text, quoted.
QString connectionValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// The environment of a client tool of the server (pg_dump, psql): where to
// connect and as whom, and nothing of the caller's own PG settings.
QProcessEnvironment toolEnvironment(const ServerAddress &address, const ConnectionText &ct)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : env.keys())
        if (name.startsWith(QLatin1String("PG")))
            env.remove(name);
    env.insert(QStringLiteral("PGHOST"), address.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(address.port));
    env.insert(QStringLiteral("PGUSER"), ct.user());
    env.insert(QStringLiteral("PGPASSWORD"), ct.password());
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("TaxDesk"));
    // The server's side of the keepalives, as every session of the program has them.
    env.insert(QStringLiteral("PGOPTIONS"), serverSessionSettings(0, true));
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    return env;
}

// The database a tool connects to, with the options of every connection of
// the program (a server that stops answering is noticed).
// The login and the server of the connection's database; false, with the
// reason in `error`, when the connection is not to a server.
bool serverOfConnection(SqlConnection &conn, ConnectionText *ct, ServerAddress *address, QString *error)
{
    *ct = ConnectionText::parse(conn.connectionText());
    QString why;
    if (!resolveAddress(ct->server(), address, &why) || !address->onServer()) {
        *error = why.isEmpty() ? QStringLiteral("没有打开的数据库服务器连接") : why;
        return false;
    }
    return true;
}

// What a tool's messages may never show: the login's password and name.
QStringList toolSecrets(const ConnectionText &ct)
{
    QStringList secrets{ct.password()};
    if (!ct.user().isEmpty())
        secrets << QLatin1Char('"') + ct.user() + QLatin1Char('"');
    return secrets;
}

QString toolTarget(const QString &database)
{
    return QStringLiteral("dbname=") + connectionValue(database) + QLatin1Char(' ') + serverTcpOptions().join(QLatin1Char(' '));
}

bool copyFromServer(SqlConnection &conn, const QString &file, QString *error)
{
    ConnectionText ct;
    ServerAddress address;
    if (!serverOfConnection(conn, &ct, &address, error))
        return false;
    // The database's own name on the server (the login finds it without
    // regard to letter case), as the connection keeps it.
    const QString database = conn.serverDatabaseName();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (program.isEmpty()) {
        *error = QStringLiteral("找不到数据库服务器的备份程序pg_dump（Debian软件包postgresql-client），数据库没有备份");
        return false;
    }
    Part part(file);
    if (!part.isOpen()) {
        *error = QStringLiteral("无法写入备份文件%1").arg(file);
        return false;
    }
    // Where to connect and as whom go through the environment only: nothing
    // of the login is on the command line, which every user of the machine
    // can read, and no setting of the caller's own (a service file, another
    // password file) leads the dump elsewhere. The database and the
    // connection's options (a server that stops answering is noticed as
    // every connection of the program notices it) are no secret.
    QProcessEnvironment env = toolEnvironment(address, ct);
    // A name of its own on the server's list of sessions, by which the
    // dump's session is ended when the program stops waiting for it.
    static std::atomic<int> dumps{0};
    const QString application = QStringLiteral("TaxDesk backup %1-%2").arg(::getpid()).arg(++dumps);
    env.insert(QStringLiteral("PGAPPNAME"), application);
    const QString target = toolTarget(database);
    QProcess dump;
    dump.setProcessEnvironment(env);
    dump.setProgram(program);
    dump.setArguments({QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                       QStringLiteral("--lock-wait-timeout=%1").arg(kPatienceMs), QStringLiteral("--file=") + part.path(),
                       QStringLiteral("--dbname=") + target});
    dump.setStandardInputFile(QProcess::nullDevice());
    // The dump leads a process group of its own, which is what ends at the
    // deadline (with whatever it started), and it ends with this program.
    dump.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    dump.start();
    bool finished = false;
    bool overdue = false;
    bool stopped = false;   // the person stopped waiting
    bool silent = false;    // the server sent nothing for the answer's deadline
    if (dump.waitForStarted()) {
        const qint64 group = dump.processId();
        QElapsedTimer since;
        since.start();
        const int deadline = dumpDeadline();
        // What the dump has read so far (its connection to the server
        // above all): a server that answers keeps it growing; one stopped
        // or stalled on its disk leaves it still.
        const QString io = QStringLiteral("/proc/%1/io").arg(group);
        const auto bytesRead = [&io]() -> qint64 {
            QFile f(io);
            if (!f.open(QIODevice::ReadOnly))
                return -1;
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("rchar:"))
                    return line.mid(6).trimmed().toLongLong();
            return -1;
        };
        qint64 lastRead = bytesRead();
        QElapsedTimer quiet;
        quiet.start();
        waitForServer(
            QStringLiteral("正在备份数据库“%1”").arg(database),
            [&] {
                if (dump.state() == QProcess::NotRunning || dump.waitForFinished(0))
                    return true;
                if (stopped)
                    return true;
                const qint64 read = bytesRead();
                if (read != lastRead) {
                    lastRead = read;
                    quiet.restart();
                }
                silent = read >= 0 && quiet.elapsed() >= answerDeadline();
                overdue = since.elapsed() >= deadline;
                return silent || overdue;
            },
            [&] { stopped = true; });
        if ((overdue || silent || stopped) && dump.state() != QProcess::NotRunning) {
            ::kill(pid_t(-group), SIGKILL);
            dump.waitForFinished(5000);
            // Its session on the server goes too (one that is stopped goes
            // as soon as it runs again), and with it the locks it holds.
            QString noAddress;
            const QString hostAddress = serverHostAddress(address, QStringLiteral("正在停止备份"), &noAddress);
            if (!hostAddress.isEmpty()) {
                const QString endIt =
                    QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where application_name = $1");
                ServerSignal end(serverParameters(address, ct.user(), ct.password(), database, hostAddress), endIt, endIt,
                                 application.toUtf8());
                QElapsedTimer ending;
                ending.start();
                waitForServer(QStringLiteral("正在停止备份"), [&] {
                    end.step();
                    return end.answered() || end.failed() || ending.elapsed() >= 3000;
                });
            }
        }
        finished = !overdue && !silent && !stopped && dump.state() == QProcess::NotRunning;
    }
    const QByteArray said = dump.readAllStandardError();
    if (!finished || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        // As every message of a server connection: neither the password nor the user's quoted name.
        const QStringList secrets = toolSecrets(ct);
        const int deadline = dumpDeadline();
        const QString within = deadline % 60000 == 0 ? QStringLiteral("%1分钟").arg(deadline / 60000)
                                                      : QStringLiteral("%1秒").arg((deadline + 999) / 1000);
        const QString reason = stopped  ? QStringLiteral("已按要求停止等待，备份已取消")
                               : silent ? QStringLiteral("数据库服务器在%1秒内没有答复（服务器停止了响应，或它的磁盘出了问题），"
                                                         "已停止等待，备份已取消")
                                              .arg((answerDeadline() + 999) / 1000)
                               : overdue  ? QStringLiteral("备份程序在%1内没有完成，已被终止").arg(within)
                               : finished ? dumpReason(said, secrets)
                                          : dump.errorString();
        desk::logDiagnostic(QStringLiteral("pg_dump of %1 on %2 failed (exit %3): %4 %5")
                                .arg(database, address.text())
                                .arg(dump.exitCode())
                                .arg(reason, dumpReason(said, secrets)));
        *error = QStringLiteral("数据库服务器%1上的数据库%2没有备份（pg_dump）：%3")
                     .arg(address.text(), database,
                          overdue || silent || stopped ? reason
                          : reason.isEmpty() ? QStringLiteral("备份程序异常结束")
                                             : dumpFailureText(QString::fromLocal8Bit(said), reason, file));
        return false;
    }
    if (!putInPlace(part.path(), file, error))
        return false;
    part.keep();
    return true;
}

bool restoreEmbedded(SqlConnection &conn, const QString &file, QString *error)
{
    const QVariant handle = conn.database().driver()->handle();
    sqlite3 *target = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3 *const *>(handle.data())
                          : nullptr;
    if (!target) {
        *error = QStringLiteral("数据库连接不支持恢复");
        return false;
    }
    sqlite3 *source = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &source, SQLITE_OPEN_READONLY, nullptr);
    QString message;
    if (rc == SQLITE_OK) {
        // The backup copies pages as they are: a copy cut short or damaged
        // would be put in place as it is. It is read whole first.
        sqlite3_stmt *check = nullptr;
        QStringList found;
        rc = sqlite3_prepare_v2(source, "pragma quick_check", -1, &check, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
            if (line != QLatin1String("ok"))
                found << line;
            rc = SQLITE_OK;
        }
        sqlite3_finalize(check);
        if (rc != SQLITE_DONE)
            message = QStringLiteral("副本无法读取（%1）").arg(QString::fromUtf8(sqlite3_errmsg(source)));
        else if (!found.isEmpty())
            message = QStringLiteral("副本已损坏（%1）").arg(found.mid(0, 3).join(QLatin1Char(' ')));
        rc = message.isEmpty() ? SQLITE_OK : SQLITE_CORRUPT;
    }
    if (!message.isEmpty()) {
        // told above
    } else if (rc == SQLITE_OK) {
        // The copy's pages go into the open file in one write transaction of
        // the engine's: a cut-off restore is rolled back by its journal.
        sqlite3_backup *b = sqlite3_backup_init(target, "main", source, "main");
        if (b) {
            QElapsedTimer waited;
            waited.start();
            do {
                rc = sqlite3_backup_step(b, -1);
                if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited.elapsed() < kPatienceMs)
                    sqlite3_sleep(50);
            } while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited.elapsed() < kPatienceMs));
            sqlite3_backup_finish(b);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                message = QStringLiteral("其他工作站正在使用数据库，请关闭其他工作站上的程序后重试");
            else if (rc != SQLITE_DONE)
                message = QString::fromUtf8(sqlite3_errstr(rc));
        } else {
            message = QString::fromUtf8(sqlite3_errmsg(target));
        }
    } else {
        message = QString::fromUtf8(source ? sqlite3_errmsg(source) : sqlite3_errstr(rc));
    }
    sqlite3_close(source);
    if (message.isEmpty())
        return true;
    *error = message;
    return false;
}

// What psql or pg_restore said, as the person reads it: its last lines
// without the program's prefixes and without the login.
QString toolReason(const QByteArray &stderrText, const QStringList &secrets)
{
    static const QRegularExpression prefix(QStringLiteral(R"(^(?:psql|pg_restore)(?::[^:]*:\d+)?:\s*)"));
    static const QRegularExpression level(QStringLiteral(R"(^(?:ERROR|FATAL|error|fatal):\s*)"));
    QStringList lines;
    for (QString line : QString::fromLocal8Bit(stderrText).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed().remove(prefix).remove(level).trimmed();
        if (line.startsWith(QLatin1String("DETAIL:")) || line.startsWith(QLatin1String("HINT:"))
            || line.startsWith(QLatin1String("detail:")) || line.startsWith(QLatin1String("hint:"))
            || line.startsWith(QLatin1String("CONTEXT:")) || line.startsWith(QLatin1String("LINE ")) || line.startsWith(QLatin1Char('^')))
            continue;
        for (const QString &secret : secrets)
            if (!secret.isEmpty())
                line.replace(secret, QStringLiteral("…"));
        if (!line.isEmpty())
            lines << line;
    }
    return lines.mid(qMax(0, int(lines.size()) - 2)).join(QLatin1Char(' '));
}

// Everything the restore removes before the dump is read back: the schemas
// the login owns and "public", made again as a new database has it (the dump
// then sets what differed). Objects made after the copy go with them.
const char *const kClearForRestore = R"(do $restore$
declare s name;
begin
  for s in select nspname from pg_catalog.pg_namespace
           where nspname <> 'information_schema' and nspname not like 'pg\_%'
             and (nspname = 'public'
                  or nspowner = (select oid from pg_catalog.pg_roles where rolname = current_user))
  loop
    execute format('drop schema %I cascade', s);
  end loop;
end
$restore$;
create schema public authorization pg_database_owner;
grant usage on schema public to public;
comment on schema public is 'standard public schema';)";

bool restoreToServer(SqlConnection &conn, const QString &file, QString *error)
{
    ConnectionText ct;
    ServerAddress address;
    if (!serverOfConnection(conn, &ct, &address, error))
        return false;
    const QString database = conn.serverDatabaseName();
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("pg_restore"));
    const QString writer = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (reader.isEmpty() || writer.isEmpty()) {
        *error = QStringLiteral("找不到数据库服务器的恢复程序pg_restore和psql（Debian软件包postgresql-client）");
        return false;
    }
    QProcessEnvironment env = toolEnvironment(address, ct);
    // Another workstation's open transaction holds the restore up for a
    // while, not for ever; the server's notices are no business of ours.
    env.insert(QStringLiteral("PGOPTIONS"),
               QStringLiteral("-c lock_timeout=%1 -c client_min_messages=warning").arg(kPatienceMs));
    // The dump is read whole into statements first (beside the copy,
    // readable by its owner alone, gone afterwards): psql commits what it
    // was given once its input ends, so it is given only a dump read to its
    // end, never one cut off half-way.
    Part statements(file + QStringLiteral(".sql"));
    if (!statements.isOpen()) {
        *error = QStringLiteral("无法写入%1").arg(statements.path());
        return false;
    }
    QElapsedTimer since;
    since.start();
    bool overdue = false;
    // Runs a tool to its end within what is left of the deadline; false when
    // it did not start or ran past the deadline (then it is ended).
    const auto runTool = [&](QProcess &p) {
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        // A process group of its own, ended at the deadline, and it ends
        // with this program (the server then rolls the restore back).
        p.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        p.start();
        if (!p.waitForStarted())
            return false;
        const int deadline = dumpDeadline();
        waitForServer(QStringLiteral("正在恢复数据库“%1”").arg(database), [&] {
            if (p.state() == QProcess::NotRunning || p.waitForFinished(0))
                return true;
            overdue = since.elapsed() >= deadline;
            return overdue;
        });
        if (overdue && p.state() != QProcess::NotRunning) {
            ::kill(pid_t(-p.processId()), SIGKILL);
            p.waitForFinished(5000);
        }
        return !overdue && p.state() == QProcess::NotRunning;
    };
    QProcess dump;
    dump.setProgram(reader);
    dump.setArguments({QStringLiteral("--file=") + statements.path(), file});
    const bool read = runTool(dump) && dump.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0;
    // One transaction: the clearing and every statement of the dump, or
    // nothing (the first error stops psql, which then rolls back).
    QProcess run;
    bool finished = false;
    if (read) {
        run.setProgram(writer);
        run.setArguments({QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"), QStringLiteral("--no-password"),
                          QStringLiteral("--set=ON_ERROR_STOP=1"), QStringLiteral("--single-transaction"),
                          QStringLiteral("--command=") + QString::fromUtf8(kClearForRestore),
                          QStringLiteral("--file=") + statements.path(), QStringLiteral("--dbname=") + toolTarget(database)});
        finished = runTool(run);
    }
    const bool ran = read && finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    if (ran)
        return true;
    const QStringList secrets = toolSecrets(ct);
    const QString said = toolReason(run.readAllStandardError(), secrets);
    const QString readerSaid = toolReason(dump.readAllStandardError(), secrets);
    desk::logDiagnostic(QStringLiteral("restore of %1 on %2 from %3 failed (psql exit %4, pg_restore exit %5): %6 %7")
                            .arg(database, address.text(), file)
                            .arg(run.exitCode())
                            .arg(dump.exitCode())
                            .arg(said, readerSaid));
    const auto has = [&](const char *words) {
        return said.contains(QLatin1String(words), Qt::CaseInsensitive) || readerSaid.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    QString reason;
    if (overdue)
        reason = QStringLiteral("恢复在%1分钟内没有完成，已被终止").arg(qMax(1, dumpDeadline() / 60000));
    else if (has("lock timeout") || has("could not obtain lock"))
        reason = QStringLiteral("其他工作站正在使用数据库，请关闭其他工作站上的程序后重试");
    else if (has("must be owner") || has("permission denied"))
        reason = QStringLiteral("设置中的数据库登录（DbUser）不是数据库中各对象的所有者，不能恢复");
    else if (has("password authentication failed") || has("no password supplied") || has("no pg_hba.conf entry"))
        reason = QStringLiteral("服务器拒绝了设置中的数据库登录（DbUser、DbPassword）");
    else if (has("could not connect") || has("connection refused") || has("timeout expired") || has("server closed the connection")
             || has("connection to server was lost") || has("could not receive data from server"))
        reason = QStringLiteral("与数据库服务器的连接失败或中断，请检查网络和服务器后再试");
    else if (has("unsupported version") || has("input file appears to be a text format dump") || has("did not find magic string")
             || has("could not read input file") || has("could not open input file"))
        reason = QStringLiteral("副本无法读取（%1）").arg(readerSaid.isEmpty() ? said : readerSaid);
    else
        reason = !said.isEmpty() ? said : !readerSaid.isEmpty() ? readerSaid : QStringLiteral("恢复程序异常结束");
    *error = QStringLiteral("数据库服务器%1上的数据库%2没有恢复（数据库保持原样）：%3").arg(address.text(), database, reason);
    return false;
}

} // namespace

bool restoreDatabase(SqlConnection &conn, const QString &file, QString *error)
{
    QString why;
    bool ok = false;
    if (!conn.isOpen())
        why = QStringLiteral("没有打开的数据库");
    else if (conn.inTransaction())
        why = QStringLiteral("连接上有未结束的事务");
    else if (!QFileInfo(file).isFile())
        why = QStringLiteral("副本%1不存在").arg(file);
    else
        ok = conn.onServer() ? restoreToServer(conn, file, &why) : restoreEmbedded(conn, file, &why);
    if (error)
        *error = why;
    return ok;
}

void setDumpDeadline(int milliseconds)
{
    g_dumpDeadline = qMax(1, milliseconds);
}

int dumpDeadline()
{
    return g_dumpDeadline;
}

QStringList removeUnfinishedCopies(const QString &folder)
{
    QStringList removed;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return removed;
    const QDir dir(folder);
    for (const QFileInfo &fi : dir.entryInfoList({QLatin1Char('*') + kPartSuffix}, QDir::Files | QDir::Hidden)) {
        const QByteArray path = QFile::encodeName(fi.absoluteFilePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A copy being made holds its ".part" locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0) {
            removed << fi.absoluteFilePath();
            desk::logDiagnostic(QStringLiteral("removed %1, left by a copy that was cut off").arg(fi.absoluteFilePath()));
        }
        ::close(fd);
    }
    return removed;
}

bool copyDatabase(SqlConnection &conn, const QString &file, QString *error)
{
    QString why;
    const bool ok = conn.isOpen() ? (conn.onServer() ? copyFromServer(conn, file, &why) : copyEmbedded(conn, file, &why))
                                  : (why = QStringLiteral("没有打开的数据库"), false);
    if (error)
        *error = why;
    return ok;
}

} // namespace sqlsrv
