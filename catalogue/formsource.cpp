#include "formsource.h"
#include "returnlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace yeardb {

const QStringList &valueColumns()
{
    static const QStringList cols{QStringLiteral("zzje"), QStringLiteral("ssje"), QStringLiteral("tzje"),
                                  QStringLiteral("tjje"), QStringLiteral("je1"),  QStringLiteral("je2"),
                                  QStringLiteral("je3"),  QStringLiteral("je4"),  QStringLiteral("je5")};
    return cols;
}

bool readCatalogueFile(const QString &path, QString *text, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    *text = QString::fromUtf8(f.readAll());
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return true;
}

namespace {

// A record: its keyword, its id (or the rest of the first field) and its
// named fields; a field without a value is a flag.
struct Record {
    QString where;
    QString keyword;
    QString head;
    QMap<QString, QString> fields;
};

class Generator {
public:
    Generator(int year, QList<CatalogueRow> *rows) : m_year(year), m_rows(rows) {}

    bool run(const QList<FormSource> &sources, QString *error)
    {
        try {
            for (const FormSource &s : sources)
                readFile(s);
            finish();
        } catch (const QString &message) {
            if (error)
                *error = message;
            return false;
        }
        return true;
    }

private:
    struct Formula {
        QString where;
        int page = 0;      // 0: a calculation step only
        bool saveOnly = false;   // a save-time formula that repeats a step of another form
        int stage = 0;
        int sequence = 0;  // order within the file
        int indicator = 0;
        QString column;
        QString cal;
        // The settlement years the formula serves (a rule that changed in a
        // later year has one formula per span); without years, every year.
        int fromYear = 0;
        int toYear = 0;
        bool servesYear(int year) const { return fromYear == 0 || (year >= fromYear && year <= toYear); }
    };

    int m_year;
    QList<CatalogueRow> *m_rows;
    QSet<int> m_menus, m_pages, m_tabs, m_items, m_indicators;
    QHash<int, int> m_indicatorStandard;
    QHash<int, int> m_pageGroup;
    QList<QPair<QString, int>> m_links;        // where, page id an item drills to
    QList<QPair<QString, int>> m_itemIndicators;   // where, indicator an item shows
    QList<QPair<QString, int>> m_pageParents;       // where, tab id a page is under
    QList<Formula> m_formulas;
    // A line of an adjusted item's working paper (the adjustment-items list).
    struct Paper {
        QString where;
        int indicator = 0;
        QString text, cal, format, type;
        int istzje = 0;
        int tzfx = 0;
    };
    QList<Paper> m_papers;
    // Indicator -> its item codes for the accounting fetch (DataTypeCol1..4).
    QList<QPair<QString, QPair<int, QStringList>>> m_fetchCodes;
    // What the return's layout needs of the pages: their items in order.
    struct PageItem {
        int indicator = 0;
        QString text;
        bool bold = false;
        int link = 0;
    };
    QHash<int, QList<PageItem>> m_pageItems;
    QList<ReturnReport> m_reports;
    QSet<int> m_sheets;

    static QPair<QString, QString> hostedForm(const Record &r)
    {
        const QString f = r.fields.value(QStringLiteral("form"));
        const int slash = f.indexOf(QLatin1Char('/'));
        return slash < 0 ? qMakePair(f, QString()) : qMakePair(f.left(slash).trimmed(), f.mid(slash + 1).trimmed());
    }

    static QList<ReturnColumn> columnsOf(const Record &r)
    {
        QList<ReturnColumn> out;
        for (const QString &c : r.fields.value(QStringLiteral("columns")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList bits = c.trimmed().split(QLatin1Char(':'));
            if (bits.size() < 3 || bits.size() > 4)
                throw QStringLiteral("%1: column \"%2\" is not <source>:<caption>:<width>[:<group>]").arg(r.where, c.trimmed());
            ReturnColumn col{bits[0].trimmed(), bits[1].trimmed(), toInt(r, bits[2], QStringLiteral("width")),
                             bits.value(3).trimmed()};
            const int hash = col.source.indexOf(QLatin1Char('#'));
            if (hash > 0) {
                col.format = col.source.mid(hash + 1);
                col.source.truncate(hash);
            }
            out.append(col);
        }
        if (out.isEmpty())
            throw QStringLiteral("%1: a report part has columns").arg(r.where);
        return out;
    }

    void readReportRecord(const Record &r)
    {
        if (r.keyword == QLatin1String("report")) {
            allowOnly(r, {QStringLiteral("sheet"), QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("type"),
                          QStringLiteral("pages"), QStringLiteral("columns"), QStringLiteral("blank"), QStringLiteral("percent"),
                          QStringLiteral("sections"), QStringLiteral("marks"), QStringLiteral("textmarks"),
                          QStringLiteral("orientation"), QStringLiteral("onepage"), QStringLiteral("schedule")});
            ReturnReport rep;
            rep.where = r.where;
            rep.bbid = toInt(r, r.head, QStringLiteral("report"));
            rep.sheet = intField(r, QStringLiteral("sheet"), -1);
            if (rep.sheet < 0)
                throw QStringLiteral("%1: a report names its sheet").arg(r.where);
            if (m_sheets.contains(rep.sheet))
                throw QStringLiteral("%1: sheet %2 is used twice").arg(r.where).arg(rep.sheet);
            m_sheets.insert(rep.sheet);
            for (const ReturnReport &other : std::as_const(m_reports))
                if (other.bbid == rep.bbid)
                    throw QStringLiteral("%1: report %2 is defined twice").arg(r.where).arg(rep.bbid);
            rep.name = r.fields.value(QStringLiteral("name"));
            rep.title = r.fields.value(QStringLiteral("title"), rep.name);
            rep.type = r.fields.value(QStringLiteral("type"), QStringLiteral("0"));
            const QString orientation = r.fields.value(QStringLiteral("orientation"), QStringLiteral("portrait"));
            if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
                throw QStringLiteral("%1: orientation \"%2\" is neither portrait nor landscape").arg(r.where, orientation);
            rep.landscape = orientation == QLatin1String("landscape");
            rep.onePage = r.fields.contains(QStringLiteral("onepage"));
            rep.schedule = r.fields.contains(QStringLiteral("schedule"));
            for (const QString &pg : r.fields.value(QStringLiteral("pages")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                rep.pages.append(toInt(r, pg, QStringLiteral("pages")));
                m_links.append({r.where, rep.pages.last()});
            }
            rep.blanks = r.fields.value(QStringLiteral("blank")).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString &b : rep.blanks)
                b = b.trimmed();
            rep.percents = r.fields.value(QStringLiteral("percent")).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString &p : rep.percents)
                p = p.trimmed();
            for (const QString &sec : r.fields.value(QStringLiteral("sections")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*-\\s*(\\d+)\\s*:\\s*(\\S.*?)\\s*$"));
                const QRegularExpressionMatch m = form.match(sec);
                if (!m.hasMatch() || m.captured(1).toInt() > m.captured(2).toInt())
                    throw QStringLiteral("%1: section \"%2\" is not <first line>-<last line>:<caption>").arg(r.where, sec.trimmed());
                rep.sections.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3)});
            }
            for (const QString &key : {QStringLiteral("marks"), QStringLiteral("textmarks")})
                for (const QString &mk : r.fields.value(key).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    static const QRegularExpression form(QStringLiteral("^\\s*([^\\d\\s]+)(\\d+)\\s*$"));
                    const QRegularExpressionMatch m = form.match(mk);
                    if (!m.hasMatch())
                        throw QStringLiteral("%1: mark \"%2\" is not <mark><line>").arg(r.where, mk.trimmed());
                    (key == QLatin1String("marks") ? rep.lineMarks : rep.textMarks).insert(m.captured(2).toInt(), m.captured(1));
                }
            rep.parts.append(ReturnPart{QString(), columnsOf(r), {}});
            m_reports.append(rep);
            return;
        }
        if (m_reports.isEmpty())
            throw QStringLiteral("%1: %2 belongs to a report").arg(r.where, r.keyword);
        ReturnReport &rep = m_reports.last();
        if (r.keyword == QLatin1String("rpart")) {
            allowOnly(r, {QStringLiteral("title"), QStringLiteral("columns")});
            rep.parts.append(ReturnPart{r.fields.value(QStringLiteral("title")), columnsOf(r), {}});
        } else if (r.keyword == QLatin1String("note")) {
            allowOnly(r, {QStringLiteral("text")});
            rep.notes.append(r.fields.value(QStringLiteral("text")).replace(QLatin1String("\\n"), QLatin1String("\n")));
        } else if (r.keyword == QLatin1String("rline")) {
            allowOnly(r, {QStringLiteral("text"), QStringLiteral("bold"), QStringLiteral("indicator"), QStringLiteral("from"),
                          QStringLiteral("where"), QStringLiteral("firm"), QStringLiteral("link"), QStringLiteral("label"),
                          QStringLiteral("sum")});
            ReturnLine l;
            l.where = r.where;
            l.number = toInt(r, r.head, QStringLiteral("line"));
            l.text = r.fields.value(QStringLiteral("text"));
            l.bold = r.fields.contains(QStringLiteral("bold"));
            l.sum = r.fields.contains(QStringLiteral("sum"));
            if (r.fields.contains(QStringLiteral("label"))) {
                l.label = r.fields.value(QStringLiteral("label"));
                if (l.label.isNull())
                    l.label = QStringLiteral("");   // a bare "label": no line number shown
            }
            l.drill = intField(r, QStringLiteral("link"), 0);
            if (l.drill)
                m_links.append({r.where, l.drill});
            if (r.fields.contains(QStringLiteral("indicator"))) {
                l.kind = ReturnLine::Indicator;
                l.indicator = toInt(r, r.fields.value(QStringLiteral("indicator")), QStringLiteral("indicator"));
            } else if (r.fields.contains(QStringLiteral("firm"))) {
                l.kind = ReturnLine::Firm;
                l.firmExpr = r.fields.value(QStringLiteral("firm"));
            } else if (r.fields.contains(QStringLiteral("from"))) {
                l.kind = ReturnLine::Select;
                l.from = r.fields.value(QStringLiteral("from"));
                l.condition = r.fields.value(QStringLiteral("where"));
            } else {
                throw QStringLiteral("%1: a line takes an indicator, a firm value or a select").arg(r.where);
            }
            rep.parts.last().lines.append(l);
        } else {
            allowOnly(r, {QStringLiteral("from"), QStringLiteral("where"), QStringLiteral("xh"), QStringLiteral("range"),
                          QStringLiteral("labels"), QStringLiteral("shown")});
            ReturnLine l;
            l.where = r.where;
            l.kind = ReturnLine::Rows;
            l.count = toInt(r, r.head, QStringLiteral("rows"));
            l.from = r.fields.value(QStringLiteral("from"));
            l.condition = r.fields.value(QStringLiteral("where"));
            l.xhExpr = r.fields.value(QStringLiteral("xh"));
            l.labels = r.fields.value(QStringLiteral("labels")).split(QLatin1Char(','), Qt::SkipEmptyParts);
            const QStringList range = r.fields.value(QStringLiteral("range")).split(QLatin1Char('-'));
            if (l.count < 1 || l.from.isEmpty() || l.xhExpr.isEmpty() || range.size() != 2)
                throw QStringLiteral("%1: rows take a count, from, xh and range <low>-<high>").arg(r.where);
            l.low = toInt(r, range[0], QStringLiteral("range"));
            l.high = toInt(r, range[1], QStringLiteral("range"));
            l.shown = r.fields.contains(QStringLiteral("shown")) ? toInt(r, r.fields.value(QStringLiteral("shown")), QStringLiteral("shown"))
                                                                 : l.count;
            if (l.shown < 1 || l.shown > l.count)
                throw QStringLiteral("%1: shown must be between 1 and the rows").arg(r.where);
            rep.parts.last().lines.append(l);
        }
    }

    // The return's lines from the pages and the checks a layout must pass;
    // then its catalogue rows.
    void finishReturn()
    {
        static const QRegularExpression prefix(QStringLiteral("^\\s*(?:第\\s*(\\d+)\\s*行|(\\d+)\\.)\\s*"));
        for (ReturnReport &rep : m_reports) {
            QList<ReturnLine> fromPages;
            QSet<int> seen;
            for (int page : std::as_const(rep.pages)) {
                for (const PageItem &it : m_pageItems.value(page)) {
                    const QRegularExpressionMatch m = prefix.match(it.text);
                    if (!m.hasMatch())
                        throw QStringLiteral("%1: item \"%2\" of page %3 has no line number").arg(rep.where, it.text).arg(page);
                    const int n = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toInt();
                    if (seen.contains(n))
                        continue;
                    seen.insert(n);
                    ReturnLine l;
                    l.where = rep.where;
                    l.kind = ReturnLine::Indicator;
                    l.number = n;
                    l.text = it.text.mid(m.capturedLength());
                    l.bold = it.bold;
                    l.indicator = it.indicator;
                    l.drill = it.link ? it.link : page;
                    fromPages.append(l);
                }
            }
            std::stable_sort(fromPages.begin(), fromPages.end(),
                             [](const ReturnLine &a, const ReturnLine &b) { return a.number < b.number; });
            rep.parts.first().lines = fromPages + rep.parts.first().lines;
            QSet<int> numbers;
            for (ReturnPart &part : rep.parts) {
                int stored = 0;
                for (const ReturnColumn &c : part.columns)
                    stored += c.isStored() ? 1 : 0;
                if (stored > 40)
                    throw QStringLiteral("%1: more than 40 stored columns").arg(rep.where);
                for (ReturnLine &l : part.lines) {
                    if (l.kind == ReturnLine::Rows)
                        continue;
                    if (numbers.contains(l.number))
                        throw QStringLiteral("%1: line %2 is used twice").arg(l.where).arg(l.number);
                    numbers.insert(l.number);
                    if (l.kind == ReturnLine::Select) {
                        for (const ReturnColumn &c : part.columns)
                            if (c.isStored())
                                l.present.append(!rep.blanks.contains(QStringLiteral("%1:%2").arg(l.number).arg(c.source)));
                        continue;
                    }
                    if (l.kind != ReturnLine::Indicator)
                        continue;
                    // A line prints what its indicators hold: one that is not
                    // defined would print nothing where the form wants a figure.
                    if (!m_indicators.contains(l.indicator))
                        throw QStringLiteral("%1: line %2 reads no defined indicator (indicator %3)")
                            .arg(l.where).arg(l.number).arg(l.indicator);
                    bool any = false;
                    for (const ReturnColumn &c : part.columns) {
                        if (!c.isStored())
                            continue;
                        const int id = l.indicator + (c.source.startsWith(QLatin1String("b.")) ? 10 : 0);
                        const bool here = !rep.blanks.contains(QStringLiteral("%1:%2").arg(l.number).arg(c.source));
                        if (here && !m_indicators.contains(id))
                            throw QStringLiteral("%1: line %2 reads indicator %3 in column %4, which is not defined "
                                                 "(strike the cell out with blank)")
                                .arg(l.where).arg(l.number).arg(id).arg(c.source);
                        l.present.append(here);
                        any = any || here;
                    }
                    if (!any)
                        throw QStringLiteral("%1: line %2 reads no defined indicator").arg(l.where).arg(l.number);
                    if (l.drill == 0)
                        for (auto it = m_pageItems.cbegin(); it != m_pageItems.cend() && l.drill == 0; ++it)
                            for (const PageItem &pi : it.value())
                                if (pi.indicator == l.indicator) {
                                    l.drill = it.key();
                                    break;
                                }
                }
            }
            // Marks, rates and sections name lines of the report.
            auto lineOf = [&rep](int number) -> ReturnLine * {
                for (ReturnPart &part : rep.parts)
                    for (ReturnLine &l : part.lines)
                        if (l.kind != ReturnLine::Rows && l.number == number)
                            return &l;
                return nullptr;
            };
            for (auto it = rep.lineMarks.cbegin(); it != rep.lineMarks.cend(); ++it) {
                ReturnLine *l = lineOf(it.key());
                if (!l)
                    throw QStringLiteral("%1: mark %2%3 names no line").arg(rep.where, it.value()).arg(it.key());
                l->label = it.value() + (l->label.isNull() ? QString::number(l->number) : l->label);
            }
            for (auto it = rep.textMarks.cbegin(); it != rep.textMarks.cend(); ++it) {
                ReturnLine *l = lineOf(it.key());
                if (!l)
                    throw QStringLiteral("%1: mark %2%3 names no line").arg(rep.where, it.value()).arg(it.key());
                l->text.prepend(it.value());
            }
            for (const QString &p : std::as_const(rep.percents)) {
                ReturnLine *l = lineOf(p.section(QLatin1Char(':'), 0, 0).toInt());
                if (!l || l->kind != ReturnLine::Indicator)
                    throw QStringLiteral("%1: rate %2 names no line of an indicator").arg(rep.where, p);
            }
            bool sectionColumn = false;
            for (const ReturnColumn &c : rep.parts.first().columns)
                sectionColumn = sectionColumn || c.isSection();
            if (sectionColumn != !rep.sections.isEmpty())
                throw QStringLiteral("%1: a report with a section column names its sections, and only such a report").arg(rep.where);
            for (const ReturnSection &sec : std::as_const(rep.sections)) {
                bool holds = false;
                for (const ReturnLine &l : rep.parts.first().lines)
                    holds = holds || (l.kind != ReturnLine::Rows && l.number >= sec.low && l.number <= sec.high);
                if (!holds)
                    throw QStringLiteral("%1: section %2 holds no line").arg(rep.where, sec.caption);
            }
        }
        for (const CatalogueRow &row : returnRows(m_reports, m_year))
            add(row.table, row.values);
    }

public:
    QString templateText() const { return returnTemplate(m_reports); }

private:
    QHash<int, QList<int>> m_recalc;   // page -> pages whose save-time formulas it also runs
    int m_pageOrder = 0;
    int m_lockId = 0;

    static int toInt(const Record &r, const QString &text, const QString &what)
    {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            throw QStringLiteral("%1: %2 \"%3\" is not a number").arg(r.where, what, text);
        return v;
    }
    static int intField(const Record &r, const QString &name, int fallback)
    {
        return r.fields.contains(name) ? toInt(r, r.fields.value(name), name) : fallback;
    }
    // "years <from>-<to>" (or one year) within the years the forms serve.
    static void readYears(const Record &r, Formula *f)
    {
        const QString text = r.fields.value(QStringLiteral("years"));
        const QStringList bits = text.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        f->fromYear = bits.value(0).trimmed().toInt(&ok1);
        f->toYear = bits.size() == 2 ? bits.value(1).trimmed().toInt(&ok2) : f->fromYear;
        if (bits.size() == 1)
            ok2 = ok1;
        if (bits.size() > 2 || !ok1 || !ok2 || f->fromYear > f->toYear)
            throw QStringLiteral("%1: years \"%2\" is not <from>-<to>").arg(r.where, text);
        if (f->fromYear < firstFormYear() || f->toYear > lastFormYear())
            throw QStringLiteral("%1: the forms serve the years %2 to %3").arg(r.where).arg(firstFormYear()).arg(lastFormYear());
    }

    // A target has one formula per year: a formula of some years may not
    // meet another of the same target (both steps, or on the same page) in
    // a year both serve.
    void checkOneFormulaPerYear() const
    {
        for (int i = 0; i < m_formulas.size(); ++i) {
            const Formula &b = m_formulas.at(i);
            for (int j = 0; j < i; ++j) {
                const Formula &a = m_formulas.at(j);
                if (a.fromYear == 0 && b.fromYear == 0)
                    continue;
                if (a.indicator != b.indicator || a.column != b.column)
                    continue;
                const bool bothSteps = !a.saveOnly && !b.saveOnly;
                if (!bothSteps && a.page != b.page)
                    continue;
                const int from = qMax(a.fromYear == 0 ? firstFormYear() : a.fromYear, b.fromYear == 0 ? firstFormYear() : b.fromYear);
                const int to = qMin(a.fromYear == 0 ? lastFormYear() : a.toYear, b.fromYear == 0 ? lastFormYear() : b.toYear);
                if (from <= to)
                    throw QStringLiteral("%1: %2,%3 has another formula for %4 (%5)")
                        .arg(b.where).arg(b.indicator).arg(b.column).arg(from).arg(a.where);
            }
        }
    }

    static void allowOnly(const Record &r, const QStringList &names)
    {
        for (auto it = r.fields.cbegin(); it != r.fields.cend(); ++it)
            if (!names.contains(it.key()))
                throw QStringLiteral("%1: %2 has no field \"%3\"").arg(r.where, r.keyword, it.key());
    }
    static void defineOnce(QSet<int> &set, int id, const Record &r)
    {
        if (set.contains(id))
            throw QStringLiteral("%1: %2 %3 is defined twice").arg(r.where, r.keyword).arg(id);
        set.insert(id);
    }
    void add(const QString &table, QList<QPair<QString, QVariant>> values)
    {
        // A text not given is the empty text, never NULL.
        for (auto &v : values)
            if (v.second.typeId() == QMetaType::QString && v.second.toString().isNull())
                v.second = QStringLiteral("");
        m_rows->append(CatalogueRow{table, values});
    }

    void readFile(const FormSource &s)
    {
        m_pageOrder = 0;
        int currentPage = 0;
        int stage = 0;
        int sequence = 0;
        int itemOrder = 0;
        // Join continuation lines (leading blank) to the record they continue.
        QList<QPair<int, QString>> lines;
        const QStringList raw = s.text.split(QLatin1Char('\n'));
        for (int i = 0; i < raw.size(); ++i) {
            QString line = raw[i];
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
                continue;
            if (line.at(0).isSpace()) {
                if (lines.isEmpty())
                    throw QStringLiteral("%1:%2: continuation without a record").arg(s.name).arg(i + 1);
                lines.last().second += line.trimmed();
                continue;
            }
            lines.append({i + 1, line.trimmed()});
        }
        for (const auto &[lineNo, text] : lines) {
            Record r;
            r.where = QStringLiteral("%1:%2").arg(s.name).arg(lineNo);
            const int sp = text.indexOf(QLatin1Char(' '));
            r.keyword = sp < 0 ? text : text.left(sp);
            const QString rest = sp < 0 ? QString() : text.mid(sp + 1);
            if (r.keyword == QLatin1String("formula") || r.keyword == QLatin1String("step")
                || r.keyword == QLatin1String("onsave")) {
                const int eq = rest.indexOf(QLatin1Char('='));
                // The target may carry fields ("| years 2010-2011") before the "=";
                // the formula itself may hold "|" (logical or).
                const QStringList head = rest.left(eq).split(QLatin1Char('|'));
                const QStringList target = head.value(0).trimmed().split(QLatin1Char(','));
                if (eq < 0 || target.size() != 2)
                    throw QStringLiteral("%1: expected \"%2 <indicator>,<column> = <formula>\"").arg(r.where, r.keyword);
                Formula f;
                f.where = r.where;
                f.page = r.keyword == QLatin1String("step") ? 0 : currentPage;
                f.saveOnly = r.keyword == QLatin1String("onsave");
                if (r.keyword != QLatin1String("step") && currentPage == 0)
                    throw QStringLiteral("%1: a formula belongs to a page").arg(r.where);
                f.stage = stage;
                f.sequence = ++sequence;
                f.indicator = toInt(r, target.at(0), QStringLiteral("indicator"));
                f.column = target.at(1).trimmed().toLower();
                if (!valueColumns().contains(f.column))
                    throw QStringLiteral("%1: \"%2\" is not a value column").arg(r.where, target.at(1));
                f.cal = rest.mid(eq + 1).trimmed();
                if (f.cal.isEmpty())
                    throw QStringLiteral("%1: empty formula").arg(r.where);
                for (int i = 1; i < head.size(); ++i) {
                    const QString field = head.at(i).trimmed();
                    const int fsp = field.indexOf(QLatin1Char(' '));
                    r.fields.insert(fsp < 0 ? field : field.left(fsp), fsp < 0 ? QString() : field.mid(fsp + 1).trimmed());
                }
                allowOnly(r, {QStringLiteral("years")});
                if (r.fields.contains(QStringLiteral("years")))
                    readYears(r, &f);
                m_formulas << f;
                continue;
            }
            const QStringList parts = rest.split(QLatin1Char('|'));
            r.head = parts.value(0).trimmed();
            for (int i = 1; i < parts.size(); ++i) {
                const QString field = parts[i].trimmed();
                const int fsp = field.indexOf(QLatin1Char(' '));
                r.fields.insert(fsp < 0 ? field : field.left(fsp), fsp < 0 ? QString() : field.mid(fsp + 1).trimmed());
            }
            if (r.keyword == QLatin1String("paper")) {
                allowOnly(r, {QStringLiteral("text"), QStringLiteral("cal"), QStringLiteral("format"), QStringLiteral("up"),
                              QStringLiteral("down"), QStringLiteral("type")});
                Paper p;
                p.where = r.where;
                p.indicator = toInt(r, r.head, QStringLiteral("indicator"));
                p.text = r.fields.value(QStringLiteral("text"));
                p.cal = r.fields.value(QStringLiteral("cal"));
                if (p.text.isEmpty() || p.cal.isEmpty())
                    throw QStringLiteral("%1: a working-paper line has a text and a cal").arg(r.where);
                p.format = r.fields.value(QStringLiteral("format"));
                const bool up = r.fields.contains(QStringLiteral("up"));
                const bool down = r.fields.contains(QStringLiteral("down"));
                if (up && down)
                    throw QStringLiteral("%1: a working-paper line adjusts up or down, not both").arg(r.where);
                p.istzje = up || down ? 1 : 0;
                p.tzfx = up ? 1 : down ? 2 : 0;
                p.type = r.fields.value(QStringLiteral("type"), QStringLiteral("FLOAT"));
                m_papers << p;
            } else if (r.keyword == QLatin1String("fetchcodes")) {
                allowOnly(r, {QStringLiteral("codes")});
                const QStringList codes = r.fields.value(QStringLiteral("codes")).split(QLatin1Char(','), Qt::SkipEmptyParts);
                if (codes.isEmpty() || codes.size() > 4)
                    throw QStringLiteral("%1: an indicator has one to four fetch codes").arg(r.where);
                m_fetchCodes.append({r.where, {toInt(r, r.head, QStringLiteral("indicator")), codes}});
            } else if (r.keyword == QLatin1String("stage")) {
                stage = toInt(r, r.head, QStringLiteral("stage"));
            } else if (r.keyword == QLatin1String("menu")) {
                allowOnly(r, {QStringLiteral("name")});
                const int id = toInt(r, r.head, QStringLiteral("id"));
                defineOnce(m_menus, id, r);
                add(QStringLiteral("zovo_dm_menuxl"), {{QStringLiteral("id"), id}, {QStringLiteral("mc"), r.fields.value(QStringLiteral("name"))}});
            } else if (r.keyword == QLatin1String("tab")) {
                allowOnly(r, {QStringLiteral("group"), QStringLiteral("order"), QStringLiteral("name"), QStringLiteral("standard")});
                const int id = toInt(r, r.head, QStringLiteral("id"));
                defineOnce(m_tabs, id, r);
                defineOnce(m_pages, id, r);
                const int group = intField(r, QStringLiteral("group"), 0);
                m_pageGroup.insert(id, group);
                add(QStringLiteral("ZOVO_DM_SWZBFL"),
                    {{QStringLiteral("id"), id}, {QStringLiteral("Menuxlid"), group}, {QStringLiteral("MXLB"), 0},
                     {QStringLiteral("SyKjzd"), intField(r, QStringLiteral("standard"), 0)}, {QStringLiteral("nd"), m_year},
                     {QStringLiteral("xh"), intField(r, QStringLiteral("order"), 0)}, {QStringLiteral("mc"), r.fields.value(QStringLiteral("name"))},
                     {QStringLiteral("dismc"), r.fields.value(QStringLiteral("name"))}});
            } else if (r.keyword == QLatin1String("page")) {
                allowOnly(r, {QStringLiteral("group"), QStringLiteral("order"), QStringLiteral("kind"), QStringLiteral("name"),
                              QStringLiteral("title"), QStringLiteral("columns"), QStringLiteral("under"), QStringLiteral("standard"),
                              QStringLiteral("help"), QStringLiteral("fetch"), QStringLiteral("recalc"), QStringLiteral("form"),
                              QStringLiteral("param")});
                const int id = toInt(r, r.head, QStringLiteral("id"));
                defineOnce(m_pages, id, r);
                for (const QString &other : r.fields.value(QStringLiteral("recalc")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const int otherPage = toInt(r, other, QStringLiteral("recalc"));
                    m_recalc[id].append(otherPage);
                    m_links.append({r.where, otherPage});
                }
                currentPage = id;
                itemOrder = 0;
                const int group = intField(r, QStringLiteral("group"), 0);
                m_pageGroup.insert(id, group);
                const int under = intField(r, QStringLiteral("under"), 0);
                if (under != 0)
                    m_pageParents.append({r.where, under});
                QStringList cols, titles, widths;
                for (const QString &c : r.fields.value(QStringLiteral("columns")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QStringList bits = c.trimmed().split(QLatin1Char(':'));
                    if (bits.size() != 3)
                        throw QStringLiteral("%1: column \"%2\" is not <field>:<caption>:<width>").arg(r.where, c.trimmed());
                    cols << bits[0].trimmed();
                    titles << bits[1].trimmed();
                    widths << QString::number(toInt(r, bits[2], QStringLiteral("width")));
                }
                const QString name = r.fields.value(QStringLiteral("name"));
                const bool ownHelp = r.fields.contains(QStringLiteral("help"));
                add(QStringLiteral("ZOVO_DM_SWZBFL"),
                    {{QStringLiteral("id"), id}, {QStringLiteral("Menuxlid"), group}, {QStringLiteral("MXLB"), 1},
                     {QStringLiteral("ParentId"), under}, {QStringLiteral("SyKjzd"), intField(r, QStringLiteral("standard"), 0)},
                     {QStringLiteral("nd"), m_year}, {QStringLiteral("xh"), intField(r, QStringLiteral("order"), ++m_pageOrder * 10)},
                     {QStringLiteral("mc"), name},
                     {QStringLiteral("dismc"), r.fields.value(QStringLiteral("title"), name)},
                     {QStringLiteral("jmlx"), intField(r, QStringLiteral("kind"), 0)},
                     {QStringLiteral("Col"), cols.join(QLatin1Char(','))}, {QStringLiteral("ColTitle"), titles.join(QLatin1Char(','))},
                     {QStringLiteral("ColWidth"), widths.join(QLatin1Char(','))},
                     {QStringLiteral("IsCwqs"), r.fields.contains(QStringLiteral("fetch")) ? 1 : 0},
                     // Instructions always: the page's own text when it has one, else the focused item's.
                     {QStringLiteral("IsTbsm"), 1}, {QStringLiteral("Xssm"), ownHelp ? 1 : 0},
                     {QStringLiteral("sm"), r.fields.value(QStringLiteral("help"))},
                     {QStringLiteral("BplName"), hostedForm(r).first}, {QStringLiteral("formName"), hostedForm(r).second},
                     {QStringLiteral("IsParam"), r.fields.contains(QStringLiteral("param")) ? 1 : 0},
                     {QStringLiteral("ParamValue"), r.fields.value(QStringLiteral("param"))}});
            } else if (r.keyword == QLatin1String("report") || r.keyword == QLatin1String("rpart")
                       || r.keyword == QLatin1String("rline") || r.keyword == QLatin1String("rrows")
                       || r.keyword == QLatin1String("note")) {
                readReportRecord(r);
            } else if (r.keyword == QLatin1String("indicator") || r.keyword == QLatin1String("item")) {
                const bool isItem = r.keyword == QLatin1String("item");
                allowOnly(r, {QStringLiteral("indicator"), QStringLiteral("name"), QStringLiteral("text"), QStringLiteral("help"),
                              QStringLiteral("bold"), QStringLiteral("readonly"), QStringLiteral("locked"), QStringLiteral("link"),
                              QStringLiteral("class"), QStringLiteral("other"), QStringLiteral("standard"), QStringLiteral("order")});
                const int id = toInt(r, r.head, QStringLiteral("id"));
                const int indicator = isItem ? intField(r, QStringLiteral("indicator"), 0) : id;
                if (isItem && indicator == 0)
                    throw QStringLiteral("%1: an item names its indicator").arg(r.where);
                if (isItem && currentPage == 0)
                    throw QStringLiteral("%1: an item belongs to a page").arg(r.where);
                if (r.fields.contains(QStringLiteral("name"))) {
                    Record ir = r;
                    ir.keyword = QStringLiteral("indicator");
                    defineOnce(m_indicators, indicator, ir);
                    const int standard = intField(r, QStringLiteral("standard"), 0);
                    m_indicatorStandard.insert(indicator, standard);
                    const QVariant cls = r.fields.contains(QStringLiteral("class"))
                                             ? QVariant(intField(r, QStringLiteral("class"), 0))
                                             : QVariant(QMetaType::fromType<int>());
                    const QVariant other = r.fields.contains(QStringLiteral("other"))
                                               ? QVariant(intField(r, QStringLiteral("other"), 0))
                                               : QVariant(QMetaType::fromType<int>());
                    add(QStringLiteral("ZOVO_DM_SWZB"),
                        {{QStringLiteral("id"), indicator}, {QStringLiteral("nd"), m_year}, {QStringLiteral("SyKjzd"), standard},
                         {QStringLiteral("DisMc"), r.fields.value(QStringLiteral("name"))}, {QStringLiteral("Tzxmlb"), cls},
                         {QStringLiteral("Qttzxmlb"), other}, {QStringLiteral("sm"), r.fields.value(QStringLiteral("help"))}});
                } else if (!isItem) {
                    throw QStringLiteral("%1: an indicator has a name").arg(r.where);
                } else {
                    for (const QString &f : {QStringLiteral("help"), QStringLiteral("class"), QStringLiteral("other"), QStringLiteral("standard")})
                        if (r.fields.contains(f))
                            throw QStringLiteral("%1: \"%2\" belongs to the record that names the indicator").arg(r.where, f);
                    m_itemIndicators.append({r.where, indicator});
                }
                if (!isItem)
                    continue;
                defineOnce(m_items, id, r);
                int ctcx = 0, ctcxzz = 0;
                if (r.fields.contains(QStringLiteral("link"))) {
                    const QStringList l = r.fields.value(QStringLiteral("link")).split(QLatin1Char('/'));
                    ctcx = toInt(r, l.value(0), QStringLiteral("link"));
                    ctcxzz = l.size() > 1 ? toInt(r, l.value(1), QStringLiteral("link")) : ctcx;
                    m_links.append({r.where, ctcx});
                    m_links.append({r.where, ctcxzz});
                }
                const QString name = r.fields.value(QStringLiteral("name"));
                m_pageItems[currentPage].append(PageItem{indicator, r.fields.value(QStringLiteral("text"), name),
                                                         r.fields.contains(QStringLiteral("bold")), ctcx});
                add(QStringLiteral("ZOVO_DM_SWZBFLMX"),
                    {{QStringLiteral("id"), id}, {QStringLiteral("Flid"), currentPage}, {QStringLiteral("swzbid"), indicator},
                     {QStringLiteral("xh"), intField(r, QStringLiteral("order"), ++itemOrder)},
                     {QStringLiteral("DisMc"), r.fields.value(QStringLiteral("text"), name)},
                     {QStringLiteral("IsBold"), r.fields.contains(QStringLiteral("bold")) ? 1 : 0},
                     {QStringLiteral("IsReadOnly"), r.fields.contains(QStringLiteral("readonly")) ? 1 : 0},
                     {QStringLiteral("IsCtcx"), ctcx != 0 ? 1 : 0}, {QStringLiteral("Ctcxid"), ctcx}, {QStringLiteral("Ctcxidzz"), ctcxzz}});
                if (r.fields.contains(QStringLiteral("order")))
                    itemOrder = intField(r, QStringLiteral("order"), 0);
                for (const QString &c : r.fields.value(QStringLiteral("locked")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QString col = c.trimmed().toLower();
                    if (!valueColumns().contains(col))
                        throw QStringLiteral("%1: \"%2\" is not a value column").arg(r.where, c.trimmed());
                    add(QStringLiteral("ZOVO_DM_SWZBBYX"),
                        {{QStringLiteral("id"), ++m_lockId}, {QStringLiteral("swzbxlid"), id}, {QStringLiteral("ColName"), col}});
                }
            } else {
                throw QStringLiteral("%1: unknown record \"%2\"").arg(r.where, r.keyword);
            }
        }
    }

    // "sum(<first>..<last>,<column>)" adds up that column of every indicator
    // defined in the range, so a total cannot miss a line that is added later.
    QString expand(const Formula &f) const
    {
        static const QRegularExpression re(QStringLiteral("sum\\(\\s*(\\d+)\\s*\\.\\.\\s*(\\d+)\\s*,\\s*(\\w+)\\s*\\)"));
        QString out = f.cal;
        for (;;) {
            const QRegularExpressionMatch m = re.match(out);
            if (!m.hasMatch())
                break;
            const int first = m.captured(1).toInt();
            const int last = m.captured(2).toInt();
            const QString col = m.captured(3).toLower();
            if (!valueColumns().contains(col))
                throw QStringLiteral("%1: \"%2\" is not a value column").arg(f.where, m.captured(3));
            QStringList terms;
            for (int id = first; id <= last; ++id)
                if (m_indicators.contains(id))
                    terms << QStringLiteral("[%1,%2]").arg(id).arg(col);
            if (terms.isEmpty())
                throw QStringLiteral("%1: no indicator in %2..%3").arg(f.where).arg(first).arg(last);
            out.replace(m.capturedStart(), m.capturedLength(), QLatin1Char('(') + terms.join(QLatin1Char('+')) + QLatin1Char(')'));
        }
        // Every indicator a formula reads must exist.
        static const QRegularExpression pair(QStringLiteral("\\[(\\d+),(\\w+)\\]"));
        for (auto it = pair.globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int id = m.captured(1).toInt();
            if (id == 0)
                continue;
            if (!m_indicators.contains(id))
                throw QStringLiteral("%1: indicator %2 is not defined").arg(f.where).arg(id);
            if (!valueColumns().contains(m.captured(2).toLower()))
                throw QStringLiteral("%1: \"%2\" is not a value column").arg(f.where, m.captured(2));
        }
        return out;
    }

    void finish()
    {
        for (const auto &[where, id] : m_itemIndicators)
            if (!m_indicators.contains(id))
                throw QStringLiteral("%1: indicator %2 is not defined").arg(where).arg(id);
        for (const auto &[where, id] : m_links)
            if (!m_pages.contains(id))
                throw QStringLiteral("%1: page %2 is not defined").arg(where).arg(id);
        for (const auto &[where, id] : m_pageParents)
            if (!m_tabs.contains(id))
                throw QStringLiteral("%1: tab %2 is not defined").arg(where).arg(id);
        for (auto it = m_pageGroup.cbegin(); it != m_pageGroup.cend(); ++it)
            if (!m_menus.contains(it.value()))
                throw QStringLiteral("page %1: menu group %2 is not defined").arg(it.key()).arg(it.value());
        checkOneFormulaPerYear();
        int calId = 0, stepId = 0;
        QHash<int, int> pageSeq;
        QList<Formula> steps;
        for (const Formula &f : m_formulas) {
            if (!m_indicators.contains(f.indicator))
                throw QStringLiteral("%1: indicator %2 is not defined").arg(f.where).arg(f.indicator);
            const QString cal = expand(f);
            if (!f.servesYear(m_year))
                continue;
            if (f.page != 0)
                add(QStringLiteral("ZOVO_DM_SWZBCAL"),
                    {{QStringLiteral("id"), ++calId}, {QStringLiteral("swzbflid"), f.page},
                     {QStringLiteral("xh"), (++pageSeq[f.page]) * 10}, {QStringLiteral("swzbid"), f.indicator},
                     {QStringLiteral("ColName"), f.column}, {QStringLiteral("Cal"), cal}});
            if (f.saveOnly)
                continue;
            Formula s = f;
            s.cal = cal;
            steps << s;
        }
        // A page that shows other pages' lines also runs their save-time
        // formulas after its own, so a save there leaves the same figures.
        QList<CatalogueRow> copies;
        for (auto it = m_recalc.cbegin(); it != m_recalc.cend(); ++it)
            for (int other : it.value())
                for (const CatalogueRow &row : std::as_const(*m_rows))
                    if (row.table == QLatin1String("ZOVO_DM_SWZBCAL") && row.value(QStringLiteral("swzbflid")).toInt() == other)
                        copies.append(CatalogueRow{row.table,
                                                   {{QStringLiteral("id"), ++calId}, {QStringLiteral("swzbflid"), it.key()},
                                                    {QStringLiteral("xh"), (++pageSeq[it.key()]) * 10},
                                                    {QStringLiteral("swzbid"), row.value(QStringLiteral("swzbid"))},
                                                    {QStringLiteral("ColName"), row.value(QStringLiteral("ColName"))},
                                                    {QStringLiteral("Cal"), row.value(QStringLiteral("Cal"))}}});
        m_rows->append(copies);
        // Working papers: grouped and ordered by their indicator, the item
        // whose row shows the paper's mark is the indicator itself.
        int paperId = 0;
        QHash<int, int> paperSeq;
        for (const Paper &p : std::as_const(m_papers)) {
            if (!m_indicators.contains(p.indicator))
                throw QStringLiteral("%1: indicator %2 is not defined").arg(p.where).arg(p.indicator);
            Formula f;
            f.where = p.where;
            f.cal = p.cal;
            add(QStringLiteral("ZOVO_DM_TZXMMX"),
                {{QStringLiteral("id"), ++paperId}, {QStringLiteral("tzxmid"), p.indicator}, {QStringLiteral("DisMc"), p.text},
                 {QStringLiteral("Cal"), expand(f)}, {QStringLiteral("Datatype"), p.type}, {QStringLiteral("DisFormat"), p.format},
                 {QStringLiteral("Istzje"), p.istzje}, {QStringLiteral("tzfx"), p.tzfx}, {QStringLiteral("ssnd"), m_year},
                 {QStringLiteral("tzxmdl"), p.indicator}, {QStringLiteral("xh"), ++paperSeq[p.indicator]},
                 {QStringLiteral("tzzsid"), p.indicator}});
        }
        // The accounting fetch's item codes of an indicator, column by column.
        for (const auto &[where, fc] : std::as_const(m_fetchCodes)) {
            if (!m_indicators.contains(fc.first))
                throw QStringLiteral("%1: indicator %2 is not defined").arg(where).arg(fc.first);
            for (CatalogueRow &row : *m_rows)
                if (row.table == QLatin1String("ZOVO_DM_SWZB") && row.value(QStringLiteral("id")).toInt() == fc.first)
                    for (int k = 0; k < fc.second.size(); ++k)
                        row.values.append({QStringLiteral("DataTypeCol%1").arg(k + 1), fc.second.at(k).trimmed()});
        }
        finishReturn();
        // Steps run by stage, then in the order of their files and lines.
        std::stable_sort(steps.begin(), steps.end(), [](const Formula &a, const Formula &b) { return a.stage < b.stage; });
        for (const Formula &s : steps) {
            ++stepId;
            add(QStringLiteral("ZOVO_DM_CALSTEP"),
                {{QStringLiteral("id"), stepId}, {QStringLiteral("nd"), m_year}, {QStringLiteral("xh"), stepId * 10},
                 {QStringLiteral("sykjzd"), m_indicatorStandard.value(s.indicator)}, {QStringLiteral("swzbid"), s.indicator},
                 {QStringLiteral("ColName"), s.column}, {QStringLiteral("Cal"), s.cal}, {QStringLiteral("source"), s.where}});
        }
    }
};

} // namespace

int firstFormYear()
{
    return 2008;
}

int lastFormYear()
{
    return 2013;
}

bool generateFormRows(const QList<FormSource> &sources, int year, QList<CatalogueRow> *rows, QString *error)
{
    if (year < firstFormYear() || year > lastFormYear()) {
        if (error)
            *error = QStringLiteral("the forms serve the years %1 to %2, not %3").arg(firstFormYear()).arg(lastFormYear()).arg(year);
        return false;
    }
    QList<CatalogueRow> out;
    Generator g(year, &out);
    if (!g.run(sources, error))
        return false;
    if (rows)
        *rows = out;
    return true;
}

bool generateReturnTemplate(const QList<FormSource> &sources, QString *text, QString *error)
{
    QList<CatalogueRow> rows;
    Generator g(2008, &rows);
    if (!g.run(sources, error))
        return false;
    if (text)
        *text = g.templateText();
    return true;
}

bool readFormSources(const QString &catalogueDir, QList<FormSource> *sources, QString *error)
{
    const QDir dir(catalogueDir + QStringLiteral("/forms"));
    sources->clear();
    if (!dir.exists())
        return true;
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QString text;
        if (!readCatalogueFile(dir.filePath(name), &text, error))
            return false;
        sources->append({name, text});
    }
    return true;
}

} // namespace yeardb
