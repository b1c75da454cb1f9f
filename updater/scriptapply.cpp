// The update's SQL script run in the year database as one transaction: a
// script an earlier run left there is not run again (its record, version and
// digest, is written first in the script's own transaction), the database is
// copied before the script and the journal names the copy, and a statement
// that ends the transaction stops the script there. Reading the script is
// scriptreading.cpp's; restoring the database from the copy is
// updatejournal.cpp's (with the record read here).
#include "updatemgr.h"
#include "updatemgr_p.h"

#include "apppaths.h"
#include "clock.h"
#include "connectiontext.h"
#include "databasecopy.h"
#include "datafolder.h"
#include "serveradmin.h"
#include "sqlconnection.h"
#include "updateutils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <sodium.h>

namespace upd {

namespace {

// The year database's record of the update scripts that ran in it.
const QLatin1String kAppliedTable("zovo_update_applied");

} // namespace

bool scriptRecorded(sqlsrv::SqlConnection &conn, const QString &version, const QString &digest)
{
    // A database no script has been recorded in has no record table yet;
    // asked for first, so that its absence is not logged as an error.
    if (!conn.dialect().tableExists(conn, QString(kAppliedTable)))
        return false;
    QSqlQuery q = conn.exec(QStringLiteral("select count(*) from %1 where version=? and script_sha256=?").arg(kAppliedTable),
                            {version, digest});
    return q.next() && q.value(0).toLongLong() > 0;
}

QString yearDbConnectionText(const QString &server, const QString &database)
{
    using sqlsrv::quoteConnectionValue;
    const sqlsrv::ServerLogin login = sqlsrv::configuredLogin();
    return QStringLiteral("Provider=SQLOLEDB.1;User ID=") + quoteConnectionValue(login.user) + QStringLiteral(";Password=")
        + quoteConnectionValue(login.password) + QStringLiteral(";Initial Catalog=") + quoteConnectionValue(database)
        + QStringLiteral(";Data Source=") + quoteConnectionValue(server.isEmpty() ? QStringLiteral(".") : server);
}

bool UpdateMgr::applySql(const VersionInfo &info)
{
    if (!doStatus(7))
        return fail(QStringLiteral("用户取消了数据库更新"));
    if (!QFileInfo(info.sqlFilePath).isFile())
        return true;
    sqlsrv::SqlConnection conn;
    conn.setConnectionText(yearDbConnectionText(m_settings.server, m_settings.databaseName));
    try {
        conn.open();
    } catch (const sqlsrv::DbError &e) {
        doStatus(8);
        return fail(QStringLiteral("无法连接到数据库：") + e.message());
    }
    // The script's record: its version and digest, written first in the
    // script's own transaction, so that it is in the database exactly when
    // the transaction was committed, whole or in part.
    const QByteArray scriptDigest = [&] {
        QByteArray d(crypto_hash_sha256_BYTES, '\0');
        const QByteArray text = info.statements.join(QLatin1Char('^')).toUtf8();
        crypto_hash_sha256(reinterpret_cast<unsigned char *>(d.data()), reinterpret_cast<const unsigned char *>(text.constData()),
                           quint64(text.size()));
        return d.toHex();
    }();
    const QString version = m_statement.version;
    const auto recorded = [&] { return scriptRecorded(conn, version, QString::fromLatin1(scriptDigest)); };
    // A script an earlier run left in the database (as updaters before this
    // one did when a later step failed) is not run again.
    bool alreadyRun = false;
    try {
        alreadyRun = recorded();
    } catch (const sqlsrv::DbError &e) {
        // The script's own transaction below meets the same fault and tells it.
        log(QStringLiteral("无法读取数据库更新记录：") + e.message());
    }
    if (alreadyRun) {
        log(QStringLiteral("版本%1的数据库更新此前已经执行，不再重复执行").arg(version));
        log(QStringLiteral(" "));
        conn.close();
        m_sqlApplied = true;
        m_scriptRanBefore = true;
        if (!doStatus(9))
            return fail(QStringLiteral("用户取消了数据库更新"));
        return true;
    }
    // The database is copied before the script runs, so the state before it is
    // kept: in the user's own folder, where the program keeps its backups too.
    // A file is copied as a file; a database server's database as the
    // server's own dump (pg_restore reads it).
    const QString file = conn.databaseFilePath();
    const QString backupDir = desk::userFolder(QStringLiteral("BACKUP"));
    const QString copy = QDir(backupDir).filePath(
        (conn.onServer() ? conn.databaseName() : QFileInfo(file).completeBaseName()) + QLatin1Char('_')
        + desk::clock().now().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("_update")
        + (conn.onServer() ? QStringLiteral(".dump") : QFileInfo(file).suffix().prepend(QLatin1Char('.'))));
    QString copyFailure;
    if (!QDir().mkpath(backupDir)) {
        copyFailure = QStringLiteral("无法建立目录%1").arg(backupDir);
    } else {
        sqlsrv::copyDatabase(conn, copy, &copyFailure);
    }
    if (!copyFailure.isEmpty()) {
        log(QStringLiteral("无法保留数据库的副本：") + copyFailure);
        log(QStringLiteral(" "));
        conn.close();
        doStatus(8);
        return fail(QStringLiteral("无法在%1保留数据库的副本，数据库没有改变：%2").arg(backupDir, copyFailure));
    }
    // The journal names the copy before the script runs: however the update
    // ends from here on (a later step fails, the updater is killed), the
    // database goes back with the files, from this copy, when the script's
    // record shows the script changed it.
    {
        QString why;
        if (!m_journalWritten)
            QDir(rollbackFolder(workFolder)).removeRecursively();
        JournalEntry entry;
        entry.database = {m_settings.server, m_settings.databaseName, copy, version, QString::fromLatin1(scriptDigest)};
        m_journal.append(entry);
        if (!QDir().mkpath(rollbackFolder(workFolder)) || !saveJournal(&why)) {
            m_journal.removeLast();
            conn.close();
            doStatus(8);
            return fail(QStringLiteral("无法写入更新记录，数据库没有改变：") + why);
        }
    }
    // The whole script is one transaction: the first failing statement undoes
    // all. Each piece runs as exactly one statement (the engine refuses more),
    // and after each the transaction must still be open: a statement that
    // ended it (committed or rolled back what ran so far) stops the script
    // there, and what it committed goes again with the rest of the update.
    bool committing = false;
    int ran = 0;   // statements run, empty ones included
    QString ended; // the statement that ended the script's transaction
    try {
        conn.beginTrans();
        conn.exec(QStringLiteral("create table if not exists %1 (version text not null, script_sha256 text not null, "
                                 "applied_at text not null)")
                      .arg(kAppliedTable));
        conn.exec(QStringLiteral("insert into %1 (version, script_sha256, applied_at) values (?, ?, ?)").arg(kAppliedTable),
                  {version, QString::fromLatin1(scriptDigest), QDateTime::currentDateTime().toString(Qt::ISODate)});
        // On a server a transaction can also be committed and another begun
        // in its place (COMMIT AND CHAIN): its id tells them apart.
        const auto transactionId = [&] {
            if (!conn.onServer())
                return QString();
            QSqlQuery q = conn.exec(QStringLiteral("select pg_catalog.pg_current_xact_id()::text"));
            return q.next() ? q.value(0).toString() : QString();
        };
        const QString id = transactionId();
        for (const QString &statement : info.statements) {
            ++ran;
            if (statement.isEmpty())
                continue;
            try {
                conn.execOne(statement);
            } catch (const sqlsrv::DbError &e) {
                log(QStringLiteral("执行：") + statement + QStringLiteral("出错，错误原因：") + e.message());
                log(QStringLiteral(" "));
                try {
                    conn.rollbackTrans();
                } catch (const sqlsrv::DbError &) {
                    // A transaction that is not ended is not saved either.
                }
                conn.close();
                doStatus(8);
                return fail(QStringLiteral("执行：") + statement + QStringLiteral("出错，错误原因：") + e.message()
                            + QStringLiteral("（数据库没有改变）"));
            }
            if (!conn.engineTransactionOpen()) {
                ended = statement;
                break;
            }
        }
        if (ended.isEmpty() && !id.isEmpty() && transactionId() != id)
            ended = QStringLiteral("（脚本中的某条语句）");
        if (ended.isEmpty()) {
            committing = true;
            conn.commitTrans();
            m_sqlApplied = true;
        }
    } catch (const sqlsrv::DbError &e) {
        const bool undone = !committing || !conn.onServer();
        try {
            if (conn.inTransaction())
                conn.rollbackTrans();
        } catch (const sqlsrv::DbError &) {
            // A transaction that is not ended is not saved either.
        }
        conn.close();
        doStatus(8);
        // A database server's commit that failed may have been done all the
        // same (its answer lost on the way): the record tells, and the
        // database goes back with the files when it is there.
        return fail(QStringLiteral("数据库更新失败：") + e.message()
                    + (undone ? QStringLiteral("（数据库没有改变）") : QStringLiteral("（无法确认数据库是否已经改变）")));
    }
    if (!ended.isEmpty()) {
        // The transaction is no longer the script's: what is open now (a
        // chained one) is rolled back, and the record says whether what ran
        // before was committed.
        try {
            if (conn.engineTransactionOpen() || conn.inTransaction())
                conn.rollbackTrans();
        } catch (const sqlsrv::DbError &) {
        }
        bool committed = true;   // when it cannot be read, the database goes back all the same
        try {
            committed = recorded();
        } catch (const sqlsrv::DbError &e) {
            log(QStringLiteral("无法读取数据库更新记录：") + e.message());
        }
        conn.close();
        log(QStringLiteral("执行：") + ended + QStringLiteral("后，脚本所在的事务已经结束"));
        log(QStringLiteral(" "));
        doStatus(8);
        const QString at = QStringLiteral("升级包的SQL脚本第%1条语句“%2”结束了脚本所在的事务，脚本在此停止，后面的语句没有执行")
                               .arg(ran)
                               .arg(ended.size() > 60 ? ended.left(60) + QStringLiteral("…") : ended);
        return fail(at + (committed ? QStringLiteral("；此前执行的语句已经提交到数据库")
                                    : QStringLiteral("；此前执行的语句已随事务回滚，数据库没有改变")));
    }
    conn.close();
    if (!doStatus(9))
        return fail(QStringLiteral("用户取消了数据库更新"));
    return true;
}

} // namespace upd
