#pragma once
// One update run: logon and the version decision, the package's download,
// and, once it has arrived, its signature check, unpacking and the steps of
// its manifest update.ini (file list, SQL script, registry file, final
// command), each only after the one before succeeded. Every stage is reported
// through a numbered status whose answer can cancel the run.

#include "updateservice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace upd {

// What a run needs to know of the installation.
struct RunSettings {
    QString applicationId;
    QString installedVersion;
    QString programFolder;      // the folder that is updated
    QString publicKeyFile;      // the key update packages are signed with
    QString server;             // the year database's server (a data folder or a database server; "" is ".")
    QString databaseName = QStringLiteral("KOVA_Zovo2010");
};

// The connection text of the year database `database` on `server` with the
// installation's database login (see configuredLogin()).
QString yearDbConnectionText(const QString &server, const QString &database);

// The manifest of an unpacked package.
struct VersionInfo {
    QString iniFolder;
    QString fileListName;
    QString cmdPath;
    QString regFilePath;
    QString sqlFilePath;
    QString releaseDate;
    QString releaseVersion;
    QString scriptText;          // the SQL script as written
    QStringList statements;      // its statements as they run (see scriptStatements)
    // The final command may outlive the updater (key `cmd_detached` of
    // section `other` set to 1): started and not waited for. Otherwise the
    // update waits for it and fails when it fails.
    bool cmdDetached = false;
};
// Reads update.ini; throws CheckError naming what is missing. Members are
// found in the manifest's folder and must stay inside it.
VersionInfo loadVersionInfo(const QString &iniPath);

// Whose reading of the script counts when it is searched for transaction
// control: the embedded engine's, a database server's, or either (the
// engine is not known, as when a package is packed).
enum class ScriptEngine { Embedded, Server, Either };
// A line of the package's file list that changes a program file.
struct FileListEntry {
    QString op;       // "A", "U" or "D"
    QString path;     // as written
    QString source;   // the package's file
    QString target;   // the program's file
};
// The lines of the file list that change something, each checked: its path
// inside `programFolder` (never the folder itself) and inside the package,
// and the package holding the file that "A" and "U" put in place. Throws
// CheckError with the first line that fails. No list: nothing.
QList<FileListEntry> fileListEntries(const VersionInfo &info, const QString &packageFolder, const QString &programFolder);
// What the updater checks of an unpacked package before it changes
// anything, in this order: update.ini and the members it names (inside the
// package and present), the script (no statement that controls a transaction
// as `engine` reads it), the file list (fileListEntries) and the final
// command (a program, or a script whose first line names its interpreter
// with "#!"). Throws CheckError with the first problem; answers the
// manifest (and, when asked, the file list's entries). The package tool
// refuses with it, when it packs, what the updater would refuse.
VersionInfo checkPackage(const QString &packageFolder, const QString &programFolder, ScriptEngine engine,
                         QList<FileListEntry> *entries = nullptr);
// The statements of a script as the year database's engine will run them
// (`server`: PostgreSQL, else the embedded engine): the text split at every
// "^", whatever surrounds it; in each piece every "--" comment taken out up
// to the end of its line (not inside a string or a quoted name), then the
// piece's lines joined with nothing between them (a line ends with a blank
// where the statement needs one) and the piece trimmed. An empty piece stays
// (it runs nothing); an empty last piece is dropped. Empty, with the reason in
// *refusal, when a comment cannot be taken out safely: a "--" inside a
// dollar-quoted body that goes on to the next line, or, on a server, one
// whose place depends on how '…' strings read backslashes.
QStringList scriptStatements(const QString &text, bool server, QString *refusal = nullptr);
// The first statement within `statement` (a script's piece, which may hold
// several separated by ";") that starts, ends or marks a transaction (begin,
// start transaction, commit, end, rollback, abort, savepoint, release, set
// transaction, prepare transaction), as written; empty when none. Words are
// read as the engine reads them (`server`: PostgreSQL, else the embedded
// engine): not inside strings, quoted names, comments, a function's or DO
// block's quoted body, or a trigger's body; and only at a statement's start.
QString transactionControl(const QString &statement, bool server);

// Unpacks every member into an empty folder. Nothing is written when any
// member would leave the folder (a "..", an absolute name, a link), when the
// members would come to more than maxTotal bytes (when not negative) or more
// than the folder's disk has free. False with a reason when the archive cannot
// be read or unpacked; what was written then stays for the caller to remove.
bool extractArchive(const QString &archive, const QString &folder, QString *error, qint64 maxTotal = -1);

// What the maker signed about a package: its version, size and SHA-256 digest.
struct PackageStatement {
    QString version;
    qint64 size = -1;
    QByteArray sha256;   // raw bytes
    qint64 unpacked = -1;   // the members' size once unpacked
};
// Reads the statement text served beside a package (".sig") and checks its
// signature with the key in keyFile. False with the reason when the statement
// is missing, malformed, of the earlier bare-signature kind or not signed by
// that key.
bool readSignedStatement(const QByteArray &text, const QString &keyFile, PackageStatement *statement, QString *error);
// The SHA-256 digest and size of a file; false when it cannot be read.
bool fileDigest(const QString &file, QByteArray *sha256, qint64 *size);

// Replacing the program's files keeps each replaced or deleted file in the
// folder "rollback" of the work folder, and a journal there lists every change
// (target, its temporary new file, where the old one was put; no saved name
// when the target is new). Until every step of the update has succeeded the
// journal stays, so a run that is cut off can be undone at the next start.
// The year database as it was before the update's script: the copy made
// then, and the record the script's transaction writes first (its version
// and digest), which is in the database exactly when the transaction was
// committed, whole or in part.
struct DatabaseUndo {
    QString server;    // the year database's server, as the settings name it
    QString name;      // the year database
    QString copy;      // the copy made before the script
    QString version;
    QString digest;
};
struct JournalEntry {
    QString target;
    QString temp;
    QString saved;
    // Not a file: the registry values the update wrote, put back from this
    // file (the values as they were, in the registry file's own dialect).
    QString registryUndo;
    // Not a file: the year database, put back from the copy made before the
    // script when the script's record shows the script changed it (an entry
    // of this kind has a copy named).
    DatabaseUndo database = {};
};
QString rollbackFolder(const QString &workFolder);
// Writing the journal also notes its work folder in the user's own folder, so
// that the next start finds it whatever the update's registry file changed
// (the program folder's setting among them); the note goes with the journal.
bool writeJournal(const QString &workFolder, const QList<JournalEntry> &entries, QString *error);
enum class Interrupted { None, Undone, Failed };
// What undoing put back beyond the files and the registry values.
struct UndoOutcome {
    bool databaseRestored = false;   // from the copy made before the script
    QString databaseCopy;
};
// Puts back what an unfinished update changed, as its journal lists it: the
// new files put in beside their targets go, replaced and deleted files come
// back, added ones go, the registry values it wrote get their old values, and
// a year database the script changed (committed, whole or in part) is
// restored from the copy made before it. When anything cannot be put back the
// journal stays (Failed), so that the next start tries again.
Interrupted undoInterruptedUpdate(const QString &workFolder, QString *error, UndoOutcome *outcome = nullptr);
// The work folder of an unfinished update as noted when its journal was
// written; empty when none is unfinished.
QString interruptedUpdateFolder();
// What a run leaves in the work folder once it is over (the unpacked package,
// downloaded and refused packages, their statements); a download that can go
// on later (its map and data file) stays unless `downloadsToo`.
void clearWorkFolder(const QString &workFolder, bool downloadsToo = false);
// How long the final command may run before the update counts as failed.
void setCommandTimeout(int milliseconds);
// The update is complete: the journal and the kept files go.
bool commitJournal(const QString &workFolder, QString *error);

class UpdateMgr {
public:
    UpdateMgr(const QString &workFolder, const QString &host, const RunSettings &settings);
    ~UpdateMgr();
    UpdateMgr(const UpdateMgr &) = delete;
    UpdateMgr &operator=(const UpdateMgr &) = delete;

    enum Result { Current = 1, Downloading = 2, Cancelled = 3, ServiceError = 4 };
    // The synchronous part: logon, version decision, the download's start, logoff.
    int execute();
    // Runs when the download has stopped: checks and applies the package.
    void onFinish();
    // Applies a package file already on disk (the asynchronous part's work).
    bool apply();

    bool doStatus(int code);

    QString workFolder;
    QString errorText;       // the service error of result 4
    QString failure;         // why applying failed; empty when it succeeded
    QString serverVersion;
    QString packageFile;
    bool cancelled = false;
    bool applied = false;
    std::function<void(int code, bool &cancel)> onStatus;
    std::function<void(qint64 position, bool &cancel, qint64 total)> onProgress;

    DownloadMgr &service() { return *m_service; }

private:
    bool applyPackage();
    bool unzip(const QString &staging);
    bool applyFileList(const QList<FileListEntry> &entries);
    bool applySql(const VersionInfo &info);
    bool applyRegistry(const VersionInfo &info);
    bool runCommand(const VersionInfo &info, const QString &staging);
    bool fail(const QString &why);
    void putFilesBack();
    bool saveJournal(QString *why);
    // Before the download: the package's signed statement, kept beside where
    // the package will be; refuses a package not newer than the installed one
    // or too large for the free disk space.
    void checkBeforeDownload(const QString &packageUrl, const QString &localFile);
    bool acceptStatement(const QByteArray &text, QString *why);
    // A package that arrived in a run that ends without applying it stays for
    // the next run when it is whole and what was signed.
    void keepWholePackage();

    RunSettings m_settings;
    PackageStatement m_statement;   // of the package being applied
    bool m_journalWritten = false;  // the journal lists what can be put back
    bool m_filesSwapped = false;    // a program file was replaced, added or deleted
    bool m_registryWritten = false; // the registry file was imported
    bool m_sqlApplied = false;      // the script's changes are in the database
    bool m_scriptRanBefore = false; // an earlier run had left them there
    QList<JournalEntry> m_journal;
    bool m_keepStaging = false;     // a detached final command still uses the unpacked package
    bool m_hasFileList = false;     // the package has a file list (its entries may change nothing)
    bool m_executing = false;       // the synchronous part runs
    bool m_finishPending = false;   // the download ended while it ran
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<DownloadMgr> m_service;
};

} // namespace upd
