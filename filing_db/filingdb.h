#pragma once
// The access layer to the e-filing client's database: one ODBC connection held
// as the state of the filing package it is compiled into (each package keeps
// its own), the lookups of the client's version and taxpayer, and the
// declaration rows of the prepayment return and of the related-party report.
//
// Every operation answers a status text: "ok" for success, anything else is a
// message for the user that the caller shows unchanged. The connection is
// made by FInit_Conn and opened by the first statement, so a missing data
// source or a refused login is reported by the lookup that ran into it;
// FFree_Conn closes it again, also after a failure.
//
// The data source, user and password are the installation's settings
// (filingsettings.h); they never appear in a message.

#include "filingsettings.h"
#include "textutils.h"
#include "settingsio.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace filingdb {

inline const QString kOk = QStringLiteral("ok");
// What FGenSbxxsMain answers when the user declined to replace a return
// already entered: nothing was written, and the caller stops quietly.
inline const QString kDeclined = QStringLiteral("declined");

// A connection of its own to the client's database under `name`, with the
// installation's data source and login (not opened), and an error of it as
// the user reads it (without the password).
QSqlDatabase addClientConnection(const QString &name);
QString clientErrorText(const class QSqlError &error);

// Connection (Closed -> Ready -> Open -> Closed).
QString FInit_Conn();
void FFree_Conn();
bool isReady();

// The client's install folder (WORK_PATH); empty when not set.
QString FGet_dzsb_path();

// The folder the user last filed into as files, the user's own setting;
// empty when none. Remembering never fails the filing.
QString rememberedFileFolder();
void rememberFileFolder(const QString &folder);

// The client database's version text (sys_param 'database_version').
QString FGet_dzsbversionS(QString &version);
QString FGet_dzsbversion(QString &version);
// The client's taxpayer: its number and name; exactly one qyxx row is required.
QString FGet_Nsrxx(QString &nsrbh, QString &nsrmc);
// The full taxpayer record (17 texts, see the positions in filingdb.cpp); `values`
// is left untouched on failure.
QString FGet_Nsrqtxx(QStringList &values);

// True when the client's version text sorts before the minimum, compared as
// plain text the way the client's versions have always been compared ("4.10"
// counts as older than "4.7").
bool versionBelow(const QString &version, const QString &minimum);
// The message when the client's taxpayer is not the firm.
QString taxpayerMismatch(const QString &own, const QString &client);

// The small operations of the layer. Reg_Read, Check_Null and nvl are the
// core's; ADO_Open and ADO_exe run on the layer's own connection and never on
// the year database. They throw FilingError.
using core::Check_Null;
using core::nvl;
using core::Reg_Read;
struct FilingError {
    QString text;
};
QSqlQuery ADO_Open(const QString &sql, const QVariantList &params = {});
void ADO_exe(const QString &sql, const QVariantList &params = {});

// A transaction of the caller around several writers (the related-party
// transfer writes all its tables in one). While it is open the writers join it
// instead of committing on their own. Status texts as above.
QString FBeginTrans();
QString FCommitTrans();
void FRollbackTrans();

// ---- the prepayment return (dates: fill date, period start, period end)

// The number of the period's declaration ('51'), allocated when missing.
QString FGet_getsbbh(const QDate &fill, const QDate &start, const QDate &end, int &number);
// "1" when a prepayment return is entered under the period's number, "0" when not, else a message.
QString FCheckssb(const QDate &fill, const QDate &start, const QDate &end);
QString FDeleteSbxx(const QDate &fill, const QDate &start, const QDate &end);
// Writes the return: the header, the report header and the 22 lines, each
// list holding the current and the cumulative amounts by line (at least 22).
// Asks before replacing a return already entered (kDeclined when refused).
QString FGenSbxxsMain(const QDate &fill, const QDate &start, const QDate &end, const QStringList &current,
                      const QStringList &cumulative);
// The 22 line texts (v2, v3) of the prepayment return in the client.
struct PrepayLine {
    QString item;
    QString detail;
};
const QVector<PrepayLine> &prepaymentLines();

// ---- the related-party report (period texts "yyyymmdd")

void FGetGlywsbbh(const QString &fill, const QString &start, const QString &end, QString &message, int &number);
void FCheckglywbb(const QString &start, const QString &end, QString &answer);
bool DelGlywSb(const QString &start, const QString &end);
// One table: `headers` holds the columns v1..v20 (20 lists), `lines` the
// columns xh, v1..v15, v28, v29, v30 (19 lists). Headers end at the first
// empty v1 (at most 100), lines at the first empty xh (at most 1000).
void FMakeGlywSb(const QString &start, const QString &end, int tableId, const QVector<QStringList> &headers,
                 const QVector<QStringList> &lines, QString &result);

} // namespace filingdb
