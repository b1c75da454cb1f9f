#pragma once
// The related-party transaction summary (table 603) takes its amounts from
// the goods, services, intangible-asset, fixed-asset and financing tables
// (604 to 608). Whatever changes those tables brings a stored summary up to
// date in the same way the summary's sheet does when it is opened and saved:
// its template read from the store, its catalogue formulas recalculated, and
// written back. Shared by the report's editor and the e-filing, which must
// never file a summary that disagrees with the tables it sums.

#include "cellreport.h"

#include <QString>

#include <functional>

namespace sqlsrv {
class SqlConnection;
}

namespace affiliate {

// The engine's profile for the related-party tables. `investedKey` is the
// taxpayer number of the invested enterprise of table 609 ("!btznsrsbh!"),
// read each time a statement is prepared; `block` gives "!Dssqr!" and "!Dsszr!".
sheetbind::Profile bindingProfile(sqlsrv::SqlConnection &conn, int loginYear, const sheetbind::ReportBlock &block,
                                  std::function<QString()> investedKey);

// yyyymmdd as yyyy-MM-dd (characters 1-4, "-", 5-6, "-", 7-8).
QString dashedDate(const QString &yyyymmdd);

// The tables whose amounts the summary sums.
inline bool feedsSummary(int bbid)
{
    return bbid >= 604 && bbid <= 608;
}

// Runs the catalogue formulas of `table` (zovo_Sys_BBCal, Zovo_Sys_BbAotuCal)
// for report `bbid`, each value from `cal` into its target cell of `sheet`,
// in the formulas' order; the caller recalculates the workbook once after.
// `refresh` writes as the recalculation on opening does: an alternative
// numeric cell takes a number, "0" in a text cell is left empty and plain
// numeric text goes in as a number. A protected sheet takes nothing. False,
// with the reason in `error`, when a numeric target gets no number; a
// statement that fails throws.
bool runFormulas(gridsheet::Workbook &book, int sheet, sqlsrv::SqlConnection &conn, const QString &table, int bbid,
                 bool refresh, const std::function<QString(const QString &)> &cal, QString *error);

// Brings the stored summary of the firm and year up to date with the stored
// tables 604 to 608. Nothing to do (true) when no summary is stored. Runs in
// the caller's transaction when one is open, else in its own. False with the
// reason in `error` when the template cannot be read or a statement fails;
// the caller's transaction is then to be rolled back.
bool refreshSummary(sqlsrv::SqlConnection &conn, int year, int nsrid, QString *error);

} // namespace affiliate
