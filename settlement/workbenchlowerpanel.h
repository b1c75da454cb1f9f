#pragma once
// The lower panel of the workbench, under the page: the embedded
// accounting-fetch panel ("财务数据") and the filling instructions
// ("填写说明"), with the commands that collapse it to a strip and expand it
// again.

#include "workbenchpage.h"

#include <QPointer>
#include <QWidget>

class QSplitter;
class QStackedWidget;
class QTextEdit;

namespace core {
class TFrm_Sds_Base;
}

namespace settle {

class ClickLabel;

class WorkbenchLowerPanel : public QWidget {
    Q_OBJECT
public:
    // The panel stands in the splitter under the pages; the strip that
    // replaces it while it is collapsed goes into stripParent.
    WorkbenchLowerPanel(WorkbenchHost *host, QSplitter *splitter, QWidget *stripParent);

    ClickLabel *PSm1 = nullptr;
    ClickLabel *PSm2 = nullptr;
    ClickLabel *LDis = nullptr;
    QStackedWidget *PSmPages = nullptr;
    QWidget *PSmCwsj = nullptr;
    QWidget *PSmTxsm = nullptr;
    QTextEdit *MTs = nullptr;
    QWidget *PSmCz = nullptr;
    ClickLabel *LDis1 = nullptr;

    // Shows the panel as the category offers it: the fetch tab when the
    // category fetches and the firm has balances, the instructions tab when
    // it has instructions, nothing when it has neither.
    void SetCwqsTbsm(const SwzbFlRow &category);
    // No category: neither the panel nor its strip.
    void hideAll();
    // The panel's height goes back to where a new workbench starts.
    void resetHeight() { m_height = 200; }
    // Whether the firm has account balances of the year (the fetch tab needs them).
    bool balances() const { return m_balances; }
    // Replaces the instructions text.
    void setInstructions(const QString &text);
    // Opens the embedded fetch panel for an item code; the grid's focused
    // cell names the column and the item. caller is the workbench's name,
    // which the fetch panel hands its totals back to.
    void Call_Cwqs(const QString &itemCode, const QAbstractItemView *grid, const QString &caller);
    core::TFrm_Sds_Base *fetchPanel() const { return m_cwqs.data(); }

public slots:
    void LDisClick();
    void LDis1Click();
    void ToggleLowerPanel();
    void PSm1Click();
    void PSm2Click();

private:
    void showAtHeight();

    WorkbenchHost *m_host;
    QSplitter *m_splitter;
    int m_height = 200;
    bool m_balances = false;
    QPointer<core::TFrm_Sds_Base> m_cwqs;
};

} // namespace settle
