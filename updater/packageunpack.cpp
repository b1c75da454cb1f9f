// Unpacking a package into an empty folder: every member checked first (inside
// the folder, no link, within the signed size and the disk's free room), then
// written, with the owner's execute bit where the member carries it. Whether
// the package is what was signed is packagesignature.cpp's; what is checked
// of the unpacked members is packagecheck.cpp's.
#include "updatemgr.h"
#include "updatemgr_p.h"

#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <zip.h>

namespace upd {

namespace {

// The Unix file mode a ZIP entry carries in its external attributes.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kLinkType = 0120000;
constexpr zip_uint32_t kOwnerExec = 0100;

// The ZIP reader's error in the words a person reads (its own words are English).
QString zipErrorText(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("不是ZIP格式的压缩包");
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
        return QStringLiteral("压缩包已损坏或不完整");
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        return QStringLiteral("无法打开压缩包");
    case ZIP_ER_READ:
        return QStringLiteral("读取压缩包出错");
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足");
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("压缩包使用了不支持的压缩或加密方式");
    case ZIP_ER_ZLIB:
        return QStringLiteral("压缩包中的数据无法解压");
    default:
        return QStringLiteral("压缩包无法读取（错误代码%1）").arg(code);
    }
}

} // namespace

bool extractArchive(const QString &archive, const QString &folder, QString *error, qint64 maxTotal)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        *error = zipErrorText(code);
        return false;
    }
    struct Entry { zip_uint64_t index; QString name; bool dir; bool exec; quint64 size; };
    QList<Entry> entries;
    const QString cleanFolder = QDir::cleanPath(folder) + QLatin1Char('/');
    quint64 declared = 0;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    // Every member is checked before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = QString::fromUtf8(raw ? raw : "");
        zip_uint8_t os = 0;
        zip_uint32_t attr = 0;
        zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &os, &attr);
        const zip_uint32_t mode = attr >> 16;
        const bool link = os == ZIP_OPSYS_UNIX && (mode & kTypeMask) == kLinkType;
        QString n = name;
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool absolute = n.startsWith(QLatin1Char('/')) || (n.size() > 1 && n[1] == QLatin1Char(':'));
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + n);
        // The folder is new and empty, and no member may be a link: a name
        // without ".." that is not absolute stays inside it.
        if (name.isEmpty() || link || absolute || n.split(QLatin1Char('/')).contains(QStringLiteral(".."))
            || !target.startsWith(cleanFolder)) {
            zip_discard(z);
            *error = QStringLiteral("升级包中的文件%1不在升级目录之内").arg(name);
            return false;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            zip_discard(z);
            *error = QStringLiteral("升级包中的文件%1无法读取").arg(name);
            return false;
        }
        declared += st.size;
        entries.append({zip_uint64_t(i), n, n.endsWith(QLatin1Char('/')),
                        os == ZIP_OPSYS_UNIX && (mode & kOwnerExec) != 0, quint64(st.size)});
    }
    // The members may not come to more than was signed, nor more than the disk holds.
    if (maxTotal >= 0 && declared > quint64(maxTotal)) {
        zip_discard(z);
        *error = QStringLiteral("升级包解压后有%1字节，超过签名说明的%2字节").arg(declared).arg(maxTotal);
        return false;
    }
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && declared + kSpareBytes > quint64(disk.bytesAvailable())) {
        zip_discard(z);
        *error = QStringLiteral("磁盘空间不足：解压需要%1字节，%2只有%3字节可用")
                     .arg(declared + kSpareBytes).arg(folder).arg(disk.bytesAvailable());
        return false;
    }
    quint64 total = 0;
    QSet<QString> made;   // folders made so far: each once, not once per member
    for (const Entry &e : entries) {
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + e.name);
        if (e.dir) {
            QDir().mkpath(target);
            made.insert(target);
            continue;
        }
        const QString parent = QFileInfo(target).path();
        if (!made.contains(parent)) {
            QDir().mkpath(parent);
            made.insert(parent);
        }
        zip_file_t *zf = zip_fopen_index(z, e.index, 0);
        QFile out(target);
        if (!zf || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = zf ? desk::systemReasonText(out.errorString()) : zipErrorText(zip_error_code_zip(zip_get_error(z)));
            if (zf)
                zip_fclose(zf);
            zip_discard(z);
            return false;
        }
        char buffer[65536];
        zip_int64_t n = 0;
        quint64 written = 0;
        while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0) {
            written += quint64(n);
            total += quint64(n);
            // A member that inflates beyond what its entry says is no honest member.
            if (written > e.size || (maxTotal >= 0 && total > quint64(maxTotal))) {
                *error = QStringLiteral("升级包中的文件%1解压后超过了它记录的大小").arg(e.name);
                zip_fclose(zf);
                zip_discard(z);
                return false;
            }
            if (out.write(buffer, n) != n) {
                *error = desk::systemReasonText(out.errorString());
                zip_fclose(zf);
                zip_discard(z);
                return false;
            }
        }
        if (n < 0) {
            *error = zipErrorText(zip_error_code_zip(zip_file_get_error(zf)));
            zip_fclose(zf);
            zip_discard(z);
            return false;
        }
        zip_fclose(zf);
        out.close();
        if (e.exec)
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    zip_discard(z);
    return true;
}

} // namespace upd
