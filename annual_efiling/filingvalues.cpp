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

QString Replace_Sql(const QString &text, const DzsbBase &base, int nsrid, int year, bool sql)
{
    const QList<QPair<QString, QString>> values{{QStringLiteral("!nsrid!"), QString::number(nsrid)},
                                                {QStringLiteral("!ssnd!"), QString::number(year)},
                                                {QStringLiteral("!nsrsbh!"), base.nsrsbh},
                                                {QStringLiteral("!nsrmc!"), base.nsrmc},
                                                {QStringLiteral("!ssqr!"), base.ssqr},
                                                {QStringLiteral("!sszr!"), base.sszr},
                                                {QStringLiteral("!lbrq!"), base.lbrq}};
    QString out;
    out.reserve(text.size());
    int at = 0;
    while (at < text.size()) {
        bool replaced = false;
        if (text.at(at) == QLatin1Char('!')) {
            for (const auto &[name, value] : values) {
                if (QStringView(text).mid(at).startsWith(name)) {
                    out += sql ? core::sqlEscape(value) : value;
                    at += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text.at(at++);
    }
    return out;
}

} // namespace efiling
