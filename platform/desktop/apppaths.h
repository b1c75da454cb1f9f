#pragma once
// Where the program's files are. Read-only files come from the program folder
// (the executable's folder, or TAXDESK_PROGRAM_DIR); files the system writes
// go to the program folder when it is writable, else to a per-user folder.

#include <QString>

namespace desk {

// The program folder, without a trailing separator.
QString programFolder();
// Overrides the program folder for this process (tests); empty restores it.
void setProgramFolder(const QString &folder);
// A file or folder below the program folder ("Template/x.txt").
QString programFile(const QString &relative);
// A folder for files the system writes ("BACKUP", "" for the top); created
// when missing. The program folder's own when writable, else the per-user one.
QString writableFolder(const QString &relative = QString());

// The journal the updater keeps in its work folder (the folder "update" of the
// program folder) while it replaces the program's files; it goes when every
// step of the update has succeeded, so while it is there the program's files
// may be half old, half new.
QString updateJournalFile(const QString &updateWorkFolder);
// What the user is told when the program folder holds the journal of an
// update that did not finish; empty when there is none.
QString unfinishedUpdateNotice();

} // namespace desk
