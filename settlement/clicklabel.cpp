#include "clicklabel.h"

#include <QFrame>
#include <QGridLayout>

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

QFrame *buildTabStrip(QWidget *strip, const QStringList &captions, const QString &namePrefix,
                      const QString &markerName, ClickLabel **labels)
{
    auto *grid = new QGridLayout(strip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(0);
    for (int i = 0; i < captions.size(); ++i) {
        labels[i] = new ClickLabel(captions.at(i), strip);
        labels[i]->setObjectName(namePrefix + QString::number(i + 1));
        labels[i]->setAlignment(Qt::AlignCenter);
        labels[i]->setStyleSheet(tabRowStyle());
        grid->addWidget(labels[i], 0, i);
    }
    auto *marker = new QFrame(strip);
    marker->setObjectName(markerName);
    marker->setFixedHeight(3);
    marker->setStyleSheet(tabMarkerStyle());
    grid->addWidget(marker, 1, 0);
    return marker;
}

void markTab(QWidget *strip, QFrame *marker, ClickLabel *const *labels, int count, int slot)
{
    auto *grid = static_cast<QGridLayout *>(strip->layout());
    grid->removeWidget(marker);
    grid->addWidget(marker, 1, slot);
    for (int i = 0; i < count; ++i) {
        QFont f = labels[i]->font();
        f.setBold(i == slot);
        labels[i]->setFont(f);
    }
}

} // namespace settle
