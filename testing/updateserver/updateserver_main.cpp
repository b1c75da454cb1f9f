// The update-server stand-in for a person to try an update by hand:
//   UpdateServer <folder> <package.zip> <newest version> [port] [application id]
// serves the package and its .sig from <folder>; put "127.0.0.1:<port>" into
// APP_Url of update_cfg.ini.
#include "updateserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {
void say(FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4) {
        say(stderr, QStringLiteral("用法：UpdateServer <目录> <升级包.zip> <最新版本> [端口] [应用程序标识]"));
        return 2;
    }
    updsrv::UpdateServer server;
    updsrv::UpdateServer::Settings s;
    s.folder = a[1];
    s.packageName = a[2];
    s.maxVersion = a[3];
    if (a.size() > 5)
        s.appName = a[5];
    server.setSettings(s);
    // The package and its signed statement are served from the folder; one
    // that is missing is told now rather than as a 404 in the updater.
    for (const QString &name : {s.packageName, s.packageName + QStringLiteral(".sig")})
        if (!QFileInfo(QDir(s.folder).filePath(name)).isFile())
            say(stderr, QStringLiteral("注意：%1中没有%2").arg(QDir::toNativeSeparators(s.folder), name));
    bool portOk = true;
    const uint port = a.size() > 4 ? a[4].toUInt(&portOk) : 8080;
    if (!portOk || port > 65535) {
        say(stderr, QStringLiteral("端口%1无效：请给出0到65535之间的数").arg(a[4]));
        return 2;
    }
    if (!server.start(quint16(port))) {
        say(stderr, QStringLiteral("无法在127.0.0.1:%1上监听（端口已被占用，或没有使用该端口的权限）").arg(port));
        return 1;
    }
    say(stdout, QStringLiteral("升级服务器在%1上运行（应用程序标识%2，最新版本%3），按Ctrl+C结束")
                    .arg(server.host(), s.appName, s.maxVersion));
    return app.exec();
}
