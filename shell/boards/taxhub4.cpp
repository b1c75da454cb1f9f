// The home board "纳税申报".

#include "homeboard.h"
#include "package.h"

class TFrmTaxHub4 : public hub::HomeBoard {
    Q_OBJECT
public:
    TFrmTaxHub4() : hub::HomeBoard(design()) {}
    static hub::BoardDesign design()
    {
        // Three buttons, so two arrows, and four link captions that fill two lines of the strip.
        // Rows bind to LLink1 to LLink4 by name, not by caption.
        return {QStringLiteral("纳税申报"),
                {QStringLiteral("应纳税额"),
                 QStringLiteral("纳税申报表及附表"),
                 QStringLiteral("电子申报")},
                {7, 3, 6},
                {QStringLiteral("企业所得税年度申报表（主表）"),
                 QStringLiteral("成本费用明细表（附表二）"),
                 QStringLiteral("收入明细表（附表一）"),
                 QStringLiteral("纳税调整项目明细表（附表三）")}};
    }
};

TAXDESK_PACKAGE_FORMS(TFrmTaxHub4)

#include "taxhub4.moc"
