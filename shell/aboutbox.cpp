// The about box: the program's picture, name and versions and the link to
// the licence agreement. The main window opens it (maincommands.cpp).
#include "mainwindow.h"
#include "mainwindow_p.h"

#include "apppaths.h"
#include "artwork.h"
#include "launcher.h"
#include "sharedglobals.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>

using namespace core;
using hub::LinkLabel;

namespace shell {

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
