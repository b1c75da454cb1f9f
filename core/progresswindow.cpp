#include "progresswindow.h"

#include "formregistry.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

namespace core {

ProgressWindow::ProgressWindow(const QString &instanceName, const QString &prefix, const QString &suffix,
                               QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      m_prefix(prefix), m_suffix(suffix)
{
    setObjectName(instanceName);
    setWindowTitle(QStringLiteral("Frm_RptProgress"));
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::WaitCursor);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    // A one-pixel gray border around a white panel of 321 x 69.
    setFixedSize(323, 71);
    setStyleSheet(QStringLiteral("core--ProgressWindow { background: #808080; }"));
    auto *panel = m_panel = new QFrame(this);
    panel->setGeometry(1, 1, 321, 69);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);

    for (int i = 0; i < 4; ++i) {
        m_pictures[i] = new QLabel(panel);
        m_pictures[i]->setGeometry(21, 10, 48, 48);
        m_pictures[i]->setPixmap(picture(i));
        m_pictures[i]->setVisible(i == 0);
    }
    m_label = new QLabel(panel);
    QFont lf = font();
    lf.setPixelSize(14);
    m_label->setFont(lf);
    // The line takes the panel right of the pictures; a long one (a
    // database's name in it) wraps there instead of being cut at its edge.
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setGeometry(76, 2, 242, 65);

    m_timer = new QTimer(this);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &ProgressWindow::tick);
    m_timer->start();
    // Its pictures take turns while the program waits for a database too.
    setProperty(kRunsDuringWaits, true);
    AddAppComponent(this);
}

QString ProgressWindow::text() const
{
    return m_label->text();
}

QPushButton *ProgressWindow::addButtonRow(const QString &buttonText)
{
    if (m_button)
        return m_button;
    constexpr int kRow = 34;
    if (isVisible())
        move(x(), y() - kRow / 2);   // still centred where it was
    setFixedSize(323, 71 + kRow);
    m_panel->setGeometry(1, 1, 321, 69 + kRow);
    m_note = new QLabel(m_panel);
    m_note->setGeometry(21, 69 + 4, 200, 24);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_button = new QPushButton(buttonText, m_panel);
    m_button->setObjectName(QStringLiteral("button"));
    m_button->setGeometry(321 - 8 - 96, 69 + 3, 96, 26);
    m_button->setCursor(Qt::ArrowCursor);
    m_note->show();
    m_button->show();
    return m_button;
}

void ProgressWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_button && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressWindow::setNote(const QString &note)
{
    if (m_note)
        m_note->setText(note);
}

QString ProgressWindow::note() const
{
    return m_note ? m_note->text() : QString();
}

void ProgressWindow::tick()
{
    m_count = (m_count + 1) % 4;
    for (int i = 0; i < 4; ++i)
        m_pictures[i]->setVisible(i == m_count);
}

void ProgressWindow::showEvent(QShowEvent *event)
{
    m_label->setText(m_prefix + taskName + m_suffix);
    QDialog::showEvent(event);
}

QPixmap ProgressWindow::picture(int index)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(24, 24);
    p.rotate(45.0 * index);
    // An hourglass: two glass bulbs, sand running from top to bottom as it turns.
    const QColor glass(70, 110, 170);
    const QColor sand(222, 168, 60);
    QPainterPath outline;
    outline.moveTo(-13, -18);
    outline.lineTo(13, -18);
    outline.lineTo(2, 0);
    outline.lineTo(13, 18);
    outline.lineTo(-13, 18);
    outline.lineTo(-2, 0);
    outline.closeSubpath();
    p.setPen(QPen(glass, 2));
    p.setBrush(QColor(235, 242, 252));
    p.drawPath(outline);
    p.setPen(Qt::NoPen);
    p.setBrush(sand);
    const double fill = 4.0 + 3.0 * index;   // sand below grows frame by frame
    QPolygonF bottom;
    bottom << QPointF(-12, 17) << QPointF(12, 17) << QPointF(12 - fill * 0.6, 17 - fill)
           << QPointF(-12 + fill * 0.6, 17 - fill);
    p.drawPolygon(bottom);
    const double top = 13.0 - 3.0 * index;
    QPolygonF upper;
    upper << QPointF(-top * 0.6, -2 - top) << QPointF(top * 0.6, -2 - top) << QPointF(0, -1);
    p.drawPolygon(upper);
    p.setPen(QPen(glass.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-15, -19), QPointF(15, -19));
    p.drawLine(QPointF(-15, 19), QPointF(15, 19));
    return pm;
}

} // namespace core
