#include "baseform.h"

#include <QFont>

namespace core {

TFrm_Sds_Base::TFrm_Sds_Base(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Frm_Sds_Base"));
    resize(601, 366);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
}

TFrm_Sds_Base::~TFrm_Sds_Base() = default;

void TFrm_Sds_Base::FormCreate(QObject *) {}
void TFrm_Sds_Base::FormShow(QObject *) {}
void TFrm_Sds_Base::FormDestroy(QObject *) {}
void TFrm_Sds_Base::AUTORUN() {}
void TFrm_Sds_Base::AUTORUN1(const QString &) {}
void TFrm_Sds_Base::PSaveSsxx() {}
void TFrm_Sds_Base::proc_Refresh_cwqs(const QString &) {}
void TFrm_Sds_Base::proc_Get_cwqs(double) {}
void TFrm_Sds_Base::FSaveQyx(QString &) {}
void TFrm_Sds_Base::AUTORUN2(const QString &) {}

void TFrm_Sds_Base::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow(this);
}

void freeForm(QWidget *form)
{
    if (!form)
        return;
    if (auto *f = qobject_cast<TFrm_Sds_Base *>(form))
        f->FormDestroy(f);
    delete form;
}

} // namespace core
