#include "frm_zc_zcwh.h"

#include "amounts.h"
#include "assetguard.h"
#include "depreciation.h"
#include "dmsds.h"
#include "leaveentry.h"
#include "msgbox.h"
#include "typedfigure.h"
#include "sharedglobals.h"
#include "windowfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace {
const char *const kClasses[] = {"固定资产", "生物资产", "无形资产", "长期待摊费用"};
const QString kDay = QStringLiteral("yyyy-MM-dd");

QString amountText(double v)
{
    return core::fixedText(v, 2);
}
QString wholeText(double v)
{
    // Shown, not stored: wide figures keep their digits (no narrower integer).
    return core::fixedText(core::DRound(v, 0), 0);
}
QString plainText(double v)
{
    return core::shortestDecimal(v);
}
bool isRate(const QString &field)
{
    return field.startsWith(QLatin1String("czl")) || field.startsWith(QLatin1String("bd_czl"));
}
core::FigureKind kindOf(const QString &field)
{
    return isRate(field) ? core::FigureKind::Percent : core::FigureKind::Amount;
}

using assets::kLongestLife;
using assets::kMostMonths;
} // namespace

TFrm_zc_zcwh::TFrm_zc_zcwh(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_zc_zcwh"));
    setWindowTitle(QStringLiteral("资产维护"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);

    auto addEdit = [this](QGridLayout *grid, int row, int col, const QString &text, const QString &field) {
        auto *label = new QLabel(text);
        label->setObjectName(QStringLiteral("L_") + field);
        auto *e = new QLineEdit;
        e->setObjectName(QStringLiteral("Te_") + field);
        grid->addWidget(label, row, col);
        grid->addWidget(e, row, col + 1);
        m_edits.insert(field, e);
        m_captions.insert(field, label);
        return e;
    };
    auto addCombo = [this](QGridLayout *grid, int row, int col, const QString &text, const QString &field) {
        auto *label = new QLabel(text);
        label->setObjectName(QStringLiteral("L_") + field);
        auto *c = new QComboBox;
        c->setObjectName(QStringLiteral("Cmb_") + field);
        grid->addWidget(label, row, col);
        grid->addWidget(c, row, col + 1);
        m_captions.insert(field, label);
        return c;
    };

    // Page 1: the card.
    auto *p1 = new QWidget;
    auto *g1 = new QGridLayout(p1);
    addEdit(g1, 0, 0, QStringLiteral("资产编码"), QStringLiteral("zcbm"));
    addEdit(g1, 0, 2, QStringLiteral("资产名称"), QStringLiteral("zcmc"));
    Cmb_zcdl = addCombo(g1, 1, 0, QStringLiteral("资产大类"), QStringLiteral("zcdl"));
    for (const char *c : kClasses)
        Cmb_zcdl->addItem(QString::fromUtf8(c));
    Cmb_zcxl = addCombo(g1, 1, 2, QStringLiteral("资产小类"), QStringLiteral("zcxl"));
    addEdit(g1, 2, 0, QStringLiteral("规格型号"), QStringLiteral("ggxh"));
    addEdit(g1, 2, 2, QStringLiteral("计量单位"), QStringLiteral("jldw"));
    g1->addWidget(new QLabel(QStringLiteral("入账日期")), 3, 0);
    Date_rzsj = new QDateEdit;
    Date_rzsj->setObjectName(QStringLiteral("Date_rzsj"));
    Date_rzsj->setDisplayFormat(kDay);
    g1->addWidget(Date_rzsj, 3, 1);
    addEdit(g1, 3, 2, QStringLiteral("数量"), QStringLiteral("sl"));
    g1->addWidget(new QLabel(QStringLiteral("备注")), 4, 0);
    Memo_bz = new QPlainTextEdit;
    Memo_bz->setObjectName(QStringLiteral("Memo_bz"));
    g1->addWidget(Memo_bz, 4, 1, 1, 3);
    Pages->addTab(p1, QStringLiteral("基本信息"));

    // Page 2: book and tax figures.
    auto *p2 = new QWidget;
    auto *g2 = new QGridLayout(p2);
    g2->addWidget(new QLabel(QStringLiteral("会计")), 0, 0);
    g2->addWidget(new QLabel(QStringLiteral("税法")), 0, 2);
    Cmb_zjff = addCombo(g2, 1, 0, QStringLiteral("折旧方法"), QStringLiteral("zjff"));
    Cmb_zjff_sf = addCombo(g2, 1, 2, QStringLiteral("折旧方法"), QStringLiteral("zjff_sf"));
    const QStringList book = {QStringLiteral("yz"), QStringLiteral("yzjqj"), QStringLiteral("yjsynx"),
                              QStringLiteral("ljzj"), QStringLiteral("czl"), QStringLiteral("gzldw")};
    const QStringList bookCaptions = {QStringLiteral("入账价值"), QStringLiteral("已折旧期间数"),
                                      QStringLiteral("预计使用年限"), QStringLiteral("累计折旧"),
                                      QStringLiteral("残值率(%)"), QStringLiteral("工作量单位")};
    const QStringList taxCaptions = {QStringLiteral("计税基础"), QStringLiteral("已折旧期间数"),
                                     QStringLiteral("预计使用年限"), QStringLiteral("累计折旧"),
                                     QStringLiteral("残值率(%)"), QStringLiteral("工作量单位")};
    for (int i = 0; i < book.size(); ++i) {
        addEdit(g2, i + 2, 0, bookCaptions[i], book[i]);
        addEdit(g2, i + 2, 2, taxCaptions[i], book[i] + QStringLiteral("_sf"));
    }
    Pages->addTab(p2, QStringLiteral("折旧信息"));

    // Pages 3 and 4: the change's differences and the values after it.
    const QStringList diffs = {QStringLiteral("yz"), QStringLiteral("ljzj"), QStringLiteral("czl"), QStringLiteral("yjsynx")};
    const QStringList diffCaptions = {QStringLiteral("入账价值变动"), QStringLiteral("累计折旧变动"),
                                      QStringLiteral("残值率变动(%)"), QStringLiteral("预计使用年限变动")};
    const QStringList afterCaptions = {QStringLiteral("变动后入账价值"), QStringLiteral("变动后累计折旧"),
                                       QStringLiteral("变动后残值率(%)"), QStringLiteral("变动后使用年限")};
    for (int side = 0; side < 2; ++side) {
        const QString suffix = side == 0 ? QString() : QStringLiteral("_sf");
        auto *p = new QWidget;
        auto *g = new QGridLayout(p);
        int row = 0;
        if (side == 0) {
            g->addWidget(new QLabel(QStringLiteral("变动日期")), row, 0);
            Date_bdrq = new QDateEdit;
            Date_bdrq->setObjectName(QStringLiteral("Date_bdrq"));
            Date_bdrq->setDisplayFormat(kDay);
            g->addWidget(Date_bdrq, row++, 1);
            g->addWidget(new QLabel(QStringLiteral("变动原因")), row, 0);
            Memo_bdyy = new QPlainTextEdit;
            Memo_bdyy->setObjectName(QStringLiteral("Memo_bdyy"));
            g->addWidget(Memo_bdyy, row++, 1, 1, 3);
            Cmb_bd_zjff = addCombo(g, row++, 0, QStringLiteral("折旧方法"), QStringLiteral("bd_zjff"));
        } else {
            Cmb_bd_zjff_sf = addCombo(g, row++, 0, QStringLiteral("折旧方法"), QStringLiteral("bd_zjff_sf"));
        }
        for (int i = 0; i < diffs.size(); ++i) {
            addEdit(g, row, 0, diffCaptions[i], QStringLiteral("bd_") + diffs[i] + suffix);
            QLineEdit *after = addEdit(g, row, 2, afterCaptions[i], QStringLiteral("after_") + diffs[i] + suffix);
            after->setReadOnly(true);
            ++row;
        }
        addEdit(g, row, 0, QStringLiteral("工作量单位"), QStringLiteral("bd_gzldw") + suffix);
        Pages->addTab(p, side == 0 ? QStringLiteral("会计变动信息") : QStringLiteral("税法变动信息"));
    }

    auto *bar = new QHBoxLayout;
    LPrior = new QPushButton(QStringLiteral("上一条"));
    LPrior->setObjectName(QStringLiteral("LPrior"));
    LNext = new QPushButton(QStringLiteral("下一条"));
    LNext->setObjectName(QStringLiteral("LNext"));
    Chk_AutoAdd = new QCheckBox(QStringLiteral("保存后自动增加"));
    Chk_AutoAdd->setObjectName(QStringLiteral("Chk_AutoAdd"));
    Chk_AutoAdd->setChecked(true);
    LSave = new QPushButton(QStringLiteral("保存[&S]"));
    LSave->setObjectName(QStringLiteral("LSave"));
    LClose = new QPushButton(QStringLiteral("关闭[&C]"));
    LClose->setObjectName(QStringLiteral("LClose"));
    bar->addWidget(LPrior);
    bar->addWidget(LNext);
    bar->addStretch();
    bar->addWidget(Chk_AutoAdd);
    bar->addWidget(LSave);
    bar->addWidget(LClose);
    for (QPushButton *b : {LPrior, LNext, LSave, LClose})
        b->setAutoDefault(false);
    layout->addLayout(bar);

    // What the user types or chooses is an edit the previous and next commands must not drop unasked.
    for (QLineEdit *e : std::as_const(m_edits))
        connect(e, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
    for (QComboBox *c : {Cmb_zcdl, Cmb_zcxl, Cmb_zjff, Cmb_zjff_sf})
        connect(c, QOverload<int>::of(&QComboBox::activated), this, [this] { m_dirty = true; });
    connect(Date_rzsj, &QDateEdit::dateChanged, this, [this] { m_dirty = true; });
    connect(Memo_bz, &QPlainTextEdit::textChanged, this, [this] { m_dirty = true; });
    connect(LPrior, &QPushButton::clicked, this, [this] { move_jl(-1); });
    connect(LNext, &QPushButton::clicked, this, [this] { move_jl(1); });
    connect(LSave, &QPushButton::clicked, this, &TFrm_zc_zcwh::LSaveClick);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated, this,
            &TFrm_zc_zcwh::LSaveClick);
    connect(LClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Cmb_zcdl, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { csh_zjff(index + 1); });
    for (QComboBox *c : {Cmb_zjff, Cmb_zjff_sf, Cmb_bd_zjff, Cmb_bd_zjff_sf})
        connect(c, QOverload<int>::of(&QComboBox::activated), this, [this] { refresh_WIndows(); });
    // Amounts are stored to cents: a field left shows what is stored, before
    // anything is carried over or worked out from it.
    for (const char *f : {"yz", "ljzj", "yz_sf", "ljzj_sf", "bd_yz", "bd_ljzj", "bd_yz_sf", "bd_ljzj_sf"}) {
        QLineEdit *e = m_edits.value(QLatin1String(f));
        connect(e, &QLineEdit::editingFinished, this, [e] {
            if (!e->isReadOnly())
                core::showAsStored(e, core::FigureKind::Amount, 2);
        });
    }
    for (const QString &f : book)
        connect(m_edits.value(f), &QLineEdit::editingFinished, this, [this] { init_zjxx(); });
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        if (it.key().startsWith(QLatin1String("bd_")))
            connect(it.value(), &QLineEdit::editingFinished, this, [this] { init_bdzjxx(); });
    // Enter moves on through the fields and from page to page.
    for (int p = 1; p <= 4; ++p)
        for (QWidget *w : pageWidget(p)->findChildren<QWidget *>())
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QDateEdit *>(w)
                || qobject_cast<QPlainTextEdit *>(w))
                w->installEventFilter(this);
}

bool TFrm_zc_zcwh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return core::TFrm_Sds_Base::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return core::TFrm_Sds_Base::eventFilter(watched, event);
    auto enabled = [](QLineEdit *e) { return e->isEnabled(); };
    const bool change = is_Mode == QLatin1String("biandong");
    if (watched == Memo_bz) {
        changesheet(2);
        Cmb_zjff->setFocus();
        return true;
    }
    QLineEdit *lastOf2 = enabled(m_edits.value(QStringLiteral("gzldw_sf"))) ? m_edits.value(QStringLiteral("gzldw_sf"))
                                                                            : m_edits.value(QStringLiteral("yjsynx_sf"));
    QLineEdit *lastOf3 = enabled(m_edits.value(QStringLiteral("bd_gzldw"))) ? m_edits.value(QStringLiteral("bd_gzldw"))
                                                                            : m_edits.value(QStringLiteral("bd_yjsynx"));
    if (change && watched == lastOf2) {
        changesheet(3);
        Date_bdrq->setFocus();
        return true;
    }
    if (change && watched == lastOf3) {
        changesheet(4);
        Cmb_bd_zjff_sf->setFocus();
        return true;
    }
    if (auto *w = qobject_cast<QWidget *>(watched))
        if (w->isVisible())
            focusNextChild();
    return true;
}

void TFrm_zc_zcwh::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    try {
        init_windows();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    // Every page's fields and the commands in view.
    core::sizeWindowOnFirstShow(this, [this] { return sizeHint(); });
}

QWidget *TFrm_zc_zcwh::pageWidget(int page) const
{
    return Pages->widget(page - 1);
}

void TFrm_zc_zcwh::changesheet(int page)
{
    Pages->setCurrentIndex(page - 1);
}

double TFrm_zc_zcwh::number(const QString &field) const
{
    // For the figures shown while typing; the save reads with the messages.
    QLineEdit *e = m_edits.value(field);
    return e ? core::readFigure(QString(), e->text(), kindOf(field)).value_or(0.0) : 0.0;
}

QString TFrm_zc_zcwh::fieldCaption(const QString &field) const
{
    if (field == QLatin1String("sl"))
        return QStringLiteral("数量");
    const bool tax = field.endsWith(QLatin1String("_sf"));
    const QLabel *label = m_captions.value(field);
    return (tax ? QStringLiteral("税法") : QStringLiteral("会计")) + (label ? label->text() : field);
}

bool TFrm_zc_zcwh::wholeRange(const QString &field, qint64 *lowest, qint64 *highest) const
{
    const bool change = field.startsWith(QLatin1String("bd_"));
    const bool tax = field.endsWith(QLatin1String("_sf"));
    QString base = change ? field.mid(3) : field;
    if (tax)
        base.chop(3);
    // A change keeps the state's book method; its tax method is chosen on page 4.
    const QString method = change ? (tax ? Cmb_bd_zjff_sf->currentData().toString() : m_state.ljzjff)
                                  : (tax ? Cmb_zjff_sf : Cmb_zjff)->currentData().toString();
    const bool workload = method == (tax ? QLatin1String("2") : QLatin1String("4"));
    if (base == QLatin1String("sl")) {
        // A count of units, stored whole (the list, the disposal and the
        // export count whole units): 1234.5 is refused, never kept as 1235.
        // A long-term deferred expense may have none.
        *lowest = Cmb_zcdl->currentIndex() == 3 ? 0 : 1;
        *highest = core::kNoUpperBound;
        return true;
    }
    if (base == QLatin1String("yjsynx")) {
        if (workload)
            return false;   // a total workload is a figure, kept as typed
        *lowest = change ? -kLongestLife : 1;
        *highest = kLongestLife;
        return true;
    }
    if (base == QLatin1String("yzjqj")) {
        *lowest = 0;
        *highest = workload ? core::kNoUpperBound : kMostMonths;   // units of work, or months
        return true;
    }
    return false;
}

void TFrm_zc_zcwh::stateRanges()
{
    for (const char *f : {"sl", "yjsynx", "yjsynx_sf", "yzjqj", "yzjqj_sf", "bd_yjsynx", "bd_yjsynx_sf"}) {
        QLineEdit *e = m_edits.value(QLatin1String(f));
        qint64 lowest = 0, highest = 0;
        const bool whole = wholeRange(QLatin1String(f), &lowest, &highest);
        const QString range = whole ? core::wholeRangeText(lowest, highest) : QString();
        e->setPlaceholderText(range);
        e->setToolTip(whole ? QStringLiteral("填写") + range : QString());
    }
}

bool TFrm_zc_zcwh::take(const QString &field, int page, double *out)
{
    QLineEdit *e = m_edits.value(field);
    // Lives and periods typed on the card are whole numbers in their range;
    // what the card only shows (a change's state) is read as it stands.
    if (qint64 lowest = 0, highest = 0; !e->isReadOnly() && wholeRange(field, &lowest, &highest)) {
        QString problem;
        if (const std::optional<qint64> v = core::readWholeNumber(fieldCaption(field), e->text(), lowest, highest, &problem)) {
            *out = double(*v);
            return true;
        }
        core::ShowMessageOK(problem);
        changesheet(page);
        e->setFocus();
        return false;
    }
    // A small rate is asked about once typed, not each time the card shows it.
    bool typed = !(isRate(field) && m_shownRates.value(field) == e->text());
    // A tax rate carried over from the book rate just confirmed is not asked again.
    if (typed && isRate(field) && field.endsWith(QLatin1String("_sf"))) {
        const QString book = field.chopped(3);
        typed = !(m_shownRates.value(book) == e->text() && m_edits.value(book)->text() == e->text());
    }
    // Rates are kept to hundredths of a percent, as schedule 9 keeps them: one
    // typed finer is refused, never stored finer than the card shows it.
    if (core::takeFigure(fieldCaption(field), e->text(), kindOf(field), out, typed, isRate(field) ? 2 : -1)) {
        if (isRate(field))
            m_shownRates.insert(field, e->text());
        return true;
    }
    changesheet(page);
    e->setFocus();
    return false;
}

void TFrm_zc_zcwh::rememberShownRates()
{
    m_shownRates.clear();
    for (const char *f : {"czl", "czl_sf", "bd_czl", "bd_czl_sf"})
        m_shownRates.insert(QLatin1String(f), m_edits.value(QLatin1String(f))->text());
}

void TFrm_zc_zcwh::init_windows()
{
    core::Connection *conn = core::DMSds->Conn;
    const bool change = is_Mode == QLatin1String("biandong");
    Pages->setTabVisible(2, change);
    Pages->setTabVisible(3, change);
    for (int p = 0; p < 4; ++p)
        pageWidget(p + 1)->setEnabled(true);
    for (QLineEdit *e : std::as_const(m_edits))
        e->setReadOnly(e->objectName().startsWith(QLatin1String("Te_after_")));
    Date_rzsj->setEnabled(true);
    for (QComboBox *c : {Cmb_zcdl, Cmb_zcxl, Cmb_zjff, Cmb_zjff_sf})
        c->setEnabled(true);
    Memo_bz->setReadOnly(false);
    LPrior->setVisible(is_Mode != QLatin1String("Add") && !change);
    LNext->setVisible(LPrior->isVisible());
    Chk_AutoAdd->setVisible(is_Mode == QLatin1String("Add"));
    LSave->setVisible(is_Mode != QLatin1String("ck"));

    if (is_Mode == QLatin1String("Add")) {
        setWindowTitle(QStringLiteral("资产管理-资产增加"));
        for (QLineEdit *e : std::as_const(m_edits))
            e->clear();
        Memo_bz->clear();
        Cmb_zcdl->setCurrentIndex(0);
        csh_zjff(1);
        m_edits.value(QStringLiteral("yz"))->setText(amountText(0));
        m_edits.value(QStringLiteral("ljzj"))->setText(amountText(0));
        init_zjxx();
        Date_rzsj->setDate(assets::defaultDateInYear(core::GISsnd));
    } else {
        const auto c = assets::loadCard(conn, ii_Zcid);
        const auto state = assets::currentState(conn, ii_Zcid);
        if (!c || !state)
            return;
        m_state = *state;
        m_editBase.card = *c;
        m_editBase.figures = *state;
        m_edits.value(QStringLiteral("zcbm"))->setText(c->zcbm);
        m_edits.value(QStringLiteral("zcmc"))->setText(c->zcmc);
        m_edits.value(QStringLiteral("ggxh"))->setText(c->ggxh);
        m_edits.value(QStringLiteral("jldw"))->setText(c->jldw);
        Memo_bz->setPlainText(c->bz);
        Date_rzsj->setDate(c->rzsj);
        m_loadedCode = c->zcbm.trimmed();
        m_loadedName = c->zcmc.trimmed();
        m_loadedRemark = Memo_bz->toPlainText();   // as the box holds it
        Cmb_zcdl->setCurrentIndex(qBound(0, c->zcdldm.toInt() - 1, 3));
        showFigures(*state);
        csh_zjff(Cmb_zcdl->currentIndex() + 1);
        if (is_Mode == QLatin1String("Update"))
            setWindowTitle(QStringLiteral("资产管理-资产修改"));
        else if (is_Mode == QLatin1String("ck"))
            setWindowTitle(QStringLiteral("资产管理-资产查看"));
        else
            setWindowTitle(QStringLiteral("资产管理-资产变动"));
        if (is_Mode == QLatin1String("ck") || change)
            set_readonly();
        if (change) {
            for (const char *f : {"bd_yz", "bd_ljzj", "bd_czl", "bd_yjsynx", "bd_yz_sf", "bd_ljzj_sf", "bd_czl_sf",
                                  "bd_yjsynx_sf"})
                m_edits.value(QLatin1String(f))->setText(QStringLiteral("0"));
            m_edits.value(QStringLiteral("bd_gzldw"))->setText(state->gzldw);
            m_edits.value(QStringLiteral("bd_gzldw_sf"))->setText(state->gzldw_sf);
            Memo_bdyy->clear();
            Date_bdrq->setDate(assets::defaultDateInYear(core::GISsnd));
            init_bdzjxx();
            refresh_WIndows();
        }
    }
    changesheet(1);
    m_edits.value(QStringLiteral("zcbm"))->setFocus();
    rememberShownRates();
    m_loadedTexts = entryTexts();
    m_dirty = false;   // what was just loaded is not an edit
}

QHash<QString, QString> TFrm_zc_zcwh::entryTexts() const
{
    QHash<QString, QString> t;
    for (const char *f : {"zcbm", "zcmc", "ggxh", "jldw", "sl", "gzldw", "gzldw_sf", "yz", "yz_sf", "ljzj", "ljzj_sf",
                          "czl", "czl_sf", "yjsynx", "yjsynx_sf", "yzjqj", "yzjqj_sf"})
        t.insert(QLatin1String(f), m_edits.value(QLatin1String(f))->text());
    t.insert(QStringLiteral("bz"), Memo_bz->toPlainText());
    t.insert(QStringLiteral("rzsj"), Date_rzsj->date().toString(kDay));
    t.insert(QStringLiteral("zcdldm"), QString::number(Cmb_zcdl->currentIndex() + 1));
    t.insert(QStringLiteral("zcxldm"), Cmb_zcxl->currentData().toString());
    t.insert(QStringLiteral("ljzjff"), Cmb_zjff->currentData().toString());
    t.insert(QStringLiteral("ljzjff_sf"), Cmb_zjff_sf->currentData().toString());
    return t;
}

QString TFrm_zc_zcwh::conflictCaption(const QString &field) const
{
    static const QHash<QString, QString> fixed{{QStringLiteral("zcdldm"), QStringLiteral("资产大类")},
                                               {QStringLiteral("bz"), QStringLiteral("备注")},
                                               {QStringLiteral("rzsj"), QStringLiteral("入账日期")}};
    if (fixed.contains(field))
        return fixed.value(field);
    if (field == QLatin1String("zcxldm"))
        return m_captions.value(QStringLiteral("zcxl"))->text();
    if (field == QLatin1String("ljzjff"))
        return QStringLiteral("会计") + m_captions.value(QStringLiteral("zjff"))->text();
    if (field == QLatin1String("ljzjff_sf"))
        return QStringLiteral("税法") + m_captions.value(QStringLiteral("zjff_sf"))->text();
    if (field == QLatin1String("zcbm") || field == QLatin1String("zcmc") || field == QLatin1String("ggxh")
        || field == QLatin1String("jldw"))
        return m_captions.value(field)->text();
    // A change stores the state after it, as its page shows it.
    if (is_Mode == QLatin1String("biandong") && !field.startsWith(QLatin1String("gzldw")))
        return QStringLiteral("变动后") + fieldCaption(field);
    return fieldCaption(field);
}

QString TFrm_zc_zcwh::conflictValue(const QString &field, const QVariant &value) const
{
    auto listed = [&](const QComboBox *box) {
        const int i = box->findData(value.toString());
        return i >= 0 ? box->itemText(i) : value.toString();
    };
    if (field == QLatin1String("rzsj"))
        return value.toDate().toString(kDay);
    if (field == QLatin1String("zcdldm")) {
        const int n = value.toInt();
        return n >= 1 && n <= 4 ? QString::fromUtf8(kClasses[n - 1]) : value.toString();
    }
    if (field == QLatin1String("zcxldm"))
        return listed(Cmb_zcxl);
    if (field == QLatin1String("ljzjff"))
        return listed(Cmb_zjff);
    if (field == QLatin1String("ljzjff_sf"))
        return value.toString() == QLatin1String("2") ? QStringLiteral("工作量法") : QStringLiteral("平均年限法");
    if (value.typeId() == QMetaType::Double) {
        const double v = value.toDouble();
        if (isRate(field))
            return amountText(v * 100) + QLatin1Char('%');
        static const QStringList amounts{QStringLiteral("yz"), QStringLiteral("yz_sf"), QStringLiteral("ljzj"),
                                         QStringLiteral("ljzj_sf")};
        return amounts.contains(field) ? amountText(v) : plainText(v);
    }
    const QString text = value.toString();
    return text.isEmpty() ? QStringLiteral("（空）") : QStringLiteral("“") + text + QStringLiteral("”");
}

int TFrm_zc_zcwh::askOverwrite(const assets::EditConflict &conflict) const
{
    QList<core::EditedElsewhere> fields;
    for (const assets::FieldConflict &c : conflict.fields)
        fields.append({conflictCaption(c.field), conflictValue(c.field, c.stored), conflictValue(c.field, c.entered)});
    return core::askOverwrite(fields, QStringLiteral("资产信息"));
}

void TFrm_zc_zcwh::showFigures(const assets::AssetFigures &f)
{
    m_edits.value(QStringLiteral("sl"))->setText(wholeText(f.sl));
    for (const char *side : {"", "_sf"}) {
        const QString s = QLatin1String(side);
        const bool sf = !s.isEmpty();
        m_edits.value(QStringLiteral("yz") + s)->setText(amountText(sf ? f.yz_sf : f.yz));
        m_edits.value(QStringLiteral("ljzj") + s)->setText(amountText(sf ? f.ljzj_sf : f.ljzj));
        // Salvage rates are typed and shown in percent (as on schedule 9), stored as fractions.
        m_edits.value(QStringLiteral("czl") + s)->setText(amountText((sf ? f.czl_sf : f.czl) * 100));
        m_edits.value(QStringLiteral("yjsynx") + s)->setText(plainText(sf ? f.yjsynx_sf : f.yjsynx));
        m_edits.value(QStringLiteral("yzjqj") + s)->setText(plainText(sf ? f.yzjqj_sf : f.yzjqj));
        m_edits.value(QStringLiteral("gzldw") + s)->setText(sf ? f.gzldw_sf : f.gzldw);
    }
    m_state.zcxldm = f.zcxldm;
    m_state.ljzjff = f.ljzjff;
    m_state.ljzjff_sf = f.ljzjff_sf;
}

void TFrm_zc_zcwh::csh_zjff(int assetClass)
{
    static const int lists[] = {6, 7, 15, 8};
    const int list = lists[qBound(1, assetClass, 4) - 1];
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select dm, mc from ZOVO_DM_MX where lxid = ? order by dm"), {list});
    Cmb_zcxl->clear();
    while (q.next())
        Cmb_zcxl->addItem(q.value(1).toString(), q.value(0).toString());
    QString methods = QStringLiteral("select dm, mc from ZOVO_DM_MX where lxid = 16");
    if (assetClass == 2)
        methods += QStringLiteral(" and dm in ('1','4')");
    else if (assetClass >= 3)
        methods += QStringLiteral(" and dm = '1'");
    QSqlQuery m = core::DMSds->Conn->exec(methods + QStringLiteral(" order by dm"));
    Cmb_zjff->clear();
    Cmb_bd_zjff->clear();
    while (m.next()) {
        Cmb_zjff->addItem(m.value(1).toString(), m.value(0).toString());
        Cmb_bd_zjff->addItem(m.value(1).toString(), m.value(0).toString());
    }
    for (QComboBox *c : {Cmb_zjff_sf, Cmb_bd_zjff_sf}) {
        c->clear();
        c->addItem(QStringLiteral("平均年限法"), QStringLiteral("1"));
        if (assetClass <= 2)
            c->addItem(QStringLiteral("工作量法"), QStringLiteral("2"));
    }
    const bool amortised = assetClass >= 3;
    const bool expense = assetClass == 4;
    m_captions.value(QStringLiteral("zcbm"))->setText(expense ? QStringLiteral("费用编码") : QStringLiteral("资产编码"));
    m_captions.value(QStringLiteral("zcmc"))->setText(expense ? QStringLiteral("费用名称") : QStringLiteral("资产名称"));
    m_captions.value(QStringLiteral("zcxl"))->setText(expense ? QStringLiteral("费用类型") : QStringLiteral("资产小类"));
    for (const char *side : {"", "_sf"}) {
        const QString s = QLatin1String(side);
        m_captions.value(QStringLiteral("zjff") + s)->setText(amortised ? QStringLiteral("摊销方法") : QStringLiteral("折旧方法"));
        m_captions.value(QStringLiteral("ljzj") + s)->setText(amortised ? QStringLiteral("累计摊销") : QStringLiteral("累计折旧"));
    }
    auto select = [](QComboBox *c, const QString &code) {
        const int i = c->findData(code);
        c->setCurrentIndex(i >= 0 ? i : 0);
    };
    if (is_Mode == QLatin1String("Add")) {
        Cmb_zcxl->setCurrentIndex(0);
        select(Cmb_zjff, QStringLiteral("1"));
        select(Cmb_zjff_sf, QStringLiteral("1"));
    } else {
        select(Cmb_zcxl, m_state.zcxldm);
        select(Cmb_zjff, m_state.ljzjff);
        select(Cmb_bd_zjff, m_state.ljzjff);
        select(Cmb_zjff_sf, m_state.ljzjff_sf);
        select(Cmb_bd_zjff_sf, m_state.ljzjff_sf);
    }
    refresh_WIndows();
}

void TFrm_zc_zcwh::refresh_WIndows()
{
    const int assetClass = Cmb_zcdl->currentIndex() + 1;
    const bool amortised = assetClass >= 3;
    const QString periods = amortised ? QStringLiteral("已摊销期间数") : QStringLiteral("已折旧期间数");
    const QString life = amortised ? QStringLiteral("预计摊销年限") : QStringLiteral("预计使用年限");
    const bool bookWorkload = Cmb_zjff->currentData().toString() == QLatin1String("4");
    const bool taxWorkload = Cmb_zjff_sf->currentData().toString() == QLatin1String("2");
    const bool editable = is_Mode == QLatin1String("Add") || is_Mode == QLatin1String("Update");
    for (int side = 0; side < 2; ++side) {
        const QString s = side == 0 ? QString() : QStringLiteral("_sf");
        const bool workload = side == 0 ? bookWorkload : taxWorkload;
        m_captions.value(QStringLiteral("yzjqj") + s)->setText(workload ? QStringLiteral("已折旧工作量") : periods);
        m_captions.value(QStringLiteral("yjsynx") + s)->setText(workload ? QStringLiteral("预计工作总量") : life);
        QLineEdit *unit = m_edits.value(QStringLiteral("gzldw") + s);
        unit->setEnabled(workload && editable);
        if (!workload)
            unit->clear();
    }
    if (is_Mode == QLatin1String("biandong")) {
        const bool bdBook = Cmb_bd_zjff->currentData().toString() == QLatin1String("4");
        const bool bdTax = Cmb_bd_zjff_sf->currentData().toString() == QLatin1String("2");
        for (int side = 0; side < 2; ++side) {
            const QString s = side == 0 ? QString() : QStringLiteral("_sf");
            const bool workload = side == 0 ? bdBook : bdTax;
            m_captions.value(QStringLiteral("bd_yjsynx") + s)
                ->setText(workload ? QStringLiteral("预计工作总量变动") : QStringLiteral("预计使用年限变动"));
            m_captions.value(QStringLiteral("after_yjsynx") + s)
                ->setText(workload ? QStringLiteral("变动后工作总量") : QStringLiteral("变动后使用年限"));
            QLineEdit *unit = m_edits.value(QStringLiteral("bd_gzldw") + s);
            unit->setEnabled(workload);
            if (side == 1 && !workload)
                unit->clear();
            else if (side == 1 && unit->text().isEmpty())
                unit->setText(m_state.gzldw_sf);
        }
    }
    stateRanges();
}

void TFrm_zc_zcwh::init_zjxx()
{
    // Book figures typed first carry over to the tax side while that is still 0.
    for (const char *f : {"yz", "ljzj", "yzjqj", "czl", "yjsynx"}) {
        QLineEdit *book = m_edits.value(QLatin1String(f));
        QLineEdit *tax = m_edits.value(QLatin1String(f) + QStringLiteral("_sf"));
        const std::optional<double> taxValue = core::readFigure(QString(), tax->text(), kindOf(QLatin1String(f)));
        // A rate finer than the card keeps is refused on the book side, not carried over.
        const std::optional<double> bookValue =
            core::readFigure(QString(), book->text(), kindOf(QLatin1String(f)), nullptr, isRate(QLatin1String(f)) ? 2 : -1);
        if (!taxValue || *taxValue != 0 || !bookValue || book->text().trimmed().isEmpty())
            continue;
        const double v = *bookValue;
        if (QLatin1String(f) == QLatin1String("yjsynx")) {
            // A life carries over as the whole number it must be (one that is
            // not is left for the save to name on the book side); a life in
            // years and a total workload do not stand for each other.
            qint64 lowest = 0, highest = 0, taxLowest = 0, taxHighest = 0;
            const bool years = wholeRange(QStringLiteral("yjsynx"), &lowest, &highest);
            if (years != wholeRange(QStringLiteral("yjsynx_sf"), &taxLowest, &taxHighest)
                || (years && !core::readWholeNumber(QString(), book->text(), lowest, highest)))
                continue;
            tax->setText(years ? wholeText(v) : plainText(v));
        } else {
            tax->setText(QLatin1String(f) == QLatin1String("yzjqj") ? plainText(v) : amountText(v));
        }
    }
}

void TFrm_zc_zcwh::init_bdzjxx()
{
    // Each figure after the change is worked out from its change as typed;
    // a change that does not read is named when its field is left and the
    // save refuses it, so nothing is worked out from it (never as if 0).
    auto after = [this](const QString &field, const std::function<QString(double)> &show) {
        QLineEdit *shown = m_edits.value(QStringLiteral("after_") + field);
        const std::optional<double> change =
            core::readFigure(QString(), m_edits.value(QStringLiteral("bd_") + field)->text(), kindOf(QStringLiteral("bd_") + field));
        shown->setText(change ? show(*change) : QString());
    };
    for (const char *side : {"", "_sf"}) {
        const QString s = QLatin1String(side);
        const bool sf = !s.isEmpty();
        after(QStringLiteral("yz") + s, [&](double d) { return amountText((sf ? m_state.yz_sf : m_state.yz) + d); });
        after(QStringLiteral("ljzj") + s, [&](double d) { return amountText((sf ? m_state.ljzj_sf : m_state.ljzj) + d); });
        after(QStringLiteral("czl") + s, [&](double d) { return amountText((sf ? m_state.czl_sf : m_state.czl) * 100 + d); });
        after(QStringLiteral("yjsynx") + s, [&](double d) { return wholeText((sf ? m_state.yjsynx_sf : m_state.yjsynx) + d); });
    }
}

void TFrm_zc_zcwh::set_readonly()
{
    for (int p = 1; p <= 2; ++p)
        for (QLineEdit *e : pageWidget(p)->findChildren<QLineEdit *>())
            e->setReadOnly(true);
    Memo_bz->setReadOnly(true);
    Date_rzsj->setEnabled(false);
    for (QComboBox *c : {Cmb_zcdl, Cmb_zcxl, Cmb_zjff, Cmb_zjff_sf})
        c->setEnabled(false);
}

assets::AssetCard TFrm_zc_zcwh::card() const
{
    assets::AssetCard c;
    c.zcid = ii_Zcid;
    c.zcbm = m_edits.value(QStringLiteral("zcbm"))->text();
    c.zcmc = m_edits.value(QStringLiteral("zcmc"))->text();
    c.zcdldm = QString::number(Cmb_zcdl->currentIndex() + 1);
    c.ggxh = m_edits.value(QStringLiteral("ggxh"))->text();
    c.jldw = m_edits.value(QStringLiteral("jldw"))->text();
    c.bz = Memo_bz->toPlainText();
    c.rzsj = Date_rzsj->date();
    return c;
}

bool TFrm_zc_zcwh::figures(assets::AssetFigures *out)
{
    assets::AssetFigures f;
    f.zcxldm = Cmb_zcxl->currentData().toString();
    f.ljzjff = Cmb_zjff->currentData().toString();
    f.ljzjff_sf = Cmb_zjff_sf->currentData().toString();
    f.gzldw = m_edits.value(QStringLiteral("gzldw"))->text();
    f.gzldw_sf = m_edits.value(QStringLiteral("gzldw_sf"))->text();
    const std::pair<const char *, double *> fields[] = {
        {"sl", &f.sl},          {"yz", &f.yz},          {"yzjqj", &f.yzjqj},     {"yjsynx", &f.yjsynx},
        {"ljzj", &f.ljzj},      {"czl", &f.czl},        {"yz_sf", &f.yz_sf},     {"yzjqj_sf", &f.yzjqj_sf},
        {"yjsynx_sf", &f.yjsynx_sf}, {"ljzj_sf", &f.ljzj_sf}, {"czl_sf", &f.czl_sf}};
    for (const auto &[field, value] : fields)
        if (!take(QLatin1String(field), QLatin1String(field) == QLatin1String("sl") ? 1 : 2, value))
            return false;
    f.czl /= 100;   // typed in percent
    f.czl_sf /= 100;
    *out = f;
    return true;
}

bool TFrm_zc_zcwh::differences(assets::AssetFigures *out)
{
    assets::AssetFigures d;
    const std::pair<const char *, double *> fields[] = {
        {"bd_yz", &d.yz},       {"bd_ljzj", &d.ljzj},       {"bd_czl", &d.czl},       {"bd_yjsynx", &d.yjsynx},
        {"bd_yz_sf", &d.yz_sf}, {"bd_ljzj_sf", &d.ljzj_sf}, {"bd_czl_sf", &d.czl_sf}, {"bd_yjsynx_sf", &d.yjsynx_sf}};
    for (const auto &[field, value] : fields)
        if (!take(QLatin1String(field), QLatin1String(field).endsWith(QLatin1String("_sf")) ? 4 : 3, value))
            return false;
    d.czl /= 100;   // typed in percent
    d.czl_sf /= 100;
    *out = d;
    return true;
}

bool TFrm_zc_zcwh::refuse(const QString &message, int page, const QString &field)
{
    core::ShowMessageOK(message);
    changesheet(page);
    if (QLineEdit *e = m_edits.value(field))
        e->setFocus();
    return false;
}

void TFrm_zc_zcwh::LSaveClick()
{
    if (is_Mode == QLatin1String("ck"))
        return;
    core::Connection *conn = core::DMSds->Conn;
    const bool change = is_Mode == QLatin1String("biandong");
    try {
        assets::AssetFigures f;
        if (!figures(&f))
            return;
        assets::AssetFigures diff;
        if (change && !differences(&diff))
            return;
        const QString taxMethod = Cmb_bd_zjff_sf->currentData().toString();
        assets::AssetCard c = card();
        // A change shows the state, which may hold a life under a minimum
        // that applies only since; the change itself must correct that.
        const int minTaxLife = assets::minimumTaxLife(conn, c.zcdldm, f.zcxldm);
        for (;;) {
            std::optional<assets::CheckFailure> failure = assets::checkCard(c, f, change ? 0 : minTaxLife);
            if (!failure && change)
                failure = assets::checkChange(m_state, diff, taxMethod);
            if (!failure && change)
                failure = assets::checkChangedTaxLife(c, m_state, diff, taxMethod, minTaxLife);
            if (!failure)
                break;
            if (!failure->question) {
                refuse(failure->message, failure->page, (change && failure->page >= 3 ? QStringLiteral("bd_") : QString()) + failure->field);
                return;
            }
            // An intangible's life fixed by law or contract: Yes records the reason in the remark.
            if (core::ShowMessageYESNO(failure->message, 2) != 1) {
                changesheet(failure->page);
                m_edits.value((failure->page >= 3 ? QStringLiteral("bd_") : QString()) + failure->field)->setFocus();
                return;
            }
            const double after = change ? m_state.yjsynx_sf + core::DRound(diff.yjsynx_sf, 0) : f.yjsynx_sf;
            const QString note = assets::contractLifeNote(assets::wholeNumber(after));
            c.bz = c.bz.isEmpty() ? note : c.bz + QLatin1Char('\n') + note;
            Memo_bz->setPlainText(c.bz);
        }
        if (!change) {
            const bool add = is_Mode == QLatin1String("Add");
            const int self = add ? 0 : ii_Zcid;
            if ((add || c.zcbm.trimmed() != m_loadedCode) && assets::codeTaken(conn, core::GVs_NsrID, c.zcbm, self)) {
                refuse(QStringLiteral("该资产代码已存在，请重新输入！"), 1, QStringLiteral("zcbm"));
                return;
            }
            if ((add || c.zcmc.trimmed() != m_loadedName) && assets::nameTaken(conn, core::GVs_NsrID, c.zcmc, self)
                && core::ShowMessageYESNO(QStringLiteral("资产名称已存在，是否继续？"), 2) == 2) {
                changesheet(1);
                m_edits.value(QStringLiteral("zcmc"))->setFocus();
                return;
            }
        }
        try {
            if (change) {
                if (!assets::check_cz(conn, ii_Zcid, QStringLiteral("biandong"), Date_bdrq->date()))
                    return;
                // Against the remark as loaded: a note the box took at a save
                // that was then refused is still to be stored.
                const std::optional<QString> remark =
                    c.bz != m_loadedRemark ? std::optional<QString>(c.bz) : std::nullopt;
                // Against the state the card read: the after values it shows
                // are what it stores; what another workstation stored meanwhile
                // in a field this change leaves alone stays, and a field both
                // changed is asked about (no write lock held while the user
                // decides).
                assets::ChangeBase base{m_state, m_state, m_editBase.card.bz};
                for (;;) {
                    try {
                        assets::saveChange(conn, ii_Zcid, Date_bdrq->date(), Memo_bdyy->toPlainText(), diff, taxMethod,
                                           m_edits.value(QStringLiteral("bd_gzldw"))->text(),
                                           m_edits.value(QStringLiteral("bd_gzldw_sf"))->text(), remark, &base);
                        break;
                    } catch (const assets::EditConflict &conflict) {
                        if (askOverwrite(conflict) != 1) {
                            init_windows();   // the state as stored now; nothing of the change saved
                            return;
                        }
                        base.state = conflict.figures;
                        base.remark = conflict.card.bz;
                    }
                }
            } else if (is_Mode == QLatin1String("Add")) {
                assets::saveNewAsset(conn, core::GVs_NsrID, c, f);
            } else {
                // Against the asset as the card read it: what another
                // workstation stored meanwhile in a field the user changed
                // too is asked about (no write lock held while the user
                // decides); what it stored in other fields stays.
                assets::AssetEditBase base = m_editBase;
                const QHash<QString, QString> texts = entryTexts();
                for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                    if (m_loadedTexts.value(it.key()) != it.value())
                        base.changed.insert(it.key());
                for (;;) {
                    try {
                        assets::saveEditedAsset(conn, core::GVs_NsrID, c, f, &base);
                        break;
                    } catch (const assets::EditConflict &conflict) {
                        if (askOverwrite(conflict) != 1) {
                            init_windows();   // the asset as stored now; nothing of the card's entries saved
                            return;
                        }
                        // Saved again, against what was stored when the user was asked.
                        base.card = conflict.card;
                        base.figures = conflict.figures;
                    }
                }
            }
        } catch (const assets::GuardRefused &r) {
            // Another workstation depreciated or changed the asset after the card was opened.
            core::ShowMessageOK(r.message);
            return;
        } catch (const sqlsrv::DbError &e) {
            core::ShowMessageOK(QStringLiteral("保存失败！\n") + e.message());
            return;
        }
        core::ShowMessageOK(QStringLiteral("保存成功！"));
        if (Chk_AutoAdd->isChecked())
            init_windows();
        else
            accept();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

void TFrm_zc_zcwh::reject()
{
    if (!core::mayLeaveEntry(m_dirty && is_Mode != QLatin1String("ck"), QStringLiteral("当前资产的修改尚未保存，是否保存？"),
                             [this] {
                                 LSaveClick();
                                 // Saved (the card may have closed with the save), or not (the reason was shown).
                                 return !m_dirty || !isVisible();
                             }))
        return;
    if (isVisible())
        core::TFrm_Sds_Base::reject();
}

void TFrm_zc_zcwh::move_jl(int step)
{
    if (is_Mode == QLatin1String("biandong"))
        return;
    // Unsaved entries: saved, dropped or kept as the user says.
    if (!core::mayLeaveEntry(m_dirty && is_Mode != QLatin1String("ck"), QStringLiteral("当前资产的修改尚未保存，是否保存？"),
                             [this] {
                                 LSaveClick();
                                 // Not saved (the reason was shown), or the card closed with the save.
                                 return !m_dirty && isVisible();
                             }))
        return;
    try {
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select zcid from v_zc_jbxx ") + is_ListFilter);
        QList<int> ids;
        while (q.next())
            ids << q.value(0).toInt();
        const int at = ids.indexOf(ii_Zcid);
        if (at < 0)
            return;
        ii_Zcid = ids.at(qBound(0, at + step, int(ids.size()) - 1));
        // The neighbour is edited only when the guard allows it; otherwise it is shown.
        if (is_Mode == QLatin1String("Update")
            && !assets::check_cz(core::DMSds->Conn, ii_Zcid, QStringLiteral("update"), assets::guardNoDate()))
            is_Mode = QStringLiteral("ck");
        init_windows();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}
