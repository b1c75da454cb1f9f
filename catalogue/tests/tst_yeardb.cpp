// Building year databases from the catalogue.

#include "corekit.h"
#include "datafolder.h"
#include "dialect.h"
#include "dmsds.h"
#include "serveraddress.h"
#include "serveradmin.h"
#include "diagnostics.h"
#include "testkit.h"
#include "yeardb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

namespace {

using testkit::fileHash;
using testkit::onDatabase;
using testkit::onFile;

// A database caught in the middle of a write, as a crash leaves it: the file
// and its rollback journal (which the next opening would roll back into it).
// Only the journal is written to `journalOnly`.
void makeCrashedDatabase(const QString &scratch, const QString &target, bool journalOnly)
{
    const QString name = QStringLiteral("crash");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(scratch);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table t(a text)")));
        QVERIFY(db.transaction());
        q.prepare(QStringLiteral("insert into t values (?)"));
        for (int i = 0; i < 2000; ++i) {
            q.addBindValue(QStringLiteral("v%1").arg(i, 5, 10, QLatin1Char('0')) + QString(50, QLatin1Char('y')));
            QVERIFY(q.exec());
        }
        QVERIFY(db.commit());
        // A tiny cache makes the update write into the file before its commit.
        QVERIFY(q.exec(QStringLiteral("pragma cache_size = 2")));
        QVERIFY(q.exec(QStringLiteral("begin")));
        QVERIFY(q.exec(QStringLiteral("update t set a = a || 'x'")));
        QVERIFY(QFileInfo(scratch + QStringLiteral("-journal")).size() > 0);
        if (!journalOnly)
            QVERIFY(QFile::copy(scratch, target));
        QVERIFY(QFile::copy(scratch + QStringLiteral("-journal"), target + QStringLiteral("-journal")));
        QVERIFY(q.exec(QStringLiteral("rollback")));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A year database file of the embedded engine: its journal, its copy, its
// replacement beside open connections. A server keeps its own files.
#define EMBEDDED_FILE_ONLY()                                                                      \
    do {                                                                                          \
        if (testkit::onServer())                                                                  \
            QSKIP("the embedded engine's database file: a server keeps its databases itself");   \
    } while (0)

// The rows of every table of a year database, table by table (names in lower
// case), as a count.
QMap<QString, qlonglong> rowCounts(sqlsrv::SqlConnection &c)
{
    QMap<QString, qlonglong> counts;
    for (const QString &table : c.dialect().tableNames(c)) {
        QSqlQuery q = c.exec(QStringLiteral("select count(*) from %1").arg(c.dialect().quoteIdentifier(table)));
        counts.insert(table.toLower(), q.next() ? q.value(0).toLongLong() : -1);
    }
    return counts;
}

// A database of the tests' engine (a year database's name), as the program
// opens it.
void openOnEngine(const testkit::Sandbox &sb, sqlsrv::SqlConnection &c, const QString &name)
{
    c.setConnectionText(core::Get_ConnStr(sb.server(), name));
    c.open();
}

// The test server's administration, with the login the sandbox's settings carry.
std::unique_ptr<sqlsrv::ServerAdmin> serverAdmin(const testkit::Sandbox &sb)
{
    sqlsrv::ServerAddress address;
    QString error;
    if (!sqlsrv::resolveAddress(sb.server(), &address, &error))
        qFatal("%s", qPrintable(error));
    const core::DbLogin login = core::databaseLogin();
    return std::make_unique<sqlsrv::ServerAdmin>(address, sqlsrv::ServerLogin{login.user, login.password});
}

// The databases of the tests' engine whose name starts so, as the program
// lists them (the data folder's, the test server's).
QStringList databasesLike(const testkit::Sandbox &sb, const QString &start)
{
    QStringList found;
    const QStringList all = testkit::onServer() ? serverAdmin(sb)->databases() : sqlsrv::listDatabases(sb.dataDir());
    for (const QString &db : all)
        if (db.startsWith(start))
            found << db;
    return found;
}

// Builds a year database of a catalogue on the tests' engine as mkyeardb does.
bool buildOnEngine(const testkit::Sandbox &sb, const QString &catalogue, int year, bool replace, QString *error,
                   yeardb::BuildReport *report = nullptr)
{
    if (!testkit::onServer())
        return yeardb::buildYearDatabase(catalogue, sb.dataDir(), year, replace, error, report);
    sb.removeWithSandbox(yeardb::databaseNameForYear(year));
    sqlsrv::ServerAddress address;
    sqlsrv::resolveAddress(sb.server(), &address, error);
    const core::DbLogin login = core::databaseLogin();
    yeardb::BuildReport own;
    yeardb::BuildReport *r = report ? report : &own;
    const bool built = yeardb::buildServerYearDatabase(catalogue, address, sqlsrv::ServerLogin{login.user, login.password},
                                                       year, replace, error, r);
    if (!r->backup.isEmpty())
        sb.removeWithSandbox(r->backup);
    return built;
}

// mkyeardb's arguments naming where it builds: the data folder or the test server.
QStringList placeOf(const testkit::Sandbox &sb)
{
    return testkit::onServer() ? QStringList{QStringLiteral("--server"), sb.server()}
                               : QStringList{QStringLiteral("--data"), sb.dataDir()};
}

bool hasIndex(sqlsrv::SqlConnection &c, const QString &name)
{
    QSqlQuery q = c.exec(c.onServer() ? QStringLiteral("select count(*) from pg_indexes where lower(indexname) = lower(?)")
                                      : QStringLiteral("select count(*) from sqlite_master where type = 'index' and lower(name) = lower(?)"),
                         {name});
    return q.next() && q.value(0).toInt() > 0;
}

bool hasColumn(sqlsrv::SqlConnection &c, const QString &table, const QString &column)
{
    for (const sqlsrv::ColumnInfo &col : c.dialect().columns(c, table))
        if (col.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// On a server: the return's lines keyed by firm, year, report, line and
// declaration number; the second index of version 12 (0 or 1); the lines
// of the version-12 rows below, in order.
#define KEYED_ON_SERVER                                                                                          \
    "(select count(*) from pg_index i join pg_class c on c.oid = i.indrelid where c.relname = 'zovo_2008nssbbmx' " \
    "and i.indisprimary and i.indnatts = 5) = 1"
#define REPORT_INDEX_ON_SERVER "(select count(*) from pg_indexes where indexname = 'zovo_2008nssbbmx_report')"
#define VERSION12_LINES "'101:1:5:1:货币资金:-:100:-:-/51101:1:4:511:-0.5:-:-:-:-/51101:3:4:511:123.45::-:甲:-'"

class TestYearDb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }

    // A year database on the tests' engine holds what the embedded build
    // holds: every table with as many rows, the settings alike, and its view
    // of the assets rounds amounts half a fen up on the decimal value.
    void aYearDatabaseHoldsTheCatalogueOnEitherEngine()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        sqlsrv::SqlConnection &c = *core::DMSds->Conn;
        QCOMPARE(c.onServer(), testkit::onServer());
        // The embedded build, the reference.
        QString error;
        const QString folder = sb.root() + QStringLiteral("/reference");
        QVERIFY2(yeardb::buildYearDatabase(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), folder, 2009, false, &error),
                 qPrintable(error));
        sqlsrv::SqlConnection ref;
        ref.setConnectionText(QStringLiteral("Initial Catalog=KOVA_ZOVO2009;Data Source=") + folder);
        ref.open();
        QMap<QString, qlonglong> have = rowCounts(c);
        const QMap<QString, qlonglong> want = rowCounts(ref);
        // The server keeps the mark as a settings row of its own (the
        // embedded engine in the file's header).
        if (c.onServer())
            --have[QStringLiteral("zovo_dm_xtcx")];
        QCOMPARE(have.keys(), want.keys());
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            QVERIFY2(have.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: %2 rows, built embedded %3").arg(it.key()).arg(have.value(it.key())).arg(it.value())));
        QVERIFY(have.value(QStringLiteral("zovo_dm_swzb")) > 100);
        const auto settings = [](sqlsrv::SqlConnection &conn) {
            QStringList rows;
            QSqlQuery q = conn.exec(QStringLiteral("select PName, PValue, yxbz from ZOVO_DM_XTCX "
                                                   "where PName not in ('SchemaVersion', 'ApplicationId') order by PName"));
            while (q.next())
                rows << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString() + QLatin1Char('/')
                            + q.value(2).toString();
            return rows;
        };
        QCOMPARE(settings(c), settings(ref));
        QCOMPARE(yeardb::schemaVersionOf(c), yeardb::kSchemaVersion);
        QCOMPARE(yeardb::applicationIdOf(c), yeardb::kApplicationId);
        QCOMPARE(yeardb::catalogueStampOf(c), yeardb::catalogueStamp(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR")));
        QCOMPARE(yeardb::checkYearDatabaseForWork(c, qEnvironmentVariable("TAXDESK_CATALOGUE_DIR")), QStringLiteral("0"));

        // An asset of two records: the view sums and rounds them. By hand:
        // 1 + 0.005 = 1.005 -> 1.01; 25621.045 -> 25621.05 (a half the
        // binary double keeps just below); 0.0000125 -> 0.000013 at six places.
        c.exec(QStringLiteral("insert into Zovo_zc_jbxx(zcid, nsrid, zcbm, zcmc, zhbdid) values (1, 7, 'A1', '车床', 2)"));
        c.exec(QStringLiteral("insert into Zovo_zc_bdxx(id, zcid, bdrq, sl, yz, ljzj, czl) values (?, 1, ?, ?, ?, ?, ?)"),
               {1, QStringLiteral("2009-01-05"), 1, 1.0, 25621.045, 0.00001});
        c.exec(QStringLiteral("insert into Zovo_zc_bdxx(id, zcid, bdrq, sl, yz, ljzj, czl) values (?, 1, ?, ?, ?, ?, ?)"),
               {2, QStringLiteral("2009-03-31"), 0, 0.005, 0.0, 0.0000025});
        QSqlQuery q = c.exec(QStringLiteral("select yz, ljzj, czl, sl, bdrq, zcmc from v_zc_jbxx where zcid = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 1.01);
        QCOMPARE(q.value(1).toDouble(), 25621.05);
        QCOMPARE(q.value(2).toDouble(), 0.000013);
        QCOMPARE(q.value(3).toDouble(), 1.0);
        QCOMPARE(q.value(4).toString(), QStringLiteral("2009-03-31"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("车床"));
        // A real column keeps an amount's every digit (the server's "real" would keep six).
        c.exec(QStringLiteral("update Zovo_zc_bdxx set yz = ? where id = 1"), {1234567.891});
        q = c.exec(QStringLiteral("select yz from Zovo_zc_bdxx where id = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 1234567.891);
    }

    void namesOfYearDatabases_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("name");
        QTest::newRow("2008") << 2008 << "KOVA_ZOVO";
        QTest::newRow("2009") << 2009 << "KOVA_ZOVO2009";
        QTest::newRow("2015") << 2015 << "KOVA_ZOVO2015";
    }
    void namesOfYearDatabases()
    {
        QFETCH(int, year);
        QFETCH(QString, name);
        QCOMPARE(yeardb::databaseNameForYear(year), name);
        QCOMPARE(yeardb::yearForDatabaseName(name), year);
        QCOMPARE(yeardb::yearForDatabaseName(name.toLower()), year);
    }

    void otherNamesAreNoYear()
    {
        for (const char *n : {"master", "KOVA_ZOVO20", "KOVA_ZOVOabcd", "KOVA_Admin", "KOVA_ZOVO20091", "KOVA_ZOVO_bad",
                              "KOVA_ZOVO+201", "KOVA_ZOVO 201", "KOVA_ZOVO-201"})
            QCOMPARE(yeardb::yearForDatabaseName(QString::fromLatin1(n)), 0);
    }

    void splitsScriptsIntoStatements()
    {
        const QStringList s = yeardb::splitStatements(QStringLiteral(
            "-- a comment; with a semicolon\ncreate table a (x text default ';');\n\ninsert into a values ('1;2');"
            "\ncreate trigger t after insert on a begin\n  update a set x = x;\nend;\n-- trailing comment\n"));
        QCOMPARE(s.size(), 3);
        QVERIFY(s[0].contains(QStringLiteral("create table a")));
        QVERIFY(s[1].startsWith(QStringLiteral("insert")));
        QVERIFY(s[2].endsWith(QStringLiteral("end;")));
    }

    // The one set of rules that makes the schema's statements a server's.
    void theSchemaIsWrittenForAServerByOneSetOfRules_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("server");
        QTest::newRow("a key that is the table's order")
            << "create table A (k integer not null, v real, primary key (k)) without rowid;"
            << "create table A (k integer not null, v double precision, primary key (k));";
        QTest::newRow("a column always empty")
            << "create table B (V17 text,\n  V18 text generated always as (null) virtual\n);"
            << "create table B (V17 text,\n  V18 text generated always as (cast(null as text)) stored\n);";
        QTest::newRow("a computed column") << "create table C (a real, b real generated always as (round(a, 2)) virtual);"
                                           << "create table C (a double precision, b double precision generated always as (round(a, 2)) stored);";
        QTest::newRow("amounts of every kind")
            << "create table D (a REAL not null default 0, b numeric, c numeric(18, 2), d decimal(10,4));"
            << "create table D (a double precision not null default 0, b double precision, c double precision, d double precision);";
        QTest::newRow("texts, names and comments stay")
            << "-- the firm's amounts (real, in yuan)\nalter table E add column \"real\" text default 'real numeric';"
            << "-- the firm's amounts (real, in yuan)\nalter table E add column \"real\" text default 'real numeric';";
        QTest::newRow("a cast in a view") << "create view F as select cast(x as real) as x from G;"
                                          << "create view F as select cast(x as double precision) as x from G;";
        QTest::newRow("a keyless table read in its written order")
            << "create table ZOVO_DM_USERPARAM (\n  nsrid integer not null,\n  PName text\n);"
            << "create table ZOVO_DM_USERPARAM (\n  nsrid integer not null,\n  PName text\n,\n  rowid bigint generated always as identity\n);";
        QTest::newRow("another keyless table") << "create table H (a integer);" << "create table H (a integer);";
    }
    void theSchemaIsWrittenForAServerByOneSetOfRules()
    {
        QFETCH(QString, statement);
        QFETCH(QString, server);
        QCOMPARE(yeardb::serverSchemaStatement(statement), server);
    }

    // On a server the views come after every table, whatever file makes them.
    void theViewsComeLastOnAServer()
    {
        testkit::Sandbox sb;
        const QString cat = sb.root() + QStringLiteral("/cat");
        sb.writeFile(QStringLiteral("cat/schema/001.sql"), "create table A (a real);\ncreate view V as select a, b from A, B;\n");
        sb.writeFile(QStringLiteral("cat/schema/002.sql"), "create table B (b integer) without rowid;\n");
        QStringList embedded, server;
        QString error;
        QVERIFY(yeardb::schemaStatements(cat, sqlsrv::Dialect::embedded(), &embedded, &error));
        QVERIFY(yeardb::schemaStatements(cat, sqlsrv::Dialect::server(), &server, &error));
        QCOMPARE(embedded, QStringList({QStringLiteral("create table A (a real);"),
                                        QStringLiteral("create view V as select a, b from A, B;"),
                                        QStringLiteral("create table B (b integer) without rowid;")}));
        QCOMPARE(server, QStringList({QStringLiteral("create table A (a double precision);"),
                                      QStringLiteral("create table B (b integer);"),
                                      QStringLiteral("create view V as select a, b from A, B;")}));
    }

    void buildsTheShippedCatalogue()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        QCOMPARE(core::Get_Str_Value(core::DMSds->Conn, QStringLiteral("ZOVO_DM_XTCX"), QStringLiteral("PValue"),
                                     QStringLiteral("PName='DbVersion' and yxbz=1")),
                 core::GCs_version_DB);
        QVERIFY(!QFileInfo::exists(sb.dataDir() + QStringLiteral("/KOVA_ZOVO2009.db.building")));
    }

    void rowFilesAreReadAsWritten()
    {
        testkit::Sandbox sb;
        const QString cat = sb.root() + QStringLiteral("/cat");
        sb.writeFile(QStringLiteral("cat/schema/001.sql"),
                     "create table T (a text, b integer, c text);\ncreate table E (x text);\n");
        sb.writeFile(QStringLiteral("cat/rows/T.csv"),
                     "a,b,c\r\n"
                     "plain,1,${ND}\r\n"
                     "\"quoted, with comma\",2,\"line\nbreak\"\r\n"
                     "\"say \"\"hi\"\"\",3,\\N\r\n"
                     "\"\\N\",4,\r\n"
                     "\r\n");
        sb.writeFile(QStringLiteral("cat/rows/E.csv"), "x\n");
        QString error;
        QVERIFY2(buildOnEngine(sb, cat, 2011, false, &error), qPrintable(error));
        sqlsrv::SqlConnection c;
        openOnEngine(sb, c, QStringLiteral("KOVA_ZOVO2011"));
        QSqlQuery q = c.exec(QStringLiteral("select a, b, c, case when c is null then 1 else 0 end from T order by b"));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
        QCOMPARE(rows, QStringList({QStringLiteral("plain|1|2011|0"), QStringLiteral("quoted, with comma|2|line\nbreak|0"),
                                    QStringLiteral("say \"hi\"|3||1"), QStringLiteral("\\N|4||0")}));
        q = QSqlQuery();
        c.close();

        // An existing database is kept unless replacing is asked for.
        QVERIFY(!buildOnEngine(sb, cat, 2011, false, &error));
        QVERIFY2(buildOnEngine(sb, cat, 2011, true, &error), qPrintable(error));
    }

    void aBrokenCatalogueLeavesNothingBehind()
    {
        testkit::Sandbox sb;
        const QString cat = sb.root() + QStringLiteral("/cat");
        sb.writeFile(QStringLiteral("cat/schema/001.sql"), "create table T (a text not null);\n");
        sb.writeFile(QStringLiteral("cat/rows/T.csv"), "a\nok\n\\N\n");
        QString error;
        QVERIFY(!buildOnEngine(sb, cat, 2012, false, &error));
        QVERIFY2(error.contains(QStringLiteral("T.csv")) && error.contains(QStringLiteral("record 3")), qPrintable(error));
        QCOMPARE(databasesLike(sb, QStringLiteral("KOVA_ZOVO")), QStringList());
        sb.writeFile(QStringLiteral("cat/schema/001.sql"), "create table T (a text, b text);\n");
        sb.writeFile(QStringLiteral("cat/rows/T.csv"), "a,b\nonly-one-field\n");
        QVERIFY(!buildOnEngine(sb, cat, 2012, false, &error));
        QVERIFY(error.contains(QStringLiteral("fields")));
        // A value the column's type does not take.
        sb.writeFile(QStringLiteral("cat/schema/001.sql"), "create table T (a text, b integer);\n");
        sb.writeFile(QStringLiteral("cat/rows/T.csv"), "a,b\nx,1\ny,zwei\n");
        if (testkit::onServer()) {
            QVERIFY(!buildOnEngine(sb, cat, 2012, false, &error));
            QVERIFY2(error.contains(QStringLiteral("T.csv, record 3")) && error.contains(QStringLiteral("zwei")), qPrintable(error));
        }
        QCOMPARE(databasesLike(sb, QStringLiteral("KOVA_ZOVO")), QStringList());
        if (!testkit::onServer())
            QVERIFY(QDir(sb.dataDir()).entryList(QDir::Files).isEmpty());
        QVERIFY(!buildOnEngine(sb, cat, 1999, false, &error));
    }

    // mkyeardb builds into the data folder or, with --server, on a server
    // (the database login from the settings, never printed); an existing
    // database is refused without --replace, upgraded with --if-missing, and
    // kept beside the new one when replaced.
    void theProgramBuildsYearDatabases()
    {
        testkit::Sandbox sb;
        for (const char *name : {"KOVA_ZOVO", "KOVA_ZOVO2010"})
            sb.removeWithSandbox(QString::fromLatin1(name));
        const QString exe = qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/mkyeardb");
        const QByteArray password = core::databaseLogin().password.toUtf8();
        QByteArray said;
        const auto run = [&](const QStringList &args) {
            QProcess p;
            p.start(exe, placeOf(sb) + args);
            if (!p.waitForFinished(120000))
                return -1;
            said = p.readAllStandardOutput() + p.readAllStandardError();
            if (!password.isEmpty() && said.contains(password))
                return -2;   // the password printed
            return p.exitCode();
        };
        QCOMPARE(run({QStringLiteral("--year"), QStringLiteral("2008"), QStringLiteral("--year"), QStringLiteral("2010")}), 0);
        const auto exists = [&](const QString &name) {
            return testkit::onServer() ? serverAdmin(sb)->findDatabase(name) == name
                                       : QFileInfo::exists(sb.dataDir() + QLatin1Char('/') + name + QStringLiteral(".db"));
        };
        QVERIFY(exists(QStringLiteral("KOVA_ZOVO")));
        QVERIFY(exists(QStringLiteral("KOVA_ZOVO2010")));
        QCOMPARE(run({QStringLiteral("--year"), QStringLiteral("2008")}), 1);   // exists: refused without --replace
        // A database that exists but is older is upgraded, not left as it is.
        onDatabase(sb, QStringLiteral("KOVA_ZOVO"), {QStringLiteral("drop table ZOVO_YH_CWQSMX"),
                                                     QStringLiteral("pragma user_version = 0")});
        QCOMPARE(run({QStringLiteral("--if-missing")}), 0);
        QVERIFY2(said.contains("upgraded"), said.constData());
        {
            sqlsrv::SqlConnection c;
            openOnEngine(sb, c, QStringLiteral("KOVA_ZOVO"));
            QCOMPARE(yeardb::schemaVersionOf(c), yeardb::kSchemaVersion);
            QVERIFY(c.dialect().tableExists(c, QStringLiteral("ZOVO_YH_CWQSMX")));
            // A firm's row, to find again in the copy kept when it is replaced.
            c.exec(QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue) values (7, 2008, 'IP', '10.0.0.7')"));
        }
        const auto copies = [&sb] {
            return testkit::onServer() ? databasesLike(sb, QStringLiteral("KOVA_ZOVO_"))
                                       : QDir(sb.dataDir()).entryList({QStringLiteral("KOVA_ZOVO.db.*.bak")}, QDir::Files);
        };
        const QStringList before = copies();   // the upgrade's copy (embedded)
        QCOMPARE(run({QStringLiteral("--year"), QStringLiteral("2008"), QStringLiteral("--replace")}), 0);
        QStringList kept = copies();
        for (const QString &k : before)
            kept.removeAll(k);
        QCOMPARE(kept.size(), 1);
        sb.removeWithSandbox(kept.first());
        QVERIFY2(said.contains(kept.first().toUtf8()), said.constData());
        const QString keptName = testkit::onServer() ? kept.first() : QStringLiteral("KOVA_ZOVO.db");
        QCOMPARE(onDatabase(sb, QStringLiteral("KOVA_ZOVO"), {QStringLiteral("select count(*) from ZOVO_DM_USERPARAM")}).toInt(), 0);
        if (testkit::onServer())
            QCOMPARE(onDatabase(sb, keptName, {QStringLiteral("select PValue from ZOVO_DM_USERPARAM where nsrid = 7")}).toString(),
                     QStringLiteral("10.0.0.7"));
        else
            QCOMPARE(onFile(sb.dataDir() + QLatin1Char('/') + kept.first(),
                            {QStringLiteral("select PValue from ZOVO_DM_USERPARAM where nsrid = 7")}).toString(),
                     QStringLiteral("10.0.0.7"));
    }

    void aRebuiltDatabaseNeverMeetsAnOldJournal_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("oldFileKept");
        QTest::newRow("replacing a crashed database") << "--replace" << true;
        QTest::newRow("the file alone was deleted") << "--if-missing" << false;
    }
    void aRebuiltDatabaseNeverMeetsAnOldJournal()
    {
        EMBEDDED_FILE_ONLY();
        QFETCH(QString, option);
        QFETCH(bool, oldFileKept);
        testkit::Sandbox sb;
        const QString target = sb.dataDir() + QStringLiteral("/KOVA_ZOVO2010.db");
        makeCrashedDatabase(sb.root() + QStringLiteral("/scratch.db"), target, !oldFileKept);
        QProcess p;
        p.start(qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/mkyeardb"),
                {QStringLiteral("--data"), sb.dataDir(), QStringLiteral("--year"), QStringLiteral("2010"), option});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QVERIFY(!QFileInfo::exists(target + QLatin1String(suffix)));
        // The new file is the catalogue's, whole.
        QCOMPARE(onFile(target, {QStringLiteral("pragma quick_check")}).toString(), QStringLiteral("ok"));
        QVERIFY(onFile(target, {QStringLiteral("select count(*) from ZOVO_DM_SWZB")}).toInt() > 0);
        QCOMPARE(onFile(target, {QStringLiteral("select count(*) from sqlite_master where name = 't'")}).toInt(), 0);
        // The one replaced is kept, as it was last committed.
        const QStringList kept = QDir(sb.dataDir()).entryList({QStringLiteral("KOVA_ZOVO2010.db.*.bak")}, QDir::Files);
        QCOMPARE(kept.size(), oldFileKept ? 1 : 0);
        if (oldFileKept) {
            const QString backup = sb.dataDir() + QLatin1Char('/') + kept.first();
            QCOMPARE(onFile(backup, {QStringLiteral("select count(*) from t where a not like '%x'")}).toInt(), 2000);
            QVERIFY(p.readAllStandardOutput().contains(kept.first().toUtf8()));
        }
        // The data folder lists no copy as a database.
        QCOMPARE(sqlsrv::listDatabases(sb.dataDir()), QStringList{QStringLiteral("KOVA_ZOVO2010")});
    }

    // A database a workstation has open (writing, on the embedded engine;
    // at all, on a server) is not replaced: the new one is thrown away.
    void aDatabaseBeingWrittenIsNotReplaced()
    {
        testkit::Sandbox sb;
        const QString name = sb.makeYearDb(2011);
        const QByteArray before = testkit::databaseState(sb, name);
        const int timeout = sqlsrv::SqlConnection::busyTimeout();
        sqlsrv::SqlConnection::setBusyTimeout(100);
        sqlsrv::SqlConnection writer;
        openOnEngine(sb, writer, name);
        writer.beginTrans();
        writer.exec(QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue) values (1, 2011, 'IP', 'x')"));
        QString error;
        const bool built = buildOnEngine(sb, qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"), 2011, true, &error);
        sqlsrv::SqlConnection::setBusyTimeout(timeout);
        QVERIFY(!built);
        QVERIFY2(error.contains(QStringLiteral("正被其他程序使用")), qPrintable(error));
        writer.commitTrans();
        writer.close();
        QCOMPARE(onDatabase(sb, name, {QStringLiteral("select count(*) from ZOVO_DM_USERPARAM")}).toInt(), 1);
        QCOMPARE(databasesLike(sb, name), QStringList{name});
        QVERIFY(before != testkit::databaseState(sb, name));   // the writer's row went into the old database, which stayed
    }

    void anOlderDatabaseIsUpgradedInPlace_data()
    {
        // The check: a statement answering 1, or "table T", "column T.C",
        // "index I", "view V", "mark" (the year database's mark is set).
        QTest::addColumn<QStringList>("aging");
        QTest::addColumn<QString>("check");
        QTest::newRow("a table missing") << QStringList{QStringLiteral("drop table ZOVO_Kjkm"), QStringLiteral("pragma user_version = 0")}
                                         << "table ZOVO_Kjkm";
        QTest::newRow("a column missing")
            << QStringList{QStringLiteral("alter table ZOVO_DM_USERPARAM drop column PSm"), QStringLiteral("pragma user_version = 0")}
            << "column ZOVO_DM_USERPARAM.PSm";
        QTest::newRow("an index missing")
            << QStringList{QStringLiteral("drop index ZOVO_YH_CWQSMX_firm"), QStringLiteral("pragma user_version = 0")}
            << "index ZOVO_YH_CWQSMX_firm";
        QTest::newRow("a view missing")
            << QStringList{QStringLiteral("drop view v_zc_jbxx"), QStringLiteral("pragma user_version = 0")}
            << "view v_zc_jbxx";
        QTest::newRow("catalogue rows of another catalogue")
            << QStringList{QStringLiteral("update ZOVO_DM_XTCX set PValue = 'old' where PName = 'YnseSwzbid'"),
                           QStringLiteral("delete from ZOVO_DM_SWZB where id = 2013"),
                           QStringLiteral("update ZOVO_DM_XTCX set PValue = 'other' where PName = 'CatalogueStamp'")}
            << "select (select PValue = '2030' from ZOVO_DM_XTCX where PName = 'YnseSwzbid') "
               "and (select count(*) from ZOVO_DM_SWZB where id = 2013) = 1";
        // Version 5 kept the key of the firms' value tables beside their rows
        // (a second copy); the upgrade makes them again with their rows.
        QStringList version5{QStringLiteral("pragma legacy_alter_table = on")};
        for (const auto &[table, declaration] : QList<QPair<QString, QString>>{
                 {QStringLiteral("ZOVO_SWZBVALUE"),
                  QStringLiteral("nsrid integer not null, swzbid integer not null, zzje real not null default 0, "
                                 "ssje real not null default 0, tzje real not null default 0, tjje real not null default 0, "
                                 "je1 real not null default 0, je2 real not null default 0, je3 real not null default 0, "
                                 "je4 real not null default 0, je5 real not null default 0, primary key (nsrid, swzbid)")},
                 {QStringLiteral("ZOVO_DJ_SSZB"),
                  QStringLiteral("nsrid integer not null, id integer not null, Valu text, primary key (nsrid, id)")}})
            version5 << QStringLiteral("create table old_%1 (%2)").arg(table, declaration)
                     << QStringLiteral("insert into old_%1 select * from %1").arg(table)
                     << QStringLiteral("drop table %1").arg(table)
                     << QStringLiteral("alter table old_%1 rename to %1").arg(table);
        version5 << QStringLiteral("insert into ZOVO_DJ_SSZB(nsrid, id, Valu) values (7, 3, '是')")
                 << QStringLiteral("pragma user_version = 5");
        // A table with or without a row id is the embedded engine's alone:
        // on a server version 5's tables had the key they have now.
        const bool server = testkit::onServer();
        if (!server)
            QTest::newRow("version 5: value tables with their key beside the rows")
                << version5
                << "select (select wr from pragma_table_list where name = 'ZOVO_SWZBVALUE') "
                   "and (select wr from pragma_table_list where name = 'ZOVO_DJ_SSZB') "
                   "and (select Valu from ZOVO_DJ_SSZB where nsrid = 7 and id = 3) = '是' "
                   "and (select count(*) from ZOVO_SWZBVALUE) = 1";
        // Version 12 kept the return's lines beside a row id, with a second
        // index over their key and forty value columns, of which the return
        // fills seventeen. The upgrade keys them by firm, year, report, line
        // and declaration number and leaves the never-used columns behind.
        // A line with a value in a column that goes, or two lines under one
        // key, keep the table as it was, every line with it. On a server the
        // same table, without its key (there is no row id).
        const auto version12 = [server](const QStringList &lines) {
            QStringList values;
            for (int i = 1; i <= 40; ++i)
                values << QStringLiteral("V%1 text").arg(i);
            QStringList out;
            if (!server)
                out << QStringLiteral("pragma legacy_alter_table = on");
            out << QStringList{QStringLiteral("drop table ZOVO_2008NSSBBMX"),
                            QStringLiteral("create table ZOVO_2008NSSBBMX (NSRID integer not null, SSND integer not null, "
                                           "BBID integer not null, SBBH integer not null, BBLX text not null default '', "
                                           "XH integer not null default 0, %1)")
                                .arg(values.join(QStringLiteral(", "))),
                               QStringLiteral("create index ZOVO_2008NSSBBMX_report on ZOVO_2008NSSBBMX(NSRID, SSND, BBID, XH)")};
            for (const QString &l : lines)
                out << QStringLiteral("insert into ZOVO_2008NSSBBMX(NSRID, SSND, BBID, SBBH, BBLX, XH, %1").arg(l);
            return out << QStringLiteral("pragma user_version = 12");
        };
        QTest::newRow("version 12: return lines with a row id and a second index")
            << version12({QStringLiteral("V1, V2, V17) values (7, 2009, 51101, 4, '511', 3, '123.45', '', '甲')"),
                          QStringLiteral("V1) values (7, 2009, 51101, 4, '511', 1, '-0.5')"),
                          QStringLiteral("V1, V3) values (7, 2009, 101, 5, '1', 1, '货币资金', '100')")})
            << (server ? "select " KEYED_ON_SERVER " and " REPORT_INDEX_ON_SERVER " = 0 "
                         "and (select count(*) from information_schema.columns where table_name = 'zovo_2008nssbbmx' "
                         "and column_name in ('v31', 'v40')) = 0 "
                         "and (select string_agg(BBID || ':' || XH || ':' || SBBH || ':' || BBLX || ':' || coalesce(V1, '-') || ':' "
                         "|| coalesce(V2, '-') || ':' || coalesce(V3, '-') || ':' || coalesce(V17, '-') || ':' || coalesce(V30, '-'), "
                         "'/' order by BBID, XH) from ZOVO_2008NSSBBMX) = " VERSION12_LINES
                       : "select (select wr from pragma_table_list where name = 'ZOVO_2008NSSBBMX') "
                         "and (select count(*) from sqlite_master where name = 'ZOVO_2008NSSBBMX_report') = 0 "
                         "and (select count(*) from pragma_table_info('ZOVO_2008NSSBBMX') where name in ('V17', 'V18', 'V30', 'V31', 'V40')) = 1 "
                         "and (select group_concat(BBID || ':' || XH || ':' || SBBH || ':' || BBLX || ':' || coalesce(V1, '-') || ':' "
                         "|| coalesce(V2, '-') || ':' || coalesce(V3, '-') || ':' || coalesce(V17, '-') || ':' || coalesce(V30, '-'), '/') "
                         "from (select * from ZOVO_2008NSSBBMX order by BBID, XH)) = " VERSION12_LINES);
        QTest::newRow("version 12: a return line with a value past the stored columns")
            << version12({QStringLiteral("V1, V35) values (7, 2009, 51101, 4, '511', 3, '1', '留')")})
            << (server ? "select not " KEYED_ON_SERVER " and " REPORT_INDEX_ON_SERVER " = 1 "
                         "and (select V1 || V35 from ZOVO_2008NSSBBMX where NSRID = 7) = '1留'"
                       : "select (select wr from pragma_table_list where name = 'ZOVO_2008NSSBBMX') = 0 "
                         "and (select count(*) from sqlite_master where name = 'ZOVO_2008NSSBBMX_report') = 1 "
                         "and (select V1 || V35 from ZOVO_2008NSSBBMX where NSRID = 7) = '1留'");
        QTest::newRow("version 12: two return lines under one key")
            << version12({QStringLiteral("V1) values (7, 2009, 51101, 4, '511', 3, '1')"),
                          QStringLiteral("V1) values (7, 2009, 51101, 4, '511', 3, '2')")})
            << (server ? "select not " KEYED_ON_SERVER " "
                         "and (select string_agg(V1, '+' order by V1) from ZOVO_2008NSSBBMX where NSRID = 7) = '1+2'"
                       : "select (select wr from pragma_table_list where name = 'ZOVO_2008NSSBBMX') = 0 "
                         "and (select group_concat(V1, '+') from (select V1 from ZOVO_2008NSSBBMX where NSRID = 7 order by V1)) = '1+2'");
        // Built by the previous version, before year databases carried their
        // mark: recognised by its own settings table, upgraded and marked.
        QTest::newRow("previous version without the mark")
            << QStringList{QStringLiteral("pragma application_id = 0"),
                           QStringLiteral("pragma user_version = %1").arg(yeardb::kSchemaVersion - 1)}
            << QStringLiteral("mark");
        QTest::newRow("this version without the mark") << QStringList{QStringLiteral("pragma application_id = 0")}
                                                       << QStringLiteral("mark");
        QTest::newRow("built before versions were kept")
            << QStringList{QStringLiteral("delete from ZOVO_DM_XTCX where PName in ('SchemaVersion', 'CatalogueStamp')"),
                           QStringLiteral("pragma user_version = 0")}
            << QStringLiteral("select count(*) from ZOVO_DM_XTCX where PName = 'SchemaVersion' and PValue = '%1'")
                   .arg(yeardb::kSchemaVersion);
    }
    void anOlderDatabaseIsUpgradedInPlace()
    {
        QFETCH(QStringList, aging);
        QFETCH(QString, check);
        testkit::Sandbox sb;
        const QString name = sb.makeYearDb(2009);
        // A firm's data, which the upgrade must keep.
        onDatabase(sb, name, QStringList{QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) "
                                                        "values (7, '110000000000007', '丁公司', 1)"),
                                         QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje) values (7, 2001, 123.45)"),
                                         QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue) values (7, 2009, 'IP', '10.0.0.9')")}
                                 + aging);
        const QByteArray aged = testkit::databaseState(sb, name);
        core::Init_DB(core::Get_ConnStr(sb.server(), name));
        QString msg;
        core::Check_DB_Conn(msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QCOMPARE(yeardb::checkYearDatabaseForWork(*core::DMSds->Conn, qEnvironmentVariable("TAXDESK_CATALOGUE_DIR")),
                 QStringLiteral("0"));
        sqlsrv::SqlConnection &c = *core::DMSds->Conn;
        QCOMPARE(yeardb::schemaVersionOf(c), yeardb::kSchemaVersion);
        const QString object = check.section(QLatin1Char(' '), 1);
        if (check.startsWith(QLatin1String("table "))) {
            QVERIFY2(c.dialect().tableExists(c, object), qPrintable(check));
        } else if (check.startsWith(QLatin1String("column "))) {
            QVERIFY2(hasColumn(c, object.section(QLatin1Char('.'), 0, 0), object.section(QLatin1Char('.'), 1)), qPrintable(check));
        } else if (check.startsWith(QLatin1String("index "))) {
            QVERIFY2(hasIndex(c, object), qPrintable(check));
        } else if (check.startsWith(QLatin1String("view "))) {
            QVERIFY2(c.dialect().viewExists(c, object), qPrintable(check));
        } else if (check == QLatin1String("mark")) {
            QCOMPARE(yeardb::applicationIdOf(c), yeardb::kApplicationId);
        } else {
            QSqlQuery q = c.exec(check);
            QVERIFY(q.next());
            QVERIFY2(q.value(0).toInt() == 1, qPrintable(check));
        }
        QSqlQuery q = c.exec(QStringLiteral("select (select NSRMC from ZOVO_DJ_NSRXX where NSRID = 7), "
                                            "(select zzje from ZOVO_SWZBVALUE where nsrid = 7 and swzbid = 2001), "
                                            "(select PValue from ZOVO_DM_USERPARAM where nsrid = 7)"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("丁公司"));
        QCOMPARE(q.value(1).toDouble(), 123.45);
        QCOMPARE(q.value(2).toString(), QStringLiteral("10.0.0.9"));
        q = QSqlQuery();
        QCOMPARE(c.integrityProblems(), QString());
        QCOMPARE(c.dialect().tableNames(c, QStringLiteral("catalogue_source")), QStringList());
        if (!testkit::onServer()) {
            // The database as it was is kept beside it, once.
            const QStringList kept = QDir(sb.dataDir()).entryList({name + QStringLiteral(".db.*.bak")}, QDir::Files);
            QCOMPARE(kept.size(), 1);
            QCOMPARE(fileHash(sb.dataDir() + QLatin1Char('/') + kept.first()), aged);
        }
        QCOMPARE(yeardb::upgradeYearDatabase(c, qEnvironmentVariable("TAXDESK_CATALOGUE_DIR")), yeardb::SchemaCheck::Current);
        if (!testkit::onServer())
            QCOMPARE(QDir(sb.dataDir()).entryList({name + QStringLiteral(".db.*.bak")}, QDir::Files).size(), 1);
        QVERIFY(testkit::databaseState(sb, name) != aged);
    }

    // A database built by the previous catalogue gets the new fetch
    // templates at its upgrade, except the rows an administrator changed or
    // added in the fetch-formula editor: those are kept, and the diagnostic
    // log names them. A new template whose id an added row holds comes in
    // under a free id.
    void editedFetchTemplatesSurviveAnUpgrade()
    {
        testkit::Sandbox sb;
        const QString name = sb.makeYearDb(2009);
        onDatabase(sb, name, QStringList{
                         // The templates as the previous catalogue shipped them:
                         // the profit-and-loss items at the closing balance (4),
                         // nothing past id 49, no year's amount in the balances.
                         QStringLiteral("update ZOVO_DM_CWQSMX set qsxm = '4' where qsxm = '5'"),
                         QStringLiteral("delete from ZOVO_DM_CWQSMX where id > 49"),
                         QStringLiteral("alter table ZOVO_kmyeb drop column je_bn"),
                         // The administrator's work: 投资收益 (id 12) on its credits,
                         // and a row of his own for 利息支出 that took id 50.
                         QStringLiteral("update ZOVO_DM_CWQSMX set qsxm = '2' , kmmc_2 = '股利' where id = 12"),
                         QStringLiteral("insert into ZOVO_DM_CWQSMX(id, ItemCode, qsly, kmmc_1, kmmc_2, zy, ysf, qsxm, ssnd, kjzd) "
                                        "values (50, '3029', '科目余额表', '财务费用', '利息收入', '', '-', '2', 2009, 2)"),
                         QStringLiteral("pragma user_version = %1").arg(yeardb::kSchemaVersion - 1)});
        QFile::remove(desk::diagnosticLogPath());
        // Opened for work as the login opens a year: the upgrade runs then.
        const auto openForWork = [&name, &sb] {
            core::Init_DB(core::Get_ConnStr(sb.server(), name));
            QString msg;
            core::Check_DB_Conn(msg);
            QCOMPARE(msg, QStringLiteral("0"));
            QCOMPARE(yeardb::checkYearDatabaseForWork(*core::DMSds->Conn, qEnvironmentVariable("TAXDESK_CATALOGUE_DIR")),
                     QStringLiteral("0"));
        };
        const auto one = [](const QString &sql) {
            QSqlQuery q = core::DMSds->Conn->exec(sql);
            return q.next() ? q.value(0).toString() : QStringLiteral("(none)");
        };
        openForWork();
        if (QTest::currentTestFailed())
            return;
        // Shipped rows take the new amount code; the edited row stays as edited.
        QCOMPARE(one(QStringLiteral("select qsxm from ZOVO_DM_CWQSMX where id = 1")), QStringLiteral("5"));
        QCOMPARE(one(QStringLiteral("select ItemCode || ' ' || kmmc_2 || ' ' || qsxm from ZOVO_DM_CWQSMX where id = 12")),
                 QStringLiteral("2009 股利 2"));
        QCOMPARE(one(QStringLiteral("select count(*) from ZOVO_DM_CWQSMX where ItemCode = '2009'")), QStringLiteral("2"));
        // The administrator's own row keeps its id; the new template of that
        // id (公允价值变动损益, item 2008) comes in under another.
        QCOMPARE(one(QStringLiteral("select ItemCode || ' ' || ysf || ' ' || kmmc_2 from ZOVO_DM_CWQSMX where id = 50")),
                 QStringLiteral("3029 - 利息收入"));
        QCOMPARE(one(QStringLiteral("select count(*) from ZOVO_DM_CWQSMX where ItemCode = '2008' and kmmc_1 = '公允价值变动损益' "
                                    "and id > 50")),
                 QStringLiteral("1"));
        QCOMPARE(one(QStringLiteral("select count(*) from ZOVO_DM_CWQSMX where ItemCode = '500103'")), QStringLiteral("2"));
        QVERIFY(hasColumn(*core::DMSds->Conn, QStringLiteral("ZOVO_kmyeb"), QStringLiteral("je_bn")));
        // Both kept rows are named in the log.
        QFile log(desk::diagnosticLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(QStringLiteral("取数公式模板 12（项目 2009")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("取数公式模板 50（项目 3029")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("保留原内容")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("取数公式模板 1（")), qPrintable(text));

        // A later upgrade knows the moved template as shipped: no second copy.
        const QString rows = one(QStringLiteral("select count(*) from ZOVO_DM_CWQSMX"));
        core::DisConn_DB();
        onDatabase(sb, name, QStringList{QStringLiteral("pragma user_version = %1").arg(yeardb::kSchemaVersion - 1)});
        openForWork();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(one(QStringLiteral("select count(*) from ZOVO_DM_CWQSMX where ItemCode = '2008' and kmmc_1 = '公允价值变动损益'")),
                 QStringLiteral("1"));
        QCOMPARE(one(QStringLiteral("select count(*) from ZOVO_DM_CWQSMX")), rows);
    }

    void aFailedUpgradeLeavesTheDatabaseAsItWas()
    {
        testkit::Sandbox sb;
        const QString name = sb.makeYearDb(2009);
        // Half-way through, after the missing tables were made, the new
        // catalogue's unique index meets two firms of one taxpayer number.
        onDatabase(sb, name, {QStringLiteral("drop table ZOVO_Kjkm"), QStringLiteral("drop table ZOVO_kmyeb"),
                              QStringLiteral("drop index ZOVO_DJ_NSRXX_nsrsbh"),
                              QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values "
                                             "(1, '110000000000001', '甲公司', 1), (2, '110000000000001', '乙公司', 1)"),
                              QStringLiteral("pragma user_version = 0")});
        const QByteArray before = testkit::databaseState(sb, name);
        core::Init_DB(core::Get_ConnStr(sb.server(), name));
        QString msg;
        core::Check_DB_Conn(msg);
        QCOMPARE(msg, QStringLiteral("0"));
        msg = yeardb::checkYearDatabaseForWork(*core::DMSds->Conn, qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"));
        QVERIFY2(msg.contains(QStringLiteral("升级")) && msg.contains(QStringLiteral("未作任何修改")), qPrintable(msg));
        QVERIFY(!core::DMSds->Conn->inTransaction());
        // The connection goes on working.
        QCOMPARE(yeardb::schemaVersionOf(*core::DMSds->Conn), 0);
        core::DisConn_DB();
        QCOMPARE(testkit::databaseState(sb, name), before);
        if (!testkit::onServer()) {
            QVERIFY(!QFileInfo::exists(sb.dataDir() + QLatin1Char('/') + name + QStringLiteral(".db-journal")));
            QVERIFY(QDir(sb.dataDir()).entryList({QStringLiteral("*.bak")}).isEmpty());
        }
        sqlsrv::SqlConnection c;
        openOnEngine(sb, c, name);
        QVERIFY(!c.dialect().tableExists(c, QStringLiteral("ZOVO_kmyeb")));
    }

    // A file named like a year database that is none (another program's
    // SQLite file) is refused with a message and left exactly as it was.
    void aFileWithoutTheYearDatabasesMarkIsRefused_data()
    {
        QTest::addColumn<QStringList>("make");
        QTest::newRow("another program's database")
            << QStringList{QStringLiteral("create table notes(id integer primary key, body text)"),
                           QStringLiteral("insert into notes(id, body) values (1, '购物清单')"), QStringLiteral("pragma user_version = 3")};
        QTest::newRow("an empty database with a version")
            << QStringList{QStringLiteral("create table t(a text)"), QStringLiteral("pragma user_version = 1")};
        QTest::newRow("a settings table of another kind")
            << QStringList{QStringLiteral("create table ZOVO_DM_XTCX(k text, v text)"),
                           QStringLiteral("insert into ZOVO_DM_XTCX values ('DbVersion', '1')")};
        QTest::newRow("a settings table without the version")
            << QStringList{QStringLiteral("create table ZOVO_DM_XTCX(PName text primary key, PValue text, PSm text, yxbz integer)"),
                           QStringLiteral("insert into ZOVO_DM_XTCX(PName, PValue) values ('Theme', 'dark')")};
        QTest::newRow("another program's mark on our tables") << QStringList{};
    }
    void aFileWithoutTheYearDatabasesMarkIsRefused()
    {
        QFETCH(QStringList, make);
        testkit::Sandbox sb;
        const QString name = sb.makeYearDb(2009);
        if (make.isEmpty()) {
            onDatabase(sb, name, {QStringLiteral("pragma application_id = 1179603782")});
        } else if (testkit::onServer()) {
            // Another database of that name on the server (made again).
            sb.makeDatabase(name);
            onDatabase(sb, name, make);
        } else {
            QVERIFY(QFile::remove(sb.dataDir() + QLatin1Char('/') + name + QStringLiteral(".db")));
            onFile(sb.dataDir() + QLatin1Char('/') + name + QStringLiteral(".db"), make);
        }
        const QByteArray before = testkit::databaseState(sb, name);
        const QString catalogue = qEnvironmentVariable("TAXDESK_CATALOGUE_DIR");
        core::Init_DB(core::Get_ConnStr(sb.server(), name));
        QString msg;
        core::Check_DB_Conn(msg);
        QCOMPARE(msg, QStringLiteral("0"));
        msg = yeardb::checkYearDatabaseForWork(*core::DMSds->Conn, catalogue);
        QVERIFY2(msg.contains(QStringLiteral("不是本程序的年度数据库"))
                     && msg.contains(testkit::onServer() ? name : name + QStringLiteral(".db")),
                 qPrintable(msg));
        QVERIFY_THROWS_EXCEPTION(sqlsrv::DbError, yeardb::upgradeYearDatabase(*core::DMSds->Conn, catalogue));
        core::DisConn_DB();
        QCOMPARE(testkit::databaseState(sb, name), before);
        QCOMPARE(databasesLike(sb, name), QStringList{name});
        // mkyeardb keeping the existing databases refuses it too and changes nothing.
        QProcess tool;
        tool.start(qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/mkyeardb"),
                   placeOf(sb) + QStringList{QStringLiteral("--catalogue"), catalogue, QStringLiteral("--year"),
                                             QStringLiteral("2009"), QStringLiteral("--if-missing")});
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY(tool.exitCode() != 0);
        QVERIFY2(QString::fromLocal8Bit(tool.readAllStandardError()).contains(QStringLiteral("不是本程序的年度数据库")),
                 "mkyeardb did not refuse the file");
        QCOMPARE(testkit::databaseState(sb, name), before);
    }

    void aNewerDatabaseIsRefused()
    {
        testkit::Sandbox sb;
        const QString name = sb.makeYearDb(2009);
        onDatabase(sb, name, {QStringLiteral("pragma user_version = %1").arg(yeardb::kSchemaVersion + 1)});
        const QByteArray before = testkit::databaseState(sb, name);
        core::Init_DB(core::Get_ConnStr(sb.server(), name));
        QString msg;
        core::Check_DB_Conn(msg);
        msg = yeardb::checkYearDatabaseForWork(*core::DMSds->Conn, qEnvironmentVariable("TAXDESK_CATALOGUE_DIR"));
        QVERIFY2(msg.contains(QString::number(yeardb::kSchemaVersion + 1)) && msg.contains(QStringLiteral("新版本的程序")),
                 qPrintable(msg));
        core::DisConn_DB();
        QCOMPARE(testkit::databaseState(sb, name), before);
    }

    void theBuildStampsTheSchemaVersion()
    {
        testkit::Sandbox sb;
        sb.openYearDb(2010);
        sqlsrv::SqlConnection &c = *core::DMSds->Conn;
        QCOMPARE(yeardb::schemaVersionOf(c), yeardb::kSchemaVersion);
        QCOMPARE(core::Get_Str_Value(core::DMSds->Conn, QStringLiteral("ZOVO_DM_XTCX"), QStringLiteral("PValue"),
                                     QStringLiteral("PName='SchemaVersion'")),
                 QString::number(yeardb::kSchemaVersion));
        QCOMPARE(yeardb::catalogueStampOf(c), yeardb::catalogueStamp(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR")));
        QCOMPARE(yeardb::applicationIdOf(c), yeardb::kApplicationId);
    }

    void theAccountingTablesHaveTheirColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("balances") << "ZOVO_kmyeb"
                                  << QStringList{"nsrid", "ssnd", "kmdm", "kmmc", "kmdm_dis", "kmmc_dis", "ye_qc", "jfje", "dfje",
                                                 "jf_lj", "df_lj", "ye", "yefx", "kmjc", "je_bn"};
        QTest::newRow("chart of accounts")
            << "ZOVO_Kjkm"
            << QStringList{"id", "nsrid", "ssnd", "kmdm", "kmmc", "kmqc", "yefx", "kmlb", "ye_nc", "sl_nc", "jf_lj", "df_lj",
                           "jfsl_lj", "dfsl_lj", "ye_qc", "sl_qc", "parent", "sfmx", "kmjc", "root", "tybz", "zjm", "zygs",
                           "dw", "bm", "gr", "Sfslhs", "Jldw", "Kmxz"};
        QTest::newRow("fetch templates") << "ZOVO_DM_CWQSMX"
                                         << QStringList{"id", "ItemCode", "qsly", "kmmc_1", "kmmc_2", "zy", "ysf", "qsxm",
                                                        "ssnd", "kjzd"};
        QTest::newRow("fetch rows") << "ZOVO_YH_CWQSMX"
                                    << QStringList{"id", "ItemCode", "ssnd", "nsrid", "kmdm", "qsly", "qsxm", "zqd", "ysf",
                                                   "pzz", "pzh", "je", "pzid", "pzflxh"};
    }
    void theAccountingTablesHaveTheirColumns()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        testkit::Sandbox sb;
        sb.openYearDb(2009);
        sqlsrv::SqlConnection &c = *core::DMSds->Conn;
        QStringList have;
        for (const sqlsrv::ColumnInfo &col : c.dialect().columns(c, table))
            have << col.name.toLower();
        for (QString &col : columns)
            col = col.toLower();
        QCOMPARE(have, columns);
    }
};

QTEST_MAIN(TestYearDb)
#include "tst_yeardb.moc"
