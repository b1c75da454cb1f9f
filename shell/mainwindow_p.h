#pragma once
// Inside the main window: what its parts (the main*.cpp files and the about
// box) share. Nothing here is for other windows.

#include "msgbox.h"

#include "dberror.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <exception>

namespace shell {

// What a failure says to the person: a database error's message, else the exception's text.
inline QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const sqlsrv::DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// Runs a handler, showing what it throws in a box (nothing crosses the event loop).
template <class F>
void guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        core::ShowMessageOK(errorText(e));
    }
}

// The colour of a label's or link's text.
inline void setTextColour(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

} // namespace shell
