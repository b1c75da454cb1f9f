#include "frm_sds_zjtx.h"

#include "depreciation.h"
#include "dmsds.h"
#include "msgbox.h"
#include "sharedglobals.h"
#include "windowfit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

#include "amounts.h"
#include "dberror.h"

namespace {
// The lines of the year's amounts the window shows without scrolling.
const int kShownAssets = 12;
}

TFrm_Sds_zjtx::TFrm_Sds_zjtx(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_zjtx"));
    setWindowTitle(QStringLiteral("折旧摊销"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("折旧摊销"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("    录入完资产信息后，点击“折旧摊销”按钮系统将自动对资产进行折旧\n\n"
                                       "摊销，如果资产中设置了按工作量法进行计提折旧，请在工作量管理中录入\n\n"
                                       "本期的工作量再进行折旧摊销。"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->hide();
    auto *bar = new QHBoxLayout;
    Lsave = new QPushButton(QStringLiteral("折旧摊销"), this);
    Lsave->setObjectName(QStringLiteral("Lsave"));
    Label2 = new QPushButton(QStringLiteral("取消折旧"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label5 = new QPushButton(QStringLiteral("关闭"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    for (QPushButton *b : {Lsave, Label2, Label5}) {
        b->setAutoDefault(false);
        b->setFlat(true);
        bar->addWidget(b);
    }
    layout->addWidget(Label1);
    layout->addWidget(Memo1);
    layout->addWidget(ProgressBar1);
    Grid_zjxx = new QTableWidget(this);
    Grid_zjxx->setObjectName(QStringLiteral("Grid_zjxx"));
    Grid_zjxx->setColumnCount(5);
    Grid_zjxx->setHorizontalHeaderLabels({QStringLiteral("资产编码"), QStringLiteral("资产名称"), QStringLiteral("折旧月数"),
                                          QStringLiteral("会计折旧（摊销）额"), QStringLiteral("税法折旧（摊销）额")});
    Grid_zjxx->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_zjxx->verticalHeader()->hide();
    Grid_zjxx->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Grid_zjxx->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid_zjxx);
    layout->addLayout(bar);
    connect(Lsave, &QPushButton::clicked, this, &TFrm_Sds_zjtx::LsaveClick);
    connect(Label2, &QPushButton::clicked, this, &TFrm_Sds_zjtx::Label2Click);
    connect(Label5, &QPushButton::clicked, this, &QDialog::close);
}

void TFrm_Sds_zjtx::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    showResults();
    // The instructions, the year's amounts of a dozen assets in full columns, and the commands.
    core::sizeWindowOnFirstShow(this, [this] { return core::sizeShowingGrid(this, Grid_zjxx, kShownAssets); });
}

void TFrm_Sds_zjtx::showResults()
{
    Grid_zjxx->setRowCount(0);
    auto cell = [this](int r, int c, const QString &text, bool number) {
        auto *item = new QTableWidgetItem(text);
        if (number)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Grid_zjxx->setItem(r, c, item);
    };
    auto money = [](double v) { return core::Convert_StrFormat(core::shortestDecimal(core::DRound(v, 2)), 2); };
    try {
        QSqlQuery q = core::DMSds->Conn->exec(
            QStringLiteral("select j.zcbm, j.zcmc, count(z.id), coalesce(sum(z.bqzj), 0), coalesce(sum(z.bqzj_sf), 0) "
                           "from zovo_zc_zjxx z join Zovo_zc_jbxx j on j.zcid = z.zcid where z.nsrid = ? "
                           "group by z.zcid, j.zcbm, j.zcmc order by j.zcbm, z.zcid"),
            {core::GVs_NsrID});
        double book = 0, tax = 0;
        while (q.next()) {
            const int r = Grid_zjxx->rowCount();
            Grid_zjxx->insertRow(r);
            cell(r, 0, q.value(0).toString(), false);
            cell(r, 1, q.value(1).toString(), false);
            cell(r, 2, QString::number(q.value(2).toInt()), true);
            cell(r, 3, money(q.value(3).toDouble()), true);
            cell(r, 4, money(q.value(4).toDouble()), true);
            book += q.value(3).toDouble();
            tax += q.value(4).toDouble();
        }
        if (Grid_zjxx->rowCount() > 0) {
            const int r = Grid_zjxx->rowCount();
            Grid_zjxx->insertRow(r);
            cell(r, 0, QStringLiteral("合计"), false);
            cell(r, 3, money(book), true);
            cell(r, 4, money(tax), true);
        }
        // The amounts of a run just made are shown in full columns too.
        if (isVisible())
            core::growToShow(this, core::sizeShowingGrid(this, Grid_zjxx, kShownAssets));
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

void TFrm_Sds_zjtx::LsaveClick()
{
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    assets::DepreciationRun run(*core::DMSds->Conn, core::GVs_NsrID, core::GISsnd);
    run.onProgress = [this](int position) { ProgressBar1->setValue(position); };
    QString message;
    bool done = false;
    try {
        // Read and written in one write transaction: a card another
        // workstation saves meanwhile waits for the run, or the run for it.
        done = run.computeAndWrite(&message);
    } catch (const sqlsrv::DbError &e) {
        // Rolled back: the earlier depreciation stays as it was.
        core::ShowMessageOK(QStringLiteral("折旧摊销失败！\n") + e.message());
        return;
    }
    if (!done) {
        core::ShowMessageOK(message);
        return;
    }
    QString told = QStringLiteral("折旧摊销成功！");
    if (run.rows().empty()) {
        // No asset had a month to depreciate: said so, not a success over an empty list.
        try {
            told = assets::nothingToDepreciate(*core::DMSds->Conn, core::GVs_NsrID, core::GISsnd);
        } catch (const sqlsrv::DbError &e) {
            told = e.message();
        }
    }
    core::ShowMessageOK(told);
    ProgressBar1->hide();
    showResults();
}

void TFrm_Sds_zjtx::Label2Click()
{
    try {
        assets::cancelDepreciation(*core::DMSds->Conn, core::GVs_NsrID);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("取消折旧摊销失败！\n") + e.message());
        return;
    }
    core::ShowMessageOK(QStringLiteral("取消折旧摊销成功！"));
    showResults();
}
