#pragma once

// One write transaction around some work: committed when the work
// returns, rolled back (and the error passed on) when it throws, so that no
// caller can forget the rollback on one of its paths.

#include "sqlconnection.h"

#include <QString>

#include <type_traits>
#include <utility>

namespace sqlsrv {

namespace detail {
// Ends a failed transaction; the error that ended the work is the one worth
// reporting, so a failing rollback is not.
inline void rollbackQuietly(SqlConnection &conn)
{
    if (!conn.inTransaction())
        return;
    try {
        conn.rollbackTrans();
    } catch (...) {
    }
}
} // namespace detail

template <class Work>
auto runInTransaction(SqlConnection &conn, Work &&work) -> decltype(work())
{
    conn.beginTrans();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            std::forward<Work>(work)();
            conn.commitTrans();
        } else {
            auto result = std::forward<Work>(work)();
            conn.commitTrans();
            return result;
        }
    } catch (...) {
        detail::rollbackQuietly(conn);
        throw;
    }
}

// The same for work that may refuse: it answers an empty text to be
// committed, or the reason it refuses, and then everything it did is rolled
// back and the reason answered. An error rolls back and is passed on.
template <class Work>
QString commitUnlessRefused(SqlConnection &conn, Work &&work)
{
    conn.beginTrans();
    try {
        const QString refusal = std::forward<Work>(work)();
        if (refusal.isEmpty())
            conn.commitTrans();
        else
            conn.rollbackTrans();
        return refusal;
    } catch (...) {
        detail::rollbackQuietly(conn);
        throw;
    }
}

} // namespace sqlsrv
