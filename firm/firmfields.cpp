#include "firmfields.h"

#include "amounts.h"
#include "dmsds.h"
#include "textutils.h"
#include "typedfigure.h"

#include <QLocale>
#include <QSqlQuery>
#include <cmath>
#include <QRegularExpression>

namespace firm {

namespace {

struct Column {
    const char *name;
    ColumnKind kind;
};

// Table order of ZOVO_DJ_NSRXX (the prepayment copy has the same columns in the same order).
const Column kColumns[] = {
    {"NSRID", ColumnKind::Integer},     {"NSRSBH", ColumnKind::Text},      {"NSRMC", ColumnKind::Text},
    {"DJZCLX_DM", ColumnKind::Integer}, {"QYLX_DM", ColumnKind::Integer},  {"ZZJGDM", ColumnKind::Text},
    {"HSFS_DM", ColumnKind::Integer},   {"DWXZ_DM", ColumnKind::Integer},  {"ZCZB", ColumnKind::Decimal},
    {"SSHY_DM", ColumnKind::Integer},   {"KYRQ", ColumnKind::Date},        {"ZCRQ", ColumnKind::Date},
    {"ZCDZ", ColumnKind::Text},         {"SCJYDZ", ColumnKind::Text},      {"FDDBR", ColumnKind::Text},
    {"CWFZR", ColumnKind::Text},        {"BSR", ColumnKind::Text},         {"LXDH", ColumnKind::Text},
    {"ZFJGBZ_DM", ColumnKind::Integer}, {"JYFW", ColumnKind::Text},        {"KHYH", ColumnKind::Text},
    {"YHZH", ColumnKind::Text},         {"ZGSWJG", ColumnKind::Text},      {"HZNSQY", ColumnKind::Integer},
    {"SYKJZD_DM", ColumnKind::Integer}, {"GDS_DM", ColumnKind::Integer},   {"Sysl", ColumnKind::Decimal},
    {"SfWlqy", ColumnKind::Integer},    {"SFGXQY", ColumnKind::Integer},   {"CYRS", ColumnKind::Decimal},
    {"ZCZE", ColumnKind::Decimal},      {"SDSYJFS", ColumnKind::Integer},  {"JWDKFF", ColumnKind::Integer},
    {"SFHBZRKS", ColumnKind::Integer},  {"Szzcbl", ColumnKind::Decimal},   {"Hzhsff_dm", ColumnKind::Integer},
};

QLocale numberLocale()
{
    QLocale l(QLocale::English, QLocale::UnitedStates);
    return l;
}

} // namespace

bool firmColumnKind(const QString &column, ColumnKind *kind)
{
    for (const Column &c : kColumns) {
        if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            if (kind)
                *kind = c.kind;
            return true;
        }
    }
    return false;
}

QStringList firmColumns()
{
    QStringList names;
    for (const Column &c : kColumns)
        names << QString::fromLatin1(c.name);
    return names;
}

QVariant firmValueFromText(const QString &column, const QString &text, QString *error)
{
    ColumnKind kind;
    if (!firmColumnKind(column, &kind)) {
        if (error)
            *error = QStringLiteral("企业信息中没有“%1”列").arg(column);
        return QVariant();
    }
    const QString t = text.trimmed();
    auto bad = [&]() {
        if (error)
            *error = QStringLiteral("“%1”列的值“%2”无效").arg(column, text);
        return QVariant();
    };
    switch (kind) {
    case ColumnKind::Text:
        return hasNulCharacter(text) ? bad() : QVariant(text);
    case ColumnKind::Integer: {
        if (t.isEmpty())
            return QVariant(QMetaType::fromType<int>());
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return v;
        // "7.0" is what a decimal column of another database may give for 7.
        const double d = t.toDouble(&ok);
        if (ok && d == double(qlonglong(d)))
            return qlonglong(d);
        return bad();
    }
    case ColumnKind::Decimal: {
        if (t.isEmpty())
            return QVariant(QMetaType::fromType<double>());
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok && core::amountFits(d) ? QVariant(d) : bad();
    }
    case ColumnKind::Date: {
        if (t.isEmpty())
            return QVariant(QMetaType::fromType<QString>());
        QDate date = core::parseDate(t);
        if (!date.isValid())
            return bad();
        return t;
    }
    }
    return bad();
}

bool isTaxpayerNumber(const QString &number)
{
    static const QRegularExpression rule(QStringLiteral("^[0-9A-Za-z]{15,20}$"));
    return rule.match(number).hasMatch();
}

bool hasNulCharacter(const QString &text)
{
    return text.contains(QChar(0));
}

QString recordProblem(const sqlsrv::Dataset &record)
{
    const QString number = record.asString(QStringLiteral("NSRSBH")).trimmed();
    if (!isTaxpayerNumber(number))
        return QStringLiteral("请输入正确纳税人识别号！");
    for (const Column &c : kColumns) {
        const QString name = QString::fromLatin1(c.name);
        if (!record.hasField(name) || record.isNull(name))
            continue;
        if (c.kind == ColumnKind::Text && hasNulCharacter(record.asString(name)))
            return QStringLiteral("企业信息的“%1”含有空字符").arg(name);
        if (c.kind == ColumnKind::Decimal && !core::amountFits(record.asFloat(name)))
            return QStringLiteral("企业信息的“%1”超过14位整数").arg(name);
    }
    return QString();
}

Duplicate findDuplicate(const QString &number, const QString &name, int exceptId)
{
    // Letter case does not make another taxpayer: "91110x" and "91110X" are one number.
    // lower() folds ASCII letters only, on either engine, as the engines'
    // own case-blind comparison does; the Chinese of a name stays as it is.
    QSqlQuery q = core::DMSds->Conn->exec(
        QStringLiteral("select max(case when lower(NSRSBH) = lower(?) then 1 else 0 end), "
                       "max(case when lower(NSRMC) = lower(?) then 1 else 0 end) from ZOVO_DJ_NSRXX "
                       "where NSRID <> ?"),
        {number, name, exceptId});
    if (!q.next())
        return Duplicate::None;
    if (q.value(0).toInt() == 1)
        return Duplicate::Number;
    if (q.value(1).toInt() == 1)
        return Duplicate::Name;
    return Duplicate::None;
}

void setNewFirmValues(sqlsrv::Dataset &record)
{
    record.setValue(QStringLiteral("QYLX_DM"), 7);
    record.setValue(QStringLiteral("DWXZ_DM"), 3);
    record.setValue(QStringLiteral("ZCZB"), 0.0);
    record.setValue(QStringLiteral("ZFJGBZ_DM"), 8);
    record.setValue(QStringLiteral("HZNSQY"), 0);
    record.setValue(QStringLiteral("SYKJZD_DM"), 1);
    record.setValue(QStringLiteral("GDS_DM"), 11);
    record.setValue(QStringLiteral("Sysl"), 25.0);
    record.setValue(QStringLiteral("SfWlqy"), 0);
    record.setValue(QStringLiteral("SFGXQY"), 0);
    record.setValue(QStringLiteral("CYRS"), 0.0);
    record.setValue(QStringLiteral("ZCZE"), 0.0);
    record.setValue(QStringLiteral("SDSYJFS"), 268);
    record.setValue(QStringLiteral("JWDKFF"), 265);
    record.setValue(QStringLiteral("Szzcbl"), 0.0);
    record.setValue(QStringLiteral("Hzhsff_dm"), 416);
}

AmountEdit::AmountEdit(const QString &caption, Kind kind, QWidget *parent)
    : QLineEdit(parent), m_caption(caption), m_kind(kind)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // No key is dropped as it is typed: full-width digits, groups and signs
    // are read when the field is left, and a text that is no figure is named
    // at the save rather than silently changed ("1e5" into "15").
}

std::optional<QVariant> AmountEdit::parse(const QString &text, QString *problem) const
{
    if (text.trimmed().isEmpty())
        return QVariant();
    if (m_kind == Kind::Count) {
        const std::optional<qint64> v = core::readWholeNumber(m_caption, text, 0, core::kNoUpperBound, problem);
        return v ? std::optional<QVariant>(QVariant(double(*v))) : std::nullopt;
    }
    // An amount is stored to cents, as the field shows it once left.
    const std::optional<double> v = core::readFigure(m_caption, text, core::FigureKind::Amount, problem);
    return v ? std::optional<QVariant>(QVariant(core::DRound(*v, 2))) : std::nullopt;
}

std::optional<QVariant> AmountEdit::read(QString *problem) const
{
    if (text() != m_shown)
        return parse(text(), problem);
    // A count held with a fraction (stored so by an earlier version) is
    // refused as the same count typed would be.
    if (m_kind == Kind::Count && !m_value.isNull() && m_value.toDouble() != std::trunc(m_value.toDouble()))
        return parse(core::shortestDecimal(m_value.toDouble()), problem);
    return m_value;
}

QVariant AmountEdit::value() const
{
    return read().value_or(QVariant());
}

void AmountEdit::setValue(const QVariant &value)
{
    m_value = (value.isNull() || !value.isValid()) ? QVariant() : QVariant(value.toDouble());
    showValue();
}

void AmountEdit::showValue()
{
    const double v = m_value.toDouble();
    // A count with a fraction shows it, so that what the save refuses is seen.
    const int decimals = m_kind == Kind::Count && v == std::trunc(v) ? 0 : 2;
    if (m_value.isNull())
        m_shown.clear();
    else if (m_editing)
        m_shown = core::fixedText(v, 2);
    else
        m_shown = core::fixedText(v, decimals, numberLocale());
    setText(m_shown);
}

void AmountEdit::focusInEvent(QFocusEvent *event)
{
    m_editing = true;
    if (text() == m_shown)
        showValue();   // a text that did not read stays to be put right
    QLineEdit::focusInEvent(event);
}

void AmountEdit::focusOutEvent(QFocusEvent *event)
{
    m_editing = false;
    if (const std::optional<QVariant> v = read()) {
        m_value = *v;
        showValue();
    }
    QLineEdit::focusOutEvent(event);
}

} // namespace firm
