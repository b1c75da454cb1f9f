#include "userformulas.h"

#include "dmsds.h"
#include "sharedglobals.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

using sqlsrv::DbError;
using sqlsrv::SqlConnection;

namespace {

const QString kBalanceSource = QStringLiteral("科目余额表");

SqlConnection &conn()
{
    if (!core::DMSds || !core::DMSds->Conn || !core::DMSds->Conn->isOpen())
        throw DbError(QStringLiteral("没有打开的年度数据库"));
    return *core::DMSds->Conn;
}

// The "/"-separated parts of a name field, each trimmed; an empty field is one empty part.
QStringList nameParts(const QString &names)
{
    QStringList parts;
    for (const QString &p : names.split(QLatin1Char('/')))
        parts << p.trimmed();
    return parts;
}

// Codes of the firm's accounts of a level whose name contains any of the parts
// (an empty part matches every account), optionally below one parent.
QStringList accountsNamed(const QString &names, int level, const QString &parent, int nsrid, int nd)
{
    const QStringList parts = nameParts(names);
    QStringList likes;
    QVariantList params{nsrid, nd, level};
    for (const QString &p : parts) {
        likes << QStringLiteral("kmmc like ?");
        params << QLatin1Char('%') + p + QLatin1Char('%');
    }
    QString sql = QStringLiteral("select kmdm from ZOVO_Kjkm where nsrid = ? and ssnd = ? and kmjc = ? and (")
        + likes.join(QStringLiteral(" or ")) + QLatin1Char(')');
    if (!parent.isEmpty()) {
        sql += QStringLiteral(" and parent = ?");
        params << parent;
    }
    QSqlQuery q = conn().exec(sql, params);
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

struct Writer {
    int nsrid;
    int nd;
    int lastId;

    bool exists(const QString &item, const QString &kmdm) const
    {
        QSqlQuery q = conn().exec(QStringLiteral("select count(*) from ZOVO_YH_CWQSMX "
                                                 "where ssnd = ? and nsrid = ? and ItemCode = ? and kmdm = ?"),
                                  {nd, nsrid, item, kmdm});
        return q.next() && q.value(0).toInt() > 0;
    }
    void add(const QString &item, const QString &source, const QString &kmdm, const QVariant &qsxm,
             const QVariant &ysf, int zqd)
    {
        if (exists(item, kmdm))
            return;
        ++lastId;
        conn().exec(QStringLiteral("insert into ZOVO_YH_CWQSMX(id, ItemCode, nsrid, ssnd, qsly, kmdm, qsxm, ysf, zqd) "
                                   "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {lastId, item, nsrid, nd, source, kmdm, qsxm, ysf, zqd});
    }
};

// Neighbours: the parents, children and siblings of the accounts an item
// already uses, offered unticked; of one item, or of all when item is empty.
void neighbourPass(Writer &w, const QString &item)
{
    SqlConnection &c = conn();
    const int nsrid = w.nsrid;
    const int nd = w.nd;
    struct Row { QString item, source; QVariant qsxm, ysf; };
    QList<Row> snapshot;
    {
        QSqlQuery s = item.isEmpty()
            ? c.exec(QStringLiteral("select ItemCode, qsly, qsxm, ysf from ZOVO_YH_CWQSMX "
                                    "where nsrid = ? and ssnd = ? order by id"),
                     {nsrid, nd})
            : c.exec(QStringLiteral("select ItemCode, qsly, qsxm, ysf from ZOVO_YH_CWQSMX "
                                    "where nsrid = ? and ssnd = ? and ItemCode = ? order by id"),
                     {nsrid, nd, item});
        while (s.next())
            snapshot.append({s.value(0).toString(), s.value(1).toString(), s.value(2), s.value(3)});
    }
    const QString used = QStringLiteral("(select kmdm from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? and ItemCode = ?)");
    for (const Row &r : snapshot) {
        if (r.source != kBalanceSource)
            continue;
        const QVariantList key{nsrid, nd, r.item};
        QStringList codes;
        auto collect = [&](const QString &sql, const QVariantList &params) {
            QSqlQuery q = c.exec(sql, params);
            while (q.next())
                codes << q.value(0).toString();
        };
        collect(QStringLiteral("select parent from ZOVO_Kjkm where nsrid = ? and ssnd = ? and kmjc = 2 and kmdm in ") + used,
                QVariantList{nsrid, nd} + key);
        collect(QStringLiteral("select kmdm from ZOVO_Kjkm where nsrid = ? and ssnd = ? and kmjc = 2 and parent in ") + used,
                QVariantList{nsrid, nd} + key);
        collect(QStringLiteral("select kmdm from ZOVO_Kjkm where nsrid = ? and ssnd = ? and parent in "
                               "(select parent from ZOVO_Kjkm where nsrid = ? and ssnd = ? and kmjc = 2 and kmdm in ")
                    + used + QStringLiteral(")"),
                QVariantList{nsrid, nd, nsrid, nd} + key);
        for (const QString &code : codes)
            if (!code.isEmpty())
                w.add(r.item, r.source, code, r.qsxm, r.ysf, 1);
    }
}

} // namespace

namespace {

// Regenerates the fetch rows of one item, or of every item when item is empty.
QString generate(const QString &item)
{
    const int nsrid = core::GVs_NsrID;
    const int nd = core::GISsnd;
    SqlConnection &c = conn();
    if (item.isEmpty())
        c.exec(QStringLiteral("delete from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ?"), {nsrid, nd});
    else
        c.exec(QStringLiteral("delete from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? and ItemCode = ?"), {nsrid, nd, item});
    Writer w{nsrid, nd, 0};
    {
        QSqlQuery q = c.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ZOVO_YH_CWQSMX"));
        w.lastId = q.next() ? q.value(0).toInt() : 1;
    }

    QSqlQuery t = item.isEmpty()
        ? c.exec(QStringLiteral("select ItemCode, qsly, kmmc_1, kmmc_2, qsxm, ysf from ZOVO_DM_CWQSMX "
                                "where ssnd = ? and kjzd = ? order by id"),
                 {nd, core::GVs_Sykjzk})
        : c.exec(QStringLiteral("select ItemCode, qsly, kmmc_1, kmmc_2, qsxm, ysf from ZOVO_DM_CWQSMX "
                                "where ssnd = ? and kjzd = ? and ItemCode = ? order by id"),
                 {nd, core::GVs_Sykjzk, item});
    struct Template { QString item, source, name1, name2; QVariant qsxm, ysf; };
    QList<Template> templates;
    while (t.next())
        templates.append({t.value(0).toString(), t.value(1).toString(), t.value(2).toString(),
                          t.value(3).toString(), t.value(4), t.value(5)});
    t = QSqlQuery();

    for (const Template &tp : templates) {
        if (tp.source != kBalanceSource)
            continue;
        const bool given1 = !tp.name1.isEmpty();
        const bool given2 = !tp.name2.isEmpty();
        const QStringList found1 = given1 ? accountsNamed(tp.name1, 1, QString(), nsrid, nd) : QStringList();
        const QString code1 = found1.value(0);
        const QStringList codes2 = given2 ? accountsNamed(tp.name2, 2, code1, nsrid, nd) : QStringList();
        QStringList chosen;
        int zqd = 0;
        if (given1 && !code1.isEmpty() && !given2) {
            chosen = {code1};
            zqd = 2;
        } else if (given1 && !code1.isEmpty() && given2 && !codes2.isEmpty()) {
            chosen = codes2;
            zqd = 2;
        } else if (given1 && !code1.isEmpty() && given2) {
            chosen = {code1};
            zqd = 1;
        } else if (given1 && code1.isEmpty() && given2 && !codes2.isEmpty()) {
            chosen = codes2;
            zqd = 1;
        } else if (!given1 && given2 && !codes2.isEmpty()) {
            chosen = codes2;
            zqd = 2;
        }
        for (const QString &code : chosen)
            w.add(tp.item, tp.source, code, tp.qsxm, tp.ysf, zqd);
    }

    neighbourPass(w, item);
    return QStringLiteral("ok");
}

} // namespace

QString GenerateUserFormlar()
{
    return generate(QString());
}

QString GenerateUserFormlar(const QString &itemCode)
{
    return generate(itemCode);
}

void AddFetchNeighbours(const QString &itemCode, int lastId)
{
    Writer w{core::GVs_NsrID, core::GISsnd, lastId};
    neighbourPass(w, itemCode);
}
