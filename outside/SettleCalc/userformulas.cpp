#include "userformulas.h"

#include "dmsds.h"
#include "sharedglobals.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>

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

struct Template {
    QString item, source, name1, name2;
    QVariant qsxm, ysf;
    QString code1;        // the level-1 account named, when found
    QStringList codes2;   // the level-2 accounts named (below code1 when found)
};

// The lines of one form share their item codes but for the last two digits
// (4217 to 4224 are 附表二's lines 17 to 24, 3028 to 3033 附表三's).
QString formOf(const QString &item)
{
    return item.left(item.size() - 2);
}

bool adds(const Template &t)
{
    return t.ysf.toString().trimmed() != QLatin1String("-");
}

// A template that takes level-2 accounts of a level-1 account by the words
// of its line.
bool takesByWords(const Template &t)
{
    return t.source == kBalanceSource && adds(t) && !t.name1.isEmpty() && !t.code1.isEmpty() && !t.name2.isEmpty()
        && !t.codes2.isEmpty();
}

// The templates of the year and the firm's standard in the order read,
// their names looked up in the firm's chart: every item's, or, for one
// item, its own and those of the other lines of its form (which decide
// where an account that several lines name goes).
QList<Template> readTemplates(const QString &item, int nsrid, int nd)
{
    SqlConnection &c = conn();
    QSqlQuery t = c.exec(QStringLiteral("select ItemCode, qsly, kmmc_1, kmmc_2, qsxm, ysf from ZOVO_DM_CWQSMX "
                                        "where ssnd = ? and kjzd = ? order by id"),
                         {nd, core::GVs_Sykjzk});
    QList<Template> templates;
    while (t.next()) {
        Template tp{t.value(0).toString(), t.value(1).toString(), t.value(2).toString(), t.value(3).toString(),
                    t.value(4), t.value(5), {}, {}};
        if (!item.isEmpty() && tp.item != item && (tp.name2.isEmpty() || formOf(tp.item) != formOf(item)))
            continue;
        templates.append(tp);
    }
    t = QSqlQuery();
    for (Template &tp : templates) {
        if (tp.source != kBalanceSource)
            continue;
        if (!tp.name1.isEmpty())
            tp.code1 = accountsNamed(tp.name1, 1, QString(), nsrid, nd).value(0);
        if (!tp.name2.isEmpty())
            tp.codes2 = accountsNamed(tp.name2, 2, tp.code1, nsrid, nd);
    }
    return templates;
}

// Where each level-2 account goes that the words of several lines of one
// form name under the same level-1 account: to the first of those lines in
// the form's order (the lowest item code), so that its amount reaches the
// form once; the others offer it unticked.
QList<FetchLineChoice> choicesOf(const QList<Template> &templates)
{
    QMap<QPair<QString, QString>, QStringList> named;   // (form, account) -> items naming it, in order read
    for (const Template &t : templates) {
        if (!takesByWords(t))
            continue;
        for (const QString &code : t.codes2) {
            QStringList &items = named[{formOf(t.item) + QLatin1Char('|') + t.code1, code}];
            if (!items.contains(t.item))
                items << t.item;
        }
    }
    QList<FetchLineChoice> choices;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        QStringList items = it.value();
        std::sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        choices.append({it.key().second, items.first(), items.mid(1)});
    }
    return choices;
}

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

    const QList<Template> templates = readTemplates(item, nsrid, nd);
    // An account that several lines of a form name is taken by one of them.
    QSet<QPair<QString, QString>> offeredOnly;   // (item, account) left unticked
    for (const FetchLineChoice &choice : choicesOf(templates))
        for (const QString &other : choice.otherItems)
            offeredOnly.insert({other, choice.kmdm});

    for (const Template &tp : templates) {
        if (tp.source != kBalanceSource || (!item.isEmpty() && tp.item != item))
            continue;
        const bool given1 = !tp.name1.isEmpty();
        const bool given2 = !tp.name2.isEmpty();
        const QString &code1 = tp.code1;
        const QStringList &codes2 = tp.codes2;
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
            w.add(tp.item, tp.source, code, tp.qsxm, tp.ysf,
                  zqd == 2 && takesByWords(tp) && offeredOnly.contains({tp.item, code}) ? 1 : zqd);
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

QList<FetchLineChoice> FetchLineChoices()
{
    return choicesOf(readTemplates(QString(), core::GVs_NsrID, core::GISsnd));
}

void AddFetchNeighbours(const QString &itemCode, int lastId)
{
    Writer w{core::GVs_NsrID, core::GISsnd, lastId};
    neighbourPass(w, itemCode);
}
