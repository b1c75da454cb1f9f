// The home board "账务数据".

#include "homeboard.h"
#include "package.h"

class TFrmTaxHub1 : public hub::HomeBoard {
    Q_OBJECT
public:
    TFrmTaxHub1() : hub::HomeBoard(design()) {}
    static hub::BoardDesign design()
    {
        // Four buttons, the last with symbol 7, and two captions for LLink1 and LLink2, which
        // share the strip's first line at x 260 and 600.
        return {QStringLiteral("账务数据"),
                {QStringLiteral("资产"),
                 QStringLiteral("负债"),
                 QStringLiteral("权益"),
                 QStringLiteral("损益")},
                {1, 1, 1, 7},
                {QStringLiteral("收入明细表（附表一）"),
                 QStringLiteral("成本费用明细表（附表二）")}};
    }
};

TAXDESK_PACKAGE_FORMS(TFrmTaxHub1)

#include "taxhub1.moc"
