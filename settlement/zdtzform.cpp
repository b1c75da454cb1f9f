#include "zdtzform.h"

#include "msgbox.h"
#include "queries.h"
#include "sharedglobals.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace core;

TFrmZovoZdtz::TFrmZovoZdtz(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("FrmZovoZdtz"));
    setWindowFlags(Qt::Widget);
    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("自动调整"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(16);
    title->setFont(f);
    lay->addWidget(title);
    LTzxmsl = new QLabel(this);
    LTzxmsl->setObjectName(QStringLiteral("LTzxmsl"));
    lay->addWidget(LTzxmsl);
    lay->addSpacing(12);
    lay->addWidget(new QLabel(QStringLiteral("提示："), this));
    lay->addWidget(new QLabel(QStringLiteral("点击“下一步”，系统自动进行纳税调整。"), this));
    lay->addStretch(1);
}

void TFrmZovoZdtz::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    try {
        Dataset q;
        ADO_Open(q,
                 QStringLiteral("select count(distinct id) as Cou from ZOVO_DM_SWZB "
                                "where id in (select tzxmid from ZOVO_DM_TZXMMX) and nd = ? and SyKjzd in (0, ?)"),
                 {GISsnd, GVs_Sykjzk});
        LTzxmsl->setText(QStringLiteral("调整项目共") + QString::number(q.isEmpty() ? 0 : q.asInteger(QStringLiteral("Cou")))
                         + QStringLiteral("项"));
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
}
