#pragma once
// Inside the data layer: what the two engines' error texts share.

#include "dberror.h"

class QSqlError;

namespace sqlsrv {

// The cause of an error of the PostgreSQL driver, from its SQLSTATE.
DbProblem classifyServerError(const QSqlError &error);

// True for a failed connection to a database the server does not have.
bool databaseMissing(const QSqlError &error);

// What a person is told when another workstation holds the database.
QString busyText();

} // namespace sqlsrv
