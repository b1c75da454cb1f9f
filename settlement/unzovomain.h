#pragma once
// The settlement workbench: one menu group of the tax-indicator catalogue, its
// categories on the left (optionally over up to five tabs), the page of the
// selected category on the right (an item grid, or a form of another module
// hosted in the page) and the instructions panel under it. Every amount the
// user finishes typing is saved at once with the category's formulas.

#include "baseform.h"
#include "clicklabel.h"
#include "swzbgrid.h"
#include "workbenchpage.h"

#include <QLabel>
#include <QStringList>
#include <QVector>
#include <functional>

class QFrame;
class QLineEdit;
class QListWidget;
class QSplitter;
class QStackedWidget;
class QTextEdit;

namespace settle {
class QttzPage;
class WorkbenchGridPage;
class WorkbenchHostedPage;
class WorkbenchLowerPanel;
} // namespace settle

// The form keeps the tabs, the category list and the switching between the
// pages; the pages are classes of their own behind settle::WorkbenchPage.
class TFrmZovoMain : public core::TFrm_Sds_Base, private settle::WorkbenchHost {
    Q_OBJECT
public:
    explicit TFrmZovoMain(QWidget *parent = nullptr);
    ~TFrmZovoMain() override;

    void FormShow(QObject *sender) override;
    // Hooks answered to other modules.
    void AUTORUN1(const QString &text) override;
    void AUTORUN2(const QString &categoryId) override;
    // The accounting-fetch panel hands its total to the focused cell.
    void proc_Get_cwqs(double value) override;

    // Builds everything from the catalogue for the menu group ii_ParamId.
    void InitForm();
    // Builds the right side for the current row of the category list.
    void LeftChangeInitRight();
    // Saves an amount of a grid row (item row id, amount column in any case,
    // typed text) with the category's formulas in one transaction.
    void SaveSwzb(int itemId, const QString &column, const QString &value);

    // Calls out of the workbench.
    // Shows the embedded accounting-fetch panel for an item code.
    void Call_Cwqs(const QString &itemCode);
    // Takes a fetched total into the focused tagged cell and saves it.
    void CwqsCl(double value);
    // The working paper of an adjusted item (its indicator).
    void TransTzxmMx(int swzbid) override;
    // Goes to a category: in this list when it is in this menu group, else in
    // a second workbench on its group.
    void CtQuery(int target) override;
    // Takes the prior year's loss carry-over data.
    void LTqMbksClick();
    // Starts the operating system's calculator.
    void ActionCalc();
    // The item code of the focused cell: the item's fetch code of the
    // column's tag when the cell is editable, else empty.
    QString focusedItemCode() const;
    // Hands the fetch panel the focused cell's item code, when the page
    // fetches, balances exist and the lower panel shows.
    void refreshFetchPanel() override;
    core::TFrm_Sds_Base *fetchPanel() const;
    // Whether this workbench stored anything since it was opened.
    bool savedAnything() const { return m_savedAnything; }
    void noteSaved() override { m_savedAnything = true; }
    // Runs a form modally (the working paper, a second workbench); tests replace it.
    std::function<int(core::TFrm_Sds_Base *)> runChild;

    // The components, named as the catalogue and the hooks know them.
    QLabel *LCaption = nullptr;
    settle::ClickLabel *Image20 = nullptr;
    QWidget *PLeft = nullptr;
    QWidget *PLDl = nullptr;
    settle::ClickLabel *LKjkm[5] = {};
    QFrame *IKjkmSel = nullptr;
    QWidget *PLGrid = nullptr;
    QListWidget *DG = nullptr;
    QFrame *PHide = nullptr;
    QWidget *PRTLeft = nullptr;
    QLabel *LBt = nullptr;
    QStackedWidget *PRight = nullptr;
    // The item-grid page and its parts.
    QWidget *PRGrid = nullptr;
    QWidget *PRTzzs = nullptr;
    settle::SwzbView *DGSwzb = nullptr;
    settle::SwzbModel *CdsSwzb = nullptr;
    settle::QttzPage *PRQttz = nullptr;
    QWidget *PRDabiao = nullptr;
    QWidget *PREmpty = nullptr;
    QSplitter *Splitter = nullptr;
    // The lower panel and its parts.
    QWidget *PRSm = nullptr;
    settle::ClickLabel *PSm1 = nullptr;
    settle::ClickLabel *PSm2 = nullptr;
    QStackedWidget *PSmPages = nullptr;
    QWidget *PSmCwsj = nullptr;
    QTextEdit *MTs = nullptr;
    settle::ClickLabel *LDis = nullptr;
    QWidget *PSmCz = nullptr;
    settle::ClickLabel *LDis1 = nullptr;
    settle::ClickLabel *PTqMbks = nullptr;
    settle::ClickLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;

    // State, readable by the tests and the dump.
    QString currentCategory() const { return m_curFlid; }
    int currentTab() const { return m_curTab; }
    int tzxmTab() const;
    bool isReady() const override { return m_ready; }
    bool valuesChanged() const;
    const QStringList &trace() const { return m_trace; }
    const QVector<settle::SwzbFlRow> &tabRows() const { return m_tabs; }
    // The categories the list shows, in order.
    QVector<int> listedCategories() const;
    // The editable cells in the order Enter visits them (item id, field in upper case).
    const QVector<QPair<int, QString>> &enterOrder() const;
    // The forms hosted in pages, in the order they were first loaded.
    QList<core::TFrm_Sds_Base *> hostedForms() const;
    // The file the diagnostic trace is written to.
    static QString traceFile();
    // The tab slot whose label carries that tab id, -1 when none.
    int tabSlotOf(int tabId) const;
    int markedTabSlot() const { return m_markedSlot; }
    // The column's link to the item's fetch codes: 1 to 4 for the first four
    // amount columns the category names, else 0.
    int columnTag(int column) const;

public slots:
    void done(int result) override;
    void DGClick();
    void DGChangeNode();
    void LKjkmClick(int slot);
    void TzxmTabClick(int tab);
    void ToggleLowerPanel();
    void PHideClick();
    void Image20Click();
    void Label1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // settle::WorkbenchHost, for the pages.
    void addTrace(const QString &line) override { m_trace << line; }
    void setInstructions(const QString &text) override;
    void setupLowerPanel(const settle::SwzbFlRow &category) override;
    int listedCount() const override;
    bool selectNextListed() override;

    void buildControls();
    void QueryFlNoMx();
    void SetLeftTab();
    void FilterSwzbFl();
    void SetRightVisible(int jmlx);
    void showPageInstructions(bool afterChangeNode);
    void SsxxSave();
    void moveTabMarker(int slot);
    void markCurrentCategory();
    const settle::SwzbFlRow *currentRow() const;
    bool categoryListIsShown() const;
    bool selectListed(int categoryId);
    void openSecondWorkbench(int group, int target);
    // The page that shows a page kind.
    settle::WorkbenchPage *pageOf(int jmlx) const;

    // State.
    QString m_curFlid = QStringLiteral("0");
    int m_curTab = 0;
    bool m_ready = false;
    bool m_builtByChange = false;
    bool m_building = false;
    int m_markedSlot = -1;
    QStringList m_trace;

    QVector<settle::SwzbFlRow> m_tabs;
    QVector<settle::SwzbFlRow> m_categories;     // every listed category of the group
    QVector<int> m_shown;                        // indexes into m_categories the list shows
    settle::SwzbFlRow m_page;                    // the category whose page is built
    settle::WorkbenchGridPage *m_grid = nullptr;
    settle::WorkbenchHostedPage *m_hosted = nullptr;
    settle::WorkbenchLowerPanel *m_lower = nullptr;
    settle::WorkbenchPage *m_current = nullptr;  // the page in front
    settle::WorkbenchPage *m_emptyPage = nullptr;
    bool m_savedAnything = false;
};
