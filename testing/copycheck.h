#pragma once
// Reads back a copy of a database that the program made (the backup before
// an update): an SQLite file is opened as it is; a database server's dump is
// listed with pg_restore --list and restored into a scratch database of the
// sandbox. Either way the rows of `sql` come from the copy itself.

#include "connectiontext.h"
#include "datafolder.h"
#include "serveradmin.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariantList>

namespace testkit {

// The first column of every row `sql` answers on the copy `file`; empty with
// the reason in *why when the copy cannot be read.
inline QVariantList readBackCopy(const Sandbox &sb, const QString &file, const QString &sql, QString *why)
{
    QVariantList rows;
    if (!onServer()) {
        const QString name = QStringLiteral("copycheck");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (!db.open()) {
                *why = db.lastError().text();
            } else {
                QSqlQuery q(db);
                if (!q.exec(sql))
                    *why = q.lastError().text();
                while (q.next())
                    rows << q.value(0);
            }
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }
    static int made = 0;
    const QString scratch = QStringLiteral("copy_check_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    sb.makeDatabase(scratch);
    const sqlsrv::ServerLogin login = sqlsrv::configuredLogin();
    QString host;
    int port = 0;
    sqlsrv::namesHost(sb.server(), &host, &port);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), host);
    env.insert(QStringLiteral("PGPORT"), QString::number(port));
    env.insert(QStringLiteral("PGUSER"), login.user);
    env.insert(QStringLiteral("PGPASSWORD"), login.password);
    const auto run = [&](const QStringList &arguments, QByteArray *out) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStandardPaths::findExecutable(QStringLiteral("pg_restore")), arguments);
        const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (out)
            *out = p.readAllStandardOutput();
        if (!ok)
            *why = QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
        return ok;
    };
    QByteArray list;
    if (!run({QStringLiteral("--list"), file}, &list))
        return rows;
    if (!list.contains("TABLE DATA public")) {
        *why = QStringLiteral("the dump lists no table data:\n") + QString::fromUtf8(list);
        return rows;
    }
    // The scratch database has the year database's functions already: the
    // dump's own replace them.
    if (!run({QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
              QStringLiteral("--exit-on-error"), QStringLiteral("--dbname=") + scratch, file},
             nullptr))
        return rows;
    sqlsrv::SqlConnection c;
    c.setConnectionText(QStringLiteral("Provider=SQLOLEDB.1;User ID=%1;Password=%2;Initial Catalog=%3;Data Source=%4")
                            .arg(sqlsrv::quoteConnectionValue(login.user), sqlsrv::quoteConnectionValue(login.password),
                                 scratch, sb.server()));
    try {
        c.open();
        QSqlQuery q = c.exec(sql);
        while (q.next())
            rows << q.value(0);
    } catch (const sqlsrv::DbError &e) {
        *why = e.message();
    }
    return rows;
}

} // namespace testkit
