// The home board "纳税调整". Its buttons 1 to 4 stand in a left column joined
// by one-pixel connector lines to buttons 5 and 6 on the right; button 4 and
// the schedule-7 link exist only under accounting standard 2, and the right
// part moves up or down with the column's height.

#include "homeboard.h"
#include "package.h"
#include "sharedglobals.h"

#include <QFrame>

class TFrmTaxHub3 : public hub::HomeBoard {
    Q_OBJECT
public:
    // Buttons 1 to 4 move into a column at x 20, 89 pixels apart (y 50, 139, 228, 317), replacing
    // the row layout's positions.
    TFrmTaxHub3() : hub::HomeBoard(design())
    {
        for (int k = 1; k <= 4; ++k)
            placeButton(k, 20, 50 + (k - 1) * 89);
        auto line = [this](const QString &name, QRect r) {
            auto *f = new QFrame(PMain);
            f->setObjectName(name);
            f->setFrameShape(QFrame::NoFrame);
            f->setAutoFillBackground(true);
            QPalette pal = f->palette();
            pal.setColor(QPalette::Window, QColor(40, 96, 172));
            f->setPalette(pal);
            f->setGeometry(r);
            // The lines are lowered so the tiles paint over them.
            f->lower();
            return f;
        };
        // Each horizontal line runs from the tiles' right edge at x 170 to the vertical at x 185,
        // 28 pixels below a tile's top, the middle of its 56-pixel height. The vertical spans y 78
        // to 345.
        ShapeTop = line(QStringLiteral("ShapeTop"), QRect(170, 78, 16, 1));
        ShapeMid = line(QStringLiteral("ShapeMid"), QRect(170, 167, 16, 1));
        ShapeMid2 = line(QStringLiteral("ShapeMid2"), QRect(170, 256, 16, 1));
        ShapeBottom = line(QStringLiteral("ShapeBottom"), QRect(170, 345, 16, 1));
        ShapeV = line(QStringLiteral("ShapeV"), QRect(185, 78, 1, 267));
        // The row layout's first two arrows are reused to point from the column to buttons 5 and
        // 6.
        IArrow1 = PMain->findChild<QLabel *>(QStringLiteral("IArrow1"));
        IArrow2 = PMain->findChild<QLabel *>(QStringLiteral("IArrow2"));
        // The other arrows of the row layout have no place in the column.
        for (int k = 3; k <= 5; ++k)
            if (QLabel *a = PMain->findChild<QLabel *>(QStringLiteral("IArrow%1").arg(k)))
                a->hide();
        placeRight(185, 200);
    }

    static hub::BoardDesign design()
    {
        return {QStringLiteral("纳税调整"),
                {QStringLiteral("一般调整项目"), QStringLiteral("资产折旧摊销"), QStringLiteral("长期股权投资"),
                 QStringLiteral("公允价值计量资产"), QStringLiteral("调整事项综述"), QStringLiteral("调整事项明细表")},
                {2, 5, 1, 7, 2, 3},
                {QStringLiteral("调整事项明细表"), QStringLiteral("长期股权投资所得（损失）明细表（附表十一）"),
                 QStringLiteral("资产折旧摊销明细表（附表九）"), QStringLiteral("公允价值计量资产调整表（附表七）"),
                 QStringLiteral("纳税调整项目明细表（附表三）")}};
    }

    QFrame *ShapeTop = nullptr;
    QFrame *ShapeMid = nullptr;
    QFrame *ShapeMid2 = nullptr;
    QFrame *ShapeBottom = nullptr;
    QFrame *ShapeV = nullptr;
    QLabel *IArrow1 = nullptr;
    QLabel *IArrow2 = nullptr;

protected:
    void layoutByStandard() override
    {
        // Standard 1 hides button 4 with its twin, link and icon, raises buttons 5 and 6 to y 140,
        // and ends the vertical at 78 + 177 = 255, where the bottom line now sits. Standard 2
        // restores y 345 and length 267. Any other value leaves the layout as it is.
        if (core::GVs_Sykjzk == 1) {
            button(4)->hide();
            twin(4)->hide();
            link(4)->hide();
            linkIcon(4)->hide();
            placeRight(140, 160);
            ShapeBottom->move(ShapeBottom->x(), 255);
            ShapeV->resize(ShapeV->width(), 177);
            ShapeMid2->hide();
        } else if (core::GVs_Sykjzk == 2) {
            button(4)->show();
            // The twin is hidden under either standard, so no highlight is left showing.
            twin(4)->hide();
            link(4)->show();
            linkIcon(4)->show();
            placeRight(185, 200);
            ShapeBottom->move(ShapeBottom->x(), 345);
            ShapeV->resize(ShapeV->width(), 267);
            ShapeMid2->show();
        }
    }

    // This keeps restoreButtons from showing the hidden button 4 again under standard 1.
    bool buttonLeftOut(int k) const override { return k == 4 && core::GVs_Sykjzk == 1; }

private:
    void placeButton(int k, int x, int y)
    {
        button(k)->move(x, y);
        // Moving both keeps the twin over its button.
        twin(k)->move(x, y);
    }
    void placeRight(int buttonTop, int arrowTop)
    {
        placeButton(5, 240, buttonTop);
        placeButton(6, 440, buttonTop);
        // Arrow 1 starts just past the vertical at x 185. Arrow 2 fills the gap between button 5,
        // which ends at x 390, and button 6 at x 440.
        IArrow1->move(192, arrowTop);
        IArrow2->move(394, arrowTop);
    }
};

TAXDESK_PACKAGE_FORMS(TFrmTaxHub3)

#include "taxhub3.moc"
