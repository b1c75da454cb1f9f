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

QString cancelDepreciationFirst(const QString &action)
{
    return QStringLiteral("请先在“折旧摊销”中点击“取消折旧”，%1后再重新折旧摊销。").arg(action);
}

QString guardRefusal(core::Connection *conn, int id, const QString &kind, const QDate &date)
{
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    int records = 0;
    QString entered;   // a change or disposal dated before the asset's entry: the entry date
    if (kind == QLatin1String("update")) {
        records = core::DB_Check_Exitsts(conn, QStringLiteral("Zovo_zc_bdxx"), QStringLiteral("zcid=?"), {id});
    } else if (kind == QLatin1String("biandong") || kind == QLatin1String("ql")) {
        // Only a change or disposal after the date is one to be made again;
        // the addition record after it means the date is before the entry.
        records = core::DB_Check_Exitsts(conn, QStringLiteral("Zovo_zc_bdxx"),
                                         QStringLiteral("zcid=? and bdrq>? and Bdfsdm<>'1'"), {id, day});
        if (records == 0)
            entered = core::Get_Str_Value(conn, QStringLiteral("Zovo_zc_bdxx"), QStringLiteral("min(bdrq)"),
                                          QStringLiteral("zcid=? and bdrq>? and Bdfsdm='1'"), {id, day})
                          .left(10);
    }
    int months = 0;
    if (kind != QLatin1String("add"))
        months = core::DB_Check_Exitsts(conn, QStringLiteral("zovo_zc_zjxx"), QStringLiteral("zcid=?"), {id});

    // A depreciated asset is refused until the run is cancelled: the message
    // says so, also when nothing was changed before ("不能再次变动" was
    // shown for a first change).
    auto depreciated = [](const char *refusal, const char *action) {
        return QString::fromUtf8(refusal) + cancelDepreciationFirst(QString::fromUtf8(action));
    };
    if (kind == QLatin1String("update")) {
        if (records > 1)
            return QStringLiteral("该资产已经存在变动记录，不能进行修改！");
        if (months > 0)
            return depreciated("该资产已经折旧，不能进行修改！", "修改");
    } else if (kind == QLatin1String("biandong")) {
        if (records > 0)
            return QStringLiteral("该资产在此期间后已经变动，不能再次变动！");
        if (!entered.isEmpty())
            return QStringLiteral("变动日期不能早于该资产的入账日期%1，请重新选择变动日期！").arg(entered);
        if (months > 0)
            return depreciated("该资产本年度已经折旧摊销，不能变动！", "变动");
    } else if (kind == QLatin1String("ql")) {
        if (records > 0)
            return QStringLiteral("该资产在此期间后已经变动，不能进行清理！");
        if (!entered.isEmpty())
            return QStringLiteral("清理日期不能早于该资产的入账日期%1，请重新选择清理日期！").arg(entered);
        if (months > 0)
            return depreciated("该资产本年度已经折旧摊销，不能进行清理！", "清理");
    } else if (kind == QLatin1String("del")) {
        if (months > 0)
            return depreciated("该资产已经折旧，不能进行删除！", "删除");
    } else if (kind == QLatin1String("add")) {
        if (core::DB_Check_Exitsts(conn, QStringLiteral("zovo_zc_zjxx"), QStringLiteral("nsrid=?"), {id}) > 0)
            return depreciated("该纳税人资产已经折旧，不能进行增加！", "增加资产");
    }
    return QString();
}

} // namespace assets
