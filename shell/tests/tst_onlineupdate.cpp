// "在线升级": the version request against the local update server, the backup
// of the open year database and the start of PatchRunner.
#include "apppaths.h"
#include "testkit.h"
#include "copycheck.h"
#include "corekit.h"
#include "diagnostics.h"
#include "dmsds.h"
#include "onlineupdate.h"
#include "databasecopy.h"
#include "progress.h"
#include "progresswindow.h"
#include "sqlconnection.h"
#include "settingsstore.h"
#include "updateserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

namespace {

struct Setup {
    testkit::Sandbox sb;
    updsrv::UpdateServer server;
    desk::FixedClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7))};

    Setup()
    {
        // The session's open database, on the sandbox's server (its data
        // folder, or the test's database server with the login in the settings).
        sb.makeDatabase(QStringLiteral("KOVA_ZOVO"),
                        {QStringLiteral("create table ZOVO_DJ_NSRXX (NSRID integer primary key, NSRSBH text, NSRMC text)"),
                         QStringLiteral("insert into ZOVO_DJ_NSRXX values (1, '110000000000001', '甲公司')")});
        core::Init_DB(core::Get_ConnStr(sb.server(), QStringLiteral("KOVA_ZOVO")));
        core::Conn_DB();
        server.start();
        auto s = server.settings();
        s.maxVersion = QStringLiteral("3.10");
        server.setSettings(s);
        setInstalled(QStringLiteral("3.9"));
        writeConfig(server.host());
        shell::setUpdateRequestTimeout(3000);
    }
    // The session ends before its database goes.
    ~Setup() { core::shutdownDataModule(); }
    void setInstalled(const QString &v)
    {
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                      QStringLiteral("Version"), v);
    }
    void writeConfig(const QString &host)
    {
        const QString cfg = sb.programDir() + QStringLiteral("/update_cfg.ini");
        QFile::remove(cfg);   // the build's own file is only linked in
        QFile f(cfg);
        f.open(QIODevice::WriteOnly);
        f.write("[config]\r\nAPP_Url=" + host.toUtf8() + "\r\nAPP_NAME=avl\r\n");
    }
    // The copy holds every firm's data: it goes to the user's own folder, never the program folder.
    QString backup() const { return desk::userFolder(QStringLiteral("BACKUP")) + QStringLiteral("/KOVA_ZOVO_20261214090507.bak"); }
};

// The menu command returns at once; its end follows when the server answers.
void runAndWait()
{
    shell::runOnlineUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!shell::onlineUpdateRunning(), 30000);
}

} // namespace

class TestOnlineUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void requestAndUpdaterStarted();
    void gzipReply();
    void notNewer_data();
    void notNewer();
    void serverUnreachable_data();
    void serverUnreachable();
    void windowKeepsWorkingWhileTheServerDrips();
    void secondClickWhileAsking();
    void backupFailureStartsNothing();
    void aBackupOnAFullDiskSaysWhatItNeeds();
    void updaterMissing();
    void serverDump_data();
    void serverDump();
    void theCopyIsItsOwnersAlone();
    void aDumpThatHangsIsEndedAtItsDeadline();
};

void TestOnlineUpdate::requestAndUpdaterStarted()
{
    Setup s;
    QSqlQuery(core::DMSds->Conn->database()).exec(QStringLiteral("create table probe (a integer)"));
    QSqlQuery(core::DMSds->Conn->database()).exec(QStringLiteral("insert into probe values (42)"));
    runAndWait();
    TESTKIT_VERIFY_BOXES(s.sb);
    const updsrv::Request r = s.server.requests().value(0);
    QCOMPARE(r.method, QStringLiteral("POST"));
    QCOMPARE(r.target, QStringLiteral("/avl/avl-update.asp"));
    QCOMPARE(r.body, QByteArray("cmd=logon&productversion=qxn&productname=hqquna"));
    QCOMPARE(r.headers.value("accept"), QByteArray("*/*"));
    QCOMPARE(r.headers.value("accept-language"), QByteArray("zh-cn"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.headers.value("accept-encoding"), QByteArray("gzip,   deflate"));
    QCOMPARE(r.headers.value("cache-control"), QByteArray("no-cache"));
    // The open database, copied whole: the file, or the server's dump of it.
    QVERIFY(QFileInfo::exists(s.backup()));
    QString why;
    QCOMPARE(testkit::readBackCopy(s.sb, s.backup(), QStringLiteral("select a from probe"), &why), QVariantList{42});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(testkit::readBackCopy(s.sb, s.backup(), QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX"), &why),
             QVariantList{QStringLiteral("甲公司")});
    QCOMPARE(s.sb.launches.launches.size(), 1);
    QCOMPARE(QFileInfo(s.sb.launches.launches[0].target).fileName(), QStringLiteral("PatchRunner"));
    QVERIFY(s.sb.launches.launches[0].arguments.isEmpty());
    // The shared connection still works in the year database.
    QSqlQuery q(QStringLiteral("select a from probe"), core::DMSds->Conn->database());
    QVERIFY(q.next());
    // A second update in the same second replaces the file.
    runAndWait();
    QCOMPARE(QDir(desk::userFolder(QStringLiteral("BACKUP"))).entryList(QDir::Files).size(), 1);
    QVERIFY(!QFileInfo::exists(s.sb.programDir() + QStringLiteral("/BACKUP")));
}

void TestOnlineUpdate::gzipReply()
{
    Setup s;
    auto st = s.server.settings();
    st.gzip = true;
    s.server.setSettings(st);
    QCOMPARE(shell::checkForNewerVersion(), QStringLiteral("0"));
}

void TestOnlineUpdate::notNewer_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("omit");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("text");
    const QString current = QStringLiteral("您的系统已经是最新版本,不需要升级！");
    QTest::newRow("same") << "3.9" << false << "3.9" << current;
    QTest::newRow("older by number") << "3.9" << false << "3.10" << current;
    QTest::newRow("no key: 0.0") << "" << true << "1.0" << current;
    QTest::newRow("no key, nothing installed") << "" << true << "" << current;
    QTest::newRow("not a version") << "3.9beta" << false << "3.9" << "升级服务器返回的版本号无法识别：3.9beta";
}

void TestOnlineUpdate::notNewer()
{
    QFETCH(QString, server);
    QFETCH(bool, omit);
    QFETCH(QString, installed);
    QFETCH(QString, text);
    Setup s;
    auto st = s.server.settings();
    st.maxVersion = server;
    st.omitMaxVersion = omit;
    s.server.setSettings(st);
    s.setInstalled(installed);
    s.sb.boxes.expect(text);
    runAndWait();
    TESTKIT_VERIFY_BOXES(s.sb);
    QVERIFY(!QFileInfo::exists(s.backup()));
    QVERIFY(s.sb.launches.launches.isEmpty());
}

void TestOnlineUpdate::serverUnreachable_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("nobody listens") << 0;
    QTest::newRow("too slow") << 1;
    QTest::newRow("server error") << 2;
    QTest::newRow("no host set") << 3;
    QTest::newRow("reply dripped slowly") << 4;
    QTest::newRow("packed reply inflating to megabytes") << 5;
    // The update host sends the request on to another server, which claims a
    // newer version: only the update host's own answer counts.
    QTest::newRow("redirected to another host") << 6;
    // An answer without end: refused at the reply's limit, and not read on.
    QTest::newRow("endless reply") << 7;
}

void TestOnlineUpdate::serverUnreachable()
{
    QFETCH(int, mode);
    Setup s;
    auto st = s.server.settings();
    if (mode == 0) {
        updsrv::UpdateServer gone;
        QVERIFY(gone.start());
        s.writeConfig(gone.host());
    }
    if (mode == 1) {
        st.delayMs = 3000;
        shell::setUpdateRequestTimeout(300);
    }
    if (mode == 2)
        st.scriptStatus = 500;
    if (mode == 3)
        s.writeConfig(QString());
    if (mode == 4) {   // bytes keep coming well within the time-out, the whole reply takes 40 s
        st.scriptPadding = 8000;
        st.scriptBytesPerSecond = 200;
        shell::setUpdateRequestTimeout(1500);
    }
    if (mode == 5) {   // a newer version, then 30 MB of blank lines that pack to a few kilobytes
        st.gzip = true;
        st.scriptPadding = 30 * 1024 * 1024;
    }
    if (mode == 7)
        st.endless = QStringLiteral("script");
    updsrv::UpdateServer elsewhere;
    if (mode == 6) {
        QVERIFY(elsewhere.start());
        auto other = elsewhere.settings();
        other.maxVersion = QStringLiteral("9.9");
        elsewhere.setSettings(other);
        st.redirectScriptTo = QStringLiteral("http://") + elsewhere.host() + QStringLiteral("/avl/avl-update.asp");
    }
    s.server.setSettings(st);
    s.sb.boxes.expect(QStringLiteral("无法连接升级服务器！"));
    QElapsedTimer took;
    took.start();
    runAndWait();
    TESTKIT_VERIFY_BOXES(s.sb);
    if (mode == 4)   // bounded by the time-out (1.5 s), not by the reply's 40 s
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(s.sb.launches.launches.isEmpty());
    if (mode == 6)
        QVERIFY(elsewhere.requests().isEmpty());
    if (mode == 7) {
        // What the server could send before the check hung up: a few socket buffers.
        const qint64 atRefusal = s.server.endlessSent();
        QVERIFY2(atRefusal < 16 * 1024 * 1024, qPrintable(QString::number(atRefusal)));
        // Hung up: by the time the server sees the connection end it sent no
        // more than the sockets' buffers took in after the refusal (a few
        // megabytes on loopback); a reader that went on would take hundreds.
        QTRY_COMPARE_WITH_TIMEOUT(s.server.endlessOpen(), 0, 5000);
        const qint64 afterwards = s.server.endlessSent() - atRefusal;
        // (The bound is the kernel's: loopback buffers autotune to several
    // megabytes each way on a busy machine, 9.7 MB seen at a load of 56.)
    QVERIFY2(afterwards < 16 * 1024 * 1024, qPrintable(QString::number(afterwards)));
    }
}

void TestOnlineUpdate::windowKeepsWorkingWhileTheServerDrips()
{
    Setup s;
    auto st = s.server.settings();
    // A newer version, then 8000 blank bytes dripped at 200 a second: the
    // transfer never stalls, the whole reply would take 40 s.
    st.scriptPadding = 8000;
    st.scriptBytesPerSecond = 200;
    s.server.setSettings(st);
    shell::setUpdateRequestTimeout(1500);
    s.sb.boxes.expect(QStringLiteral("无法连接升级服务器！"));
    // The window's own clock: a timer of the user-interface thread every 20 ms.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer clock;
    clock.setInterval(20);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (ticks++ > 0)
            longestGap = qMax(longestGap, sinceTick.elapsed());
        sinceTick.start();
    });
    clock.start();
    QElapsedTimer took;
    took.start();
    shell::runOnlineUpdate();
    const qint64 returnedAfter = took.elapsed();
    QVERIFY2(returnedAfter < 500, qPrintable(QString::number(returnedAfter)));
    QVERIFY(shell::onlineUpdateRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!shell::onlineUpdateRunning(), 20000);
    const qint64 answeredAfter = took.elapsed();
    clock.stop();
    TESTKIT_VERIFY_BOXES(s.sb);
    // The deadline of 1.5 s ends the request, not the reply's 40 s.
    QVERIFY2(answeredAfter >= 1400 && answeredAfter < 8000, qPrintable(QString::number(answeredAfter)));
    // The clock kept ticking all the while: about 75 ticks in 1.5 s, none held up.
    QVERIFY2(ticks >= 30, qPrintable(QString::number(ticks)));
    QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
    QVERIFY(s.sb.launches.launches.isEmpty());
    QVERIFY(!QFileInfo::exists(s.backup()));
}

void TestOnlineUpdate::secondClickWhileAsking()
{
    Setup s;
    auto st = s.server.settings();
    st.delayMs = 600;
    s.server.setSettings(st);
    shell::runOnlineUpdate();
    shell::runOnlineUpdate();   // clicked again while the server is asked
    QTRY_VERIFY_WITH_TIMEOUT(!shell::onlineUpdateRunning(), 20000);
    TESTKIT_VERIFY_BOXES(s.sb);
    // One request, one backup, one updater.
    QCOMPARE(s.server.requests().size(), 1);
    QCOMPARE(s.sb.launches.launches.size(), 1);
    QVERIFY(QFileInfo::exists(s.backup()));
}

void TestOnlineUpdate::backupFailureStartsNothing()
{
    Setup s;
    // Something that is not a file stands where the backup would go.
    QVERIFY(QDir().mkpath(s.backup()));
    QVERIFY(QDir().mkpath(s.backup() + QStringLiteral(".part")));
    s.sb.boxes.expect(QStringLiteral("备份失败："));
    runAndWait();
    TESTKIT_VERIFY_BOXES(s.sb);
    // The server's dump could not write its file: told in Chinese, naming it.
    if (testkit::onServer())
        QVERIFY2(s.sb.boxes.texts().value(0).contains(QStringLiteral("无法写入备份文件") + s.backup()),
                 qPrintable(s.sb.boxes.texts().value(0)));
    QVERIFY(s.sb.launches.launches.isEmpty());
    QSqlQuery q(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX"), core::DMSds->Conn->database());
    QVERIFY(q.next());
}

// The copy before an update on a disk too small for it (a real file system
// of 512 KB, also for an administrator): told in Chinese with the file, what
// the copy needs and what the disk has; no copy or part of one is left, the
// updater is not started, and the year database goes on working.
void TestOnlineUpdate::aBackupOnAFullDiskSaysWhatItNeeds()
{
    const QString disk = testkit::smallDisk();
    if (disk.isEmpty())
        return testkit::runOnSmallDisk(512);
    Setup s;
    desk::setUserFolder(disk);
    auto &conn = *core::DMSds->Conn;
    // About 2.5 MB of firm names that do not compress: more than the disk holds.
    conn.beginTrans();
    for (int i = 2; i < 250; ++i) {
        QByteArray name;
        while (name.size() < 10000)
            name += QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        conn.exec(QStringLiteral("insert into ZOVO_DJ_NSRXX values (?, ?, ?)"),
                  {i, QStringLiteral("1100000000%1").arg(i, 5, 10, QLatin1Char('0')), QString::fromLatin1(name)});
    }
    conn.commitTrans();
    QSqlQuery pages = conn.exec(testkit::onServer() ? QStringLiteral("select pg_database_size(current_database()), 1")
                                                    : QStringLiteral("select page_count, page_size from pragma_page_count, pragma_page_size"));
    QVERIFY(pages.next());
    const qint64 size = pages.value(0).toLongLong() * pages.value(1).toLongLong();
    QVERIFY2(size > 2 * 1024 * 1024, qPrintable(QString::number(size)));
    s.sb.boxes.expect(QStringLiteral("磁盘空间不足，备份文件 %1 没有写").arg(QDir::toNativeSeparators(s.backup())));
    runAndWait();
    TESTKIT_VERIFY_BOXES(s.sb);
    const QString told = s.sb.boxes.texts().value(0);
    QVERIFY2(told.startsWith(QStringLiteral("备份失败：")), qPrintable(told));
    QVERIFY2(told.endsWith(QStringLiteral("请腾出磁盘空间后再试。")) || told.endsWith(QStringLiteral("请腾出磁盘空间后再试")),
             qPrintable(told));
    if (!testkit::onServer()) {
        // What the copy needs: the database's pages, every one (its size in
        // MB to one decimal), and the disk's free space, less than that.
        const QString needed = QStringLiteral("备份约需 %1 MB 的可用空间").arg(double(size) / (1024 * 1024), 0, 'f', 1);
        QVERIFY2(told.contains(needed), qPrintable(told + QStringLiteral(" / ") + needed));
        const QRegularExpression free(QStringLiteral("现在只有 ([0-9.]+) (KB|MB) 可用"));
        const QRegularExpressionMatch m = free.match(told);
        QVERIFY2(m.hasMatch(), qPrintable(told));
        const double freeBytes = m.captured(1).toDouble() * (m.captured(2) == QLatin1String("MB") ? 1024 * 1024 : 1024);
        QVERIFY(freeBytes <= 512 * 1024 && freeBytes < size);
        QVERIFY2(told.contains(QStringLiteral("（%1）").arg(QDir::toNativeSeparators(disk))), qPrintable(told));
    }
    QVERIFY(!told.contains(QLatin1String("disk is full")));
    QVERIFY(!QFileInfo::exists(s.backup()));
    const QStringList left = QDir(QFileInfo(s.backup()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    QVERIFY(s.sb.launches.launches.isEmpty());
    QSqlQuery q = conn.exec(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 249);
}

void TestOnlineUpdate::updaterMissing()
{
    Setup s;
    QFile::remove(s.sb.programDir() + QStringLiteral("/PatchRunner"));
    s.sb.boxes.expect(QStringLiteral("文件PatchRunner.exe不存在"));
    runAndWait();
    TESTKIT_VERIFY_BOXES(s.sb);
    QVERIFY(s.sb.launches.launches.isEmpty());
    QVERIFY(QFileInfo::exists(s.backup()));   // the backup comes first
}

void TestOnlineUpdate::serverDump_data()
{
    // The dump program as the backup finds it on PATH: the real one behind a
    // wrapper that notes what it was given, the real one given a login the
    // server refuses, or none at all.
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QString>("told");
    QTest::newRow("dumped") << "exec \"$REAL\" \"$@\"" << QString();
    QTest::newRow("login refused") << "PGPASSWORD=not-the-password exec \"$REAL\" \"$@\""
                                   << "没有备份（pg_dump）：服务器拒绝了设置中的数据库登录";
    QTest::newRow("no pg_dump") << QString() << "备份失败：找不到数据库服务器的备份程序pg_dump";
}

void TestOnlineUpdate::serverDump()
{
    if (!testkit::onServer())
        QSKIP("the embedded engine copies its file itself; no dump program runs");
    QFETCH(QString, wrapper);
    QFETCH(QString, told);
    Setup s;
    const QString real = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    QVERIFY(!real.isEmpty());
    const QString bin = s.sb.root() + QStringLiteral("/bin");
    const QString noted = s.sb.root() + QStringLiteral("/noted");
    QVERIFY(QDir().mkpath(bin));
    if (!wrapper.isEmpty()) {
        s.sb.writeFile(QStringLiteral("bin/pg_dump"),
                       QStringLiteral("#!/bin/sh\nREAL='%1'\nprintf '%s\\n' \"$@\" > '%2.args'\n"
                                      "printf '%s' \"$PGPASSWORD\" > '%2.password'\n%3\n")
                           .arg(real, noted, wrapper)
                           .toUtf8());
        QFile::setPermissions(bin + QStringLiteral("/pg_dump"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + (wrapper.isEmpty() ? QByteArray() : ":" + path));
    QFile::remove(desk::diagnosticLogPath());
    if (!told.isEmpty())
        s.sb.boxes.expect(told);
    runAndWait();
    qputenv("PATH", path);
    TESTKIT_VERIFY_BOXES(s.sb);
    const QString password = core::databaseLogin().password;
    QVERIFY(!password.isEmpty());
    const auto readText = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The login is in no box and in no log line.
    const QStringList shown = s.sb.boxes.texts() + QStringList{readText(desk::diagnosticLogPath())};
    for (const QString &text : shown) {
        QVERIFY2(!text.contains(password), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1Char('"') + core::databaseLogin().user + QLatin1Char('"')), qPrintable(text));
    }
    if (!wrapper.isEmpty()) {
        // The password reached the dump through its environment alone.
        const QString arguments = readText(noted + QStringLiteral(".args"));
        QVERIFY2(arguments.contains(QStringLiteral("--format=custom")), qPrintable(arguments));
        QVERIFY(!arguments.contains(password));
        QCOMPARE(readText(noted + QStringLiteral(".password")), password);
    }
    if (told.isEmpty()) {
        QString why;
        QCOMPARE(testkit::readBackCopy(s.sb, s.backup(), QStringLiteral("select NSRSBH from ZOVO_DJ_NSRXX"), &why),
                 QVariantList{QStringLiteral("110000000000001")});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(s.sb.launches.launches.size(), 1);
    } else {
        // A failed dump leaves no copy, and the updater is not started.
        QVERIFY(!QFileInfo::exists(s.backup()));
        QVERIFY(!QFileInfo::exists(s.backup() + QStringLiteral(".part")));
        QVERIFY(s.sb.launches.launches.isEmpty());
    }
}

namespace {

QString textOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Puts a program of that name first on PATH (a shell script with `body`)
// while it lives.
class OnPath {
public:
    OnPath(const testkit::Sandbox &sb, const QString &name, const QString &body) : m_path(qgetenv("PATH"))
    {
        const QString bin = sb.root() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        sb.writeFile(QStringLiteral("bin/") + name, (QStringLiteral("#!/bin/sh\n") + body).toUtf8());
        QFile::setPermissions(bin + QLatin1Char('/') + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }
    ~OnPath() { qputenv("PATH", m_path); }

private:
    QByteArray m_path;
};

// True once the process is gone (or only waits for its parent to note its end).
bool gone(const QString &pid)
{
    const QString stat = textOf(QStringLiteral("/proc/%1/stat").arg(pid.trimmed()));
    return stat.isEmpty() || stat.section(QLatin1Char(')'), -1).trimmed().startsWith(QLatin1Char('Z'));
}

} // namespace

// The copy holds every firm's data: written readable by its owner alone,
// whatever the umask, and so is its unfinished ".part" (on a server: as the
// dump program finds it).
void TestOnlineUpdate::theCopyIsItsOwnersAlone()
{
    Setup s;
    const QString noted = s.sb.root() + QStringLiteral("/noted.mode");
    std::unique_ptr<OnPath> wrapper;
    if (testkit::onServer()) {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
        QVERIFY(!real.isEmpty());
        wrapper = std::make_unique<OnPath>(
            s.sb, QStringLiteral("pg_dump"),
            QStringLiteral("for a in \"$@\"; do case \"$a\" in --file=*) stat -c %a \"${a#--file=}\" > '%1';; esac; done\n"
                           "exec '%2' \"$@\"\n")
                .arg(noted, real));
    }
    // An office's usual umask, with which a file is written readable by everyone.
    const mode_t umaskBefore = ::umask(022);
    runAndWait();
    ::umask(umaskBefore);
    wrapper.reset();
    TESTKIT_VERIFY_BOXES(s.sb);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(s.backup()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0600);
    if (testkit::onServer())
        QCOMPARE(textOf(noted).trimmed(), QStringLiteral("600"));
    QString why;
    QCOMPARE(testkit::readBackCopy(s.sb, s.backup(), QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX"), &why),
             QVariantList{QStringLiteral("甲公司")});
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// A dump that hangs (for any reason its connection does not notice) is
// ended at its deadline with everything it started; meanwhile the window
// paints and says what is copied. No copy is left, and the updater is not
// started.
void TestOnlineUpdate::aDumpThatHangsIsEndedAtItsDeadline()
{
    if (!testkit::onServer())
        QSKIP("the embedded engine copies its file itself; no dump program runs");
    Setup s;
    const QString noted = s.sb.root() + QStringLiteral("/noted");
    OnPath wrapper(s.sb, QStringLiteral("pg_dump"),
                   QStringLiteral("sleep 600 &\necho $! > '%1.child'\necho $$ > '%1.dump'\nexec sleep 600\n").arg(noted));
    const int deadlineBefore = sqlsrv::dumpDeadline();
    sqlsrv::setDumpDeadline(3000);
    sqlsrv::setServerWait(shell::waitForServer);
    auto restore = qScopeGuard([&] {
        sqlsrv::setDumpDeadline(deadlineBefore);
        sqlsrv::setServerWait({});
    });
    qint64 longest = 0;
    QStringList lines;
    QElapsedTimer since;
    QTimer tick;
    shell::runsDuringWaits(&tick);
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, this, [&] {
        longest = qMax(longest, since.restart());
        if (auto *w = qobject_cast<core::ProgressWindow *>(core::FindAppComponent(QStringLiteral("Frm_ServerWait"))))
            if (w->isVisible() && !lines.contains(w->text()))
                lines << w->text();
    });
    s.sb.boxes.expect(QStringLiteral("没有备份（pg_dump）：备份程序在3秒内没有完成，已被终止"));
    since.start();
    tick.start();
    runAndWait();
    tick.stop();
    TESTKIT_VERIFY_BOXES(s.sb);
    QVERIFY(s.sb.launches.launches.isEmpty());
    QVERIFY(!QFileInfo::exists(s.backup()));
    QVERIFY(!QFileInfo::exists(s.backup() + QStringLiteral(".part")));
    // The dump and what it started in the background are gone.
    const QString dump = textOf(noted + QStringLiteral(".dump"));
    const QString child = textOf(noted + QStringLiteral(".child"));
    QVERIFY(!dump.trimmed().isEmpty() && !child.trimmed().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(gone(dump) && gone(child), 10000);
    QVERIFY2(longest < 1500, qPrintable(QString::number(longest)));
    QCOMPARE(lines, QStringList{QStringLiteral("正在备份数据库“%1”，请稍候……").arg(core::DMSds->Conn->serverDatabaseName())});
}

QTEST_MAIN(TestOnlineUpdate)
#include "tst_onlineupdate.moc"
