#pragma once
// Which engine a server name stands for: the one rule of the system.
//
//   "", ".", "(local)", "localhost"  the embedded engine on the default data folder
//   an existing absolute folder       the embedded engine on that folder
//   host or host:port                 a PostgreSQL server (port 5432 when none is
//                                     given; an IPv6 address in brackets: [::1]:5432)
//
// The embedded engine keeps one SQLite file per database in its folder (see
// datafolder.h); a PostgreSQL server serves the year databases of an office
// with several workstations. "localhost" keeps meaning the default data
// folder: a server on the workstation itself is named 127.0.0.1. Connections
// to the accounting package's account sets are always embedded (see
// kEmbeddedOnly in sqlconnection.h): a host name there stays an error.

#include <QString>

namespace sqlsrv {

enum class Engine { Embedded, PostgreSql };

struct ServerAddress {
    Engine engine = Engine::Embedded;
    QString folder;    // embedded: the data folder
    QString host;      // PostgreSQL: the host name or address (an IPv6 one without brackets)
    int port = 5432;

    bool onServer() const { return engine == Engine::PostgreSql; }
    // How the server is named in a message: "host:port" or the folder.
    QString text() const;
};

inline constexpr int kDefaultServerPort = 5432;

// The engine and place a server name stands for; false with a message (in
// Chinese) when it stands for none: a folder that does not exist, a name
// that is neither a folder nor a host, or a host where only the embedded
// engine may serve (`embeddedOnly`).
bool resolveAddress(const QString &server, ServerAddress *address, QString *error, bool embeddedOnly = false);

// True for a name of the form host[:port] (no check that such a host exists).
bool namesHost(const QString &server, QString *host = nullptr, int *port = nullptr);

} // namespace sqlsrv
