#include "progress.h"

#include "formregistry.h"

#include <QApplication>
#include <QPointer>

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

} // namespace shell
