/*
 * Carries out the updater's small routines for files, paths, processes and the log. Checksums of
 * files go through zlib's crc32, and checksums of bytes in memory use a table built once;
 * copyIfChanged relies on the file checksum to skip a copy. Paths are handled two ways:
 * resolvePath joins text only, while realPath asks the file system and follows links, and
 * FolderBounds and startedFrom both rest on it. The process routines list this user's processes
 * afresh on each call, match names with the platform's letter case, and killProcesses asks before
 * it forces. Log lines go to a folder derived from the base path that setLogBasePath stores.
 */
#include "updateutils.h"

#include "settingsstore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <zlib.h>

#include <array>
#include <filesystem>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#include <tlhelp32.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace upd {

namespace {

const std::array<quint32, 256> &crcTable()
{
    // A function-local static, so the table is built once, on first use, and the language makes
    // that first build thread-safe.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Both separators count on every platform, whatever the system uses.
bool isDelimiter(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

bool isAbsolute(const QString &path)
{
    // Absolute means a drive at index 1 ("C:\" or "C:/"), a "\\" or "//" share, or an address with
    // "://" anywhere. A path that begins with a single "\" is not absolute here; resolvePath
    // treats it as rooted on the base.
    return path.mid(1, 2) == QLatin1String(":\\") || path.mid(1, 2) == QLatin1String(":/")
           || path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))
           || path.contains(QLatin1String("://"));
}

QString parentOf(const QString &folder)
{
    // Only "\" is searched for, because resolvePath has already turned every "/" into "\". A
    // folder with no "\" gives an empty parent.
    const int at = folder.lastIndexOf(QLatin1Char('\\'));
    return at < 0 ? QString() : folder.left(at);
}

// Stored by setLogBasePath and read again by appendLog for each line.
QString g_logBase;

// The path the file system would reach: each link followed where it exists,
// so a ".." after a link climbs from where the link leads (as the system
// does), not from the link's own folder. The part that does not exist yet is
// kept as written. The longest leading part that exists is resolved by the
// system in one call; only what follows it (a name or two of files still to
// be made) is taken a component at a time. (Resolving every component on its
// own cost a package of 2,000 files some 40,000 path lookups per check.)
QString realPath(const QString &path)
{
    QString abs = QDir::fromNativeSeparators(path);
    // Relative paths are taken against the current directory, so the result depends on it.
    if (QDir::isRelativePath(abs))
        abs = QDir::currentPath() + QLatin1Char('/') + abs;
    const QStringList parts = abs.split(QLatin1Char('/'));
    // parts[0] is empty for "/…", or a drive ("C:").
    const QString root = abs.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : parts.value(0) + QLatin1Char('/');
    auto join = [](const QString &base, const QString &name) {
        return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
    };
    QString current = root;
    qsizetype done = 1;   // parts taken into `current`
    // Prefixes are tried from the longest down. For "/a/b/new/x", where only "/a/b" exists, k=5
    // and k=4 fail, k=3 succeeds, done becomes 3, and the walk below starts at "new".
    for (qsizetype k = parts.size(); k > 1; --k) {
        // Whether it exists is asked first: one look-up, where resolving a
        // path that does not exist takes one for each of its components.
        const QFileInfo prefix(root + parts.mid(1, k - 1).join(QLatin1Char('/')));
        // A dangling link has no canonical path, so the search moves on to a shorter prefix and
        // the walk below follows that link through its target.
        const QString canonical = prefix.exists() || prefix.isSymLink() ? prefix.canonicalFilePath() : QString();
        if (!canonical.isEmpty()) {
            current = canonical;
            done = k;
            break;
        }
    }
    // When no prefix exists, done stays 1 and every part after the root is walked one at a time.
    for (qsizetype i = done; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // The parent of whatever current has resolved to, not the textual parent, so ".."
            // after a link climbs from the link's target.
            current = QFileInfo(current).path();
            continue;
        }
        const QString next = join(current, part);
        const QFileInfo fi(next);
        if (fi.isSymLink()) {
            const QString canonical = fi.canonicalFilePath();
            // A link whose target does not exist yet still leads there.
            current = canonical.isEmpty() ? QDir::cleanPath(fi.symLinkTarget()) : canonical;
        } else if (fi.exists()) {
            const QString canonical = fi.canonicalFilePath();
            // If canonicalisation fails anyway, the joined text is kept.
            current = canonical.isEmpty() ? next : canonical;
        } else {
            current = next;
        }
    }
    // Doubled and trailing slashes are removed so that the prefix test in FolderBounds::contains
    // compares like with like.
    return QDir::cleanPath(current);
}

struct ProcessEntry {
    // fileName holds only the executable's name; fullPath holds the whole path with "/"
    // separators.
    qint64 pid;
    QString fileName;
    QString fullPath;
};

// Every process of the current user other than this one. On Windows a process that cannot be
// opened is left out; elsewhere each /proc entry owned by another user is left out.
QList<ProcessEntry> ownProcesses()
{
    QList<ProcessEntry> list;
#ifdef Q_OS_WIN
    // Only this user's processes: the owner of each is compared with ours.
    auto userSid = [](HANDLE process, QByteArray *sid) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(process, TOKEN_QUERY, &token))
            return false;
        DWORD size = 0;
        // This first call only learns the size the token's user information needs.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        QByteArray buffer(int(size), '\0');
        const bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
        CloseHandle(token);
        if (!ok)
            return false;
        PSID p = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
        *sid = QByteArray(reinterpret_cast<const char *>(p), int(GetLengthSid(p)));
        return true;
    };
    QByteArray mine;
    // If our own SID cannot be read, the list stays empty and nothing is matched or ended.
    if (!userSid(GetCurrentProcess(), &mine))
        return list;
    const DWORD self = GetCurrentProcessId();
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return list;
    PROCESSENTRY32W e;
    e.dwSize = sizeof(e);
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        if (e.th32ProcessID == self)
            continue;
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
        if (!h)
            continue;   // not ours to look at, so not ours to end
        QByteArray sid;
        wchar_t path[MAX_PATH * 4];
        DWORD length = DWORD(std::size(path));
        const bool own = userSid(h, &sid) && sid == mine;
        // The full image path when it can be read. Otherwise the snapshot's bare executable name
        // is used.
        const QString full = QueryFullProcessImageNameW(h, 0, path, &length) ? QString::fromWCharArray(path, int(length))
                                                                              : QString::fromWCharArray(e.szExeFile);
        CloseHandle(h);
        if (own)
            list.append({qint64(e.th32ProcessID), QFileInfo(full).fileName(), QDir::fromNativeSeparators(full)});
    }
    CloseHandle(snap);
#else
    const uid_t me = getuid();
    const qint64 self = QCoreApplication::applicationPid();
    for (const QFileInfo &fi : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = fi.fileName().toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        struct stat st;
        // The owner of the /proc/<pid> directory is taken to be the process's user.
        if (::stat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) != 0 || st.st_uid != me)
            continue;   // only this user's processes
        QString exe = QFileInfo(fi.absoluteFilePath() + QStringLiteral("/exe")).symLinkTarget();
        // The link of a replaced executable ends in " (deleted)"; chop(10) removes exactly those
        // ten characters.
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        // When the exe link cannot be read, the first NUL-separated field of cmdline is used, as
        // the process gave it.
        if (exe.isEmpty()) {
            QFile cmd(fi.absoluteFilePath() + QStringLiteral("/cmdline"));
            if (cmd.open(QIODevice::ReadOnly))
                exe = QString::fromLocal8Bit(cmd.readAll().split('\0').value(0));
        }
        if (!exe.isEmpty())
            list.append({pid, QFileInfo(exe).fileName(), exe});
    }
#endif
    return list;
}

bool alive(qint64 pid)
{
#ifdef Q_OS_WIN
    // Without SYNCHRONIZE access the process counts as gone. A zero-timeout wait that times out
    // means it has not ended.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h)
        return false;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
#else
    // Signal 0 sends nothing; it only asks whether the pid exists and may be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    // A child that has ended but was not yet reaped by its parent counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        const int close = s.lastIndexOf(')');
        // The state field comes two characters after the last ")". The last one is searched for
        // because the command name in parentheses may itself hold ")" or spaces, as in "12 (a) b)
        // Z".
        if (close > 0 && s.size() > close + 2 && s.at(close + 2) == 'Z')
            return false;
    }
    return true;
#endif
}

} // namespace

bool readRegString(const QString &registryPath, QString *value)
{
    value->clear();
    // Key and value name are split at the last "\": "Software\X\Path" reads value "Path" of key
    // "Software\X". Since value was cleared first, every false answer leaves it empty.
    const int at = registryPath.lastIndexOf(QLatin1Char('\\'));
    if (at < 0)
        return false;
    const QVariant v = settings::SettingsStore::global().read(
        settings::Root::LocalMachine, registryPath.left(at), registryPath.mid(at + 1));
    // Only a string value counts; a number stored there is treated as missing.
    if (v.typeId() != QMetaType::QString)
        return false;
    *value = v.toString();
    return true;
}

bool fileChecksum(const QString &path, quint32 *checksum)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The table's CRC from a start value of 0, inverted at the end, is what
    // zlib's CRC-32 gives when started from all ones (zlib inverts on the way
    // in and out): the same figure, computed many bytes at a time.
    uLong crc = 0xFFFFFFFFUL;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buffer.data(), buffer.size());
        // A read error returns false and leaves *checksum untouched.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // uInt(n) cannot overflow, because n is at most the 64 KiB buffer size.
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(n));
    }
    *checksum = quint32(crc);
    return true;
}

quint32 tableChecksum(const QByteArray &bytes)
{
    const auto &table = crcTable();
    quint32 crc = 0;
    for (const char b : bytes)
        crc = (crc >> 8) ^ table[(crc ^ quint8(b)) & 0xFFu];
    // An empty array gives ~0, which is 4294967295, the same as fileChecksum of an empty file.
    return ~crc;
}

bool checksumText(const QString &path, QString *text)
{
    quint32 c = 0;
    if (!fileChecksum(path, &c)) {
        text->clear();
        return false;
    }
    *text = QString::number(c);
    return true;
}

bool sameChecksum(const QString &first, const QString &second)
{
    QString a, b;
    // The two fallbacks differ, so two unreadable files never count as equal.
    if (!checksumText(first, &a))
        a = QStringLiteral("-1");
    if (!checksumText(second, &b))
        b = QStringLiteral("-2");
    return a == b;
}

bool copyFileForced(const QString &source, const QString &target)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (QFileInfo::exists(target)) {
        // The target is made writable and removed, not overwritten, so a read-only target can be
        // replaced.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        if (!QFile::remove(target))
            return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The source's mode, read with one look at the file (Qt asks the system
    // once for each of the user's permissions).
    std::error_code modeError;
    // This status follows links. If it fails, modeError is set and Qt's permissions are used after
    // the copy.
    const std::filesystem::perms mode = std::filesystem::status(QFile::encodeName(source).toStdString(), modeError).permissions();
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        // A read error or a short write closes and removes the partial target, so no half-written
        // file stays behind.
        if (n < 0 || (n > 0 && out.write(buffer, n) != n)) {
            out.close();
            QFile::remove(target);
            return false;
        }
        if (n == 0)
            break;
    }
    if (!out.flush()) {
        out.close();
        QFile::remove(target);
        return false;
    }
    out.close();
    // Without the std::filesystem mode, the source's Qt permissions are used, plus owner write.
    if (modeError)
        return out.setPermissions(in.permissions() | QFileDevice::WriteOwner);
    // Owner write is always added, so a later run can replace the copy.
    std::filesystem::permissions(QFile::encodeName(target).toStdString(), mode | std::filesystem::perms::owner_write, modeError);
    return !modeError;
}

bool copyIfChanged(const QString &source, const QString &target)
{
    // A missing target is always copied. Otherwise the copy is skipped only when both files are
    // readable and their checksums agree.
    if (QFileInfo::exists(target) && sameChecksum(source, target))
        return true;
    return copyFileForced(source, target);
}

QString includeTrailingDelimiter(const QString &text)
{
    QString t = text.trimmed();
    // Input is trimmed first, and an empty text stays empty rather than becoming a lone "\".
    if (!t.isEmpty() && !isDelimiter(t.back()))
        t += QLatin1Char('\\');
    return t;
}

QString excludeTrailingDelimiter(const QString &text)
{
    QString t = text.trimmed();
    if (!t.isEmpty() && isDelimiter(t.back()))
        t.chop(1);
    return t;
}

QString resolvePath(const QString &baseIn, const QString &relativeIn)
{
    if (baseIn.isEmpty())
        return relativeIn;
    if (relativeIn.isEmpty())
        return baseIn;
    // For example base "C:\app\bin" with "..\data\x.ini": one "..\" climbs to "C:\app", giving
    // "C:\app\data\x.ini".
    if (isAbsolute(relativeIn))
        return relativeIn;
    const bool address = baseIn.contains(QLatin1String("://"));
    QString base = baseIn;
    QString rel = relativeIn;
    base.replace(QLatin1Char('/'), QLatin1Char('\\'));
    rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString result;
    if (!rel.startsWith(QLatin1Char('\\'))) {
        if (rel.startsWith(QLatin1String(".\\")))
            rel.remove(0, 2);
        if (!base.isEmpty() && isDelimiter(base.back()))
            base.chop(1);
        // Only leading "..\" steps climb; a ".." further in stays as text. Climbing past the top
        // leaves base empty, so only rel remains.
        while (rel.startsWith(QLatin1String("..\\"))) {
            base = parentOf(base);
            rel.remove(0, 3);
        }
        result = includeTrailingDelimiter(base) + rel;
    } else if (base.mid(1, 2) == QLatin1String(":\\")) {
        // A rooted rel keeps the base's drive: "C:\app" with "\x" gives "C:\x".
        result = base.left(2) + rel;
    } else if (base.startsWith(QLatin1String("\\\\"))) {
        const int next = base.indexOf(QLatin1Char('\\'), 2);
        // On a share, a rooted rel keeps the server: "\\srv\share" with "\x" gives "\\srv\x".
        result = next < 0 ? base + rel : base.left(next) + rel;
    } else if (address) {
        const int scheme = base.indexOf(QLatin1String(":\\\\"));
        const int next = base.indexOf(QLatin1Char('\\'), scheme + 3);
        result = next < 0 ? base + rel : base.left(next) + rel;
    } else {
        // A rooted rel with a base of neither kind comes back unchanged.
        result = rel;
    }
    if (address)
        result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QString nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    // fromNativeSeparators also turns "\" into "/" on Windows, so both branches give "/" paths.
    return QDir::fromNativeSeparators(path);
#else
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
#endif
}

// An empty folder leaves m_root empty, and contains then answers false for every path.
FolderBounds::FolderBounds(const QString &folder) : m_root(folder.isEmpty() ? QString() : realPath(nativePath(folder))) {}

bool FolderBounds::contains(const QString &path) const
{
    if (m_root.isEmpty() || path.isEmpty())
        return false;
    const QString native = QDir::fromNativeSeparators(nativePath(path));
    const qsizetype slash = native.lastIndexOf(QLatin1Char('/'));
    const QString name = native.mid(slash + 1);
    QString p;
    // A path with no folder part, one that ends in "/", ".", or "..", and one directly below "/"
    // are all resolved whole.
    if (slash <= 0 || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        p = realPath(native);
    } else {
        // The folder it lies in, resolved once for all its files; then the
        // name itself, which only a link leads elsewhere.
        const QString folder = native.left(slash);
        auto it = m_resolved.constFind(folder);
        if (it == m_resolved.constEnd())
            it = m_resolved.insert(folder, realPath(folder));
        const QString joined = it.value().endsWith(QLatin1Char('/')) ? it.value() + name : it.value() + QLatin1Char('/') + name;
        // A link as the last name is followed fully; any other name is kept as written, even one
        // that does not exist yet.
        p = QFileInfo(joined).isSymLink() ? realPath(joined) : joined;
    }
    // The prefix test adds "/", so "/data2" is not taken to lie inside "/data"; the folder itself
    // counts.
    return p == m_root || p.startsWith(m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/'));
}

bool isInsideFolder(const QString &folder, const QString &path)
{
    return FolderBounds(folder).contains(path);
}

QStringList splitText(const QString &text, QChar separator)
{
    QStringList list = text.split(separator);
    // "a,,b," gives "a", "", "b", and an empty text's single empty field is removed, leaving an
    // empty list.
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

QString loadTextFile(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return QString();
    }
    const QByteArray bytes = f.readAll();
    if (ok)
        *ok = true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // GBK is tried only when UTF-8 decoding reported an error and a GBK decoder is available;
    // otherwise the UTF-8 text, replacement characters included, is kept.
    if (utf8.hasError()) {
        QStringDecoder gbk("GBK");
        if (gbk.isValid())
            text = gbk.decode(bytes);
    }
    // The byte order mark is removed after decoding, whichever encoding was used.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QList<QStringList> loadCsvGrid(const QString &text)
{
    QList<QStringList> rows;
    QString t = text;
    // CRLF becomes LF; a lone CR stays inside the last cell of its line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines)
        rows.append(splitText(line, QLatin1Char(',')));
    return rows;
}

namespace {
// Program names are matched as the file system tells files apart: exactly
// where letter case makes another file (a "taxdesk" beside "TaxDesk" is
// another program), without regard to case where it does not.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
#endif

// Whether the process was started from the given folder (any folder when empty).
bool startedFrom(const ProcessEntry &p, const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return true;
    // Both folders are resolved through realPath and then compared as exact strings.
    return realPath(QFileInfo(p.fullPath).absolutePath()) == realPath(nativePath(folder));
}
} // namespace

bool processRunning(const QString &programName, const QString &folder)
{
    const QString name = programName.trimmed();
    if (name.isEmpty())
        return false;
    // The process list is taken once per call and checked against the name.
    for (const ProcessEntry &p : ownProcesses()) {
        if (!startedFrom(p, folder))
            continue;
        if (p.fileName.compare(name, kNameCase) == 0 || p.fullPath.compare(name, kNameCase) == 0)
            return true;
        // A running "RODU98.EXE" is also counted when "DZSB.EXE" is asked for.
        if (p.fileName.compare(QLatin1String("RODU98.EXE"), kNameCase) == 0
            && name.compare(QLatin1String("DZSB.EXE"), kNameCase) == 0)
            return true;
    }
    return false;
}

#ifdef Q_OS_WIN
namespace {
BOOL CALLBACK askToClose(HWND window, LPARAM pid)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // WM_CLOSE is posted to each visible top-level window of that process. Returning TRUE keeps
    // EnumWindows going over the rest.
    if (owner == DWORD(pid) && IsWindowVisible(window))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}
} // namespace
#endif

bool killProcesses(const QStringList &programNames, int graceMs, const QString &folder)
{
    QList<qint64> victims;
    for (const ProcessEntry &p : ownProcesses()) {
        if (!startedFrom(p, folder))
            continue;
        for (const QString &n : programNames) {
            const QString name = n.trimmed();
            // Only the file name is compared, not the full path as in processRunning; break adds
            // each process once.
            if (!name.isEmpty() && p.fileName.compare(name, kNameCase) == 0) {
                victims.append(p.pid);
                break;
            }
        }
    }
    // With no match, nothing is signalled and the answer is false.
    if (victims.isEmpty())
        return false;
    // Asked to end first, so that the program can close its database.
    for (qint64 pid : victims) {
#ifdef Q_OS_WIN
        EnumWindows(askToClose, LPARAM(pid));
#else
        ::kill(pid_t(pid), SIGTERM);
#endif
    }
    // The grace period runs from after every request was sent and is polled every 50 ms. A graceMs
    // of 0 forces the end at once.
    QDeadlineTimer deadline(graceMs);
    auto anyAlive = [&] {
        for (qint64 pid : victims)
            if (alive(pid))
                return true;
        return false;
    };
    while (anyAlive() && !deadline.hasExpired())
        QThread::msleep(50);
    // Force is used only on processes still alive, and the result is true once any process
    // matched, whatever the requests achieved.
    for (qint64 pid : victims) {
        if (!alive(pid))
            continue;
#ifdef Q_OS_WIN
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
        if (h) {
            TerminateProcess(h, 0);
            CloseHandle(h);
        }
#else
        ::kill(pid_t(pid), SIGKILL);
#endif
    }
    return true;
}

void setLogBasePath(const QString &path) { g_logBase = path; }
QString logBasePath() { return g_logBase; }

void appendLog(const QString &name, const QString &line)
{
    // The Log folder sits beside the base path's file: a base of "D:/app/upd.exe" gives
    // "D:/app/Log". mkdir makes only that last level.
    const QString folder = QFileInfo(nativePath(g_logBase)).absolutePath() + QStringLiteral("/Log");
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        throw std::runtime_error(QStringLiteral("无法创建日志目录%1").arg(folder).toStdString());
    QFile f(folder + QLatin1Char('/') + name + QStringLiteral(".log"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(QStringLiteral("无法写入日志%1").arg(f.fileName()).toStdString());
    // Each line is UTF-8 followed by CR LF. The file is opened, appended to and closed on every
    // call.
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("无法写入日志%1").arg(f.fileName()).toStdString());
}

QString dailyLogName()
{
    // Uses the local date, so a new file starts at local midnight.
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("_errlog");
}

void log(const QString &line)
{
    // Any std::exception that appendLog throws is swallowed here.
    try {
        appendLog(dailyLogName(), line);
    } catch (const std::exception &) {
        // A log that cannot be written must not end an update half-way.
    }
}

} // namespace upd
