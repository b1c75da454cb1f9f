// The data layer on either engine of the year databases (the test kit's
// switch picks it): a server name picks the engine, the login comes from the
// settings and stays out of every message, write transactions take turns,
// conflicts and refusals are told in Chinese, the dialect answers the
// catalog, and nothing of the embedded engine's file check runs on a server.

#include "connectiontext.h"
#include "databasecopy.h"
#include "diagnostics.h"
#include "dialect.h"
#include "filecheck.h"
#include "serveraddress.h"
#include "settingsstore.h"
#include "sqlconnection.h"
#include "transaction.h"
#include "testkit.h"

#ifdef TESTKIT_HAS_CORE
#include "dmsds.h"
#endif

#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

using namespace sqlsrv;

namespace {

const QString kServerKey = QStringLiteral("SOFTWARE\\TaxDesk\\Server");

// A small database of the test: a table with a key, a unique column and an
// amount.
QStringList smallSchema()
{
    return {QStringLiteral("create table t(a integer not null primary key, b text, c double precision)"),
            QStringLiteral("create unique index ix_t_b on t(b)")};
}

// A connection text for the database on `server` with a login (the test's
// own when none is given).
QString connectionText(const QString &server, const QString &database, const QString &user = QString(),
                       const QString &password = QString())
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=;User ID=%1;Password=%2;Initial Catalog=%3;Data Source=%4")
        .arg(quoteConnectionValue(user.isEmpty() ? qEnvironmentVariable("TAXDESK_TEST_PGUSER") : user),
             quoteConnectionValue(user.isEmpty() ? qEnvironmentVariable("TAXDESK_TEST_PGPASSWORD") : password),
             quoteConnectionValue(database), quoteConnectionValue(server));
}

QString connectionTo(const testkit::Sandbox &sb, const QString &database)
{
    return connectionText(sb.server(), database);
}

// Makes the small database in the sandbox and opens it on c.
void openSmallDatabase(const testkit::Sandbox &sb, SqlConnection &c)
{
    sb.makeDatabase(QStringLiteral("Y"), smallSchema());
    c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
    c.open();
}

QList<int> column(SqlConnection &c, const QString &sql)
{
    QList<int> out;
    QSqlQuery q = c.exec(sql);
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

QString messageOf(const std::function<void()> &work, DbProblem *problem = nullptr, QString *key = nullptr)
{
    try {
        work();
    } catch (const DbError &e) {
        if (problem)
            *problem = e.problem();
        if (key)
            *key = e.key();
        return e.message();
    }
    return QString();
}

QString diagnosticLog()
{
    QFile log(desk::diagnosticLogPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

class TestDataEngines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }

    // The one rule that maps a server name to an engine.
    void aServerNamePicksTheEngine_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("embeddedOnly");
        QTest::addColumn<QString>("engine");   // "embedded", "server" or "error"
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("dot") << "." << false << "embedded" << "" << 0;
        QTest::newRow("empty") << "" << false << "embedded" << "" << 0;
        QTest::newRow("(local)") << "(local)" << false << "embedded" << "" << 0;
        QTest::newRow("localhost stays the data folder") << "localhost" << false << "embedded" << "" << 0;
        QTest::newRow("a folder") << "<data>" << false << "embedded" << "" << 0;
        QTest::newRow("a missing folder") << "<root>/nowhere" << false << "error" << "" << 0;
        QTest::newRow("a host") << "db.office.lan" << false << "server" << "db.office.lan" << 5432;
        QTest::newRow("an address and port") << "192.168.1.20:6543" << false << "server" << "192.168.1.20" << 6543;
        QTest::newRow("IPv6 with port") << "[::1]:5433" << false << "server" << "::1" << 5433;
        QTest::newRow("port out of range") << "db:70000" << false << "error" << "" << 0;
        QTest::newRow("an instance path") << "SQLHOST\\INST" << false << "error" << "" << 0;
        QTest::newRow("account sets stay embedded") << "192.168.1.20" << true << "error" << "" << 0;
        QTest::newRow("account sets in a folder") << "<data>" << true << "embedded" << "" << 0;
    }
    void aServerNamePicksTheEngine()
    {
        QFETCH(QString, server);
        QFETCH(bool, embeddedOnly);
        QFETCH(QString, engine);
        QFETCH(QString, host);
        QFETCH(int, port);
        testkit::Sandbox sb;
        server.replace(QStringLiteral("<data>"), sb.dataDir()).replace(QStringLiteral("<root>"), sb.root());
        ServerAddress a;
        QString error;
        const bool ok = resolveAddress(server, &a, &error, embeddedOnly);
        QCOMPARE(ok, engine != QLatin1String("error"));
        if (!ok) {
            QVERIFY2(error.contains(QStringLiteral("不存在或无法访问")), qPrintable(error));
            return;
        }
        QCOMPARE(a.onServer(), engine == QLatin1String("server"));
        if (a.onServer()) {
            QCOMPARE(a.host, host);
            QCOMPARE(a.port, port);
        } else {
            QCOMPARE(QDir(a.folder).canonicalPath(), QDir(sb.dataDir()).canonicalPath());
        }
    }

    // A database is opened by its server's name, found without regard to
    // letter case; a missing one is told, never made.
    void opensTheDatabaseOfTheServer()
    {
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("KOVA_ZOVO2009"), smallSchema());
        SqlConnection c;
        int row = 0;
        for (const QString &name : {QStringLiteral("KOVA_ZOVO2009"), QStringLiteral("kova_zovo2009")}) {
            c.setConnectionText(connectionTo(sb, name));
            c.open();
            QVERIFY(c.isOpen());
            QCOMPARE(c.onServer(), testkit::onServer());
            QCOMPARE(c.dialect().onServer(), testkit::onServer());
            QCOMPARE(c.databaseFilePath().isEmpty(), testkit::onServer());
            QCOMPARE(c.serverText(), testkit::onServer() ? sb.server() : QString());
            c.exec(QStringLiteral("insert into t(a, b) values (?, ?)"), {++row, name});
        }
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), QList<int>({1, 2}));
        c.setConnectionText(connectionTo(sb, QStringLiteral("KOVA_ZOVO2010")));
        const QString missing = messageOf([&] { c.open(); });
        QVERIFY2(missing.contains(QStringLiteral("KOVA_ZOVO2010")) && missing.contains(QStringLiteral("不存在")),
                 qPrintable(missing));
        QVERIFY(!c.isOpen());
        c.setConnectionText(connectionTo(sb, QStringLiteral("master")));
        c.open();
        QSqlQuery q = c.exec(QStringLiteral("select count(*) from sysdatabases where name = 'KOVA_ZOVO2010'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // The functions the catalogue's SQL calls beside round(): amounts kept as
    // text read as numbers (tonum: the leading number, 0 without one, as the
    // embedded engine reads a text in arithmetic), and greatest/least of the
    // values that are not NULL. Both engines answer alike.
    void theCatalogueFunctionsAnswerAlike_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("expected");   // an invalid one: NULL
        QTest::newRow("a decimal text") << "tonum('12.5')" << QVariant(12.5);
        QTest::newRow("text after the number") << "tonum('12.5元')" << QVariant(12.5);
        QTest::newRow("blanks and a sign") << "tonum('  -3')" << QVariant(-3.0);
        QTest::newRow("a point first") << "tonum('.25')" << QVariant(0.25);
        QTest::newRow("an exponent") << "tonum('1e3')" << QVariant(1000.0);
        QTest::newRow("the empty text") << "tonum('')" << QVariant(0.0);
        QTest::newRow("no number") << "tonum('合计')" << QVariant(0.0);
        QTest::newRow("a number") << "tonum(7.5)" << QVariant(7.5);
        QTest::newRow("NULL") << "tonum(null)" << QVariant();
        QTest::newRow("a sum of texts") << "(select sum(tonum(b)) from t)" << QVariant(1004.75);
        QTest::newRow("greatest") << "greatest(1, 3.5, 2)" << QVariant(3.5);
        QTest::newRow("greatest past NULL") << "greatest(null, 2, null)" << QVariant(2.0);
        QTest::newRow("least") << "least(4, -1.5, 2)" << QVariant(-1.5);
        QTest::newRow("least of texts") << "least('b', 'a')" << QVariant(QStringLiteral("a"));
        QTest::newRow("all NULL") << "greatest(cast(null as integer), null)" << QVariant();
        QTest::newRow("rounding half a fen up") << "round(tonum('25621.045'), 2)" << QVariant(25621.05);
    }
    void theCatalogueFunctionsAnswerAlike()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, expected);
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("KOVA_ZOVO2009"), smallSchema());
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("KOVA_ZOVO2009")));
        c.open();
        int row = 0;
        for (const char *text : {"1000", "4.75元", "", "合计"})
            c.exec(QStringLiteral("insert into t(a, b) values (?, ?)"), {++row, QString::fromUtf8(text)});
        c.exec(QStringLiteral("insert into t(a) values (?)"), {++row});
        QSqlQuery q = c.exec(QStringLiteral("select ") + expression);
        QVERIFY(q.next());
        if (!expected.isValid()) {
            QVERIFY2(q.value(0).isNull(), qPrintable(q.value(0).toString()));
        } else if (expected.typeId() == QMetaType::QString) {
            QCOMPARE(q.value(0).toString(), expected.toString());
        } else {
            bool ok = false;
            QCOMPARE(q.value(0).toDouble(&ok), expected.toDouble());
            QVERIFY(ok);
        }
    }

    // master lists the server's databases; the login picks the year
    // databases from it by their name's pattern, newest first.
    void masterListsTheYearDatabasesByThePattern()
    {
        testkit::Sandbox sb;
        for (const QString &name : {QStringLiteral("KOVA_ZOVO"), QStringLiteral("KOVA_ZOVO2009"),
                                    QStringLiteral("KOVA_ZOVO2010x"), QStringLiteral("KOVA_ZOV"),
                                    QStringLiteral("Books")})
            sb.makeDatabase(name);
        SqlConnection master;
        master.setConnectionText(connectionTo(sb, QStringLiteral("master")));
        master.open();
        QSqlQuery q = master.exec(QStringLiteral("SELECT name FROM sysdatabases\n"
                                                 "  WHERE (substr(UPPER(name), 1, 9) = 'KOVA_ZOVO')\n"
                                                 "  and ((Length(Name) = 9) or (Length(Name) = 13))\n"
                                                 "  ORDER BY name desc"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QCOMPARE(names, QStringList({QStringLiteral("KOVA_ZOVO2009"), QStringLiteral("KOVA_ZOVO")}));
        QSqlQuery all = master.exec(QStringLiteral("select name from sysdatabases"));
        QStringList every;
        while (all.next())
            every << all.value(0).toString();
        for (const QString &name : {QStringLiteral("master"), QStringLiteral("Books"), QStringLiteral("KOVA_ZOV")})
            QVERIFY2(every.contains(name), qPrintable(every.join(QLatin1Char(' '))));
    }

    // The database login every connection text carries comes from the
    // settings (DbUser, DbPassword). A refused login, an unreachable server
    // and a missing database are told in Chinese; the password is in no
    // message and in no log.
    void theLoginComesFromTheSettingsAndStaysOutOfEveryMessage()
    {
#ifndef TESTKIT_HAS_CORE
        QSKIP("the connection texts of the program are built by the core");
#else
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("KOVA_ZOVO"), smallSchema());
        QFile::remove(desk::diagnosticLogPath());
        SqlConnection c;
        c.setConnectionText(core::Get_ConnStr(sb.server(), QStringLiteral("KOVA_ZOVO")));
        c.open();   // the sandbox's settings hold the login of the server
        c.close();
        const QString secret = QStringLiteral("Wrong-Secret-7731");
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, kServerKey,
                                                      QStringLiteral("DbPassword"), secret);
        // A host always names a server, whatever engine the tests run on.
        const QString unreachable = messageOf([&] {
            SqlConnection other;
            other.setConnectionText(core::Get_ConnStr(QStringLiteral("127.0.0.1:1"), QStringLiteral("KOVA_ZOVO")));
            other.open();
        });
        QVERIFY2(unreachable.startsWith(QStringLiteral("无法连接数据库服务器 127.0.0.1:1：")), qPrintable(unreachable));
        QStringList told{unreachable};
        if (testkit::onServer()) {
            c.setConnectionText(core::Get_ConnStr(sb.server(), QStringLiteral("KOVA_ZOVO")));
            DbProblem problem = DbProblem::Other;
            const QString refused = messageOf([&] { c.open(); }, &problem);
            QCOMPARE(problem, DbProblem::CannotOpen);
            QVERIFY2(refused.contains(QStringLiteral("拒绝了登录")) && refused.contains(sb.server()), qPrintable(refused));
            // What the server said, for whoever helps, in the log alone.
            QVERIFY2(diagnosticLog().contains(QLatin1String("authentication failed")), qPrintable(diagnosticLog()));
            told << refused;
        }
        told << diagnosticLog();
        const QString user = qEnvironmentVariable("TAXDESK_TEST_PGUSER");
        for (const QString &text : std::as_const(told)) {
            QVERIFY2(!text.contains(secret), qPrintable(text));
            QVERIFY2(user.isEmpty() || !text.contains(QLatin1Char('"') + user + QLatin1Char('"')), qPrintable(text));
            QVERIFY(!text.contains(QLatin1String("Password")));
        }
#endif
    }

    void transactionsKeepOrTakeBackTheirWork()
    {
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        c.beginTrans();
        QVERIFY_THROWS_EXCEPTION(DbError, c.beginTrans());   // no nesting
        c.exec(QStringLiteral("insert into t(a) values (?)"), {1});
        c.rollbackTrans();
        const quint64 commits = c.commitCount();
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (?)"), {2});
        c.commitTrans();
        QCOMPARE(c.commitCount(), commits + 1);
        // A transaction that changed nothing ends without a commit.
        c.beginTrans();
        c.exec(QStringLiteral("select count(*) from t"));
        c.exec(QStringLiteral("delete from t where a = 99"));
        c.commitTrans();
        QCOMPARE(c.commitCount(), commits + 1);
        // A write of its own commits once.
        c.exec(QStringLiteral("insert into t(a) values (3)"));
        QCOMPARE(c.commitCount(), commits + 2);
        // Closing with a transaction open rolls it back.
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (4)"));
        c.close();
        SqlConnection ro;
        ro.setConnectionText(connectionTo(sb, QStringLiteral("Y")) + QStringLiteral(";Mode=Read"));
        ro.open();
        QCOMPARE(column(ro, QStringLiteral("select a from t order by a")), QList<int>({2, 3}));
        DbProblem problem = DbProblem::Other;
        const QString refused = messageOf([&] { ro.exec(QStringLiteral("insert into t(a) values (5)")); }, &problem);
        QCOMPARE(problem, DbProblem::ReadOnly);
        QVERIFY2(refused.contains(QStringLiteral("只读")), qPrintable(refused));
    }

    // A save that reads before it writes waits for another workstation's
    // save, and then counts what that one saved: the two take turns.
    void twoWorkstationsTakeTurns_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("a transaction") << true;
        QTest::newRow("a write of its own") << false;
    }
    void twoWorkstationsTakeTurns()
    {
        QFETCH(bool, inTransaction);
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        testkit::OtherWorkstation other(sb.dataDir() + QStringLiteral("/Y.db"), QStringLiteral("insert into t(a) values (100)"),
                                        400);
        other.start();
        other.locked.acquire();
        QElapsedTimer waited;
        waited.start();
        if (inTransaction) {
            c.beginTrans();
            QSqlQuery n = c.exec(QStringLiteral("select count(*) from t"));
            QVERIFY(n.next());
            c.exec(QStringLiteral("insert into t(a) values (?)"), {n.value(0).toInt() + 1});
            c.commitTrans();
        } else {
            c.exec(QStringLiteral("insert into t(a) select count(*) + 1 from t"));
        }
        QVERIFY(other.wait(10000));
        QVERIFY(other.committed);
        QVERIFY2(waited.elapsed() >= 300, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), QList<int>({2, 100}));   // it counted the other's row
    }

    // The wait for another workstation's write lock is spent as the program
    // asks (its windows keep painting), and whatever runs meanwhile is
    // refused the connection instead of running in the middle of the wait.
    void aWaitForTheWriteLockIsSpentAsAsked()
    {
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        testkit::OtherWorkstation other(sb.dataDir() + QStringLiteral("/Y.db"), QStringLiteral("insert into t(a) values (100)"),
                                        300);
        int slices = 0;
        QString waitedFor, refused;
        setLockWait([&](const QString &database, qint64, int slice) {
            ++slices;
            waitedFor = database;
            if (refused.isEmpty())
                refused = messageOf([&] { c.exec(QStringLiteral("select count(*) from t")); });
            QThread::msleep(ulong(slice));
        });
        other.start();
        other.locked.acquire();
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        c.commitTrans();
        setLockWait({});
        QVERIFY(other.wait(10000));
        QVERIFY(slices > 0);
        QCOMPARE(waitedFor, QStringLiteral("Y"));
        QCOMPARE(refused, c.waitingText());
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), QList<int>({1, 100}));
    }

    // Held longer than the busy timeout: told in Chinese, the connection free
    // again. Also a statement waiting for another session's lock on a table.
    void aDatabaseStillLockedSaysAnotherWorkstationIsSaving_data()
    {
        QTest::addColumn<bool>("tableLock");
        QTest::newRow("the write lock") << false;
        QTest::newRow("a table lock") << true;
    }
    void aDatabaseStillLockedSaysAnotherWorkstationIsSaving()
    {
        QFETCH(bool, tableLock);
        const bool otherSaves = !tableLock || !testkit::onServer();
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        const int before = SqlConnection::busyTimeout();
        SqlConnection::setBusyTimeout(150);
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        SqlConnection::setBusyTimeout(before);
        const QString lockIt = !tableLock ? QStringLiteral("insert into t(a) values (100)")
                               : testkit::onServer() ? QStringLiteral("lock table t in access exclusive mode")
                                                     : QStringLiteral("insert into t(a) values (100)");
        testkit::OtherWorkstation other(sb.dataDir() + QStringLiteral("/Y.db"), lockIt, 1500);
        other.start();
        other.locked.acquire();
        DbProblem problem = DbProblem::Other;
        const QString message = messageOf(
            [&] {
                if (tableLock) {
                    // Reading outside the write lock: only the table's lock holds it.
                    c.exec(QStringLiteral("select count(*) from t"));
                    if (!testkit::onServer())
                        c.beginTrans();   // the embedded engine's readers wait only for a write
                } else {
                    c.beginTrans();
                }
            },
            &problem);
        QVERIFY(other.wait(10000));
        QVERIFY2(message.contains(QStringLiteral("另一工作站正在保存数据")), qPrintable(message));
        QCOMPARE(problem, DbProblem::Busy);
        QVERIFY(!c.inTransaction());
        c.beginTrans();   // free again
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        c.commitTrans();
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), otherSaves ? QList<int>({1, 100}) : QList<int>{1});
    }

    // A duplicate key is told (in the server's case in Chinese) with the
    // key's columns; the embedded engine keeps its own words, which the
    // firm's form reads.
    void aDuplicateKeyIsTold_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("key");
        QTest::newRow("primary key") << "insert into t(a, b) values (1, 'y')" << "a";
        QTest::newRow("unique column") << "insert into t(a, b) values (2, 'x')" << "b";
    }
    void aDuplicateKeyIsTold()
    {
        QFETCH(QString, statement);
        QFETCH(QString, key);
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        c.exec(QStringLiteral("insert into t(a, b) values (1, 'x')"));
        DbProblem problem = DbProblem::Other;
        QString refusedKey;
        const QString told = messageOf([&] { c.exec(statement); }, &problem, &refusedKey);
        QCOMPARE(problem, DbProblem::Duplicate);
        QCOMPARE(refusedKey.toLower(), key);
        if (testkit::onServer())
            QVERIFY2(told.contains(QStringLiteral("重复")) && told.contains(QStringLiteral("数据没有保存")), qPrintable(told));
        else
            QVERIFY2(told.contains(QLatin1String("UNIQUE constraint failed")), qPrintable(told));
        QCOMPARE(column(c, QStringLiteral("select a from t")), QList<int>{1});
    }

    // On a server a refused statement ends the transaction: every later
    // statement is refused with its error until the rollback, the commit
    // saves nothing and tells that error. A savepoint set before it takes
    // back only the refused part, on either engine.
    void anAbortedTransactionIsRefusedUntilRolledBack()
    {
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (2)"));
        const QString first = messageOf([&] { c.exec(QStringLiteral("insert into t(a) values (1)")); });
        QVERIFY(!first.isEmpty());
        QCOMPARE(c.transactionAborted(), testkit::onServer());
        if (testkit::onServer()) {
            QCOMPARE(messageOf([&] { c.exec(QStringLiteral("insert into t(a) values (3)")); }), first);
            QCOMPARE(messageOf([&] { c.prepared(QStringLiteral("select count(*) from t")); }), first);
            QCOMPARE(messageOf([&] { c.commitTrans(); }), first);
            QVERIFY(!c.inTransaction());
            QCOMPARE(column(c, QStringLiteral("select a from t order by a")), QList<int>{1});
        } else {
            c.rollbackTrans();   // the embedded engine goes on after a refused statement
        }

        // The refused part alone taken back.
        sqlsrv::runInTransaction(c, [&] {
            c.exec(QStringLiteral("insert into t(a) values (4)"));
            {
                NestedTransaction part(c, QStringLiteral("dup"));
                QVERIFY(part.nested());
                QVERIFY(!messageOf([&] { c.exec(QStringLiteral("insert into t(a) values (1)")); }).isEmpty());
            }   // rolled back to its savepoint
            QVERIFY(!c.transactionAborted());
            c.exec(QStringLiteral("insert into t(a) values (5)"));
        });
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), QList<int>({1, 4, 5}));

        // The same failure through a statement kept prepared, reported by its caller.
        c.beginTrans();
        QSqlQuery &insert = c.prepared(QStringLiteral("insert into t(a) values (?)"));
        insert.addBindValue(1);
        if (!insert.exec())
            QVERIFY(!messageOf([&] { c.throwError(insert.lastError()); }).isEmpty());
        QCOMPARE(c.transactionAborted(), testkit::onServer());
        c.rollbackTrans();
        QVERIFY(!c.transactionAborted());
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), QList<int>({1, 4, 5}));
    }

    // An error of a kind the program does not know is told in Chinese, in
    // one sentence: what was being done, what went wrong, what to do, and
    // the error's code. The server's own words (English, several lines) go
    // to the diagnostic log alone. Real errors of the server, through a
    // statement run at once and one kept prepared.
    void anErrorOfAnotherKindIsToldInChineseWithItsCode_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("serverWords");
        const QString check = QStringLiteral("请检查输入的数据；数据无误时，请把错误代码告知技术支持。");
        const QString logged = QStringLiteral("详细情况已记入程序日志。");
        QTest::newRow("a division by zero while reading")
            << "select 100 / (a - 1) from t" << false
            << "在读取数据时报告了错误：计算中出现了除以零（错误代码 22012）。" + check + logged << "division by zero";
        QTest::newRow("the same, prepared")
            << "select 100 / (a - ?) from t" << true
            << "在读取数据时报告了错误：计算中出现了除以零（错误代码 22012）。" + check + logged << "division by zero";
        QTest::newRow("a text for a number while saving")
            << "insert into t(a) values ('七')" << false
            << "在保存数据时报告了错误：某个值的格式与数据库要求的类型不符（错误代码 22P02）。数据没有保存。" + check + logged
            << "invalid input syntax for type integer";
        QTest::newRow("a missing value while saving")
            << "insert into t(b) values ('z')" << false
            << "在保存数据时报告了错误：缺少必须填写的数据（错误代码 23502）。数据没有保存。" + check + logged
            << "violates not-null constraint";
        QTest::newRow("a statement the server does not know")
            << "selec a from t" << false
            << QStringLiteral("在处理数据时报告了错误：程序的数据库语句与这个数据库不符（数据库的版本不符，或程序有误）（错误代码 42601）。"
                              "请把错误代码告知技术支持。") + logged
            << "syntax error";
    }
    void anErrorOfAnotherKindIsToldInChineseWithItsCode()
    {
        if (!testkit::onServer())
            QSKIP("the embedded engine's errors carry no SQLSTATE to tell them by");
        QFETCH(QString, statement);
        QFETCH(bool, prepared);
        QFETCH(QString, told);
        QFETCH(QString, serverWords);
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        c.exec(QStringLiteral("insert into t(a, b) values (1, 'x')"));
        QFile::remove(desk::diagnosticLogPath());
        DbProblem problem = DbProblem::Busy;
        const QString message = messageOf(
            [&] {
                if (!prepared) {
                    c.exec(statement);
                    return;
                }
                QSqlQuery &q = c.prepared(statement);
                q.bindValue(0, 1);
                if (!q.exec())
                    c.throwError(q.lastError());
            },
            &problem);
        QCOMPARE(problem, DbProblem::Other);
        QCOMPARE(message, QStringLiteral("数据库服务器 ") + sb.server() + told);
        QVERIFY2(diagnosticLog().contains(serverWords), qPrintable(diagnosticLog()));
        // The connection goes on.
        QCOMPARE(column(c, QStringLiteral("select a from t")), QList<int>{1});
    }

    // The errors of a kind the program knows, met on a real server: each
    // says what happened with the error's code, as those of other kinds do;
    // a statement the server's statement_timeout stopped is not told as
    // another workstation holding the database.
    void anErrorOfAKnownKindCarriesItsCode_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("told");
        QTest::newRow("a key stored already")
            << "insert into t(a, b) values (1, 'y')" << int(DbProblem::Duplicate)
            << "要保存的数据与数据库“Y”中已有的数据重复（a），数据没有保存（错误代码 23505）。";
        QTest::newRow("a missing table")
            << "select a from t_gone" << int(DbProblem::MissingObject)
            << "数据库“Y”缺少所需的表或列 t_gone （数据库已损坏、版本不符或不是本系统所用的数据库）（错误代码 42P01）。";
        QTest::newRow("a read-only transaction")
            << "set transaction read only; insert into t(a, b) values (2, 'y')" << int(DbProblem::ReadOnly)
            << "数据库“Y”只允许当前的数据库登录只读连接（只读事务 default_transaction_read_only），只能查看，不能保存修改（错误代码 25006）。";
        QTest::newRow("the server's statement timeout")
            << "set statement_timeout = 100; select pg_sleep(3)" << int(DbProblem::Other)
            << "没有在它允许的时间内完成这项操作（服务器设置的语句超时 statement_timeout），操作已被取消（错误代码 57014）。";
    }
    void anErrorOfAKnownKindCarriesItsCode()
    {
        if (!testkit::onServer())
            QSKIP("the embedded engine's errors carry no SQLSTATE to tell them by");
        QFETCH(QString, statement);
        QFETCH(int, problem);
        QFETCH(QString, told);
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        c.exec(QStringLiteral("insert into t(a, b) values (1, 'x')"));
        DbProblem got = DbProblem::Busy;
        const QStringList statements = statement.split(QStringLiteral("; "));
        const QString message = messageOf(
            [&] {
                c.beginTrans();
                auto end = qScopeGuard([&] {
                    if (c.inTransaction())
                        c.rollbackTrans();
                });
                for (const QString &sql : statements)
                    c.exec(sql);
            },
            &got);
        QCOMPARE(int(got), problem);
        QVERIFY2(message.contains(told), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("另一工作站")), qPrintable(message));
        // The connection goes on, nothing of it stored.
        QCOMPARE(column(c, QStringLiteral("select a from t")), QList<int>{1});
    }

    // A login that may not read the tables is told that, not that it may
    // not write; one that may not write is told what it can still do.
    void aLoginThatMayNotReadIsToldSo()
    {
        if (!testkit::onServer())
            QSKIP("the embedded engine has no logins");
        testkit::Sandbox sb;
        SqlConnection owner;
        openSmallDatabase(sb, owner);
        owner.exec(QStringLiteral("insert into t(a, b) values (1, 'x')"));
        // A login of the office's that may connect and nothing more.
        const QString role = QStringLiteral("taxdesk_reader_%1").arg(QCoreApplication::applicationPid());
        const QString password = QStringLiteral("Reader-%1").arg(QCoreApplication::applicationPid());
        owner.exec(QStringLiteral("create role %1 login password '%2'").arg(role, password));
        auto dropRole = qScopeGuard([&] { owner.exec(QStringLiteral("drop role if exists %1").arg(role)); });
        DbProblem problem = DbProblem::Other;
        QString read, write;
        {
            SqlConnection c;
            c.setConnectionText(connectionText(sb.server(), QStringLiteral("Y"), role, password));
            c.open();
            read = messageOf([&] { c.exec(QStringLiteral("select a from t")); }, &problem);
            QCOMPARE(problem, DbProblem::NoReadAccess);
            write = messageOf([&] { c.exec(QStringLiteral("insert into t(a) values (2)")); }, &problem);
            QCOMPARE(problem, DbProblem::ReadOnly);
        }
        QCOMPARE(read, QStringLiteral("数据库“Y”不允许当前的数据库登录读取表 t（该登录没有读取权限，错误代码 42501）。"
                                      "请检查设置中的数据库登录（DbUser），或请数据库服务器的管理员为它授予读写本系统各表的权限。"));
        // Refused wherever a write comes (a login's own preparing, a form, a
        // save): what the person can do, the table and the code, not a loss.
        QCOMPARE(write, QStringLiteral("数据库“Y”不允许当前的数据库登录写入表 t（该登录没有写入权限），只能查看，不能保存修改（错误代码 42501）。"
                                       "需要修改数据时，请检查设置中的数据库登录（DbUser），或请数据库服务器的管理员为它授予读写本系统各表的权限。"));
        QCOMPARE(column(owner, QStringLiteral("select a from t")), QList<int>{1});
    }

    // A statement the server is slow to answer leaves the calling thread
    // free: its wait is spent as the program asks (the windows paint), and
    // meanwhile nothing else runs a statement on the connection. Both for a
    // statement run at once and one kept prepared (whose caller runs it).
    void aSlowAnswerIsWaitedForAsTheProgramAsks_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::newRow("run at once") << false;
        QTest::newRow("kept prepared") << true;
    }
    void aSlowAnswerIsWaitedForAsTheProgramAsks()
    {
        if (!testkit::onServer())
            QSKIP("the embedded engine answers on the calling thread; its waits are for locks and checks");
        QFETCH(bool, prepared);
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        QStringList waits;
        setServerWait([&](const QString &what, const std::function<bool()> &ended, const std::function<void()> &) {
            waits << what;
            QEventLoop loop;
            QTimer poll;
            poll.setInterval(5);
            connect(&poll, &QTimer::timeout, &loop, [&] {
                if (ended())
                    loop.quit();
            });
            poll.start();
            loop.exec();
        });
        auto restore = qScopeGuard([] { setServerWait({}); });
        int ticks = 0;
        qint64 longest = 0;
        QString refused;
        QElapsedTimer since;
        QTimer tick;
        tick.setInterval(20);
        connect(&tick, &QTimer::timeout, this, [&] {
            ++ticks;
            longest = qMax(longest, since.restart());
            if (refused.isEmpty())
                refused = messageOf([&] { c.exec(QStringLiteral("select count(*) from t")); });
        });
        since.start();
        tick.start();
        if (prepared) {
            QSqlQuery &q = c.prepared(QStringLiteral("select pg_sleep(?)"));
            q.bindValue(0, 1.2);
            QVERIFY(q.exec());
        } else {
            c.exec(QStringLiteral("select pg_sleep(1.2)"));
        }
        tick.stop();
        QCOMPARE(waits, QStringList{QStringLiteral("正在等待数据库服务器 %1 答复").arg(sb.server())});
        QVERIFY(ticks > 0);
        QVERIFY2(longest < 900, qPrintable(QString::number(longest)));
        QCOMPARE(refused, c.waitingText());
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        QCOMPARE(column(c, QStringLiteral("select a from t")), QList<int>{1});
    }

    // A server that stops answering (a cut cable: no reply, no reset) is
    // noticed by the connection itself within half a minute, whether the
    // statement's words are never acknowledged or its answer never comes,
    // and told as a connection broken; the transaction stored nothing.
    void aSilentServerIsNoticedWithinHalfAMinute_data()
    {
        QTest::addColumn<bool>("frozenBefore");
        QTest::newRow("its words never acknowledged") << true;
        QTest::newRow("its answer never comes") << false;
    }
    void aSilentServerIsNoticedWithinHalfAMinute()
    {
        if (!testkit::inOwnNetwork())
            return testkit::runInOwnNetwork();
        QFETCH(bool, frozenBefore);
        testkit::ServerLink link;
        QVERIFY2(link.problem().isEmpty(), qPrintable(link.problem()));
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        SqlConnection c;
        c.setConnectionText(connectionText(link.server(), QStringLiteral("Y")));
        c.open();
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        if (frozenBefore)
            link.freeze();
        else
            link.freezeWhenSent("values (2)");
        QElapsedTimer waited;
        waited.start();
        DbProblem problem = DbProblem::Other;
        const QString told = messageOf([&] { c.exec(QStringLiteral("insert into t(a) values (2)")); }, &problem);
        const qint64 ms = waited.elapsed();
        QVERIFY(link.frozen());
        link.thaw();
        // Noticed by the connection's own watch on the silence (after 25 s),
        // well before the system's retries (a quarter of an hour).
        QVERIFY2(ms >= 15000 && ms <= 40000, qPrintable(QString::number(ms)));
        QCOMPARE(problem, DbProblem::CannotOpen);
        QCOMPARE(told, QStringLiteral("与数据库服务器 %1的连接已中断，数据没有保存。请检查网络和服务器后重新登录。").arg(link.server()));
        QCOMPARE(messageOf([&] { c.commitTrans(); }), told);
        SqlConnection again;
        again.setConnectionText(connectionText(link.server(), QStringLiteral("Y")));
        again.open();
        QCOMPARE(column(again, QStringLiteral("select a from t")), QList<int>{});
    }

    // A backend that takes the statement but never answers (stopped, as
    // one stalled on its disk: the kernel acknowledges, so the keepalives
    // see nothing) is given up at the answer's deadline: the statement is
    // cancelled on the server, and when even that gets no answer the
    // session is ended there and the connection given up as a cut one is.
    // Told; nothing stored, also once the backend runs again. A commit
    // given up is told as of unknown outcome, never as saved.
    void aStoppedBackendIsGivenUpAtTheDeadline_data()
    {
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("a statement of the save") << false;
        QTest::newRow("the commit") << true;
    }
    void aStoppedBackendIsGivenUpAtTheDeadline()
    {
        if (!testkit::onServer())
            QSKIP("a server's backend; the embedded engine answers on the calling thread");
        QFETCH(bool, atCommit);
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        const int deadlineBefore = answerDeadline();
        setAnswerDeadline(3000);
        auto restore = qScopeGuard([&] { setAnswerDeadline(deadlineBefore); });
        QSqlQuery q = c.exec(QStringLiteral("select pg_backend_pid()"));
        QVERIFY(q.next());
        const int pid = q.value(0).toInt();
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        testkit::BackendStop stop(QStringLiteral("select %1").arg(pid));
        QTRY_VERIFY(stop.stopped());
        QElapsedTimer waited;
        waited.start();
        DbProblem problem = DbProblem::Other;
        const QString told = atCommit ? messageOf([&] { c.commitTrans(); }, &problem)
                                      : messageOf([&] { c.exec(QStringLiteral("insert into t(a) values (2)")); }, &problem);
        const qint64 ms = waited.elapsed();
        // The deadline (3 s), the cancel's grace (3 s) and the end's (2 s).
        QVERIFY2(ms >= 3000 && ms < 12000, qPrintable(QString::number(ms)));
        QCOMPARE(problem, DbProblem::CannotOpen);
        // How many seconds it waited, as the driver counted them.
        static const QRegularExpression seconds(QStringLiteral("在(\\d+)秒内没有答复"));
        const QRegularExpressionMatch m = seconds.match(told);
        QVERIFY2(m.hasMatch() && qAbs(m.captured(1).toInt() * 1000 - ms) <= 1500, qPrintable(told));
        const QString waitedText = QStringLiteral("数据库服务器 %1在%2秒内没有答复（服务器停止了响应，或它的磁盘出了问题），"
                                                  "程序已停止等待，并断开了与服务器的连接。")
                                       .arg(sb.server(), m.captured(1));
        if (atCommit)
            QCOMPARE(told, waitedText + QStringLiteral("保存的最后一步（提交）已经发给服务器，但服务器没有确认：数据可能已经保存，"
                                                       "也可能没有保存。请在服务器恢复正常后重新登录，核对刚才保存的数据；"
                                                       "一再出现时，请通知数据库服务器的管理员。"));
        else
            QCOMPARE(told, waitedText + QStringLiteral("数据没有保存。请检查服务器后重新登录；一再出现时，请通知数据库服务器的管理员。"));
        if (!atCommit)
            QVERIFY(!messageOf([&] { c.commitTrans(); }).isEmpty());
        QVERIFY(!c.inTransaction());
        // The connection is given up: told as one broken.
        QCOMPARE(messageOf([&] { c.exec(QStringLiteral("select count(*) from t")); }),
                 QStringLiteral("与数据库服务器 %1的连接已中断，数据没有保存。请检查网络和服务器后重新登录。").arg(sb.server()));
        // Running again, the backend is ended by the server before it
        // stores anything (the commit it was sent included).
        stop.resume();
        QVERIFY(testkit::backendGone(pid, 15000));
        SqlConnection again;
        again.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        again.open();
        QCOMPARE(column(again, QStringLiteral("select a from t")), QList<int>{});
    }

    // The person stops waiting for a statement that is only slow: the
    // server cancels it at once, the transaction stores nothing, and the
    // session goes on.
    void aSlowStatementStoppedIsCancelledOnTheServer()
    {
        if (!testkit::onServer())
            QSKIP("a server's statement; the embedded engine answers on the calling thread");
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        QElapsedTimer since;
        setServerWait([&](const QString &, const std::function<bool()> &ended, const std::function<void()> &stop) {
            QVERIFY(stop);
            QEventLoop loop;
            QTimer poll;
            poll.setInterval(5);
            bool asked = false;
            connect(&poll, &QTimer::timeout, &loop, [&] {
                if (!asked && since.elapsed() >= 300) {
                    asked = true;
                    stop();
                }
                if (ended())
                    loop.quit();
            });
            poll.start();
            loop.exec();
        });
        auto restore = qScopeGuard([] { setServerWait({}); });
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        since.start();
        DbProblem problem = DbProblem::Busy;
        const QString told = messageOf([&] { c.exec(QStringLiteral("select pg_sleep(60)")); }, &problem);
        QVERIFY2(since.elapsed() < 5000, qPrintable(QString::number(since.elapsed())));
        QCOMPARE(told, QStringLiteral("已停止等待数据库服务器 %1的答复，服务器上的这项操作已经取消。数据没有保存。"
                                      "请稍后再试；服务器一再迟迟不答复时，请通知数据库服务器的管理员。")
                           .arg(sb.server()));
        QCOMPARE(problem, DbProblem::Other);
        c.rollbackTrans();
        setServerWait({});
        runInTransaction(c, [&] { c.exec(QStringLiteral("insert into t(a) values (2)")); });
        QCOMPARE(column(c, QStringLiteral("select a from t")), QList<int>{2});
    }

    // A workstation cut off in the middle of a save (its cable pulled while
    // its transaction holds the database's write lock): the server ends its
    // session within the bound the program asks of it, and the other
    // workstations save again. Until then they are told that another
    // workstation saves.
    void aWorkstationCutInsideASaveLetsTheOthersSaveAgain()
    {
        if (!testkit::inOwnNetwork())
            return testkit::runInOwnNetwork();
        testkit::ServerLink link;
        QVERIFY2(link.problem().isEmpty(), qPrintable(link.problem()));
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        SqlConnection cut;
        cut.setConnectionText(connectionText(link.server(), QStringLiteral("Y")));
        cut.open();
        QSqlQuery q = cut.exec(QStringLiteral("select pg_backend_pid()"));
        QVERIFY(q.next());
        const int pid = q.value(0).toInt();
        cut.beginTrans();
        cut.exec(QStringLiteral("insert into t(a) values (1)"));
        link.freeze();
        QElapsedTimer since;
        since.start();
        SqlConnection other;
        other.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        other.open();
        QStringList refusals;
        qint64 savedAfter = -1;
        while (since.elapsed() < 60000) {
            const QString why = messageOf([&] { runInTransaction(other, [&] { other.exec(QStringLiteral("insert into t(a) values (2)")); }); });
            if (why.isEmpty()) {
                savedAfter = since.elapsed();
                break;
            }
            refusals << why;
            QThread::msleep(500);
        }
        QVERIFY2(savedAfter >= 0, qPrintable(refusals.join(QLatin1Char('\n'))));
        // The session idle in its transaction is ended after 30 s.
        QVERIFY2(savedAfter >= 25000 && savedAfter <= 45000, qPrintable(QString::number(savedAfter)));
        QVERIFY(!refusals.isEmpty());
        for (const QString &why : std::as_const(refusals))
            QCOMPARE(why, QStringLiteral("另一工作站正在保存数据，数据库暂时被占用。请稍后再试。"));
        QVERIFY(testkit::backendGone(pid, 5000));
        link.thaw();
        QVERIFY(!messageOf([&] { cut.commitTrans(); }).isEmpty());
        QCOMPARE(column(other, QStringLiteral("select a from t")), QList<int>{2});
    }

    // A lock another session holds (not a save of another workstation,
    // whose write lock is waited for on its own) is told as what it is when
    // the statement's wait for it ends.
    void aLockOfAnotherSessionIsToldAsWhatItIs_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("save");
        QTest::newRow("a read while the table's structure changes")
            << QStringLiteral("begin; lock table t in access exclusive mode") << false;
        QTest::newRow("a save while another session holds the row")
            << QStringLiteral("begin; select a from t where a = 1 for update") << true;
    }
    void aLockOfAnotherSessionIsToldAsWhatItIs()
    {
        if (!testkit::onServer())
            QSKIP("a server's lock wait; the embedded engine's are the write lock's alone");
        QFETCH(QString, held);
        QFETCH(bool, save);
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        const int busyBefore = SqlConnection::busyTimeout();
        SqlConnection::setBusyTimeout(1500);
        auto restore = qScopeGuard([&] { SqlConnection::setBusyTimeout(busyBefore); });
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        c.exec(QStringLiteral("insert into t(a, b) values (1, 'x')"));
        // Another program's session on the same database, outside the
        // program's own turn-taking.
        SqlConnection holder;
        holder.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        holder.open();
        QSqlQuery(holder.database()).exec(held);
        QElapsedTimer waited;
        waited.start();
        DbProblem problem = DbProblem::Other;
        const QString told = save ? messageOf([&] {
                                        runInTransaction(c, [&] { c.exec(QStringLiteral("update t set b = 'y' where a = 1")); });
                                    }, &problem)
                                  : messageOf([&] { c.exec(QStringLiteral("select count(*) from t")); }, &problem);
        QVERIFY2(waited.elapsed() >= 1400 && waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(problem, DbProblem::Busy);
        QCOMPARE(told, QStringLiteral("数据库“Y”中所需的数据正被数据库服务器 %1上的另一个会话锁定（另一工作站正在升级或备份这个数据库、"
                                      "修改它的结构，或者服务器的管理员正在维护），等到了等待时限仍未释放。%2"
                                      "请稍后再试；一再出现时，请通知数据库服务器的管理员（错误代码 55P03）。")
                           .arg(sb.server(), save ? QStringLiteral("数据没有保存。") : QString()));
        QSqlQuery(holder.database()).exec(QStringLiteral("rollback"));
        QCOMPARE(column(c, QStringLiteral("select count(*) from t where b = 'x'")), QList<int>{1});
    }

    // A workstation that stops in the middle of a save (hung, the disk
    // swapping) has its session ended by the server after 30 s: its next
    // statement is told so, nothing stored.
    void aSaveLeftInTheMiddleIsEndedByTheServer()
    {
        if (!testkit::onServer())
            QSKIP("a server's session; the embedded engine has none");
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        QThread::sleep(32);
        DbProblem problem = DbProblem::Other;
        const QString told = messageOf([&] {
            c.exec(QStringLiteral("insert into t(a) values (2)"));
            c.commitTrans();
        }, &problem);
        QCOMPARE(problem, DbProblem::CannotOpen);
        QCOMPARE(told, QStringLiteral("数据库服务器 %1结束了这个连接：一项保存在中途停了30秒以上没有继续，服务器已撤销它，数据没有保存。"
                                      "请重新登录后再试（错误代码 25P03）。")
                           .arg(sb.server()));
        SqlConnection again;
        again.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        again.open();
        QCOMPARE(column(again, QStringLiteral("select count(*) from t")), QList<int>{0});
    }

    // A result read while other statements run on the connection keeps all its rows.
    void aResultKeepsItsRowsWhileOtherStatementsRun()
    {
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        sqlsrv::runInTransaction(c, [&] {
            for (int i = 1; i <= 7; ++i)
                c.exec(QStringLiteral("insert into t(a) values (?)"), {i});
        });
        QSqlQuery rows = c.exec(QStringLiteral("select a from t order by a"));
        QList<int> read;
        while (rows.next()) {
            read << rows.value(0).toInt();
            QSqlQuery inner = c.exec(QStringLiteral("select count(*) from t where a <= ?"), {read.last()});
            QVERIFY(inner.next());
            QCOMPARE(inner.value(0).toInt(), read.last());
            QSqlQuery &kept = c.prepared(QStringLiteral("select count(*) from t"));
            QVERIFY(kept.exec() && kept.next());
        }
        QCOMPARE(read, QList<int>({1, 2, 3, 4, 5, 6, 7}));
    }

    // The catalog, the key comparison and the year database's version and
    // mark, asked of the dialect, answer alike on both engines.
    void theDialectAnswersTheCatalog()
    {
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"),
                        {QStringLiteral("create table ZOVO_DM_XTCX (PName text not null primary key, PValue text, PSm text,"
                                        " yxbz integer not null default 1)"),
                         QStringLiteral("create table Two (A integer not null, B text not null, C double precision default 0,"
                                        " primary key (B, A))"),
                         QStringLiteral("create view vTwo as select A, B from Two")});
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        const Dialect &d = c.dialect();
        QVERIFY(d.tableExists(c, QStringLiteral("zovo_dm_xtcx")));
        QVERIFY(d.tableExists(c, QStringLiteral("TWO")));
        QVERIFY(!d.tableExists(c, QStringLiteral("vTwo")));
        QVERIFY(d.viewExists(c, QStringLiteral("VTWO")));
        QVERIFY(!d.tableExists(c, QStringLiteral("Nope")));
        QVERIFY(!d.tableExists(c, QStringLiteral("Two"), QStringLiteral("elsewhere")));
        QStringList tables = d.tableNames(c);
        for (QString &t : tables)
            t = t.toLower();
        QCOMPARE(tables, QStringList({QStringLiteral("two"), QStringLiteral("zovo_dm_xtcx")}));
        const QList<ColumnInfo> cols = d.columns(c, QStringLiteral("two"));
        QCOMPARE(cols.size(), 3);
        QCOMPARE(cols.at(0).name.toLower(), QStringLiteral("a"));
        QVERIFY(cols.at(0).notNull);
        QCOMPARE(cols.at(0).primaryKey, 2);
        QCOMPARE(cols.at(1).primaryKey, 1);
        QCOMPARE(cols.at(2).type, QStringLiteral("double precision"));
        QCOMPARE(cols.at(2).defaultValue, QStringLiteral("0"));
        QVERIFY(!cols.at(2).notNull && !cols.at(2).generated);
        QStringList key = d.primaryKey(c, QStringLiteral("Two"));
        QCOMPARE(key.join(QLatin1Char(',')).toLower(), QStringLiteral("b,a"));
        QVERIFY(d.columns(c, QStringLiteral("Nope")).isEmpty());

        // Names from the catalog, quoted by the dialect, and NULL equal to NULL.
        c.exec(QStringLiteral("insert into Two(A, B, C) values (1, 'x', null), (2, 'y', 3.5)"));
        const QString sql = QStringLiteral("select count(*) from %1 where %2 and %3")
                                .arg(d.quoteIdentifier(QStringLiteral("Two")),
                                     d.nullSafeEquals(d.quoteIdentifier(QStringLiteral("B")), true),
                                     d.nullSafeEquals(d.quoteIdentifier(cols.at(2).name), false));
        for (const auto &[b, cValue, expected] :
             {std::tuple{QStringLiteral("x"), QVariant(), 1}, std::tuple{QStringLiteral("y"), QVariant(3.5), 1},
              std::tuple{QStringLiteral("y"), QVariant(), 0}}) {
            QSqlQuery q = c.exec(sql, {b, cValue});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), expected);
        }

        QCOMPARE(d.schemaVersion(c), 0);
        QCOMPARE(d.applicationId(c), 0);
        d.setSchemaVersion(c, 14);
        d.setApplicationId(c, 0x54445942);
        c.close();
        c.open();
        QCOMPARE(c.dialect().schemaVersion(c), 14);
        QCOMPARE(c.dialect().applicationId(c), 0x54445942);
    }

    // SQL's round() rounds every amount half away from zero on its decimal
    // value, on either engine: the reference figures must not move by a fen.
    void sqlRoundsAmountsOnTheirDecimalValue_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("digits");
        QTest::addColumn<double>("expected");
        QTest::newRow("half fen") << 25621.045 << 2 << 25621.05;
        QTest::newRow("negative half fen") << -172525.275 << 2 << -172525.28;
        QTest::newRow("a product on a half") << 102484.18 * 25 / 100 << 2 << 25621.05;
        QTest::newRow("2.675") << 2.675 << 2 << 2.68;
        QTest::newRow("1.005") << 1.005 << 2 << 1.01;
        QTest::newRow("a third") << 1000.0 / 3 << 2 << 333.33;
        QTest::newRow("to a yuan") << -2.5 << 0 << -3.0;
        QTest::newRow("below the half") << 0.12499 << 2 << 0.12;
        QTest::newRow("ten million") << 9999999.995 << 2 << 10000000.0;
    }
    void sqlRoundsAmountsOnTheirDecimalValue()
    {
        QFETCH(double, amount);
        QFETCH(int, digits);
        QFETCH(double, expected);
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        c.exec(QStringLiteral("insert into t(a, c) values (1, ?)"), {amount});
        QSqlQuery q = c.exec(QStringLiteral("select round(c, %1), round(c) from t").arg(digits));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), expected);
        QCOMPARE(q.value(1).toDouble(), std::round(amount));
    }

    // fixed() writes a figure kept as text for a file with a fixed number of
    // decimals (whole numbers cut, not rounded), the same on either engine;
    // tonum() reads each text as the embedded engine's own sum does.
    void sqlWritesFiguresForFiles_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QString>("twoDecimals");
        QTest::addColumn<QString>("whole");
        const QVariant null;
        QTest::newRow("amount") << QVariant("1234.5") << QVariant(1234.5) << "1234.50" << "1234";
        QTest::newRow("whole") << QVariant("2008") << QVariant(2008.0) << "2008.00" << "2008";
        QTest::newRow("empty") << QVariant("") << QVariant(0.0) << "" << "";
        QTest::newRow("blanks") << QVariant("   ") << QVariant(0.0) << "" << "";
        QTest::newRow("NULL") << null << null << "" << "";
        QTest::newRow("spaces round it") << QVariant(" 7.125 ") << QVariant(7.125) << "7.13" << "7";
        QTest::newRow("half a fen below zero") << QVariant("-0.005") << QVariant(-0.005) << "-0.01" << "0";
        QTest::newRow("2.675") << QVariant("2.675") << QVariant(2.675) << "2.68" << "2";
        QTest::newRow("two points") << QVariant("1.2.3") << QVariant(1.2) << "1.20" << "1";
        QTest::newRow("a sign alone") << QVariant("-") << QVariant(0.0) << "0.00" << "0";
        QTest::newRow("a point first") << QVariant(".5") << QVariant(0.5) << "0.50" << "0";
        QTest::newRow("number then word") << QVariant("12abc") << QVariant(12.0) << "12abc" << "12abc";
        QTest::newRow("word") << QVariant("abc") << QVariant(0.0) << "abc" << "abc";
        QTest::newRow("exponent") << QVariant("1e3") << QVariant(1000.0) << "1e3" << "1e3";
        QTest::newRow("tab before") << QVariant("\t5") << QVariant(5.0) << "\t5" << "\t5";
    }
    void sqlWritesFiguresForFiles()
    {
        QFETCH(QVariant, text);
        QFETCH(QVariant, number);
        QFETCH(QString, twoDecimals);
        QFETCH(QString, whole);
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        c.exec(QStringLiteral("insert into t(a, b) values (1, ?)"), {text});
        QSqlQuery q = c.exec(QStringLiteral("select fixed(b, 2), fixed(b, 0), (select sum(tonum(b)) from t) from t"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), twoDecimals);
        QCOMPARE(q.value(1).toString(), whole);
        QCOMPARE(q.value(2).isNull(), number.isNull());
        QCOMPARE(q.value(2).toDouble(), number.toDouble());
        if (!testkit::onServer()) {
            // The embedded engine's own reading of the same text.
            QSqlQuery own = c.exec(QStringLiteral("select sum(b), total(b) from t"));
            QVERIFY(own.next());
            QCOMPARE(q.value(2).isNull(), own.value(0).isNull());
            QCOMPARE(q.value(2).toDouble(), own.value(1).toDouble());
        }
    }

    // The whole-file check and the journal are the embedded engine's: on a
    // server nothing of them runs, and every question of them answers
    // "sound, nothing to wait for".
    void theFileCheckIsTheEmbeddedEnginesAlone()
    {
        testkit::Sandbox sb;
        sb.makeDatabase(QStringLiteral("Y"), smallSchema());
        forgetWholeFileChecks();
        const quint64 started = wholeFileChecksStarted();
        SqlConnection c;
        c.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        c.open();
        const bool knownSound = checkWholeFileInBackground(c);
        QCOMPARE(tableProblems(c, {QStringLiteral("t"), QStringLiteral("sqlite_master")}), QString());
        QCOMPARE(c.integrityProblems(), QString());
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a) values (1)"));
        c.commitTrans();
        QCOMPARE(wholeFileProblems(c), QString());
        if (testkit::onServer()) {
            QVERIFY(knownSound);
            QCOMPARE(wholeFileChecksStarted(), started);
            QVERIFY(!c.fileReplaced());
            // No file of a database, nor a record of its check, anywhere of ours.
            for (const QString &folder : {sb.dataDir(), sb.userDir()}) {
                QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString f = it.next();
                    QVERIFY2(!f.endsWith(QLatin1String("-checked")) && !f.endsWith(QLatin1String(".db")), qPrintable(f));
                }
            }
        } else {
            QVERIFY(!knownSound);
            QCOMPARE(wholeFileChecksStarted(), started + 1);   // the file read whole once
            QVERIFY(QFile::exists(sb.dataDir() + QStringLiteral("/Y.db-checked")));
        }
        QCOMPARE(column(c, QStringLiteral("select a from t")), QList<int>{1});
    }

    // A text written by someone else (an update's script) runs as exactly one
    // statement: the engine refuses a text holding two before any of it runs,
    // whatever the text's own quoting; blanks and comments after it, or alone,
    // are no statement.
    void aTextRunsAsOneStatement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("one statement") << "insert into t(a) values (1)" << false << QList<int>{1};
        QTest::newRow("with its semicolon") << "insert into t(a) values (1);  " << false << QList<int>{1};
        QTest::newRow("a comment after it") << "insert into t(a) values (1); /* the first */" << false << QList<int>{1};
        QTest::newRow("a comment alone") << "/* nothing to do */" << false << QList<int>{};
        QTest::newRow("blank") << "  ;  " << false << QList<int>{};
        QTest::newRow("two statements") << "insert into t(a) values (1); insert into t(a) values (2)" << true << QList<int>{};
        QTest::newRow("a second one after a string holding a semicolon")
            << "insert into t(a, b) values (1, 'x;y');insert into t(a) values (2)" << true << QList<int>{};
        QTest::newRow("a second one that would end the transaction") << "insert into t(a) values (1); commit" << true
                                                                   << QList<int>{};
    }
    void aTextRunsAsOneStatement()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QFETCH(QList<int>, rows);
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        c.beginTrans();
        const QString told = messageOf([&] { c.execOne(text); });
        QCOMPARE(told, refused ? SqlConnection::multipleStatementsText() : QString());
        // The transaction is the caller's, still open, whatever the text said.
        QVERIFY(c.engineTransactionOpen());
        if (refused)
            c.rollbackTrans();
        else
            c.commitTrans();
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), rows);
    }

    // After a statement that ended the transaction (committed or rolled
    // back what ran before it), the engine says so, whatever the connection
    // believes; the work before it is as that statement left it.
    void theEngineTellsWhenAStatementEndedTheTransaction_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("commit") << "commit" << QList<int>{1};
        QTest::newRow("rollback") << "rollback" << QList<int>{};
        QTest::newRow("end") << "end" << QList<int>{1};
    }
    void theEngineTellsWhenAStatementEndedTheTransaction()
    {
        QFETCH(QString, statement);
        QFETCH(QList<int>, rows);
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        QVERIFY(!c.engineTransactionOpen());
        c.beginTrans();
        c.execOne(QStringLiteral("insert into t(a) values (1)"));
        QVERIFY(c.engineTransactionOpen());
        c.execOne(statement);
        QVERIFY(!c.engineTransactionOpen());
        QVERIFY(c.inTransaction());   // the connection's own belief, which the caller must not trust
        c.rollbackTrans();            // ends it quietly
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), rows);
    }

    // A copy made before a change goes back whole: the rows, a table and an
    // index dropped, a table and a view made afterwards gone. A copy that
    // cannot be read, or a database another workstation holds, leaves the
    // database as it was.
    void aCopyIsRestoredWhole()
    {
        testkit::Sandbox sb;
        SqlConnection c;
        openSmallDatabase(sb, c);
        c.exec(QStringLiteral("insert into t(a, b) values (1, 'one')"));
        c.exec(QStringLiteral("create table kept (k integer)"));
        c.exec(QStringLiteral("insert into kept values (7)"));
        const QString copy = sb.root() + (testkit::onServer() ? QStringLiteral("/before.dump") : QStringLiteral("/before.db"));
        QString why;
        QVERIFY2(copyDatabase(c, copy, &why), qPrintable(why));
        // What an update's script might do.
        c.beginTrans();
        c.exec(QStringLiteral("insert into t(a, b) values (2, 'two')"));
        c.exec(QStringLiteral("drop table kept"));
        c.exec(QStringLiteral("drop index ix_t_b"));
        c.exec(QStringLiteral("create table added (x integer)"));
        c.exec(QStringLiteral("create view seen as select a from t"));
        c.commitTrans();

        // A copy that is no copy: refused, nothing changed.
        const QString garbage = sb.root() + QStringLiteral("/garbage");
        sb.writeFile(QStringLiteral("garbage"), QByteArray(4096, 'x'));
        QVERIFY(!restoreDatabase(c, garbage, &why));
        QVERIFY(!why.isEmpty());
        // A copy cut off half-way: refused, nothing changed.
        {
            QFile whole(copy);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            sb.writeFile(QStringLiteral("cut"), whole.read(whole.size() / 2));
        }
        QVERIFY(!restoreDatabase(c, sb.root() + QStringLiteral("/cut"), &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!restoreDatabase(c, sb.root() + QStringLiteral("/missing"), &why));
        QVERIFY2(why.contains(QStringLiteral("不存在")), qPrintable(why));
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), (QList<int>{1, 2}));
        QVERIFY(c.dialect().tableExists(c, QStringLiteral("added")));

        // Another workstation holding the database: refused after a while, nothing changed.
        {
            SqlConnection other;
            other.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
            other.open();
            other.beginTrans();
            other.exec(QStringLiteral("insert into t(a) values (3)"));
            QVERIFY(!restoreDatabase(c, copy, &why));
            QVERIFY2(why.contains(QStringLiteral("其他工作站正在使用数据库")), qPrintable(why));
            other.rollbackTrans();
        }
        QCOMPARE(column(c, QStringLiteral("select a from t order by a")), (QList<int>{1, 2}));

        QVERIFY2(restoreDatabase(c, copy, &why), qPrintable(why));
        // Read again on a connection of its own.
        SqlConnection again;
        again.setConnectionText(connectionTo(sb, QStringLiteral("Y")));
        again.open();
        QCOMPARE(column(again, QStringLiteral("select a from t order by a")), QList<int>{1});
        QCOMPARE(column(again, QStringLiteral("select k from kept")), QList<int>{7});
        QVERIFY(!again.dialect().tableExists(again, QStringLiteral("added")));
        QVERIFY(messageOf([&] { again.exec(QStringLiteral("select a from seen")); }).size() > 0);
        // The unique index is back.
        QVERIFY(!messageOf([&] { again.exec(QStringLiteral("insert into t(a, b) values (5, 'one')")); }).isEmpty());
        // And the connection that restored goes on working.
        c.exec(QStringLiteral("insert into t(a, b) values (4, 'four')"));
        QCOMPARE(column(again, QStringLiteral("select a from t order by a")), (QList<int>{1, 4}));
    }
};

QTEST_MAIN(TestDataEngines)
#include "tst_dataengines.moc"
