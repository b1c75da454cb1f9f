/*
 * Builds the firm save's wait window from its fixed name, title and text, and shows it centred on
 * the primary screen and already painted.
 */
#include "progressbar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace firm {

TFrm_ProgressBar::TFrm_ProgressBar(QWidget *parent)
    : core::ProgressWindow(QStringLiteral("Frm_ProgressBar"), QStringLiteral("正在保存数据"),
                           QStringLiteral("请稍侯。。。。"), parent)
{
}

TFrm_ProgressBar *showSaveProgress()
{
    auto *w = new TFrm_ProgressBar();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        w->move(screen->geometry().center() - w->rect().center());
    w->show();
    // Paints the window now, leaving user input in the queue, so it is visible before control goes
    // back to the caller.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return w;
}

} // namespace firm
