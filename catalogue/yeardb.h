#pragma once
// Builds year databases from the catalogue (schema files and row files).

#include "sqlconnection.h"

#include <QSqlDatabase>
#include <QString>

namespace yeardb {

// "KOVA_ZOVO" for 2008, "KOVA_ZOVO" + year otherwise.
QString databaseNameForYear(int year);
// The year a database name stands for (2008 for "KOVA_ZOVO"), 0 for other names.
int yearForDatabaseName(const QString &name);
// The version a year database reports.
QString databaseVersionForYear(int year);
// The catalogue folder next to the programs (or TAXDESK_CATALOGUE_DIR).
QString defaultCatalogueDir();

// Runs the schema files of `catalogueDir`/schema in name order; false with a reason.
bool applySchema(QSqlDatabase &db, const QString &catalogueDir, QString *error);
// Inserts the rows of `catalogueDir`/rows; false with a reason.
bool loadRows(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error);
// Inserts the rows generated from the form sources `catalogueDir`/forms/*.txt; false with a reason.
bool loadForms(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error);
// Splits a script into complete statements.
QStringList splitStatements(const QString &script);

// Builds the year database of `year` in `dataFolder`. An existing database is
// replaced only when `replace` is set (else it is an error). The file appears
// only when complete.
// The lines of the prepayment return of a firm and period in JDYJ_JDSBMX
// (quarter 1 to 4, 0 for a monthly period; dates "yyyy-MM-dd"). Runs inside the
// caller's transaction and throws sqlsrv::DbError on failure.
void JdYj_calSbb(sqlsrv::SqlConnection &conn, int nsrid, int year, int quarter, const QString &start,
                 const QString &end);

bool buildYearDatabase(const QString &catalogueDir, const QString &dataFolder, int year, bool replace,
                       QString *error);

} // namespace yeardb
