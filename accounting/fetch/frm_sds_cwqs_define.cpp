#include "frm_sds_cwqs_define.h"

#include "booksave.h"
#include "dmsds.h"
#include "msgbox.h"
#include "sharedglobals.h"
#include "sqlconnection.h"
#include "userformulas.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace core;

namespace {

// Columns of a grid: the two name fields and the amount code are shown; the
// row's id (0 for a new row) rides on the first cell.
enum { ColName1, ColName2, ColQsxm, ColCount };

QTableWidget *makeGrid(QWidget *parent)
{
    auto *g = new QTableWidget(0, ColCount, parent);
    g->setHorizontalHeaderLabels({QStringLiteral("一级科目名称"), QStringLiteral("二级科目名称"), QStringLiteral("取数项目")});
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

} // namespace

TFrm_Sds_Cwqs_Define::TFrm_Sds_Cwqs_Define(QWidget *parent)
    : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_Cwqs_Define"));
    setWindowTitle(QStringLiteral("财务取数定义"));
    resize(656, 421);
    auto *root = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("财务取数公式定义"), this);
    auto *g = new QGridLayout(box);
    g->addWidget(new QLabel(QStringLiteral("项目代码"), box), 0, 0);
    Edit_ItemCode = new QLineEdit(box);
    Edit_ItemCode->setReadOnly(true);
    g->addWidget(Edit_ItemCode, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("涉税项目"), box), 0, 2);
    Edit_Item = new QLineEdit(box);
    g->addWidget(Edit_Item, 0, 3);
    auto *legend = new QPlainTextEdit(QStringLiteral("取数项目代码对照：\n   1  借方累计发生额\n   2  贷方累计发生额\n"
                                                     "   3  期初余额\n   4  期末余额\n"
                                                     "   5  本年净额（不含结转本年利润的分录）"),
                                      box);
    legend->setReadOnly(true);
    g->addWidget(legend, 1, 0, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("会计制度对应财务科目"), box), 1, 1);
    DBGrid1 = makeGrid(box);
    g->addWidget(DBGrid1, 2, 1, 1, 3);
    auto *b1 = new QHBoxLayout;
    auto *add1 = new QPushButton(QStringLiteral("增加[&A]"), box);
    auto *del1 = new QPushButton(QStringLiteral("删除"), box);
    b1->addWidget(add1);
    b1->addWidget(del1);
    g->addLayout(b1, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("新会计准则对应财务科目"), box), 4, 1);
    DBGrid2 = makeGrid(box);
    g->addWidget(DBGrid2, 5, 1, 1, 3);
    auto *b2 = new QHBoxLayout;
    auto *add2 = new QPushButton(QStringLiteral("增加[&B]"), box);
    auto *del2 = new QPushButton(QStringLiteral("删除"), box);
    b2->addWidget(add2);
    b2->addWidget(del2);
    g->addLayout(b2, 6, 1);
    root->addWidget(box);
    auto *cmd = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("更新当前企业的全部取数公式"), this);
    auto *saveB = new QPushButton(QStringLiteral("保存[&S]"), this);
    auto *saveR = new QPushButton(QStringLiteral("保存并更新[&R]"), this);
    auto *close = new QPushButton(QStringLiteral("关闭[&C]"), this);
    for (QPushButton *b : {all, saveB, saveR, close})
        cmd->addWidget(b);
    root->addLayout(cmd);
    connect(add1, &QPushButton::clicked, this, [this] { addRow(1); });
    connect(add2, &QPushButton::clicked, this, [this] { addRow(2); });
    connect(del1, &QPushButton::clicked, this, [this] { deleteRow(1); });
    connect(del2, &QPushButton::clicked, this, [this] { deleteRow(2); });
    connect(saveB, &QPushButton::clicked, this, &TFrm_Sds_Cwqs_Define::save);
    connect(saveR, &QPushButton::clicked, this, &TFrm_Sds_Cwqs_Define::saveAndUpdate);
    connect(all, &QPushButton::clicked, this, &TFrm_Sds_Cwqs_Define::updateAll);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_Sds_Cwqs_Define::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    m_deleted.clear();
    DBGrid1->setRowCount(0);
    DBGrid2->setRowCount(0);
    if (is_ParamStr.isEmpty())
        return;
    Edit_ItemCode->setText(is_ParamStr);
    Edit_Item->setText(is_ItemName + QStringLiteral(" - ") + is_ColCaption);
    load(DBGrid1, 1);
    load(DBGrid2, 2);
}

void TFrm_Sds_Cwqs_Define::load(QTableWidget *grid, int kjzd)
{
    QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select id, kmmc_1, kmmc_2, qsxm from ZOVO_DM_CWQSMX "
                                                   "where ItemCode = ? and ssnd = ? and kjzd = ? order by id"),
                                    {is_ParamStr, GISsnd, kjzd});
    while (q.next()) {
        const int r = grid->rowCount();
        grid->insertRow(r);
        auto *first = new QTableWidgetItem(q.value(1).toString());
        first->setData(Qt::UserRole, q.value(0).toInt());
        grid->setItem(r, ColName1, first);
        grid->setItem(r, ColName2, new QTableWidgetItem(q.value(2).toString()));
        grid->setItem(r, ColQsxm, new QTableWidgetItem(q.value(3).toString()));
    }
}

void TFrm_Sds_Cwqs_Define::addRow(int kjzd)
{
    if (Edit_ItemCode->text().isEmpty())
        return;
    QTableWidget *grid = kjzd == 1 ? DBGrid1 : DBGrid2;
    const int r = grid->rowCount();
    grid->insertRow(r);
    auto *first = new QTableWidgetItem;
    first->setData(Qt::UserRole, 0);
    grid->setItem(r, ColName1, first);
    grid->setItem(r, ColName2, new QTableWidgetItem);
    grid->setItem(r, ColQsxm, new QTableWidgetItem(QStringLiteral("1")));
    grid->setCurrentCell(r, ColName1);
}

void TFrm_Sds_Cwqs_Define::deleteRow(int kjzd)
{
    QTableWidget *grid = kjzd == 1 ? DBGrid1 : DBGrid2;
    const int r = grid->currentRow();
    if (r < 0)
        return;
    const int id = grid->item(r, ColName1) ? grid->item(r, ColName1)->data(Qt::UserRole).toInt() : 0;
    if (id > 0)
        m_deleted << id;
    grid->removeRow(r);
}

bool TFrm_Sds_Cwqs_Define::write(bool regenerate)
{
    const QString item = Edit_ItemCode->text();
    // An amount code outside 1 to 5 would fetch nothing: refused before anything is written.
    for (QTableWidget *grid : {DBGrid1, DBGrid2})
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QString code = grid->item(r, ColQsxm) ? grid->item(r, ColQsxm)->text().trimmed() : QString();
            if (code != QLatin1String("1") && code != QLatin1String("2") && code != QLatin1String("3")
                && code != QLatin1String("4") && code != QLatin1String("5")) {
                ShowMessageOK(QStringLiteral("保存失败：取数项目只能是1、2、3、4或5"));
                return false;
            }
        }
    const bool saved = books::saveInTransaction([&](sqlsrv::SqlConnection &c) {
        if (!Edit_Item->text().isEmpty() && !item.isEmpty())
            c.exec(QStringLiteral("update ZOVO_DM_ItemDefine set ItemDesc = ? where ItemCode = ? and ssnd = ?"),
                   {Edit_Item->text(), item, GISsnd});
        for (int id : std::as_const(m_deleted))
            c.exec(QStringLiteral("delete from ZOVO_DM_CWQSMX where id = ?"), {id});
        for (int kjzd : {1, 2}) {
            QTableWidget *grid = kjzd == 1 ? DBGrid1 : DBGrid2;
            for (int r = 0; r < grid->rowCount(); ++r) {
                QTableWidgetItem *first = grid->item(r, ColName1);
                const QString name1 = first ? first->text().trimmed() : QString();
                const QString name2 = grid->item(r, ColName2) ? grid->item(r, ColName2)->text().trimmed() : QString();
                const QString qsxm = grid->item(r, ColQsxm)->text().trimmed();
                int id = first ? first->data(Qt::UserRole).toInt() : 0;
                if (id > 0) {
                    c.exec(QStringLiteral("update ZOVO_DM_CWQSMX set kmmc_1 = ?, kmmc_2 = ?, qsxm = ? where id = ?"),
                           {name1, name2, qsxm, id});
                } else {
                    // A new template's id is unique in the templates' own table.
                    QSqlQuery q = c.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ZOVO_DM_CWQSMX"));
                    id = q.next() ? q.value(0).toInt() : 1;
                    c.exec(QStringLiteral("insert into ZOVO_DM_CWQSMX(id, ItemCode, qsly, kmmc_1, kmmc_2, zy, ysf, qsxm, "
                                          "ssnd, kjzd) values (?, ?, '科目余额表', ?, ?, '', '+', ?, ?, ?)"),
                           {id, item, name1, name2, qsxm, GISsnd, kjzd});
                }
            }
        }
        if (regenerate) {
            const QString r = GenerateUserFormlar(item);
            if (r != QLatin1String("ok"))
                throw sqlsrv::DbError(r);
        }
    });
    if (!saved)
        return false;
    // What is stored now has its ids; read them back so a second save updates.
    m_deleted.clear();
    DBGrid1->setRowCount(0);
    DBGrid2->setRowCount(0);
    const QString opened = is_ParamStr;
    is_ParamStr = item;
    load(DBGrid1, 1);
    load(DBGrid2, 2);
    is_ParamStr = opened;
    return true;
}

bool TFrm_Sds_Cwqs_Define::save()
{
    return write(false);
}

void TFrm_Sds_Cwqs_Define::saveAndUpdate()
{
    if (write(true))
        done(1);
}

void TFrm_Sds_Cwqs_Define::updateAll()
{
    const bool done = books::saveInTransaction([](sqlsrv::SqlConnection &) {
        const QString r = GenerateUserFormlar();
        if (r != QLatin1String("ok"))
            throw sqlsrv::DbError(r);
    });
    if (done)
        ShowMessageOK(QStringLiteral("生成完毕"));
}
