#include "xlsformulas.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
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
            return fail(why, QStringLiteral("文件已损坏：文件头有误"));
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
                return fail(why, QStringLiteral("文件已损坏：文件的存储结构（分配表）有误"));
            const qint64 at = offset(difat);
            if (at < 0)
                return fail(why, QStringLiteral("文件已损坏：文件的存储结构（分配表）有误"));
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
                return fail(why, QStringLiteral("文件已损坏：文件的存储结构（分配表）有误"));
            const qint64 at = offset(s);
            if (at < 0)
                return fail(why, QStringLiteral("文件已损坏：文件的存储结构（分配表）有误"));
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(file, at + 4 * i));
        }

        bool ok = true;
        m_directory = chain(u32(file, 0x30), -1, false, &ok);
        if (!ok || m_directory.size() < 128)
            return fail(why, QStringLiteral("文件已损坏：文件的目录有误"));
        const QByteArray miniFat = chain(u32(file, 0x3C), -1, false, &ok);
        if (!ok)
            return fail(why, QStringLiteral("文件已损坏：文件的存储结构（分配表）有误"));
        for (qint64 i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(u32(miniFat, i));
        // The root entry's stream is the mini stream.
        m_miniStream = chain(u32(m_directory, 0x74), qint64(u32(m_directory, 0x78)), false, &ok);
        if (!ok)
            return fail(why, QStringLiteral("文件已损坏：文件的目录有误"));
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
                fail(why, QStringLiteral("文件已损坏：工作簿的数据不完整"));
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
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kBlank = 0x0201;
constexpr quint16 kBoolErr = 0x0205;
constexpr quint16 kMulRk = 0x00BD;
constexpr quint16 kMulBlank = 0x00BE;
constexpr quint16 kRow = 0x0208;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kIndex = 0x020B;
constexpr quint16 kDbCell = 0x00D7;
// No record of the format holds more (BIFF8; BIFF5 records are shorter still).
constexpr int kMaxRecord = 8224;

QString damaged(const QString &what)
{
    return QStringLiteral("文件已损坏：") + what;
}

// Whether a record of the sheet has the length its own kind and content call
// for. A record whose length was changed either leaves the records after it
// out of step (the walk then meets no proper end) or, when the new length
// happens to cover whole records, swallows them: the .xls library then skips
// those cells without a word. Every record that holds a cell has a length
// that follows from its kind and its own fields, so such a record is caught
// here. "" when the record is sound.
QString cellRecordProblem(quint16 type, const QByteArray &d, bool biff8, quint32 sstCount, bool sstSeen)
{
    const qint64 n = d.size();
    auto fixed = [&](qint64 expected) { return n == expected ? QString() : QStringLiteral("长度不对"); };
    switch (type) {
    case kNumber:
        return fixed(14);
    case kRk:
        return fixed(10);
    case kBlank:
        return fixed(6);
    case kBoolErr:
        return fixed(8);
    case kRow:
        return fixed(16);
    case kDimensions:
        return fixed(biff8 ? 14 : 10);
    case kEof:
        return fixed(0);
    case kLabelSst:
        if (n != 10)
            return QStringLiteral("长度不对");
        if (sstSeen && u32(d, 6) >= sstCount)
            return QStringLiteral("引用的文字不存在");
        return QString();
    case kMulRk:
    case kMulBlank: {
        const int each = type == kMulRk ? 6 : 2;
        if (n < 6 + each || (n - 6) % each != 0)
            return QStringLiteral("长度不对");
        const int first = u16(d, 2), last = u16(d, n - 2);
        return last >= first && last - first + 1 == (n - 6) / each ? QString() : QStringLiteral("长度与所含单元格数不符");
    }
    case kLabel: {
        if (!biff8)
            return n >= 8 && n == 8 + u16(d, 6) ? QString() : QStringLiteral("长度与文字不符");
        if (n < 9)
            return QStringLiteral("长度不对");
        const quint8 flags = quint8(d.at(8));
        const qint64 text = 9 + qint64(u16(d, 6)) * ((flags & 0x01) ? 2 : 1);
        // Rich-text runs and extended data add to the length; without them it is exact.
        if (flags & 0x0C)
            return n >= text ? QString() : QStringLiteral("长度与文字不符");
        return n == text ? QString() : QStringLiteral("长度与文字不符");
    }
    case kFormula: {
        // The formula's tokens follow its fixed part; only tokens of constant
        // arrays and memory areas keep data after them. A record shorter than
        // the fixed part with the token count is a writer's own shortcut,
        // read as it stands.
        if (n == 20)
            return QString();
        const qint64 tokens = n >= 22 ? u16(d, 20) : -1;
        if (tokens < 0 || n < 22 + tokens)
            return QStringLiteral("长度与公式不符");
        if (n == 22 + tokens)
            return QString();
        for (qint64 i = 22; i < 22 + tokens; ++i) {
            const quint8 t = quint8(d.at(i));
            if (t == 0x20 || t == 0x40 || t == 0x60 || t == 0x26 || t == 0x46 || t == 0x66)
                return QString();
        }
        return QStringLiteral("长度与公式不符");
    }
    case kIndex:
        return !biff8 || (n >= 16 && (n - 16) % 4 == 0) ? QString() : QStringLiteral("长度不对");
    case kDbCell:
        return n >= 4 && n % 2 == 0 ? QString() : QStringLiteral("长度不对");
    default:
        return QString();
    }
}

// The record as a person would name it ("数字单元格记录", or "记录").
// The records a sheet's table of cells is made of: the rows, their cells
// (a formula with what follows it) and the blocks' indexes. Nothing else
// stands between two of them.
bool inCellTable(quint16 type)
{
    switch (type) {
    case kRow:
    case kDbCell:
    case kBlank:
    case kMulBlank:
    case kBoolErr:
    case kFormula:
    case 0x0406:   // FORMULA (BIFF4)
    case 0x0206:   // FORMULA (BIFF3)
    case 0x0221:   // ARRAY
    case 0x0236:   // TABLE
    case 0x04BC:   // SHRFMLA
    case kString:
    case 0x003C:   // CONTINUE
    case kLabel:
    case kLabelSst:
    case 0x00D6:   // RSTRING
    case kNumber:
    case kRk:
    case kMulRk:
        return true;
    default:
        return false;
    }
}

// The records that may follow a sheet's table of cells directly: drawings
// and their objects, notes, the window's settings, merged cells, links,
// validations, formats by condition, the sheet's features and its end.
bool mayFollowCellTable(quint16 type)
{
    static const quint16 kinds[] = {
        0x000A, 0x0809, 0x0200, 0x00E5, 0x023E, 0x003E, 0x00EC, 0x00ED, 0x005D, 0x01B6, 0x003C, 0x001C,
        0x00B0, 0x0050, 0x0051, 0x0052, 0x088B, 0x00A0, 0x0041, 0x001D, 0x01AA, 0x01AB, 0x0090, 0x0099,
        0x015F, 0x01AD, 0x00EF, 0x01B0, 0x01B1, 0x0879, 0x087A, 0x087B, 0x01B8, 0x0800, 0x01B2, 0x01BE,
        0x01BA, 0x0042, 0x0801, 0x086C, 0x0862, 0x0867, 0x0868, 0x0871, 0x0872, 0x0877, 0x0878, 0x01C2,
        0x00E9, 0x0087, 0x0089, 0x01B5, 0x0866, 0x0810, 0x0880};
    return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

QString recordName(quint16 type)
{
    switch (type) {
    case kNumber:
    case kRk:
    case kMulRk:
        return QStringLiteral("数字单元格记录");
    case kLabelSst:
    case kLabel:
        return QStringLiteral("文字单元格记录");
    case kBlank:
    case kMulBlank:
        return QStringLiteral("空白单元格记录");
    case kFormula:
        return QStringLiteral("公式单元格记录");
    case kRow:
        return QStringLiteral("行记录");
    default:
        return QStringLiteral("记录");
    }
}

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

bool readFormulaResults(const QString &path, FormulaResults *results, QString *error, SheetSize *claimed)
{
    results->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("文件无法打开");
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

    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The workbook globals name where each sheet's records begin. Every
    // record lies inside the stream, no longer than the format allows, and
    // the globals end with their own end record: a length that was changed
    // leaves the walk out of step and is caught here.
    qint64 sheetAt = -1;
    qint64 firstAny = -1;
    qint64 at = 0;
    quint32 sstCount = 0;
    bool sstSeen = false;
    bool globalsEnd = false;
    if (book.size() < 4 || u16(book, 0) != kBof)
        return fail(damaged(QStringLiteral("工作簿的开始记录有误")));
    while (at + 4 <= book.size()) {
        const quint16 type = u16(book, at);
        const quint16 length = u16(book, at + 2);
        if (length > kMaxRecord || at + 4 + length > book.size())
            return fail(damaged(QStringLiteral("工作簿中第%1字节处的记录长度有误").arg(at)));
        const QByteArray data = book.mid(at + 4, length);
        at += 4 + length;
        if (type == 0x002F && claimed) {   // FILEPASS: the records after it are encrypted
            claimed->encrypted = true;
        } else if (type == kBoundSheet) {
            const qint64 pos = u32(data, 0);
            if (firstAny < 0)
                firstAny = pos;
            if (sheetAt < 0 && data.size() > 5 && data.at(5) == 0)
                sheetAt = pos;
        } else if (type == kSst && length >= 8 && !sstSeen) {
            sstSeen = true;
            sstCount = u32(data, 4);
        } else if (type == kEof) {
            globalsEnd = length == 0;
            break;
        }
    }
    if (!globalsEnd)
        return fail(damaged(QStringLiteral("工作簿的记录不完整")));
    if (sheetAt < 0)
        sheetAt = firstAny;
    if (sheetAt < 0 || sheetAt + 4 > book.size())
        return fail(QStringLiteral("文件中没有工作表"));
    if (u16(book, sheetAt) != kBof)
        return fail(damaged(QStringLiteral("第一张工作表的开始记录有误")));

    int depth = 0;
    bool sheetEnd = false;
    bool inTable = false;      // the walk is inside the sheet's table of cells
    qint64 strayAt = -1;       // a record of another kind met there, its kind and content
    quint16 strayType = 0;
    QByteArray strayData;
    QSet<int> tableRows;       // the rows the table holds
    const QString strayCell = QStringLiteral("工作表中第%1字节处的记录（类型%2）夹在单元格记录之间，无法识别，其中的单元格无法读取");
    const QString lastStray = QStringLiteral("工作表中第%1字节处、最后一个单元格记录的位置上的记录（类型%2）无法识别，其中的单元格无法读取");
    // The record right after the table, of a kind that never follows one,
    // naming a row of the table and a column as a cell does: the table's
    // last cell record, its kind damaged.
    auto lastCellDamaged = [&]() {
        return strayAt >= 0 && !mayFollowCellTable(strayType) && strayData.size() >= 6
               && tableRows.contains(u16(strayData, 0)) && u16(strayData, 2) < 256;
    };
    qint64 pendingText = -1;   // the cell whose text result the next STRING holds
    QHash<qint64, quint16> starts;   // where each record of the sheet begins, and its kind
    at = sheetAt;
    while (at + 4 <= book.size()) {
        const qint64 start = at;
        const quint16 type = u16(book, at);
        const quint16 length = u16(book, at + 2);
        if (length > kMaxRecord || at + 4 + length > book.size())
            return fail(damaged(QStringLiteral("工作表中第%1字节处的记录长度有误").arg(at)));
        const QByteArray data = book.mid(at + 4, length);
        at += 4 + length;
        starts.insert(start, type);
        if (type == kBof) {
            ++depth;
            continue;
        }
        if (type == kEof) {
            if (length != 0)
                return fail(damaged(QStringLiteral("工作表中第%1字节处的结束记录有误").arg(start)));
            if (depth == 1 && inTable && lastCellDamaged())
                return fail(damaged(lastStray.arg(strayAt).arg(strayType, 4, 16, QLatin1Char('0'))));
            if (--depth <= 0) {
                sheetEnd = true;
                break;
            }
            continue;
        }
        if (depth != 1)
            continue;   // an embedded chart's records
        // A record of another kind between two records of the table of cells
        // is one whose kind was damaged: the .xls library passes over it, and
        // the cell it held (a figure) would be missing without a word.
        if (inCellTable(type)) {
            if (strayAt >= 0)
                return fail(damaged(strayCell.arg(strayAt).arg(strayType, 4, 16, QLatin1Char('0'))));
            inTable = true;
            if (type != kDbCell && data.size() >= 2)
                tableRows.insert(u16(data, 0));
        } else if (inTable) {
            if (strayAt >= 0) {
                // Two of another kind: the table has ended.
                if (lastCellDamaged())
                    return fail(damaged(lastStray.arg(strayAt).arg(strayType, 4, 16, QLatin1Char('0'))));
                inTable = false;
            } else {
                strayAt = start;
                strayType = type;
                strayData = data;
            }
        }
        if (!inTable)
            strayAt = -1;
        if (const QString problem = cellRecordProblem(type, data, biff8, sstCount, sstSeen); !problem.isEmpty()) {
            QString where;
            if (type != kRow && type != kDimensions && type != kIndex && type != kDbCell && data.size() >= 4)
                where = QStringLiteral("（第%1行第%2列）").arg(u16(data, 0) + 1).arg(u16(data, 2) + 1);
            else if (type == kRow && data.size() >= 2)
                where = QStringLiteral("（第%1行）").arg(u16(data, 0) + 1);
            return fail(damaged(QStringLiteral("工作表中第%1字节处的%2").arg(start).arg(recordName(type)) + where
                                + problem));
        }
        if (type == kDimensions && claimed) {
            claimed->rows = biff8 ? qint64(u32(data, 4)) : u16(data, 2);
            claimed->columns = biff8 ? u16(data, 10) : u16(data, 6);
        }
        // A block's index names where the block's first row record begins,
        // counted back from the index itself.
        if (type == kDbCell) {
            const qint64 firstRow = start - qint64(u32(data, 0));
            if (starts.value(firstRow, 0) != kRow)
                return fail(damaged(QStringLiteral("工作表中第%1字节处的行索引与行记录不符").arg(start)));
        }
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
    if (!sheetEnd)
        return fail(damaged(QStringLiteral("工作表的记录不完整")));
    return true;
}

} // namespace sheetbind
