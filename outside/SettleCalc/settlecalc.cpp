#include "settlecalc.h"

#include "amounts.h"
#include "dmsds.h"
#include "sharedglobals.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

using sqlsrv::DbError;
using sqlsrv::SqlConnection;

namespace {

SqlConnection &conn()
{
    if (!core::DMSds || !core::DMSds->Conn || !core::DMSds->Conn->isOpen())
        throw DbError(QStringLiteral("没有打开的年度数据库"));
    return *core::DMSds->Conn;
}

QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = conn().exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// A firm that has never been calculated gets its flags row, both out of date.
void ensureFlags(int nsrid)
{
    conn().exec(QStringLiteral("insert or ignore into ZOVO_DM_CSParam(nsrid, nstz, sbb) values (?, 0, 0)"),
                {nsrid});
}

int flag(int nsrid, const QString &column)
{
    ensureFlags(nsrid);
    return scalar(QStringLiteral("select %1 from ZOVO_DM_CSParam where nsrid = ?").arg(column), {nsrid}).toInt();
}

QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

QStringList &cwList()
{
    static QStringList list;
    return list;
}

// The names of the accounting-link rows, in the order ZovoSetCwRec receives them.
const QStringList &cwNames()
{
    static const QStringList names{QStringLiteral("IP"),   QStringLiteral("ztdm"),     QStringLiteral("ztmc"),
                                   QStringLiteral("sjkmc"), QStringLiteral("user"), QStringLiteral("password"),
                                   QStringLiteral("cwrjlx")};
    return names;
}

} // namespace

QString ZovoCalAll(int nsrid, int nd)
{
    Q_UNUSED(nd);
    try {
        ensureFlags(nsrid);
        // The formula steps over the indicators join here with the settlement
        // workbench; until then the figures stored are the figures entered.
        conn().exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 1 where nsrid = ?"), {nsrid});
        return QStringLiteral("ok");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

QString ZovoCalKkzdChange(int nsrid, int nd)
{
    Q_UNUSED(nd);
    try {
        ensureFlags(nsrid);
        return QStringLiteral("ok");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

int ZovoCheckIsCalNstz(int nsrid, int nd)
{
    Q_UNUSED(nd);
    return flag(nsrid, QStringLiteral("nstz")) == 0 ? 0 : 1;
}

QString ZovoSetCalParamNstz(int nsrid, int nd, int value)
{
    Q_UNUSED(nd);
    try {
        ensureFlags(nsrid);
        if (value == 0)
            conn().exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 0, sbb = 0 where nsrid = ?"), {nsrid});
        else
            conn().exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 1 where nsrid = ?"), {nsrid});
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

int ZovoCheckIsCalSbb(int nsrid, int nd)
{
    Q_UNUSED(nd);
    return flag(nsrid, QStringLiteral("sbb")) == 0 ? 0 : 1;
}

QString ZovoSetCalParamSbb(int nsrid, int nd)
{
    Q_UNUSED(nd);
    try {
        ensureFlags(nsrid);
        conn().exec(QStringLiteral("update ZOVO_DM_CSParam set sbb = 1 where nsrid = ?"), {nsrid});
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

QString ZovoGetYnsr()
{
    const QVariant id = scalar(
        QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'YnseSwzbid' and yxbz = 1"));
    double amount = 0.0;
    if (!id.toString().trimmed().isEmpty())
        amount = scalar(QStringLiteral("select ssje from ZOVO_SWZBVALUE where nsrid = ? and swzbid = ?"),
                        {core::GVs_NsrID, id.toString().trimmed().toInt()})
                     .toDouble();
    const QString text = core::Convert_StrFormat(core::shortestDecimal(core::DRound(amount, 2)), 2);
    return text.isEmpty() ? QStringLiteral("0.00") : text;
}

QString ZovoGetDbVersion()
{
    return scalar(QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'DbVersion' and yxbz = 1"))
        .toString();
}

int ZOVoGetMaxSbBh()
{
    SqlConnection &c = conn();
    int next = 1;
    const bool hasStore =
        scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'ZOVO_2008NSSBB' "
                              "collate nocase"))
            .toInt()
        > 0;
    if (hasStore)
        next = scalar(QStringLiteral("select coalesce(max(SBBH), 0) from ZOVO_2008NSSBB")).toInt() + 1;
    // A number handed out but not stored yet must not be handed out again.
    static QHash<QString, int> lastGiven;
    const QString key = c.databaseFilePath();
    next = qMax(next, lastGiven.value(key) + 1);
    lastGiven.insert(key, next);
    return next;
}

QStringList &ZovoGetCwRec()
{
    return ZovoGetCwRec(core::GISsnd, core::GVs_NsrID);
}

QStringList &ZovoGetCwRec(int nd, int nsrid)
{
    QStringList &list = cwList();
    list.clear();
    QSqlQuery q = conn().exec(QStringLiteral("select PName, PValue from ZOVO_DM_USERPARAM "
                                             "where yxbz = 1 and nsrid = ? and nd = ? order by rowid"),
                              {nsrid, nd});
    while (q.next())
        list << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    return list;
}

QString ZovoSetCwRec(const QStringList &values)
{
    const QStringList &names = cwNames();
    if (values.size() != names.size())
        return QStringLiteral("财务账套设置需要%1项，收到%2项").arg(names.size()).arg(values.size());
    try {
        SqlConnection &c = conn();
        QStringList quoted;
        for (const QString &n : names)
            quoted << QLatin1Char('\'') + n + QLatin1Char('\'');
        c.exec(QStringLiteral("delete from ZOVO_DM_USERPARAM where nsrid = ? and nd = ? and PName in (%1)")
                   .arg(quoted.join(QLatin1Char(','))),
               {core::GVs_NsrID, core::GISsnd});
        for (int i = 0; i < names.size(); ++i) {
            const QString value = names.at(i) == QLatin1String("password") ? QString() : values.at(i);
            c.exec(QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue, PSm, yxbz) "
                                  "values (?, ?, ?, ?, '', 1)"),
                   {core::GVs_NsrID, core::GISsnd, names.at(i), value});
        }
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}
