#pragma once
// Inside the data layer: what the two engines' error texts share.

#include "dberror.h"

#include <QVariantList>

class QSqlError;
class QSqlQuery;

namespace sqlsrv {

// The cause of an error of the PostgreSQL driver, from its SQLSTATE.
DbProblem classifyServerError(const QSqlError &error);

// True for a failed connection to a database the server does not have.
bool databaseMissing(const QSqlError &error);

// Runs a statement on a server's connection: with parameters prepared and
// bound in order, without them as it stands; false on failure (the error in q).
bool execOnServer(QSqlQuery &q, const QString &sql, const QVariantList &params);

// What a person is told when another workstation holds the database.
QString busyText();

} // namespace sqlsrv
