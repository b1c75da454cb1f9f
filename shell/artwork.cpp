#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace shell::artwork {

QPixmap emblem(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 48.0;
    p.scale(s, s);
    p.setPen(QPen(QColor(255, 255, 255), 2));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(QRectF(8, 4, 32, 40), 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    for (int y = 14; y <= 26; y += 6)
        p.drawLine(QPointF(14, y), QPointF(34, y));
    p.setPen(QPen(QColor(255, 196, 60), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(16, 34);
    tick.lineTo(22, 40);
    tick.lineTo(38, 26);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return pm;
}

void paintBackdrop(QPainter &p, const QRect &area, const QString &title)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(area.topLeft(), area.bottomLeft());
    g.setColorAt(0.0, QColor(28, 84, 160));
    g.setColorAt(0.45, QColor(52, 122, 200));
    g.setColorAt(1.0, QColor(20, 60, 120));
    p.fillRect(area, g);
    // Two soft bands across the picture.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    QPainterPath band;
    band.moveTo(area.left(), area.top() + area.height() * 0.55);
    band.cubicTo(area.left() + area.width() * 0.35, area.top() + area.height() * 0.35,
                 area.left() + area.width() * 0.65, area.top() + area.height() * 0.75, area.right(),
                 area.top() + area.height() * 0.5);
    band.lineTo(area.right(), area.bottom());
    band.lineTo(area.left(), area.bottom());
    band.closeSubpath();
    p.drawPath(band);
    p.drawEllipse(QPointF(area.right() - 40, area.top() + 30), 90, 90);

    const int e = 48;
    p.drawPixmap(area.left() + 28, area.top() + 22, emblem(e));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(area.left() + 28 + e + 12, area.top() + 22, area.width() - e - 60, e),
               Qt::AlignVCenter | Qt::AlignLeft, title);
    p.restore();
}

QPixmap buttonIcon(const QString &kind, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 20.0;
    p.scale(s, s);
    QColor c = kind == QLatin1String("cancel") ? QColor(200, 70, 60)
               : kind == QLatin1String("add")  ? QColor(40, 120, 200)
                                               : QColor(40, 150, 80);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (kind == QLatin1String("cancel")) {
        p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
        p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    } else if (kind == QLatin1String("add")) {
        p.drawLine(QPointF(10, 5.5), QPointF(10, 14.5));
        p.drawLine(QPointF(5.5, 10), QPointF(14.5, 10));
    } else {
        QPainterPath tick;
        tick.moveTo(5.5, 10.5);
        tick.lineTo(8.8, 13.8);
        tick.lineTo(14.5, 7);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    return pm;
}

} // namespace shell::artwork
