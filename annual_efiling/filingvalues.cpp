#include "filingvalues.h"

#include "queries.h"
#include "textutils.h"

#include <QList>
#include <QPair>

namespace efiling {

void GenBase(DzsbBase &base, int nsrid, const QDate &today)
{
    const QString where = QStringLiteral("nsrid = ?");
    base.nsrsbh = core::Get_Str_Value(core::DMSds->Conn, QStringLiteral("zovo_dj_nsrxx"), QStringLiteral("nsrsbh"), where, {nsrid});
    base.nsrmc = core::Get_Str_Value(core::DMSds->Conn, QStringLiteral("zovo_dj_nsrxx"), QStringLiteral("nsrmc"), where, {nsrid});
    base.lbrq = today.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// The placeholders and their values; the firm's key and the year are numbers.
QList<QPair<QString, QVariant>> placeholders(const DzsbBase &base, int nsrid, int year)
{
    // A value that is not set is the empty text, never NULL.
    auto textOf = [](const QString &s) { return QVariant(s.isNull() ? QStringLiteral("") : s); };
    return {{QStringLiteral("!nsrid!"), nsrid},
            {QStringLiteral("!ssnd!"), year},
            {QStringLiteral("!nsrsbh!"), textOf(base.nsrsbh)},
            {QStringLiteral("!nsrmc!"), textOf(base.nsrmc)},
            {QStringLiteral("!ssqr!"), textOf(base.ssqr)},
            {QStringLiteral("!sszr!"), textOf(base.sszr)},
            {QStringLiteral("!lbrq!"), textOf(base.lbrq)}};
}

// The placeholder that starts at `at`, or null.
const QPair<QString, QVariant> *placeholderAt(const QList<QPair<QString, QVariant>> &values, const QString &text, int at)
{
    if (text.at(at) != QLatin1Char('!'))
        return nullptr;
    for (const auto &p : values)
        if (QStringView(text).mid(at).startsWith(p.first))
            return &p;
    return nullptr;
}

} // namespace

QString Replace_Sql(const QString &text, const DzsbBase &base, int nsrid, int year, bool sql)
{
    const auto values = placeholders(base, nsrid, year);
    QString out;
    out.reserve(text.size());
    int at = 0;
    while (at < text.size()) {
        if (const auto *p = placeholderAt(values, text, at)) {
            const QString value = p->second.toString();
            out += sql ? core::sqlEscape(value) : value;
            at += p->first.size();
        } else {
            out += text.at(at++);
        }
    }
    return out;
}

BoundStatement boundStatement(const QString &text, const DzsbBase &base, int nsrid, int year)
{
    const auto values = placeholders(base, nsrid, year);
    BoundStatement out;
    const int n = text.size();
    int at = 0;
    while (at < n) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('\'')) {
            // A string literal: its text, placeholders substituted, is one value.
            QString literal = QStringLiteral("");
            int j = at + 1;
            bool closed = false;
            while (j < n) {
                if (text.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && text.at(j + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (const auto *p = placeholderAt(values, text, j)) {
                    literal += p->second.toString();
                    j += p->first.size();
                } else {
                    literal += text.at(j++);
                }
            }
            if (!closed) {
                // An unclosed quote is the statement's own error: it goes to
                // the database as written, which reports it.
                out.sql += QStringView(text).mid(at);
                break;
            }
            out.sql += QLatin1Char('?');
            out.values << literal;
            at = j + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            int j = text.indexOf(close, at + 1);
            j = j < 0 ? n : j + 1;
            out.sql += QStringView(text).mid(at, j - at);
            at = j;
        } else if (c == QLatin1Char('-') && at + 1 < n && text.at(at + 1) == QLatin1Char('-')) {
            int j = text.indexOf(QLatin1Char('\n'), at);
            j = j < 0 ? n : j;
            out.sql += QStringView(text).mid(at, j - at);
            at = j;
        } else if (const auto *p = placeholderAt(values, text, at)) {
            out.sql += QLatin1Char('?');
            out.values << p->second;
            at += p->first.size();
        } else {
            out.sql += c;
            ++at;
        }
    }
    return out;
}

} // namespace efiling
