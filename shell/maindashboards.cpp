// The main window's dashboards: the annual one (the column of the tax payable,
// quick links and service links, the map of the work's steps as picture
// buttons, the schedules' links) and the prepayment one, and the tax payable
// they show. Which link row each control is bound to, and what a click opens,
// is maintabs.cpp's; the window around them is mainmenus.cpp's.
#include "mainwindow.h"
#include "mainwindow_p.h"

#include "amounts.h"
#include "dmsds.h"
#include "queries.h"
#include "sharedglobals.h"
#include "yeardb.h"

#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <tuple>

using namespace core;
using hub::LinkLabel;
using hub::PictureButton;

namespace shell {

namespace {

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

} // namespace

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

} // namespace shell
