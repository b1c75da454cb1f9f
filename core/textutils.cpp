#include "textutils.h"

#include "amounts.h"
#include "msgbox.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace core {

QString FStr_Replace(const QString &text, const QString &oldText, const QString &newText)
{
    if (oldText.isEmpty())
        return text;
    QString out;
    int pos = 0;
    while (true) {
        const int at = text.indexOf(oldText, pos, Qt::CaseSensitive);
        if (at < 0)
            break;
        out += QStringView(text).mid(pos, at - pos);
        out += newText;
        pos = at + oldText.size();
    }
    out += QStringView(text).mid(pos);
    return out;
}

int FStr_Instr(const QString &text, const QString &sub, int start, int n)
{
    if (n <= 0 || sub.isEmpty() || start > text.size())
        return 0;
    int pos = qMax(start, 1) - 1;
    int found = 0;
    while (true) {
        const int at = text.indexOf(sub, pos, Qt::CaseSensitive);
        if (at < 0)
            return 0;
        if (++found == n)
            return at + 1;
        pos = at + sub.size();
    }
}

int FStr_Num(const QString &text, const QString &sub)
{
    if (sub.isEmpty())
        return 0;
    int count = 0;
    int pos = 0;
    while (true) {
        const int at = text.indexOf(sub, pos, Qt::CaseSensitive);
        if (at < 0)
            return count;
        ++count;
        pos = at + sub.size();
    }
}

QString FStr_Substr(const QString &text, int from, int count)
{
    if (count <= 0)
        return QString();
    const int start = qMax(from, 1) - 1;
    if (start >= text.size())
        return QString();
    return text.mid(start, count);
}

namespace {
// `need` characters of repeated pad; the repeat farthest from the text is the one cut.
QString padding(const QString &pad, int need, bool left)
{
    QString rep;
    while (rep.size() < need)
        rep += pad;
    return left ? rep.right(need) : rep.left(need);
}
} // namespace

QString FStr_LPad(const QString &text, int length, const QString &pad)
{
    if (text.size() >= length)
        return text.left(qMax(length, 0));
    if (pad.isEmpty())
        return text;
    return padding(pad, length - text.size(), true) + text;
}

QString FStr_RPad(const QString &text, int length, const QString &pad)
{
    if (text.size() >= length)
        return text.left(qMax(length, 0));
    if (pad.isEmpty())
        return text;
    return text + padding(pad, length - text.size(), false);
}

QString REPLICATE(const QString &text, qint16 n)
{
    return n <= 0 ? QString() : text.repeated(n);
}

QString TRIM_STR(const QString &text, const QString &ch)
{
    if (ch.isEmpty())
        return text;
    int pos = 0;
    while (QStringView(text).mid(pos).startsWith(ch))
        pos += ch.size();
    return text.mid(pos);
}

QString convert_month(int month)
{
    static const char *const names[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};
    if (month < 1 || month > 12)
        return QString();
    return QString::fromUtf8(names[month - 1]);
}

bool Isnumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    int dots = 0;
    int minus = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            ++dots;
        else if (c == QLatin1Char('-'))
            ++minus;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return dots <= 1 && minus <= 1;
}

QString ReplaceString(const QString &text)
{
    QString out;
    bool dot = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out += c;
        } else if (c == QLatin1Char('.') && !dot) {
            out += c;
            dot = true;
        }
    }
    return out;
}

bool Compare_Value(const QString &a, const QString &op, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String(">="))
        return c >= 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<"))
        return c < 0;
    return false;
}

QVariant nvl(const QVariant &value, const QVariant &defaultValue)
{
    if (!value.isValid() || value.isNull())
        return defaultValue;
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return defaultValue;
    return value;
}

bool Check_Null(const QVariant &value, const QString &message)
{
    bool empty = !value.isValid() || value.isNull();
    if (!empty && (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray))
        empty = value.toString().trimmed().isEmpty();
    if (empty && !message.trimmed().isEmpty())
        ShowBox(message, kBoxCaption, desk::BoxIcon::Question);
    return empty;
}

// ---- text calculator --------------------------------------------------------

namespace {
bool numberOrZero(const QString &s, double &out)
{
    bool ok = false;
    out = s.trimmed().toDouble(&ok);
    if (!ok)
        out = 0;
    return !s.trimmed().isEmpty();
}

QString resultText(double v)
{
    return v == 0.0 ? QString() : shortestDecimal(v);
}

bool isOperandChar(QChar c)
{
    return c.isDigit() || c == QLatin1Char('.');
}

// Replaces, left to right, every `op` with the result of `fn` over "left op
// right". A zero part of the expression has become an empty text by then; an
// operator beside it still applies, with that operand blank (so "*3" is handed
// to fn and a blank factor gives an empty product).
QString reduce(QString text, QChar op, QString (*fn)(const QString &))
{
    int from = 0;
    while (true) {
        int at = -1;
        for (int i = from; i < text.size(); ++i) {
            if (text[i] != op)
                continue;
            // A "-" at the start or right after another operator is the sign
            // of a number, not a subtraction.
            if (op == QLatin1Char('-') && (i == 0 || !isOperandChar(text[i - 1])))
                continue;
            at = i;
            break;
        }
        if (at < 0)
            return text;
        int l = at;
        while (l > 0 && isOperandChar(text[l - 1]))
            --l;
        if (l > 0 && text[l - 1] == QLatin1Char('-') && (l == 1 || !isOperandChar(text[l - 2])))
            --l;
        int r = at + 1;
        if (r < text.size() && text[r] == QLatin1Char('-'))
            ++r;
        while (r < text.size() && isOperandChar(text[r]))
            ++r;
        const QString value = fn(text.mid(l, r - l));
        text = text.left(l) + value + text.mid(r);
        // Every operator left of here is done; the text after it has one fewer.
        from = l + value.size();
    }
}

QString flat(QString text)
{
    text.remove(QLatin1Char(' '));
    text = reduce(text, QLatin1Char('*'), Calculate_mul);
    text = reduce(text, QLatin1Char('/'), Calculate_div);
    text.replace(QLatin1String("--"), QLatin1String("+"));
    text = reduce(text, QLatin1Char('-'), Calculate_sub);
    text = reduce(text, QLatin1Char('+'), Calculate_add);
    return text;
}
} // namespace

QString Calculate_add(const QString &text)
{
    const int at = text.indexOf(QLatin1Char('+'));
    if (at < 0)
        return text;
    double a = 0, b = 0;
    numberOrZero(text.left(at), a);
    numberOrZero(text.mid(at + 1), b);
    return resultText(a + b);
}

QString Calculate_sub(const QString &text)
{
    // With a negative first operand the operator is the second "-".
    int at = text.indexOf(QLatin1Char('-'));
    if (FStr_Num(text, QStringLiteral("-")) >= 2)
        at = text.indexOf(QLatin1Char('-'), at + 1);
    if (at < 0)
        return text;
    double a = 0, b = 0;
    numberOrZero(text.left(at), a);
    numberOrZero(text.mid(at + 1), b);
    return resultText(a - b);
}

QString Calculate_mul(const QString &text)
{
    const int at = text.indexOf(QLatin1Char('*'));
    if (at < 0)
        return text;
    double a = 0, b = 0;
    if (!numberOrZero(text.left(at), a) || !numberOrZero(text.mid(at + 1), b))
        return QString();
    return resultText(a * b);
}

QString Calculate_div(const QString &text)
{
    const int at = text.indexOf(QLatin1Char('/'));
    if (at < 0)
        return text;
    double a = 0, b = 0;
    if (!numberOrZero(text.left(at), a) || !numberOrZero(text.mid(at + 1), b))
        return QString();
    if (a == 0 || b == 0)
        return QString();
    return resultText(a / b);
}

QString Calculate(const QString &expression)
{
    if (expression.count(QLatin1Char('(')) != expression.count(QLatin1Char(')')))
        return QString();
    QString text = expression;
    text.replace(QLatin1String("- -"), QLatin1String(" + "));
    text.replace(QLatin1String("+ -"), QLatin1String(" - "));
    while (true) {
        const int open = text.lastIndexOf(QLatin1Char('('));
        if (open < 0)
            break;
        const int close = text.indexOf(QLatin1Char(')'), open);
        if (close < 0)
            return QString();
        text = text.left(open) + flat(text.mid(open + 1, close - open - 1)) + text.mid(close + 1);
    }
    const QString result = flat(text);
    double v = 0;
    bool ok = false;
    v = result.toDouble(&ok);
    if (ok)
        return resultText(v);
    return result;
}

// ---- SQL literals and GBK ---------------------------------------------------

QString sqlEscape(const QString &value)
{
    QString v = value;
    return v.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString sqlQuote(const QString &value)
{
    return QLatin1Char('\'') + sqlEscape(value) + QLatin1Char('\'');
}

QByteArray toGbk(const QString &text, bool *ok)
{
    // Plain ASCII is the same in GBK; no converter is needed for it.
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() > 0x7f) {
            ascii = false;
            break;
        }
    if (ascii) {
        if (ok)
            *ok = true;
        return text.toLatin1();
    }
    QStringEncoder enc("GBK");
    if (!enc.isValid()) {
        if (ok)
            *ok = false;
        return text.toLatin1();
    }
    QByteArray out = enc.encode(text);
    if (ok)
        *ok = !enc.hasError();
    return out;
}

QString fromGbk(const QByteArray &bytes)
{
    QStringDecoder dec("GBK");
    return dec.isValid() ? dec.decode(bytes) : QString::fromLatin1(bytes);
}

} // namespace core
