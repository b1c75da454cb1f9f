#pragma once
// Whole-file writes of the system (exports, prints to a file, saved copies):
// a file is written completely or not at all. The content goes to a temporary
// file beside the target, every write is checked, and only a complete file
// replaces the target, so a full disk or a vanished folder gives an error
// instead of a cut file.
//
// One rule for every output that fails: the earlier file of that name, which
// the failed output never touched, stays as it was (it may be the only copy
// of an earlier, complete export), and the reason says so, so that nobody
// takes it for the output that failed (earlierFileNote).

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class QPainter;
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

// What a person is told when a file could not be written for want of disk
// space (with earlierFileNote(path)).
QString diskFullText(const QString &path);

// The end of every failed output's reason: "" when there is no file `path`,
// else that the earlier file of that name is kept unchanged and is not this
// output.
QString earlierFileNote(const QString &path);

// A writer that builds its file in the temporary folder (a spreadsheet
// library) failed with `detail`: the reason in a person's words, naming a
// full temporary folder when that is the cause (with earlierFileNote(target)).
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

// The one way onto paper and into a PDF file: every print, preview and PDF
// export of the program paints through here, and nowhere else is a painter
// begun on a printer. The painter is begun on `printer` with the paper's font
// (paperFont) and handed to `paint`, which draws the pages (printer.newPage()
// between them) and answers how many it drew; its end is checked.
//
// A printer with a PDF output file is not trusted with the target: Qt's PDF
// writer does not report failed writes, so the document is made in a private
// folder, read back, checked for its end, its text maps repaired
// (repairPdfText) and put in place whole with writeWholeFile. False with the
// reason in *error, in Chinese, naming the file or the printer.
bool printPdfWhole(QPrinter &printer, const std::function<int(QPainter &)> &paint, QString *error = nullptr);

} // namespace desk
