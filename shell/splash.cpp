#include "splash.h"

#include "artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace shell {

Tfrm_SdsSplash::Tfrm_SdsSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frm_SdsSplash"));
    setFixedSize(480, 290);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void Tfrm_SdsSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    artwork::paintBackdrop(p, rect(), QStringLiteral("Tallyra所得税汇算软件"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(230, 238, 250));
    p.drawText(QRect(0, height() - 30, width(), 20), Qt::AlignCenter,
               QStringLiteral("正在启动，请稍候……"));
}

} // namespace shell
