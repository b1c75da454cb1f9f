#include "assetguard.h"

#include "msgbox.h"
#include "queries.h"

namespace assets {

QDate guardNoDate()
{
    return QDate(3052, 1, 1);
}

bool check_cz(core::Connection *conn, int id, const QString &kind, const QDate &date)
{
    const QString refusal = guardRefusal(conn, id, kind, date);
    if (refusal.isEmpty())
        return true;
    core::ShowMessageOK(refusal);
    return false;
}

void recheckInTransaction(core::Connection *conn, int id, const QString &kind, const QDate &date)
{
    const QString refusal = guardRefusal(conn, id, kind, date);
    if (!refusal.isEmpty())
        throw GuardRefused(refusal);
}

QString guardRefusal(core::Connection *conn, int id, const QString &kind, const QDate &date)
{
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    int records = 0;
    if (kind == QLatin1String("update"))
        records = core::DB_Check_Exitsts(conn, QStringLiteral("Zovo_zc_bdxx"), QStringLiteral("zcid=?"), {id});
    else if (kind == QLatin1String("biandong") || kind == QLatin1String("ql"))
        records = core::DB_Check_Exitsts(conn, QStringLiteral("Zovo_zc_bdxx"), QStringLiteral("zcid=? and bdrq>?"),
                                         {id, day});
    int months = 0;
    if (kind != QLatin1String("add"))
        months = core::DB_Check_Exitsts(conn, QStringLiteral("zovo_zc_zjxx"), QStringLiteral("zcid=?"), {id});

    auto refuse = [](const char *text) { return QString::fromUtf8(text); };
    if (kind == QLatin1String("update")) {
        if (records > 1)
            return refuse("该资产已经存在变动记录，不能进行修改！");
        if (months > 0)
            return refuse("该资产已经折旧，不能进行修改！");
    } else if (kind == QLatin1String("biandong")) {
        if (records > 0)
            return refuse("该资产在此期间后已经变动，不能再次变动！");
        if (months > 0)
            return refuse("该资产在此期间后已经折旧，不能再次变动！");
    } else if (kind == QLatin1String("ql")) {
        if (records > 0)
            return refuse("该资产在此期间后已经变动，不能进行清理！");
        if (months > 0)
            return refuse("该资产在此期间后已经折旧，不能进行清理！");
    } else if (kind == QLatin1String("del")) {
        if (months > 0)
            return refuse("该资产已经折旧，不能进行删除！");
    } else if (kind == QLatin1String("add")) {
        if (core::DB_Check_Exitsts(conn, QStringLiteral("zovo_zc_zjxx"), QStringLiteral("nsrid=?"), {id}) > 0)
            return refuse("该纳税人资产已经折旧，不能进行增加！");
    }
    return QString();
}

} // namespace assets
