#include "frmsdspzcx.h"

#include "amounts.h"
#include "dmsds.h"
#include "msgbox.h"
#include "sqlconnection.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

using namespace core;

namespace {

// Amounts as the voucher shows them: thousands separators, two decimals,
// a negative amount without its sign (drawn red), zero empty.
QTableWidgetItem *amountItem(double v)
{
    const double r = DRound(v, 2);
    auto *item = new QTableWidgetItem(Convert_StrFormat(fixedText(std::fabs(v), 2), 2));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (r < 0)
        item->setForeground(QColor(255, 0, 0));
    return item;
}

QString amountText(double v)
{
    const QString t = Convert_StrFormat(fixedText(std::fabs(v), 2), 2);
    return t.isEmpty() ? QString() : QStringLiteral("￥") + t;
}

// A total is drawn as the lines are: a negative one red without its sign.
void showTotal(QLabel *label, double v)
{
    const double r = DRound(v, 2);
    label->setText(amountText(r));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, r < 0 ? QColor(255, 0, 0) : QColor(0, 0, 0));
    label->setPalette(p);
}

} // namespace

TFrmSdsPzcx::TFrmSdsPzcx(QWidget *parent)
    : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("FrmSdsPzcx"));
    setWindowTitle(QStringLiteral("财务数据 - 凭证"));
    resize(760, 549);
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btn_first = new QPushButton(QStringLiteral("第一张"), this);
    btn_prior = new QPushButton(QStringLiteral("上一张"), this);
    btn_next = new QPushButton(QStringLiteral("下一张"), this);
    btn_last = new QPushButton(QStringLiteral("最后一张"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton *b : {btn_first, btn_prior, btn_next, btn_last, close})
        bar->addWidget(b);
    bar->addStretch();
    root->addLayout(bar);
    auto *title = new QLabel(QStringLiteral("记账凭证"), this);
    QFont f(QStringLiteral("楷体_GB2312"));
    f.setPixelSize(32);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    root->addWidget(title);
    auto *head = new QHBoxLayout;
    lb_pzh = new QLabel(this);
    lb_pzrq = new QLabel(this);
    lb_djzs = new QLabel(this);
    head->addWidget(lb_pzh);
    head->addStretch();
    head->addWidget(lb_pzrq);
    head->addStretch();
    head->addWidget(lb_djzs);
    root->addLayout(head);
    dg = new QTableWidget(0, 4, this);
    dg->setHorizontalHeaderLabels({QStringLiteral("摘要"), QStringLiteral("会计科目"), QStringLiteral("借方金额"),
                                   QStringLiteral("贷方金额")});
    dg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dg->verticalHeader()->setDefaultSectionSize(40);
    dg->verticalHeader()->hide();
    dg->setColumnWidth(0, 157);
    dg->setColumnWidth(1, 210);
    dg->setColumnWidth(2, 150);
    dg->setColumnWidth(3, 150);
    root->addWidget(dg, 1);
    auto *totals = new QHBoxLayout;
    totals->addWidget(new QLabel(QStringLiteral("合 计"), this));
    totals->addStretch();
    lb_jfhj = new QLabel(this);
    lb_dfhj = new QLabel(this);
    totals->addWidget(lb_jfhj);
    totals->addWidget(lb_dfhj);
    root->addLayout(totals);
    root->addWidget(new QLabel(QStringLiteral("备 注"), this));
    lb_signatures = new QLabel(this);
    root->addWidget(lb_signatures);

    connect(btn_first, &QPushButton::clicked, this, [this] { step(1); });
    connect(btn_prior, &QPushButton::clicked, this, [this] { step(2); });
    connect(btn_next, &QPushButton::clicked, this, [this] { step(3); });
    connect(btn_last, &QPushButton::clicked, this, [this] { step(4); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmSdsPzcx::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    m_pos = 0;
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list.at(i) == ii_ParamId) {
            m_pos = i;
            break;
        }
    load(ii_ParamId);
    setToolbar();
}

void TFrmSdsPzcx::load(int pzid)
{
    if (!(DMSds && DMSds->ConnCw && DMSds->ConnCw->isOpen()))
        return;
    try {
        books::BookSource src(*DMSds->ConnCw);
        const QList<books::VoucherHead> heads = src.voucherHeads();
        m_head = books::VoucherHead{};
        for (const books::VoucherHead &h : heads)
            if (h.pzid == pzid && pzid > 0)
                m_head = h;
        if (m_head.pzid == 0 && !heads.isEmpty())
            m_head = heads.first();
        lb_pzh->setText(QStringLiteral("记字第 %1 号").arg(m_head.pzh));
        lb_pzrq->setText(QStringLiteral("凭证日期：") + m_head.pzrq);
        lb_djzs->setText(QStringLiteral("附单据 %1 张").arg(m_head.djzs));
        lb_signatures->setText(QStringLiteral("会计主管：%1    审核：%2    记账：%3    制单：%4")
                                   .arg(m_head.zrkjmc, m_head.fhrmc, m_head.jzrmc, m_head.zdrmc));
        const QList<books::VoucherLine> lines = src.voucherLines(m_head.pzid);
        dg->setRowCount(qMax(5, int(lines.size())));
        double debit = 0, credit = 0;
        for (int i = 0; i < dg->rowCount(); ++i) {
            const books::VoucherLine l = i < lines.size() ? lines.at(i) : books::VoucherLine{};
            dg->setItem(i, 0, new QTableWidgetItem(l.zy));
            dg->setItem(i, 1, new QTableWidgetItem(l.kmqc));
            dg->setItem(i, 2, amountItem(l.jfje));
            dg->setItem(i, 3, amountItem(l.dfje));
            debit += l.jfje;
            credit += l.dfje;
        }
        showTotal(lb_jfhj, debit);
        showTotal(lb_dfhj, credit);
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
    }
}

void TFrmSdsPzcx::step(int direction)
{
    if (m_list.isEmpty())
        return;
    const int last = int(m_list.size()) - 1;
    switch (direction) {
    case 1: m_pos = 0; break;
    case 2: m_pos = qMax(0, m_pos - 1); break;
    case 3: m_pos = qMin(last, m_pos + 1); break;
    default: m_pos = last; break;
    }
    const int id = m_list.at(m_pos);
    if (id <= 0)
        return;
    load(id);
    setToolbar();
}

void TFrmSdsPzcx::setToolbar()
{
    const int n = int(m_list.size());
    const int r = n == 0 ? 0 : m_pos + 1;
    btn_first->setEnabled(n > 0 && r != 1);
    btn_prior->setEnabled(r > 1);
    btn_next->setEnabled(r < n);
    btn_last->setEnabled(n > 0 && r != n);
}
