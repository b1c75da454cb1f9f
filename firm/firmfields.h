#pragma once
// The columns of the firm record and how their values are read from text, the
// values a new firm starts with, and the number fields of the firm form.

#include "dataset.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace firm {

enum class ColumnKind { Integer, Decimal, Text, Date };

// The kind of a firm-record column (any letter case); false when there is no such column.
bool firmColumnKind(const QString &column, ColumnKind *kind);
// Every column of the firm record, in table order.
QStringList firmColumns();

// A column's value read from text: an empty text is NULL; a text that the
// column cannot take answers an invalid QVariant and the reason.
QVariant firmValueFromText(const QString &column, const QString &text, QString *error);

// A taxpayer number: 15 to 20 letters and digits (it also names files and goes
// into addresses, so nothing else may be in it).
bool isTaxpayerNumber(const QString &number);
// A NUL character ends a text early in every file and program that reads it.
bool hasNulCharacter(const QString &text);

// The first value of the record that must never be stored: a taxpayer number
// that is not 15 to 20 letters and digits, a text with a NUL character, an
// amount beyond 14 integer digits. Empty when there is none.
QString recordProblem(const sqlsrv::Dataset &record);

// Another firm with this taxpayer number or this name, letter case ignored
// (firm `exceptId` itself does not count). Throws sqlsrv::DbError.
enum class Duplicate { None, Number, Name };
Duplicate findDuplicate(const QString &number, const QString &name, int exceptId);

// Puts the new-firm values into the current (new) row of the record.
void setNewFirmValues(sqlsrv::Dataset &record);

// A number field that may be empty: while it has the focus it shows the value
// for editing ("0.00"), otherwise with thousands separators and the given
// decimals ("#,##0.00" or "#,##0"). What is typed is read as every figure
// is (core::readFigure; a count whole, core::readWholeNumber): a text that
// does not read stays as typed, and the save names it with the field.
class AmountEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Kind { Amount, Count };
    AmountEdit(const QString &caption, Kind kind, QWidget *parent = nullptr);

    // NULL when empty, and when the text does not read (see read()).
    QVariant value() const;
    void setValue(const QVariant &value);
    bool isEmptyValue() const { return value().isNull(); }
    // The value the save takes: NULL when empty; nothing when the text is no
    // figure of the field's kind (a count that is not whole included), with
    // the reason naming the field in *problem.
    std::optional<QVariant> read(QString *problem = nullptr) const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showValue();
    std::optional<QVariant> parse(const QString &text, QString *problem) const;
    QString m_caption;
    Kind m_kind;
    QVariant m_value;
    QString m_shown;   // the text showValue put in; any other text was typed
    bool m_editing = false;
};

} // namespace firm
