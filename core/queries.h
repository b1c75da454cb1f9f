#pragma once
// The query routines every module reads and writes the year database through.
// Queries are datasets bound to the shared connection Conn; database errors
// are thrown as sqlsrv::DbError unless a routine says otherwise.

#include "corekit_export.h"
#include "dataset.h"
#include "dmsds.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace core {

using sqlsrv::Dataset;
using sqlsrv::DbError;

// Closes the query, binds it to Conn whatever connection it had, sets the text and opens it.
// The year database's connection of the data module; DbError "尚未连接数据库" without one.
COREKIT_EXPORT Connection &mainConnection();
COREKIT_EXPORT void ADO_Open(Dataset &query, const QString &sql);
// As ADO_Open with positional ("?") parameters bound to the values.
COREKIT_EXPORT void ADO_Open(Dataset &query, const QString &sql, const QVariantList &params);
// As ADO_Open, but executes the statement and leaves the query closed.
COREKIT_EXPORT void ADO_Exec(Dataset &query, const QString &sql);
COREKIT_EXPORT void ADO_Exec(Dataset &query, const QString &sql, const QVariantList &params);
// As ADO_Open; the query's parameters 0 to n-1 take the first n texts.
COREKIT_EXPORT void ADO_Open_P(Dataset &query, const QString &sql, const QStringList &params, int n);

// Lookups over "select <column> from <table> [where <condition>]". They always
// read through Conn, whatever connection is passed. Values a user typed go in
// as parameters ("?" in the condition), never into the condition text.
COREKIT_EXPORT QString Get_Str_Value(Connection *conn, const QString &table, const QString &column,
                                     const QString &condition, const QVariantList &params = {});
COREKIT_EXPORT double Get_Dou_Value(Connection *conn, const QString &table, const QString &column,
                                    const QString &condition, const QVariantList &params = {});
COREKIT_EXPORT int DB_Check_Exitsts(Connection *conn, const QString &table, const QString &condition,
                                    const QVariantList &params = {});
// The next free id: max(column) + 1, or 1 for no rows.
COREKIT_EXPORT int DB_Get_maxvalue(Connection *conn, const QString &table, const QString &column,
                                   const QString &condition, const QVariantList &params = {});
COREKIT_EXPORT QDateTime DB_Get_Sysdate();

// Saves the pending changes of the first n queries, in order, in one
// transaction on the connection. True on success (then the success message,
// when not empty, is shown). On any error: rolled back, the queries keep their
// pending changes, errorMessage gets the error's text and, when showErrors is
// set, failureText + "\n" + the text is shown. Never throws.
COREKIT_EXPORT bool ADO_Trans(Connection *conn, const QList<Dataset *> &queries, const QString &successMessage,
                              bool showErrors, int n, QString &errorMessage,
                              const QString &failureText = QStringLiteral("保存失败！"));

// Opens a module form modally by its form name (mode 0) and frees it afterwards.
COREKIT_EXPORT void Transfer_Mk(const QString &packageFile, const QString &formName, int mode, QString &message);
// Splits the text at ";" into consecutive elements of the array; fields beyond its size are dropped.
COREKIT_EXPORT void GetTranParam(const QString &text, QVector<QString> &fields);

} // namespace core
