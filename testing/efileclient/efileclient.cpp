// The e-filing client stand-in: a small program that holds the client's
// single-instance name, shows a window with the client's caption, and records
// what it was handed (the hand-off values of the settings store, its
// arguments and working folder, and how often it was brought to the front)
// in record.txt of its install folder (the folder above its bin folder).
// The password is recorded only as its SHA-256, never as itself.
//
// A second copy started while one runs brings the first to the front and
// ends. The commands its socket takes: "activate" (answers "raised") and "quit".
// TAXDESK_EFILECLIENT_LIFETIME (milliseconds) ends it after that time.
#include "filingsettings.h"
#include "settingsstore.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QString recordPath()
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(QStringLiteral("record.txt"));
}

struct Record {
    QStringList lines;
    int activations = 0;

    void save() const
    {
        QSaveFile f(recordPath());
        if (!f.open(QIODevice::WriteOnly))
            return;
        QStringList all = lines;
        all << QStringLiteral("activations=%1").arg(activations);
        f.write((all.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        f.commit();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString serverName = filingdb::clientServerName();

    // Another copy runs: bring it forward and end.
    {
        QLocalSocket probe;
        probe.connectToServer(serverName);
        if (probe.waitForConnected(500)) {
            probe.write("activate\n");
            probe.waitForBytesWritten(1000);
            probe.waitForReadyRead(1000);
            return 0;
        }
    }

    Record record;
    record.lines << QStringLiteral("pid=%1").arg(QCoreApplication::applicationPid())
                 << QStringLiteral("arguments=%1").arg(QCoreApplication::arguments().size() - 1)
                 << QStringLiteral("cwd=") + QDir::currentPath();
    auto &store = settings::SettingsStore::global();
    for (const char *name : {"sfend", "tbrq", "ssqr", "sszr", "jbr", "dzsbmk"}) {
        const QString key = QString::fromLatin1(name);
        record.lines << key + QLatin1Char('=') + store.readString(settings::Root::LocalMachine, filingdb::kHandoffKey, key);
    }
    const QString pass = store.readString(settings::Root::LocalMachine, filingdb::kHandoffKey, QStringLiteral("pass"));
    record.lines << QStringLiteral("pass-sha256=")
            + QString::fromLatin1(QCryptographicHash::hash(pass.toUtf8(), QCryptographicHash::Sha256).toHex());

    QWidget window;
    window.setWindowTitle(filingdb::kClientInstanceName);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("电子申报客户端（测试替身）\n填表人：")
                                 + store.readString(settings::Root::LocalMachine, filingdb::kHandoffKey, QStringLiteral("jbr"))));
    window.resize(420, 160);
    window.show();

    QLocalServer server;
    QLocalServer::removeServer(serverName);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(serverName)) {
        record.lines << QStringLiteral("error=") + server.errorString();
        record.save();
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *s = server.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [&, s] {
                while (s->canReadLine()) {
                    const QByteArray command = s->readLine().trimmed();
                    if (command == "activate") {
                        window.showNormal();
                        window.raise();
                        window.activateWindow();
                        ++record.activations;
                        record.save();
                        s->write("raised\n");
                    } else if (command == "quit") {
                        s->write("bye\n");
                        s->flush();
                        QTimer::singleShot(0, &app, &QApplication::quit);
                    }
                }
            });
        }
    });
    record.save();

    bool ok = false;
    const int lifetime = qEnvironmentVariableIntValue("TAXDESK_EFILECLIENT_LIFETIME", &ok);
    if (ok && lifetime > 0)
        QTimer::singleShot(lifetime, &app, &QApplication::quit);
    return app.exec();
}
