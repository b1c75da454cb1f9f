/*
 * Firm-information form that creates or edits one row of ZOVO_DJ_NSRXX. FormShow takes the mode
 * from is_ParamStr ("ADD" for a new firm, anything else to edit GVs_NsrID) and runs InitForm,
 * InitComBox and InitData in that order, because recordToControls can only select list items once
 * the lists are filled. controlValues is the single mapping from controls to columns; loadRecord
 * keeps what it showed in m_shown so that reconcileWith can tell which fields the user changed.
 * L_saveClick checks with checkdata and calls FSaveQyx, which checks again inside a transaction,
 * compares with the stored row, writes, runs follow-up work and reloads in UPDATE mode.
 */
#include "frm_sds_qyxx.h"

#include "amounts.h"
#include "dmsds.h"
#include "savecompare.h"
#include "firmfields.h"
#include "formregistry.h"
#include "frm_loadqyxx.h"
#include "msgbox.h"
#include "prioryearfetch.h"
#include "progressbar.h"
#include "queries.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "textutils.h"
#include "userformulas.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

using namespace core;

namespace {

// Mode value the opener puts in is_ParamStr for a new firm; any other value edits the firm in
// GVs_NsrID.
const QString kAdd = QStringLiteral("ADD");
// Module id that, together with a control's object name, selects its help text in ZOVO_Dm_Sm.
const int kHelpModule = 101;
// JWDKFF value a new firm counts as loaded; when the loaded method equals it, a change of method
// neither asks nor deletes anything.
const int kNoForeignMethod = 265;

// A DbError carries its own message; any other exception falls back to what(), read as UTF-8.
QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const sqlsrv::DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// A refused duplicate (two saves at once, or a rename onto another firm) in
// the words the form uses for it, whichever engine refused it: the engine
// names the refused key's column (in its own letter case).
QString saveErrorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const sqlsrv::DbError *>(&e); db && db->problem() == sqlsrv::DbProblem::Duplicate) {
        if (db->key().contains(QLatin1String("NSRSBH"), Qt::CaseInsensitive))
            return QStringLiteral("纳税人识别号重复,请重新输入！");
        if (db->key().contains(QLatin1String("NSRMC"), Qt::CaseInsensitive))
            return QStringLiteral("纳税人名称重复,请重新输入！");
    }
    // A duplicate on any other key, and every other error, keeps the engine's own message.
    return errorText(e);
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// Controls are built once here; the data is read again on each FormShow.
TFrm_Sds_qyxx::TFrm_Sds_qyxx(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_qyxx"));
    setWindowTitle(QStringLiteral("企业信息"));
    buildControls();
}

TFrm_Sds_qyxx::~TFrm_Sds_qyxx() = default;

void TFrm_Sds_qyxx::buildControls()
{
    dbedit_nsrbh = new QLineEdit(this);
    // Letters and digits only: the number also names files and goes into addresses.
    dbedit_nsrbh->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), dbedit_nsrbh));
    // Input methods are switched off for this field, so only Latin key input reaches it.
    dbedit_nsrbh->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    dbedit_nsrbh->setAttribute(Qt::WA_InputMethodEnabled, false);
    dbedit_nsrmc = new QLineEdit(this);
    dbedit_nsrmc->setMaxLength(255);
    DbCombox_qylx = new QComboBox(this);
    dbedit_zcze = new firm::AmountEdit(QStringLiteral("资产总额"), firm::AmountEdit::Kind::Amount, this);
    DbCombox_kjzd = new QComboBox(this);
    dbedit_cyrs = new firm::AmountEdit(QStringLiteral("从业人数"), firm::AmountEdit::Kind::Count, this);
    DbCombox_hzhsff = new QComboBox(this);
    DbCombox_jwdkff = new QComboBox(this);
    dbedit_zgswjg = new QLineEdit(this);
    dbedit_zgswjg->setMaxLength(100);

    // Builds one two-button group. The first button gets id 0 and the second id 1, so id 0 is 否 in
    // the first two groups and 国税 in the third.
    auto pair = [this](QGroupBox *&group, const QString &title, QRadioButton *&first, const QString &firstText,
                       QRadioButton *&second, const QString &secondText, QButtonGroup *&buttons) {
        group = new QGroupBox(title, this);
        group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        first = new QRadioButton(firstText, group);
        second = new QRadioButton(secondText, group);
        auto *h = new QHBoxLayout(group);
        h->addWidget(first);
        h->addWidget(second);
        h->addStretch();
        buttons = new QButtonGroup(this);
        buttons->addButton(first, 0);
        buttons->addButton(second, 1);
    };
    pair(Group_SfWlqy, QStringLiteral("小型微利企业"), Rb_sfwlqy_N, QStringLiteral("否"), Rb_sfwlqy_Y,
         QStringLiteral("是"), m_wlqy);
    pair(Group_SFGXQY, QStringLiteral("高新技术企业"), Rb_sfgxqy_N, QStringLiteral("否"), Rb_sfgxqy_Y,
         QStringLiteral("是"), m_gxqy);
    pair(Group_gds, QStringLiteral("国地税"), RB_gs, QStringLiteral("国税"), RB_ds, QStringLiteral("地税"), m_gds);

    // The help area never takes focus, so showing help never moves focus away from the control it
    // describes.
    RE_txsm = new QTextEdit(this);
    RE_txsm->setReadOnly(true);
    RE_txsm->setFocusPolicy(Qt::NoFocus);
    RE_txsm->setFixedHeight(104);
    RE_txsm->setStyleSheet(QStringLiteral("QTextEdit { background: #fffbe6; color: #5a4a00; }"));

    L_TQ = new QPushButton(QStringLiteral("提取"), this);
    L_TQ->setToolTip(QStringLiteral("提取上年度企业信息"));
    L_save = new QPushButton(QStringLiteral("保存"), this);
    L_close = new QPushButton(QStringLiteral("关闭"), this);
    // autoDefault is off so that Enter in a field does not press a button; eventFilter turns Enter
    // into a move to the next control instead.
    for (QPushButton *b : {L_TQ, L_save, L_close}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
    }

    const QList<QPair<QWidget *, const char *>> names = {
        {dbedit_nsrbh, "dbedit_nsrbh"},   {dbedit_nsrmc, "dbedit_nsrmc"},       {DbCombox_qylx, "DbCombox_qylx"},
        {dbedit_zcze, "dbedit_zcze"},     {DbCombox_kjzd, "DbCombox_kjzd"},     {dbedit_cyrs, "dbedit_cyrs"},
        {DbCombox_hzhsff, "DbCombox_hzhsff"}, {DbCombox_jwdkff, "DbCombox_jwdkff"}, {dbedit_zgswjg, "dbedit_zgswjg"},
        {Group_SfWlqy, "Group_SfWlqy"},   {Group_SFGXQY, "Group_SFGXQY"},       {Group_gds, "Group_gds"},
        {Rb_sfwlqy_N, "Rb_sfwlqy_N"},     {Rb_sfwlqy_Y, "Rb_sfwlqy_Y"},         {Rb_sfgxqy_N, "Rb_sfgxqy_N"},
        {Rb_sfgxqy_Y, "Rb_sfgxqy_Y"},     {RB_gs, "RB_gs"},                     {RB_ds, "RB_ds"},
        {RE_txsm, "RE_txsm"},             {L_TQ, "L_TQ"},                       {L_save, "L_save"},
        {L_close, "L_close"},
    };
    // Object names double as help keys in ZOVO_Dm_Sm, so renaming a widget drops its help. The
    // filter goes on every field, group box and radio button, but not on the help area or the
    // buttons, so buttons show no help and Enter on them is handled by Qt.
    for (const auto &n : names) {
        n.first->setObjectName(QString::fromLatin1(n.second));
        if (n.first != RE_txsm && qobject_cast<QPushButton *>(n.first) == nullptr)
            n.first->installEventFilter(this);
    }

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(fieldLabel(QStringLiteral("纳税人识别号(*)"), this), 0, 0);
    grid->addWidget(dbedit_nsrbh, 0, 1, 1, 4);
    grid->addWidget(fieldLabel(QStringLiteral("纳税人名称(*)"), this), 1, 0);
    grid->addWidget(dbedit_nsrmc, 1, 1, 1, 4);
    grid->addWidget(fieldLabel(QStringLiteral("所属行业(*)"), this), 2, 0);
    grid->addWidget(DbCombox_qylx, 2, 1);
    grid->addWidget(fieldLabel(QStringLiteral("资产总额(*)"), this), 2, 2);
    grid->addWidget(dbedit_zcze, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("(万元)"), this), 2, 4);
    grid->addWidget(fieldLabel(QStringLiteral("适用会计制度"), this), 3, 0);
    grid->addWidget(DbCombox_kjzd, 3, 1);
    grid->addWidget(fieldLabel(QStringLiteral("从业人数(*)"), this), 3, 2);
    grid->addWidget(dbedit_cyrs, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("(人)"), this), 3, 4);
    grid->addWidget(fieldLabel(QStringLiteral("坏账核算方法"), this), 4, 0);
    grid->addWidget(DbCombox_hzhsff, 4, 1);
    grid->addWidget(fieldLabel(QStringLiteral("境外所得抵扣方法"), this), 4, 2);
    grid->addWidget(DbCombox_jwdkff, 4, 3, 1, 2);
    grid->addWidget(fieldLabel(QStringLiteral("主管税务机关"), this), 5, 0);
    grid->addWidget(dbedit_zgswjg, 5, 1, 1, 4);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    for (QComboBox *c : {DbCombox_qylx, DbCombox_kjzd, DbCombox_hzhsff, DbCombox_jwdkff})
        c->setMinimumContentsLength(14);

    auto *groups = new QHBoxLayout;
    groups->addWidget(Group_SfWlqy);
    groups->addWidget(Group_SFGXQY);
    groups->addWidget(Group_gds);

    auto *commands = new QHBoxLayout;
    commands->addStretch();
    commands->addWidget(L_TQ);
    commands->addWidget(L_save);
    commands->addWidget(L_close);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(16, 14, 16, 12);
    main->addLayout(grid);
    main->addLayout(groups);
    main->addWidget(RE_txsm);
    main->addLayout(commands);
    resize(680, 440);

    // Only the first button of each radio group is named in the chain.
    setTabOrder(dbedit_nsrbh, dbedit_nsrmc);
    setTabOrder(dbedit_nsrmc, DbCombox_qylx);
    setTabOrder(DbCombox_qylx, dbedit_zcze);
    setTabOrder(dbedit_zcze, DbCombox_kjzd);
    setTabOrder(DbCombox_kjzd, dbedit_cyrs);
    setTabOrder(dbedit_cyrs, DbCombox_hzhsff);
    setTabOrder(DbCombox_hzhsff, DbCombox_jwdkff);
    setTabOrder(DbCombox_jwdkff, dbedit_zgswjg);
    setTabOrder(dbedit_zgswjg, Rb_sfwlqy_N);
    setTabOrder(Rb_sfwlqy_N, Rb_sfgxqy_N);
    setTabOrder(Rb_sfgxqy_N, RB_gs);
    setTabOrder(RB_gs, L_TQ);
    setTabOrder(L_TQ, L_save);
    setTabOrder(L_save, L_close);

    connect(L_save, &QPushButton::clicked, this, &TFrm_Sds_qyxx::L_saveClick);
    connect(L_TQ, &QPushButton::clicked, this, &TFrm_Sds_qyxx::L_TQClick);
    connect(L_close, &QPushButton::clicked, this, &TFrm_Sds_qyxx::L_closeClick);
    // Ctrl+S saves and Alt+C closes from anywhere in the form, through the same slots as the
    // buttons.
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, this, &TFrm_Sds_qyxx::L_saveClick);
    auto *close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_C), this);
    connect(close, &QShortcut::activated, this, &TFrm_Sds_qyxx::L_closeClick);
}

void TFrm_Sds_qyxx::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    try {
        // The mode is copied once per show; after a successful add FSaveQyx changes both copies to
        // UPDATE.
        m_mode = is_ParamStr;
        InitForm();
        InitComBox();
        InitData();
    } catch (const std::exception &e) {
        // refuseForUnfitDatabase is given the error first; the message is shown only when it does
        // not take the error.
        if (!refuseForUnfitDatabase(e))
            ShowMessageOK(errorText(e));
    }
}

void TFrm_Sds_qyxx::InitForm()
{
    // The number can be typed only for a new firm; on an edit it stays read-only, and
    // controlValues leaves NSRSBH out.
    const bool add = m_mode == kAdd;
    dbedit_nsrbh->setReadOnly(!add);
    bool prior = false;
    // The take-over button shows only while adding and only when the prior-year database answers
    // "1". InitForm runs again after a save, and since the mode is then UPDATE the button is
    // hidden.
    if (add)
        prior = CheckDataBase(GetSnSjkmc(), QString()) == QLatin1String("1");
    L_TQ->setVisible(prior);
}

// Item data is the ZOVO_DM_MX id, the value the record's code columns hold; index -1 leaves
// nothing chosen, so checkdata catches a list left unset.
void TFrm_Sds_qyxx::fillList(QComboBox *box, int lxid)
{
    box->clear();
    for (const auto &entry : m_lists.value(lxid))
        box->addItem(entry.second, entry.first);
    box->setCurrentIndex(-1);
}

void TFrm_Sds_qyxx::InitComBox()
{
    m_lists.clear();
    // Each type id is read with its own query and kept in m_lists under that id, in xh then id
    // order. Each item shows code and name joined by two spaces: a row with dm "01" and mc "A"
    // reads "01  A".
    for (int lxid : {2, 3, 4, 1, 12, 13, 17}) {
        Dataset q;
        ADO_Open(q,
                 QStringLiteral("select id,dm,mc,dm || '  ' || mc as dmmc from ZOVO_DM_MX where lxid=? order by xh, id"),
                 {lxid});
        QList<QPair<int, QString>> rows;
        for (q.first(); !q.eof(); q.next())
            rows.append({int(q.asInteger(QStringLiteral("id"))), q.asString(QStringLiteral("dmmc"))});
        m_lists.insert(lxid, rows);
    }
    fillList(DbCombox_qylx, 3);
    fillList(DbCombox_kjzd, 1);
    fillList(DbCombox_hzhsff, 17);
    fillList(DbCombox_jwdkff, 12);
}

void TFrm_Sds_qyxx::InitData()
{
    if (m_mode == kAdd) {
        m_year = GISsnd;
        m_firmId = 0;
        // The false condition returns no rows but gives the dataset the table's columns, so append
        // creates one empty row to fill.
        ADO_Open(m_rec, QStringLiteral("select * from ZOVO_DJ_NSRXX where 1=2"));
        m_rec.append();
        firm::setNewFirmValues(m_rec);
        // This form does not ask for the opening date: a new firm has none
        // until the prepayment's firm record is given one, rather than the
        // day it was entered passed off as its opening.
        m_openingDate = QDate();
        m_openingText.clear();
        // Loaded values for a new firm; FSaveQyx compares with them only when editing.
        m_loadedKjzd = 1;
        m_loadedJwdkff = kNoForeignMethod;
        recordToControls();
        // Cleared after recordToControls, so number and name start empty whatever the new-row
        // values hold.
        dbedit_nsrbh->clear();
        dbedit_nsrmc->clear();
        dbedit_nsrbh->setFocus();
    } else {
        loadRecord(GVs_NsrID);
        dbedit_nsrmc->setFocus();
    }
}

void TFrm_Sds_qyxx::loadRecord(int firmId)
{
    // Reads one firm by id into m_rec and throws a DbError naming the id when no row matches. The
    // loaded SYKJZD_DM and JWDKFF are kept for the save's change checks.
    m_firmId = firmId;
    m_year = GISsnd;
    ADO_Open(m_rec, QStringLiteral("select * from ZOVO_DJ_NSRXX where NSRid=?"), {firmId});
    if (m_rec.isEmpty())
        throw sqlsrv::DbError(QStringLiteral("找不到企业信息（企业编号 %1）").arg(firmId));
    m_rec.first();
    m_loadedKjzd = int(m_rec.asInteger(QStringLiteral("SYKJZD_DM")));
    m_loadedJwdkff = int(m_rec.asInteger(QStringLiteral("JWDKFF")));
    m_openingText = m_rec.asString(QStringLiteral("KYRQ"));
    // The KYRQ text is kept as read, so controlValues writes back the same text; parseDate gives
    // its date form.
    m_openingDate = core::parseDate(m_openingText);
    recordToControls();
    // What the form shows of the record as loaded: a field the user leaves
    // as shown is not one this form changed.
    m_shown.clear();
    for (const auto &[column, value] : controlValues())
        m_shown.insert(column.toUpper(), value);
}

void TFrm_Sds_qyxx::recordToControls()
{
    auto text = [this](const char *c) { return m_rec.asString(QString::fromLatin1(c)); };
    auto number = [this](const char *c) { return m_rec.value(QString::fromLatin1(c)); };
    // The combo is looked up by item data: a NULL column gives -1 directly, and a code that is not
    // in the list also gives -1 from findData, leaving the combo empty.
    auto select = [this](QComboBox *box, const char *c) {
        const QVariant v = m_rec.value(QString::fromLatin1(c));
        box->setCurrentIndex(v.isNull() ? -1 : box->findData(v.toInt()));
    };
    dbedit_nsrbh->setText(text("NSRSBH"));
    dbedit_nsrmc->setText(text("NSRMC"));
    dbedit_zgswjg->setText(text("ZGSWJG"));
    dbedit_zcze->setValue(number("ZCZE"));
    dbedit_cyrs->setValue(number("CYRS"));
    select(DbCombox_qylx, "QYLX_DM");
    select(DbCombox_kjzd, "SYKJZD_DM");
    select(DbCombox_hzhsff, "Hzhsff_dm");
    select(DbCombox_jwdkff, "JWDKFF");
    (m_rec.asInteger(QStringLiteral("SfWlqy")) == 1 ? Rb_sfwlqy_Y : Rb_sfwlqy_N)->setChecked(true);
    (m_rec.asInteger(QStringLiteral("SFGXQY")) == 1 ? Rb_sfgxqy_Y : Rb_sfgxqy_N)->setChecked(true);
    (m_rec.asInteger(QStringLiteral("GDS_DM")) == 11 ? RB_gs : RB_ds)->setChecked(true);
    // HZNSQY has no control. It is kept as 0 or 1 (only a stored 1 gives 1) and written back by
    // controlValues.
    m_hznsqy = m_rec.asInteger(QStringLiteral("HZNSQY")) == 1 ? 1 : 0;
}

QList<QPair<QString, QVariant>> TFrm_Sds_qyxx::controlValues() const
{
    // Each column the form writes, in one list, so that the save, change detection and conflict
    // checks all use the same values. NSRSBH is included only when adding.
    QList<QPair<QString, QVariant>> values;
    auto combo = [&values](const char *c, QComboBox *box) {
        const QVariant v = box->currentData();
        // An unset combo gives a NULL of int type rather than an invalid QVariant, so the column
        // is written as NULL.
        values.append({QString::fromLatin1(c), v.isValid() ? QVariant(v.toInt()) : QVariant(QMetaType::fromType<int>())});
    };
    if (m_mode == kAdd)
        values.append({QStringLiteral("NSRSBH"), dbedit_nsrbh->text().trimmed()});
    values.append({QStringLiteral("NSRMC"), dbedit_nsrmc->text().trimmed()});
    values.append({QStringLiteral("ZGSWJG"), dbedit_zgswjg->text().trimmed()});
    values.append({QStringLiteral("ZCZE"), dbedit_zcze->value()});
    values.append({QStringLiteral("CYRS"), dbedit_cyrs->value()});
    combo("QYLX_DM", DbCombox_qylx);
    combo("SYKJZD_DM", DbCombox_kjzd);
    combo("Hzhsff_dm", DbCombox_hzhsff);
    combo("JWDKFF", DbCombox_jwdkff);
    // An empty opening text is written as a NULL string.
    values.append({QStringLiteral("KYRQ"), m_openingText.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                                   : QVariant(m_openingText)});
    values.append({QStringLiteral("HZNSQY"), m_hznsqy});
    values.append({QStringLiteral("SfWlqy"), Rb_sfwlqy_Y->isChecked() ? 1 : 0});
    values.append({QStringLiteral("SFGXQY"), Rb_sfgxqy_Y->isChecked() ? 1 : 0});
    // Written back as 11 or 12. recordToControls treats every value other than 11 as 地税, so a
    // stored value other than 11 or 12 comes back as 12.
    values.append({QStringLiteral("GDS_DM"), RB_gs->isChecked() ? 11 : 12});
    return values;
}

void TFrm_Sds_qyxx::controlsToRecord()
{
    // Copies each controlValues pair into m_rec by column name.
    for (const auto &[column, value] : controlValues())
        m_rec.setValue(column, value);
}

bool TFrm_Sds_qyxx::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        // A group box never takes the focus itself: its help shows above the
        // help of the button that has it, so that what the choice means is read
        // with what each answer means.
        QStringList names;
        if (auto *radio = qobject_cast<QRadioButton *>(watched))
            if (auto *group = qobject_cast<QGroupBox *>(radio->parentWidget()))
                names << group->objectName();
        names << watched->objectName();
        setTxsm(names);
        break;
    }
    // Help is cleared when a watched control loses focus; the next control's FocusIn fills it
    // again.
    case QEvent::FocusOut:
        RE_txsm->clear();
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only plain Enter or Return moves on to the next control and is consumed; with any
        // modifier the key passes on to the base filter.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return TFrm_Sds_Base::eventFilter(watched, event);
}

void TFrm_Sds_qyxx::setTxsm(const QStringList &connames)
{
    // Looks up help for each name in order and joins what it finds, one per line, after the 填写说明
    // prefix. A name with no help adds nothing, no help at all clears the area, and a query error
    // clears it and shows the message.
    try {
        QStringList texts;
        for (const QString &conname : connames) {
            Dataset q;
            ADO_Open(q, QStringLiteral("select * from ZOVO_Dm_Sm where conname=? and Mkid=?"), {conname, kHelpModule});
            if (!q.isEmpty()) {
                q.first();
                texts << q.asString(QStringLiteral("sm"));
            }
        }
        if (texts.isEmpty()) {
            RE_txsm->clear();
            return;
        }
        RE_txsm->setPlainText(QStringLiteral("填写说明：") + texts.join(QLatin1Char('\n')));
        // One and a half lines between lines, so that the help reads easily.
        QTextCursor cursor(RE_txsm->document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        cursor.mergeBlockFormat(format);
    } catch (const std::exception &e) {
        RE_txsm->clear();
        ShowMessageOK(errorText(e));
    }
}

bool TFrm_Sds_qyxx::checkdata()
{
    // Shows the message, gives focus to the field when one is passed, and returns false so that
    // each check can return it.
    auto fail = [](const QString &message, QWidget *focus) {
        ShowMessageOK(message);
        if (focus)
            focus->setFocus();
        return false;
    };
    const QString number = dbedit_nsrbh->text().trimmed();
    if (number.isEmpty())
        return fail(QStringLiteral("纳税人识别号不能为空！"), nullptr);
    // The field takes letters and digits only as typed; a number put there any
    // other way (taken over, pasted by a program) is checked here again.
    if (!firm::isTaxpayerNumber(number))
        return fail(QStringLiteral("请输入正确纳税人识别号！"), dbedit_nsrbh->isReadOnly() ? nullptr : dbedit_nsrbh);
    const QString name = dbedit_nsrmc->text().trimmed();
    if (name.isEmpty())
        return fail(QStringLiteral("纳税人名称不能为空！"), dbedit_nsrmc);
    if (firm::hasNulCharacter(name))
        return fail(QStringLiteral("纳税人名称含有空字符，请重新输入！"), dbedit_nsrmc);
    if (DbCombox_qylx->currentIndex() < 0)
        return fail(QStringLiteral("所属行业不能为空！"), DbCombox_qylx);
    // A text that is no figure (a head count that is not whole) is named
    // with its field and left there to be put right.
    QString problem;
    const std::optional<QVariant> assets = dbedit_zcze->read(&problem);
    if (!assets)
        return fail(problem, dbedit_zcze);
    if (assets->isNull())
        return fail(QStringLiteral("资产总额不能为空！"), dbedit_zcze);
    // Zero and negative amounts are refused: "0.00" reads as 0 and stops here.
    if (assets->toDouble() <= 0)
        return fail(QStringLiteral("资产总额必须大于0！"), dbedit_zcze);
    // The same 14-integer-digit limit that recordProblem applies to stored amounts.
    if (!core::amountFits(assets->toDouble()))
        return fail(QStringLiteral("资产总额不能超过14位整数！"), dbedit_zcze);
    const std::optional<QVariant> staff = dbedit_cyrs->read(&problem);
    if (!staff)
        return fail(problem, dbedit_cyrs);
    if (staff->isNull())
        return fail(QStringLiteral("从业人数不能为空！"), dbedit_cyrs);
    if (staff->toDouble() <= 0)
        return fail(QStringLiteral("从业人数必须大于0！"), dbedit_cyrs);
    if (!core::amountFits(staff->toDouble()))
        return fail(QStringLiteral("从业人数不能超过14位整数！"), dbedit_cyrs);
    if (DbCombox_kjzd->currentIndex() < 0)
        return fail(QStringLiteral("适用会计制度不能为空！"), DbCombox_kjzd);
    if (DbCombox_hzhsff->currentIndex() < 0)
        return fail(QStringLiteral("坏账核算方法不能为空！"), DbCombox_hzhsff);
    if (DbCombox_jwdkff->currentIndex() < 0)
        return fail(QStringLiteral("境外已缴纳所得税税款抵扣方法不能为空！"), DbCombox_jwdkff);
    if (firm::hasNulCharacter(dbedit_zgswjg->text()))
        return fail(QStringLiteral("主管税务机关含有空字符，请重新输入！"), dbedit_zgswjg);
    // Only a new firm is checked for duplicates here, with exceptId 0. An edit is checked inside
    // the save's transaction, where the firm's own id is excluded.
    if (m_mode == kAdd) {
        switch (firm::findDuplicate(number, name, 0)) {
        case firm::Duplicate::Number:
            return fail(QStringLiteral("纳税人识别号重复,请重新输入！"), nullptr);
        case firm::Duplicate::Name:
            return fail(QStringLiteral("纳税人名称重复,请重新输入！"), dbedit_nsrmc);
        case firm::Duplicate::None:
            break;
        }
    }
    return true;
}

void TFrm_Sds_qyxx::L_saveClick()
{
    try {
        // Whatever is being typed is taken into the field first.
        L_save->setFocus();
        if (!checkdata())
            return;
        // Disabled while saving and enabled again on every path, including a thrown error and a
        // question the user declined.
        L_save->setEnabled(false);
        QString result;
        FSaveQyx(result);
        L_save->setEnabled(true);
        // FSaveQyx answers "0" for success, a message for failure, and empty when the user backed
        // out of a question; nothing is shown in that last case.
        if (result == QLatin1String("0"))
            ShowMessageOK(QStringLiteral("保存成功！"));
        else if (!result.isEmpty())
            ShowMessageOK(QStringLiteral("保存失败:") + result);
    } catch (const std::exception &e) {
        L_save->setEnabled(true);
        ShowMessageOK(errorText(e));
    }
}

bool TFrm_Sds_qyxx::firmHasAmounts(int firmId) const
{
    // Any amount that is not zero counts: amounts that net to zero are still data.
    return DMSds->Conn
               ->exec(QStringLiteral("select 1 from zovo_swzbvalue where swzbid<>743 and swzbid<>841 and nsrid=? and "
                                     "(coalesce(zzje,0)<>0 or coalesce(ssje,0)<>0 or coalesce(tzje,0)<>0 or "
                                     "coalesce(tjje,0)<>0 or coalesce(je1,0)<>0 or coalesce(je2,0)<>0 or "
                                     "coalesce(je3,0)<>0 or coalesce(je4,0)<>0 or coalesce(je5,0)<>0) limit 1"),
                      {firmId})
        .next();
}

QString TFrm_Sds_qyxx::shownValue(const QString &column, const QVariant &value) const
{
    // Text shown for a value in a conflict question: NULL as （空）, list codes as their list text,
    // the yes/no columns as 是/否, GDS_DM as 国税/地税. A code missing from its list falls through to
    // the later tests.
    if (value.isNull())
        return QStringLiteral("（空）");
    const QString c = column.toUpper();
    const QHash<QString, QComboBox *> lists{{QStringLiteral("QYLX_DM"), DbCombox_qylx},
                                            {QStringLiteral("SYKJZD_DM"), DbCombox_kjzd},
                                            {QStringLiteral("HZHSFF_DM"), DbCombox_hzhsff},
                                            {QStringLiteral("JWDKFF"), DbCombox_jwdkff}};
    if (QComboBox *box = lists.value(c)) {
        const int i = box->findData(value.toInt());
        if (i >= 0)
            return box->itemText(i);
    }
    if (c == QLatin1String("SFWLQY") || c == QLatin1String("SFGXQY") || c == QLatin1String("HZNSQY"))
        return value.toInt() == 1 ? QStringLiteral("是") : QStringLiteral("否");
    if (c == QLatin1String("GDS_DM"))
        return value.toInt() == 11 ? QStringLiteral("国税") : QStringLiteral("地税");
    // A whole double below 1e15 shows without decimals, so 1200.0 reads "1200"; any other value
    // shows with 15 significant digits, so 0.1+0.2 reads "0.3".
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return shownText(value);
    return value.toString();
}

QList<EditedElsewhere> TFrm_Sds_qyxx::reconcileWith(const Dataset &now, const QHash<QString, QVariant> &base)
{
    // Captions name the fields in the conflict question; a column with no caption is named by its
    // column name.
    static const QHash<QString, QString> captions{
        {QStringLiteral("NSRMC"), QStringLiteral("纳税人名称")},     {QStringLiteral("QYLX_DM"), QStringLiteral("所属行业")},
        {QStringLiteral("ZCZE"), QStringLiteral("资产总额")},        {QStringLiteral("SYKJZD_DM"), QStringLiteral("适用会计制度")},
        {QStringLiteral("CYRS"), QStringLiteral("从业人数")},        {QStringLiteral("HZHSFF_DM"), QStringLiteral("坏账核算方法")},
        {QStringLiteral("JWDKFF"), QStringLiteral("境外所得抵扣方法")}, {QStringLiteral("ZGSWJG"), QStringLiteral("主管税务机关")},
        {QStringLiteral("SFWLQY"), QStringLiteral("小型微利企业")},  {QStringLiteral("SFGXQY"), QStringLiteral("高新技术企业")},
        {QStringLiteral("GDS_DM"), QStringLiteral("国地税")},        {QStringLiteral("KYRQ"), QStringLiteral("开业日期")},
        {QStringLiteral("HZNSQY"), QStringLiteral("汇总纳税企业")}};
    // What the controls hold: the record's values of a field the user left
    // as shown may have been put back to what was read already.
    QHash<QString, QVariant> entered;
    for (const auto &[column, value] : controlValues())
        entered.insert(column.toUpper(), value);
    QList<EditedValue> values;
    StoredValues stored;
    // Builds, for each column of m_rec that the stored row also has, the base value, this form's
    // value and whether this form changed it, then lets compareWithStored sort them.
    for (const QString &column : m_rec.fieldNames()) {
        if (!now.hasField(column))
            continue;
        stored.insert(column, now.value(column));
        const QString key = column.toUpper();
        // Keys are upper-cased to match m_shown. A column counts as controlled only when
        // loadRecord showed it and controlValues still gives it; NSRSBH on an edit is neither, so
        // it goes by m_rec and its change mark.
        const bool controlled = m_shown.contains(key) && entered.contains(key);
        const QVariant mine = controlled ? entered.value(key) : m_rec.value(column);
        const bool changedHere = controlled ? !Dataset::sameValue(mine, m_shown.value(key)) : m_rec.isChanged(column);
        values.append({column, captions.value(key, column), base.value(column), mine, changedHere});
    }
    const StoredComparison compared =
        compareWithStored(values, stored, [this](const QString &column, const QVariant &v) { return shownValue(column, v); });
    // Changed elsewhere only: what is stored stays.
    for (const QString &column : compared.keptFromElsewhere)
        if (m_rec.isChanged(column))
            m_rec.setValue(column, m_rec.valueAsRead(column));
    return compared.conflicts;
}

void TFrm_Sds_qyxx::FSaveQyx(QString &result)
{
    // Result is "0" on success, a message on failure, and empty when the user declines a question.
    result.clear();
    const bool add = m_mode == kAdd;
    // A host may call the save without the form's checks: a number field
    // whose text is no figure stores nothing rather than an empty column.
    for (const firm::AmountEdit *field : {dbedit_zcze, dbedit_cyrs}) {
        QString problem;
        if (!field->read(&problem)) {
            result = problem;
            return;
        }
    }
    // Controls are copied into m_rec only after both number fields have read.
    controlsToRecord();
    sqlsrv::SqlConnection *conn = DMSds->Conn;
    // The save is a hook others may call without the form's checks: what the
    // database must never hold is refused here as well.
    const QString problem = firm::recordProblem(m_rec);
    if (!problem.isEmpty()) {
        result = problem;
        return;
    }

    int newId = 0;
    const int kjzd = int(m_rec.asInteger(QStringLiteral("SYKJZD_DM")));
    bool clearForeign = false;
    bool standardChanged = false;
    if (!add) {
        const int jwdkff = int(m_rec.asInteger(QStringLiteral("JWDKFF")));
        // Asked only on an edit, and only when JWDKFF has moved away from a loaded method other
        // than kNoForeignMethod. A firm loaded with kNoForeignMethod can change method without a
        // question or a delete.
        if (jwdkff != m_loadedJwdkff && m_loadedJwdkff != kNoForeignMethod) {
            // Any answer other than 1 returns before anything is written, with the result left
            // empty.
            if (ShowMessageYESNO(QStringLiteral("境外抵扣方法发生变化，需要清空境外抵扣数据，是否继续？"), 2) != 1)
                return;
            clearForeign = true;
        }
        // standardChanged is set on any change of standard, but the question is asked only when
        // the firm holds amounts that are not zero.
        if (kjzd != m_loadedKjzd) {
            standardChanged = true;
            if (firmHasAmounts(m_firmId)
                && ShowMessageYESNO(QStringLiteral("适用会计制度发生变化，需要清空税务指标数据，是否继续？")) != 1)
                return;
        }
    }

    // What the save compares the stored record with: the record as this
    // form read it, or as it was stored when the user chose to overwrite
    // another workstation's entries.
    QHash<QString, QVariant> base;
    // On an add there is no stored row, so base stays empty.
    if (!add)
        for (const QString &column : m_rec.fieldNames())
            base.insert(column, m_rec.valueAsRead(column));
    QPointer<firm::TFrm_ProgressBar> progress;
    // One pass per attempt. After the user chooses to overwrite, base becomes the row stored at
    // that moment and the whole transaction runs again; a completed save or any failure leaves the
    // loop.
    for (;;) {
        // A new progress window for each attempt. QPointer turns null if the window is deleted,
        // which is why each close checks it first.
        progress = firm::showSaveProgress();
        try {
            conn->BeginTrans();
            // Another workstation may have saved a firm since the form checked:
            // the checks that depend on the other firms are made again inside the
            // transaction, and the new id is taken there too.
            const firm::Duplicate duplicate =
                firm::findDuplicate(add ? m_rec.asString(QStringLiteral("NSRSBH")) : QString(),
                                    m_rec.asString(QStringLiteral("NSRMC")), add ? 0 : m_firmId);
            if (duplicate == firm::Duplicate::Number)
                throw sqlsrv::DbError(QStringLiteral("纳税人识别号重复,请重新输入！"));
            if (duplicate == firm::Duplicate::Name)
                throw sqlsrv::DbError(QStringLiteral("纳税人名称重复,请重新输入！"));
            if (add)
                newId = DB_Get_maxvalue(conn, QStringLiteral("ZOVO_DJ_NSRXX"), QStringLiteral("NSRID"), QString());
            int standard = kjzd;
            if (!add) {
                // The record as stored now, under the write lock: a field this
                // form changed that another workstation has changed since is
                // asked about, with the write lock given up while the user
                // decides. The save writes only the fields this form changed:
                // the others keep what is stored.
                Dataset now;
                ADO_Open(now, QStringLiteral("select * from ZOVO_DJ_NSRXX where NSRID=?"), {m_firmId});
                // When the row is no longer stored nothing is compared, and the save goes on.
                if (!now.isEmpty()) {
                    now.first();
                    const QList<EditedElsewhere> overwritten = reconcileWith(now, base);
                    if (!overwritten.isEmpty()) {
                        conn->RollbackTrans();
                        if (progress)
                            progress->close();
                        // Declining reloads the firm from the database, which drops the form's
                        // edits, and returns with the result empty.
                        if (askOverwrite(overwritten, QStringLiteral("企业信息")) != 1) {
                            loadRecord(m_firmId);
                            return;
                        }
                        // base takes the stored values, so on the retry only changes made after
                        // this question count as conflicts.
                        for (const QString &column : now.fieldNames())
                            base.insert(column, now.value(column));
                        continue;   // saved again, against what was stored when the user was asked
                    }
                    // The standard the firm has after the save: another
                    // workstation's, when only it changed the standard.
                    if (!m_rec.isChanged(QStringLiteral("SYKJZD_DM")))
                        standard = int(now.asInteger(QStringLiteral("SYKJZD_DM")));
                }
                const QVariantList firm{m_firmId};
                if (clearForeign)
                    conn->exec(QStringLiteral("delete from ZOVO_2008FB6 where nsrid=?"), firm);
                // Set before the work that follows; the catch puts back m_loadedKjzd if the save
                // fails.
                GVs_Sykjzk = standard;
                // User formulas are generated again only when the standard changed and the firm
                // has ZOVO_kmyeb rows for m_year.
                if (standardChanged
                    && conn->exec(QStringLiteral("SELECT 1 FROM ZOVO_kmyeb where nsrid=? and ssnd=? limit 1"),
                                  {m_firmId, m_year})
                           .next())
                    GenerateUserFormlar();
                // other is the standard not in use: 1 gives 2, any other value gives 1. This runs
                // on every edit save, not only when the standard changed, and sets to zero the
                // amount columns of the firm's rows whose indicator has sykjzd equal to other in
                // year m_year.
                const int other = standard == 1 ? 2 : 1;
                conn->exec(QStringLiteral("update zovo_swzbvalue set zzje=0, ssje=0, tzje=0, tjje=0, je1=0, je2=0, je3=0, "
                                          "je4=0 where swzbid in (select swzbid from zovo_swzbvalue v left join zovo_dm_swzb s "
                                          "on s.id=v.swzbid where s.sykjzd=? and v.nsrid=? and s.nd=?) and nsrid=?"),
                           {other, m_firmId, m_year, m_firmId});
                // With standard 1, the firm's rows listed under flid 105 are also set to zero, je5
                // included.
                if (other == 2)
                    conn->exec(QStringLiteral("update zovo_swzbvalue set zzje=0, ssje=0, tzje=0, tjje=0, je1=0, je2=0, "
                                              "je3=0, je4=0, je5=0 where swzbid in (select swzbid from ZOVO_DM_SWZBFLMX "
                                              "where flid=105) and nsrid=?"),
                               firm);
            } else {
                m_rec.setValue(QStringLiteral("NSRID"), newId);
            }
            // applyUpdates writes the row inside the transaction. commitUpdates comes only after
            // CommitTrans, so a failed commit leaves m_rec as edited.
            m_rec.applyUpdates();
            if (!add) {
                // Follow-up calculations for an edited firm run inside the same transaction, so
                // they roll back with it.
                ZovoCalKkzdChange(m_firmId, m_year);
                ZovoSetCalParamNstz(m_firmId, GISsnd, 0);
            } else {
                // A new firm is set up by the newnsr statements with yxbz 1, in xh order. [nsrid]
                // and [nd] are replaced in any letter case by the new id and GISsnd, so "... where
                // nsrid=[NSRID]" with id 42 becomes "... where nsrid=42".
                Dataset script;
                ADO_Open(script,
                         QStringLiteral("select sqltext from ZOVO_DM_CSHDATA where ExeMod='newnsr' and yxbz=1 order by xh"));
                // All statements are read before any of them runs.
                QStringList statements;
                for (script.first(); !script.eof(); script.next())
                    statements << script.asString(QStringLiteral("sqltext"));
                for (QString sql : std::as_const(statements)) {
                    sql.replace(QLatin1String("[nsrid]"), QString::number(newId), Qt::CaseInsensitive);
                    sql.replace(QLatin1String("[nd]"), QString::number(GISsnd), Qt::CaseInsensitive);
                    conn->exec(sql);
                }
            }
            conn->CommitTrans();
            m_rec.commitUpdates();
        } catch (const std::exception &e) {
            // Rolled back only when a transaction is open, which is not the case when BeginTrans
            // itself threw.
            if (conn->inTransaction()) {
                try {
                    conn->RollbackTrans();
                } catch (const std::exception &) {
                    // The transaction is gone either way; the first error is the one to report.
                }
            }
            // GVs_Sykjzk goes back to the loaded standard because the save did not take place.
            if (!add)
                GVs_Sykjzk = m_loadedKjzd;
            if (progress)
                progress->close();
            // saveErrorText turns a key refusal from a save made at the same moment into the
            // form's duplicate message.
            result = saveErrorText(e);
            return;
        }
        break;
    }
    if (progress)
        progress->close();

    // Saved. What follows only brings the form and its opener up to date; a
    // problem here is not a failed save.
    try {
        int reloadId = m_firmId;
        if (add) {
            reloadId = newId;
            if (TFrm_Sds_Base *login = FindAppForm(QStringLiteral("FrmSdsLogin"))) {
                // The login preselects the new firm; only its commit changes the login state.
                login->ii_SelNsrId = newId;
            } else {
                // With no login form open, the new firm becomes the current one directly, by id
                // and number.
                GVs_NsrID = newId;
                GVs_NsrSbh = m_rec.asString(QStringLiteral("NSRSBH"));
            }
        }
        // After an add the form switches to UPDATE, in is_ParamStr too, so a later show edits the
        // saved firm; InitForm then makes the number read-only and hides the take-over button.
        m_mode = QStringLiteral("UPDATE");
        is_ParamStr = m_mode;
        loadRecord(reloadId);
        InitForm();
    } catch (const std::exception &e) {
        ShowMessageOK(QStringLiteral("企业信息已保存，但重新读取时出错：") + errorText(e));
    }
    // Success even when the reload failed, since the data is already committed.
    result = QStringLiteral("0");
}

bool TFrm_Sds_qyxx::takeOver(const QString &nsrsbh, const QString &recordText)
{
    // Check every item first, so that a text that does not fit changes nothing.
    QString number = nsrsbh;
    // Each text item must name a column of m_rec and read as that column's kind; the first one
    // that does not shows its message and changes nothing.
    QList<QPair<QString, QVariant>> values;
    for (const auto &item : parseTqxx(recordText)) {
        QString error;
        if (!m_rec.hasField(item.first)) {
            ShowMessageOK(QStringLiteral("企业信息中没有“%1”列").arg(item.first));
            return false;
        }
        const QVariant v = firm::firmValueFromText(item.first, item.second, &error);
        if (!v.isValid()) {
            ShowMessageOK(error);
            return false;
        }
        values.append({item.first, v});
        // When the text has its own NSRSBH, that value is the one checked below. Because it is set
        // after the chosen number, it is also the value that ends up in m_rec.
        if (item.first.compare(QLatin1String("NSRSBH"), Qt::CaseInsensitive) == 0)
            number = v.toString();
    }
    // An earlier year may have stored a number this year refuses; it is not
    // taken over, so that the user never starts from a record that cannot be saved.
    if (!firm::isTaxpayerNumber(number.trimmed())) {
        ShowMessageOK(QStringLiteral("上年度纳税人识别号“%1”不是15至20位字母或数字，不能提取！").arg(number));
        return false;
    }
    // Controls are copied in first, so any column the text does not carry keeps what the user
    // entered.
    controlsToRecord();
    m_rec.setValue(QStringLiteral("NSRSBH"), nsrsbh);
    // NSRID is skipped so that the record keeps its own id and does not take the prior-year
    // firm's.
    for (const auto &v : std::as_const(values))
        if (v.first.compare(QLatin1String("NSRID"), Qt::CaseInsensitive) != 0)
            m_rec.setValue(v.first, v.second);
    // The firm's opening date is the one its earlier year held: the save
    // writes the held date, which would otherwise drop it.
    m_openingText = m_rec.asString(QStringLiteral("KYRQ"));
    m_openingDate = core::parseDate(m_openingText);
    // Shows the merged record; the number stays editable because the mode is still ADD.
    recordToControls();
    return true;
}

void TFrm_Sds_qyxx::L_TQClick()
{
    try {
        // The picker is modal. Its answers are copied out before freeForm releases it.
        auto *picker = new TFrm_loadqyxx(this);
        picker->exec();
        const QString flag = picker->is_Flag;
        const QString chosen = picker->is_nsrsbh;
        freeForm(picker);
        // Nothing is taken unless 确定 was pressed with a number chosen.
        if (flag != QLatin1String("1") || chosen.isEmpty())
            return;
        const QString text = RetTqxx(chosen, QStringLiteral("qyxx"));
        // A record text always pairs names and values; anything else is a message.
        if (!text.isEmpty() && !text.contains(QLatin1Char('$'))) {
            ShowMessageOK(text);
            return;
        }
        // takeOver shows its own message when it refuses, so its answer is not needed here.
        takeOver(chosen, text);
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
}

void TFrm_Sds_qyxx::L_closeClick()
{
    // Closes without asking, so any edits not yet saved are dropped.
    reject();
}
