#include "frm_ssfwpopu.h"

#include "apppaths.h"
#include "dmsds.h"
#include "frm_ssfwmx.h"
#include "msgbox.h"
#include "taxservice.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTextBrowser>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QHash>

using taxservice::guarded;
using taxservice::shared;

namespace {

enum Role { IdRole = Qt::UserRole + 1, ParentRole, LxRole, IsMxRole };

const QString kTreeColumns = QStringLiteral("Select id,parentid,MC,xh,IsMx,lx From ZOVO_SSFW where YXBZ=1 and ");


// A keyword for LIKE: its own "%", "_" and "\" stand for themselves.
QString likePattern(const QString &keyword)
{
    QString k = keyword;
    k.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    k.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    k.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + k + QLatin1Char('%');
}

} // namespace

TFrm_SsfwPopu::TFrm_SsfwPopu(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_SsfwPopu"));
    setWindowTitle(QStringLiteral("涉税服务"));
    taxservice::preparePrinter(m_printer);
    resize(960, 640);

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("类别")));
    cxCom_Lx = new QComboBox;
    cxCom_Lx->setObjectName(QStringLiteral("cxCom_Lx"));
    bar->addWidget(cxCom_Lx);
    cxText = new QLineEdit;
    cxText->setObjectName(QStringLiteral("cxText"));
    cxText->setPlaceholderText(QStringLiteral("输入关键字"));
    cxText->installEventFilter(this);
    bar->addWidget(cxText, 1);
    Label3 = new taxservice::LinkText(QStringLiteral("搜索"), QStringLiteral("Label3"));
    bar->addWidget(Label3);
    bar->addSpacing(24);
    Label2 = new taxservice::LinkText(QStringLiteral("我要提问"), QStringLiteral("Label2"));
    Label2->setVisible(false);
    bar->addWidget(Label2);
    L_Print = new taxservice::LinkText(QStringLiteral("打印"), QStringLiteral("L_Print"));
    bar->addWidget(L_Print);
    L_Close = new taxservice::LinkText(QStringLiteral("关闭"), QStringLiteral("L_Close"));
    bar->addWidget(L_Close);
    layout->addLayout(bar);

    auto *split = new QSplitter(Qt::Horizontal);
    dxDBTree = new QTreeView;
    dxDBTree->setObjectName(QStringLiteral("dxDBTree"));
    dxDBTree->setHeaderHidden(true);
    dxDBTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeModel = new QStandardItemModel(this);
    dxDBTree->setModel(treeModel);
    split->addWidget(dxDBTree);

    cxPage = new QStackedWidget;
    cxPage->setObjectName(QStringLiteral("cxPage"));
    DBGrid = new QTableView;
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->verticalHeader()->setVisible(false);
    gridModel = new QStandardItemModel(0, 4, this);
    gridModel->setHorizontalHeaderLabels(
        {QStringLiteral("法规名称"), QStringLiteral("文号"), QStringLiteral("发文日期"), QStringLiteral("发文单位")});
    DBGrid->setModel(gridModel);
    DBGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    cxPage->addWidget(DBGrid);
    WebBrowser1 = new QTextBrowser;
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setOpenLinks(false);
    WebBrowser1->setSearchPaths({desk::programFile(QStringLiteral("Template"))});
    cxPage->addWidget(WebBrowser1);
    split->addWidget(cxPage);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 700});
    layout->addWidget(split, 1);

    Panel3 = new QLabel;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    layout->addWidget(Panel3);

    runChild = [](core::TFrm_Sds_Base *form) { return form->exec(); };

    connect(dxDBTree, &QTreeView::clicked, this, [this] { dxDBTreeClick(); });
    connect(DBGrid, &QTableView::doubleClicked, this, [this] { DBGridDblClick(); });
    connect(Label3, &taxservice::LinkText::clicked, this, &TFrm_SsfwPopu::Label3Click);
    connect(L_Print, &taxservice::LinkText::clicked, this, &TFrm_SsfwPopu::L_PrintClick);
    connect(L_Close, &taxservice::LinkText::clicked, this, &TFrm_SsfwPopu::L_CloseClick);
    connect(Label2, &taxservice::LinkText::clicked, this, &TFrm_SsfwPopu::Label2Click);
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this, &TFrm_SsfwPopu::followLink);
}

TFrm_SsfwPopu::~TFrm_SsfwPopu() = default;

void TFrm_SsfwPopu::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    guarded([this] {
        GetYwLx(ii_ParamId);
        if (ii_Mode != 1)
            ii_Mode = 2;
        InitTree(ii_ParamId, ii_Mode);   // shows the node's page
        cxPage->setCurrentIndex(shared().current.kind == QLatin1String("FG") ? 0 : 1);
        shared().clickMode = 1;
        cxCom_Lx->clear();
        cxCom_Lx->addItems({QStringLiteral("全部"), QStringLiteral("实务"), QStringLiteral("问答"), QStringLiteral("法规")});
        cxCom_Lx->setCurrentIndex(0);
    });
    dxDBTreeClick();
}

bool TFrm_SsfwPopu::InitTree(int value, int mode)
{
    QString sql;
    QVariantList params;
    if (mode == 3) {
        const QString keyword = cxText->text().trimmed();
        const QString pattern = likePattern(keyword);
        // Latin letters match in either case (both sides folded: a server's
        // "like" tells the cases apart, the embedded engine's does not).
        sql = QStringLiteral(
            "select s.id, 0 as parentid, s.MC, s.xh, s.IsMx, s.lx from ZOVO_SSFW s "
            "where s.YXBZ = 1 and s.IsMx = 1 and exists (select 1 from ZOVO_SSFWMX m where m.id = s.id) "
            "and (lower(s.FWDW) like lower(?) escape '\\' or lower(s.MC) like lower(?) escape '\\' or lower(s.BT) like lower(?) escape '\\' "
            "or lower(s.ZH) like lower(?) escape '\\' "
            "or exists (select 1 from ZOVO_SSFWMX m where m.id = s.id and lower(m.nr) like lower(?) escape '\\'))");
        params = {pattern, pattern, pattern, pattern, pattern};
        const int lx = cxCom_Lx->currentIndex();
        if (lx >= 1 && lx <= 3) {
            sql += QStringLiteral(" and s.lx = ?");
            params << lx;
        }
        sql += QStringLiteral(" order by s.lx, s.id");
    } else {
        QStringList parts{kTreeColumns + QStringLiteral("lx=1"), kTreeColumns + QStringLiteral("lx=2")};
        if (mode == 1)
            parts << kTreeColumns + QStringLiteral("lx=3 and IsMx=0");
        else
            parts << QStringLiteral("Select id,parentid,MC,xh,IsMx,lx From ZOVO_SSFW where id=31 "
                                    "union select 2007,31,'2007年',0,0,3 union select 2008,31,'2008年',1,0,3 "
                                    "union select 2009,31,'2009年',1,0,3");
        // id last: two year nodes share their order.
        sql = parts.join(QStringLiteral(" union ")) + QStringLiteral(" order by parentid,xh,id");
    }
    QSqlQuery q = taxservice::yearDb().exec(sql, params);
    QVector<taxservice::TreeRow> rows;
    while (q.next()) {
        taxservice::TreeRow r;
        r.id = q.value(0).toInt();
        r.parentid = q.value(1).toInt();
        r.MC = q.value(2).toString();
        r.xh = q.value(3).toInt();
        r.IsMx = q.value(4).toInt();
        r.lx = q.value(5).toInt();
        rows << r;
    }
    if (mode == 3 && rows.isEmpty()) {
        core::ShowMessageOK(QStringLiteral("没有找到符合查询条件的记录!"));
        shared().clickMode = 1;
        return false;
    }
    m_rows = rows;
    buildTree(value);
    Refress(value);
    return true;
}

void TFrm_SsfwPopu::buildTree(int value)
{
    dxDBTree->setUpdatesEnabled(false);
    treeModel->clear();
    const QIcon rootIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon nodeIcon = style()->standardIcon(QStyle::SP_FileIcon);
    QVector<QStandardItem *> made;
    QHash<int, QStandardItem *> items;
    made.reserve(m_rows.size());
    items.reserve(m_rows.size());
    for (const taxservice::TreeRow &r : m_rows) {
        auto *item = new QStandardItem(r.MC);
        item->setEditable(false);
        item->setData(r.id, IdRole);
        item->setData(r.parentid, ParentRole);
        item->setData(r.lx, LxRole);
        item->setData(r.IsMx, IsMxRole);
        item->setIcon(r.parentid == 0 ? rootIcon : nodeIcon);
        made << item;
        if (!items.contains(r.id))
            items.insert(r.id, item);
    }
    // Rows whose parent is not among the rows are not shown, as in a tree
    // bound to the query with root value 0; nor are rows whose parent links
    // run in a circle.
    auto below = [](QStandardItem *node, QStandardItem *ancestor) {
        for (QStandardItem *p = node; p; p = p->parent())
            if (p == ancestor)
                return true;
        return false;
    };
    QStandardItem *root = treeModel->invisibleRootItem();
    QVector<QStandardItem *> unplaced;
    for (int i = 0; i < m_rows.size(); ++i) {
        QStandardItem *item = made[i];
        QStandardItem *parent = m_rows[i].parentid == 0 ? root : items.value(m_rows[i].parentid);
        if (items.value(m_rows[i].id) != item || !parent || (parent != root && below(parent, item)))
            unplaced << item;
        else
            parent->appendRow(item);
    }
    for (QStandardItem *item : std::as_const(unplaced))
        if (!item->parent() && !item->model())
            delete item;   // with the rows placed below it
    dxDBTree->collapseAll();
    QModelIndex at;
    if (QStandardItem *item = items.value(value); item && item->model())
        at = item->index();
    else if (treeModel->rowCount() > 0)
        at = treeModel->index(0, 0);
    if (at.isValid()) {
        dxDBTree->setCurrentIndex(at);
        dxDBTree->scrollTo(at);
    }
    dxDBTree->setUpdatesEnabled(true);
}

int TFrm_SsfwPopu::currentNode() const
{
    const QModelIndex at = dxDBTree->currentIndex();
    return at.isValid() ? at.data(IdRole).toInt() : 0;
}

int TFrm_SsfwPopu::dxDBTreeGetImageIndex(const QModelIndex &index) const
{
    return index.parent().isValid() ? 1 : 0;
}

void TFrm_SsfwPopu::Refress(int id)
{
    if (IsMx(id)) {
        showPage(ReplaceHtml(id), QString());
    } else {
        QString address;
        const QString page = taxservice::welcomePage(&address);
        showPage(page, address);
    }
}

void TFrm_SsfwPopu::GetYwLx(int id)
{
    shared().current = taxservice::readItem(taxservice::yearDb(), id, shared().current);
}

QString TFrm_SsfwPopu::ReplaceHtml(int id)
{
    return taxservice::renderPage(taxservice::yearDb(), id);
}

bool TFrm_SsfwPopu::IsMx(int id)
{
    bool found = false;
    const bool mx = taxservice::isContentItem(taxservice::yearDb(), id, &found);
    if (!found && ii_Mode != 2)
        core::ShowMessageOK(QStringLiteral("参数错误"));
    return mx;
}

void TFrm_SsfwPopu::ShowMX(int id)
{
    gridModel->removeRows(0, gridModel->rowCount());
    for (const yeardb::ServiceLaw &law : yeardb::get_ssfw(taxservice::yearDb(), id)) {
        QList<QStandardItem *> cells{new QStandardItem(law.Bt), new QStandardItem(law.zh),
                                     new QStandardItem(law.FWRQ), new QStandardItem(law.FWDW)};
        cells[0]->setData(law.id, IdRole);
        gridModel->appendRow(cells);
    }
}

void TFrm_SsfwPopu::showGridRows(const QString &sql, const QVariantList &params)
{
    gridModel->removeRows(0, gridModel->rowCount());
    QSqlQuery q = taxservice::yearDb().exec(sql, params);
    while (q.next()) {
        QList<QStandardItem *> cells{new QStandardItem(q.value(QStringLiteral("BT")).toString()),
                                     new QStandardItem(q.value(QStringLiteral("ZH")).toString()),
                                     new QStandardItem(q.value(QStringLiteral("FWRQ")).toString()),
                                     new QStandardItem(q.value(QStringLiteral("FWDW")).toString())};
        cells[0]->setData(q.value(QStringLiteral("id")).toInt(), IdRole);
        gridModel->appendRow(cells);
    }
}

void TFrm_SsfwPopu::showPage(const QString &html, const QString &address)
{
    WebBrowser1->setHtml(html);
    m_address = address;
}

void TFrm_SsfwPopu::dxDBTreeClick()
{
    if (shared().busy)
        return;
    shared().busy = true;
    struct Release {
        ~Release() { shared().busy = false; }
    } release;
    guarded([this] {
        const QModelIndex at = dxDBTree->currentIndex();
        if (!at.isValid())
            return;
        const int id = at.data(IdRole).toInt();
        const int lx = at.data(LxRole).toInt();
        const QString name = at.data(Qt::DisplayRole).toString();
        if (shared().clickMode == 1 && lx == 3) {
            cxPage->setCurrentIndex(0);
            if (ii_Mode == 2) {
                if (name == QStringLiteral("税收法规"))
                    showGridRows(QStringLiteral("select * from ZOVO_SSFW where id in (select min(id) from ZOVO_SSFW "
                                                "where lx=3 and nd in (2007,2008,2009) group by zh) "
                                                "order by FWRQ desc, id"),
                                 {});
                else
                    showGridRows(QStringLiteral("select * from ZOVO_SSFW where id in (select min(id) from ZOVO_SSFW "
                                                "where lx=3 and nd=? group by zh) order by FWRQ desc, id"),
                                 {id});
            } else if (name == QStringLiteral("国税法规") || name == QStringLiteral("地税法规")) {
                const int other = name == QStringLiteral("国税法规") ? 1 : 2;
                showGridRows(QStringLiteral("select * from ZOVO_SSFW where (GdsBZ=3 or GdsBZ=?) and parentid in "
                                            "(select id from ZOVO_SSFW where parentid=?) order by FWRQ desc, id"),
                             {other, at.data(ParentRole).toInt()});
            } else {
                ShowMX(id);
            }
            if (gridModel->rowCount() > 0)
                DBGrid->setCurrentIndex(gridModel->index(0, 0));
        } else {
            cxPage->setCurrentIndex(1);
            Refress(id);
        }
        Panel3->setText(lx == 3 ? QString() : taxservice::kReferenceNote);
    });
}

void TFrm_SsfwPopu::Label3Click()
{
    guarded([this] {
        if (cxText->text().trimmed().isEmpty()) {
            InitTree(ii_ParamId, ii_Mode);   // shows the node's page
            shared().clickMode = 1;
            cxCom_Lx->setCurrentIndex(0);
            return;
        }
        cxPage->setCurrentIndex(1);
        shared().clickMode = 2;
        InitTree(31, 3);
    });
    dxDBTreeClick();
}

void TFrm_SsfwPopu::DBGridDblClick()
{
    guarded([this] {
        const QModelIndex at = DBGrid->currentIndex();
        if (gridModel->rowCount() == 0 || !at.isValid())
            return;
        const int id = gridModel->index(at.row(), 0).data(IdRole).toInt();
        if (id >= 1)
            runDetail(id, false);
    });
}

void TFrm_SsfwPopu::runDetail(int item, bool ask)
{
    shared().presetItem = item;
    shared().askFlag = ask;
    auto *form = core::newForm<TFrm_SsfwMx>();
    QPointer<TFrm_SsfwMx> guard(form);
    struct Release {
        QPointer<TFrm_SsfwMx> &form;
        ~Release()
        {
            if (form)
                core::freeForm(form);
        }
    } release{guard};
    runChild(form);
}

void TFrm_SsfwPopu::L_PrintClick()
{
    if (cxPage->currentIndex() == 0) {
        DBGridDblClick();
        return;
    }
    guarded([this] {
        QString title = WebBrowser1->documentTitle();
        if (title.isEmpty())
            title = windowTitle();
        taxservice::printPage(this, m_printer, *WebBrowser1->document(), title, m_address);
    });
}

void TFrm_SsfwPopu::L_CloseClick()
{
    close();
}

void TFrm_SsfwPopu::Label2Click()
{
    guarded([this] { runDetail(0, true); });
}

void TFrm_SsfwPopu::followLink(const QUrl &url)
{
    const int id = taxservice::linkedItem(url);
    if (id <= 0)
        return;
    bool inTree = false;
    guarded([&] {
        if (taxservice::readItem(taxservice::yearDb(), id).kind == QLatin1String("FG")) {
            runDetail(id, false);
            return;
        }
        const QModelIndexList hits =
            treeModel->match(treeModel->index(0, 0), IdRole, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
        if (!hits.isEmpty()) {
            dxDBTree->setCurrentIndex(hits.first());
            dxDBTree->scrollTo(hits.first());
            inTree = true;
            return;
        }
        cxPage->setCurrentIndex(1);
        Refress(id);
        Panel3->setText(taxservice::kReferenceNote);
    });
    if (inTree)
        dxDBTreeClick();
}

bool TFrm_SsfwPopu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxText && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter searches; it must not reach the dialog's default button.
            if (!cxText->text().isEmpty())
                Label3Click();
            return true;
        }
    }
    return core::TFrm_Sds_Base::eventFilter(watched, event);
}
