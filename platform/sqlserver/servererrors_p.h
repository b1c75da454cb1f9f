#pragma once
// Inside the data layer: what the two engines' error texts share.

#include "dberror.h"

#include <QVariantList>

class QSqlError;
class QSqlQuery;

namespace sqlsrv {

// What a statement does, as a person is told what was being done.
enum class Activity { Reading, Saving, Restructuring, Other };
Activity activityOf(const QString &sql);

// The first `count` words of a statement, lower case (comments and brackets skipped).
QString firstWords(const QString &sql, int count);

// The cause of an error of the PostgreSQL driver, from its SQLSTATE and
// what the statement that met it does (a refused read is not a refused write).
DbProblem classifyServerError(const QSqlError &error, const QString &statement = QString());

// True for a failed connection to a database the server does not have.
bool databaseMissing(const QSqlError &error);

// Runs a statement on a server's connection: with parameters prepared and
// bound in order, without them as it stands; false on failure (the error in q).
bool execOnServer(QSqlQuery &q, const QString &sql, const QVariantList &params);

// What a person is told when another workstation holds the database.
QString busyText();

} // namespace sqlsrv
