#include "mainwindow.h"

#include "amounts.h"
#include "apppaths.h"
#include "artwork.h"
#include "clock.h"
#include "dmsds.h"
#include "formregistry.h"
#include "launcher.h"
#include "loader.h"
#include "msgbox.h"
#include "onlineupdate.h"
#include "progress.h"
#include "queries.h"
#include "settingsio.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "yeardb.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace core;
using hub::LinkLabel;
using hub::PictureButton;

namespace shell {

namespace {

const QString kAnnualEfile = QStringLiteral("AnnualEfile.bpl");
const QString kQuarterPrepay = QStringLiteral("QuarterPrepay.bpl");
// The tutoring page when url.ini names none.
const QString kDefaultTutoring = QStringLiteral("http://ssfw.tallyra.cn/fg/fg_list.asp?sz=05");

QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const sqlsrv::DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// Runs a handler, showing what it throws in a box (nothing crosses the event loop).
template <class F>
void guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
}

void setTextColour(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

QLabel *heading(QWidget *parent, const QString &text, QPoint at)
{
    auto *l = new QLabel(parent);
    l->setText(text);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(14);
    l->setFont(f);
    setTextColour(l, QColor(28, 84, 160));
    l->adjustSize();
    l->move(at);
    return l;
}

// The picture of a tab of the strip (also the selected tab as the marker).
QPixmap drawTab(QSize size, bool selected)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() + 6);
    path.addRoundedRect(r, 7, 7);
    QLinearGradient g(0, 0, 0, size.height());
    if (selected) {
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(226, 238, 252));
        p.setPen(QPen(QColor(160, 190, 228), 1));
    } else {
        g.setColorAt(0, QColor(84, 140, 214));
        g.setColorAt(1, QColor(36, 92, 170));
        p.setPen(QPen(QColor(24, 66, 130), 1));
    }
    p.setBrush(g);
    p.setClipRect(QRect(QPoint(0, 0), size));
    p.drawPath(path);
    return pm;
}

// The band across the top: drawn backdrop with the program's emblem and name.
class TopBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(28, 84, 160));
        g.setColorAt(1, QColor(16, 56, 116));
        p.fillRect(rect(), g);
        p.drawPixmap(14, 12, artwork::emblem(44));
        QFont f(QStringLiteral("宋体"));
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(66, 8, 240, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tallyra所得税汇算软件"));
        f.setPixelSize(11);
        f.setBold(false);
        p.setFont(f);
        p.setPen(QColor(190, 210, 240));
        p.drawText(QRect(66, 36, 240, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("企业所得税汇算清缴与预缴申报"));
        p.fillRect(QRect(0, height() - 4, width(), 4), QColor(226, 238, 252));
    }
};

constexpr int kTabLeft = 320;
constexpr int kTabWidth = 96;
constexpr int kTabGap = 4;
constexpr int kTabTop = 48;
constexpr int kTabHeight = 32;

} // namespace

TFrm_QyTaxHub::TFrm_QyTaxHub(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_QyTaxHub"));
    setWindowTitle(QStringLiteral("Tallyra所得税汇算软件"));
    setWindowFlags(Qt::Window);
    resize(1024, 720);
    setWindowState(Qt::WindowMaximized);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildMenus();
    layout->setMenuBar(m_menuBar);

    m_band = new TopBand(this);
    m_band->setObjectName(QStringLiteral("PTop"));
    m_band->setFixedHeight(kTabTop + kTabHeight + 4);
    buildTopBand(m_band);
    layout->addWidget(m_band);

    PCDht = new QWidget(this);
    PCDht->setObjectName(QStringLiteral("PCDht"));
    PCDht->setAutoFillBackground(true);
    QPalette pal = PCDht->palette();
    pal.setColor(QPalette::Window, QColor(244, 248, 253));
    PCDht->setPalette(pal);
    annualDashboard = new QWidget(PCDht);
    annualDashboard->setObjectName(QStringLiteral("PDhtNd"));
    prepayDashboard = new QWidget(PCDht);
    prepayDashboard->setObjectName(QStringLiteral("PDhtYj"));
    buildAnnualDashboard(annualDashboard);
    buildPrepayDashboard(prepayDashboard);
    PCDht->installEventFilter(this);
    layout->addWidget(PCDht, 1);

    PCForm = new QWidget(this);
    PCForm->setObjectName(QStringLiteral("PCForm"));
    PCForm->installEventFilter(this);
    PCForm->hide();
    layout->addWidget(PCForm, 1);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(m_status);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    m_panels[0]->setMinimumWidth(50);
    m_panels[0]->setMaximumWidth(400);
    m_panels[0]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_panels[1]->setFixedWidth(200);
    m_panels[2]->setFixedWidth(140);
    m_panels[3]->setFixedWidth(60);
    m_panels[3]->setText(QStringLiteral("Norvale"));
    m_panels[3]->setAlignment(Qt::AlignCenter);
    for (QLabel *p : m_panels)
        m_status->addWidget(p);
    layout->addWidget(m_status);

    AddAppComponent(this);
}

// ---------------------------------------------------------------- building

QAction *TFrm_QyTaxHub::addLinkAction(QMenu *menu, const QString &text, const QString &name, bool annualHandler)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(name);
    m_linkControls << a;
    connect(a, &QAction::triggered, this, [this, a, annualHandler] {
        if (annualHandler)
            annualLinkClicked(hub::tagOf(a));
        else
            prepayLinkClicked(hub::tagOf(a));
    });
    return a;
}

void TFrm_QyTaxHub::buildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MainMenu"));
    m_menuBar->setNativeMenuBar(false);
    auto menu = [this](QWidget *parent, const QString &title, const QString &name) {
        auto *m = new QMenu(title, parent);
        m->setObjectName(name);
        if (auto *bar = qobject_cast<QMenuBar *>(parent))
            bar->addMenu(m);
        else
            static_cast<QMenu *>(parent)->addMenu(m);
        return m;
    };
    auto command = [this](QMenu *m, const QString &text, const QString &name, auto slot) {
        QAction *a = m->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    QMenu *file = menu(m_menuBar, QStringLiteral("文件(&F)"), QStringLiteral("mnuFile"));
    command(file, QStringLiteral("重新登录(&R)"), QStringLiteral("miRelogin"), &TFrm_QyTaxHub::reLogin);
    file->addSeparator();
    command(file, QStringLiteral("退出系统(&C)"), QStringLiteral("miExit"), &QWidget::close);

    m_mnuBasic = menu(m_menuBar, QStringLiteral("基础信息(&B)"), QStringLiteral("mnuBasic"));
    addLinkAction(m_mnuBasic, QStringLiteral("企业信息"), QStringLiteral("miQyxx"), true);
    m_mnuBasic->addSeparator();
    addLinkAction(m_mnuBasic, QStringLiteral("涉税信息"), QStringLiteral("miSsxx"), true);
    addLinkAction(m_mnuBasic, QStringLiteral("税务机关批准信息"), QStringLiteral("miSwjgpz"), true);

    m_mnuOperate = menu(m_menuBar, QStringLiteral("操作(&O)"), QStringLiteral("mnuOperate"));
    QMenu *zwsj = menu(m_mnuOperate, QStringLiteral("账务数据"), QStringLiteral("mnuZwsj"));
    addLinkAction(zwsj, QStringLiteral("资产"), QStringLiteral("miZcb"), true);
    addLinkAction(zwsj, QStringLiteral("负债"), QStringLiteral("miFzb"), true);
    addLinkAction(zwsj, QStringLiteral("权益"), QStringLiteral("miQyb"), true);
    addLinkAction(zwsj, QStringLiteral("损益"), QStringLiteral("miSyb"), true);
    zwsj->addSeparator();
    addLinkAction(zwsj, QStringLiteral("财务数据导入"), QStringLiteral("miCwsjdr"), true);
    addLinkAction(zwsj, QStringLiteral("财务报表"), QStringLiteral("miCwbb"), true);
    QMenu *zcgl = menu(m_mnuOperate, QStringLiteral("资产管理"), QStringLiteral("mnuZcgl"));
    addLinkAction(zcgl, QStringLiteral("资产信息"), QStringLiteral("miZcxx"), true);
    addLinkAction(zcgl, QStringLiteral("资产变动"), QStringLiteral("miZcbd"), true);
    addLinkAction(zcgl, QStringLiteral("资产清理"), QStringLiteral("miZcql"), true);
    addLinkAction(zcgl, QStringLiteral("折旧摊销"), QStringLiteral("miZjtx"), true);
    addLinkAction(zcgl, QStringLiteral("资产导出"), QStringLiteral("miZcdc"), true);
    QMenu *yhqt = menu(m_mnuOperate, QStringLiteral("优惠及其他"), QStringLiteral("mnuYhqt"));
    addLinkAction(yhqt, QStringLiteral("优惠项目"), QStringLiteral("miYhxm"), true);
    addLinkAction(yhqt, QStringLiteral("优惠综述"), QStringLiteral("miYhzs"), true);
    addLinkAction(yhqt, QStringLiteral("弥补亏损"), QStringLiteral("miMbks"), true);
    addLinkAction(yhqt, QStringLiteral("境外所得"), QStringLiteral("miJwsd"), true);
    QMenu *nstz = menu(m_mnuOperate, QStringLiteral("纳税调整"), QStringLiteral("mnuNstz"));
    addLinkAction(nstz, QStringLiteral("一般调整项目"), QStringLiteral("miYbtzxm"), true);
    addLinkAction(nstz, QStringLiteral("资产折旧摊销"), QStringLiteral("miZczjtx"), true);
    addLinkAction(nstz, QStringLiteral("长期股权投资"), QStringLiteral("miCqgqtz"), true);
    m_miGyjz = addLinkAction(nstz, QStringLiteral("公允价值计量资产"), QStringLiteral("miGyjz"), true);
    addLinkAction(nstz, QStringLiteral("调整事项综述"), QStringLiteral("miTzsxzs"), true);
    addLinkAction(nstz, QStringLiteral("调整事项明细表"), QStringLiteral("miTzsxmxb"), true);
    QMenu *nssb = menu(m_mnuOperate, QStringLiteral("纳税申报"), QStringLiteral("mnuNssb"));
    addLinkAction(nssb, QStringLiteral("应纳税额"), QStringLiteral("miYnse"), true);
    addLinkAction(nssb, QStringLiteral("纳税申报表及附表"), QStringLiteral("miSbb"), true);
    addLinkAction(m_mnuOperate, QStringLiteral("税务标准"), QStringLiteral("miSwbz"), true);

    m_mnuPrepay = menu(m_menuBar, QStringLiteral("操作(&O)"), QStringLiteral("mnuYjOperate"));
    addLinkAction(m_mnuPrepay, QStringLiteral("企业信息"), QStringLiteral("miYjQyxx"), false);
    addLinkAction(m_mnuPrepay, QStringLiteral("财务数据导入"), QStringLiteral("miYjCwsjdr"), false);
    addLinkAction(m_mnuPrepay, QStringLiteral("预缴数据"), QStringLiteral("miYjsj"), false);
    addLinkAction(m_mnuPrepay, QStringLiteral("纳税申报表"), QStringLiteral("miYjSbb"), false);
    addLinkAction(m_mnuPrepay, QStringLiteral("电子申报"), QStringLiteral("miYjDzsb"), false);

    m_mnuReport = menu(m_menuBar, QStringLiteral("报表(&R)"), QStringLiteral("mnuReport"));
    QMenu *ndbb = menu(m_mnuReport, QStringLiteral("年度报表"), QStringLiteral("mnuNdbb"));
    addLinkAction(ndbb, QStringLiteral("企业所得税年度申报表（主表）"), QStringLiteral("miNdZb"), true);
    const QStringList schedules{
        QStringLiteral("收入明细表（附表一）"),
        QStringLiteral("成本费用明细表（附表二）"),
        QStringLiteral("纳税调整项目明细表（附表三）"),
        QStringLiteral("弥补亏损明细表（附表四）"),
        QStringLiteral("税收优惠明细表（附表五）"),
        QStringLiteral("境外所得税抵免明细表（附表六）"),
        QStringLiteral("以公允价值计量资产纳税调整表（附表七）"),
        QStringLiteral("广告费和业务宣传费跨年度纳税调整表（附表八）"),
        QStringLiteral("资产折旧摊销明细表（附表九）"),
        QStringLiteral("资产减值准备项目调整明细表（附表十）"),
        QStringLiteral("长期股权投资所得、损失明细表（附表十一）"),
    };
    for (int k = 0; k < schedules.size(); ++k) {
        QAction *a = addLinkAction(ndbb, schedules[k], QStringLiteral("miFb%1").arg(k + 1), true);
        if (k == 6)
            m_miFb7 = a;
    }
    addLinkAction(m_mnuReport, QStringLiteral("关联业务往来报告表"), QStringLiteral("miGlyw"), true);
    // Opening either menu follows a standard changed since the window was shown.
    connect(m_mnuOperate, &QMenu::aboutToShow, this, &TFrm_QyTaxHub::applyStandardToMenus);
    connect(m_mnuReport, &QMenu::aboutToShow, this, &TFrm_QyTaxHub::applyStandardToMenus);

    m_mnuTools = menu(m_menuBar, QStringLiteral("工具(&T)"), QStringLiteral("mnuTools"));
    m_miClear = command(m_mnuTools, QStringLiteral("清空数据"), QStringLiteral("miClear"), &TFrm_QyTaxHub::clearData);
    m_mnuTools->addSeparator();
    command(m_mnuTools, QStringLiteral("计算器"), QStringLiteral("miCalc"), &TFrm_QyTaxHub::runCalculator)
        ->setShortcut(QKeySequence(Qt::Key_F9));

    QMenu *help = menu(m_menuBar, QStringLiteral("帮助(&H)"), QStringLiteral("mnuHelp"));
    // The service board serves both logins: its row is bound from the links of
    // the login's kind, so the click goes to that kind's handler.
    QAction *board = help->addAction(QStringLiteral("涉税服务"));
    board->setObjectName(QStringLiteral("miSsfw"));
    m_linkControls << board;
    connect(board, &QAction::triggered, this, [this, board] {
        if (GVs_Isyj == 0)
            annualLinkClicked(hub::tagOf(board));
        else
            prepayLinkClicked(hub::tagOf(board));
    });
    help->addSeparator();
    QAction *update = help->addAction(QStringLiteral("在线升级"));
    update->setObjectName(QStringLiteral("miUpdate"));
    connect(update, &QAction::triggered, this, [] { runOnlineUpdate(); });
    help->addSeparator();
    command(help, QStringLiteral("帮助主题"), QStringLiteral("miHelp"), &TFrm_QyTaxHub::showHelp)
        ->setShortcut(QKeySequence(Qt::Key_F1));
    command(help, QStringLiteral("关于"), QStringLiteral("miAbout"), &TFrm_QyTaxHub::showAbout);
    // Shortcuts work while no menu is open.
    for (QAction *a : m_mnuTools->actions() + help->actions())
        if (!a->shortcut().isEmpty())
            addAction(a);
}

void TFrm_QyTaxHub::buildTopBand(QWidget *band)
{
    IMSel = new QLabel(band);
    IMSel->setObjectName(QStringLiteral("IMSel"));
    IMSel->setPixmap(drawTab(QSize(kTabWidth, kTabHeight), true));
    IMSel->setScaledContents(true);
    for (int k = 0; k < 7; ++k) {
        IM[k] = new QLabel(band);
        IM[k]->setObjectName(QStringLiteral("IM%1").arg(k + 1));
        IM[k]->setPixmap(drawTab(QSize(kTabWidth, kTabHeight), false));
        IM[k]->setGeometry(kTabLeft + k * (kTabWidth + kTabGap), kTabTop, kTabWidth, kTabHeight);
        IM[k]->hide();
    }
    IMSel->setGeometry(IM[0]->geometry());
    IMSel->raise();
    for (int k = 0; k < 7; ++k) {
        PML[k] = new QLabel(band);
        PML[k]->setObjectName(QStringLiteral("PML%1").arg(k + 1));
        PML[k]->setCursor(Qt::PointingHandCursor);
        QFont f = PML[k]->font();
        f.setPixelSize(14);
        PML[k]->setFont(f);
        setTextColour(PML[k], Qt::white);
        PML[k]->installEventFilter(this);
        PML[k]->hide();
    }

    m_topLinks = new QWidget(band);
    m_topLinks->setObjectName(QStringLiteral("PTopLinks"));
    auto *row = new QHBoxLayout(m_topLinks);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto link = [this, row](const QString &text, const QString &name) {
        auto *l = new LinkLabel(text, m_topLinks, name);
        setTextColour(l, Qt::white);
        row->addWidget(l);
        return l;
    };
    auto separator = [this, row] {
        auto *s = new QLabel(QStringLiteral("|"), m_topLinks);
        setTextColour(s, QColor(190, 210, 240));
        row->addWidget(s);
        return s;
    };
    m_tutoring = link(QStringLiteral("网上辅导"), QStringLiteral("LWsfd"));
    m_tutoringSeparator = separator();
    LinkLabel *help = link(QStringLiteral("帮助"), QStringLiteral("LHelp"));
    separator();
    LinkLabel *quit = link(QStringLiteral("退出"), QStringLiteral("LExit"));
    connect(m_tutoring, &LinkLabel::clicked, this, &TFrm_QyTaxHub::openTutoring);
    connect(help, &LinkLabel::clicked, this, &TFrm_QyTaxHub::showHelp);
    connect(quit, &LinkLabel::clicked, this, &QWidget::close);
    band->installEventFilter(this);
}

LinkLabel *TFrm_QyTaxHub::addLink(QWidget *parent, const QString &text, const QString &name, bool annualHandler)
{
    auto *l = new LinkLabel(text, parent, name);
    setTextColour(l, QColor(20, 60, 130));
    m_linkControls << l;
    connect(l, &LinkLabel::clicked, this, [this, l, annualHandler] {
        if (annualHandler)
            annualLinkClicked(hub::tagOf(l));
        else
            prepayLinkClicked(hub::tagOf(l));
    });
    return l;
}

QWidget *TFrm_QyTaxHub::makeLinkColumn(QWidget *parent, QLabel *&payable, const QString &payableName, bool annual)
{
    auto *col = new QWidget(parent);
    col->setObjectName(annual ? QStringLiteral("PDhtLeft") : QStringLiteral("PYJDhtLeft"));
    col->setGeometry(0, 0, 230, 520);
    col->setAutoFillBackground(true);
    QPalette pal = col->palette();
    pal.setColor(QPalette::Window, QColor(226, 238, 252));
    col->setPalette(pal);
    heading(col, QStringLiteral("应纳税额"), QPoint(24, 20));
    payable = new QLabel(col);
    payable->setObjectName(payableName);
    payable->setGeometry(24, 46, 190, 30);
    QFont f = payable->font();
    f.setPixelSize(22);
    f.setBold(true);
    payable->setFont(f);
    setTextColour(payable, QColor(200, 40, 30));
    payable->setText(QStringLiteral("0.00"));
    // The prepayment's figure is worked out afresh each time it is shown.
    if (annual)
        hub::addTaxPayableMark(payable);

    heading(col, QStringLiteral("快捷功能"), QPoint(24, 100));
    int y = 130;
    const QList<QPair<QString, QString>> quick = annual
        ? QList<QPair<QString, QString>>{{QStringLiteral("企业信息"), QStringLiteral("LDhtQyxx")},
                                         {QStringLiteral("涉税信息"), QStringLiteral("LDhtSsxx")},
                                         {QStringLiteral("税务标准"), QStringLiteral("LDhtSwbz")},
                                         {QStringLiteral("税务机关批准信息"), QStringLiteral("LDhtSwjgpz")}}
        : QList<QPair<QString, QString>>{{QStringLiteral("企业信息"), QStringLiteral("LYJDhtQyxx")}};
    for (const auto &[text, name] : quick) {
        auto *b = new QLabel(col);
        b->setPixmap(hub::bulletPicture());
        b->setGeometry(28, y + 3, 12, 12);
        addLink(col, text, name, annual)->move(46, y);
        y += 26;
    }
    y += 14;
    heading(col, QStringLiteral("涉税服务"), QPoint(24, y));
    y += 30;
    const QList<std::tuple<QString, QString, int>> services = annual
        ? QList<std::tuple<QString, QString, int>>{{QStringLiteral("纳税申报辅导实务"), QStringLiteral("LDhtFdsw"), 29},
                                                   {QStringLiteral("汇算清缴实务问答"), QStringLiteral("LDhtSswd"), 30},
                                                   {QStringLiteral("税收法规"), QStringLiteral("LDhtSsfg"), 31}}
        : QList<std::tuple<QString, QString, int>>{{QStringLiteral("纳税申报辅导实务"), QStringLiteral("LYJDhtFdsw"), 29},
                                                   {QStringLiteral("税收法规"), QStringLiteral("LYJDhtSsfg"), 31}};
    for (const auto &[text, name, node] : services) {
        auto *b = new QLabel(col);
        b->setPixmap(hub::bulletPicture());
        b->setGeometry(28, y + 3, 12, 12);
        auto *l = new LinkLabel(text, col, name);
        setTextColour(l, QColor(20, 60, 130));
        l->move(46, y);
        hub::setTag(l, node);
        connect(l, &LinkLabel::clicked, this, [this, l] { serviceLinkClicked(hub::tagOf(l)); });
        y += 26;
    }
    return col;
}

PictureButton *TFrm_QyTaxHub::addPictureButton(QWidget *parent, const QString &name, const QString &caption,
                                               int symbol, QPoint at)
{
    auto *button = new PictureButton(hub::buttonPicture(caption, symbol, false), parent, name);
    button->move(at);
    auto *twin = new PictureButton(hub::buttonPicture(caption, symbol, true), parent, name + QLatin1Char('1'));
    twin->move(at);
    twin->hide();
    wireTwin(button, twin);
    return twin;
}

void TFrm_QyTaxHub::wireTwin(PictureButton *button, PictureButton *twin)
{
    connect(button, &PictureButton::entered, this, [button, twin] {
        button->hide();
        twin->show();
        twin->raise();
    });
    connect(twin, &PictureButton::left, this, [button, twin] {
        twin->hide();
        button->show();
    });
}

void TFrm_QyTaxHub::buildAnnualDashboard(QWidget *panel)
{
    makeLinkColumn(panel, LDhtYnseValue, QStringLiteral("LDhtYnseValue"), true);
    const int ox = 260;
    heading(panel, QStringLiteral("导航图"), QPoint(ox, 20));
    auto *map = new QWidget(panel);
    map->setObjectName(QStringLiteral("PDhtMain"));
    map->setGeometry(ox, 50, 560, 200);
    // The work in its order: firm, book data, adjustments, return, filing.
    struct Pos { int n; QString caption; int symbol; QPoint at; };
    const QList<Pos> buttons{{5, QStringLiteral("基础信息"), 0, {0, 10}},   {1, QStringLiteral("账务数据"), 1, {190, 10}},
                             {2, QStringLiteral("纳税调整"), 2, {380, 10}}, {3, QStringLiteral("纳税申报"), 3, {380, 120}},
                             {4, QStringLiteral("电子申报"), 6, {190, 120}}};
    for (const QPoint at : {QPoint(150, 30), QPoint(340, 30)}) {
        auto *a = new QLabel(map);
        a->setPixmap(hub::arrowPicture());
        a->move(at);
    }
    auto *down = new QLabel(map);
    down->setPixmap(hub::arrowPicture().transformed(QTransform().rotate(90)));
    down->move(447, 72);
    auto *back = new QLabel(map);
    back->setPixmap(hub::arrowPicture().transformed(QTransform().rotate(180)));
    back->move(340, 140);
    for (const Pos &p : buttons) {
        const QString name = QStringLiteral("IDhtMainGn%1").arg(p.n);
        PictureButton *twin = addPictureButton(map, name, p.caption, p.symbol, p.at);
        m_annualTwins.append(qMakePair(map->findChild<PictureButton *>(name), twin));
        if (p.n == 4) {
            m_linkControls << twin;
            connect(twin, &PictureButton::clicked, this, [this, twin] { annualLinkClicked(hub::tagOf(twin)); });
        } else {
            // The buttons lead to the tabs of the work they stand for.
            const int label = p.n == 1 ? 3 : p.n == 2 ? 5 : p.n == 3 ? 6 : 2;
            connect(twin, &PictureButton::clicked, this, [this, label] {
                if (label <= m_tabs.size())
                    switchTab(PML[label - 1]);
            });
        }
    }

    // The bottom strip: two links to a line.
    const QList<QPair<QString, QString>> schedules{
        {QStringLiteral("弥补亏损明细表（附表四）"), QStringLiteral("LDhtFb4")},
        {QStringLiteral("资产折旧摊销明细表（附表九）"), QStringLiteral("LDhtFb9")},
        {QStringLiteral("境外所得税抵免明细表（附表六）"), QStringLiteral("LDhtFb6")},
        {QStringLiteral("长期股权投资所得（损失）明细表（附表十一）"), QStringLiteral("LDhtFb11")}};
    for (int i = 0; i < schedules.size(); ++i)
        addLink(panel, schedules[i].first, schedules[i].second, true)->move(ox + (i % 2) * 210, 310 + (i / 2) * 26);
    panel->resize(ox + 600, 520);
}

void TFrm_QyTaxHub::buildPrepayDashboard(QWidget *panel)
{
    makeLinkColumn(panel, LYJDhtYnse, QStringLiteral("LYJDhtYnse"), false);
    const int ox = 260;
    heading(panel, QStringLiteral("导航图"), QPoint(ox, 20));
    auto *map = new QWidget(panel);
    map->setObjectName(QStringLiteral("PYJDhtMain"));
    map->setGeometry(ox, 50, 720, 100);
    const QStringList captions{QStringLiteral("企业信息"), QStringLiteral("预缴数据"), QStringLiteral("纳税申报表"),
                               QStringLiteral("电子申报")};
    const int symbols[] = {0, 7, 3, 6};
    for (int k = 0; k < 4; ++k) {
        const QString name = QStringLiteral("IDhtMainYJGn%1").arg(k + 1);
        PictureButton *twin = addPictureButton(map, name, captions[k], symbols[k], QPoint(k * 190, 10));
        m_prepayTwins.append(qMakePair(map->findChild<PictureButton *>(name), twin));
        m_linkControls << twin;
        connect(twin, &PictureButton::clicked, this, [this, twin] { prepayLinkClicked(hub::tagOf(twin)); });
        if (k < 3) {
            auto *a = new QLabel(map);
            a->setPixmap(hub::arrowPicture());
            a->move(k * 190 + 150, 30);
        }
    }
    panel->resize(ox + 760, 520);
}

// ---------------------------------------------------------------- showing

void TFrm_QyTaxHub::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    guarded([this] {
        if (GVs_Isyj == 0) {
            m_miGyjz->setVisible(GVs_Sykjzk != 1);
            m_programs.clear();
            Dataset q;
            ADO_Open(q, QStringLiteral("select * from ZOVO_DM_PROGRAM where yxbz=1 order by xh"));
            for (q.first(); !q.eof(); q.next())
                m_programs.append({q.asString(QStringLiteral("FormClassName")).trimmed(),
                                   q.asString(QStringLiteral("BplName")).trimmed()});
            m_tabs.clear();
            ADO_Open(q, QStringLiteral("SELECT * FROM ZOVO_DM_MENUDL WHERE YXBZ = 1 ORDER BY XH"));
            for (q.first(); !q.eof() && m_tabs.size() < 7; q.next())
                m_tabs.append({int(q.asInteger(QStringLiteral("id"))), q.asString(QStringLiteral("mc")),
                               int(q.asInteger(QStringLiteral("ParamValue"))),
                               q.asString(QStringLiteral("BplName")).trimmed(),
                               q.asString(QStringLiteral("formName")).trimmed()});
            for (int k = 0; k < 7; ++k) {
                PML[k]->hide();
                IM[k]->hide();
                PML[k]->setProperty("hint", QVariant());
                hub::setTag(PML[k], 0);
            }
            for (int k = 0; k < m_tabs.size(); ++k) {
                QLabel *l = PML[k];
                l->setProperty("hint", QString::number(m_tabs[k].id));
                hub::setTag(l, m_tabs[k].ParamValue);
                l->setText(m_tabs[k].mc);
                l->adjustSize();
                l->move(IM[k]->x() + (IM[k]->width() - l->width()) / 2, IM[k]->y() + (IM[k]->height() - l->height()) / 2);
                l->show();
                l->raise();
                IM[k]->show();
            }
            verifyTabPackagesAhead();
            if (!m_tabs.isEmpty()) {
                switchTab(PML[0]);
            } else {
                PCForm->hide();
                PCDht->show();
                layoutDashboard();
            }
            m_miGyjz->setVisible(GVs_Sykjzk == 2);
            m_miFb7->setVisible(GVs_Sykjzk == 2);
        } else {
            PCForm->hide();
            PCDht->show();
            layoutDashboard();
        }
        bindLinks();
        refreshStatus();
        setModeVisibility();
        if (GVs_Isyj != 0)
            LYJDhtYnse->setText(prepaymentTaxPayable());
    });
}

void TFrm_QyTaxHub::closeProgramList()
{
    for (const ProgramRow &r : std::as_const(m_programs))
        if (!r.FormClassName.isEmpty())
            if (auto *w = qobject_cast<QWidget *>(FindAppComponent(r.FormClassName)))
                freeForm(w);
    for (const ProgramRow &r : std::as_const(m_programs))
        if (!r.BplName.isEmpty())
            unLoad_bpl(r.BplName);
}

void TFrm_QyTaxHub::switchTab(QLabel *label)
{
    guarded([this, label] {
        closeProgramList();
        for (int k = 0; k < m_tabs.size(); ++k) {
            QFont f = PML[k]->font();
            f.setBold(false);
            PML[k]->setFont(f);
            setTextColour(PML[k], Qt::white);
        }
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        setTextColour(label, Qt::black);
        label->adjustSize();
        const int n = label->objectName().at(3).digitValue();
        if (n >= 1 && n <= 7) {
            IMSel->setGeometry(IM[n - 1]->x(), IMSel->y(), IM[n - 1]->width(), IMSel->height());
            label->move(IM[n - 1]->x() + (IM[n - 1]->width() - label->width()) / 2, label->y());
        }
        if (ZovoCheckIsCalNstz(GVs_NsrID, GISsnd) == 0) {
            showProgress();
            const QString result = hub::calculateAsWait();
            // The box must not sit under the progress window, which stays on top.
            hideProgress();
            if (result != QLatin1String("ok"))
                ShowMessageOK(result);
        }
        showTab(label->property("hint").toInt(), hub::tagOf(label));
    });
}

void TFrm_QyTaxHub::verifyTabPackagesAhead()
{
    // The first visit to a board loads its package, which is first checked
    // against the build's manifest by reading the whole library: that took
    // most of such a switch. The tabs' packages are checked meanwhile in the
    // background, so that the visit finds them known good. The first tab's
    // package is left out: it is shown at once, and its loading checks it
    // then. They wait for the packages of the shown tab's links, which the
    // user reaches first.
    QStringList packages;
    for (const TabRow &t : std::as_const(m_tabs))
        packages << t.BplName;
    verifyPackagesAhead(packages, m_tabs.isEmpty() ? QString() : m_tabs.first().BplName, PackageCheckTurn::Later);
}

void TFrm_QyTaxHub::showTab(int id, int value)
{
    refreshStatus();
    hub::showTaxPayable(LDhtYnseValue);
    if (id == 1) {
        for (QObject *child : PCForm->children())
            if (auto *w = qobject_cast<TFrm_Sds_Base *>(child))
                w->hide();
        PCForm->hide();
        PCDht->show();
        layoutDashboard();
        return;
    }
    PCDht->hide();
    PCForm->show();
    const TabRow *row = nullptr;
    for (const TabRow &t : std::as_const(m_tabs))
        if (t.id == id)
            row = &t;
    if (!row)
        return;
    QString msg;
    TFrm_Sds_Base *form = Load_bpl_form_base(row->BplName, row->formName, msg);
    if (msg != QLatin1String("0") || !form) {
        ShowMessageOK(msg);
        return;
    }
    form->is_ParamStr = QString::number(value);
    const bool wasVisible = form->isVisible();
    if (form->parentWidget() != PCForm) {
        form->setParent(PCForm, Qt::Widget);
        form->setWindowFlags(Qt::Widget);
    }
    // Only the tab shown is visible; forms of other tabs wait underneath.
    for (QObject *child : PCForm->children())
        if (auto *w = qobject_cast<TFrm_Sds_Base *>(child); w && w != form)
            w->hide();
    form->setGeometry(PCForm->rect());
    form->raise();
    if (wasVisible)
        form->FormShow(nullptr);
    else
        form->show();
}

void TFrm_QyTaxHub::showTaxPayableOnEveryPage()
{
    hub::showTaxPayable(LDhtYnseValue);
    for (QLabel *label : PCForm->findChildren<QLabel *>(QStringLiteral("LDhtYnseValue")))
        hub::showTaxPayable(label);
}

void TFrm_QyTaxHub::layoutDashboard()
{
    for (const auto &[button, twin] : std::as_const(m_annualTwins))
        twin->move(button->pos());
    for (const auto &[button, twin] : std::as_const(m_prepayTwins))
        twin->move(button->pos());
}

void TFrm_QyTaxHub::bindLinks()
{
    for (QObject *c : std::as_const(m_linkControls))
        hub::setTag(c, 0);
    if (GVs_Isyj == 0)
        m_links = hub::readLinkRows(
            QStringLiteral("select * from ZOVO_DM_MainFormCon1 where lx='9' and nd = ? and yxbz = 1"), {GISsnd});
    else
        m_links = hub::readLinkRows(
            QStringLiteral("select * from ZOVO_DM_MainFormCon1 where lx='10' and nd = ? and yxbz = 1"), {GVs_Yj_nd});
    hub::bindLinkRows(this, m_links);
}

void TFrm_QyTaxHub::refreshStatus()
{
    Connection *c = DMSds ? DMSds->Conn : nullptr;
    const QString where = QStringLiteral("nsrid=") + QString::number(GVs_NsrID);
    const QString name = Get_Str_Value(c, QStringLiteral("ZOVO_DJ_NSRXX"), QStringLiteral("NSRMC"), where);
    const QString number = Get_Str_Value(c, QStringLiteral("ZOVO_DJ_NSRXX"), QStringLiteral("NSRSBH"), where);
    const QString standard = Get_Str_Value(c, QStringLiteral("ZOVO_DJ_NSRXX"), QStringLiteral("SYKJZD_DM"), where);
    GVs_Sykjzk = standard.toInt();
    GVs_NsrMc = name;
    GVs_NsrSbh = number;
    m_panels[0]->setText(QStringLiteral("企业：[") + number + QStringLiteral("]") + QStringLiteral(" ") + name);
    m_panels[1]->setText(GVs_Isyj == 0 ? QStringLiteral("汇算年度:") + QString::number(GISsnd)
                                       : QStringLiteral("所属期:") + GVs_Yj_SSQR + QStringLiteral(" 至 ") + GVs_Yj_SSZR);
    // A period is longer than 200 pixels in most fonts; the panel grows rather than cut it.
    m_panels[1]->setFixedWidth(qMax(200, m_panels[1]->fontMetrics().horizontalAdvance(m_panels[1]->text()) + 12));
    const QDate today = desk::clock().today();
    m_panels[2]->setText(QStringLiteral("日期：") + QString::number(today.year()) + QStringLiteral("年")
                         + QString::number(today.month()) + QStringLiteral("月") + QString::number(today.day())
                         + QStringLiteral("日"));
}

void TFrm_QyTaxHub::setModeVisibility()
{
    const bool annual = GVs_Isyj == 0;
    prepayDashboard->setVisible(!annual);
    annualDashboard->setVisible(annual);
    IMSel->setVisible(annual && !m_tabs.isEmpty());
    if (!annual)
        for (int k = 0; k < 7; ++k) {
            PML[k]->hide();
            IM[k]->hide();
        }
    for (QMenu *m : {m_mnuBasic, m_mnuOperate, m_mnuReport, m_mnuTools})
        m->menuAction()->setVisible(annual);
    m_miClear->setVisible(annual);
    m_mnuPrepay->menuAction()->setVisible(!annual);
    m_tutoring->setVisible(annual);
    m_tutoringSeparator->setVisible(annual);
    placeTopLinks();
}

void TFrm_QyTaxHub::applyStandardToMenus()
{
    const bool fairValue = GVs_Sykjzk != 1;
    m_miGyjz->setVisible(fairValue);
    m_miFb7->setVisible(fairValue);
}

QString TFrm_QyTaxHub::statusText() const
{
    return m_panels[0]->text() + QLatin1Char('\n') + m_panels[1]->text();
}

QString TFrm_QyTaxHub::statusPanel(int index) const
{
    return index >= 1 && index <= 4 ? m_panels[index - 1]->text() : QString();
}

QString TFrm_QyTaxHub::prepaymentTaxPayable()
{
    QString result = QStringLiteral("0");
    Connection *c = DMSds ? DMSds->Conn : nullptr;
    try {
        if (!c || !c->isOpen())
            throw sqlsrv::DbError(QStringLiteral("没有打开的年度数据库"));
        c->beginTrans();
        yeardb::JdYj_calSbb(*c, GVs_NsrID, GVs_Yj_nd, GVs_Yj_Jd, GVs_Yj_SSQR, GVs_Yj_SSZR);
        c->commitTrans();
        Dataset q;
        ADO_Open(q,
                 QStringLiteral("select ljje from  JDYJ_JDSBMX where xh=14 and nsrid=? and ssnd=? and jd=? "
                                "and substr(ssqr,1,10)=? and substr(sszr,1,10)=?"),
                 {GVs_NsrID, GVs_Yj_nd, GVs_Yj_Jd, GVs_Yj_SSQR, GVs_Yj_SSZR});
        // Tax payable is never below zero: a return stored by an older
        // calculation may still hold a loss quarter's negative line.
        const double amount = q.isEmpty() ? 0.0 : std::max(0.0, q.asFloat(QStringLiteral("ljje")));
        QLocale locale(QLocale::C);
        locale.setNumberOptions(QLocale::DefaultNumberOptions);
        result = fixedText(amount, 2, locale);
    } catch (const std::exception &e) {
        if (c && c->inTransaction())
            c->rollbackTrans();
        qWarning("prepayment tax payable not computed: %s", qPrintable(errorText(e)));
        result = QStringLiteral("0");
    }
    return result;
}

// ---------------------------------------------------------------- links

void TFrm_QyTaxHub::annualLinkClicked(int id)
{
    guarded([this, id] {
        const hub::LinkRow *row = hub::findLinkRow(m_links, id);
        if (!row) {
            ShowMessageOK(QStringLiteral("调用失败，未找到数据"));
        } else {
            if (row->BplName.isEmpty())
                return;
            const hub::LinkRow r = *row;
            hub::runLinkForm(r, [] {
                const QString result = hub::calculateAsWait();
                if (result != QLatin1String("ok"))
                    ShowMessageOK(result);
            });
            // The adjustments board lays itself out by the accounting standard,
            // which the firm form may have changed.
            if (r.formName.toUpper() == QLatin1String("TFRM_SDS_QYXX"))
                if (TFrm_Sds_Base *board = FindAppForm(QStringLiteral("FrmTaxHub3")); board && board->isVisible())
                    board->FormShow(nullptr);
        }
        // The form (an import, a save) changed the figures: the dashboard
        // and a home board shown in a tab show them as they now stand.
        showTaxPayableOnEveryPage();
    });
}

void TFrm_QyTaxHub::prepayLinkClicked(int id)
{
    guarded([this, id] {
        const hub::LinkRow *row = hub::findLinkRow(m_links, id);
        if (!row) {
            ShowMessageOK(QStringLiteral("调用失败，未找到数据"));
            return;
        }
        if (row->BplName.isEmpty())
            return;
        hub::runLinkForm(*row, [this] { LYJDhtYnse->setText(prepaymentTaxPayable()); });
    });
}

void TFrm_QyTaxHub::serviceLinkClicked(int node)
{
    guarded([node] { hub::openServicePopup(node); });
}

// ---------------------------------------------------------------- commands

void TFrm_QyTaxHub::reLogin()
{
    guarded([this] {
        unLoad_bpl(GVs_Isyj == 0 ? kAnnualEfile : kQuarterPrepay);
        auto *login = FindAppForm(QStringLiteral("FrmSdsLogin"));
        if (!login) {
            login = qobject_cast<TFrm_Sds_Base *>(FormRegistry::instance().create(QStringLiteral("TFrmSdsLogin")));
            if (!login)
                throw std::runtime_error(QStringLiteral("找不到类 TFrmSdsLogin").toStdString());
            login->setObjectName(QStringLiteral("FrmSdsLogin"));
            AddAppComponent(login);
            login->FormCreate(login);
        }
        QPointer<TFrm_Sds_Base> guard(login);
        login->exec();
        FormShow(nullptr);
        if (guard)
            freeForm(guard);
    });
}

void TFrm_QyTaxHub::clearData()
{
    if (ShowMessageYESNO(QStringLiteral("清空数据后无法恢复，确认要清空么？"), 2) != 1)
        return;
    Connection *c = DMSds ? DMSds->Conn : nullptr;
    try {
        if (!c || !c->isOpen())
            throw sqlsrv::DbError(QStringLiteral("没有打开的年度数据库"));
        const QString id = QString::number(GVs_NsrID);
        // Both statements or neither: zero figures must never look calculated.
        c->beginTrans();
        Dataset q;
        ADO_Exec(q, QStringLiteral("update ZOVO_SWZBVALUE set zzje=0,ssje=0,tzje=0,tjje=0,je1=0,je2=0,je3=0,je4=0,je5=0 where nsrid=")
                        + id);
        ADO_Exec(q, QStringLiteral("update ZOVO_DM_CSParam set nstz=0,sbb = 0  where nsrid=") + id);
        c->commitTrans();
        // The figure on the dashboard, and on a home board shown in a tab, was the cleared one.
        showTaxPayableOnEveryPage();
    } catch (const std::exception &e) {
        if (c && c->inTransaction())
            c->rollbackTrans();
        ShowMessageOK(QStringLiteral("清空失败：") + errorText(e));
    }
}

void TFrm_QyTaxHub::showAbout()
{
    guarded([this] {
        auto *about = FindAppForm(QStringLiteral("FrmSdsAbout"));
        if (!about) {
            about = qobject_cast<TFrm_Sds_Base *>(FormRegistry::instance().create(QStringLiteral("TFrmSdsAbout")));
            if (!about)
                throw std::runtime_error(QStringLiteral("找不到类 TFrmSdsAbout").toStdString());
            AddAppComponent(about);
            about->FormCreate(about);
        }
        QPointer<TFrm_Sds_Base> guard(about);
        about->move(geometry().center() - about->rect().center());
        about->exec();
        if (guard)
            freeForm(guard);
    });
}

void TFrm_QyTaxHub::showHelp()
{
    // The path is one argument, so a folder with blanks in its name works.
    desk::launcher().start(QStringLiteral("hh"),
                           {QDir::toNativeSeparators(QDir::cleanPath(desk::programFile(QStringLiteral("qyZovo.chm"))))});
}

void TFrm_QyTaxHub::runCalculator()
{
    desk::launcher().start(QStringLiteral("calc"), {});
}

void TFrm_QyTaxHub::openTutoring()
{
    const QString address = ReadIniFile(desk::programFile(QStringLiteral("url.ini")), QStringLiteral("xtzcurl"),
                                        QStringLiteral("wsfd"), kDefaultTutoring)
                                .trimmed();
    // Only web addresses leave the program; anything else in url.ini is refused.
    const QUrl url(address, QUrl::StrictMode);
    if (!desk::isWebUrl(url) || !desk::launcher().openUrl(url))
        ShowMessageOK(QStringLiteral("初始化失败！"));
}

// ---------------------------------------------------------------- window

void TFrm_QyTaxHub::closeEvent(QCloseEvent *event)
{
    if (GVb_Dlpd && ShowMessageYESNO(QStringLiteral("确定要退出本系统吗?"), 1) != 1) {
        event->ignore();
        return;
    }
    // Closing the main window ends the program.
    event->accept();
    QApplication::quit();
}

void TFrm_QyTaxHub::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the main window as it would a dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TFrm_Sds_Base::keyPressEvent(event);
}

void TFrm_QyTaxHub::resizeEvent(QResizeEvent *event)
{
    TFrm_Sds_Base::resizeEvent(event);
    placeTopLinks();
}

void TFrm_QyTaxHub::placeTopLinks()
{
    m_topLinks->adjustSize();
    m_topLinks->move(m_band->width() - m_topLinks->width() - 16, 8);
}

void TFrm_QyTaxHub::placeEmbedded()
{
    for (QObject *child : PCForm->children())
        if (auto *w = qobject_cast<TFrm_Sds_Base *>(child))
            w->setGeometry(PCForm->rect());
}

bool TFrm_QyTaxHub::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PCForm && event->type() == QEvent::Resize)
        placeEmbedded();
    else if (watched == m_band && event->type() == QEvent::Resize)
        placeTopLinks();
    else if (watched == PCDht && event->type() == QEvent::Resize) {
        annualDashboard->resize(PCDht->width(), PCDht->height());
        prepayDashboard->resize(PCDht->width(), PCDht->height());
        for (QWidget *col : {annualDashboard->findChild<QWidget *>(QStringLiteral("PDhtLeft")),
                             prepayDashboard->findChild<QWidget *>(QStringLiteral("PYJDhtLeft"))})
            if (col)
                col->resize(col->width(), PCDht->height());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < 7; ++k)
            if (watched == PML[k]) {
                switchTab(PML[k]);
                return true;
            }
    }
    return TFrm_Sds_Base::eventFilter(watched, event);
}

// ---------------------------------------------------------------- about box

TFrmSdsAbout::TFrmSdsAbout(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("FrmSdsAbout"));
    setWindowTitle(QStringLiteral("关于"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(480, 320);
    auto *version = new QLabel(this);
    version->setObjectName(QStringLiteral("LVersion"));
    version->setText(QStringLiteral("版本 ") + GCs_version_progam + QStringLiteral("\n") + GCs_version_progam_nb
                     + QStringLiteral("\n数据库版本 ") + GCs_version_DB);
    version->setGeometry(40, 200, 400, 54);
    licenceLink = new LinkLabel(QStringLiteral("查看最终用户许可协议"), this, QStringLiteral("LLicence"));
    setTextColour(licenceLink, QColor(20, 60, 130));
    licenceLink->move(40, 270);
    connect(licenceLink, &LinkLabel::clicked, this, &TFrmSdsAbout::openLicence);
}

void TFrmSdsAbout::openLicence()
{
    const QString path = desk::programFile(QStringLiteral("agreement.txt"));
    if (!QFileInfo(path).isFile()) {
        ShowBox(QStringLiteral("许可协议文件不存在!"), kBoxCaption, desk::BoxIcon::Question);
        return;
    }
    desk::launcher().openFile(path);
}

void TFrmSdsAbout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    artwork::paintBackdrop(p, QRect(0, 0, width(), 180), QStringLiteral("Tallyra所得税汇算软件"));
    p.setPen(QColor(160, 160, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QColor(110, 110, 110));
    p.drawText(QRect(0, 292, width() - 20, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Norvale软件 版权所有"));
}

void TFrmSdsAbout::mouseReleaseEvent(QMouseEvent *)
{
    accept();
}

} // namespace shell
