// The e-filing client set up the way the README tells a newcomer: one command
// (scripts/setup-efiling.sh runs `mkefiledb --install`) for the firm's
// taxpayer number, after which the filing layer finds the client's database
// through the written ODBC source and settings, the client program where the
// hand-off starts it, and the firm's number in the client.
#include "filingdb.h"
#include "handoff.h"
#include "settingsstore.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestEfilingSetup : public QObject {
    Q_OBJECT

private slots:
    void oneCommandReachesTheFirstFiling();
    void refusesWithoutTheTaxpayerNumber();
};

namespace {

QString tool()
{
    return qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/mkefiledb");
}

} // namespace

void TestEfilingSetup::oneCommandReachesTheFirstFiling()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    const QString odbcIni = home.filePath(QStringLiteral("odbc.ini"));
    const QString folder = home.filePath(QStringLiteral("efile-client"));
    // A source of the user's own that the set-up must keep.
    {
        QFile f(odbcIni);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Books]\nDriver=SQLite3\nDatabase=/srv/books.db\n\n[TaxDeskEfile]\nDriver=SQLite3\nDatabase=/old.db\n");
    }

    // The settings file's own place, as a person has it: no TAXDESK_SETTINGS.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TAXDESK_SETTINGS"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("ODBCINI"), odbcIni);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tool(), {QStringLiteral("--install"), folder, QStringLiteral("--nsrsbh"), QStringLiteral("91110108MA00000001")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);

    // This process now reads what TaxDesk reads: the default settings file
    // (the same whatever the program's name) and the user's odbc.ini.
    const QByteArray savedSettings = qgetenv("TAXDESK_SETTINGS");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("TAXDESK_SETTINGS");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("ODBCINI", odbcIni.toUtf8());
    settings::SettingsStore::resetDefault();
    auto restore = qScopeGuard([&] {
        filingdb::FFree_Conn();
        qputenv("TAXDESK_SETTINGS", savedSettings);
        if (savedSettings.isEmpty())
            qunsetenv("TAXDESK_SETTINGS");
        qputenv("XDG_CONFIG_HOME", savedConfig);
        if (savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        settings::SettingsStore::resetDefault();
    });
    QCOMPARE(settings::SettingsStore::global().filePath(), config + QStringLiteral("/TaxDesk/settings.reg"));
    QVERIFY(settings::SettingsStore::global().problem().isEmpty());

    QCOMPARE(filingdb::FGet_dzsb_path(), folder);
    QVERIFY(QFileInfo(filingdb::clientProgram(folder)).isExecutable());

    QFile ini(odbcIni);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString iniText = QString::fromUtf8(ini.readAll());
    QVERIFY(iniText.contains(QStringLiteral("[Books]")));
    QVERIFY(!iniText.contains(QStringLiteral("/old.db")));
    QCOMPARE(iniText.count(QStringLiteral("[TaxDeskEfile]")), 1);

    QCOMPARE(filingdb::FInit_Conn(), filingdb::kOk);
    QString number, name;
    QCOMPARE(filingdb::FGet_Nsrxx(number, name), filingdb::kOk);
    QCOMPARE(number, QStringLiteral("91110108MA00000001"));
}

void TestEfilingSetup::refusesWithoutTheTaxpayerNumber()
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAXDESK_SETTINGS"), home.filePath(QStringLiteral("settings.reg")));
    env.insert(QStringLiteral("ODBCINI"), home.filePath(QStringLiteral("odbc.ini")));
    for (const QStringList &args : {QStringList{QStringLiteral("--install"), home.filePath(QStringLiteral("c"))},
                                    QStringList{QStringLiteral("--install"), home.filePath(QStringLiteral("c")),
                                                QStringLiteral("--nsrsbh"), QStringLiteral("9111 0108")}}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool(), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("--nsrsbh")));
        // Nothing written before the refusal.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("settings.reg"))));
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("odbc.ini"))));
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("c"))));
    }
}

QTEST_GUILESS_MAIN(TestEfilingSetup)
#include "tst_efilingsetup.moc"
