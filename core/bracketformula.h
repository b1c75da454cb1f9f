#pragma once
// The bracket formulas of the catalogue (the `Cal` texts of the workbench's
// category formulas and of the adjustment-items list):
//
//   "[nsrid]"            the firm id
//   "[ssnd]"             the settlement year
//   "[<id>,<column>]"    that column of the firm's value row of indicator <id>
//   "[0,<select>]"       field X of the select's first row ("0" when none or empty)
//
// Once every bracket is replaced the text is arithmetic (+ - * / ^, parentheses,
// comparisons, and the functions abs, min, max, sum, avg, round(x,n), if(c,a,b)),
// evaluated in double precision.

#include "corekit_export.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <stdexcept>

namespace core {

// A formula that cannot be evaluated: a malformed bracket, an unknown column,
// a failing select, an arithmetic error or a result that is not a finite number.
class COREKIT_EXPORT FormulaError : public std::runtime_error {
public:
    explicit FormulaError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct COREKIT_EXPORT BracketFormulaContext {
    int nsrid = 0;
    int ssnd = 0;
    // The text of a value column of the firm's row of an indicator (empty for
    // NULL). Unset: read from ZOVO_SWZBVALUE through Conn. The column has
    // already been checked to be one of the nine value columns.
    std::function<QString(int indicatorId, const QString &column)> indicatorValue;
    // Field X of the select's first row as text. Unset: run on Conn.
    std::function<QString(const QString &select)> selectValue;
    // Receives each stage of the text (for the workbench's diagnostic trace).
    std::function<void(const QString &line)> trace;
};

struct BracketFormulaOptions {
    // Round the result to two decimals (stored amounts); the adjustment-items
    // list shows its results unrounded.
    bool roundToCents = true;
    // Answer an empty text instead of throwing when the formula fails.
    bool emptyOnError = false;
};

// The firm's value rows that a set of formulas names, read in one statement
// and kept as the caller writes them: a save evaluates dozens of formulas,
// each reading a few indicators, and on a database server every read is a
// round trip. value() answers as the formulas' own reading does (the same
// text, the same error for a missing row); an indicator the texts did not
// name is read when asked. Made inside the caller's transaction, it sees what
// the transaction decides on; stored() must follow every write of a value
// the formulas may read.
class COREKIT_EXPORT IndicatorValues {
public:
    IndicatorValues(int nsrid, const QStringList &formulas);
    QString value(int indicatorId, const QString &column);
    void stored(int indicatorId, const QString &column, double amount);

private:
    int m_nsrid;
    QHash<int, std::array<QVariant, 9>> m_rows;
};

// True for zzje, ssje, tzje, tjje and je1 to je5 (any letter case).
COREKIT_EXPORT bool isValueColumn(const QString &column);
// The nine value columns of an indicator's row, in storage order (lower case).
COREKIT_EXPORT const QStringList &valueColumns();
// Replaces "[nsrid]", "[ssnd]" and every bracket pair; throws FormulaError.
COREKIT_EXPORT QString substituteBrackets(const QString &formula, const BracketFormulaContext &context);
// The value of an arithmetic text; an empty text is 0. Throws FormulaError.
COREKIT_EXPORT double evaluateArithmetic(const QString &expression);
// The formula's value as shortest decimal text (rounded to two decimals unless
// the options say otherwise). Throws FormulaError unless emptyOnError is set.
COREKIT_EXPORT QString EvaluateBracketFormula(const QString &formula, const BracketFormulaContext &context,
                                              const BracketFormulaOptions &options = {});

} // namespace core
