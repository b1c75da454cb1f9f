#include "clicklabel.h"

namespace settle {

QString tabRowStyle()
{
    return QStringLiteral("color:#1d3c5a; padding:2px 6px;");
}

QString tabMarkerStyle()
{
    return QStringLiteral("background:#2d6fa8;");
}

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

} // namespace settle
