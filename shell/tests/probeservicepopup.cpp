// A stand-in for the tax-service browser: records the node and mode it was
// opened with and closes itself.

#include "corekit.h"
#include "package.h"

#include <QApplication>
#include <QTimer>

class TFrm_SsfwPopu : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    void FormShow(QObject *sender) override
    {
        core::TFrm_Sds_Base::FormShow(sender);
        qApp->setProperty("probe.serviceNode", ii_ParamId);
        qApp->setProperty("probe.serviceMode", ii_Mode);
        if (isModal())
            QTimer::singleShot(0, this, &QDialog::accept);
    }
};

TAXDESK_PACKAGE_FORMS(TFrm_SsfwPopu)

#include "probeservicepopup.moc"
