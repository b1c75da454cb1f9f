#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace desk {

namespace {
bool failed(QString *error, const QString &path, const QString &why)
{
    if (error)
        *error = QStringLiteral("写入文件 %1 失败：%2").arg(QDir::toNativeSeparators(path), why);
    return false;
}
} // namespace

bool writeWholeFile(const QString &path, const QByteArray &content, QString *error)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly))
            return failed(error, path, device.errorString());
        if (device.write(content) != content.size() || !device.flush())
            return failed(error, path, device.errorString());
        device.close();
        if (device.error() != QFileDevice::NoError)
            return failed(error, path, device.errorString());
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, path, file.errorString());
    if (file.write(content) != content.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return failed(error, path, why);
    }
    // commit() flushes, syncs and renames; a short write shows up here at the latest.
    if (!file.commit())
        return failed(error, path, file.errorString());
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

} // namespace desk
