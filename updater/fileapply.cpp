// The file list's changes to the program folder, all or nothing: the journal
// first, then each new file put in beside its target under a temporary name,
// then each replaced or deleted file moved aside into the journal's folder
// and the new one renamed into its place. Which lines are checked and how is
// packagecheck.cpp's; putting the files back is updatejournal.cpp's.
#include "updatemgr.h"
#include "updatemgr_p.h"

#include "updateutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace upd {

bool renameOver(const QString &from, const QString &to)
{
    // The target is replaced in one step, so the installed file is never missing.
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

bool UpdateMgr::applyFileList(const QList<FileListEntry> &entries)
{
    // A package without a file list changes no file, and says nothing of it.
    if (!m_hasFileList)
        return true;
    if (!doStatus(10))
        return fail(QStringLiteral("用户取消了文件更新"));
    struct Step { QString op, source, target, temp; bool existed = false; };
    QList<Step> steps;
    // Every line was checked with the package; the targets are looked at before a file is touched.
    // A file named on several lines ends as the last of them says, as when
    // the lines are carried out one after the other.
    QHash<QString, qsizetype> stepOf;
    for (const FileListEntry &e : entries) {
        const QFileInfo t(e.target);
        if (t.exists() && !t.isFile() && !t.isSymLink())
            return fail(QStringLiteral("%1是一个目录，无法替换或删除，程序目录没有改变").arg(e.target));
        const Step step{e.op, e.source, e.target, QString(), t.exists() || t.isSymLink()};
        const QString key = QDir::cleanPath(e.target);
        if (stepOf.contains(key)) {
            steps[stepOf.value(key)] = step;
        } else {
            stepOf.insert(key, steps.size());
            steps.append(step);
        }
    }
    // First the journal says what will change, so that whatever a cut-off run
    // leaves (new files half written beside their targets, files swapped) is
    // undone at the next start …
    QList<Step> changes;
    for (Step &s : steps) {
        if (s.op == QLatin1String("D")) {
            if (s.existed)
                changes.append(s);
            continue;
        }
        // Files of another size differ whatever their checksums; only those of
        // the same size are read to compare them.
        if (s.existed && QFileInfo(s.source).size() == QFileInfo(s.target).size() && sameChecksum(s.source, s.target))
            continue;
        s.temp = s.target + QStringLiteral(".patchnew");
        changes.append(s);
    }
    if (changes.isEmpty()) {
        if (!doStatus(11) || !doStatus(12))
            return fail(QStringLiteral("用户取消了文件更新"));
        return true;
    }
    const QString saveFolder = QDir(rollbackFolder(workFolder)).filePath(QStringLiteral("files"));
    QList<JournalEntry> journal;
    for (int i = 0; i < changes.size(); ++i)
        journal.append({changes[i].target, changes[i].temp,
                        changes[i].existed ? QDir(saveFolder).filePath(QString::number(i)) : QString(), QString()});
    m_journal = journal;
    QString why;
    if (!QDir(rollbackFolder(workFolder)).removeRecursively() || !QDir().mkpath(saveFolder) || !saveJournal(&why)) {
        m_journal.clear();
        return fail(QStringLiteral("无法在%1保留被替换的文件%2，程序目录没有改变").arg(saveFolder, why));
    }
    // … then every new file goes in beside its target under a temporary name:
    // moved there from the unpacked package, which is ours and goes after the
    // update anyway (one on another disk is copied) …
    QSet<QString> folders;   // the targets' folders known to exist
    for (const Step &s : changes) {
        if (s.temp.isEmpty())
            continue;
        const QString folder = QFileInfo(s.temp).path();
        bool placed = false;
        if (folders.contains(folder) || QDir().mkpath(folder)) {
            folders.insert(folder);
            placed = renameOver(s.source, s.temp);
        }
        if (!placed && !copyFileForced(s.source, s.temp)) {
            log(QStringLiteral("增加") + s.target + QStringLiteral("失败"));
            return fail(QStringLiteral("无法写入%1，程序目录没有改变").arg(s.target));
        }
    }
    // … then each replaced or deleted file is moved aside, and the new one takes its place.
    for (int i = 0; i < changes.size(); ++i) {
        const Step &s = changes[i];
        if (s.existed) {
            if (!QFile::rename(s.target, journal[i].saved)) {
                log((s.op == QLatin1String("D") ? QStringLiteral("删除") : QStringLiteral("增加")) + s.target + QStringLiteral("失败"));
                return fail(QStringLiteral("无法替换或删除%1").arg(s.target));
            }
            m_filesSwapped = true;
        }
        if (!s.temp.isEmpty()) {
            if (!renameOver(s.temp, s.target)) {
                log(QStringLiteral("增加") + s.target + QStringLiteral("失败"));
                return fail(QStringLiteral("无法替换%1").arg(s.target));
            }
            m_filesSwapped = true;
        }
    }
    if (!doStatus(11) || !doStatus(12))
        return fail(QStringLiteral("用户取消了文件更新"));
    return true;
}

} // namespace upd
