#pragma once
// The prior year's database: the year database one year before the open one,
// where the open one lives (its data folder or its server), always opened
// read-only. Routines answer status
// texts as their callers expect; only the loss carry-over writes, to the open
// year database.

#include "prioryearfetch_export.h"

#include "dataset.h"
#include "sqlconnection.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

// The name of the prior year's database (the year of the open database, or the
// login year when the open database is not a year database, minus one).
PRIORYEARFETCH_EXPORT QString GetSnSjkmc();

// "1" when that database exists (and, with a taxpayer number, holds that firm),
// "0" when it does not, any other text is an error message.
PRIORYEARFETCH_EXPORT QString CheckDataBase(const QString &name, const QString &nsrsbh);

// Opens the caller's connection read-only on that database, where the open
// year database lives: "ok", or the error's text.
PRIORYEARFETCH_EXPORT QString GetConn(sqlsrv::SqlConnection &conn, const QString &name);

// Opens the query with the select on that connection (values as "?" parameters).
// Throws sqlsrv::DbError.
PRIORYEARFETCH_EXPORT void ADO_Open(sqlsrv::SqlConnection &conn, sqlsrv::Dataset &query, const QString &sql,
                                    const QVariantList &params = {});

// What the prior year holds for a taxpayer. Kind "qyxx": the firm record as
// record text (empty when the firm is not there). Kind "MBKS": copies the
// firm's loss carry-over lines, moved on by a year, into the logged-in firm's
// lines of the open year database (inside the caller's transaction when one
// is open, else in one of its own) and answers "ok", else why nothing was
// copied (no prior-year database, no such firm there, another schema, a
// locked file). Another kind answers a message naming it. Errors answer their text.
PRIORYEARFETCH_EXPORT QString RetTqxx(const QString &nsrsbh, const QString &kind);

// Record text: items "column$value" joined by "&". Inside a value "%", "&" and
// "$" are written "%25", "%26" and "%24", so that no value can split an item.
PRIORYEARFETCH_EXPORT QString encodeTqxxValue(const QString &value);
PRIORYEARFETCH_EXPORT QString decodeTqxxValue(const QString &text);
// The items of a record text in order: trimmed column name and decoded value.
// Blank items and items without a name are skipped; an item without "$" has
// an empty value.
PRIORYEARFETCH_EXPORT QList<QPair<QString, QString>> parseTqxx(const QString &text);
