#include "returnlayout.h"

#include <QHash>
#include <QSet>

namespace yeardb {

namespace {

// Where everything of one report lands on its sheet.
struct PlacedPart {
    int titleRow = 0;            // 0: the part has no title row
    int headerTop = 0;
    int headerRows = 0;
    bool grouped = false;
    bool numbered = false;
    QList<int> lineRows;         // first sheet row of each line
};

struct Plan {
    int titleRow = 1, periodRow = 2, nameRow = 3, numberRow = 4;
    int columns = 1;
    QList<PlacedPart> parts;
    QList<int> noteRows;
    int signatureRow = 0;   // a schedule's "经办人（签章）" line; 0: none
    int lastRow = 4;
};

int rowsOf(const ReturnLine &l)
{
    return l.kind == ReturnLine::Rows ? l.count : 1;
}

Plan plan(const ReturnReport &r)
{
    Plan p;
    for (const ReturnPart &part : r.parts)
        p.columns = qMax(p.columns, int(part.columns.size()));
    int row = p.numberRow + 1;
    for (const ReturnPart &part : r.parts) {
        PlacedPart pp;
        if (!part.title.isEmpty())
            pp.titleRow = row++;
        int stored = 0;
        for (const ReturnColumn &c : part.columns) {
            if (!c.group.isEmpty())
                pp.grouped = true;
            if (c.isStored())
                ++stored;
        }
        pp.numbered = stored >= 2;
        pp.headerTop = row;
        pp.headerRows = (pp.grouped ? 2 : 1) + (pp.numbered ? 1 : 0);
        row += pp.headerRows;
        for (const ReturnLine &l : part.lines) {
            pp.lineRows.append(row);
            row += rowsOf(l);
        }
        p.parts.append(pp);
    }
    for (int i = 0; i < r.notes.size(); ++i)
        p.noteRows.append(row++);
    if (r.schedule)
        p.signatureRow = row++;
    p.lastRow = row - 1;
    return p;
}

QString letters(int col)
{
    QString s;
    while (col > 0) {
        const int rem = (col - 1) % 26;
        s.prepend(QChar(QLatin1Char('A').unicode() + rem));
        col = (col - 1) / 26;
    }
    return s;
}

QString quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    t.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// The stored columns of a part, in V order.
QList<ReturnColumn> storedColumns(const ReturnPart &part)
{
    QList<ReturnColumn> out;
    for (const ReturnColumn &c : part.columns)
        if (c.isStored())
            out.append(c);
    return out;
}

// The sheet column of each stored column (V1 is the first stored column).
QList<int> storedSheetColumns(const ReturnPart &part)
{
    QList<int> out;
    for (int i = 0; i < part.columns.size(); ++i)
        if (part.columns.at(i).isStored())
            out.append(i + 1);
    return out;
}

QString valueColumnOf(const QString &source, int *offset)
{
    *offset = 0;
    if (source.startsWith(QLatin1String("b."))) {
        *offset = 10;
        return source.mid(2).toLower();
    }
    return source.toLower();
}

using Values = QList<QPair<QString, QVariant>>;

// One column of an insert formula.
Values formulaColumn(int bbid, int year, int formula, int xh, const QString &target, int type, const QString &source,
                     const QString &constant, int indicator, const QString &table, const QString &condition,
                     const QString &dtype)
{
    return {{QStringLiteral("BBID"), bbid},           {QStringLiteral("SSND"), year},
            {QStringLiteral("FORMLARNO"), formula},   {QStringLiteral("xh"), xh},
            {QStringLiteral("COLNAME"), target},      {QStringLiteral("COLTYPE"), type},
            {QStringLiteral("QCOLNMAE"), source},     {QStringLiteral("CONSTVALUE"), constant},
            {QStringLiteral("SWZB"), indicator},      {QStringLiteral("QTABLENAME"), table},
            {QStringLiteral("QQUERY"), condition},    {QStringLiteral("DTYPE"), dtype}};
}

// The section a line of the first table belongs to (nullptr: none).
const ReturnSection *sectionOf(const ReturnReport &r, const ReturnLine &l)
{
    if (l.kind == ReturnLine::Rows)
        return nullptr;
    for (const ReturnSection &sec : r.sections)
        if (l.number >= sec.low && l.number <= sec.high)
            return &sec;
    return nullptr;
}

bool isPercent(const ReturnReport &r, const ReturnLine &l, const ReturnColumn &c)
{
    return l.kind == ReturnLine::Indicator && r.percents.contains(QStringLiteral("%1:%2").arg(l.number).arg(c.source));
}

} // namespace

QString returnTemplateName()
{
    return QStringLiteral("nssb2008.tpl");
}

QList<CatalogueRow> returnRows(const QList<ReturnReport> &reports, int year)
{
    QList<CatalogueRow> rows;
    auto add = [&rows](const QString &table, const Values &values) { rows.append(CatalogueRow{table, values}); };
    const QString store = QStringLiteral("ZOVO_2008NSSBBMX");
    for (const ReturnReport &r : reports) {
        const Plan p = plan(r);
        add(QStringLiteral("ZOVO_DM_NSSB"),
            {{QStringLiteral("BBID"), r.bbid}, {QStringLiteral("SSND"), year}, {QStringLiteral("BBMC"), r.name},
             {QStringLiteral("BBLX"), QStringLiteral("511")}, {QStringLiteral("NSQX"), QStringLiteral("年")},
             {QStringLiteral("QYLX"), r.type}, {QStringLiteral("TEMPLATENAME"), returnTemplateName()},
             {QStringLiteral("SHEET"), r.sheet}});

        // Formula 1: the report's header with the firm and the period.
        int formula = 1;
        add(QStringLiteral("ZOVO_DM_NSSB_FORMLAR"),
            {{QStringLiteral("BBID"), r.bbid}, {QStringLiteral("SSND"), year}, {QStringLiteral("FORMLARNO"), formula},
             {QStringLiteral("TABLENAME"), QStringLiteral("ZOVO_2008NSSBB")}, {QStringLiteral("FORMLARTYPE"), 1},
             {QStringLiteral("QTABLENAME"), QString()}, {QStringLiteral("QUERY"), QString()}});
        {
            int xh = 0;
            auto col = [&](const QString &target, int type, const QString &source, const QString &constant, const QString &dtype) {
                add(QStringLiteral("ZOVO_DM_NSSB_FORMLARMX"),
                    formulaColumn(r.bbid, year, formula, ++xh, target, type, source, constant, 0, QString(), QString(), dtype));
            };
            col(QStringLiteral("NSRID"), 1, QString(), QStringLiteral("!nsrid!"), QStringLiteral("int"));
            col(QStringLiteral("SSND"), 1, QString(), QStringLiteral("!ssnd!"), QStringLiteral("int"));
            col(QStringLiteral("BBID"), 0, QString::number(r.bbid), QString(), QStringLiteral("int"));
            col(QStringLiteral("SBBH"), 1, QString(), QStringLiteral("!sbbh!"), QStringLiteral("int"));
            col(QStringLiteral("BBLX"), 1, QString(), QStringLiteral("511"), QStringLiteral("varchar"));
            col(QStringLiteral("SSQR"), 1, QString(), QStringLiteral("!ssqr!"), QStringLiteral("datetime"));
            col(QStringLiteral("SSZR"), 1, QString(), QStringLiteral("!sszr!"), QStringLiteral("datetime"));
            col(QStringLiteral("V1"), 3, QStringLiteral("NSRSBH"), QString(), QStringLiteral("varchar"));
            col(QStringLiteral("V2"), 1, QString(), QStringLiteral("!nsrmc!"), QStringLiteral("varchar"));
        }

        // Sheet blocks 1 to 3: the period, the firm's name and number over the table.
        int block = 0;
        const QString headerSelect = QStringLiteral("from ZOVO_2008NSSBB where NSRID=!nsrid! and SSND=!ssnd! and BBID=%1 "
                                                    "and BBLX='511'")
                                         .arg(r.bbid);
        const QList<QPair<int, QString>> headerBlocks{
            {p.periodRow, QStringLiteral("select '税款所属期间：' || substr(SSQR,1,4) || '年' || substr(SSQR,6,2) || '月' || "
                                         "substr(SSQR,9,2) || '日至' || substr(SSZR,1,4) || '年' || substr(SSZR,6,2) || '月' || "
                                         "substr(SSZR,9,2) || '日' as QJ ")
                              + headerSelect},
            {p.nameRow, QStringLiteral("select '纳税人名称：' || coalesce(V2,'') as QJ ") + headerSelect},
            {p.numberRow, QStringLiteral("select '纳税人识别号：' || coalesce(V1,'') as QJ ") + headerSelect}};
        for (const auto &[row, select] : headerBlocks) {
            ++block;
            add(QStringLiteral("ZOVO_DM_NSSB_CELL"),
                {{QStringLiteral("BBLX"), QStringLiteral("511")}, {QStringLiteral("SSND"), year}, {QStringLiteral("SHEET"), r.sheet},
                 {QStringLiteral("XH"), block}, {QStringLiteral("QQUERY"), select}, {QStringLiteral("MINROW"), row},
                 {QStringLiteral("MAXROW"), row}});
            add(QStringLiteral("ZOVO_DM_NSSB_CELLMX"),
                {{QStringLiteral("BBLX"), QStringLiteral("511")}, {QStringLiteral("SSND"), year}, {QStringLiteral("SHEET"), r.sheet},
                 {QStringLiteral("XH"), block}, {QStringLiteral("CELLCOL"), 1}, {QStringLiteral("QUERYCOL"), QStringLiteral("QJ")},
                 {QStringLiteral("DTYPE"), 2}});
        }

        for (int pi = 0; pi < r.parts.size(); ++pi) {
            const ReturnPart &part = r.parts.at(pi);
            const QList<ReturnColumn> stored = storedColumns(part);
            const QList<int> sheetCols = storedSheetColumns(part);
            // A block shows consecutive fixed lines of one kind, or one run of selected rows.
            QList<int> runLines;
            auto closeRun = [&]() {
                if (runLines.isEmpty())
                    return;
                const ReturnLine &first = part.lines.at(runLines.first());
                QStringList numbers;
                for (int i : std::as_const(runLines))
                    numbers << QString::number(part.lines.at(i).number);
                ++block;
                add(QStringLiteral("ZOVO_DM_NSSB_CELL"),
                    {{QStringLiteral("BBLX"), QStringLiteral("511")}, {QStringLiteral("SSND"), year},
                     {QStringLiteral("SHEET"), r.sheet}, {QStringLiteral("XH"), block},
                     {QStringLiteral("QQUERY"), QStringLiteral("select * from %1 where NSRID=!nsrid! and SSND=!ssnd! and BBID=%2 "
                                                               "and BBLX='511' and XH in (%3) order by XH")
                                                    .arg(store).arg(r.bbid).arg(numbers.join(QLatin1Char(',')))},
                     {QStringLiteral("MINROW"), p.parts.at(pi).lineRows.at(runLines.first())},
                     {QStringLiteral("MAXROW"), p.parts.at(pi).lineRows.at(runLines.last())}});
                const bool firmLine = first.kind == ReturnLine::Firm;
                for (int j = 0; j < stored.size(); ++j) {
                    if (firmLine && j > 0)
                        break;
                    add(QStringLiteral("ZOVO_DM_NSSB_CELLMX"),
                        {{QStringLiteral("BBLX"), QStringLiteral("511")}, {QStringLiteral("SSND"), year},
                         {QStringLiteral("SHEET"), r.sheet}, {QStringLiteral("XH"), block},
                         {QStringLiteral("CELLCOL"), sheetCols.at(j)}, {QStringLiteral("QUERYCOL"), QStringLiteral("V%1").arg(j + 1)},
                         {QStringLiteral("DTYPE"), firmLine || stored.at(j).isTextValue() ? 2 : 4}});
                }
                runLines.clear();
            };
            for (int li = 0; li < part.lines.size(); ++li) {
                const ReturnLine &l = part.lines.at(li);
                const int row = p.parts.at(pi).lineRows.at(li);
                ++formula;
                if (l.kind == ReturnLine::Rows) {
                    closeRun();
                    add(QStringLiteral("ZOVO_DM_NSSB_FORMLAR"),
                        {{QStringLiteral("BBID"), r.bbid}, {QStringLiteral("SSND"), year}, {QStringLiteral("FORMLARNO"), formula},
                         {QStringLiteral("TABLENAME"), store}, {QStringLiteral("FORMLARTYPE"), 2},
                         {QStringLiteral("QTABLENAME"), l.from}, {QStringLiteral("QUERY"), l.condition}});
                    int xh = 0;
                    auto col = [&](const QString &target, int type, const QString &source, const QString &constant,
                                   const QString &dtype) {
                        add(QStringLiteral("ZOVO_DM_NSSB_FORMLARMX"),
                            formulaColumn(r.bbid, year, formula, ++xh, target, type, source, constant, 0, QString(), QString(), dtype));
                    };
                    // The source's own nsrid and ssnd: a zero line of schedule 11 replaces them by name.
                    col(QStringLiteral("NSRID"), 0, QStringLiteral("nsrid"), QString(), QString());
                    col(QStringLiteral("SSND"), 0, QStringLiteral("ssnd"), QString(), QString());
                    col(QStringLiteral("BBID"), 0, QString::number(r.bbid), QString(), QStringLiteral("int"));
                    col(QStringLiteral("SBBH"), 1, QString(), QStringLiteral("!sbbh!"), QStringLiteral("int"));
                    col(QStringLiteral("BBLX"), 1, QString(), QStringLiteral("511"), QStringLiteral("varchar"));
                    col(QStringLiteral("XH"), 0, l.xhExpr, QString(), QString());
                    for (int j = 0; j < stored.size(); ++j) {
                        const QString src = stored.at(j).isTextValue() ? stored.at(j).source.mid(2) : stored.at(j).source;
                        col(QStringLiteral("V%1").arg(j + 1), 0, src, QString(), QString());
                    }
                    ++block;
                    add(QStringLiteral("ZOVO_DM_NSSB_CELL"),
                        {{QStringLiteral("BBLX"), QStringLiteral("511")}, {QStringLiteral("SSND"), year},
                         {QStringLiteral("SHEET"), r.sheet}, {QStringLiteral("XH"), block},
                         {QStringLiteral("QQUERY"), QStringLiteral("select * from %1 where NSRID=!nsrid! and SSND=!ssnd! and BBID=%2 "
                                                                   "and BBLX='511' and XH between %3 and %4 order by XH")
                                                        .arg(store).arg(r.bbid).arg(l.low).arg(l.high)},
                         {QStringLiteral("MINROW"), row}, {QStringLiteral("MAXROW"), row + l.count - 1}});
                    for (int j = 0; j < stored.size(); ++j)
                        add(QStringLiteral("ZOVO_DM_NSSB_CELLMX"),
                            {{QStringLiteral("BBLX"), QStringLiteral("511")}, {QStringLiteral("SSND"), year},
                             {QStringLiteral("SHEET"), r.sheet}, {QStringLiteral("XH"), block},
                             {QStringLiteral("CELLCOL"), sheetCols.at(j)}, {QStringLiteral("QUERYCOL"), QStringLiteral("V%1").arg(j + 1)},
                             {QStringLiteral("DTYPE"), stored.at(j).isTextValue() ? 2 : 4}});
                    continue;
                }
                if (!runLines.isEmpty()
                    && (part.lines.at(runLines.first()).kind == ReturnLine::Firm) != (l.kind == ReturnLine::Firm))
                    closeRun();
                runLines.append(li);
                if (l.drill > 0)
                    add(QStringLiteral("zovo_dm_nssb_ctcx"),
                        {{QStringLiteral("bblx"), QStringLiteral("511")}, {QStringLiteral("SSND"), year},
                         {QStringLiteral("Sheet"), r.sheet}, {QStringLiteral("row"), row}, {QStringLiteral("treeid"), l.drill}});

                // One insert of the line's values.
                add(QStringLiteral("ZOVO_DM_NSSB_FORMLAR"),
                    {{QStringLiteral("BBID"), r.bbid}, {QStringLiteral("SSND"), year}, {QStringLiteral("FORMLARNO"), formula},
                     {QStringLiteral("TABLENAME"), store}, {QStringLiteral("FORMLARTYPE"), 1},
                     {QStringLiteral("QTABLENAME"), QString()}, {QStringLiteral("QUERY"), QString()}});
                int xh = 0;
                auto col = [&](const QString &target, int type, const QString &source, const QString &constant, int indicator,
                               const QString &table, const QString &condition, const QString &dtype) {
                    add(QStringLiteral("ZOVO_DM_NSSB_FORMLARMX"),
                        formulaColumn(r.bbid, year, formula, ++xh, target, type, source, constant, indicator, table, condition, dtype));
                };
                col(QStringLiteral("NSRID"), 1, QString(), QStringLiteral("!nsrid!"), 0, QString(), QString(), QStringLiteral("int"));
                col(QStringLiteral("SSND"), 1, QString(), QStringLiteral("!ssnd!"), 0, QString(), QString(), QStringLiteral("int"));
                col(QStringLiteral("BBID"), 0, QString::number(r.bbid), QString(), 0, QString(), QString(), QStringLiteral("int"));
                col(QStringLiteral("SBBH"), 1, QString(), QStringLiteral("!sbbh!"), 0, QString(), QString(), QStringLiteral("int"));
                col(QStringLiteral("BBLX"), 1, QString(), QStringLiteral("511"), 0, QString(), QString(), QStringLiteral("varchar"));
                col(QStringLiteral("XH"), 0, QString::number(l.number), QString(), 0, QString(), QString(), QStringLiteral("int"));
                if (l.kind == ReturnLine::Firm) {
                    col(QStringLiteral("V1"), 3, l.firmExpr, QString(), 0, QString(), QString(), QStringLiteral("varchar"));
                    continue;
                }
                for (int j = 0; j < stored.size(); ++j) {
                    const ReturnColumn &c = stored.at(j);
                    const QString target = QStringLiteral("V%1").arg(j + 1);
                    if (l.kind == ReturnLine::Indicator) {
                        int offset = 0;
                        const QString column = valueColumnOf(c.source, &offset);
                        if (!valueColumns().contains(column) || !l.present.value(j, true))
                            continue;
                        if (isPercent(r, l, c))
                            // A rate is kept in percent (25); the sheet shows the fraction as 25%.
                            col(target, 4, column + QStringLiteral("/100.0"), QString(), 0, QStringLiteral("ZOVO_SWZBVALUE"),
                                QStringLiteral("NsrId=!nsrid! and swzbid=%1").arg(l.indicator + offset), QStringLiteral("numeric"));
                        else
                            col(target, 2, column, QString(), l.indicator + offset, QString(), QString(), QStringLiteral("numeric"));
                    } else if (l.sum && c.isTextValue()) {
                        // A total line's text columns show the line's text ("合计") as the
                        // form prints it, also while no row is entered (a select of
                        // the text from the rows gave nothing then).
                        col(target, 1, QString(), l.text, 0, QString(), QString(), QStringLiteral("varchar"));
                    } else if (l.present.value(j, true)) {
                        // A total line adds the rows up.
                        QString src = c.isTextValue() ? c.source.mid(2) : c.source;
                        if (l.sum)
                            src = QStringLiteral("sum(%1)").arg(src);
                        col(target, 4, src, QString(), 0, l.from, l.condition,
                            c.isTextValue() ? QStringLiteral("varchar") : QStringLiteral("numeric"));
                    }
                }
            }
            closeRun();
        }
    }
    return rows;
}

QString returnTemplate(const QList<ReturnReport> &reportsIn)
{
    QList<ReturnReport> reports = reportsIn;
    std::sort(reports.begin(), reports.end(), [](const ReturnReport &a, const ReturnReport &b) { return a.sheet < b.sheet; });
    QStringList out;
    out << QStringLiteral("gridsheet 1")
        << QStringLiteral("# 中华人民共和国企业所得税年度纳税申报表（A类，2008年版）及附表。")
        << QStringLiteral("# Generated from catalogue/forms when the programs are built: edit the form sources, not this file.");
    for (const ReturnReport &r : std::as_const(reports)) {
        const Plan p = plan(r);
        const QString last = letters(p.columns);
        const bool hidden = r.type != QLatin1String("0") && r.type != QLatin1String("1");
        out << QString();
        out << QStringLiteral("sheet name=%1 cols=%2 rows=%3 hidezero=1 protect=0 hidden=%4 gridlines=0")
                   .arg(quoted(r.name))
                   .arg(p.columns)
                   .arg(p.lastRow + 1)
                   .arg(hidden ? 1 : 0);
        // The paper as the form is printed: the wide schedules across the
        // page, and the first table's heading rows again on every page.
        const PlacedPart &head = p.parts.first();
        out << QStringLiteral("page orientation=%1 margins=15 titles=%2:%3 fit=%4")
                   .arg(r.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
                   .arg(head.headerTop)
                   .arg(head.headerTop + head.headerRows - 1)
                   .arg(r.onePage ? 1 : 0);
        // Column widths: the widest use of each column over the parts.
        QList<int> widths(p.columns, 60);
        for (const ReturnPart &part : r.parts)
            for (int c = 0; c < part.columns.size(); ++c)
                widths[c] = qMax(widths[c], part.columns.at(c).width);
        // The 类别 column is as narrow as the form prints it, its captions wrapped down it.
        for (int c = 0; c < r.parts.first().columns.size(); ++c)
            if (r.parts.first().columns.at(c).isSection())
                widths[c] = r.parts.first().columns.at(c).width;
        for (int c = 0; c < p.columns; ++c)
            out << QStringLiteral("col %1 width=%2").arg(letters(c + 1)).arg(widths.at(c));
        out << QStringLiteral("row %1 height=36").arg(p.titleRow);
        out << QStringLiteral("merge A%1:%2%1").arg(QString::number(p.titleRow), last);
        out << QStringLiteral("cell A%1 text=%2 align=34 size=14 bold=1").arg(p.titleRow).arg(quoted(r.title));
        out << QStringLiteral("merge A%1:%2%1").arg(QString::number(p.periodRow), last);
        out << QStringLiteral("cell A%1 text=%2 align=34")
                   .arg(p.periodRow)
                   .arg(quoted(QStringLiteral("税款所属期间：    年  月  日至    年  月  日")));
        // The name and the number on the left; on the right the unit and, on
        // a schedule, the date it is filled in, as the 2008 schedules print
        // "填报时间：　年　月　日" beside "金额单位：元（列至角分）".
        auto leftAndRight = [&](int row, const QString &left, const QString &right) {
            // The right-hand text takes the last columns (three on a wide sheet), the left-hand one the rest.
            const int rightFrom = p.columns >= 5 ? p.columns - 2 : p.columns;
            if (p.columns < 2) {
                // One column: the left-hand text alone.
            } else if (right.isEmpty()) {
                out << QStringLiteral("merge A%1:%2%1").arg(QString::number(row), last);
            } else {
                if (rightFrom > 2)
                    out << QStringLiteral("merge A%1:%2%1").arg(QString::number(row), letters(rightFrom - 1));
                if (rightFrom < p.columns)
                    out << QStringLiteral("merge %1%2:%3%2").arg(letters(rightFrom), QString::number(row), last);
                out << QStringLiteral("cell %1%2 text=%3 align=36").arg(letters(rightFrom)).arg(row).arg(quoted(right));
            }
            out << QStringLiteral("cell A%1 text=%2 align=33").arg(row).arg(quoted(left));
        };
        leftAndRight(p.nameRow, QStringLiteral("纳税人名称："), QStringLiteral("金额单位：元（列至角分）"));
        leftAndRight(p.numberRow, QStringLiteral("纳税人识别号："), r.schedule ? QStringLiteral("填报时间：　年　月　日") : QString());

        for (int pi = 0; pi < r.parts.size(); ++pi) {
            const ReturnPart &part = r.parts.at(pi);
            const PlacedPart &pp = p.parts.at(pi);
            const QString partLast = letters(part.columns.size());
            const QList<int> sheetCols = storedSheetColumns(part);
            if (pp.titleRow) {
                out << QStringLiteral("merge A%1:%2%1").arg(QString::number(pp.titleRow), partLast);
                out << QStringLiteral("cell A%1 text=%2 align=34 bold=1 border=all").arg(pp.titleRow).arg(quoted(part.title));
            }
            // Caption rows tall enough for the longest caption wrapped in its
            // column (about 13 pixels a character, 15 a line).
            int captionLines = 2;
            for (const ReturnColumn &col : part.columns)
                captionLines = qMax(captionLines, int((col.caption.size() * 13 + col.width - 9) / qMax(col.width - 8, 1)));
            for (int h = 0; h < pp.headerRows; ++h)
                out << QStringLiteral("row %1 height=%2")
                           .arg(pp.headerTop + h)
                           .arg(pp.numbered && h == pp.headerRows - 1 ? 20 : qMin(captionLines, 6) * 15 + 8);
            // Captions: a column without a group spans every caption row; the
            // columns of a group share a caption row above their own.
            const int captionRows = pp.grouped ? 2 : 1;
            int number = 0;
            for (int c = 0; c < part.columns.size(); ++c) {
                const ReturnColumn &col = part.columns.at(c);
                const QString L = letters(c + 1);
                const int top = pp.headerTop;
                if (col.group.isEmpty()) {
                    const int bottom = top + captionRows - 1 + (pp.numbered && !col.isStored() ? 1 : 0);
                    if (bottom > top)
                        out << QStringLiteral("merge %1%2:%1%3").arg(L, QString::number(top), QString::number(bottom));
                    out << QStringLiteral("cell %1%2 text=%3 align=34 bold=1 border=all").arg(L).arg(top).arg(quoted(col.caption));
                    if (bottom > top)
                        out << QStringLiteral("cell %1%2:%1%3 border=all").arg(L, QString::number(top + 1), QString::number(bottom));
                } else {
                    if (c == 0 || part.columns.at(c - 1).group != col.group) {
                        int end = c;
                        while (end + 1 < part.columns.size() && part.columns.at(end + 1).group == col.group)
                            ++end;
                        if (end > c)
                            out << QStringLiteral("merge %1%2:%3%2").arg(L, QString::number(top), letters(end + 1));
                        out << QStringLiteral("cell %1%2 text=%3 align=34 bold=1 border=all").arg(L).arg(top).arg(quoted(col.group));
                        if (end > c)
                            out << QStringLiteral("cell %1%2:%3%2 border=all").arg(letters(c + 2), QString::number(top), letters(end + 1));
                    }
                    out << QStringLiteral("cell %1%2 text=%3 align=34 bold=1 border=all").arg(L).arg(top + 1).arg(quoted(col.caption));
                }
                if (pp.numbered && col.isStored())
                    out << QStringLiteral("cell %1%2 text=%3 align=34 border=all")
                               .arg(L)
                               .arg(pp.headerTop + captionRows)
                               .arg(quoted(QString::number(++number)));
            }
            for (int li = 0; li < part.lines.size(); ++li) {
                const ReturnLine &l = part.lines.at(li);
                const int row = pp.lineRows.at(li);
                const int rows = rowsOf(l);
                // A band that can hold more lines than the form prints blank
                // keeps the extra rows hidden; filling the sheet shows each
                // row a line lands on, so every line the editor allows prints.
                if (l.kind == ReturnLine::Rows && l.shown < l.count)
                    out << QStringLiteral("row %1:%2 hidden=1").arg(row + l.shown).arg(row + l.count - 1);
                for (int c = 0; c < part.columns.size(); ++c) {
                    const ReturnColumn &col = part.columns.at(c);
                    const QString L = letters(c + 1);
                    const QString range = rows > 1 ? QStringLiteral("%1%2:%1%3").arg(L, QString::number(row), QString::number(row + rows - 1))
                                                   : QStringLiteral("%1%2").arg(L).arg(row);
                    if (col.isSection()) {
                        // Drawn over the section's lines below.
                        if (pi != 0 || !sectionOf(r, l))
                            out << QStringLiteral("cell %1 border=all").arg(range);
                    } else if (col.isLine()) {
                        if (l.kind == ReturnLine::Rows) {
                            out << QStringLiteral("cell %1 align=34 border=all").arg(range);
                            for (int k = 0; k < rows; ++k)
                                out << QStringLiteral("cell %1%2 text=%3").arg(L).arg(row + k).arg(quoted(QString::number(k + 1)));
                        } else
                            out << QStringLiteral("cell %1 text=%2 align=34 border=all")
                                       .arg(range, quoted(l.label.isNull() ? QString::number(l.number) : l.label));
                    } else if (col.isText()) {
                        if (l.kind == ReturnLine::Rows) {
                            out << QStringLiteral("cell %1 align=33 border=all").arg(range);
                            for (int k = 0; k < l.labels.size() && k < rows; ++k)
                                out << QStringLiteral("cell %1%2 text=%3").arg(L).arg(row + k).arg(quoted(l.labels.at(k)));
                        } else
                            out << QStringLiteral("cell %1 text=%2 align=33 border=all%3")
                                       .arg(range, quoted(l.text), l.bold ? QStringLiteral(" bold=1") : QString());
                    } else {
                        // A cell the line has no value for is struck out as on the printed form.
                        const int j = sheetCols.indexOf(c + 1);
                        bool stored = true;
                        if (l.kind == ReturnLine::Firm) {
                            stored = j == 0;
                        } else if (l.kind == ReturnLine::Select) {
                            stored = l.present.value(j, true);
                        } else if (l.kind == ReturnLine::Indicator) {
                            int offset = 0;
                            stored = !col.isTextValue() && valueColumns().contains(valueColumnOf(col.source, &offset))
                                     && l.present.value(j, true);
                        }
                        if (!stored)
                            out << QStringLiteral("cell %1 text=\"*\" align=34 input=5 border=all").arg(range);
                        else if (col.isTextValue() || l.kind == ReturnLine::Firm)
                            out << QStringLiteral("cell %1 type=text align=33 border=all").arg(range);
                        else
                            out << QStringLiteral("cell %1 type=number fmt=%2 input=2 align=36 border=all%3")
                                       .arg(range, quoted(isPercent(r, l, col) ? QStringLiteral("0%") : col.format),
                                            l.bold ? QStringLiteral(" bold=1") : QString());
                    }
                }
            }
            // The 类别 of the first table: one cell over each section's lines,
            // its caption wrapped down the narrow column as the form prints it.
            for (int c = 0; pi == 0 && c < part.columns.size(); ++c) {
                if (!part.columns.at(c).isSection())
                    continue;
                const QString L = letters(c + 1);
                for (const ReturnSection &sec : r.sections) {
                    int first = 0, last = 0;
                    for (int li = 0; li < part.lines.size(); ++li) {
                        const ReturnLine &l = part.lines.at(li);
                        if (l.kind == ReturnLine::Rows || l.number < sec.low || l.number > sec.high)
                            continue;
                        if (!first)
                            first = pp.lineRows.at(li);
                        last = pp.lineRows.at(li) + rowsOf(l) - 1;
                    }
                    if (!first)
                        continue;
                    const QString range = QStringLiteral("%1%2:%1%3").arg(L, QString::number(first), QString::number(last));
                    if (last > first)
                        out << QStringLiteral("merge %1").arg(range);
                    out << QStringLiteral("cell %1%2 text=%3 align=34 border=all").arg(L).arg(first).arg(quoted(sec.caption));
                    out << QStringLiteral("cell %1 border=all").arg(range);
                }
            }
        }
        for (int i = 0; i < r.notes.size(); ++i) {
            const int row = p.noteRows.at(i);
            out << QStringLiteral("merge A%1:%2%1").arg(QString::number(row), last);
            // The notes belong to the table: never a page of their own.
            out << QStringLiteral("row %1 height=%2 keep=1").arg(row).arg(r.notes.at(i).count(QLatin1Char('\n')) > 0 ? 60 : 24);
            out << QStringLiteral("cell A%1 text=%2 align=33").arg(row).arg(quoted(r.notes.at(i)));
        }
        if (p.signatureRow) {
            // Under the table, as the 2008 schedules end: who filled it in and
            // the legal representative, each to sign, the second from the middle.
            int width = 0;
            for (int c = 0; c < p.columns; ++c)
                width += widths.at(c);
            const QString filler = QStringLiteral("经办人（签章）：");
            const int gap = qMax(4, (width / 2 - 6 - int(filler.size()) * 13) / 13);
            out << QStringLiteral("merge A%1:%2%1").arg(QString::number(p.signatureRow), last);
            out << QStringLiteral("row %1 height=30 keep=1").arg(p.signatureRow);
            out << QStringLiteral("cell A%1 text=%2 align=33")
                       .arg(p.signatureRow)
                       .arg(quoted(filler + QString(gap, QChar(0x3000)) + QStringLiteral("法定代表人（签章）：")));
        }
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace yeardb
