// The embedded server: connection texts, data folders, opening and transactions.

#include "connectiontext.h"
#include "datafolder.h"
#include "diagnostics.h"
#include "filecheck.h"
#include "sqlconnection.h"
#include "transaction.h"
#include "testkit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

using namespace sqlsrv;

class TestEmbeddedServer : public QObject {
    Q_OBJECT

private:
    static void makeDb(const QString &path)
    {
        const QString name = QStringLiteral("mk-") + path;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("create table t(a integer)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

private slots:
    void parsesConnectionTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "Provider=SQLOLEDB.1;Password=;User ID=u;Password=p;Initial Catalog=KOVA_ZOVO;Data Source=.;Auto Translate=false"
                               << "KOVA_ZOVO" << "." << "";
        QTest::newRow("quoted with semicolon") << "Initial Catalog=\"a;b\";Data Source='/tmp/x y';Password=\"q\"\"r\""
                                               << "a;b" << "/tmp/x y" << "q\"r";
        QTest::newRow("names in any case, blanks") << " initial catalog = Z ; DATA SOURCE= s " << "Z" << "s" << "";
        QTest::newRow("empty") << "" << "" << "" << "";
    }
    void parsesConnectionTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, database);
        QFETCH(QString, server);
        QFETCH(QString, password);
        const ConnectionText ct = ConnectionText::parse(text);
        QCOMPARE(ct.database(), database);
        QCOMPARE(ct.server(), server);
        QCOMPARE(ct.value(QStringLiteral("Password")), password);   // the first of two
        // Quoting keeps a value whole on the way back.
        QCOMPARE(ConnectionText::parse(QStringLiteral("Initial Catalog=") + quoteConnectionValue(database)).database(), database);
    }

    void opensOnlyRealDatabases()
    {
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/Good.db"));
        sb.writeFile(QStringLiteral("data/Bad.db"), QByteArray(4096, 'x'));
        SqlConnection c;
        struct Case { QString server, db; bool opens; };
        const QList<Case> cases = {
            {QStringLiteral("."), QStringLiteral("Good"), true},
            {QStringLiteral("(local)"), QStringLiteral("GOOD"), true},
            {sb.dataDir(), QStringLiteral("good"), true},
            {QStringLiteral("."), QStringLiteral("Missing"), false},
            {QStringLiteral("."), QStringLiteral("Bad"), false},
            {QStringLiteral("."), QStringLiteral("sub/Good"), false},
            {QStringLiteral("SQLHOST\\INST"), QStringLiteral("Good"), false},
            {sb.root() + QStringLiteral("/nowhere"), QStringLiteral("Good"), false},
        };
        for (const Case &k : cases) {
            c.setConnectionText(QStringLiteral("Provider=SQLOLEDB.1;Initial Catalog=%1;Data Source=%2").arg(k.db, k.server));
            bool opened = true;
            try {
                c.open();
            } catch (const DbError &) {
                opened = false;
            }
            QVERIFY2(opened == k.opens, qPrintable(k.server + QLatin1Char('/') + k.db));
            QCOMPARE(c.isOpen(), k.opens);
        }
        QVERIFY(!QFileInfo::exists(sb.dataDir() + QStringLiteral("/Missing.db")));
        c.setConnectionText(QStringLiteral("Provider=MSDASQL.1;Initial Catalog=Good;Data Source=."));
        QVERIFY_THROWS_EXCEPTION(DbError, c.open());
    }

    void masterListsTheFolder()
    {
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/KOVA_ZOVO.db"));
        makeDb(sb.dataDir() + QStringLiteral("/KOVA_ZOVO2009.db"));
        sb.writeFile(QStringLiteral("data/notes.txt"), "x");
        sb.writeFile(QStringLiteral("data/KOVA_ZOVO2010.db"), QByteArray());   // empty: no database
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=master;Data Source=."));
        c.open();
        QSqlQuery q = c.exec(QStringLiteral("select name from sysdatabases order by name"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QCOMPARE(names, QStringList({QStringLiteral("KOVA_ZOVO"), QStringLiteral("KOVA_ZOVO2009"), QStringLiteral("master")}));
    }

    void transactionsAndReadOnly()
    {
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/Y.db"));
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        c.beginTrans();
        QVERIFY_THROWS_EXCEPTION(DbError, c.beginTrans());   // no nesting
        c.exec(QStringLiteral("insert into t values (?)"), {1});
        c.rollbackTrans();
        c.beginTrans();
        c.exec(QStringLiteral("insert into t values (?)"), {2});
        c.commitTrans();
        QSqlQuery q = c.exec(QStringLiteral("select group_concat(a) from t"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2"));
        // Closing with a transaction open rolls it back.
        c.beginTrans();
        c.exec(QStringLiteral("insert into t values (3)"));
        c.close();
        SqlConnection ro;
        ro.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=.;Mode=Read"));
        ro.open();
        QSqlQuery count = ro.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 1);
        QVERIFY_THROWS_EXCEPTION(DbError, ro.exec(QStringLiteral("insert into t values (4)")));
    }

    // Work run as one transaction: kept when it returns (or, for work that
    // may refuse, answers no reason), undone when it throws or refuses; the
    // error or the reason reaches the caller and the connection is free for
    // the next transaction either way.
    void workRunAsOneTransaction_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("refusable");
        QTest::addColumn<QString>("kept");
        QTest::newRow("returns") << QString() << false << QStringLiteral("1,2");
        QTest::newRow("throws") << QStringLiteral("throw") << false << QString();
        QTest::newRow("answers no reason") << QString() << true << QStringLiteral("1,2");
        QTest::newRow("refuses") << QStringLiteral("不能保存") << true << QString();
        QTest::newRow("throws though it may refuse") << QStringLiteral("throw") << true << QString();
    }
    void workRunAsOneTransaction()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, refusable);
        QFETCH(QString, kept);
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/Y.db"));
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        auto work = [&] {
            c.exec(QStringLiteral("insert into t values (1)"));
            c.exec(QStringLiteral("insert into t values (2)"));
            if (outcome == QLatin1String("throw"))
                throw DbError(QStringLiteral("磁盘已满"));
            return outcome;
        };
        QString answer, error;
        try {
            if (refusable)
                answer = sqlsrv::commitUnlessRefused(c, work);
            else
                sqlsrv::runInTransaction(c, [&] { work(); });
        } catch (const DbError &e) {
            error = e.message();
        }
        QCOMPARE(error, outcome == QLatin1String("throw") ? QStringLiteral("磁盘已满") : QString());
        QCOMPARE(answer, refusable && outcome != QLatin1String("throw") ? outcome : QString());
        QVERIFY(!c.inTransaction());
        QSqlQuery q = c.exec(QStringLiteral("select group_concat(a) from (select a from t order by a)"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), kept);
    }

    // SQL's round() on a year database rounds as every amount of the program
    // is rounded: half away from zero on the decimal value, also where the
    // binary value lies a hair below the half, and in a view.
    void sqlRoundsAmountsOnTheirDecimalValue_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("half fen") << QStringLiteral("round(25621.045, 2)") << QVariant(25621.05);
        QTest::newRow("negative half fen") << QStringLiteral("round(-172525.275, 2)") << QVariant(-172525.28);
        QTest::newRow("a product on a half") << QStringLiteral("round(102484.18 * 25 / 100, 2)") << QVariant(25621.05);
        QTest::newRow("a sum on a half") << QStringLiteral("round((select sum(x) from (select 4498.5 as x union all select 0.395)), 2)")
                                         << QVariant(4498.90);
        QTest::newRow("one argument") << QStringLiteral("round(-2.5)") << QVariant(-3.0);
        QTest::newRow("text amount") << QStringLiteral("round('2.675', 2)") << QVariant(2.68);
        QTest::newRow("null") << QStringLiteral("round(null, 2)") << QVariant();
        QTest::newRow("null digits") << QStringLiteral("round(2.675, null)") << QVariant();
        QTest::newRow("in a view") << QStringLiteral("(select v from halves)") << QVariant(10000000.0);
    }
    void sqlRoundsAmountsOnTheirDecimalValue()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, expected);
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/Y.db"));
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        c.exec(QStringLiteral("create view halves as select round(9999999.995, 2) as v"));
        QSqlQuery q = c.exec(QStringLiteral("select ") + expression);
        QVERIFY(q.next());
        if (expected.isNull())
            QVERIFY(q.value(0).isNull());
        else
            QCOMPARE(q.value(0).toDouble(), expected.toDouble());
    }

    // What the commit count counts: every commit that writes, explicit or of a
    // statement on its own; neither reads nor rollbacks.
    void commitsAreCounted()
    {
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/Y.db"));
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        QCOMPARE(c.commitCount(), quint64(0));
        c.exec(QStringLiteral("select count(*) from t"));
        QCOMPARE(c.commitCount(), quint64(0));
        c.beginTrans();
        c.exec(QStringLiteral("insert into t values (1)"));
        c.exec(QStringLiteral("insert into t values (2)"));
        QCOMPARE(c.commitCount(), quint64(0));
        c.commitTrans();
        QCOMPARE(c.commitCount(), quint64(1));
        c.beginTrans();
        c.exec(QStringLiteral("insert into t values (3)"));
        c.rollbackTrans();
        QCOMPARE(c.commitCount(), quint64(1));
        c.exec(QStringLiteral("insert into t values (4)"));
        c.exec(QStringLiteral("insert into t values (5)"));
        QCOMPARE(c.commitCount(), quint64(3));
        // The count goes on over a reopening.
        c.open();
        c.exec(QStringLiteral("delete from t where a = 5"));
        QCOMPARE(c.commitCount(), quint64(4));
    }

    void aSaveWaitsForAnotherWorkstation()
    {
        // A save that reads before it writes used to start its transaction
        // without the write lock, and then failed at once at its first write.
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/Y.db"));
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        testkit::OtherWorkstation other(sb.dataDir() + QStringLiteral("/Y.db"), QStringLiteral("insert into t values (100)"), 400);
        other.start();
        other.locked.acquire();
        QElapsedTimer waited;
        waited.start();
        c.beginTrans();
        QSqlQuery n = c.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(n.next());
        c.exec(QStringLiteral("insert into t values (?)"), {n.value(0).toInt() + 1});
        c.commitTrans();
        QVERIFY(other.wait(10000));
        QVERIFY(other.committed);
        QVERIFY(waited.elapsed() >= 300);
        QSqlQuery all = c.exec(QStringLiteral("select group_concat(a) from (select a from t order by a)"));
        QVERIFY(all.next());
        QCOMPARE(all.value(0).toString(), QStringLiteral("2,100"));   // it counted the other's row
    }

    void aDatabaseStillLockedSaysAnotherWorkstationIsSaving()
    {
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/Y.db"));
        const int before = SqlConnection::busyTimeout();
        SqlConnection::setBusyTimeout(150);
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        SqlConnection::setBusyTimeout(before);
        testkit::OtherWorkstation other(sb.dataDir() + QStringLiteral("/Y.db"), QStringLiteral("insert into t values (100)"), 1500);
        other.start();
        other.locked.acquire();
        QString message;
        try {
            c.beginTrans();
        } catch (const DbError &e) {
            message = e.message();
        }
        QVERIFY(other.wait(10000));
        QVERIFY2(message.contains(QStringLiteral("另一工作站正在保存数据")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("locked")), qPrintable(message));
        QVERIFY(!c.inTransaction());
        c.beginTrans();   // free again
        c.commitTrans();
    }

    // A transaction that changed nothing has nothing to save: it ends at
    // once while another connection reads the file (the whole-file check, a
    // workstation showing a list), where a commit would wait for that reader
    // to finish and then fail as busy. One that changed something commits
    // once the reader is done, and its change is there.
    void aTransactionThatChangedNothingEndsWithoutWaitingForReaders()
    {
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeDb(file);
        const int before = SqlConnection::busyTimeout();
        SqlConnection::setBusyTimeout(150);
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        SqlConnection::setBusyTimeout(before);
        c.exec(QStringLiteral("insert into t values (1)"));
        {
            QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            reader.setDatabaseName(file);
            QVERIFY(reader.open());
            QSqlQuery reading(reader);
            QVERIFY(reading.exec(QStringLiteral("begin")));
            QVERIFY(reading.exec(QStringLiteral("select a from t")) && reading.next());   // holds the file for reading
            const quint64 commits = c.commitCount();
            c.beginTrans();
            c.exec(QStringLiteral("update t set a = 1"));
            c.exec(QStringLiteral("delete from t where a = 2"));
            c.commitTrans();
            QVERIFY(!c.inTransaction());
            QCOMPARE(c.commitCount(), commits);
            c.beginTrans();
            c.exec(QStringLiteral("insert into t values (2)"));
            QVERIFY_THROWS_EXCEPTION(DbError, c.commitTrans());   // the reader still reads
            QVERIFY(c.inTransaction());
            reading.finish();
            QVERIFY(reading.exec(QStringLiteral("commit")));
            c.commitTrans();
            QCOMPARE(c.commitCount(), commits + 1);
            reading = QSqlQuery();
            reader.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        QSqlQuery q = c.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        q = QSqlQuery();
        // Without a rollback journal nothing tells an unchanged transaction
        // apart: it is committed, and so is its change.
        c.exec(QStringLiteral("pragma journal_mode = off"));
        c.beginTrans();
        c.exec(QStringLiteral("insert into t values (3)"));
        c.commitTrans();
        c.close();
        c.open();
        q = c.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);
    }

    void theFirstErrorOfATransactionIsTheOneTold()
    {
        // A full disk ends the engine's transaction; the rollback after it must
        // neither fail with its own complaint nor hide why the save failed,
        // and nothing after the failure may be saved outside the transaction.
        testkit::Sandbox sb;
        makeDb(sb.dataDir() + QStringLiteral("/Y.db"));
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        c.exec(QStringLiteral("create table big(x text)"));
        QSqlQuery pages = c.exec(QStringLiteral("pragma page_count"));
        QVERIFY(pages.next());
        c.exec(QStringLiteral("pragma max_page_count = %1").arg(pages.value(0).toInt() + 2));
        pages = QSqlQuery();
        c.beginTrans();
        c.exec(QStringLiteral("insert into t values (1)"));
        QString first;
        try {
            for (int i = 0; i < 50; ++i)
                c.exec(QStringLiteral("insert into big values (?)"), {QString(3000, QLatin1Char('x'))});
        } catch (const DbError &e) {
            first = e.message();
        }
        // Told as every full-disk write is, naming the database's file.
        QVERIFY2(first.contains(QStringLiteral("磁盘空间不足")) && first.contains(QStringLiteral("Y.db")),
                 qPrintable(first));
        QString later;
        try {
            c.exec(QStringLiteral("insert into t values (2)"));
        } catch (const DbError &e) {
            later = e.message();
        }
        QCOMPARE(later, first);
        QString commit;
        try {
            c.commitTrans();
        } catch (const DbError &e) {
            commit = e.message();
        }
        QCOMPARE(commit, first);
        QVERIFY(!c.inTransaction());
        QSqlQuery n = c.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), 0);
        n = QSqlQuery();

        // The same when the caller rolls back at once: no error of the rollback's own.
        c.beginTrans();
        try {
            for (int i = 0; i < 50; ++i)
                c.exec(QStringLiteral("insert into big values (?)"), {QString(3000, QLatin1Char('x'))});
        } catch (const DbError &) {
        }
        c.rollbackTrans();
        QVERIFY(!c.inTransaction());
    }

    // The drivers' texts a person can meet, through ODBC (words only) and the
    // embedded engine (its result codes), each told in Chinese.
    void driverErrorsAreToldInChinese_data()
    {
        QTest::addColumn<QString>("databaseText");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<QString>("told");
        QTest::newRow("ODBC: full") << "[SQLite]database or disk is full (13)" << "13" << false << "磁盘空间不足";
        QTest::newRow("ODBC: read-only") << "attempt to write a readonly database (8)" << "8" << false << "只读";
        QTest::newRow("ODBC: locked") << "database is locked (5)" << "5" << false << "占用";
        QTest::newRow("ODBC: damaged") << "database disk image is malformed (11)" << "11" << false << "已损坏";
        QTest::newRow("ODBC: missing column") << "no such column: ztdm (1)" << "1" << false << "缺少所需的表或列";
        QTest::newRow("ODBC: code alone means nothing") << "Invalid object name" << "14" << false << "Invalid object name";
        QTest::newRow("engine: read-only by code") << "whatever" << "8" << true << "只读";
        QTest::newRow("engine: moved file is read-only") << "attempt to write a readonly database" << "1032" << true << "只读";
        QTest::newRow("engine: cannot open") << "unable to open database file" << "14" << true << "权限";
        QTest::newRow("engine: not a database") << "file is not a database" << "26" << true << "不是有效的数据库";
        QTest::newRow("engine: missing table") << "no such table: Zt_Gl" << "1" << true << "缺少所需的表或列";
        QTest::newRow("engine: other errors keep their words") << "UNIQUE constraint failed: t.a" << "2067" << true
                                                              << "UNIQUE constraint failed: t.a";
    }
    void driverErrorsAreToldInChinese()
    {
        QFETCH(QString, databaseText);
        QFETCH(QString, code);
        QFETCH(bool, engine);
        QFETCH(QString, told);
        testkit::Sandbox sb;
        QFile::remove(desk::diagnosticLogPath());
        const QSqlError e(QStringLiteral("Unable to execute statement"), databaseText, QSqlError::StatementError, code);
        const QString text = describeError(e, QString(), engine);
        QVERIFY2(text.contains(told), qPrintable(text));
        QFile log(desk::diagnosticLogPath());
        if (text.contains(databaseText)) {
            QVERIFY(!log.exists() || !log.open(QIODevice::ReadOnly) || !log.readAll().contains(databaseText.toUtf8()));
        } else {
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(log.readAll()).contains(databaseText));   // the driver's words: in the log only
        }
    }

    // A save on a really full disk: told in Chinese, naming the file, the
    // engine's words in the diagnostic log, nothing of the save stored.
    void aFullDiskIsToldInChinese()
    {
        const QString disk = testkit::smallDisk();
        if (disk.isEmpty())
            return testkit::runOnSmallDisk();
        testkit::Sandbox sb;
        const QString file = disk + QStringLiteral("/Y.db");
        makeDb(file);
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=") + disk);
        c.open();
        c.exec(QStringLiteral("insert into t values (1)"));
        QVERIFY(testkit::fillDisk(disk));
        QFile::remove(desk::diagnosticLogPath());
        QString told;
        try {
            c.beginTrans();
            for (int i = 0; i < 200; ++i)
                c.exec(QStringLiteral("insert into t values (?)"), {i});
            c.exec(QStringLiteral("create table big(x text)"));
            for (int i = 0; i < 200; ++i)
                c.exec(QStringLiteral("insert into big values (?)"), {QString(4000, QLatin1Char('x'))});
            c.commitTrans();
        } catch (const DbError &e) {
            told = e.message();
            if (c.inTransaction())
                c.rollbackTrans();
        }
        QVERIFY2(told.startsWith(QStringLiteral("磁盘空间不足，文件 ") + QDir::toNativeSeparators(file)), qPrintable(told));
        QFile log(desk::diagnosticLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QLatin1String("full")));
        QSqlQuery n = c.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), 1);
    }

    // A year database replaced while a workstation has it open (a new file
    // renamed onto its name): the next write is told that, and every later
    // statement is refused with the same words until the connection is opened again.
    void aReplacedFileIsToldAndRefused()
    {
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeDb(file);
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        c.exec(QStringLiteral("insert into t values (1)"));
        const QString fresh = sb.dataDir() + QStringLiteral("/Y.new");
        makeDb(fresh);
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(fresh, file));
        QStringList told;
        for (int i = 0; i < 2; ++i) {
            try {
                c.beginTrans();
                c.exec(QStringLiteral("insert into t values (2)"));
                c.commitTrans();
                told << QStringLiteral("saved");
            } catch (const DbError &e) {
                told << e.message();
                if (c.inTransaction())
                    c.rollbackTrans();
            }
        }
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.at(0).contains(QStringLiteral("已被替换")) && told.at(0).contains(QStringLiteral("重新登录")),
                 qPrintable(told.at(0)));
        QCOMPARE(told.at(1), told.at(0));
        QVERIFY(c.fileReplaced());
        // A statement kept prepared (as a calculation keeps its reads) is refused alike.
        try {
            c.prepared(QStringLiteral("select count(*) from t"));
            QFAIL("a prepared statement was handed out on the replaced file");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), told.at(0));
        }
        c.open();   // logged in again
        QSqlQuery n = c.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), 0);   // the new file, untouched by the refused saves
    }

    void damagedFilesAreToldAsDamaged_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("opens");
        QTest::newRow("header") << qint64(0) << false;
        QTest::newRow("table pages") << qint64(4096) << true;
    }
    void damagedFilesAreToldAsDamaged()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, opens);
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeDb(file);
        {
            SqlConnection c;
            c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
            c.open();
            QCOMPARE(c.integrityProblems(), QString());
            c.exec(QStringLiteral("create table w(x text)"));
            for (int i = 0; i < 200; ++i)
                c.exec(QStringLiteral("insert into w values (?)"), {QString(200, QLatin1Char('a' + i % 26))});
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(offset);
        f.write(QByteArray(8192, '\x5a'));
        f.close();
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        QString message;
        try {
            c.open();
            message = c.integrityProblems();
            QVERIFY(!message.isEmpty());
        } catch (const DbError &e) {
            message = e.message();
            QVERIFY2(message.contains(QStringLiteral("已损坏")), qPrintable(message));
        }
        QCOMPARE(c.isOpen(), opens);
    }
    // A file with a table "t" the form reads and a larger table "w" it does
    // not; with `damageW` the root page of "w" is overwritten.
    static void makeTwoTableDb(const QString &file, bool damageW)
    {
        makeDb(file);
        int root = 0, pageSize = 0;
        {
            SqlConnection c;
            c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
            c.open();
            c.beginTrans();
            c.exec(QStringLiteral("insert into t values (1)"));
            c.exec(QStringLiteral("create table w(x text)"));
            for (int i = 0; i < 200; ++i)
                c.exec(QStringLiteral("insert into w values (?)"), {QString(200, QLatin1Char('a' + i % 26))});
            c.commitTrans();
            QSqlQuery q = c.exec(QStringLiteral("select rootpage from sqlite_master where name = 'w'"));
            QVERIFY(q.next());
            root = q.value(0).toInt();
            q = c.exec(QStringLiteral("pragma page_size"));
            QVERIFY(q.next());
            pageSize = q.value(0).toInt();
        }
        if (!damageW)
            return;
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(qint64(root - 1) * pageSize));
        f.write(QByteArray(pageSize, '\x5a'));
    }
    static QByteArray hashOf(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1) : QByteArray();
    }

    // Opening checks the tables about to be read at once; the rest of the
    // file is checked in the background, and a write waits for that check:
    // damage anywhere is told before anything is written. A transaction
    // waits at its commit, and only when it changed something: one that
    // finds nothing to change (a value written over with itself, a row that
    // is there already) goes through at once, even on a damaged file, since
    // it writes nothing to it.
    void damageIsToldBeforeTheFirstWrite_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<int>("rows");   // in t, as the transaction sees it before its commit
        const QString many = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 29999) "
                                            "insert into t select i from n");
        QTest::newRow("sound, a statement") << false << "insert into t values (2)" << false << 2;
        QTest::newRow("sound, a transaction") << false << "insert into t values (2)" << true << 2;
        QTest::newRow("damaged, a statement") << true << "insert into t values (2)" << false << 2;
        QTest::newRow("damaged, a transaction") << true << "insert into t values (2)" << true << 2;
        // More changed pages than the engine's cache holds (it is made small):
        // none may be spilled to the file before the commit.
        QTest::newRow("damaged, a transaction larger than the cache") << true << many << true << 30000;
        QTest::newRow("damaged, a transaction changing nothing") << true << "update t set a = a" << true << 1;
    }
    void damageIsToldBeforeTheFirstWrite()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, write);
        QFETCH(bool, inTransaction);
        QFETCH(int, rows);
        const bool changes = rows != 1;
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeTwoTableDb(file, damaged);
        const QByteArray before = hashOf(file);
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        QCOMPARE(tableProblems(c, {QStringLiteral("sqlite_master"), QStringLiteral("t"), QStringLiteral("no_such_table")}),
                 QString());
        QCOMPARE(tableProblems(c, {QStringLiteral("w")}).isEmpty(), !damaged);
        checkWholeFileInBackground(c);
        // Reading goes on meanwhile.
        QSqlQuery q = c.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        q = QSqlQuery();
        QString told;
        bool damageTold = false;
        try {
            if (inTransaction) {
                // Begun, read and written in while the check may still run.
                c.exec(QStringLiteral("pragma cache_size = 10"));
                c.beginTrans();
                c.exec(write);
                QSqlQuery inside = c.exec(QStringLiteral("select count(*) from t"));
                QVERIFY(inside.next());
                QCOMPARE(inside.value(0).toInt(), rows);
                inside = QSqlQuery();
                c.commitTrans();
            } else {
                c.exec(write);
            }
        } catch (const DamagedFile &e) {
            told = e.message();
            damageTold = true;
        } catch (const DbError &e) {
            told = e.message();
        }
        if (!damaged) {
            QCOMPARE(told, QString());
            QCOMPARE(wholeFileProblems(c), QString());
            return;
        }
        QVERIFY(!c.inTransaction());
        if (!changes) {
            QCOMPARE(told, QString());
            QCOMPARE(hashOf(file), before);
        } else {
            QVERIFY2(damageTold && told.contains(QStringLiteral("数据库“Y”已损坏")), qPrintable(told));
        }
        QVERIFY(!wholeFileProblems(c).isEmpty());
        // Refused again on a later try, and nothing reached the file.
        QVERIFY_THROWS_EXCEPTION(DamagedFile, c.exec(QStringLiteral("insert into t values (3)")));
        c.close();
        QCOMPARE(hashOf(file), before);
        // Opened again in this run, the file is still refused before a write.
        c.open();
        c.beginTrans();
        c.exec(QStringLiteral("insert into t values (4)"));
        QVERIFY_THROWS_EXCEPTION(DamagedFile, c.commitTrans());
        QVERIFY(!c.inTransaction());
        c.close();
        QCOMPARE(hashOf(file), before);
    }

    // The check started before any connection opens the file (at start-up)
    // is the one the connection that opens it takes over: the file is not
    // read whole twice, and damage is still told before the first write.
    void aCheckStartedBeforeTheFileOpensIsTakenOver_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("sound") << false;
        QTest::newRow("damaged") << true;
    }
    void aCheckStartedBeforeTheFileOpensIsTakenOver()
    {
        QFETCH(bool, damaged);
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeTwoTableDb(file, damaged);
        const QByteArray before = hashOf(file);
        const quint64 first = wholeFileChecksStarted();
        startWholeFileCheck(file);
        QCOMPARE(wholeFileChecksStarted(), first + 1);
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        checkWholeFileInBackground(c);
        QCOMPARE(wholeFileChecksStarted(), first + 1);
        QString told;
        try {
            c.exec(QStringLiteral("insert into t values (2)"));
        } catch (const DbError &e) {
            told = e.message();
        }
        QCOMPARE(told.contains(QStringLiteral("数据库“Y”已损坏")), damaged);
        c.close();
        if (damaged)
            QCOMPARE(hashOf(file), before);
        // No file, nothing to check.
        startWholeFileCheck(sb.dataDir() + QStringLiteral("/none.db"));
        QCOMPARE(wholeFileChecksStarted(), first + 1);
    }

    // A write that finds the check still running (another workstation holds
    // the file while it commits) spends the wait as the program asks, told
    // which database is checked, and goes on once the check has ended.
    void aWriteWaitingForTheCheckSpendsTheWaitAsAsked()
    {
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeTwoTableDb(file, false);
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-workstation"));
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("begin exclusive")));
            startWholeFileCheck(file);
            QStringList asked;
            bool endedAtFirst = true;
            const QString problems = wholeFileProblems(
                c, [&](const QString &database, const QString &path, const std::function<bool()> &ended) {
                    asked << database << path;
                    endedAtFirst = ended();
                    // The other workstation's commit ends; the check reads on.
                    QVERIFY(QSqlQuery(other).exec(QStringLiteral("commit")));
                    QElapsedTimer t;
                    t.start();
                    while (!ended() && t.elapsed() < 30000)
                        QThread::msleep(5);
                });
            QCOMPARE(asked, QStringList({QStringLiteral("Y"), file}));
            QVERIFY(!endedAtFirst);
            QCOMPARE(problems, QString());
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
        // Known sound now: the write goes on without waiting.
        c.exec(QStringLiteral("insert into t values (2)"));
    }

    // The program's own commits keep a file found sound known sound: it is
    // not read whole again. Another program's commit makes it checked again.
    void onlyAnotherWritersChangeBringsTheWholeCheckBack()
    {
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeTwoTableDb(file, false);
        SqlConnection c;
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
        const quint64 first = wholeFileChecksStarted();
        QVERIFY(!checkWholeFileInBackground(c));
        QCOMPARE(wholeFileChecksStarted(), first + 1);
        QCOMPARE(wholeFileProblems(c), QString());
        // Own commits: a transaction and a statement on its own.
        c.beginTrans();
        c.exec(QStringLiteral("insert into t values (2)"));
        c.commitTrans();
        c.exec(QStringLiteral("insert into t values (3)"));
        c.close();
        c.open();
        QVERIFY(checkWholeFileInBackground(c));
        QCOMPARE(wholeFileChecksStarted(), first + 1);
        // Another program writes while the connection is open; our next
        // commit does not make that change pass for ours.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-writer"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("insert into t values (4)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-writer"));
        c.exec(QStringLiteral("insert into t values (5)"));
        c.close();
        c.open();
        QVERIFY(!checkWholeFileInBackground(c));
        QCOMPARE(wholeFileChecksStarted(), first + 2);
        QCOMPARE(wholeFileProblems(c), QString());
        QSqlQuery q = c.exec(QStringLiteral("select count(*) from t"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
    }

    // Opens the sandbox's database "Y" on `c`.
    static void openY(SqlConnection &c)
    {
        c.setConnectionText(QStringLiteral("Initial Catalog=Y;Data Source=."));
        c.open();
    }

    // Overwrites the first page of a table, as a disk fault or another
    // program would, leaving the file's size as it was.
    static void damageRoot(const QString &file, const QString &table)
    {
        int root = 0, pageSize = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("select rootpage from sqlite_master where name = '%1'").arg(table)) && q.next());
            root = q.value(0).toInt();
            QVERIFY(q.exec(QStringLiteral("pragma page_size")) && q.next());
            pageSize = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(qint64(root - 1) * pageSize));
        f.write(QByteArray(pageSize, '\x5a'));
    }

    // A clean check is written down beside the file with the file's identity:
    // the next run of the program finds the file known sound and does not
    // read it whole again, and this program's own commits keep it so. Any
    // other write to the file (a statement of another program, pages
    // rewritten even with their own bytes or with the file's times put back,
    // a copy put in its place) brings the whole check back, and damage is
    // refused before the first write.
    void aCleanCheckVouchesForTheFileUntilSomethingElseWritesIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("checkedAgain");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("nothing") << "nothing" << false << false;
        QTest::newRow("this program's commit") << "own" << false << false;
        QTest::newRow("another program's statement") << "statement" << true << false;
        QTest::newRow("a page rewritten with its own bytes") << "same bytes" << true << false;
        QTest::newRow("a page damaged, its times put back") << "damage" << true << true;
        QTest::newRow("a damaged copy put in its place") << "copy" << true << true;
    }
    void aCleanCheckVouchesForTheFileUntilSomethingElseWritesIt()
    {
        QFETCH(QString, change);
        QFETCH(bool, checkedAgain);
        QFETCH(bool, damaged);
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeTwoTableDb(file, false);
        {
            SqlConnection c;
            openY(c);
            QVERIFY(!checkWholeFileInBackground(c));
            QCOMPARE(wholeFileProblems(c), QString());
            if (change == QLatin1String("own"))
                c.exec(QStringLiteral("insert into t values (7)"));
        }
        QVERIFY(QFileInfo::exists(file + QStringLiteral("-checked")));
        const QDateTime modified = QFileInfo(file).lastModified();
        if (change == QLatin1String("statement")) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("insert into t values (8)")));
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
        } else if (change == QLatin1String("same bytes")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(4096));
            const QByteArray page = f.read(4096);
            QVERIFY(f.seek(4096));
            QCOMPARE(f.write(page), page.size());
        } else if (change == QLatin1String("damage")) {
            damageRoot(file, QStringLiteral("w"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        } else if (change == QLatin1String("copy")) {
            const QString copy = sb.dataDir() + QStringLiteral("/copy.tmp");
            QVERIFY(QFile::copy(file, copy));
            damageRoot(copy, QStringLiteral("w"));
            {
                QFile f(copy);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
            }
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::rename(copy, file));
        }
        const QByteArray before = hashOf(file);
        forgetWholeFileChecks();   // the program's next run
        const quint64 started = wholeFileChecksStarted();
        SqlConnection c;
        openY(c);
        QCOMPARE(checkWholeFileInBackground(c), !checkedAgain);
        QCOMPARE(wholeFileChecksStarted(), started + (checkedAgain ? 1 : 0));
        QString told;
        try {
            c.exec(QStringLiteral("insert into t values (9)"));
        } catch (const DamagedFile &e) {
            told = e.message();
        }
        QCOMPARE(told.contains(QStringLiteral("数据库“Y”已损坏")), damaged);
        c.close();
        if (damaged) {
            QCOMPARE(hashOf(file), before);
            QVERIFY(!QFileInfo::exists(file + QStringLiteral("-checked")));
            return;
        }
        // Written down again after the write: the run after that reads nothing whole.
        forgetWholeFileChecks();
        c.open();
        QVERIFY(checkWholeFileInBackground(c));
        QCOMPARE(wholeFileChecksStarted(), started + (checkedAgain ? 1 : 0));
    }

    // While a statement waits (for its file's check, for another
    // workstation's lock) the wait is spent as the program asks, and
    // whatever runs meanwhile on the same thread (a window's handler in the
    // wait's event loop) is refused the connection: nothing runs a statement
    // in the middle of the one that waits.
    void aWaitingConnectionRefusesWhatRunsMeanwhile_data()
    {
        QTest::addColumn<bool>("forTheCheck");
        QTest::newRow("the file's check") << true;
        QTest::newRow("another workstation's lock") << false;
    }
    void aWaitingConnectionRefusesWhatRunsMeanwhile()
    {
        QFETCH(bool, forTheCheck);
        testkit::Sandbox sb;
        const QString file = sb.dataDir() + QStringLiteral("/Y.db");
        makeTwoTableDb(file, false);
        SqlConnection c;
        openY(c);
        QStringList refused;
        int waits = 0;
        const auto meanwhile = [&] {
            try {
                c.exec(QStringLiteral("insert into t values (50)"));
            } catch (const DbError &e) {
                refused << e.message();
            }
        };
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-workstation"));
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery reading(other);
            QElapsedTimer held;
            if (forTheCheck) {
                QVERIFY(!checkWholeFileInBackground(c));
                // The check cannot read the file until the other workstation's commit.
                QVERIFY(QSqlQuery(other).exec(QStringLiteral("begin exclusive")));
                setWholeFileWait([&](const QString &, const QString &, const std::function<bool()> &ended) {
                    ++waits;
                    meanwhile();
                    QVERIFY(QSqlQuery(other).exec(QStringLiteral("commit")));
                    while (!ended())
                        QThread::msleep(5);
                });
            } else {
                // The other workstation reads: a commit here waits for its lock.
                QVERIFY(reading.exec(QStringLiteral("begin")));
                QVERIFY(reading.exec(QStringLiteral("select * from w")) && reading.next());
                held.start();
                setLockWait([&](const QString &database, qint64 waitedMs, int sliceMs) {
                    QCOMPARE(database, QStringLiteral("Y"));
                    QVERIFY(waitedMs >= 0 && sliceMs > 0);
                    if (++waits == 1)
                        meanwhile();
                    if (held.isValid() && held.elapsed() > 100) {
                        reading.finish();
                        QVERIFY(QSqlQuery(other).exec(QStringLiteral("commit")));
                        held.invalidate();
                    }
                    QThread::msleep(ulong(sliceMs));
                });
            }
            c.exec(QStringLiteral("insert into t values (2)"));
            setWholeFileWait({});
            setLockWait({});
            reading = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
        QVERIFY(waits >= 1);
        QCOMPARE(refused, QStringList({c.waitingText()}));
        QVERIFY(!c.waiting());
        QSqlQuery q = c.exec(QStringLiteral("select group_concat(a) from (select a from t order by a)"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1,2"));
    }
};

QTEST_MAIN(TestEmbeddedServer)
#include "tst_embeddedserver.moc"
