// The updater's small routines: checksum, paths, text splitting, the file
// list, registry strings, the log and the processes it ends.
#include "testkit.h"
#include "settingsstore.h"
#include "updateutils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace upd;

// QtTest runs each private slot as one test, and a slot ending in _data fills the table of rows
// that the slot of the same name then runs once per row.
class TestUpdateUtils : public QObject {
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
    void checksumAgreesWithTheTable();
    void sameChecksumOfMissingFile();
    void copyIfChanged();
    void resolvePath_data();
    void resolvePath();
    void delimiters();
    void splitText_data();
    void splitText();
    void csvGrid();
    void registryString();
    void appendLog();
    void insideFolder();
    void processes();
};

void TestUpdateUtils::checksum_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    // An empty file still has a figure: the start value 0, inverted, gives the all-ones 32-bit
    // value 4294967295.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("4294967295");
    QTest::newRow("a") << QByteArray("a") << QStringLiteral("3310005809");
    // Not the common CRC-32 (3421780262): the register starts from 0.
    QTest::newRow("digits") << QByteArray("123456789") << QStringLiteral("3523400311");
}

void TestUpdateUtils::checksum()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    testkit::Sandbox sb;
    const QString f = sb.writeFile(QStringLiteral("x.bin"), content);
    QString got;
    // checksumText gives the figure as unsigned decimal text, not hex.
    QVERIFY(checksumText(f, &got));
    QCOMPARE(got, text);
}

void TestUpdateUtils::checksumAgreesWithTheTable()
{
    // Files read in several pieces, the pieces' edges anywhere: the figure is
    // the table's, byte by byte, from a start value of 0, inverted.
    testkit::Sandbox sb;
    // 300001 bytes from a fixed seed, so every run checks the same content and a failure can be
    // repeated.
    QByteArray bytes(300001, '\0');
    quint32 x = 12345;
    for (char &c : bytes)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    // The sizes lie on and either side of 65536, plus 1, 4095 and the whole buffer, so the file's
    // last piece is sometimes short, sometimes full, and sometimes a single byte.
    for (const int size : {1, 4095, 65535, 65536, 65537, 300001}) {
        const QByteArray content = bytes.left(size);
        const QString f = sb.writeFile(QStringLiteral("x%1.bin").arg(size), content);
        quint32 got = 0;
        QVERIFY(fileChecksum(f, &got));
        QCOMPARE(got, tableChecksum(content));
    }
    // The table itself, on the figure of the common check string.
    QCOMPARE(tableChecksum("123456789"), 3523400311u);
}

void TestUpdateUtils::sameChecksumOfMissingFile()
{
    // Two unreadable files count as different even when the path is the same, so a missing file
    // never passes for an unchanged one.
    QVERIFY(!sameChecksum(QStringLiteral("/nonexistent/a"), QStringLiteral("/nonexistent/a")));
    QString t = QStringLiteral("x");
    QVERIFY(!checksumText(QStringLiteral("/nonexistent/a"), &t));
    // A failed read also empties the output, so a stale value ("x" here) never survives.
    QVERIFY(t.isEmpty());
}

void TestUpdateUtils::copyIfChanged()
{
    testkit::Sandbox sb;
    const QString src = sb.writeFile(QStringLiteral("src/a.dll"), "new");
    const QString same = sb.writeFile(QStringLiteral("dst/same.dll"), "new");
    QFile::setPermissions(same, QFileDevice::ReadOwner);   // unchanged, so never rewritten
    QVERIFY(upd::copyIfChanged(src, same));
    // The owner write bit is still unset, so the file with equal content was left alone rather
    // than rewritten.
    QCOMPARE(QFile::permissions(same) & QFileDevice::WriteOwner, QFileDevice::Permissions());
    const QString old = sb.writeFile(QStringLiteral("dst/old.dll"), "old");
    QFile::setPermissions(old, QFileDevice::ReadOwner);
    // Different content replaces the destination even though it is read-only.
    QVERIFY(upd::copyIfChanged(src, old));
    QFile f(old);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
    const QString fresh = sb.root() + QStringLiteral("/dst/deep/er/b.dll");
    // Missing parent folders of the destination (deep/er) are made first.
    QVERIFY(upd::copyIfChanged(src, fresh));
    QVERIFY(QFileInfo::exists(fresh));
}

void TestUpdateUtils::resolvePath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("result");
    const QString prog = QStringLiteral("C:\\Prog");
    // Results always use backslashes, whatever separators the inputs had.
    QTest::newRow("folder") << prog << "update" << "C:\\Prog\\update";
    QTest::newRow("dot") << prog << ".\\bin\\a.dll" << "C:\\Prog\\bin\\a.dll";
    // ".." drops the base's last folder, so C:\Prog plus ..\x.txt gives C:\x.txt.
    QTest::newRow("up") << prog << "..\\x.txt" << "C:\\x.txt";
    // A leading backslash means the root of the base: its drive here, its host for an address, and
    // \\srv for a UNC path.
    QTest::newRow("root") << prog << "\\x.txt" << "C:\\x.txt";
    QTest::newRow("absolute") << prog << "D:\\y" << "D:\\y";
    QTest::newRow("slashes") << prog << "bin/a.dll" << "C:\\Prog\\bin\\a.dll";
    QTest::newRow("address") << "http://h/x" << "a/b.zip" << "http://h/x/a/b.zip";
    QTest::newRow("address root") << "http://h/x/y" << "\\a.zip" << "http://h/a.zip";
    QTest::newRow("unc root") << "\\\\srv\\share\\p" << "\\a" << "\\\\srv\\a";
    // Either side being empty yields the other side unchanged.
    QTest::newRow("empty base") << "" << "a" << "a";
    QTest::newRow("empty relative") << prog << "" << prog;
    // A POSIX base is turned into backslashes too, so "/opt/prog" becomes "\opt\prog".
    QTest::newRow("posix") << "/opt/prog" << "bin/a" << "\\opt\\prog\\bin\\a";
}

void TestUpdateUtils::resolvePath()
{
    QFETCH(QString, base);
    QFETCH(QString, relative);
    QFETCH(QString, result);
    QCOMPARE(upd::resolvePath(base, relative), result);
}

void TestUpdateUtils::delimiters()
{
    // Surrounding spaces are trimmed before the backslash is added.
    QCOMPARE(includeTrailingDelimiter(QStringLiteral(" C:\\a ")), QStringLiteral("C:\\a\\"));
    // A path already ending in a forward slash keeps it, and no backslash is added.
    QCOMPARE(includeTrailingDelimiter(QStringLiteral("C:\\a/")), QStringLiteral("C:\\a/"));
    // Empty stays empty, so no bare "\" is made that could stand for a root.
    QCOMPARE(includeTrailingDelimiter(QString()), QString());
    QCOMPARE(excludeTrailingDelimiter(QStringLiteral("C:\\a\\")), QStringLiteral("C:\\a"));
    QCOMPARE(excludeTrailingDelimiter(QStringLiteral("C:/a/")), QStringLiteral("C:/a"));
}

void TestUpdateUtils::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    // Only the final empty part is dropped; an empty part in the middle stays in place.
    QTest::newRow("empty middle, trailing dropped") << "a,,b," << QStringList{"a", "", "b"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("no separator") << "abc" << QStringList{"abc"};
    // A leading separator keeps its empty first part.
    QTest::newRow("leading") << ",a" << QStringList{"", "a"};
}

void TestUpdateUtils::splitText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QCOMPARE(upd::splitText(text, QLatin1Char(',')), parts);
}

void TestUpdateUtils::csvGrid()
{
    // Rows end in CRLF, and the trailing CRLF makes no extra empty row.
    const QList<QStringList> rows = loadCsvGrid(QStringLiteral("bin\\a.dll,A\r\nold.txt,D,extra\r\n"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (QStringList{"bin\\a.dll", "A"}));
    // Rows keep however many cells they have; no width is forced on them.
    QCOMPARE(rows[1], (QStringList{"old.txt", "D", "extra"}));
}

void TestUpdateUtils::registryString()
{
    testkit::Sandbox sb;
    auto &store = settings::SettingsStore::global();
    store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Version"), QStringLiteral("1.2"));
    store.writeInteger(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Count"), 3);
    QString v;
    // The last backslash part is the value name and the rest is the key, read under LocalMachine.
    QVERIFY(readRegString(QStringLiteral("SOFTWARE\\Tallyra\\Version"), &v));
    QCOMPARE(v, QStringLiteral("1.2"));
    QVERIFY(!readRegString(QStringLiteral("SOFTWARE\\Tallyra\\Count"), &v));   // not a string
    // A failed read empties the output as well.
    QVERIFY(v.isEmpty());
    QVERIFY(!readRegString(QStringLiteral("Version"), &v));                     // no key path
    QVERIFY(!readRegString(QStringLiteral("SOFTWARE\\Tallyra\\Missing"), &v));
}

void TestUpdateUtils::appendLog()
{
    testkit::Sandbox sb;
    // The log goes into a Log folder beside the base path's last part, which is not itself used.
    setLogBasePath(sb.root() + QStringLiteral("/prog/TaxDesk"));
    QDir().mkpath(sb.root() + QStringLiteral("/prog"));
    upd::appendLog(QStringLiteral("day_errlog"), QStringLiteral("第一行"));
    upd::appendLog(QStringLiteral("day_errlog"), QStringLiteral(" "));
    QFile f(sb.root() + QStringLiteral("/prog/Log/day_errlog.log"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each call writes its text as UTF-8 and follows it with CRLF, even when the text is a lone
    // space.
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("第一行\r\n \r\n"));
    setLogBasePath(sb.root() + QStringLiteral("/missing/deeper/TaxDesk"));   // one level only
    // Only the Log folder is made: when its parent folder is missing, appendLog throws instead of
    // creating the chain.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, upd::appendLog(QStringLiteral("x"), QStringLiteral("y")));
    QVERIFY(dailyLogName().endsWith(QLatin1String("_errlog")));
    // dailyLogName is a bare file name, which appendLog then places in the Log folder.
    QVERIFY(!dailyLogName().contains(QLatin1Char('/')));
}

void TestUpdateUtils::insideFolder()
{
    testkit::Sandbox sb;
    const QString prog = sb.root() + QStringLiteral("/prog");
    QDir().mkpath(prog + QStringLiteral("/bin"));
    QVERIFY(isInsideFolder(prog, prog + QStringLiteral("/bin/a.dll")));
    // A path that does not exist yet still counts as inside.
    QVERIFY(isInsideFolder(prog, prog + QStringLiteral("/new/dir/a.dll")));
    QVERIFY(!isInsideFolder(prog, prog + QStringLiteral("/../x.txt")));
    // A sibling that merely shares the prefix "prog" is outside, so a string prefix match alone is
    // not enough.
    QVERIFY(!isInsideFolder(prog, sb.root() + QStringLiteral("/progx/a")));
    QVERIFY(!isInsideFolder(prog, QStringLiteral("/etc/passwd")));
    QVERIFY(QFile::link(sb.root(), prog + QStringLiteral("/escape")));
    // A link inside the folder that leads out of it makes the path outside.
    QVERIFY(!isInsideFolder(prog, prog + QStringLiteral("/escape/x.txt")));
}

void TestUpdateUtils::processes()
{
    // Only a program this test starts is ever ended.
    testkit::Sandbox sb;
    const QString exe = sb.root() + QStringLiteral("/FakeMain.exe");
    // A copy of sleep under the exe name gives a process whose name the test controls.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), exe));
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The lookalike's name ends with "FakeMain.exe", so matching must be on the whole file name or
    // it would end this process too.
    const QString lookalike = sb.root() + QStringLiteral("/NotFakeMain.exe");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), lookalike));
    QFile::setPermissions(lookalike, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcess main, other;
    main.start(exe, {QStringLiteral("30")});
    other.start(lookalike, {QStringLiteral("30")});
    QVERIFY(main.waitForStarted() && other.waitForStarted());
    // Polled, since a started process may not show in the process list right away.
    QTRY_VERIFY(processRunning(QStringLiteral("FakeMain.exe")));
    // A full path matches as well as a bare file name.
    QVERIFY(processRunning(exe));
#ifndef Q_OS_WIN
    // Here letter case makes another file name, so another program.
    QVERIFY(!processRunning(QStringLiteral("fakemain.EXE")));
    // Nothing matches, so killProcesses reports failure and the real process keeps running.
    QVERIFY(!killProcesses({QStringLiteral("fakemain.EXE")}, 2000));
    QCOMPARE(main.state(), QProcess::Running);
#endif
    // A blank name after trimming matches nothing and gives false.
    QVERIFY(!killProcesses({QStringLiteral(" ")}));
    // Names are trimmed before matching.
    QVERIFY(killProcesses({QStringLiteral(" FakeMain.exe ")}, 2000));
    QVERIFY(main.waitForFinished(5000));
    // CrashExit shows the process was ended by a signal and did not run out its 30 seconds.
    QCOMPARE(main.exitStatus(), QProcess::CrashExit);   // ended by the request to end
    QVERIFY(!processRunning(QStringLiteral("FakeMain.exe")));
    QCOMPARE(other.state(), QProcess::Running);
    // The lookalike is ended here so it does not outlive the test.
    other.kill();
    other.waitForFinished();
}

QTEST_MAIN(TestUpdateUtils)
#include "tst_updateutils.moc"
