#include "baseform.h"

#include "dberror.h"
#include "msgbox.h"

#include <QEvent>
#include <QFont>
#include <QShowEvent>

namespace core {

TFrm_Sds_Base::TFrm_Sds_Base(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Frm_Sds_Base"));
    resize(601, 366);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    watchParent();
}

TFrm_Sds_Base::~TFrm_Sds_Base() = default;

void TFrm_Sds_Base::FormCreate(QObject *) {}
void TFrm_Sds_Base::FormShow(QObject *) {}
void TFrm_Sds_Base::FormDestroy(QObject *) {}

void TFrm_Sds_Base::runFormDestroy()
{
    if (m_destroyRan)
        return;
    m_destroyRan = true;
    FormDestroy(this);
}

void TFrm_Sds_Base::watchParent()
{
    // A parent deletes its children only after it has announced its own end,
    // so the form is still whole when this runs.
    disconnect(m_parentWatch);
    if (QWidget *parent = parentWidget())
        m_parentWatch = connect(parent, &QObject::destroyed, this, [this] { runFormDestroy(); });
}
void TFrm_Sds_Base::AUTORUN() {}
void TFrm_Sds_Base::AUTORUN1(const QString &) {}
void TFrm_Sds_Base::PSaveSsxx() {}
void TFrm_Sds_Base::proc_Refresh_cwqs(const QString &) {}
void TFrm_Sds_Base::proc_Get_cwqs(double) {}
void TFrm_Sds_Base::FSaveQyx(QString &) {}
void TFrm_Sds_Base::AUTORUN2(const QString &) {}

bool TFrm_Sds_Base::refuseForUnfitDatabase(const std::exception &e)
{
    const auto *db = dynamic_cast<const sqlsrv::DbError *>(&e);
    if (!db || db->problem() != sqlsrv::DbProblem::MissingObject)
        return false;
    ShowMessageOK(db->message());
    // Closed once the show is over (a modal form's own loop then ends at once).
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return true;
}

void TFrm_Sds_Base::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored by the window system (after being minimised) is the
    // same window the user left: running the show handler again would reload
    // it over what was typed.
    if (event->spontaneous())
        return;
    FormShow(this);
}

bool TFrm_Sds_Base::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DeferredDelete:   // deleteLater, and closing a form that deletes itself on close
        runFormDestroy();
        break;
    case QEvent::ParentChange:
        watchParent();
        break;
    default:
        break;
    }
    return QDialog::event(event);
}

void freeForm(QWidget *form)
{
    if (!form)
        return;
    if (auto *f = qobject_cast<TFrm_Sds_Base *>(form))
        f->runFormDestroy();
    delete form;
}

} // namespace core
