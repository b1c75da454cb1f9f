#pragma once
// What differs between the two engines of the year databases — the embedded
// SQLite files and a PostgreSQL server — as far as SQL and the catalog go,
// decided here and nowhere else. A module never asks which engine it runs on;
// it asks its connection's dialect for the piece that differs:
//
//     const sqlsrv::Dialect &d = conn.dialect();
//     if (d.tableExists(conn, QStringLiteral("ZOVO_DM_XTCX"))) ...
//     const QString where = d.nullSafeEquals(d.quoteIdentifier(column), notNull);
//
// Everything else is written once for both: "insert … on conflict … do
// nothing / do update", "substr(x, 6, 2)" for a month of a "yyyy-MM-dd" text,
// "lower(a) = lower(b)" for a comparison without regard to case,
// "cast(… as double precision)", "returning" instead of the engine's last row
// id, "case when … then 1 else 0 end" where a comparison is summed. The
// transaction mechanics (how a write transaction starts and waits for
// another workstation, whether it changed anything, a transaction the server
// aborted) are SqlConnection's, which keeps them behind beginTrans(),
// commitTrans(), rollbackTrans() and exec().

#include "dberror.h"
#include "serveraddress.h"

#include <QList>
#include <QString>
#include <QStringList>

class QSqlError;

namespace sqlsrv {

class SqlConnection;

// The key of a year database's one write lock on a server (an advisory lock;
// its keys are the database's own, so one constant serves every database).
inline constexpr qint64 kServerWriteLock = 0x5461784465736b31;   // "TaxDesk1"

// A column of a table as the engine describes it.
struct ColumnInfo {
    QString name;           // as the engine keeps it: declared case (embedded), lower case (server)
    QString type;           // declared type in lower case ("integer", "text", "double precision", …)
    bool notNull = false;
    int primaryKey = 0;     // position in the primary key from 1; 0 when not part of it
    bool generated = false; // computed by the database: never written
    QString defaultValue;   // the default's SQL text; empty when none
};

class Dialect {
public:
    virtual ~Dialect() = default;

    virtual Engine engine() const = 0;
    bool onServer() const { return engine() == Engine::PostgreSql; }

    // The Qt driver of the engine ("QSQLITE", "QPSQL").
    virtual QString driver() const = 0;

    // --- statements -----------------------------------------------------

    // The statements that begin a write transaction holding the database's
    // one write lock, for a client that may simply block while another
    // workstation writes (a tool, the test kit's other workstation).
    // SqlConnection::beginTrans() takes the same lock without blocking the
    // windows. Embedded: "begin immediate"; server: "begin" and the
    // database's advisory lock.
    virtual QStringList beginWriteStatements() const = 0;

    // A table or column name as a statement writes it. The schema creates
    // names unquoted, which the server keeps in lower case: a name quoted
    // there in its declared case would be another name, so it is folded.
    virtual QString quoteIdentifier(const QString &name) const = 0;

    // The condition that a column (as quoteIdentifier gives it) equals a
    // bound value, NULL equalling NULL. For a column that holds no NULL the
    // plain "=" (which the server answers from an index; its null-safe
    // comparison it never does).
    virtual QString nullSafeEquals(const QString &quotedColumn, bool notNull) const = 0;

    // The schema a name without one lies in ("main", "public").
    virtual QString defaultSchema() const = 0;

    // SQL creating the functions the year database's SQL relies on that the
    // engine lacks; empty when the connection provides them itself (the
    // embedded engine registers them on each connection). The server's:
    // round(x) and round(x, n) rounding half away from zero on the decimal
    // value, as desk::roundHalfAway (and the embedded engine) does. Run once
    // when a database is built; `create or replace`, so running it again is
    // harmless.
    virtual QString functionsScript() const = 0;

    // --- catalog (names compared without regard to letter case; an empty
    // --- schema is the default one; a schema the connection lacks has nothing)

    virtual bool tableExists(SqlConnection &conn, const QString &table, const QString &schema = QString()) const = 0;
    virtual bool viewExists(SqlConnection &conn, const QString &view, const QString &schema = QString()) const = 0;
    // Names in the engine's case, sorted without regard to case.
    virtual QStringList tableNames(SqlConnection &conn, const QString &schema = QString()) const = 0;
    virtual QStringList viewNames(SqlConnection &conn, const QString &schema = QString()) const = 0;
    // The table's columns in their order; empty when there is no such table.
    virtual QList<ColumnInfo> columns(SqlConnection &conn, const QString &table, const QString &schema = QString()) const = 0;
    // The primary key's columns in key order; empty without one.
    QStringList primaryKey(SqlConnection &conn, const QString &table, const QString &schema = QString()) const;

    // --- the year database's schema version and mark (0 when it has none):
    // embedded as the file's user_version and application_id, on the server
    // as the rows 'SchemaVersion' and 'ApplicationId' of ZOVO_DM_XTCX (the
    // setters need that table).

    virtual int schemaVersion(SqlConnection &conn) const = 0;
    virtual void setSchemaVersion(SqlConnection &conn, int version) const = 0;
    virtual int applicationId(SqlConnection &conn) const = 0;
    virtual void setApplicationId(SqlConnection &conn, int id) const = 0;

    // --- errors of a statement of this engine

    virtual DbProblem classify(const QSqlError &error) const = 0;

    static const Dialect &embedded();
    static const Dialect &server();
    static const Dialect &of(Engine engine);
};

} // namespace sqlsrv
