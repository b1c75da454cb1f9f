// Applying a downloaded package: its signature, unpacking confined to the
// update folder, the file list confined to the program folder, the SQL script
// in one transaction after a copy of the database, the registry file and the
// final command; every failure ends visibly and changes nothing it should not.
#include "testkit.h"
#include "apppaths.h"
#include "clock.h"
#include "copycheck.h"
#include "sqlconnection.h"
#include "packagetool.h"
#include "settingsstore.h"
#include "updatemgr.h"
#include "updateutils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace upd;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Fixture {
    testkit::Sandbox sb;
    updsrv::KeyPair keys = updsrv::makeKeyPair();
    QString prog = sb.root() + QStringLiteral("/prog");
    QString work = prog + QStringLiteral("/update");
    QList<int> statuses;

    Fixture()
    {
        QDir().mkpath(work);
        sb.writeFile(QStringLiteral("prog/bin/u.dll"), "old u");
        sb.writeFile(QStringLiteral("prog/old.txt"), "old");
        updsrv::writeKeyFile(prog + QStringLiteral("/update.pub"), keys.publicKey);
        setLogBasePath(desk::userFolder() + QStringLiteral("/TaxDesk"));
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                      QStringLiteral("Version"), QStringLiteral("1.0"));
        // The configured year database, on the sandbox's server (its data
        // folder, or the test's database server with the login in the settings).
        sb.makeDatabase(QStringLiteral("KOVA_Zovo2010"),
                        {QStringLiteral("create table t (a integer)"), QStringLiteral("insert into t values (1)")});
    }

    RunSettings settings() const
    {
        RunSettings s;
        s.applicationId = QStringLiteral("avl");
        s.installedVersion = QStringLiteral("1.0");
        s.programFolder = prog;
        s.publicKeyFile = prog + QStringLiteral("/update.pub");
        s.server = sb.server();
        return s;
    }

    static QList<updsrv::Member> goodMembers()
    {
        return {
            {QStringLiteral("update.ini"),
             "[version]\r\nrelease_version=1.1\r\n[filelist]\r\nfilelist=files.csv\r\n[sqlfile]\r\nsqlfile=script.sql\r\n"
             "[regfile]\r\nregfile=version.reg\r\n[other]\r\ncmd=after.sh\r\n"},
            {QStringLiteral("files.csv"), "bin\\a.dll,A\r\nbin/u.dll,U\r\nold.txt,D\r\nmissing.txt,D\r\nignored.txt,X\r\n"},
            {QStringLiteral("bin/a.dll"), "new a"},
            {QStringLiteral("bin/u.dll"), "new u"},
            {QStringLiteral("script.sql"), "insert into t values (2)^^insert into t \r\nvalues (3)^"},
            {QStringLiteral("version.reg"),
             "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyra]\r\n\"Version\"=\"1.1\"\r\n"},
            {QStringLiteral("after.sh"), "#!/bin/sh\n", true},
        };
    }

    // The package as downloaded: the archive and its signature in the update folder.
    QString place(const QList<updsrv::Member> &members, bool tamper = false, const QString &version = QStringLiteral("1.1"))
    {
        const QString file = work + QStringLiteral("/p.zip");
        QString error;
        if (!updsrv::makePackage(file, members, keys.secretKey, version, &error))
            qWarning("%s", qPrintable(error));
        if (tamper) {
            // One byte of the archive changed (its member's time: the byte
            // may already be any value, so it is turned over, not overwritten).
            QFile f(file);
            f.open(QIODevice::ReadWrite);
            f.seek(10);
            char byte = 0;
            f.getChar(&byte);
            f.seek(10);
            f.putChar(char(~byte));
        }
        return file;
    }

    std::unique_ptr<UpdateMgr> manager(const QString &package)
    {
        auto m = std::make_unique<UpdateMgr>(work, QStringLiteral("127.0.0.1:1"), settings());
        m->packageFile = package;
        m->onStatus = [this](int code, bool &) { statuses << code; };
        return m;
    }

    QList<int> rows() const
    {
        QList<int> r;
        sqlsrv::SqlConnection c;
        c.setConnectionText(yearDbConnectionText(sb.server(), QStringLiteral("KOVA_Zovo2010")));
        c.open();
        QSqlQuery q = c.exec(QStringLiteral("select a from t order by a"));
        while (q.next())
            r << q.value(0).toInt();
        return r;
    }

    QString version() const
    {
        return settings::SettingsStore::global().readString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                            QStringLiteral("Version"));
    }

    bool untouched() const
    {
        return readAll(prog + QStringLiteral("/bin/u.dll")) == "old u" && readAll(prog + QStringLiteral("/old.txt")) == "old"
               && !QFileInfo::exists(prog + QStringLiteral("/bin/a.dll")) && rows() == QList<int>{1}
               && sb.launches.launches.isEmpty() && version() == QLatin1String("1.0");
    }
};

} // namespace

class TestUpdateApply : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void scriptReading_data();
    void scriptReading();
    void commentsEndAtTheirLine_data();
    void commentsEndAtTheirLine();
    void commentThatCannotBeTakenOutRefused_data();
    void commentThatCannotBeTakenOutRefused();
    void eachPieceRunsAsOneStatement_data();
    void eachPieceRunsAsOneStatement();
    void restoreThatFailsIsTriedAgain();
    void goodPackage();
    void refused_data();
    void refused();
    void sqlFailureRollsBack();
    void copyFailureRunsNoScript();
    void failureAfterSwapPutsFilesBack_data();
    void failureAfterSwapPutsFilesBack();
    void missingManifest();
    void cancelAtDatabaseEnd();
    void laterFailureUndoesRegistryToo_data();
    void laterFailureUndoesRegistryToo();
    void detachedCommandNotWaitedFor();
    void transactionControlFound_data();
    void transactionControlFound();
    void scriptHoldingTransactionControlRefused_data();
    void scriptHoldingTransactionControlRefused();
    void wordsThatControlNoTransactionRunOnce();
    void filesFromAnotherDiskAndNamedTwice();
    void packingRefusesWhatTheUpdaterRefuses_data();
    void packingRefusesWhatTheUpdaterRefuses();
};

void TestUpdateApply::scriptReading_data()
{
    // A script's text, the engine that reads it (server: PostgreSQL), and its
    // statements as they run; a refusal's words instead when it is refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("refused");
    for (const bool server : {false, true}) {
        const QByteArray e = server ? " (server)" : " (embedded)";
        // The format as it was: lines meet with nothing between them; an
        // empty piece stays, an empty last one goes.
        QTest::newRow("pieces" + e) << "a^^b^" << server << QStringList{"a", "", "b"} << "";
        QTest::newRow("lines meet" + e) << "select 1\r\nfrom t" << server << QStringList{"select 1from t"} << "";
        QTest::newRow("a blank at a line's end" + e) << "select 1 \r\nfrom t" << server << QStringList{"select 1 from t"} << "";
        // A comment ends at its own line.
        QTest::newRow("comment before the where" + e) << "delete from upd_keep -- only the old rows\nwhere v = 'old'^" << server
                                                      << QStringList{"delete from upd_keep where v = 'old'"} << "";
        QTest::newRow("comment line first" + e) << "-- the new row\r\ninsert into t values (2)^" << server
                                                << QStringList{"insert into t values (2)"} << "";
        QTest::newRow("comment-only piece" + e) << "insert into t values (2)^-- nothing\n^insert into t values (3)^\n-- end\n" << server
                                                << QStringList{"insert into t values (2)", "", "insert into t values (3)"} << "";
        QTest::newRow("a ^ in a comment still separates" + e) << "insert into t values (2) -- first ^\ninsert into t values (3)"
                                                              << server
                                                              << QStringList{"insert into t values (2)", "insert into t values (3)"}
                                                              << "";
        QTest::newRow("-- in a string" + e) << "insert into t values ('a -- b') -- c\n" << server
                                            << QStringList{"insert into t values ('a -- b')"} << "";
        QTest::newRow("-- in a string with a doubled quote" + e) << "select 'it''s -- x' -- c\nfrom t" << server
                                                                 << QStringList{"select 'it''s -- x' from t"} << "";
        QTest::newRow("-- in a quoted name" + e) << "select \"a--b\" -- c\nfrom t" << server
                                                 << QStringList{"select \"a--b\" from t"} << "";
        QTest::newRow("-- in a block comment" + e) << "/* a -- b\nc */ select 1" << server << QStringList{"/* a -- bc */ select 1"}
                                                   << "";
        QTest::newRow("a string over two lines" + e) << "select 'a --\nb' -- c\nfrom t" << server
                                                     << QStringList{"select 'a --b' from t"} << "";
    }
    // The embedded engine's quoted names; the server knows no such quoting.
    QTest::newRow("-- in brackets (embedded)") << "select [a--b] -- c\nfrom t" << false << QStringList{"select [a--b] from t"} << "";
    QTest::newRow("-- in backquotes (embedded)") << "select `a--b` -- c\nfrom t" << false << QStringList{"select `a--b` from t"} << "";
    QTest::newRow("a backslash in a string (embedded)") << "select 'C:\\' -- c\nfrom t" << false << QStringList{"select 'C:\\' from t"}
                                                        << "";
    // The server's quoting.
    QTest::newRow("-- in an E string (server)") << "select E'it\\'s -- x' -- c\nfrom t" << true
                                                << QStringList{"select E'it\\'s -- x' from t"} << "";
    QTest::newRow("-- in a dollar-quoted body on one line (server)") << "do $f$ begin perform 1; end; -- x $f$ -- c\n" << true
                                                                   << QStringList{"do $f$ begin perform 1; end; -- x $f$"} << "";
    QTest::newRow("a $ in a name is no quote (server)") << "select a$b$ -- c\nfrom t" << true << QStringList{"select a$b$ from t"}
                                                        << "";
    QTest::newRow("nested block comment (server)") << "/* a /* b */ -- c */ select 1 -- d\nfrom t" << true
                                                   << QStringList{"/* a /* b */ -- c */ select 1 from t"} << "";
    QTest::newRow("-- in a body going on (server)") << "insert into t values (1)^\ndo $$ begin -- the new row\ninsert into t values (2); end $$^"
                                                    << true << QStringList{} << "第2行的“--”注释写在$…$引起的函数体或字符串中";
    QTest::newRow("a backslash before a comment (server)") << "insert into t values (1)^\nselect 'C:\\' -- c\nfrom t" << true
                                                           << QStringList{} << "第2条语句（第2行起）中含反斜杠的字符串";
}

void TestUpdateApply::scriptReading()
{
    QFETCH(QString, text);
    QFETCH(bool, server);
    QFETCH(QStringList, statements);
    QFETCH(QString, refused);
    QString refusal;
    QCOMPARE(scriptStatements(text, server, &refusal), statements);
    if (refused.isEmpty())
        QCOMPARE(refusal, QString());
    else
        QVERIFY2(refusal.contains(refused), qPrintable(refusal));
}

void TestUpdateApply::commentsEndAtTheirLine_data()
{
    // A script applied through the whole package, and the rows of t after it
    // (t holds 1 before); "both", "server" or "embedded" says which engine's
    // variant applies it. A comment that swallowed the next line would run
    // another statement (every row deleted) or a broken one (the update fails).
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("a comment before the where") << QByteArray("insert into t values (2)^delete from t -- only the old rows\r\nwhere a = 1^")
                                                << "both" << QList<int>{2};
    QTest::newRow("a comment line before a statement") << QByteArray("-- the new row\r\ninsert into t values (2)^") << "both"
                                                       << QList<int>{1, 2};
    QTest::newRow("a comment-only piece") << QByteArray("insert into t values (2)^-- nothing more\r\n^insert into t values (3)^\r\n-- done\r\n")
                                          << "both" << QList<int>{1, 2, 3};
    QTest::newRow("a ^ in a comment") << QByteArray("insert into t values (2) -- first ^\r\ninsert into t values (3)^") << "both"
                                      << QList<int>{1, 2, 3};
    QTest::newRow("-- inside a string") << QByteArray("insert into t select 2 where 'a -- b' <> '' \r\nand 1 = 1^") << "both"
                                        << QList<int>{1, 2};
    QTest::newRow("-- inside a quoted name")
        << QByteArray("create table \"x--y\" (a integer)^insert into \"x--y\" values (5)^insert into t select a from \"x--y\" -- c\r\n where 1 = 1^")
        << "both" << QList<int>{1, 5};
    QTest::newRow("-- inside an E string") << QByteArray("insert into t select 2 where E'it\\'s -- x' <> '' -- c\r\nand 1 = 1^")
                                           << "server" << QList<int>{1, 2};
    QTest::newRow("-- after a dollar-quoted body")
        << QByteArray("do $$ begin insert into t values (2); end; -- in the body $$ -- after it\r\n^") << "server" << QList<int>{1, 2};
    QTest::newRow("-- inside a bracketed name")
        << QByteArray("create table [x--y] (a integer)^insert into [x--y] values (5)^insert into t select a from [x--y] -- c\r\n where 1 = 1^")
        << "embedded" << QList<int>{1, 5};
    QTest::newRow("a backslash in a string") << QByteArray("insert into t select 2 where 'C:\\' <> '' -- c\r\nand 1 = 1^") << "embedded"
                                             << QList<int>{1, 2};
}

void TestUpdateApply::commentsEndAtTheirLine()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, engine);
    QFETCH(QList<int>, rows);
    if (engine != QLatin1String("both") && (engine == QLatin1String("server")) != testkit::onServer())
        QSKIP("the other engine's case");
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    m[4].content = script;
    auto mgr = fx.manager(fx.place(m));
    QVERIFY2(mgr->apply(), qPrintable(mgr->failure));
    QCOMPARE(fx.rows(), rows);
    QCOMPARE(fx.version(), QStringLiteral("1.1"));
    QVERIFY(!fx.statuses.contains(8));
}

void TestUpdateApply::commentThatCannotBeTakenOutRefused_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("told");
    // The body's comment would swallow the body's next line once the lines meet.
    QTest::newRow("-- in a body that goes on") << QByteArray("insert into t values (2)^do $$ begin -- the new row\r\ninsert into t values (3); end $$^")
                                               << "升级包的SQL脚本第1行的“--”注释写在$…$引起的函数体或字符串中";
    // Where 'C:\' ends depends on a setting the script may change.
    QTest::newRow("-- after a string with a backslash") << QByteArray("insert into t values (2)^\r\ninsert into t select 3 where 'C:\\' <> '' -- c\r\n^")
                                                        << "升级包的SQL脚本第2条语句（第2行起）中含反斜杠的字符串";
}

void TestUpdateApply::commentThatCannotBeTakenOutRefused()
{
    // On the server these cannot be read safely: refused before anything
    // changes. (The embedded engine has neither kind of quoting.)
    QFETCH(QByteArray, script);
    QFETCH(QString, told);
    if (!testkit::onServer())
        QSKIP("the server's quoting");
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    m[4].content = script;
    auto mgr = fx.manager(fx.place(m));
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.startsWith(told), qPrintable(mgr->failure));
    QVERIFY2(mgr->failure.endsWith(QStringLiteral("升级包被拒绝，未做任何更改")), qPrintable(mgr->failure));
    QVERIFY(fx.untouched());
    QVERIFY(!fx.statuses.contains(7));
    QVERIFY(QDir(desk::userFolder(QStringLiteral("BACKUP"))).isEmpty(QDir::Files | QDir::NoDotAndDotDot));
}

void TestUpdateApply::eachPieceRunsAsOneStatement_data()
{
    // Pieces whose words hide the transaction control from a reader of the
    // text (a body's BEGIN that is none, a string that ends elsewhere for
    // the server): each holds several statements, and the engine refuses
    // the piece before any of it runs. The statement before it is undone
    // with it; nothing of the update stays.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("piece");
    QTest::newRow("a trigger executing a function named begin")
        << QByteArray("insert into t values (2)^"
                      "create function \"begin\"() returns trigger language plpgsql as $$begin return new; end$$^"
                      "create trigger tr after insert on t for each row execute function begin(); commit; insert into t values (3)^"
                      "insert into t values (4)^")
        << "server" << 3;
    QTest::newRow("a transition table named begin")
        << QByteArray("insert into t values (2)^"
                      "create function f_keep() returns trigger language plpgsql as $$begin return null; end$$^"
                      "create trigger tr after insert on t referencing new table as begin for each statement "
                      "execute function f_keep(); commit; insert into t values (3)^")
        << "server" << 3;
    QTest::newRow("standard_conforming_strings off")
        << QByteArray("insert into t values (2)^set standard_conforming_strings = off^"
                      "select 'x\\''; commit; insert into t values (3); select ''^")
        << "server" << 3;
    QTest::newRow("a trigger's body and a statement after it")
        << QByteArray("insert into t values (2)^"
                      "create trigger tr after insert on t begin select 1; end; insert into t values (3)^")
        << "embedded" << 2;
    QTest::newRow("two statements in a piece") << QByteArray("insert into t values (2)^insert into t values (3); insert into t values (4)^")
                                               << "both" << 2;
}

void TestUpdateApply::eachPieceRunsAsOneStatement()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, engine);
    QFETCH(int, piece);
    if (engine != QLatin1String("both") && (engine == QLatin1String("server")) != testkit::onServer())
        QSKIP("the other engine's case");
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    m[4].content = script;
    auto mgr = fx.manager(fx.place(m));
    QVERIFY(!mgr->apply());
    const QString statement = scriptStatements(QString::fromUtf8(script), testkit::onServer()).value(piece - 1);
    QVERIFY2(mgr->failure.startsWith(QStringLiteral("执行：") + statement + QStringLiteral("出错，错误原因：")
                                     + sqlsrv::SqlConnection::multipleStatementsText() + QStringLiteral("（数据库没有改变）")),
             qPrintable(mgr->failure));
    QVERIFY2(mgr->failure.contains(QStringLiteral("程序文件已恢复为更新前的状态")), qPrintable(mgr->failure));
    QVERIFY(fx.statuses.contains(8));
    QVERIFY(fx.untouched());
    // Read again on a connection of its own: nothing of the script, not even its record.
    sqlsrv::SqlConnection c;
    c.setConnectionText(yearDbConnectionText(fx.sb.server(), QStringLiteral("KOVA_Zovo2010")));
    c.open();
    QVERIFY(!c.dialect().tableExists(c, QStringLiteral("zovo_update_applied")));
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/rollback")));
}

void TestUpdateApply::goodPackage()
{
    Fixture fx;
    auto mgr = fx.manager(fx.place(Fixture::goodMembers()));
    QVERIFY2(mgr->apply(), qPrintable(mgr->failure));
    QVERIFY(mgr->applied);
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/a.dll")), QByteArray("new a"));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/u.dll")), QByteArray("new u"));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/old.txt")));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/ignored.txt")));
    QCOMPARE(fx.rows(), (QList<int>{1, 2, 3}));
    // The database as it was before the script is kept, in the user's own folder
    // as the program keeps its backups; nothing is written into the program folder.
    // A file is copied as a file, a server's database as the server's dump;
    // either holds the table as it was before the script.
    const QString suffix = testkit::onServer() ? QStringLiteral(".dump") : QStringLiteral(".db");
    const QStringList copies = QDir(desk::userFolder(QStringLiteral("BACKUP"))).entryList({QStringLiteral("KOVA_Zovo2010_*_update") + suffix});
    QCOMPARE(copies.size(), 1);
    QString why;
    QCOMPARE(testkit::readBackCopy(fx.sb, desk::userFolder(QStringLiteral("BACKUP")) + QLatin1Char('/') + copies[0],
                                   QStringLiteral("select a from t order by a"), &why),
             QVariantList{1});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/BACKUP")));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/Log")));
    // Nothing of the package stays in the work folder.
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/staging")));
    QVERIFY(QDir(fx.work).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(settings::SettingsStore::global().readString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                           QStringLiteral("Version")),
             QStringLiteral("1.1"));
    QCOMPARE(fx.sb.launches.launches.size(), 1);
    QCOMPARE(fx.sb.launches.launches[0].kind, QStringLiteral("run"));   // waited for
    QCOMPARE(fx.sb.launches.launches[0].target, fx.work + QStringLiteral("/staging/after.sh"));
    QVERIFY(fx.sb.launches.launches[0].arguments.isEmpty());
    QCOMPARE(fx.statuses, (QList<int>{4, 5, 6, 10, 11, 12, 7, 9, 13, 14, 15, 16, 17, 18}));
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/p.zip")));
    const QString log = QString::fromUtf8(readAll(desk::userFolder(QStringLiteral("Log")) + QLatin1Char('/') + dailyLogName() + QStringLiteral(".log")));
    QVERIFY(log.contains(QStringLiteral("文件解压开始，开始日期：")));
    QVERIFY(log.contains(QStringLiteral("文件解压成功")));
}

void TestUpdateApply::refused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("tampered") << 0 << "升级包与签名的说明不符";
    QTest::newRow("unsigned") << 1 << "无法取得升级包的签名";
    QTest::newRow("archive entry climbs out") << 2 << "不在升级目录之内";
    QTest::newRow("absolute archive entry") << 3 << "不在升级目录之内";
    QTest::newRow("link entry") << 4 << "不在升级目录之内";
    QTest::newRow("file list climbs out") << 5 << "不在程序目录之内";
    QTest::newRow("file list absolute") << 6 << "不在程序目录之内";
    QTest::newRow("corrupt archive") << 7 << "解压文件错误";
    QTest::newRow("named member missing") << 8 << "升级包中缺少文件";
    QTest::newRow("no key in program folder") << 9 << "没有升级包的公钥文件";
    QTest::newRow("a target cannot be written") << 10 << "程序目录没有改变";
    // installed 1.0: a package signed as 1.0 or 0.9 is not newer
    QTest::newRow("same version replayed") << 11 << "升级包的版本1.0不比已安装的版本1.0新";
    QTest::newRow("older version replayed") << 12 << "升级包的版本0.9不比已安装的版本1.0新";
    QTest::newRow("bare signature of the bytes only") << 13 << "旧格式的签名";
    QTest::newRow("statement of another package") << 14 << "升级包与签名的说明不符";
    QTest::newRow("statement signed by another key") << 15 << "升级包的签名不正确";
    QTest::newRow("statement edited after signing") << 16 << "升级包的签名不正确";
    QTest::newRow("link in the program folder, then ..") << 17 << "不在程序目录之内";
    // 40 MB of zeros pack to some 40 KB; the statement says the members come to 1000 bytes
    QTest::newRow("members beyond the signed unpacked size") << 18 << "超过签名说明的1000字节";
}

void TestUpdateApply::refused()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    if (kind == 2)
        m.append({QStringLiteral("../evil.txt"), "x"});
    if (kind == 3)
        m.append({QStringLiteral("/tmp/evil.txt"), "x"});
    if (kind == 4)
        m.append({QStringLiteral("bin/link"), "/etc", false, true});
    if (kind == 5)
        m[1].content = "bin\\a.dll,A\r\n..\\..\\evil.txt,U\r\n";
    if (kind == 6)
        m[1].content = "bin\\a.dll,A\r\n" + fx.sb.root().toUtf8() + "/evil.txt,D\r\n";
    if (kind == 8)
        m[1].content = "bin\\a.dll,A\r\nbin\\absent.dll,A\r\n";
    if (kind == 10) {   // a file stands where a folder is needed: nothing is replaced
        m[1].content = "bin\\a.dll,A\r\nbin/u.dll,U\r\nold.txt/inner.dll,A\r\n";
        m.append({QStringLiteral("old.txt/inner.dll"), "x"});
    }
    if (kind == 17) {   // prog/link leads to a folder beside prog: link/.. is the sandbox, not prog
        QDir().mkpath(fx.sb.root() + QStringLiteral("/outside"));
        QVERIFY(QFile::link(fx.sb.root() + QStringLiteral("/outside"), fx.prog + QStringLiteral("/link")));
        m[1].content = "bin\\a.dll,A\r\nlink/../escaped.txt,A\r\n";
        m.append({QStringLiteral("link/keep.txt"), "k"});
        m.append({QStringLiteral("escaped.txt"), "x"});
    }
    const QString version = kind == 11 ? QStringLiteral("1.0") : kind == 12 ? QStringLiteral("0.9") : QStringLiteral("1.1");
    QString package = fx.place(m, kind == 0, version);
    if (kind == 13) {
        QFile s(package + QStringLiteral(".sig"));
        s.open(QIODevice::WriteOnly | QIODevice::Truncate);
        s.write(updsrv::signFile(package, fx.keys.secretKey));
    }
    if (kind == 14) {   // the statement stays, another genuine archive takes the package's place
        const QByteArray statement = readAll(package + QStringLiteral(".sig"));
        QList<updsrv::Member> other = Fixture::goodMembers();
        other[2].content = "other a";
        fx.place(other);
        QFile s(package + QStringLiteral(".sig"));
        s.open(QIODevice::WriteOnly | QIODevice::Truncate);
        s.write(statement);
    }
    if (kind == 15) {
        const updsrv::KeyPair otherKeys = updsrv::makeKeyPair();
        updsrv::writeStatement(package, version, otherKeys.secretKey);
    }
    if (kind == 16) {   // the version raised in the signed text
        QByteArray statement = readAll(package + QStringLiteral(".sig"));
        statement.replace("version=1.1", "version=9.9");
        QFile s(package + QStringLiteral(".sig"));
        s.open(QIODevice::WriteOnly | QIODevice::Truncate);
        s.write(statement);
    }
    if (kind == 1)
        QFile::remove(package + QStringLiteral(".sig"));
    if (kind == 7) {
        QFile f(package);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray(5000, 'z'));
        f.close();
        updsrv::writeStatement(package, version, fx.keys.secretKey);
    }
    if (kind == 18) {
        m.append({QStringLiteral("bin/zeros.dat"), QByteArray(40 * 1024 * 1024, '\0')});
        updsrv::writeZip(package, m);
        updsrv::writeStatement(package, version, fx.keys.secretKey, nullptr, 1000);
    }
    if (kind == 9)
        QFile::remove(fx.prog + QStringLiteral("/update.pub"));
    auto mgr = fx.manager(package);
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.contains(message), qPrintable(mgr->failure));
    QVERIFY(fx.untouched());
    QVERIFY(!QFileInfo::exists(fx.sb.root() + QStringLiteral("/evil.txt")));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/evil.txt")));
    QVERIFY(!QFileInfo::exists(fx.sb.root() + QStringLiteral("/escaped.txt")));
    QVERIFY(!fx.statuses.contains(22));
    // A refused package is not kept, whatever refused it.
    QVERIFY(!QFileInfo::exists(package));
    QVERIFY(!QFileInfo::exists(package + QStringLiteral(".sig")));
    // Nothing half unpacked stays behind.
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/staging")));
}

void TestUpdateApply::sqlFailureRollsBack()
{
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    m[4].content = "insert into t values (2)^insert into nosuchtable values (3)^";
    auto mgr = fx.manager(fx.place(m));
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.contains(QStringLiteral("执行：insert into nosuchtable values (3)出错，错误原因：")), qPrintable(mgr->failure));
    QCOMPARE(fx.rows(), QList<int>{1});   // the first statement is undone too
    QVERIFY(fx.statuses.contains(8));
    QVERIFY(!fx.statuses.contains(9));
    QVERIFY(!fx.statuses.contains(13));   // registry file and final command skipped
    QVERIFY(fx.sb.launches.launches.isEmpty());
}

void TestUpdateApply::copyFailureRunsNoScript()
{
    // The copy cannot be written (something that is no file stands where it
    // goes): the script does not run, and the files already replaced go back.
    Fixture fx;
    const desk::FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 11, 12)));
    const QString copy = desk::userFolder(QStringLiteral("BACKUP")) + QStringLiteral("/KOVA_Zovo2010_20261215101112_update")
                         + (testkit::onServer() ? QStringLiteral(".dump") : QStringLiteral(".db"));
    QVERIFY(QDir().mkpath(copy + QStringLiteral(".part")));
    auto mgr = fx.manager(fx.place(Fixture::goodMembers()));
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.contains(QStringLiteral("保留数据库的副本，数据库没有改变")), qPrintable(mgr->failure));
    QVERIFY(fx.untouched());
    QVERIFY(fx.statuses.contains(8));
    QVERIFY(!fx.statuses.contains(9));
    QVERIFY(!QFileInfo::exists(copy));
}

void TestUpdateApply::failureAfterSwapPutsFilesBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("script fails") << 0 << "insert into nosuchtable";
    QTest::newRow("registry file unreadable") << 1 << "注册表文件导入失败";
    QTest::newRow("cancelled after the files") << 2 << "用户取消了文件更新";
    QTest::newRow("cancelled before the script") << 3 << "用户取消了数据库更新";
}

void TestUpdateApply::failureAfterSwapPutsFilesBack()
{
    // The file list adds bin/a.dll, replaces bin/u.dll and deletes old.txt; a
    // later step fails, and every one of the three is as before the update.
    QFETCH(int, kind);
    QFETCH(QString, message);
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    if (kind == 0)
        m[4].content = "insert into t values (2)^insert into nosuchtable values (3)^";
    if (kind == 1)
        m[5].content = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_NOWHERE\\X]\r\n";
    auto mgr = fx.manager(fx.place(m));
    mgr->onStatus = [&](int code, bool &cancel) {
        fx.statuses << code;
        if ((kind == 2 && code == 12) || (kind == 3 && code == 7)) {
            // the files have been swapped at this point
            QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/u.dll")), QByteArray("new u"));
            cancel = true;
        }
    };
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.contains(message), qPrintable(mgr->failure));
    QVERIFY2(mgr->failure.contains(QStringLiteral("程序文件已恢复为更新前的状态")), qPrintable(mgr->failure));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/u.dll")), QByteArray("old u"));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/old.txt")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/bin/a.dll")));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/bin/a.dll.patchnew")));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/bin/u.dll.patchnew")));
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/rollback")));
    QVERIFY(fx.sb.launches.launches.isEmpty());
    // The script's rows too, where it ran (the registry file comes after it).
    QCOMPARE(fx.rows(), QList<int>{1});
    if (kind == 1)
        QVERIFY2(mgr->failure.contains(QStringLiteral("数据库已用更新前的副本恢复为更新前的状态")), qPrintable(mgr->failure));
}

void TestUpdateApply::missingManifest()
{
    Fixture fx;
    QList<updsrv::Member> noIni = Fixture::goodMembers();
    noIni.removeFirst();
    auto mgr = fx.manager(fx.place(noIni));
    mgr->onFinish();   // the download's end: the check ends the run visibly
    QVERIFY(mgr->failure.contains(QStringLiteral("update.ini在压缩包中不存在")));
    QCOMPARE(fx.statuses.last(), 22);
    QVERIFY(fx.untouched());

    Fixture fx2;
    QList<updsrv::Member> noCmd = Fixture::goodMembers();
    noCmd[0].content.replace("cmd=after.sh", "");
    auto mgr2 = fx2.manager(fx2.place(noCmd));
    mgr2->onFinish();
    // The manifest names no final command: the refusal says which entry is missing.
    QCOMPARE(mgr2->failure, QStringLiteral("升级包的update.ini没有指明[other] cmd的文件"));
    QVERIFY(fx2.untouched());
}

void TestUpdateApply::cancelAtDatabaseEnd()
{
    Fixture fx;
    auto mgr = fx.manager(fx.place(Fixture::goodMembers()));
    mgr->onStatus = [&](int code, bool &cancel) {
        fx.statuses << code;
        if (code == 9)
            cancel = true;
    };
    mgr->onFinish();
    QVERIFY(!mgr->applied);
    QVERIFY(!fx.statuses.contains(13));
    QCOMPARE(fx.statuses.last(), 22);
    QVERIFY(fx.sb.launches.launches.isEmpty());
    // The script had committed: the database goes back with the files.
    QVERIFY2(mgr->failure.contains(QStringLiteral("数据库已用更新前的副本恢复为更新前的状态")), qPrintable(mgr->failure));
    QVERIFY(fx.untouched());
}

void TestUpdateApply::laterFailureUndoesRegistryToo_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("final command exits with 3") << 0 << "最后过程after.sh执行失败，退出状态为3";
    QTest::newRow("final command cannot start") << 1 << "无法执行最后过程after.sh";
    QTest::newRow("cancelled after the registry") << 2 << "用户取消了注册表更新";
}

void TestUpdateApply::laterFailureUndoesRegistryToo()
{
    // The registry file raises the installed version, changes one value, adds
    // one and removes one; a step after it fails, and all four are as before,
    // with the files and the year database (from the copy made before the
    // script), and the message says so.
    QFETCH(int, kind);
    QFETCH(QString, message);
    Fixture fx;
    auto &store = settings::SettingsStore::global();
    const QString key = QStringLiteral("SOFTWARE\\Tallyra");
    store.writeString(settings::Root::LocalMachine, key, QStringLiteral("Mode"), QStringLiteral("old"));
    store.writeInteger(settings::Root::LocalMachine, key, QStringLiteral("Gone"), 7);
    QList<updsrv::Member> m = Fixture::goodMembers();
    m[5].content = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyra]\r\n"
                   "\"Version\"=\"1.1\"\r\n\"Mode\"=\"new\"\r\n\"Added\"=\"x\"\r\n\"Gone\"=-\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TallyraNew]\r\n\"K\"=\"v\"\r\n";
    if (kind == 0)
        fx.sb.launches.exitCode = 3;
    if (kind == 1)
        fx.sb.launches.succeed = false;
    auto mgr = fx.manager(fx.place(m));
    mgr->onStatus = [&](int code, bool &cancel) {
        fx.statuses << code;
        if (code == 15) {
            QCOMPARE(fx.version(), QStringLiteral("1.1"));   // written at this point
            cancel = kind == 2;
        }
    };
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.contains(message), qPrintable(mgr->failure));
    QVERIFY2(mgr->failure.contains(QStringLiteral("（程序文件和注册表已恢复为更新前的状态，数据库已用更新前的副本恢复为更新前的状态）")),
             qPrintable(mgr->failure));
    QCOMPARE(fx.version(), QStringLiteral("1.0"));
    QCOMPARE(store.readString(settings::Root::LocalMachine, key, QStringLiteral("Mode")), QStringLiteral("old"));
    QVERIFY(!store.valueExists(settings::Root::LocalMachine, key, QStringLiteral("Added")));
    QCOMPARE(store.read(settings::Root::LocalMachine, key, QStringLiteral("Gone")), QVariant(qint64(7)));
    QVERIFY(!store.keyExists(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TallyraNew")));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/u.dll")), QByteArray("old u"));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/old.txt")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/bin/a.dll")));
    QCOMPARE(fx.rows(), QList<int>{1});
    QVERIFY(!fx.statuses.contains(18));
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/rollback")));
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/staging")));

    // The same package again, its command mended: the script runs once, on
    // the database as it was.
    fx.sb.launches.exitCode = 0;
    fx.sb.launches.succeed = true;
    auto again = fx.manager(fx.place(m));
    QVERIFY2(again->apply(), qPrintable(again->failure));
    QCOMPARE(fx.version(), QStringLiteral("1.1"));
    QCOMPARE(fx.rows(), (QList<int>{1, 2, 3}));
}

void TestUpdateApply::restoreThatFailsIsTriedAgain()
{
    // The final command fails after the script committed, and the copy made
    // before the script has gone meanwhile: the files and the registry go
    // back, the database cannot, and the message says so. The journal stays,
    // so that the next start tries again; once the copy is back, that start
    // restores the database and the workstation is of one version again.
    Fixture fx;
    fx.sb.launches.exitCode = 3;
    const QString backups = desk::userFolder(QStringLiteral("BACKUP"));
    const QString aside = fx.sb.root() + QStringLiteral("/aside");
    QString copy;
    auto mgr = fx.manager(fx.place(Fixture::goodMembers()));
    mgr->onStatus = [&](int code, bool &) {
        fx.statuses << code;
        if (code == 15) {
            const QStringList made = QDir(backups).entryList({QStringLiteral("*_update.*")}, QDir::Files);
            QCOMPARE(made.size(), 1);
            copy = backups + QLatin1Char('/') + made[0];
            QVERIFY(QFile::rename(copy, aside));
        }
    };
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.startsWith(QStringLiteral("最后过程after.sh执行失败，退出状态为3；无法恢复更新前的数据库（")),
             qPrintable(mgr->failure));
    QVERIFY2(mgr->failure.contains(QStringLiteral("请关闭所有程序后重新运行升级程序")), qPrintable(mgr->failure));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/u.dll")), QByteArray("old u"));
    QCOMPARE(fx.version(), QStringLiteral("1.0"));
    QCOMPARE(fx.rows(), (QList<int>{1, 2, 3}));
    QCOMPARE(interruptedUpdateFolder(), fx.work);

    // Tried again without the copy: still refused, nothing else changes.
    QString why;
    QCOMPARE(undoInterruptedUpdate(fx.work, &why), Interrupted::Failed);
    QCOMPARE(fx.rows(), (QList<int>{1, 2, 3}));
    // With it: restored.
    QVERIFY(QFile::rename(aside, copy));
    UndoOutcome outcome;
    QCOMPARE(undoInterruptedUpdate(fx.work, &why, &outcome), Interrupted::Undone);
    QVERIFY(outcome.databaseRestored);
    QCOMPARE(outcome.databaseCopy, copy);
    QCOMPARE(fx.rows(), QList<int>{1});
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/u.dll")), QByteArray("old u"));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/bin/a.dll")));
    QCOMPARE(fx.version(), QStringLiteral("1.0"));
    QCOMPARE(interruptedUpdateFolder(), QString());
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/rollback")));
}

void TestUpdateApply::detachedCommandNotWaitedFor()
{
    // The package marks its command as one that may go on after the updater:
    // it is started, not waited for, and its exit status is never read.
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    m[0].content.replace("cmd=after.sh", "cmd=after.sh\r\ncmd_detached=1");
    fx.sb.launches.exitCode = 3;
    auto mgr = fx.manager(fx.place(m));
    QVERIFY2(mgr->apply(), qPrintable(mgr->failure));
    QCOMPARE(fx.sb.launches.launches.size(), 1);
    QCOMPARE(fx.sb.launches.launches[0].kind, QStringLiteral("start"));
    QCOMPARE(fx.version(), QStringLiteral("1.1"));
    // Its folder stays while it may still run; the next run clears it.
    QVERIFY(QFileInfo::exists(fx.work + QStringLiteral("/staging/after.sh")));
    clearWorkFolder(fx.work);
    QVERIFY(!QFileInfo::exists(fx.work + QStringLiteral("/staging")));
}

void TestUpdateApply::transactionControlFound_data()
{
    // A script's piece as the engine reads it (server: PostgreSQL), and the
    // transaction control found in it, as written (empty: none).
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("found");
    for (const bool server : {false, true}) {
        const QByteArray e = server ? " (server)" : " (embedded)";
        QTest::newRow("commit" + e) << "commit" << server << "commit";
        QTest::newRow("COMMIT in capitals" + e) << "COMMIT" << server << "COMMIT";
        QTest::newRow("Begin Transaction" + e) << "Begin Transaction" << server << "Begin Transaction";
        QTest::newRow("end" + e) << "end" << server << "end";
        QTest::newRow("rollback to a savepoint" + e) << "rollback to savepoint s1" << server << "rollback to savepoint s1";
        QTest::newRow("savepoint" + e) << "savepoint s1" << server << "savepoint s1";
        QTest::newRow("release savepoint" + e) << "release savepoint s1" << server << "release savepoint s1";
        QTest::newRow("start transaction" + e) << "start transaction" << server << "start transaction";
        QTest::newRow("abort" + e) << "abort" << server << "abort";
        QTest::newRow("set transaction" + e) << "set transaction isolation level serializable" << server
                                            << "set transaction isolation level serializable";
        QTest::newRow("set session characteristics" + e)
            << "set session characteristics as transaction read only" << server
            << "set session characteristics as transaction read only";
        QTest::newRow("prepare transaction" + e) << "prepare transaction 'x'" << server << "prepare transaction 'x'";
        QTest::newRow("after a comment" + e) << "/* the data */ commit" << server << "/* the data */ commit";
        QTest::newRow("second of a piece" + e) << "insert into t values (2); commit; insert into t values (3)" << server
                                              << "commit";
        QTest::newRow("after a string holding a ;" + e) << "insert into t values ('a;b');COMMIT" << server << "COMMIT";
        // Words that control nothing.
        QTest::newRow("a column begin_date" + e) << "update t set begin_date = '2009-01-01'" << server << "";
        QTest::newRow("begin_date first" + e) << "begin_date" << server << "";
        QTest::newRow("inside a string" + e) << "insert into t values ('x; commit')" << server << "";
        QTest::newRow("inside a quoted name" + e) << "select \"a;commit\" from t" << server << "";
        QTest::newRow("inside a block comment" + e) << "insert into t values (1) /* ; commit */" << server << "";
        QTest::newRow("inside a line comment" + e) << "insert into t values (1) -- ; commit" << server << "";
        QTest::newRow("not at the start" + e) << "insert into t (commit) values (1)" << server << "";
        QTest::newRow("in parentheses" + e) << "create table t9 (a int, begin int); " << server << "";
        QTest::newRow("set of a value" + e) << "set search_path = public" << server << "";
        QTest::newRow("prepare of a statement" + e) << "prepare q as select 1" << server << "";
        QTest::newRow("an empty piece" + e) << "" << server << "";
    }
    // A trigger's body holds statements of its own, and its BEGIN and END are no transaction's.
    QTest::newRow("trigger body") << "create trigger tr after insert on t2 begin insert into t values (9); "
                                     "update t set a = case when a > 1 then a else 1 end; end; commit"
                                  << false << "commit";
    QTest::newRow("trigger body alone") << "create temp trigger tr after insert on t2 begin insert into t values (9); end" << false
                                        << "";
    QTest::newRow("a name in brackets") << "select [a;commit] from t" << false << "";
    QTest::newRow("a name in backquotes") << "select `a;commit` from t" << false << "";
    // A DO block's and a function's body is quoted: its BEGIN, COMMIT and END are the body's.
    QTest::newRow("do block") << "do $$ begin insert into t values (9); commit; end $$" << true << "";
    QTest::newRow("do block with a tag, then commit") << "do $body$ begin perform 1; end $body$; commit" << true << "commit";
    QTest::newRow("function body in quotes") << "create function f() returns void as 'begin; end' language sql" << true << "";
    QTest::newRow("begin atomic body") << "create function f() returns int language sql begin atomic select 1; end" << true << "";
    QTest::newRow("E string with a backslash quote") << "insert into t values (E'it\\'s; commit')" << true << "";
    QTest::newRow("nested comment") << "/* a /* b */ commit; */ select 1" << true << "";
    QTest::newRow("after a nested comment") << "/* a /* b */ */ commit" << true << "/* a /* b */ */ commit";
    QTest::newRow("a parameter is no quote") << "select $1; commit" << true << "commit";
}

void TestUpdateApply::transactionControlFound()
{
    QFETCH(QString, piece);
    QFETCH(bool, server);
    QFETCH(QString, found);
    QCOMPARE(transactionControl(piece, server), found);
}

void TestUpdateApply::scriptHoldingTransactionControlRefused_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("told");
    QTest::newRow("commit in the middle") << QByteArray("insert into t values (2)^commit^insert into t values (3)^")
                                          << "升级包的SQL脚本第2条语句含有事务控制语句“commit”";
    QTest::newRow("COMMIT within a piece") << QByteArray("insert into t values (2); COMMIT; insert into t values (3)^")
                                           << "升级包的SQL脚本第1条语句含有事务控制语句“COMMIT”";
    QTest::newRow("begin and rollback") << QByteArray("Begin^insert into t values (2)^ROLLBACK^")
                                        << "升级包的SQL脚本第1条语句含有事务控制语句“Begin”";
    QTest::newRow("savepoint") << QByteArray("insert into t values (2)^savepoint s^insert into t values (3)^release s^")
                               << "升级包的SQL脚本第2条语句含有事务控制语句“savepoint s”";
}

void TestUpdateApply::scriptHoldingTransactionControlRefused()
{
    // The script runs as one transaction: one of its own would leave the
    // statements before it applied when a later one fails, and applied twice
    // by the next try. Refused before anything changes: no file, no row, no
    // registry value, no command.
    QFETCH(QByteArray, script);
    QFETCH(QString, told);
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    m[4].content = script;
    const QString package = fx.place(m);
    auto mgr = fx.manager(package);
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.startsWith(told), qPrintable(mgr->failure));
    QVERIFY2(mgr->failure.endsWith(QStringLiteral("升级包被拒绝，未做任何更改")), qPrintable(mgr->failure));
    QVERIFY(fx.untouched());
    QVERIFY(!fx.statuses.contains(7));   // the SQL step never began
    QVERIFY(QDir(desk::userFolder(QStringLiteral("BACKUP"))).isEmpty(QDir::Files | QDir::NoDotAndDotDot));
    QVERIFY(QDir(fx.work).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestUpdateApply::wordsThatControlNoTransactionRunOnce()
{
    // A script whose words look like transaction control and are not: a
    // column named begin_date, strings and comments holding "commit", and the
    // BEGIN and END of a body that runs in the script's own transaction (a
    // trigger on the embedded engine, a DO block on the server). It is
    // applied, each statement once: t holds 1 (before), 2 and 9 (from the
    // body), once each; t2 the one row.
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    const QByteArray body = testkit::onServer() ? "do $$ begin insert into t values (9); end $$^"
                                                : "create trigger tr after insert on t2 begin insert into t values (9); end^";
    m[4].content = "create table t2 (begin_date text, note text)^" + body
                   + "insert into t2 (begin_date, note) values ('2009-01-01', 'commit; rollback')^"
                     "/* begin; */ insert into t values (2)^";
    auto mgr = fx.manager(fx.place(m));
    QVERIFY2(mgr->apply(), qPrintable(mgr->failure));
    QCOMPARE(fx.rows(), (QList<int>{1, 2, 9}));
    sqlsrv::SqlConnection c;
    c.setConnectionText(yearDbConnectionText(fx.sb.server(), QStringLiteral("KOVA_Zovo2010")));
    c.open();
    QSqlQuery q = c.exec(QStringLiteral("select begin_date, note from t2"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("2009-01-01"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("commit; rollback"));
    QVERIFY(!q.next());
}

void TestUpdateApply::filesFromAnotherDiskAndNamedTwice()
{
    // The package is unpacked on a disk of its own (its files cannot be moved
    // into the program folder, only copied), and its file list names files
    // more than once: every file lands all the same, and one named on
    // several lines ends as the last of them says (put in, then deleted:
    // gone; put in twice, written another way: there).
    const QString disk = testkit::smallDisk();
    if (disk.isEmpty())
        return testkit::runOnSmallDisk(2048);   // the unpacking keeps a megabyte spare
    Fixture fx;
    QVERIFY(QFile::link(disk, fx.work + QStringLiteral("/staging")));
    QList<updsrv::Member> m = Fixture::goodMembers();
    m[1].content = "bin\\a.dll,A\r\nbin/u.dll,U\r\nold.txt,D\r\nbin/twice.dll,A\r\nsub/again.dll,A\r\n"
                   ".\\bin\\twice.dll,U\r\nbin/late.dll,A\r\nbin\\late.dll,D\r\n";
    m.append({QStringLiteral("bin/twice.dll"), "twice"});
    m.append({QStringLiteral("sub/again.dll"), "again"});
    m.append({QStringLiteral("bin/late.dll"), "late"});
    auto mgr = fx.manager(fx.place(m));
    QVERIFY2(mgr->apply(), qPrintable(mgr->failure));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/a.dll")), QByteArray("new a"));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/u.dll")), QByteArray("new u"));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/twice.dll")), QByteArray("twice"));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/sub/again.dll")), QByteArray("again"));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/bin/late.dll")));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/old.txt")));
    QCOMPARE(QDir(fx.prog + QStringLiteral("/bin")).entryList({QStringLiteral("*.patchnew")}), QStringList());
    QCOMPARE(fx.version(), QStringLiteral("1.1"));
}

void TestUpdateApply::packingRefusesWhatTheUpdaterRefuses_data()
{
    // What is changed in the good package's folder, the words both the
    // package tool and the updater refuse it with, and whether the updater
    // refuses it before anything changes (an unreadable registry file is
    // found only at its own step, after the script: the files go back then).
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("beforeAnyChange");
    QTest::newRow("no final command") << "no cmd" << "升级包的update.ini没有指明[other] cmd的文件" << true;
    QTest::newRow("script named, not there") << "no script" << "文件script.sql不存在" << true;
    QTest::newRow("registry file named, not there") << "no reg" << "文件version.reg不存在" << true;
    // A file that exists, outside the package: not "不存在".
    QTest::newRow("command outside the package") << "cmd outside"
                                                 << "升级包的update.ini中[other] cmd指明的文件/bin/sh不在升级包之内" << true;
    QTest::newRow("command names a folder") << "cmd folder" << "升级包的update.ini中[other] cmd指明的bin是一个目录，不是文件" << true;
    QTest::newRow("script outside the package") << "script outside"
                                                << "升级包的update.ini中[sqlfile] sqlfile指明的文件../outside.sql不在升级包之内" << true;
    QTest::newRow("command without #!") << "no shebang"
                                        << "最后过程after.sh无法执行：它不是程序，第一行也不是以“#!”开头指明解释程序的一行" << true;
    QTest::newRow("command saved with Windows line ends") << "crlf" << "最后过程after.sh无法执行：它的第一行以回车符结尾" << true;
    QTest::newRow("script that commits") << "commit" << "升级包的SQL脚本第2条语句含有事务控制语句“commit”" << true;
    // The tool cannot know the engine: it refuses what either would. (Only
    // the server's quoting makes this comment one that cannot be taken out.)
    QTest::newRow("-- in a body that goes on") << "body comment" << "升级包的SQL脚本第1行的“--”注释写在$…$引起的函数体或字符串中" << true;
    QTest::newRow("file list names a file not in the package") << "absent" << "升级包中缺少文件bin\\absent.dll" << true;
    QTest::newRow("file list climbs out") << "climb" << "文件清单中的..\\..\\evil.txt不在程序目录之内，升级包被拒绝" << true;
    QTest::newRow("registry file unreadable") << "bad reg" << "注册表文件导入失败：" << false;
}

void TestUpdateApply::packingRefusesWhatTheUpdaterRefuses()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(bool, beforeAnyChange);
    Fixture fx;
    QList<updsrv::Member> m = Fixture::goodMembers();
    auto member = [&](const char *name) -> updsrv::Member & {
        for (updsrv::Member &x : m)
            if (x.name == QLatin1String(name))
                return x;
        qFatal("no member %s", name);
    };
    auto drop = [&](const char *name) { m.removeIf([&](const updsrv::Member &x) { return x.name == QLatin1String(name); }); };
    // The folder packed lies beside the key and the package's folder; a name
    // that climbs out of the package finds a file there, and in the work
    // folder when the updater unpacks it.
    fx.sb.writeFile(QStringLiteral("outside.sql"), "insert into t values (7)^");
    fx.sb.writeFile(QStringLiteral("prog/update/outside.sql"), "insert into t values (7)^");
    if (change == QLatin1String("no cmd"))
        member("update.ini").content.replace("cmd=after.sh", "");
    if (change == QLatin1String("no script"))
        drop("script.sql");
    if (change == QLatin1String("no reg"))
        drop("version.reg");
    if (change == QLatin1String("cmd outside"))
        member("update.ini").content.replace("cmd=after.sh", "cmd=/bin/sh");
    if (change == QLatin1String("cmd folder"))
        member("update.ini").content.replace("cmd=after.sh", "cmd=bin");
    if (change == QLatin1String("script outside"))
        member("update.ini").content.replace("sqlfile=script.sql", "sqlfile=../outside.sql");
    if (change == QLatin1String("no shebang"))
        member("after.sh").content = "echo updated\n";
    if (change == QLatin1String("crlf"))
        member("after.sh").content = "#!/bin/sh\r\nexit 0\r\n";
    if (change == QLatin1String("commit"))
        member("script.sql").content = "insert into t values (2)^commit^";
    if (change == QLatin1String("body comment"))
        member("script.sql").content = "do $$ begin -- the new row\r\ninsert into t values (3); end $$^";
    if (change == QLatin1String("absent"))
        member("files.csv").content = "bin\\a.dll,A\r\nbin\\absent.dll,A\r\n";
    if (change == QLatin1String("climb"))
        member("files.csv").content = "bin\\a.dll,A\r\n..\\..\\evil.txt,U\r\n";
    if (change == QLatin1String("bad reg"))
        member("version.reg").content = "Version=1.1\r\n";
    for (const updsrv::Member &x : std::as_const(m)) {
        const QString path = fx.sb.writeFile(QStringLiteral("pkg/") + x.name, x.content);
        if (x.executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    QVERIFY(QDir().mkpath(fx.sb.root() + QStringLiteral("/keys")));
    QVERIFY(updsrv::writeKeyFile(fx.sb.root() + QStringLiteral("/keys/update.key"), fx.keys.secretKey, nullptr, true));

    // The tool, given the folders as a person gives them (relative), refuses
    // in the updater's words and writes nothing.
    QProcess tool;
    tool.setWorkingDirectory(fx.sb.root());
    tool.start(QStringLiteral(TAXDESK_BUILD_ROOT "/tools/MakeUpdatePackage"),
               {QStringLiteral("pack"), QStringLiteral("pkg"), QStringLiteral("srv/p.zip"), QStringLiteral("keys/update.key")});
    QVERIFY(tool.waitForFinished(60000));
    const QString said = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(said.startsWith(QStringLiteral("打包失败：升级程序会拒绝这个升级包：")) && said.contains(message), qPrintable(said));
    QVERIFY(!QFileInfo::exists(fx.sb.root() + QStringLiteral("/srv/p.zip")));
    QVERIFY(!QFileInfo::exists(fx.sb.root() + QStringLiteral("/srv/p.zip.sig")));

    // The same folder packed without the tool's check: the updater refuses it
    // with the same words.
    if (change == QLatin1String("body comment") && !testkit::onServer())
        return;   // the embedded engine has no $…$ quoting (and no "do")
    auto mgr = fx.manager(fx.place(m));
    QVERIFY(!mgr->apply());
    QVERIFY2(mgr->failure.contains(message), qPrintable(mgr->failure));
    QCOMPARE(fx.version(), QStringLiteral("1.0"));
    QCOMPARE(readAll(fx.prog + QStringLiteral("/bin/u.dll")), QByteArray("old u"));
    QVERIFY(!QFileInfo::exists(fx.prog + QStringLiteral("/bin/a.dll")));
    QVERIFY(fx.sb.launches.launches.isEmpty());
    if (beforeAnyChange)
        QVERIFY(fx.untouched());
    QVERIFY(!QFileInfo::exists(fx.sb.root() + QStringLiteral("/evil.txt")));
}

QTEST_MAIN(TestUpdateApply)
#include "tst_updateapply.moc"
