#pragma once
// "在线升级" of the main window: asks the update server whether a newer version
// exists, backs up the open year database into BACKUP of the writable program
// folder and starts the updater PatchRunner, which does the update on its own
// while the program keeps running.

#include <QString>

namespace shell {

// The whole command; every outcome but the updater's start is told in a box.
// The server is asked on a thread of its own and the command returns at once:
// the window keeps working while the server answers, and the rest of the
// command (backup, the updater's start) follows on this thread.
void runOnlineUpdate();
// True while the command waits for the server.
bool onlineUpdateRunning();

// The steps, for the tests.
// "0" when the server has a newer version, else the text to show; the caller
// waits for the answer.
QString checkForNewerVersion();
// Copies the open year database into `file` (an existing file is replaced):
// the embedded engine's online backup, or the database server's own dump
// (see databasecopy.h); "0" or the reason it failed, in Chinese.
QString backupOpenDatabase(const QString &file);
// The backup file for now: BACKUP/<database>_<yyyyMMddHHmmss>.bak.
QString backupFileName(const QString &database);

// How long the version request may take (milliseconds).
void setUpdateRequestTimeout(int milliseconds);

} // namespace shell
