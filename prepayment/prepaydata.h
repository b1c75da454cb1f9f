#pragma once
// The prepayment work's data steps on the year database, used by the forms of
// QuarterPrepay: a period's items and monthly detail, the extraction of the
// imported figures, the stored return and what the filing reads of it.
// Routines that throw do so with sqlsrv::DbError; they run inside the
// caller's transaction unless they say they open one.

#include "sqlconnection.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace prepay {

// The login's prepayment period.
struct Period {
    int nsrid = 0;
    int year = 0;
    int quarter = 0;      // 1 to 4; 0 in monthly work
    QString start;        // "yyyy-MM-dd"
    QString end;
    int mode = 1;         // 1 quarterly, 2 monthly
};
Period loginPeriod();

// The month of a period date (characters 6 and 7) and the quarter of a month.
int monthOf(const QString &date);
int quarterOfMonth(int month);

// The texts of quarter n (kind 1) or month n (kind 2) of a year; false for
// another kind or number (the texts are then left as they were).
bool GetSsqzr(int kind, int year, int number, QString &start, QString &end);

// ---- data entry

// Adds every catalogue item the period does not have yet (with its default
// amount); on the period's first creation the carried values are filled in.
// Opens its own transaction.
void CreatYjData(sqlsrv::SqlConnection &conn, const Period &p);

// The id of a monthly detail row: the year, "0", the month, "0", the item.
qint64 detailId(int year, int month, int item);
extern const QStringList kDetailNames;   // the four items' names, item 1 to 4

// Makes sure the quarter of the period has its four detail rows per month;
// missing rows are added at 0, the amounts of the rows there are kept.
// Opens its own transaction.
void ensureQuarterDetail(sqlsrv::SqlConnection &conn, const Period &p);

// Runs the item calculation after an extraction (0), a revenue (1) or a cost
// (-1) detail save; empty on success, else the database's message.
QString calcwsj(sqlsrv::SqlConnection &conn, const Period &p, int flag);

// Copies the imported monthly figures into the detail of the period's months;
// an item without an imported row gets 0. "0" on success, else the error.
// Opens its own transaction.
QString Tqsj(sqlsrv::SqlConnection &conn, const Period &p);

// ---- the stored return

// Creates the period's return (header and the year's template lines) unless
// it exists. Opens its own transaction.
void createReturn(sqlsrv::SqlConnection &conn, const Period &p);
// Computes the period's return in a transaction of its own; empty on success,
// else the database's message.
QString computeReturn(sqlsrv::SqlConnection &conn, const Period &p);

struct ReturnLine {
    int xh = 0;
    QString dataType;
    QString bqje;
    QString ljje;
};
struct StoredReturn {
    bool found = false;
    int sbbh = 0;
    QString nsrsbh, nsrmc, tbrq, ssqr, sszr;
    QList<ReturnLine> lines;   // by xh
    const ReturnLine *line(int xh) const;
};
StoredReturn readReturn(sqlsrv::SqlConnection &conn, const Period &p);

// An amount of the return as text with two decimals ("0.00" for an empty one).
QString amountText(const QString &stored);

} // namespace prepay
