#include "wholefile.h"

#include "diagnostics.h"
#include "paper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace desk {

// The system's reason in the words a person reads; the system's own words go
// to the diagnostic log. Qt says "Unknown error" when the system gave none.
QString systemReasonText(const QString &why)
{
    const QString t = why.trimmed();
    static const struct { const char *words; const char *told; } known[] = {
        {"Permission denied", "没有写入该文件或其文件夹的权限"},
        {"Operation not permitted", "没有写入该文件或其文件夹的权限"},
        {"Read-only file system", "所在的磁盘只允许读取"},
        {"No such file or directory", "文件夹不存在"},
        {"No space left on device", "磁盘空间不足"},
        {"Disk quota exceeded", "磁盘配额已用完"},
        {"File too large", "文件超过了系统允许的大小"},
        {"Input/output error", "磁盘读写出错"},
        {"Is a directory", "同名的文件夹已经存在"},
        {"File name too long", "文件名太长"},
        {"File exists", "同名的文件已经存在"},
        {"File already exists", "同名的文件已经存在"},
        {"Destination file exists", "同名的文件已经存在"},
        {"Not a directory", "路径中有一段不是文件夹"},
        {"Device or resource busy", "文件正被其他程序使用"},
        {"Text file busy", "文件正被其他程序使用"},
    };
    for (const auto &k : known)
        if (t.contains(QLatin1String(k.words), Qt::CaseInsensitive))
            return QString::fromUtf8(k.told);
    if (t.isEmpty() || t.contains(QLatin1String("Unknown error"), Qt::CaseInsensitive))
        return QStringLiteral("系统没有说明原因，请检查磁盘空间和文件夹的写入权限");
    // A reason already in the user's words stands; other words of the system
    // are not shown as they stand, but kept in the diagnostic log.
    static const QRegularExpression foreign(QStringLiteral("[A-Za-z]{3,}"));
    if (!t.contains(foreign))
        return t;
    logDiagnostic(QStringLiteral("system reason: %1").arg(t));
    return QStringLiteral("系统报告了错误，请检查磁盘空间和文件夹的写入权限");
}

namespace {
QString reasonText(const QString &why) { return systemReasonText(why); }

// `text` ending as a sentence does, so that another can follow it.
QString sentence(const QString &text)
{
    static const QString ends = QStringLiteral("。！？!?");
    if (text.isEmpty() || ends.contains(text.back()))
        return text;
    return text + QStringLiteral("。");
}

bool failed(QString *error, const QString &path, const QString &why)
{
    logDiagnostic(QStringLiteral("writing %1 failed: %2").arg(path, why));
    if (error)
        *error = sentence(QStringLiteral("写入文件 %1 失败：%2").arg(QDir::toNativeSeparators(path), reasonText(why)))
                 + earlierFileNote(path);
    return false;
}

// True when the folder of `path` has no room left for `needed` more bytes.
bool noRoom(const QString &path, qint64 needed, int savedErrno)
{
#ifdef ENOSPC
    if (savedErrno == ENOSPC)
        return true;
#else
    Q_UNUSED(savedErrno);
#endif
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    return volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < needed;
}

// The failure as a person reads it: a full disk says so and names the file.
bool failedWrite(QString *error, const QString &path, qint64 needed, int savedErrno, const QString &why)
{
    if (noRoom(path, needed, savedErrno)) {
        if (error)
            *error = diskFullText(path);
        return false;
    }
    return failed(error, path, why);
}

// Pushes the file's data to the disk itself, so that a rename never puts a
// file in place whose content the system has not stored.
bool syncToDisk(QFileDevice &file)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
#ifdef Q_OS_WIN
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}
} // namespace

QString diskFullText(const QString &path)
{
    return QStringLiteral("磁盘空间不足，文件 %1 没有写入。").arg(QDir::toNativeSeparators(path)) + earlierFileNote(path)
           + QStringLiteral("请腾出磁盘空间后再试。");
}

QString earlierFileNote(const QString &path)
{
    const QFileInfo earlier(path);
    if (path.isEmpty() || !earlier.isFile())
        return QString();
    return QStringLiteral("原有的同名文件保持不变，它不是这次的结果。");
}

QString stagingFailureText(const QString &stagingFolder, const QString &target, const QString &detail)
{
    logDiagnostic(QStringLiteral("building %1 in %2 failed: %3").arg(target, stagingFolder, detail));
    const QStorageInfo volume(stagingFolder);
    const QString folder = QDir::toNativeSeparators(volume.isValid() ? volume.rootPath() : QDir::tempPath());
    // The writer's temporary files of an ordinary export take some hundred kilobytes.
    if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < 4 * 1024 * 1024)
        return QStringLiteral("临时文件夹所在的磁盘（%1）空间不足，文件 %2 没有生成。").arg(folder, QDir::toNativeSeparators(target))
               + earlierFileNote(target) + QStringLiteral("请腾出磁盘空间后再试。");
    return QStringLiteral("在临时文件夹中生成文件 %1 时出错（%2），文件没有生成。").arg(QDir::toNativeSeparators(target), detail)
           + earlierFileNote(target)
           + QStringLiteral("请检查临时文件夹 %1 的磁盘空间和写入权限。").arg(QDir::toNativeSeparators(QDir::tempPath()));
}

bool writeWholeFile(const QString &path, const QByteArray &content, QString *error,
                    QFileDevice::Permissions permissions)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return failed(error, path, device.errorString());
        errno = 0;
        if (device.write(content) != content.size() || !device.flush())
            return failedWrite(error, path, content.size(), errno, device.errorString());
        device.close();
        if (device.error() != QFileDevice::NoError)
            return failed(error, path, device.errorString());
        return true;
    }
    // Unbuffered: every write reaches the system at once and its failure is
    // seen here. (QSaveFile::commit() alone reports success for a short
    // buffered file whose flush failed on a full disk.)
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failedWrite(error, path, content.size(), errno, file.errorString());
    if (permissions)
        file.setPermissions(permissions);
    const auto abandon = [&](int savedErrno, const QString &why) {
        file.cancelWriting();
        return failedWrite(error, path, content.size(), savedErrno, why);
    };
    errno = 0;
    qint64 done = 0;
    while (done < content.size()) {
        const qint64 n = file.write(content.constData() + done, content.size() - done);
        if (n <= 0)
            return abandon(errno, file.errorString());
        done += n;
    }
    errno = 0;
    if (!file.flush())
        return abandon(errno, file.errorString());
    errno = 0;
    if (!syncToDisk(file))
        return abandon(errno, QString::fromLocal8Bit(strerror(errno)));
    // The size the system holds for the file, read back before it replaces anything.
    if (file.size() != content.size())
        return abandon(0, QStringLiteral("写入的长度 %1 与应有的 %2 字节不符").arg(file.size()).arg(content.size()));
    errno = 0;
    if (!file.commit())
        return failedWrite(error, path, content.size(), errno, file.errorString());
    const QFileInfo written(path);
    if (!written.exists() || written.size() != content.size())
        return failed(error, path, QStringLiteral("写入后文件长度 %1 与应有的 %2 字节不符").arg(written.size()).arg(content.size()));
    return true;
}

StagedFile::StagedFile(const QString &fileName)
{
    if (m_dir.isValid())
        m_path = QDir(m_dir.path()).filePath(fileName.isEmpty() ? QStringLiteral("staged") : fileName);
}

bool StagedFile::isValid(QString *error) const
{
    if (m_dir.isValid())
        return true;
    if (error)
        *error = QStringLiteral("无法建立临时文件夹：%1").arg(m_dir.errorString());
    return false;
}

bool StagedFile::read(QByteArray *content, QString *error) const
{
    QFile staged(m_path);
    if (!staged.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("读取临时文件 %1 失败：%2").arg(QDir::toNativeSeparators(m_path), staged.errorString());
        return false;
    }
    *content = staged.readAll();
    return true;
}

bool StagedFile::commit(const QString &target, QString *error) const
{
    QByteArray content;
    return read(&content, error) && writeWholeFile(target, content, error);
}

bool printPdfWhole(QPrinter &printer, const std::function<int(QPainter &)> &paint, QString *error)
{
    const QString target = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    const QString where = target.isEmpty() ? QStringLiteral("打印机 %1").arg(printer.printerName())
                                           : QStringLiteral("文件 %1").arg(QDir::toNativeSeparators(target));
    // A failure as told: what went wrong, then what became of an earlier file of that name.
    auto refuse = [&](const QString &why) {
        if (error) {
            QString text = sentence(why);
            const QString note = target.isEmpty() ? QString() : earlierFileNote(target);
            if (!text.contains(note))
                text += note;
            *error = text;
        }
        return false;
    };
    // Begins the painter, paints, ends it: the pages drawn, or 0.
    auto draw = [&](bool *begun) {
        QPainter painter;
        *begun = painter.begin(&printer);
        if (!*begun)
            return 0;
        painter.setFont(paperFont(painter.font()));
        const int pages = paint(painter);
        return painter.end() ? pages : 0;
    };
    if (error)
        error->clear();
    bool begun = false;
    if (target.isEmpty()) {
        const int pages = draw(&begun);
        if (!begun)
            return refuse(where + QStringLiteral(" 无法使用"));
        if (pages <= 0)
            return refuse(error && !error->isEmpty() ? *error : where + QStringLiteral(" 没有完成打印"));
        return true;
    }
    StagedFile staged(QFileInfo(target).fileName().isEmpty() ? QStringLiteral("print.pdf") : QFileInfo(target).fileName());
    QString why;
    if (!staged.isValid(&why))
        return refuse(why);
    printer.setOutputFileName(staged.stagingPath());
    const int pages = draw(&begun);
    printer.setOutputFileName(target);   // the printer as the caller set it up
    if (!begun)
        return refuse(stagingFailureText(staged.stagingFolder(), target, QStringLiteral("无法建立 PDF 文档")));
    if (pages <= 0)
        return refuse(error && !error->isEmpty() ? *error : QStringLiteral("无法打印到") + where);
    QByteArray pdf;
    if (!staged.read(&pdf, &why))
        return refuse(why);
    if (!pdf.trimmed().endsWith("%%EOF"))   // cut short, most likely by a full temporary folder
        return refuse(stagingFailureText(staged.stagingFolder(), target, QStringLiteral("PDF 文档不完整")));
    repairPdfText(pdf);
    if (!writeWholeFile(target, pdf, &why))
        return refuse(why);
    return true;
}

} // namespace desk
