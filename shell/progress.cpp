#include "progress.h"

#include "formregistry.h"

#include <QApplication>
#include <QTimerEvent>
#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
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

namespace {

bool mayRunDuringWaits(QObject *object)
{
    for (QObject *o = object; o; o = o->parent())
        if (o->property(core::kRunsDuringWaits).toBool())
            return true;
    return false;
}

// While it lives, the timers and close requests of the program are held back
// (a timer's handler may run a statement on the connection that waits; a
// close request may close a window whose code is on the stack below the
// wait); once it goes, each held timer fires once and each held close
// request is made again.
class HoldBack : public QObject {
public:
    // `takesInput`: what the person does goes to the windows that run
    // during waits (a progress window's button) and nowhere else; without
    // it, the wait's event loop leaves input for later.
    explicit HoldBack(bool takesInput = false) : m_takesInput(takesInput)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~HoldBack() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (const auto &[receiver, id] : std::as_const(m_timers))
            if (receiver)
                QCoreApplication::postEvent(receiver, new QTimerEvent(id));
        for (const QPointer<QWidget> &w : std::as_const(m_closes))
            if (w)
                QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_takesInput && isInput(event->type()) && !mayRunDuringWaits(watched))
            return true;   // as a modal window leaves the others alone
        if (event->type() == QEvent::Timer && !mayRunDuringWaits(watched)) {
            const int id = static_cast<QTimerEvent *>(event)->timerId();
            const bool held = std::any_of(m_timers.cbegin(), m_timers.cend(), [&](const auto &t) {
                return t.first == watched && t.second == id;
            });
            if (!held)
                m_timers.append({QPointer<QObject>(watched), id});
            return true;
        }
        if (event->type() == QEvent::Close && watched->isWidgetType() && !mayRunDuringWaits(watched)) {
            // Not accepted: the window stays until the wait is over.
            event->ignore();
            auto *w = static_cast<QWidget *>(watched);
            if (!m_closes.contains(w))
                m_closes.append(w);
            return true;
        }
        return false;
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    bool m_takesInput = false;
    QList<QPair<QPointer<QObject>, int>> m_timers;
    QList<QPointer<QWidget>> m_closes;
};

bool onInterfaceThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void runsDuringWaits(QObject *object)
{
    object->setProperty(core::kRunsDuringWaits, true);
}

namespace {

void waitHolding(const std::function<bool()> &ended, int pollMs, bool takesInput)
{
    if (ended())
        return;
    if (!onInterfaceThread()) {
        // No window to keep painting on this thread.
        while (!ended())
            QThread::msleep(ulong(pollMs));
        return;
    }
    HoldBack hold(takesInput);
    QEventLoop loop;
    QTimer poll;
    runsDuringWaits(&poll);
    poll.setInterval(pollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended())
            loop.quit();
    });
    poll.start();
    // What the user does meanwhile waits: the work that waits goes on
    // first. A wait that offers to stop takes the person's input, for its
    // own window alone.
    loop.exec(takesInput ? QEventLoop::ExcludeSocketNotifiers
                         : QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

} // namespace

void waitQuietly(const std::function<bool()> &ended, int pollMs)
{
    waitHolding(ended, pollMs, false);
}

namespace {

// Spends a wait as waitQuietly does, with the wait cursor; once it has
// lasted `showAfterMs`, `window()` may give a progress window (saying what
// waits), shown until the wait ends.
void waitShowing(const std::function<bool()> &ended, int showAfterMs,
                 const std::function<core::ProgressWindow *()> &window, int pollMs)
{
    if (ended())
        return;
    QPointer<core::ProgressWindow> shown;
    bool asked = false;
    QElapsedTimer since;
    since.start();
    const bool interfaceThread = onInterfaceThread();
    if (interfaceThread)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    waitQuietly(
        [&] {
            if (ended())
                return true;
            if (!asked && interfaceThread && since.elapsed() >= showAfterMs) {
                shown = window();
                asked = shown != nullptr;
                if (shown)
                    shown->show();
            }
            return false;
        },
        pollMs);
    if (interfaceThread)
        QApplication::restoreOverrideCursor();
    if (shown)
        shown->close();
}

} // namespace

void waitForFileCheck(const QString &database, const QString &file, const std::function<bool()> &ended)
{
    // A short wait shows no window; a longer one tells what it waits for.
    waitShowing(ended, 150, [&] {
        auto *window = new core::ProgressWindow(QStringLiteral("Frm_FileCheck"), QStringLiteral("正在检查数据库"),
                                                QStringLiteral("，请稍候……"));
        window->taskName = QStringLiteral("“") + database + QStringLiteral("”");
        window->setToolTip(QStringLiteral("检查文件") + QDir::toNativeSeparators(file) + QStringLiteral("是否完好"));
        return window;
    }, 10);
}

void waitForServer(const QString &what, const std::function<bool()> &ended, const std::function<void()> &stop)
{
    if (ended())
        return;
    if (!onInterfaceThread()) {
        while (!ended())
            QThread::msleep(5);
        return;
    }
    // Most statements are answered well within a second; one that is not is
    // told, unless a progress window of the work that waits (a save's, a
    // calculation's) already says that the program is busy. A wait that may
    // be stopped offers it after a few seconds, in a window of its own over
    // any other: the line, how long it has waited, and 停止等待.
    QPointer<core::ProgressWindow> shown;
    bool asked = false;
    bool offered = false;
    bool buttonShown = false;
    bool stopping = false;
    QElapsedTimer since;
    since.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool cursorHeld = true;
    const auto window = [&] {
        return new core::ProgressWindow(QStringLiteral("Frm_ServerWait"), what, QStringLiteral("，请稍候……"));
    };
    const auto look = [&] {
        if (ended())
            return true;
        const qint64 ms = since.elapsed();
        if (!asked && ms >= 1000) {
            asked = true;
            bool other = false;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<core::ProgressWindow *>(w) && w->isVisible())
                    other = true;
            if (!other) {
                shown = window();
                shown->show();
            }
        }
        if (stop && !offered && ms >= kOfferStopAfterMs) {
            // The offer is made once the wait takes the person's input for
            // its own window alone: a click elsewhere handled in between
            // would reach a window that waits.
            offered = true;
            return true;
        }
        if (offered && !buttonShown) {
            buttonShown = true;
            if (!shown) {
                shown = window();
                shown->show();
            }
            QPushButton *button = shown->addButtonRow(QStringLiteral("停止等待"));
            QObject::connect(button, &QPushButton::clicked, shown, [&, button] {
                if (stopping)
                    return;
                stopping = true;
                button->setEnabled(false);
                button->setText(QStringLiteral("正在停止……"));
                stop();
            });
            // The time waited shows with the offer, not a beat after it.
            shown->setNote(QStringLiteral("已等待%1秒").arg(ms / 1000));
            shown->raise();
            // The button takes the person's pointer as buttons do.
            QApplication::restoreOverrideCursor();
            cursorHeld = false;
            return false;
        }
        if (offered && shown && !stopping)
            shown->setNote(QStringLiteral("已等待%1秒").arg(ms / 1000));
        return false;
    };
    waitHolding(look, 5, false);
    if (offered && !ended())
        waitHolding(look, 5, true);
    if (cursorHeld)
        QApplication::restoreOverrideCursor();
    if (shown) {
        if (QPushButton *button = shown->button())
            QObject::disconnect(button, nullptr, nullptr, nullptr);
        shown->close();
    }
}

void turnDuringRun(const QString &, qint64 runMs, bool ended)
{
    // The window this run showed (a caller's own stays the caller's).
    static QPointer<TFrm_Progress> shown;
    if (!onInterfaceThread())
        return;
    if (ended) {
        if (shown) {
            QApplication::restoreOverrideCursor();
            QPointer<TFrm_Progress> guard = shown;
            shown = nullptr;
            guard->close();
            delete guard.data();
        }
        return;
    }
    constexpr int kShowAfterMs = 150;
    if (!shown && runMs >= kShowAfterMs) {
        auto *w = qobject_cast<TFrm_Progress *>(core::FindAppComponent(QStringLiteral("frm_progress")));
        if (!w || !w->isVisible()) {
            if (!w)
                w = new TFrm_Progress();
            w->show();
            shown = w;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    // One turn of the event loop: what waits to be painted is painted.
    HoldBack hold;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

void waitForLock(const QString &database, qint64 waitedMs, int sliceMs)
{
    // The statement's waits come a slice at a time; the window stays from the
    // slice that shows it until the waits have stopped a moment.
    constexpr int kShowAfterMs = 150;
    constexpr int kCloseAfterMs = 200;
    static QPointer<core::ProgressWindow> window;
    if (onInterfaceThread()) {
        if (!window && waitedMs >= kShowAfterMs) {
            window = new core::ProgressWindow(QStringLiteral("Frm_LockWait"), QStringLiteral("数据库"),
                                              QStringLiteral("正被其他工作站使用，正在等待……"));
            window->taskName = QStringLiteral("“") + database + QStringLiteral("”");
            auto *closer = new QTimer(window);
            closer->setObjectName(QStringLiteral("closer"));
            closer->setSingleShot(true);
            closer->setInterval(kCloseAfterMs);
            QObject::connect(closer, &QTimer::timeout, window, &QWidget::close);
            window->show();
        }
        if (window)
            if (auto *closer = window->findChild<QTimer *>(QStringLiteral("closer")))
                closer->start();
    }
    QElapsedTimer slice;
    slice.start();
    waitQuietly([&] { return slice.elapsed() >= sliceMs; }, qBound(1, sliceMs, 10));
}

} // namespace shell
