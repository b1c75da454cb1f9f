#pragma once
// Whole-file writes of the system (exports, saved copies): a file is written
// completely or not at all. The content goes to a temporary file beside the
// target, every write is checked, and only a complete file replaces the
// target, so a full disk or a vanished folder gives an error instead of a cut
// file, and an earlier file of that name survives the failure.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class QPrinter;

namespace desk {

// Writes `content` as the file `path`. False with the reason in *error when
// any write, the flush, the sync to disk, the size read back or the final
// rename fails; on a full disk the reason is diskFullText(path). The earlier
// file of that name is replaced only by a complete one. A device (such as a
// printer port) cannot be replaced and is written in place, with the same
// checks. `permissions`, when given, are the new file's.
bool writeWholeFile(const QString &path, const QByteArray &content, QString *error = nullptr,
                    QFileDevice::Permissions permissions = {});

// The system's reason for a failed file operation (Qt's English text) in the
// words a person reads.
QString systemReasonText(const QString &why);

// What a person is told when a file could not be written for want of disk space.
QString diskFullText(const QString &path);

// Prints and exports: after `path` could not be written, an earlier file of
// that name goes too, so that nobody takes an outdated printout or export for
// the one that failed, and *error (the failure's reason) says so.
void discardOutput(const QString &path, QString *error);

// A writer that builds its file in the temporary folder (a spreadsheet
// library) failed with `detail`: the reason in a person's words, naming a
// full temporary folder when that is the cause.
QString stagingFailureText(const QString &stagingFolder, const QString &target, const QString &detail);

// For writers that want a file name of their own (a spreadsheet library, a
// printer): they write to stagingPath(), in a private temporary folder, and
// commit() puts the finished file in place with writeWholeFile.
class StagedFile {
public:
    // `fileName` is the staged file's name ("book.xlsx"); its extension may matter to the writer.
    explicit StagedFile(const QString &fileName);
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // False when no temporary folder could be made; the reason in *error.
    bool isValid(QString *error = nullptr) const;
    QString stagingPath() const { return m_path; }
    QString stagingFolder() const { return m_dir.path(); }
    // The staged file's content, for a check before committing; false when it cannot be read.
    bool read(QByteArray *content, QString *error = nullptr) const;
    // Copies the staged file to `target`; see writeWholeFile.
    bool commit(const QString &target, QString *error = nullptr) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Prints to the printer's PDF output file, when it has one, without trusting
// Qt's PDF writer with the target: it does not report failed writes, so the
// document is made in a private folder, read back, checked for its end, its
// text maps repaired (repairPdfText) and put in place whole with
// writeWholeFile. A printer without an output file is simply rendered to.
// `render` prints and returns the number of pages. False with the reason in
// *error (when the renderer left none, a general one naming the file).
bool printPdfWhole(QPrinter &printer, const std::function<int()> &render, QString *error = nullptr);

} // namespace desk
