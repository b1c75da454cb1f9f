#include "xlsformulas.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace sheetbind {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

quint16 u16(const QByteArray &b, qint64 at)
{
    return at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}
quint32 u32(const QByteArray &b, qint64 at)
{
    return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

// The compound file that holds an .xls workbook's streams: sectors chained by
// an allocation table, small streams in a mini stream of their own.
class CompoundFile {
public:
    bool load(const QByteArray &file, QString *why)
    {
        m_file = file;
        static const char magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (file.size() < 512 || std::memcmp(file.constData(), magic, 8) != 0)
            return fail(why, QStringLiteral("不是Excel 97-2003工作簿"));
        const int shift = u16(file, 0x1E);
        const int miniShift = u16(file, 0x20);
        if (shift < 7 || shift > 16 || miniShift < 2 || miniShift >= shift)
            return fail(why, QStringLiteral("文件头已损坏"));
        m_sector = 1 << shift;
        m_mini = 1 << miniShift;
        m_cutoff = u32(file, 0x38);

        // The allocation table's sectors: 109 in the header, the rest in a chain.
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors.push_back(u32(file, 0x4C + 4 * i));
        quint32 difat = u32(file, 0x44);
        for (quint32 n = u32(file, 0x48), guard = 0; n > 0 && difat < kEndOfChain; --n) {
            if (++guard > sectorCount())
                return fail(why, QStringLiteral("分配表已损坏"));
            const qint64 at = offset(difat);
            if (at < 0)
                return fail(why, QStringLiteral("分配表已损坏"));
            const int per = m_sector / 4 - 1;
            for (int i = 0; i < per; ++i) {
                const quint32 s = u32(file, at + 4 * i);
                if (s < kEndOfChain)
                    fatSectors.push_back(s);
            }
            difat = u32(file, at + 4 * per);
        }
        // A table has no more sectors than the file: more is damage, and
        // would multiply the memory a small file can claim.
        quint32 tableSectors = 0;
        for (quint32 s : fatSectors) {
            if (s >= kEndOfChain)
                continue;
            if (++tableSectors > sectorCount())
                return fail(why, QStringLiteral("分配表已损坏"));
            const qint64 at = offset(s);
            if (at < 0)
                return fail(why, QStringLiteral("分配表已损坏"));
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(file, at + 4 * i));
        }

        bool ok = true;
        m_directory = chain(u32(file, 0x30), -1, false, &ok);
        if (!ok || m_directory.size() < 128)
            return fail(why, QStringLiteral("目录已损坏"));
        const QByteArray miniFat = chain(u32(file, 0x3C), -1, false, &ok);
        if (!ok)
            return fail(why, QStringLiteral("分配表已损坏"));
        for (qint64 i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(u32(miniFat, i));
        // The root entry's stream is the mini stream.
        m_miniStream = chain(u32(m_directory, 0x74), qint64(u32(m_directory, 0x78)), false, &ok);
        if (!ok)
            return fail(why, QStringLiteral("目录已损坏"));
        return true;
    }

    // The stream called `name` (any letter case); empty with `found` false when
    // there is none.
    QByteArray stream(const QString &name, bool *found, QString *why) const
    {
        *found = false;
        for (qint64 e = 0; e + 128 <= m_directory.size(); e += 128) {
            const int bytes = u16(m_directory, e + 0x40);
            if (m_directory.at(e + 0x42) != 2 || bytes < 2 || bytes > 64)
                continue;
            QString entry;
            for (int i = 0; i + 1 < bytes / 2; ++i)
                entry += QChar(u16(m_directory, e + 2 * i));
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = u32(m_directory, e + 0x74);
            const qint64 size = u32(m_directory, e + 0x78);
            bool ok = true;
            const QByteArray data = chain(start, size, size < m_cutoff, &ok);
            if (!ok || data.size() < size) {
                fail(why, QStringLiteral("工作簿数据已损坏"));
                return {};
            }
            *found = true;
            return data;
        }
        return {};
    }

private:
    QByteArray m_file;
    int m_sector = 512;
    int m_mini = 64;
    quint32 m_cutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    QByteArray m_directory;
    QByteArray m_miniStream;

    static bool fail(QString *why, const QString &text)
    {
        if (why)
            *why = text;
        return false;
    }
    quint32 sectorCount() const { return quint32(m_file.size() / m_sector); }
    qint64 offset(quint32 sector) const
    {
        const qint64 at = (qint64(sector) + 1) * m_sector;
        return at + m_sector <= m_file.size() ? at : -1;
    }

    // The sectors of a chain, cut to `size` when it is not negative. A chain
    // that loops or leaves the file is damage, never an endless read.
    QByteArray chain(quint32 start, qint64 size, bool mini, bool *ok) const
    {
        QByteArray out;
        const std::vector<quint32> &table = mini ? m_miniFat : m_fat;
        const int unit = mini ? m_mini : m_sector;
        // A chain visits each sector once: more steps than the sectors there
        // are means a loop.
        const qint64 units = mini ? m_miniStream.size() / unit : qint64(sectorCount());
        quint32 s = start;
        qint64 steps = 0;
        while (s < kEndOfChain && (size < 0 || out.size() < size)) {
            if (++steps > units || s >= table.size()) {
                *ok = false;
                return out;
            }
            if (mini) {
                const qint64 at = qint64(s) * unit;
                if (at + unit > m_miniStream.size()) {
                    *ok = false;
                    return out;
                }
                out.append(m_miniStream.constData() + at, unit);
            } else {
                const qint64 at = offset(s);
                if (at < 0) {
                    *ok = false;
                    return out;
                }
                out.append(m_file.constData() + at, unit);
            }
            s = table[s];
        }
        if (size >= 0 && out.size() > size)
            out.truncate(size);
        return out;
    }
};

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kFormula = 0x0006;
constexpr quint16 kString = 0x0207;

// The text of a STRING record (the result of a text formula). The record's
// own character count and option bits are only claims: a record shorter
// than they say gives what it holds, never a read past its end.
QString stringRecord(const QByteArray &data, bool biff8)
{
    if (data.size() < 2)
        return QString();
    const qint64 chars = u16(data, 0);
    if (!biff8)
        return QString::fromLatin1(data.mid(2, chars));
    if (data.size() < 3)
        return QString();
    const quint8 flags = quint8(data.at(2));
    qint64 at = 3;
    if (flags & 0x08)
        at += 2;
    if (flags & 0x04)
        at += 4;
    if (at >= data.size())
        return QString();
    if (flags & 0x01) {
        const qint64 n = qMin<qint64>(chars, (data.size() - at) / 2);
        QString text(n, Qt::Uninitialized);
        for (qint64 i = 0; i < n; ++i)
            text[i] = QChar(u16(data, at + 2 * i));
        return text;
    }
    return QString::fromLatin1(data.mid(at, chars));
}

} // namespace

bool readFormulaResults(const QString &path, FormulaResults *results, QString *error)
{
    results->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    CompoundFile cf;
    if (!cf.load(f.readAll(), error))
        return false;
    bool found = false;
    bool biff8 = true;
    QByteArray book = cf.stream(QStringLiteral("Workbook"), &found, error);
    if (!found) {
        book = cf.stream(QStringLiteral("Book"), &found, error);
        biff8 = false;
    }
    if (!found) {
        if (error && error->isEmpty())
            *error = QStringLiteral("文件中没有工作簿");
        return false;
    }

    // The workbook globals name where each sheet's records begin.
    qint64 sheetAt = -1;
    qint64 firstAny = -1;
    qint64 at = 0;
    while (at + 4 <= book.size()) {
        const quint16 type = u16(book, at);
        const quint16 length = u16(book, at + 2);
        const QByteArray data = book.mid(at + 4, length);
        at += 4 + length;
        if (type == kBoundSheet) {
            const qint64 pos = u32(data, 0);
            if (firstAny < 0)
                firstAny = pos;
            if (sheetAt < 0 && data.size() > 5 && data.at(5) == 0)
                sheetAt = pos;
        } else if (type == kEof) {
            break;
        }
    }
    if (sheetAt < 0)
        sheetAt = firstAny;
    if (sheetAt < 0 || sheetAt + 4 > book.size()) {
        if (error)
            *error = QStringLiteral("文件中没有工作表");
        return false;
    }

    int depth = 0;
    qint64 pendingText = -1;   // the cell whose text result the next STRING holds
    at = sheetAt;
    while (at + 4 <= book.size()) {
        const quint16 type = u16(book, at);
        const quint16 length = u16(book, at + 2);
        const QByteArray data = book.mid(at + 4, length);
        at += 4 + length;
        if (type == kBof) {
            ++depth;
            continue;
        }
        if (type == kEof) {
            if (--depth <= 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;   // an embedded chart's records
        if (type == kString && pendingText >= 0) {
            (*results)[pendingText].text = stringRecord(data, biff8);
            pendingText = -1;
            continue;
        }
        if (type != kFormula || data.size() < 16)
            continue;
        pendingText = -1;   // a STRING belongs to the formula right before it
        // A cell outside the largest sheet the format holds (65536 rows, 256
        // columns) is damage: no import may ask for it.
        if (u16(data, 2) > 255)
            continue;
        const qint64 key = formulaKey(u16(data, 0), u16(data, 2));
        const quint16 options = u16(data, 14);
        FormulaResult r;
        if (u16(data, 12) != 0xFFFF) {
            r.kind = FormulaResult::Number;
            r.number = qFromLittleEndian<double>(data.constData() + 6);
        } else {
            switch (quint8(data.at(6))) {
            case 0:
                r.kind = FormulaResult::Text;
                pendingText = key;
                break;
            case 1:
                r.kind = FormulaResult::Boolean;
                r.number = data.at(8) ? 1 : 0;
                break;
            case 2:
                r.kind = FormulaResult::Error;
                break;
            default:
                // An empty result (3), or a type no writer uses: nothing a
                // figure can be taken from.
                r.kind = FormulaResult::Empty;
                break;
            }
        }
        // A formula marked to be calculated when the file is opened carries no
        // result a reader may trust: the program that wrote it never ran it.
        if (options & 0x0002)
            r.kind = FormulaResult::NotCalculated;
        results->insert(key, r);
    }
    return true;
}

} // namespace sheetbind
