// The updater's window against the local update server: settings, the
// locator, a whole update from the click to the closed window, and the ways
// it ends without updating.
#include "testkit.h"
#include "mainfrm.h"
#include "packagetool.h"
#include "settingsstore.h"
#include "updateserver.h"
#include "updateutils.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QtTest>

#include <functional>

using namespace upd;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Setup {
    testkit::Sandbox sb;
    updsrv::UpdateServer server;
    updsrv::KeyPair keys = updsrv::makeKeyPair();
    QString prog = sb.root() + QStringLiteral("/prog");
    QString data = sb.root() + QStringLiteral("/db");
    QString files = sb.root() + QStringLiteral("/srv");

    explicit Setup(bool tamper = false)
    {
        QDir().mkpath(prog);
        QDir().mkpath(data);
        updsrv::writeKeyFile(prog + QStringLiteral("/update.pub"), keys.publicKey);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            db.setDatabaseName(data + QStringLiteral("/KOVA_Zovo2010.db"));
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("create table zovo_dj_nsrxx (nsrid integer, nsrsbh text)"));
            q.exec(QStringLiteral("insert into zovo_dj_nsrxx values (1, '110101000000001'), (7, '440300000000777')"));
            q.exec(QStringLiteral("create table t (a integer)"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        QDir().mkpath(files);
        const QList<updsrv::Member> members{
            {QStringLiteral("update.ini"),
             "[filelist]\r\nfilelist=files.csv\r\n[sqlfile]\r\nsqlfile=script.sql\r\n[regfile]\r\nregfile=v.reg\r\n[other]\r\ncmd=after.sh\r\n"},
            {QStringLiteral("files.csv"), "bin\\new.dll,A\r\n"},
            {QStringLiteral("bin/new.dll"), QByteArray(300000, 'n')},   // the package spans several segments
            {QStringLiteral("script.sql"), "insert into t values (5)^"},
            {QStringLiteral("v.reg"), "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyra]\r\n\"Version\"=\"1.1\"\r\n"},
            {QStringLiteral("after.sh"), "#!/bin/sh\n", true}};
        updsrv::makePackage(files + QStringLiteral("/p.zip"), members, keys.secretKey);
        if (tamper) {
            QFile f(files + QStringLiteral("/p.zip"));
            f.open(QIODevice::ReadWrite);
            f.seek(40);
            f.write("?");
        }
        QVERIFY_THROWS_NO_EXCEPTION(server.start());
        auto s = server.settings();
        s.folder = files;
        s.packageName = QStringLiteral("p.zip");
        s.maxVersion = QStringLiteral("1.10");
        server.setSettings(s);
        setRequestTimeout(5000);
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
        c.programFolder = prog;
        c.configuredHost = server.host();
        c.publicKeyFile = prog + QStringLiteral("/update.pub");
        c.dataFolder = data;
        return c;
    }
};

// A stand-in for the main program, started by the test so that only it is ever ended.
void startFakeMain(const Setup &s, QProcess &process)
{
    const QString exe = s.sb.root() + QStringLiteral("/FakeTaxDesk");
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

QString memo(TMainFrm &w) { return w.findChild<QPlainTextEdit *>(QStringLiteral("memoUpdateStatus"))->toPlainText(); }
QPushButton *button(TMainFrm &w, const char *name) { return w.findChild<QPushButton *>(QString::fromLatin1(name)); }

} // namespace

class TestPatchRunner : public QObject {
    Q_OBJECT
private slots:
    void settingsAtStart();
    void wholeUpdate();
    void tamperedPackageRefused();
    void alreadyCurrent();
    void locatorError();
    void declineClosingMainProgram();
    void secondRunnerRefused();
    void acceptClosingMainProgram();
    void noClosingWhileApplying();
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
    QCOMPARE(c.logBase, QStringLiteral("/opt/td\\TaxDesk"));
    QCOMPARE(c.configuredHost, QStringLiteral("127.0.0.1:9"));
    QCOMPARE(c.publicKeyFile, sb.root() + QStringLiteral("/upd/update.pub"));
    QCOMPARE(c.databaseName, QStringLiteral("KOVA_ZOVO2011"));
    QCOMPARE(loadConfig(sb.root()).databaseName, QStringLiteral("KOVA_Zovo2010"));   // no file: the built-in one
}

void TestPatchRunner::secondRunnerRefused()
{
    auto first = takeRunLock();
    QVERIFY(first);
    QVERIFY(!takeRunLock());
    first.reset();
    QVERIFY(takeRunLock());
}

void TestPatchRunner::wholeUpdate()
{
    Setup s;
    setLogBasePath(s.prog + QStringLiteral("/TaxDesk"));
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
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), QByteArray(300000, 'n'));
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
    QVERIFY(s.server.maxInFlight() <= 2);
}

void TestPatchRunner::tamperedPackageRefused()
{
    Setup s(true);
    setLogBasePath(s.prog + QStringLiteral("/TaxDesk"));
    TMainFrm w(s.config());
    showAndLocate(w);
    button(w, "btnUpdate")->click();
    QTRY_VERIFY_WITH_TIMEOUT(memo(w).contains(QStringLiteral("更新失败,请与服务单位联系")), 20000);
    QVERIFY(memo(w).contains(QStringLiteral("升级包的签名不正确")));
    QVERIFY(w.isVisible());
    QVERIFY(!QFileInfo::exists(s.prog + QStringLiteral("/bin/new.dll")));
    QVERIFY(s.sb.launches.launches.isEmpty());
    QVERIFY(button(w, "btnCancel")->isEnabled());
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
    startFakeMain(s, main);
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
    startFakeMain(s, main);
    QCOMPARE(main.state(), QProcess::Running);
    UpdaterConfig c = s.config();
    c.programToClose = QStringLiteral("FakeTaxDesk");
    TMainFrm w(c);
    showAndLocate(w);
    s.sb.boxes.expect(QStringLiteral("更新程序将关闭“Tallyra”汇算清缴系统，是否继续？"), 1);
    button(w, "btnUpdate")->click();
    TESTKIT_VERIFY_BOXES(s.sb);
    QTRY_COMPARE_WITH_TIMEOUT(main.state(), QProcess::NotRunning, 20000);   // asked to end, and gone
    QVERIFY(memo(w).contains(QStringLiteral("您的系统已经是最新版本,不需要更新")));
}

void TestPatchRunner::noClosingWhileApplying()
{
    Setup s;
    setLogBasePath(s.prog + QStringLiteral("/TaxDesk"));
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
    QCOMPARE(readAll(s.prog + QStringLiteral("/bin/new.dll")), QByteArray(300000, 'n'));
    TESTKIT_VERIFY_BOXES(s.sb);
}

QTEST_MAIN(TestPatchRunner)
#include "tst_patchrunner.moc"
