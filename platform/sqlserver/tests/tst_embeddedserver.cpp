// The embedded server: connection texts, data folders, opening and transactions.

#include "connectiontext.h"
#include "datafolder.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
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
};

QTEST_MAIN(TestEmbeddedServer)
#include "tst_embeddedserver.moc"
