/*
 * Shows a schedule of two sheets, switched by two checkable buttons over a stacked widget. The
 * first sheet lists the investee lines read-only and changes them only through the line dialog
 * TFrm_Sds_Fb11Add (add, change, delete, double-click). Each time the list loads, the sum row is
 * rebuilt and the losses are carried over in one transaction. The second sheet is the loss
 * supplement, edited in place. A cell edit is queued until its editor closes, saved against the
 * figure as the sheet last read it (m_lossRead), and followed by refreshSupplement, so the sheet
 * always ends showing what is stored. m_filling keeps the form's own filling of cells from
 * counting as edits.
 */
#include "frm_sds_fb11.h"
#include "transaction.h"

#include "amounts.h"
#include "dmsds.h"
#include "frm_sds_fb11add.h"
#include "msgbox.h"
#include "savecompare.h"
#include "schedulekit.h"
#include "schedule11.h"
#include "sharedglobals.h"
#include "textutils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <array>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// loadData pads a short list with filler rows so that the sum row lands on this row count.
constexpr int kShownRows = 10;
const QColor kShade(0xEC, 0xF7, 0xFF);

// Column indices of the supplement grid. In loadSupplement, column c reads query field c + 1, so
// Loss..Later map to dnjzje, ymbje, bnmbje and yhndmbje.
enum Supplement { Year, Loss, MadeUpBefore, MadeUpNow, Later };

// The entries of a line, as the line dialog names them.
const std::pair<const char *, const char *> kEntries[] = {
    {"btzqy", "被投资企业"}, {"je1", "期初投资额"}, {"je2", "本年度增(减)投资额"}, {"je3", "初始投资成本"},
    {"je4", "权益法核算对初始投资成本调整产生的收益"}, {"je6", "会计投资损益"}, {"je7", "免税收入"},
    {"je8", "全额征税收入"}, {"je10", "投资转让净收入"}, {"je11", "会计投资转让成本"}, {"je12", "税法承认的投资转让成本"},
};

} // namespace

TFrm_Sds_Fb11::TFrm_Sds_Fb11(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_Fb11"));
    setWindowTitle(QStringLiteral("企业所得税年度纳税申报表附表十一"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QHBoxLayout;
    Tab_mx = new QPushButton(QStringLiteral("长期股权投资所得（损失）明细"));
    Tab_mx->setObjectName(QStringLiteral("Tab_mx"));
    Tab_bczl = new QPushButton(QStringLiteral("投资损失补充资料"));
    Tab_bczl->setObjectName(QStringLiteral("Tab_bczl"));
    for (QPushButton *b : {Tab_mx, Tab_bczl}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        tabs->addWidget(b);
    }
    tabs->addStretch();
    layout->addLayout(tabs);
    connect(Tab_mx, &QPushButton::clicked, this, [this] { showSheet(0); });
    connect(Tab_bczl, &QPushButton::clicked, this, [this] { showSheet(1); });

    Sheets = new QStackedWidget;
    layout->addWidget(Sheets, 1);
    auto *details = new QWidget;
    auto *detailsLayout = new QVBoxLayout(details);
    // Twelve columns: the investee's name and the eleven figures loadData puts in cells from query
    // fields 3 to 13.
    DBGrid_mx = new QTableWidget(0, 12);
    DBGrid_mx->setObjectName(QStringLiteral("DBGrid_mx"));
    // The list is never edited in place. Changes go through the line dialog, opened by the
    // buttons, a double-click or the shortcuts below.
    DBGrid_mx->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_mx->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_mx->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_mx->verticalHeader()->hide();
    DBGrid_mx->setHorizontalHeaderLabels(
        {QStringLiteral("被投资企业"), QStringLiteral("期初投资额"), QStringLiteral("本年增(减)投资额"),
         QStringLiteral("初始投资成本\n初始投资成本"), QStringLiteral("初始投资成本\n权益法核算对初始投资成本调整产生的收益"),
         QStringLiteral("股息红利\n会计核算投资收益"), QStringLiteral("股息红利\n会计投资损益"), QStringLiteral("股息红利\n税收确认的红利"),
         QStringLiteral("股息红利\n会计与税收差异"), QStringLiteral("投资转让所得损失\n会计确认转让所得或损失"),
         QStringLiteral("投资转让所得损失\n税收计算转让所得或损失"), QStringLiteral("投资转让所得损失\n会计与税收的差异")});
    schedules::fitColumns(DBGrid_mx);
    detailsLayout->addWidget(DBGrid_mx, 1);
    const schedules::ListCommands commands = schedules::addListCommands(detailsLayout);
    L_Add = commands.add;
    L_Change = commands.change;
    L_Delete = commands.remove;
    Sheets->addWidget(details);
    connect(L_Add, &QPushButton::clicked, this, &TFrm_Sds_Fb11::L_AddClick);
    connect(L_Change, &QPushButton::clicked, this, &TFrm_Sds_Fb11::L_ChangeClick);
    connect(L_Delete, &QPushButton::clicked, this, &TFrm_Sds_Fb11::L_DeleteClick);
    connect(DBGrid_mx, &QTableWidget::cellDoubleClicked, this, &TFrm_Sds_Fb11::L_ChangeClick);
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), details, [this] { L_AddClick(); });
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+M")), details, [this] { L_ChangeClick(); });
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+D")), details, [this] { L_DeleteClick(); });

    auto *supplement = new QWidget;
    auto *supplementLayout = new QVBoxLayout(supplement);
    DBGrid_bczl = new QTableWidget(0, 5);
    DBGrid_bczl->setObjectName(QStringLiteral("DBGrid_bczl"));
    DBGrid_bczl->verticalHeader()->hide();
    DBGrid_bczl->setHorizontalHeaderLabels({QStringLiteral("年度"), QStringLiteral("当年结转金额"), QStringLiteral("已弥补金额"),
                                            QStringLiteral("本年度弥补金额"), QStringLiteral("结转以后年度待弥补金额")});
    schedules::fitColumns(DBGrid_bczl);
    supplementLayout->addWidget(DBGrid_bczl, 1);
    auto *total = new QHBoxLayout;
    total->addWidget(new QLabel(QStringLiteral("以前年度结转在本年度税前扣除的股权投资转让损失：")));
    DBEdit_yhndmbje = new QLineEdit;
    DBEdit_yhndmbje->setObjectName(QStringLiteral("DBEdit_yhndmbje"));
    DBEdit_yhndmbje->setReadOnly(true);
    total->addWidget(DBEdit_yhndmbje);
    supplementLayout->addLayout(total);
    Sheets->addWidget(supplement);
    // The filter takes Enter on the supplement grid and moves the cursor by enterInSupplement.
    DBGrid_bczl->installEventFilter(this);
    // The edit is written once its editor has closed: the sheet's figures are
    // then refreshed while no editor is open on them.
    connect(DBGrid_bczl, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // Cells set by loadSupplement and refreshSupplement fire cellChanged too; m_filling keeps
        // those from being saved as edits.
        if (!m_filling)
            QMetaObject::invokeMethod(this, [this, row, column] { supplementEdited(row, column); }, Qt::QueuedConnection);
    });
}

// Only Return or Enter without modifiers, watched on the supplement grid, is consumed (returns
// true). Every other event goes on to the base form.
bool TFrm_Sds_Fb11::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            if (watched == DBGrid_bczl) {
                // Enter in a cell editor reaches the sheet too: the editor's
                // delegate commits and closes it first (queued), then the
                // sheet moves on.
                if (editorOpen())
                    QMetaObject::invokeMethod(this, &TFrm_Sds_Fb11::enterInSupplement, Qt::QueuedConnection);
                else
                    enterInSupplement();
                return true;
            }
        }
    }
    return core::TFrm_Sds_Base::eventFilter(watched, event);
}

// Worked with three rows: (0, Loss) goes to (0, MadeUpBefore), and (0, MadeUpBefore) goes to (1,
// Loss). On row 2, either column goes back to (0, Loss). Any other column goes to Loss on the same
// row. With no current row, row 0 is used.
void TFrm_Sds_Fb11::enterInSupplement()
{
    QTableWidget *grid = DBGrid_bczl;
    if (grid->rowCount() == 0)
        return;
    // 当年结转金额 goes on to 已弥补金额 of its row (on the last row, whose loss
    // is the latest and has no earlier make-up, back to the first row);
    // 已弥补金额 to the next row's 当年结转金额.
    const int row = std::max(0, grid->currentRow());
    const int last = grid->rowCount() - 1;
    const int column = grid->currentColumn();
    if (column == Loss && row < last)
        grid->setCurrentCell(row, MadeUpBefore);
    else if (column == MadeUpBefore && row < last)
        grid->setCurrentCell(row + 1, Loss);
    else if (column == Loss || column == MadeUpBefore)
        grid->setCurrentCell(0, Loss);
    else
        grid->setCurrentCell(row, Loss);
    grid->setFocus();
}

// The taxpayer and year are taken from the shared globals each time the form is shown, and the
// list sheet always comes first.
void TFrm_Sds_Fb11::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_nsrid = core::GVs_NsrID;
    m_year = core::GISsnd;
    Sheets->setCurrentIndex(0);
    Tab_mx->setChecked(true);
    loadData();
}

void TFrm_Sds_Fb11::loadData()
{
    QTableWidget *grid = DBGrid_mx;
    // The current row is kept so the cursor can return to it after the rows are rebuilt.
    const int keep = grid->currentRow();
    grid->setRowCount(0);
    m_rows.clear();
    core::Connection *conn = core::DMSds->Conn;
    try {
        // The losses of earlier years made up this year follow the lines: the
        // return's line 47 reads the supplement's total, which must not keep
        // the income of lines since changed or deleted. Both are worked out
        // from the lines as stored under the write lock, so that another
        // workstation saving meanwhile never leaves a second sum row or a
        // carry-over of lines half read.
        sqlsrv::runInTransaction(*conn, [&] {
            yeardb::Fb11_rebuildSum(*conn, m_nsrid, m_year);
            yeardb::Fb11_carryLosses(*conn, m_nsrid, m_year);
        });
        // Field order: 0 id, 1 jllx, 2 btzqy, 3–13 the eleven shown figures (10 being je7 + je8),
        // and 14–18 je7, je8, je10, je11 and je12. The last five exist only for the values kept
        // for a delete.
        QSqlQuery q = conn->exec(QStringLiteral("select id, jllx, btzqy, je1, je2, je3, je4, je5, je6, je7 + je8, je9, je13, je14, je15, "
                                                "je7, je8, je10, je11, je12 "
                                                "from ZOVO_2008FB11 where nsrid = ? and ssnd = ? order by xh"),
                                 {m_nsrid, m_year});
        struct Line {
            Row row;
            QStringList cells;
        };
        QVector<Line> lines;
        while (q.next()) {
            // JLLX 1 becomes kind 1 (sum row) and any other value becomes kind 0. Kind 2 arises
            // only from the padding below.
            Line l{{q.value(0).toInt(), q.value(1).toInt() == 1 ? 1 : 0, {}}, {q.value(2).toString()}};
            const QSqlRecord fields = q.record();
            for (int f : {2, 3, 4, 5, 6, 8, 14, 15, 16, 17, 18})
                l.row.values.insert(fields.fieldName(f).toLower(), q.value(f));
            for (int f = 3; f <= 13; ++f)
                l.cells << schedules::amountText(q.value(f));
            lines.push_back(l);
        }
        // Short schedules are padded so that the sum row always stands on the tenth row.
        if (lines.size() <= kShownRows) {
            // Worked: four lines plus a stored sum row make the sum taken off, five fillers added
            // to reach nine, and the sum appended as row ten. With no sum row stored, a
            // placeholder with id 0 named "合计" stands in. More than ten rows are shown as stored.
            const Line sum = !lines.isEmpty() && lines.last().row.kind == 1 ? lines.takeLast() : Line{{0, 1, {}}, {QStringLiteral("合计")}};
            while (lines.size() < kShownRows - 1)
                lines.push_back({{0, 2, {}}, {}});
            lines.push_back(sum);
        }
        QFont bold = grid->font();
        bold.setBold(true);
        for (const Line &l : lines) {
            const int r = grid->rowCount();
            grid->insertRow(r);
            for (int c = 0; c < 12; ++c) {
                auto *item = new QTableWidgetItem(c < l.cells.size() ? l.cells[c] : QString());
                if (c > 0)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (l.row.kind == 1) {
                    item->setFont(bold);
                    item->setBackground(kShade);
                }
                grid->setItem(r, c, item);
            }
            m_rows.push_back(l.row);
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    // The kept row is clamped into the new row count; a kept −1 becomes row 0.
    if (grid->rowCount() > 0)
        grid->setCurrentCell(std::clamp(keep, 0, grid->rowCount() - 1), 0);
}

// Help page sheet + 1 is sent. Opening the supplement first ensures its rows and carries the
// losses in one transaction. It then loads the sheet even if that failed, and puts the cursor on
// the first row's Loss column.
void TFrm_Sds_Fb11::showSheet(int sheet)
{
    Tab_mx->setChecked(sheet == 0);
    Tab_bczl->setChecked(sheet == 1);
    Sheets->setCurrentIndex(sheet);
    schedules::sendPageHelp(sheet + 1);
    if (sheet == 1) {
        core::Connection *conn = core::DMSds->Conn;
        try {
            sqlsrv::runInTransaction(*conn, [&] {
                yeardb::Fb11_supplementRows(*conn, m_nsrid, m_year);
                yeardb::Fb11_carryLosses(*conn, m_nsrid, m_year);
            });
        } catch (const sqlsrv::DbError &e) {
            core::ShowMessageOK(e.message());
        }
        loadSupplement();
        if (DBGrid_bczl->rowCount() > 0)
            DBGrid_bczl->setCurrentCell(0, Loss);
    }
}

void TFrm_Sds_Fb11::loadSupplement()
{
    m_filling = true;
    QTableWidget *grid = DBGrid_bczl;
    grid->setRowCount(0);
    m_losses.clear();
    m_lossRead.clear();
    try {
        // Rows with an id at or above kFb11TotalId are left out of the grid. The total row, whose
        // id is kFb11TotalId, is shown in DBEdit_yhndmbje instead.
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select id, nd, dnjzje, ymbje, bnmbje, yhndmbje from ZOVO_2008FB11_BCZL "
                                                             "where nsrid = ? and ssnd = ? and id < ? order by nd, id"),
                                              {m_nsrid, m_year, yeardb::kFb11TotalId});
        while (q.next()) {
            const int r = grid->rowCount();
            grid->insertRow(r);
            const int id = q.value(0).toInt();
            const QString year = q.value(1).toString();
            auto *yearItem = new QTableWidgetItem(year + QStringLiteral("年"));
            grid->setItem(r, Year, yearItem);
            for (int c = Loss; c <= Later; ++c) {
                const double v = q.value(c + 1).toDouble();
                // A stored 0 is shown as an empty cell; other figures are shown with two decimals.
                auto *item = new QTableWidgetItem(v == 0 ? QString() : core::Convert_StrFormat(core::shortestDecimal(v), 2));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grid->setItem(r, c, item);
            }
            // The latest year's loss cannot have been made up before.
            const bool fixedBefore = id == 5;
            // Only Loss and MadeUpBefore are typed in; supplementEdited ignores every other
            // column.
            for (int c : {int(Year), int(MadeUpNow), int(Later)}) {
                grid->item(r, c)->setFlags(grid->item(r, c)->flags() & ~Qt::ItemIsEditable);
                grid->item(r, c)->setBackground(kShade);
            }
            if (fixedBefore)
                grid->item(r, MadeUpBefore)->setFlags(grid->item(r, MadeUpBefore)->flags() & ~Qt::ItemIsEditable);
            // The previous year's MadeUpBefore cell is shaded but stays editable, unless its row
            // is the id-5 row.
            if (year == QString::number(m_year - 1))
                grid->item(r, MadeUpBefore)->setBackground(kShade);
            m_losses.push_back(id);
            // The stored QVariants, not the shown text, are kept as what a save compares with.
            m_lossRead.push_back({q.value(2), q.value(3)});
        }
        showSupplementTotal();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    // This runs after a caught error too, so later edits are still saved.
    m_filling = false;
}

void TFrm_Sds_Fb11::supplementEdited(int row, int column)
{
    // The queued call may arrive after the rows changed. A row beyond m_losses, a column not typed
    // in, or a missing item is ignored.
    if (row < 0 || row >= m_losses.size() || (column != Loss && column != MadeUpBefore) || !DBGrid_bczl->item(row, column))
        return;
    const QString caption = column == Loss ? QStringLiteral("当年结转金额") : QStringLiteral("已弥补金额");
    QString problem;
    const std::optional<double> value =
        core::readFigure(caption, DBGrid_bczl->item(row, column)->text(), core::FigureKind::Amount, &problem);
    // Only MadeUpBefore refuses a negative figure; a negative Loss is accepted.
    if (value && column == MadeUpBefore && *value < 0)
        problem = QStringLiteral("“已弥补金额”不能为负数！");
    // On a bad figure, the refresh puts the stored one back into the cell.
    if (!problem.isEmpty()) {
        core::ShowMessageOK(problem);
        refreshSupplement();
        return;
    }
    // Against the figure as the sheet showed it: one another workstation
    // stored since that the person typed over is asked about (no lock held
    // meanwhile); one left as shown keeps what is stored.
    const QString field = column == Loss ? QStringLiteral("dnjzje") : QStringLiteral("ymbje");
    const int id = m_losses[row];
    // The caption names the year and the column, for example "2007年 已弥补金额". The figure read is
    // index 0 for Loss and 1 for MadeUpBefore. The new value is rounded to two decimals.
    const QList<core::EditedValue> edited{{field, DBGrid_bczl->item(row, Year)->text() + QLatin1Char(' ') + caption,
                                           m_lossRead.value(row)[column - Loss], core::DRound(*value, 2), std::nullopt}};
    try {
        const core::StoredSave saved = core::saveAgainstStored(
            *core::DMSds->Conn, edited, QStringLiteral("投资损失补充资料"),
            [&](sqlsrv::SqlConnection &conn) {
                return schedules::storedLine(conn, QStringLiteral("select %1 from ZOVO_2008FB11_BCZL where nsrid = ? and ssnd = ? and id = ?").arg(field),
                                             {m_nsrid, m_year, id});
            },
            [&](sqlsrv::SqlConnection &conn, const core::StoredComparison &merged) -> QString {
                // The field is written only when the merge counts it as changed here. The
                // carry-over is redone either way. A mark answer of "0" lets the save stand; any
                // other answer becomes the refusal.
                if (merged.changedHere.contains(field))
                    conn.exec(QStringLiteral("update ZOVO_2008FB11_BCZL set %1 = ? where nsrid = ? and ssnd = ? and id = ?").arg(field),
                              {core::DRound(*value, 2), m_nsrid, m_year, id});
                yeardb::Fb11_carryLosses(conn, m_nsrid, m_year);
                const QString answer = markAdjustments(m_nsrid, m_year);
                return answer == QLatin1String("0") ? QString() : answer;
            },
            [](const QString &, const QVariant &v) { return core::shownFigure(v); });
        // A refused save shows its refusal text. The stored figures come back through the refresh
        // below.
        if (saved.outcome == core::StoredSaveOutcome::Refused)
            core::ShowMessageOK(saved.refusal);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    // Whatever the save did, the sheet shows what is stored.
    refreshSupplement();
}

void TFrm_Sds_Fb11::refreshSupplement()
{
    QTableWidget *grid = DBGrid_bczl;
    QVector<int> ids;
    QVector<std::array<double, 4>> figures;
    QVector<std::array<QVariant, 2>> read;
    try {
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select id, dnjzje, ymbje, bnmbje, yhndmbje from ZOVO_2008FB11_BCZL "
                                                             "where nsrid = ? and ssnd = ? and id < ? order by nd, id"),
                                              {m_nsrid, m_year, yeardb::kFb11TotalId});
        while (q.next()) {
            ids.push_back(q.value(0).toInt());
            figures.push_back({q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(), q.value(4).toDouble()});
            read.push_back({q.value(1), q.value(2)});
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return;
    }
    // Rows that came or went (another workstation) are loaded anew, unless
    // a cell is being typed in; then the figures of the rows in place are set
    // (every cell but the one being typed in) and the rest waits.
    const bool editing = editorOpen();
    // Different ids with no editor open mean the sheet is rebuilt, with the cursor clamped back to
    // where it was.
    if (ids != m_losses && !editing) {
        const int row = grid->currentRow(), column = grid->currentColumn();
        loadSupplement();
        if (grid->rowCount() > 0)
            grid->setCurrentCell(std::clamp(row, 0, grid->rowCount() - 1), std::max(column, 0));
        return;
    }
    m_filling = true;
    // Rows are matched by position; a row whose id moved is skipped until a full reload.
    for (int r = 0; r < ids.size() && r < m_losses.size(); ++r) {
        if (ids[r] != m_losses[r])
            continue;
        for (int c = Loss; c <= Later; ++c) {
            if (editing && r == grid->currentRow() && c == grid->currentColumn())
                continue;
            if (c <= MadeUpBefore && r < m_lossRead.size())
                m_lossRead[r][c - Loss] = read[r][c - Loss];
            const double v = figures[r][c - Loss];
            if (QTableWidgetItem *item = grid->item(r, c))
                item->setText(v == 0 ? QString() : core::Convert_StrFormat(core::shortestDecimal(v), 2));
        }
    }
    try {
        showSupplementTotal();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    m_filling = false;
}

// Delegates to schedules::editorOpen on the supplement grid.
bool TFrm_Sds_Fb11::editorOpen() const
{
    return schedules::editorOpen(DBGrid_bczl);
}

// Throws the database error to its callers, which both catch it. With no total row, the field is
// left empty.
void TFrm_Sds_Fb11::showSupplementTotal()
{
    QSqlQuery t = core::DMSds->Conn->exec(QStringLiteral("select yhndmbje from ZOVO_2008FB11_BCZL where nsrid = ? and ssnd = ? and id = ?"),
                                          {m_nsrid, m_year, yeardb::kFb11TotalId});
    DBEdit_yhndmbje->setText(t.next() ? core::Convert_StrFormat(core::shortestDecimal(t.value(0).toDouble()), 2) : QString());
}

// The dialog starts in ADD mode with line id 0 and this form's mark. It runs through runChild and
// is freed, and the list is reloaded however the dialog ended.
void TFrm_Sds_Fb11::L_AddClick()
{
    auto *dialog = core::newForm<TFrm_Sds_Fb11Add>(this);
    dialog->mode = QStringLiteral("ADD");
    dialog->lineId = 0;
    dialog->markAdjustments = markAdjustments;
    runChild(dialog);
    core::freeForm(dialog);
    loadData();
}

// Only kind 0 lines open; sum and filler rows are ignored. After the reload, the cursor goes back
// to the line with the same id. If that line is gone, the cursor stays where loadData clamped it.
void TFrm_Sds_Fb11::L_ChangeClick()
{
    const int r = DBGrid_mx->currentRow();
    if (r < 0 || r >= m_rows.size() || m_rows[r].kind != 0)
        return;
    const int id = m_rows[r].id;
    auto *dialog = core::newForm<TFrm_Sds_Fb11Add>(this);
    dialog->mode = QStringLiteral("UPDATE");
    dialog->lineId = id;
    dialog->markAdjustments = markAdjustments;
    runChild(dialog);
    core::freeForm(dialog);
    loadData();
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id && m_rows[i].kind == 0)
            DBGrid_mx->setCurrentCell(i, 0);
}

void TFrm_Sds_Fb11::L_DeleteClick()
{
    const int r = DBGrid_mx->currentRow();
    if (r < 0 || r >= m_rows.size() || m_rows[r].kind != 0)
        return;
    const QString name = DBGrid_mx->item(r, 0)->text();
    // The delete goes on only when ShowMessageYESNO answers 1.
    if (core::ShowMessageYESNO(QStringLiteral("确定要删除被投资企业 ") + name + QStringLiteral(" 的数据吗？"), 2) != 1)
        return;
    const int id = m_rows[r].id;
    // Against the line as listed: one another workstation changed since is asked about again.
    QList<core::EditedValue> shown;
    // The eleven kEntries values as listed are compared with the same eleven columns as stored, so
    // a line changed elsewhere since it was listed is asked about again.
    for (auto [column, caption] : kEntries)
        shown.append({QLatin1String(column), QString::fromUtf8(caption), m_rows[r].values.value(QLatin1String(column)), {}, {}});
    schedules::deleteLineWithMark(
        markAdjustments, m_nsrid, m_year, shown, QStringLiteral("被投资企业“") + name + QStringLiteral("”"),
        QStringLiteral("select btzqy, je1, je2, je3, je4, je6, je7, je8, je10, je11, je12 from ZOVO_2008FB11 where id = ? and jllx = 0"),
        {id},
        [&](sqlsrv::SqlConnection &conn) {
            // Only a JLLX 0 line is deleted, and the sum row is rebuilt in the same write.
            conn.exec(QStringLiteral("delete from ZOVO_2008FB11 where id = ? and jllx = 0"), {id});
            yeardb::Fb11_rebuildSum(conn, m_nsrid, m_year);
        },
        [](const QString &key, const QVariant &v) { return key == QLatin1String("btzqy") ? core::shownText(v) : core::shownFigure(v); },
        QStringLiteral("删除失败："));
    loadData();
}
