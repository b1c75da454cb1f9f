#pragma once
// The import of the monthly revenue and cost figures of the prepayment year
// from an account set of the accounting package into JDYJ_DM_Lrb.

#include "booksource.h"
#include "prepaydata.h"

#include <QStringList>

namespace prepay {

// The default accounts of the four items by accounting standard (1 or 2).
QStringList defaultAccounts(int standard);

// Prepares the firm's settings rows of the prepayment year (copied from its
// accounting-link settings, never a password) and its four accounts (the
// defaults of its standard) when it has none. Opens its own transaction.
void getUSERPARAM(sqlsrv::SqlConnection &conn, int nsrid, int year);
// The active settings rows as name -> value.
QMap<QString, QString> init_CwIP(sqlsrv::SqlConnection &conn, int nsrid, int year);
// Rewrites the seven settings rows after the set was chosen. Opens its own transaction.
void saveUserParams(sqlsrv::SqlConnection &conn, int nsrid, int year, const QString &server,
                    const books::AccountSet &set, const QString &user);
// The four mapped accounts (item 1 to 4) and saving them. saveqskm opens its own transaction.
QStringList accounts(sqlsrv::SqlConnection &conn, int nsrid, int year);
void saveqskm(sqlsrv::SqlConnection &conn, int nsrid, int year, const QStringList &codes);

// Imports the twelve months of the year (48 rows) in one transaction,
// replacing the firm's earlier rows of the year. Revenue items take the
// credit turnovers, cost items the debit ones; an account without movement in
// a month gives 0. "0" on success, else the reason (an account the set does
// not have, a set that cannot serve the year, a database error).
QString importlrb(const books::BookSource &source, sqlsrv::SqlConnection &conn, int nsrid, int year, int standard);

} // namespace prepay
