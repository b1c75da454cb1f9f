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
// Either way the copy is written beside the target under another name
// ("<file>.part") and put in place only when whole (synced to disk),
// replacing a file of that name; a failed copy leaves no file and an earlier
// one untouched. The copy holds every firm's data: it (and its ".part") is
// readable by its owner alone.
//
// The dump has a deadline, and its connection notices a server that stops
// answering as every connection of the program does (serverTcpOptions):
// a stalled server ends it, and with it everything it started, within
// seconds; on the user-interface thread the windows keep painting meanwhile
// and a progress window says what is copied and, after a few seconds,
// offers to stop waiting. A dump that reads nothing from the server for the
// answer's deadline (answerDeadline: a backend stopped or stalled on its
// disk, which the connection's keepalives do not notice), or that the
// person stops, is ended with its session on the server; nothing is copied.

#include <QString>

namespace sqlsrv {

class SqlConnection;

// Writes the copy of `conn`'s database to `file`. False with the reason in
// Chinese when the copy could not be made.
bool copyDatabase(SqlConnection &conn, const QString &file, QString *error);

// Puts a copy that copyDatabase wrote back in place of the database `conn`
// has open, as one change: afterwards the database holds what the copy holds
// and nothing else, or, when the restore fails, what it held before.
// Embedded: the engine's backup run the other way, from the copy into the
// open file (another workstation's transaction holds it up for a while, not
// for ever). On a server: in one transaction of a session of its own, every
// schema of the database that the login owns (and "public") is dropped and
// made again from the dump (pg_restore reads it, psql runs it), so that what
// was made after the copy goes too; the login must own the database's
// objects, as the one that made them does. `conn` must have no transaction
// open. False with the reason in Chinese.
bool restoreDatabase(SqlConnection &conn, const QString &file, QString *error);

// How long the server's dump (or its restore) may take before it is ended
// (milliseconds; 30 minutes unless set).
void setDumpDeadline(int milliseconds);
int dumpDeadline();

// Removes what copies cut off by a kill left in `folder` (their ".part"
// files); a copy still being made (by this or another program) keeps its
// own. Answers the files removed.
QStringList removeUnfinishedCopies(const QString &folder);

} // namespace sqlsrv
