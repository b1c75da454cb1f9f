#pragma once
// The annual return's layout as the form sources describe it (records
// report, rpart, rline, rrows and note; format in catalogue/README.md): from
// one description come the return's catalogue rows (the reports, the insert
// formulas that store each line, the sheet blocks that show them, the
// drill-down rows) and the spreadsheet template the sheets are drawn from, so
// the stored lines, the cells they land in and the printed layout agree.

#include "formsource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace yeardb {

// A column of a report: `line` (行次), `text` (the line's text), `section`
// (类别: the caption of the report's section a line belongs to), a value
// column of the line's indicator (zzje … je5), `b.<column>` (the same column
// of the indicator ten above the line's: schedule 4 keeps a row in two
// indicators), `t.<expr>` (a text selected from the line's source) or any
// other text (a number selected from the line's source).
struct ReturnColumn {
    QString source;
    QString caption;
    int width = 100;
    QString group;   // caption over neighbouring columns that share it
    QString format = QStringLiteral("#,##0.00");   // number format of its cells ("<source>#<format>" in the source)
    bool isLine() const { return source == QLatin1String("line"); }
    bool isText() const { return source == QLatin1String("text"); }
    bool isSection() const { return source == QLatin1String("section"); }
    bool isStored() const { return !isLine() && !isText() && !isSection(); }
    bool isTextValue() const { return source.startsWith(QLatin1String("t.")); }
};

struct ReturnLine {
    enum Kind { Indicator, Select, Firm, Rows };
    Kind kind = Indicator;
    QString where;   // file:line, for messages
    int number = 0;  // line number (XH) of a fixed line
    QString text;
    bool bold = false;
    int indicator = 0;
    QString from;        // Select and Rows: the source table or view
    QString condition;   // Select and Rows: with !nsrid! and !ssnd!
    QString firmExpr;    // Firm: a text selected from the firm record
    int count = 0;       // Rows: rows the sheet holds
    int shown = 0;       // Rows: of them, those shown while empty; the rest stay hidden until a line fills them
    QString xhExpr;      // Rows: the line number of a selected row
    int low = 0, high = 0;   // Rows: the range its line numbers keep to
    int drill = 0;       // workbench category a double click on the row shows
    QList<bool> present; // Indicator: per stored column, whether its indicator exists (empty: all)
    QString label;       // the 行次 shown (default the number)
    bool sum = false;    // Select: the sums of the selected rows (a total line)
    QStringList labels;  // Rows: the text shown on each row
};

struct ReturnPart {
    QString title;
    QList<ReturnColumn> columns;
    QList<ReturnLine> lines;
};

// A section of a report's first table: its lines low to high share one 类别 cell.
struct ReturnSection {
    int low = 0, high = 0;
    QString caption;
};

struct ReturnReport {
    QString where;
    int bbid = 0;
    int sheet = 0;
    QString name;
    QString title;
    QString type = QStringLiteral("0");   // QYLX: 0/1 in use, other values hidden sheets
    bool landscape = false;              // printed across the paper, as the wide forms are
    bool onePage = false;                // printed on one page, as the published form is
    bool schedule = false;               // a schedule: "填报时间" in its heading, the signatures under its table
    QList<int> pages;                    // pages whose items are the first part's lines
    QStringList blanks;                  // "<line>:<source>" cells struck out as on the printed form
    QStringList percents;                // "<line>:<source>" cells holding a rate in percent (25 prints 25%)
    QList<ReturnSection> sections;       // the 类别 of the first table's lines
    QHash<int, QString> lineMarks;       // line -> mark printed before its 行次 ("#3")
    QHash<int, QString> textMarks;       // line -> mark printed before its text ("*其中：…")
    QList<ReturnPart> parts;
    QStringList notes;
};

// The template file every report names.
QString returnTemplateName();

// The catalogue rows of the reports (ZOVO_DM_NSSB, ZOVO_DM_NSSB_FORMLAR,
// ZOVO_DM_NSSB_FORMLARMX, ZOVO_DM_NSSB_CELL, ZOVO_DM_NSSB_CELLMX,
// zovo_dm_nssb_ctcx) for `year`. Throws a message text on a layout mistake.
QList<CatalogueRow> returnRows(const QList<ReturnReport> &reports, int year);

// The spreadsheet template of the reports, one sheet per report in sheet order.
QString returnTemplate(const QList<ReturnReport> &reports);

} // namespace yeardb
