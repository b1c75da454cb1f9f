#pragma once
// Soundness of a connection's database file. Reading the whole of a large
// year database takes seconds, so opening one checks at once only the tables
// about to be read (tableProblems) and checks the whole file on a read-only
// connection in a thread of its own (checkWholeFileInBackground). Nothing
// waits for that check but a write: the commit of the connection's first
// transaction that changed a page, or its first statement that writes outside
// a transaction, waits for the result (a transaction's reads and unchanged
// writes go on meanwhile, its changed pages held in memory), and a damaged
// file is refused with the damage told (DamagedFile with damageText) before
// anything is written to it.
//
// A file found sound stays known sound as long as only this program's
// commits change it (the engine's data version tells another writer's commit
// apart): a clean check, and each such commit, is written down beside the file
// with the file's identity (see filecheck.cpp), so that a later run, or
// another workstation sharing the folder, finds the file known sound and does
// not read it whole again. A file changed by anything else (another program,
// pages rewritten by a disk fault or by hand, a file copied over it, a program
// that ended in the middle of a commit) no longer has the identity written
// down, and is checked whole again the next time it is opened for work.
//
// All of this is the embedded engine's: on a connection to a server nothing
// of it runs (the server keeps its own files), and every question answers
// "sound, nothing to wait for".

#include "sqlconnection.h"

#include <QStringList>

#include <functional>

namespace sqlsrv {

// The engine's quick check of the named tables and their indexes alone (names
// from the code only; "sqlite_master" is the schema; a table the file lacks
// is skipped): empty when sound, else what it found. Throws DbError when the
// check cannot run.
QString tableProblems(SqlConnection &conn, const QStringList &tables);

// Starts the whole-file check of the open file in the background, unless the
// file is known sound as it stands or its check already runs. From here on
// the connection's first write waits for the result. True when the file is
// known sound as it stands (nothing to wait for).
bool checkWholeFileInBackground(SqlConnection &conn);

// Starts the whole-file check of a database file no connection has opened
// yet (at start-up: the file the login opens first), at once; a connection
// that opens the file as it stands takes that check over instead of reading
// the whole file again.
void startWholeFileCheck(const QString &file);

// How a wait for a whole-file check is spent: called with the database's
// name, its file and a test that tells when the check has ended; it returns
// once the check has ended. Without one the waiting thread simply blocks.
using WholeFileWait = std::function<void(const QString &database, const QString &file, const std::function<bool()> &ended)>;

// The wait used by every write of the program that finds the check still
// running (the user-interface thread's: a window that keeps painting).
void setWholeFileWait(WholeFileWait wait);

// Waits for the whole-file check of the open file: empty when the file is
// sound (or no check was started for it in this run), else what the check
// found. A check that could not run in the background runs here. The wait is
// spent by `wait` (the one-argument form: by the installed one).
QString wholeFileProblems(SqlConnection &conn);
QString wholeFileProblems(SqlConnection &conn, const WholeFileWait &wait);

// What the user is told about a damaged file.
QString damageText(const SqlConnection &conn, const QString &problems);

// How many whole-file checks this run has started (each reads the whole file).
quint64 wholeFileChecksStarted();

// Forgets what this run knows of its files' checks, as the start of another
// run of the program would (tests); files the record beside them vouches for
// stay known sound.
void forgetWholeFileChecks();

// The file's identity as it stands: where the system has them, its inode,
// size, modification and change times to the nanosecond; the engine's change
// counter and a digest of the first page.
QString fileStamp(const QString &file);

} // namespace sqlsrv
