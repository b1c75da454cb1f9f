#include "package.h"
#include "sharedglobals.h"

#include <QTimer>

// Records its hook calls and the login state it sees, and closes itself when
// run modally so that a test never waits on it.
class TFrmProbeB : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    using core::TFrm_Sds_Base::TFrm_Sds_Base;

    void FormCreate(QObject *sender) override
    {
        core::TFrm_Sds_Base::FormCreate(sender);
        setProperty("seenYear", core::GISsnd);
        setProperty("created", property("created").toInt() + 1);
    }
    void FormShow(QObject *sender) override
    {
        core::TFrm_Sds_Base::FormShow(sender);
        setProperty("shown", property("shown").toInt() + 1);
        if (isModal())
            QTimer::singleShot(0, this, &QDialog::accept);
    }
    void AUTORUN1(const QString &text) override { setProperty("autorun1", text); }
    void FSaveQyx(QString &result) override { result = QStringLiteral("0"); }
};

TAXDESK_PACKAGE_FORMS(TFrmProbeB)

// How often unloading has run the package's clean-up, for the loader's tests.
namespace {
int g_finalised = 0;
void finalise()
{
    ++g_finalised;
}
} // namespace

TAXDESK_PACKAGE_FINALISE(finalise)

extern "C" Q_DECL_EXPORT int probepkgb_finalised()
{
    return g_finalised;
}

#include "probepkgb.moc"
