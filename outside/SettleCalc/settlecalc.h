#pragma once
// The settlement calculation and its bookkeeping: two staleness flags per firm
// (adjustments and annual return), the database version, declaration numbers
// and the firm's accounting link. Every routine works on the shared connection
// Conn and never opens a transaction of its own, so a caller that holds one
// decides whether these writes stay. Database errors are thrown as
// sqlsrv::DbError unless the routine answers a status text.

#include "settlecalc_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Told whenever the firm's figures or their out-of-date marks change: a
// calculation that changed a figure, a mark set or cleared. A page that shows
// a stored figure shows it again, current or marked out of date. It can be
// told inside a write transaction that is rolled back afterwards: a listener
// reads once the transaction has ended.
class SETTLECALC_EXPORT FigureNews : public QObject {
    Q_OBJECT
public:
    static FigureNews &instance();
    void tell() { emit changed(); }

signals:
    void changed();
};

// Brings every computed figure of the firm and year up to date and clears the
// adjustment flag; the annual return is marked out of date only when a
// computed figure changed: "ok", else the error's text. Runs the year's steps of
// ZOVO_DM_CALSTEP for the firm's accounting standard in order, each result
// rounded to two decimals; lines of the other standard read as zero. Works
// under a savepoint of its own inside the caller's transaction: a failing
// step takes back everything of this run, marks the adjustments out of date
// and answers the step's message. A run that changes no figure writes nothing.
SETTLECALC_EXPORT QString ZovoCalAll(int nsrid, int nd);
// Re-derives what depends on the firm's accounting standard: clears what the
// calculation computed for lines of the other standard; a figure cleared
// marks the adjustments and the return out of date. The caller then computes
// (ZovoCalAll) or marks the adjustments out of date (ZovoSetCalParamNstz).
// "ok", else the error's text (nothing changed then).
SETTLECALC_EXPORT QString ZovoCalKkzdChange(int nsrid, int nd);

// 0 when the adjustments are out of date (the caller then runs ZovoCalAll), else 1.
SETTLECALC_EXPORT int ZovoCheckIsCalNstz(int nsrid, int nd);
// Marks the adjustments (value 0) out of date, and with them the annual return,
// whose lines are built from those figures: "0", else the error's text.
SETTLECALC_EXPORT QString ZovoSetCalParamNstz(int nsrid, int nd, int value);
// 0 when the annual return is out of date, else 1.
SETTLECALC_EXPORT int ZovoCheckIsCalSbb(int nsrid, int nd);
// Marks the annual return current: "0", else the error's text.
SETTLECALC_EXPORT QString ZovoSetCalParamSbb(int nsrid, int nd);

// The logged-in firm's tax payable as display text ("#,##0.00"): the amount of
// the indicator that the setting 'YnseSwzbid' names (main-table line 30, 应纳税额).
SETTLECALC_EXPORT QString ZovoGetYnsr();
// The version the open year database reports (its 'DbVersion' setting); empty when it has none.
SETTLECALC_EXPORT QString ZovoGetDbVersion();
// A declaration number not used in the report store and not handed out before
// in this process for the same database.
SETTLECALC_EXPORT int ZOVoGetMaxSbBh();

// The firm's accounting link of the year as "name=value" lines (the logged-in
// firm and year without arguments). The list belongs to this library: callers
// read it, clear it and never free it.
SETTLECALC_EXPORT QStringList &ZovoGetCwRec();
SETTLECALC_EXPORT QStringList &ZovoGetCwRec(int nd, int nsrid);
// Stores the logged-in firm's accounting link of the year from seven texts:
// server, set code, set name, database, user, password, software type. No
// password is ever stored (the connection takes it from the database-login
// setting). "0", else the error's text.
SETTLECALC_EXPORT QString ZovoSetCwRec(const QStringList &values);
