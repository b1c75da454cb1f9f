#pragma once
// A database error carrying the text the user is shown.

#include <QString>
#include <stdexcept>

namespace sqlsrv {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The write was refused because the whole-file check found the database
// file damaged; nothing was written to it.
class DamagedFile : public DbError {
public:
    using DbError::DbError;
};

} // namespace sqlsrv
