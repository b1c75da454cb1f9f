#include "relatedxml.h"

#include "affiliatesummary.h"
#include "dberror.h"
#include "dmsds.h"
#include "msgbox.h"
#include "relatedcodes.h"
#include "taxml.h"

#include <QDir>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace efiling {

namespace {

// A failed table writer with the message the user is shown.
struct Failure {
    QString message;
};

// One line (or header) of the store; a missing one reads every value empty.
struct Line {
    QSqlRecord record;
    QString v(int n) const
    {
        const QVariant value = record.value(QStringLiteral("v%1").arg(n));
        return value.isNull() ? QString() : value.toString();
    }
    int xh() const { return record.value(QStringLiteral("xh")).toInt(); }
};

QList<Line> select(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    QList<Line> out;
    while (q.next())
        out.append({q.record()});
    return out;
}

// The value rules of the file. A code cell holds a code of its list, a
// blank and the name ("344 中国香港"); the filing has checked the codes first.
QString codeOf(const RelatedCodes &codes, RelatedCodes::List list, const QString &t) { return codes.code(list, t); }
QString nameOf(const RelatedCodes &codes, RelatedCodes::List list, const QString &t) { return codes.name(list, t); }
QString noDashes(QString t) { return t.remove(QLatin1Char('-')); }
QString zeroIfEmpty(const QString &t) { return t.isEmpty() ? QStringLiteral("0") : t; }
QString yUnless0(const QString &t) { return t == QLatin1String("0") ? QStringLiteral("N") : QStringLiteral("Y"); }
QString yIf1(const QString &t) { return t == QLatin1String("1") ? QStringLiteral("Y") : QStringLiteral("N"); }
QString yIfShi(const QString &t) { return t == QStringLiteral("是") ? QStringLiteral("Y") : QStringLiteral("N"); }
QStringList splitAtBar(const QString &t) { return t.split(QLatin1Char('|')); }
// The year of an invested enterprise's tax-year cell (a year or a date
// written as digits); empty when the cell is empty or holds no year ("0").
QString taxYear(const QString &t)
{
    const QString year = t.trimmed().left(4);
    bool ok = false;
    const int y = year.toInt(&ok);
    return ok && year.size() == 4 && y >= 1900 ? year : QString();
}

// Name, value pairs written in order.
using Values = QList<QPair<const char *, QString>>;

void values(taxml::Document &doc, const Values &list)
{
    for (const auto &[name, value] : list)
        doc.value(QString::fromLatin1(name), value);
}

void element(taxml::Document &doc, const char *name, const Values &list)
{
    doc.open(QString::fromLatin1(name));
    values(doc, list);
    doc.close();
}

// The lines of a table for the firm and year, with a condition of their own.
class Lines {
public:
    Lines(int table, int nsrid, int year) : m_table(table), m_nsrid(nsrid), m_year(year) {}
    QString sql(const QString &condition, bool byKey = false) const
    {
        return QStringLiteral("SELECT * FROM Zovo_2008glywbbmx where bbid=%1%2 and nsrid=? and ssnd=?%3 order by xh, rowid")
            .arg(m_table)
            .arg(condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition,
                 byKey ? QStringLiteral(" and v29=?") : QString());
    }
    QList<Line> all(const QString &condition = QString(), const QString &key = QString()) const
    {
        QVariantList params{m_nsrid, m_year};
        if (!key.isNull())
            params << key;
        return select(sql(condition, !key.isNull()), params);
    }
    QList<Line> group(const QString &g, const QString &condition = QString(), const QString &key = QString()) const
    {
        QString c = QStringLiteral("v30='%1'").arg(g);
        if (!condition.isEmpty())
            c += QStringLiteral(" and ") + condition;
        return all(c, key);
    }
    Line first(const QString &g, const QString &condition = QString(), const QString &key = QString()) const
    {
        const QList<Line> l = group(g, condition, key);
        return l.isEmpty() ? Line() : l.first();
    }

private:
    int m_table, m_nsrid, m_year;
};

const QString kV1 = QStringLiteral("coalesce(v1,'')<>''");
const QString kV2 = QStringLiteral("coalesce(v2,'')<>''");
// Neither null nor "0" (an empty text passes).
const QString kV1Not0 = QStringLiteral("coalesce(v1,'0')<>'0'");

// The counterparties of tables 604 and 605: related ones, then the others.
void counterparties(taxml::Document &doc, const RelatedCodes &codes, const Lines &lines, const char *container,
                    const QString &related, const QString &unrelated)
{
    const QList<Line> rel = lines.group(related, kV1);
    const QList<Line> other = lines.group(unrelated, kV1);
    if (rel.isEmpty() && other.isEmpty())
        return;
    doc.open(QString::fromLatin1(container));
    for (const Line &l : rel)
        element(doc, "jwglxx", {{"jwglfmc", l.v(1)}, {"gjdqDm", codeOf(codes, RelatedCodes::Country, l.v(2))},
                                {"gjdqMc", nameOf(codes, RelatedCodes::Country, l.v(2))}, {"jyje", l.v(3)},
                                {"djff", l.v(4).left(2)}, {"beizhu", l.v(5)}});
    for (const Line &l : other)
        element(doc, "jwfglxx", {{"jwglfmc", l.v(1)}, {"gjdqDm", codeOf(codes, RelatedCodes::Country, l.v(2))},
                                 {"gjdqMc", nameOf(codes, RelatedCodes::Country, l.v(2))}, {"jyje", l.v(3)},
                                 {"beizhu", l.v(4)}});
    doc.close();
}

// The two sides of a line of tables 606 and 607.
void incomeAndExpense(taxml::Document &doc, const Line &l)
{
    element(doc, "sr", {{"jyzje", l.v(3)}, {"jwGljyje", l.v(4)}, {"jwFgljyje", l.v(5)}, {"jnGljyje", l.v(6)},
                        {"jnFgljyje", l.v(7)}});
    element(doc, "cr", {{"jyzje", l.v(8)}, {"jwGljyje", l.v(9)}, {"jwFgljyje", l.v(10)}, {"jnGljyje", l.v(11)},
                        {"jnFgljyje", l.v(12)}});
}

// A financing side of table 608 from its contract, subtotal and total groups.
void financing(taxml::Document &doc, const RelatedCodes &codes, const Lines &lines, const char *name, const QString &contracts,
               const QString &others, const QString &total)
{
    doc.open(QString::fromLatin1(name));
    for (const Line &l : lines.group(contracts, kV2)) {
        doc.open(QStringLiteral("dqrz"));
        values(doc, {{"glfmc", l.v(2)}, {"gjdqDm", codeOf(codes, RelatedCodes::Country, l.v(3))},
                     {"gjdqMc", nameOf(codes, RelatedCodes::Country, l.v(3))},
                     {"bzDm", codeOf(codes, RelatedCodes::Currency, l.v(4))},
                     {"bzMc", nameOf(codes, RelatedCodes::Currency, l.v(4))}, {"rrje", l.v(5)}, {"rcje", l.v(6)},
                     {"lv", l.v(7)}});
        element(doc, "rzqzsj", {{"rqQ", noDashes(l.v(8))}, {"rqZ", noDashes(l.v(9))}});
        values(doc, {{"yjlxzc", l.v(10)}, {"yjlxsr", l.v(11)}, {"dbfmc", l.v(12)}, {"dbf", l.v(13)}, {"dbfv", l.v(14)}});
        doc.close();
    }
    const Line other = lines.first(others, kV2);
    element(doc, "qtrrhj", {{"rrje", other.v(1)}, {"yjlxzc", other.v(3)}, {"dbf", other.v(5)}});
    element(doc, "qtrchj", {{"rcje", other.v(2)}, {"yjlxsr", other.v(4)}, {"dbf", other.v(6)}});
    const Line sum = lines.first(total, kV2);
    element(doc, "hj", {{"rrje", sum.v(1)}, {"rcje", sum.v(2)}, {"yjlxzc", sum.v(3)}, {"yjlxsr", sum.v(4)}, {"dbf", sum.v(5)}});
    doc.close();
}

// The four columns of a payment line of table 610.
Values payment(const Line &l)
{
    return {{"bndxjwZfkxje", l.v(3)}, {"xjwglqyZfkxje", l.v(4)}, {"yjkqysdsje", l.v(5)}, {"sfxsssxdyh", yIfShi(l.v(6))}};
}

// Runs a table writer: "0", or its failure's message.
template <class F>
QString guarded(F &&body)
{
    try {
        body();
        return QStringLiteral("0");
    } catch (const Failure &f) {
        return f.message;
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
}

} // namespace

RelatedPartyXml::RelatedPartyXml(int nsrid, int year, QStringList &runLog) : m_nsrid(nsrid), m_year(year), m_log(runLog) {}

RelatedPartyXml::~RelatedPartyXml() = default;

const RelatedCodes &RelatedPartyXml::codes()
{
    if (!m_codes)
        m_codes = std::make_unique<RelatedCodes>();
    return *m_codes;
}

QString RelatedPartyXml::fileName(const QString &ssqr, const QString &sszr, const QString &nsrsbh)
{
    return QStringLiteral("taxML_QysdsGlqyNd_") + taxml::fileNamePart(ssqr) + QLatin1Char('_') + taxml::fileNamePart(sszr)
           + QLatin1Char('_') + taxml::fileNamePart(nsrsbh) + QStringLiteral("_v10.xml");
}

bool RelatedPartyXml::hasHeader(int table, const QString &condition) const
{
    return !select(QStringLiteral("SELECT * FROM Zovo_2008glywbb where bbid=%1%2 and nsrid=? and ssnd=?")
                       .arg(table)
                       .arg(condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition),
                   {m_nsrid, m_year})
                .isEmpty();
}

bool RelatedPartyXml::hasLines(int table) const
{
    return !Lines(table, m_nsrid, m_year).all().isEmpty();
}

bool RelatedPartyXml::present(int table, bool withLines)
{
    // Tables 602 to 610 are 表1 to 表9 of the report.
    const QString name = QStringLiteral("表%1").arg(table - 601);
    if (!hasHeader(table)) {
        m_log << name + QStringLiteral("无数据！");
        return false;
    }
    if (withLines && !hasLines(table)) {
        m_log << name + QStringLiteral("明细无数据！");
        return false;
    }
    return true;
}

QString RelatedPartyXml::Getglyw(QStringList &list) const
{
    list.clear();
    try {
        const QList<Line> cover = select(QStringLiteral("SELECT * FROM Zovo_2008glywbb where bbid=601 and nsrid=? and ssnd=?"),
                                         {m_nsrid, m_year});
        const Line head = cover.isEmpty() ? Line() : cover.first();
        const char *names[] = {"nsrsbh", "nsrmc", "ssnd", "ssqr", "sszr", "tbrq"};
        for (int i = 0; i < 6; ++i)
            list << QString::fromLatin1(names[i]) + QLatin1Char('=') + head.v(i + 1);
        const Line first = Lines(601, m_nsrid, m_year).all(QStringLiteral("xh=1")).value(0);
        list << QStringLiteral("frdb=") + first.v(1) << QStringLiteral("lxdh=") + first.v(2);
        return cover.isEmpty() ? QStringLiteral("未找到纳税人信息,请检查主表是否录入！") : QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
}

QString RelatedPartyXml::GenGlywxmlFb1(taxml::Document &doc)
{
    return guarded([&] {
        if (!present(602, false))
            return;
        const QList<Line> lines = Lines(602, m_nsrid, m_year).all(kV1);
        doc.open(QStringLiteral("fb1"));
        for (const Line &l : lines) {
            doc.open(QStringLiteral("fb1Mxxx"));
            values(doc, {{"glfmc", l.v(1)}, {"nsrsbh", l.v(2)}, {"gjdqMc", nameOf(codes(), RelatedCodes::Country, l.v(3))},
                         {"gjdqDm", codeOf(codes(), RelatedCodes::Country, l.v(3))},
                         {"dz", l.v(4)}, {"fddbr", l.v(5)}});
            const QStringList codes = splitAtBar(l.v(7));
            const QStringList names = splitAtBar(l.v(6));
            if (names.size() < codes.size())
                throw Failure{QStringLiteral("表1关联方“%1”的关联关系类型名称少于代码，请重新选择关联关系类型！").arg(l.v(1))};
            for (int i = 0; i < codes.size(); ++i)
                element(doc, "glgxlx", {{"glgxlxDm", codes.at(i)}, {"glgxlxMc", names.at(i)}});
            doc.close();
        }
        doc.close();
    });
}

QString RelatedPartyXml::GenGlywxmlFb2(taxml::Document &doc)
{
    return guarded([&] {
        const QList<Line> heads = select(QStringLiteral("SELECT * FROM Zovo_2008glywbb where bbid=603 and nsrid=? and ssnd=?"),
                                         {m_nsrid, m_year});
        if (heads.isEmpty()) {
            m_log << QStringLiteral("表2无数据！");
            return;
        }
        static const QHash<int, const char *> names{{13, "clspgr"}, {14, "spclxs"}, {15, "lwsr"},  {16, "lwzc"},
                                                    {17, "srwxzc"}, {18, "crwxzc"}, {19, "srgdzc"}, {20, "crgdzc"},
                                                    {21, "rzyjlxsr"}, {22, "rzyjlxzc"}, {23, "qt"}, {24, "hj"}};
        const Line &h = heads.first();
        doc.open(QStringLiteral("fb2"));
        element(doc, "szxx", {{"bndSfzbtqzl", yUnless0(h.v(9))}, {"bndMczbtqzl", yUnless0(h.v(11))},
                              {"bndSfqdcbftxy", yUnless0(h.v(13))}});
        for (const Line &l : Lines(603, m_nsrid, m_year).all()) {
            // A line outside the form's numbers has no element of its own.
            if (!names.contains(l.xh()))
                continue;
            if (l.xh() == 21 || l.xh() == 22)
                element(doc, names.value(l.xh()), {{"gljyje", l.v(3)}, {"jwgljyje", l.v(5)}, {"jwgljybl2", l.v(7)},
                                                   {"jngljyje", l.v(8)}, {"jngljybl2", l.v(10)}});
            else if (l.xh() == 24)
                element(doc, "hj", {{"jyzje", l.v(2)}, {"gljyje", l.v(3)}, {"jwgljyje", l.v(5)}, {"jwgljybl2", l.v(7)},
                                    {"jngljyje", l.v(8)}, {"jngljybl2", l.v(10)}});
            else
                element(doc, names.value(l.xh()),
                        {{"jyzje", l.v(2)}, {"gljyje", l.v(3)}, {"gljybl", l.v(4)}, {"jwgljyje", l.v(5)},
                         {"jwgljybl1", l.v(6)}, {"jwgljybl2", l.v(7)}, {"jngljyje", l.v(8)}, {"jngljybl1", l.v(9)},
                         {"jngljybl2", l.v(10)}});
        }
        doc.close();
    });
}

QString RelatedPartyXml::GenGlywxmlFb3(taxml::Document &doc)
{
    return guarded([&] {
        if (!present(604, true))
            return;
        const Lines lines(604, m_nsrid, m_year);
        doc.open(QStringLiteral("fb3"));
        const Line s = lines.first(QStringLiteral("0"));
        doc.open(QStringLiteral("zgx"));
        element(doc, "clspgr", {{"grze", s.v(1)}, {"jkgr", s.v(2)}, {"fgljk", s.v(3)}, {"gljk", s.v(4)}, {"gngr", s.v(5)},
                                {"fglgr", s.v(6)}, {"glgr", s.v(7)}});
        element(doc, "spclxs", {{"xsze", s.v(8)}, {"ckxs", s.v(9)}, {"fglck", s.v(10)}, {"glck", s.v(11)},
                                {"gnxs", s.v(12)}, {"fglxs", s.v(13)}, {"glxs", s.v(14)}});
        doc.close();
        const Line e = lines.first(QStringLiteral("1"));
        doc.open(QStringLiteral("ckmyxssr"));
        element(doc, "lljg", {{"glje", e.v(1)}, {"fglje", e.v(2)}});
        element(doc, "qtmyfs", {{"glje", e.v(3)}, {"fglje", e.v(4)}});
        doc.close();
        counterparties(doc, codes(), lines, "jwxsdxjy", QStringLiteral("2"), QStringLiteral("3"));
        counterparties(doc, codes(), lines, "jwcgdxjy", QStringLiteral("4"), QStringLiteral("5"));
        doc.close();
    });
}

QString RelatedPartyXml::GenGlywxmlFb4(taxml::Document &doc)
{
    return guarded([&] {
        if (!present(605, true))
            return;
        const Lines lines(605, m_nsrid, m_year);
        doc.open(QStringLiteral("fb4"));
        const Line s = lines.first(QStringLiteral("0"));
        doc.open(QStringLiteral("zlwjy"));
        element(doc, "lwsrxx", {{"lwsr", s.v(1)}, {"jwlwsr", s.v(2)}, {"jwfglLwsr", s.v(3)}, {"jwglLwsr", s.v(4)},
                                {"jnlwsr", s.v(5)}, {"jnfglLwsr", s.v(6)}, {"jnglLwsr", s.v(7)}});
        element(doc, "lwzcxx", {{"lwzc", s.v(8)}, {"jwlwzc", s.v(9)}, {"jwfglLwzc", s.v(10)}, {"jwglLwzc", s.v(11)},
                                {"jnlwzc", s.v(12)}, {"jnfglLwzc", s.v(13)}, {"jnglLwzc", s.v(14)}});
        doc.close();
        counterparties(doc, codes(), lines, "jwlwsrJydxjjy", QStringLiteral("2"), QStringLiteral("3"));
        counterparties(doc, codes(), lines, "jwlwzcJydxjjy", QStringLiteral("4"), QStringLiteral("5"));
        doc.close();
    });
}

QString RelatedPartyXml::GenGlywxmlFb5(taxml::Document &doc)
{
    return guarded([&] {
        if (!present(606, false))
            return;
        const Lines lines(606, m_nsrid, m_year);
        const QList<Line> all = lines.all();
        if (all.isEmpty()) {
            m_log << QStringLiteral("表5明细无数据！");
            return;
        }
        m_log << lines.sql(QString());
        static const QHash<int, const char *> names{{13, "tdsyq"}, {14, "zlq"}, {15, "fzljs"}, {16, "sbq"},  {17, "zzq"},
                                                    {18, "qt"},    {19, "qzqtxm"}, {20, "hj"}, {21, "zlq"},  {22, "fzljs"},
                                                    {23, "sbq"},   {24, "zzq"},  {25, "qt"},    {26, "qzqtxm"}, {27, "hj"},
                                                    {28, "zj"}};
        auto line = [&](const Line &l) {
            doc.open(QString::fromLatin1(names.value(l.xh())));
            if (l.xh() == 19 || l.xh() == 26)
                doc.value(QStringLiteral("xmmc"), l.v(2));
            incomeAndExpense(doc, l);
            doc.close();
        };
        doc.open(QStringLiteral("fb5"));
        for (const auto &[container, low, high] : {std::tuple{"syq", 13, 20}, std::tuple{"suoyq", 21, 27}}) {
            doc.open(QString::fromLatin1(container));
            for (const Line &l : all)
                if (l.xh() >= low && l.xh() <= high)
                    line(l);
            doc.close();
        }
        for (const Line &l : all)
            if (l.xh() == 28)
                line(l);
        doc.close();
    });
}

QString RelatedPartyXml::GenGlywxmlFb6(taxml::Document &doc)
{
    return guarded([&] {
        if (!present(607, false))
            return;
        const Lines lines(607, m_nsrid, m_year);
        const QList<Line> all = lines.all();
        if (all.isEmpty()) {
            m_log << QStringLiteral("表6明细无数据！");
            return;
        }
        m_log << lines.sql(QString());
        static const char *names[] = {"fwjzw", "fjhclcjqtsb", "yscjyhdxggj", "fjhclcwysgj", "dzsb", "qt", "hj"};
        auto line = [&](const Line &l, const char *name) {
            doc.open(QString::fromLatin1(name));
            incomeAndExpense(doc, l);
            doc.close();
        };
        doc.open(QStringLiteral("fb6"));
        for (const auto &[container, low] : {std::pair{"syq", 13}, std::pair{"suoyq", 20}}) {
            doc.open(QString::fromLatin1(container));
            for (const Line &l : all)
                if (l.xh() >= low && l.xh() < low + 7)
                    line(l, names[l.xh() - low]);
            doc.close();
        }
        for (const Line &l : all)
            if (l.xh() == 27)
                line(l, "zj");
        doc.close();
    });
}

QString RelatedPartyXml::GenGlywxmlFb7(taxml::Document &doc)
{
    return guarded([&] {
        const QList<Line> heads = select(QStringLiteral("SELECT * FROM Zovo_2008glywbb where bbid=608 and nsrid=? and ssnd=?"),
                                         {m_nsrid, m_year});
        if (heads.isEmpty()) {
            m_log << QStringLiteral("表7无数据！");
            return;
        }
        if (!hasLines(608)) {
            m_log << QStringLiteral("表7明细无数据！");
            return;
        }
        const Lines lines(608, m_nsrid, m_year);
        doc.open(QStringLiteral("fb7"));
        doc.value(QStringLiteral("tzbl"), zeroIfEmpty(heads.first().v(9)));
        financing(doc, codes(), lines, "jwglf", QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
        financing(doc, codes(), lines, "jnglf", QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"));
        const Line t = lines.first(QStringLiteral("7"), kV2);
        element(doc, "zj", {{"rrje", t.v(1)}, {"rcje", t.v(2)}, {"yjlxzc", t.v(3)}, {"yjlxsr", t.v(4)}, {"dbf", t.v(5)}});
        doc.close();
    });
}

QString RelatedPartyXml::GenGlywxmlFb8(taxml::Document &doc)
{
    return guarded([&] {
        const QList<Line> heads = select(QStringLiteral("SELECT * FROM Zovo_2008glywbb where bbid=609 and coalesce(v20,'')<>'' "
                                                        "and nsrid=? and ssnd=? order by rowid"),
                                         {m_nsrid, m_year});
        if (heads.isEmpty()) {
            m_log << QStringLiteral("表8无数据！");
            return;
        }
        if (!hasLines(609)) {
            m_log << QStringLiteral("表8明细无数据！");
            return;
        }
        const Lines lines(609, m_nsrid, m_year);
        static const QStringList income{"srze", "cb", "mlr", "gxhlsr", "lxsr", "zjtxqsyfsr", "cczrsyss", "qtsr",
                                        "kjbczc", "zjtxqsyzzc", "lxzc", "zj", "sj", "qtkc", "ndlrze"};
        static const QStringList balance{"xj", "yszk", "ch", "qtldzc", "xgdhqtGlfdk", "dfsjgtz", "qttz", "jzwjqtKzjcc",
                                         "td", "wxzc", "qtcc", "zzc", "yfzk", "qtldfz", "gdhqtglfdk", "qtfz", "gb",
                                         "wfplr", "zfz"};
        for (const Line &h : heads) {
            const QString key = h.v(20);
            doc.open(QStringLiteral("fb8"));
            const Line firm = lines.first(QStringLiteral("0"), QString(), key);
            element(doc, "qyjbxx", {{"qymc", firm.v(1)}, {"nsrsbh", firm.v(2)}, {"czdz", firm.v(3)}, {"fddbr", firm.v(4)}});
            const Line e = lines.first(QStringLiteral("1"), QString(), key);
            doc.open(QStringLiteral("btzWgqyxx"));
            values(doc, {{"qymc", e.v(1)}, {"nsrsbh", e.v(2)}, {"czdz", e.v(3)}, {"fddbr", e.v(4)}, {"zyjrdz", e.v(5)},
                         {"clsj", noDashes(e.v(6))}, {"fddbrJzdz", e.v(7)}, {"jzbwhbDm", codeOf(codes(), RelatedCodes::Currency, e.v(8))},
                         {"zyywfw", e.v(9)}, {"drmbhl", e.v(10)}});
            // The enterprise's tax year runs from 1 January to 31 December of
            // the years the store gives.
            // An empty tax-year cell is a number cell and stores "0": the
            // period is then filed empty, never as the dates "00101"/"01231".
            element(doc, "nsndqz", {{"rqQ", taxYear(e.v(11)).isEmpty() ? QString() : taxYear(e.v(11)) + QStringLiteral("0101")},
                                    {"rqZ", taxYear(e.v(12)).isEmpty() ? QString() : taxYear(e.v(12)) + QStringLiteral("1231")}});
            for (const Line &s : lines.group(QStringLiteral("2"), kV1Not0, key)) {
                doc.open(QStringLiteral("qygfxx"));
                doc.value(QStringLiteral("zgfl"), s.v(1));
                element(doc, "zgfqzsj", {{"rqQ", s.v(2)}, {"rqZ", s.v(3)}});
                doc.value(QStringLiteral("cyBtzwgqyGfzl"), codeOf(codes(), RelatedCodes::ShareType, s.v(4)));
                element(doc, "cyBtzwgqyGfQzsj", {{"rqQ", s.v(5)}, {"rqZ", s.v(6)}});
                values(doc, {{"cyBtzwgqyGfsl", s.v(7)}, {"cyBtzwgqyCgbl", s.v(8)}});
                doc.close();
            }
            doc.close();
            doc.value(QStringLiteral("btzqySfzFdslgj"), yIf1(lines.first(QStringLiteral("3"), QString(), key).v(7)));
            doc.value(QStringLiteral("btzqyNdlrsfBgy500w"), yIf1(lines.first(QStringLiteral("4"), QString(), key).v(7)));
            const Line t = lines.first(QStringLiteral("5"), QString(), key);
            element(doc, "btzqyNdqysdsSfxx", {{"ynssde", t.v(1)}, {"sjjnsds", t.v(2)}, {"shlre", t.v(4)},
                                              {"sjsfbl", t.v(5)}, {"fdsdsl", t.v(7)}});
            for (const Line &s : lines.group(QStringLiteral("6"), kV1Not0, key)) {
                doc.open(QStringLiteral("btzqyQbgdxx"));
                values(doc, {{"gdmc", s.v(1)}, {"gjdqDm", codeOf(codes(), RelatedCodes::Country, s.v(3))},
                             {"gjdqMc", nameOf(codes(), RelatedCodes::Country, s.v(3))}, {"nsrsbh", s.v(4)},
                             {"cgzl", codeOf(codes(), RelatedCodes::ShareType, s.v(5))}});
                element(doc, "qzsj", {{"rqQ", s.v(6)}, {"rqZ", s.v(7)}});
                doc.value(QStringLiteral("zqbgfbl"), s.v(8));
                doc.close();
            }
            // The statement items: an income-statement code of a line goes
            // under the first, a balance-sheet code under the second.
            const QList<Line> items = lines.group(QStringLiteral("7"), QString(), key);
            doc.open(QStringLiteral("btzqyNdsyb"));
            for (const Line &s : items) {
                bool ok = false;
                const int code = s.v(9).toInt(&ok);
                if (ok && code >= 1 && code <= income.size() && s.v(9) == QString::number(code))
                    doc.value(income.at(code - 1), zeroIfEmpty(s.v(3)));
            }
            doc.close();
            doc.open(QStringLiteral("btzqyNdzcfzb"));
            for (const Line &s : items) {
                bool ok = false;
                const int code = s.v(8).toInt(&ok);
                if (ok && code >= 1 && code <= balance.size() && s.v(8) == QString::number(code))
                    doc.value(balance.at(code - 1), zeroIfEmpty(s.v(7)));
            }
            doc.close();
            const Line d = lines.first(QStringLiteral("8"), QString(), key);
            element(doc, "cbtzqyFdgxqk", {{"bndyfpgxe", zeroIfEmpty(d.v(1))}, {"bndsjfpgxe", zeroIfEmpty(d.v(3))},
                                          {"bl", zeroIfEmpty(d.v(7))}});
            doc.close();
        }
    });
}

QString RelatedPartyXml::GenGlywxmlFb9(taxml::Document &doc)
{
    return guarded([&] {
        if (!present(610, true))
            return;
        const Lines lines(610, m_nsrid, m_year);
        static const QHash<int, const char *> names{
            {10, "gxhl"},  {11, "lx"},    {12, "zj"},     {13, "txqsyf"}, {14, "txqsyfSbf"}, {15, "txqsyfJssyf"},
            {16, "cczrzc"}, {17, "yj"},   {18, "sjf"},    {19, "zxf"},    {20, "pxf"},       {21, "glfwf"},
            {22, "cbgck"}, {23, "jzazk"}, {24, "wtyck"},  {25, "rzjcf"},  {26, "sctzf"},     {27, "shfwf"},
            {28, "qt"}};
        doc.open(QStringLiteral("fb9"));
        for (const Line &l : lines.group(QStringLiteral("1")))
            if (names.contains(l.xh()))
                element(doc, names.value(l.xh()), payment(l));
        doc.open(QStringLiteral("qzQtxm"));
        for (const Line &l : lines.group(QStringLiteral("2"))) {
            doc.value(QStringLiteral("xmmc"), l.v(2));
            element(doc, "fb9Blxx", payment(l));
        }
        doc.close();
        const Line t = lines.first(QStringLiteral("3"));
        element(doc, "hj", {{"bndxjwZfkxje", t.v(1)}, {"xjwglqyZfkxje", t.v(2)}, {"yjkqysdsje", t.v(3)}});
        doc.close();
    });
}

QString RelatedPartyXml::GenGlywxml(const QString &folder)
{
    QString result = QStringLiteral("1");
    m_log.clear();
    try {
        if (select(QStringLiteral("select * from Zovo_2008glywbb where ssnd=? and nsrid=? and bblx=6"), {m_year, m_nsrid})
                .isEmpty()) {
            core::ShowMessageOK(QStringLiteral("无关联业务数据！"));
            return QStringLiteral("0");
        }
        // The summary is filed as the tables it sums stand now.
        QString why;
        if (!affiliate::refreshSummary(*core::DMSds->Conn, m_year, m_nsrid, &why)) {
            core::ShowMessageOK(QStringLiteral("关联交易汇总表未能按购销表等各表更新，文件未生成：") + why);
            return result;
        }
        // A code cell without a valid code would file a wrong country,
        // currency or share type: nothing is filed until it is chosen.
        const QString badCode = codes().check(m_nsrid, m_year);
        if (!badCode.isEmpty()) {
            core::ShowMessageOK(badCode);
            return result;
        }
        QStringList cover;
        const QString found = Getglyw(cover);
        if (found != QLatin1String("0"))
            core::ShowMessageOK(QStringLiteral("获取纳税信息失败：") + found);
        if (cover.size() < 8)
            return result;
        auto value = [&cover](const char *name) {
            const QString prefix = QString::fromLatin1(name) + QLatin1Char('=');
            for (const QString &entry : std::as_const(cover))
                if (entry.startsWith(prefix))
                    return entry.mid(prefix.size());
            return QString();
        };
        if (m_display)
            m_display(QStringLiteral("生成关联业务数据。。。"));

        // Declared as what is written: GBK holds every character of GB2312
        // and the registered names GB2312 lacks (堃, 喆, 镕 …), which a
        // document declared GB2312 would carry as bytes its reader rejects.
        taxml::Document doc(QStringLiteral("GBK"));
        doc.open(QStringLiteral("sbbQysds2008NdGlywwlbgb"));
        doc.open(QStringLiteral("head"));
        taxml::publicHead(doc, value("nsrsbh"), value("nsrmc"), value("tbrq"), value("ssqr"), value("sszr"));
        doc.open(QStringLiteral("privateHead"));
        for (const char *name : {"fddbr", "fddbrQzrq", "jbr", "dlsbZjjg", "dlsbZjjgJbr", "dlsbZjjgJbrZyzjhm", "dlSbrq",
                                 "slSwjgDm", "slSwjgMc", "slSwjgSlrDm", "slSwjgSlrMc", "slrq"})
            doc.empty(QString::fromLatin1(name));
        doc.close();
        doc.close();
        doc.open(QStringLiteral("body"));
        doc.open(QStringLiteral("fm"));
        values(doc, {{"ssnd", value("ssnd")}, {"nsrmc", value("nsrmc")}, {"nsrsbh", value("nsrsbh")},
                     {"fddbr", value("frdb")}, {"lxdh", value("lxdh")}, {"sbrq", value("tbrq")}});
        for (const char *name : {"zgswjgMc", "zgswjgDm", "slswryDm", "swlxdh", "slrq"})
            doc.empty(QString::fromLatin1(name));
        doc.close();
        // Every table is written; a table that fails is reported, and then no
        // file is written at all, so a partial report never looks complete.
        QStringList failures;
        using Writer = QString (RelatedPartyXml::*)(taxml::Document &);
        for (Writer w : {&RelatedPartyXml::GenGlywxmlFb1, &RelatedPartyXml::GenGlywxmlFb2, &RelatedPartyXml::GenGlywxmlFb3,
                         &RelatedPartyXml::GenGlywxmlFb4, &RelatedPartyXml::GenGlywxmlFb5, &RelatedPartyXml::GenGlywxmlFb6,
                         &RelatedPartyXml::GenGlywxmlFb7, &RelatedPartyXml::GenGlywxmlFb8, &RelatedPartyXml::GenGlywxmlFb9}) {
            const QString r = (this->*w)(doc);
            if (r != QLatin1String("0")) {
                core::ShowMessageOK(r);
                failures << r;
            }
        }
        doc.close();
        doc.empty(QStringLiteral("bodyAffix"));
        doc.close();
        doc.open(QStringLiteral("tjfsxx"));
        element(doc, "sbbHeadAffix", {{"sbfsDm", QStringLiteral("34")}, {"zsxmDm", QStringLiteral("04")},
                                      {"pzzlDm", QStringLiteral("307")}, {"lsbBz", QStringLiteral("Y")},
                                      {"sbrq", value("tbrq")}});
        auto any = [this](const QString &tables) {
            return select(QStringLiteral("select * from Zovo_2008glywbb where ssnd=? and nsrid=? and bbid in(%1)").arg(tables),
                          {m_year, m_nsrid})
                           .isEmpty()
                       ? QStringLiteral("N")
                       : QStringLiteral("Y");
        };
        values(doc, {{"czglgx", any(QStringLiteral("602,603,604,605,606,607,608"))},
                     {"czdwtz", any(QStringLiteral("609"))},
                     {"czdwzfkx", any(QStringLiteral("610"))},
                     {"ndsbpzxh", QString()},
                     {"ndsbpzzl", QStringLiteral("303")}});
        doc.close();
        if (!failures.isEmpty())
            return result;
        const QList<taxml::Attribute> start{
            {QStringLiteral("xmlns"), taxml::kTaxmlNamespace},
            {QStringLiteral("xmlns:xsi"), taxml::kSchemaInstance},
            {QStringLiteral("cnName"), QStringLiteral("企业年度关联业务往来报告表")},
            {QStringLiteral("name"), QStringLiteral("slSbbtjQysds2008NdGlywwlbgbRequest")},
            {QStringLiteral("version"), QStringLiteral("SW5001-2007")},
            {QStringLiteral("xsi:type"), QStringLiteral("slSbbtjQysds2008NdGlywwlbgbRequest")}};
        QByteArray bytes;
        QString error;
        const QString name = fileName(value("ssqr"), value("sszr"), value("nsrsbh"));
        if (!doc.encode(start, &bytes, &error) || !taxml::writeFile(folder, name, bytes, &error)) {
            core::ShowMessageOK(error);
            return result;
        }
        core::ShowMessageOK(QStringLiteral("软盘数据文件：") + QDir::toNativeSeparators(QDir(folder).filePath(name))
                            + QStringLiteral(" 生成成功！"));
        return QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    return result;
}

} // namespace efiling
