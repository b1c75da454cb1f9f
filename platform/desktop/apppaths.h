#pragma once
// Where the program's files are. Read-only files come from the program folder
// (the executable's folder, or TAXDESK_PROGRAM_DIR). The files the system
// writes for itself (logs, traces, backups, working copies) and the folders
// exports propose live in the user's own folders, never in the program
// folder: an installed one is read-only, and a shared one would leave one
// firm's data where every user of the program reads it. Only the default data
// folder keeps its place beside the program when that folder is writable.

#include <QString>

namespace desk {

// The program folder, without a trailing separator.
QString programFolder();
// Overrides the program folder for this process (tests); empty restores it.
void setProgramFolder(const QString &folder);
// A file or folder below the program folder ("Template/x.txt").
QString programFile(const QString &relative);
// The default data folder's place ("data"): below the program folder when it
// is writable, else in the user's own folder; created when missing.
QString writableFolder(const QString &relative = QString());

// The user's own folder for the files the system writes for itself ("Log",
// "BACKUP", "" for the top); created when missing.
QString userFolder(const QString &relative = QString());
// The folder an export proposes before the user picks one: below the user's
// documents folder ("xml", "" for the documents folder); created when missing.
QString exportFolder(const QString &relative = QString());
// What an export's save dialog proposes: `fileName` in the user's documents
// folder (exportFolder()), characters no file name can hold turned into
// "_". Pressing Enter in the dialog therefore never writes into the program
// folder or wherever the program happened to be started from.
QString exportProposal(const QString &fileName);
// Puts the user's folders below `folder` for this process (tests, which must
// not write into the real home folder); empty restores them.
void setUserFolder(const QString &folder);

// The user's own runtime folder, where the names that other programs of the
// same user look for live (single-instance locks, local sockets):
// XDG_RUNTIME_DIR when it is set, else a folder of the user's own (mode
// 0700). Never the shared temporary folder, and never the runtime folder Qt
// falls back to without XDG_RUNTIME_DIR, which every process of the same
// account on the machine shares. Empty when no such folder can be made.
QString runtimeFolder();

// The journal the updater keeps in its work folder (the folder "update" of the
// program folder) while it replaces the program's files; it goes when every
// step of the update has succeeded, so while it is there the program's files
// may be half old, half new.
QString updateJournalFile(const QString &updateWorkFolder);
// What the user is told when the program folder holds the journal of an
// update that did not finish; empty when there is none.
QString unfinishedUpdateNotice();

} // namespace desk
