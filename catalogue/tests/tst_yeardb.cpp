// Building year databases from the catalogue.

#include "corekit.h"
#include "testkit.h"
#include "yeardb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

class TestYearDb : public QObject {
    Q_OBJECT

private slots:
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
        for (const char *n : {"master", "KOVA_ZOVO20", "KOVA_ZOVOabcd", "KOVA_Admin", "KOVA_ZOVO20091"})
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
        QVERIFY2(yeardb::buildYearDatabase(cat, sb.dataDir(), 2011, false, &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(sb.dataDir() + QStringLiteral("/KOVA_ZOVO2011.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select a, b, c, c is null from T order by b")));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
        QCOMPARE(rows, QStringList({QStringLiteral("plain|1|2011|0"), QStringLiteral("quoted, with comma|2|line\nbreak|0"),
                                    QStringLiteral("say \"hi\"|3||1"), QStringLiteral("\\N|4||0")}));
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        // An existing database is kept unless replacing is asked for.
        QVERIFY(!yeardb::buildYearDatabase(cat, sb.dataDir(), 2011, false, &error));
        QVERIFY(yeardb::buildYearDatabase(cat, sb.dataDir(), 2011, true, &error));
    }

    void aBrokenCatalogueLeavesNothingBehind()
    {
        testkit::Sandbox sb;
        const QString cat = sb.root() + QStringLiteral("/cat");
        sb.writeFile(QStringLiteral("cat/schema/001.sql"), "create table T (a text not null);\n");
        sb.writeFile(QStringLiteral("cat/rows/T.csv"), "a\nok\n\\N\n");
        QString error;
        QVERIFY(!yeardb::buildYearDatabase(cat, sb.dataDir(), 2012, false, &error));
        QVERIFY2(error.contains(QStringLiteral("T.csv")) && error.contains(QStringLiteral("record 3")), qPrintable(error));
        QVERIFY(QDir(sb.dataDir()).entryList(QDir::Files).isEmpty());
        sb.writeFile(QStringLiteral("cat/schema/001.sql"), "create table T (a text, b text);\n");
        sb.writeFile(QStringLiteral("cat/rows/T.csv"), "a,b\nonly-one-field\n");
        QVERIFY(!yeardb::buildYearDatabase(cat, sb.dataDir(), 2012, false, &error));
        QVERIFY(error.contains(QStringLiteral("fields")));
        QVERIFY(!yeardb::buildYearDatabase(cat, sb.dataDir(), 1999, false, &error));
    }

    void theProgramBuildsIntoADataFolder()
    {
        testkit::Sandbox sb;
        const QString exe = qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/mkyeardb");
        QProcess p;
        p.start(exe, {QStringLiteral("--data"), sb.dataDir(), QStringLiteral("--year"), QStringLiteral("2008"), QStringLiteral("--year"), QStringLiteral("2010")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFileInfo::exists(sb.dataDir() + QStringLiteral("/KOVA_ZOVO.db")));
        QVERIFY(QFileInfo::exists(sb.dataDir() + QStringLiteral("/KOVA_ZOVO2010.db")));
        p.start(exe, {QStringLiteral("--data"), sb.dataDir(), QStringLiteral("--year"), QStringLiteral("2008")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);   // exists: refused without --replace
        p.start(exe, {QStringLiteral("--data"), sb.dataDir(), QStringLiteral("--if-missing")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
    }
};

QTEST_MAIN(TestYearDb)
#include "tst_yeardb.moc"
