#pragma once
// The link-like labels of the workbench and its dialogs.

#include <QLabel>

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

} // namespace settle
