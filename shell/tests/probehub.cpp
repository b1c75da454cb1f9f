// Forms standing in for module forms in the main window's tests. Each
// writes what reached it into properties of the application (the forms
// themselves are freed when they close) and closes itself when run modally.

#include "corekit.h"
#include "package.h"

#include <QApplication>
#include <QTimer>

namespace {
void note(const char *key, const QVariant &value)
{
    qApp->setProperty(key, value);
}
} // namespace

// A tab form: counts its creations and shows and keeps the value it was handed.
class TFrmProbeTab : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    void FormCreate(QObject *sender) override
    {
        core::TFrm_Sds_Base::FormCreate(sender);
        note("probe.tabCreated", qApp->property("probe.tabCreated").toInt() + 1);
    }
    void FormShow(QObject *sender) override
    {
        core::TFrm_Sds_Base::FormShow(sender);
        note("probe.tabParam", is_ParamStr);
        note("probe.tabShown", qApp->property("probe.tabShown").toInt() + 1);
    }
};

// The same, in a second class, for a tab the program list does not name.
class TFrmProbeKeep : public TFrmProbeTab {
    Q_OBJECT
};

// A module form opened by a link: records its parameter block and size.
class TFrmProbeLink : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    void FormShow(QObject *sender) override
    {
        core::TFrm_Sds_Base::FormShow(sender);
        note("probe.linkParamStr", is_ParamStr);
        note("probe.linkParamId", ii_ParamId);
        note("probe.linkSwzbFlid", ii_SwzbFlid);
        note("probe.linkMaximized", bool(windowState() & Qt::WindowMaximized));
        note("probe.linkSize", size());
        note("probe.linkOpened", qApp->property("probe.linkOpened").toInt() + 1);
        if (isModal())
            QTimer::singleShot(0, this, &QDialog::accept);
    }
};

TAXDESK_PACKAGE_FORMS(TFrmProbeTab, TFrmProbeKeep, TFrmProbeLink)

#include "probehub.moc"
