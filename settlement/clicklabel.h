#pragma once
// The link-like labels of the workbench and its dialogs, and the tab strips
// made of them.

#include <QLabel>
#include <QStringList>

class QFrame;

namespace settle {

// The looks of a strip of tab labels and of the marker under the current tab.
QString tabRowStyle();
QString tabMarkerStyle();

// A label that reacts to clicks and is underlined while the mouse is over it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString &text = QString(), QWidget *parent = nullptr, bool underlineOnHover = true);
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover;
};

// Lays out a strip of tab labels (named namePrefix + 1, 2, ...) over a
// marker line that stands under the first; answers the marker.
QFrame *buildTabStrip(QWidget *strip, const QStringList &captions, const QString &namePrefix,
                      const QString &markerName, ClickLabel **labels);
// Moves the marker under the label of that slot, which alone is drawn bold.
void markTab(QWidget *strip, QFrame *marker, ClickLabel *const *labels, int count, int slot);

} // namespace settle
