#pragma once
// The item-grid page of the workbench: the category's items with the firm's
// stored amounts, edited in place. Every amount the user finishes typing is
// saved at once with the category's formulas. The other-adjustments page
// shows the same item rows in its own grid and saves through this page.

#include "swzbgrid.h"
#include "workbenchpage.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>
#include <QWidget>

class QFrame;

namespace settle {

class ClickLabel;

struct SwzbFormula {
    int swzbid = 0;
    QString colName;
    QString cal;
};

class WorkbenchGridPage : public QWidget, public WorkbenchPage {
    Q_OBJECT
public:
    WorkbenchGridPage(WorkbenchHost *host, QWidget *parent);

    QWidget *PRTzzs = nullptr;
    ClickLabel *LTzxm[4] = {};
    QFrame *ITzxmSel = nullptr;
    SwzbView *DGSwzb = nullptr;
    SwzbModel *CdsSwzb = nullptr;

    // WorkbenchPage.
    QWidget *panel() override { return this; }
    void finishEdit() override;
    void leave() override;
    bool enter(const SwzbFlRow &category) override;
    void listEntries() override;
    void focusFirst() override;
    void showRowInstructions() override;
    QAbstractItemView *fetchGrid() const override;
    QString focusedItemCode() const override;
    void takeFetchedTotal(double value) override;

    // Reads the category's items, formulas and locked cells, with the figures
    // brought current first, and lays out the grid's columns. May throw.
    void loadItems(const SwzbFlRow &category);
    // Saves an amount of an item row (item row id, amount column in any case,
    // typed text) with the category's formulas in one transaction.
    void SaveSwzb(int itemId, const QString &column, const QString &value);
    // Re-reads the amounts when values changed and focuses that cell. A read
    // that fails is shown unless `quiet` (after a failed save, whose box has
    // already told the user why).
    void RefreshCdsSwzb(int itemId, const QString &field, bool quiet = false);
    // Reads the stored amounts again (after rows of the page changed).
    void reloadAmounts();
    // Filters a kind-4 page to one of its four tabs.
    void TzxmTabClick(int tab);
    void DGSwzbClick();
    void DGSwzbKeyEnter();
    // The tab filter goes back to none (a workbench being built anew).
    void resetTabFilter() { m_tzxmTab = 0; }

    bool valuesChanged() const { return m_valuesChanged; }
    // Whether one of the category's formulas writes that amount of the indicator.
    bool computedOnPage(int swzbid, const QString &field) const;
    int tzxmTab() const { return m_tzxmTab; }
    const QVector<QPair<int, QString>> &enterOrder() const { return m_enterOrder; }
    // The column's link to the item's fetch codes: 1 to 4 for the first four
    // amount columns the category names, else 0.
    int columnTag(int column) const { return column >= 0 && column < SwzbColumnCount ? m_colTag[column] : 0; }
    // The fetch tag (1 to 4) of an item row's cell in a grid column, 0 when
    // the cell fetches nothing; and the item code it fetches.
    int fetchTag(int row, int gridColumn) const;
    QString fetchCode(int row, int gridColumn) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetDefaultRightTitle();
    void QueryQswzb();
    void LoadAmounts(QHash<int, QVector<double>> *byItem);
    void TzxmQuery();
    void moveTzxmMarker(int tab);
    void focusEntry(int index);
    void onRowChanged();
    void onCellEdited(int row, const QString &field, const QString &text);
    // *stored: the amount written, to cents.
    bool saveSwzbCell(int itemId, const QString &column, const QString &value, double *stored);
    // Runs the settlement calculation when the figures are out of date;
    // true when it ran.
    bool bringFiguresCurrent();

    int focusedTag(int *row, int *gridColumn) const;

    WorkbenchHost *m_host;
    SwzbFlRow m_page;   // the category whose items are read
    int m_tzxmTab = 0;
    bool m_valuesChanged = false;
    QVector<SwzbFormula> m_formulas;
    QSet<int> m_workingPapers;
    QVector<QPair<int, QString>> m_enterOrder;
    int m_enterPos = 0;
    int m_colTag[SwzbColumnCount] = {};
};

} // namespace settle
