#include "frm_servicehallmain.h"

#include "dmsds.h"
#include "loader.h"
#include "msgbox.h"
#include "queries.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStyle>
#include <QVBoxLayout>

using taxservice::guarded;
using taxservice::yearDb;

namespace {

const QString kPackage = QStringLiteral("ServicePopup.bpl");

} // namespace

TFrmServiceHallMain::TFrmServiceHallMain(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("FrmServiceHallMain"));
    setWindowTitle(QStringLiteral("涉税服务"));
    resize(900, 620);

    auto *outer = new QHBoxLayout(this);

    // The left column: the three main entries, bold, underlined on hover.
    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    for (const auto &[name, text] : {std::pair{QStringLiteral("LL2"), QStringLiteral("纳税申报辅导实务")},
                                     std::pair{QStringLiteral("LL3"), QStringLiteral("汇算清缴实务问答")},
                                     std::pair{QStringLiteral("LL4"), QStringLiteral("税收法规")}}) {
        HallLink *l = addLink(name, text);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        connect(l, &HallLink::entered, this, [this, l] { underline(l, true); });
        connect(l, &HallLink::left, this, [this, l] { underline(l, false); });
        left->addWidget(l);
    }
    left->addStretch();
    auto *image = addLink(QStringLiteral("Image31"));
    image->setPixmap(style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(24, 24));
    left->addWidget(image);
    outer->addLayout(left);
    outer->addSpacing(16);

    auto *right = new QVBoxLayout;
    auto *intro1 = new QLabel(QStringLiteral("随着2009年新企业所得税法规的颁布及实施，所得税汇算清缴的工作成为每一位纳税人关心的问题，"
                                             "如何全面正确的应用最新政策法规进"));
    auto *intro2 = new QLabel(QStringLiteral("行会计与税法差异的纳税调整及税前扣除项目的确定，提交一份完美的申报资料，"
                                             "在此您将得到有效的指导。"));
    intro1->setObjectName(QStringLiteral("LIntro1"));
    intro2->setObjectName(QStringLiteral("LIntro2"));
    intro1->setWordWrap(true);
    intro2->setWordWrap(true);
    right->addWidget(intro1);
    right->addWidget(intro2);

    // Practice notes.
    auto *swHead = new QHBoxLayout;
    swHead->addWidget(addLink(QStringLiteral("LSw"), QStringLiteral("纳税申报辅导实务")));
    swHead->addStretch();
    swHead->addWidget(addLink(QStringLiteral("LSwMore"), QStringLiteral("更多")));
    right->addLayout(swHead);
    auto *sw = new QGridLayout;
    for (int i = 1; i <= 26; ++i)
        sw->addWidget(addLink(QStringLiteral("LSw%1").arg(i)), (i - 1) / 2, (i - 1) % 2);
    right->addLayout(sw);

    // Questions and answers.
    auto *wdHead = new QHBoxLayout;
    wdHead->addWidget(addLink(QStringLiteral("LWd"), QStringLiteral("汇算清缴实务问答")));
    wdHead->addStretch();
    HallLink *ask = addLink(QStringLiteral("LWytw"), QStringLiteral("我要提问"));
    ask->setVisible(false);
    wdHead->addWidget(ask);
    right->addLayout(wdHead);
    for (int i = 1; i <= 5; ++i)
        right->addWidget(addLink(QStringLiteral("LWd%1").arg(i)));

    // Laws.
    auto *fgHead = new QHBoxLayout;
    fgHead->addWidget(addLink(QStringLiteral("LFgT1"), QStringLiteral("税收法规")));
    for (const auto &[name, text] : {std::pair{QStringLiteral("LFgT2"), QStringLiteral("中央法规")},
                                     std::pair{QStringLiteral("LFgT3"), QStringLiteral("地方法规")}}) {
        HallLink *l = addLink(name, text);
        l->setVisible(false);
        fgHead->addWidget(l);
    }
    fgHead->addWidget(addLink(QStringLiteral("LFgT4"), QStringLiteral("2008年")));
    fgHead->addWidget(addLink(QStringLiteral("LFgT5"), QStringLiteral("2009年")));
    fgHead->addStretch();
    right->addLayout(fgHead);
    for (int i = 1; i <= 7; ++i)
        right->addWidget(addLink(QStringLiteral("LFg%1").arg(i)));
    right->addStretch();

    auto *closeBar = new QHBoxLayout;
    closeBar->addStretch();
    closeBar->addWidget(addLink(QStringLiteral("Label_Close"), QStringLiteral("关闭")));
    right->addLayout(closeBar);
    outer->addLayout(right, 1);

    runChild = [](core::TFrm_Sds_Base *form) { return form->exec(); };
}

TFrmServiceHallMain::~TFrmServiceHallMain() = default;

HallLink *TFrmServiceHallMain::addLink(const QString &name, const QString &text)
{
    auto *l = new HallLink(name, text, this);
    if (name == QLatin1String("LSw") || name == QLatin1String("LWd") || name == QLatin1String("LFgT1")) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    if (name == QLatin1String("Label_Close") || name == QLatin1String("Image31"))
        connect(l, &HallLink::clicked, this, &TFrmServiceHallMain::Label_CloseClick);
    else if (name == QLatin1String("LWytw"))
        connect(l, &HallLink::clicked, this, &TFrmServiceHallMain::LWytwClick);
    else
        connect(l, &HallLink::clicked, this, &TFrmServiceHallMain::LEventClick);
    return l;
}

void TFrmServiceHallMain::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    guarded([this] { intForm(); });
}

void TFrmServiceHallMain::intForm()
{
    core::ADO_Open(m_links, QStringLiteral("select * from ZOVO_SSFWMain"));
    for (m_links.first(); !m_links.eof(); m_links.next()) {
        auto *link = findChild<HallLink *>(m_links.asString(QStringLiteral("ConName")));
        if (!link)
            continue;   // a row naming no control of the board
        link->Tag = int(m_links.asInteger(QStringLiteral("id")));
        if (link->objectName() == QLatin1String("LFgT4") || link->objectName() == QLatin1String("LFgT5"))
            link->setToolTip(m_links.asString(QStringLiteral("id")));
        link->setText(m_links.asString(QStringLiteral("ConText")));
    }
    // The numbered links show only with a caption; their design default is none.
    static const QRegularExpression numbered(QStringLiteral("^(LSw|LWd|LFg)\\d+$"));
    for (HallLink *link : findChildren<HallLink *>())
        if (numbered.match(link->objectName()).hasMatch())
            link->setVisible(!link->text().isEmpty());
}

void TFrmServiceHallMain::LEventClick()
{
    auto *link = qobject_cast<HallLink *>(sender());
    if (!link)
        return;
    guarded([this, link] {
        const QString hint = link->toolTip();
        const bool year = hint == QLatin1String("2007") || hint == QLatin1String("2008") || hint == QLatin1String("2009");
        TransMk(link->Tag, year ? hint : QString());
    });
}

void TFrmServiceHallMain::TransMk(int id, const QString &year)
{
    if (!m_links.isOpen() || !m_links.locate(QStringLiteral("id"), id)) {
        core::ShowMessageOK(QStringLiteral("调用失败！"));
        return;
    }
    if (!year.isEmpty())
        openByName(QStringLiteral("TFrm_SsfwPopu"), year.toInt(), 2);
    else if (IsMx(id))
        openByName(QStringLiteral("TFrm_SsfwMx"), id, 1);
    else
        openByName(QStringLiteral("TFrm_SsfwPopu"), id, 1);
}

bool TFrmServiceHallMain::IsMx(int id)
{
    QSqlQuery q = yearDb().exec(QStringLiteral("select IsMx from ZOVO_SSFW where id = ?"), {id});
    if (!q.next()) {
        core::ShowMessageOK(QStringLiteral("参数错误i_Tag!"));
        return false;
    }
    return q.value(0).toInt() == 1;
}

void TFrmServiceHallMain::openByName(const QString &className, int paramId, int mode)
{
    QString msg;
    core::TFrm_Sds_Base *form = core::Load_bpl_form_base(kPackage, className, msg);
    if (msg != QLatin1String("0") || !form) {
        core::ShowMessageOK(msg);
        return;
    }
    QPointer<core::TFrm_Sds_Base> guard(form);
    struct Release {
        QPointer<core::TFrm_Sds_Base> &form;
        ~Release()
        {
            if (form)
                core::freeForm(form);
        }
    } release{guard};
    form->ii_ParamId = paramId;
    form->ii_Mode = mode;
    runChild(form);
}

void TFrmServiceHallMain::LWytwClick()
{
    guarded([this] { openByName(QStringLiteral("TFrm_SsfwMx"), -100, 0); });
}

void TFrmServiceHallMain::Label_CloseClick()
{
    close();
}

void TFrmServiceHallMain::underline(HallLink *link, bool on)
{
    QFont f = link->font();
    if (on) {
        const bool exactlyBold = f.bold() && !f.italic() && !f.underline() && !f.strikeOut();
        f.setItalic(false);
        f.setStrikeOut(false);
        f.setBold(exactlyBold);
        f.setUnderline(true);
    } else {
        const bool bold = f.bold();
        f.setItalic(false);
        f.setStrikeOut(false);
        f.setUnderline(false);
        f.setBold(bold);
    }
    link->setFont(f);
}
