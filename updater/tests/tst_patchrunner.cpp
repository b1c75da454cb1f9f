// The updater's window against the local update server: settings, the
// locator, a whole update from the click to the closed window, and the ways
// it ends without updating.
#include "testkit.h"
#include "apppaths.h"
#include "copycheck.h"
#include "launcher.h"
#include "mainfrm.h"
#include "messageservice.h"
#include "packagetool.h"
#include "segmentdownload.h"
#include "settingsstore.h"
#include "updatemgr.h"
#include "updateserver.h"
#include "updateutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>
#include <thread>
#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/inotify.h>
#endif

#include <functional>

using namespace upd;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Today's update log, where the program keeps its logs: the user's own folder.
QString logText()
{
    return QString::fromUtf8(readAll(desk::userFolder(QStringLiteral("Log")) + QLatin1Char('/') + dailyLogName() + QStringLiteral(".log")));
}

QString installedVersion()
{
    return settings::SettingsStore::global().readString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                        QStringLiteral("Version"));
}

struct Setup {
    testkit::Sandbox sb;
    updsrv::UpdateServer server;
    updsrv::KeyPair keys = updsrv::makeKeyPair();
    QString prog = sb.root() + QStringLiteral("/prog");
    // The server of the year database, as the updater is given it: the
    // sandbox's data folder, or the tests' database server.
    QString dbServer = testkit::onServer() ? sb.server() : sb.dataDir();
    QString files = sb.root() + QStringLiteral("/srv");
    // Bytes that do not compress: the package keeps their size, which is more
    // than two of the download's segments of 204800 bytes.
    QByteArray newDll = updsrv::noise(450000, 45);
    QList<updsrv::Member> members{
        {QStringLiteral("update.ini"),
         "[filelist]\r\nfilelist=files.csv\r\n[sqlfile]\r\nsqlfile=script.sql\r\n[regfile]\r\nregfile=v.reg\r\n[other]\r\ncmd=after.sh\r\n"},
        {QStringLiteral("files.csv"), "bin\\new.dll,A\r\n"},
        {QStringLiteral("bin/new.dll"), newDll},
        {QStringLiteral("script.sql"), "insert into t values (5)^"},
        {QStringLiteral("v.reg"), "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyra]\r\n\"Version\"=\"1.10\"\r\n"},
        {QStringLiteral("after.sh"), "#!/bin/sh\n", true}};

    // Puts the package of `members`, signed as `version`, where the server hands it out.
    void publish(const QString &version, bool tamper = false)
    {
        updsrv::makePackage(files + QStringLiteral("/p.zip"), members, keys.secretKey, version);
        if (tamper) {
            QFile f(files + QStringLiteral("/p.zip"));
            f.open(QIODevice::ReadWrite);
            f.seek(40);
            f.write("?");
        }
    }

    // The year database the updater works on, with two firms and the
    // table the package's script writes into.
    void makeYearDatabase(const QString &name) const
    {
        sb.makeDatabase(name, {QStringLiteral("create table zovo_dj_nsrxx (nsrid integer, nsrsbh text)"),
                               QStringLiteral("insert into zovo_dj_nsrxx values (1, '110101000000001'), (7, '440300000000777')"),
                               QStringLiteral("create table t (a integer)")});
    }

    QList<int> rows() const
    {
        QList<int> r;
        sqlsrv::SqlConnection c;
        c.setConnectionText(yearDbConnectionText(dbServer, QStringLiteral("KOVA_Zovo2010")));
        c.open();
        QSqlQuery q = c.exec(QStringLiteral("select a from t order by a"));
        while (q.next())
            r << q.value(0).toInt();
        return r;
    }

    // The copies of the year database the updater made before its script
    // ran, in the user's own folder: files on the embedded engine, the
    // server's dumps on a server.
    QStringList backups() const
    {
        const QString suffix = testkit::onServer() ? QStringLiteral(".dump") : QStringLiteral(".db");
        QStringList out;
        const QDir dir(desk::userFolder(QStringLiteral("BACKUP")));
        for (const QString &f : dir.entryList({QStringLiteral("KOVA_Zovo2010_*_update") + suffix}, QDir::Files, QDir::Name))
            out << dir.filePath(f);
        return out;
    }

    // The package the server hands out is signed as `version`. With
    // `inProgramDir` the folder updated is the sandbox's program folder, which
    // holds the build's programs, so that the real main program runs from it.
    explicit Setup(bool tamper = false, const QString &version = QStringLiteral("1.10"), bool inProgramDir = false)
    {
        if (inProgramDir)
            prog = sb.programDir();
        QDir().mkpath(prog);
        updsrv::writeKeyFile(prog + QStringLiteral("/update.pub"), keys.publicKey);
        makeYearDatabase(QStringLiteral("KOVA_Zovo2010"));
        QDir().mkpath(files);
        publish(version, tamper);
        QVERIFY_THROWS_NO_EXCEPTION(server.start());
        auto s = server.settings();
        s.folder = files;
        s.packageName = QStringLiteral("p.zip");
        s.maxVersion = QStringLiteral("1.10");
        server.setSettings(s);
        setRequestTimeout(5000);
        setLogBasePath(desk::userFolder() + QStringLiteral("/TaxDesk"));
        auto &store = settings::SettingsStore::global();
        store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("StartDir"), prog);
        store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Version"),
                          QStringLiteral("1.9"));
        // The installation's server, as the updater finds it when started on its own.
        store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"), QStringLiteral("Data Source"),
                          sb.server());
    }

    void change(const std::function<void(updsrv::UpdateServer::Settings &)> &tweak)
    {
        auto st = server.settings();
        tweak(st);
        server.setSettings(st);
    }

    UpdaterConfig config() const
    {
        UpdaterConfig c;
        c.applicationId = QStringLiteral("avl");
        c.installedVersion = QStringLiteral("1.9");
        c.versionRegPath = QStringLiteral("SOFTWARE\\Tallyra\\Version");
        c.startDirRegPath = QStringLiteral("SOFTWARE\\Tallyra\\StartDir");
        c.programFolder = prog;
        c.configuredHost = server.host();
        c.publicKeyFile = prog + QStringLiteral("/update.pub");
        c.server = dbServer;
        return c;
    }
};

// A stand-in for the main program, started by the test from `folder` so that
// only it is ever ended.
void startFakeMain(const QString &folder, QProcess &process)
{
    QDir().mkpath(folder);
    const QString exe = folder + QStringLiteral("/FakeTaxDesk");
    QFile::copy(QStringLiteral("/bin/sleep"), exe);
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    process.start(exe, {QStringLiteral("30")});
    process.waitForStarted();
}

// Shows the window and waits for the locator's answer.
void showAndLocate(TMainFrm &w)
{
    w.show();
    // A bound, not a measure: a loaded machine may take a while to answer.
    QTRY_VERIFY_WITH_TIMEOUT(w.locatorAnswered(), 20000);
}

// Copies a folder tree (files and folders) to another place.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
    }
}

QString memo(TMainFrm &w) { return w.findChild<QPlainTextEdit *>(QStringLiteral("memoUpdateStatus"))->toPlainText(); }
QPushButton *button(TMainFrm &w, const char *name) { return w.findChild<QPushButton *>(QString::fromLatin1(name)); }

} // namespace

class TestPatchRunner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void settingsAtStart();
    void shippedSettingsFitDefaultInstall();
    void wholeUpdate_data();
    void wholeUpdate();
    void tamperedPackageRefused();
    void replayedOlderPackageRefused();
    void noRoomRefusedBeforeDownload();
    void networkFailuresToldInChinese_data();
    void networkFailuresToldInChinese();
    void failingLogoffHasOneOutcome_data();
    void failingLogoffHasOneOutcome();
    void retryAfterFailedStepLeavesOneVersion();
    void interruptedUpdateUndoneAtNextStart();
    void alreadyCurrent();
    void locatorError();
    void declineClosingMainProgram();
    void secondRunnerRefused();
    void acceptClosingMainProgram();
    void otherFoldersProgramNotAsked();
    void noClosingWhileApplying();
    void finalCommandOutcome_data();
    void finalCommandOutcome();
    void repliesBounded_data();
    void repliesBounded();
    void refusedRangeKeepsNothing();
    void downloadHeldToSignedSize_data();
    void downloadHeldToSignedSize();
    void roomOnTheStagingDisk();
    void longPackageNameToldInChinese();
    void leftoversClearedAtStart();
    void lowerCaseNamesakeNotEnded();
    void killedUpdate_data();
    void killedUpdate();
};

void TestPatchRunner::settingsAtStart()
{
    testkit::Sandbox sb;
    sb.writeFile(QStringLiteral("upd/update_cfg.ini"),
                 "[Config]\r\nAPP_NAME=avl\r\nAPP_EXE_NAME=TaxDesk\r\nAPP_STARTDIR_REG=SOFTWARE\\Tallyra\\StartDir\r\n"
                 "APP_VERSION_REG=SOFTWARE\\Tallyra\\Version\r\nAPP_EXE_FULLPATH=TaxDesk\r\napp_url=127.0.0.1:9\r\n"
                 "APP_DB_NAME=KOVA_ZOVO2011\r\n");
    auto &store = settings::SettingsStore::global();
    store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("StartDir"), QStringLiteral("/opt/td"));
    store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Version"), QStringLiteral("1.2.3"));
    const UpdaterConfig c = loadConfig(sb.root() + QStringLiteral("/upd"));
    QCOMPARE(c.applicationId, QStringLiteral("avl"));
    QCOMPARE(c.programToClose, QStringLiteral("TaxDesk"));
    QCOMPARE(c.programFolder, QStringLiteral("/opt/td"));
    QCOMPARE(c.installedVersion, QStringLiteral("1.2.3"));
    // The log goes to the user's own folder, as the program's own logs do.
    QCOMPARE(QFileInfo(c.logBase).absolutePath(), desk::userFolder());
    QCOMPARE(c.configuredHost, QStringLiteral("127.0.0.1:9"));
    QCOMPARE(c.publicKeyFile, sb.root() + QStringLiteral("/upd/update.pub"));
    QCOMPARE(c.databaseName, QStringLiteral("KOVA_ZOVO2011"));
    QCOMPARE(loadConfig(sb.root()).databaseName, QStringLiteral("KOVA_Zovo2010"));   // no file: the built-in one
}

void TestPatchRunner::shippedSettingsFitDefaultInstall()
{
    // The settings file as shipped, beside the updater of a default install,
    // whose year database is KOVA_ZOVO.
    Setup s;
    const QString upd = s.sb.root() + QStringLiteral("/upd");
    QDir().mkpath(upd);
    QVERIFY(QFile::copy(qEnvironmentVariable("TAXDESK_SOURCE_DIR") + QStringLiteral("/appfiles/update_cfg.ini"),
                        upd + QStringLiteral("/update_cfg.ini")));
    s.makeYearDatabase(QStringLiteral("KOVA_ZOVO"));
    // The other year's database names another firm: the one found is KOVA_ZOVO's.
    testkit::onDatabase(s.sb, QStringLiteral("KOVA_Zovo2010"),
                        {QStringLiteral("update zovo_dj_nsrxx set nsrsbh = '440300000000999' where nsrid = 7")});
    auto &store = settings::SettingsStore::global();
    store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("StartDir"), s.prog);
    store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Version"), QStringLiteral("1.9"));
    UpdaterConfig c = loadConfig(upd);
    QCOMPARE(c.databaseName, QStringLiteral("KOVA_ZOVO"));
    QCOMPARE(c.programFolder, s.prog);
    c.server = s.dbServer;
    c.configuredHost = s.server.host();   // APP_Url is the one setting a site fills in
    TMainFrm w(c);
    showAndLocate(w);
    QVERIFY2(!memo(w).contains(QStringLiteral("无法连接到数据库!")), qPrintable(memo(w)));
    QCOMPARE(w.taxpayerNumber(), QStringLiteral("440300000000777"));
    QVERIFY(button(w, "btnUpdate")->isEnabled());
}

void TestPatchRunner::secondRunnerRefused()
{
    // The user's own runtime folder, here the test's own (the sandbox puts
    // back the one before it when it goes).
    testkit::Sandbox sb;
    QCOMPARE(runLockFolder(), sb.runtimeDir());
    auto first = takeRunLock();
    QVERIFY(first);
    QVERIFY(!takeRunLock());
    first.reset();
    QVERIFY(takeRunLock());

    // Without one, the lock is the user's own, not in the folder Qt falls back
    // to, which every administrator process on the machine shares: an updater
    // of another session holding a lock there does not stop this one.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString shared = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QVERIFY(!shared.isEmpty());
    QLockFile other(shared + QStringLiteral("/PatchRunner.lock"));
    const bool otherHeld = other.tryLock(0);
    QVERIFY(runLockFolder().startsWith(desk::userFolder()));
    auto mine = takeRunLock();
    QVERIFY(mine);
    bool running = false;
    QVERIFY(!takeRunLock(&running));
    QVERIFY(running);
    if (otherHeld)
        other.unlock();
    mine.reset();

    // A user folder that cannot be made (a path under a regular file, which
    // root cannot make either): no lock, and not for another updater's sake.
    QFile blocker(sb.root() + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    desk::setUserFolder(blocker.fileName() + QStringLiteral("/user"));
    QCOMPARE(runLockFolder(), QString());
    running = true;
    QVERIFY(!takeRunLock(&running));
    QVERIFY(!running);
}

void TestPatchRunner::wholeUpdate_data()
{
    // Where the package's bytes come from: the address the server named, or
    // another path of the same server that the named address redirects to.
    QTest::addColumn<QString>("filesAt");
    QTest::newRow("from the address named") << "/files/";
    QTest::newRow("redirected on the same server") << "/moved/";
}

void TestPatchRunner::wholeUpdate()
{
    QFETCH(QString, filesAt);
    // A first script in a database is no database error: nothing may say so.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("no such table")));
    Setup s;
    // The server sends about 200 KB a second, so that a segment takes about a
    // second and the two workers' transfers overlap.
    s.change([&](auto &st) {
        st.bytesPerSecond = 200000;
        if (filesAt != QLatin1String("/files/"))
            st.redirectFilesTo = QStringLiteral("http://%1%2").arg(s.server.host(), filesAt);
    });
    TMainFrm w(s.config());
    showAndLocate(w);
    QCOMPARE(w.taxpayerNumber(), QStringLiteral("440300000000777"));
    QCOMPARE(w.updateHost(), s.server.host());
    QVERIFY(button(w, "btnUpdate")->isEnabled());
    QCOMPARE(s.server.requests().value(0).target, QStringLiteral("/tly2009/tly/tly_get_updateip.asp?nsrsbh=440300000000777"));
    s.sb.boxes.expect(QStringLiteral("更新完成！   "));
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
    TESTKIT_VERIFY_BOXES(s.sb);
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), s.newDll);
    const QString lines = memo(w);
    for (const char *t : {"连接web更新页面...", "检查是否有新的更新...", "开始下载  ", "下载结束...", "开始更新数据库  ",
                          "注册表更新完成  ", "最后过程完成  ", "更新完成"})
        QVERIFY2(lines.contains(QString::fromUtf8(t)), t);
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblProcessStatus"))->text(), QStringLiteral("100%"));
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblStatus"))->text(), QStringLiteral("开始更新..."));
    QCOMPARE(s.sb.launches.launches.size(), 1);
    // logon, getzipfile, logoff in that order, with the installed version.
    QStringList commands;
    for (const updsrv::Request &r : s.server.requests())
        if (r.method == QLatin1String("POST"))
            commands << QString::fromUtf8(r.body);
    QCOMPARE(commands, (QStringList{"cmd=logon&progid=avl&version=1.9", "cmd=getzipfile&productversion=1.9",
                                    "cmd=logoff&progid=avl&version=1.9"}));
    // Two workers fetched the package side by side, never more (the logoff
    // may be asked beside them).
    QCOMPARE(s.server.maxFilesInFlight(), 2);
    // The package came in segments of 204800 bytes, each its own ranged GET:
    // bytes 0-204799, 204800-409599, … up to the package's last byte.
    const qint64 packageSize = QFileInfo(s.files + QStringLiteral("/p.zip")).size();
    QStringList segments;
    for (qint64 from = 0; from < packageSize; from += 204800)
        segments << QStringLiteral("bytes=%1-%2").arg(from).arg(qMin(from + 204800, packageSize) - 1);
    QVERIFY2(segments.size() >= 2, qPrintable(QString::number(packageSize)));
    QStringList ranges;
    bool askedAtNamedAddress = false;
    for (const updsrv::Request &r : s.server.requests()) {
        if (r.method != QLatin1String("GET"))
            continue;
        if (r.target == QLatin1String("/files/p.zip"))
            askedAtNamedAddress = true;
        if (r.target == filesAt + QStringLiteral("p.zip") && r.headers.contains("range"))
            ranges << QString::fromLatin1(r.headers.value("range"));
    }
    ranges.sort();
    ranges.removeDuplicates();
    segments.sort();
    QCOMPARE(ranges, segments);
    QVERIFY(askedAtNamedAddress);
    // The log tells the run in the order it happened: the unpacking, then its end.
    const QString log = logText();
    // Nothing of the run stays in the program folder: no log, no database copy,
    // no unpacked package, no temporary copies.
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/Log")));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/BACKUP")));
    QVERIFY(QDir(s.prog + QStringLiteral("/update")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(QDir(s.prog + QStringLiteral("/bin")).entryList({QStringLiteral("*.patchnew")}), QStringList());
    QCOMPARE(installedVersion(), QStringLiteral("1.10"));
    // The script ran once, and the year database as it was before it is
    // kept in the user's own folder (on a server the server's dump).
    QCOMPARE(s.rows(), QList<int>{5});
    const QStringList copies = s.backups();
    QCOMPARE(copies.size(), 1);
    QString why;
    QCOMPARE(testkit::readBackCopy(s.sb, copies[0], QStringLiteral("select nsrsbh from zovo_dj_nsrxx order by nsrid"), &why),
             (QVariantList{QStringLiteral("110101000000001"), QStringLiteral("440300000000777")}));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(testkit::readBackCopy(s.sb, copies[0], QStringLiteral("select count(*) from t"), &why), QVariantList{0});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const qsizetype unpack = log.indexOf(QStringLiteral("文件解压开始"));
    const qsizetype end = log.indexOf(QStringLiteral("升级结束，结束日期："));
    QVERIFY2(unpack >= 0 && end > unpack, qPrintable(log));
}

void TestPatchRunner::tamperedPackageRefused()
{
    Setup s(true);
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(memo(w).contains(QStringLiteral("更新失败,请与服务单位联系")), 20000);
    QVERIFY(memo(w).contains(QStringLiteral("升级包与签名的说明不符")));
    QVERIFY(w.isVisible());
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    QVERIFY(s.sb.launches.launches.isEmpty());
    QVERIFY(button(w, "btnCancel")->isEnabled());
    // The refused package is not kept.
    QVERIFY(QDir(s.prog + QStringLiteral("/update")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::replayedOlderPackageRefused()
{
    // The server claims 9.9 but hands out a genuine package signed as 1.2, older
    // than the installed 1.9: its signed statement refuses it before it is even
    // downloaded, and nothing changes.
    Setup s(false, QStringLiteral("1.2"));
    s.change([](auto &st) { st.maxVersion = QStringLiteral("9.9"); });
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(button(w, "btnCancel")->isEnabled(), 20000);
    QVERIFY2(memo(w).contains(QStringLiteral("出现错误!\n升级包的版本1.2不比已安装的版本1.9新，升级包没有下载，未做任何更改")),
             qPrintable(memo(w)));
    for (const updsrv::Request &r : s.server.requests())
        QVERIFY2(r.target != QLatin1String("/files/p.zip"), qPrintable(r.method + QLatin1Char(' ') + r.target));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    QVERIFY(s.sb.launches.launches.isEmpty());
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/update/p.zip")));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/update/p.zip.sig")));
    QVERIFY(w.isVisible());
    // Nothing downloads: no busy bar is left running.
    QVERIFY(!w.findChild<QProgressBar *>(QStringLiteral("downloadStatus"))->isVisible());
    // The update log keeps why the run ended, before its closing line.
    const QString log = logText();
    const qsizetype why = log.indexOf(QStringLiteral("更新失败：升级包的版本1.2不比已安装的版本1.9新"));
    QVERIFY2(why >= 0 && log.indexOf(QStringLiteral("升级结束，结束日期："), why) > why, qPrintable(log));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::noRoomRefusedBeforeDownload()
{
    // The signed statement says the members come to a petabyte: no disk here has
    // room for that, so the package is not downloaded at all.
    Setup s;
    updsrv::writeStatement(s.files + QStringLiteral("/p.zip"), QStringLiteral("1.10"), s.keys.secretKey, nullptr,
                           qint64(1) << 50);
    // A download begun earlier of a package the server no longer offers: it
    // is never taken up again, so it goes once the new package is known.
    s.sb.writeFile(QStringLiteral("prog/update/older.zip.download.map"), "object TDownloadMap\r\nend\r\n");
    s.sb.writeFile(QStringLiteral("prog/update/older.zip.download.data"), QByteArray(4096, 'x'));
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(button(w, "btnCancel")->isEnabled(), 20000);
    QVERIFY2(memo(w).contains(QStringLiteral("磁盘空间不足")), qPrintable(memo(w)));
    for (const updsrv::Request &r : s.server.requests())
        QVERIFY2(r.target != QLatin1String("/files/p.zip"), qPrintable(r.method + QLatin1Char(' ') + r.target));
    QVERIFY(QDir(s.prog + QStringLiteral("/update")).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::networkFailuresToldInChinese_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("told");
    // The signed statement beside the package is missing: its request fails first.
    QTest::newRow("nothing on the server") << 0 << "服务器上没有升级包的签名文件gone.zip.sig，无法确认升级包来自厂商";
    // The statement is there, the package itself is not.
    QTest::newRow("package missing") << 1 << "下载地址无效：服务器上没有该文件（HTTP 404）";
}

void TestPatchRunner::networkFailuresToldInChinese()
{
    QFETCH(int, mode);
    QFETCH(QString, told);
    Setup s;
    if (mode == 0)
        s.change([](auto &st) { st.packageName = QStringLiteral("gone.zip"); });
    if (mode == 1)
        QVERIFY(QFile::remove(s.files + QStringLiteral("/p.zip")));
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(button(w, "btnCancel")->isEnabled(), 20000);
    const QString shown = memo(w);
    QVERIFY2(shown.contains(QStringLiteral("出现错误!\n")) && shown.contains(told), qPrintable(shown));
    // Qt's own English words stay out of the window; they are in the log.
    for (const char *english : {"Error", "server replied", "Not Found"})
        QVERIFY2(!shown.contains(QLatin1String(english), Qt::CaseInsensitive), qPrintable(shown));
    QString logged;
    for (const QFileInfo &f : QDir(desk::userFolder(QStringLiteral("Log"))).entryInfoList(QDir::Files))
        logged += QString::fromUtf8(readAll(f.absoluteFilePath()));
    QVERIFY2(logged.contains(QStringLiteral("网络错误：")) && logged.contains(QLatin1String("Not Found")), qPrintable(logged));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::failingLogoffHasOneOutcome_data()
{
    // When the logoff's failure arrives: the package downloads slowly (about a
    // second), or at once.
    // How it fails: an error answer, or the connection reset by the server
    // once it has the request (told as that, not as a failure to connect).
    QTest::addColumn<int>("logoffAfterMs");
    QTest::addColumn<bool>("slowDownload");
    QTest::addColumn<bool>("downloadDoneFirst");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("told");
    const QString error500 = QStringLiteral("服务器返回如下错误: \"服务器内部错误（HTTP 500）\"");
    const QString resetTold = QStringLiteral("升级服务器收到请求后没有回答就断开了连接. 请稍后再试.\n\n错误信息为: 服务器中途关闭了连接");
    QTest::newRow("before the download got far") << 0 << true << false << false << error500;
    QTest::newRow("while the download runs") << 400 << true << false << false << error500;
    QTest::newRow("after the download finished") << 2000 << false << true << false << error500;
    QTest::newRow("reset while the download runs") << 0 << true << false << true << resetTold;
}

void TestPatchRunner::failingLogoffHasOneOutcome()
{
    // The logoff, sent while the package downloads, fails: one failure, one
    // outcome and one message whenever it comes. The run ends with the
    // service's error, and nothing is applied, not even later.
    QFETCH(int, logoffAfterMs);
    QFETCH(bool, slowDownload);
    QFETCH(bool, downloadDoneFirst);
    QFETCH(bool, reset);
    QFETCH(QString, told);
    Setup s;
    setRequestTimeout(10000);
    s.change([&](auto &st) {
        if (reset)
            st.resetCommand = QStringLiteral("logoff");
        else
            st.logoffStatus = 500;
        st.logoffDelayMs = logoffAfterMs;
        if (slowDownload)
            st.bytesPerSecond = 200000;
    });
    TMainFrm w(s.config());
    showAndLocate(w);
    // Whether the whole package was on the disk before the run ended.
    bool downloaded = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        if (!memo(w).contains(QStringLiteral("出现错误!")))
            downloaded = downloaded || QFileInfo::exists(s.prog + QStringLiteral("/update/p.zip"));
    });
    watch.start(5);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(button(w, "btnCancel")->isEnabled(), 20000);
    QCOMPARE(downloaded, downloadDoneFirst);
    // Anything the download might still do has had its time.
    QTest::qWait(slowDownload ? 3000 : 1000);
    const QString shown = memo(w);
    QVERIFY2(shown.contains(QStringLiteral("出现错误!\n") + told + QStringLiteral("（升级包没有安装，未做任何更改）")), qPrintable(shown));
    for (const char *other : {"下载结束...", "升级包与签名的说明不符", "升级包没有有效的签名", "更新完成", "更新失败", "不能连接到远程服务器"})
        QVERIFY2(!shown.contains(QString::fromUtf8(other)), qPrintable(shown));
    QVERIFY(w.isVisible());
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    QCOMPARE(installedVersion(), QStringLiteral("1.9"));
    QVERIFY(s.sb.launches.launches.isEmpty());
    // Only what a later run can go on with stays: a partial download and its
    // map, or the whole package as a download with nothing missing.
    for (const QString &left : QDir(s.prog + QStringLiteral("/update")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        QVERIFY2(left == QLatin1String("p.zip.download.map") || left == QLatin1String("p.zip.download.data"), qPrintable(left));
    const QString log = logText();
    QVERIFY2(log.contains(QStringLiteral("更新失败：") + told.left(12)), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("文件解压开始")), qPrintable(log));
    TESTKIT_VERIFY_BOXES(s.sb);
    if (!downloadDoneFirst)
        return;
    // The package had arrived whole: it is kept, byte for byte.
    QCOMPARE(readAll(s.prog + QStringLiteral("/update/p.zip.download.data")), readAll(s.files + QStringLiteral("/p.zip")));
    // The user tries again once the server answers the logoff: the package is
    // not fetched again (no byte of it is asked for), checked by its signed
    // digest and applied.
    s.change([](auto &st) {
        st.logoffStatus = 200;
        st.logoffDelayMs = 0;
    });
    s.server.clearRequests();
    s.sb.boxes.expect(QStringLiteral("更新完成！   "));
    TMainFrm again(s.config());
    showAndLocate(again);
    button(again, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!again.isVisible(), 20000);
    TESTKIT_VERIFY_BOXES(s.sb);
    for (const updsrv::Request &r : s.server.requests())
        QVERIFY2(!(r.method == QLatin1String("GET") && r.target == QLatin1String("/files/p.zip")), qPrintable(r.target));
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), s.newDll);
    QCOMPARE(installedVersion(), QStringLiteral("1.10"));
}

void TestPatchRunner::retryAfterFailedStepLeavesOneVersion()
{
    // The registry file of the package cannot be read, so the step after the
    // script fails: the installed version stays 1.9, and the year database
    // goes back to what it was before the script, from the copy made then.
    Setup s;
    s.members[4].content = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_NOWHERE\\SOFTWARE]\r\n";
    s.publish(QStringLiteral("1.10"));
    QString lines;
    auto run = [&] {
        TMainFrm w(s.config());
        showAndLocate(w);
        button(w, "btnUpdate")->click();
        // The run's last line: its outcome.
        QTRY_VERIFY_WITH_TIMEOUT(memo(w).split(QLatin1Char('\n')).contains(QStringLiteral("更新失败,请与服务单位联系"))
                                     || memo(w).split(QLatin1Char('\n')).contains(QStringLiteral("更新完成")),
                                 20000);
        lines = memo(w);
    };
    run();
    QVERIFY2(lines.contains(QStringLiteral("注册表文件导入失败")), qPrintable(lines));
    QVERIFY2(lines.contains(QStringLiteral("数据库已用更新前的副本恢复为更新前的状态")), qPrintable(lines));
    QCOMPARE(s.rows(), QList<int>{});
    QCOMPARE(installedVersion(), QStringLiteral("1.9"));
    // The user tries again with the same package: the same outcome, nothing piles up.
    run();
    QVERIFY2(lines.contains(QStringLiteral("注册表文件导入失败")), qPrintable(lines));
    QCOMPARE(s.rows(), QList<int>{});
    // The maker fixes the registry file; the next try completes, the script's row once.
    s.members[4].content = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyra]\r\n\"Version\"=\"1.10\"\r\n";
    s.publish(QStringLiteral("1.10"));
    s.sb.boxes.expect(QStringLiteral("更新完成！   "));
    run();
    QVERIFY2(lines.split(QLatin1Char('\n')).contains(QStringLiteral("更新完成")), qPrintable(lines));
    QCOMPARE(s.rows(), QList<int>{5});
    // A copy before each run of the script (the runs may fall in the same
    // second, when the later copy replaces the earlier).
    QVERIFY(!s.backups().isEmpty() && s.backups().size() <= 3);
    QCOMPARE(installedVersion(), QStringLiteral("1.10"));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::interruptedUpdateUndoneAtNextStart()
{
    Setup s;
    s.sb.writeFile(QStringLiteral("prog/bin/u.dll"), "old u");
    s.sb.writeFile(QStringLiteral("prog/old.txt"), "old");
    s.members[1].content = "bin\\new.dll,A\r\nbin/u.dll,U\r\nold.txt,D\r\n";
    s.members.append({QStringLiteral("bin/u.dll"), "new u"});
    s.publish(QStringLiteral("1.10"));
    const QString atKill = s.sb.root() + QStringLiteral("/atkill");
    {
        TMainFrm w(s.config());
        showAndLocate(w);
        button(w, "btnUpdate")->click();
        // The program dies right after the files were swapped, before the
        // script: what is on the disk at that moment is kept aside.
        w.manager()->onStatus = [&, previous = w.manager()->onStatus](int code, bool &cancel) {
            previous(code, cancel);
            if (code == 7) {
                copyTree(s.prog, atKill);
                cancel = true;
            }
        };
        QTRY_VERIFY_WITH_TIMEOUT(memo(w).contains(QStringLiteral("更新失败,请与服务单位联系")), 20000);
    }
    QVERIFY(QDir(s.prog).removeRecursively());
    QVERIFY(QDir().rename(atKill, s.prog));
    // Half updated, as a kill leaves it.
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/u.dll")), QByteArray("new u"));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/old.txt")));
    {
        // The next start of the updater puts the old files back …
        TMainFrm w(s.config());
        showAndLocate(w);
        QVERIFY2(memo(w).contains(QStringLiteral("上次更新没有完成，已恢复更新前的文件")), qPrintable(memo(w)));
        QCOMPARE(readAll(s.prog + QStringLiteral("/bin/u.dll")), QByteArray("old u"));
        QCOMPARE(readAll(s.prog + QStringLiteral("/old.txt")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
        QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/update/rollback")));
        // … and the update then goes through whole.
        s.sb.boxes.expect(QStringLiteral("更新完成！   "));
        button(w, "btnUpdate")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
    }
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/u.dll")), QByteArray("new u"));
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), s.newDll);
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/old.txt")));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/update/rollback")));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::alreadyCurrent()
{
    Setup s;
    s.change([](auto &st) { st.maxVersion = QStringLiteral("1.9"); });
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblStatus"))->text(), QStringLiteral("已经是最新程序,不需要更新"));
    QVERIFY(memo(w).contains(QStringLiteral("您的系统已经是最新版本,不需要更新")));
    QVERIFY(!button(w, "btnUpdate")->isEnabled());
    QVERIFY(button(w, "btnCancel")->isEnabled());
}

void TestPatchRunner::locatorError()
{
    Setup s;
    s.change([](auto &st) { st.locatorError = QStringLiteral("nofirm"); });
    TMainFrm w(s.config());
    showAndLocate(w);
    QVERIFY(memo(w).endsWith(QStringLiteral("nofirm")));
    QVERIFY(!button(w, "btnUpdate")->isEnabled());
}

void TestPatchRunner::declineClosingMainProgram()
{
    Setup s;
    QProcess main;
    startFakeMain(s.prog, main);
    QCOMPARE(main.state(), QProcess::Running);
    UpdaterConfig c = s.config();
    c.programToClose = QStringLiteral("FakeTaxDesk");
    TMainFrm w(c);
    showAndLocate(w);
    s.server.clearRequests();
    s.sb.boxes.expect(QStringLiteral("更新程序将关闭“Tallyra”汇算清缴系统，是否继续？"), 2);
    button(w, "btnUpdate")->click();
    TESTKIT_VERIFY_BOXES(s.sb);
    QVERIFY(s.server.requests().isEmpty());
    QVERIFY(button(w, "btnCancel")->isEnabled());
    QCOMPARE(main.state(), QProcess::Running);
    main.kill();
    main.waitForFinished();
}

void TestPatchRunner::acceptClosingMainProgram()
{
    Setup s;
    s.change([](auto &st) { st.maxVersion = QStringLiteral("1.9"); });
    QProcess main;
    startFakeMain(s.prog, main);
    // The same program installed in another folder, running under the same user.
    QProcess other;
    startFakeMain(s.sb.root() + QStringLiteral("/elsewhere"), other);
    QCOMPARE(main.state(), QProcess::Running);
    QCOMPARE(other.state(), QProcess::Running);
    UpdaterConfig c = s.config();
    c.programToClose = QStringLiteral("FakeTaxDesk");
    TMainFrm w(c);
    showAndLocate(w);
    s.sb.boxes.expect(QStringLiteral("更新程序将关闭“Tallyra”汇算清缴系统，是否继续？"), 1);
    button(w, "btnUpdate")->click();
    TESTKIT_VERIFY_BOXES(s.sb);
    QTRY_COMPARE_WITH_TIMEOUT(main.state(), QProcess::NotRunning, 20000);   // asked to end, and gone
    QVERIFY(memo(w).contains(QStringLiteral("您的系统已经是最新版本,不需要更新")));
    QCOMPARE(other.state(), QProcess::Running);   // not the program being updated
    other.kill();
    other.waitForFinished();
}

// An update while `other` runs, which is not the program being updated:
// nothing is asked of it and it is not ended.
static void updateLeavesRunning(Setup &s, QProcess &other)
{
    UpdaterConfig c = s.config();
    c.programToClose = QStringLiteral("FakeTaxDesk");
    TMainFrm w(c);
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QVERIFY(memo(w).contains(QStringLiteral("您的系统已经是最新版本,不需要更新")));
    TESTKIT_VERIFY_BOXES(s.sb);
    QCOMPARE(other.state(), QProcess::Running);
}

void TestPatchRunner::otherFoldersProgramNotAsked()
{
    // Only a copy of the same name in another folder runs: nothing is asked and nothing ended.
    Setup s;
    s.change([](auto &st) { st.maxVersion = QStringLiteral("1.9"); });
    QProcess other;
    startFakeMain(s.sb.root() + QStringLiteral("/elsewhere"), other);
    updateLeavesRunning(s, other);
    other.kill();
    other.waitForFinished();
}

void TestPatchRunner::noClosingWhileApplying()
{
    Setup s;
    TMainFrm w(s.config());
    showAndLocate(w);
    s.sb.boxes.expect(QStringLiteral("更新完成！   "));
    bool triedToClose = false;
    button(w, "btnUpdate")->click();
    // While the package is applied, closing the window is refused.
    w.manager()->onStatus = [&, previous = w.manager()->onStatus](int code, bool &cancel) {
        if (code == 10) {
            triedToClose = true;
            QVERIFY(w.isApplying());
            w.close();
            QVERIFY(w.isVisible());
        }
        previous(code, cancel);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
    QVERIFY(triedToClose);
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), s.newDll);
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::finalCommandOutcome_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<QString>("told");
    QTest::newRow("exits with 3") << QByteArray("#!/bin/sh\nexit 3\n") << false << "最后过程after.sh执行失败，退出状态为3";
    QTest::newRow("runs past its deadline") << QByteArray("#!/bin/sh\nexec sleep 30\n") << false
                                            << "最后过程after.sh在1秒内没有结束，已被终止";
    QTest::newRow("cannot start") << QByteArray("#!/nonexistent/interpreter\n") << false << "无法执行最后过程after.sh";
    QTest::newRow("succeeds") << QByteArray("#!/bin/sh\nexit 0\n") << false << QString();
    // Marked in update.ini as one that may outlive the updater: not waited for.
    QTest::newRow("may outlive the updater") << QByteArray("#!/bin/sh\nsleep 2\nexit 3\n") << true << QString();
    // Children the command started in the background (each writes a file
    // three seconds on), in its process group or out of it (a session or a
    // group of its own, orphaned by a double fork), end with it however it
    // ends: nothing changes files after the update was reported, or put back.
    const QByteArray children = "#!/bin/sh\n"
                                + testkit::backgroundChildren(QStringLiteral("@ROOT@"),
                                                              {QStringLiteral("in its group"), QStringLiteral("setsid"),
                                                               QStringLiteral("setpgid"), QStringLiteral("double fork")},
                                                              3);
    QTest::newRow("succeeds, leaving children") << children + "exit 0\n" << false << QString();
    QTest::newRow("exits with 3, leaving children") << children + "exit 3\n" << false << "最后过程after.sh执行失败，退出状态为3";
    QTest::newRow("past its deadline, leaving children") << children + "exec sleep 30\n" << false
                                                         << "最后过程after.sh在1秒内没有结束，已被终止";
}

void TestPatchRunner::finalCommandOutcome()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, detached);
    QFETCH(QString, told);
    Setup s;
    s.members[5].content = QByteArray(script).replace("@ROOT@", QFile::encodeName(s.sb.root()));
    if (detached)
        s.members[0].content += "cmd_detached=1\r\n";
    s.publish(QStringLiteral("1.10"));
    desk::installLauncher(nullptr);   // the command really runs
    // A second for the rows about the deadline; the others get time enough
    // for a busy machine to start the command and its children (a row that
    // should succeed failed once at a load of 30 with a second's deadline).
    const bool aboutTheDeadline = told.contains(QStringLiteral("没有结束"));
    setCommandTimeout(aboutTheDeadline ? 1000 : 20000);
    auto restore = qScopeGuard([] { setCommandTimeout(10 * 60 * 1000); });
    TMainFrm w(s.config());
    showAndLocate(w);
    if (told.isEmpty())
        s.sb.boxes.expect(QStringLiteral("更新完成！   "));
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(memo(w).split(QLatin1Char('\n')).contains(QStringLiteral("更新失败,请与服务单位联系"))
                                 || !w.isVisible(),
                             30000);
    if (told.isEmpty())   // done, and closed: otherwise the window says why not
        QVERIFY2(!w.isVisible(), qPrintable(memo(w)));
    TESTKIT_VERIFY_BOXES(s.sb);
    if (script.contains("@ROOT@")) {
        // By the time the outcome is shown, none of the command's children
        // lives (eight processes: four children, each with its sleep), and
        // none writes afterwards.
        QVERIFY(QFileInfo::exists(s.sb.root() + QStringLiteral("/started.3")));
        QCOMPARE(readAll(s.sb.root() + QStringLiteral("/pids")).count('\n'), 8);
        QCOMPARE(testkit::liveProcesses(s.sb.root() + QStringLiteral("/pids")), 0);
    }
    auto noLateWrites = [&] {
        if (!script.contains("@ROOT@"))
            return;
        QTest::qWait(3500);
        QVERIFY(!QFileInfo::exists(s.sb.root() + QStringLiteral("/late")));
    };
    if (told.isEmpty()) {
        QCOMPARE(installedVersion(), QStringLiteral("1.10"));
        QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), s.newDll);
        noLateWrites();
        return;
    }
    // A failed last step is a failed update: told with its status, and the
    // installed version, the files, the registry and the year database (from
    // the copy made before the script) are as before.
    const QString lines = memo(w);
    QVERIFY2(lines.contains(told), qPrintable(lines));
    QVERIFY2(lines.contains(QStringLiteral("程序文件和注册表已恢复为更新前的状态，数据库已用更新前的副本恢复为更新前的状态")),
             qPrintable(lines));
    QVERIFY(!lines.split(QLatin1Char('\n')).contains(QStringLiteral("更新完成")));
    QVERIFY(w.isVisible());
    QCOMPARE(installedVersion(), QStringLiteral("1.9"));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    QCOMPARE(s.rows(), QList<int>{});
    QCOMPARE(s.backups().size(), 1);
    QVERIFY(QDir(s.prog + QStringLiteral("/update")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    noLateWrites();
}

void TestPatchRunner::repliesBounded_data()
{
    QTest::addColumn<QString>("endless");
    QTest::addColumn<QString>("told");
    QTest::newRow("logon") << "script" << "服务器的回答超过了64KB";
    QTest::newRow("signed statement") << "sig" << "服务器的回答超过了64KB";
    QTest::newRow("locator page") << "locator" << "\"Tallyra\"汇算清缴软件更新服务器连接失败！";
}

void TestPatchRunner::repliesBounded()
{
    // A server that answers without end: the updater reads no more than a reply
    // may hold, and ends the request well within its deadline.
    QFETCH(QString, endless);
    QFETCH(QString, told);
    Setup s;
    s.change([&](auto &st) { st.endless = endless; });
    setRequestTimeout(20000);
    QElapsedTimer took;
    took.start();
    TMainFrm w(s.config());
    showAndLocate(w);
    if (endless != QLatin1String("locator")) {
        button(w, "btnUpdate")->click();
        QTRY_VERIFY_WITH_TIMEOUT(button(w, "btnCancel")->isEnabled(), 30000);
        QVERIFY(memo(w).contains(QStringLiteral("出现错误!")));
    }
    QVERIFY2(memo(w).contains(told), qPrintable(memo(w)));
    QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
    // What the server could send before the updater hung up: a few socket buffers.
    const qint64 atRefusal = s.server.endlessSent();
    QVERIFY2(atRefusal < 16 * 1024 * 1024, qPrintable(QString::number(atRefusal)));
    // And the refusal hung up: the server sees the connection end, and by
    // then it sent no more than the two sockets' buffers on loopback took in
    // after the refusal (a few megabytes, autotuned by a busy kernel); a
    // reader that went on would have taken hundreds of megabytes, since the
    // server sends as fast as it is read.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.endlessOpen(), 0, 5000);
    const qint64 afterwards = s.server.endlessSent() - atRefusal;
    // (The bound is the kernel's: loopback buffers autotune to several
    // megabytes each way on a busy machine, 9.7 MB seen at a load of 56.)
    QVERIFY2(afterwards < 16 * 1024 * 1024, qPrintable(QString::number(afterwards)));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::refusedRangeKeepsNothing()
{
    // Every ranged GET is answered with the head asked for (206, the range's
    // Content-Range) but no length, and bytes without end that are not the
    // package's: the first byte past the range refuses it. Nothing of those
    // answers counts as received, so the next run fetches each byte of the
    // package once and applies it, with no word of a package unlike its
    // statement.
    Setup s;
    s.change([](auto &st) { st.endless = QStringLiteral("range"); });
    {
        TMainFrm w(s.config());
        showAndLocate(w);
        // The download's failure is told in a box, and the updater closes.
        s.sb.boxes.expect(QStringLiteral("更新过程出现错误，更新程序将退出。\r\n错误信息：下载过程中出错：服务器返回的数据比请求的多"));
        button(w, "btnUpdate")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 30000);
        TESTKIT_VERIFY_BOXES(s.sb);
        QVERIFY2(memo(w).contains(QStringLiteral("更新过程出错")), qPrintable(memo(w)));
    }
    const qint64 packageSize = QFileInfo(s.files + QStringLiteral("/p.zip")).size();
    DownloadMap map;
    QVERIFY(DownloadMap::fromText(QString::fromUtf8(readAll(s.prog + QStringLiteral("/update/p.zip.download.map"))), &map));
    QCOMPARE(map.missing(), quint64(packageSize));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    QCOMPARE(installedVersion(), QStringLiteral("1.9"));

    s.change([](auto &st) { st.endless.clear(); });
    const qint64 servedBefore = s.server.fileBytesSent(QStringLiteral("p.zip"));
    s.sb.boxes.expect(QStringLiteral("更新完成！   "));
    TMainFrm again(s.config());
    showAndLocate(again);
    button(again, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!again.isVisible(), 30000);
    TESTKIT_VERIFY_BOXES(s.sb);
    // Each byte of the package went over the line once in the second run.
    QCOMPARE(s.server.fileBytesSent(QStringLiteral("p.zip")) - servedBefore, packageSize);
    for (const char *word : {"不符", "出现错误", "更新失败"})
        QVERIFY2(!memo(again).contains(QString::fromUtf8(word)), qPrintable(memo(again)));
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), s.newDll);
    QCOMPARE(installedVersion(), QStringLiteral("1.10"));
}

void TestPatchRunner::downloadHeldToSignedSize_data()
{
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("leftover");
    QTest::newRow("200 MB announced") << qint64(200) * 1024 * 1024 << false;
    QTest::newRow("smaller, over an earlier attempt's files") << qint64(1) << true;
}

void TestPatchRunner::downloadHeldToSignedSize()
{
    // The server announces another size than the one signed: refused before the
    // first byte, and nothing of the download stays.
    QFETCH(qint64, announced);
    QFETCH(bool, leftover);
    Setup s;
    s.change([&](auto &st) { st.sizeOverride.insert(QStringLiteral("p.zip"), announced); });
    if (leftover) {
        s.sb.writeFile(QStringLiteral("prog/update/p.zip.download.data"), QByteArray(1000, 'd'));
        s.sb.writeFile(QStringLiteral("prog/update/p.zip.download.map"), "object TDownloadMap\r\nend\r\n");
    }
    const qint64 signedSize = QFileInfo(s.files + QStringLiteral("/p.zip")).size();
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(button(w, "btnCancel")->isEnabled(), 20000);
    const QString expected = QStringLiteral("服务器上的升级包有%1字节，与签名说明的%2字节不符，升级包没有下载").arg(announced).arg(signedSize);
    QVERIFY2(memo(w).contains(expected), qPrintable(memo(w)));
    for (const updsrv::Request &r : s.server.requests())
        QVERIFY2(!(r.method == QLatin1String("GET") && r.target == QLatin1String("/files/p.zip")), qPrintable(r.target));
    QVERIFY(QDir(s.prog + QStringLiteral("/update")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::roomOnTheStagingDisk()
{
    // The package is unpacked on another disk (the staging folder is a small
    // file system of its own): too little room there is told, naming it,
    // before anything is downloaded.
    const QString disk = testkit::smallDisk();
    if (disk.isEmpty())
        return testkit::runOnSmallDisk(256);
    Setup s;
    QDir().mkpath(s.prog + QStringLiteral("/update"));
    QVERIFY(QFile::link(disk, s.prog + QStringLiteral("/update/staging")));
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(button(w, "btnCancel")->isEnabled(), 20000);
    QVERIFY2(memo(w).contains(QStringLiteral("磁盘空间不足：升级需要%1所在的磁盘").arg(s.prog + QStringLiteral("/update/staging"))),
             qPrintable(memo(w)));
    for (const updsrv::Request &r : s.server.requests())
        QVERIFY2(!(r.method == QLatin1String("GET") && r.target == QLatin1String("/files/p.zip")), qPrintable(r.target));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::longPackageNameToldInChinese()
{
    // A package name the server may hold but that, with the download's own
    // endings, is too long for a file name here: the refusal is in Chinese.
    Setup s;
    const QString name = QString(240, QLatin1Char('p')) + QStringLiteral(".zip");
    QVERIFY(QFile::rename(s.files + QStringLiteral("/p.zip"), s.files + QLatin1Char('/') + name));
    QVERIFY(QFile::rename(s.files + QStringLiteral("/p.zip.sig"), s.files + QLatin1Char('/') + name + QStringLiteral(".sig")));
    s.change([&](auto &st) { st.packageName = name; });
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(button(w, "btnCancel")->isEnabled(), 20000);
    const QString shown = memo(w);
    QVERIFY2(shown.contains(QStringLiteral("文件名太长")), qPrintable(shown));
    for (const char *english : {"File name too long", "Unknown error", "exists"})
        QVERIFY2(!shown.contains(QLatin1String(english), Qt::CaseInsensitive), qPrintable(shown));
    TESTKIT_VERIFY_BOXES(s.sb);
}

void TestPatchRunner::leftoversClearedAtStart()
{
    // What earlier runs left in the work folder goes when the updater starts:
    // an unpacked package, a refused package and its statement; a download
    // that can go on stays.
    Setup s;
    s.sb.writeFile(QStringLiteral("prog/update/staging/bin/x.dll"), "x");
    s.sb.writeFile(QStringLiteral("prog/update/old.zip"), "refused");
    s.sb.writeFile(QStringLiteral("prog/update/old.zip.sig"), "statement");
    s.sb.writeFile(QStringLiteral("prog/update/next.zip.download.map"), "object TDownloadMap\r\nend\r\n");
    s.sb.writeFile(QStringLiteral("prog/update/next.zip.download.data"), "part");
    TMainFrm w(s.config());
    showAndLocate(w);
    QCOMPARE(QDir(s.prog + QStringLiteral("/update")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"next.zip.download.data", "next.zip.download.map"}));
}

void TestPatchRunner::lowerCaseNamesakeNotEnded()
{
    // Another program whose name differs from the main program's only in letter
    // case runs from the program folder: it is not the main program, so nothing
    // is asked and nothing ended.
    Setup s;
    s.change([](auto &st) { st.maxVersion = QStringLiteral("1.9"); });
    QProcess namesake;
    QDir().mkpath(s.prog);
    const QString exe = s.prog + QStringLiteral("/faketaxdesk");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), exe));
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    namesake.start(exe, {QStringLiteral("30")});
    QVERIFY(namesake.waitForStarted());
    updateLeavesRunning(s, namesake);
    namesake.kill();
    namesake.waitForFinished();
}

namespace {
// The killed half of killedUpdate: this test program started again, running
// the updater on the parent's folders until it is killed.
int runUpdaterUntilKilled(const QString &tag)
{
    const QString prog = qEnvironmentVariable("TAXDESK_KILL_PROG");
    desk::setUserFolder(qEnvironmentVariable("TAXDESK_KILL_USER"));
    setLogBasePath(desk::userFolder() + QStringLiteral("/TaxDesk"));
    UpdaterConfig c;
    c.applicationId = QStringLiteral("avl");
    c.versionRegPath = QStringLiteral("SOFTWARE\\Tallyra\\Version");
    readRegString(c.versionRegPath, &c.installedVersion);
    c.programFolder = prog;
    c.configuredHost = qEnvironmentVariable("TAXDESK_KILL_HOST");
    c.publicKeyFile = prog + QStringLiteral("/update.pub");
    c.server = qEnvironmentVariable("TAXDESK_KILL_DATA");
    // The final command of the case that kills the updater from within finds it by this.
    qputenv("TAXDESK_KILL_UPDATER_PID", QByteArray::number(QCoreApplication::applicationPid()));
    // A run that is not killed ends instead of waiting on a box nobody
    // answers: the parent then says it was not killed.
    struct AnswerAll : desk::MessageService {
        int show(const desk::BoxRequest &) override { return 1; }
    } answerAll;
    desk::installMessageService(&answerAll);
    std::atomic<bool> done{false};
    std::thread watcher;
    if (tag == QLatin1String("writing new files")) {
        // Killed the moment the first new file lands beside its target. The
        // new files are moved there from the unpacked package, all of them
        // within a few milliseconds, before the first is swapped in: the
        // watcher is told of the first by the system (looking for it over
        // and over missed the moment on a machine with every core busy, and
        // the update then went through), at a real-time priority where it
        // may have one, so that it wakes at once.
#ifdef Q_OS_LINUX
        const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (events < 0
            || ::inotify_add_watch(events, QFile::encodeName(prog + QStringLiteral("/bin")).constData(), IN_CREATE | IN_MOVED_TO) < 0) {
            fprintf(stderr, "cannot watch %s\n", qPrintable(prog + QStringLiteral("/bin")));
            return 4;
        }
        watcher = std::thread([&done, events] {
            const sched_param high{sched_get_priority_max(SCHED_FIFO)};
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &high);
            alignas(inotify_event) char buffer[8192];
            while (!done) {
                pollfd p{events, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::read(events, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                    if (e->len > 0 && QByteArray(e->name).endsWith(".patchnew"))
                        ::kill(::getpid(), SIGKILL);
                    at += ssize_t(sizeof(inotify_event) + e->len);
                }
            }
            ::close(events);
        });
#else
        watcher = std::thread([&] {
            while (!done)
                if (!QDir(prog + QStringLiteral("/bin")).entryList({QStringLiteral("*.patchnew")}, QDir::Files).isEmpty())
                    ::abort();
        });
#endif
    }
    TMainFrm w(c);
    w.show();
    QDeadlineTimer located(20000);
    while (!w.locatorAnswered() && !located.hasExpired())
        QTest::qWait(20);
    w.findChild<QPushButton *>(QStringLiteral("btnUpdate"))->click();
    // Killed the moment the run reports the stage the case names (the
    // apply runs later, once the download has ended).
    const int killAt = qEnvironmentVariableIntValue("TAXDESK_KILL_AT");
    if (killAt > 0 && w.manager()) {
        w.manager()->onStatus = [previous = w.manager()->onStatus, killAt](int code, bool &cancel) {
            if (previous)
                previous(code, cancel);
            if (code == killAt) {
#ifdef Q_OS_UNIX
                ::kill(::getpid(), SIGKILL);
#else
                ::abort();
#endif
            }
        };
    }
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired())
        QTest::qWait(50);
    done = true;
    if (watcher.joinable())
        watcher.join();
    desk::installMessageService(nullptr);
    fprintf(stderr, "not killed; the window said:\n%s\n", qPrintable(w.findChild<QPlainTextEdit *>(QStringLiteral("memoUpdateStatus"))->toPlainText()));
    return 3;   // never killed: the parent says so
}
} // namespace

void TestPatchRunner::killedUpdate_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("killAt");   // the stage (status code) the updater is killed at; 0: see the case
    QTest::newRow("writing new files") << 0 << 0;
    // The final command kills the updater that waits for it: the files are
    // swapped, the script ran and the registry file raised the version. The
    // command, and a child it started in the background, do not go on.
    QTest::newRow("during the final command") << 1 << 0;
    // The same, after a registry file that also moved the program folder's
    // setting (StartDir) elsewhere: the next start still finds the journal.
    QTest::newRow("after the registry file moved the program folder") << 2 << 0;
    // Each stage after the script committed: the files are swapped and the
    // script's row is in the year database ...
    QTest::newRow("after the script committed") << 3 << 9;
    // ... and the registry file raised the version ...
    QTest::newRow("after the registry file") << 4 << 15;
    // ... and the final command succeeded, before the update was recorded complete.
    QTest::newRow("after the final command") << 5 << 18;
}

void TestPatchRunner::killedUpdate()
{
    QFETCH(int, kind);
    QFETCH(int, killAt);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (qEnvironmentVariableIsSet("TAXDESK_KILL_CHILD")) {
        if (qEnvironmentVariable("TAXDESK_KILL_CHILD") == tag)
            ::exit(runUpdaterUntilKilled(tag));
        QSKIP("another case's child");
    }
    Setup s(false, QStringLiteral("1.10"), true);
    QVERIFY(!QFileInfo(s.prog + QStringLiteral("/bin")).isSymLink() && !QFileInfo(s.prog + QStringLiteral("/update")).isSymLink());
    s.sb.writeFile(QStringLiteral("program/bin/u.dll"), "old u");
    QByteArray list = "bin\\new.dll,A\r\nbin/u.dll,U\r\n";
    if (kind == 0) {
        // Many files of some size, so that the kill lands among their copies.
        for (int i = 0; i < 200; ++i) {
            const QString name = QStringLiteral("bin/m%1.dll").arg(i);
            QByteArray content(60000, '\0');
            for (int j = 0; j < content.size(); ++j)
                content[j] = char((i * 131 + j * 7919) % 251);
            s.members.append({name, content});
            list += name.toUtf8() + ",A\r\n";
        }
    } else if (kind <= 2) {
        // The command writes its process id, starts children that write
        // "late" six seconds on (in its group and out of it), and once they
        // run kills the updater. (Starting the four takes more than a second
        // or two on a machine with every core busy: a shorter time ran out
        // before the kill, and "late" was written by a child that would have
        // died with the updater.)
        const QByteArray root = QFile::encodeName(s.sb.root());
        s.members[5].content = "#!/bin/sh\necho $$ >> '" + root + "/pids'\n"
                               + testkit::backgroundChildren(s.sb.root(),
                                                             {QStringLiteral("in its group"), QStringLiteral("setsid"),
                                                              QStringLiteral("setpgid"), QStringLiteral("double fork")},
                                                             6)
                               + "kill -9 $TAXDESK_KILL_UPDATER_PID\nexec sleep 30\n";
    }
    const QString moved = s.sb.root() + QStringLiteral("/moved");
    if (kind == 2) {
        QDir().mkpath(moved);
        s.members[4].content += "\"StartDir\"=\"" + moved.toUtf8() + "\"\r\n";
    }
    s.members.append({QStringLiteral("bin/u.dll"), "new u"});
    s.members[1].content = list;
    s.publish(QStringLiteral("1.10"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAXDESK_KILL_CHILD"), tag);
    env.insert(QStringLiteral("TAXDESK_KILL_AT"), QString::number(killAt));
    env.insert(QStringLiteral("TAXDESK_KILL_PROG"), s.prog);
    env.insert(QStringLiteral("TAXDESK_KILL_DATA"), s.dbServer);
    env.insert(QStringLiteral("TAXDESK_KILL_HOST"), s.server.host());
    env.insert(QStringLiteral("TAXDESK_KILL_USER"), s.sb.userDir());
    env.insert(QStringLiteral("TAXDESK_SETTINGS"), s.sb.settingsFile());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s.sb.runtimeDir());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("killedUpdate:") + tag});
    QVERIFY2(child.waitForFinished(120000), qPrintable(QString::fromLocal8Bit(child.readAll())));
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(QString::fromLocal8Bit(child.readAll())));

    // As the kill left it.
    const QString journal = s.prog + QStringLiteral("/update/rollback/journal.txt");
    QVERIFY(QFileInfo::exists(journal));
    auto leftovers = [&] {
        QStringList found;
        QDirIterator it(s.prog, {QStringLiteral("*.patchnew")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    if (kind == 0)
        QVERIFY(!leftovers().isEmpty());
    auto startDir = [] {
        return settings::SettingsStore::global().readString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                                            QStringLiteral("StartDir"));
    };
    if (kind >= 1) {
        // The new version's files, its version (once the registry file ran)
        // and the script's row, read afresh.
        QCOMPARE(installedVersion(), kind == 3 ? QStringLiteral("1.9") : QStringLiteral("1.10"));
        QCOMPARE(readAll(s.prog + QStringLiteral("/bin/u.dll")), QByteArray("new u"));
        QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), s.newDll);
        QCOMPARE(startDir(), kind == 2 ? moved : s.prog);
        QCOMPARE(s.rows(), QList<int>{5});
    }
    if (kind == 1 || kind == 2)
        QVERIFY(QFileInfo::exists(s.sb.root() + QStringLiteral("/started.3")));
    settings::SettingsStore::resetDefault();

    // The real updater starts again: it undoes the cut-off run at its start.
    const QString bin = qEnvironmentVariable("TAXDESK_PROGRAM_DIR");
    QProcessEnvironment real = QProcessEnvironment::systemEnvironment();
    real.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    real.insert(QStringLiteral("TAXDESK_SETTINGS"), s.sb.settingsFile());
    real.insert(QStringLiteral("XDG_RUNTIME_DIR"), s.sb.runtimeDir());
    // The same user as the killed updater: the same user folder.
    real.insert(QStringLiteral("XDG_DATA_HOME"), s.sb.userDir());
    real.insert(QStringLiteral("XDG_CONFIG_HOME"), s.sb.root() + QStringLiteral("/xdgconfig"));
    real.insert(QStringLiteral("TAXDESK_DATA_DIR"), s.sb.dataDir());
    real.remove(QStringLiteral("TAXDESK_KILL_CHILD"));
    QProcess updater;
    updater.setProcessEnvironment(real);
    updater.start(bin + QStringLiteral("/PatchRunner"), {});
    QVERIFY(updater.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(journal) && !QFileInfo::exists(s.prog + QStringLiteral("/update/staging")), 30000);
    updater.kill();
    updater.waitForFinished(5000);
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(installedVersion(), QStringLiteral("1.9"));
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/u.dll")), QByteArray("old u"));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/update/rollback")));
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/update/staging")));
    QCOMPARE(startDir(), s.prog);
    // The year database is the old version's too: restored from the copy
    // made before the script, where the script had committed; a run killed
    // among its files never reached it. Read afresh.
    QCOMPARE(s.rows(), QList<int>{});
    QCOMPARE(s.backups().size(), kind >= 1 ? 1 : 0);
    if (kind == 1 || kind == 2) {
        // The command died with its updater, and its background children
        // with it, wherever they went, before their time was up (the shells
        // that would write "late" are among the processes listed, so none
        // writes afterwards).
        QCOMPARE(readAll(s.sb.root() + QStringLiteral("/pids")).count('\n'), 9);
        QTRY_COMPARE_WITH_TIMEOUT(testkit::liveProcesses(s.sb.root() + QStringLiteral("/pids")), 0, 10000);
        QVERIFY(!QFileInfo::exists(s.sb.root() + QStringLiteral("/late")));
    }

    // Then the real main program: it starts without the notice of an unfinished
    // update (the program folder is whole again) and takes its place.
    desk::setProgramFolder(s.prog);
    auto restore = qScopeGuard([] { desk::setProgramFolder(QString()); });
    QCOMPARE(desk::unfinishedUpdateNotice(), QString());
    QProcessEnvironment mainEnv = real;
    mainEnv.insert(QStringLiteral("TAXDESK_PROGRAM_DIR"), s.prog);
    QProcess mainProgram;
    mainProgram.setProcessEnvironment(mainEnv);
    mainProgram.start(bin + QStringLiteral("/TaxDesk"), {});
    QVERIFY(mainProgram.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(s.sb.root() + QStringLiteral("/run/TlyXtdl.lock")), 20000);
    QCOMPARE(mainProgram.state(), QProcess::Running);
    mainProgram.kill();
    mainProgram.waitForFinished(5000);
}

QTEST_MAIN(TestPatchRunner)
#include "tst_patchrunner.moc"
