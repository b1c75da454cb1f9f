#pragma once
// What the pages of the settlement workbench and the workbench around them
// know of each other. The workbench keeps the tabs and the category list and
// puts one page in front per category; a page reaches back only through
// WorkbenchHost.

#include <QString>
#include <QStringList>
#include <QVector>

class QAbstractItemView;
class QWidget;

namespace settle {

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

class WorkbenchHost;

// The shown rows of a menu group's category table of one level (0 the tabs,
// 1 the categories listed under them), in their order; the query goes to the
// host's trace.
QVector<SwzbFlRow> readCategoryRows(int group, int mxlb, WorkbenchHost *host);

// The workbench as its pages see it.
class WorkbenchHost {
public:
    virtual ~WorkbenchHost() = default;
    // False while a page is being built: the grids' handlers then do nothing.
    virtual bool isReady() const = 0;
    // A line of the diagnostic trace.
    virtual void addTrace(const QString &line) = 0;
    // Replaces the text of the instructions box.
    virtual void setInstructions(const QString &text) = 0;
    // Shows the lower panel (fetch panel, instructions) as the category offers it.
    virtual void setupLowerPanel(const SwzbFlRow &category) = 0;
    // Hands the fetch panel the focused cell's item code, when it is shown.
    virtual void refreshFetchPanel() = 0;
    // How many categories the list shows.
    virtual int listedCount() const = 0;
    // Moves the category list to its next row, which builds that row's page;
    // false on the last row.
    virtual bool selectNextListed() = 0;
    // Something was stored since the workbench opened.
    virtual void noteSaved() = 0;
    // The working paper of an adjusted item (its indicator).
    virtual void TransTzxmMx(int swzbid) = 0;
    // Goes to another category (drill-through).
    virtual void CtQuery(int target) = 0;
};

// One page of the workbench's right side. The workbench calls these in this
// order when a category is selected: finishEdit on every page, leave on the
// page in front when another one takes its place, enter, listEntries,
// focusFirst.
class WorkbenchPage {
public:
    virtual ~WorkbenchPage() = default;
    // The page's panel in the workbench's page stack.
    virtual QWidget *panel() = 0;
    // A cell being edited is finished, and so saved.
    virtual void finishEdit() {}
    // Another page takes this one's place.
    virtual void leave() {}
    // Builds the page for the category; true when the category is current
    // then. May throw: the workbench reports the error.
    virtual bool enter(const SwzbFlRow &category) = 0;
    // After the build: the editable cells in the order Enter visits them.
    virtual void listEntries() {}
    // The first of them takes the focus.
    virtual void focusFirst() {}
    // The instructions of the focused row, on a category that shows them.
    virtual void showRowInstructions() {}
    // The grid whose focused cell the fetch panel serves, none when the page
    // has none.
    virtual QAbstractItemView *fetchGrid() const { return nullptr; }
    // The item code the focused cell fetches, empty when it fetches nothing.
    virtual QString focusedItemCode() const { return QString(); }
    // Takes a fetched total into the focused cell, when it takes one.
    virtual void takeFetchedTotal(double value) {}
};

} // namespace settle
