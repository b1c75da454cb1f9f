#include "taxservice.h"

#include <QSqlQuery>
#include <QVariant>

namespace yeardb {

std::vector<ServiceLaw> get_ssfw(sqlsrv::SqlConnection &conn, int id)
{
    // The walk stops at nodes already met, so a cycle in the parent links
    // cannot make it run forever.
    QSqlQuery q = conn.exec(
        QStringLiteral("with recursive below(id) as (select cast(? as integer) union "
                       "select s.id from ZOVO_SSFW s join below b on s.parentid = b.id) "
                       "select s.id, s.BT, s.ZH, s.FWRQ, s.FWDW from ZOVO_SSFW s join below b on b.id = s.id "
                       "where s.lx = 3 and s.IsMx = 1 and s.YXBZ = 1 order by s.FWRQ desc, s.id"),
        {id});
    std::vector<ServiceLaw> out;
    while (q.next()) {
        ServiceLaw law;
        law.id = q.value(0).toInt();
        law.Bt = q.value(1).toString();
        law.zh = q.value(2).toString();
        law.FWRQ = q.value(3).toString();
        law.FWDW = q.value(4).toString();
        out.push_back(law);
    }
    return out;
}

} // namespace yeardb

#include <QDate>
#include <QDir>
#include <QHash>
#include <QRegularExpression>

namespace yeardb {

namespace {

struct ServiceNode {
    QString file;
    int line = 0;
    QString keyword;
    int id = 0;
    int parent = 0;
    QString name;
    QString title;
    int order = 0;
    int kind = 0;
    QString number;
    QString date;
    int year = 0;
    QString by;
    int authority = 0;
    QList<int> sources;
    QStringList content;
    QList<int> contentLines;   // the source line of each content line
};

bool toId(const QString &text, int *out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v <= 0)
        return false;
    *out = v;
    return true;
}

} // namespace

bool readServiceSources(const QString &catalogueDir, QList<CatalogueRow> *rows, QString *error)
{
    const QDir dir(catalogueDir + QStringLiteral("/service"));
    if (!dir.exists())
        return true;
    QList<ServiceNode> nodes;
    QHash<int, int> byId;   // id -> index in nodes
    QHash<int, int> nextOrder;
    auto fail = [error](const QString &file, int line, const QString &reason) {
        if (error)
            *error = QStringLiteral("%1, line %2: %3").arg(file).arg(line).arg(reason);
        return false;
    };
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QString text;
        if (!readCatalogueFile(dir.filePath(name), &text, error))
            return false;
        const QString file = QStringLiteral("service/") + name;
        const QStringList lines = text.split(QLatin1Char('\n'));
        ServiceNode *current = nullptr;
        for (int n = 0; n < lines.size(); ++n) {
            QString raw = lines[n];
            if (raw.endsWith(QLatin1Char('\r')))
                raw.chop(1);
            const int lineNo = n + 1;
            if (raw.startsWith(QLatin1Char('#')))
                continue;
            if (raw.trimmed().isEmpty()) {
                if (current && !current->content.isEmpty()) {
                    current->content << QString();
                    current->contentLines << lineNo;
                }
                continue;
            }
            if (raw.startsWith(QLatin1Char(' '))) {
                if (!current || current->keyword == QLatin1String("root") || current->keyword == QLatin1String("group"))
                    return fail(file, lineNo, QStringLiteral("a content line without an item or law above it"));
                current->content << (raw.startsWith(QLatin1String("  ")) ? raw.mid(2) : raw.mid(1));
                current->contentLines << lineNo;
                continue;
            }
            // A record.
            const QStringList fields = raw.split(QLatin1Char('|'));
            const QString head = fields.first().trimmed();
            const int blank = head.indexOf(QLatin1Char(' '));
            ServiceNode node;
            node.file = file;
            node.line = lineNo;
            node.keyword = head.left(blank);
            static const QStringList keywords{QStringLiteral("root"), QStringLiteral("group"), QStringLiteral("item"),
                                              QStringLiteral("law")};
            if (!keywords.contains(node.keyword))
                return fail(file, lineNo, QStringLiteral("unknown record \"%1\"").arg(node.keyword));
            if (blank < 0 || !toId(head.mid(blank + 1), &node.id))
                return fail(file, lineNo, QStringLiteral("the record needs a positive id"));
            if (node.id >= 2007 && node.id <= 2009)
                return fail(file, lineNo, QStringLiteral("ids 2007 to 2009 are the law-year view's year nodes"));
            if (byId.contains(node.id))
                return fail(file, lineNo, QStringLiteral("id %1 is used twice").arg(node.id));
            bool hasParent = false;
            for (int f = 1; f < fields.size(); ++f) {
                const QString field = fields[f].trimmed();
                const int sp = field.indexOf(QLatin1Char(' '));
                const QString key = sp < 0 ? field : field.left(sp);
                const QString value = sp < 0 ? QString() : field.mid(sp + 1).trimmed();
                if (value.isEmpty())
                    return fail(file, lineNo, QStringLiteral("the field \"%1\" has no value").arg(key));
                bool ok = true;
                if (key == QLatin1String("name"))
                    node.name = value;
                else if (key == QLatin1String("title"))
                    node.title = value;
                else if (key == QLatin1String("in"))
                    ok = hasParent = toId(value, &node.parent);
                else if (key == QLatin1String("order"))
                    ok = toId(value, &node.order);
                else if (key == QLatin1String("kind") && node.keyword == QLatin1String("root")) {
                    node.kind = value.toInt(&ok);
                    ok = ok && node.kind >= 1 && node.kind <= 3;
                } else if (key == QLatin1String("sources") && node.keyword == QLatin1String("item")) {
                    for (const QString &s : value.split(QLatin1Char(','))) {
                        int law = 0;
                        ok = ok && toId(s, &law);
                        node.sources << law;
                    }
                } else if (node.keyword == QLatin1String("law") && key == QLatin1String("number"))
                    node.number = value;
                else if (node.keyword == QLatin1String("law") && key == QLatin1String("date")) {
                    node.date = value;
                    ok = QDate::fromString(value, QStringLiteral("yyyy-MM-dd")).isValid();
                } else if (node.keyword == QLatin1String("law") && key == QLatin1String("year")) {
                    node.year = value.toInt(&ok);
                    ok = ok && node.year >= 1949 && node.year <= 2099;
                } else if (node.keyword == QLatin1String("law") && key == QLatin1String("by"))
                    node.by = value;
                else if (node.keyword == QLatin1String("law") && key == QLatin1String("authority")) {
                    node.authority = value.toInt(&ok);
                    ok = ok && node.authority >= 1 && node.authority <= 3;
                } else
                    return fail(file, lineNo, QStringLiteral("unknown field \"%1\" of %2").arg(key, node.keyword));
                if (!ok)
                    return fail(file, lineNo, QStringLiteral("the field \"%1\" has a wrong value \"%2\"").arg(key, value));
            }
            if (node.name.isEmpty())
                return fail(file, lineNo, QStringLiteral("the record needs a name"));
            if (node.keyword == QLatin1String("root")) {
                if (node.kind == 0)
                    return fail(file, lineNo, QStringLiteral("a root needs its kind"));
                if (hasParent)
                    return fail(file, lineNo, QStringLiteral("a root has no parent"));
            } else {
                if (!hasParent)
                    return fail(file, lineNo, QStringLiteral("the record needs its parent (in)"));
                const auto p = byId.constFind(node.parent);
                if (p == byId.constEnd())
                    return fail(file, lineNo, QStringLiteral("parent %1 is not declared above").arg(node.parent));
                const ServiceNode &parent = nodes[*p];
                if (parent.keyword != QLatin1String("root") && parent.keyword != QLatin1String("group"))
                    return fail(file, lineNo, QStringLiteral("parent %1 is no category").arg(node.parent));
                node.kind = parent.kind;
            }
            if (node.keyword == QLatin1String("law")) {
                if (node.kind != 3)
                    return fail(file, lineNo, QStringLiteral("a law belongs below the laws' root"));
                if (node.number.isEmpty() || node.by.isEmpty())
                    return fail(file, lineNo, QStringLiteral("a law needs its number and issuing body"));
                if (!node.date.isEmpty()) {
                    const int dateYear = node.date.left(4).toInt();
                    if (node.year != 0 && node.year != dateYear)
                        return fail(file, lineNo, QStringLiteral("the year differs from the date's"));
                    node.year = dateYear;
                }
                if (node.year == 0)
                    return fail(file, lineNo, QStringLiteral("a law needs its date or at least its year"));
                if (node.authority == 0)
                    node.authority = 3;
            }
            if (node.title.isEmpty())
                node.title = node.name;
            if (node.order == 0)
                node.order = nextOrder.value(node.parent) + 1;
            nextOrder[node.parent] = std::max(nextOrder.value(node.parent), node.order);
            byId.insert(node.id, int(nodes.size()));
            nodes << node;
            current = &nodes.last();
        }
    }
    // A cross-reference 见"<name>" names one item or law by its tree name;
    // the page makes it a link, so it must lead somewhere.
    QHash<QString, int> named;   // tree name -> how many items and laws carry it
    for (const ServiceNode &node : std::as_const(nodes))
        if (node.keyword == QLatin1String("item") || node.keyword == QLatin1String("law"))
            ++named[node.name];
    static const QRegularExpression seeAlso(QStringLiteral("见\"([^\"]+)\""));
    for (const ServiceNode &node : std::as_const(nodes))
        for (int i = 0; i < node.content.size(); ++i)
            for (auto it = seeAlso.globalMatch(node.content[i]); it.hasNext();) {
                const QString name = it.next().captured(1);
                if (named.value(name) != 1)
                    return fail(node.file, node.contentLines.value(i, node.line),
                                QStringLiteral("the cross-reference \"%1\" names %2")
                                    .arg(name, named.value(name) == 0 ? QStringLiteral("no item or law")
                                                                      : QStringLiteral("more than one item or law")));
            }
    for (ServiceNode &node : nodes) {
        while (!node.content.isEmpty() && node.content.last().isEmpty())
            node.content.removeLast();
        const bool content = node.keyword == QLatin1String("item") || node.keyword == QLatin1String("law");
        if (content && node.content.isEmpty())
            return fail(node.file, node.line, QStringLiteral("%1 %2 has no content").arg(node.keyword).arg(node.id));
        if (!node.sources.isEmpty()) {
            QStringList cited;
            for (int law : node.sources) {
                const auto at = byId.constFind(law);
                if (at == byId.constEnd() || nodes[*at].keyword != QLatin1String("law"))
                    return fail(node.file, node.line, QStringLiteral("source %1 is not a law of the list").arg(law));
                // A title that itself quotes a title takes the inner marks 〈〉.
                QString title = nodes[*at].title;
                title.replace(QChar(0x300A), QChar(0x3008)).replace(QChar(0x300B), QChar(0x3009));
                cited << QStringLiteral("《%1》（%2）").arg(title, nodes[*at].number);
            }
            node.content << QString() << QStringLiteral("依据：") + cited.join(QStringLiteral("；")) + QStringLiteral("。");
        }
    }
    // An empty text is stored as the empty text, never NULL.
    auto text = [](const QString &v) { return v.isNull() ? QStringLiteral("") : v; };
    for (const ServiceNode &node : nodes) {
        const bool law = node.keyword == QLatin1String("law");
        const bool content = law || node.keyword == QLatin1String("item");
        CatalogueRow row;
        row.table = QStringLiteral("ZOVO_SSFW");
        row.values = {{QStringLiteral("id"), node.id},
                      {QStringLiteral("parentid"), node.parent},
                      {QStringLiteral("MC"), text(node.name)},
                      {QStringLiteral("xh"), node.order},
                      {QStringLiteral("IsMx"), content ? 1 : 0},
                      {QStringLiteral("lx"), node.kind},
                      {QStringLiteral("YXBZ"), 1},
                      {QStringLiteral("BT"), text(node.title)},
                      {QStringLiteral("ZH"), text(node.number)},
                      {QStringLiteral("FWRQ"), text(node.date)},
                      {QStringLiteral("FWDW"), text(node.by)},
                      {QStringLiteral("nd"), node.year},
                      {QStringLiteral("GdsBZ"), node.authority}};
        rows->append(row);
        for (int i = 0; i < node.content.size(); ++i) {
            CatalogueRow line;
            line.table = QStringLiteral("ZOVO_SSFWMX");
            line.values = {{QStringLiteral("id"), node.id}, {QStringLiteral("xh"), i + 1},
                           // The page breaks a line where it ends with a carriage return.
                           {QStringLiteral("nr"), node.content[i] + QLatin1Char('\r')}};
            rows->append(line);
        }
    }
    return true;
}

} // namespace yeardb
