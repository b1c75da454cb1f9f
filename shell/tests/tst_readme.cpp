// The README against the program and its scripts: the settings file is where
// the README says (the program's own path, and where setup-efiling.sh writes
// it, XDG_CONFIG_HOME honoured), the client folder is the one it names, every
// variable a script reads is named with its default, and every TAXDESK_
// variable the README names is one something reads.

#include "datafolder.h"
#include "serveradmin.h"
#include "serveraddress.h"
#include "settingsstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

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

    // The steps of trying an update by hand, run as the README writes them:
    // its two MakeUpdatePackage commands make the key pair and the signed
    // package of its example update.ini (the version signed is that file's
    // release_version), and the update server starts with its arguments and
    // serves the package under the application id of the shipped
    // update_cfg.ini, whose keys are the ones the README names.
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
        QTemporaryDir dir;
        const QString keys = dir.filePath(QStringLiteral("keys")), folder = dir.filePath(QStringLiteral("pkg")),
                      srv = dir.filePath(QStringLiteral("srv"));
        for (const QString &d : {keys, folder, srv})
            QVERIFY(QDir().mkpath(d));
        // The example update.ini, and the files it names.
        const QRegularExpression block(QStringLiteral("\\n {9}\\[version\\]\\n(?: {9}\\S.*\\n)+"));
        const QString ini = block.match(steps).captured(0);
        QVERIFY2(!ini.isEmpty(), "no example update.ini");
        const auto write = [&](const QString &name, const QByteArray &content) {
            QFile f(QDir(folder).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        write(QStringLiteral("update.ini"), ini.split(QLatin1Char('\n')).replaceInStrings(QRegularExpression(QStringLiteral("^ +")), QString())
                                                .join(QStringLiteral("\r\n")).toUtf8());
        for (const QString &line : ini.split(QLatin1Char('\n'))) {
            const QString name = line.section(QLatin1Char('='), 1).trimmed();
            if (line.contains(QLatin1Char('=')) && !line.contains(QStringLiteral("release_version")))
                write(name, "x\r\n");
        }
        const QString tools = QStringLiteral(TAXDESK_BUILD_ROOT) + QStringLiteral("/tools/");
        const auto arguments = [&](QString command, quint16 port) {
            command.replace(QStringLiteral("<keys>"), keys).replace(QStringLiteral("<folder>"), folder)
                .replace(QStringLiteral("<srv>"), srv).replace(QStringLiteral("<newest version>"), QStringLiteral("1.1"))
                .replace(QStringLiteral(" [version]"), QString()).replace(QStringLiteral(" 8080"), QLatin1Char(' ') + QString::number(port));
            QStringList a = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            a[0] = tools + a[0].section(QLatin1Char('/'), -1);
            return a;
        };
        for (int i = 0; i < 2; ++i) {
            QStringList a = arguments(commands[i], 0);
            QProcess tool;
            tool.start(a.takeFirst(), a);
            QVERIFY(tool.waitForFinished(60000));
            QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, tool.readAllStandardError().constData());
        }
        for (const QString &made : {keys + QStringLiteral("/update.pub"), keys + QStringLiteral("/update.key"),
                                    srv + QStringLiteral("/p.zip"), srv + QStringLiteral("/p.zip.sig")})
            QVERIFY2(QFileInfo::exists(made), qPrintable(made));
        QVERIFY(readText(srv + QStringLiteral("/p.zip.sig")).contains(QStringLiteral("\nversion=1.1\n")));
        // A port of its own, so that tests running side by side do not meet.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QStringList a = arguments(commands[2], port);
        QProcess server;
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
        // The package is served where the update script names it.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(10000));
        socket.write("HEAD /files/p.zip HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(10000))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200")
                     && answer.contains("Content-Length: " + QByteArray::number(QFileInfo(srv + QStringLiteral("/p.zip")).size())),
                 answer.constData());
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

QTEST_GUILESS_MAIN(TestReadme)
#include "tst_readme.moc"
