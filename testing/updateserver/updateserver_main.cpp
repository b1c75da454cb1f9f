// The update-server stand-in for a person to try an update by hand:
//   UpdateServer <folder> <package.zip> <newest version> [port] [application id]
// serves the package and its .sig from <folder>; put "127.0.0.1:<port>" into
// APP_Url of update_cfg.ini.
#include "updateserver.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4) {
        std::fprintf(stderr, "usage: UpdateServer <folder> <package.zip> <newest version> [port] [application id]\n");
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
    if (!server.start(a.size() > 4 ? quint16(a[4].toUInt()) : 8080)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("update server on %s (application id %s, newest version %s)\n", qPrintable(server.host()),
                qPrintable(s.appName), qPrintable(s.maxVersion));
    std::fflush(stdout);
    return app.exec();
}
