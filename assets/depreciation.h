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

// A float column read as a whole number (lives in years, periods or units of
// work done): 64-bit, so that a count of units never wraps.
qint64 wholeNumber(double value);

// One month's amount of one side. side "kj" selects the book rules, any
// other text the tax rules. method: the method code; c: salvage rate; V: value;
// N: net value; T: total periods (whole months, or the total workload as the
// card holds it, which need not be whole); R: periods remaining; W: the
// month's workload. No effects. In the last 24 months of the double-declining
// balance the amount is the net value less the salvage value spread evenly
// over the R remaining months.
double F_jtzj(int method, double c, double V, double N, double T, double R, double W, const QString &side);

// What one side of one asset brings into a month.
struct SideInput {
    int method = 0;        // code as a whole number (0 for one no side knows)
    double value = 0;      // yz / yz_sf
    double opening = 0;    // ljzj / ljzj_sf of the card and its changes
    double rate = 0;       // czl / czl_sf
    double life = 0;       // whole years, or the total workload as stored
    qint64 done = 0;       // periods (or units of work) depreciated before the run
    double workload = 0;   // the month's workload, already rounded for the side
};

// The first month of tax year `year` that depreciates an asset of class
// `assetClass` entered on `entry`: a fixed or biological asset (classes "1"
// and "2") from the month after entry (实施条例 art. 59), an intangible or a
// long-term deferred expense from the month of entry (arts. 67, 70); 1 for an
// asset entered earlier, 13 (never) for one entered later.
int startMonth(const QDate &entry, int year, const QString &assetClass);

// True when `method` is a method code of the side (book 1 to 4, tax 1 and 2).
bool knownMethod(int method, bool book);

// The run's amount for month m of one side: the exact rest in the last month
// (unrounded), 0 past the end, otherwise F_jtzj rounded to cents; never below
// 0, and 0 in every month for a method code the side does not know. `book`
// selects the book side (workload method 4) or the tax side (2). `runSoFar`
// is what the run gave the asset's present units on this side in the year's
// earlier months. `evenAmount`, when given, keeps the monthly amount of a
// double-declining asset's last two years: 0 until the first such month
// fixes it; the amount never takes the net value below the salvage value.
// *divisionTrap is set (and 0 answered) when a workload would have to be
// divided by a total workload of 0.
double monthAmount(const SideInput &in, bool book, int month, int start, double runSoFar,
                   bool *divisionTrap = nullptr, double *evenAmount = nullptr);

struct DepreciationRow {
    int offset = 0;        // the id is the next free id of the table plus this
    int nsrid = 0;
    int zcid = 0;
    QDate zjrq;
    double bqzj = 0, bqzj_sf = 0;
    double yz = 0, yz_sf = 0;
    qint64 yjsynx = 0, yjsynx_sf = 0;   // the lives (or total workloads) read as whole numbers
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

    // Reads the register, computes and replaces the firm's rows in one write
    // transaction, so that no other workstation can change an asset between
    // the reading and the writing. False with the message (nothing written)
    // when an asset cannot be depreciated; database errors are thrown after
    // the rollback.
    bool computeAndWrite(QString *message);
    const std::vector<DepreciationRow> &rows() const { return m_rows; }

    // Replaces the firm's rows by the computed ones in one transaction; on an
    // error everything is rolled back (the earlier rows stay) and the error
    // is thrown.
    void write();

    // Called with 0..1000 while computing.
    std::function<void(int)> onProgress;

private:
    void writeRows();   // inside the caller's transaction

    core::Connection &m_conn;
    int m_nsrid;
    int m_year;
    std::vector<DepreciationRow> m_rows;
};

// Deletes every depreciation row of the firm in one transaction; throws.
void cancelDepreciation(core::Connection &conn, int nsrid);

// What the user is told when a run of tax year `year` gave no asset of the
// firm any month: that the firm has no asset yet, or which assets start
// only after the year (a fixed or biological asset entered in December
// starts in January), instead of a success over an empty list. Throws on a
// database error.
QString nothingToDepreciate(core::Connection &conn, int nsrid, int year);

} // namespace assets
