#pragma once

// One write transaction around some work: committed when the work
// returns, rolled back (and the error passed on) when it throws, so that no
// caller can forget the rollback on one of its paths.

#include "sqlconnection.h"

#include <type_traits>
#include <utility>

namespace sqlsrv {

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
        if (conn.inTransaction()) {
            try {
                conn.rollbackTrans();
            } catch (...) {
                // The error that ended the work is the one worth reporting.
            }
        }
        throw;
    }
}

} // namespace sqlsrv
