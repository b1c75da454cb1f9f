#pragma once
// The other-adjustments page of the workbench: the category's items with the
// firm's values, edited in place and saved like the item grid, followed by
// the firm's own adjustment rows, which only the commands below the grid
// ("增加", "修改", "删除") change.

#include "swzbgrid.h"
#include "workbenchpage.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <optional>

namespace core {
class TFrm_Sds_Base;
}

namespace settle {

class ClickLabel;
class WorkbenchGridPage;

// One line of the page; swzbid 0 marks an own row.
struct QttzLine {
    QString disMc;
    int sslb = 0;
    QString sslbmc;
    double amounts[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int id = 0;
    int swzbid = 0;
    int isBold = 0;
    int isReadOnly = 0;
    QString sm;
};

enum QttzColumn { QColDisMc = 0, QColSslbmc, QColZzje, QColJe5 = QColZzje + 8, QttzColumnCount };

QString qttzColumnField(int column);
int qttzColumnOfField(const QString &field);

class QttzModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void setLines(const QVector<QttzLine> &lines);
    const QVector<QttzLine> &lines() const { return m_lines; }
    void setAmounts(int row, const double *amounts);
    // The first line with that id (item lines come first).
    int rowOfId(int id) const;
    bool isLocked(int row, int column) const;
    bool isEditable(int row, int column) const;
    void setCaption(int column, const QString &caption) { m_captions[column] = caption; }
    void setReady(bool ready) { m_ready = ready; }

    std::function<bool(int itemId, const QString &field)> lockedCell;
    // Called when an amount cell's edit is finished with an amount: row,
    // upper-cased field, the text typed.
    std::function<void(int row, const QString &field, const QString &text)> onEdited;
    // Called instead when the text typed is no amount (core::readFigure),
    // with the message naming the cell; nothing of it is taken.
    std::function<void(const QString &problem)> onRefused;
    // The last text refused, for the editor to be opened on it again; taken once.
    std::optional<CellRefusal> takeRefusal();

private:
    QVector<QttzLine> m_lines;
    QString m_captions[QttzColumnCount];
    bool m_ready = false;
    std::optional<CellRefusal> m_refusal;
};

// The item lines are the item rows of the workbench's grid page, which reads
// and saves them.
class QttzPage : public QWidget, public WorkbenchPage {
    Q_OBJECT
public:
    QttzPage(WorkbenchGridPage *items, WorkbenchHost *host, QWidget *parent);

    // WorkbenchPage.
    QWidget *panel() override { return this; }
    void finishEdit() override;
    void leave() override;
    bool enter(const SwzbFlRow &category) override;
    void focusFirst() override;
    QAbstractItemView *fetchGrid() const override;
    QString focusedItemCode() const override;
    void takeFetchedTotal(double value) override;

    SwzbView *DGQttz = nullptr;
    QttzModel *CdsQttz = nullptr;
    ClickLabel *LQttzAdd = nullptr;
    ClickLabel *LQttzUpdate = nullptr;
    ClickLabel *LQttzDel = nullptr;

    // Runs the entry dialog modally; tests replace it.
    std::function<int(core::TFrm_Sds_Base *)> runChild;

    // Page entry: columns from the category, the lines, the Enter order, the
    // first cell focused.
    void enterPage(const SwzbFlRow &category);
    // Fills the lines again (after an add, update or delete).
    void fill();
    void RefreshCdsQttz(int id, const QString &field);
    const QVector<QPair<int, QString>> &enterOrder() const { return m_enterOrder; }

public slots:
    void LQttzAddClick();
    void LQttzUpdateClick();
    void LQttzDelClick();
    void DGQttzKeyEnter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onRowChanged();
    void onEdited(int row, const QString &field, const QString &text);
    void syncItemAmounts();
    void buildEnterOrder();
    void focusEntry(int index);
    bool currentIsOwnRow() const;
    void openDialog(int id);
    // The item row and grid-page column of the focused cell, -1 when it is
    // not an editable item cell.
    void focusedItemCell(int *row, int *gridColumn) const;

    WorkbenchGridPage *m_items;
    WorkbenchHost *m_host;
    QVector<QPair<int, QString>> m_enterOrder;
    int m_enterPos = 0;
    int m_xssm = 0;
    int m_isTbsm = 0;
};

} // namespace settle
