/*
 * Builds and runs the item-grid page of the settlement workbench: one category's indicator rows
 * with up to nine amount columns, plus four adjustment tabs on pages of kind 4. enter() loads the
 * rows, formulas and locked cells of the category and shapes the columns from the catalogue text;
 * leave() drops all of it. A finished cell edit goes from the model's onEdited through
 * onCellEdited to SaveSwzb, which writes the amount and every formula of the category in one save
 * checked against what is stored, then recomputes the figures. m_valuesChanged is the shared flag
 * that tells RefreshCdsSwzb to reload amounts from the database. Enter walks m_enterOrder and,
 * past its end, asks the host for the next listed category.
 */
#include "workbenchgridpage.h"

#include "amounts.h"
#include "bracketformula.h"
#include "clicklabel.h"
#include "dmsds.h"
#include "entrykit.h"
#include "msgbox.h"
#include "queries.h"
#include "savecompare.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "typedfigure.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

using namespace core;

namespace settle {

namespace {

// The financial liabilities of the fair-value schedule: entered as negative
// amounts on every page that shows them.
bool isLiabilityIndicator(int swzbid)
{
    // Matches exactly three indicator ids; onCellEdited asks about each positive je1 to je4 amount
    // on those rows.
    return swzbid == 30 || swzbid == 31 || swzbid == 32;
}

} // namespace

// The page installs itself as event filter on the view and hands itself to the amount delegate as
// keyFilter, so eventFilter sees Enter on the grid and on the open editor.
WorkbenchGridPage::WorkbenchGridPage(WorkbenchHost *host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("PRGrid"));
    auto *gridLay = new QVBoxLayout(this);
    gridLay->setContentsMargins(0, 0, 0, 0);
    gridLay->setSpacing(2);
    PRTzzs = new QWidget(this);
    PRTzzs->setObjectName(QStringLiteral("PRTzzs"));
    ITzxmSel = buildTabStrip(PRTzzs,
                             {QStringLiteral("收入类"), QStringLiteral("扣除类"), QStringLiteral("资产类"),
                              QStringLiteral("其他类")},
                             QStringLiteral("LTzxm"), QStringLiteral("ITzxmSel"), LTzxm);
    // The cast relies on buildTabStrip having given PRTzzs a QGridLayout; column 4 takes the spare
    // width.
    static_cast<QGridLayout *>(PRTzzs->layout())->setColumnStretch(4, 1);
    // Slots are 0-based and tab numbers 1-based: label i selects tab i + 1, matching the tzxmlb
    // values 1 to 4 that TzxmQuery filters on.
    for (int i = 0; i < 4; ++i)
        connect(LTzxm[i], &ClickLabel::clicked, this, [this, i] { TzxmTabClick(i + 1); });
    gridLay->addWidget(PRTzzs);
    DGSwzb = new SwzbView(this);
    DGSwzb->setObjectName(QStringLiteral("DGSwzb"));
    CdsSwzb = new SwzbModel(this);
    CdsSwzb->setObjectName(QStringLiteral("CdsSwzb"));
    DGSwzb->setModel(CdsSwzb);
    DGSwzb->amountDelegate()->keyFilter = this;
    DGSwzb->installEventFilter(this);
    // Room for three text lines, since every caption set in SetDefaultRightTitle starts with a
    // newline.
    DGSwzb->horizontalHeader()->setMinimumHeight(3 * DGSwzb->fontMetrics().height() + 6);
    gridLay->addWidget(DGSwzb, 1);
    // Finished cell edits reach onCellEdited, which may change signs first and then saves.
    CdsSwzb->onEdited = [this](int row, const QString &field, const QString &text) { onCellEdited(row, field, text); };
    CdsSwzb->onRefused = [](const QString &problem) { ShowMessageOK(problem); };
    // Typing on a computed line, a locked cell or the item's text is told, and the cell stays selected.
    DGSwzb->onTypingRefused = [this](const QModelIndex &cell) {
        // notTypedHere gets the column caption, the cell caption, whether the column holds amounts
        // and whether a formula of this category computes the field, so the message can say which
        // case applies.
        const SwzbRow &row = CdsSwzb->rows().at(cell.row());
        ShowMessageOK(notTypedHere(CdsSwzb->headerData(cell.column(), Qt::Horizontal).toString(),
                                   CdsSwzb->cellCaption(cell.row(), cell.column()), isAmountColumn(cell.column()),
                                   computedOnPage(row.swzbid, columnField(cell.column()))));
    };
    connect(DGSwzb->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // Only a change of row, not of column, updates the instructions panel.
                if (now.row() != before.row())
                    onRowChanged();
            });
    connect(DGSwzb, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { DGSwzbClick(); });
    // A double click first shows any figures changed since the last save at the clicked cell, then
    // follows a cross-page line: Ctcxidzz when GVs_Sykjzk is 2, otherwise Ctcxid.
    connect(DGSwzb, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        if (CdsSwzb->rowCount() == 0)
            return;
        // value() rather than at(): with no current index the row is -1 and a default row comes
        // back instead of a crash.
        const SwzbRow row = CdsSwzb->rows().value(DGSwzb->currentIndex().row());
        RefreshCdsSwzb(row.id, columnField(DGSwzb->currentIndex().column()));
        // A line that comes from another page goes there.
        if (row.isCtcx == 1)
            m_host->CtQuery(GVs_Sykjzk == 2 ? row.ctcxidzz : row.ctcxid);
    });
    // A second currentChanged connection: every move, a column move included, lets the host
    // refresh the fetch panel for the newly focused cell.
    connect(DGSwzb->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { m_host->refreshFetchPanel(); });
}

// ---------------------------------------------------------------- page

void WorkbenchGridPage::finishEdit()
{
    DGSwzb->finishEdit();
}

// Resets everything tied to the category (tab, Enter walk, rows), so a later enter starts clean.
void WorkbenchGridPage::leave()
{
    // The rows belong to the category whose page is left.
    m_tzxmTab = 0;
    m_enterOrder.clear();
    m_enterPos = 0;
    m_page = SwzbFlRow();
    CdsSwzb->setRows({});
}

// Order matters: loadItems sets m_page and the columns before the host builds the lower panel,
// rows hidden by an earlier tab filter are shown again, and only on kind 4 is tab 1 chosen and the
// rows filtered. Always returns true.
bool WorkbenchGridPage::enter(const SwzbFlRow &category)
{
    m_tzxmTab = 0;
    PRTzzs->setVisible(category.jmlx == 4);
    loadItems(category);
    m_host->setupLowerPanel(category);
    for (int r = 0; r < CdsSwzb->rowCount(); ++r)
        DGSwzb->setRowHidden(r, false);
    if (CdsSwzb->rowCount() > 0)
        DGSwzb->setCurrentIndex(CdsSwzb->index(0, ColDisMc));
    if (category.jmlx == 4) {
        m_tzxmTab = 1;
        moveTzxmMarker(1);
        TzxmQuery();
    }
    return true;
}

void WorkbenchGridPage::loadItems(const SwzbFlRow &category)
{
    // m_page must be set first: the figures, the column titles and every query below read it.
    m_page = category;
    // Another page or form may have saved amounts since the figures were
    // last computed; the page shows them current.
    bringFiguresCurrent();
    SetDefaultRightTitle();
    QueryQswzb();
}

QAbstractItemView *WorkbenchGridPage::fetchGrid() const
{
    return DGSwzb;
}

int WorkbenchGridPage::fetchTag(int row, int gridColumn) const
{
    // A negative index, as focusedTag gives when no editable cell has focus, yields no tag.
    if (row < 0 || gridColumn < 0)
        return 0;
    // columnTag gives the position SetDefaultRightTitle recorded among the amount fields; only 1
    // to 4 index dataTypeCol, e.g. tag 3 reads the row's DataTypeCol3.
    const int tag = columnTag(gridColumn);
    return tag >= 1 && tag <= 4 ? tag : 0;
}

QString WorkbenchGridPage::fetchCode(int row, int gridColumn) const
{
    const int tag = fetchTag(row, gridColumn);
    return tag == 0 ? QString() : CdsSwzb->rows().at(row).dataTypeCol[tag - 1];
}

// Reports the focused cell through row and gridColumn, left at -1 when there is no current cell or
// it is not editable, and returns its tag, 0 in those cases.
int WorkbenchGridPage::focusedTag(int *row, int *gridColumn) const
{
    *row = -1;
    *gridColumn = -1;
    const QModelIndex cur = DGSwzb->currentIndex();
    if (!cur.isValid() || !CdsSwzb->isEditable(cur.row(), cur.column()))
        return 0;
    *row = cur.row();
    *gridColumn = cur.column();
    return fetchTag(*row, *gridColumn);
}

QString WorkbenchGridPage::focusedItemCode() const
{
    // With no editable focus, row and column stay -1, fetchTag gives 0 and the code is empty.
    int row = -1, column = -1;
    focusedTag(&row, &column);
    return fetchCode(row, column);
}

void WorkbenchGridPage::takeFetchedTotal(double value)
{
    int row = -1, column = -1;
    // The model is updated first, then the total is saved as text through shortestDecimal, the
    // same path a typed amount takes.
    if (focusedTag(&row, &column) == 0 || !isAmountColumn(column))
        return;   // a column that is not editable or has no tag takes nothing
    const QString field = columnField(column).toUpper();
    const int itemId = CdsSwzb->rows().at(row).id;
    // setAmount takes the amount index: column - ColZzje maps the zzje column to 0 up to je5 at 8.
    CdsSwzb->setAmount(row, column - ColZzje, value);
    // The save brings the figures current and shows them again.
    SaveSwzb(itemId, field, shortestDecimal(value));
}

// ---------------------------------------------------------------- columns and rows

void WorkbenchGridPage::SetDefaultRightTitle()
{
    // Hides every column and clears all tags and captions, then shows only the columns the
    // category's col list names, with the entries at the same position in colTitle and colWidth.
    QHeaderView *header = DGSwzb->horizontalHeader();
    for (int c = 0; c < SwzbColumnCount; ++c) {
        DGSwzb->setColumnHidden(c, true);
        m_colTag[c] = 0;
    }
    CdsSwzb->clearCaptions();
    if (m_page.col.isEmpty())
        return;
    // Entries are counted by commas, so a list of three names gives 3, and each of the three
    // catalogue lists is read to that length so titles and widths line up by position.
    const int entries = int(m_page.col.count(QLatin1Char(','))) + 1;
    const QStringList names = catalogueList(m_page.col, entries);
    const QStringList titles = catalogueList(m_page.colTitle, entries);
    const QStringList widths = catalogueList(m_page.colWidth, entries);
    int amounts = 0;
    for (int i = 0; i < entries; ++i) {
        const QString name = names.value(i).trimmed();
        m_host->addTrace(name);
        // The counter counts every amount field named, including one that maps to no grid column,
        // so the fifth amount named gets no tag.
        if (amountFields().contains(name.toUpper())) {
            ++amounts;
            m_host->addTrace(QString::number(amounts));
        }
        const int column = columnOfField(name);
        if (column < 0 || column > ColImg)
            continue;   // only columns of the grid can be shown
        // Tag is the position among amount fields: with zzje, ssje and je1 named in that order,
        // their columns get tags 1, 2 and 3.
        if (isAmountColumn(column) && amounts <= 4)
            m_colTag[column] = amounts;
        CdsSwzb->setCaption(column, QStringLiteral("\n") + titles.value(i));
        DGSwzb->setColumnHidden(column, false);
        const int width = widths.value(i).trimmed().toInt();
        // A width of 0 or text that is no number falls back to 300 for the caption column and 100
        // for any other.
        header->resizeSection(column, width > 0 ? width : (column == ColDisMc ? 300 : 100));
    }
    // On kind 4 the image column is always shown and widened to 70 when narrower than 40;
    // elsewhere it gets only its caption and stays hidden unless the catalogue named it.
    if (m_page.jmlx == 4) {
        CdsSwzb->setCaption(ColImg, QStringLiteral("\n调整底稿"));
        DGSwzb->setColumnHidden(ColImg, false);
        if (header->sectionSize(ColImg) < 40)
            header->resizeSection(ColImg, 70);
    } else {
        CdsSwzb->setCaption(ColImg, QStringLiteral("\n财务取数"));
    }
}

// Reads for m_page the item rows joined with their indicator and this taxpayer's values, the
// category's formulas and the locked cells, then rebuilds the model; rows and locks are limited to
// indicators whose SyKjzd is 0 or GVs_Sykjzk.
void WorkbenchGridPage::QueryQswzb()
{
    // The inner join on ZOVO_SWZBVALUE drops any item without a value row for GVs_NsrID.
    const QString itemSql = QStringLiteral(
        "select m.id, m.Flid, m.swzbid, m.xh, m.DisMc, m.IsBold, m.IsReadOnly, m.IsCwqs, m.IsCtcx, m.Ctcxid, m.Ctcxidzz, "
        "s.DataTypeCol1, s.DataTypeCol2, s.DataTypeCol3, s.DataTypeCol4, s.Tzxmlb, s.Qttzxmlb, s.sm, "
        "v.zzje, v.ssje, v.tzje, v.tjje, v.je1, v.je2, v.je3, v.je4, v.je5 "
        "from ZOVO_DM_SWZBFLMX m join ZOVO_DM_SWZB s on s.id = m.swzbid "
        "join ZOVO_SWZBVALUE v on v.swzbid = m.swzbid and v.nsrid = ? "
        "where m.Flid = ? and s.SyKjzd in (0, ?) order by m.xh, m.id");
    m_host->addTrace(itemSql);
    Dataset items;
    ADO_Open(items, itemSql, {GVs_NsrID, m_page.id, GVs_Sykjzk});

    // On kind 4, m_workingPapers collects the ids listed in ZOVO_DM_TZXMMX for year GISsnd; the
    // image column below compares them with each row's swzbid.
    m_workingPapers.clear();
    if (m_page.jmlx == 4) {
        Dataset papers;
        ADO_Open(papers, QStringLiteral("select distinct tzzsid from ZOVO_DM_TZXMMX where ssnd = ?"), {GISsnd});
        for (papers.first(); !papers.eof(); papers.next())
            m_workingPapers.insert(int(papers.asInteger(QStringLiteral("tzzsid"))));
    }

    const QString formulaSql =
        QStringLiteral("select swzbid, ColName, Cal from ZOVO_DM_SWZBCAL where swzbflid = ? order by xh, id");
    m_host->addTrace(formulaSql);
    Dataset formulas;
    ADO_Open(formulas, formulaSql, {m_page.id});
    // Kept in xh, id order, the order the save evaluates them in, so a later formula can read an
    // earlier one's result.
    m_formulas.clear();
    for (formulas.first(); !formulas.eof(); formulas.next())
        m_formulas << SwzbFormula{int(formulas.asInteger(QStringLiteral("swzbid"))),
                                  formulas.asString(QStringLiteral("ColName")).trimmed(),
                                  formulas.asString(QStringLiteral("Cal"))};

    const QString lockSql = QStringLiteral(
        "select b.swzbxlid, b.ColName from ZOVO_DM_SWZBBYX b "
        "join ZOVO_DM_SWZBFLMX m on m.id = b.swzbxlid join ZOVO_DM_SWZB s on s.id = m.swzbid "
        "where m.Flid = ? and s.SyKjzd in (0, ?)");
    m_host->addTrace(lockSql);
    Dataset locks;
    ADO_Open(locks, lockSql, {m_page.id, GVs_Sykjzk});
    QSet<QString> locked;
    // Each locked cell is keyed as the row id, a bar and the upper-cased field name.
    for (locks.first(); !locks.eof(); locks.next())
        locked.insert(QString::number(locks.asInteger(QStringLiteral("swzbxlid"))) + QLatin1Char('|')
                      + locks.asString(QStringLiteral("ColName")).trimmed().toUpper());
    // Trace only: the values were already read by the item query.
    m_host->addTrace(QStringLiteral("select * from ZOVO_SWZBVALUE where nsrid = ") + QString::number(GVs_NsrID));

    QVector<SwzbRow> rows;
    rows.reserve(items.recordCount());
    // The nine amounts are read by position from zzje on, so the select list must keep zzje
    // through je5 adjacent and in that order.
    const int nAmount = items.fieldIndex(QStringLiteral("zzje"));
    for (items.first(); !items.eof(); items.next()) {
        SwzbRow r;
        r.disMc = items.asString(QStringLiteral("DisMc"));
        for (int i = 0; i < 9; ++i)
            r.amounts[i] = r.read[i] = items.value(items.recNo(), nAmount + i).toDouble();
        r.id = int(items.asInteger(QStringLiteral("id")));
        r.swzbid = int(items.asInteger(QStringLiteral("swzbid")));
        r.flid = int(items.asInteger(QStringLiteral("Flid")));
        r.xh = int(items.asInteger(QStringLiteral("xh")));
        r.isBold = int(items.asInteger(QStringLiteral("IsBold")));
        r.isCwqs = int(items.asInteger(QStringLiteral("IsCwqs")));
        r.isReadOnly = int(items.asInteger(QStringLiteral("IsReadOnly")));
        r.isCtcx = int(items.asInteger(QStringLiteral("IsCtcx")));
        r.ctcxid = int(items.asInteger(QStringLiteral("Ctcxid")));
        r.ctcxidzz = int(items.asInteger(QStringLiteral("Ctcxidzz")));
        for (int k = 0; k < 4; ++k)
            r.dataTypeCol[k] = items.asString(QStringLiteral("DataTypeCol%1").arg(k + 1));
        r.tzxmlb = int(items.asInteger(QStringLiteral("Tzxmlb")));
        r.qttzxmlb = int(items.asInteger(QStringLiteral("Qttzxmlb")));
        r.sm = items.asString(QStringLiteral("sm"));
        // The book amount of indicator 566 is not shown on category 33.
        if (m_page.id == 33 && r.swzbid == 566)
            r.amounts[0] = 0.0;
        // Kind 4: 2 when the indicator has a working paper, else 0; other kinds take IsCwqs.
        // DGSwzbClick acts on the values 1 and 2.
        r.img = m_page.jmlx == 4 ? (m_workingPapers.contains(r.swzbid) ? 2 : 0) : r.isCwqs;
        rows << r;
    }
    CdsSwzb->setLockedCells(locked);
    CdsSwzb->setRows(rows);
}

// Fills byItem with 18 amounts per row id, 0 to 8 for display and 9 to 17 as stored, the same
// split QueryQswzb keeps in amounts and read; a failed exec goes to throwError and RefreshCdsSwzb
// catches std::exception.
void WorkbenchGridPage::LoadAmounts(QHash<int, QVector<double>> *byItem)
{
    // Read after every save: prepared once for the connection.
    sqlsrv::SqlConnection &conn = mainConnection();
    QSqlQuery &q = conn.prepared(
        QStringLiteral("select m.id, m.swzbid, v.zzje, v.ssje, v.tzje, v.tjje, v.je1, v.je2, v.je3, v.je4, v.je5 "
                       "from ZOVO_DM_SWZBFLMX m join ZOVO_SWZBVALUE v on v.swzbid = m.swzbid and v.nsrid = ? "
                       "where m.Flid = ?"));
    q.bindValue(0, GVs_NsrID);
    q.bindValue(1, m_page.id);
    if (!q.exec())
        conn.throwError(q.lastError());
    while (q.next()) {
        // The nine shown, then the nine as stored.
        QVector<double> a(18);
        for (int i = 0; i < 9; ++i)
            a[i] = a[9 + i] = q.value(2 + i).toDouble();
        // The same hiding of indicator 566 on category 33 as at load, applied to the shown half
        // only, so the stored half stays exact.
        if (m_page.id == 33 && q.value(1).toInt() == 566)
            a[0] = 0.0;
        byItem->insert(q.value(0).toInt(), a);
    }
    // Releases the result set so the prepared query can run again on the next refresh.
    q.finish();
}

// Shows only rows whose tzxmlb equals m_tzxmTab, with repaints held off, and puts the cursor on
// the first one's caption; when none match the cursor stays where it was.
void WorkbenchGridPage::TzxmQuery()
{
    DGSwzb->setUpdatesEnabled(false);
    int first = -1;
    for (int r = 0; r < CdsSwzb->rowCount(); ++r) {
        const bool show = CdsSwzb->rows().at(r).tzxmlb == m_tzxmTab;
        DGSwzb->setRowHidden(r, !show);
        if (show && first < 0)
            first = r;
    }
    DGSwzb->setUpdatesEnabled(true);
    if (first >= 0)
        DGSwzb->setCurrentIndex(CdsSwzb->index(first, ColDisMc));
}

void WorkbenchGridPage::moveTzxmMarker(int tab)
{
    // Tab numbers outside 1 to 4, such as the 0 that leave() sets, move no marker.
    if (tab < 1 || tab > 4)
        return;
    markTab(PRTzzs, ITzxmSel, LTzxm, 4, tab - 1);
}

void WorkbenchGridPage::TzxmTabClick(int tab)
{
    // Ignored on pages not of kind 4; the open edit is finished before the rows it belongs to are
    // filtered away.
    if (m_page.jmlx != 4 || tab < 1 || tab > 4)
        return;
    DGSwzb->finishEdit();
    m_tzxmTab = tab;
    moveTzxmMarker(tab);
    TzxmQuery();
    // Enter walks the rows of the tab shown, not of the tab the page opened on.
    listEntries();
    focusFirst();
    // With tab instructions on, xssm 1 shows the category's own text and xssm 0 the current row's.
    if (m_page.isTbsm == 1 && m_page.xssm == 1)
        m_host->setInstructions(m_page.sm);
    else if (m_page.isTbsm == 1 && m_page.xssm == 0)
        showRowInstructions();
}

// Lists, row by row and left to right, each shown, unlocked amount column of every visible row
// that is not read-only, as row id and upper-cased field; the list stays empty when the page is
// not in front of its stack or has no rows.
void WorkbenchGridPage::listEntries()
{
    m_enterOrder.clear();
    m_enterPos = 0;
    auto *stack = qobject_cast<QStackedWidget *>(parentWidget());
    if ((stack && stack->currentWidget() != this) || CdsSwzb->rowCount() == 0)
        return;
    for (int r = 0; r < CdsSwzb->rowCount(); ++r) {
        if (DGSwzb->isRowHidden(r))
            continue;
        const SwzbRow &row = CdsSwzb->rows().at(r);
        if (row.isReadOnly == 1)
            continue;
        for (int c = ColZzje; c <= ColJe5; ++c) {
            if (DGSwzb->isColumnHidden(c) || CdsSwzb->isLocked(row.id, columnField(c)))
                continue;
            m_enterOrder.append({row.id, columnField(c).toUpper()});
        }
    }
}

// Moves focus and the current cell to that entry; an index out of range changes nothing, and an
// entry whose row or field is not found moves m_enterPos but not the cursor.
void WorkbenchGridPage::focusEntry(int index)
{
    if (index < 0 || index >= m_enterOrder.size())
        return;
    m_enterPos = index;
    const int row = CdsSwzb->rowOfId(m_enterOrder.at(index).first);
    const int col = columnOfField(m_enterOrder.at(index).second);
    if (row < 0 || col < 0)
        return;
    DGSwzb->setFocus();
    DGSwzb->setCurrentIndex(CdsSwzb->index(row, col));
}

void WorkbenchGridPage::focusFirst()
{
    if (!m_enterOrder.isEmpty())
        focusEntry(0);
}

// enterTarget picks the next entry from the saved position and the current cell, resolving entries
// to grid positions through the lambda; a target at or past the end means this page is finished.
void WorkbenchGridPage::DGSwzbKeyEnter()
{
    if (m_enterOrder.isEmpty())
        return;
    const QModelIndex cur = DGSwzb->currentIndex();
    const int target = enterTarget(
        m_enterOrder, m_enterPos, cur.isValid() ? cur.row() : -1, cur.column(), CdsSwzb->rows().value(cur.row()).id,
        columnField(cur.column()).toUpper(),
        [this](int itemId, const QString &field) { return qMakePair(CdsSwzb->rowOfId(itemId), columnOfField(field)); });
    if (target < m_enterOrder.size()) {
        focusEntry(target);
        return;
    }
    DGSwzb->finishEdit();
    m_host->selectNextListed();   // builds the next page
    focusFirst();
}

// Does nothing unless m_valuesChanged is set; the flag is cleared before the read, so a failed
// read is not repeated on the next call. On success all rows get new amounts and the cursor
// returns to itemId's field if it moved; quiet hides the error box.
void WorkbenchGridPage::RefreshCdsSwzb(int itemId, const QString &field, bool quiet)
{
    if (!m_valuesChanged)
        return;
    m_valuesChanged = false;
    QHash<int, QVector<double>> amounts;
    try {
        LoadAmounts(&amounts);
    } catch (const std::exception &e) {
        if (!quiet)
            ShowMessageOK(errorText(e));
        return;
    }
    DGSwzb->setUpdatesEnabled(false);
    CdsSwzb->updateAmounts(amounts);
    DGSwzb->setUpdatesEnabled(true);
    const int row = CdsSwzb->rowOfId(itemId);
    const int col = columnOfField(field);
    if (row >= 0 && col >= 0 && DGSwzb->currentIndex() != CdsSwzb->index(row, col))
        DGSwzb->setCurrentIndex(CdsSwzb->index(row, col));
}

void WorkbenchGridPage::reloadAmounts()
{
    // The page's lines may sum the rows just changed: they are computed first.
    bringFiguresCurrent();
    // Sets the flag so RefreshCdsSwzb reads from the database even when nothing on this page was
    // saved.
    m_valuesChanged = true;
    RefreshCdsSwzb(0, QString());
}

// Refreshes any changed figures, then acts on the image column by the row's img: 1 shows a message
// box, 2 on a kind 4 page opens the working paper of the row's indicator through the host.
void WorkbenchGridPage::DGSwzbClick()
{
    if (CdsSwzb->rowCount() == 0)
        return;
    const QModelIndex cur = DGSwzb->currentIndex();
    if (!cur.isValid())
        return;
    RefreshCdsSwzb(CdsSwzb->rows().at(cur.row()).id, columnField(cur.column()));
    if (cur.column() == ColImg && CdsSwzb->rows().at(cur.row()).img == 1)
        ShowMessageOK(QStringLiteral("调用取数界面"));
    else if (cur.column() == ColImg && CdsSwzb->rows().at(cur.row()).img == 2 && m_page.jmlx == 4)
        m_host->TransTzxmMx(CdsSwzb->rows().at(cur.row()).swzbid);
}

void WorkbenchGridPage::onRowChanged()
{
    // Before the host is ready, row changes made while building show no instructions.
    if (!m_host->isReady() || CdsSwzb->rowCount() == 0)
        return;
    if (m_page.xssm == 0 && m_page.isTbsm == 1) {
        const int r = DGSwzb->currentIndex().row();
        if (r >= 0 && !DGSwzb->isRowHidden(r))
            m_host->setInstructions(CdsSwzb->rows().at(r).sm);
    }
}

void WorkbenchGridPage::showRowInstructions()
{
    const int r = DGSwzb->currentIndex().row();
    // Rows filtered away by an adjustment tab have nothing to say.
    if (r >= 0 && !DGSwzb->isRowHidden(r))
        m_host->setInstructions(CdsSwzb->rows().at(r).sm);
    else
        m_host->setInstructions(QString());
}

// ---------------------------------------------------------------- saving

void WorkbenchGridPage::onCellEdited(int row, const QString &field, const QString &text)
{
    // Edits that arrive before the host is ready, or for a row outside the model, are dropped.
    if (!m_host->isReady() || row < 0 || row >= CdsSwzb->rowCount())
        return;
    const int itemId = CdsSwzb->rows().at(row).id;
    QString value = text;
    QVector<QPair<QString, double>> alsoChanged;
    const int swzbid = CdsSwzb->rows().at(row).swzbid;
    // For the three liability indicators each positive je1 to je4 amount is asked about: answer 1
    // negates it, any other sets it to 0, e.g. 500 becomes -500 or 0. The edited field's text is
    // replaced; other changed fields are queued.
    if (isLiabilityIndicator(swzbid)) {
        for (int k = 4; k <= 7; ++k) {   // je1 to je4; je5 is left alone
            const double v = CdsSwzb->rows().at(row).amounts[k];
            if (v <= 0)
                continue;
            const int answer = ShowMessageYESNO(QStringLiteral("金融负债类项目必须以负数填写，是否修改为负数？"), 2);
            const double now = answer == 1 ? -qAbs(v) : 0.0;
            CdsSwzb->setAmount(row, k, now);
            const QString f = amountFields().at(k);
            if (f == field)
                value = shortestDecimal(now);
            else
                alsoChanged.append({f, now});
        }
    }
    // Only the nine amount fields are saved here; queued sign changes below are saved even when
    // the edited field is not one of them.
    if (amountFields().contains(field)) {
        m_host->addTrace(QStringLiteral("当前域：") + field);
        m_host->addTrace(QStringLiteral("当前域值：") + text);
        SaveSwzb(itemId, field, value);
    }
    // A column the sign check changed is saved too, so grid and database agree.
    for (const auto &[f, amount] : std::as_const(alsoChanged))
        SaveSwzb(itemId, f, shortestDecimal(amount));
}

// On success the host is told and the figures recomputed; on failure the row is reloaded quietly.
// With no reload pending, only this cell's stored copy is updated, so the next save compares
// against the figure just written.
void WorkbenchGridPage::SaveSwzb(int itemId, const QString &column, const QString &value)
{
    double stored = 0;
    const bool ok = saveSwzbCell(itemId, column, value, &stored);
    if (ok)
        m_host->noteSaved();
    // The save marked the figures out of date; a page of computed lines must
    // not show them half-computed, so they are brought current at once.
    if (ok && bringFiguresCurrent())
        m_valuesChanged = true;
    const int row = CdsSwzb->rowOfId(itemId);
    if (row < 0)
        return;
    if (!ok) {
        // After a failed save, or No to overwriting another workstation's
        // figure, the grid shows what is stored, not the text typed; a
        // database that cannot be read at all (replaced under the login) was
        // named by the save's own box already.
        m_valuesChanged = true;
        RefreshCdsSwzb(itemId, column, true);
        return;
    }
    if (m_valuesChanged)
        RefreshCdsSwzb(itemId, column);
    else
        CdsSwzb->setStoredAmount(row, amountFields().indexOf(column.toUpper()), stored);
}

// Returns false only when ZovoCheckIsCalNstz reports nonzero and no run is made; otherwise it runs
// ZovoCalAll, shows any answer other than "ok" or any exception, and returns true even then.
bool WorkbenchGridPage::bringFiguresCurrent()
{
    try {
        if (ZovoCheckIsCalNstz(GVs_NsrID, GISsnd) != 0)
            return false;
        const QString answer = ZovoCalAll(GVs_NsrID, GISsnd);
        if (answer != QLatin1String("ok"))
            ShowMessageOK(answer);
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    return true;
}

// Checks and rounds the typed text, then gives saveAgainstStored one edited value and two
// callbacks: readStored reads the figure now stored, writeAll writes the cell and every formula of
// the category. Only Saved returns true; every other outcome except Declined shows a box.
bool WorkbenchGridPage::saveSwzbCell(int itemId, const QString &column, const QString &value, double *stored)
{
    const int row = CdsSwzb->rowOfId(itemId);
    if (row < 0) {
        ShowMessageOK(QStringLiteral("无法定位"));
        return false;
    }
    // The amount typed (or taken over from the fetch panel), read before
    // anything is written: a text that is no amount is named, not saved.
    QString problem;
    const std::optional<double> typed =
        readFigure(CdsSwzb->cellCaption(row, columnOfField(column)), value, FigureKind::Amount, &problem);
    if (!typed) {
        ShowMessageOK(problem);
        return false;
    }
    *stored = DRound(*typed, 2);
    const int swzbid = CdsSwzb->rows().at(row).swzbid;
    // DMSds may be absent; without an open connection nothing is attempted.
    sqlsrv::SqlConnection *conn = DMSds ? DMSds->Conn : nullptr;
    if (!conn || !conn->isOpen()) {
        ShowMessageOK(QStringLiteral("保存失败：") + QStringLiteral("没有打开的年度数据库"));
        return false;
    }
    // Refuses a column outside the value columns before building SQL, and throws when no value row
    // of this taxpayer and indicator was updated.
    auto write = [conn](int indicator, const QString &col, double amount) {
        if (!isValueColumn(col))
            throw FormulaError(QStringLiteral("数值行没有字段%1").arg(col));
        // The column name comes from the list of the nine amount columns only.
        // Prepared once per connection: a save writes each formula's target too.
        QSqlQuery &q = conn->prepared(
            QStringLiteral("update ZOVO_SWZBVALUE set %1 = ? where nsrid = ? and swzbid = ?").arg(col.toLower()));
        q.bindValue(0, amount);
        q.bindValue(1, GVs_NsrID);
        q.bindValue(2, indicator);
        if (!q.exec())
            conn->throwError(q.lastError());
        if (q.numRowsAffected() < 1)
            throw FormulaError(QStringLiteral("指标%1没有本企业的数值行").arg(indicator));
    };
    // A formula's result, read as a typed amount is: beyond what an amount
    // holds, the whole save is refused.
    auto computed = [](const SwzbFormula &f, const QString &text) {
        QString why;
        const std::optional<double> v = readFigure(QString(), text, FigureKind::Amount, &why);
        if (!v)
            throw FormulaError(QStringLiteral("指标%1的%2算得“%3”，金额的整数部分不能超过14位")
                                   .arg(f.swzbid)
                                   .arg(f.colName, text.trimmed()));
        return DRound(*v, 2);
    };
    // The figure as the page read it, against what is stored now inside the
    // save's transaction: one that another workstation saved since and the
    // person typed over is asked about (with no lock held meanwhile), one
    // the person left as shown keeps what the other stored.
    const QString key = column.toUpper();
    const int k = amountFields().indexOf(key);
    // A column outside the nine amounts cannot be compared or written, so the save stops before
    // any SQL.
    if (k < 0 || !isValueColumn(column)) {
        ShowMessageOK(QStringLiteral("保存失败：") + QStringLiteral("数值行没有字段%1").arg(column));
        return false;
    }
    const double read = CdsSwzb->rows().at(row).read[k];
    const QList<EditedValue> edited{{key, CdsSwzb->cellCaption(row, columnOfField(column)), read, *stored, std::nullopt}};
    // When the stored figure differs from the one the page read, m_valuesChanged is set so the
    // grid reloads after the save; no value row leaves the map empty.
    auto readStored = [&](sqlsrv::SqlConnection &c) {
        StoredValues now;
        QSqlQuery q = c.exec(QStringLiteral("select %1 from ZOVO_SWZBVALUE where nsrid = ? and swzbid = ?").arg(column.toLower()),
                             {GVs_NsrID, swzbid});
        if (q.next()) {
            now.insert(key, q.value(0));
            // What another workstation stored is shown after the save.
            if (!sameStoredValue(q.value(0), read))
                m_valuesChanged = true;
        }
        return now;
    };
    // Writes the typed figure only when the comparison marks it changed here, otherwise adopts the
    // merged figure; a text other than "0" from ZovoSetCalParamNstz is returned to
    // saveAgainstStored instead of an empty string.
    auto writeAll = [&](sqlsrv::SqlConnection &, const StoredComparison &c) -> QString {
        if (c.changedHere.contains(key))
            write(swzbid, column, *stored);
        else
            *stored = c.merged.value(key).toDouble();   // left as shown: the other's figure stays
        // What the formulas read, in one statement, kept as they write.
        QStringList texts;
        for (const SwzbFormula &f : std::as_const(m_formulas))
            texts << f.cal;
        IndicatorValues values(GVs_NsrID, texts);
        // The figure just written is recorded so the formulas read it, not the old value.
        values.stored(swzbid, column, *stored);
        BracketFormulaContext ctx;
        ctx.nsrid = GVs_NsrID;
        ctx.ssnd = GISsnd;
        ctx.indicatorValue = [&values](int id, const QString &col) { return values.value(id, col); };
        ctx.trace = [this](const QString &line) { m_host->addTrace(line); };
        for (const SwzbFormula &f : m_formulas) {
            // Each formula run marks the grid for reload, since other rows of the page may have
            // changed.
            m_valuesChanged = true;
            const QString result = EvaluateBracketFormula(f.cal, ctx);
            m_host->addTrace(QStringLiteral("id:") + QString::number(f.swzbid));
            m_host->addTrace(QStringLiteral("字段:") + f.colName);
            m_host->addTrace(QStringLiteral("值:") + result);
            const double amount = computed(f, result);
            write(f.swzbid, f.colName, amount);
            // Recording each result lets a later formula read it, e.g. the second formula sees the
            // first one's amount.
            values.stored(f.swzbid, f.colName, amount);
        }
        const QString answer = ZovoSetCalParamNstz(GVs_NsrID, GISsnd, 0);
        if (answer != QLatin1String("0"))
            return answer;
        // The figures are brought current in the save's own transaction (one
        // commit per save); a failing calculation takes back only itself, and
        // the figures stay marked for the next run.
        if (ZovoCalAll(GVs_NsrID, GISsnd) == QLatin1String("ok"))
            m_valuesChanged = true;
        return QString();
    };
    StoredSave saved;
    try {
        // dismc names the category for saveAgainstStored, mc when dismc is empty; stored values
        // are shown through shownFigure.
        saved = saveAgainstStored(*conn, edited, m_page.dismc.isEmpty() ? m_page.mc : m_page.dismc, readStored, writeAll,
                                  [](const QString &, const QVariant &v) { return shownFigure(v); });
    } catch (const std::exception &e) {
        ShowMessageOK(QStringLiteral("保存失败：") + errorText(e));
        return false;
    }
    switch (saved.outcome) {
    case StoredSaveOutcome::Saved:
        return true;
    case StoredSaveOutcome::Declined:
        return false;   // nothing saved; the page shows what is stored
    case StoredSaveOutcome::Refused:
        ShowMessageOK(QStringLiteral("保存失败：") + saved.refusal);
        return false;
    case StoredSaveOutcome::Deleted:
        ShowMessageOK(QStringLiteral("保存失败：") + QStringLiteral("指标%1没有本企业的数值行").arg(swzbid));
        return false;
    }
    return false;
}

// True when a formula of this category writes that indicator's field, the field compared without
// case.
bool WorkbenchGridPage::computedOnPage(int swzbid, const QString &field) const
{
    for (const SwzbFormula &f : m_formulas)
        if (f.swzbid == swzbid && f.colName.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Enter on the grid or its open editor is always consumed: the edit is finished, a new refusal
// reopens the cell, otherwise DGSwzbKeyEnter moves on. Releasing Enter or an arrow key on the grid
// runs DGSwzbClick for the cell reached.
bool WorkbenchGridPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (watched == DGSwzb || watched == DGSwzb->amountDelegate()->openEditor())) {
            CdsSwzb->takeRefusal();   // one refused when the cell was left some other way is told already
            DGSwzb->finishEdit();
            // A text that is no amount was named; it comes back in the cell to be put right.
            if (const std::optional<SwzbModel::Refusal> refused = CdsSwzb->takeRefusal()) {
                DGSwzb->reopen(*refused);
                return true;
            }
            DGSwzbKeyEnter();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease && watched == DGSwzb) {
        const int k = static_cast<QKeyEvent *>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up
            || k == Qt::Key_Down)
            DGSwzbClick();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace settle
