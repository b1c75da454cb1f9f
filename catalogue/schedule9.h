#pragma once
// Schedule 9 (depreciation and amortisation adjustments) of a firm and year:
// the fixed rows copied from the year's template, the summary rows worked out
// from the detail lines, and the detail lines drawn from the asset register.

#include "sqlconnection.h"

#include <QString>
#include <functional>

namespace yeardb {

// Copies the year's template rows to the firm's schedule (JLLX 2) when the
// firm has no rows for the year yet; true when rows were copied.
bool Fb9_copyTemplate(sqlsrv::SqlConnection &conn, int nsrid, int year);

// The tax adjustment of one line under the rule of the setting Zc002: rule 1
// keeps a negative adjustment; any other rule lowers the tax amount to the
// book amount instead (adjustment 0).
struct Fb9Adjustment {
    double taxAmount = 0;
    double adjustment = 0;
};
Fb9Adjustment CalNsTzE(double bookAmount, double taxAmount, int rule);
// The active Zc002 setting, 1 when there is none.
int Fb9_adjustmentRule(sqlsrv::SqlConnection &conn);

// The recalculation mark: marks the firm's adjustments out of date and answers
// "0", or answers a message.
using Fb9Mark = std::function<QString(int nsrid, int year)>;

// Works out the summary rows of the firm and year from its detail lines,
// inside the caller's transaction (database errors are thrown).
void Fb9_sumRows(sqlsrv::SqlConnection &conn, int nsrid, int year);
// The same in a transaction of its own, after the mark answered "0". Empty
// when done, otherwise the mark's answer or the database's error text (then
// nothing changed).
QString CalcFb9(sqlsrv::SqlConnection &conn, int nsrid, int year, const Fb9Mark &mark);

// Replaces the firm's imported detail lines of the year by one line per asset
// of the register with its book and tax figures at the year's end and its
// depreciation of the year, inside the caller's transaction. Empty when done,
// otherwise a message for the user (the caller then rolls back). Lines
// entered by hand are kept.
QString Fb9_importLines(sqlsrv::SqlConnection &conn, int nsrid, int year);
// The same as a transaction of its own: "ok" when done, otherwise a message
// for the user (then nothing changed).
QString Gen_Fb9(sqlsrv::SqlConnection &conn, int nsrid, int year);

} // namespace yeardb
