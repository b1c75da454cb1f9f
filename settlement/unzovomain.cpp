#include "unzovomain.h"
#include "entrykit.h"

#include "apppaths.h"
#include "wholefile.h"
#include "bracketformula.h"
#include "amounts.h"
#include "dmsds.h"
#include "formregistry.h"
#include "loader.h"
#include "msgbox.h"
#include "prioryearfetch.h"
#include "qttzpage.h"
#include "queries.h"
#include "settlecalc.h"
#include "sharedglobals.h"

#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <cmath>
#include <QVBoxLayout>

using namespace core;
using namespace settle;

namespace {

const QString kTabRowStyle = QStringLiteral("color:#1d3c5a; padding:2px 6px;");
const QString kMarkerStyle = QStringLiteral("background:#2d6fa8;");

bool isGridKind(int jmlx)
{
    return jmlx == 0 || jmlx == 1 || jmlx == 4;
}

// The financial liabilities of the fair-value schedule: entered as negative
// amounts on every page that shows them.
bool isLiabilityIndicator(int swzbid)
{
    return swzbid == 30 || swzbid == 31 || swzbid == 32;
}

bool isHostedKind(int jmlx)
{
    return jmlx == 3 || jmlx == 5 || jmlx == 6 || jmlx == 7 || jmlx == 8 || jmlx == 99;
}

} // namespace

QStringList settle::catalogueList(const QString &text, int entries)
{
    QStringList out;
    QString rest = text;
    for (int i = 0; i < entries; ++i) {
        const int comma = rest.indexOf(QLatin1Char(','));
        out << (comma < 0 ? rest : rest.left(comma));
        rest = comma < 0 ? QString() : rest.mid(comma + 1, 255);
    }
    return out;
}

namespace {

QPixmap headerPicture()
{
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(QRectF(2, 2, 24, 24), 4, 4);
    p.setBrush(QColor(45, 111, 168));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(6, 7 + i * 5, 16, 2.5));
    return pm;
}


} // namespace

// ---------------------------------------------------------------- ClickLabel

ClickLabel::ClickLabel(const QString &text, QWidget *parent, bool underlineOnHover)
    : QLabel(text, parent), m_hover(underlineOnHover)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

void ClickLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (m_hover) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }
}

void ClickLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (m_hover) {
        QFont f = font();
        f.setUnderline(false);
        setFont(f);
    }
}

// ---------------------------------------------------------------- form

TFrmZovoMain::TFrmZovoMain(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("FrmZovoMain"));
    m_trace << QStringLiteral("Memo1");
    buildControls();
}

TFrmZovoMain::~TFrmZovoMain()
{
    // The hosted pages go with the workbench, through their own destroy handlers.
    for (const auto &p : m_hosted)
        if (p)
            freeForm(p.data());
}

void TFrmZovoMain::buildControls()
{
    resize(1024, 700);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header line.
    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("PTop"));
    top->setStyleSheet(QStringLiteral("#PTop { background:#2d6fa8; } #PTop QLabel { color:white; }"));
    auto *topLay = new QHBoxLayout(top);
    topLay->setContentsMargins(8, 4, 10, 4);
    Image20 = new ClickLabel(QString(), top, false);
    Image20->setObjectName(QStringLiteral("Image20"));
    Image20->setPixmap(headerPicture());
    LCaption = new QLabel(top);
    LCaption->setObjectName(QStringLiteral("LCaption"));
    QFont capFont = LCaption->font();
    capFont.setPixelSize(16);
    capFont.setBold(true);
    LCaption->setFont(capFont);
    PTqMbks = new ClickLabel(QStringLiteral("提取弥补亏损信息"), top);
    PTqMbks->setObjectName(QStringLiteral("PTqMbks"));
    PTqMbks->hide();
    Label1 = new ClickLabel(QStringLiteral("关闭"), top);
    Label1->setObjectName(QStringLiteral("Label1"));
    topLay->addWidget(Image20);
    topLay->addSpacing(6);
    topLay->addWidget(LCaption);
    topLay->addStretch(1);
    topLay->addWidget(PTqMbks);
    topLay->addSpacing(16);
    topLay->addWidget(Label1);
    outer->addWidget(top);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    // Left side: tab strip and category list.
    PLeft = new QWidget(this);
    PLeft->setObjectName(QStringLiteral("PLeft"));
    PLeft->setFixedWidth(230);
    auto *leftLay = new QVBoxLayout(PLeft);
    leftLay->setContentsMargins(4, 4, 2, 4);
    leftLay->setSpacing(2);
    PLDl = new QWidget(PLeft);
    PLDl->setObjectName(QStringLiteral("PLDl"));
    auto *tabGrid = new QGridLayout(PLDl);
    tabGrid->setContentsMargins(0, 0, 0, 0);
    tabGrid->setHorizontalSpacing(2);
    tabGrid->setVerticalSpacing(0);
    const QStringList slotCaptions{QStringLiteral("资产"), QStringLiteral("负债"), QStringLiteral("权益"),
                                   QStringLiteral("成本"), QStringLiteral("损益")};
    for (int i = 0; i < 5; ++i) {
        LKjkm[i] = new ClickLabel(slotCaptions.at(i), PLDl);
        LKjkm[i]->setObjectName(QStringLiteral("LKjkm%1").arg(i + 1));
        LKjkm[i]->setAlignment(Qt::AlignCenter);
        LKjkm[i]->setStyleSheet(kTabRowStyle);
        tabGrid->addWidget(LKjkm[i], 0, i);
        connect(LKjkm[i], &ClickLabel::clicked, this, [this, i] { LKjkmClick(i); });
    }
    IKjkmSel = new QFrame(PLDl);
    IKjkmSel->setObjectName(QStringLiteral("IKjkmSel"));
    IKjkmSel->setFixedHeight(3);
    IKjkmSel->setStyleSheet(kMarkerStyle);
    tabGrid->addWidget(IKjkmSel, 1, 0);
    leftLay->addWidget(PLDl);
    PLGrid = new QWidget(PLeft);
    PLGrid->setObjectName(QStringLiteral("PLGrid"));
    auto *listLay = new QVBoxLayout(PLGrid);
    listLay->setContentsMargins(0, 0, 0, 0);
    DG = new QListWidget(PLGrid);
    DG->setObjectName(QStringLiteral("DG"));
    DG->setUniformItemSizes(true);
    DG->setWordWrap(false);
    DG->setTextElideMode(Qt::ElideRight);
    DG->setStyleSheet(QStringLiteral("QListWidget { border:1px solid #b9cde0; } "
                                     "QListWidget::item { height:20px; padding-left:4px; } "
                                     "QListWidget::item:selected { background:#d7e6f4; color:black; }"));
    listLay->addWidget(DG);
    leftLay->addWidget(PLGrid, 1);
    body->addWidget(PLeft);
    connect(DG, &QListWidget::currentRowChanged, this, [this](int) {
        if (!m_building)
            DGChangeNode();
    });
    connect(DG, &QListWidget::itemClicked, this, [this](QListWidgetItem *) {
        // The press that changed the row has built the page already.
        if (m_builtByChange) {
            m_builtByChange = false;
            return;
        }
        DGClick();
    });
    DG->viewport()->installEventFilter(this);

    PHide = new QFrame(this);
    PHide->setObjectName(QStringLiteral("PHide"));
    PHide->setFixedWidth(6);
    PHide->setCursor(Qt::PointingHandCursor);
    PHide->setStyleSheet(QStringLiteral("#PHide { background:#dfe9f3; }"));
    PHide->installEventFilter(this);
    body->addWidget(PHide);

    // Right side.
    auto *right = new QWidget(this);
    auto *rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(2, 4, 4, 2);
    rightLay->setSpacing(2);
    PRTLeft = new QWidget(right);
    PRTLeft->setObjectName(QStringLiteral("PRTLeft"));
    auto *titleLay = new QHBoxLayout(PRTLeft);
    titleLay->setContentsMargins(4, 2, 4, 2);
    LBt = new QLabel(PRTLeft);
    LBt->setObjectName(QStringLiteral("LBt"));
    QFont titleFont = LBt->font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    LBt->setFont(titleFont);
    titleLay->addWidget(LBt);
    titleLay->addStretch(1);
    rightLay->addWidget(PRTLeft);

    Splitter = new QSplitter(Qt::Vertical, right);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    PRight = new QStackedWidget(Splitter);
    PRight->setObjectName(QStringLiteral("PRight"));

    PRGrid = new QWidget(PRight);
    PRGrid->setObjectName(QStringLiteral("PRGrid"));
    auto *gridLay = new QVBoxLayout(PRGrid);
    gridLay->setContentsMargins(0, 0, 0, 0);
    gridLay->setSpacing(2);
    PRTzzs = new QWidget(PRGrid);
    PRTzzs->setObjectName(QStringLiteral("PRTzzs"));
    auto *tzGrid = new QGridLayout(PRTzzs);
    tzGrid->setContentsMargins(0, 0, 0, 0);
    tzGrid->setHorizontalSpacing(2);
    tzGrid->setVerticalSpacing(0);
    const QStringList tzCaptions{QStringLiteral("收入类"), QStringLiteral("扣除类"), QStringLiteral("资产类"),
                                 QStringLiteral("其他类")};
    for (int i = 0; i < 4; ++i) {
        LTzxm[i] = new ClickLabel(tzCaptions.at(i), PRTzzs);
        LTzxm[i]->setObjectName(QStringLiteral("LTzxm%1").arg(i + 1));
        LTzxm[i]->setAlignment(Qt::AlignCenter);
        LTzxm[i]->setStyleSheet(kTabRowStyle);
        tzGrid->addWidget(LTzxm[i], 0, i);
        connect(LTzxm[i], &ClickLabel::clicked, this, [this, i] { TzxmTabClick(i + 1); });
    }
    tzGrid->setColumnStretch(4, 1);
    ITzxmSel = new QFrame(PRTzzs);
    ITzxmSel->setObjectName(QStringLiteral("ITzxmSel"));
    ITzxmSel->setFixedHeight(3);
    ITzxmSel->setStyleSheet(kMarkerStyle);
    tzGrid->addWidget(ITzxmSel, 1, 0);
    gridLay->addWidget(PRTzzs);
    DGSwzb = new SwzbView(PRGrid);
    DGSwzb->setObjectName(QStringLiteral("DGSwzb"));
    CdsSwzb = new SwzbModel(this);
    CdsSwzb->setObjectName(QStringLiteral("CdsSwzb"));
    DGSwzb->setModel(CdsSwzb);
    DGSwzb->amountDelegate()->keyFilter = this;
    DGSwzb->installEventFilter(this);
    DGSwzb->horizontalHeader()->setMinimumHeight(3 * DGSwzb->fontMetrics().height() + 6);
    gridLay->addWidget(DGSwzb, 1);
    CdsSwzb->onEdited = [this](int row, const QString &field, const QString &text) { onCellEdited(row, field, text); };
    connect(DGSwzb->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                if (now.row() != before.row())
                    onRowChanged();
            });
    connect(DGSwzb, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { DGSwzbClick(); });
    connect(DGSwzb, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        if (CdsSwzb->rowCount() == 0)
            return;
        const SwzbRow row = CdsSwzb->rows().value(DGSwzb->currentIndex().row());
        RefreshCdsSwzb(row.id, columnField(DGSwzb->currentIndex().column()));
        // A line that comes from another page goes there.
        if (row.isCtcx == 1)
            CtQuery(GVs_Sykjzk == 2 ? row.ctcxidzz : row.ctcxid);
    });
    connect(DGSwzb->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { refreshFetchPanel(); });
    PRight->addWidget(PRGrid);

    PRQttz = new QttzPage(this, PRight);
    PRight->addWidget(PRQttz);
    PRDabiao = new QWidget(PRight);
    PRDabiao->setObjectName(QStringLiteral("PRDabiao"));
    m_hostLayout = new QStackedLayout(PRDabiao);
    m_hostLayout->setContentsMargins(0, 0, 0, 0);
    PRight->addWidget(PRDabiao);
    PREmpty = new QWidget(PRight);
    PREmpty->setObjectName(QStringLiteral("PREmpty"));
    PRight->addWidget(PREmpty);
    Splitter->addWidget(PRight);

    // Lower panel: accounting fetch and filling instructions.
    PRSm = new QWidget(Splitter);
    PRSm->setObjectName(QStringLiteral("PRSm"));
    auto *smLay = new QVBoxLayout(PRSm);
    smLay->setContentsMargins(0, 2, 0, 0);
    smLay->setSpacing(0);
    auto *smHead = new QHBoxLayout;
    smHead->setContentsMargins(2, 0, 4, 0);
    PSm1 = new ClickLabel(QStringLiteral("财务数据"), PRSm);
    PSm1->setObjectName(QStringLiteral("PSm1"));
    PSm2 = new ClickLabel(QStringLiteral("填写说明"), PRSm);
    PSm2->setObjectName(QStringLiteral("PSm2"));
    LDis = new ClickLabel(QStringLiteral("隐藏"), PRSm);
    LDis->setObjectName(QStringLiteral("LDis"));
    for (QLabel *l : {static_cast<QLabel *>(PSm1), static_cast<QLabel *>(PSm2)})
        l->setStyleSheet(kTabRowStyle);
    smHead->addWidget(PSm1);
    smHead->addWidget(PSm2);
    smHead->addStretch(1);
    smHead->addWidget(LDis);
    smLay->addLayout(smHead);
    PSmPages = new QStackedWidget(PRSm);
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
    Splitter->addWidget(PRSm);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    rightLay->addWidget(Splitter, 1);
    connect(Splitter, &QSplitter::splitterMoved, this, [this](int, int) {
        if (PRSm->isVisible())
            m_panelHeight = PRSm->height();
    });

    PSmCz = new QWidget(right);
    PSmCz->setObjectName(QStringLiteral("PSmCz"));
    auto *czLay = new QHBoxLayout(PSmCz);
    czLay->setContentsMargins(4, 2, 4, 2);
    LDis1 = new ClickLabel(QStringLiteral("显示"), PSmCz);
    LDis1->setObjectName(QStringLiteral("LDis1"));
    czLay->addWidget(LDis1);
    czLay->addStretch(1);
    PSmCz->hide();
    rightLay->addWidget(PSmCz);
    body->addWidget(right, 1);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(0, 0, 0, 0);
    Edit1->setFixedSize(0, 0);

    connect(Image20, &ClickLabel::clicked, this, &TFrmZovoMain::Image20Click);
    connect(Label1, &ClickLabel::clicked, this, &TFrmZovoMain::Label1Click);
    connect(LDis, &ClickLabel::clicked, this, &TFrmZovoMain::LDisClick);
    connect(LDis1, &ClickLabel::clicked, this, &TFrmZovoMain::LDis1Click);
    connect(PSm1, &ClickLabel::clicked, this, &TFrmZovoMain::PSm1Click);
    connect(PSm2, &ClickLabel::clicked, this, &TFrmZovoMain::PSm2Click);
    connect(PTqMbks, &ClickLabel::clicked, this, &TFrmZovoMain::LTqMbksClick);
    auto *f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    f9->setObjectName(QStringLiteral("ActionCalc"));
    connect(f9, &QShortcut::activated, this, &TFrmZovoMain::ActionCalc);
    runChild = [](TFrm_Sds_Base *form) { return form->exec(); };
    auto *f7 = new QShortcut(QKeySequence(Qt::Key_F7), this);
    f7->setObjectName(QStringLiteral("txsm"));
    connect(f7, &QShortcut::activated, this, &TFrmZovoMain::ToggleLowerPanel);
}

// ---------------------------------------------------------------- building

void TFrmZovoMain::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    m_curTab = 0;
    m_ready = false;
    InitForm();
    m_ready = true;
}

QVector<SwzbFlRow> TFrmZovoMain::readCategoryRows(int mxlb)
{
    // Every value in the text is an integer of the login state or the opener.
    const QString sql = QStringLiteral("select * from ZOVO_DM_SWZBFL  where Menuxlid = ") + QString::number(ii_ParamId)
        + QStringLiteral("   and Dis = 1 ") + QStringLiteral("   and SyKjzd in(0, ") + QString::number(GVs_Sykjzk)
        + QStringLiteral(")") + QStringLiteral("   and nd = ") + QString::number(GISsnd)
        + QStringLiteral("   and MXLB = ") + QString::number(mxlb) + QStringLiteral(" order by xh, id");
    addTrace(sql);
    Dataset q;
    ADO_Open(q, sql);
    QVector<SwzbFlRow> rows;
    rows.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next()) {
        SwzbFlRow r;
        r.id = int(q.asInteger(QStringLiteral("id")));
        r.menuxlid = int(q.asInteger(QStringLiteral("Menuxlid")));
        r.mxlb = int(q.asInteger(QStringLiteral("MXLB")));
        r.parentId = int(q.asInteger(QStringLiteral("ParentId")));
        r.xh = int(q.asInteger(QStringLiteral("xh")));
        r.mc = q.asString(QStringLiteral("mc"));
        r.dismc = q.asString(QStringLiteral("dismc"));
        r.jmlx = int(q.asInteger(QStringLiteral("jmlx")));
        r.col = q.asString(QStringLiteral("Col"));
        r.colTitle = q.asString(QStringLiteral("ColTitle"));
        r.colWidth = q.asString(QStringLiteral("ColWidth"));
        r.isCwqs = int(q.asInteger(QStringLiteral("IsCwqs")));
        r.isTbsm = int(q.asInteger(QStringLiteral("IsTbsm")));
        r.xssm = int(q.asInteger(QStringLiteral("Xssm")));
        r.sm = q.asString(QStringLiteral("sm"));
        r.bplName = q.asString(QStringLiteral("BplName"));
        r.formName = q.asString(QStringLiteral("formName"));
        r.isParam = int(q.asInteger(QStringLiteral("IsParam")));
        r.paramValue = q.asString(QStringLiteral("ParamValue"));
        rows << r;
    }
    return rows;
}

void TFrmZovoMain::QueryFlNoMx()
{
    m_tabs = readCategoryRows(0);
}

void TFrmZovoMain::InitForm()
{
    m_building = true;
    m_curTab = 0;
    m_tzxmTab = 0;
    m_panelHeight = 200;
    try {
        const QString mc = Get_Str_Value(DMSds ? DMSds->Conn : nullptr, QStringLiteral("zovo_dm_menuxl"),
                                         QStringLiteral("mc"), QStringLiteral("id = ?"), {ii_ParamId});
        setWindowTitle(mc);
        LCaption->setText(mc);
        QueryFlNoMx();
        m_categories = readCategoryRows(1);
    } catch (const std::exception &e) {
        m_building = false;
        ShowMessageOK(errorText(e));
        return;
    }
    SetLeftTab();

    int wanted = ii_SwzbFlid;
    if (m_tabs.size() >= 2 && ii_SwzbFlid != 0) {
        QString parent;
        try {
            parent = Get_Str_Value(DMSds->Conn, QStringLiteral("ZOVO_DM_SWZBFL"), QStringLiteral("ParentId"),
                                   QStringLiteral("id = ?"), {ii_SwzbFlid});
        } catch (const std::exception &) {
            parent.clear();
        }
        if (parent.trimmed().isEmpty())
            parent = QStringLiteral("0");
        addTrace(parent);
        const int parentId = parent.toInt();
        int tab = parentId != 0 ? parentId : ii_SwzbFlid;
        wanted = parentId != 0 ? ii_SwzbFlid : 0;
        // A category under a tab this workbench does not list stays on the first tab.
        if (tabSlotOf(tab) >= 0) {
            m_curTab = tab;
            moveTabMarker(tabSlotOf(tab));
        }
        addTrace(QString::number(wanted));
    }
    FilterSwzbFl();
    if (wanted != 0 && DG->count() > 0) {
        for (int i = 0; i < m_shown.size(); ++i)
            if (m_categories.at(m_shown.at(i)).id == wanted) {
                DG->setCurrentRow(i);
                break;
            }
    }
    if (DG->currentRow() >= 0)
        m_curFlid = QString::number(m_categories.at(m_shown.at(DG->currentRow())).id);
    addTrace(QStringLiteral("aa:") + m_curFlid);

    if (ii_ParamId == 307) {
        const QString answer = CheckDataBase(GetSnSjkmc(), GVs_NsrSbh);
        PTqMbks->setVisible(answer == QLatin1String("1"));
    } else {
        PTqMbks->hide();
    }
    m_building = false;
    DGClick();
}

void TFrmZovoMain::SetLeftTab()
{
    for (ClickLabel *l : LKjkm) {
        l->hide();
        QFont f = l->font();
        f.setBold(false);
        f.setUnderline(false);
        l->setFont(f);
    }
    if (m_tabs.isEmpty()) {
        PLDl->hide();
        DG->setFrameShape(QFrame::NoFrame);
        m_curTab = 0;
        m_markedSlot = -1;
        return;
    }
    PLDl->show();
    DG->setFrameShape(QFrame::StyledPanel);
    for (int i = 0; i < m_tabs.size() && i < 5; ++i) {
        LKjkm[i]->setText(m_tabs.at(i).mc);
        LKjkm[i]->setProperty("tabId", m_tabs.at(i).id);
        LKjkm[i]->show();
    }
    m_curTab = m_tabs.first().id;
    moveTabMarker(0);
}

int TFrmZovoMain::tabSlotOf(int tabId) const
{
    for (int i = 0; i < 5; ++i)
        if (LKjkm[i]->isVisibleTo(PLDl) && LKjkm[i]->property("tabId").toInt() == tabId)
            return i;
    return -1;
}

void TFrmZovoMain::moveTabMarker(int slot)
{
    if (slot < 0 || slot > 4)
        return;
    auto *grid = static_cast<QGridLayout *>(PLDl->layout());
    grid->removeWidget(IKjkmSel);
    grid->addWidget(IKjkmSel, 1, slot);
    for (int i = 0; i < 5; ++i) {
        QFont f = LKjkm[i]->font();
        f.setBold(i == slot);
        LKjkm[i]->setFont(f);
    }
    m_markedSlot = slot;
}

void TFrmZovoMain::moveTzxmMarker(int tab)
{
    if (tab < 1 || tab > 4)
        return;
    auto *grid = static_cast<QGridLayout *>(PRTzzs->layout());
    grid->removeWidget(ITzxmSel);
    grid->addWidget(ITzxmSel, 1, tab - 1);
    for (int i = 0; i < 4; ++i) {
        QFont f = LTzxm[i]->font();
        f.setBold(i == tab - 1);
        LTzxm[i]->setFont(f);
    }
}

void TFrmZovoMain::FilterSwzbFl()
{
    const bool wasBuilding = m_building;
    m_building = true;
    m_shown.clear();
    DG->clear();
    for (int i = 0; i < m_categories.size(); ++i) {
        if (m_categories.at(i).parentId != m_curTab)
            continue;
        m_shown << i;
        auto *item = new QListWidgetItem(m_categories.at(i).mc, DG);
        item->setData(Qt::UserRole, m_categories.at(i).id);
        item->setToolTip(m_categories.at(i).mc);
        item->setSizeHint(QSize(0, 20));
    }
    if (DG->count() > 0)
        DG->setCurrentRow(0);
    m_building = wasBuilding;
}

QVector<int> TFrmZovoMain::listedCategories() const
{
    QVector<int> ids;
    for (int i : m_shown)
        ids << m_categories.at(i).id;
    return ids;
}

const SwzbFlRow *TFrmZovoMain::currentRow() const
{
    const int r = DG->currentRow();
    if (r < 0 || r >= m_shown.size())
        return nullptr;
    return &m_categories.at(m_shown.at(r));
}

bool TFrmZovoMain::categoryListIsShown() const
{
    return !PLeft->isHidden();
}

void TFrmZovoMain::markCurrentCategory()
{
    for (int i = 0; i < DG->count(); ++i) {
        QListWidgetItem *item = DG->item(i);
        QFont f = DG->font();
        f.setBold(item->data(Qt::UserRole).toString() == m_curFlid);
        item->setFont(f);
    }
}

void TFrmZovoMain::LKjkmClick(int slot)
{
    if (slot < 0 || slot > 4 || !LKjkm[slot]->isVisibleTo(PLDl))
        return;
    DGSwzb->finishEdit();
    Edit1->setFocus();
    moveTabMarker(slot);
    m_curTab = LKjkm[slot]->property("tabId").toInt();
    FilterSwzbFl();
    DGClick();
}

void TFrmZovoMain::DGClick()
{
    addTrace(QStringLiteral("dgclick"));
    LeftChangeInitRight();
    showPageInstructions(false);
    addTrace(QStringLiteral("dgclickend"));
}

void TFrmZovoMain::DGChangeNode()
{
    m_builtByChange = true;
    addTrace(QStringLiteral("LeftChangeInitRightbegin"));
    SsxxSave();
    LeftChangeInitRight();
    showPageInstructions(true);
    addTrace(QStringLiteral("LeftChangeInitRightend"));
}

void TFrmZovoMain::SetRightVisible(int jmlx)
{
    // A hosted form that is not on the page is hidden, so that showing it
    // again is its next show.
    if (!isHostedKind(jmlx))
        if (QWidget *w = m_hostLayout->currentWidget())
            w->hide();
    if (isGridKind(jmlx)) {
        PRTzzs->setVisible(jmlx == 4);
        PRight->setCurrentWidget(PRGrid);
    } else if (jmlx == 2) {
        PRight->setCurrentWidget(PRQttz);
    } else if (isHostedKind(jmlx)) {
        PRight->setCurrentWidget(PRDabiao);
    } else {
        PRight->setCurrentWidget(PREmpty);
    }
    m_shownKind = jmlx;
}

void TFrmZovoMain::LeftChangeInitRight()
{
    addTrace(QStringLiteral("LeftChangeInitRight"));
    DGSwzb->finishEdit();
    PRQttz->DGQttz->finishEdit();
    m_ready = false;
    CdsSwzb->setReady(false);
    m_tzxmTab = 0;
    const SwzbFlRow *row = currentRow();
    if (!row) {
        SetRightVisible(-1);
        LBt->clear();
        CdsSwzb->setRows({});
        m_enterOrder.clear();
        PRSm->hide();
        PSmCz->hide();
        m_ready = true;
        CdsSwzb->setReady(true);
        return;
    }
    m_page = *row;
    SetRightVisible(row->jmlx);
    LBt->setText(row->dismc);
    addTrace(QStringLiteral("LeftChangeInitRight1"));
    try {
        if (isGridKind(row->jmlx) || row->jmlx == 2) {
            m_curFlid = QString::number(row->id);
            // Another page or form may have saved amounts since the figures
            // were last computed; the page shows them current.
            bringFiguresCurrent();
            InitDefaultForm();
            if (row->jmlx == 4) {
                m_tzxmTab = 1;
                moveTzxmMarker(1);
                TzxmQuery();
            }
        } else if (isHostedKind(row->jmlx)) {
            CdsSwzb->setRows({});
            SetCwqsTbsm();
            InitDabiaoForm();
        } else {
            // A page kind this workbench does not know: an empty page, so that
            // the previous category's grid cannot be edited under this title.
            m_curFlid = QString::number(row->id);
            CdsSwzb->setRows({});
        }
    } catch (const std::exception &e) {
        CdsSwzb->setRows({});
        ShowMessageOK(errorText(e));
    }
    addTrace(QStringLiteral("LeftChangeInitRight2"));
    const bool hideLeft = m_tabs.isEmpty() && DG->count() <= 1;
    PLeft->setVisible(!hideLeft);
    PHide->setVisible(!hideLeft);
    PRTLeft->setVisible(!hideLeft);
    setfocusdelist();
    addTrace(QStringLiteral("LeftChangeInitRight3"));
    m_ready = true;
    CdsSwzb->setReady(true);
    markCurrentCategory();
    // A page with accounting fetch opens the panel with no item; focusing the
    // first cell then hands it that cell's item.
    if (m_page.isCwqs == 1 && m_balances && !PRSm->isHidden() && PSm1->isVisibleTo(PRSm)
        && (isGridKind(m_page.jmlx) || m_page.jmlx == 2))
        Call_Cwqs(QString());
    setfirst();
    if (m_page.jmlx == 2)
        refreshFetchPanel();   // the page focused its first cell while it was being built
}

void TFrmZovoMain::InitDabiaoForm()
{
    QString message;
    TFrm_Sds_Base *form = Load_bpl_form_base(m_page.bplName, m_page.formName, message);
    if (message != QLatin1String("0") || !form) {
        if (QWidget *w = m_hostLayout->currentWidget())
            w->hide();
        ShowMessageOK(message);
        return;
    }
    if (m_page.isParam == 1)
        form->is_ParamStr = m_page.paramValue;
    const bool shownHere = form->parentWidget() == PRDabiao && m_hostLayout->currentWidget() == form
        && !form->isHidden();
    if (form->parentWidget() != PRDabiao) {
        form->setParent(PRDabiao, Qt::Widget);
        m_hostLayout->addWidget(form);
        bool known = false;
        for (const auto &p : m_hosted)
            known = known || p == form;
        if (!known)
            m_hosted << form;
    }
    if (shownHere) {
        form->FormShow(nullptr);
    } else {
        if (QWidget *w = m_hostLayout->currentWidget(); w && w != form)
            w->hide();
        m_hostLayout->setCurrentWidget(form);
        form->show();
    }
    form->raise();
    m_curFlid = QString::number(m_page.id);
}

QList<TFrm_Sds_Base *> TFrmZovoMain::hostedForms() const
{
    QList<TFrm_Sds_Base *> out;
    for (const auto &p : m_hosted)
        if (p)
            out << p.data();
    return out;
}

void TFrmZovoMain::SetCwqsTbsm()
{
    const SwzbFlRow &r = m_page;
    if (r.isCwqs == 0 && r.isTbsm == 0) {
        m_balances = false;
        PRSm->hide();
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
    if (PSmCz->isHidden()) {
        PRSm->show();
        const int total = Splitter->height();
        if (total > m_panelHeight)
            Splitter->setSizes({total - m_panelHeight, m_panelHeight});
    }
    m_balances = balances;
    PSm1->setVisible(r.isCwqs != 0 && balances);
    if (r.isTbsm == 0) {
        PSm2->hide();
        if (PSm1->isVisibleTo(PRSm))
            PSm1Click();
    } else {
        PSm2->show();
        if (PSm1->isVisibleTo(PRSm))
            PSm1Click();
        else
            PSm2Click();
    }
    if (PSm1->isVisibleTo(PRSm))
        LDis1->setText(r.isTbsm == 0 ? QStringLiteral("显示财务取数(F7)") : QStringLiteral("显示财务取数及填写说明(F7)"));
    else if (r.isTbsm != 0)
        LDis1->setText(QStringLiteral("显示填写说明(F7)"));
}

// ---------------------------------------------------------------- grid page

void TFrmZovoMain::InitDefaultForm()
{
    SetDefaultRightTitle();
    QueryQswzb();
    SetCwqsTbsm();
    if (m_page.jmlx == 2) {
        // The page's item lines are the item rows read above; the page adds
        // the firm's own rows after them.
        PRQttz->enterPage(m_page);
        m_curFlid = QString::number(m_page.id);
        return;
    }
    for (int r = 0; r < CdsSwzb->rowCount(); ++r)
        DGSwzb->setRowHidden(r, false);
    if (CdsSwzb->rowCount() > 0)
        DGSwzb->setCurrentIndex(CdsSwzb->index(0, ColDisMc));
    m_curFlid = QString::number(m_page.id);
}

void TFrmZovoMain::SetDefaultRightTitle()
{
    QHeaderView *header = DGSwzb->horizontalHeader();
    for (int c = 0; c < SwzbColumnCount; ++c) {
        DGSwzb->setColumnHidden(c, true);
        m_colTag[c] = 0;
    }
    CdsSwzb->clearCaptions();
    if (m_page.col.isEmpty())
        return;
    const int entries = int(m_page.col.count(QLatin1Char(','))) + 1;
    const QStringList names = catalogueList(m_page.col, entries);
    const QStringList titles = catalogueList(m_page.colTitle, entries);
    const QStringList widths = catalogueList(m_page.colWidth, entries);
    int amounts = 0;
    for (int i = 0; i < entries; ++i) {
        const QString name = names.value(i).trimmed();
        addTrace(name);
        if (amountFields().contains(name.toUpper())) {
            ++amounts;
            addTrace(QString::number(amounts));
        }
        const int column = columnOfField(name);
        if (column < 0 || column > ColImg)
            continue;   // only columns of the grid can be shown
        if (isAmountColumn(column) && amounts <= 4)
            m_colTag[column] = amounts;
        CdsSwzb->setCaption(column, QStringLiteral("\n") + titles.value(i));
        DGSwzb->setColumnHidden(column, false);
        const int width = widths.value(i).trimmed().toInt();
        header->resizeSection(column, width > 0 ? width : (column == ColDisMc ? 300 : 100));
    }
    if (m_page.jmlx == 4) {
        CdsSwzb->setCaption(ColImg, QStringLiteral("\n调整底稿"));
        DGSwzb->setColumnHidden(ColImg, false);
        if (header->sectionSize(ColImg) < 40)
            header->resizeSection(ColImg, 70);
    } else {
        CdsSwzb->setCaption(ColImg, QStringLiteral("\n财务取数"));
    }
}

void TFrmZovoMain::QueryQswzb()
{
    const QString itemSql = QStringLiteral(
        "select m.id, m.Flid, m.swzbid, m.xh, m.DisMc, m.IsBold, m.IsReadOnly, m.IsCwqs, m.IsCtcx, m.Ctcxid, m.Ctcxidzz, "
        "s.DataTypeCol1, s.DataTypeCol2, s.DataTypeCol3, s.DataTypeCol4, s.Tzxmlb, s.Qttzxmlb, s.sm, "
        "v.zzje, v.ssje, v.tzje, v.tjje, v.je1, v.je2, v.je3, v.je4, v.je5 "
        "from ZOVO_DM_SWZBFLMX m join ZOVO_DM_SWZB s on s.id = m.swzbid "
        "join ZOVO_SWZBVALUE v on v.swzbid = m.swzbid and v.nsrid = ? "
        "where m.Flid = ? and s.SyKjzd in (0, ?) order by m.xh, m.id");
    addTrace(itemSql);
    Dataset items;
    ADO_Open(items, itemSql, {GVs_NsrID, m_page.id, GVs_Sykjzk});

    m_workingPapers.clear();
    if (m_page.jmlx == 4) {
        Dataset papers;
        ADO_Open(papers, QStringLiteral("select distinct tzzsid from ZOVO_DM_TZXMMX where ssnd = ?"), {GISsnd});
        for (papers.first(); !papers.eof(); papers.next())
            m_workingPapers.insert(int(papers.asInteger(QStringLiteral("tzzsid"))));
    }

    const QString formulaSql =
        QStringLiteral("select swzbid, ColName, Cal from ZOVO_DM_SWZBCAL where swzbflid = ? order by xh, id");
    addTrace(formulaSql);
    Dataset formulas;
    ADO_Open(formulas, formulaSql, {m_page.id});
    m_formulas.clear();
    for (formulas.first(); !formulas.eof(); formulas.next())
        m_formulas << SwzbFormula{int(formulas.asInteger(QStringLiteral("swzbid"))),
                                  formulas.asString(QStringLiteral("ColName")).trimmed(),
                                  formulas.asString(QStringLiteral("Cal"))};

    const QString lockSql = QStringLiteral(
        "select b.swzbxlid, b.ColName from ZOVO_DM_SWZBBYX b "
        "join ZOVO_DM_SWZBFLMX m on m.id = b.swzbxlid join ZOVO_DM_SWZB s on s.id = m.swzbid "
        "where m.Flid = ? and s.SyKjzd in (0, ?)");
    addTrace(lockSql);
    Dataset locks;
    ADO_Open(locks, lockSql, {m_page.id, GVs_Sykjzk});
    QSet<QString> locked;
    for (locks.first(); !locks.eof(); locks.next())
        locked.insert(QString::number(locks.asInteger(QStringLiteral("swzbxlid"))) + QLatin1Char('|')
                      + locks.asString(QStringLiteral("ColName")).trimmed().toUpper());
    addTrace(QStringLiteral("select * from ZOVO_SWZBVALUE where nsrid = ") + QString::number(GVs_NsrID));

    QVector<SwzbRow> rows;
    rows.reserve(items.recordCount());
    const int nAmount = items.fieldIndex(QStringLiteral("zzje"));
    for (items.first(); !items.eof(); items.next()) {
        SwzbRow r;
        r.disMc = items.asString(QStringLiteral("DisMc"));
        for (int i = 0; i < 9; ++i)
            r.amounts[i] = items.value(items.recNo(), nAmount + i).toDouble();
        r.id = int(items.asInteger(QStringLiteral("id")));
        r.swzbid = int(items.asInteger(QStringLiteral("swzbid")));
        r.flid = int(items.asInteger(QStringLiteral("Flid")));
        r.xh = int(items.asInteger(QStringLiteral("xh")));
        r.isBold = int(items.asInteger(QStringLiteral("IsBold")));
        r.isCwqs = int(items.asInteger(QStringLiteral("IsCwqs")));
        r.isReadOnly = int(items.asInteger(QStringLiteral("IsReadOnly")));
        r.isCtcx = int(items.asInteger(QStringLiteral("IsCtcx")));
        r.ctcxid = int(items.asInteger(QStringLiteral("Ctcxid")));
        r.ctcxidzz = int(items.asInteger(QStringLiteral("Ctcxidzz")));
        for (int k = 0; k < 4; ++k)
            r.dataTypeCol[k] = items.asString(QStringLiteral("DataTypeCol%1").arg(k + 1));
        r.tzxmlb = int(items.asInteger(QStringLiteral("Tzxmlb")));
        r.qttzxmlb = int(items.asInteger(QStringLiteral("Qttzxmlb")));
        r.sm = items.asString(QStringLiteral("sm"));
        // The book amount of indicator 566 is not shown on category 33.
        if (m_page.id == 33 && r.swzbid == 566)
            r.amounts[0] = 0.0;
        r.img = m_page.jmlx == 4 ? (m_workingPapers.contains(r.swzbid) ? 2 : 0) : r.isCwqs;
        rows << r;
    }
    CdsSwzb->setLockedCells(locked);
    CdsSwzb->setRows(rows);
}

void TFrmZovoMain::LoadAmounts(QHash<int, QVector<double>> *byItem)
{
    Dataset q;
    ADO_Open(q,
             QStringLiteral("select m.id, m.swzbid, v.zzje, v.ssje, v.tzje, v.tjje, v.je1, v.je2, v.je3, v.je4, v.je5 "
                            "from ZOVO_DM_SWZBFLMX m join ZOVO_SWZBVALUE v on v.swzbid = m.swzbid and v.nsrid = ? "
                            "where m.Flid = ?"),
             {GVs_NsrID, m_page.id});
    for (q.first(); !q.eof(); q.next()) {
        QVector<double> a(9);
        for (int i = 0; i < 9; ++i)
            a[i] = q.value(q.recNo(), 2 + i).toDouble();
        if (m_page.id == 33 && q.asInteger(QStringLiteral("swzbid")) == 566)
            a[0] = 0.0;
        byItem->insert(int(q.asInteger(QStringLiteral("id"))), a);
    }
}

void TFrmZovoMain::TzxmQuery()
{
    DGSwzb->setUpdatesEnabled(false);
    int first = -1;
    for (int r = 0; r < CdsSwzb->rowCount(); ++r) {
        const bool show = CdsSwzb->rows().at(r).tzxmlb == m_tzxmTab;
        DGSwzb->setRowHidden(r, !show);
        if (show && first < 0)
            first = r;
    }
    DGSwzb->setUpdatesEnabled(true);
    if (first >= 0)
        DGSwzb->setCurrentIndex(CdsSwzb->index(first, ColDisMc));
}

void TFrmZovoMain::TzxmTabClick(int tab)
{
    if (m_page.jmlx != 4 || tab < 1 || tab > 4)
        return;
    DGSwzb->finishEdit();
    m_tzxmTab = tab;
    moveTzxmMarker(tab);
    TzxmQuery();
    // Enter walks the rows of the tab shown, not of the tab the page opened on.
    setfocusdelist();
    setfirst();
    showPageInstructions(false);
}

void TFrmZovoMain::setfocusdelist()
{
    m_enterOrder.clear();
    m_enterPos = 0;
    if (PRight->currentWidget() != PRGrid || CdsSwzb->rowCount() == 0)
        return;
    for (int r = 0; r < CdsSwzb->rowCount(); ++r) {
        if (DGSwzb->isRowHidden(r))
            continue;
        const SwzbRow &row = CdsSwzb->rows().at(r);
        if (row.isReadOnly == 1)
            continue;
        for (int c = ColZzje; c <= ColJe5; ++c) {
            if (DGSwzb->isColumnHidden(c) || CdsSwzb->isLocked(row.id, columnField(c)))
                continue;
            m_enterOrder.append({row.id, columnField(c).toUpper()});
        }
    }
}

void TFrmZovoMain::focusEntry(int index)
{
    if (index < 0 || index >= m_enterOrder.size())
        return;
    m_enterPos = index;
    const int row = CdsSwzb->rowOfId(m_enterOrder.at(index).first);
    const int col = columnOfField(m_enterOrder.at(index).second);
    if (row < 0 || col < 0)
        return;
    DGSwzb->setFocus();
    DGSwzb->setCurrentIndex(CdsSwzb->index(row, col));
}

void TFrmZovoMain::setfirst()
{
    if (!m_enterOrder.isEmpty())
        focusEntry(0);
}

void TFrmZovoMain::DGSwzbKeyEnter()
{
    if (m_enterOrder.isEmpty())
        return;
    const QModelIndex cur = DGSwzb->currentIndex();
    if (cur.isValid()) {
        const int id = CdsSwzb->rows().value(cur.row()).id;
        const int at = enterIndexOf(m_enterOrder, id, columnField(cur.column()).toUpper());
        if (at >= 0)
            m_enterPos = at;
    }
    if (m_enterPos < m_enterOrder.size() - 1) {
        focusEntry(m_enterPos + 1);
        return;
    }
    DGSwzb->finishEdit();
    const int next = DG->currentRow() + 1;
    if (next < DG->count()) {
        DG->setCurrentRow(next);   // builds the next page
        m_builtByChange = false;
        setfirst();
    } else {
        setfirst();
    }
}

void TFrmZovoMain::RefreshCdsSwzb(int itemId, const QString &field)
{
    if (!m_valuesChanged)
        return;
    m_valuesChanged = false;
    QHash<int, QVector<double>> amounts;
    try {
        LoadAmounts(&amounts);
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
        return;
    }
    DGSwzb->setUpdatesEnabled(false);
    CdsSwzb->updateAmounts(amounts);
    DGSwzb->setUpdatesEnabled(true);
    const int row = CdsSwzb->rowOfId(itemId);
    const int col = columnOfField(field);
    if (row >= 0 && col >= 0 && DGSwzb->currentIndex() != CdsSwzb->index(row, col))
        DGSwzb->setCurrentIndex(CdsSwzb->index(row, col));
}

void TFrmZovoMain::reloadAmounts()
{
    // The page's lines may sum the rows just changed: they are computed first.
    bringFiguresCurrent();
    m_valuesChanged = true;
    RefreshCdsSwzb(0, QString());
}

void TFrmZovoMain::DGSwzbClick()
{
    if (CdsSwzb->rowCount() == 0)
        return;
    const QModelIndex cur = DGSwzb->currentIndex();
    if (!cur.isValid())
        return;
    RefreshCdsSwzb(CdsSwzb->rows().at(cur.row()).id, columnField(cur.column()));
    if (cur.column() == ColImg && CdsSwzb->rows().at(cur.row()).img == 1)
        ShowMessageOK(QStringLiteral("调用取数界面"));
    else if (cur.column() == ColImg && CdsSwzb->rows().at(cur.row()).img == 2 && m_page.jmlx == 4)
        TransTzxmMx(CdsSwzb->rows().at(cur.row()).swzbid);
}

void TFrmZovoMain::onRowChanged()
{
    if (!m_ready || CdsSwzb->rowCount() == 0)
        return;
    if (m_page.xssm == 0 && m_page.isTbsm == 1) {
        const int r = DGSwzb->currentIndex().row();
        if (r >= 0 && !DGSwzb->isRowHidden(r))
            setInstructions(CdsSwzb->rows().at(r).sm);
    }
}

void TFrmZovoMain::setInstructions(const QString &text)
{
    MTs->clear();
    MTs->setPlainText(text);
    QTextCursor c(MTs->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.mergeBlockFormat(f);
}

void TFrmZovoMain::showPageInstructions(bool afterChangeNode)
{
    if (m_page.isTbsm != 1)
        return;
    if (m_page.xssm == 1) {
        if (!afterChangeNode || categoryListIsShown())
            setInstructions(m_page.sm);
        return;
    }
    if (m_page.xssm == 0 && PRight->currentWidget() == PRGrid) {
        const int r = DGSwzb->currentIndex().row();
        // Rows filtered away by an adjustment tab have nothing to say.
        if (r >= 0 && !DGSwzb->isRowHidden(r))
            setInstructions(CdsSwzb->rows().at(r).sm);
        else
            setInstructions(QString());
    }
}

// ---------------------------------------------------------------- saving

void TFrmZovoMain::onCellEdited(int row, const QString &field, const QString &text)
{
    if (!m_ready || row < 0 || row >= CdsSwzb->rowCount())
        return;
    const int itemId = CdsSwzb->rows().at(row).id;
    QString value = text;
    QVector<QPair<QString, double>> alsoChanged;
    const int swzbid = CdsSwzb->rows().at(row).swzbid;
    if (isLiabilityIndicator(swzbid)) {
        for (int k = 4; k <= 7; ++k) {   // je1 to je4; je5 is left alone
            const double v = CdsSwzb->rows().at(row).amounts[k];
            if (v <= 0)
                continue;
            const int answer = ShowMessageYESNO(QStringLiteral("金融负债类项目必须以负数填写，是否修改为负数？"), 2);
            const double now = answer == 1 ? -qAbs(v) : 0.0;
            CdsSwzb->setAmount(row, k, now);
            const QString f = amountFields().at(k);
            if (f == field)
                value = shortestDecimal(now);
            else
                alsoChanged.append({f, now});
        }
    }
    if (amountFields().contains(field)) {
        addTrace(QStringLiteral("当前域：") + field);
        addTrace(QStringLiteral("当前域值：") + text);
        SaveSwzb(itemId, field, value);
    }
    // A column the sign check changed is saved too, so grid and database agree.
    for (const auto &[f, amount] : std::as_const(alsoChanged))
        SaveSwzb(itemId, f, shortestDecimal(amount));
}

void TFrmZovoMain::SaveSwzb(int itemId, const QString &column, const QString &value)
{
    const bool ok = saveSwzbCell(itemId, column, value);
    if (ok)
        m_savedAnything = true;
    // The save marked the figures out of date; a page of computed lines must
    // not show them half-computed, so they are brought current at once.
    if (ok && bringFiguresCurrent())
        m_valuesChanged = true;
    const int row = CdsSwzb->rowOfId(itemId);
    if (row < 0)
        return;
    if (!ok) {
        // After a failed save the grid shows what is stored, not the rejected text.
        m_valuesChanged = true;
        RefreshCdsSwzb(itemId, column);
        return;
    }
    if (m_valuesChanged) {
        RefreshCdsSwzb(itemId, column);
    } else {
        const int k = amountFields().indexOf(column.toUpper());
        const QString t = value.trimmed();
        CdsSwzb->setAmount(row, k, t.isEmpty() ? 0.0 : DRound(QLocale::c().toDouble(t), 2));
    }
}

bool TFrmZovoMain::bringFiguresCurrent()
{
    try {
        if (ZovoCheckIsCalNstz(GVs_NsrID, GISsnd) != 0)
            return false;
        const QString answer = ZovoCalAll(GVs_NsrID, GISsnd);
        if (answer != QLatin1String("ok"))
            ShowMessageOK(answer);
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    return true;
}

bool TFrmZovoMain::saveSwzbCell(int itemId, const QString &column, const QString &value)
{
    const int row = CdsSwzb->rowOfId(itemId);
    if (row < 0) {
        ShowMessageOK(QStringLiteral("无法定位"));
        return false;
    }
    const int swzbid = CdsSwzb->rows().at(row).swzbid;
    sqlsrv::SqlConnection *conn = DMSds ? DMSds->Conn : nullptr;
    if (!conn || !conn->isOpen()) {
        ShowMessageOK(QStringLiteral("保存失败：") + QStringLiteral("没有打开的年度数据库"));
        return false;
    }
    auto write = [conn](int indicator, const QString &col, double amount) {
        if (!isValueColumn(col))
            throw FormulaError(QStringLiteral("数值行没有字段%1").arg(col));
        // The column name comes from the list of the nine amount columns only.
        QSqlQuery q = conn->exec(
            QStringLiteral("update ZOVO_SWZBVALUE set %1 = ? where nsrid = ? and swzbid = ?").arg(col.toLower()),
            {amount, GVs_NsrID, indicator});
        if (q.numRowsAffected() < 1)
            throw FormulaError(QStringLiteral("指标%1没有本企业的数值行").arg(indicator));
    };
    auto toAmount = [](const QString &text) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return 0.0;
        bool ok = false;
        const double v = QLocale::c().toDouble(t, &ok);
        if (!ok || !std::isfinite(v))
            throw FormulaError(QStringLiteral("“%1”不是有效的数值").arg(t));
        const double rounded = DRound(v, 2);
        if (!amountFits(rounded))
            throw FormulaError(QStringLiteral("金额的整数部分不能超过14位：%1").arg(t));
        return rounded;
    };
    try {
        conn->beginTrans();
    } catch (const std::exception &e) {
        ShowMessageOK(QStringLiteral("保存失败：") + errorText(e));
        return false;
    }
    try {
        write(swzbid, column, toAmount(value));
        BracketFormulaContext ctx;
        ctx.nsrid = GVs_NsrID;
        ctx.ssnd = GISsnd;
        ctx.trace = [this](const QString &line) { addTrace(line); };
        for (const SwzbFormula &f : m_formulas) {
            m_valuesChanged = true;
            const QString result = EvaluateBracketFormula(f.cal, ctx);
            addTrace(QStringLiteral("id:") + QString::number(f.swzbid));
            addTrace(QStringLiteral("字段:") + f.colName);
            addTrace(QStringLiteral("值:") + result);
            write(f.swzbid, f.colName, toAmount(result));
        }
        const QString answer = ZovoSetCalParamNstz(GVs_NsrID, GISsnd, 0);
        if (answer != QLatin1String("0")) {
            conn->rollbackTrans();
            ShowMessageOK(QStringLiteral("保存失败：") + answer);
            return false;
        }
        // The figures are brought current in the save's own transaction (one
        // commit per save); a failing calculation takes back only itself, and
        // the figures stay marked for the next run.
        if (ZovoCalAll(GVs_NsrID, GISsnd) == QLatin1String("ok"))
            m_valuesChanged = true;
        conn->commitTrans();
        return true;
    } catch (const std::exception &e) {
        try {
            if (conn->inTransaction())
                conn->rollbackTrans();
        } catch (const std::exception &) {
        }
        ShowMessageOK(QStringLiteral("保存失败：") + errorText(e));
        return false;
    }
}

// ---------------------------------------------------------------- hooks and commands

void TFrmZovoMain::AUTORUN1(const QString &text)
{
    setInstructions(text);
}

void TFrmZovoMain::AUTORUN2(const QString &categoryId)
{
    bool ok = false;
    const int id = categoryId.trimmed().toInt(&ok);
    if (!ok)
        return;
    // A line of a return sheet reaches its page also in another menu group;
    // a category under another tab of this workbench is left alone.
    if (!selectListed(id))
        CtQuery(id);
}

bool TFrmZovoMain::selectListed(int categoryId)
{
    for (int i = 0; i < m_shown.size(); ++i)
        if (m_categories.at(m_shown.at(i)).id == categoryId) {
            DG->setCurrentRow(i);   // the selection change builds the page
            m_builtByChange = false;
            return true;
        }
    return false;
}

void TFrmZovoMain::SsxxSave()
{
    TFrm_Sds_Base *f = FindAppForm(QStringLiteral("Frm_SdsSsxx"));
    if (!f || !f->ib_Modified)
        return;
    if (ShowMessageYESNO(QStringLiteral("没有保存,是否保存?")) == 1)
        f->PSaveSsxx();
    else
        f->ib_Modified = false;
}

void TFrmZovoMain::LDisClick()
{
    PRSm->hide();
    PSmCz->show();
}

void TFrmZovoMain::LDis1Click()
{
    PSmCz->hide();
    PRSm->show();
    const int total = Splitter->height();
    if (total > m_panelHeight)
        Splitter->setSizes({total - m_panelHeight, m_panelHeight});
    if (PSmPages->currentWidget() == PSmCwsj)
        refreshFetchPanel();
}

void TFrmZovoMain::ToggleLowerPanel()
{
    if (!PRSm->isHidden())
        LDisClick();
    else if (!PSmCz->isHidden())
        LDis1Click();
}

void TFrmZovoMain::PSm1Click()
{
    PSmPages->setCurrentWidget(PSmCwsj);
    PSm1->setStyleSheet(kTabRowStyle + QStringLiteral("background:#d7e6f4;"));
    PSm2->setStyleSheet(kTabRowStyle);
    refreshFetchPanel();
}

void TFrmZovoMain::PSm2Click()
{
    PSmPages->setCurrentWidget(PSmTxsm);
    PSm2->setStyleSheet(kTabRowStyle + QStringLiteral("background:#d7e6f4;"));
    PSm1->setStyleSheet(kTabRowStyle);
}

void TFrmZovoMain::PHideClick()
{
    PLeft->setVisible(PLeft->isHidden());
}

QString TFrmZovoMain::traceFile()
{
    return desk::userFolder(QStringLiteral("Log")) + QStringLiteral("/zovo.log");
}

void TFrmZovoMain::Image20Click()
{
    if (m_trace.isEmpty())
        return;
    const QString path = traceFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    if (!desk::writeWholeFile(path, m_trace.join(QLatin1Char('\n')).toUtf8() + '\n', &why)) {
        ShowMessageOK(why);
        return;
    }
    m_trace.clear();
}

void TFrmZovoMain::Label1Click()
{
    close();
}

void TFrmZovoMain::done(int result)
{
    // However the form goes (close box, Esc, the close link), a cell being
    // edited is finished and saved first.
    DGSwzb->finishEdit();
    PRQttz->DGQttz->finishEdit();
    Edit1->setFocus();
    SsxxSave();
    TFrm_Sds_Base::done(result);
}

bool TFrmZovoMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (watched == DGSwzb || watched == DGSwzb->amountDelegate()->openEditor())) {
            DGSwzb->finishEdit();
            DGSwzbKeyEnter();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease && watched == DGSwzb) {
        const int k = static_cast<QKeyEvent *>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up
            || k == Qt::Key_Down)
            DGSwzbClick();
    } else if (event->type() == QEvent::MouseButtonPress) {
        if (watched == DG->viewport())
            m_builtByChange = false;
        else if (watched == PHide)
            PHideClick();
    }
    return TFrm_Sds_Base::eventFilter(watched, event);
}

void TFrmZovoMain::resizeEvent(QResizeEvent *event)
{
    TFrm_Sds_Base::resizeEvent(event);
}
