/*
 * Lays out the shared home board and opens its link rows. The constructor places the tax payable
 * with its change mark, service links tagged 29 to 31, and in PMain picture buttons with hidden
 * highlighted twins, arrows between them and a two-column link strip. FormShow binds the active
 * rows of is_ParamStr and the login year to the twins and links by name, and a click opens the row
 * whose id is the clicked control's tag. Hovering swaps a button for its twin, and mouse moves
 * over PMain swap them back.
 */
#include "homeboard.h"

#include "msgbox.h"
#include "settlecalc.h"
#include "sharedglobals.h"

#include <QEvent>
#include <QPainter>

using namespace core;

namespace hub {

namespace {
void colour(QWidget *w, QPalette::ColorRole role, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(role, c);
    w->setPalette(pal);
}

// The label is sized to its bold text before it is moved, so its width fits the caption.
QLabel *heading(QWidget *parent, const QString &text, QPoint at, int pixels = 14)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(pixels);
    l->setFont(f);
    colour(l, QPalette::WindowText, QColor(28, 84, 160));
    l->adjustSize();
    l->move(at);
    return l;
}
} // namespace

HomeBoard::HomeBoard(const BoardDesign &design, QWidget *parent) : TFrm_Sds_Base(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(design.title);
    setAutoFillBackground(true);
    colour(this, QPalette::Window, QColor(244, 248, 253));
    resize(1000, 560);

    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("PLeft"));
    // The column is 2000 pixels tall so it fills the board even when the board grows beyond its
    // 560.
    left->setGeometry(0, 0, 230, 2000);
    left->setAutoFillBackground(true);
    colour(left, QPalette::Window, QColor(226, 238, 252));
    heading(left, QStringLiteral("应纳税额"), QPoint(24, 20));
    LDhtYnseValue = new QLabel(QStringLiteral("0.00"), left);
    LDhtYnseValue->setObjectName(QStringLiteral("LDhtYnseValue"));
    LDhtYnseValue->setGeometry(24, 46, 190, 30);
    QFont big = LDhtYnseValue->font();
    big.setPixelSize(22);
    big.setBold(true);
    LDhtYnseValue->setFont(big);
    colour(LDhtYnseValue, QPalette::WindowText, QColor(200, 40, 30));
    addTaxPayableMark(LDhtYnseValue);
    heading(left, QStringLiteral("涉税服务"), QPoint(24, 100));
    int y = 130;
    // Each link's tag is its service node, read when the link is clicked. The lines fall 26 pixels
    // apart, at y 130, 156 and 182.
    for (const auto &[text, name, node] :
         QList<std::tuple<QString, QString, int>>{{QStringLiteral("纳税申报辅导实务"), QStringLiteral("LFdsw"), 29},
                                                  {QStringLiteral("汇算清缴实务问答"), QStringLiteral("LSswd"), 30},
                                                  {QStringLiteral("税收法规"), QStringLiteral("LSsfg"), 31}}) {
        auto *b = new QLabel(left);
        b->setPixmap(bulletPicture());
        b->setGeometry(28, y + 3, 12, 12);
        auto *l = new LinkLabel(text, left, name);
        colour(l, QPalette::WindowText, QColor(20, 60, 130));
        l->move(46, y);
        setTag(l, node);
        connect(l, &LinkLabel::clicked, this, [l] {
            try {
                openServicePopup(tagOf(l));
            } catch (const std::exception &e) {
                ShowMessageOK(QString::fromUtf8(e.what()));
            }
        });
        y += 26;
    }

    const int ox = 260;
    titleLabel = heading(this, design.title, QPoint(ox, 16), 18);
    titleLabel->setObjectName(QStringLiteral("LTitle"));
    PMain = new QWidget(this);
    PMain->setObjectName(QStringLiteral("PMain"));
    PMain->setGeometry(ox, 56, 720, 410);
    // With tracking on, PMain gets mouse moves even when no button is held, and the event filter
    // turns each one into restoreButtons.
    PMain->setMouseTracking(true);
    PMain->installEventFilter(this);

    const int n = int(design.buttons.size());
    for (int k = 1; k <= n; ++k) {
        // Buttons are numbered from 1 to match the names PMainI1.., and a button beyond the
        // design's symbols takes its own number as its symbol. Tiles stand 190 pixels apart, so
        // button 3 sits at x 380.
        const int symbol = design.symbols.value(k - 1, k);
        const QPoint at((k - 1) * 190, 40);
        auto *b = new PictureButton(buttonPicture(design.buttons[k - 1], symbol, false), PMain,
                                    QStringLiteral("PMainI%1").arg(k));
        b->move(at);
        auto *t = new PictureButton(buttonPicture(design.buttons[k - 1], symbol, true), PMain,
                                    QStringLiteral("PMainI%1").arg(k) + QLatin1Char('1'));
        t->move(at);
        t->hide();
        // The twin replaces the button at the same spot until restoreButtons swaps them back.
        connect(b, &PictureButton::entered, this, [b, t] {
            t->move(b->pos());
            b->hide();
            t->show();
            t->raise();
        });
        connect(t, &PictureButton::clicked, this, [this, t] { linkClicked(tagOf(t)); });
        m_buttons << b;
        m_twins << t;
        if (k < n) {
            auto *a = new QLabel(PMain);
            a->setObjectName(QStringLiteral("IArrow%1").arg(k));
            a->setPixmap(arrowPicture());
            // There are n - 1 arrows, named so that boards can move them. At y 60 the 16-pixel
            // arrow is centred on the 56-pixel tile that starts at y 40.
            a->move(at.x() + 150, at.y() + 20);
        }
    }

    // The text links below the panel, two to a line.
    for (int k = 1; k <= design.links.size(); ++k) {
        const int row = (k - 1) / 2, column = (k - 1) % 2;
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("ILink%1").arg(k));
        icon->setPixmap(bulletPicture());
        icon->setGeometry(ox + column * 340, 480 + row * 28 + 3, 12, 12);
        auto *l = new LinkLabel(design.links[k - 1], this, QStringLiteral("LLink%1").arg(k));
        colour(l, QPalette::WindowText, QColor(20, 60, 130));
        l->move(ox + 18 + column * 340, 480 + row * 28);
        connect(l, &LinkLabel::clicked, this, [this, l] { linkClicked(tagOf(l)); });
        m_links << l;
        m_linkIcons << icon;
    }
}

void HomeBoard::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    try {
        // Tags go back to 0 first, so a control that no current row names finds no row when
        // clicked.
        for (QObject *c : m_twins)
            setTag(c, 0);
        for (QObject *c : m_links)
            setTag(c, 0);
        // Only the active rows of the login year, so that neither a retired
        // row nor another year's row is ever opened.
        m_qCon = readLinkRows(QStringLiteral("select * from ZOVO_DM_MainFormCon1 where lx=? and nd=? and yxbz=1 "
                                             "order by id"),
                              {is_ParamStr, GISsnd});
        bindLinkRows(this, m_qCon);
        showTaxPayable(LDhtYnseValue);
        // This runs last, so a board's layout for the accounting standard overrides the
        // constructor's positions for the logged-in firm.
        layoutByStandard();
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
}

void HomeBoard::linkClicked(int id)
{
    try {
        const LinkRow *row = findLinkRow(m_qCon, id);
        if (!row) {
            ShowMessageOK(QStringLiteral("调用失败，未找到数据"));
        } else {
            // A row with no package name does nothing, and the tax payable is not refreshed
            // either.
            if (row->BplName.isEmpty())
                return;
            // The row is copied so the form does not rely on m_qCon staying unchanged while it
            // runs modally.
            const LinkRow r = *row;
            // Once the modal form ends, the settlement is recomputed, and any result other than ok
            // is shown.
            runLinkForm(r, [] {
                const QString result = calculateAsWait();
                if (result != QLatin1String("ok"))
                    ShowMessageOK(result);
            });
        }
        showTaxPayable(LDhtYnseValue);
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
}

bool HomeBoard::buttonLeftOut(int) const
{
    return false;
}

void HomeBoard::restoreButtons()
{
    for (int k = 1; k <= buttonCount(); ++k) {
        if (buttonLeftOut(k))
            continue;
        // A button that is left out keeps the visibility its layout gave it, so it is not shown
        // again here.
        m_twins[k - 1]->hide();
        m_buttons[k - 1]->show();
    }
}

bool HomeBoard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PMain && event->type() == QEvent::MouseMove)
        restoreButtons();
    return TFrm_Sds_Base::eventFilter(watched, event);
}

} // namespace hub
