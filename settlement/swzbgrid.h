#pragma once
// The item grid of a workbench page: one row per item of the category with the
// firm's stored amounts of the item's indicator. The model holds the rows
// (the in-memory row set the page is built into) and decides per cell what is
// editable and how it is drawn; the view adds the keyboard hooks.

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVector>
#include <functional>
#include <optional>

namespace settle {

// Columns of the grid, in the order of the row fields they show.
enum SwzbColumn {
    ColDisMc = 0,
    ColZzje, ColSsje, ColTzje, ColTjje, ColJe1, ColJe2, ColJe3, ColJe4, ColJe5,
    ColImg,
    ColId, ColIsReadOnly, ColIsBold,
    SwzbColumnCount
};

// The nine amount fields in column order ("ZZJE" … "JE5" in upper case).
const QStringList &amountFields();
// The field name of a column ("DisMc", "zzje", …, "Img", "id", …).
QString columnField(int column);
// The position of the cell (row id, upper-case field) in a page's Enter order,
// or -1 when Enter does not stop there. Shared by the item grid and the
// other-adjustments page.
int enterIndexOf(const QVector<QPair<int, QString>> &order, int id, const QString &field);
// The entry Enter goes to from the current cell at (row, column), whose
// row id and upper-case field are `id` and `field`: the entry after the
// cell's own; from a cell Enter does not stop at (a computed line, a locked
// cell) the first entry below it, rows in their order and then columns, by
// `position` (an entry's row and column in the grid), not the entry after
// the one found last, which sent the focus from line 25 back to line 4; the
// entry after `last` when there is no current cell (row -1). The order's
// size when the page ends there.
int enterTarget(const QVector<QPair<int, QString>> &order, int last, int row, int column, int id, const QString &field,
                const std::function<QPair<int, int>(int id, const QString &field)> &position);
// The column of a field name (any case), -1 when the grid has none.
int columnOfField(const QString &field);
bool isAmountColumn(int column);

// A text typed into an amount cell that is no amount (core::readFigure):
// the cell and the text, for its editor to be opened on the text again.
struct CellRefusal {
    int row = -1;
    int column = -1;
    QString text;
};
// How a message names an amount cell: the item's text and the column's
// caption, "项目（账载金额）".
QString amountCellCaption(const QString &item, const QString &columnCaption);
// What a person is told on typing into a cell that takes nothing: a column
// that holds no amount (named by its caption), an amount the page's
// formulas work out from other lines, or one that comes from elsewhere (a
// line of the settlement, another table).
QString notTypedHere(const QString &columnCaption, const QString &cellCaption, bool amountColumn, bool computedOnPage);

struct SwzbRow {
    QString disMc;
    double amounts[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The amounts as stored when the page read them (before a display rule
    // or a typed figure): what a save compares with what is stored now.
    double read[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int img = 0;
    int id = 0;
    int swzbid = 0;
    int flid = 0;
    int xh = 0;
    int isBold = 0;
    int isCwqs = 0;
    int isReadOnly = 0;
    int isCtcx = 0;
    QString dataTypeCol[4];
    int ctcxid = 0;
    int tzxmlb = 0;
    QString sm;
    int ctcxidzz = 0;
    int qttzxmlb = 0;
};

class SwzbModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SwzbModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Empties the rows and fills them anew.
    void setRows(const QVector<SwzbRow> &rows);
    const QVector<SwzbRow> &rows() const { return m_rows; }
    SwzbRow &row(int r) { return m_rows[r]; }
    int rowOfId(int itemId) const;
    // Gives existing rows new amounts (by item id) without rebuilding the
    // rows: the nine shown, then (when given) the nine as stored, which are
    // the rows' read amounts (else the shown ones are).
    void updateAmounts(const QHash<int, QVector<double>> &amountsById);
    // An amount shown (typed, or fetched) that is not stored yet.
    void setAmount(int row, int amountIndex, double value);
    // An amount just stored: shown and read alike.
    void setStoredAmount(int row, int amountIndex, double value);

    void setLockedCells(const QSet<QString> &cells) { m_locked = cells; }
    // True when the item row's field (any case) is a locked cell.
    bool isLocked(int itemId, const QString &field) const;
    bool isEditable(int row, int column) const;

    void setCaption(int column, const QString &caption);
    void clearCaptions();
    // Drawing rules apply only while the page is ready.
    void setReady(bool ready);

    // Called when an amount cell's edit is finished: row, upper-cased field,
    // the text typed. The model has already put the typed amount into the row.
    std::function<void(int row, const QString &field, const QString &text)> onEdited;
    // Called instead when the text typed is no amount (core::readFigure),
    // with the message naming the cell; nothing of it is taken.
    std::function<void(const QString &problem)> onRefused;

    // The last text refused, for the editor to be opened on it again; taken once.
    using Refusal = CellRefusal;
    std::optional<Refusal> takeRefusal();
    // How a message names a cell: the item's text and the column's caption.
    QString cellCaption(int row, int column) const;

    static QString displayAmount(double value);
    static QString editAmount(double value);

private:
    QVector<SwzbRow> m_rows;
    QHash<int, int> m_rowOfId;
    QSet<QString> m_locked;
    QString m_captions[SwzbColumnCount];
    bool m_ready = false;
    std::optional<Refusal> m_refusal;
};

// The editor of an amount cell: plain decimal text, no separators. A key that
// cannot be part of an amount is refused where the user sees it, not dropped.
class AmountEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit AmountEdit(QWidget *parent = nullptr);
    static QString refusalText();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // An input method's text goes through the same test as typed keys: the
    // blanks around it are left out (the reader leaves them out too), and
    // what the cell cannot take is told as a key is, not dropped unseen.
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    // Whether the text with `insert` put in at the cursor (over the
    // selection) is still on its way to an amount.
    bool accepts(const QString &insert) const;
    void refuse();
};

// Amount editor: plain decimal text, no separators.
class SwzbDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *openEditor() const { return m_editor; }
    // The form's filter sees the editor's keys first (Enter order).
    QObject *keyFilter = nullptr;

private:
    mutable QPointer<QWidget> m_editor;
};

class SwzbView : public QTableView {
    Q_OBJECT
public:
    explicit SwzbView(QWidget *parent = nullptr);
    SwzbDelegate *amountDelegate() const { return m_delegate; }
    // Finishes a cell being edited: its text is committed to the model.
    void finishEdit();
    // Opens the refused cell's editor again on the text typed, to be put right.
    void reopen(const CellRefusal &refused);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // Typing in a grid of amounts never jumps to a row by its text.
    void keyboardSearch(const QString &) override {}

    // Called when a key or an input method's text would type into the
    // current cell while it takes nothing (not editable); the key goes no
    // further and the cell stays current. Not set: the key is dropped.
    std::function<void(const QModelIndex &cell)> onTypingRefused;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    // True (after onTypingRefused) when the current cell takes nothing typed.
    bool refuseTyping();
    SwzbDelegate *m_delegate;
};

} // namespace settle
