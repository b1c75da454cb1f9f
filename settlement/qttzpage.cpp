/*
 * Shows one category's adjustment items in a grid: the item rows held by the workbench's item
 * grid, followed by the firm's own rows read from ZOVO_USERTZXM. QttzModel holds a copy of the
 * lines and lets only the amount cells of item lines be typed in. An accepted edit is passed to
 * the item grid's SaveSwzb, and the item lines then copy the item rows' amounts back. Own rows are
 * added and changed only through TFrmZovoQttz, and deleted through the delete command; after
 * either, the page rereads everything with fill. Enter steps through a list of cells built per
 * page and moves on to the next listed page at its end.
 */
#include "qttzpage.h"

#include "amounts.h"
#include "baseform.h"
#include "clicklabel.h"
#include "entrykit.h"
#include "msgbox.h"
#include "qttzdialog.h"
#include "queries.h"
#include "savecompare.h"
#include "settlecalc.h"
#include "dmsds.h"
#include "sharedglobals.h"
#include "typedfigure.h"
#include "workbenchgridpage.h"

#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QVBoxLayout>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace core;

namespace settle {

namespace {
// Background of cells that are not typed in, and of the name and category columns.
const QColor kTint(244, 249, 249);

// The amount columns form one contiguous range starting at QColZzje, which lets amounts[column -
// QColZzje] index a line's figures.
bool isAmount(int column)
{
    return column >= QColZzje && column <= QColJe5;
}
} // namespace

// Answers the field a column shows, in lower case, or an empty string for a column with no field;
// amount names come from amountFields in column order.
QString qttzColumnField(int column)
{
    if (column == QColDisMc)
        return QStringLiteral("DisMc");
    if (column == QColSslbmc)
        return QStringLiteral("sslbmc");
    if (isAmount(column))
        return amountFields().at(column - QColZzje).toLower();
    return QString();
}

// Case-insensitive inverse of qttzColumnField, answering -1 when no column shows that field.
int qttzColumnOfField(const QString &field)
{
    for (int c = 0; c < QttzColumnCount; ++c)
        if (qttzColumnField(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// ---------------------------------------------------------------- model

int QttzModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int QttzModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : QttzColumnCount;
}

// Only item lines (swzbid nonzero) can be locked, and only once lockedCell is set; the item grid
// is asked by item id and field.
bool QttzModel::isLocked(int row, int column) const
{
    const QttzLine &l = m_lines.at(row);
    return lockedCell && l.swzbid != 0 && lockedCell(l.id, qttzColumnField(column));
}

// A cell is typed only when it is an amount of an item line that is neither read-only nor locked,
// so the firm's own rows (swzbid 0) are never typed here.
bool QttzModel::isEditable(int row, int column) const
{
    if (row < 0 || row >= m_lines.size() || !isAmount(column))
        return false;
    const QttzLine &l = m_lines.at(row);
    return l.swzbid != 0 && l.isReadOnly != 1 && !isLocked(row, column);
}

QVariant QttzModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return QVariant();
    const QttzLine &l = m_lines.at(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (c == QColDisMc)
            return l.disMc;
        if (c == QColSslbmc)
            return l.sslbmc;
        if (isAmount(c))
            return SwzbModel::displayAmount(l.amounts[c - QColZzje]);
        return QVariant();
    case Qt::EditRole:
        if (isAmount(c))
            return SwzbModel::editAmount(l.amounts[c - QColZzje]);
        // Outside the amount columns, editing shows the same text as display.
        return data(index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        return isAmount(c) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        // m_ready keeps bold and tints off while enterPage rebuilds the columns.
        if (m_ready && l.isBold == 1) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::BackgroundRole:
        if (!m_ready)
            return QVariant();
        if (c == QColDisMc || c == QColSslbmc)
            return QBrush(kTint);
        if (l.isReadOnly == 1 || l.swzbid == 0 || isLocked(index.row(), c))
            return QBrush(kTint);
        return QBrush(Qt::white);
    default:
        return QVariant();
    }
}

QVariant QttzModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < QttzColumnCount)
        return m_captions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QttzModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool QttzModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Any cell isEditable rejects is refused without a message.
    if (role != Qt::EditRole || !isEditable(index.row(), index.column()))
        return false;
    const QString text = value.toString().trimmed();
    double &slot = m_lines[index.row()].amounts[index.column() - QColZzje];
    // Leaving a cell without a change saves nothing.
    if (text == SwzbModel::editAmount(slot))
        return true;
    // Read as the item grid reads it: a text that is no amount is named and
    // neither shown nor saved.
    QString problem;
    const std::optional<double> v = core::readFigure(
        amountCellCaption(m_lines.at(index.row()).disMc, m_captions[index.column()]), text, core::FigureKind::Amount, &problem);
    if (!v) {
        // The refusal is kept for the Enter handler, which reopens the cell with the refused text.
        m_refusal = CellRefusal{index.row(), index.column(), text};
        if (onRefused)
            onRefused(problem);
        return false;
    }
    slot = *v;
    emit dataChanged(index, index);
    // SaveSwzb gets the field in upper case and the text as typed, not the parsed number.
    if (onEdited)
        onEdited(index.row(), qttzColumnField(index.column()).toUpper(), text);
    return true;
}

// Answers the last refusal and clears it, so each refusal is taken once.
std::optional<CellRefusal> QttzModel::takeRefusal()
{
    std::optional<CellRefusal> r = m_refusal;
    m_refusal.reset();
    return r;
}

void QttzModel::setLines(const QVector<QttzLine> &lines)
{
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

// Copies nine figures, so the caller's array must hold at least nine.
void QttzModel::setAmounts(int row, const double *amounts)
{
    for (int i = 0; i < 9; ++i)
        m_lines[row].amounts[i] = amounts[i];
    emit dataChanged(index(row, QColZzje), index(row, QColJe5));
}

// Answers the first line with that id, or -1.
int QttzModel::rowOfId(int id) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines.at(i).id == id)
            return i;
    return -1;
}

// ---------------------------------------------------------------- page

QttzPage::QttzPage(WorkbenchGridPage *items, WorkbenchHost *host, QWidget *parent)
    : QWidget(parent), m_items(items), m_host(host)
{
    setObjectName(QStringLiteral("PRQttz"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    DGQttz = new SwzbView(this);
    DGQttz->setObjectName(QStringLiteral("DGQttz"));
    CdsQttz = new QttzModel(this);
    CdsQttz->setObjectName(QStringLiteral("CdsQttz"));
    DGQttz->setModel(CdsQttz);
    // Captions start with a line break, so the header is made high enough for three lines of text.
    DGQttz->horizontalHeader()->setMinimumHeight(3 * DGQttz->fontMetrics().height() + 6);
    // The amount delegate passes its editor's keys here, so eventFilter sees Enter typed in an
    // open cell.
    DGQttz->amountDelegate()->keyFilter = this;
    DGQttz->installEventFilter(this);
    lay->addWidget(DGQttz, 1);
    auto *commands = new QHBoxLayout;
    LQttzAdd = new ClickLabel(QStringLiteral("增加"), this);
    LQttzAdd->setObjectName(QStringLiteral("LQttzAdd"));
    LQttzUpdate = new ClickLabel(QStringLiteral("修改"), this);
    LQttzUpdate->setObjectName(QStringLiteral("LQttzUpdate"));
    LQttzDel = new ClickLabel(QStringLiteral("删除"), this);
    LQttzDel->setObjectName(QStringLiteral("LQttzDel"));
    commands->addWidget(LQttzAdd);
    commands->addWidget(LQttzUpdate);
    commands->addWidget(LQttzDel);
    commands->addStretch(1);
    lay->addLayout(commands);
    LQttzUpdate->setEnabled(false);
    LQttzDel->setEnabled(false);
    connect(LQttzAdd, &ClickLabel::clicked, this, &QttzPage::LQttzAddClick);
    connect(LQttzUpdate, &ClickLabel::clicked, this, &QttzPage::LQttzUpdateClick);
    connect(LQttzDel, &ClickLabel::clicked, this, &QttzPage::LQttzDelClick);

    // The dialog runs modally by default; runChild can be replaced to run it another way.
    runChild = [](TFrm_Sds_Base *form) { return form->exec(); };
    CdsQttz->lockedCell = [this](int itemId, const QString &field) { return m_items->CdsSwzb->isLocked(itemId, field); };
    CdsQttz->onEdited = [this](int row, const QString &field, const QString &text) { onEdited(row, field, text); };
    CdsQttz->onRefused = [](const QString &problem) { ShowMessageOK(problem); };
    // Typing where nothing is typed is told, as on the item grid; the firm's
    // own lines are changed through "修改".
    DGQttz->onTypingRefused = [this](const QModelIndex &cell) {
        const QttzLine &line = CdsQttz->lines().at(cell.row());
        const QString column = CdsQttz->headerData(cell.column(), Qt::Horizontal).toString();
        const QString caption = amountCellCaption(line.disMc, column);
        if (isAmount(cell.column()) && line.swzbid == 0) {
            ShowMessageOK(QStringLiteral("“%1”是企业自行增加的调整项目，请选中本行后点击“修改”。").arg(caption));
            return;
        }
        ShowMessageOK(notTypedHere(column, caption, isAmount(cell.column()),
                                   m_items->computedOnPage(line.swzbid, qttzColumnField(cell.column()))));
    };
    // Only a move to another row updates the instructions and the change and delete commands.
    connect(DGQttz->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                if (now.row() != before.row())
                    onRowChanged();
            });
    connect(DGQttz->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { m_host->refreshFetchPanel(); });
    // Clicking a cell lets RefreshCdsQttz reread the item rows when they have changed.
    auto refresh = [this](const QModelIndex &) {
        const QModelIndex cur = DGQttz->currentIndex();
        if (cur.isValid())
            RefreshCdsQttz(CdsQttz->lines().at(cur.row()).id, qttzColumnField(cur.column()));
    };
    connect(DGQttz, &QAbstractItemView::clicked, this, refresh);
    connect(DGQttz, &QAbstractItemView::doubleClicked, this, refresh);
}

void QttzPage::finishEdit()
{
    DGQttz->finishEdit();
}

void QttzPage::leave()
{
    m_items->leave();
}

bool QttzPage::enter(const SwzbFlRow &category)
{
    // The page's item lines are the item rows read here; the page adds the
    // firm's own rows after them.
    m_items->loadItems(category);
    m_host->setupLowerPanel(category);
    enterPage(category);
    return true;
}

void QttzPage::focusFirst()
{
    // The page focused its first cell while it was built; the fetch panel
    // gets that cell's item now that the page is ready.
    m_host->refreshFetchPanel();
}

QAbstractItemView *QttzPage::fetchGrid() const
{
    return DGQttz;
}

// Maps the current cell to the item grid's row and column. Both stay -1 when the cell is not typed
// in, which covers every cell of an own row.
void QttzPage::focusedItemCell(int *row, int *gridColumn) const
{
    *row = -1;
    *gridColumn = -1;
    const QModelIndex cur = DGQttz->currentIndex();
    if (!cur.isValid() || !CdsQttz->isEditable(cur.row(), cur.column()))
        return;
    *row = m_items->CdsSwzb->rowOfId(CdsQttz->lines().at(cur.row()).id);
    *gridColumn = columnOfField(qttzColumnField(cur.column()));
}

QString QttzPage::focusedItemCode() const
{
    int row = -1, column = -1;
    focusedItemCell(&row, &column);
    return m_items->fetchCode(row, column);
}

// The fetched total goes through setData like typed text, so it is read, saved and synced the same
// way.
void QttzPage::takeFetchedTotal(double value)
{
    int row = -1, column = -1;
    focusedItemCell(&row, &column);
    if (m_items->fetchTag(row, column) == 0 || !isAmountColumn(column))
        return;   // a column that is not editable or has no tag takes nothing
    // The page's own cell takes the total and saves it as typed.
    CdsQttz->setData(DGQttz->currentIndex(), shortestDecimal(value), Qt::EditRole);
}

void QttzPage::enterPage(const SwzbFlRow &category)
{
    m_xssm = category.xssm;
    m_isTbsm = category.isTbsm;
    CdsQttz->setReady(false);
    QHeaderView *header = DGQttz->horizontalHeader();
    for (int c = 0; c < QttzColumnCount; ++c) {
        DGQttz->setColumnHidden(c, true);
        CdsQttz->setCaption(c, QString());
    }
    const int entries = int(category.col.count(QLatin1Char(','))) + 1;
    const QStringList names = catalogueList(category.col, entries);
    const QStringList titles = catalogueList(category.colTitle, entries);
    const QStringList widths = catalogueList(category.colWidth, entries);
    // An empty col shows no columns at all, although entries is then 1.
    for (int i = 0; i < entries && !category.col.isEmpty(); ++i) {
        const int column = qttzColumnOfField(names.value(i).trimmed());
        if (column < 0)
            continue;
        CdsQttz->setCaption(column, QStringLiteral("\n") + titles.value(i));
        DGQttz->setColumnHidden(column, false);
        const int width = widths.value(i).trimmed().toInt();
        header->resizeSection(column, width > 0 ? width : (column == QColDisMc ? 300 : 100));
    }
    // fill runs while the model is not ready, so no bold or tint is drawn on the half-built page.
    fill();
    CdsQttz->setReady(true);
    // The enter order is built after the columns' hidden state is set, because it skips hidden
    // columns.
    buildEnterOrder();
    if (CdsQttz->rowCount() > 0) {
        DGQttz->setCurrentIndex(CdsQttz->index(0, QColDisMc));
        onRowChanged();
    }
    if (!m_enterOrder.isEmpty())
        focusEntry(0);
}

// Rebuilds every line, item rows first in the item grid's order and then the own rows.
// syncItemAmounts relies on each item line keeping the index of its item row.
void QttzPage::fill()
{
    QVector<QttzLine> lines;
    QHash<int, QString> names;
    Dataset mx;
    // Category names by id, for both the item lines and the own rows.
    ADO_Open(mx, QStringLiteral("select id, mc from ZOVO_DM_MX"));
    for (mx.first(); !mx.eof(); mx.next())
        names.insert(int(mx.asInteger(QStringLiteral("id"))), mx.asString(QStringLiteral("mc")));
    for (const SwzbRow &r : m_items->CdsSwzb->rows()) {
        QttzLine l;
        l.disMc = r.disMc;
        l.sslb = r.qttzxmlb;
        l.sslbmc = names.value(r.qttzxmlb);
        for (int i = 0; i < 9; ++i)
            l.amounts[i] = r.amounts[i];
        l.id = r.id;
        l.swzbid = r.swzbid;
        l.isBold = r.isBold;
        l.isReadOnly = r.isReadOnly;
        l.sm = r.sm;
        lines << l;
    }
    Dataset own;
    ADO_Open(own, QStringLiteral("select * from ZOVO_USERTZXM where nsrid = ? and nd = ? order by id"), {GVs_NsrID, GISsnd});
    // swzbid is not set here; the page tells own rows by swzbid 0. Only the first four amounts are
    // taken from the own row.
    for (own.first(); !own.eof(); own.next()) {
        QttzLine l;
        l.disMc = own.asString(QStringLiteral("tzxmmc"));
        l.sslb = int(own.asInteger(QStringLiteral("sslb")));
        l.sslbmc = names.value(l.sslb);
        l.amounts[0] = own.asFloat(QStringLiteral("zzje"));
        l.amounts[1] = own.asFloat(QStringLiteral("ssje"));
        l.amounts[2] = own.asFloat(QStringLiteral("tzje"));
        l.amounts[3] = own.asFloat(QStringLiteral("tjje"));
        l.id = int(own.asInteger(QStringLiteral("id")));
        l.sm = own.asString(QStringLiteral("sm"));
        lines << l;
    }
    // Updates are held off so the reset and the move of the current cell are drawn once.
    DGQttz->setUpdatesEnabled(false);
    CdsQttz->setLines(lines);
    if (!lines.isEmpty())
        DGQttz->setCurrentIndex(CdsQttz->index(0, QColDisMc));
    DGQttz->setUpdatesEnabled(true);
    onRowChanged();
}

void QttzPage::syncItemAmounts()
{
    // The item lines show what the workbench's item rows hold now.
    const QVector<SwzbRow> &items = m_items->CdsSwzb->rows();
    // A line is copied only when it sits at the same index and has the same id as the item row.
    for (int i = 0; i < CdsQttz->rowCount() && i < items.size(); ++i)
        if (CdsQttz->lines().at(i).swzbid != 0 && CdsQttz->lines().at(i).id == items.at(i).id)
            CdsQttz->setAmounts(i, items.at(i).amounts);
}

void QttzPage::onEdited(int row, const QString &field, const QString &text)
{
    // Own rows and rows out of range are not passed to the item grid.
    if (row < 0 || row >= CdsQttz->rowCount() || CdsQttz->lines().at(row).swzbid == 0)
        return;
    m_items->SaveSwzb(CdsQttz->lines().at(row).id, field, text);
    syncItemAmounts();
}

// Does nothing unless the item grid reports changed values. Otherwise it lets the item grid
// reread, copies the amounts across and puts the current cell back by id and field.
void QttzPage::RefreshCdsQttz(int id, const QString &field)
{
    if (!m_items->valuesChanged())
        return;
    m_items->RefreshCdsSwzb(id, field);
    DGQttz->setUpdatesEnabled(false);
    syncItemAmounts();
    const int row = CdsQttz->rowOfId(id);
    const int col = qttzColumnOfField(field);
    if (row >= 0 && col >= 0)
        DGQttz->setCurrentIndex(CdsQttz->index(row, col));
    DGQttz->setUpdatesEnabled(true);
}

bool QttzPage::currentIsOwnRow() const
{
    const int r = DGQttz->currentIndex().row();
    return r >= 0 && r < CdsQttz->rowCount() && CdsQttz->lines().at(r).swzbid == 0;
}

void QttzPage::onRowChanged()
{
    const int r = DGQttz->currentIndex().row();
    // Instructions are shown only while the page is visible and the category has xssm 0 and isTbsm
    // 1.
    if (r >= 0 && r < CdsQttz->rowCount() && isVisible() && m_xssm == 0 && m_isTbsm == 1)
        m_host->setInstructions(CdsQttz->lines().at(r).sm);
    LQttzUpdate->setEnabled(currentIsOwnRow());
    LQttzDel->setEnabled(currentIsOwnRow());
}

// Lists a line id and an upper-case field for each shown amount column of each line whose
// isReadOnly is 0, skipping locked item cells. Keys by id and field rather than by position let
// the list be matched after a reread.
void QttzPage::buildEnterOrder()
{
    m_enterOrder.clear();
    m_enterPos = 0;
    for (const QttzLine &l : CdsQttz->lines()) {
        if (l.isReadOnly != 0)
            continue;
        for (int c = QColZzje; c <= QColJe5; ++c) {
            if (DGQttz->isColumnHidden(c))
                continue;
            if (l.swzbid != 0 && m_items->CdsSwzb->isLocked(l.id, qttzColumnField(c)))
                continue;
            m_enterOrder.append({l.id, qttzColumnField(c).toUpper()});
        }
    }
}

// An index out of range is ignored. A line or field no longer found leaves the current cell where
// it is, although m_enterPos has moved.
void QttzPage::focusEntry(int index)
{
    if (index < 0 || index >= m_enterOrder.size())
        return;
    m_enterPos = index;
    const int row = CdsQttz->rowOfId(m_enterOrder.at(index).first);
    const int col = qttzColumnOfField(m_enterOrder.at(index).second);
    if (row < 0 || col < 0)
        return;
    DGQttz->setCurrentIndex(CdsQttz->index(row, col));
}

void QttzPage::DGQttzKeyEnter()
{
    if (m_enterOrder.isEmpty())
        return;
    const QModelIndex cur = DGQttz->currentIndex();
    const int target = enterTarget(
        m_enterOrder, m_enterPos, cur.isValid() ? cur.row() : -1, cur.column(),
        cur.isValid() ? CdsQttz->lines().at(cur.row()).id : 0, qttzColumnField(cur.column()).toUpper(),
        [this](int lineId, const QString &field) { return qMakePair(CdsQttz->rowOfId(lineId), qttzColumnOfField(field)); });
    // A target past the end means the last entry was left. The position stays on the last entry,
    // and when more than one page is listed the host moves on.
    if (target < m_enterOrder.size()) {
        focusEntry(target);
        return;
    }
    m_enterPos = int(m_enterOrder.size()) - 1;
    if (m_host->listedCount() <= 1)
        return;
    DGQttz->finishEdit();
    if (!m_host->selectNextListed())   // else it builds the next page at its first entry
        focusEntry(0);
}

// The add command passes 0 and the change command the row's id. After the dialog closes everything
// is reread, whatever it saved.
void QttzPage::openDialog(int id)
{
    auto *dialog = newForm<TFrmZovoQttz>();
    dialog->ii_ParamId = id;
    runChild(dialog);
    freeForm(dialog);
    try {
        // The own rows are stored; the item lines show the stored values.
        m_items->reloadAmounts();
        fill();
        buildEnterOrder();
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
}

void QttzPage::LQttzAddClick()
{
    openDialog(0);
}

void QttzPage::LQttzUpdateClick()
{
    if (CdsQttz->rowCount() == 0 || !currentIsOwnRow())
        return;
    openDialog(CdsQttz->lines().at(DGQttz->currentIndex().row()).id);
}

void QttzPage::LQttzDelClick()
{
    if (CdsQttz->rowCount() == 0 || !currentIsOwnRow())
        return;
    // A copy is taken because fill replaces the lines the reference would point into.
    const QttzLine line = CdsQttz->lines().at(DGQttz->currentIndex().row());
    // Only the answer 1 goes on to the delete.
    if (ShowMessageYESNO(QStringLiteral("确定要删除项目：") + line.disMc + QStringLiteral("吗?"), 1) != 1)
        return;
    // The delete and the out-of-date mark stand or fall together, against
    // the line as the page shows it: one another workstation changed since
    // is asked about again with what it stored.
    const QList<EditedValue> shown{
        {QStringLiteral("tzxmmc"), QStringLiteral("项目名称"), line.disMc, QVariant(), std::nullopt},
        {QStringLiteral("sslb"), QStringLiteral("所属类别"), line.sslb, QVariant(), std::nullopt},
        {QStringLiteral("zzje"), QStringLiteral("账载金额"), line.amounts[0], QVariant(), std::nullopt},
        {QStringLiteral("ssje"), QStringLiteral("税收金额"), line.amounts[1], QVariant(), std::nullopt},
        {QStringLiteral("tzje"), QStringLiteral("调增金额"), line.amounts[2], QVariant(), std::nullopt},
        {QStringLiteral("tjje"), QStringLiteral("调减金额"), line.amounts[3], QVariant(), std::nullopt},
        {QStringLiteral("sm"), QStringLiteral("备注"), line.sm, QVariant(), std::nullopt},
    };
    // Category names come from the lines shown, and a category without a name is shown as its
    // number.
    QHash<int, QString> categories;
    for (const QttzLine &l : CdsQttz->lines())
        categories.insert(l.sslb, l.sslbmc);
    StoredSave deleted;
    try {
        deleted = deleteAgainstStored(
            *DMSds->Conn, shown, QStringLiteral("调整项目“") + line.disMc + QStringLiteral("”"),
            [&line](sqlsrv::SqlConnection &conn) {
                StoredValues now;
                QSqlQuery q = conn.exec(QStringLiteral("select tzxmmc, sslb, zzje, ssje, tzje, tjje, sm from ZOVO_USERTZXM where id = ?"),
                                        {line.id});
                if (q.next())
                    for (int i = 0; i < 7; ++i)
                        now.insert(q.record().fieldName(i).toLower(), q.value(i));
                return now;
            },
            [&line](sqlsrv::SqlConnection &conn) {
                conn.exec(QStringLiteral("delete from ZOVO_USERTZXM where id = ?"), {line.id});
                const QString answer = ZovoSetCalParamNstz(GVs_NsrID, GISsnd, 0);
                return answer == QLatin1String("0") ? QString() : answer;
            },
            [&categories](const QString &key, const QVariant &v) {
                if (key == QLatin1String("sslb")) {
                    const QString name = categories.value(v.toInt());
                    return name.isEmpty() ? v.toString() : name;
                }
                if (key == QLatin1String("tzxmmc") || key == QLatin1String("sm"))
                    return shownText(v);
                return shownFigure(v);
            });
    } catch (const std::exception &e) {
        ShowMessageOK(QStringLiteral("删除失败：") + errorText(e));
        return;
    }
    // Only a refusal stops here; every other outcome rereads the page.
    if (deleted.outcome == StoredSaveOutcome::Refused) {
        ShowMessageOK(QStringLiteral("删除失败：") + deleted.refusal);
        return;
    }
    // Deleted, kept at the person's word, or gone already: the page shows what is stored.
    m_host->setInstructions(QString());
    try {
        m_items->reloadAmounts();
        fill();
        buildEnterOrder();
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
}

// Enter, whether typed in the grid or in an open cell, finishes the edit and then moves through
// the enter order. Releasing Enter or an arrow key on the grid lets the item rows be reread.
bool QttzPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (watched == DGQttz || watched == DGQttz->amountDelegate()->openEditor())) {
            CdsQttz->takeRefusal();   // one refused when the cell was left some other way is told already
            DGQttz->finishEdit();
            // A text that is no amount was named; it comes back in the cell to be put right.
            if (const std::optional<CellRefusal> refused = CdsQttz->takeRefusal()) {
                DGQttz->reopen(*refused);
                // Consuming the key keeps the grid from moving off the reopened cell.
                return true;
            }
            DGQttzKeyEnter();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease && watched == DGQttz) {
        const int k = static_cast<QKeyEvent *>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up
            || k == Qt::Key_Down) {
            const QModelIndex cur = DGQttz->currentIndex();
            if (cur.isValid())
                RefreshCdsQttz(CdsQttz->lines().at(cur.row()).id, qttzColumnField(cur.column()));
        }
    }
    // Every other event goes on as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace settle
