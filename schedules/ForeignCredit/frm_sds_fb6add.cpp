/*
 * A modal dialog that adds or changes one line (jllx 0) of ZOVO_2008FB6 for the firm and year
 * taken at FormShow. FormShow refills the credit-kind and country lists from code lists 10 and 9,
 * hides fields by method, and either shows a stored line (showLine) or starts a new one
 * (startNew). Leaving a typed field runs CalGs, which reads the line and, if every strict read and
 * the rate pass, has showWorkedOut fill the worked-out figures through schedules::CalGs. save
 * repeats those checks and then writes one of two ways: a shown stored line goes through
 * saveShownLine, which merges against what was read; a new line is inserted under saveWithMark.
 * Both ways enforce one line per country and kind, rewrite the sum row and refuse more than ten
 * lines of a kind. m_calculating stops CalGs while code writes the fields.
 */
#include "frm_sds_fb6add.h"

#include "amounts.h"
#include "dmsds.h"
#include "msgbox.h"
#include "sharedglobals.h"
#include "textutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Captions are indexed by figure number, so kCaptions[i] names je[i]; entry 0 stays empty because
// the editors run from 1 to 17.
const char *const kCaptions[18] = {"", "境外所得", "境外所得换算含税所得", "弥补以前年度亏损", "免税所得",
                                   "弥补亏损前境外应税所得额", "可弥补境内亏损", "境外应纳税所得额", "税率%",
                                   "境外所得应纳税额", "境外所得可抵免税额", "境外所得税款抵免限额",
                                   "本年可抵免的境外所得税款", "未超过境外所得税款抵免限额的余额",
                                   "本年可抵免以前年度所得税额", "前五年境外所得已缴税款未抵免余额", "定率抵免",
                                   "前五年顺延的境外已纳税款"};
// The amounts a person types; the others are worked out.
bool typed(int i) { return i == 1 || i == 2 || i == 3 || i == 4 || i == 6 || i == 8 || i == 10 || i == 17; }
// Only je8, the rate, is read as a percent; every other figure is read as an amount.
core::FigureKind kindOf(int i) { return i == 8 ? core::FigureKind::Percent : core::FigureKind::Amount; }
// Fields 1 to 4, 6 and 8 show under either method, and 10, 11 and 17 only under method 1. FormShow
// hides every other field, the worked-out ones included, though showWorkedOut still sets their
// text.
bool shownUnder(int method, int i)
{
    if (i == 1 || i == 2 || i == 3 || i == 4 || i == 6 || i == 8)
        return true;
    return method == 1 && (i == 10 || i == 11 || i == 17);
}

} // namespace

TFrm_Sds_FB6Add::TFrm_Sds_FB6Add(QWidget *parent) : schedules::LineDialog(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_FB6Add"));
    m_help = new schedules::FieldHelp(104, this);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cxDBLCB_dmfs = new QComboBox;
    cxDBLCB_dmfs->setObjectName(QStringLiteral("cxDBLCB_dmfs"));
    form->addRow(QStringLiteral("境外所得抵免方式"), cxDBLCB_dmfs);
    cxDBLCB_gj = new QComboBox;
    cxDBLCB_gj->setObjectName(QStringLiteral("cxDBLCB_gj"));
    form->addRow(QStringLiteral("国家或地区"), cxDBLCB_gj);
    // je[0] is never created; every loop over the editors runs from 1 to 17.
    for (int i = 1; i <= 17; ++i) {
        je[i] = new QLineEdit;
        je[i]->setObjectName(QStringLiteral("cxDBCE_je%1").arg(i));
        // Only the typed figures can be edited; showWorkedOut writes the rest.
        je[i]->setReadOnly(!typed(i));
        form->addRow(QString::fromUtf8(kCaptions[i]), je[i]);
        m_help->watch(je[i]);
        if (typed(i)) {
            schedules::watchFigure(je[i], QString::fromUtf8(kCaptions[i]), kindOf(i));
            // The figures worked out follow a field once it is left, from what
            // it then shows (the stored figure), never from a text half typed.
            connect(je[i], &QLineEdit::editingFinished, this, [this, i] {
                // rateLeft is skipped while schedules::finishingTyping() reports true; save calls
                // finishTyping first and names an out-of-range rate with its own message.
                if (i == 8 && !schedules::finishingTyping())
                    rateLeft();
                CalGs();
            });
        }
    }
    layout->addLayout(form);
    m_help->watch(cxDBLCB_dmfs);
    m_help->watch(cxDBLCB_gj);
    // activated fires only on a choice the user makes, not on the setCurrentIndex calls in
    // startNew and showLine, which set m_direct themselves.
    connect(cxDBLCB_dmfs, &QComboBox::activated, this, &TFrm_Sds_FB6Add::kindChosen);
    cbAutoAdd = new QCheckBox(QStringLiteral("保存后自动增加"));
    cbAutoAdd->setObjectName(QStringLiteral("cbAutoAdd"));
    layout->addWidget(cbAutoAdd);
    addFoot(layout, m_help);
    new schedules::EnterMovesFocus(this);
}

void TFrm_Sds_FB6Add::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_nsrid = core::GVs_NsrID;
    m_year = core::GISsnd;
    core::Connection *conn = core::DMSds->Conn;
    cxDBLCB_gj->clear();
    cxDBLCB_dmfs->clear();
    // Countries come in their listed order (xh), kinds by name; each item's data is the id that
    // findData and currentData work with, and both lists are refilled on every show.
    QSqlQuery c = conn->exec(QStringLiteral("select id, mc from ZOVO_DM_MX where lxid = 9 and yxbz = 1 order by xh"));
    while (c.next())
        cxDBLCB_gj->addItem(c.value(1).toString(), c.value(0).toInt());
    QSqlQuery k = conn->exec(QStringLiteral("select id, mc from ZOVO_DM_MX where lxid = 10 and yxbz = 1 order by mc"));
    while (k.next())
        cxDBLCB_dmfs->addItem(k.value(1).toString(), k.value(0).toInt());
    // Visibility follows the method before any line is shown.
    for (int i = 1; i <= 17; ++i)
        je[i]->setVisible(shownUnder(method, i));
    // Stepping between lines is offered only when changing; "保存后自动增加" only when adding.
    const bool update = mode == QLatin1String("UPDATE");
    L_Prior->setVisible(update);
    L_Next->setVisible(update);
    cbAutoAdd->setVisible(!update);
    m_lines.clear();
    if (update) {
        setWindowTitle(QStringLiteral("修改"));
        // m_lines holds the ids of the firm's lines for the year, ordered by kind and then id, for
        // stepping between them.
        QSqlQuery q = conn->exec(QStringLiteral("select id from ZOVO_2008FB6 where jllx = 0 and ssnd = ? and nsrid = ? order by dmfs, id"),
                                 {m_year, m_nsrid});
        while (q.next())
            m_lines.push_back(q.value(0).toInt());
        // An id that is not a stored line makes showLine fall back to a new line.
        showLine(lineId);
    } else {
        setWindowTitle(QStringLiteral("增加"));
        startNew();
    }
    cxDBLCB_dmfs->setFocus();
}

void TFrm_Sds_FB6Add::startNew()
{
    // m_calculating keeps CalGs from running while fields are reset; setKindEditors then works the
    // figures out once.
    m_calculating = true;
    // m_current 0 with m_read empty marks a new line, so save inserts it instead of merging.
    m_current = 0;
    m_read.clear();
    for (int i = 1; i <= 17; ++i)
        je[i]->clear();
    // A new line starts with a rate of 25, the direct kind and no country; save refuses it until a
    // country is chosen.
    je[8]->setText(QStringLiteral("25"));
    cxDBLCB_dmfs->setCurrentIndex(cxDBLCB_dmfs->findData(schedules::kDirectCredit));
    cxDBLCB_gj->setCurrentIndex(-1);
    m_direct = true;
    m_calculating = false;
    setKindEditors();
    m_state.take(this);
}

void TFrm_Sds_FB6Add::showLine(int id)
{
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select * from ZOVO_2008FB6 where id = ? and jllx = 0"), {id});
    // A missing id, or a row that is not a line (jllx other than 0), starts a new line instead.
    if (!q.next()) {
        startNew();
        return;
    }
    m_calculating = true;
    m_current = id;
    // m_read keeps the line as read here; saveShownLine compares the save against it.
    m_read = schedules::storedLine(*core::DMSds->Conn, QStringLiteral("select * from ZOVO_2008FB6 where id = ? and jllx = 0"), {id});
    const int dmfs = q.value(QStringLiteral("dmfs")).toInt();
    cxDBLCB_dmfs->setCurrentIndex(cxDBLCB_dmfs->findData(dmfs));
    cxDBLCB_gj->setCurrentIndex(cxDBLCB_gj->findData(q.value(QStringLiteral("gj_dm")).toInt()));
    for (int i = 1; i <= 17; ++i)
        je[i]->setText(schedules::editText(q.value(QStringLiteral("je%1").arg(i)).toDouble()));
    // The kind is taken from the stored code here, whereas kindChosen reads the chosen text.
    m_direct = dmfs == schedules::kDirectCredit;
    m_calculating = false;
    setKindEditors();
    m_state.take(this);
}

void TFrm_Sds_FB6Add::kindChosen()
{
    // A kind counts as direct when its listed text contains "直接".
    m_direct = cxDBLCB_dmfs->currentText().contains(QStringLiteral("直接"));
    setKindEditors();
}

// For an indirect kind the reliefs are disabled and set to "0" before the figures are worked out
// again; going back to direct enables them but keeps the zeros. Example: 100 typed into je3, then
// kind 264 chosen: je3 is disabled and shows "0".
void TFrm_Sds_FB6Add::setKindEditors()
{
    // An indirect credit has no loss relief, no exempt income and no earlier years' tax.
    QList<int> directOnly{3, 4};
    // Under method 1 je17 is also typed only for a direct credit; under method 2 it is hidden
    // anyway.
    if (method == 1)
        directOnly << 17;
    for (int i : directOnly)
        je[i]->setEnabled(m_direct);
    if (!m_direct) {
        QList<int> cleared{3, 4};
        if (method == 1)
            cleared << 14 << 15 << 17;
        for (int i : cleared)
            je[i]->setText(QStringLiteral("0"));
    }
    CalGs();
}

// The rate's range, as the save states it.
static const char kRateRange[] = "税率必须介于0-100之间！";

// Above 0 and up to 100 inclusive: 0 and 120 are refused, 100 passes.
static bool rateInRange(double rate)
{
    return rate > 0 && rate <= 100;
}

void TFrm_Sds_FB6Add::rateLeft()
{
    // A rate out of its range is named when the field is left (a text that is
    // no figure is named by the field's own check) and stays to be put right.
    const std::optional<double> rate = core::readFigure(QString(), je[8]->text(), core::FigureKind::Percent);
    if (rate && !rateInRange(*rate))
        core::ShowMessageOK(QString::fromUtf8(kRateRange));
}

void TFrm_Sds_FB6Add::CalGs()
{
    // Set while code writes the figures, so those writes never start another round.
    if (m_calculating)
        return;
    // Only from what the line stores: while a typed figure is refused (no
    // figure, or a rate out of its range) nothing is worked out, and the save
    // refuses it as well.
    schedules::Fb6Line line;
    // Fields that are typed, shown and enabled are read strictly; hidden, disabled and worked-out
    // ones go through schedules::number. Any strict read that fails leaves every worked-out figure
    // as it was.
    for (int i = 1; i <= 17; ++i) {
        if (typed(i) && shownUnder(method, i) && je[i]->isEnabled()) {
            const std::optional<double> v = core::readFigure(QString(), je[i]->text(), kindOf(i));
            if (!v)
                return;
            line.je[i] = *v;
        } else {
            line.je[i] = schedules::number(je[i]->text());
        }
    }
    // Example: income 1,000 with a rate of 150 keeps the tax at the 250 that 25 % gave.
    if (!rateInRange(line.je[8]))
        return;
    showWorkedOut(line);
}

void TFrm_Sds_FB6Add::showWorkedOut(schedules::Fb6Line &line)
{
    m_calculating = true;
    schedules::CalGs(line, method, m_direct);
    // Figure 6 is included because CalGs caps it at je5.
    for (int i : {5, 6, 7, 9, 11, 12, 13, 14, 15, 16}) {
        // Method 2 works out no credit (10 to 15) and method 1 no fixed-rate credit (16). Under
        // method 1 an indirect line keeps 13 to 15 as they stand, because CalGs stops before them.
        if (method == 2 && i >= 10 && i <= 15)
            continue;
        if (method == 1 && (i == 16 || (!m_direct && i >= 13 && i <= 15)))
            continue;
        // je6 is rewritten only when the cap changed it, so a typed text equal to its figure stays
        // as typed. Example: je5 40 with je6 typed as 50 shows 40.
        if (i == 6 && schedules::number(je[6]->text()) == line.je[6])
            continue;
        je[i]->setText(schedules::editText(line.je[i]));
    }
    m_calculating = false;
}

bool TFrm_Sds_FB6Add::save()
{
    // A field still being typed in is finished first, so its text counts.
    schedules::finishTyping(this);
    auto fail = [](const QString &message, QWidget *focus) {
        core::ShowMessageOK(message);
        focus->setFocus();
        return false;
    };
    // The two choices are checked before any figure.
    if (cxDBLCB_dmfs->currentIndex() < 0)
        return fail(QStringLiteral("请选择抵免方式！"), cxDBLCB_dmfs);
    if (cxDBLCB_gj->currentIndex() < 0)
        return fail(QStringLiteral("请选择国家地区！"), cxDBLCB_gj);
    // The typed figures as checked (the rate is kept to hundredths of a
    // percent: one typed finer is refused, not rounded unseen); the others
    // are worked out or fixed (a kind's cleared ones) and are taken as shown.
    schedules::Fb6Line line;
    // Hidden, disabled and worked-out figures are taken as shown; typed ones go through takeTyped,
    // with the rate limited to 2 decimals. On a refusal save shows nothing itself; the tests
    // expect the field's message and the focus on it.
    for (int i = 1; i <= 17; ++i) {
        if (!typed(i) || !shownUnder(method, i) || !je[i]->isEnabled())
            line.je[i] = schedules::number(je[i]->text());
        else if (!schedules::takeTyped(je[i], QString::fromUtf8(kCaptions[i]), kindOf(i), m_state, &line.je[i],
                                       i == 8 ? 2 : -1))
            return false;
    }
    const double rate = line.je[8];
    if (!rateInRange(rate))
        return fail(QString::fromUtf8(kRateRange), je[8]);
    // showWorkedOut both works out and shows the line, so what is stored matches the dialog;
    // rounding to cents follows.
    showWorkedOut(line);
    for (int i = 1; i <= 17; ++i)
        line.je[i] = core::DRound(line.je[i], 2);
    // Under method 1, for a direct line, je13 must be at least je14 unless both are 0; the message
    // puts the focus on je10. Example: je13 150 with je14 150 passes.
    if (method == 1 && m_direct && !(line.je[13] == 0 && line.je[14] == 0) && line.je[13] < line.je[14])
        return fail(QStringLiteral("表间关系错误，15列>=14列！"), je[10]);
    const int dmfs = cxDBLCB_dmfs->currentData().toInt();
    const int country = cxDBLCB_gj->currentData().toInt();

    core::Connection *conn = core::DMSds->Conn;
    // This first duplicate check runs outside the write and excludes the line's own id, which is 0
    // for a new line. A database error is named after "保存失败！".
    try {
        // One line per country and credit kind: a second one would be counted twice.
        if (conn->exec(QStringLiteral("select 1 from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 0 and gj_dm = ? "
                                      "and dmfs = ? and id <> ?"),
                       {m_nsrid, m_year, country, dmfs, m_current})
                .next())
            return fail(QStringLiteral("“%1”的%2已录入，不能重复选择！").arg(cxDBLCB_gj->currentText(), cxDBLCB_dmfs->currentText()),
                        cxDBLCB_gj);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("保存失败！") + e.message());
        return false;
    }
    // A stored line that was shown goes through the merge in saveShownLine; every other line is
    // written below.
    if (m_current > 0 && !m_read.isEmpty()) {
        if (!saveShownLine(line, dmfs, country))
            return false;
        core::ShowMessageOK(QStringLiteral("保存成功！"));
        return true;
    }
    int id = m_current;
    // The callback returns an empty text when the write may stand and a message otherwise; the
    // eleventh-line test finds nothing of a refused write kept.
    const bool saved = schedules::saveWithMark(markAdjustments, m_nsrid, m_year, [&](sqlsrv::SqlConnection &c) {
        // The row is created first when it is not stored. Its id is one above the highest in the
        // whole table, e.g. 6 when 5 is the highest.
        if (id <= 0 || !c.exec(QStringLiteral("select 1 from ZOVO_2008FB6 where id = ?"), {id}).next()) {
            QSqlQuery q = c.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ZOVO_2008FB6"));
            id = q.next() ? q.value(0).toInt() : 1;
            c.exec(QStringLiteral("insert into ZOVO_2008FB6(ssnd, nsrid, id, jllx) values (?, ?, ?, 0)"), {m_year, m_nsrid, id});
        }
        // Another workstation may have entered the country and kind since the check.
        if (c.exec(QStringLiteral("select 1 from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 0 and gj_dm = ? "
                                  "and dmfs = ? and id <> ?"),
                   {m_nsrid, m_year, country, dmfs, id})
                .next())
            return QStringLiteral("“%1”的%2已录入，不能重复选择！").arg(cxDBLCB_gj->currentText(), cxDBLCB_dmfs->currentText());
        // DmFsMc stores the kind's listed name, e.g. "直接抵免".
        QVariantList params{dmfs, country, cxDBLCB_dmfs->currentText()};
        QString sets;
        for (int i = 1; i <= 17; ++i) {
            sets += QStringLiteral(", je%1 = ?").arg(i);
            params << line.je[i];
        }
        params << id;
        c.exec(QStringLiteral("update ZOVO_2008FB6 set dmfs = ?, gj_dm = ?, DmFsMc = ?%1 where id = ?").arg(sets), params);
        // The sum row is rewritten in the same write, after this line.
        schedules::writeFb6Sum(c, m_nsrid, m_year);
        // Counted after the write, so the line being saved counts: ten stored direct lines plus a
        // new one make 11, and the save is refused.
        for (int kind : {schedules::kDirectCredit, schedules::kIndirectCredit}) {
            QSqlQuery n = c.exec(QStringLiteral("select count(*) from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 0 "
                                                "and dmfs = ?"),
                                 {m_nsrid, m_year, kind});
            if (n.next() && n.value(0).toInt() > 10)
                return QStringLiteral("保存失败，直接抵免或间接抵免记录数大于10！");
        }
        return QString();
    });
    if (!saved)
        return false;
    // The saved line becomes the current one and joins m_lines for stepping.
    m_current = id;
    if (!m_lines.contains(id))
        m_lines.push_back(id);
    m_state.take(this);
    core::ShowMessageOK(QStringLiteral("保存成功！"));
    // An added line is done: the dialog starts the next one when asked to,
    // otherwise it closes; it never stays on the saved line as "增加", where
    // the next entry would overwrite it.
    if (mode == QLatin1String("ADD")) {
        if (cbAutoAdd->isChecked())
            startNew();
        else
            accept();
    }
    return true;
}

// Each entry gives a column, its caption, its value as read into m_read and the value to write.
// Only the kind, the country and the typed figures are listed; write works the others out again.
bool TFrm_Sds_FB6Add::saveShownLine(const schedules::Fb6Line &line, int dmfs, int country)
{
    // The figures typed in, with the credit kind and the country; the others
    // are worked out again from the line as merged.
    QList<core::EditedValue> values{
        {QStringLiteral("dmfs"), QStringLiteral("境外所得抵免方式"), m_read.value(QStringLiteral("dmfs")), dmfs, std::nullopt},
        {QStringLiteral("gj_dm"), QStringLiteral("国家或地区"), m_read.value(QStringLiteral("gj_dm")), country, std::nullopt},
    };
    for (int i = 1; i <= 17; ++i)
        if (typed(i))
            values.append({QStringLiteral("je%1").arg(i), QString::fromUtf8(kCaptions[i]), m_read.value(QStringLiteral("je%1").arg(i)),
                           line.je[i], std::nullopt});
    // shown turns a kind or country into its list text, or into its id as text when the list lacks
    // it; any other value is shown as a figure.
    auto shown = [this](const QString &key, const QVariant &v) {
        QComboBox *list = key == QLatin1String("dmfs") ? cxDBLCB_dmfs : key == QLatin1String("gj_dm") ? cxDBLCB_gj : nullptr;
        if (!list)
            return core::shownFigure(v);
        const int at = list->findData(v.toInt());
        return at >= 0 ? list->itemText(at) : v.toString();
    };
    const int id = m_current;
    auto write = [&](sqlsrv::SqlConnection &c, const core::StoredComparison &merged) -> QString {
        // write starts from the merged values, which differ from the dialog's where another
        // workstation changed a column.
        const int kind = merged.merged.value(QStringLiteral("dmfs")).toInt();
        const int where = merged.merged.value(QStringLiteral("gj_dm")).toInt();
        const bool direct = kind == schedules::kDirectCredit;
        schedules::Fb6Line m;
        for (int i = 1; i <= 17; ++i)
            m.je[i] = typed(i) ? merged.merged.value(QStringLiteral("je%1").arg(i)).toDouble() : 0.0;
        // An indirect credit has no loss relief, no exempt income and no earlier years' tax.
        if (!direct)
            for (int i : {3, 4, 14, 15, 17})
                m.je[i] = 0;
        // The kind comes from the merged values, not from m_direct.
        schedules::CalGs(m, method, direct);
        for (int i = 1; i <= 17; ++i)
            m.je[i] = core::DRound(m.je[i], 2);
        // The duplicate check uses the merged country and kind.
        if (c.exec(QStringLiteral("select 1 from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 0 and gj_dm = ? "
                                  "and dmfs = ? and id <> ?"),
                   {m_nsrid, m_year, where, kind, id})
                .next())
            return QStringLiteral("“%1”的%2已录入，不能重复选择！").arg(shown(QStringLiteral("gj_dm"), where), shown(QStringLiteral("dmfs"), kind));
        QVariantList params{kind, where, shown(QStringLiteral("dmfs"), kind)};
        QString sets;
        for (int i = 1; i <= 17; ++i) {
            sets += QStringLiteral(", je%1 = ?").arg(i);
            params << m.je[i];
        }
        params << id;
        c.exec(QStringLiteral("update ZOVO_2008FB6 set dmfs = ?, gj_dm = ?, DmFsMc = ?%1 where id = ?").arg(sets), params);
        // As in save: the sum row is rewritten, then the ten-line limit per kind is checked.
        schedules::writeFb6Sum(c, m_nsrid, m_year);
        for (int k : {schedules::kDirectCredit, schedules::kIndirectCredit}) {
            QSqlQuery n = c.exec(QStringLiteral("select count(*) from ZOVO_2008FB6 where nsrid = ? and ssnd = ? and jllx = 0 "
                                                "and dmfs = ?"),
                                 {m_nsrid, m_year, k});
            if (n.next() && n.value(0).toInt() > 10)
                return QStringLiteral("保存失败，直接抵免或间接抵免记录数大于10！");
        }
        return QString();
    };
    // The last text is the message for a line deleted since it was shown.
    const core::StoredSaveOutcome outcome = schedules::saveLineWithMark(
        markAdjustments, m_nsrid, m_year, values, QStringLiteral("境外所得税抵免明细"),
        QStringLiteral("select * from ZOVO_2008FB6 where id = ? and jllx = 0"), {id}, write, shown,
        QStringLiteral("保存失败！该记录已被其他用户删除。"));
    // The callback shows the line again as stored.
    return schedules::showStoredLine(outcome, [&] { showLine(id); });
}
