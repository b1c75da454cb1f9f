#include "serveraddress.h"

#include "datafolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace sqlsrv {

QString ServerAddress::text() const
{
    if (!onServer())
        return QDir::toNativeSeparators(folder);
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

bool namesHost(const QString &server, QString *host, int *port)
{
    // A DNS name (letters, digits, dots, hyphens; underscores, which some
    // office networks use), an IPv4 address, or an IPv6 address in brackets;
    // then an optional port.
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?))(?::([0-9]{1,5}))?$)"));
    const QRegularExpressionMatch m = re.match(server.trimmed());
    if (!m.hasMatch())
        return false;
    int p = kDefaultServerPort;
    if (m.hasCaptured(3)) {
        p = m.captured(3).toInt();
        if (p < 1 || p > 65535)
            return false;
    }
    if (host)
        *host = m.hasCaptured(1) ? m.captured(1) : m.captured(2);
    if (port)
        *port = p;
    return true;
}

bool resolveAddress(const QString &server, ServerAddress *address, QString *error, bool embeddedOnly)
{
    ServerAddress a;
    const QString s = server.trimmed();
    const bool defaultFolder = s.isEmpty() || s == QLatin1String(".")
        || s.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    // A path is a folder (or the folder error it always was); only a name
    // that can be nothing but a host names a server.
    if (defaultFolder || QFileInfo(s).isAbsolute() || !namesHost(s, &a.host, &a.port) || embeddedOnly) {
        a.folder = resolveServer(s, error);
        if (a.folder.isEmpty())
            return false;
        a.host.clear();
        a.port = kDefaultServerPort;
    } else {
        a.engine = Engine::PostgreSql;
    }
    if (address)
        *address = a;
    return true;
}

} // namespace sqlsrv
