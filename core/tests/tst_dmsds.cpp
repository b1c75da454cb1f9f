// The data module: connection texts, opening and checking year databases,
// and the accounting connection.

#include "connectiontext.h"
#include "corekit.h"
#include "serveraddress.h"
#include "serveradmin.h"
#include "settingsstore.h"
#include "testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace core;

class TestDmsds : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    const QString kSecret = QStringLiteral("S3cr3t!9x");

    static void setLogin(const QString &user, const QString &password)
    {
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("DbUser"), user);
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("DbPassword"), password);
    }
    // The database login's password every connection text carries: on a
    // server the sandbox's login to it, on the embedded engine (which takes
    // no login) one set here.
    QString password() const { return databaseLogin().password; }
    // The databases the tests' engine holds: the data folder's files, the server's databases.
    QStringList databasesThere() const
    {
        if (!testkit::onServer())
            return QDir(sb->dataDir()).entryList(QDir::Files);
        sqlsrv::ServerAddress address;
        QString error;
        if (!sqlsrv::resolveAddress(sb->server(), &address, &error))
            return {error};
        const DbLogin login = databaseLogin();
        return sqlsrv::ServerAdmin(address, sqlsrv::ServerLogin{login.user, login.password}).databases();
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        sb = std::make_unique<testkit::Sandbox>();
        resetLoginState();
        // The sandbox's login to the tests' server; the embedded engine takes any.
        if (!testkit::onServer())
            setLogin(QStringLiteral("deskuser1"), kSecret);
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
    }

    void connectionTextsAreExact()
    {
        setLogin(QStringLiteral("deskuser1"), kSecret);
        QCOMPARE(Get_ConnStr(QStringLiteral("."), QStringLiteral("KOVA_ZOVO")),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=;User ID=deskuser1;Password=S3cr3t!9x;Initial Catalog=KOVA_ZOVO;"
                                "Data Source=.;Auto Translate=false"));
        QCOMPARE(Get_ConnCwStr(QStringLiteral("srv"), QStringLiteral("db"), QStringLiteral("u"), QStringLiteral("p")),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=;User ID=u;Password=p;Initial Catalog=db;Data Source=srv;Auto Translate=false"));
        // A value holding ";" cannot smuggle another part into the text.
        const QString sneaky = Get_ConnStr(QStringLiteral("."), QStringLiteral("x;Data Source=/etc"));
        QCOMPARE(sqlsrv::ConnectionText::parse(sneaky).database(), QStringLiteral("x;Data Source=/etc"));
        QCOMPARE(sqlsrv::ConnectionText::parse(sneaky).server(), QStringLiteral("."));
    }

    void checkReportsEachKindOfFailure_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("expected");   // "0" or a part of the message
        // "." stands for the tests' own server: the data folder, or the database server.
        QTest::newRow("good year database") << "." << "KOVA_ZOVO" << "0";
        QTest::newRow("name in other case") << "." << "kova_zovo" << "0";
        QTest::newRow("missing database") << "." << "KOVA_ZOVO2031" << "KOVA_ZOVO2031";
        // A file that is no database: the embedded engine's data folder alone holds files.
        if (!testkit::onServer())
            QTest::newRow("not a database") << "." << "garbage" << "不是有效的数据库";
        QTest::newRow("unknown server") << "10.1.2.3" << "KOVA_ZOVO" << "10.1.2.3";
        QTest::newRow("path as database") << "." << "../KOVA_ZOVO" << "无效";
        QTest::newRow("master") << "." << "master" << "0";
    }
    void checkReportsEachKindOfFailure()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, expected);
        if (server == QLatin1String("."))
            server = sb->server();
        sb->makeYearDb(2008);
        sb->writeFile(QStringLiteral("data/garbage.db"), QByteArray("this is not a database file at all, just text\n").repeated(20));
        const QStringList before = databasesThere();
        Init_DB(Get_ConnStr(server, database));
        QVERIFY(!DMSds->Conn->isOpen());   // Init_DB does not open
        QString msg = QStringLiteral("unset");
        Check_DB_Conn(msg);
        if (expected == QLatin1String("0")) {
            QCOMPARE(msg, expected);
            QVERIFY(DMSds->Conn->isOpen());
        } else {
            QVERIFY2(msg.contains(expected), qPrintable(msg));
            QVERIFY(!DMSds->Conn->isOpen());
        }
        QVERIFY(!password().isEmpty());
        QVERIFY2(!msg.contains(password()), "the database password must never appear in a message");
        QCOMPARE(databasesThere(), before);   // nothing was created
    }

    void masterListsTheYearDatabases()
    {
        sb->makeYearDb(2008);
        sb->makeYearDb(2010);
        Init_DB(Get_ConnStr(sb->server(), QStringLiteral("master")));
        QString msg;
        Check_DB_Conn(msg);
        QCOMPARE(msg, QStringLiteral("0"));
        Dataset q;
        ADO_Open(q, QStringLiteral("select name from sysdatabases where length(name)=9 or length(name)=13 order by name"));
        QStringList names;
        for (q.first(); !q.eof(); q.next())
            names << q.asString(QStringLiteral("name"));
        QCOMPARE(names, QStringList({QStringLiteral("KOVA_ZOVO"), QStringLiteral("KOVA_ZOVO2010")}));
    }

    void repointingClosesWhatWasOpen()
    {
        sb->makeYearDb(2008);
        sb->makeYearDb(2009);
        Init_DB(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO")));
        QString msg;
        Check_DB_Conn(msg);
        QCOMPARE(msg, QStringLiteral("0"));
        Dataset q;
        ADO_Open(q, QStringLiteral("select * from ZOVO_DM_XTCX"));
        QVERIFY(q.isOpen());
        Init_DB(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO2009")));
        QVERIFY(!DMSds->Conn->isOpen());
        QVERIFY(!q.isOpen());
        Conn_DB();
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2009"));
        DisConn_DB();
        QVERIFY(!DMSds->Conn->isOpen());
    }

    void accountingConnectionFromTheFirmsLinkRows()
    {
        sb->openYearDb(2008);
        GVs_NsrID = 7;
        GISsnd = 2008;
        // No link rows: False, no box, ConnCw closed and empty.
        QVERIFY(!init_CwDbConn());
        QVERIFY(!DMSds->ConnCw->isOpen());
        QVERIFY(DMSds->ConnCw->connectionText().isEmpty());

        // Rows pointing at an account set that is not there: one box, False.
        Dataset q;
        ADO_Exec(q, QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid,nd,PName,PValue,yxbz) values (7,2008,'IP','.',1),"
                                   "(7,2008,'sjkmc','ZT001',1),(7,2008,'sjkmc','ZT999',1),(7,2007,'sjkmc','KOVA_ZOVO',1)"));
        sb->boxes.expect(QStringLiteral("ZT001"));
        QVERIFY(!init_CwDbConn());
        QVERIFY(!DMSds->ConnCw->isOpen());

        // The set's database exists: connected to the first sjkmc row's database.
        sb->writeFile(QStringLiteral("data/ZT001.db"), QByteArray());
        {
            // An empty file is a valid, empty SQLite database.
            QVERIFY(QFileInfo::exists(sb->dataDir() + QStringLiteral("/ZT001.db")));
        }
        QVERIFY(init_CwDbConn());
        QVERIFY(DMSds->ConnCw->isOpen());
        QCOMPARE(DMSds->ConnCw->databaseName(), QStringLiteral("ZT001"));
        QVERIFY(DMSds->Conn->isOpen());   // the year database is untouched
    }

    void paramSetsThePackagePrefix()
    {
        QString msg = QStringLiteral("as it was");
        Set_Param(msg);
        QCOMPARE(GVs_Bpl_Path, QStringLiteral("bpl\\"));
        QCOMPARE(msg, QStringLiteral("as it was"));
        GVs_Bpl_Path = QStringLiteral("bpl/");
    }
};

QTEST_MAIN(TestDmsds)
#include "tst_dmsds.moc"
