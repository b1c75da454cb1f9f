#pragma once
// A related-party table on its sheet: the report engine with the profile of
// these tables (the login year, the dashed period, the invested enterprise's
// key, the store's numbering), the row commands of its growing bands, the
// formulas kept in the catalogue, the drop-down rules, the exclusive yes/no
// pairs and the relation types the picker hands back.

#include "affiliatesummary.h"
#include "cellreport.h"

#include <QString>

#include <functional>

namespace gridsheet {
class SheetControl;
}
namespace sqlsrv {
class SqlConnection;
}

namespace affiliate {

// A code-list entry as a cell stores it: the code, one blank, the name.
inline QString codeText(const QString &code, const QString &name)
{
    return code + QLatin1Char(' ') + name;
}

// yyyymmdd as yyyy-MM-dd (characters 1-4, "-", 5-6, "-", 7-8).
QString dashedDate(const QString &yyyymmdd);

// The comparison of a drop-down rule: the chosen value against the rule's
// value as texts in the byte order of their GBK form. An unknown operator
// never applies.
bool ruleApplies(const QString &chosen, const QString &op, const QString &value);

// The relation types the picker answers ("S" + codes + "$" + letters, or
// "S" when nothing is ticked; anything else: closed) as the two cells take
// them. False when the picker was closed and nothing changes.
bool relationCells(const QString &pickerResult, QString *letters, QString *codes);

class AffiliateSheet {
public:
    AffiliateSheet(gridsheet::SheetControl &sheet, sqlsrv::SqlConnection &conn, int loginYear,
                   sheetbind::ReportBlock &block, std::function<QString()> investedKey = {});

    // What a cell is called where a figure typed into it is refused: a line
    // of a band by its column's heading and its number among the lines
    // ("融入金额（第1行）"); empty for a cell outside the bands (the sheet then
    // names it by the label to its left).
    QString cellCaption(int col, int row) const;

    // The drop-down cells whose items name a code list ("@18") get that list
    // of ZOVO_DM_MX, each entry as its code, a blank and its name.
    void fillCodeLists();

    // "" when every code cell of the sheet is empty or holds a code of its
    // list (typed or chosen; the code is the text up to the first blank);
    // else the message naming the first that does not, by its row in its
    // band and its column, with the cursor put on it.
    QString checkCodeCells();

    // Boxes (a full band, a band at its least, a formula that fails).
    void setMessageSink(std::function<void(const QString &)> sink);
    // The definition texts being processed.
    void setTrace(std::function<void(const QString &)> trace) { m_trace = std::move(trace); }
    sheetbind::CellReport &engine() { return m_report; }

    // Fills the sheet from the store (the public cells, "ssnd" with the login
    // year, then every definition row). 0, or -1 with lastError.
    int read();
    // Writes every definition row in one transaction. 0, or -1 with lastError.
    int write();
    QString lastError() const { return m_report.lastError(); }
    // The last read could not place every stored line (a band was full):
    // saving the sheet would lose the lines it does not show.
    bool readIncomplete() const { return m_report.readIncomplete(); }

    // "插行" at `row` (0: the cursor's row); "删行" at the cursor's row.
    int insertRow(int row = 0);
    void deleteRow();

    // The value of a catalogue formula ("" when it fails).
    QString cal(const QString &formula);
    // The formulas of the table recalculated on open and on "重算"; false when
    // one stopped the run (its message already shown).
    bool calRefresh();
    // The formulas recalculated while the user types.
    bool calAuto();
    // Locks (on) or opens for numeric entry (off) the cells calAuto fills.
    void setAutoCalcProperty(bool on);
    // Position of the "aotucal" switch; false when the template has none.
    bool autoCalcCell(int *col, int *row) const;
    bool autoCalcOn() const;

    // A check cell changed: the switch, then the exclusive pairs of 603 and 609.
    void checkCellChanged(int col, int row);
    // A drop-down cell got a value: the table's rules for that cell.
    void dropCellSelected(int col, int row);
    // The relation-type cells of a row of table 602 from the picker's answer.
    void applyRelationTypes(int row, const QString &pickerResult);

    // First column of the first row of a select (placeholders replaced); "" when none.
    QString execSql(const QString &sql, const QHash<QString, QString> &vars = {});

private:
    // The line number within its band and the band's heading of the cell's
    // column; false for a cell outside every expandable band.
    bool bandPlace(int col, int row, int *line, QString *heading) const;
    bool runFormulas(const QString &table, bool refresh);
    // The definition texts of the table in those columns, to the trace.
    void traceDefinitions(const QString &columns);
    void say(const QString &text) const;

    gridsheet::SheetControl &m_sheet;
    sqlsrv::SqlConnection &m_conn;
    int m_year;
    sheetbind::ReportBlock &m_block;
    sheetbind::CellReport m_report;
    std::function<void(const QString &)> m_message;
    std::function<void(const QString &)> m_trace;
    // The code lists the drop-down cells were given, by list id.
    QHash<int, QStringList> m_codeLists;
};

} // namespace affiliate
