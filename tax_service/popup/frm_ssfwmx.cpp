#include "frm_ssfwmx.h"

#include "dmsds.h"
#include "frm_ssfwpopu.h"
#include "launcher.h"
#include "msgbox.h"
#include "sharedglobals.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSqlQuery>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

using taxservice::guarded;
using taxservice::shared;

namespace {

QFrame *frameLine(const QString &name, bool horizontal)
{
    auto *line = new QFrame;
    line->setObjectName(name);
    line->setFrameShape(QFrame::NoFrame);
    line->setStyleSheet(QStringLiteral("background-color: #7f9db9;"));
    if (horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

} // namespace

TFrm_SsfwMx::TFrm_SsfwMx(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_SsfwMx"));
    setWindowTitle(QStringLiteral("查看"));
    taxservice::preparePrinter(m_printer);
    resize(760, 560);

    auto *layout = new QVBoxLayout(this);
    PTop = new QWidget;
    PTop->setObjectName(QStringLiteral("PTop"));
    auto *top = new QHBoxLayout(PTop);
    top->setContentsMargins(4, 4, 4, 4);
    Label_Bt = new QLabel(QStringLiteral("涉税服务"));
    Label_Bt->setObjectName(QStringLiteral("Label_Bt"));
    QFont bt = Label_Bt->font();
    bt.setBold(true);
    bt.setPointSizeF(bt.pointSizeF() * 1.4);
    Label_Bt->setFont(bt);
    top->addWidget(Label_Bt);
    PTop1 = new QWidget;
    PTop1->setObjectName(QStringLiteral("PTop1"));
    top->addWidget(PTop1, 1);
    layout->addWidget(PTop);

    Panel_print = new QWidget;
    Panel_print->setObjectName(QStringLiteral("Panel_print"));
    auto *bar = new QHBoxLayout(Panel_print);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->addStretch();
    L_Print = new taxservice::LinkText(QStringLiteral("打印"), QStringLiteral("L_Print"));
    L_Close = new taxservice::LinkText(QStringLiteral("关闭"), QStringLiteral("L_Close"));
    bar->addWidget(L_Print);
    bar->addWidget(L_Close);
    layout->addWidget(Panel_print);

    // The page inside a one-pixel frame.
    auto *framed = new QGridLayout;
    framed->setSpacing(0);
    Image32 = frameLine(QStringLiteral("Image32"), true);
    Image33 = frameLine(QStringLiteral("Image33"), false);
    Image34 = frameLine(QStringLiteral("Image34"), false);
    Image35 = frameLine(QStringLiteral("Image35"), true);
    WebBrowser1 = new QTextBrowser;
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setFrameShape(QFrame::NoFrame);
    WebBrowser1->setOpenLinks(false);
    framed->addWidget(Image32, 0, 0, 1, 3);
    framed->addWidget(Image33, 1, 0);
    framed->addWidget(WebBrowser1, 1, 1);
    framed->addWidget(Image34, 1, 2);
    framed->addWidget(Image35, 2, 0, 1, 3);
    layout->addLayout(framed, 1);

    Panel2 = new QLabel;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    layout->addWidget(Panel2);

    connect(L_Print, &taxservice::LinkText::clicked, this, &TFrm_SsfwMx::L_PrintClick);
    connect(L_Close, &taxservice::LinkText::clicked, this, &TFrm_SsfwMx::L_CloseClick);
    // A cross-reference on an item's page shows the item it names here; a
    // link on a portal note page opens in the system browser as well.
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (const int id = taxservice::linkedItem(url)) {
            guarded([this, id] {
                m_item = id;
                ShowMx();
                Panel2->setText(shared().current.kind == QLatin1String("FG") ? QString() : taxservice::kReferenceNote);
            });
            return;
        }
        desk::launcher().openUrl(url);
    });
}

TFrm_SsfwMx::~TFrm_SsfwMx() = default;

void TFrm_SsfwMx::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    guarded([this] {
        QSqlQuery q = taxservice::yearDb().exec(QStringLiteral("select NSRSBH, NSRMC from ZOVO_DJ_NSRXX where NSRID = ?"),
                                  {core::GVs_NsrID});
        if (q.next()) {
            m_nsrsbh = q.value(0).toString();
            m_nsrmc = q.value(1).toString();
        }
        if (shared().presetItem > 0) {
            m_item = shared().presetItem;
            ShowMx();
        } else if (ii_ParamId > 0) {
            m_item = ii_ParamId;
            ShowMx();
        } else if (ii_ParamId == -100 || shared().askFlag) {
            setFrameVisible(false);
            resize(820, 600);
            setWindowTitle(QStringLiteral("我要提问"));
            openPortal(1);
        } else if (is_ParamStr == QLatin1String("FWZX")) {
            PTop->setVisible(false);
            Panel_print->setVisible(false);
            setFrameVisible(false);
            resize(820, 600);
            setWindowTitle(QStringLiteral("网上辅导中心"));
            Label_Bt->setText(QStringLiteral("网上辅导"));
            openPortal(2);
        }
        Panel2->setText(shared().current.kind == QLatin1String("FG") ? QString() : taxservice::kReferenceNote);
    });
}

void TFrm_SsfwMx::ShowMx()
{
    WebBrowser1->setHtml(ReplaceHtml(m_item));
    const QString title = shared().current.title;
    setWindowTitle(title.isEmpty() ? QStringLiteral("查看") : title);
}

QString TFrm_SsfwMx::ReplaceHtml(int id)
{
    return taxservice::renderPage(taxservice::yearDb(), id);
}

void TFrm_SsfwMx::openPortal(int flag)
{
    QString error;
    const QString address = taxservice::portalAddress(m_nsrsbh, flag, m_nsrmc, &error);
    if (address.isEmpty()) {
        core::ShowMessageOK(error);
        return;
    }
    if (!desk::launcher().openUrl(QUrl(address, QUrl::StrictMode))) {
        core::ShowMessageOK(QStringLiteral("无法打开服务网站：") + address);
        return;
    }
    m_portal = address;
    WebBrowser1->setHtml(QStringLiteral("<p>已在浏览器中打开服务网站：</p><p><a href=\"%1\">%2</a></p>")
                             .arg(address.toHtmlEscaped(), address.toHtmlEscaped()));
}

void TFrm_SsfwMx::setFrameVisible(bool visible)
{
    for (QFrame *line : {Image32, Image33, Image34, Image35})
        line->setVisible(visible);
}

void TFrm_SsfwMx::L_PrintClick()
{
    guarded([this] {
        QString title = WebBrowser1->documentTitle();
        if (title.isEmpty())
            title = windowTitle();
        taxservice::printPage(this, m_printer, *WebBrowser1->document(), title, m_portal);
    });
}

void TFrm_SsfwMx::L_CloseClick()
{
    close();
}

void TFrm_SsfwMx::done(int result)
{
    shared().presetItem = 0;
    shared().askFlag = false;
    core::TFrm_Sds_Base::done(result);
}
