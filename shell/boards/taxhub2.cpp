// The home board "优惠及其他".

#include "homeboard.h"
#include "package.h"

class TFrmTaxHub2 : public hub::HomeBoard {
    Q_OBJECT
public:
    TFrmTaxHub2() : hub::HomeBoard(design()) {}
    static hub::BoardDesign design()
    {
        // The four captions go to LLink1 to LLink4 in this order, two to a line, so the third and
        // fourth sit on the strip's second line at y 508.
        return {QStringLiteral("优惠及其他"),
                {QStringLiteral("优惠项目"),
                 QStringLiteral("优惠综述"),
                 QStringLiteral("弥补亏损"),
                 QStringLiteral("境外所得")},
                {4, 4, 7, 7},
                {QStringLiteral("税收优惠明细表（附表五）"),
                 QStringLiteral("优惠综述"),
                 QStringLiteral("弥补亏损明细表（附表四）"),
                 QStringLiteral("境外所得税抵免明细表（附表六）")}};
    }
};

TAXDESK_PACKAGE_FORMS(TFrmTaxHub2)

#include "taxhub2.moc"
