#pragma once
// Test fixtures shared by every subsystem's tests: a temporary program folder
// and data folder, a private settings store, scripted boxes and dialogs, and
// (with CoreKit) a year database built from the catalogue.

#include "clock.h"
#include "dialogservice.h"
#include "launcher.h"
#include "scriptedmessages.h"

#include <QList>
#include <QMutex>
#include <QRectF>
#include <QSemaphore>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

class QWidget;

namespace sqlsrv {
class SqlConnection;
}

namespace testkit {

// The source folder of the project (for fixtures kept in the repository).
QString sourceDir();

// The engine the year databases of the tests run on, by one switch:
// TAXDESK_TEST_ENGINE "embedded" (the default) or "postgresql". On
// "postgresql" the server is TAXDESK_TEST_PGSERVER (host:port), its login
// TAXDESK_TEST_PGUSER and TAXDESK_TEST_PGPASSWORD; scripts/with-postgresql.sh
// starts a throwaway cluster and sets them. CMake registers a test for the
// server with taxdesk_add_test(... ENGINES embedded postgresql), which adds
// "<name>@postgresql" with the switch set. A test written for both engines
// uses Sandbox::server() where it names a server, Sandbox::makeDatabase()
// or makeYearDb() for its databases, and calls TESTKIT_REQUIRE_ENGINE() in
// its initTestCase().
bool onServer();
// The server of the tests ("host:port"; empty on the embedded engine).
QString testServer();
// Why the tests cannot run on the engine asked for: no server named, or it
// cannot be reached with the login (empty when they can; always on the
// embedded engine).
QString engineUnavailable();
// True where a server that is not there fails the tests instead of skipping
// them (CI sets TAXDESK_REQUIRE_POSTGRESQL=1).
bool engineRequired();

#ifdef TESTKIT_HAS_CORE
// A run of the tests fills the year databases once, in the cluster that
// every test program's server is a copy of (CTest's yeartemplates@postgresql,
// scripts/with-postgresql.sh --fill-template): a database "kova_tpl_<year>"
// per year, which no session may open, marked with the catalogue, schema
// version and libraries that built it. A program copies its sandboxes' year
// databases from it only when the mark is its own; otherwise (another build,
// a changed catalogue, a server without them) it builds its own. Fills the
// one of `year` on the test server, replacing one there; false with why not.
bool fillRunYearTemplate(int year, QString *error);
#endif

// A sandbox for one test: its own program folder (with the build's read-only
// program files linked in), data folder, user's folders, runtime folder
// (XDG_RUNTIME_DIR, also for the programs the test starts) and settings file;
// boxes, dialogs and launches are scripted and recorded. Everything is
// restored on destruction. So nothing another process of the machine holds
// (a running client, a lock) reaches the test.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString programDir() const { return m_root.path() + QStringLiteral("/program"); }
    QString dataDir() const { return m_root.path() + QStringLiteral("/data"); }
    QString settingsFile() const { return m_root.path() + QStringLiteral("/settings.ini"); }
    // The user's own folders (desk::userFolder, desk::exportFolder) lie below it.
    QString userDir() const { return m_root.path() + QStringLiteral("/user"); }
    // The runtime folder of the test's user (single-instance names, sockets).
    QString runtimeDir() const { return m_root.path() + QStringLiteral("/run"); }
    // Writes a file below the sandbox root (folders created); answers its path.
    QString writeFile(const QString &relative, const QByteArray &content) const;

    // The server a connection text or the login's server box names for the
    // tests' databases: "." (the sandbox's data folder) on the embedded
    // engine, the test server's "host:port" on the server. On the server the
    // sandbox's settings carry the test server's login (DbUser, DbPassword).
    QString server() const;
    // Makes the database `name` on the tests' engine, empty but for
    // `statements` (and, on the server, the functions the year database's SQL
    // needs that the server lacks, see Dialect::functionsScript): a file in
    // dataDir() (replacing one there), or a database of the test server,
    // removed with the sandbox. A database of that name on the server that no
    // test made stops the test program: the tests run on a throwaway cluster,
    // never on an office's server. Answers the name.
    QString makeDatabase(const QString &name, const QStringList &statements = {}) const;

    // A database that a program the test runs (mkyeardb) makes on the test
    // server, or that it keeps there: removed with the sandbox as the ones
    // it made (when it exists by then). Nothing on the embedded engine.
    void removeWithSandbox(const QString &name) const;

#ifdef TESTKIT_HAS_CORE
    // Builds the year database of `year` from the catalogue into dataDir()
    // and answers its database name (KOVA_ZOVO for 2008, KOVA_ZOVO<year> else).
    QString makeYearDb(int year = 2008) const;
    // Builds that year database and points the shared connection Conn at it.
    void openYearDb(int year = 2008);
#endif

    desk::ScriptedMessages boxes;
    desk::ScriptedDialogs fileDialogs;
    desk::RecordingLauncher launches;

private:
    QTemporaryDir m_root;
    void keepOnServer(const QString &name) const;   // removed with the sandbox
    mutable QStringList m_serverDatabases;   // made on the test server, removed at the end
    QByteArray m_oldSettingsEnv;
    bool m_hadSettingsEnv = false;
    QByteArray m_oldRuntimeEnv;
    bool m_hadRuntimeEnv = false;
};

// While it lives, every file this process writes fails with an error once it
// would grow beyond `bytes`, as on a full disk (a file-size limit; the signal
// the system sends for it is ignored meanwhile). isActive() is false where no
// such limit exists; the test then skips.
class DiskFullAfter {
public:
    explicit DiskFullAfter(qint64 bytes);
    ~DiskFullAfter();
    DiskFullAfter(const DiskFullAfter &) = delete;
    DiskFullAfter &operator=(const DiskFullAfter &) = delete;
    bool isActive() const { return m_active; }

private:
    bool m_active = false;
    quint64 m_oldSoft = 0;
    quint64 m_oldHard = 0;
    void *m_oldHandler = nullptr;
};

// A real full disk: the test function runs a second time in a child process,
// in a private mount namespace where a small tmpfs is mounted on a folder of
// its own (no administrator rights needed where the system allows user
// namespaces). A test function written for it looks like this:
//
//     void exportOnAFullDisk()
//     {
//         const QString disk = testkit::smallDisk();
//         if (disk.isEmpty())
//             return testkit::runOnSmallDisk();   // passes, fails or skips as the child did
//         ... // here `disk` is the small file system
//     }
//
// Keep such functions without a data table: the child runs the whole function.
QString smallDisk();
// The outer half; QSKIPs with the reason where no small file system can be mounted.
void runOnSmallDisk(int kilobytes = 512);
// Fills the file system that holds `folder` up to the last byte (one file
// "filler" in it); false when it could not be filled.
bool fillDisk(const QString &folder);

// Printed pages read back with poppler-utils (pdftotext), as a person finds
// them: the text that search and copy give, each page's size and where its
// text lies on it. hasPdfTools() is false where poppler-utils is missing.
bool hasPdfTools();
struct PdfPage {
    QSizeF size;     // points
    QRectF ink;      // points from the top left: the box around all its words
    QString text;    // its words, in reading order, without blanks
    QList<QRectF> words;   // each word's box
    QStringList wordTexts; // each word's text
};
QList<PdfPage> pdfPages(const QString &pdf);
// The words of every page, without blanks.
QString pdfText(const QString &pdf);

// Lines of a shell script (a program that is waited for) that start one
// background child for each of `ways`, each in its own way of leaving its
// parent: "in its group" (a plain background job), "setsid" (a session of its
// own), "setpgid" (a process group of its own, setpgid(0, 0)) or "double
// fork" (orphaned at once, in a session of its own). Each writes its process
// id and that of its own child (a sleep) to `folder`/pids, and after
// `lateAfterSeconds` appends a line to `folder`/late; the lines return once
// every child runs.
QByteArray backgroundChildren(const QString &folder, const QStringList &ways, int lateAfterSeconds);
// How many of the processes whose ids `pidFile` lists (one a line) still
// live (a zombie has ended); -1 when the file lists none.
int liveProcesses(const QString &pidFile);

// One part of a zip archive (an .xlsx workbook's xml), as text; empty when missing.
QString zipEntry(const QString &archive, const QString &entry);

// A folder or file that nobody may write, also for an administrator (who
// writes into read-only files and folders whatever their permissions): the
// current test function (with its data row) runs again in a child process in
// a private mount namespace, where `readOnly` bind-mounts the path read-only.
//
//     if (testkit::mayWriteReadOnly(folder) && !testkit::inOwnMountNamespace())
//         return testkit::runInOwnMountNamespace();   // passes, fails or skips as the child did
//     ... testkit::readOnly(folder) ...               // permissions, or the read-only mount
//
bool inOwnMountNamespace();
void runInOwnMountNamespace();
// True when this user can write into `path` after its write permissions are taken away.
bool mayWriteReadOnly(const QString &path);
// Takes the write permissions away; in the child, also bind-mounts `path`
// read-only. False (with the reason in `why`) when neither holds.
bool readOnly(const QString &path, QString *why = nullptr);

// A database server that stops answering, as a cut cable or a stalled host
// leaves it: no reply, no reset. The current test function runs again in a
// child process with a network of its own (`unshare -rmn`), which reaches
// the tests' server through this process; there the program connects to the
// server through a ServerLink, which can be frozen: it stops forwarding and
// every packet on its address vanishes (a relay alone would not do: the
// kernel beside it would still acknowledge what the program sends). Only
// on the server engine. A test function written for it:
//
//     void saveWhileTheServerIsFrozen()
//     {
//         if (!testkit::inOwnNetwork())
//             return testkit::runInOwnNetwork();   // passes, fails or skips as the child did
//         testkit::ServerLink link;
//         ... // the program names link.server() as its server; link.freeze(), link.thaw()
//     }
//
// In the child, testServer() (and with it the sandboxes) reaches the server
// on a path that never freezes.
bool inOwnNetwork();
void runInOwnNetwork();

class ServerLink {
public:
    ServerLink();
    ~ServerLink();
    ServerLink(const ServerLink &) = delete;
    ServerLink &operator=(const ServerLink &) = delete;

    // Empty once the link is up; else why it is not (the test should fail).
    QString problem() const { return m_problem; }
    // The server as the program names it ("address:port").
    QString server() const { return m_server; }
    // Stops forwarding: nothing more reaches either side, no side is
    // closed, and a new connection cannot be made.
    void freeze();
    // The server is reachable again; what was connected while it was
    // frozen stays cut off (it never reached the server), as after a cable
    // put back once the program has given up.
    void thaw();
    // Freezes as soon as a connection sends `marker` (the statement that
    // carries it never reaches the server).
    void freezeWhenSent(const QByteArray &marker);
    bool frozen() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_server;
    QString m_problem;
};

// A database server that is down (its port refuses every connection, as a
// server stopped or restarting does) and comes back up: the tests' server
// reached through a port of this process on 127.0.0.1, which up() opens and
// down() closes, cutting what was connected. Starts down. Only on the
// server engine; needs no network of its own.
class ServerOutage {
public:
    ServerOutage();
    ~ServerOutage();
    ServerOutage(const ServerOutage &) = delete;
    ServerOutage &operator=(const ServerOutage &) = delete;

    QString problem() const { return m_problem; }
    // The server as the program names it ("127.0.0.1:port").
    QString server() const { return m_server; }
    bool up();
    void down();
    bool isUp() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_server;
    QString m_problem;
};

// Runs `statements` on an SQLite file through a connection of its own, as
// another program would; answers the first column of the last statement's
// first row. A statement that fails stops the test program.
QVariant onFile(const QString &file, const QStringList &statements);
// The SHA-1 of a file's bytes (empty when it cannot be read).
QByteArray fileHash(const QString &file);

#ifdef TESTKIT_HAS_CORE
// The same on the database `name` of the tests' engine (a file of the
// sandbox's data folder, or a database of the test server). The year
// database's version and mark are written as on the embedded engine
// ("pragma user_version = N", "pragma application_id = N"): on a server
// they are the settings rows that engine keeps them in (left alone where
// the database has no settings table).
QVariant onDatabase(const Sandbox &sb, const QString &name, const QStringList &statements);
// What the database `name` of the tests' engine holds, to tell whether
// anything changed it: the file's bytes on the embedded engine; on a server
// every table with its columns and rows, the views, the version and mark,
// and that no schema of an upgrade stayed behind.
QByteArray databaseState(const Sandbox &sb, const QString &name);

// Makes `table` refuse the writes of `event` ("insert", "update" or
// "delete") with `message`, for the rows where `when` holds (a condition on
// new./old.; empty: every row), on either engine, until allowWrites() with
// the same name: for tests of a save that must leave nothing behind when a
// statement half-way fails. On a server `code`, when given, is the error's
// SQLSTATE (a failure of the server's own kind, "22P02", "22012"; otherwise
// P0001, a rule of the database refusing).
void refuseWrites(sqlsrv::SqlConnection &conn, const QString &name, const QString &event, const QString &table,
                  const QString &when, const QString &message, const QString &code = QString());
void allowWrites(sqlsrv::SqlConnection &conn, const QString &name, const QString &table);

// Another workstation saving into the same database: on its own thread and
// connection it starts a write transaction (holding the database's write
// lock), runs `statement`, releases `locked`, holds the lock for `holdMs`
// and commits. The database is named by its file in the sandbox's data
// folder ("<dataDir>/<name>.db"); on the server it is the test server's
// database of that name.
class OtherWorkstation : public QThread {
public:
    OtherWorkstation(const QString &file, const QString &statement, int holdMs)
        : m_file(file), m_statement(statement), m_hold(holdMs) {}
    ~OtherWorkstation() override { wait(); }
    QSemaphore locked;
    bool committed = false;

protected:
    void run() override;

private:
    QString m_file;
    QString m_statement;
    int m_hold;
};
#endif

// A backend of the tests' server that stops as a server stalled on its disk
// looks: the process is stopped (SIGSTOP) while its kernel still takes and
// acknowledges what is sent to it. A thread of its own asks the server
// `which` (a statement answering a backend's pid: "select pid from
// pg_stat_activity where …") every few milliseconds, on a session of its
// own, and stops the first backend it names. Every backend it stopped runs
// again (SIGCONT) at resume() and at the latest when it goes.
class BackendStop {
public:
    explicit BackendStop(const QString &which);
    ~BackendStop();
    BackendStop(const BackendStop &) = delete;
    BackendStop &operator=(const BackendStop &) = delete;

    // The stopped backend's pid (0 while none is stopped yet); why the
    // watch could not run, when it could not.
    int pid() const { return m_pid.load(); }
    bool stopped() const { return m_pid.load() != 0; }
    QString problem() const;
    // Lets the stopped backend run again.
    void resume();

private:
    void watch();
    QString m_which;
    std::atomic<int> m_pid{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_resumed{false};
    mutable QMutex m_mutex;
    QString m_problem;
    std::thread m_thread;
};

// The server's processes of the tests' server, as pg_stat_activity lists
// them: true once `pid` is no longer among them (within `withinMs`).
bool backendGone(int pid, int withinMs);

#ifdef TESTKIT_HAS_CORE
// Another workstation as a program of its own: the test program started
// again with "--other-workstation", the year database of `sb` and
// `arguments`. Its main (TESTKIT_MAIN_WITH_OTHER_WORKSTATION) hands such a
// start to the test's routine, which logs in by otherWorkstationLogin(),
// works when told "go" and prints what it was told, a line at a time.
class OtherProgram {
public:
    OtherProgram(const Sandbox &sb, const QStringList &arguments);
    ~OtherProgram();
    // Empty once the other program logged in; else why not.
    QString startProblem() const { return m_problem; }
    // Tells the logged-in program to start its work.
    void go();
    // Waits for the program's end: the lines it printed after logging in
    // (empty, with the reason in `problem`, when it did not end well).
    QStringList finish(QString *problem);

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_problem;
};

// In the other program's routine: logs in to the year database named by
// the first two of `args` (as OtherProgram passes them), says so and waits
// for "go". False (with the reason printed) when it cannot log in.
bool otherWorkstationLogin(const QStringList &args);
#endif

// Runs the QtTest object `test` under a screen of an office's size (1280 x
// 800) instead of the offscreen platform's 800 x 600, for tests of what a
// window shows at its size: a main() of its own calls it in place of
// QTEST_MAIN. The platform stays offscreen.
int execOnOfficeScreen(QObject *test, int argc, char **argv);
// The same on a screen of the size given (a laptop's 1366 x 768).
int execOnScreen(QObject *test, int argc, char **argv, const QSize &screen);
// What a shown window keeps out of view, one line each; empty when it shows
// everything: the window larger than its screen, or smaller than its layout
// asks while the screen has room; a visible command (button) outside the
// window; a grid whose visible columns do not all fit side by side (a
// horizontal scroll bar).
QString whatTheWindowHides(QWidget *window);

} // namespace testkit

// The main() of a test program with another workstation of its own
// (testkit::OtherProgram): `routine(arguments)` answers such a start.
#define TESTKIT_MAIN_WITH_OTHER_WORKSTATION(TestObject, routine)                        \
    int main(int argc, char **argv)                                                     \
    {                                                                                   \
        QApplication app(argc, argv);                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                        \
        const QStringList args__ = app.arguments();                                     \
        if (args__.value(1) == QLatin1String("--other-workstation"))                    \
            return routine(args__.mid(2));                                              \
        TestObject tc;                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                      \
        return QTest::qExec(&tc, argc, argv);                                           \
    }

// In a test program's initTestCase(): skips the whole program when the
// engine asked for is not there (the server not named or not reachable), or
// fails it where that is required (CI). CTest reports the skipped server
// variant as skipped by the words "PostgreSQL variant not run".
#define TESTKIT_REQUIRE_ENGINE()                                                          \
    do {                                                                                \
        const QString why__ = testkit::engineUnavailable();                              \
        if (!why__.isEmpty()) {                                                          \
            if (testkit::engineRequired())                                               \
                QFAIL(qPrintable(QStringLiteral("the PostgreSQL server is required: ") + why__)); \
            QSKIP(qPrintable(QStringLiteral("PostgreSQL variant not run: ") + why__));    \
        }                                                                               \
    } while (0)

// Fails the current test when a box came that the script did not expect, or an
// expected one never came.
#define TESTKIT_VERIFY_BOXES(sandbox)                                                     \
    do {                                                                                \
        const QString problems__ = (sandbox).boxes.problems();                           \
        QVERIFY2(problems__.isEmpty(), qPrintable(problems__));                          \
    } while (0)
