#pragma once
// What the embedded engine's connection asks of the whole-file check (see
// filecheck.h): when the file is opened and closed, before and after a write.
// The check and the rollback journal it looks into are the embedded
// engine's alone; a connection of another engine calls none of this.

#include "sqlconnection.h"

struct sqlite3;

namespace sqlsrv::filecheck {

// The connection has opened `file`: a file checked in this run (or found
// sound by an earlier run and unchanged since) is known sound as it stands,
// or its check's result is due before the first write.
void opened(SqlConnection &conn, const QString &file);
// The connection closes: what it knew of its file goes.
void closed(const SqlConnection &conn);

// True when the connection's writes must wait for the check's result.
bool writeWaits(const SqlConnection &conn);
// Before a write: waits for the whole-file check (spending the wait as the
// program asks); throws DamagedFile when the file is damaged.
void beforeWrite(SqlConnection &conn);
// After the connection's own commit: the file stays known sound when nobody
// else wrote meanwhile.
void afterOwnCommit(SqlConnection &conn);

// True when the open transaction has changed a page of the named database
// (main, temp or an attached one), as its rollback journal tells.
bool changedPages(sqlite3 *engine, const char *schema = "main");
// True when the open transaction has changed a page of any of the
// connection's databases.
bool changedAnything(sqlite3 *engine);

} // namespace sqlsrv::filecheck
