// The README against the program and its scripts: the settings file is where
// the README says (the program's own path, and where setup-efiling.sh writes
// it, XDG_CONFIG_HOME honoured), the client folder is the one it names, every
// variable a script reads is named with its default, and every TAXDESK_
// variable the README names is one something reads.

#include "datafolder.h"
#include "launcher.h"
#include "mainfrm.h"
#include "serveradmin.h"
#include "serveraddress.h"
#include "settingsstore.h"
#include "sqlconnection.h"
#include "testkit.h"
#include "updatemgr.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("TAXDESK_SOURCE_DIR");
}

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString readme()
{
    return readText(sourceDir() + QStringLiteral("/README.md"));
}

// The README's paragraphs (blocks between blank lines), joined into one line each.
QStringList paragraphs()
{
    QStringList out;
    for (const QString &block : readme().split(QRegularExpression(QStringLiteral("\\n\\s*\\n"))))
        out << block.simplified();
    return out;
}

// The backticked path the README gives for a file or folder ending in
// `tail`, starting with `start` ("~/" or "$XDG_CONFIG_HOME/").
QString readmePath(const QString &start, const QString &tail)
{
    const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
    for (auto it = quoted.globalMatch(readme()); it.hasNext();) {
        const QString path = it.next().captured(1);
        if (path.startsWith(start) && path.endsWith(tail))
            return path;
    }
    return QString();
}

// The README's path with its home and variable spelled out.
QString expanded(QString path, const QString &home, const QHash<QString, QString> &variables)
{
    if (path.startsWith(QLatin1Char('~')))
        path = home + path.mid(1);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        path.replace(QLatin1Char('$') + it.key(), it.value());
    return QDir::cleanPath(path);
}

// A block of the README as the file it shows: its common indent taken off.
QString dedented(const QString &block)
{
    QStringList lines = block.split(QLatin1Char('\n'));
    qsizetype indent = -1;
    for (const QString &l : std::as_const(lines)) {
        if (l.trimmed().isEmpty())
            continue;
        const qsizetype lead = l.size() - QString(l).remove(QRegularExpression(QStringLiteral("^ +"))).size();
        indent = indent < 0 ? lead : qMin(indent, lead);
    }
    for (QString &l : lines)
        l = l.mid(qMax<qsizetype>(0, indent));
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

// The names of a ZIP file's members, as stored.
QStringList zipMembers(const QString &path)
{
    QStringList names;
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
    zip_discard(z);
    return names;
}

} // namespace

class TestReadme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!readme().isEmpty(), "README.md not found beside the sources (TAXDESK_SOURCE_DIR)");
    }

    // Where the program keeps its settings, as the README says: under the
    // home folder, or under XDG_CONFIG_HOME when that is set.
    void settingsFileIsWhereTheReadmeSays_data()
    {
        QTest::addColumn<bool>("xdg");
        QTest::newRow("home") << false;
        QTest::newRow("XDG_CONFIG_HOME") << true;
    }
    void settingsFileIsWhereTheReadmeSays()
    {
        QFETCH(bool, xdg);
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/home");
        const QString config = dir.path() + QStringLiteral("/cfg");
        const QByteArray oldHome = qgetenv("HOME"), oldXdg = qgetenv("XDG_CONFIG_HOME"), oldSettings = qgetenv("TAXDESK_SETTINGS");
        const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), hadSettings = qEnvironmentVariableIsSet("TAXDESK_SETTINGS");
        qputenv("HOME", home.toUtf8());
        qunsetenv("TAXDESK_SETTINGS");
        if (xdg)
            qputenv("XDG_CONFIG_HOME", config.toUtf8());
        else
            qunsetenv("XDG_CONFIG_HOME");
        const QString program = settings::SettingsStore::defaultFilePath();
        qputenv("HOME", oldHome);
        hadXdg ? qputenv("XDG_CONFIG_HOME", oldXdg) : qunsetenv("XDG_CONFIG_HOME");
        hadSettings ? qputenv("TAXDESK_SETTINGS", oldSettings) : qunsetenv("TAXDESK_SETTINGS");

        const QString said = readmePath(xdg ? QStringLiteral("$XDG_CONFIG_HOME/") : QStringLiteral("~/"),
                                        QStringLiteral("settings.reg"));
        QVERIFY2(!said.isEmpty(), "the README names no settings file of that form");
        QCOMPARE(QDir::cleanPath(program), expanded(said, home, {{QStringLiteral("XDG_CONFIG_HOME"), config}}));
        QVERIFY(readme().contains(QStringLiteral("`TAXDESK_SETTINGS`")));
    }

    // The settings an office writes to point TaxDesk at its database server,
    // as the README gives them, name a server and a login the program reads;
    // the README's mkyeardb command names the same server.
    void serverSettingsAreWhatTheProgramReads()
    {
        const QString text = readme();
        const QString key = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\TaxDesk\\Server]");
        const int at = text.indexOf(key);
        QVERIFY2(at >= 0, "the README gives no settings of the database server");
        QStringList lines{QStringLiteral("Windows Registry Editor Version 5.00"), QString()};
        for (const QString &line : text.mid(at, text.indexOf(QStringLiteral("\n\n"), at) - at).split(QLatin1Char('\n')))
            lines << line.trimmed();
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/settings.reg");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        }
        const QByteArray oldSettings = qgetenv("TAXDESK_SETTINGS");
        qputenv("TAXDESK_SETTINGS", file.toUtf8());
        settings::SettingsStore::resetDefault();
        const QString server = sqlsrv::configuredServer();
        const sqlsrv::ServerLogin login = sqlsrv::configuredLogin();
        qputenv("TAXDESK_SETTINGS", oldSettings);
        settings::SettingsStore::resetDefault();
        sqlsrv::ServerAddress address;
        QString error;
        QVERIFY2(sqlsrv::resolveAddress(server, &address, &error), qPrintable(error));
        QVERIFY2(address.onServer(), qPrintable(server));
        QVERIFY(!login.user.isEmpty() && !login.password.isEmpty());
        QVERIFY2(paragraphs().join(QLatin1Char(' ')).contains(QStringLiteral("`build/bin/mkyeardb --server ") + server),
                 qPrintable(server));
    }

    // setup-efiling.sh as the README describes it: it builds nothing when the
    // programs are built, puts the client into the folder the README names
    // and writes the filing settings into the file the README names.
    void setupScriptWritesWhereTheReadmeSays_data()
    {
        QTest::addColumn<bool>("xdg");
        QTest::newRow("home") << false;
        QTest::newRow("XDG folders") << true;
    }
    void setupScriptWritesWhereTheReadmeSays()
    {
        QFETCH(bool, xdg);
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/home");
        const QString config = dir.path() + QStringLiteral("/cfg");
        const QString data = dir.path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(home));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TAXDESK_BUILD_DIR"), QStringLiteral(TAXDESK_BUILD_ROOT));
        env.insert(QStringLiteral("ODBCINI"), dir.path() + QStringLiteral("/odbc.ini"));
        env.remove(QStringLiteral("TAXDESK_SETTINGS"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        if (xdg) {
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
            env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        }
        QProcess script;
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/setup-efiling.sh"),
                                              QStringLiteral("91110108MA00000001")});
        QVERIFY(script.waitForFinished(120000));
        QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
                 script.readAllStandardError().constData());

        const QHash<QString, QString> variables{{QStringLiteral("XDG_CONFIG_HOME"), config},
                                                {QStringLiteral("XDG_DATA_HOME"), data}};
        const QString start = xdg ? QStringLiteral("$XDG_") : QStringLiteral("~/");
        const QString settingsFile = expanded(readmePath(start, QStringLiteral("settings.reg")), home, variables);
        const QString clientFolder = expanded(readmePath(start, QStringLiteral("TaxDesk/efile-client")), home, variables);
        QVERIFY2(QFileInfo::exists(settingsFile), qPrintable(settingsFile));
        const QString settings = readText(settingsFile);
        QVERIFY2(settings.contains(QStringLiteral("\"DataSource\"=\"TaxDeskEfile\"")), qPrintable(settings));
        QVERIFY2(settings.contains(clientFolder), qPrintable(settings));
        QVERIFY2(QFileInfo(clientFolder + QStringLiteral("/bin/dzsb")).isExecutable(), qPrintable(clientFolder));
        QVERIFY(readText(dir.path() + QStringLiteral("/odbc.ini")).contains(QStringLiteral("[TaxDeskEfile]")));
    }

    // Every variable a script reads with a default is named in the README,
    // in a paragraph that gives that default.
    void scriptVariablesAreNamedWithTheirDefaults()
    {
        const QRegularExpression read(QStringLiteral("\\$\\{([A-Z_][A-Z0-9_]*):-([^}]*)\\}"));
        const QStringList paras = paragraphs();
        int seen = 0;
        for (const QFileInfo &script : QDir(sourceDir() + QStringLiteral("/scripts")).entryInfoList({QStringLiteral("*.sh")})) {
            for (auto it = read.globalMatch(readText(script.filePath())); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                ++seen;
                const QString name = QLatin1Char('`') + m.captured(1) + QLatin1Char('`');
                QString def = m.captured(2);
                if (def.startsWith(QLatin1String("$(")) && def.endsWith(QLatin1Char(')')))
                    def = def.mid(2, def.size() - 3);   // a command: the README names it
                def.replace(QLatin1String("$HOME"), QLatin1String("~"));
                // The default as the README quotes it: `build`, `nproc`, `~/.local/share/...`.
                const bool stated = std::any_of(paras.cbegin(), paras.cend(), [&](const QString &p) {
                    return p.contains(name) && (def.isEmpty() || p.contains(QLatin1Char('`') + def));
                });
                QVERIFY2(stated, qPrintable(script.fileName() + QStringLiteral(": ") + m.captured(0)
                                            + QStringLiteral(" is not named with its default in the README")));
            }
        }
        QVERIFY(seen > 0);
    }

    // The steps of trying an update by hand, followed as the README writes
    // them, from an empty folder: its three tool commands run as they stand
    // (only the tools' own folder and the port put in), with their relative
    // folders, which they make themselves; the package folder holds the
    // README's update.ini and, for each file it names, the README's example
    // of that file. The package's members are named as they lie in the
    // folder, and the updater, set up as step 5 says, applies it: the file
    // list's file replaced, the script's row in the year database, the
    // installed version raised by the registry file, the command run.
    void updateByHandStepsRunAsWritten()
    {
        const QString text = readme();
        const qsizetype at = text.indexOf(QStringLiteral("- Trying an update by hand"));
        QVERIFY2(at >= 0, "the README has no steps for trying an update by hand");
        const QString steps = text.mid(at, text.indexOf(QStringLiteral("\n## "), at) - at);
        QStringList commands;
        const QRegularExpression quoted(QStringLiteral("`(build/tools/[^`]+)`"));
        for (auto it = quoted.globalMatch(steps); it.hasNext();)
            commands << it.next().captured(1);
        QCOMPARE(commands.size(), 3);   // keygen, pack, serve
        testkit::Sandbox sb;
        const QString here = sb.root() + QStringLiteral("/try");   // where the person types the commands
        QVERIFY(QDir().mkpath(here));
        // The example update.ini, and each file it names as the README shows it.
        const QRegularExpression block(QStringLiteral("\n {9}\\[version\\]\n(?: {9}\\S.*\n)+"));
        const QString ini = block.match(steps).captured(0);
        QVERIFY2(!ini.isEmpty(), "no example update.ini");
        const auto write = [&](const QString &name, const QString &content) {
            QVERIFY(QDir().mkpath(QFileInfo(here + QStringLiteral("/pkg/") + name).absolutePath()));
            QFile f(here + QStringLiteral("/pkg/") + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        };
        write(QStringLiteral("update.ini"), dedented(ini));
        QStringList named;
        for (const QString &line : ini.split(QLatin1Char('\n'))) {
            const QString name = line.section(QLatin1Char('='), 1).trimmed();
            if (line.contains(QLatin1Char('=')) && !line.contains(QStringLiteral("release_version")))
                named << name;
        }
        QCOMPARE(named.size(), 4);
        for (const QString &name : std::as_const(named)) {
            // The block under the README's bullet that names the file as its example.
            const QRegularExpression example(QStringLiteral("For example\\s+`%1`[^:]*:\n\n((?: {11}.*\n|\n)+)")
                                                 .arg(QRegularExpression::escape(name)));
            const QString content = example.match(steps).captured(1);
            QVERIFY2(!content.trimmed().isEmpty(), qPrintable(QStringLiteral("no example of ") + name));
            write(name, dedented(content).trimmed() + QLatin1Char('\n'));
        }
        // The file the example file list replaces, in its new version.
        QVERIFY(steps.contains(QStringLiteral("the new\n       `agreement.txt` beside it in `pkg`")));
        write(QStringLiteral("agreement.txt"), QStringLiteral("新的许可协议 1.1\n"));

        const QString tools = QStringLiteral(TAXDESK_BUILD_ROOT) + QStringLiteral("/tools/");
        // A port of its own, so that tests running side by side do not meet.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        for (const QString &command : std::as_const(commands))
            QVERIFY2(command.startsWith(QLatin1String("build/tools/")), qPrintable(command));
        const auto arguments = [&](QString command) {
            command.replace(QStringLiteral(" 8080"), QLatin1Char(' ') + QString::number(port));
            QStringList a = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            a[0] = tools + a[0].mid(12);
            return a;
        };
        QVERIFY(!QFileInfo::exists(here + QStringLiteral("/keys")) && !QFileInfo::exists(here + QStringLiteral("/srv")));
        for (int i = 0; i < 2; ++i) {
            QStringList a = arguments(commands[i]);
            QProcess tool;
            tool.setWorkingDirectory(here);
            tool.start(a.takeFirst(), a);
            QVERIFY(tool.waitForFinished(60000));
            const QString said = QString::fromUtf8(tool.readAllStandardError() + tool.readAllStandardOutput());
            QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, qPrintable(said));
            // The tool speaks to a person in Chinese, as the program does.
            QVERIFY2(!said.contains(QRegularExpression(QStringLiteral("\\b(failed|cannot|written|usage)\\b"))), qPrintable(said));
        }
        for (const QString &made : {QStringLiteral("keys/update.pub"), QStringLiteral("keys/update.key"), QStringLiteral("srv/p.zip"),
                                    QStringLiteral("srv/p.zip.sig")})
            QVERIFY2(QFileInfo::exists(here + QLatin1Char('/') + made), qPrintable(made));
        QCOMPARE(QFile::permissions(here + QStringLiteral("/keys/update.key")) & 0x0077, QFileDevice::Permissions{});
        QVERIFY(readText(here + QStringLiteral("/srv/p.zip.sig")).contains(QStringLiteral("\nversion=1.1\n")));
        // Inside the package, the members are named as they lie in the folder.
        QStringList members = zipMembers(here + QStringLiteral("/srv/p.zip"));
        members.sort();
        QStringList expected = named;
        expected << QStringLiteral("update.ini") << QStringLiteral("agreement.txt");
        expected.sort();
        QCOMPARE(members, expected);

        // Step 4: the server, with the port put in.
        QStringList a = arguments(commands[2]);
        QProcess server;
        server.setWorkingDirectory(here);
        server.start(a.takeFirst(), a);
        QVERIFY(server.waitForStarted(10000));
        auto stop = qScopeGuard([&] {
            server.kill();
            server.waitForFinished(5000);
        });
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += server.readAllStandardOutput()).contains("127.0.0.1:" + QByteArray::number(port)), 20000);
        const QString config = readText(sourceDir() + QStringLiteral("/appfiles/update_cfg.ini"));
        for (const QRegularExpression &key : {QRegularExpression(QStringLiteral("(?m)^APP_Url=")),
                                             QRegularExpression(QStringLiteral("(?m)^APP_DB_NAME=KOVA_ZOVO\\s*$")),
                                             QRegularExpression(QStringLiteral("(?m)^APP_STARTDIR_REG=SOFTWARE\\\\Tallyra\\\\StartDir")),
                                             QRegularExpression(QStringLiteral("(?m)^APP_VERSION_REG=SOFTWARE\\\\Tallyra\\\\Version"))})
            QVERIFY2(config.contains(key), qPrintable(key.pattern()));

        // Step 5: the updater's folder with the shipped settings, APP_Url as
        // the README writes it and the public key of step 1; the program
        // folder and the installed version in the settings; the year
        // database the shipped settings name, in the data folder.
        const QRegularExpression urlLine(QStringLiteral("`(APP_Url=127\\.0\\.0\\.1:8080)`"));
        const QString url = urlLine.match(steps).captured(1);
        QVERIFY2(!url.isEmpty(), "step 5 names no APP_Url");
        const QString bin = sb.root() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        {
            QFile cfg(bin + QStringLiteral("/update_cfg.ini"));
            QVERIFY(cfg.open(QIODevice::WriteOnly));
            cfg.write(QString(config).replace(QRegularExpression(QStringLiteral("(?m)^APP_Url=.*$")),
                                             QString(url).replace(QStringLiteral("8080"), QString::number(port)))
                          .toUtf8());
        }
        QVERIFY(QFile::copy(here + QStringLiteral("/keys/update.pub"), bin + QStringLiteral("/update.pub")));
        const QString prog = sb.root() + QStringLiteral("/prog");
        sb.writeFile(QStringLiteral("prog/agreement.txt"), "许可协议 1.0\n");
        auto &store = settings::SettingsStore::global();
        store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("StartDir"), prog);
        store.writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Version"),
                          QStringLiteral("1.0"));
        sb.makeDatabase(QStringLiteral("KOVA_ZOVO"), {QStringLiteral("create table zovo_dj_nsrxx (nsrid integer, nsrsbh text)"),
                                                     QStringLiteral("insert into zovo_dj_nsrxx values (1, '110101000000001')")});

        // Step 6: the updater, its command really run.
        desk::installLauncher(nullptr);
        const upd::UpdaterConfig c = upd::loadConfig(bin);
        QCOMPARE(c.programFolder, prog);
        upd::TMainFrm w(c);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.locatorAnswered(), 20000);
        sb.boxes.expect(QStringLiteral("更新完成！   "));
        w.findChild<QPushButton *>(QStringLiteral("btnUpdate"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 30000);
        TESTKIT_VERIFY_BOXES(sb);
        QCOMPARE(readText(prog + QStringLiteral("/agreement.txt")), QStringLiteral("新的许可协议 1.1\n"));
        QCOMPARE(store.readString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Version")),
                 QStringLiteral("1.1"));
        sqlsrv::SqlConnection db;
        db.setConnectionText(upd::yearDbConnectionText(sb.server(), QStringLiteral("KOVA_ZOVO")));
        db.open();
        QSqlQuery q = db.exec(QStringLiteral("select version, note from upd_note"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1.1"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("by hand"));
        QVERIFY(!q.next());
    }

    // The package tool, given what no package is, says so in Chinese and
    // writes nothing: a folder that is not there, a key file that is not
    // one, its own usage.
    void packageToolSpeaksChinese_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("no such folder") << QStringList{"pack", "nowhere", "srv/p.zip", "keys/update.key", "1.1"}
                                        << "打包失败：升级包目录nowhere不存在";
        QTest::newRow("usage") << QStringList{"pak"} << "用法：MakeUpdatePackage keygen <密钥目录>";
        QTest::newRow("keys where a file stands") << QStringList{"keygen", "taken/keys"} << "生成密钥失败：无法建立目录";
    }

    void packageToolSpeaksChinese()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, told);
        QTemporaryDir dir;
        {
            QFile taken(dir.filePath(QStringLiteral("taken")));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        QProcess tool;
        tool.setWorkingDirectory(dir.path());
        tool.start(QStringLiteral(TAXDESK_BUILD_ROOT) + QStringLiteral("/tools/MakeUpdatePackage"), arguments);
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY(tool.exitCode() != 0);
        const QString said = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(said.startsWith(told), qPrintable(said));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("srv"))));
    }

    // Every TAXDESK_ variable the README names is read by a script or the program.
    void readmeVariablesAreRead()
    {
        QSet<QString> named;
        const QRegularExpression variable(QStringLiteral("TAXDESK_[A-Z0-9_]+"));
        for (auto it = variable.globalMatch(readme()); it.hasNext();)
            named.insert(it.next().captured(0));
        QVERIFY(!named.isEmpty());
        QString used;
        const QDir source(sourceDir());
        QDirIterator files(sourceDir(), {QStringLiteral("*.sh"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = source.relativeFilePath(files.next());
            // The program and its scripts, not the build folders or the tests.
            if (!path.startsWith(QLatin1String("build")) && !path.contains(QLatin1String("tests/")))
                used += readText(source.filePath(path));
        }
        for (const QString &name : std::as_const(named))
            QVERIFY2(used.contains(QLatin1Char('"') + name + QLatin1Char('"')) || used.contains(QStringLiteral("${") + name),
                     qPrintable(name + QStringLiteral(" is named in the README but nothing reads it")));
    }
};

QTEST_MAIN(TestReadme)
#include "tst_readme.moc"
