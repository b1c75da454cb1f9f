/*
 * The item grid's model, cell editor and view. SwzbModel holds rows of nine amounts each. It shows
 * them grouped and blank when zero, shades read-only and locked cells once setReady(true) is
 * called, and reads typed text through core::readFigure in setData. An accepted figure is stored
 * and reported through onEdited; a refused one is kept for takeRefusal and reported through
 * onRefused. AmountEdit stops keys, pastes and input-method commits that its validator would call
 * Invalid. SwzbView starts editing on typing, clears cells on Delete or Backspace, and calls
 * onTypingRefused for typing on a cell that cannot be edited; reopen puts a refused text back into
 * the cell's editor.
 */
#include "swzbgrid.h"

#include "amounts.h"
#include "typedfigure.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QToolTip>
#include <QClipboard>

namespace settle {

namespace {
// kShaded is the background of the name column and of amount cells that cannot be edited;
// kDrillThrough colours the text of rows with isCtcx 1 and the pen of the fetch mark.
const QColor kShaded(244, 249, 249);
const QColor kDrillThrough(34, 105, 157);

// The lookup upper-cases the field, so isLocked(12, "zzje") and isLocked(12, "ZZJE") both look for
// the key "12|ZZJE".
QString lockKey(int itemId, const QString &field)
{
    return QString::number(itemId) + QLatin1Char('|') + field.toUpper();
}

// The marks of the image column: 1 the accounting fetch, 2 the working paper.
QPixmap markPixmap(int value)
{
    // Each picture is drawn on first use and then kept in a static. Any value other than 1 gets
    // the paper picture, but data asks only for 1 or 2.
    static QPixmap fetch, paper;
    QPixmap &pm = value == 1 ? fetch : paper;
    if (pm.isNull()) {
        pm = QPixmap(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        if (value == 1) {
            p.setPen(QPen(kDrillThrough, 1.5));
            p.setBrush(QColor(220, 235, 245));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
            p.drawLine(QPointF(8, 5), QPointF(8, 11));
        } else {
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.setBrush(QColor(255, 250, 225));
            p.drawRect(QRectF(3.5, 1.5, 9, 13));
            p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 5.5));
            p.drawLine(QPointF(5.5, 8.5), QPointF(10.5, 8.5));
            p.drawLine(QPointF(5.5, 11.5), QPointF(9, 11.5));
        }
    }
    return pm;
}
} // namespace

// The nine amount fields, upper-case, in the order of a row's amounts array.
const QStringList &amountFields()
{
    static const QStringList fields{QStringLiteral("ZZJE"), QStringLiteral("SSJE"), QStringLiteral("TZJE"),
                                    QStringLiteral("TJJE"), QStringLiteral("JE1"),  QStringLiteral("JE2"),
                                    QStringLiteral("JE3"),  QStringLiteral("JE4"),  QStringLiteral("JE5")};
    return fields;
}

// Out-of-range columns give an empty name through QStringList::value. The amount names are
// lower-case and match amountFields once upper-cased, as setData does.
QString columnField(int column)
{
    static const QStringList names{QStringLiteral("DisMc"), QStringLiteral("zzje"), QStringLiteral("ssje"),
                                   QStringLiteral("tzje"),  QStringLiteral("tjje"), QStringLiteral("je1"),
                                   QStringLiteral("je2"),   QStringLiteral("je3"),  QStringLiteral("je4"),
                                   QStringLiteral("je5"),   QStringLiteral("Img"),  QStringLiteral("id"),
                                   QStringLiteral("IsReadOnly"), QStringLiteral("IsBold")};
    return names.value(column);
}

// Linear search; the field is compared case-sensitively, and -1 means the pair is not in the
// order.
int enterIndexOf(const QVector<QPair<int, QString>> &order, int id, const QString &field)
{
    for (int i = 0; i < order.size(); ++i)
        if (order.at(i).first == id && order.at(i).second == field)
            return i;
    return -1;
}

// With no current row, the position after last is returned. A cell that is itself in the order
// moves to its next entry. Otherwise the first entry whose (row, column) lies after the cell, rows
// compared first, is chosen. Example: the cell at (3,2), not in the order, and entries at (2,5),
// (3,4), (4,1) give index 1. If no entry lies after the cell, size() is returned, one past the
// end.
int enterTarget(const QVector<QPair<int, QString>> &order, int last, int row, int column, int id, const QString &field,
                const std::function<QPair<int, int>(int id, const QString &field)> &position)
{
    if (row < 0)
        return last + 1;
    const int at = enterIndexOf(order, id, field);
    if (at >= 0)
        return at + 1;
    for (int i = 0; i < order.size(); ++i)
        if (position(order.at(i).first, order.at(i).second) > qMakePair(row, column))
            return i;
    return int(order.size());
}

// The field is trimmed and compared without case, so " ZZJE " finds the zzje column; -1 when no
// column has that name.
int columnOfField(const QString &field)
{
    for (int c = 0; c < SwzbColumnCount; ++c)
        if (columnField(c).compare(field.trimmed(), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// Together with c - ColZzje, this picks the entry of a row's amounts array for a column.
bool isAmountColumn(int column)
{
    return column >= ColZzje && column <= ColJe5;
}

SwzbModel::SwzbModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Only the item column has a caption from the start; the others stay empty until setCaption.
    m_captions[ColDisMc] = QStringLiteral("项目");
}

int SwzbModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no child rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SwzbModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : SwzbColumnCount;
}

QString SwzbModel::displayAmount(double value)
{
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    const QString text = core::fixedText(value, 2, grouped);
    // Zero amounts (also those that show as "0.00" once rounded) are empty.
    if (text == QLatin1String("0.00") || text == QLatin1String("-0.00") || text == QLatin1String("0"))
        return QString();
    return text;
}

QString SwzbModel::editAmount(double value)
{
    // The editor opens on the plain figure without grouping. Only an exact 0.0 opens empty,
    // whereas displayAmount also blanks values that round to zero.
    if (value == 0.0)
        return QString();
    return core::fixedText(value, 2);
}

QVariant SwzbModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const SwzbRow &r = m_rows.at(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (c == ColDisMc)
            return r.disMc;
        if (isAmountColumn(c))
            return displayAmount(r.amounts[c - ColZzje]);
        if (c == ColId)
            return r.id;
        if (c == ColIsReadOnly)
            return r.isReadOnly;
        if (c == ColIsBold)
            return r.isBold;
        return QVariant();
    case Qt::EditRole:
        // Amount cells give editor text, the image column gives its raw mark number, and every
        // other column falls back to its display value.
        if (isAmountColumn(c))
            return editAmount(r.amounts[c - ColZzje]);
        if (c == ColImg)
            return r.img;
        return data(index, Qt::DisplayRole);
    case Qt::DecorationRole:
        // Only marks 1 and 2 have a picture; any other value shows nothing.
        if (c == ColImg && (r.img == 1 || r.img == 2))
            return markPixmap(r.img);
        return QVariant();
    case Qt::TextAlignmentRole:
        if (isAmountColumn(c))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (c == ColImg)
            return QVariant(Qt::AlignCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Until setReady(true), no shading, colour or bold is returned, so the view draws its
        // defaults.
        if (!m_ready)
            return QVariant();
        if (c == ColDisMc)
            return QBrush(kShaded);
        // An amount cell is shaded exactly when isEditable refuses it: its row is read-only or its
        // field is locked for the row's id.
        if (isAmountColumn(c) && (r.isReadOnly == 1 || isLocked(r.id, columnField(c))))
            return QBrush(kShaded);
        return QBrush(Qt::white);
    case Qt::ForegroundRole:
        if (m_ready && r.isCtcx == 1)
            return QBrush(kDrillThrough);
        return QVariant();
    case Qt::FontRole:
        if (m_ready && r.isBold == 1) {
            QFont f = QApplication::font();
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::ToolTipRole:
        if (c == ColDisMc)
            return r.disMc;
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant SwzbModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the columns are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= SwzbColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_captions[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return QVariant();
}

bool SwzbModel::isLocked(int itemId, const QString &field) const
{
    return m_locked.contains(lockKey(itemId, field));
}

bool SwzbModel::isEditable(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || !isAmountColumn(column))
        return false;
    const SwzbRow &r = m_rows.at(row);
    // Editable means an in-range row, an amount column, a row that is not read-only and a field
    // not locked for the row's id.
    return r.isReadOnly != 1 && !isLocked(r.id, columnField(column));
}

Qt::ItemFlags SwzbModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool SwzbModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Other roles and non-editable cells are refused here. SwzbView's Delete/Backspace clear also
    // passes through this check.
    if (role != Qt::EditRole || !isEditable(index.row(), index.column()))
        return false;
    const QString text = value.toString().trimmed();
    // Read as every other entry reads a figure: a text that is none is named
    // and neither shown nor saved.
    QString problem;
    const std::optional<double> v =
        core::readFigure(cellCaption(index.row(), index.column()), text, core::FigureKind::Amount, &problem);
    // On a refusal the shown amount stays as it was. The text is kept, so the view can take it
    // with takeRefusal and reopen the cell with it.
    if (!v) {
        m_refusal = Refusal{index.row(), index.column(), text};
        if (onRefused)
            onRefused(problem);
        return false;
    }
    // Only the shown amount changes here; the stored amount in read is written only by
    // updateAmounts and setStoredAmount.
    setAmount(index.row(), index.column() - ColZzje, *v);
    // The callback runs after the new amount is in the row, with the trimmed text as typed rather
    // than the figure read.
    if (onEdited)
        onEdited(index.row(), columnField(index.column()).toUpper(), text);
    return true;
}

// All spaces are removed from the column caption. For example, item " 收入 " with column "本年 累计"
// gives "收入（本年累计）". An empty item gives just the caption, and an empty caption just the item.
QString amountCellCaption(const QString &item, const QString &columnCaption)
{
    QString caption = columnCaption.simplified();
    caption.remove(QLatin1Char(' '));
    const QString name = item.trimmed();
    if (name.isEmpty())
        return caption;
    return caption.isEmpty() ? name : name + QStringLiteral("（") + caption + QStringLiteral("）");
}

// There are three messages: a non-amount column names the column, a cell computed on this page
// points to the rows it is computed from, and any other computed cell is said to come from the
// system or another table.
QString notTypedHere(const QString &columnCaption, const QString &cellCaption, bool amountColumn, bool computedOnPage)
{
    if (!amountColumn)
        return QStringLiteral("“%1”栏不能填写，请在金额栏中填写。").arg(columnCaption.simplified().remove(QLatin1Char(' ')));
    if (computedOnPage)
        return QStringLiteral("“%1”是计算项，由本表其他行次计算得出，不能直接填写；请填写计算它所依据的行次。").arg(cellCaption);
    return QStringLiteral("“%1”是计算项，由系统根据其他数据计算或从其他表取得，不能在此填写。").arg(cellCaption);
}

QString SwzbModel::cellCaption(int row, int column) const
{
    // An out-of-range row or column adds an empty part instead of failing.
    return amountCellCaption(row >= 0 && row < m_rows.size() ? m_rows.at(row).disMc : QString(),
                             column >= 0 && column < SwzbColumnCount ? m_captions[column] : QString());
}

std::optional<SwzbModel::Refusal> SwzbModel::takeRefusal()
{
    // Taking clears the refusal, so one refusal can reopen the editor only once.
    std::optional<Refusal> r = m_refusal;
    m_refusal.reset();
    return r;
}

void SwzbModel::setRows(const QVector<SwzbRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    // The id index is rebuilt with every reset. QHash::insert replaces, so with duplicate ids
    // rowOfId finds the last row of that id.
    m_rowOfId.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOfId.insert(m_rows.at(i).id, i);
    endResetModel();
}

int SwzbModel::rowOfId(int itemId) const
{
    return m_rowOfId.value(itemId, -1);
}

void SwzbModel::updateAmounts(const QHash<int, QVector<double>> &amountsById)
{
    // With no rows there is nothing to update, and no empty-range signal is emitted.
    if (m_rows.isEmpty())
        return;
    for (SwzbRow &r : m_rows) {
        const auto it = amountsById.constFind(r.id);
        if (it == amountsById.constEnd())
            continue;
        // The first nine values are the shown amounts. A vector of 18 or more also carries the
        // stored amounts at 9 to 17; otherwise stored equals shown. Shorter vectors set only their
        // leading amounts, and rows whose id is absent keep theirs.
        for (int i = 0; i < 9 && i < it->size(); ++i) {
            r.amounts[i] = it->at(i);
            r.read[i] = it->size() >= 18 ? it->at(9 + i) : it->at(i);
        }
    }
    // One signal covers the amount columns of every row.
    emit dataChanged(index(0, ColZzje), index(int(m_rows.size()) - 1, ColJe5));
}

void SwzbModel::setAmount(int row, int amountIndex, double value)
{
    // A bad row or amount index is ignored, so nothing is written outside the array.
    if (row < 0 || row >= m_rows.size() || amountIndex < 0 || amountIndex > 8)
        return;
    m_rows[row].amounts[amountIndex] = value;
    const QModelIndex i = index(row, ColZzje + amountIndex);
    emit dataChanged(i, i);
}

void SwzbModel::setStoredAmount(int row, int amountIndex, double value)
{
    if (row < 0 || row >= m_rows.size() || amountIndex < 0 || amountIndex > 8)
        return;
    // The stored value is set first, then setAmount shows the same value and signals, so stored
    // and shown agree afterwards.
    m_rows[row].read[amountIndex] = value;
    setAmount(row, amountIndex, value);
}

void SwzbModel::setCaption(int column, const QString &caption)
{
    if (column < 0 || column >= SwzbColumnCount)
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void SwzbModel::clearCaptions()
{
    // The item column keeps its caption; every column from the first amount column on is cleared.
    for (int c = ColZzje; c < SwzbColumnCount; ++c)
        m_captions[c].clear();
    emit headerDataChanged(Qt::Horizontal, 0, SwzbColumnCount - 1);
}

void SwzbModel::setReady(bool ready)
{
    // Skips the repaint when the state is unchanged.
    if (m_ready == ready)
        return;
    m_ready = ready;
    // Every cell repaints, because background, colour and font all depend on m_ready.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, SwzbColumnCount - 1));
}

AmountEdit::AmountEdit(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The characters of an amount as people type one (full-width ones from a
    // Chinese input method, groups of three digits): what they make is read
    // when the cell is left, and a text that is no amount is named then.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[-+\\x{FF0D}\\x{FF0B}\\x{2212}]?[0-9\\x{FF10}-\\x{FF19},\\x{FF0C}]*"
                                          "([.\\x{FF0E}][0-9\\x{FF10}-\\x{FF19}]*)?$")),
        this));
}

QString AmountEdit::refusalText()
{
    return QStringLiteral("金额只能填写数字、小数点、千位分隔符和开头的正负号");
}

// Builds the text as it would be after the insert, replacing any selection, and asks the
// validator. Example: "12" with the cursor at the end plus "a" gives "12a", which is refused. Only
// Invalid refuses; Intermediate texts are let through and read when the cell is left.
bool AmountEdit::accepts(const QString &insert) const
{
    QString candidate = text();
    int pos = cursorPosition();
    if (hasSelectedText()) {
        pos = selectionStart();
        candidate.remove(pos, selectedText().size());
    }
    candidate.insert(pos, insert);
    pos += int(insert.size());
    return !validator() || validator()->validate(candidate, pos) != QValidator::Invalid;
}

void AmountEdit::keyPressEvent(QKeyEvent *event)
{
    // What the key would put in: typed text, or the clipboard's on a paste.
    QString insert;
    // A paste is checked with the clipboard's text. Shortcuts with Ctrl, Alt or Meta are not
    // checked, and keys whose text has a non-printable character, such as Enter or Backspace,
    // insert nothing and pass.
    if (event->matches(QKeySequence::Paste)) {
        if (const QClipboard *clip = QApplication::clipboard())
            insert = clip->text();
    } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        insert = event->text();
        for (const QChar ch : std::as_const(insert))
            if (!ch.isPrint())
                insert.clear();
    }
    // A refused key is swallowed with a beep and a tip; anything else goes to QLineEdit as usual.
    if (!insert.isEmpty() && !accepts(insert)) {
        refuse();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AmountEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    // Preedit-only updates and commits that replace existing text go to QLineEdit unchecked.
    if (commit.isEmpty() || event->replacementLength() != 0) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Whitespace around the commit is dropped before the check. If trimming changed the text, a
    // copy carrying the trimmed commit is sent in its place.
    const QString figure = commit.trimmed();
    if (!figure.isEmpty() && !accepts(figure)) {
        refuse();
        event->accept();
        return;
    }
    if (figure == commit) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent trimmed(event->preeditString(), event->attributes());
    trimmed.setCommitString(figure);
    QLineEdit::inputMethodEvent(&trimmed);
    event->accept();
}

void AmountEdit::refuse()
{
    QApplication::beep();
    // The tip appears just below the editor's bottom-left corner.
    QToolTip::showText(mapToGlobal(QPoint(0, height())), refusalText(), this);
}

QWidget *SwzbDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *edit = new AmountEdit(parent);
    // The key filter on each editor sees its keys before the editor does; m_editor remembers the
    // editor made last.
    if (keyFilter)
        edit->installEventFilter(keyFilter);
    m_editor = edit;
    return edit;
}

SwzbView::SwzbView(QWidget *parent) : QTableView(parent), m_delegate(new SwzbDelegate(this))
{
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(25);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing starts editing at once. A click on the current cell does not:
    // that trigger waits out the double-click interval, and the keys typed
    // meanwhile would be lost.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
}

void SwzbView::keyPressEvent(QKeyEvent *event)
{
    // Typing means printable text, Delete or Backspace without Ctrl, Alt or Meta. On a cell that
    // cannot be edited, it is refused before any editor opens.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool typing = plain
        && ((!event->text().isEmpty() && event->text().at(0).isPrint()) || event->key() == Qt::Key_Delete
            || event->key() == Qt::Key_Backspace);
    if (typing && refuseTyping()) {
        event->accept();
        return;
    }
    // Delete and Backspace on a cell that is not being edited clear it.
    if (state() != QAbstractItemView::EditingState && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        const QModelIndex cur = currentIndex();
        if (cur.isValid() && (model()->flags(cur) & Qt::ItemIsEditable)) {
            // The empty text goes through setData and readFigure like any typed text, so onEdited
            // or onRefused reports the result.
            model()->setData(cur, QString(), Qt::EditRole);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void SwzbView::inputMethodEvent(QInputMethodEvent *event)
{
    // While an editor is open, the editor gets the text itself.
    if (!event->commitString().isEmpty() && !isEditing()) {
        if (refuseTyping()) {
            event->accept();
            return;
        }
        // The text goes into the cell as typed keys do: the cell opens and
        // the text replaces its amount, through the cell's own checks.
        const QModelIndex cell = currentIndex();
        if (cell.isValid()) {
            // The editor opens and all its text is selected, so the committed text replaces the
            // amount. The event is then forwarded, so AmountEdit's checks apply. If no editor
            // opens, the base class handles the event.
            edit(cell);
            if (auto *editor = qobject_cast<QLineEdit *>(m_delegate->openEditor()); editor && isEditing()) {
                editor->selectAll();
                QApplication::sendEvent(editor, event);
                event->accept();
                return;
            }
        }
    }
    QTableView::inputMethodEvent(event);
}

bool SwzbView::refuseTyping()
{
    const QModelIndex cell = currentIndex();
    // Nothing is refused while editing, with no current cell, or on an editable cell.
    if (isEditing() || !cell.isValid() || (model()->flags(cell) & Qt::ItemIsEditable))
        return false;
    if (onTypingRefused)
        onTypingRefused(cell);
    return true;
}

void SwzbView::finishEdit()
{
    if (QWidget *editor = m_delegate->openEditor()) {
        // commitData runs setData, so a text that is no amount is reported through onRefused here
        // too; NoHint leaves the current cell where it is.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void SwzbView::reopen(const CellRefusal &refused)
{
    // Makes the refused cell current, opens it and puts the refused text back so it can be
    // corrected; setText replaces what the editor opened with.
    const QModelIndex cell = model()->index(refused.row, refused.column);
    setCurrentIndex(cell);
    edit(cell);
    if (auto *editor = qobject_cast<QLineEdit *>(m_delegate->openEditor()))
        editor->setText(refused.text);
}

} // namespace settle
