#pragma once
// Inside the test kit: what its parts (sandbox.cpp, testserver.cpp,
// databasefaults.cpp, diskfaults.cpp, otherprocesses.cpp, serverlink.cpp)
// share. Nothing here is for the tests, which include testkit.h.

#include "serveraddress.h"
#include "serveradmin.h"

#include <QString>
#include <QStringList>

namespace testkit::detail {

// testserver.cpp

// The login and the address the kit reaches the tests' server with.
sqlsrv::ServerLogin testLogin();
sqlsrv::ServerAddress testAddress();
// Makes the sandbox database `name` on the test server (a copy of
// `source` when given). One of that name left by a test that ended early
// is dropped first; one that no test made stops the program: the tests run
// on a throwaway cluster only.
void makeServerDatabase(const QString &name, const QString &source = QString());
// The databases this program's sandboxes hold on the test server.
QStringList &liveServerDatabases();
#ifdef Q_OS_LINUX
// Renames this program's sandbox databases on the server out of the way of a
// child that makes its own of the same names (a server holds one database of
// a name); the program's connection to them is closed meanwhile. Empty, or
// why it could not be done.
QString lendServerDatabases();
// Gives the lent databases their names back (what the child left of its own
// is removed first) and opens the program's connection again.
QString takeBackServerDatabases();
#endif
#ifdef TESTKIT_HAS_CORE
// The database on the test server that a sandbox's year database of `year`
// is copied from: the run's template when this build filled it from this
// catalogue, else this program's own, built at its first use.
QString serverYearTemplate(int year);
#endif

#ifdef Q_OS_LINUX
// diskfaults.cpp

// Runs the current test function (and data row) again in a child process in
// namespaces of its own (`unshare` with `unshareFlags`, -rm: a private mount
// namespace, seen by nobody else, gone with the child), after `script` has
// prepared it; the outer test passes, fails or skips as the child did. The
// script gets the child's command line as its arguments and must end with
// `exec "$@"`; exit 77 means "could not". The sandboxes' databases on a
// server are lent to the child meanwhile.
void rerunInOwnNamespace(const QString &script, const QStringList &scriptArgs, const QString &envName,
                         const QString &envValue, const QString &what, const QString &unshareFlags);

// serverlink.cpp

// The way from the test's own network to the tests' server (empty outside one).
QString ownNetworkServer();
#endif

} // namespace testkit::detail
