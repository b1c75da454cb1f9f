#pragma once
// What the tax-service packages share: a text that acts as a link, the year
// database's connection, and the error guard of their handlers.

#include "sqlconnection.h"

#include <QLabel>
#include <functional>

namespace taxservice {

// A text that acts as a link: clicked on a left-button release inside it;
// entered and left as the mouse comes and goes.
class LinkText : public QLabel {
    Q_OBJECT
public:
    LinkText(const QString &text, const QString &name, QWidget *parent = nullptr);
signals:
    void clicked();
    void entered();
    void left();
protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// The year database's connection; throws sqlsrv::DbError when there is none.
sqlsrv::SqlConnection &yearDb();

// Runs a handler of a window, showing what it throws in a box, so that no
// error crosses the event loop.
void guarded(const std::function<void()> &handler);

} // namespace taxservice
