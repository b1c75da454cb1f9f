#pragma once
// The settlement workbench: one menu group of the tax-indicator catalogue, its
// categories on the left (optionally over up to five tabs), the page of the
// selected category on the right (an item grid, or a form of another module
// hosted in the page) and the instructions panel under it. Every amount the
// user finishes typing is saved at once with the category's formulas.

#include "baseform.h"
#include "swzbgrid.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <functional>

class QFrame;
class QLineEdit;
class QListWidget;
class QSplitter;
class QStackedLayout;
class QStackedWidget;
class QTextEdit;

namespace settle {

// A label that reacts to clicks and is underlined while the mouse is over it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString &text = QString(), QWidget *parent = nullptr, bool underlineOnHover = true);
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover;
};

// One row of the category table.
struct SwzbFlRow {
    int id = 0;
    int menuxlid = 0;
    int mxlb = 0;
    int parentId = 0;
    int xh = 0;
    QString mc;
    QString dismc;
    int jmlx = 0;
    QString col;
    QString colTitle;
    QString colWidth;
    int isCwqs = 0;
    int isTbsm = 0;
    int xssm = 0;
    QString sm;
    QString bplName;
    QString formName;
    int isParam = 0;
    QString paramValue;
};

// A catalogue list ("a,b,c"): each entry is the text before the next comma,
// the rest cut to its next 255 characters after each entry.
QStringList catalogueList(const QString &text, int entries);

class QttzPage;

struct SwzbFormula {
    int swzbid = 0;
    QString colName;
    QString cal;
};

} // namespace settle

class TFrmZovoMain : public core::TFrm_Sds_Base {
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
    // Re-reads the grid's amounts when values changed and focuses that cell.
    void RefreshCdsSwzb(int itemId, const QString &field);
    // Reads the page's stored amounts again (after its own rows changed).
    void reloadAmounts();

    // Calls out of the workbench.
    // Shows the embedded accounting-fetch panel for an item code.
    void Call_Cwqs(const QString &itemCode);
    // Takes a fetched total into the focused tagged cell and saves it.
    void CwqsCl(double value);
    // The working paper of an adjusted item (its indicator).
    void TransTzxmMx(int swzbid);
    // Goes to a category: in this list when it is in this menu group, else in
    // a second workbench on its group.
    void CtQuery(int target);
    // Takes the prior year's loss carry-over data.
    void LTqMbksClick();
    // Starts the operating system's calculator.
    void ActionCalc();
    // The item code of the focused cell: the item's fetch code of the
    // column's tag when the cell is editable, else empty.
    QString focusedItemCode() const;
    // Hands the fetch panel the focused cell's item code, when the page
    // fetches, balances exist and the lower panel shows.
    void refreshFetchPanel();
    core::TFrm_Sds_Base *fetchPanel() const { return m_cwqs.data(); }
    // Whether this workbench stored anything since it was opened.
    bool savedAnything() const { return m_savedAnything; }
    void noteSaved() { m_savedAnything = true; }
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
    QWidget *PRGrid = nullptr;
    QWidget *PRTzzs = nullptr;
    settle::ClickLabel *LTzxm[4] = {};
    QFrame *ITzxmSel = nullptr;
    settle::SwzbView *DGSwzb = nullptr;
    settle::QttzPage *PRQttz = nullptr;
    QWidget *PRDabiao = nullptr;
    QWidget *PREmpty = nullptr;
    QSplitter *Splitter = nullptr;
    QWidget *PRSm = nullptr;
    settle::ClickLabel *PSm1 = nullptr;
    settle::ClickLabel *PSm2 = nullptr;
    QStackedWidget *PSmPages = nullptr;
    QWidget *PSmCwsj = nullptr;
    QWidget *PSmTxsm = nullptr;
    QTextEdit *MTs = nullptr;
    settle::ClickLabel *LDis = nullptr;
    QWidget *PSmCz = nullptr;
    settle::ClickLabel *LDis1 = nullptr;
    settle::ClickLabel *PTqMbks = nullptr;
    settle::ClickLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;

    settle::SwzbModel *CdsSwzb = nullptr;

    // State, readable by the tests and the dump.
    QString currentCategory() const { return m_curFlid; }
    int currentTab() const { return m_curTab; }
    int tzxmTab() const { return m_tzxmTab; }
    bool isReady() const { return m_ready; }
    bool valuesChanged() const { return m_valuesChanged; }
    const QStringList &trace() const { return m_trace; }
    const QVector<settle::SwzbFlRow> &tabRows() const { return m_tabs; }
    // The categories the list shows, in order.
    QVector<int> listedCategories() const;
    // The editable cells in the order Enter visits them (item id, field in upper case).
    const QVector<QPair<int, QString>> &enterOrder() const { return m_enterOrder; }
    // The forms hosted in pages, in the order they were first loaded.
    QList<core::TFrm_Sds_Base *> hostedForms() const;
    // The file the diagnostic trace is written to.
    static QString traceFile();
    // The tab slot whose label carries that tab id, -1 when none.
    int tabSlotOf(int tabId) const;
    int markedTabSlot() const { return m_markedSlot; }
    // The column's link to the item's fetch codes: 1 to 4 for the first four
    // amount columns the category names, else 0.
    int columnTag(int column) const { return column >= 0 && column < settle::SwzbColumnCount ? m_colTag[column] : 0; }

public slots:
    void done(int result) override;
    void DGClick();
    void DGChangeNode();
    void LKjkmClick(int slot);
    void TzxmTabClick(int tab);
    void DGSwzbClick();
    void DGSwzbKeyEnter();
    void LDisClick();
    void LDis1Click();
    void ToggleLowerPanel();
    void PSm1Click();
    void PSm2Click();
    void PHideClick();
    void Image20Click();
    void Label1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void addTrace(const QString &line) { m_trace << line; }
    QVector<settle::SwzbFlRow> readCategoryRows(int mxlb);
    void QueryFlNoMx();
    void SetLeftTab();
    void FilterSwzbFl();
    void SetRightVisible(int jmlx);
    void SetCwqsTbsm();
    void InitDabiaoForm();
    void InitDefaultForm();
    void SetDefaultRightTitle();
    void QueryQswzb();
    void LoadAmounts(QHash<int, QVector<double>> *byItem);
    void TzxmQuery();
    void setfocusdelist();
    void setfirst();
    void focusEntry(int index);
    void setInstructions(const QString &text);
    void showPageInstructions(bool afterChangeNode);
    void onRowChanged();
    void onCellEdited(int row, const QString &field, const QString &text);
    bool saveSwzbCell(int itemId, const QString &column, const QString &value);
    // Runs the settlement calculation when the figures are out of date;
    // true when it ran.
    bool bringFiguresCurrent();
    void SsxxSave();
    void moveTabMarker(int slot);
    void moveTzxmMarker(int tab);
    void markCurrentCategory();
    const settle::SwzbFlRow *currentRow() const;
    bool categoryListIsShown() const;
    bool selectListed(int categoryId);
    void openSecondWorkbench(int group, int target);
    int focusedTag(int *row, int *gridColumn) const;

    // State.
    QString m_curFlid = QStringLiteral("0");
    int m_curTab = 0;
    int m_tzxmTab = 0;
    bool m_ready = false;
    int m_panelHeight = 200;
    bool m_valuesChanged = false;
    bool m_builtByChange = false;
    bool m_building = false;
    int m_markedSlot = -1;
    int m_shownKind = -1;
    QStringList m_trace;

    QVector<settle::SwzbFlRow> m_tabs;
    QVector<settle::SwzbFlRow> m_categories;     // every listed category of the group
    QVector<int> m_shown;                        // indexes into m_categories the list shows
    settle::SwzbFlRow m_page;                    // the category whose page is built
    QVector<settle::SwzbFormula> m_formulas;
    QSet<int> m_workingPapers;
    QVector<QPair<int, QString>> m_enterOrder;
    int m_enterPos = 0;
    QList<QPointer<core::TFrm_Sds_Base>> m_hosted;
    QStackedLayout *m_hostLayout = nullptr;
    int m_colTag[settle::SwzbColumnCount] = {};
    bool m_balances = false;
    bool m_savedAnything = false;
    QPointer<core::TFrm_Sds_Base> m_cwqs;
};
