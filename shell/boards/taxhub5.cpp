// The home board "资产管理".

#include "homeboard.h"
#include "package.h"

class TFrmTaxHub5 : public hub::HomeBoard {
    Q_OBJECT
public:
    TFrmTaxHub5() : hub::HomeBoard(design()) {}
    static hub::BoardDesign design()
    {
        // Four buttons with three arrows, ending at x 720 with button 4 at 570, and two link
        // captions on the strip's first line.
        return {QStringLiteral("资产管理"),
                {QStringLiteral("资产信息"),
                 QStringLiteral("折旧摊销"),
                 QStringLiteral("工作量"),
                 QStringLiteral("资产导出")},
                {5, 5, 1, 6},
                {QStringLiteral("资产序时簿"),
                 QStringLiteral("折旧摊销明细表（附表九）")}};
    }
};

TAXDESK_PACKAGE_FORMS(TFrmTaxHub5)

#include "taxhub5.moc"
