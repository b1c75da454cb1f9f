#include "workbenchlowerpanel.h"

#include "baseform.h"
#include "clicklabel.h"
#include "dmsds.h"
#include "formregistry.h"
#include "loader.h"
#include "msgbox.h"
#include "queries.h"
#include "sharedglobals.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace core;

namespace settle {

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace

WorkbenchLowerPanel::WorkbenchLowerPanel(WorkbenchHost *host, QSplitter *splitter, QWidget *stripParent)
    : QWidget(splitter), m_host(host), m_splitter(splitter)
{
    setObjectName(QStringLiteral("PRSm"));
    auto *smLay = new QVBoxLayout(this);
    smLay->setContentsMargins(0, 2, 0, 0);
    smLay->setSpacing(0);
    auto *smHead = new QHBoxLayout;
    smHead->setContentsMargins(2, 0, 4, 0);
    PSm1 = new ClickLabel(QStringLiteral("财务数据"), this);
    PSm1->setObjectName(QStringLiteral("PSm1"));
    PSm2 = new ClickLabel(QStringLiteral("填写说明"), this);
    PSm2->setObjectName(QStringLiteral("PSm2"));
    LDis = new ClickLabel(QStringLiteral("隐藏"), this);
    LDis->setObjectName(QStringLiteral("LDis"));
    for (QLabel *l : {static_cast<QLabel *>(PSm1), static_cast<QLabel *>(PSm2)})
        l->setStyleSheet(tabRowStyle());
    smHead->addWidget(PSm1);
    smHead->addWidget(PSm2);
    smHead->addStretch(1);
    smHead->addWidget(LDis);
    smLay->addLayout(smHead);
    PSmPages = new QStackedWidget(this);
    PSmCwsj = new QWidget(PSmPages);
    PSmCwsj->setObjectName(QStringLiteral("PSmCwsj"));
    PSmTxsm = new QWidget(PSmPages);
    PSmTxsm->setObjectName(QStringLiteral("PSmTxsm"));
    auto *txLay = new QVBoxLayout(PSmTxsm);
    txLay->setContentsMargins(0, 0, 0, 0);
    MTs = new QTextEdit(PSmTxsm);
    MTs->setObjectName(QStringLiteral("MTs"));
    MTs->setReadOnly(true);
    txLay->addWidget(MTs);
    PSmPages->addWidget(PSmCwsj);
    PSmPages->addWidget(PSmTxsm);
    smLay->addWidget(PSmPages, 1);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int, int) {
        if (isVisible())
            m_height = height();
    });

    PSmCz = new QWidget(stripParent);
    PSmCz->setObjectName(QStringLiteral("PSmCz"));
    auto *czLay = new QHBoxLayout(PSmCz);
    czLay->setContentsMargins(4, 2, 4, 2);
    LDis1 = new ClickLabel(QStringLiteral("显示"), PSmCz);
    LDis1->setObjectName(QStringLiteral("LDis1"));
    czLay->addWidget(LDis1);
    czLay->addStretch(1);
    PSmCz->hide();

    connect(LDis, &ClickLabel::clicked, this, &WorkbenchLowerPanel::LDisClick);
    connect(LDis1, &ClickLabel::clicked, this, &WorkbenchLowerPanel::LDis1Click);
    connect(PSm1, &ClickLabel::clicked, this, &WorkbenchLowerPanel::PSm1Click);
    connect(PSm2, &ClickLabel::clicked, this, &WorkbenchLowerPanel::PSm2Click);
}

void WorkbenchLowerPanel::showAtHeight()
{
    show();
    const int total = m_splitter->height();
    if (total > m_height)
        m_splitter->setSizes({total - m_height, m_height});
}

void WorkbenchLowerPanel::SetCwqsTbsm(const SwzbFlRow &r)
{
    if (r.isCwqs == 0 && r.isTbsm == 0) {
        m_balances = false;
        hide();
        PSmCz->hide();
        return;
    }
    bool balances = false;
    if (r.isCwqs != 0) {
        try {
            balances = DB_Check_Exitsts(DMSds->Conn, QStringLiteral("ZOVO_kmyeb"), QStringLiteral("nsrid = ? and ssnd = ?"),
                                        {GVs_NsrID, GISsnd})
                > 0;
        } catch (const std::exception &) {
            balances = false;   // a year database without the balance copies
        }
    }
    if (PSmCz->isHidden())
        showAtHeight();
    m_balances = balances;
    PSm1->setVisible(r.isCwqs != 0 && balances);
    if (r.isTbsm == 0) {
        PSm2->hide();
        if (PSm1->isVisibleTo(this))
            PSm1Click();
    } else {
        PSm2->show();
        if (PSm1->isVisibleTo(this))
            PSm1Click();
        else
            PSm2Click();
    }
    if (PSm1->isVisibleTo(this))
        LDis1->setText(r.isTbsm == 0 ? QStringLiteral("显示财务取数(F7)") : QStringLiteral("显示财务取数及填写说明(F7)"));
    else if (r.isTbsm != 0)
        LDis1->setText(QStringLiteral("显示填写说明(F7)"));
}

void WorkbenchLowerPanel::hideAll()
{
    hide();
    PSmCz->hide();
}

void WorkbenchLowerPanel::setInstructions(const QString &text)
{
    MTs->clear();
    MTs->setPlainText(text);
    QTextCursor c(MTs->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.mergeBlockFormat(f);
}

void WorkbenchLowerPanel::LDisClick()
{
    hide();
    PSmCz->show();
}

void WorkbenchLowerPanel::LDis1Click()
{
    PSmCz->hide();
    showAtHeight();
    if (PSmPages->currentWidget() == PSmCwsj)
        m_host->refreshFetchPanel();
}

void WorkbenchLowerPanel::ToggleLowerPanel()
{
    if (!isHidden())
        LDisClick();
    else if (!PSmCz->isHidden())
        LDis1Click();
}

void WorkbenchLowerPanel::PSm1Click()
{
    PSmPages->setCurrentWidget(PSmCwsj);
    PSm1->setStyleSheet(tabRowStyle() + QStringLiteral("background:#d7e6f4;"));
    PSm2->setStyleSheet(tabRowStyle());
    m_host->refreshFetchPanel();
}

void WorkbenchLowerPanel::PSm2Click()
{
    PSmPages->setCurrentWidget(PSmTxsm);
    PSm2->setStyleSheet(tabRowStyle() + QStringLiteral("background:#d7e6f4;"));
    PSm1->setStyleSheet(tabRowStyle());
}

void WorkbenchLowerPanel::Call_Cwqs(const QString &itemCode, const QAbstractItemView *grid, const QString &caller)
{
    if (PSmCwsj->isHidden() || isHidden())
        return;
    m_host->addTrace(QStringLiteral("cwqs beginLoad:") + now());
    TFrm_Sds_Base *panel = m_cwqs.data();
    if (!panel) {
        QString message;
        panel = Load_bpl_form_base(QStringLiteral("BookFetch.bpl"), QStringLiteral("TFrm_Cwqs"), message);
        if (message != QLatin1String("0") || !panel) {
            ShowMessageOK(message);
            return;
        }
        // The loader hands back the panel that is open; when another workbench
        // (a drill-through's) embeds it, this one gets a panel of its own.
        if (panel->parentWidget() && panel->parentWidget() != PSmCwsj)
            panel = qobject_cast<TFrm_Sds_Base *>(FormRegistry::instance().create(QStringLiteral("TFrm_Cwqs")));
        if (!panel)
            return;
        panel->setParent(PSmCwsj, Qt::Widget);
        if (!PSmCwsj->layout()) {
            auto *lay = new QVBoxLayout(PSmCwsj);
            lay->setContentsMargins(0, 0, 0, 0);
        }
        PSmCwsj->layout()->addWidget(panel);
        m_cwqs = panel;
    }
    panel->is_ParamStr = caller;
    const QModelIndex cur = grid ? grid->currentIndex() : QModelIndex();
    QString caption;
    QString item;
    if (cur.isValid()) {
        caption = grid->model()->headerData(cur.column(), Qt::Horizontal).toString();
        caption.remove(QLatin1Char('\r'));
        caption.remove(QLatin1Char('\n'));
        item = grid->model()->index(cur.row(), 0).data().toString();
    }
    panel->is_ColCaption = caption;
    panel->is_ItemName = item;
    m_host->addTrace(QStringLiteral("cwqs EndLoad:") + now());
    if (panel->isHidden())
        panel->show();
    else
        panel->FormShow(nullptr);
    m_host->addTrace(QStringLiteral("cwqs EndShow:") + now());
    panel->proc_Refresh_cwqs(itemCode);
    m_host->addTrace(QStringLiteral("cwqs EndRefresh:") + now());
}

} // namespace settle
