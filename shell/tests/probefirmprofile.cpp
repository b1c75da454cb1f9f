// A stand-in for the firm package in the shell's tests: its form "saves" a new
// firm the way the firm save does (new id, starting rows of the current year,
// the id handed to the open login form), or changes the firm's accounting
// standard when a test asks for it, and closes itself.

#include "corekit.h"
#include "package.h"

#include <QApplication>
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
            else if (qApp->property("probe.firmStandard").isValid())
                changeStandard(qApp->property("probe.firmStandard").toInt());
            accept();
        });
    }

private:
    // What a firm save changing the accounting standard leaves behind.
    void changeStandard(int standard)
    {
        core::DMSds->Conn->exec(QStringLiteral("update ZOVO_DJ_NSRXX set SYKJZD_DM = ? where NSRID = ?"),
                                {standard, core::GVs_NsrID});
        core::GVs_Sykjzk = standard;
    }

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
