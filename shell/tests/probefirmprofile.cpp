// A stand-in for the firm package in the login's tests: its form "saves" a new
// firm the way the firm save does (new id, starting rows of the current year,
// the id handed to the open login form) and closes itself.

#include "corekit.h"
#include "package.h"

#include <QTimer>

class TFrm_Sds_qyxx : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    TFrm_Sds_qyxx() { setObjectName(QStringLiteral("Frm_Sds_qyxx")); }

    void FormShow(QObject *sender) override
    {
        core::TFrm_Sds_Base::FormShow(sender);
        QTimer::singleShot(0, this, [this] {
            if (is_ParamStr == QLatin1String("ADD"))
                saveNewFirm();
            accept();
        });
    }

private:
    void saveNewFirm()
    {
        sqlsrv::SqlConnection *c = core::DMSds->Conn;
        const int id = core::DB_Get_maxvalue(c, QStringLiteral("ZOVO_DJ_NSRXX"), QStringLiteral("NSRID"), QString());
        c->exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (?, ?, '新建公司', 1)"),
                {id, QStringLiteral("9900000000000%1").arg(id)});
        c->exec(QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue) values (?, ?, 'start', '')"),
                {id, core::GISsnd});
        core::GVs_NsrID = id;
        core::GVs_NsrSbh = QStringLiteral("9900000000000%1").arg(id);
        if (core::TFrm_Sds_Base *login = core::FindAppForm(QStringLiteral("FrmSdsLogin")))
            login->ii_SelNsrId = id;
    }
};

TAXDESK_PACKAGE_FORMS(TFrm_Sds_qyxx)

#include "probefirmprofile.moc"
