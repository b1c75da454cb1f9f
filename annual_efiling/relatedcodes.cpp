#include "relatedcodes.h"

#include "dmsds.h"

#include <QList>
#include <QSqlQuery>
#include <QVariant>

namespace efiling {

namespace {

QSqlQuery exec(const QString &sql, const QVariantList &params = {})
{
    return core::DMSds->Conn->exec(sql, params);
}

QString text(const QSqlQuery &q, int i)
{
    const QVariant v = q.value(i);
    return v.isNull() ? QString() : v.toString();
}

struct CodeCell {
    int column;                 // the line's value column vN
    RelatedCodes::List list;
    const char *caption;        // the sheet's column heading
};

// A part of a table whose filed lines carry code cells: the lines of group
// `group` (all lines when empty) that meet `condition`, as the writers select them.
struct Part {
    int table;
    const char *group;
    const char *condition;
    const char *title;
    QList<CodeCell> cells;
};

const char *const kV1 = "coalesce(v1,'')<>''";
const char *const kV2 = "coalesce(v2,'')<>''";
const char *const kV1Not0 = "coalesce(v1,'0')<>'0'";

const QList<Part> &parts()
{
    using L = RelatedCodes::List;
    static const CodeCell country{2, L::Country, "国家（地区）"};
    static const QList<Part> list{
        {602, "", kV1, "", {{3, L::Country, "国家（地区）"}}},
        {604, "2", kV1, "三、占出口销售总额10%以上的境外销售对象及其交易（关联方）", {country}},
        {604, "3", kV1, "三、占出口销售总额10%以上的境外销售对象及其交易（非关联方）", {country}},
        {604, "4", kV1, "四、占进口采购总额10%以上的境外采购对象及其交易（关联方）", {country}},
        {604, "5", kV1, "四、占进口采购总额10%以上的境外采购对象及其交易（非关联方）", {country}},
        {605, "2", kV1, "二、境外劳务收入额占劳务收入总额10%以上的境外交易对象及其交易（关联方）", {country}},
        {605, "3", kV1, "二、境外劳务收入额占劳务收入总额10%以上的境外交易对象及其交易（非关联方）", {country}},
        {605, "4", kV1, "三、境外劳务支出额占劳务支出总额10%以上的境外交易对象及其交易（关联方）", {country}},
        {605, "5", kV1, "三、境外劳务支出额占劳务支出总额10%以上的境外交易对象及其交易（非关联方）", {country}},
        {608, "1", kV2, "一、境外关联方", {{3, L::Country, "国家（地区）"}, {4, L::Currency, "币种"}}},
        {608, "4", kV2, "二、境内关联方", {{3, L::Country, "国家（地区）"}, {4, L::Currency, "币种"}}},
        {609, "1", "", "二、被投资外国企业信息", {{8, L::Currency, "记账本位币"}}},
        {609, "2", kV1Not0, "三、企业持有被投资外国企业股份信息", {{4, L::ShareType, "股份种类"}}},
        {609, "6", kV1Not0, "七、被投资外国企业全部股东信息",
         {{3, L::Country, "国家（地区）"}, {5, L::ShareType, "持股种类"}}},
    };
    return list;
}

QString listName(RelatedCodes::List list)
{
    switch (list) {
    case RelatedCodes::Country: return QStringLiteral("国家（地区）");
    case RelatedCodes::Currency: return QStringLiteral("币种");
    case RelatedCodes::ShareType: return QStringLiteral("股份种类");
    }
    return QString();
}

} // namespace

RelatedCodes::RelatedCodes()
{
    QSqlQuery q = exec(QStringLiteral("select lxid, dm, mc from ZOVO_DM_MX where lxid in (?, ?, ?) and yxbz = 1"),
                       {int(Country), int(Currency), int(ShareType)});
    while (q.next())
        m_lists[q.value(0).toInt()].insert(q.value(1).toString(), q.value(2).toString());
}

QString RelatedCodes::code(List list, const QString &cell) const
{
    const QString t = cell.trimmed();
    const int blank = int(t.indexOf(QLatin1Char(' ')));
    const QString c = blank < 0 ? t : t.left(blank);
    return m_lists.value(int(list)).contains(c) ? c : QString();
}

QString RelatedCodes::name(List list, const QString &cell) const
{
    const QString c = code(list, cell);
    return c.isEmpty() ? QString() : m_lists.value(int(list)).value(c);
}

QString RelatedCodes::check(int nsrid, int year) const
{
    auto tableName = [](int table) {
        QSqlQuery q = exec(QStringLiteral("select bbmc from ZOVO_dm_bbdm where id = ?"), {table});
        return q.next() ? q.value(0).toString() : QString();
    };
    for (const Part &part : parts()) {
        // Only what is filed: the table's headers (609: one per enterprise
        // with a key), and their lines that the writer selects.
        QStringList keys;
        QSqlQuery h = exec(QStringLiteral("select v20 from Zovo_2008glywbb where bbid = ? and nsrid = ? and ssnd = ?%1 "
                                          "order by rowid")
                               .arg(part.table == 609 ? QStringLiteral(" and coalesce(v20,'')<>''") : QString()),
                           {part.table, nsrid, year});
        while (h.next())
            keys << (part.table == 609 ? text(h, 0) : QString());
        if (part.table != 609 && !keys.isEmpty())
            keys = QStringList{QString()};
        for (const QString &key : std::as_const(keys)) {
            QString where = QStringLiteral("bbid = ? and nsrid = ? and ssnd = ?");
            QVariantList params{part.table, nsrid, year};
            if (*part.group) {
                where += QStringLiteral(" and v30 = ?");
                params << QString::fromLatin1(part.group);
            }
            if (*part.condition)
                where += QStringLiteral(" and ") + QString::fromLatin1(part.condition);
            if (part.table == 609) {
                where += QStringLiteral(" and v29 = ?");
                params << key;
            }
            QSqlQuery q = exec(QStringLiteral("select * from Zovo_2008glywbbmx where %1 order by xh, rowid").arg(where), params);
            int row = 0;
            while (q.next()) {
                ++row;
                for (const CodeCell &cell : part.cells) {
                    const QVariant raw = q.value(QStringLiteral("v%1").arg(cell.column));
                    const QString value = raw.isNull() ? QString() : raw.toString();
                    if (!code(cell.list, value).isEmpty())
                        continue;
                    QString where609 = part.table == 609 ? QStringLiteral("被投资外国企业“%1”的").arg(key) : QString();
                    QString at = QStringLiteral("表%1《%2》%3").arg(part.table).arg(tableName(part.table), where609);
                    if (*part.title)
                        at += QStringLiteral("“%1”").arg(QString::fromUtf8(part.title));
                    if (part.table != 609 || QByteArray(part.group) != "1")
                        at += QStringLiteral("第%1行").arg(row);
                    at += QStringLiteral("“%1”").arg(QString::fromUtf8(cell.caption));
                    const QString what = value.trimmed().isEmpty()
                                             ? QStringLiteral("没有选择")
                                             : QStringLiteral("“%1”不是%2代码表中的代码").arg(value, listName(cell.list));
                    return at + what + QStringLiteral("，请打开该表从下拉列表中选择并保存后再申报！");
                }
            }
        }
    }
    return QString();
}

} // namespace efiling
