// 企业信息 of the prepayment work.
#include "frm_jdyjqyxx.h"
#include "typedfigure.h"
#include "transaction.h"

#include "amounts.h"

#include "clock.h"
#include "dmsds.h"
#include "savecompare.h"
#include "msgbox.h"
#include "sharedglobals.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

sqlsrv::SqlConnection &conn()
{
    return *core::DMSds->Conn;
}

// The date picker has no empty state of its own: its lowest date stands for
// "not entered" and shows blank, so a record without an opening date neither
// shows nor saves a made-up one.
const QDate kNoDate(1900, 1, 1);

// The record's number columns, their captions and how a typed text is read
// into them: amounts and the rate as figures, the head count whole.
struct NumberColumn {
    const char *column;
    const char *caption;
    enum Kind { Amount, Rate, Count } kind;
};
constexpr NumberColumn kNumberColumns[] = {{"ZCZE", "资产总额", NumberColumn::Amount},
                                           {"ZCZB", "注册资金", NumberColumn::Amount},
                                           {"CYRS", "从业人数", NumberColumn::Count},
                                           {"Sysl", "适用税率", NumberColumn::Rate}};

const NumberColumn *numberColumn(const QString &column)
{
    for (const NumberColumn &n : kNumberColumns)
        if (column == QLatin1String(n.column))
            return &n;
    return nullptr;
}

// The rates the law allows a resident enterprise's income, in percent: 25
// (企业所得税法 第四条), 20 for a small low-profit enterprise and 15 for a
// high-tech one (第二十八条), 10 withheld from a non-resident's income
// (第二十七条, 实施条例 第九十一条), the transition rates 18, 20, 22 and 24
// of 2008 to 2011 and the halved rates of the remaining exemption years
// (国务院关于实施企业所得税过渡优惠政策的通知 国发〔2007〕39号), and 0 in an
// exemption year: all from 0 to 25, to hundredths of a percent.
constexpr double kLowestRate = 0;
constexpr double kHighestRate = 25;
constexpr double kStatutoryRate = 25;

// The value a number column stores for the typed text: NULL when empty, the
// figure read otherwise; nothing (with the reason naming the field) when the
// text is no figure of its kind. The rate is never left empty unseen and
// never stored outside what the law allows.
std::optional<QVariant> columnValue(const NumberColumn &n, const QString &text, QString *problem)
{
    const QString caption = QString::fromUtf8(n.caption);
    if (n.kind == NumberColumn::Rate) {
        auto refuse = [&](const QString &why) -> std::optional<QVariant> {
            if (problem)
                *problem = why;
            return std::nullopt;
        };
        const QString range = QStringLiteral("%1至%2之间的税率（%）").arg(kLowestRate).arg(kHighestRate);
        if (text.trimmed().isEmpty())
            return refuse(QStringLiteral("“%1”不能为空，请填写%2；企业所得税的法定税率为%3%。")
                              .arg(caption, range, core::shortestDecimal(kStatutoryRate)));
        const std::optional<double> v = core::readFigure(caption, text, core::FigureKind::Percent, problem, 2);
        if (!v)
            return std::nullopt;
        if (*v < kLowestRate || *v > kHighestRate)
            return refuse(QStringLiteral("“%1”填写的“%2”超出范围，请填写%3！").arg(caption, text.trimmed(), range));
        return QVariant(*v);
    }
    if (text.trimmed().isEmpty())
        return QVariant(QMetaType::fromType<double>());
    if (n.kind == NumberColumn::Count) {
        const std::optional<qint64> v = core::readWholeNumber(caption, text, 0, core::kNoUpperBound, problem);
        return v ? std::optional<QVariant>(QVariant(*v)) : std::nullopt;
    }
    // A firm's total assets and registered capital (万元) are never below 0,
    // and are stored to cents, as they show.
    const std::optional<double> v = core::readFigureInRange(caption, text, core::FigureKind::Amount, 0, core::kNoLimit, problem);
    return v ? std::optional<QVariant>(QVariant(core::DRound(*v, 2))) : std::nullopt;
}

// How a stored number shows: the amounts "#,##0.00", the head count "#,##0".
QString shownNumber(const NumberColumn &n, const QVariant &stored)
{
    if (stored.isNull() || stored.toString().trimmed().isEmpty())
        return QString();
    bool ok = false;
    const double v = stored.toDouble(&ok);
    if (!ok)
        return stored.toString();   // as some older copy holds it; the save reads it again
    static const QLocale grouped(QLocale::English);
    switch (n.kind) {
    case NumberColumn::Amount:
        return core::fixedText(v, 2, grouped);
    case NumberColumn::Count:
        return core::fixedText(v, 0, grouped);
    case NumberColumn::Rate:
        break;
    }
    return core::shortestDecimal(v);
}

} // namespace

TFrm_Jdyj_qyxx::TFrm_Jdyj_qyxx(QWidget *parent)
    : core::TFrm_Sds_Base(parent), m_opened(new QDateEdit(this)), m_help(new QTextEdit(this)),
      m_save(new QPushButton(QStringLiteral("保存"), this))
{
    setWindowTitle(QStringLiteral("企业信息"));
    setObjectName(QStringLiteral("Frm_Jdyj_qyxx"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("纳税人识别号(*)"), text(QStringLiteral("dbedit_nsrbh"), QStringLiteral("NSRSBH")));
    form->addRow(QStringLiteral("纳税人名称(*)"), text(QStringLiteral("dbedit_nsrmc"), QStringLiteral("NSRMC")));
    form->addRow(QStringLiteral("所属行业(*)"), codes(QStringLiteral("DbCombox_qylx"), QStringLiteral("QYLX_DM"), 3));
    form->addRow(QStringLiteral("资产总额(*)(万元)"), text(QStringLiteral("dbedit_zcze"), QStringLiteral("ZCZE")));
    form->addRow(QStringLiteral("适用会计制度"), codes(QStringLiteral("DbCombox_kjzd"), QStringLiteral("SYKJZD_DM"), 1));
    form->addRow(QStringLiteral("从业人数(*)(人)"), text(QStringLiteral("dbedit_cyrs"), QStringLiteral("CYRS")));
    form->addRow(QStringLiteral("坏账核算方法"), codes(QStringLiteral("DbCombox_hzhsff"), QStringLiteral("Hzhsff_dm"), 17));
    form->addRow(QStringLiteral("境外所得抵扣方法"), codes(QStringLiteral("DbCombox_jwdkff"), QStringLiteral("JWDKFF"), 12));
    form->addRow(QStringLiteral("主管税务机关"), text(QStringLiteral("dbedit_zgswjg"), QStringLiteral("ZGSWJG")));
    form->addRow(QStringLiteral("单位性质(*)"), codes(QStringLiteral("DbCombox_dwxz"), QStringLiteral("DWXZ_DM"), 2));
    form->addRow(QStringLiteral("注册资金(万元)"), text(QStringLiteral("dbedit_zczb"), QStringLiteral("ZCZB")));
    m_opened->setObjectName(QStringLiteral("DTP_kyrq"));
    m_opened->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_opened->setCalendarPopup(true);
    m_opened->setMinimumDate(kNoDate);
    m_opened->setSpecialValueText(QStringLiteral(" "));
    m_opened->setDate(kNoDate);
    m_opened->calendarWidget()->installEventFilter(this);
    form->addRow(QStringLiteral("开业日期(*)"), m_opened);
    form->addRow(QStringLiteral("适用税率"), text(QStringLiteral("dbedit_sysl"), QStringLiteral("Sysl")));
    form->addRow(QStringLiteral("所得税预缴方式"), codes(QStringLiteral("DbCombox_sdsyjfs"), QStringLiteral("SDSYJFS"), 13));
    form->addRow(QStringLiteral("总分机构"), codes(QStringLiteral("DbCombox_zfjgbz"), QStringLiteral("ZFJGBZ_DM"), 4));
    const QString no = QStringLiteral("否"), yes = QStringLiteral("是");
    pair(QStringLiteral("Group_SFGXQY"), QStringLiteral("SFGXQY"), QStringLiteral("Rb_sfgxqy_N"), no, QStringLiteral("Rb_sfgxqy_Y"), yes);
    pair(QStringLiteral("Group_SfWlqy"), QStringLiteral("SfWlqy"), QStringLiteral("Rb_sfwlqy_N"), no, QStringLiteral("Rb_sfwlqy_Y"), yes);
    pair(QStringLiteral("Group_hznsqy"), QStringLiteral("HZNSQY"), QStringLiteral("Rb_hznsqy_N"), no, QStringLiteral("Rb_hznsqy_Y"), yes);
    pair(QStringLiteral("Group_gds"), QStringLiteral("GDS_DM"), QStringLiteral("RB_ds"), QStringLiteral("地税"), QStringLiteral("RB_gs"),
         QStringLiteral("国税"));
    const QList<std::pair<QString, QString>> groups = {{QStringLiteral("SFGXQY"), QStringLiteral("高新技术企业")},
                                                       {QStringLiteral("SfWlqy"), QStringLiteral("小型微利企业")},
                                                       {QStringLiteral("HZNSQY"), QStringLiteral("汇总纳税企业")},
                                                       {QStringLiteral("GDS_DM"), QStringLiteral("国地税")}};
    for (const auto &g : groups) {
        QButtonGroup *b = m_pairs.value(g.first);
        auto *box = new QGroupBox(this);
        box->setObjectName(b->objectName());
        box->installEventFilter(this);
        auto *row = new QHBoxLayout(box);
        for (QAbstractButton *rb : b->buttons())
            row->addWidget(rb);
        form->addRow(g.second, box);
    }
    m_texts.value(QStringLiteral("NSRSBH"))->setReadOnly(true);
    m_help->setReadOnly(true);
    m_help->setFocusPolicy(Qt::NoFocus);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(m_save, &QPushButton::clicked, this, &TFrm_Jdyj_qyxx::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(close);
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(m_help);
    all->addLayout(buttons);
}

QLineEdit *TFrm_Jdyj_qyxx::text(const QString &name, const QString &column)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    e->installEventFilter(this);
    m_texts.insert(column, e);
    return e;
}

QComboBox *TFrm_Jdyj_qyxx::codes(const QString &name, const QString &column, int list)
{
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    c->setProperty("codeList", list);
    c->installEventFilter(this);
    m_codes.insert(column, c);
    return c;
}

QButtonGroup *TFrm_Jdyj_qyxx::pair(const QString &group, const QString &column, const QString &no, const QString &noText,
                                   const QString &yes, const QString &yesText)
{
    auto *g = new QButtonGroup(this);
    g->setObjectName(group);
    auto *n = new QRadioButton(noText, this);
    n->setObjectName(no);
    auto *y = new QRadioButton(yesText, this);
    y->setObjectName(yes);
    n->installEventFilter(this);
    y->installEventFilter(this);
    g->addButton(n, 0);
    g->addButton(y, 1);
    m_pairs.insert(column, g);
    return g;
}

bool TFrm_Jdyj_qyxx::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_opened->calendarWidget()) {
        // No date entered yet: the calendar opens on this month, not on the
        // blank's stand-in of 1900.
        if (event->type() == QEvent::Show && m_opened->date() <= kNoDate) {
            const QDate today = desk::clock().today();
            m_opened->calendarWidget()->setCurrentPage(today.year(), today.month());
        }
        return core::TFrm_Sds_Base::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        QString sm;
        try {
            QSqlQuery q = conn().exec(QStringLiteral("select sm from ZOVO_Dm_Sm where conname = ? and Mkid = 101"),
                                      {watched->objectName()});
            if (q.next())
                sm = q.value(0).toString();
        } catch (const sqlsrv::DbError &) {
        }
        m_help->setPlainText(sm.isEmpty() ? QString() : QStringLiteral("填写说明：") + sm);
    } else if (event->type() == QEvent::FocusOut) {
        m_help->clear();
        // An amount left shows what the save stores ("#,##0.00"), as the
        // firm form does; a text that is refused stays to be put right.
        for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
            const NumberColumn *n = numberColumn(it.key());
            if (it.value() != watched || !n || n->kind != NumberColumn::Amount)
                continue;
            if (const std::optional<QVariant> v = columnValue(*n, it.value()->text(), nullptr); v && !v->isNull())
                it.value()->setText(shownNumber(*n, *v));
        }
    }
    return core::TFrm_Sds_Base::eventFilter(watched, event);
}

void TFrm_Jdyj_qyxx::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_nsrid = core::GVs_NsrID;
    try {
        for (QComboBox *c : std::as_const(m_codes)) {
            c->clear();
            c->addItem(QString(), QVariant());
            QSqlQuery q = conn().exec(QStringLiteral("select id, dm, mc from ZOVO_DM_MX where lxid = ? and yxbz = 1 order by xh"),
                                      {c->property("codeList")});
            while (q.next())
                c->addItem(q.value(1).toString() + QStringLiteral("  ") + q.value(2).toString(), q.value(0).toInt());
        }
        load();
    } catch (const sqlsrv::DbError &e) {
        if (!refuseForUnfitDatabase(e))
            core::ShowMessageOK(e.message());
    }
}

void TFrm_Jdyj_qyxx::load()
{
    QSqlQuery q = conn().exec(QStringLiteral("select * from JDYJ_Dj_Nsrxx where NSRID = ?"), {m_nsrid});
    if (!q.next())
        return;
    const QSqlRecord r = q.record();
    // A column the form shows that the table lacks: the database does not
    // match the program (never an empty field to be saved as such).
    QStringList shown = m_texts.keys() + m_codes.keys() + m_pairs.keys();
    shown << QStringLiteral("KYRQ");
    for (const QString &column : std::as_const(shown))
        if (r.indexOf(column) < 0)
            throw sqlsrv::unfitTable(QStringLiteral("JDYJ_Dj_Nsrxx"), column);
    auto value = [&](const QString &column) { return q.value(r.indexOf(column)); };
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const NumberColumn *n = numberColumn(it.key());
        it.value()->setText(n ? shownNumber(*n, value(it.key())) : value(it.key()).toString());
        // A record copied without a rate shows the statutory 25 % (企业所得税法
        // 第四条), the rate a save then stores: seen, never an empty rate kept.
        if (n && n->kind == NumberColumn::Rate && it.value()->text().isEmpty())
            it.value()->setText(core::shortestDecimal(kStatutoryRate));
    }
    for (auto it = m_codes.cbegin(); it != m_codes.cend(); ++it)
        it.value()->setCurrentIndex(qMax(0, it.value()->findData(value(it.key()).isNull() ? QVariant() : QVariant(value(it.key()).toInt()))));
    const QDate opened = QDate::fromString(value(QStringLiteral("KYRQ")).toString().left(10), QStringLiteral("yyyy-MM-dd"));
    m_opened->setDate(opened.isValid() && opened > kNoDate ? opened : kNoDate);
    for (auto it = m_pairs.cbegin(); it != m_pairs.cend(); ++it) {
        const int v = value(it.key()).toInt();
        const bool yes = it.key() == QLatin1String("GDS_DM") ? v == 11 : v == 1;
        it.value()->button(yes ? 1 : 0)->setChecked(true);
    }
    // What the form read and what it shows of it: a save compares them with
    // what is stored then, so that another workstation's entries survive.
    m_read.clear();
    m_shown.clear();
    QString ignored;
    if (const auto shown = enteredValues(&ignored)) {
        for (const auto &[column, v] : *shown) {
            m_read.insert(column, comparable(column, value(column)));
            m_shown.insert(column, v);
        }
    }
}

std::optional<QList<std::pair<QString, QVariant>>> TFrm_Jdyj_qyxx::enteredValues(QString *problem) const
{
    QList<std::pair<QString, QVariant>> values;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        // A number column stores the figure read, never the text typed
        // (a host may call the hook without the form's own checks).
        if (const NumberColumn *n = numberColumn(it.key())) {
            const std::optional<QVariant> v = columnValue(*n, it.value()->text(), problem);
            if (!v)
                return std::nullopt;
            values.append({it.key(), comparable(it.key(), *v)});
        } else {
            values.append({it.key(), it.value()->text().trimmed()});
        }
    }
    for (auto it = m_codes.cbegin(); it != m_codes.cend(); ++it)
        values.append({it.key(), comparable(it.key(), it.value()->currentData())});
    values.append({QStringLiteral("KYRQ"), m_opened->date() <= kNoDate
                                               ? QVariant(QMetaType::fromType<QString>())
                                               : QVariant(m_opened->date().toString(QStringLiteral("yyyy-MM-dd")))});
    for (auto it = m_pairs.cbegin(); it != m_pairs.cend(); ++it) {
        const bool yes = it.value()->checkedId() == 1;
        values.append({it.key(), it.key() == QLatin1String("GDS_DM") ? (yes ? 11 : 12) : (yes ? 1 : 0)});
    }
    return values;
}

QVariant TFrm_Jdyj_qyxx::comparable(const QString &column, const QVariant &stored)
{
    if (column == QLatin1String("KYRQ")) {
        const QString text = stored.toString().left(10);
        return stored.isNull() || text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    }
    const bool number = numberColumn(column) != nullptr;
    const bool code = !number && column != QLatin1String("NSRSBH") && column != QLatin1String("NSRMC")
                      && column != QLatin1String("ZGSWJG");
    if (!number && !code)
        return stored.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(stored.toString());
    bool ok = false;
    const double d = stored.toDouble(&ok);
    if (stored.isNull() || !stored.isValid() || !ok)
        return stored.isNull() || !stored.isValid() || stored.toString().trimmed().isEmpty()
                   ? QVariant(QMetaType::fromType<double>())
                   : stored;   // a text some older copy holds: compared as it is
    return number ? QVariant(d) : QVariant(int(d));
}

QString TFrm_Jdyj_qyxx::caption(const QString &column)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("NSRSBH"), QStringLiteral("纳税人识别号")}, {QStringLiteral("NSRMC"), QStringLiteral("纳税人名称")},
        {QStringLiteral("QYLX_DM"), QStringLiteral("所属行业")},    {QStringLiteral("ZCZE"), QStringLiteral("资产总额")},
        {QStringLiteral("SYKJZD_DM"), QStringLiteral("适用会计制度")}, {QStringLiteral("CYRS"), QStringLiteral("从业人数")},
        {QStringLiteral("Hzhsff_dm"), QStringLiteral("坏账核算方法")}, {QStringLiteral("JWDKFF"), QStringLiteral("境外所得抵扣方法")},
        {QStringLiteral("ZGSWJG"), QStringLiteral("主管税务机关")}, {QStringLiteral("DWXZ_DM"), QStringLiteral("单位性质")},
        {QStringLiteral("ZCZB"), QStringLiteral("注册资金")},       {QStringLiteral("KYRQ"), QStringLiteral("开业日期")},
        {QStringLiteral("Sysl"), QStringLiteral("适用税率")},       {QStringLiteral("SDSYJFS"), QStringLiteral("所得税预缴方式")},
        {QStringLiteral("ZFJGBZ_DM"), QStringLiteral("总分机构")},  {QStringLiteral("SFGXQY"), QStringLiteral("高新技术企业")},
        {QStringLiteral("SfWlqy"), QStringLiteral("小型微利企业")}, {QStringLiteral("HZNSQY"), QStringLiteral("汇总纳税企业")},
        {QStringLiteral("GDS_DM"), QStringLiteral("国地税")}};
    return captions.value(column, column);
}

QString TFrm_Jdyj_qyxx::shownValue(const QString &column, const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("（空）");
    if (const NumberColumn *n = numberColumn(column)) {
        const QString text = shownNumber(*n, value);
        return n->kind == NumberColumn::Rate ? text + QLatin1Char('%') : text;
    }
    if (QComboBox *box = m_codes.value(column)) {
        const int i = box->findData(value.toInt());
        if (i > 0)
            return box->itemText(i);
    }
    if (column == QLatin1String("GDS_DM"))
        return value.toInt() == 11 ? QStringLiteral("国税") : QStringLiteral("地税");
    if (m_pairs.contains(column))
        return value.toInt() == 1 ? QStringLiteral("是") : QStringLiteral("否");
    if (value.typeId() == QMetaType::QString)
        return core::shownText(value);
    return value.toString();
}

void TFrm_Jdyj_qyxx::AUTORUN()
{
    close();
}

void TFrm_Jdyj_qyxx::FSaveQyx(QString &result)
{
    auto &c = conn();
    result.clear();
    try {
        QString problem;
        const auto entered = enteredValues(&problem);
        if (!entered) {
            result = problem;
            return;
        }
        // Against the record as stored now, under the write lock: a field
        // only another workstation changed since the form read it keeps what
        // it stored; a field both changed to different values is asked about.
        QList<core::EditedValue> values;
        for (const auto &[column, value] : *entered)
            values.append({column, caption(column), m_read.value(column), value,
                           !core::sameStoredValue(value, m_shown.value(column))});
        const core::StoredSave saved = core::saveAgainstStored(
            c, values, QStringLiteral("企业信息"),
            [&](sqlsrv::SqlConnection &conn) {
                QSqlQuery q = conn.exec(QStringLiteral("select * from JDYJ_Dj_Nsrxx where NSRID = ?"), {m_nsrid});
                if (!q.next())
                    throw sqlsrv::DbError(QStringLiteral("企业信息已被删除，不能保存。"));
                const QSqlRecord r = q.record();
                core::StoredValues stored;
                for (const auto &[column, value] : *entered)
                    stored.insert(column, comparable(column, q.value(r.indexOf(column))));
                return stored;
            },
            [&](sqlsrv::SqlConnection &conn, const core::StoredComparison &compared) {
                // Every field but those only another workstation changed: a
                // value the form shows otherwise than stored (a 国地税 code
                // that is neither) is stored as shown.
                QStringList sets;
                QVariantList params;
                for (const auto &[column, value] : *entered) {
                    if (compared.keptFromElsewhere.contains(column))
                        continue;
                    sets << column + QStringLiteral(" = ?");
                    params << value;
                }
                params << m_nsrid;
                conn.exec(QStringLiteral("update JDYJ_Dj_Nsrxx set ") + sets.join(QStringLiteral(", "))
                              + QStringLiteral(" where NSRID = ?"),
                          params);
                return QString();
            },
            [this](const QString &column, const QVariant &v) { return shownValue(column, v); });
        // Saved or not, the form shows what is stored now.
        load();
        if (saved.outcome != core::StoredSaveOutcome::Saved)
            return;
        result = QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        result = e.message();
    }
}

void TFrm_Jdyj_qyxx::save()
{
    if (QWidget *w = focusWidget())
        w->clearFocus();
    const QString number = m_texts.value(QStringLiteral("NSRSBH"))->text().trimmed();
    struct Check {
        bool failed;
        QString message;
        QWidget *field;
    };
    QString assetsProblem, staffProblem, wholeProblem;
    const std::optional<double> assets =
        core::readFigure(QStringLiteral("资产总额"), m_texts.value(QStringLiteral("ZCZE"))->text(), core::FigureKind::Amount, &assetsProblem);
    const std::optional<double> staff =
        core::readFigure(QStringLiteral("从业人数"), m_texts.value(QStringLiteral("CYRS"))->text(), core::FigureKind::Amount, &staffProblem);
    // A head count is whole: 1,234.5 persons is a typing error.
    const bool staffWhole = core::readWholeNumber(QStringLiteral("从业人数"), m_texts.value(QStringLiteral("CYRS"))->text(), 0,
                                                  core::kNoUpperBound, &wholeProblem)
                                .has_value();
    const QList<Check> checks = {
        {number.isEmpty(), QStringLiteral("纳税人识别号不能为空！"), m_texts.value(QStringLiteral("NSRSBH"))},
        {number.size() < 15 || number.size() > 20, QStringLiteral("请输入正确纳税人识别号！"), m_texts.value(QStringLiteral("NSRSBH"))},
        {m_texts.value(QStringLiteral("NSRMC"))->text().trimmed().isEmpty(), QStringLiteral("纳税人名称不能为空！"),
         m_texts.value(QStringLiteral("NSRMC"))},
        {!m_codes.value(QStringLiteral("QYLX_DM"))->currentData().isValid(), QStringLiteral("所属行业不能为空！"),
         m_codes.value(QStringLiteral("QYLX_DM"))},
        {m_texts.value(QStringLiteral("ZCZE"))->text().trimmed().isEmpty(), QStringLiteral("资产总额不能为空！"),
         m_texts.value(QStringLiteral("ZCZE"))},
        {!assets, assetsProblem, m_texts.value(QStringLiteral("ZCZE"))},
        {assets.value_or(0) <= 0, QStringLiteral("资产总额必须大于0！"), m_texts.value(QStringLiteral("ZCZE"))},
        {m_texts.value(QStringLiteral("CYRS"))->text().trimmed().isEmpty(), QStringLiteral("从业人数不能为空！"),
         m_texts.value(QStringLiteral("CYRS"))},
        {!staff, staffProblem, m_texts.value(QStringLiteral("CYRS"))},
        {staff.value_or(0) <= 0, QStringLiteral("从业人数必须大于0！"), m_texts.value(QStringLiteral("CYRS"))},
        {!staffWhole, wholeProblem, m_texts.value(QStringLiteral("CYRS"))},
        {!m_codes.value(QStringLiteral("SYKJZD_DM"))->currentData().isValid(), QStringLiteral("适用会计制度不能为空！"),
         m_codes.value(QStringLiteral("SYKJZD_DM"))},
        {!m_codes.value(QStringLiteral("Hzhsff_dm"))->currentData().isValid(), QStringLiteral("坏账核算方法不能为空！"),
         m_codes.value(QStringLiteral("Hzhsff_dm"))},
        {!m_codes.value(QStringLiteral("JWDKFF"))->currentData().isValid(), QStringLiteral("境外已缴纳所得税税款抵扣方法不能为空！"),
         m_codes.value(QStringLiteral("JWDKFF"))},
    };
    // The other number fields are read as the save will store them.
    QList<Check> all = checks;
    for (const char *column : {"ZCZB", "Sysl"}) {
        QLineEdit *field = m_texts.value(QLatin1String(column));
        QString problem;
        all.append({!columnValue(*numberColumn(QLatin1String(column)), field->text(), &problem), problem, field});
    }
    for (const Check &c : std::as_const(all)) {
        if (c.failed) {
            core::ShowMessageOK(c.message);
            c.field->setFocus();
            return;
        }
    }
    m_save->setEnabled(false);
    QString result;
    FSaveQyx(result);
    m_save->setEnabled(true);
    if (result == QLatin1String("0"))
        core::ShowMessageOK(QStringLiteral("保存成功！"));
    else if (!result.isEmpty())
        core::ShowMessageOK(QStringLiteral("保存失败:") + result);
}
