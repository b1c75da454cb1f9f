#pragma once
// The monthly depreciation (amortisation) of an asset by method, and the
// yearly run that computes every month of the tax year for every asset of a
// firm on the book and the tax side and replaces the firm's rows in one
// transaction. No window is involved; the form only shows the outcome.

#include "assetstate.h"
#include "dmsds.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

namespace assets {

// A float column read as a whole number (lives, totals, periods done).
int wholeNumber(double value);

// One month's amount of one side. side "kj" selects the book rules, any
// other text the tax rules. method: the method code; c: salvage rate; V: value;
// N: net value; T: total periods (months, or the total workload); R: periods
// remaining; W: the month's workload. No effects.
double F_jtzj(int method, double c, double V, double N, int T, int R, double W, const QString &side);

// What one side of one asset brings into a month.
struct SideInput {
    int method = 0;        // code as a whole number
    double value = 0;      // yz / yz_sf
    double opening = 0;    // ljzj / ljzj_sf of the card and its changes
    double rate = 0;       // czl / czl_sf
    int life = 0;          // whole years, or the total workload
    int done = 0;          // periods (or workload) depreciated before the run
    double workload = 0;   // the month's workload, already rounded for the side
};

// The start month of an asset entered on `entry` in tax year `year`: its month
// in that year, 1 for an earlier year, 13 (never) for a later one.
int startMonth(const QDate &entry, int year);

// The run's amount for month m of one side: the exact rest in the last month
// (unrounded), 0 past the end, otherwise F_jtzj rounded to cents; never below
// 0. `book` selects the book side (workload method 4) or the tax side (2).
// `runSoFar` is what the run gave this side in the year's earlier months.
// *divisionTrap is set (and 0 answered) when a workload would have to be
// divided by a total workload of 0.
double monthAmount(const SideInput &in, bool book, int month, int start, double runSoFar,
                   bool *divisionTrap = nullptr);

struct DepreciationRow {
    int offset = 0;        // the id is the next free id of the table plus this
    int nsrid = 0;
    int zcid = 0;
    QDate zjrq;
    double bqzj = 0, bqzj_sf = 0;
    double yz = 0, yz_sf = 0;
    int yjsynx = 0, yjsynx_sf = 0;
    QString zcdl, zczl;
};

// The yearly run of one firm.
class DepreciationRun {
public:
    DepreciationRun(core::Connection &conn, int nsrid, int year);

    // Computes every month of the year. False with a message for the user
    // when an asset cannot be depreciated (nothing is then to be written);
    // database errors are thrown.
    bool compute(QString *message);
    const std::vector<DepreciationRow> &rows() const { return m_rows; }

    // Replaces the firm's rows by the computed ones in one transaction; on an
    // error everything is rolled back (the earlier rows stay) and the error
    // is thrown.
    void write();

    // Called with 0..1000 while computing.
    std::function<void(int)> onProgress;

private:
    core::Connection &m_conn;
    int m_nsrid;
    int m_year;
    std::vector<DepreciationRow> m_rows;
};

// Deletes every depreciation row of the firm in one transaction; throws.
void cancelDepreciation(core::Connection &conn, int nsrid);

} // namespace assets
