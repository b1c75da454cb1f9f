#include "glywlists.h"
#include "transaction.h"

#include "affiliatedeals.h"
#include "affiliatesummary.h"
#include "corekit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using core::DMSds;
using core::ShowMessageOK;

namespace {

sqlsrv::SqlConnection &conn()
{
    return *DMSds->Conn;
}

// A list form's body: an optional title, a two-column grid and a row of
// buttons at the bottom right (answered in the order of `captions`).
QList<QPushButton *> buildList(core::TFrm_Sds_Base *form, const QString &title, const QStringList &headers,
                               int firstWidth, const QStringList &captions, QStandardItemModel **model, QTableView **grid)
{
    auto *layout = new QVBoxLayout(form);
    if (!title.isEmpty())
        layout->addWidget(new QLabel(title, form));
    *model = new QStandardItemModel(0, int(headers.size()), form);
    (*model)->setHorizontalHeaderLabels(headers);
    *grid = new QTableView(form);
    (*grid)->setObjectName(QStringLiteral("grid"));
    (*grid)->setModel(*model);
    (*grid)->setSelectionBehavior(QAbstractItemView::SelectRows);
    (*grid)->setSelectionMode(QAbstractItemView::SingleSelection);
    (*grid)->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (*grid)->verticalHeader()->hide();
    (*grid)->horizontalHeader()->setStretchLastSection(true);
    (*grid)->setColumnWidth(0, firstWidth);
    layout->addWidget(*grid, 1);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    QList<QPushButton *> buttons;
    for (const QString &caption : captions) {
        auto *b = new QPushButton(caption, form);
        b->setAutoDefault(false);
        bar->addWidget(b);
        buttons << b;
    }
    layout->addLayout(bar);
    QObject::connect(buttons.last(), &QPushButton::clicked, form, &QDialog::close);
    return buttons;
}

// The editor opened on one table (for 609 on one invested enterprise), then freed.
void openTable(const std::function<int(core::TFrm_Sds_Base *)> &run, int bbid, int sbbh, const QString &mode,
               const QString &key)
{
    auto *editor = qobject_cast<Tfrm_AffiliateDeals *>(core::FindAppForm(QStringLiteral("frm_AffiliateDeals")));
    if (!editor) {
        editor = core::newForm<Tfrm_AffiliateDeals>();
        editor->FormCreate(editor);
    }
    const QString year = QString::number(core::GISsnd);
    editor->ii_bbid = bbid;
    editor->ii_sbbh = sbbh;
    editor->ii_nsrid = core::GVs_NsrID;
    editor->is_ssqr = year + QStringLiteral("-01-01");
    editor->is_sszr = year + QStringLiteral("-12-31");
    editor->is_qysdsbblx = QStringLiteral("6");
    editor->is_EditMode = mode;
    editor->is_btznsrsbh = key;
    editor->FormShow(editor);
    run(editor);
    core::freeForm(editor);
}

int firstSbbh(int bbid, const QString &key = QString(), bool byKey = false)
{
    QString sql = QStringLiteral("select sbbh from Zovo_2008glywbb where ssnd = ? and nsrid = ? and bbid = ?");
    QVariantList params{core::GISsnd, core::GVs_NsrID, bbid};
    if (byKey) {
        sql += QStringLiteral(" and v20 = ?");
        params << key;
    }
    QSqlQuery q = conn().exec(sql, params);
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TFrm_GlywMain

TFrm_GlywMain::TFrm_GlywMain(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setWindowTitle(QStringLiteral("企业年度关联业务往来报告表"));
    setFixedSize(560, 420);
    const QList<QPushButton *> b = buildList(this, QString(), {QStringLiteral("报表名称"), QStringLiteral("报表状态")}, 360,
                                             {QStringLiteral("录入"), QStringLiteral("删除"), QStringLiteral("关闭")},
                                             &m_model, &m_grid);
    QPushButton *input = b.at(0);
    B_delete = b.at(1);
    runChild = [](core::TFrm_Sds_Base *form) { return form->exec(); };
    connect(input, &QPushButton::clicked, this, &TFrm_GlywMain::inputClick);
    connect(B_delete, &QPushButton::clicked, this, &TFrm_GlywMain::deleteClick);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { inputClick(); });
    connect(m_grid, &QTableView::clicked, this, [this] { updateDelete(); });
}

void TFrm_GlywMain::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    initfrom();
}

QString TFrm_GlywMain::getbbzt(int bbid) const
{
    return firstSbbh(bbid) != 0 || conn().exec(QStringLiteral("select 1 from Zovo_2008glywbb where ssnd = ? and nsrid = ? "
                                                                "and bbid = ?"),
                                                 {core::GISsnd, core::GVs_NsrID, bbid})
                                           .next()
               ? QStringLiteral("已录入")
               : QStringLiteral("未录入");
}

int TFrm_GlywMain::getsbbh(int bbid) const
{
    return firstSbbh(bbid);
}

void TFrm_GlywMain::initfrom()
{
    m_model->removeRows(0, m_model->rowCount());
    try {
        QSqlQuery q = conn().exec(QStringLiteral("select id, bbdm, bbmc from ZOVO_dm_bbdm where ssdn = ? and bblx = 6 "
                                                 "and yxbz = 1 order by xh"),
                                  {core::GISsnd});
        while (q.next()) {
            auto *name = new QStandardItem(q.value(2).toString());
            name->setData(q.value(0).toInt(), Qt::UserRole);
            name->setData(q.value(1).toString(), Qt::UserRole + 1);
            m_model->appendRow({name, new QStandardItem(getbbzt(q.value(0).toInt()))});
        }
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
    }
    setCurrentRow(0);
}

int TFrm_GlywMain::currentRow() const
{
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void TFrm_GlywMain::setCurrentRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(row, 0));
    updateDelete();
}

void TFrm_GlywMain::updateDelete()
{
    const int row = currentRow();
    B_delete->setEnabled(row >= 0 && m_model->item(row, 1)->text() != QStringLiteral("未录入"));
}

void TFrm_GlywMain::inputClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const int bbid = m_model->item(row, 0)->data(Qt::UserRole).toInt();
    if (bbid != 609) {
        openTable(runChild, bbid, getsbbh(bbid), QString(), QString());
    } else {
        auto *list = qobject_cast<TFrm_GlywB8 *>(core::FindAppForm(QStringLiteral("Frm_GlywB8")));
        if (!list) {
            list = core::newForm<TFrm_GlywB8>(this);
            list->setObjectName(QStringLiteral("Frm_GlywB8"));
            list->FormCreate(list);
        }
        list->runChild = runChild;
        list->FormShow(list);
        runChild(list);
        core::freeForm(list);
    }
    initfrom();
    setCurrentRow(row);
}

void TFrm_GlywMain::deleteClick()
{
    const int row = currentRow();
    if (row < 0 || m_model->item(row, 1)->text() == QStringLiteral("未录入"))
        return;
    const int bbid = m_model->item(row, 0)->data(Qt::UserRole).toInt();
    const QString name = m_model->item(row, 0)->text();
    if (core::ShowMessageYESNO(QStringLiteral("删除后将不能恢复,确定要删除《") + name + QStringLiteral("》报表吗？"), 2) != 1)
        return;
    if (bbid == 609
        && core::ShowMessageYESNO(QStringLiteral("将会删除《") + name + QStringLiteral("》所有明细，是否继续"), 2) != 1)
        return;
    try {
        const int number = firstSbbh(bbid);
        const QString refused = sqlsrv::commitUnlessRefused(conn(), [&] {
            conn().exec(QStringLiteral("delete from Zovo_2008glywbbmx where nsrid = ? and ssnd = ? and bbid = ? and sbbh = ?"),
                        {core::GVs_NsrID, core::GISsnd, bbid, number});
            conn().exec(QStringLiteral("delete from Zovo_2008glywbb where nsrid = ? and ssnd = ? and bbid = ?"),
                        {core::GVs_NsrID, core::GISsnd, bbid});
            // The summary no longer counts a table that is gone.
            QString error;
            if (affiliate::feedsSummary(bbid) && !affiliate::refreshSummary(conn(), core::GISsnd, core::GVs_NsrID, &error))
                return error.isEmpty() ? QStringLiteral("关联交易汇总表未能更新") : error;
            return QString();
        });
        if (!refused.isEmpty()) {
            ShowMessageOK(QStringLiteral("删除失败：") + refused);
            return;
        }
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(QStringLiteral("删除失败：") + e.message());
        return;
    }
    initfrom();
    setCurrentRow(row);
}

// ---------------------------------------------------------------------------
// TFrm_GlywB8

TFrm_GlywB8::TFrm_GlywB8(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setWindowTitle(QStringLiteral("投资企业明细"));
    resize(620, 400);
    const QList<QPushButton *> b =
        buildList(this, QStringLiteral("投资明细"), {QStringLiteral("被投资企业名称"), QStringLiteral("被投资企业纳税人识别号")},
                  300, {QStringLiteral("增加"), QStringLiteral("修改"), QStringLiteral("删除"), QStringLiteral("关闭")},
                  &m_model, &m_grid);
    QPushButton *add = b.at(0);
    B_update = b.at(1);
    B_delete = b.at(2);
    runChild = [](core::TFrm_Sds_Base *form) { return form->exec(); };
    connect(add, &QPushButton::clicked, this, &TFrm_GlywB8::addClick);
    connect(B_update, &QPushButton::clicked, this, &TFrm_GlywB8::updateClick);
    connect(B_delete, &QPushButton::clicked, this, &TFrm_GlywB8::deleteClick);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { updateClick(); });
}

void TFrm_GlywB8::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    initform();
}

void TFrm_GlywB8::initform()
{
    m_model->removeRows(0, m_model->rowCount());
    try {
        // An enterprise is listed by the key its header and lines carry (v20,
        // v29), with the name of its line of group 1; the number typed in the
        // sheet may carry blanks the key does not.
        QSqlQuery q = conn().exec(QStringLiteral("select (select m.v1 from Zovo_2008glywbbmx m where m.ssnd = h.ssnd "
                                                 "and m.nsrid = h.nsrid and m.bbid = 609 and m.v30 = '1' and m.v29 = h.v20 "
                                                 "order by m.xh, m.rowid limit 1), h.v20 from Zovo_2008glywbb h where h.ssnd = ? "
                                                 "and h.bbid = 609 and h.nsrid = ? and coalesce(h.v20, '') <> '' "
                                                 "order by h.rowid"),
                                  {core::GISsnd, core::GVs_NsrID});
        while (q.next()) {
            auto *name = new QStandardItem(q.value(0).toString().left(100));
            name->setData(609, Qt::UserRole);
            m_model->appendRow({name, new QStandardItem(q.value(1).toString().left(100))});
        }
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
    }
    const bool any = m_model->rowCount() > 0;
    B_update->setEnabled(any);
    B_delete->setEnabled(any);
    setCurrentRow(0);
}

int TFrm_GlywB8::currentRow() const
{
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void TFrm_GlywB8::setCurrentRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(row, 0));
}

void TFrm_GlywB8::openEditor(const QString &mode, const QString &key)
{
    openTable(runChild, 609, firstSbbh(609), mode, key);
    initform();
}

void TFrm_GlywB8::addClick()
{
    openEditor(QStringLiteral("ADD"), QString());
}

void TFrm_GlywB8::updateClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    openEditor(QStringLiteral("UPDATE"), m_model->item(row, 1)->text());
}

void TFrm_GlywB8::deleteClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString key = m_model->item(row, 1)->text();
    if (core::ShowMessageYESNO(QStringLiteral("确定要删除对外投资企业 ") + m_model->item(row, 0)->text()
                                   + QStringLiteral(" 报表明细吗？"),
                               2)
        != 1)
        return;
    int removed = 0;
    try {
        const int number = firstSbbh(609, key, true);
        sqlsrv::runInTransaction(conn(), [&] {
            removed += conn().exec(QStringLiteral("delete from Zovo_2008glywbbmx where nsrid = ? and ssnd = ? and bbid = 609 "
                                                  "and sbbh = ? and v29 = ?"),
                                   {core::GVs_NsrID, core::GISsnd, number, key})
                           .numRowsAffected();
            removed += conn().exec(QStringLiteral("delete from Zovo_2008glywbb where nsrid = ? and ssnd = ? and bbid = 609 "
                                                  "and v20 = ?"),
                                   {core::GVs_NsrID, core::GISsnd, key})
                           .numRowsAffected();
        });
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(QStringLiteral("删除失败：") + e.message());
        return;
    }
    if (removed == 0)
        ShowMessageOK(QStringLiteral("没有找到纳税人识别号为“%1”的被投资外国企业的报表明细，没有删除任何数据。").arg(key));
    initform();
}
