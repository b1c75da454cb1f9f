// The hand-off to the e-filing client: the values in the shared settings
// store, the program path, the start, and a running client brought forward.
#include "filingfixture.h"
#include "handoff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QtTest>

using namespace filingdb;

namespace {

// Reads one handed-off value from the hand-off key under the local-machine root, falling back to
// "<missing>" so a test can tell a value never written from one written as empty.
QString handed(const QString &name)
{
    return settings::SettingsStore::global().readString(settings::Root::LocalMachine, kHandoffKey, name,
                                                        QStringLiteral("<missing>"));
}

QString clientBuild()
{
    // The program built beside the tests is found through the TAXDESK_PROGRAM_DIR environment
    // variable; if that variable is unset the path is just "/efileclient".
    return qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/efileclient");
}

// A client folder with the stand-in program as bin/dzsb.
QString installClient(const QString &root)
{
    const QString folder = root + QStringLiteral("/client");
    QDir().mkpath(folder + QStringLiteral("/bin"));
    // clientProgram maps the folder to its bin/dzsb path, the same mapping programPath checks, so
    // the copy lands where the hand-off will look.
    const QString program = clientProgram(folder);
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(program);
    if (!QFile::copy(clientBuild(), program))
        qFatal("cannot copy the client program");
    // Owner read, write and execute, so the copy can be started as the client.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

void setWorkPath(const QString &folder)
{
    // Writes the client's work path, which the hand-off reads to find the folder; a test that
    // never calls this gets the missing-path case.
    settings::SettingsStore::global().writeString(settings::Root::LocalMachine, kClientKey, kWorkPathValue, folder);
}

// Parses the key=value lines the client writes to record.txt; an absent or unreadable file gives
// an empty map, which the waiting loops below take as not ready yet.
QMap<QString, QString> readRecord(const QString &folder)
{
    QMap<QString, QString> out;
    QFile f(folder + QStringLiteral("/record.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(QLatin1Char('='));
        // A line without '=' gives eq = -1, so left(-1) and mid(0) both return the whole line,
        // which becomes key and value at once.
        out.insert(line.left(eq), line.mid(eq + 1));
    }
    return out;
}

// Sends one newline-ended command to the running client, waiting up to a second each to connect,
// to write and for a reply; if the connection fails nothing is sent and no failure is reported.
void tellClient(const QByteArray &command)
{
    QLocalSocket s;
    s.connectToServer(clientServerName());
    if (s.waitForConnected(1000)) {
        s.write(command + '\n');
        s.waitForBytesWritten(1000);
        s.waitForReadyRead(1000);
    }
}

} // namespace

class TestHandoff : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    // Every row spells the same folder and must give the same program path, so one or two trailing
    // separators are dropped before bin/dzsb is added.
    void programPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "/opt/client";
        QTest::newRow("trailing separator") << "/opt/client/";
        QTest::newRow("two separators") << "/opt/client//";
    }
    void programPath()
    {
        QFETCH(QString, folder);
        QCOMPARE(clientProgram(folder), QStringLiteral("/opt/client/bin/dzsb"));
    }

    void annualValues()
    {
        ClientFixture f;
        // The fixed clock sets the time to 15 July 2010, 09:30, which is where the expected tbrq
        // value "2010.07" comes from.
        desk::FixedClock clock(QDateTime(QDate(2010, 7, 15), QTime(9, 30)));
        const QString folder = installClient(f.sandbox.root());
        // The trailing separator here must show up neither in the status line nor in the launched
        // path below.
        setWorkPath(folder + QLatin1Char('/'));
        QStringList status;
        // The code is passed with spaces around it and dzsbmk is expected as "GLHSQJ", so the
        // hand-off trims it.
        QVERIFY(callDzsb(QStringLiteral(" GLHSQJ "), [&](const QString &s) { status << s; }));
        TESTKIT_VERIFY_BOXES(f.sandbox);
        QCOMPARE(handed(QStringLiteral("tbrq")), QStringLiteral("2010.07"));
        QCOMPARE(handed(QStringLiteral("jbr")), QStringLiteral("admin"));
        QCOMPARE(handed(QStringLiteral("pass")), QStringLiteral("client-pass"));
        QCOMPARE(handed(QStringLiteral("dzsbmk")), QStringLiteral("GLHSQJ"));
        // The annual hand-off leaves sfend unwritten, while the prepayment one writes "N".
        QCOMPARE(handed(QStringLiteral("sfend")), QStringLiteral("<missing>"));
        // Exactly one status message, naming the program path with a single separator before bin.
        QCOMPARE(status, QStringList{QStringLiteral("执行") + folder + QStringLiteral("/bin/dzsb...")});
        QCOMPARE(f.sandbox.launches.launches.size(), 1);
        const auto &launch = f.sandbox.launches.launches.first();
        QCOMPARE(launch.target, folder + QStringLiteral("/bin/dzsb"));
        // The client is started without arguments.
        QVERIFY(launch.arguments.isEmpty());
        // The store holding the password is readable by its owner only.
        QCOMPARE(QFile::permissions(f.sandbox.settingsFile()) & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    }

    void prepaymentValues()
    {
        ClientFixture f;
        desk::FixedClock clock(QDateTime(QDate(2010, 7, 15), QTime(9, 30)));
        setWorkPath(installClient(f.sandbox.root()));
        QStringList status;
        handOffPrepayment(QStringLiteral("2010-04-01"), QStringLiteral("2010-06-30"), [&](const QString &s) { status << s; });
        TESTKIT_VERIFY_BOXES(f.sandbox);
        // The order matches the names read at the loop below: sfend, tbrq, the period start and
        // end as passed, the user, the password and the code.
        const QStringList expected{QStringLiteral("N"), QStringLiteral("2010.07"), QStringLiteral("2010-04-01"),
                                   QStringLiteral("2010-06-30"), QStringLiteral("admin"), QStringLiteral("client-pass"),
                                   QStringLiteral("51ZOVO")};
        QStringList got;
        for (const char *n : {"sfend", "tbrq", "ssqr", "sszr", "jbr", "pass", "dzsbmk"})
            got << handed(QString::fromLatin1(n));
        QCOMPARE(got, expected);
        QCOMPARE(f.sandbox.launches.launches.size(), 1);
        // The password never appears in any status message.
        for (const QString &s : status)
            QVERIFY(!s.contains(QStringLiteral("client-pass")));
    }

    // The first user of the client counts; a password left null is handed as empty.
    void firstUser()
    {
        efileclient::ClientContents c;
        c.password = QString();
        ClientFixture f(c);
        // A second row in tqyh; jbr still comes out as "admin", so the first row is the one
        // handed.
        f.exec(QStringLiteral("insert into tqyh values ('second', 'other')"));
        setWorkPath(installClient(f.sandbox.root()));
        QVERIFY(callDzsb(QStringLiteral("51ZOVO"), {}));
        TESTKIT_VERIFY_BOXES(f.sandbox);
        QCOMPARE(handed(QStringLiteral("jbr")), QStringLiteral("admin"));
        // A null password is stored as an empty value, which reads back empty rather than as
        // "<missing>".
        QCOMPARE(handed(QStringLiteral("pass")), QString());
        QCOMPARE(f.sandbox.launches.launches.size(), 1);
    }

    // Without a user the annual hand-off stops before writing; the prepayment
    // one tells the user and goes on with an empty user.
    void noClientUser()
    {
        efileclient::ClientContents c;
        c.user.clear();
        ClientFixture f(c);
        setWorkPath(installClient(f.sandbox.root()));
        // The annual path raises one box, reports failure and writes no jbr.
        f.sandbox.boxes.expect(QStringLiteral("调用电子申报程序错误!"));
        QVERIFY(!callDzsb(QStringLiteral("51ZOVO"), {}));
        TESTKIT_VERIFY_BOXES(f.sandbox);
        QCOMPARE(handed(QStringLiteral("jbr")), QStringLiteral("<missing>"));
        QVERIFY(f.sandbox.launches.launches.isEmpty());

        // The prepayment path raises the same box twice, yet still writes jbr and pass as empty
        // and launches once.
        f.sandbox.boxes.expect(QStringLiteral("调用电子申报程序错误!"));
        f.sandbox.boxes.expect(QStringLiteral("调用电子申报程序错误!"));
        handOffPrepayment(QStringLiteral("2010-04-01"), QStringLiteral("2010-06-30"), {});
        TESTKIT_VERIFY_BOXES(f.sandbox);
        // The annual call before wrote nothing, so these values in the shared store come from the
        // prepayment call.
        QCOMPARE(handed(QStringLiteral("jbr")), QString());
        QCOMPARE(handed(QStringLiteral("pass")), QString());
        QCOMPARE(f.sandbox.launches.launches.size(), 1);
    }

    // A missing folder, or one that is no folder, stops before anything is written.
    void badWorkPath_data()
    {
        QTest::addColumn<QString>("workPath");
        QTest::addColumn<QString>("message");
        // An empty row means the work path is never written.
        QTest::newRow("missing") << "" << "未找到电子申报路径！";
        QTest::newRow("no such folder") << "/nonexistent/client" << "指定路径没找到!";
        // A relative path is refused with the same message as a folder that does not exist.
        QTest::newRow("relative") << "client" << "指定路径没找到!";
        QTest::newRow("a file") << "FILE" << "指定路径没找到!";
    }
    void badWorkPath()
    {
        QFETCH(QString, workPath);
        QFETCH(QString, message);
        ClientFixture f;
        if (workPath == QLatin1String("FILE"))
            workPath = f.file;
        if (!workPath.isEmpty())
            setWorkPath(workPath);
        // Each of the two calls expects its own box, and both stop before any value is written, as
        // the loop below checks.
        f.sandbox.boxes.expect(message);
        QVERIFY(!callDzsb(QStringLiteral("51ZOVO"), {}));
        f.sandbox.boxes.expect(message);
        handOffPrepayment(QStringLiteral("2010-04-01"), QStringLiteral("2010-06-30"), {});
        TESTKIT_VERIFY_BOXES(f.sandbox);
        for (const char *n : {"sfend", "tbrq", "jbr", "pass", "dzsbmk"})
            QCOMPARE(handed(QString::fromLatin1(n)), QStringLiteral("<missing>"));
        QVERIFY(f.sandbox.launches.launches.isEmpty());
    }

    // The program missing below the folder: the values stay written.
    void programMissing()
    {
        ClientFixture f;
        // The bin folder exists but holds no dzsb.
        const QString folder = f.sandbox.root() + QStringLiteral("/empty-client");
        QDir().mkpath(folder + QStringLiteral("/bin"));
        setWorkPath(folder);
        f.sandbox.boxes.expect(QStringLiteral("指定文件没有找到!"));
        QVERIFY(!callDzsb(QStringLiteral("51ZOVO"), {}));
        TESTKIT_VERIFY_BOXES(f.sandbox);
        // The values are written before the program is checked, so dzsbmk stays set although the
        // call fails.
        QCOMPARE(handed(QStringLiteral("dzsbmk")), QStringLiteral("51ZOVO"));
        QVERIFY(f.sandbox.launches.launches.isEmpty());
    }

    // The real client: started once without arguments in its folder; a second
    // hand-off brings it forward instead of starting another copy.
    void runningClientBroughtForward()
    {
        ClientFixture f;
        qputenv("TAXDESK_EFILECLIENT_LIFETIME", "60000");
        const QString folder = installClient(f.sandbox.root());
        setWorkPath(folder);
        // The real launcher replaces the sandbox's recording one so the client actually runs; the
        // recording launcher is put back before the boxes are checked.
        desk::SystemLauncher real;
        desk::installLauncher(&real);
        handOffPrepayment(QStringLiteral("2010-04-01"), QStringLiteral("2010-06-30"), {});
        // Up to 20 s for the client to record its pid, that is, to have started.
        QTRY_VERIFY_WITH_TIMEOUT(readRecord(folder).contains(QStringLiteral("pid")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(probeRunningClient() == ClientProbe::BroughtToFront, 10000);
        const QString pid = readRecord(folder).value(QStringLiteral("pid"));
        // Read after the probe has brought the client forward, so at least one activation must
        // already be counted.
        const int before = readRecord(folder).value(QStringLiteral("activations")).toInt();
        QVERIFY(before >= 1);
        // The second hand-off must not start another copy: the pid stays the same and activations
        // rise by exactly one.
        handOffPrepayment(QStringLiteral("2010-04-01"), QStringLiteral("2010-06-30"), {});
        desk::installLauncher(&f.sandbox.launches);
        TESTKIT_VERIFY_BOXES(f.sandbox);
        QTRY_COMPARE_WITH_TIMEOUT(readRecord(folder).value(QStringLiteral("activations")).toInt(), before + 1, 5000);
        // The record is captured before the quit command, so the checks below see what the running
        // client wrote.
        const auto record = readRecord(folder);
        tellClient("quit");
        QCOMPARE(record.value(QStringLiteral("pid")), pid);
        // "0" is the recorded argument count; the working folder is compared in canonical form so
        // links and separators do not matter.
        QCOMPARE(record.value(QStringLiteral("arguments")), QStringLiteral("0"));
        QCOMPARE(QDir(record.value(QStringLiteral("cwd"))).canonicalPath(), QDir(folder).canonicalPath());
        QCOMPARE(record.value(QStringLiteral("sfend")), QStringLiteral("N"));
        QCOMPARE(record.value(QStringLiteral("jbr")), QStringLiteral("admin"));
        QCOMPARE(record.value(QStringLiteral("dzsbmk")), QStringLiteral("51ZOVO"));
        // The client records a SHA-256 hex digest of the password it read; it must match the
        // digest of the fixture's password.
        QCOMPARE(record.value(QStringLiteral("pass-sha256")),
                 QString::fromLatin1(QCryptographicHash::hash("client-pass", QCryptographicHash::Sha256).toHex()));
        // After the quit command the probe must report NotRunning within 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(probeRunningClient() == ClientProbe::NotRunning, 5000);
    }
};

QTEST_MAIN(TestHandoff)
#include "tst_handoff.moc"
