// The main window built: its panels and status bar, the menu bar (each menu
// item bound to a link row by name, or to a command of its own) and the band
// across the top with the strip of tabs and the top links. The dashboards are
// built in maindashboards.cpp; what the tabs and links show when clicked is
// maintabs.cpp's; the menus' own commands are maincommands.cpp's; resizing
// and the window's keys are mainevents.cpp's.
#include "mainwindow.h"
#include "mainwindow_p.h"

#include "artwork.h"
#include "formregistry.h"
#include "onlineupdate.h"
#include "sharedglobals.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace core;
using hub::LinkLabel;

namespace shell {

namespace {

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

} // namespace shell
