// A module package for the workbench's tests: a form that a category row hosts
// in its page. It records how often and how it was shown and what it was given.
#include "formregistry.h"
#include "package.h"

class TFrmHostedProbe : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    using core::TFrm_Sds_Base::TFrm_Sds_Base;

    void FormShow(QObject *sender) override
    {
        core::TFrm_Sds_Base::FormShow(sender);
        setProperty("shown", property("shown").toInt() + 1);
        setProperty("lastSenderNull", sender == nullptr);
        setProperty("paramAtShow", is_ParamStr);
        // A hosted page puts its field help into the workbench's box.
        if (core::TFrm_Sds_Base *host = core::FindAppForm(QStringLiteral("FrmZovoMain")))
            host->AUTORUN1(QStringLiteral("参数：") + is_ParamStr);
    }
};

TAXDESK_PACKAGE_FORMS(TFrmHostedProbe)

#include "probepages.moc"
