/*
 * Ties a related-party table's sheet to the report engine and to the catalogue tables of the
 * connection. The constructor builds the engine with the table's binding profile, turns the
 * code-list drop-downs into real lists and forwards the engine's messages to say(). Reading,
 * writing, inserting a row and evaluating formulas first point the engine at the sheet control's
 * current sheet. Definitions are looked up by login year and block id. Database errors raised
 * inside the commands go to the message sink (or the trace) and do not leave the method.
 * checkCodeCells depends on the lists that fillCodeLists recorded.
 */
#include "affiliatesheet.h"

#include "affiliatestore.h"
#include "sheetcontrol.h"
#include "sqlconnection.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

#include <algorithm>
#include <stdexcept>

namespace affiliate {

using sheetbind::field;
using sheetbind::listNames;

// Both texts are compared as GBK bytes, not as QString code units, so the order matches the byte
// order of their GBK form.
bool ruleApplies(const QString &chosen, const QString &op, const QString &value)
{
    QStringEncoder gbk("GBK");
    const QByteArray a = gbk.encode(chosen);
    const QByteArray b = gbk.encode(value);
    // Byte order, each byte unsigned.
    int cmp = 0;
    // Only the common prefix is compared, and the loop stops at the first differing byte.
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n && cmp == 0; ++i) {
        const uchar x = uchar(a.at(i)), y = uchar(b.at(i));
        cmp = x < y ? -1 : (x > y ? 1 : 0);
    }
    // On a tie over the prefix, the shorter text sorts first: "ab" against "abc" gives cmp -1, so
    // "<" and "<>" apply and "=" does not.
    if (cmp == 0)
        cmp = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    if (op == QLatin1String("="))
        return cmp == 0;
    if (op == QLatin1String(">"))
        return cmp > 0;
    if (op == QLatin1String(">="))
        return cmp >= 0;
    if (op == QLatin1String("<"))
        return cmp < 0;
    if (op == QLatin1String("<="))
        return cmp <= 0;
    if (op == QLatin1String("<>"))
        return cmp != 0;
    // Operators are matched exactly, so a padded or unknown operator never applies.
    return false;
}

// Example: "S01,02$AB" gives codes "01,02" and letters "AB". Letters are cut to 100 characters and
// codes are not.
bool relationCells(const QString &pickerResult, QString *letters, QString *codes)
{
    // No leading 'S' means the picker was closed: both outputs are left untouched.
    if (!pickerResult.startsWith(QLatin1Char('S')))
        return false;
    const QString rest = pickerResult.mid(1);
    const int dollar = int(rest.indexOf(QLatin1Char('$')));
    // "S" alone, or an answer without '$', clears both cells and still counts as an answer.
    if (rest.isEmpty() || dollar < 0) {
        letters->clear();
        codes->clear();
        return true;
    }
    *letters = rest.mid(dollar + 1).left(100);
    *codes = rest.left(dollar);
    return true;
}

// m_report is built last among the members it uses, because m_conn, m_year and m_block are
// declared before it.
AffiliateSheet::AffiliateSheet(gridsheet::SheetControl &sheet, sqlsrv::SqlConnection &conn, int loginYear,
                               sheetbind::ReportBlock &block, std::function<QString()> investedKey)
    : m_sheet(sheet), m_conn(conn), m_year(loginYear), m_block(block),
      m_report(sheet.workbook(), conn, loginYear, block, bindingProfile(conn, loginYear, block, std::move(investedKey)))
{
    m_report.setCurrentSheet(sheet.GetCurSheet());
    // No sink can be set yet, so a database error while filling the lists here is dropped by
    // say().
    fillCodeLists();
    // The lambda calls say() when a message arrives, so engine messages reach whichever sink is
    // set later.
    m_report.setMessageSink([this](const QString &text) { say(text); });
}

// Cells are gathered during the walk and their formats replaced after it, so setFormat is never
// called inside forEachCell.
void AffiliateSheet::fillCodeLists()
{
    gridsheet::Workbook &book = m_sheet.workbook();
    QHash<int, QStringList> lists;
    try {
        for (int s = 0; s < book.sheetCount(); ++s) {
            gridsheet::Sheet *sheet = book.sheet(s);
            QList<QPair<int, int>> cells;
            sheet->forEachCell([&](int c, int r, const gridsheet::Cell &cell) {
                const gridsheet::CellFormat &f = cell.format;
                if (f.kind == gridsheet::CellKind::DropDown && f.items.size() == 1 && f.items.first().startsWith(u'@'))
                    cells.append({c, r});
            });
            for (const auto &[c, r] : cells) {
                gridsheet::CellFormat f = book.format(s, c, r);
                bool ok = false;
                // "@18" yields list 18. A marker that is not a number leaves that cell as it is.
                const int list = f.items.first().mid(1).toInt(&ok);
                if (!ok)
                    continue;
                // Each list is queried at most once per call and shared by every sheet that names
                // it.
                if (!lists.contains(list)) {
                    QStringList items;
                    // Only entries with yxbz = 1 are loaded, ordered by xh and then by code.
                    QSqlQuery q = m_conn.exec(QStringLiteral("select dm, mc from ZOVO_DM_MX where lxid = ? and yxbz = 1 "
                                                             "order by xh, dm"),
                                              {list});
                    while (q.next())
                        items << codeText(q.value(0).toString(), q.value(1).toString());
                    lists.insert(list, items);
                }
                f.items = lists.value(list);
                book.setFormat(s, c, r, f);
            }
        }
    } catch (const sqlsrv::DbError &e) {
        // After an error, the cells not yet reached keep their "@n" marker. m_codeLists still
        // receives the lists loaded so far.
        say(e.message());
    }
    // This replaces the earlier lists outright. checkCodeCells recognises a code cell only by its
    // items being equal to one of these lists.
    m_codeLists = lists;
}

QString AffiliateSheet::checkCodeCells()
{
    // With no lists loaded, no cell can be identified as a code cell.
    if (m_codeLists.isEmpty())
        return QString();
    const int sheetNo = m_report.currentSheet();
    gridsheet::Workbook &book = m_sheet.workbook();
    const gridsheet::Sheet *sheet = book.sheet(sheetNo);
    if (!sheet)
        return QString();
    struct CodeCell {
        int row, col, list;
    };
    QList<CodeCell> cells;
    sheet->forEachCell([&](int c, int r, const gridsheet::Cell &cell) {
        if (cell.format.kind != gridsheet::CellKind::DropDown)
            return;
        for (auto it = m_codeLists.cbegin(); it != m_codeLists.cend(); ++it)
            if (!it.value().isEmpty() && cell.format.items == it.value()) {
                cells.append({r, c, it.key()});
                return;
            }
    });
    // Sorting by row and then by column makes the reported cell the topmost, leftmost one,
    // whatever order forEachCell visits cells in.
    std::sort(cells.begin(), cells.end(), [](const CodeCell &a, const CodeCell &b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    for (const CodeCell &cell : std::as_const(cells)) {
        const QString text = m_sheet.GetCellString(cell.col, cell.row, sheetNo).trimmed();
        if (text.isEmpty())
            continue;
        // "18 Name" gives code "18". A bare typed "18" also passes when 18 is in the list.
        const QString code = text.section(QLatin1Char(' '), 0, 0);
        bool known = false;
        for (const QString &item : m_codeLists.value(cell.list))
            if (item.section(QLatin1Char(' '), 0, 0) == code) {
                known = true;
                break;
            }
        if (known)
            continue;
        // The row as the table's checks count it (within its band of lines)
        // and the column by its heading above the band; a cell outside the
        // bands by the label to its left.
        QString where, column;
        if (int line = 0; bandPlace(cell.col, cell.row, &line, &column))
            where = QStringLiteral("第%1行数据，").arg(line);
        else
            column = m_sheet.GetCellString(cell.col - 1, cell.row, sheetNo).trimmed();
        if (column.isEmpty())
            column = QStringLiteral("代码");
        // The cursor is moved onto the offending cell before the message is returned.
        m_sheet.MoveToCell(cell.col, cell.row);
        return where + column + QStringLiteral("“") + text + QStringLiteral("”不是代码表中的代码，请从下拉列表中选择！");
    }
    return QString();
}

// Only bands with IsMoreRecord = 2 are searched, in xh order. The first band whose markers both
// resolve and strictly enclose the row wins.
bool AffiliateSheet::bandPlace(int col, int row, int *line, QString *heading) const
{
    try {
        QSqlQuery q = m_conn.exec(QStringLiteral("select Brow, Erow from zovo_sys_bbbdy where nd = ? and bbid = ? "
                                                 "and IsMoreRecord = 2 order by xh"),
                                  {m_year, m_block.bbid});
        while (q.next()) {
            gridsheet::CellRange b, e;
            if (m_report.markerPosition(q.value(0).toString(), &b) && m_report.markerPosition(q.value(1).toString(), &e)
                && row > b.row1 && row < e.row1) {
                *line = row - b.row1;
                *heading = m_sheet.GetCellString(col, b.row1 - 1, m_report.currentSheet()).simplified();
                return true;
            }
        }
    } catch (const sqlsrv::DbError &) {
    }
    return false;
}

QString AffiliateSheet::cellCaption(int col, int row) const
{
    // A line of a band by its column's heading and its number among the
    // table's lines, as the checks count them; any other cell as the sheet
    // names it (the label to its left).
    int line = 0;
    QString heading;
    if (!bandPlace(col, row, &line, &heading))
        return QString();
    // A band column without a heading is called "数据", e.g. "数据（第2行）".
    return (heading.isEmpty() ? QStringLiteral("数据") : heading) + QStringLiteral("（第%1行）").arg(line);
}

void AffiliateSheet::setMessageSink(std::function<void(const QString &)> sink)
{
    m_message = std::move(sink);
}

// With no sink set, the message is dropped.
void AffiliateSheet::say(const QString &text) const
{
    if (m_message)
        m_message(text);
}

int AffiliateSheet::read()
{
    int col = 0, row = 0, sheet = 0;
    // A formula cell named "ssnd" keeps its formula and is not overwritten with the year.
    if (m_sheet.GetCellVar(QStringLiteral("ssnd"), col, row, sheet) && !m_sheet.IsFormulaCell(col, row, sheet)) {
        // The year goes in as a number for a numeric-input cell or a cell of data type 2, and as
        // text otherwise.
        if (m_sheet.GetCellInput(col, row, sheet) == gridsheet::InputNumeric || m_sheet.GetCellDataType(col, row, sheet) == 2)
            m_sheet.SetCellDouble(col, row, sheet, m_year);
        else
            m_sheet.SetCellString(col, row, sheet, QString::number(m_year));
    }
    m_report.setCurrentSheet(m_sheet.GetCurSheet());
    traceDefinitions(QStringLiteral("Qsql"));
    const int rc = m_report.readData();
    // The pending edit is saved and the sheet recalculated after the read, whatever readData
    // returned.
    m_sheet.SaveEdit();
    m_sheet.CalculateAll();
    return rc;
}

void AffiliateSheet::traceDefinitions(const QString &columns)
{
    // Without a trace the query is not run at all.
    if (!m_trace)
        return;
    try {
        // The column list is spliced into the select text. Each non-empty value of each definition
        // row is traced, in xh order.
        QSqlQuery q = m_conn.exec(QStringLiteral("select %1 from zovo_sys_bbbdy where nd = ? and bbid = ? order by xh")
                                      .arg(columns),
                                  {m_year, m_block.bbid});
        const int count = q.record().count();
        while (q.next())
            for (int i = 0; i < count; ++i)
                if (!q.value(i).toString().isEmpty())
                    m_trace(q.value(i).toString());
    } catch (const sqlsrv::DbError &e) {
        m_trace(e.message());
    }
}

int AffiliateSheet::write()
{
    m_report.setCurrentSheet(m_sheet.GetCurSheet());
    // The delete and insert statements are traced before they run.
    traceDefinitions(QStringLiteral("BDelSql, ISql, EDelSql"));
    return m_report.writeData();
}

int AffiliateSheet::insertRow(int row)
{
    // Row 0 stands for the cursor's row.
    if (row == 0)
        row = m_sheet.GetCurrentRow();
    m_report.setCurrentSheet(m_sheet.GetCurSheet());
    return m_report.insertCellRow(row);
}

void AffiliateSheet::deleteRow()
{
    const int row = m_sheet.GetCurrentRow();
    try {
        QSqlQuery q = m_conn.exec(QStringLiteral("select BRow, ERow, MinRow from zovo_sys_bbbdy where nd = ? and bbid = ? "
                                                 "and IsMoreRecord = 2 order by xh"),
                                  {m_year, m_block.bbid});
        while (q.next()) {
            gridsheet::CellRange b, e;
            if (!m_report.markerPosition(q.value(0).toString(), &b) || !m_report.markerPosition(q.value(1).toString(), &e))
                continue;
            // Only a row strictly between a band's begin and end markers belongs to it.
            if (!(b.row1 < row && row < e.row1))
                continue;
            const int minRow = q.value(2).toInt();
            // The band's line count is e.row1 - b.row1 - 1: markers on rows 10 and 15 give 4
            // lines. With MinRow 4 the delete is refused and no later band is checked.
            if (e.row1 - b.row1 - 1 <= minRow) {
                say(QStringLiteral("最少保留") + QString::number(minRow) + QStringLiteral("行数据,不能删除!"));
                return;
            }
            // The row is deleted on sheet 0, one row at a time.
            m_sheet.DeleteRow(row, 1, 0);
        }
    } catch (const sqlsrv::DbError &e) {
        say(e.message());
    }
}

QString AffiliateSheet::execSql(const QString &sql, const QHash<QString, QString> &vars)
{
    try {
        // Placeholders are replaced before the select runs. A database error yields "".
        return m_report.exeSqlRetStr(m_report.replaceBase(sql, vars));
    } catch (const sqlsrv::DbError &) {
        return QString();
    }
}

QString AffiliateSheet::cal(const QString &formula)
{
    m_report.setCurrentSheet(m_sheet.GetCurSheet());
    // Database and runtime errors give "". Any other exception leaves the method.
    try {
        return m_report.zovoCal(formula);
    } catch (const sqlsrv::DbError &) {
        return QString();
    } catch (const std::runtime_error &) {
        return QString();
    }
}

bool AffiliateSheet::runFormulas(const QString &table, bool refresh)
{
    const int s = m_sheet.GetCurSheet();
    QString error;
    try {
        // The formulas are evaluated through cal(), so a failing formula gives "" instead of
        // stopping the run. The free function's error text is shown through say().
        if (!affiliate::runFormulas(m_sheet.workbook(), s, m_conn, table, m_block.bbid, refresh,
                                    [this](const QString &formula) { return cal(formula); }, &error)) {
            say(error);
            return false;
        }
    } catch (const sqlsrv::DbError &e) {
        say(e.message());
        return false;
    }
    // The sheet is recalculated only when the run succeeds.
    m_sheet.CalculateAll();
    return true;
}

bool AffiliateSheet::calRefresh()
{
    return runFormulas(QStringLiteral("zovo_Sys_BBCal"), true);
}

bool AffiliateSheet::calAuto()
{
    return runFormulas(QStringLiteral("Zovo_Sys_BbAotuCal"), false);
}

// The cells are listed in Zovo_Sys_BbAotuCal for this block and addressed on sheet 0.
void AffiliateSheet::setAutoCalcProperty(bool on)
{
    try {
        QSqlQuery q = m_conn.exec(QStringLiteral("select col, row from Zovo_Sys_BbAotuCal where bbid = ? order by xh"),
                                  {m_block.bbid});
        while (q.next())
            m_sheet.SetCellInput(q.value(0).toInt(), q.value(1).toInt(), 0,
                                 on ? gridsheet::InputLocked : gridsheet::InputNumeric);
    } catch (const sqlsrv::DbError &e) {
        say(e.message());
    }
}

bool AffiliateSheet::autoCalcCell(int *col, int *row) const
{
    int c = 0, r = 0, s = 0;
    // The sheet that GetCellVar reports is discarded, and callers read the switch on sheet 0.
    if (!m_sheet.GetCellVar(QStringLiteral("aotucal"), c, r, s))
        return false;
    *col = c;
    *row = r;
    return true;
}

bool AffiliateSheet::autoCalcOn() const
{
    int c = 0, r = 0;
    // Only a value of exactly 1 counts as on.
    return autoCalcCell(&c, &r) && m_sheet.GetCellDouble(c, r, 0) == 1;
}

void AffiliateSheet::checkCellChanged(int col, int row)
{
    int ac = 0, ar = 0;
    if (autoCalcCell(&ac, &ar) && ac == col && ar == row) {
        // Turning the switch on locks the computed cells and fills them at once. Turning it off
        // only reopens them for entry.
        if (m_sheet.GetCellDouble(col, row, 0) == 1) {
            setAutoCalcProperty(true);
            calAuto();
        } else {
            setAutoCalcProperty(false);
        }
    }
    int partner = 0;
    if (m_block.bbid == 609) {
        // In table 609 every column except 7 is paired with 7.
        partner = col == 7 ? 8 : 7;
    } else if (m_block.bbid == 603) {
        switch (col) {
        case 3: partner = 4; break;
        case 4: partner = 3; break;
        case 7: partner = 8; break;
        case 8: partner = 7; break;
        case 11: partner = 12; break;
        case 12: partner = 11; break;
        default: break;
        }
    }
    if (partner == 0)
        return;
    const double v = m_sheet.GetCellDouble(col, row, 0);
    // The partner gets the opposite state: a non-zero value sets it to 0 and zero sets it to 1, so
    // at most one cell of a pair is 1 after each change.
    m_sheet.SetCellDouble(partner, row, 0, v != 0 ? 0 : 1);
}

void AffiliateSheet::dropCellSelected(int col, int row)
{
    const int s = m_sheet.GetCurSheet();
    const QString chosen = m_sheet.GetCellString(col, row, s);
    try {
        QSqlQuery q = m_conn.exec(QStringLiteral("select ChangeValue, Comp, SetRangeList, SetRangevalue, setRangeinput "
                                                 "from zovo_sys_bbevent where bbid = ? and col = ? and row = ? order by xh"),
                                  {m_block.bbid, col, row});
        while (q.next()) {
            const QString changeValue = q.value(0).toString();
            // A rule with an empty ChangeValue applies to every choice.
            if (!changeValue.isEmpty() && !ruleApplies(chosen, q.value(1).toString().trimmed(), changeValue))
                continue;
            const QString setValue = q.value(3).toString();
            bool okInput = false;
            const int input = q.value(4).toString().trimmed().toInt(&okInput);
            // An input type that is not a number stops this rule and all the rules after it.
            if (!okInput) {
                say(QStringLiteral("“%1”不是有效的输入类型").arg(q.value(4).toString()));
                return;
            }
            QString value;
            // "c5" sets the literal "5". Any other value, after its first character is dropped, is
            // a select run with curcellvalue set to the chosen text.
            if (setValue.startsWith(QLatin1Char('c')))
                value = setValue.mid(1);
            else
                value = execSql(setValue.mid(1), {{QStringLiteral("curcellvalue"), chosen}});
            // Each target is "col,row". A missing or non-positive part skips that target.
            for (const QString &target : listNames(q.value(2).toString())) {
                const QStringList at = target.split(QLatin1Char(','));
                const int tc = at.value(0).trimmed().toInt(), tr = at.value(1).trimmed().toInt();
                if (tc <= 0 || tr <= 0)
                    continue;
                if (input == gridsheet::InputNumeric || m_sheet.GetCellDataType(tc, tr, s) == 2)
                    m_sheet.SetCellDouble(tc, tr, s, sheetbind::parseAmount(value).value_or(0));
                else
                    m_sheet.SetCellString(tc, tr, s, value);
                // The input type is set after the value is written.
                m_sheet.SetCellInput(tc, tr, s, input);
            }
        }
    } catch (const sqlsrv::DbError &e) {
        say(e.message());
    }
}

void AffiliateSheet::applyRelationTypes(int row, const QString &pickerResult)
{
    QString letters, codes;
    if (!relationCells(pickerResult, &letters, &codes))
        return;
    // Column 6 takes the letters and column 7 the codes, on sheet 0.
    m_sheet.SetCellString(6, row, 0, letters);
    m_sheet.SetCellString(7, row, 0, codes);
}

} // namespace affiliate
