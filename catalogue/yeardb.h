#pragma once
// Builds year databases from the catalogue (schema files and row files).

#include "serveradmin.h"
#include "sqlconnection.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace yeardb {

// The version of the tables and columns the catalogue builds. Raise it when a
// table or a column is added, so that databases built before are upgraded and
// programs built before refuse the newer databases. Each database keeps it as
// its user_version and as the row 'SchemaVersion' of ZOVO_DM_XTCX.
inline constexpr int kSchemaVersion = 15;

// The mark of a year database: SQLite's application_id, set when one is built
// or upgraded. A file without it is not taken for a year database (another
// program's SQLite file of such a name is refused and left as it is); only a
// year database built before the mark existed, known by its own settings table
// with the row 'DbVersion', is upgraded and marked.
inline constexpr int kApplicationId = 0x54445942;

// A fingerprint of the catalogue's files (schema, rows, forms). A database
// keeps the one it was built from in the row 'CatalogueStamp' of ZOVO_DM_XTCX,
// so that a changed catalogue reaches it even without a new schema version.
QString catalogueStamp(const QString &catalogueDir);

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
// The statements of the schema files as the engine of `dialect` takes them,
// in the order they run: on the embedded engine as written; on a server
// through serverSchemaStatement(), the views after every table (a server
// binds a view's tables when it is made).
bool schemaStatements(const QString &catalogueDir, const sqlsrv::Dialect &dialect, QStringList *statements,
                      QString *error);
// One statement of the schema files as a PostgreSQL server takes it, by one
// set of rules: "without rowid" dropped (the key's index serves); a computed
// column stored (the server computes none on reading); "real" and
// "numeric" made "double precision" (the server's "real" keeps six digits,
// its "numeric" computes otherwise than the embedded engine's doubles); the
// tables read in the order their rows were written ("order by rowid", see
// tablesReadInWrittenOrder()) given a "rowid" column the server numbers.
QString serverSchemaStatement(const QString &statement);
// The tables without a key that the program reads in the order their rows
// were written, by the embedded engine's row id.
const QStringList &tablesReadInWrittenOrder();
// Inserts the rows of `catalogueDir`/rows; false with a reason. The tables
// filled are added to `tables`.
bool loadRows(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error,
              QSet<QString> *tables = nullptr);
// Inserts the rows generated from the form sources `catalogueDir`/forms/*.txt; false with a reason.
bool loadForms(QSqlDatabase &db, const QString &catalogueDir, int year, QString *error,
               QSet<QString> *tables = nullptr);
// Splits a script into complete statements.
QStringList splitStatements(const QString &script);

// The lines of the prepayment return of a firm and period in JDYJ_JDSBMX
// (quarter 1 to 4, 0 for a monthly period; dates "yyyy-MM-dd"). Runs inside the
// caller's transaction and throws sqlsrv::DbError on failure.
void JdYj_calSbb(sqlsrv::SqlConnection &conn, int nsrid, int year, int quarter, const QString &start,
                 const QString &end);

// What a build did beside the new file.
struct BuildReport {
    QString backup;                 // the copy kept of the database replaced
    QStringList removedCompanions;  // journals and logs moved away from beside it
};

// Builds the year database of `year` in `dataFolder`. An existing database is
// replaced only when `replace` is set (else it is an error; an empty file
// counts as no database). The file appears only when complete. Replacing is
// refused while another connection writes the old database; the old one is
// kept as "<name>.db.<yyyyMMdd-HHmmss>.bak", and no journal or log is left
// beside the new file (one found there is kept beside the copy).
bool buildYearDatabase(const QString &catalogueDir, const QString &dataFolder, int year, bool replace,
                       QString *error, BuildReport *report = nullptr);

// Fills the empty database `database` of a PostgreSQL server with the year
// database of `year` in one transaction: the functions the catalogue's SQL
// needs (Dialect::functionsScript), the schema (schemaStatements), the rows
// converted to their columns' types, the schema version, mark and catalogue
// fingerprint. False with a reason; then nothing was made in it.
bool fillServerDatabase(const QString &catalogueDir, const sqlsrv::ServerAddress &server,
                        const sqlsrv::ServerLogin &login, const QString &database, int year, QString *error);

// Builds the year database of `year` on a PostgreSQL server: under a
// temporary name, renamed when complete. An existing database is replaced
// only when `replace` is set, and never while a workstation has it open; the
// old one is kept on the server as "<name>_<yyyyMMddHHmmss>_bak" (reported
// as the backup).
bool buildServerYearDatabase(const QString &catalogueDir, const sqlsrv::ServerAddress &server,
                             const sqlsrv::ServerLogin &login, int year, bool replace, QString *error,
                             BuildReport *report = nullptr);

// The schema version and catalogue fingerprint an open year database carries
// (0 and empty for a database built before they were kept).
int schemaVersionOf(sqlsrv::SqlConnection &conn);
// The application_id the open database carries (0 when none).
int applicationIdOf(sqlsrv::SqlConnection &conn);
QString catalogueStampOf(sqlsrv::SqlConnection &conn);

enum class SchemaCheck { Current, Upgraded };

// Brings an open year database to the catalogue's schema: one built from an
// older catalogue (an older version, or the same version from other catalogue
// files) is copied to "<name>.db.<yyyyMMdd-HHmmss>.bak" and upgraded in place
// in one transaction: missing tables, columns and indexes added, views and
// triggers made again, the catalogue's own rows replaced, every other row
// kept; the year database's mark is set. Throws sqlsrv::DbError with a
// message for the user when the file is not a year database (see
// kApplicationId), the database is newer than this catalogue or the upgrade
// failed (then nothing changed).
SchemaCheck upgradeYearDatabase(sqlsrv::SqlConnection &conn, const QString &catalogueDir, QString *backup = nullptr);

// A year database the login offers: the name its server knows it by, the
// settlement year it holds and, on the embedded engine, its file.
struct OfferedYearDatabase {
    QString name;
    int year = 0;
    QString file;
    // False when this login (on the embedded engine, this user) may not read
    // it: listed so that choosing it says what to grant, never chosen unasked.
    bool readable = true;
};
struct OfferedYearDatabases {
    QList<OfferedYearDatabase> databases;   // newest year first, each year once
    // Embedded engine: files of a year database's name that are no database
    // at all (a damaged header, another kind of file), by file name: not
    // offered, and worth telling, since they may be a year's lost data.
    QStringList unreadableFiles;
};
// The year databases of the server whose "master" `master` is open on. Only
// a database whose name is a year database's ("KOVA_ZOVO" for 2008, else
// "KOVA_ZOVO" and the year's four digits, letter case aside) and which
// carries this program's mark (kApplicationId, or the settings of a year
// database built before the mark, which the login upgrades) is offered:
// another program's database, an empty one, or one of another name is left
// out, never an error. One whose mark this login may not read is offered as
// not readable. The mark costs one look per database of such a name: its
// file's header on the embedded engine (opened only when the header carries
// no mark at all); on a server the database's comment, read with the list
// in one answer, and only for a database whose comment does not carry the
// mark (one made before the comment was kept, or a stranger's) a session of
// its own for one query. Throws sqlsrv::DbError when the list cannot be read.
OfferedYearDatabases offeredYearDatabases(sqlsrv::SqlConnection &master);

// On a server the mark is also one line of the database's comment (the
// comment's other lines are kept), so that the list of the server's
// databases shows which are year databases.
QString commentMarkLine();
bool commentCarriesMark(const QString &comment);
// Adds the mark to the comment of the server database `conn` is open on when
// the comment lacks it (outside any transaction). Only the database's owner
// may: for another login the comment stays as it is (noted in the log) and
// the login goes on looking at that database's settings instead.
void markDatabaseComment(sqlsrv::SqlConnection &conn);

// What the login does with a year database it has opened: "0" when it may be
// used (upgraded first when older), else the message to show: the file is
// damaged, newer than this program, or could not be upgraded; `problem`, when
// given, gets the kind of failure (NoReadAccess: this login may not read it).
QString checkYearDatabaseForWork(sqlsrv::SqlConnection &conn, const QString &catalogueDir,
                                 sqlsrv::DbProblem *problem = nullptr);

} // namespace yeardb
