#pragma once
// The one data module of the process: the connection Conn to the open year
// database, which carries every query and transaction of every module, and
// ConnCw to the firm's accounting-package database.

#include "corekit_export.h"
#include "sqlconnection.h"

#include <QObject>
#include <QString>

namespace core {

using Connection = sqlsrv::SqlConnection;

class COREKIT_EXPORT TDMSds : public QObject {
    Q_OBJECT
public:
    explicit TDMSds(QObject *parent = nullptr);
    Connection *Conn;
    Connection *ConnCw;
};

// Empty until the first Init_DB or Init_CwDB creates it.
COREKIT_EXPORT extern TDMSds *DMSds;

// The database login every connection text carries. It is a setting
// (HKEY_LOCAL_MACHINE\SOFTWARE\TaxDesk\Server, values "DbUser" and
// "DbPassword"); the password is never shown or logged.
struct DbLogin {
    QString user;
    QString password;
};
COREKIT_EXPORT DbLogin databaseLogin();

COREKIT_EXPORT QString Get_ConnStr(const QString &server, const QString &database);
COREKIT_EXPORT QString Get_ConnCwStr(const QString &server, const QString &database, const QString &user,
                                     const QString &password);

// Creates DMSds when missing, closes Conn and sets its connection text; does not open.
COREKIT_EXPORT void Init_DB(const QString &connectionText);
COREKIT_EXPORT void Conn_DB();      // opens Conn; throws sqlsrv::DbError
COREKIT_EXPORT void DisConn_DB();
// Closes then opens Conn; message "0" on success, else the error's text. Never throws.
COREKIT_EXPORT void Check_DB_Conn(QString &message);
// Points the package folder at "bpl\"; on failure the message gets the error.
COREKIT_EXPORT void Set_Param(QString &message);

// Sets ConnCw up from the current firm's active accounting-link rows of the
// login year and opens it. False (without a box) when there are no rows; an
// error is shown in a box and answers False.
COREKIT_EXPORT bool init_CwDbConn();
COREKIT_EXPORT void Init_CwDB(const QString &connectionText);
COREKIT_EXPORT void Conn_CwDB();
COREKIT_EXPORT void DisConn_CwDB();
COREKIT_EXPORT void Check_CwDB_Conn(QString &message);

// Closes both connections and frees the data module (program end, tests).
COREKIT_EXPORT void shutdownDataModule();

} // namespace core
