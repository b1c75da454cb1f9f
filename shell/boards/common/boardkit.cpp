#include "boardkit.h"

#include "baseform.h"
#include "dmsds.h"
#include "formregistry.h"
#include "loader.h"
#include "msgbox.h"
#include "queries.h"
#include "settlecalc.h"
#include "sharedglobals.h"

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using namespace core;

namespace hub {

QVector<LinkRow> readLinkRows(const QString &sql, const QVariantList &params)
{
    Dataset q;
    ADO_Open(q, sql, params);
    QVector<LinkRow> rows;
    rows.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next()) {
        LinkRow r;
        r.id = int(q.asInteger(QStringLiteral("id")));
        r.lx = q.asString(QStringLiteral("lx"));
        r.nd = int(q.asInteger(QStringLiteral("nd")));
        r.yxbz = int(q.asInteger(QStringLiteral("yxbz")));
        r.ConName = q.asString(QStringLiteral("ConName"));
        r.BplName = q.asString(QStringLiteral("BplName")).trimmed();
        r.formName = q.asString(QStringLiteral("formName")).trimmed();
        r.IsParam = int(q.asInteger(QStringLiteral("IsParam")));
        r.ParamValue = q.asString(QStringLiteral("ParamValue"));
        r.MenuXlId = int(q.asInteger(QStringLiteral("MenuXlId")));
        r.SwzbFlid = int(q.asInteger(QStringLiteral("SwzbFlid")));
        r.isMax = int(q.asInteger(QStringLiteral("isMax")));
        r.FormWidth = int(q.asInteger(QStringLiteral("FormWidth")));
        r.FormHeight = int(q.asInteger(QStringLiteral("FormHeight")));
        rows.append(r);
    }
    return rows;
}

const LinkRow *findLinkRow(const QVector<LinkRow> &rows, int id)
{
    for (const LinkRow &r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

int tagOf(const QObject *control)
{
    return control ? control->property("tag").toInt() : 0;
}

void setTag(QObject *control, int tag)
{
    if (control)
        control->setProperty("tag", tag);
}

namespace {
void collect(QObject *object, QHash<QString, QObject *> &out)
{
    for (QObject *child : object->children()) {
        if (qobject_cast<TFrm_Sds_Base *>(child))
            continue;   // an embedded form owns its own controls
        if (!child->objectName().isEmpty() && !out.contains(child->objectName().toLower()))
            out.insert(child->objectName().toLower(), child);
        collect(child, out);
    }
}
} // namespace

QHash<QString, QObject *> ownedControls(QWidget *form)
{
    QHash<QString, QObject *> out;
    if (form)
        collect(form, out);
    return out;
}

void bindLinkRows(QWidget *form, const QVector<LinkRow> &rows)
{
    const QHash<QString, QObject *> controls = ownedControls(form);
    QStringList packages;
    for (const LinkRow &r : rows)
        if (QObject *c = controls.value(r.ConName.trimmed().toLower())) {
            setTag(c, r.id);
            packages << r.BplName;
        }
    // The first opening of a linked form would read its whole package to
    // check it on the interface thread: the packages behind the links of the
    // form on the screen are checked meanwhile, before those of the tabs not
    // shown.
    verifyPackagesAhead(packages, QString(), PackageCheckTurn::First);
}

QString calculateAsWait()
{
    // Hundreds of statements, on a database server each a round trip: the
    // windows keep painting between them, and the progress window shows once
    // it lasts (it is gone again before the caller shows the answer).
    if (!DMSds || !DMSds->Conn)
        return ZovoCalAll(GVs_NsrID, GISsnd);
    sqlsrv::SqlConnection::LongRun run(*DMSds->Conn);
    return ZovoCalAll(GVs_NsrID, GISsnd);
}

namespace {

const char *const kMarkSuffix = "Mark";
const char *const kPending = "hub.taxPayablePending";

// Shows the tax payable again once nothing writes: a change told inside a
// transaction is read after its commit or rollback.
void showTaxPayableLater(QLabel *value, int delayMs)
{
    if (value->property(kPending).toBool())
        return;
    value->setProperty(kPending, true);
    QTimer::singleShot(delayMs, value, [value] {
        value->setProperty(kPending, false);
        sqlsrv::SqlConnection *c = DMSds ? DMSds->Conn : nullptr;
        if (!c || !c->isOpen())
            return;
        if (c->inTransaction() || c->waiting()) {
            showTaxPayableLater(value, 100);
            return;
        }
        // A page that is not shown shows the figure again when it is.
        if (!value->isVisible())
            return;
        try {
            showTaxPayable(value);
        } catch (const std::exception &) {
            // What the page shows stays until the next showing; the failure
            // is the business of the work that is going on.
        }
    });
}

} // namespace

QLabel *taxPayableMark(const QLabel *value)
{
    if (!value || !value->parentWidget())
        return nullptr;
    return value->parentWidget()->findChild<QLabel *>(value->objectName() + QLatin1String(kMarkSuffix),
                                                      Qt::FindDirectChildrenOnly);
}

void addTaxPayableMark(QLabel *value)
{
    auto *mark = new QLabel(QString::fromUtf8(kTaxPayableMarkText), value->parentWidget());
    mark->setObjectName(value->objectName() + QLatin1String(kMarkSuffix));
    mark->setGeometry(value->x(), value->y() + value->height(), 200, 18);
    QPalette pal = mark->palette();
    pal.setColor(QPalette::WindowText, QColor(200, 110, 0));
    mark->setPalette(pal);
    mark->hide();
    QObject::connect(&FigureNews::instance(), &FigureNews::changed, value, [value] { showTaxPayableLater(value, 0); });
}

void showTaxPayable(QLabel *value)
{
    value->setText(ZovoGetYnsr());
    // The figures are current once the calculation has run since the last change.
    const bool outOfDate = ZovoCheckIsCalNstz(GVs_NsrID, GISsnd) == 0;
    if (QLabel *mark = taxPayableMark(value))
        mark->setVisible(outOfDate);
}

bool runLinkForm(const LinkRow &row, const std::function<void()> &afterModal)
{
    QString msg;
    TFrm_Sds_Base *form = Load_bpl_form_base(row.BplName, row.formName, msg);
    if (msg != QLatin1String("0") || !form) {
        ShowMessageOK(msg);
        return false;
    }
    QPointer<TFrm_Sds_Base> guard(form);
    // Whatever happens while the form is open, it is freed and its package
    // unloaded afterwards.
    struct Release {
        QPointer<TFrm_Sds_Base> &form;
        QString package;
        ~Release()
        {
            if (form)
                freeForm(form);
            unLoad_bpl(package);
        }
    } release{guard, row.BplName};

    if (row.IsParam == 1)
        form->is_ParamStr = row.ParamValue;
    if (row.MenuXlId != 0)
        form->ii_ParamId = row.MenuXlId;
    if (row.SwzbFlid != 0)
        form->ii_SwzbFlid = row.SwzbFlid;
    if (row.isMax == 1) {
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
    } else {
        if (row.FormWidth != 0)
            form->resize(row.FormWidth, form->height());
        if (row.FormHeight != 0)
            form->resize(form->width(), row.FormHeight);
    }
    form->exec();
    if (afterModal)
        afterModal();
    return true;
}

void openServicePopup(int node)
{
    QString msg;
    TFrm_Sds_Base *form = Load_bpl_form_base(QStringLiteral("ServicePopup.bpl"), QStringLiteral("TFrm_SsfwPopu"), msg);
    if (msg != QLatin1String("0") || !form) {
        ShowMessageOK(msg);
        return;
    }
    QPointer<TFrm_Sds_Base> guard(form);
    struct Release {
        QPointer<TFrm_Sds_Base> &form;
        ~Release()
        {
            if (form)
                freeForm(form);
        }
    } release{guard};
    form->ii_ParamId = node;
    form->ii_Mode = 1;
    form->exec();
}

LinkLabel::LinkLabel(const QString &text, QWidget *parent, const QString &name) : QLabel(text, parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    adjustSize();
}

void LinkLabel::enterEvent(QEnterEvent *event)
{
    QFont f = font();
    f.setUnderline(true);   // a bold link stays bold
    setFont(f);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent *event)
{
    QFont f = font();
    f.setUnderline(false);
    setFont(f);
    QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

PictureButton::PictureButton(const QPixmap &picture, QWidget *parent, const QString &name) : QLabel(parent)
{
    setObjectName(name);
    setPixmap(picture);
    resize(picture.deviceIndependentSize().toSize());
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    emit entered();
}

void PictureButton::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    emit left();
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

namespace {
void drawSymbol(QPainter &p, int symbol, const QRectF &r, const QColor &c)
{
    p.save();
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    switch (symbol % 8) {
    case 0:   // a building: firm
        p.drawRect(QRectF(x + w * 0.2, y + h * 0.15, w * 0.6, h * 0.75));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(x + w * 0.35, y + h * (0.32 + i * 0.18)), QPointF(x + w * 0.65, y + h * (0.32 + i * 0.18)));
        break;
    case 1:   // a ledger: book data
        p.drawRoundedRect(QRectF(x + w * 0.18, y + h * 0.12, w * 0.64, h * 0.78), 2, 2);
        p.drawLine(QPointF(x + w * 0.32, y + h * 0.12), QPointF(x + w * 0.32, y + h * 0.9));
        p.drawLine(QPointF(x + w * 0.42, y + h * 0.35), QPointF(x + w * 0.72, y + h * 0.35));
        p.drawLine(QPointF(x + w * 0.42, y + h * 0.55), QPointF(x + w * 0.72, y + h * 0.55));
        break;
    case 2: {   // scales: adjustments
        p.drawLine(QPointF(x + w * 0.5, y + h * 0.15), QPointF(x + w * 0.5, y + h * 0.85));
        p.drawLine(QPointF(x + w * 0.18, y + h * 0.3), QPointF(x + w * 0.82, y + h * 0.3));
        p.drawArc(QRectF(x + w * 0.08, y + h * 0.35, w * 0.3, h * 0.25), 180 * 16, 180 * 16);
        p.drawArc(QRectF(x + w * 0.62, y + h * 0.35, w * 0.3, h * 0.25), 180 * 16, 180 * 16);
        p.drawLine(QPointF(x + w * 0.32, y + h * 0.85), QPointF(x + w * 0.68, y + h * 0.85));
        break;
    }
    case 3: {   // a form with a tick: return
        p.drawRect(QRectF(x + w * 0.2, y + h * 0.12, w * 0.6, h * 0.78));
        QPainterPath tick;
        tick.moveTo(x + w * 0.33, y + h * 0.52);
        tick.lineTo(x + w * 0.46, y + h * 0.66);
        tick.lineTo(x + w * 0.7, y + h * 0.36);
        p.drawPath(tick);
        break;
    }
    case 4:   // a gift: relief
        p.drawRect(QRectF(x + w * 0.18, y + h * 0.38, w * 0.64, h * 0.5));
        p.drawRect(QRectF(x + w * 0.12, y + h * 0.25, w * 0.76, h * 0.13));
        p.drawLine(QPointF(x + w * 0.5, y + h * 0.25), QPointF(x + w * 0.5, y + h * 0.88));
        break;
    case 5:   // a box: assets
        p.drawRect(QRectF(x + w * 0.18, y + h * 0.3, w * 0.64, h * 0.55));
        p.drawLine(QPointF(x + w * 0.18, y + h * 0.3), QPointF(x + w * 0.35, y + h * 0.12));
        p.drawLine(QPointF(x + w * 0.35, y + h * 0.12), QPointF(x + w * 0.98, y + h * 0.12));
        p.drawLine(QPointF(x + w * 0.82, y + h * 0.3), QPointF(x + w * 0.98, y + h * 0.12));
        break;
    case 6: {   // an upward arrow out of a tray: filing
        p.drawLine(QPointF(x + w * 0.5, y + h * 0.12), QPointF(x + w * 0.5, y + h * 0.62));
        p.drawLine(QPointF(x + w * 0.32, y + h * 0.3), QPointF(x + w * 0.5, y + h * 0.12));
        p.drawLine(QPointF(x + w * 0.68, y + h * 0.3), QPointF(x + w * 0.5, y + h * 0.12));
        QPainterPath tray;
        tray.moveTo(x + w * 0.15, y + h * 0.6);
        tray.lineTo(x + w * 0.15, y + h * 0.88);
        tray.lineTo(x + w * 0.85, y + h * 0.88);
        tray.lineTo(x + w * 0.85, y + h * 0.6);
        p.drawPath(tray);
        break;
    }
    default:   // a coin: amounts
        p.drawEllipse(QRectF(x + w * 0.15, y + h * 0.15, w * 0.7, h * 0.7));
        p.drawText(QRectF(x, y, w, h), Qt::AlignCenter, QStringLiteral("¥"));
        break;
    }
    p.restore();
}
} // namespace

QPixmap buttonPicture(const QString &caption, int symbol, bool hot, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (hot) {
        g.setColorAt(0, QColor(255, 214, 120));
        g.setColorAt(1, QColor(244, 160, 40));
    } else {
        g.setColorAt(0, QColor(92, 150, 222));
        g.setColorAt(1, QColor(40, 96, 172));
    }
    p.setPen(QPen(hot ? QColor(200, 120, 20) : QColor(30, 72, 140), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 8, 8);
    const QColor ink = hot ? QColor(90, 50, 0) : Qt::white;
    const double icon = size.height() - 20;
    drawSymbol(p, symbol, QRectF(10, 10, icon, icon), ink);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(icon + 16, 0, size.width() - icon - 22, size.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
               caption);
    return pm;
}

QPixmap arrowPicture(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = size.height() / 2.0;
    p.setPen(QPen(QColor(40, 96, 172), 2));
    p.drawLine(QPointF(1, mid), QPointF(size.width() - 8, mid));
    QPainterPath head;
    head.moveTo(size.width() - 1, mid);
    head.lineTo(size.width() - 10, mid - 6);
    head.lineTo(size.width() - 10, mid + 6);
    head.closeSubpath();
    p.setBrush(QColor(40, 96, 172));
    p.setPen(Qt::NoPen);
    p.drawPath(head);
    return pm;
}

QPixmap bulletPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(244, 160, 40));
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    return pm;
}

} // namespace hub
