#include "unzovomain.h"

#include "entrykit.h"
#include "qttzpage.h"
#include "transaction.h"
#include "workbenchgridpage.h"
#include "workbenchhostedpage.h"
#include "workbenchlowerpanel.h"

#include "apppaths.h"
#include "dmsds.h"
#include "formregistry.h"
#include "launcher.h"
#include "loader.h"
#include "msgbox.h"
#include "prioryearfetch.h"
#include "queries.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "wholefile.h"

#include <algorithm>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace core;
using namespace settle;

namespace {

bool isGridKind(int jmlx)
{
    return jmlx == 0 || jmlx == 1 || jmlx == 4;
}

bool isHostedKind(int jmlx)
{
    return jmlx == 3 || jmlx == 5 || jmlx == 6 || jmlx == 7 || jmlx == 8 || jmlx == 99;
}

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

// The page of a kind the workbench does not know: empty, so that the
// previous category's grid cannot be edited under this title.
class EmptyPage : public QWidget, public WorkbenchPage {
public:
    explicit EmptyPage(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("PREmpty")); }
    QWidget *panel() override { return this; }
    bool enter(const SwzbFlRow &) override { return true; }
};

} // namespace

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
    m_hosted->freeForms();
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
    IKjkmSel = buildTabStrip(PLDl,
                             {QStringLiteral("资产"), QStringLiteral("负债"), QStringLiteral("权益"),
                              QStringLiteral("成本"), QStringLiteral("损益")},
                             QStringLiteral("LKjkm"), QStringLiteral("IKjkmSel"), LKjkm);
    for (int i = 0; i < 5; ++i)
        connect(LKjkm[i], &ClickLabel::clicked, this, [this, i] { LKjkmClick(i); });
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

    m_grid = new WorkbenchGridPage(this, PRight);
    PRGrid = m_grid;
    PRTzzs = m_grid->PRTzzs;
    DGSwzb = m_grid->DGSwzb;
    CdsSwzb = m_grid->CdsSwzb;
    PRight->addWidget(PRGrid);
    PRQttz = new QttzPage(m_grid, this, PRight);
    PRight->addWidget(PRQttz);
    m_hosted = new WorkbenchHostedPage(this, PRight);
    PRDabiao = m_hosted;
    PRight->addWidget(PRDabiao);
    auto *empty = new EmptyPage(PRight);
    m_emptyPage = empty;
    PREmpty = empty;
    PRight->addWidget(PREmpty);
    Splitter->addWidget(PRight);
    m_current = m_grid;

    // Lower panel: accounting fetch and filling instructions.
    m_lower = new WorkbenchLowerPanel(this, Splitter, right);
    PRSm = m_lower;
    PSm1 = m_lower->PSm1;
    PSm2 = m_lower->PSm2;
    LDis = m_lower->LDis;
    PSmPages = m_lower->PSmPages;
    PSmCwsj = m_lower->PSmCwsj;
    MTs = m_lower->MTs;
    PSmCz = m_lower->PSmCz;
    LDis1 = m_lower->LDis1;
    Splitter->addWidget(PRSm);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    rightLay->addWidget(Splitter, 1);
    rightLay->addWidget(PSmCz);
    body->addWidget(right, 1);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(0, 0, 0, 0);
    Edit1->setFixedSize(0, 0);

    connect(Image20, &ClickLabel::clicked, this, &TFrmZovoMain::Image20Click);
    connect(Label1, &ClickLabel::clicked, this, &TFrmZovoMain::Label1Click);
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

void TFrmZovoMain::QueryFlNoMx()
{
    m_tabs = readCategoryRows(ii_ParamId, 0, this);
}

void TFrmZovoMain::InitForm()
{
    m_building = true;
    m_curTab = 0;
    m_grid->resetTabFilter();
    m_lower->resetHeight();
    try {
        const QString mc = Get_Str_Value(DMSds ? DMSds->Conn : nullptr, QStringLiteral("zovo_dm_menuxl"),
                                         QStringLiteral("mc"), QStringLiteral("id = ?"), {ii_ParamId});
        setWindowTitle(mc);
        LCaption->setText(mc);
        QueryFlNoMx();
        m_categories = readCategoryRows(ii_ParamId, 1, this);
        // A tab whose pages all belong to the other accounting standard (or
        // another year) would open on an empty list: it is not offered.
        m_tabs.erase(std::remove_if(m_tabs.begin(), m_tabs.end(),
                                    [this](const SwzbFlRow &tab) {
                                        return std::none_of(m_categories.cbegin(), m_categories.cend(),
                                                            [&tab](const SwzbFlRow &c) { return c.parentId == tab.id; });
                                    }),
                     m_tabs.end());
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
    markTab(PLDl, IKjkmSel, LKjkm, 5, slot);
    m_markedSlot = slot;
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
    m_grid->finishEdit();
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

WorkbenchPage *TFrmZovoMain::pageOf(int jmlx) const
{
    if (isGridKind(jmlx))
        return m_grid;
    if (jmlx == 2)
        return PRQttz;
    if (isHostedKind(jmlx))
        return m_hosted;
    return m_emptyPage;
}

void TFrmZovoMain::SetRightVisible(int jmlx)
{
    WorkbenchPage *next = pageOf(jmlx);
    if (m_current != next)
        m_current->leave();
    m_current = next;
    PRight->setCurrentWidget(next->panel());
}

void TFrmZovoMain::LeftChangeInitRight()
{
    addTrace(QStringLiteral("LeftChangeInitRight"));
    for (WorkbenchPage *page : {static_cast<WorkbenchPage *>(m_grid), static_cast<WorkbenchPage *>(PRQttz)})
        page->finishEdit();
    m_ready = false;
    CdsSwzb->setReady(false);
    const SwzbFlRow *row = currentRow();
    if (!row) {
        SetRightVisible(-1);
        LBt->clear();
        m_lower->hideAll();
        m_ready = true;
        CdsSwzb->setReady(true);
        return;
    }
    m_page = *row;
    SetRightVisible(m_page.jmlx);
    LBt->setText(m_page.dismc);
    addTrace(QStringLiteral("LeftChangeInitRight1"));
    // The category is current while its page is built; a hosted one only
    // once its form is loaded.
    if (!isHostedKind(m_page.jmlx))
        m_curFlid = QString::number(m_page.id);
    try {
        if (m_current->enter(m_page))
            m_curFlid = QString::number(m_page.id);
    } catch (const std::exception &e) {
        CdsSwzb->setRows({});
        ShowMessageOK(errorText(e));
    }
    addTrace(QStringLiteral("LeftChangeInitRight2"));
    const bool hideLeft = m_tabs.isEmpty() && DG->count() <= 1;
    PLeft->setVisible(!hideLeft);
    PHide->setVisible(!hideLeft);
    PRTLeft->setVisible(!hideLeft);
    m_current->listEntries();
    addTrace(QStringLiteral("LeftChangeInitRight3"));
    m_ready = true;
    CdsSwzb->setReady(true);
    markCurrentCategory();
    // A page with accounting fetch opens the panel with no item; focusing the
    // first cell then hands it that cell's item.
    if (m_page.isCwqs == 1 && m_lower->balances() && !PRSm->isHidden() && PSm1->isVisibleTo(PRSm)
        && m_current->fetchGrid())
        Call_Cwqs(QString());
    m_current->focusFirst();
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
    if (m_page.xssm == 0)
        m_current->showRowInstructions();
}

// ---------------------------------------------------------------- the pages' parts

void TFrmZovoMain::SaveSwzb(int itemId, const QString &column, const QString &value)
{
    m_grid->SaveSwzb(itemId, column, value);
}

void TFrmZovoMain::TzxmTabClick(int tab)
{
    if (m_page.jmlx == 4)
        m_grid->TzxmTabClick(tab);
}

int TFrmZovoMain::tzxmTab() const
{
    return m_grid->tzxmTab();
}

bool TFrmZovoMain::valuesChanged() const
{
    return m_grid->valuesChanged();
}

const QVector<QPair<int, QString>> &TFrmZovoMain::enterOrder() const
{
    return m_grid->enterOrder();
}

int TFrmZovoMain::columnTag(int column) const
{
    return m_grid->columnTag(column);
}

QList<TFrm_Sds_Base *> TFrmZovoMain::hostedForms() const
{
    return m_hosted->hostedForms();
}

TFrm_Sds_Base *TFrmZovoMain::fetchPanel() const
{
    return m_lower->fetchPanel();
}

void TFrmZovoMain::setInstructions(const QString &text)
{
    m_lower->setInstructions(text);
}

void TFrmZovoMain::setupLowerPanel(const SwzbFlRow &category)
{
    m_lower->SetCwqsTbsm(category);
}

void TFrmZovoMain::ToggleLowerPanel()
{
    m_lower->ToggleLowerPanel();
}

int TFrmZovoMain::listedCount() const
{
    return DG->count();
}

bool TFrmZovoMain::selectNextListed()
{
    const int next = DG->currentRow() + 1;
    if (next >= DG->count())
        return false;
    DG->setCurrentRow(next);   // the selection change builds the page
    m_builtByChange = false;
    return true;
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
    for (WorkbenchPage *page : {static_cast<WorkbenchPage *>(m_grid), static_cast<WorkbenchPage *>(PRQttz)})
        page->finishEdit();
    Edit1->setFocus();
    SsxxSave();
    TFrm_Sds_Base::done(result);
}

bool TFrmZovoMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == DG->viewport())
            m_builtByChange = false;
        else if (watched == PHide)
            PHideClick();
    }
    return TFrm_Sds_Base::eventFilter(watched, event);
}

// ---------------------------------------------------------------- fetch panel

void TFrmZovoMain::refreshFetchPanel()
{
    if (!m_ready || DG->count() == 0 || CdsSwzb->rowCount() == 0 || m_page.isCwqs != 1 || !m_lower->balances()
        || PRSm->isHidden() || PSmPages->currentWidget() != PSmCwsj)
        return;
    const QString code = focusedItemCode();
    addTrace(code);
    Call_Cwqs(code);
}

QString TFrmZovoMain::focusedItemCode() const
{
    return m_current->focusedItemCode();
}

void TFrmZovoMain::Call_Cwqs(const QString &itemCode)
{
    m_lower->Call_Cwqs(itemCode, m_current->fetchGrid(), objectName());
}

void TFrmZovoMain::CwqsCl(double value)
{
    if (DG->count() == 0 || CdsSwzb->rowCount() == 0)
        return;
    m_current->takeFetchedTotal(value);
}

void TFrmZovoMain::proc_Get_cwqs(double value)
{
    CwqsCl(value);
}

// ---------------------------------------------------------------- working paper

void TFrmZovoMain::TransTzxmMx(int swzbid)
{
    QString message;
    TFrm_Sds_Base *paper = Load_bpl_form_base(QStringLiteral("ItemLookup.bpl"), QStringLiteral("TFrm_Sds_TzXmDxXs"), message);
    if (message != QLatin1String("0") || !paper) {
        ShowMessageOK(message);
        return;
    }
    paper->ii_ParamId = swzbid;
    runChild(paper);
    freeForm(paper);
}

// ---------------------------------------------------------------- drill-through

void TFrmZovoMain::CtQuery(int target)
{
    QString group;
    try {
        group = Get_Str_Value(DMSds->Conn, QStringLiteral("ZOVO_DM_SWZBFL"), QStringLiteral("Menuxlid"),
                              QStringLiteral("id = ?"), {target});
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
        return;
    }
    if (group.trimmed().isEmpty())
        return;
    if (group.toInt() == ii_ParamId) {
        // Under another tab of this workbench the list does not show it: nothing happens.
        selectListed(target);
        return;
    }
    openSecondWorkbench(group.toInt(), target);
}

void TFrmZovoMain::openSecondWorkbench(int group, int target)
{
    m_grid->finishEdit();
    QObject *made = FormRegistry::instance().isRegistered(QStringLiteral("TFrmZovoMain"))
        ? FormRegistry::instance().create(QStringLiteral("TFrmZovoMain"))
        : static_cast<QObject *>(newForm<TFrmZovoMain>());
    auto *second = qobject_cast<TFrmZovoMain *>(made);
    if (!second) {
        delete made;
        return;
    }
    second->ii_ParamId = group;
    second->ii_SwzbFlid = target;
    second->runChild = runChild;
    runChild(second);
    const bool saved = second->savedAnything();
    freeForm(second);
    if (saved)
        m_savedAnything = true;
    bool calculated = false;
    try {
        if (ZovoCheckIsCalNstz(GVs_NsrID, GISsnd) == 0) {
            calculated = true;
            const QString answer = ZovoCalAll(GVs_NsrID, GISsnd);
            if (answer != QLatin1String("ok"))
                ShowMessageOK(answer);
        }
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    // The second workbench computes as it saves, so what it stored counts as
    // well as a calculation run here.
    if (calculated || saved)
        DGClick();
}

// ---------------------------------------------------------------- loss carry-over

void TFrmZovoMain::LTqMbksClick()
{
    if (ShowMessageYESNO(QStringLiteral("提取上年数据将会覆盖现有数据，是否继续"), 1) != 1)
        return;
    sqlsrv::SqlConnection *conn = DMSds ? DMSds->Conn : nullptr;
    if (!conn || !conn->isOpen())
        return;
    // The copy, the re-derivation and the out-of-date mark are one
    // transaction, kept only when each of them succeeded.
    QString answer;
    try {
        const QString refusal = sqlsrv::commitUnlessRefused(*conn, [&] {
            const QString copied = RetTqxx(GVs_NsrSbh, QStringLiteral("MBKS"));
            if (copied != QLatin1String("ok"))
                return copied;
            const QString rederived = ZovoCalKkzdChange(GVs_NsrID, GISsnd);
            if (rederived != QLatin1String("ok"))
                return rederived;
            const QString marked = ZovoSetCalParamNstz(GVs_NsrID, GISsnd, 0);
            return marked == QLatin1String("0") ? QString() : marked;
        });
        answer = refusal.isEmpty() ? QStringLiteral("ok") : refusal;
    } catch (const std::exception &e) {
        answer = errorText(e);
    }
    if (answer != QLatin1String("ok")) {
        // Say why nothing was taken over.
        ShowMessageOK(answer);
        return;
    }
    m_savedAnything = true;
    m_ready = false;
    InitForm();
    m_ready = true;
}

// ---------------------------------------------------------------- calculator

void TFrmZovoMain::ActionCalc()
{
#ifdef Q_OS_WIN
    const QStringList programs{QStringLiteral("calc")};
#else
    const QStringList programs{QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
                               QStringLiteral("xcalc")};
#endif
    for (const QString &p : programs)
        if (desk::launcher().start(p, {}))
            return;
    ShowMessageOK(QStringLiteral("无法启动计算器"));
}
