// The home board "基础信息".

#include "homeboard.h"
#include "package.h"

// Three buttons with symbols 0, 3 and 3 and no text links, so the board has two arrows and an
// empty link strip.
class TFrmTaxHub : public hub::HomeBoard {
    Q_OBJECT
public:
    TFrmTaxHub() : hub::HomeBoard(design()) {}
    static hub::BoardDesign design()
    {
        return {QStringLiteral("基础信息"),
                {QStringLiteral("企业信息"),
                 QStringLiteral("涉税信息"),
                 QStringLiteral("税务机关批准信息")},
                {0, 3, 3},
                {}};
    }
};

TAXDESK_PACKAGE_FORMS(TFrmTaxHub)

#include "taxhub.moc"
