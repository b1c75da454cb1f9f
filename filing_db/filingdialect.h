#pragma once
// The parts of the filing statements that depend on the e-filing client's SQL
// dialect, kept in one place. The client keeps its dates as date-times; the
// stand-in client is SQLite behind the SQLite ODBC driver.

#include <QString>

namespace filingdb::dialect {

// A stored date as its eight digits "yyyymmdd", for comparison as text.
inline QString dateDigits(const QString &column)
{
    return QStringLiteral("strftime('%Y%m%d',") + column + QLatin1Char(')');
}

// A date-time value from a bound "yyyy-MM-dd" text (zs_sbbh keeps date-times).
inline QString dateTimeParameter()
{
    return QStringLiteral("DateTime(?)");
}

} // namespace filingdb::dialect
