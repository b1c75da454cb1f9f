#pragma once
// A copy of the open database as a file, made before something changes it
// wholesale (an update of the program, an update's SQL script).
//
// Embedded: the engine's online backup into an SQLite file, page by page,
// consistent while other workstations go on writing (a write in progress
// holds the copy up for a while, not for ever). On a PostgreSQL server: the
// server's own dump (pg_dump, custom format, readable by pg_restore) of the
// database, made by the client tools of the workstation (the Debian package
// postgresql-client). The login reaches the dump only through the child's
// environment, never its command line; nothing of it is logged or told.
//
// Either way the copy is written beside the target under another name and
// put in place only when whole (synced to disk), replacing a file of that
// name; a failed copy leaves no file and an earlier one untouched.

#include <QString>

namespace sqlsrv {

class SqlConnection;

// Writes the copy of `conn`'s database to `file`. False with the reason in
// Chinese when the copy could not be made.
bool copyDatabase(SqlConnection &conn, const QString &file, QString *error);

} // namespace sqlsrv
