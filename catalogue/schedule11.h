#pragma once
// Schedule 11 (long-term equity investment income) of a firm and year: the
// sum row of the investee lines, the rows of the loss supplement and the
// carry-over of earlier years' investment transfer losses.

#include "sqlconnection.h"

namespace yeardb {

// Id of the supplement's total row and xh of the schedule's sum row.
constexpr int kFb11TotalId = 999999999;

// Rewrites the firm's sum row of the year (jllx 1, xh 999999999) from its
// lines, keeping its id (a new one when there is none).
void Fb11_rebuildSum(sqlsrv::SqlConnection &conn, int nsrid, int year);

// Gives the firm the supplement rows it lacks: one per earlier year (ids 1 to
// 5 for the fifth to the first year before `year`) and the total row. True
// when rows were added.
bool Fb11_supplementRows(sqlsrv::SqlConnection &conn, int nsrid, int year);

// Makes up the losses of the supplement, oldest year first, from this year's
// investment income (tax-exempt and taxable dividends and the transfer
// result of the sum row), and puts what was made up into the total row.
void Fb11_carryLosses(sqlsrv::SqlConnection &conn, int nsrid, int year);

} // namespace yeardb
