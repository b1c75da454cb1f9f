#include "updatemgr.h"

#include "apppaths.h"
#include "clock.h"
#include "databasecopy.h"
#include "datafolder.h"
#include "serveradmin.h"
#include "serveraddress.h"
#include "connectiontext.h"
#include "wholefile.h"

#include "inifile.h"
#include "launcher.h"
#include "segmentdownload.h"
#include "settingsstore.h"
#include "sqlconnection.h"
#include "updateutils.h"
#include "versionnumbers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStorageInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>
#include <zip.h>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace upd {

namespace {

// The Unix file mode a ZIP entry carries in its external attributes.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kLinkType = 0120000;
constexpr zip_uint32_t kOwnerExec = 0100;

// Room left on a disk beyond what an update itself needs.
constexpr quint64 kSpareBytes = 1024 * 1024;

// The year database's record of the update scripts that ran in it.
const QLatin1String kAppliedTable("zovo_update_applied");

QString nowText()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + QLocale::system().toString(now.time(), QLocale::LongFormat);
}

// A member name of the package (the manifest's `key` of `[section]`): resolved
// in the manifest's folder and kept inside it. A manifest that names none says
// which entry it lacks; "文件不存在" alone would leave the packager guessing.
QString resolveMember(const QString &folder, const QString &section, const QString &key, const QString &value)
{
    if (value.trimmed().isEmpty())
        throw CheckError(QStringLiteral("升级包的update.ini没有指明[%1] %2的文件").arg(section, key));
    const QString path = nativePath(resolvePath(folder, value));
    // A name that leads out of the package (an absolute path, "..", a link)
    // is told as such: the file may well exist, only not in the package.
    if (!isInsideFolder(folder, path))
        throw CheckError(QStringLiteral("升级包的update.ini中[%1] %2指明的文件%3不在升级包之内").arg(section, key, value));
    if (QFileInfo(path).isDir())
        throw CheckError(QStringLiteral("升级包的update.ini中[%1] %2指明的%3是一个目录，不是文件").arg(section, key, value));
    if (!QFileInfo(path).isFile())
        throw CheckError(QStringLiteral("文件") + value + QStringLiteral("不存在"));
    return path;
}

// The ZIP reader's error in the words a person reads (its own words are English).
QString zipErrorText(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("不是ZIP格式的压缩包");
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
        return QStringLiteral("压缩包已损坏或不完整");
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        return QStringLiteral("无法打开压缩包");
    case ZIP_ER_READ:
        return QStringLiteral("读取压缩包出错");
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足");
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("压缩包使用了不支持的压缩或加密方式");
    case ZIP_ER_ZLIB:
        return QStringLiteral("压缩包中的数据无法解压");
    default:
        return QStringLiteral("压缩包无法读取（错误代码%1）").arg(code);
    }
}

bool renameOver(const QString &from, const QString &to)
{
    // The target is replaced in one step, so the installed file is never missing.
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

namespace {

// One piece of a script (the text between two "^") as its engine will read
// it once its lines are joined: the text with its "--" comments out, or the
// line of a "--" that would run on into the next line inside a dollar-quoted
// text (a function's or DO block's body), which cannot be taken out.
struct PieceReading {
    QString text;
    int refusedLine = 0;
};

// `server`: PostgreSQL's quoting (E'…' strings with backslashes, $tag$ …
// $tag$, nested block comments), else the embedded engine's (`…` and […]
// names); `backslashStrings`: the server reads '…' strings with backslash
// escapes (standard_conforming_strings off).
PieceReading readPiece(const QString &raw, int firstLine, bool server, bool backslashStrings)
{
    // The characters as the engine sees them, the line breaks dropped (the
    // lines meet with nothing between them), and where a line ended.
    QString chars;
    QList<bool> breakBefore;
    QList<int> lineOf;
    int line = firstLine;
    bool pendingBreak = false;
    for (const QChar c : raw) {
        if (c == QLatin1Char('\n')) {
            ++line;
            pendingBreak = true;
            continue;
        }
        chars.append(c);
        breakBefore.append(pendingBreak);
        lineOf.append(line);
        pendingBreak = false;
    }
    enum class In { Code, LineComment, Block, Quote, Dollar } state = In::Code;
    PieceReading r;
    QString &out = r.text;
    int depth = 0;
    QChar closing;
    bool backslash = false, doubling = true;
    QString tag;
    int dashLine = 0;   // a "--" inside the dollar-quoted text, on this line
    const auto wordBefore = [&] {
        if (out.isEmpty())
            return false;
        const QChar p = out.back();
        return p.isLetterOrNumber() || p == QLatin1Char('_') || (server && p == QLatin1Char('$'));
    };
    const qsizetype n = chars.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = chars[i];
        const QChar next = i + 1 < n ? chars[i + 1] : QChar();
        if (breakBefore[i]) {
            if (state == In::LineComment)
                state = In::Code;
            if (state == In::Dollar && dashLine) {
                r.refusedLine = dashLine;
                return r;
            }
            dashLine = 0;
        }
        switch (state) {
        case In::LineComment:
            // A lone carriage return ends a line too.
            if (c == QLatin1Char('\r')) {
                state = In::Code;
                out += c;
            }
            continue;
        case In::Block:
            out += c;
            if (server && c == QLatin1Char('/') && next == QLatin1Char('*')) {
                out += next;
                ++i;
                ++depth;
            } else if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out += next;
                ++i;
                if (--depth == 0)
                    state = In::Code;
            }
            continue;
        case In::Quote:
            out += c;
            if (backslash && c == QLatin1Char('\\') && i + 1 < n) {
                out += next;
                ++i;
            } else if (c == closing) {
                if (doubling && next == closing) {
                    out += next;
                    ++i;
                } else {
                    state = In::Code;
                }
            }
            continue;
        case In::Dollar:
            if (QStringView(chars).mid(i, tag.size()) == tag) {
                out += tag;
                i += tag.size() - 1;
                state = In::Code;
                continue;
            }
            if (c == QLatin1Char('-') && next == QLatin1Char('-') && !dashLine)
                dashLine = lineOf[i];
            out += c;
            continue;
        case In::Code:
            break;
        }
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            state = In::LineComment;
            ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            out += c;
            out += next;
            ++i;
            state = In::Block;
            depth = 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || (!server && (c == QLatin1Char('`') || c == QLatin1Char('[')))) {
            out += c;
            state = In::Quote;
            closing = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            doubling = c != QLatin1Char('[');
            backslash = server && backslashStrings && c == QLatin1Char('\'');
        } else if (server && (c == QLatin1Char('E') || c == QLatin1Char('e')) && next == QLatin1Char('\'') && !wordBefore()) {
            out += c;
            out += next;
            ++i;
            state = In::Quote;
            closing = next;
            doubling = true;
            backslash = true;
        } else if (server && c == QLatin1Char('$') && !wordBefore() && !next.isDigit()) {
            qsizetype j = i + 1;
            while (j < n && (chars[j].isLetterOrNumber() || chars[j] == QLatin1Char('_')))
                ++j;
            if (j < n && chars[j] == QLatin1Char('$')) {
                tag = chars.mid(i, j - i + 1);
                out += tag;
                i = j;
                state = In::Dollar;
                dashLine = 0;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return r;
}

} // namespace

QStringList scriptStatements(const QString &text, bool server, QString *refusal)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // "^" separates the pieces wherever it stands (the script's format):
    // each piece is read on its own, as it will run.
    const QStringList raw = t.split(QLatin1Char('^'));
    QStringList statements;
    int line = 1;
    for (int k = 0; k < raw.size(); ++k) {
        const QString &piece = raw[k];
        const PieceReading reading = readPiece(piece, line, server, false);
        if (reading.refusedLine) {
            if (refusal)
                *refusal = QStringLiteral("升级包的SQL脚本第%1行的“--”注释写在$…$引起的函数体或字符串中，各行相连后它会把下面的行也变成注释，"
                                          "请改用/* */注释")
                               .arg(reading.refusedLine);
            return {};
        }
        // Where a '…' string ends on a server depends on a setting the
        // script itself may change (standard_conforming_strings): a comment
        // whose place depends on it cannot be taken out safely.
        if (server && readPiece(piece, line, true, true).text != reading.text) {
            // Named by the line its statement begins on.
            qsizetype first = 0;
            while (first < piece.size() && piece[first].isSpace())
                ++first;
            const int begins = line + int(QStringView(piece).left(first).count(QLatin1Char('\n')));
            if (refusal)
                *refusal = QStringLiteral("升级包的SQL脚本第%1条语句（第%2行起）中含反斜杠的字符串在哪里结束取决于数据库的设置"
                                          "standard_conforming_strings，其后的“--”注释因此无法确定，请把这样的字符串写成E'…'，"
                                          "或不在它后面写注释")
                               .arg(k + 1)
                               .arg(begins);
            return {};
        }
        // An empty last piece (the script ends with "^") is none.
        if (k + 1 < raw.size() || !reading.text.isEmpty())
            statements.append(reading.text.trimmed());
        line += int(piece.count(QLatin1Char('\n')));
    }
    if (refusal)
        refusal->clear();
    return statements;
}

namespace {

// One token of a statement as the engine reads it: a word (an unquoted
// name or keyword, in lower case), a ";", a parenthesis, or anything else
// (strings, quoted names, numbers, operators). Comments are left out.
struct SqlToken {
    enum Kind { Word, Semicolon, Open, Close, Other } kind;
    QString word;
    qsizetype at;
};

// The tokens of `text` as `server` (PostgreSQL) or the embedded engine reads
// them: both know '…' strings, "…" names and -- and /* */ comments; only the
// server nests comments and knows E'…' strings with backslashes and $tag$ …
// $tag$ quoting (the body of a function or a DO block); only the embedded
// engine knows `…` and […] names.
QList<SqlToken> sqlTokens(const QString &text, bool server)
{
    QList<SqlToken> tokens;
    const qsizetype n = text.size();
    auto wordChar = [&](qsizetype i) {
        const QChar c = text[i];
        return c.isLetterOrNumber() || c == QLatin1Char('_') || (server && c == QLatin1Char('$'));
    };
    // The end of a quoted text whose opening quote is at i: a doubled quote
    // stays inside, and so, with `backslash`, does a quote after a backslash.
    auto skipQuoted = [&](qsizetype i, QChar quote, bool backslash) {
        for (++i; i < n; ++i) {
            if (backslash && text[i] == QLatin1Char('\\')) {
                ++i;
            } else if (text[i] == quote) {
                if (i + 1 < n && text[i + 1] == quote)
                    ++i;
                else
                    return i + 1;
            }
        }
        return n;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        const bool afterWord = i > 0 && wordChar(i - 1);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int depth = 0;
            for (; i < n; ++i) {
                if (text[i] == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*') && (server || depth == 0)) {
                    ++depth;
                    ++i;
                } else if (text[i] == QLatin1Char('*') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
                    ++i;
                    if (--depth == 0) {
                        ++i;
                        break;
                    }
                }
            }
        } else if (c == QLatin1Char('\'')) {
            tokens.append({SqlToken::Other, QString(), i});
            i = skipQuoted(i, c, false);
        } else if (server && (c == QLatin1Char('E') || c == QLatin1Char('e')) && next == QLatin1Char('\'') && !afterWord) {
            tokens.append({SqlToken::Other, QString(), i});
            i = skipQuoted(i + 1, next, true);
        } else if (c == QLatin1Char('"') || (!server && c == QLatin1Char('`'))) {
            tokens.append({SqlToken::Other, QString(), i});
            i = skipQuoted(i, c, false);
        } else if (!server && c == QLatin1Char('[')) {
            // A name in brackets (the embedded engine has no subscripts).
            tokens.append({SqlToken::Other, QString(), i});
            const qsizetype end = text.indexOf(QLatin1Char(']'), i);
            i = end < 0 ? n : end + 1;
        } else if (server && c == QLatin1Char('$') && !afterWord && !next.isDigit()) {
            qsizetype j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('_')))
                ++j;
            tokens.append({SqlToken::Other, QString(), i});
            if (j < n && text[j] == QLatin1Char('$')) {
                const QString tag = text.mid(i, j - i + 1);
                const qsizetype end = text.indexOf(tag, j + 1);
                i = end < 0 ? n : end + tag.size();
            } else {
                i = j;
            }
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i + 1;
            while (j < n && wordChar(j))
                ++j;
            tokens.append({SqlToken::Word, text.mid(i, j - i).toLower(), i});
            i = j;
        } else {
            const SqlToken::Kind kind = c == QLatin1Char(';')   ? SqlToken::Semicolon
                                        : c == QLatin1Char('(') ? SqlToken::Open
                                        : c == QLatin1Char(')') ? SqlToken::Close
                                                                : SqlToken::Other;
            tokens.append({kind, QString(), i});
            ++i;
        }
    }
    return tokens;
}

// Whether a statement beginning with these words starts, ends or marks a
// transaction (both engines' words for it).
bool controlsTransaction(const QStringList &w)
{
    static const QStringList alone{QStringLiteral("begin"),     QStringLiteral("commit"),  QStringLiteral("end"),
                                   QStringLiteral("rollback"),  QStringLiteral("abort"),   QStringLiteral("savepoint"),
                                   QStringLiteral("release")};
    const QString first = w.value(0), second = w.value(1);
    return alone.contains(first)
           || (first == QLatin1String("start") && second == QLatin1String("transaction"))
           || (first == QLatin1String("prepare") && second == QLatin1String("transaction"))
           || (first == QLatin1String("set")
               && (second == QLatin1String("transaction")
                   || (second == QLatin1String("session") && w.value(2) == QLatin1String("characteristics"))));
}

} // namespace

QString transactionControl(const QString &statement, bool server)
{
    const QList<SqlToken> tokens = sqlTokens(statement, server);
    qsizetype start = 0;     // where the statement begins in the text
    int first = 0;           // its first token
    QStringList words;       // its leading words, while it has only words
    bool create = false, trigger = false, seenOn = false;
    int parens = 0, body = 0;
    auto ends = [&](qsizetype at) -> QString {
        if (!controlsTransaction(words))
            return QString();
        return statement.mid(start, at - start).trimmed();
    };
    for (int t = 0; t < tokens.size(); ++t) {
        const SqlToken &tok = tokens[t];
        if (tok.kind == SqlToken::Semicolon && parens == 0 && body == 0) {
            const QString found = ends(tok.at);
            if (!found.isEmpty())
                return found;
            start = tok.at + 1;
            first = t + 1;
            words.clear();
            create = trigger = seenOn = false;
            continue;
        }
        const int k = t - first;
        if (k < 3 && words.size() == k && tok.kind == SqlToken::Word)
            words << tok.word;
        if (tok.kind == SqlToken::Open)
            ++parens;
        else if (tok.kind == SqlToken::Close)
            parens = qMax(0, parens - 1);
        if (tok.kind != SqlToken::Word || parens > 0)
            continue;
        // A trigger's body (the embedded engine) and a function's BEGIN ATOMIC
        // body (the server) hold statements of their own: a ";" inside ends
        // none of the script's, and their BEGIN and END control nothing.
        if (k == 0 && tok.word == QLatin1String("create"))
            create = true;
        else if (create && k <= 3 && tok.word == QLatin1String("trigger"))
            trigger = true;
        else if (trigger && tok.word == QLatin1String("on"))
            seenOn = true;
        if (body > 0) {
            if (tok.word == QLatin1String("case"))
                ++body;
            else if (tok.word == QLatin1String("end"))
                --body;
        } else if (create && k > 0 && tok.word == QLatin1String("begin")
                   && ((trigger && seenOn)
                       || (t + 1 < tokens.size() && tokens[t + 1].kind == SqlToken::Word
                           && tokens[t + 1].word == QLatin1String("atomic")))) {
            body = 1;
        }
    }
    return ends(statement.size());
}

VersionInfo loadVersionInfo(const QString &iniPath)
{
    VersionInfo v;
    v.iniFolder = QFileInfo(iniPath).absolutePath();
    const settings::IniFile ini = settings::IniFile::fromText(loadTextFile(iniPath));
    v.releaseVersion = ini.value(QStringLiteral("version"), QStringLiteral("release_version"));
    v.releaseDate = ini.value(QStringLiteral("version"), QStringLiteral("release_date"),
                              QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    const auto member = [&](const QString &section, const QString &key) {
        return resolveMember(v.iniFolder, section, key, ini.value(section, key));
    };
    v.sqlFilePath = member(QStringLiteral("sqlfile"), QStringLiteral("sqlfile"));
    v.scriptText = loadTextFile(v.sqlFilePath);
    v.fileListName = ini.value(QStringLiteral("filelist"), QStringLiteral("filelist"));
    v.cmdPath = member(QStringLiteral("other"), QStringLiteral("cmd"));
    v.regFilePath = member(QStringLiteral("regfile"), QStringLiteral("regfile"));
    v.cmdDetached = ini.value(QStringLiteral("other"), QStringLiteral("cmd_detached")).trimmed() == QLatin1String("1");
    return v;
}

QList<FileListEntry> fileListEntries(const VersionInfo &info, const QString &packageFolder, const QString &programFolder)
{
    const QString listPath = info.fileListName.isEmpty() ? QString() : nativePath(resolvePath(packageFolder, info.fileListName));
    if (listPath.isEmpty() || !QFileInfo(listPath).isFile())
        return {};
    const FolderBounds package(packageFolder), program(programFolder);
    if (!package.contains(listPath))
        throw CheckError(QStringLiteral("文件清单%1不在升级包之内").arg(info.fileListName));
    const QString programRoot = QDir::cleanPath(nativePath(programFolder));
    QList<FileListEntry> entries;
    for (const QStringList &row : loadCsvGrid(loadTextFile(listPath))) {
        const QString path = row.value(0).trimmed();
        const QString op = row.value(1).trimmed();
        if (path.isEmpty() || (op != QLatin1String("A") && op != QLatin1String("D") && op != QLatin1String("U")))
            continue;
        const QString source = nativePath(resolvePath(packageFolder, path));
        const QString target = nativePath(resolvePath(programFolder, path));
        if (!program.contains(target) || QDir::cleanPath(target) == programRoot || !package.contains(source))
            throw CheckError(QStringLiteral("文件清单中的%1不在程序目录之内，升级包被拒绝").arg(path));
        if (op != QLatin1String("D") && !QFileInfo(source).isFile())
            throw CheckError(QStringLiteral("升级包中缺少文件%1").arg(path));
        entries.append({op, path, source, target});
    }
    return entries;
}

VersionInfo checkPackage(const QString &packageFolder, const QString &programFolder, ScriptEngine engine,
                         QList<FileListEntry> *entries)
{
    const QString ini = QDir(packageFolder).filePath(QStringLiteral("update.ini"));
    if (!QFileInfo::exists(ini))
        throw CheckError(QStringLiteral("文件") + ini + QStringLiteral("在压缩包中不存在"));
    VersionInfo info = loadVersionInfo(ini);
    // The script is read as the year database's engine reads it (as both,
    // when the engine cannot be told): its pieces, their comments taken out,
    // are what is checked below and what runs.
    QString refusal;
    info.statements = scriptStatements(info.scriptText, engine == ScriptEngine::Server, &refusal);
    if (refusal.isEmpty() && engine == ScriptEngine::Either) {
        QString other;
        if (scriptStatements(info.scriptText, true, &other) != info.statements)
            refusal = other.isEmpty() ? QStringLiteral("无法确定年度数据库的类型，升级包的SQL脚本的注释无法按它的读法去掉")
                                      : other;
    }
    if (!refusal.isEmpty())
        throw CheckError(refusal + QStringLiteral("，升级包被拒绝，未做任何更改"));
    // The script runs as one transaction of the updater's: one that begins,
    // commits or rolls back a transaction of its own would leave part of
    // itself applied when a later statement fails, and be applied twice by
    // the next try. It is refused before anything changes. Its words are
    // read as the year database's engine reads them (as both, when the
    // engine cannot be told). (Should a statement end the transaction all
    // the same, the update stops right after it; see applySql.)
    for (int i = 0; i < info.statements.size(); ++i) {
        QString control = transactionControl(info.statements[i], engine == ScriptEngine::Server);
        if (control.isEmpty() && engine == ScriptEngine::Either)
            control = transactionControl(info.statements[i], true);
        if (control.isEmpty())
            continue;
        if (control.size() > 60)
            control = control.left(60) + QStringLiteral("…");
        throw CheckError(QStringLiteral("升级包的SQL脚本第%1条语句含有事务控制语句“%2”；整个脚本在一个事务中执行，"
                                        "不能自行开始、提交或回滚事务，升级包被拒绝，未做任何更改")
                             .arg(i + 1)
                             .arg(control));
    }
    const QList<FileListEntry> lines = fileListEntries(info, packageFolder, programFolder);
    if (entries)
        *entries = lines;
#ifdef Q_OS_UNIX
    // The command is started as a program: a text without "#!" and its
    // interpreter on the first line cannot be (the system refuses it, and
    // only after the files, the script and the registry were applied). A
    // first line ending in a carriage return (written on Windows) names an
    // interpreter whose name ends in it, which no system has.
    {
        QFile cmd(info.cmdPath);
        const QByteArray head = cmd.open(QIODevice::ReadOnly) ? cmd.read(4096) : QByteArray();
        const QString name = QFileInfo(info.cmdPath).fileName();
        const bool program = head.startsWith("\x7f" "ELF");
        if (!program && !head.startsWith("#!"))
            throw CheckError(QStringLiteral("最后过程%1无法执行：它不是程序，第一行也不是以“#!”开头指明解释程序的一行"
                                            "（如“#!/bin/sh”），升级包被拒绝，未做任何更改")
                                 .arg(name));
        if (!program && head.left(head.indexOf('\n')).endsWith('\r'))
            throw CheckError(QStringLiteral("最后过程%1无法执行：它的第一行以回车符结尾（Windows的换行），"
                                            "系统找不到这样的解释程序，请用Unix的换行保存，升级包被拒绝，未做任何更改")
                                 .arg(name));
    }
#endif
    return info;
}

bool extractArchive(const QString &archive, const QString &folder, QString *error, qint64 maxTotal)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        *error = zipErrorText(code);
        return false;
    }
    struct Entry { zip_uint64_t index; QString name; bool dir; bool exec; quint64 size; };
    QList<Entry> entries;
    const QString cleanFolder = QDir::cleanPath(folder) + QLatin1Char('/');
    quint64 declared = 0;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    // Every member is checked before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = QString::fromUtf8(raw ? raw : "");
        zip_uint8_t os = 0;
        zip_uint32_t attr = 0;
        zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &os, &attr);
        const zip_uint32_t mode = attr >> 16;
        const bool link = os == ZIP_OPSYS_UNIX && (mode & kTypeMask) == kLinkType;
        QString n = name;
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool absolute = n.startsWith(QLatin1Char('/')) || (n.size() > 1 && n[1] == QLatin1Char(':'));
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + n);
        // The folder is new and empty, and no member may be a link: a name
        // without ".." that is not absolute stays inside it.
        if (name.isEmpty() || link || absolute || n.split(QLatin1Char('/')).contains(QStringLiteral(".."))
            || !target.startsWith(cleanFolder)) {
            zip_discard(z);
            *error = QStringLiteral("升级包中的文件%1不在升级目录之内").arg(name);
            return false;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            zip_discard(z);
            *error = QStringLiteral("升级包中的文件%1无法读取").arg(name);
            return false;
        }
        declared += st.size;
        entries.append({zip_uint64_t(i), n, n.endsWith(QLatin1Char('/')),
                        os == ZIP_OPSYS_UNIX && (mode & kOwnerExec) != 0, quint64(st.size)});
    }
    // The members may not come to more than was signed, nor more than the disk holds.
    if (maxTotal >= 0 && declared > quint64(maxTotal)) {
        zip_discard(z);
        *error = QStringLiteral("升级包解压后有%1字节，超过签名说明的%2字节").arg(declared).arg(maxTotal);
        return false;
    }
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && declared + kSpareBytes > quint64(disk.bytesAvailable())) {
        zip_discard(z);
        *error = QStringLiteral("磁盘空间不足：解压需要%1字节，%2只有%3字节可用")
                     .arg(declared + kSpareBytes).arg(folder).arg(disk.bytesAvailable());
        return false;
    }
    quint64 total = 0;
    QSet<QString> made;   // folders made so far: each once, not once per member
    for (const Entry &e : entries) {
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + e.name);
        if (e.dir) {
            QDir().mkpath(target);
            made.insert(target);
            continue;
        }
        const QString parent = QFileInfo(target).path();
        if (!made.contains(parent)) {
            QDir().mkpath(parent);
            made.insert(parent);
        }
        zip_file_t *zf = zip_fopen_index(z, e.index, 0);
        QFile out(target);
        if (!zf || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = zf ? desk::systemReasonText(out.errorString()) : zipErrorText(zip_error_code_zip(zip_get_error(z)));
            if (zf)
                zip_fclose(zf);
            zip_discard(z);
            return false;
        }
        char buffer[65536];
        zip_int64_t n = 0;
        quint64 written = 0;
        while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0) {
            written += quint64(n);
            total += quint64(n);
            // A member that inflates beyond what its entry says is no honest member.
            if (written > e.size || (maxTotal >= 0 && total > quint64(maxTotal))) {
                *error = QStringLiteral("升级包中的文件%1解压后超过了它记录的大小").arg(e.name);
                zip_fclose(zf);
                zip_discard(z);
                return false;
            }
            if (out.write(buffer, n) != n) {
                *error = desk::systemReasonText(out.errorString());
                zip_fclose(zf);
                zip_discard(z);
                return false;
            }
        }
        if (n < 0) {
            *error = zipErrorText(zip_error_code_zip(zip_file_get_error(zf)));
            zip_fclose(zf);
            zip_discard(z);
            return false;
        }
        zip_fclose(zf);
        out.close();
        if (e.exec)
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    zip_discard(z);
    return true;
}

bool readSignedStatement(const QByteArray &text, const QString &keyFile, PackageStatement *statement, QString *error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("签名库无法初始化");
        return false;
    }
    QFile k(keyFile);
    if (!k.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("程序目录中没有升级包的公钥文件%1").arg(QFileInfo(keyFile).fileName());
        return false;
    }
    const QByteArray key = QByteArray::fromBase64(k.readAll().trimmed());
    if (key.size() != crypto_sign_PUBLICKEYBYTES) {
        *error = QStringLiteral("升级包的公钥文件%1无效").arg(QFileInfo(keyFile).fileName());
        return false;
    }
    static const QByteArray header = "TaxDesk update package 1\n";
    const qsizetype at = text.lastIndexOf("\nsignature=");
    if (!text.startsWith(header) || at < 0) {
        // Earlier packages carried only a bare signature of their bytes: it says
        // nothing of the version, so an old package could be replayed as new.
        *error = text.size() == crypto_sign_BYTES
                     ? QStringLiteral("升级包只有旧格式的签名（不含签名的版本、大小和摘要），请向服务单位索取新的升级包")
                     : QStringLiteral("升级包没有有效的签名");
        return false;
    }
    const QByteArray signedPart = text.left(at + 1);
    const QByteArray signature = QByteArray::fromBase64(text.mid(at + 11).trimmed());
    if (signature.size() != crypto_sign_BYTES
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(signedPart.constData()),
                                       quint64(signedPart.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
               != 0) {
        *error = QStringLiteral("升级包的签名不正确");
        return false;
    }
    PackageStatement s;
    for (const QByteArray &line : signedPart.mid(header.size()).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq), value = line.mid(eq + 1).trimmed();
        if (name == "version")
            s.version = QString::fromUtf8(value);
        else if (name == "size")
            s.size = value.toLongLong();
        else if (name == "sha256")
            s.sha256 = QByteArray::fromHex(value);
        else if (name == "unpacked")
            s.unpacked = value.toLongLong();
    }
    if (!desk::isVersionNumber(s.version) || s.size < 0 || s.sha256.size() != crypto_hash_sha256_BYTES || s.unpacked < 0) {
        *error = QStringLiteral("升级包签名的说明不完整");
        return false;
    }
    *statement = s;
    return true;
}

bool fileDigest(const QString &file, QByteArray *sha256, qint64 *size)
{
    QFile f(file);
    if (sodium_init() < 0 || !f.open(QIODevice::ReadOnly))
        return false;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    *size = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty())
            return false;
        *size += chunk.size();
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()), quint64(chunk.size()));
    }
    sha256->resize(crypto_hash_sha256_BYTES);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(sha256->data()));
    return true;
}

// The folder of the update's journal, which the main program also looks for at its start.
QString rollbackFolder(const QString &workFolder)
{
    return QFileInfo(desk::updateJournalFile(workFolder)).path();
}


namespace {

// Where the work folder of an unfinished update is written down: outside the
// program folder and outside the settings, since the package's registry file
// may change the very setting (StartDir) the next start finds the program
// folder, and with it the journal, by.
QString unfinishedUpdateNote()
{
    return QDir(desk::userFolder()).filePath(QStringLiteral("unfinished-update.txt"));
}

QString notedWorkFolder()
{
    QFile f(unfinishedUpdateNote());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

bool sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The note goes once the update it names is complete or undone.
void dropNoteOf(const QString &workFolder)
{
    const QString noted = notedWorkFolder();
    if (!noted.isEmpty() && sameFolder(noted, workFolder))
        QFile::remove(unfinishedUpdateNote());
}

} // namespace

QString interruptedUpdateFolder()
{
    const QString noted = notedWorkFolder();
    if (noted.isEmpty())
        return QString();
    if (!QFileInfo::exists(desk::updateJournalFile(noted))) {
        QFile::remove(unfinishedUpdateNote());   // completed or undone meanwhile
        return QString();
    }
    return noted;
}

bool writeJournal(const QString &workFolder, const QList<JournalEntry> &entries, QString *error)
{
    // The note comes first: a journal nobody can find undoes nothing.
    if (!sameFolder(notedWorkFolder(), workFolder)
        && !desk::writeWholeFile(unfinishedUpdateNote(), QFileInfo(workFolder).absoluteFilePath().toUtf8(), error))
        return false;
    QByteArray text;
    for (const JournalEntry &e : entries) {
        if (!e.database.copy.isEmpty())
            text += "database\t" + e.database.server.toUtf8() + '\t' + e.database.name.toUtf8() + '\t'
                    + e.database.copy.toUtf8() + '\t' + e.database.version.toUtf8() + '\t' + e.database.digest.toUtf8() + '\n';
        else if (!e.registryUndo.isEmpty())
            text += "registry\t" + e.registryUndo.toUtf8() + '\n';
        else
            text += e.target.toUtf8() + '\t' + e.temp.toUtf8() + '\t' + e.saved.toUtf8() + '\n';
    }
    // The journal is what an interrupted swap is undone from: it must be on
    // the disk whole before the first file moves (a full disk says so).
    return desk::writeWholeFile(desk::updateJournalFile(workFolder), text, error);
}

namespace {

// Whether the update's script changed the year database (its record is
// there), and then the database restored from the copy made before it.
// 1 restored, 0 nothing to restore, -1 failed (the reason in *why).
int restoreIfScriptRan(const DatabaseUndo &d, QString *why)
{
    sqlsrv::SqlConnection conn;
    conn.setConnectionText(yearDbConnectionText(d.server, d.name));
    try {
        conn.open();
    } catch (const sqlsrv::DbError &e) {
        *why = QStringLiteral("无法连接到数据库：") + e.message();
        return -1;
    }
    bool ran = false;
    try {
        if (conn.dialect().tableExists(conn, QString(kAppliedTable))) {
            QSqlQuery q = conn.exec(QStringLiteral("select count(*) from %1 where version=? and script_sha256=?").arg(kAppliedTable),
                                    {d.version, d.digest});
            ran = q.next() && q.value(0).toLongLong() > 0;
        }
    } catch (const sqlsrv::DbError &e) {
        *why = QStringLiteral("无法读取数据库更新记录：") + e.message();
        return -1;
    }
    if (!ran)
        return 0;   // the script's transaction never committed: nothing of it is there
    if (!sqlsrv::restoreDatabase(conn, d.copy, why))
        return -1;
    log(QStringLiteral("数据库已用更新前的副本%1恢复为更新前的状态").arg(QDir::toNativeSeparators(d.copy)));
    return 1;
}

} // namespace

Interrupted undoInterruptedUpdate(const QString &workFolder, QString *error, UndoOutcome *outcome)
{
    QFile f(desk::updateJournalFile(workFolder));
    if (!f.exists()) {
        // No journal: nothing was under way, or the last update completed and
        // only its kept copies were left behind.
        QDir(rollbackFolder(workFolder)).removeRecursively();
        dropNoteOf(workFolder);
        return Interrupted::None;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取上次更新的记录%1，请关闭所有程序后重新运行升级程序").arg(f.fileName());
        return Interrupted::Failed;
    }
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    QStringList notRestored;
    // Backwards, so the last change is undone first.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QList<QByteArray> cells = it->split('\t');
        if (cells.size() == 6 && cells[0] == "database") {
            const DatabaseUndo d{QString::fromUtf8(cells[1]), QString::fromUtf8(cells[2]), QString::fromUtf8(cells[3]),
                                 QString::fromUtf8(cells[4]), QString::fromUtf8(cells[5])};
            QString why;
            const int restored = restoreIfScriptRan(d, &why);
            if (restored < 0) {
                notRestored << QStringLiteral("数据库（%1；更新前的副本是%2）").arg(why, QDir::toNativeSeparators(d.copy));
            } else if (restored > 0 && outcome) {
                outcome->databaseRestored = true;
                outcome->databaseCopy = d.copy;
            }
            continue;
        }
        if (cells.size() == 2 && cells[0] == "registry") {
            // The values as they were before the registry file was imported.
            const QString undo = QString::fromUtf8(cells[1]);
            QString why;
            try {
                // The journal names the file only once it is written: a missing
                // one means the earlier values cannot be put back.
                if (!QFileInfo::exists(undo))
                    notRestored << QStringLiteral("注册表（缺少%1）").arg(QDir::toNativeSeparators(undo));
                else if (!settings::SettingsStore::global().importRegFile(undo, &why))
                    notRestored << QStringLiteral("注册表（%1）").arg(why);
            } catch (const settings::SettingsError &e) {
                notRestored << QStringLiteral("注册表（%1）").arg(e.message());
            }
            continue;
        }
        if (cells.size() != 3)
            continue;
        const QString target = QString::fromUtf8(cells[0]);
        const QString temp = QString::fromUtf8(cells[1]);
        const QString saved = QString::fromUtf8(cells[2]);
        if (!temp.isEmpty())
            QFile::remove(temp);
        if (!saved.isEmpty()) {
            // The old file was moved aside: it goes back. When it was never moved,
            // the old file is still in place and nothing is to be done.
            if (QFileInfo::exists(saved) && !renameOver(saved, target))
                notRestored << QStringLiteral("文件") + target;
        } else if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            // The file was added by the update.
            if (!QFile::remove(target))
                notRestored << QStringLiteral("文件") + target;
        }
    }
    if (!notRestored.isEmpty()) {
        *error = QStringLiteral("无法恢复更新前的%1，请关闭所有程序后重新运行升级程序").arg(notRestored.join(QStringLiteral("、")));
        return Interrupted::Failed;
    }
    QFile::remove(f.fileName());
    QDir(rollbackFolder(workFolder)).removeRecursively();
    dropNoteOf(workFolder);
    return Interrupted::Undone;
}

namespace {
int g_commandTimeout = 10 * 60 * 1000;
} // namespace

void setCommandTimeout(int milliseconds) { g_commandTimeout = milliseconds; }

void clearWorkFolder(const QString &workFolder, bool downloadsToo)
{
    const QDir work(workFolder);
    if (!work.exists())
        return;
    QDir(work.filePath(QStringLiteral("staging"))).removeRecursively();
    for (const QFileInfo &f : work.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = f.fileName();
        const bool resumable = name.endsWith(QLatin1String(".download.map")) || name.endsWith(QLatin1String(".download.data"));
        if (downloadsToo || !resumable)
            QFile::remove(f.absoluteFilePath());
    }
}

bool commitJournal(const QString &workFolder, QString *error)
{
    // Removing the journal is the moment the update counts as complete; the
    // copies kept for undoing it are dropped afterwards.
    if (QFileInfo::exists(desk::updateJournalFile(workFolder)) && !QFile::remove(desk::updateJournalFile(workFolder))) {
        *error = QStringLiteral("无法删除更新记录%1").arg(desk::updateJournalFile(workFolder));
        return false;
    }
    dropNoteOf(workFolder);
    if (!QDir(rollbackFolder(workFolder)).removeRecursively()) {
        *error = QStringLiteral("无法删除目录%1").arg(rollbackFolder(workFolder));
        return false;
    }
    return true;
}

UpdateMgr::UpdateMgr(const QString &work, const QString &host, const RunSettings &settings)
    : workFolder(work), m_settings(settings),
      m_service(std::make_unique<DownloadMgr>(host, work, settings.applicationId, settings.installedVersion))
{
    m_service->onProgress = [this](qint64 position, qint64 total, bool &cancel) {
        cancel = cancelled;
        if (onProgress)
            onProgress(position, cancel, total);
        cancelled = cancelled || cancel;
    };
    m_service->onFinish = [this] {
        // The download can end while the synchronous part still waits for the
        // logoff's answer (its wait delivers the download's notifications): the
        // package is applied only after the caller has had the result of execute.
        if (m_executing) {
            m_finishPending = true;
            return;
        }
        onFinish();
    };
    m_service->beforeDownload = [this](const QString &url, const QString &localFile) { checkBeforeDownload(url, localFile); };
}

UpdateMgr::~UpdateMgr() = default;

bool UpdateMgr::doStatus(int code)
{
    if (onStatus) {
        bool cancel = cancelled;
        onStatus(code, cancel);
        cancelled = cancelled || cancel;
    }
    return !cancelled;
}

int UpdateMgr::execute()
{
    m_executing = true;
    bool goesOn = false;   // the run goes on with the download after this returns
    // However the synchronous part ends, a download that ended meanwhile is
    // applied from the event loop, after the caller has had the result; and
    // only then. A run that ends here (a failed logoff, a cancel, any error)
    // applies nothing, whatever its download did meanwhile: it is stopped and
    // an end it already reached is dropped, so that one failure has one
    // outcome however the network's timing falls.
    struct Ended {
        UpdateMgr *mgr;
        const bool &goesOn;
        ~Ended()
        {
            mgr->m_executing = false;
            if (!goesOn) {
                const bool arrived = mgr->m_finishPending && mgr->m_service->errorText().isEmpty();
                mgr->m_finishPending = false;
                mgr->m_service->download().stop();
                // What it leaves is what a later run can go on with: a package
                // that arrived whole, and is what was signed, stays as a
                // download with nothing missing (the later run checks it by its
                // signed digest again before it applies it).
                if (arrived)
                    mgr->keepWholePackage();
                clearWorkFolder(mgr->workFolder);
                return;
            }
            if (!mgr->m_finishPending)
                return;
            mgr->m_finishPending = false;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [mgr = mgr, alive = std::weak_ptr<bool>(mgr->m_alive)] {
                    if (alive.lock())
                        mgr->onFinish();
                },
                Qt::QueuedConnection);
        }
    } ended{this, goesOn};
    int result = Cancelled;
    bool downloadStarted = false;
    try {
        [&] {
            if (!doStatus(0))
                return;
            const QString reply = m_service->logon();
            const settings::IniFile ini = settings::IniFile::fromText(reply);
            serverVersion = ini.value(m_settings.applicationId, QStringLiteral("maxversion")).trimmed();
            // A reply without the newest version is no answer to the logon.
            if (serverVersion.isEmpty())
                throw CheckError(QStringLiteral("不能获得当前软件的最大版本号"));
            if (!desk::isVersionNumber(serverVersion))
                throw CheckError(QStringLiteral("升级服务器的版本号%1无法识别").arg(serverVersion));
            if (!m_settings.installedVersion.isEmpty() && !desk::isVersionNumber(m_settings.installedVersion))
                throw CheckError(QStringLiteral("已安装的版本号%1无法识别").arg(m_settings.installedVersion));
            if (!doStatus(1))
                return;
            // Nothing installed yet counts as version 0.
            const QString installed = m_settings.installedVersion.isEmpty() ? QStringLiteral("0") : m_settings.installedVersion;
            const bool newer = desk::compareVersionNumbers(serverVersion, installed) > 0;
            if (newer) {
                if (cancelled || !doStatus(2))
                    return;
                packageFile = m_service->startDownload();
                downloadStarted = true;
                if (cancelled)
                    return;
                result = Downloading;
            } else {
                if (!doStatus(20))
                    return;
                result = Current;
            }
            if (!doStatus(21))
                return;
            m_service->logoff();
        }();
    } catch (const UpdateError &e) {
        result = ServiceError;
        errorText = e.message();
        if (downloadStarted)
            errorText += QStringLiteral("（升级包没有安装，未做任何更改）");
    }
    goesOn = result == Downloading;
    if (cancelled)
        doStatus(23);
    return result;
}

void UpdateMgr::onFinish()
{
    if (!m_service->errorText().isEmpty()) {
        failure = m_service->errorText();
        // The signed statement goes (the next run fetches it again); the
        // partial download and its map stay, so that run goes on where this stopped.
        clearWorkFolder(workFolder);
        doStatus(24);
        return;
    }
    if (!doStatus(3)) {
        clearWorkFolder(workFolder);   // the package is not applied, and not kept
        return;
    }
    try {
        apply();
    } catch (const std::exception &e) {
        // A check that fails while applying ends the run visibly, never silently.
        const QString text = QString::fromUtf8(e.what());
        fail(text);
    }
    doStatus(22);
}

bool UpdateMgr::fail(const QString &why)
{
    failure = why;
    applied = false;
    log(QStringLiteral("更新失败：") + why);
    log(QStringLiteral(" "));
    return false;
}

void UpdateMgr::keepWholePackage()
{
    QByteArray digest;
    qint64 size = -1;
    if (!packageFile.isEmpty() && fileDigest(packageFile, &digest, &size) && size == m_statement.size
        && digest == m_statement.sha256)
        m_service->download().keepFinished();
}

bool UpdateMgr::acceptStatement(const QByteArray &text, QString *why)
{
    if (!readSignedStatement(text, m_settings.publicKeyFile, &m_statement, why))
        return false;
    const QString installed = m_settings.installedVersion.isEmpty() ? QStringLiteral("0") : m_settings.installedVersion;
    if (!desk::isVersionNumber(installed) || desk::compareVersionNumbers(m_statement.version, installed) <= 0) {
        *why = QStringLiteral("升级包的版本%1不比已安装的版本%2新").arg(m_statement.version, installed);
        return false;
    }
    return true;
}

void UpdateMgr::checkBeforeDownload(const QString &packageUrl, const QString &localFile)
{
    const QString sigFile = localFile + QStringLiteral(".sig");
    QFile::remove(sigFile);
    QByteArray text;
    try {
        text = m_service->fetch(packageUrl + QStringLiteral(".sig"));
    } catch (const DownloadMgrError &e) {
        if (e.httpStatus() == 404 || e.httpStatus() == 410)
            throw UpdateError(QStringLiteral("服务器上没有升级包的签名文件%1，无法确认升级包来自厂商，升级包没有下载，未做任何更改")
                                  .arg(targetName(packageUrl) + QStringLiteral(".sig")));
        throw UpdateError(QStringLiteral("无法取得升级包的签名：") + e.message() + QStringLiteral("，升级包没有下载，未做任何更改"));
    }
    QString why;
    if (!acceptStatement(text, &why))
        throw UpdateError(why + QStringLiteral("，升级包没有下载，未做任何更改"));
    // A download begun of a package no longer offered is never taken up
    // again; its data file, sized to that whole package, only takes room the
    // check below counts.
    const QString ours = QFileInfo(localFile).fileName() + QStringLiteral(".download.");
    for (const QFileInfo &f : QDir(QFileInfo(localFile).absolutePath())
                                  .entryInfoList({QStringLiteral("*.download.map"), QStringLiteral("*.download.data")}, QDir::Files))
        if (!f.fileName().startsWith(ours))
            QFile::remove(f.absoluteFilePath());
    // Room on every disk the update writes to: the package and its statement
    // in the work folder, its unpacked members in the staging folder, and the
    // new files put in beside the old ones in the program folder (the old ones
    // are kept by moving them, which takes no room). Folders on one disk add up.
    const QString staging = QDir(workFolder).filePath(QStringLiteral("staging"));
    const struct {
        QString folder;
        quint64 bytes;
    } needs[] = {{workFolder, quint64(m_statement.size) + quint64(text.size())},
                 {staging, quint64(m_statement.unpacked)},
                 {nativePath(m_settings.programFolder), quint64(m_statement.unpacked)}};
    QMap<QString, quint64> perDisk;
    QMap<QString, QString> named;   // a folder of each disk, for the message
    QMap<QString, qint64> available;
    for (const auto &n : needs) {
        // A folder not made yet lies on the disk of its nearest existing parent.
        QString probe = n.folder;
        while (!probe.isEmpty() && !QFileInfo(probe).isDir() && QFileInfo(probe).absolutePath() != probe)
            probe = QFileInfo(probe).absolutePath();
        const QStorageInfo disk(probe);
        if (!disk.isValid() || disk.bytesAvailable() < 0)
            continue;
        const QString id = QString::fromUtf8(disk.device()) + QLatin1Char('|') + disk.rootPath();
        perDisk[id] += n.bytes;
        if (!named.contains(id))
            named[id] = n.folder;
        available[id] = disk.bytesAvailable();
    }
    for (auto it = perDisk.cbegin(); it != perDisk.cend(); ++it) {
        const quint64 need = it.value() + kSpareBytes;
        if (need > quint64(available.value(it.key())))
            throw UpdateError(QStringLiteral("磁盘空间不足：升级需要%1所在的磁盘有%2字节可用，只有%3字节，升级包没有下载")
                                  .arg(named.value(it.key()))
                                  .arg(need)
                                  .arg(available.value(it.key())));
    }
    if (!desk::writeWholeFile(sigFile, text, &why))
        throw UpdateError(why);
    // The download is held to the signed size: a server that announces another
    // size is refused before the first byte, and no more is ever written.
    m_service->download().setExpectedSize(m_statement.size);
    m_service->download().setExpectedDigest(QString::fromLatin1(m_statement.sha256.toHex()));
}

bool UpdateMgr::unzip(const QString &staging)
{
    if (packageFile.isEmpty())
        throw CheckError(QStringLiteral("没有取到下载的文件名称"));
    if (!doStatus(4))
        return fail(QStringLiteral("用户取消了解压缩"));
    if (!doStatus(5))
        return fail(QStringLiteral("用户取消了解压缩"));
    QString error;
    bool ok = false;
    if (!QFileInfo::exists(packageFile)) {
        error = QStringLiteral("解压文件不存在");
    } else {
        // Unpacking goes into an empty folder, so nothing of an earlier package is picked up.
        QDir(staging).removeRecursively();
        if (!QDir().mkpath(staging))
            error = QStringLiteral("无法创建目录%1").arg(staging);
        else
            ok = extractArchive(packageFile, staging, &error, m_statement.unpacked);
    }
    doStatus(6);
    if (!ok) {
        QDir(staging).removeRecursively();   // nothing half unpacked is left behind
        log(QStringLiteral("解压文件错误，错误原因：") + error);
        log(QStringLiteral(" "));
        return fail(QStringLiteral("解压文件错误：") + error);
    }
    QFile::remove(packageFile);
    QFile::remove(packageFile + QStringLiteral(".sig"));
    return true;
}

bool UpdateMgr::apply()
{
    // However the run ends, neither the package nor its unpacked members stay
    // behind; only a command that may outlive the updater keeps its folder
    // until the next run.
    struct Tidy {
        UpdateMgr *m;
        ~Tidy()
        {
            if (!m->packageFile.isEmpty()) {
                QFile::remove(m->packageFile);
                QFile::remove(m->packageFile + QStringLiteral(".sig"));
            }
            if (!m->m_keepStaging)
                QDir(QDir(m->workFolder).filePath(QStringLiteral("staging"))).removeRecursively();
        }
    } tidy{this};
    m_keepStaging = false;
    return applyPackage();
}

bool UpdateMgr::applyPackage()
{
    failure.clear();
    applied = false;
    // An earlier run cut off while it swapped files is undone before anything else.
    {
        QString why;
        UndoOutcome outcome;
        const Interrupted earlier = undoInterruptedUpdate(workFolder, &why, &outcome);
        if (earlier == Interrupted::Failed)
            return fail(why);
        if (earlier == Interrupted::Undone)
            log(outcome.databaseRestored ? QStringLiteral("上次更新没有完成，已恢复更新前的文件，数据库已用更新前的副本恢复为更新前的状态")
                                         : QStringLiteral("上次更新没有完成，已恢复更新前的文件"));
    }
    log(QStringLiteral("文件解压开始，开始日期：") + nowText());
    log(QStringLiteral(" "));
    if (m_settings.programFolder.isEmpty() || !QFileInfo(nativePath(m_settings.programFolder)).isDir())
        return fail(QStringLiteral("程序目录%1不存在").arg(m_settings.programFolder));
    // Only a package the maker signed a statement for is opened at all, and only
    // when it is newer than what is installed and is byte for byte what was signed.
    QByteArray statementText;
    const QString sigFile = packageFile + QStringLiteral(".sig");
    auto refuse = [&](const QString &why) {
        QFile::remove(packageFile);   // a later run fetches it afresh
        QFile::remove(sigFile);
        return fail(why + QStringLiteral("，升级包被拒绝，未做任何更改"));
    };
    if (QFileInfo::exists(sigFile)) {
        QFile f(sigFile);
        if (f.open(QIODevice::ReadOnly))
            statementText = f.readAll();
    } else {
        try {
            statementText = m_service->fetch(m_service->packageUrl() + QStringLiteral(".sig"));
        } catch (const UpdateError &e) {
            return refuse(QStringLiteral("无法取得升级包的签名：") + e.message());
        }
    }
    QString why;
    if (!acceptStatement(statementText, &why))
        return refuse(why);
    QByteArray digest;
    qint64 size = -1;
    if (!fileDigest(packageFile, &digest, &size) || size != m_statement.size || digest != m_statement.sha256)
        return refuse(QStringLiteral("升级包与签名的说明不符（大小或摘要不同）"));
    const QString staging = QDir(workFolder).filePath(QStringLiteral("staging"));
    if (!unzip(staging))
        return false;
    log(QStringLiteral("文件解压成功"));
    log(QStringLiteral(" "));
    // Everything that can be told of the package itself is checked before anything changes.
    VersionInfo info;
    QList<FileListEntry> entries;
    {
        sqlsrv::ServerAddress address;
        QString unused;
        const bool known = sqlsrv::resolveAddress(m_settings.server.isEmpty() ? QStringLiteral(".") : m_settings.server,
                                                  &address, &unused);
        const ScriptEngine engine = !known ? ScriptEngine::Either
                                    : address.onServer() ? ScriptEngine::Server
                                                         : ScriptEngine::Embedded;
        try {
            info = checkPackage(staging, m_settings.programFolder, engine, &entries);
        } catch (const CheckError &e) {
            return fail(e.message());
        }
        m_hasFileList = !info.fileListName.isEmpty() && QFileInfo(nativePath(resolvePath(staging, info.fileListName))).isFile();
    }
    // All or nothing: the files replaced or deleted and the registry values
    // written are kept until every step has succeeded, and put back when one fails.
    m_journalWritten = false;
    m_filesSwapped = false;
    m_registryWritten = false;
    m_sqlApplied = false;
    m_scriptRanBefore = false;
    m_journal.clear();
    bool ok = false;
    try {
        ok = applyFileList(entries) && applySql(info) && applyRegistry(info) && runCommand(info, staging);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        putFilesBack();
        return false;
    }
    if (!ok) {
        putFilesBack();
        return false;
    }
    if (!commitJournal(workFolder, &why))
        log(why);   // the update is complete; only the kept copies could not all be removed
    m_journalWritten = false;
    m_keepStaging = info.cmdDetached;
    applied = true;
    return true;
}

void UpdateMgr::putFilesBack()
{
    // The message says what was put back: after a failure the workstation is
    // of the version it had (the files, the registry values and a year
    // database the script changed, from the copy made before it), or, when
    // something cannot be put back, says what and that the next start tries
    // again.
    QStringList told;
    if (m_journalWritten) {
        m_journalWritten = false;
        QString why;
        UndoOutcome outcome;
        if (undoInterruptedUpdate(workFolder, &why, &outcome) == Interrupted::Failed) {
            log(why);
            failure += QStringLiteral("；") + why;
        } else {
            if (m_filesSwapped && m_registryWritten)
                told << QStringLiteral("程序文件和注册表已恢复为更新前的状态");
            else if (m_filesSwapped)
                told << QStringLiteral("程序文件已恢复为更新前的状态");
            else if (m_registryWritten)
                told << QStringLiteral("注册表已恢复为更新前的状态");
            if (outcome.databaseRestored)
                told << QStringLiteral("数据库已用更新前的副本恢复为更新前的状态");
        }
    }
    if (m_sqlApplied && m_scriptRanBefore)
        told << QStringLiteral("数据库中的这次更新是此前一次运行执行的，保持不变");
    if (!told.isEmpty())
        failure += QStringLiteral("（") + told.join(QStringLiteral("，")) + QStringLiteral("）");
    m_filesSwapped = false;
    m_registryWritten = false;
}

bool UpdateMgr::applyFileList(const QList<FileListEntry> &entries)
{
    // A package without a file list changes no file, and says nothing of it.
    if (!m_hasFileList)
        return true;
    if (!doStatus(10))
        return fail(QStringLiteral("用户取消了文件更新"));
    struct Step { QString op, source, target, temp; bool existed = false; };
    QList<Step> steps;
    // Every line was checked with the package; the targets are looked at before a file is touched.
    // A file named on several lines ends as the last of them says, as when
    // the lines are carried out one after the other.
    QHash<QString, qsizetype> stepOf;
    for (const FileListEntry &e : entries) {
        const QFileInfo t(e.target);
        if (t.exists() && !t.isFile() && !t.isSymLink())
            return fail(QStringLiteral("%1是一个目录，无法替换或删除，程序目录没有改变").arg(e.target));
        const Step step{e.op, e.source, e.target, QString(), t.exists() || t.isSymLink()};
        const QString key = QDir::cleanPath(e.target);
        if (stepOf.contains(key)) {
            steps[stepOf.value(key)] = step;
        } else {
            stepOf.insert(key, steps.size());
            steps.append(step);
        }
    }
    // First the journal says what will change, so that whatever a cut-off run
    // leaves (new files half written beside their targets, files swapped) is
    // undone at the next start …
    QList<Step> changes;
    for (Step &s : steps) {
        if (s.op == QLatin1String("D")) {
            if (s.existed)
                changes.append(s);
            continue;
        }
        // Files of another size differ whatever their checksums; only those of
        // the same size are read to compare them.
        if (s.existed && QFileInfo(s.source).size() == QFileInfo(s.target).size() && sameChecksum(s.source, s.target))
            continue;
        s.temp = s.target + QStringLiteral(".patchnew");
        changes.append(s);
    }
    if (changes.isEmpty()) {
        if (!doStatus(11) || !doStatus(12))
            return fail(QStringLiteral("用户取消了文件更新"));
        return true;
    }
    const QString saveFolder = QDir(rollbackFolder(workFolder)).filePath(QStringLiteral("files"));
    QList<JournalEntry> journal;
    for (int i = 0; i < changes.size(); ++i)
        journal.append({changes[i].target, changes[i].temp,
                        changes[i].existed ? QDir(saveFolder).filePath(QString::number(i)) : QString(), QString()});
    m_journal = journal;
    QString why;
    if (!QDir(rollbackFolder(workFolder)).removeRecursively() || !QDir().mkpath(saveFolder) || !saveJournal(&why)) {
        m_journal.clear();
        return fail(QStringLiteral("无法在%1保留被替换的文件%2，程序目录没有改变").arg(saveFolder, why));
    }
    // … then every new file goes in beside its target under a temporary name:
    // moved there from the unpacked package, which is ours and goes after the
    // update anyway (one on another disk is copied) …
    QSet<QString> folders;   // the targets' folders known to exist
    for (const Step &s : changes) {
        if (s.temp.isEmpty())
            continue;
        const QString folder = QFileInfo(s.temp).path();
        bool placed = false;
        if (folders.contains(folder) || QDir().mkpath(folder)) {
            folders.insert(folder);
            placed = renameOver(s.source, s.temp);
        }
        if (!placed && !copyFileForced(s.source, s.temp)) {
            log(QStringLiteral("增加") + s.target + QStringLiteral("失败"));
            return fail(QStringLiteral("无法写入%1，程序目录没有改变").arg(s.target));
        }
    }
    // … then each replaced or deleted file is moved aside, and the new one takes its place.
    for (int i = 0; i < changes.size(); ++i) {
        const Step &s = changes[i];
        if (s.existed) {
            if (!QFile::rename(s.target, journal[i].saved)) {
                log((s.op == QLatin1String("D") ? QStringLiteral("删除") : QStringLiteral("增加")) + s.target + QStringLiteral("失败"));
                return fail(QStringLiteral("无法替换或删除%1").arg(s.target));
            }
            m_filesSwapped = true;
        }
        if (!s.temp.isEmpty()) {
            if (!renameOver(s.temp, s.target)) {
                log(QStringLiteral("增加") + s.target + QStringLiteral("失败"));
                return fail(QStringLiteral("无法替换%1").arg(s.target));
            }
            m_filesSwapped = true;
        }
    }
    if (!doStatus(11) || !doStatus(12))
        return fail(QStringLiteral("用户取消了文件更新"));
    return true;
}

bool UpdateMgr::saveJournal(QString *why)
{
    if (!writeJournal(workFolder, m_journal, why)) {
        log(*why);
        return false;
    }
    m_journalWritten = true;
    return true;
}

QString yearDbConnectionText(const QString &server, const QString &database)
{
    using sqlsrv::quoteConnectionValue;
    const sqlsrv::ServerLogin login = sqlsrv::configuredLogin();
    return QStringLiteral("Provider=SQLOLEDB.1;User ID=") + quoteConnectionValue(login.user) + QStringLiteral(";Password=")
        + quoteConnectionValue(login.password) + QStringLiteral(";Initial Catalog=") + quoteConnectionValue(database)
        + QStringLiteral(";Data Source=") + quoteConnectionValue(server.isEmpty() ? QStringLiteral(".") : server);
}

bool UpdateMgr::applySql(const VersionInfo &info)
{
    if (!doStatus(7))
        return fail(QStringLiteral("用户取消了数据库更新"));
    if (!QFileInfo(info.sqlFilePath).isFile())
        return true;
    sqlsrv::SqlConnection conn;
    conn.setConnectionText(yearDbConnectionText(m_settings.server, m_settings.databaseName));
    try {
        conn.open();
    } catch (const sqlsrv::DbError &e) {
        doStatus(8);
        return fail(QStringLiteral("无法连接到数据库：") + e.message());
    }
    // The script's record: its version and digest, written first in the
    // script's own transaction, so that it is in the database exactly when
    // the transaction was committed, whole or in part.
    const QByteArray scriptDigest = [&] {
        QByteArray d(crypto_hash_sha256_BYTES, '\0');
        const QByteArray text = info.statements.join(QLatin1Char('^')).toUtf8();
        crypto_hash_sha256(reinterpret_cast<unsigned char *>(d.data()), reinterpret_cast<const unsigned char *>(text.constData()),
                           quint64(text.size()));
        return d.toHex();
    }();
    const QString version = m_statement.version;
    const auto recorded = [&]() -> bool {
        // A database no script has been recorded in has no record table yet;
        // asked for first, so that its absence is not logged as an error.
        if (!conn.dialect().tableExists(conn, QString(kAppliedTable)))
            return false;
        QSqlQuery q = conn.exec(QStringLiteral("select count(*) from %1 where version=? and script_sha256=?").arg(kAppliedTable),
                                {version, QString::fromLatin1(scriptDigest)});
        return q.next() && q.value(0).toLongLong() > 0;
    };
    // A script an earlier run left in the database (as updaters before this
    // one did when a later step failed) is not run again.
    bool alreadyRun = false;
    try {
        alreadyRun = recorded();
    } catch (const sqlsrv::DbError &e) {
        // The script's own transaction below meets the same fault and tells it.
        log(QStringLiteral("无法读取数据库更新记录：") + e.message());
    }
    if (alreadyRun) {
        log(QStringLiteral("版本%1的数据库更新此前已经执行，不再重复执行").arg(version));
        log(QStringLiteral(" "));
        conn.close();
        m_sqlApplied = true;
        m_scriptRanBefore = true;
        if (!doStatus(9))
            return fail(QStringLiteral("用户取消了数据库更新"));
        return true;
    }
    // The database is copied before the script runs, so the state before it is
    // kept: in the user's own folder, where the program keeps its backups too.
    // A file is copied as a file; a database server's database as the
    // server's own dump (pg_restore reads it).
    const QString file = conn.databaseFilePath();
    const QString backupDir = desk::userFolder(QStringLiteral("BACKUP"));
    const QString copy = QDir(backupDir).filePath(
        (conn.onServer() ? conn.databaseName() : QFileInfo(file).completeBaseName()) + QLatin1Char('_')
        + desk::clock().now().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("_update")
        + (conn.onServer() ? QStringLiteral(".dump") : QFileInfo(file).suffix().prepend(QLatin1Char('.'))));
    QString copyFailure;
    if (!QDir().mkpath(backupDir)) {
        copyFailure = QStringLiteral("无法建立目录%1").arg(backupDir);
    } else {
        sqlsrv::copyDatabase(conn, copy, &copyFailure);
    }
    if (!copyFailure.isEmpty()) {
        log(QStringLiteral("无法保留数据库的副本：") + copyFailure);
        log(QStringLiteral(" "));
        conn.close();
        doStatus(8);
        return fail(QStringLiteral("无法在%1保留数据库的副本，数据库没有改变：%2").arg(backupDir, copyFailure));
    }
    // The journal names the copy before the script runs: however the update
    // ends from here on (a later step fails, the updater is killed), the
    // database goes back with the files, from this copy, when the script's
    // record shows the script changed it.
    {
        QString why;
        if (!m_journalWritten)
            QDir(rollbackFolder(workFolder)).removeRecursively();
        JournalEntry entry;
        entry.database = {m_settings.server, m_settings.databaseName, copy, version, QString::fromLatin1(scriptDigest)};
        m_journal.append(entry);
        if (!QDir().mkpath(rollbackFolder(workFolder)) || !saveJournal(&why)) {
            m_journal.removeLast();
            conn.close();
            doStatus(8);
            return fail(QStringLiteral("无法写入更新记录，数据库没有改变：") + why);
        }
    }
    // The whole script is one transaction: the first failing statement undoes
    // all. Each piece runs as exactly one statement (the engine refuses more),
    // and after each the transaction must still be open: a statement that
    // ended it (committed or rolled back what ran so far) stops the script
    // there, and what it committed goes again with the rest of the update.
    bool committing = false;
    int ran = 0;   // statements run, empty ones included
    QString ended; // the statement that ended the script's transaction
    try {
        conn.beginTrans();
        conn.exec(QStringLiteral("create table if not exists %1 (version text not null, script_sha256 text not null, "
                                 "applied_at text not null)")
                      .arg(kAppliedTable));
        conn.exec(QStringLiteral("insert into %1 (version, script_sha256, applied_at) values (?, ?, ?)").arg(kAppliedTable),
                  {version, QString::fromLatin1(scriptDigest), QDateTime::currentDateTime().toString(Qt::ISODate)});
        // On a server a transaction can also be committed and another begun
        // in its place (COMMIT AND CHAIN): its id tells them apart.
        const auto transactionId = [&] {
            if (!conn.onServer())
                return QString();
            QSqlQuery q = conn.exec(QStringLiteral("select pg_catalog.pg_current_xact_id()::text"));
            return q.next() ? q.value(0).toString() : QString();
        };
        const QString id = transactionId();
        for (const QString &statement : info.statements) {
            ++ran;
            if (statement.isEmpty())
                continue;
            try {
                conn.execOne(statement);
            } catch (const sqlsrv::DbError &e) {
                log(QStringLiteral("执行：") + statement + QStringLiteral("出错，错误原因：") + e.message());
                log(QStringLiteral(" "));
                try {
                    conn.rollbackTrans();
                } catch (const sqlsrv::DbError &) {
                    // A transaction that is not ended is not saved either.
                }
                conn.close();
                doStatus(8);
                return fail(QStringLiteral("执行：") + statement + QStringLiteral("出错，错误原因：") + e.message()
                            + QStringLiteral("（数据库没有改变）"));
            }
            if (!conn.engineTransactionOpen()) {
                ended = statement;
                break;
            }
        }
        if (ended.isEmpty() && !id.isEmpty() && transactionId() != id)
            ended = QStringLiteral("（脚本中的某条语句）");
        if (ended.isEmpty()) {
            committing = true;
            conn.commitTrans();
            m_sqlApplied = true;
        }
    } catch (const sqlsrv::DbError &e) {
        const bool undone = !committing || !conn.onServer();
        try {
            if (conn.inTransaction())
                conn.rollbackTrans();
        } catch (const sqlsrv::DbError &) {
            // A transaction that is not ended is not saved either.
        }
        conn.close();
        doStatus(8);
        // A database server's commit that failed may have been done all the
        // same (its answer lost on the way): the record tells, and the
        // database goes back with the files when it is there.
        return fail(QStringLiteral("数据库更新失败：") + e.message()
                    + (undone ? QStringLiteral("（数据库没有改变）") : QStringLiteral("（无法确认数据库是否已经改变）")));
    }
    if (!ended.isEmpty()) {
        // The transaction is no longer the script's: what is open now (a
        // chained one) is rolled back, and the record says whether what ran
        // before was committed.
        try {
            if (conn.engineTransactionOpen() || conn.inTransaction())
                conn.rollbackTrans();
        } catch (const sqlsrv::DbError &) {
        }
        bool committed = true;   // when it cannot be read, the database goes back all the same
        try {
            committed = recorded();
        } catch (const sqlsrv::DbError &e) {
            log(QStringLiteral("无法读取数据库更新记录：") + e.message());
        }
        conn.close();
        log(QStringLiteral("执行：") + ended + QStringLiteral("后，脚本所在的事务已经结束"));
        log(QStringLiteral(" "));
        doStatus(8);
        const QString at = QStringLiteral("升级包的SQL脚本第%1条语句“%2”结束了脚本所在的事务，脚本在此停止，后面的语句没有执行")
                               .arg(ran)
                               .arg(ended.size() > 60 ? ended.left(60) + QStringLiteral("…") : ended);
        return fail(at + (committed ? QStringLiteral("；此前执行的语句已经提交到数据库")
                                    : QStringLiteral("；此前执行的语句已随事务回滚，数据库没有改变")));
    }
    conn.close();
    if (!doStatus(9))
        return fail(QStringLiteral("用户取消了数据库更新"));
    return true;
}

bool UpdateMgr::applyRegistry(const VersionInfo &info)
{
    if (!QFileInfo(info.regFilePath).isFile())
        return true;
    // What the file will change is kept first, in the journal's folder, so that
    // the values (the installed version among them) go back with the files
    // when a later step fails or the run is cut off.
    QString error;
    QString undoText;
    auto &store = settings::SettingsStore::global();
    if (!store.regFileUndo(info.regFilePath, &undoText, &error))
        return fail(QStringLiteral("注册表文件导入失败：") + error);
    const QString undoFile = QDir(rollbackFolder(workFolder)).filePath(QStringLiteral("registry-before.reg"));
    if (!m_journalWritten)
        QDir(rollbackFolder(workFolder)).removeRecursively();
    QString why;
    // Readable by its owner only, like the settings themselves (the login is among them).
    if (!QDir().mkpath(rollbackFolder(workFolder))
        || !desk::writeWholeFile(undoFile, undoText.toUtf8(), &why, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("无法保留注册表原来的值，注册表没有改变：") + why);
    m_journal.append({QString(), QString(), QString(), undoFile});
    if (!saveJournal(&why))
        return fail(QStringLiteral("无法写入更新记录，注册表没有改变：") + why);
    if (!store.importRegFile(info.regFilePath, &error))
        return fail(QStringLiteral("注册表文件导入失败：") + error);
    m_registryWritten = true;
    if (!doStatus(13) || !doStatus(14) || !doStatus(15))
        return fail(QStringLiteral("用户取消了注册表更新"));
    return true;
}

bool UpdateMgr::runCommand(const VersionInfo &info, const QString &staging)
{
    if (!QFileInfo(info.cmdPath).isFile())
        return true;
    QFile::setPermissions(info.cmdPath, QFile::permissions(info.cmdPath) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    const QString name = QFileInfo(info.cmdPath).fileName();
    if (info.cmdDetached) {
        // The package says its command may go on after the updater has ended.
        if (!desk::launcher().start(info.cmdPath, {}, staging))
            return fail(QStringLiteral("无法执行最后过程%1").arg(name));
        if (!doStatus(16) || !doStatus(17))
            return fail(QStringLiteral("用户取消了最后过程"));
        doStatus(18);
        return true;
    }
    // The update is complete only when its last step is: the command is waited
    // for, and one that fails or does not end in time fails the update.
    if (!doStatus(16))
        return fail(QStringLiteral("用户取消了最后过程"));
    const desk::Launcher::RunResult r = desk::launcher().run(info.cmdPath, {}, staging, g_commandTimeout);
    if (!r.started)
        return fail(QStringLiteral("无法执行最后过程%1").arg(name));
    if (!r.finished)
        return fail(QStringLiteral("最后过程%1在%2秒内没有结束，已被终止").arg(name).arg(g_commandTimeout / 1000));
    if (r.crashed)
        return fail(QStringLiteral("最后过程%1异常终止").arg(name));
    if (r.exitCode != 0)
        return fail(QStringLiteral("最后过程%1执行失败，退出状态为%2").arg(name).arg(r.exitCode));
    if (!doStatus(17))
        return fail(QStringLiteral("用户取消了最后过程"));
    doStatus(18);
    return true;
}

} // namespace upd
