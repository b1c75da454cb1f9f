#include "progress.h"

#include "formregistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace shell {

TFrm_Progress::TFrm_Progress(QWidget *parent)
    : core::ProgressWindow(QStringLiteral("Frm_Progress"), QStringLiteral("正在初始化数据"),
                           QStringLiteral("请稍侯。。。。"), parent)
{
}

TFrm_Progress *showProgress()
{
    auto *w = qobject_cast<TFrm_Progress *>(core::FindAppComponent(QStringLiteral("frm_progress")));
    if (!w)
        w = new TFrm_Progress();
    w->show();
    QApplication::processEvents();
    return w;
}

void hideProgress()
{
    if (auto *w = qobject_cast<QWidget *>(core::FindAppComponent(QStringLiteral("frm_Progress")))) {
        // Freed at once, so that showing it again right away builds a new one
        // instead of finding the one about to go.
        QPointer<QWidget> guard(w);
        w->close();
        delete guard.data();
    }
}

void waitForFileCheck(const QString &database, const QString &file, const std::function<bool()> &ended)
{
    if (ended())
        return;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // No window to keep painting on this thread.
        while (!ended())
            QThread::msleep(10);
        return;
    }
    // A short wait shows no window; a longer one tells what it waits for.
    constexpr int kShowAfterMs = 150;
    QEventLoop loop;
    QPointer<core::ProgressWindow> window;
    QElapsedTimer since;
    since.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended()) {
            loop.quit();
            return;
        }
        if (!window && since.elapsed() >= kShowAfterMs) {
            window = new core::ProgressWindow(QStringLiteral("Frm_FileCheck"), QStringLiteral("正在检查数据库"),
                                              QStringLiteral("，请稍候……"));
            window->taskName = QStringLiteral("“") + database + QStringLiteral("”");
            window->setToolTip(QStringLiteral("检查文件") + QDir::toNativeSeparators(file) + QStringLiteral("是否完好"));
            window->show();
        }
    });
    poll.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // What the user does meanwhile waits: the work that asked for the check
    // goes on first.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    if (window)
        window->close();
}

} // namespace shell
