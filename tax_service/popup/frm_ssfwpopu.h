#pragma once
// The tax-service browser: the tree of practice notes, answers and law
// categories on the left; on the right the law list of a law node or the page
// of an item. ii_ParamId is the node to show first (in the law-year view, the
// year); ii_Mode 1 is the category view, anything else the law-year view.
// A keyword search turns the tree into a flat list of the matching items.

#include "baseform.h"
#include "servicepage.h"

#include <QLabel>
#include <QPrinter>
#include <QVector>
#include <functional>

class QComboBox;
class QLineEdit;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QTextBrowser;
class QTreeView;
class QModelIndex;
class QUrl;

namespace taxservice {

// A row of the tree query.
struct TreeRow {
    int id = 0;
    int parentid = 0;
    QString MC;
    int xh = 0;
    int IsMx = 0;
    int lx = 0;
};

} // namespace taxservice

class TFrm_SsfwPopu : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_SsfwPopu(QWidget *parent = nullptr);
    ~TFrm_SsfwPopu() override;

    void FormShow(QObject *sender) override;

    // Builds the tree (mode 1 categories, 2 law years, 3 search results) and
    // shows node `value`. False when a search found nothing (the tree is kept).
    bool InitTree(int value, int mode);
    // Shows the page of node `id`, or the welcome page for a node without content.
    void Refress(int id);
    // Reads kind, title and number of node `id` into the shared state.
    void GetYwLx(int id);
    // The page text of item `id`.
    QString ReplaceHtml(int id);
    bool IsMx(int id);
    // Lists the laws below node `id` in the grid.
    void ShowMX(int id);

    QTreeView *dxDBTree = nullptr;
    QStandardItemModel *treeModel = nullptr;
    QStackedWidget *cxPage = nullptr;
    QTableView *DBGrid = nullptr;
    QStandardItemModel *gridModel = nullptr;
    QTextBrowser *WebBrowser1 = nullptr;
    QComboBox *cxCom_Lx = nullptr;
    QLineEdit *cxText = nullptr;
    taxservice::LinkText *Label3 = nullptr;
    taxservice::LinkText *L_Print = nullptr;
    taxservice::LinkText *L_Close = nullptr;
    taxservice::LinkText *Label2 = nullptr;
    QLabel *Panel3 = nullptr;

    // The node the tree shows as current (0 when the tree is empty).
    int currentNode() const;
    // The rows of the last tree query, in its order.
    const QVector<taxservice::TreeRow> &treeRows() const { return m_rows; }
    // The image of a node: 0 for a root, 1 deeper.
    int dxDBTreeGetImageIndex(const QModelIndex &index) const;
    // The address of the page shown (the welcome page's file; empty for an item page).
    QString pageAddress() const { return m_address; }

    QPrinter *printer() { return &m_printer; }
    // Runs the detail window modally; tests replace it.
    std::function<int(core::TFrm_Sds_Base *)> runChild;

public slots:
    void dxDBTreeClick();
    void DBGridDblClick();
    void Label3Click();
    void L_PrintClick();
    void L_CloseClick();
    void Label2Click();
    // A link on the page: a note or an answer is selected in the tree and
    // shown (shown alone when the tree does not hold it, as in a search's
    // list); a law opens in the detail window, as from the law list.
    void followLink(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTree(int value);
    void showPage(const QString &html, const QString &address);
    void showGridRows(const QString &sql, const QVariantList &params);
    void runDetail(int item, bool ask);

    QVector<taxservice::TreeRow> m_rows;
    QString m_address;
    QPrinter m_printer;
};
