#pragma once
// The program's own drawn pictures (splash, login background, button icons).

#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

namespace shell::artwork {

// A blue backdrop with the program's emblem and title in its upper part.
void paintBackdrop(QPainter &p, const QRect &area, const QString &title);
// The emblem: a ledger page with a tick, size x size.
QPixmap emblem(int size);
// Button pictures: "ok", "cancel", "add".
QPixmap buttonIcon(const QString &kind, int size = 20);

} // namespace shell::artwork
