// Reading an update's SQL script as the year database's engine reads it: the
// script split into the pieces that run (each "--" comment taken out, or the
// script refused where that cannot be done safely), and the search of a piece
// for a statement that starts, ends or marks a transaction. Nothing here opens
// a database: the checks of a package that use this are packagecheck.cpp's;
// running the script is scriptapply.cpp's.
#include "updatemgr.h"

namespace upd {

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

} // namespace upd
