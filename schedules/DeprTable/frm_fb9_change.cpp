/*
 * A modal dialog that adds or changes one line of the depreciation and amortisation adjustment
 * table ZOVO_2008FB9, for one of six asset kinds. One page of editors per kind is built at
 * construction; FormShow picks the page for `kind`, fills its categories and then either loads the
 * kind's lines (Change) or starts an empty one (New). Leaving a field checks it, works out the
 * basis JSJC as ZZJE + KJYZBDE, and recomputes the tax amount SSZJTXE while a tax input has
 * changed. save validates everything and finds the template row. It then merges against the line
 * as read, or writes the line, the summary rows and the mark in one commit.
 */
#include "frm_fb9_change.h"

#include "amounts.h"
#include "dmsds.h"
#include "msgbox.h"
#include "schedule9.h"
#include "schedulekit.h"
#include "transaction.h"
#include "sharedglobals.h"
#include "textutils.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Texts per kind, indexed by kind − 1: the page's object name and caption, the title prefix, the
// editor names and captions, and the messages. Kinds 3, 5 and 6 have an empty category message,
// which save never shows because it skips the category check for them.
struct KindText {
    const char *page, *pageCaption, *prefix, *categoryEditor, *categoryCaption, *nameEditor, *nameCaption;
    const char *categoryMessage, *nameMessage;
};

const KindText kKinds[] = {
    {"cxTS_GdZc", "固定资产", "固定资产－", "cxDBLCB_GdZcLb", "固定资产类别", "cxDBTE_GdZcMc", "固定资产名称",
     "请输入固定资产类别！", "请输入固定资产名称！"},
    {"cxTS_SwZc", "生产性生物资产", "生产性生物资产－", "cxDBLCB_SwZcLb", "生物资产类别", "cxDBTE_SwZcMc", "生物资产名称",
     "请输入生物资产类别！", "请输入生物资产名称！"},
    {"cxTS_WxZc", "无形资产", "无形资产－", "cxDBLCB_WxZcLB", "资产类型", "cxDBTE_WxZcMc", "资产名称", "",
     "请输入无形资产名称！"},
    {"cxTS_CqDtFy", "长期待摊费用", "长期待摊费用－", "cxDBLCB_FyLx", "费用类型", "cxDBTE_FyMc", "费用名称",
     "请输入费用类型！", "请输入费用名称！"},
    {"cxTS_YqKtTz", "油气勘探投资", "油气勘探投资－", "cxDBLCB_YqKtLb", "资产类型", "cxDBTE_YqKtZcMc", "投资名称", "",
     "请输入投资名称！"},
    {"cxTS_YqKfTz", "油气开发投资", "油气开发投资－", "cxDBLCB_YqKfLb", "资产类型", "cxDBTE_YqKfZcMc", "投资名称", "",
     "请输入投资名称！"},
};

// These kinds take their category from the template table with a code equal to the kind's number,
// and their category box is disabled.
bool fixedCode(int kind) { return kind == 3 || kind == 5 || kind == 6; }

// The code list of each kind's categories (kinds with a fixed code use the template).
int codeList(int kind) { return kind == 1 ? 6 : kind == 2 ? 7 : 8; }

} // namespace

TFrm_Fb9_Change::TFrm_Fb9_Change(QWidget *parent) : schedules::LineDialog(parent)
{
    setObjectName(QStringLiteral("Frm_Fb9_Change"));
    // Stays −1 until a stored line is shown or a new line is saved.
    m_current = -1;   // the ZCID of the line in the editors; -1 for a new one
    m_help = new schedules::FieldHelp(103, this);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    L_Bt = new QLabel;
    L_Bt->setObjectName(QStringLiteral("L_Bt"));
    layout->addWidget(L_Bt);
    cxPC_Zc = new QStackedWidget;
    cxPC_Zc->setObjectName(QStringLiteral("cxPC_Zc"));
    layout->addWidget(cxPC_Zc, 1);
    // m_pages[k − 1] holds kind k's editors; all six are built now and FormShow shows one.
    m_pages.resize(6);
    for (int k = 1; k <= 6; ++k)
        buildPage(k);
    addFoot(layout, m_help);
    new schedules::EnterMovesFocus(this);
}

void TFrm_Fb9_Change::buildPage(int k)
{
    const KindText &t = kKinds[k - 1];
    Page &p = m_pages[k - 1];
    p.page = new QWidget;
    p.page->setObjectName(QLatin1String(t.page));
    auto *form = new QFormLayout(p.page);
    p.category = new QComboBox;
    p.category->setObjectName(QLatin1String(t.categoryEditor));
    p.category->setEnabled(!fixedCode(k));
    form->addRow(QString::fromUtf8(t.categoryCaption), p.category);
    p.name = new QLineEdit;
    p.name->setObjectName(QLatin1String(t.nameEditor));
    form->addRow(QString::fromUtf8(t.nameCaption), p.name);
    // Only kinds 1 and 2 depreciate and get the two residual-rate editors. For the other kinds
    // SSCZL and KJCZL stay null, which later code checks before each use.
    const bool depreciates = k <= 2;
    // Names each editor cxDBTE_<field>_<kind> so names stay unique across pages. It stores the
    // caption as a property for checked() and the messages, and checks the field through fieldLeft
    // when editing finishes.
    auto edit = [&](QLineEdit *&e, const QString &field, const QString &caption) {
        e = new QLineEdit;
        e->setObjectName(QStringLiteral("cxDBTE_%1_%2").arg(field).arg(k));
        e->setProperty("caption", caption);
        form->addRow(caption, e);
        m_help->watch(e);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { fieldLeft(e); });
    };
    edit(p.ZZJE, QStringLiteral("ZZJE"), QStringLiteral("账载金额"));
    edit(p.KJYZBDE, QStringLiteral("KJYZBDE"), QStringLiteral("会计原值变动额"));
    edit(p.JSJC, QStringLiteral("JSJC"), QStringLiteral("计税基础"));
    // The basis is never typed: it is worked out from ZZJE and KJYZBDE.
    p.JSJC->setEnabled(false);
    if (k <= 2) {
        edit(p.SSCZL, QStringLiteral("SSCZL"), QStringLiteral("税收残值率(%)"));
        edit(p.KJCZL, QStringLiteral("KJCZL"), QStringLiteral("会计残值率(%)"));
    }
    const QString life = depreciates ? QStringLiteral("折旧年限(年)") : QStringLiteral("摊销年限(年)");
    edit(p.KJZJTXNX, QStringLiteral("KJZJTXNX"), QStringLiteral("会计") + life);
    edit(p.SSZJTXNX, QStringLiteral("SSZJTXNX"), QStringLiteral("税收") + life);
    edit(p.BQZJTXYS, QStringLiteral("BQZJTXYS"), depreciates ? QStringLiteral("本期折旧月数(月)") : QStringLiteral("本期摊销月数(月)"));
    edit(p.KJZJTXE, QStringLiteral("KJZJTXE"), depreciates ? QStringLiteral("会计本期折旧额") : QStringLiteral("会计本期摊销额"));
    edit(p.SSZJTXE, QStringLiteral("SSZJTXE"), depreciates ? QStringLiteral("税收本期折旧额") : QStringLiteral("税收本期摊销额"));
    m_help->watch(p.name);
    m_help->watch(p.category);

    // Typing into an input of the tax depreciation lets it be worked out anew.
    if (k <= 4)
        for (QLineEdit *e : {p.ZZJE, p.KJYZBDE, p.SSCZL, p.SSZJTXNX, p.BQZJTXYS})
            if (e)
                connect(e, &QLineEdit::textEdited, this, [this] { m_taxInput = true; });
    connect(p.category, &QComboBox::activated, this, [this] { categoryChosen(); });
    // Typing the tax amount over a worked-out one makes save keep the typed amount instead of
    // recomputing it from the merged figures.
    connect(p.SSZJTXE, &QLineEdit::textEdited, this, [this] { m_taxWorkedOut = false; });
    cxPC_Zc->addWidget(p.page);
}

void TFrm_Fb9_Change::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_nsrid = core::GVs_NsrID;
    m_year = schedules::workingYear();
    // Clamping keeps kKinds and m_pages indexed in range whatever kind was set.
    kind = std::clamp(kind, 1, 6);
    const KindText &t = kKinds[kind - 1];
    // For example, kind 1 in mode "New" gives "固定资产－增加"; any other mode gives the "修改" title.
    setWindowTitle(QString::fromUtf8(t.prefix) + (mode == QLatin1String("New") ? QStringLiteral("增加") : QStringLiteral("修改")));
    const bool change = mode == QLatin1String("Change");
    // Stepping to the prior or next line only makes sense when changing stored lines.
    L_Prior->setVisible(change);
    L_Next->setVisible(change);
    // Categories are loaded before the line, because showLine selects the category by its code
    // among the loaded items.
    loadCategories();
    loadLine();
    try {
        // On a database error the message is shown and m_rule keeps its earlier value.
        m_rule = yeardb::Fb9_adjustmentRule(*core::DMSds->Conn);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    m_taxInput = false;
    editors().SSZJTXE->setEnabled(true);
    L_Bt->setText(QString::fromUtf8(t.pageCaption));
    cxPC_Zc->setCurrentWidget(editors().page);
    focusFirst();
}

void TFrm_Fb9_Change::focusFirst()
{
    if (fixedCode(kind))
        editors().name->setFocus();
    else
        editors().category->setFocus();
}

void TFrm_Fb9_Change::loadCategories()
{
    QComboBox *box = editors().category;
    box->clear();
    try {
        // Fixed-code kinds list the template's active rows for kinds 3, 5 and 6, with VALU set to
        // 0. The other kinds list the active entries of their code list in order.
        QSqlQuery q = fixedCode(kind)
                          ? core::DMSds->Conn->exec(QStringLiteral("select ZCLBDM as DM, XMMC as MC, 0 as VALU from ZOVO_2008FB9_JG "
                                                                   "where ZCLX in (3, 5, 6) and SSND = ? and SJBZ <> 0"),
                                                    {m_year})
                          : core::DMSds->Conn->exec(QStringLiteral("select DM, MC, VALU from ZOVO_DM_MX where LXID = ? and YXBZ = 1 "
                                                                   "order by XH"),
                                                    {codeList(kind)});
        while (q.next()) {
            box->addItem(q.value(1).toString(), q.value(0).toString());
            // The code is the item's data; VALU goes in UserRole + 1, where categoryChosen reads
            // it as kind 1's tax life.
            box->setItemData(box->count() - 1, q.value(2), Qt::UserRole + 1);
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

void TFrm_Fb9_Change::loadLine()
{
    m_lines.clear();
    if (mode == QLatin1String("Change")) {
        // Collects this kind's plain lines (SJBZ = 0 and JLLX = 0) in display order for stepping,
        // then shows the line with the given id.
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select ZCID from ZOVO_2008FB9 where NSRID = ? and SSND = ? and ZCLX = ? "
                                                             "and SJBZ = 0 and JLLX = 0 order by PX, HC, ZCID"),
                                              {m_nsrid, m_year, kind});
        while (q.next())
            m_lines.push_back(q.value(0).toInt());
        showLine(lineId);
    } else {
        startNew();
    }
}

void TFrm_Fb9_Change::startNew()
{
    // m_loading stops fieldLeft from checking and working out while the editors are filled.
    m_loading = true;
    Page &p = editors();
    m_current = -1;
    m_read.clear();
    m_taxWorkedOut = false;
    m_zclb.clear();
    m_kjczl = m_ssczl = QVariant();
    p.name->clear();
    for (QLineEdit *e : {p.ZZJE, p.KJYZBDE, p.JSJC, p.SSCZL, p.KJCZL, p.KJZJTXNX, p.SSZJTXNX, p.BQZJTXYS, p.KJZJTXE, p.SSZJTXE})
        if (e)
            e->clear();
    p.category->setCurrentIndex(-1);
    // Selects the item whose code is the kind's number, e.g. "3", and takes its text as the
    // category name.
    if (fixedCode(kind)) {
        p.category->setCurrentIndex(p.category->findData(QString::number(kind)));
        m_zclb = p.category->currentText();
    }
    m_loading = false;
    m_taxInput = false;
    // Records the editors as shown, which save uses to ask about a small rate only when it differs
    // from what was shown.
    m_state.take(this);
}

void TFrm_Fb9_Change::showLine(int zcid)
{
    QSqlQuery q = core::DMSds->Conn->exec(
        QStringLiteral("select ZCLBDM, ZCLB, ZCMC, ZZJE, KJYZBDE, JSJC, SSCZL, KJCZL, KJZJTXNX, SSZJTXNX, BQZJTXYS, KJZJTXE, SSZJTXE "
                       "from ZOVO_2008FB9 where NSRID = ? and SSND = ? and ZCID = ?"),
        {m_nsrid, m_year, zcid});
    // A line no longer stored falls back to an empty new line with m_current at −1.
    if (!q.next()) {
        startNew();
        return;
    }
    m_loading = true;
    Page &p = editors();
    m_current = zcid;
    // The whole stored row is kept as the base that save merges against.
    m_read = schedules::storedLine(*core::DMSds->Conn,
                                   QStringLiteral("select * from ZOVO_2008FB9 where NSRID = ? and SSND = ? and ZCID = ?"),
                                   {m_nsrid, m_year, zcid});
    m_taxWorkedOut = false;
    p.category->setCurrentIndex(p.category->findData(q.value(0).toString()));
    m_zclb = q.value(1).toString();
    p.name->setText(q.value(2).toString());
    auto put = [&](QLineEdit *e, int field) {
        if (e)
            e->setText(q.value(field).isNull() ? QString() : schedules::editText(q.value(field).toDouble()));
    };
    put(p.ZZJE, 3);
    put(p.KJYZBDE, 4);
    put(p.JSJC, 5);
    put(p.SSCZL, 6);
    put(p.KJCZL, 7);
    put(p.KJZJTXNX, 8);
    put(p.SSZJTXNX, 9);
    put(p.BQZJTXYS, 10);
    put(p.KJZJTXE, 11);
    put(p.SSZJTXE, 12);
    // The stored rates are kept, so kinds without rate editors write back what was stored.
    m_ssczl = q.value(6);
    m_kjczl = q.value(7);
    m_loading = false;
    m_taxInput = false;
    m_state.take(this);
}

core::FigureKind TFrm_Fb9_Change::kindOf(const QLineEdit *editor)
{
    const Page &p = editors();
    // Only the two residual rates are percentages; every other editor holds an amount.
    return editor == p.SSCZL || editor == p.KJCZL ? core::FigureKind::Percent : core::FigureKind::Amount;
}

void TFrm_Fb9_Change::categoryChosen()
{
    QComboBox *box = editors().category;
    m_zclb = box->currentText();
    // The category is an input of the tax depreciation like the figures: the
    // line is worked out again whatever was typed before it.
    m_taxInput = kind <= 4;
    // For kind 1 the category's VALU fills in the tax life. No selection, or a VALU that is no
    // figure, gives 0.
    if (kind == 1) {
        // The category's minimum tax life.
        const QVariant valu = box->currentIndex() < 0 ? QVariant() : box->currentData(Qt::UserRole + 1);
        const QString text = valu.toString().trimmed();
        const double life = core::readFigure(QString(), text, core::FigureKind::Amount).value_or(0.0);
        editors().SSZJTXNX->setText(schedules::editText(life));
    }
    // A category chosen for kinds 1 to 4 recomputes the tax amount at once.
    if (m_taxInput) {
        QString problem;
        if (!CalSsZjTxE(&problem) && !problem.isEmpty())
            core::ShowMessageOK(problem);
    }
}

std::optional<double> TFrm_Fb9_Change::checked(QLineEdit *editor, QString *problem)
{
    const Page &p = editors();
    const QString caption = editor->property("caption").toString();
    // The months of the year are whole: 5.5 is a typing error, not 5.
    if (editor == p.BQZJTXYS) {
        // The month count must be a whole number from 0 to 12.
        const std::optional<qint64> months = core::readWholeNumber(caption, editor->text(), 0, 12, problem);
        return months ? std::optional<double>(double(*months)) : std::nullopt;
    }
    // Rates are kept to hundredths of a percent: one typed finer is refused,
    // not rounded unseen.
    if (editor == p.SSCZL || editor == p.KJCZL)
        return core::readFigureInRange(caption, editor->text(), core::FigureKind::Percent, 0, 100, problem, 2);
    // A change of cost may lower the cost; a tax amount typed over the one
    // worked out is the person's.
    if (editor == p.KJYZBDE || editor == p.SSZJTXE || editor == p.JSJC)
        return core::readFigure(caption, editor->text(), core::FigureKind::Amount, problem);
    // Every other amount must be 0 or more, with no upper limit.
    return core::readFigureInRange(caption, editor->text(), core::FigureKind::Amount, 0, core::kNoLimit, problem);
}

void TFrm_Fb9_Change::fieldLeft(QLineEdit *editor)
{
    if (m_loading)
        return;
    Page &p = editors();
    // A text that is no figure, or one out of the field's range, is named and
    // stays to be put right: nothing is worked out from it, and the save
    // refuses it as well.
    QString problem;
    if (!checked(editor, &problem)) {
        // The message is held back while save is taking over typing, since save reports problems
        // itself.
        if (!schedules::finishingTyping())
            core::ShowMessageOK(problem);
        return;
    }
    // Amounts and lives are stored to cents: the field shows what is stored.
    if (editor != p.SSCZL && editor != p.KJCZL && editor != p.BQZJTXYS)
        core::showAsStored(editor, core::FigureKind::Amount, 2);
    if (editor == p.ZZJE || editor == p.KJYZBDE)
        calcBasis();
    // These are the tax-depreciation inputs that fieldLeft watches. A failure with an empty
    // problem, such as an input still refused, stays silent.
    if (editor == p.ZZJE || editor == p.KJYZBDE || editor == p.SSCZL || editor == p.SSZJTXNX || editor == p.BQZJTXYS) {
        if (!CalSsZjTxE(&problem) && !problem.isEmpty() && !schedules::finishingTyping())
            core::ShowMessageOK(problem);
    }
}

std::optional<double> TFrm_Fb9_Change::basis()
{
    Page &p = editors();
    const std::optional<double> zzje = checked(p.ZZJE), kjyzbde = checked(p.KJYZBDE);
    if (!zzje || !kjyzbde)
        return std::nullopt;
    // Each amount is rounded to cents before the sum, as stored: 100.004 + 0.004 gives 100.00, not
    // the 100.01 that rounding the sum 100.008 would give.
    return core::DRound(core::DRound(*zzje, 2) + core::DRound(*kjyzbde, 2), 2);
}

void TFrm_Fb9_Change::calcBasis()
{
    // Worked out from the two amounts as they are stored; while one of them
    // is refused the basis stays as last worked out.
    if (const std::optional<double> b = basis())
        editors().JSJC->setText(schedules::editText(*b));
}

double TFrm_Fb9_Change::taxDepreciation(double basis, double residualPercent, double life, double months)
{
    // A life of 0 gives 0 instead of dividing by zero.
    if (life == 0)
        return 0;
    // The monthly amount is rounded to cents before the months multiply it. For example, a basis
    // of 12000 with a 5 % rate and a 10-year life gives 0.95 × 12000 / 120 = 95.00, and 6 months
    // give 570.00.
    return core::DRound((1 - residualPercent / 100) * basis / (life * 12), 2) * months;
}

bool TFrm_Fb9_Change::CalSsZjTxE(QString *problem)
{
    // The oil investment kinds never work out a tax amount.
    if (kind == 5 || kind == 6)
        return true;
    Page &p = editors();
    if (!m_taxInput)
        return true;   // the tax amount shown (or typed) stands
    // Only from inputs as the line stores them: while one of them is refused
    // nothing is worked out, and the tax amount is worked out again once it
    // is put right (the flag stays set).
    const std::optional<double> jsjc = basis();
    // Kinds without a rate editor use a rate of 0.
    const std::optional<double> rate = p.SSCZL ? checked(p.SSCZL) : std::optional<double>(0.0);
    const std::optional<double> life = checked(p.SSZJTXNX), months = checked(p.BQZJTXYS);
    if (!jsjc || !rate || !life || !months)
        return false;
    // The life is rounded to cents as it is stored before it is used.
    const double value = core::DRound(taxDepreciation(*jsjc, *rate, core::DRound(*life, 2), *months), 2);
    // The message text caps the integer part at 14 digits.
    if (!core::amountFits(value)) {
        // Worked out, not typed: the message names the inputs, never a figure
        // nobody typed.
        if (problem) {
            QStringList inputs{p.JSJC->property("caption").toString()};
            if (p.SSCZL)
                inputs << p.SSCZL->property("caption").toString();
            inputs << p.SSZJTXNX->property("caption").toString();
            const QString last = p.BQZJTXYS->property("caption").toString();
            *problem = QStringLiteral("按%1和%2算得的%3超出允许的范围（整数部分不能超过14位），请检查这些数据！")
                           .arg(inputs.join(QStringLiteral("、")), last, p.SSZJTXE->property("caption").toString());
        }
        return false;
    }
    p.SSZJTXE->setText(schedules::editText(value));
    // The input is now used up, and the amount is marked as worked out, so save may recompute it
    // from merged figures.
    m_taxInput = false;
    m_taxWorkedOut = true;
    return true;
}

bool TFrm_Fb9_Change::save()
{
    // Takes over the value still being typed.
    schedules::finishTyping(this);
    Page &p = editors();
    const KindText &t = kKinds[kind - 1];
    // Fixed-code kinds use their number as the code; the others use the chosen item's data.
    const QString code = fixedCode(kind) ? QString::number(kind) : p.category->currentData().toString();
    if (!fixedCode(kind) && code.isEmpty()) {
        core::ShowMessageOK(QString::fromUtf8(t.categoryMessage));
        p.category->setFocus();
        return false;
    }
    const QString name = p.name->text();
    if (name.trimmed().isEmpty()) {
        core::ShowMessageOK(QString::fromUtf8(t.nameMessage));
        p.name->setFocus();
        return false;
    }
    // The figures as checked, each in its field's range; an editor the kind
    // has not counts as 0.
    QHash<const QLineEdit *, double> typed;
    // The editors are checked in this order; the first one refused gets the focus and ends the
    // save.
    for (QLineEdit *e : {p.ZZJE, p.KJYZBDE, p.SSCZL, p.KJCZL, p.KJZJTXNX, p.SSZJTXNX, p.BQZJTXYS, p.KJZJTXE, p.SSZJTXE}) {
        if (!e)
            continue;
        QString problem;
        const std::optional<double> v = checked(e, &problem);
        if (!v) {
            core::ShowMessageOK(problem);
            e->setFocus();
            return false;
        }
        // A rate under 1 % is far more often a fraction meant as that many
        // hundred percent: asked once typed, not each time the line shows it.
        if (kindOf(e) == core::FigureKind::Percent && *v > 0 && *v < 1 && !m_state.shown(e)
            && core::ShowMessageYESNO(core::smallPercentQuestion(e->property("caption").toString(), *v), 2) != 1) {
            e->setFocus();
            return false;
        }
        typed[e] = *v;
    }
    core::Connection *conn = core::DMSds->Conn;
    QVariantList tpl;
    try {
        // The template row must be unique: none, more than one, or a database error all clear tpl
        // and give the structure message. Fixed-code kinds match only rows with SJBZ ≠ 0.
        QSqlQuery q = conn->exec(QStringLiteral("select HC, PX, ZCLB, XMMC from ZOVO_2008FB9_JG where SSND = ? and ZCLBDM = ?%1")
                                     .arg(fixedCode(kind) ? QStringLiteral(" and SJBZ <> 0") : QString()),
                                 {m_year, code});
        int found = 0;
        while (q.next()) {
            ++found;
            tpl = {q.value(0), q.value(1), q.value(2), q.value(3)};
        }
        if (found != 1)
            tpl.clear();
    } catch (const sqlsrv::DbError &) {
        tpl.clear();
    }
    if (tpl.isEmpty()) {
        core::ShowMessageOK(QStringLiteral("资产折旧、摊销纳税调整明细表结构错误！"));
        focusFirst();
        return false;
    }
    // Falls back to the box's text when no category name was taken earlier.
    if (m_zclb.isEmpty())
        m_zclb = p.category->currentText();

    auto n = [&typed](const QLineEdit *e) { return typed.value(e); };
    const double zzje = core::DRound(n(p.ZZJE), 2), kjyzbde = core::DRound(n(p.KJYZBDE), 2);
    // The basis is shown again from the two amounts as rounded for storage.
    p.JSJC->setText(schedules::editText(core::DRound(zzje + kjyzbde, 2)));
    // Only a pending tax input recomputes the amount; a failure stops the save with the focus on
    // the tax life.
    if (kind <= 4 && m_taxInput) {
        // A tax input changed since the tax amount was shown: the amount
        // worked out again from the figures as stored replaces the one typed.
        QString problem;
        if (!CalSsZjTxE(&problem)) {
            core::ShowMessageOK(problem);
            p.SSZJTXNX->setFocus();
            return false;
        }
        // The worked-out amount now in the editor replaces the checked value.
        typed[p.SSZJTXE] = schedules::number(p.SSZJTXE->text());
    }
    // CalNsTzE returns the tax amount to store and the adjustment. The tax amount is written back
    // to the editor because the rule may change it.
    const yeardb::Fb9Adjustment adj = yeardb::CalNsTzE(core::DRound(n(p.KJZJTXE), 2), core::DRound(n(p.SSZJTXE), 2), m_rule);
    p.SSZJTXE->setText(schedules::editText(adj.taxAmount));
    // A rate editor's value is rounded to cents; kinds without one keep the stored rate, or 0 when
    // that was null.
    const QVariant ssczl = p.SSCZL ? QVariant(core::DRound(n(p.SSCZL), 2)) : m_ssczl.isNull() ? QVariant(0) : m_ssczl;
    const QVariant kjczl = p.KJCZL ? QVariant(core::DRound(n(p.KJCZL), 2)) : m_kjczl.isNull() ? QVariant(0) : m_kjczl;
    // An empty life is stored as null rather than 0.
    auto life = [&n](const QLineEdit *e) {
        return e->text().trimmed().isEmpty() ? QVariant() : QVariant(core::DRound(n(e), 2));
    };

    // A stored line that was read: the save merges against the read row instead of overwriting it.
    if (m_current > 0 && !m_read.isEmpty()) {
        // Against the line as shown: what another workstation stored since
        // in a field this one left alone stays, a field both changed is
        // asked about, and the figures worked out follow the line as merged.
        const QString categoryCaption = QString::fromUtf8(t.categoryCaption);
        // Each entry holds the column, its caption, the value as read, the value entered and an
        // optional changed flag.
        QList<core::EditedValue> values{{QStringLiteral("zclbdm"), categoryCaption, m_read.value(QStringLiteral("zclbdm")), code, std::nullopt},
                                        {QStringLiteral("zcmc"), QString::fromUtf8(t.nameCaption), m_read.value(QStringLiteral("zcmc")), name, std::nullopt}};
        auto figure = [&](QLineEdit *e, const char *column, const QVariant &entered, std::optional<bool> changed = std::nullopt) {
            if (e)
                values.append({QLatin1String(column), e->property("caption").toString(), m_read.value(QLatin1String(column)), entered, changed});
        };
        figure(p.ZZJE, "zzje", zzje);
        figure(p.KJYZBDE, "kjyzbde", kjyzbde);
        figure(p.SSCZL, "ssczl", ssczl);
        figure(p.KJCZL, "kjczl", kjczl);
        figure(p.KJZJTXNX, "kjzjtxnx", life(p.KJZJTXNX));
        figure(p.SSZJTXNX, "sszjtxnx", life(p.SSZJTXNX));
        figure(p.BQZJTXYS, "bqzjtxys", qint64(n(p.BQZJTXYS)));
        figure(p.KJZJTXE, "kjzjtxe", core::DRound(n(p.KJZJTXE), 2));
        const bool workedOut = kind <= 4 && m_taxWorkedOut;
        // A worked-out tax amount passes false as its changed flag, and write recomputes it from
        // the merged figures.
        figure(p.SSZJTXE, "sszjtxe", adj.taxAmount, workedOut ? std::optional<bool>(false) : std::nullopt);
        QComboBox *categories = p.category;
        // Gives the text shown for a value in a question: a category code shows as its item's text
        // when loaded, names as text, and the rest as figures.
        auto shown = [categories](const QString &key, const QVariant &v) {
            if (key == QLatin1String("zclbdm")) {
                const int at = categories->findData(v.toString());
                return at >= 0 ? categories->itemText(at) : core::shownText(v);
            }
            if (key == QLatin1String("zcmc"))
                return core::shownText(v);
            return core::shownFigure(v);
        };
        const int id = m_current;
        const QString enteredZclb = m_zclb;
        // Writes the merged values: it finds the template row for the merged code and derives the
        // basis, tax amount and adjustment from the merged figures. A non-empty return refuses the
        // save with that text.
        auto write = [&](sqlsrv::SqlConnection &c, const core::StoredComparison &merged) -> QString {
            auto m = [&merged](const char *column) { return merged.merged.value(QLatin1String(column)); };
            const QString mergedCode = m("zclbdm").toString();
            QSqlQuery row = c.exec(QStringLiteral("select HC, PX, ZCLB, XMMC from ZOVO_2008FB9_JG where SSND = ? and ZCLBDM = ?%1")
                                     .arg(fixedCode(kind) ? QStringLiteral(" and SJBZ <> 0") : QString()),
                                 {m_year, mergedCode});
            if (!row.next())
                return QStringLiteral("资产折旧、摊销纳税调整明细表结构错误！");
            // Keeps the entered category name when the code is unchanged; otherwise it uses the
            // box's text for the merged code, or the template's ZCLB.
            const QString zclb = mergedCode == code ? enteredZclb
                                                    : (categories->findData(mergedCode) >= 0 ? categories->itemText(categories->findData(mergedCode))
                                                                                             : row.value(2).toString());
            const double book = core::DRound(m("zzje").toDouble(), 2), change = core::DRound(m("kjyzbde").toDouble(), 2);
            const double basis = core::DRound(book + change, 2);
            double taxAmount = core::DRound(m("sszjtxe").toDouble(), 2);
            if (workedOut)
                taxAmount = core::DRound(taxDepreciation(basis, m("ssczl").toDouble(), m("sszjtxnx").toDouble(), m("bqzjtxys").toDouble()), 2);
            const yeardb::Fb9Adjustment a = yeardb::CalNsTzE(core::DRound(m("kjzjtxe").toDouble(), 2), taxAmount, m_rule);
            // Columns absent from the merge keep the values read.
            auto orStored = [&](const char *column) { return merged.merged.contains(QLatin1String(column)) ? m(column) : m_read.value(QLatin1String(column)); };
            c.exec(QStringLiteral("update ZOVO_2008FB9 set HC = ?, PX = ?, ZCLB = ?, XMMC = ?, ZCLBDM = ?, ZCMC = ?, ZZJE = ?, "
                                  "KJYZBDE = ?, JSJC = ?, KJCZL = ?, SSCZL = ?, KJZJTXNX = ?, SSZJTXNX = ?, BQZJTXYS = ?, "
                                  "KJZJTXE = ?, SSZJTXE = ?, NSTZE = ?, ZCLX = ?, SJBZ = 0, HZJC = 0, JLLX = 0 "
                                  "where NSRID = ? and SSND = ? and ZCID = ?"),
                   {row.value(0), row.value(1), zclb, row.value(3), mergedCode, m("zcmc"), book, change, basis, orStored("kjczl"),
                    orStored("ssczl"), orStored("kjzjtxnx"), orStored("sszjtxnx"), qint64(m("bqzjtxys").toDouble()),
                    core::DRound(m("kjzjtxe").toDouble(), 2), a.taxAmount, a.adjustment, kind, m_nsrid, m_year, id});
            // The summary rows are recomputed on the same connection as the update.
            yeardb::Fb9_sumRows(c, m_nsrid, m_year);
            return QString();
        };
        const core::StoredSaveOutcome outcome = schedules::saveLineWithMark(
            markAdjustments, m_nsrid, m_year, values, QString::fromUtf8(t.pageCaption) + QStringLiteral("明细"),
            QStringLiteral("select * from ZOVO_2008FB9 where NSRID = ? and SSND = ? and ZCID = ?"), {m_nsrid, m_year, id}, write,
            shown, QStringLiteral("保存失败：该明细已被其他用户删除。"));
        // showStoredLine takes a callback that reloads the line by its id; a false result ends the
        // save without the success message.
        if (!schedules::showStoredLine(outcome, [&] { showLine(id); }))
            return false;
        core::ShowMessageOK(QStringLiteral("保存成功！"));
        return true;
    }

    // The line, the summary rows and the mark go together or not at all.
    QString refusal;
    // A new line gets the next free ZCID, at least 1, worked out inside the commit.
    int id = m_current;
    try {
        refusal = schedules::commitWithMark(markAdjustments, m_nsrid, m_year, [&](sqlsrv::SqlConnection &) {
            if (id <= 0) {
                QSqlQuery q = conn->exec(QStringLiteral("select coalesce(max(ZCID), 0) + 1 from ZOVO_2008FB9"));
                id = q.next() ? std::max(1, q.value(0).toInt()) : 1;
            }
            const QVariantList values = {tpl[0], tpl[1], m_zclb, tpl[3], code, name, core::DRound(zzje, 2), kjyzbde,
                                         core::DRound(zzje + kjyzbde, 2), kjczl, ssczl, life(p.KJZJTXNX), life(p.SSZJTXNX),
                                         qint64(n(p.BQZJTXYS)), core::DRound(n(p.KJZJTXE), 2), adj.taxAmount, adj.adjustment, kind};
            // A line with an id but no read row is updated in place without merging.
            if (m_current > 0) {
                QVariantList params = values;
                params << m_nsrid << m_year << id;
                conn->exec(QStringLiteral("update ZOVO_2008FB9 set HC = ?, PX = ?, ZCLB = ?, XMMC = ?, ZCLBDM = ?, ZCMC = ?, ZZJE = ?, "
                                          "KJYZBDE = ?, JSJC = ?, KJCZL = ?, SSCZL = ?, KJZJTXNX = ?, SSZJTXNX = ?, BQZJTXYS = ?, "
                                          "KJZJTXE = ?, SSZJTXE = ?, NSTZE = ?, ZCLX = ?, SJBZ = 0, HZJC = 0, JLLX = 0 "
                                          "where NSRID = ? and SSND = ? and ZCID = ?"),
                           params);
            } else {
                QVariantList params = {m_nsrid, m_year};
                params << values << id;
                conn->exec(QStringLiteral("insert into ZOVO_2008FB9(NSRID, SSND, HC, PX, ZCLB, XMMC, ZCLBDM, ZCMC, ZZJE, KJYZBDE, JSJC, "
                                          "KJCZL, SSCZL, KJZJTXNX, SSZJTXNX, BQZJTXYS, KJZJTXE, SSZJTXE, NSTZE, ZCLX, ZCID, SJBZ, "
                                          "HZJC, JLLX) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"),
                           params);
            }
            yeardb::Fb9_sumRows(*conn, m_nsrid, m_year);
        });
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("保存失败！\n") + e.message());
        core::ShowMessageOK(e.message());
        return false;
    }
    if (!refusal.isEmpty()) {
        core::ShowMessageOK(QStringLiteral("保存失败：") + refusal);
        return false;
    }
    // The saved id is kept, so a later save of the same line updates it.
    m_current = id;
    m_state.take(this);
    core::ShowMessageOK(QStringLiteral("保存成功！"));
    // In New mode the editors clear for the next line.
    if (mode == QLatin1String("New")) {
        startNew();
        focusFirst();
    }
    return true;
}
