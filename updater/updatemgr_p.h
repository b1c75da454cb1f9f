#pragma once
// Inside the updater's run: what its parts (updatemgr.cpp, the package's
// checks and the apply steps, the journal) share. Nothing here is for
// callers of updatemgr.h.

#include <QString>
#include <QtGlobal>

namespace sqlsrv {
class SqlConnection;
}

namespace upd {

// Room left on a disk beyond what an update itself needs.
constexpr quint64 kSpareBytes = 1024 * 1024;

// fileapply.cpp

// Moves `from` over `to` in one step, so that the file at `to` is never
// missing; false when it cannot.
bool renameOver(const QString &from, const QString &to);

// scriptapply.cpp

// Whether the year database `conn` is open on records that the script of
// `version` with the digest `digest` (hex) ran in it: its record is written
// first in the script's own transaction, so it is there exactly when that
// transaction was committed, whole or in part. Throws DbError.
bool scriptRecorded(sqlsrv::SqlConnection &conn, const QString &version, const QString &digest);

} // namespace upd
