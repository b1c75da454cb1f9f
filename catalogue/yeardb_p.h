#pragma once
// Inside the year database's library: what its parts (the year*.cpp files)
// share. Nothing here is for callers outside the catalogue.

#include "yeardb.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace yeardb {

// yearschema.cpp

// A statement of the schema files without its comment lines (those before
// it among them), as written.
QString withoutCommentLines(const QString &statement);
// The statement without its comments' lines, lower case, for telling its kind.
QString statementHead(const QString &statement);
// The schema's statements for the engine with the file each comes from.
bool schemaStatementsFrom(const QString &catalogueDir, const sqlsrv::Dialect &dialect,
                          QList<QPair<QString, QString>> *statements, QString *error);

// yearrows.cpp

// The catalogue's rows and form rows inserted into the database `conn` is
// open on (a server's), each value bound as its column in `schema` takes it
// (empty: the database's own schema); false with a reason. The tables
// filled are added to `tables`.
bool loadServerRows(sqlsrv::SqlConnection &conn, const QString &schema, const QString &catalogueDir, int year,
                    QString *error, QSet<QString> *tables);

// yearstamp.cpp

// Writes the catalogue's schema version and fingerprint into a database being built.
bool stampDatabase(QSqlDatabase &db, const QString &catalogueDir, QString *error);
// Puts the mark into the comment `comment` of the server database `conn` is
// open on, unless it carries it (see markDatabaseComment).
void markComment(sqlsrv::SqlConnection &conn, const QString &comment);

// yearbuild.cpp

// Builds a complete year database into `file` (which must not exist).
bool buildFile(const QString &catalogueDir, const QString &file, int year, QSet<QString> *catalogueTables,
               QString *error);
// A free name for the copy of `file` kept when it is replaced or upgraded.
QString backupName(const QString &file);
// Builds the catalogue into the database `conn` is open on (a server's),
// inside the caller's transaction: into `schema` when one is named (made
// here; the functions and the mark are the database's, not the schema's),
// else into the database's own schema with the functions and the mark.
// Throws DbError; the tables given rows are added to `tables`, the
// statements run to `ran`.
void buildOnServer(sqlsrv::SqlConnection &conn, const QString &catalogueDir, int year, const QString &schema,
                   QSet<QString> *tables, QStringList *ran = nullptr);

} // namespace yeardb
