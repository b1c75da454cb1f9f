/*
 * Splits a connection text into its name/value parts in order, keeping duplicate names, and quotes
 * values so that parse reads them back unchanged. parse scans once, from each '=' to the next ';'
 * or closing quote; value and contains take the first part whose name matches without regard to
 * case, password the last.
 */
#include "connectiontext.h"

namespace sqlsrv {

ConnectionText ConnectionText::parse(const QString &text)
{
    ConnectionText ct;
    int pos = 0;
    const int n = text.size();
    while (pos < n) {
        // Text after the last ';' with no '=' is dropped.
        const int eq = text.indexOf(QLatin1Char('='), pos);
        if (eq < 0)
            break;
        const QString name = text.mid(pos, eq - pos).trimmed();
        pos = eq + 1;
        QString value;
        while (pos < n && text[pos] == QLatin1Char(' '))
            ++pos;
        // A value starting with either quote runs to the matching quote, so it may hold ';'.
        if (pos < n && (text[pos] == QLatin1Char('"') || text[pos] == QLatin1Char('\''))) {
            const QChar q = text[pos++];
            while (pos < n) {
                if (text[pos] == q) {
                    // For example 'a''b' yields a'b.
                    if (pos + 1 < n && text[pos + 1] == q) {   // doubled quote inside
                        value += q;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
            // Anything between the closing quote and the next ';' is ignored.
            const int semi = text.indexOf(QLatin1Char(';'), pos);
            pos = semi < 0 ? n : semi + 1;
        } else {
            const int semi = text.indexOf(QLatin1Char(';'), pos);
            value = text.mid(pos, (semi < 0 ? n : semi) - pos).trimmed();
            pos = semi < 0 ? n : semi + 1;
        }
        ct.m_parts.append({name, value});
    }
    return ct;
}

QString ConnectionText::value(const QString &name) const
{
    for (const auto &p : m_parts)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return QString();
}

QString ConnectionText::password() const
{
    QString last;
    for (const auto &p : m_parts)
        if (p.first.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            last = p.second;
    return last;
}

bool ConnectionText::contains(const QString &name) const
{
    for (const auto &p : m_parts)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString quoteConnectionValue(const QString &value)
{
    // Left bare only when parse would give it back as is: no ';', no leading quote and nothing
    // trimmed from its ends.
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"'))
        && !value.startsWith(QLatin1Char('\'')) && value.trimmed() == value)
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

} // namespace sqlsrv
