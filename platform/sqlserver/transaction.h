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

// A write of its own, or a part of the caller's: begins a transaction when
// the connection holds none, else sets a savepoint (SQLite refuses a nested
// BEGIN). Left without commit() — an error, an early return — it takes back
// what it wrote and no more: the whole transaction it began, or the work
// since its savepoint inside the caller's, which then decides about the rest.
class NestedTransaction {
public:
    NestedTransaction(SqlConnection &conn, const QString &savepoint)
        : m_conn(conn), m_savepoint(savepoint), m_nested(conn.inTransaction())
    {
        if (m_nested)
            m_conn.exec(QStringLiteral("savepoint ") + m_savepoint);
        else
            m_conn.beginTrans();
        m_open = true;
    }
    ~NestedTransaction() { rollback(); }
    NestedTransaction(const NestedTransaction &) = delete;
    NestedTransaction &operator=(const NestedTransaction &) = delete;

    bool nested() const { return m_nested; }

    void commit()
    {
        if (!m_open)
            return;
        if (m_nested)
            m_conn.exec(QStringLiteral("release savepoint ") + m_savepoint);
        else
            m_conn.commitTrans();
        m_open = false;
    }

    // Takes the work back now; the error that ended the work is the one
    // worth reporting, so a failing rollback is not.
    void rollback() noexcept
    {
        if (!m_open)
            return;
        m_open = false;
        try {
            if (!m_nested) {
                detail::rollbackQuietly(m_conn);
                return;
            }
            m_conn.exec(QStringLiteral("rollback to savepoint ") + m_savepoint);
            m_conn.exec(QStringLiteral("release savepoint ") + m_savepoint);
        } catch (...) {
        }
    }

private:
    SqlConnection &m_conn;
    QString m_savepoint;
    bool m_nested;
    bool m_open = false;
};

} // namespace sqlsrv
