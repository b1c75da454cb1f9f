// The journal of an update and putting back what it changed: the journal
// written before anything changes (and its work folder noted in the user's own
// folder, where the next start finds it), an unfinished update undone from it
// (files, registry values, the year database from the copy made before the
// script), and the journal and its kept copies dropped once the update is
// complete. What each step writes into it is that step's (fileapply.cpp,
// scriptapply.cpp, registryapply.cpp); when the run commits or undoes is
// updatemgr.cpp's.
#include "updatemgr.h"
#include "updatemgr_p.h"

#include "apppaths.h"
#include "databasecopy.h"
#include "settingsstore.h"
#include "sqlconnection.h"
#include "updateutils.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace upd {

// The folder of the update's journal, which the main program also looks for at its start.
QString rollbackFolder(const QString &workFolder)
{
    return QFileInfo(desk::updateJournalFile(workFolder)).path();
}


namespace {

// Where the work folder of an unfinished update is written down: outside the
// program folder and outside the settings, since the package's registry file
// may change the very setting (StartDir) the next start finds the program
// folder, and with it the journal, by.
QString unfinishedUpdateNote()
{
    return QDir(desk::userFolder()).filePath(QStringLiteral("unfinished-update.txt"));
}

QString notedWorkFolder()
{
    QFile f(unfinishedUpdateNote());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

bool sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The note goes once the update it names is complete or undone.
void dropNoteOf(const QString &workFolder)
{
    const QString noted = notedWorkFolder();
    if (!noted.isEmpty() && sameFolder(noted, workFolder))
        QFile::remove(unfinishedUpdateNote());
}

} // namespace

QString interruptedUpdateFolder()
{
    const QString noted = notedWorkFolder();
    if (noted.isEmpty())
        return QString();
    if (!QFileInfo::exists(desk::updateJournalFile(noted))) {
        QFile::remove(unfinishedUpdateNote());   // completed or undone meanwhile
        return QString();
    }
    return noted;
}

bool writeJournal(const QString &workFolder, const QList<JournalEntry> &entries, QString *error)
{
    // The note comes first: a journal nobody can find undoes nothing.
    if (!sameFolder(notedWorkFolder(), workFolder)
        && !desk::writeWholeFile(unfinishedUpdateNote(), QFileInfo(workFolder).absoluteFilePath().toUtf8(), error))
        return false;
    QByteArray text;
    for (const JournalEntry &e : entries) {
        if (!e.database.copy.isEmpty())
            text += "database\t" + e.database.server.toUtf8() + '\t' + e.database.name.toUtf8() + '\t'
                    + e.database.copy.toUtf8() + '\t' + e.database.version.toUtf8() + '\t' + e.database.digest.toUtf8() + '\n';
        else if (!e.registryUndo.isEmpty())
            text += "registry\t" + e.registryUndo.toUtf8() + '\n';
        else
            text += e.target.toUtf8() + '\t' + e.temp.toUtf8() + '\t' + e.saved.toUtf8() + '\n';
    }
    // The journal is what an interrupted swap is undone from: it must be on
    // the disk whole before the first file moves (a full disk says so).
    return desk::writeWholeFile(desk::updateJournalFile(workFolder), text, error);
}

namespace {

// Whether the update's script changed the year database (its record is
// there), and then the database restored from the copy made before it.
// 1 restored, 0 nothing to restore, -1 failed (the reason in *why).
int restoreIfScriptRan(const DatabaseUndo &d, QString *why)
{
    sqlsrv::SqlConnection conn;
    conn.setConnectionText(yearDbConnectionText(d.server, d.name));
    try {
        conn.open();
    } catch (const sqlsrv::DbError &e) {
        *why = QStringLiteral("无法连接到数据库：") + e.message();
        return -1;
    }
    bool ran = false;
    try {
        ran = scriptRecorded(conn, d.version, d.digest);
    } catch (const sqlsrv::DbError &e) {
        *why = QStringLiteral("无法读取数据库更新记录：") + e.message();
        return -1;
    }
    if (!ran)
        return 0;   // the script's transaction never committed: nothing of it is there
    if (!sqlsrv::restoreDatabase(conn, d.copy, why))
        return -1;
    log(QStringLiteral("数据库已用更新前的副本%1恢复为更新前的状态").arg(QDir::toNativeSeparators(d.copy)));
    return 1;
}

} // namespace

Interrupted undoInterruptedUpdate(const QString &workFolder, QString *error, UndoOutcome *outcome)
{
    QFile f(desk::updateJournalFile(workFolder));
    if (!f.exists()) {
        // No journal: nothing was under way, or the last update completed and
        // only its kept copies were left behind.
        QDir(rollbackFolder(workFolder)).removeRecursively();
        dropNoteOf(workFolder);
        return Interrupted::None;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取上次更新的记录%1，请关闭所有程序后重新运行升级程序").arg(f.fileName());
        return Interrupted::Failed;
    }
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    QStringList notRestored;
    // Backwards, so the last change is undone first.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QList<QByteArray> cells = it->split('\t');
        if (cells.size() == 6 && cells[0] == "database") {
            const DatabaseUndo d{QString::fromUtf8(cells[1]), QString::fromUtf8(cells[2]), QString::fromUtf8(cells[3]),
                                 QString::fromUtf8(cells[4]), QString::fromUtf8(cells[5])};
            QString why;
            const int restored = restoreIfScriptRan(d, &why);
            if (restored < 0) {
                notRestored << QStringLiteral("数据库（%1；更新前的副本是%2）").arg(why, QDir::toNativeSeparators(d.copy));
            } else if (restored > 0 && outcome) {
                outcome->databaseRestored = true;
                outcome->databaseCopy = d.copy;
            }
            continue;
        }
        if (cells.size() == 2 && cells[0] == "registry") {
            // The values as they were before the registry file was imported.
            const QString undo = QString::fromUtf8(cells[1]);
            QString why;
            try {
                // The journal names the file only once it is written: a missing
                // one means the earlier values cannot be put back.
                if (!QFileInfo::exists(undo))
                    notRestored << QStringLiteral("注册表（缺少%1）").arg(QDir::toNativeSeparators(undo));
                else if (!settings::SettingsStore::global().importRegFile(undo, &why))
                    notRestored << QStringLiteral("注册表（%1）").arg(why);
            } catch (const settings::SettingsError &e) {
                notRestored << QStringLiteral("注册表（%1）").arg(e.message());
            }
            continue;
        }
        if (cells.size() != 3)
            continue;
        const QString target = QString::fromUtf8(cells[0]);
        const QString temp = QString::fromUtf8(cells[1]);
        const QString saved = QString::fromUtf8(cells[2]);
        if (!temp.isEmpty())
            QFile::remove(temp);
        if (!saved.isEmpty()) {
            // The old file was moved aside: it goes back. When it was never moved,
            // the old file is still in place and nothing is to be done.
            if (QFileInfo::exists(saved) && !renameOver(saved, target))
                notRestored << QStringLiteral("文件") + target;
        } else if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            // The file was added by the update.
            if (!QFile::remove(target))
                notRestored << QStringLiteral("文件") + target;
        }
    }
    if (!notRestored.isEmpty()) {
        *error = QStringLiteral("无法恢复更新前的%1，请关闭所有程序后重新运行升级程序").arg(notRestored.join(QStringLiteral("、")));
        return Interrupted::Failed;
    }
    QFile::remove(f.fileName());
    QDir(rollbackFolder(workFolder)).removeRecursively();
    dropNoteOf(workFolder);
    return Interrupted::Undone;
}

bool commitJournal(const QString &workFolder, QString *error)
{
    // Removing the journal is the moment the update counts as complete; the
    // copies kept for undoing it are dropped afterwards.
    if (QFileInfo::exists(desk::updateJournalFile(workFolder)) && !QFile::remove(desk::updateJournalFile(workFolder))) {
        *error = QStringLiteral("无法删除更新记录%1").arg(desk::updateJournalFile(workFolder));
        return false;
    }
    dropNoteOf(workFolder);
    if (!QDir(rollbackFolder(workFolder)).removeRecursively()) {
        *error = QStringLiteral("无法删除目录%1").arg(rollbackFolder(workFolder));
        return false;
    }
    return true;
}

void UpdateMgr::putFilesBack()
{
    // The message says what was put back: after a failure the workstation is
    // of the version it had (the files, the registry values and a year
    // database the script changed, from the copy made before it), or, when
    // something cannot be put back, says what and that the next start tries
    // again.
    QStringList told;
    if (m_journalWritten) {
        m_journalWritten = false;
        QString why;
        UndoOutcome outcome;
        if (undoInterruptedUpdate(workFolder, &why, &outcome) == Interrupted::Failed) {
            log(why);
            failure += QStringLiteral("；") + why;
        } else {
            if (m_filesSwapped && m_registryWritten)
                told << QStringLiteral("程序文件和注册表已恢复为更新前的状态");
            else if (m_filesSwapped)
                told << QStringLiteral("程序文件已恢复为更新前的状态");
            else if (m_registryWritten)
                told << QStringLiteral("注册表已恢复为更新前的状态");
            if (outcome.databaseRestored)
                told << QStringLiteral("数据库已用更新前的副本恢复为更新前的状态");
        }
    }
    if (m_sqlApplied && m_scriptRanBefore)
        told << QStringLiteral("数据库中的这次更新是此前一次运行执行的，保持不变");
    if (!told.isEmpty())
        failure += QStringLiteral("（") + told.join(QStringLiteral("，")) + QStringLiteral("）");
    m_filesSwapped = false;
    m_registryWritten = false;
}

bool UpdateMgr::saveJournal(QString *why)
{
    if (!writeJournal(workFolder, m_journal, why)) {
        log(*why);
        return false;
    }
    m_journalWritten = true;
    return true;
}

} // namespace upd
