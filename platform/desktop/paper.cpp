#include "paper.h"

#include <algorithm>

#include <QHash>
#include <QList>
#include <QRawFont>

namespace desk {

namespace {
constexpr uint kRadicalsFirst = 0x2E80;   // CJK Radicals Supplement and Kangxi Radicals
constexpr uint kRadicalsLast = 0x2FDF;

// Each radical the paper font draws with the glyph of an ideograph, mapped to
// that ideograph (人 for ⼈, 角 for ⻆). Learnt from the font itself, so that it
// holds for the glyphs the PDF really carries; the compatibility mapping of
// Unicode fills in for a radical the font does not share.
const QHash<char16_t, char16_t> &radicalIdeographs()
{
    static const QHash<char16_t, char16_t> map = [] {
        QHash<char16_t, char16_t> m;
        const QRawFont raw = QRawFont::fromFont(paperFont(QFont()));
        if (raw.isValid()) {
            QString ideographs;
            for (uint c = 0x3400; c <= 0x9FFF; ++c)
                ideographs += QChar(char16_t(c));
            const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
            QHash<quint32, char16_t> byGlyph;
            for (int i = 0; i < glyphs.size() && i < ideographs.size(); ++i)
                if (glyphs[i] && !byGlyph.contains(glyphs[i]))
                    byGlyph.insert(glyphs[i], ideographs[i].unicode());
            QString radicals;
            for (uint c = kRadicalsFirst; c <= kRadicalsLast; ++c)
                radicals += QChar(char16_t(c));
            const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
            for (int i = 0; i < radicalGlyphs.size() && i < radicals.size(); ++i)
                if (radicalGlyphs[i] && byGlyph.contains(radicalGlyphs[i]))
                    m.insert(radicals[i].unicode(), byGlyph.value(radicalGlyphs[i]));
        }
        for (uint c = kRadicalsFirst; c <= kRadicalsLast; ++c) {
            const QString unified = QString(QChar(char16_t(c))).normalized(QString::NormalizationForm_KC);
            if (!m.contains(char16_t(c)) && unified.size() == 1 && unified[0].unicode() != c)
                m.insert(char16_t(c), unified[0].unicode());
        }
        return m;
    }();
    return map;
}
} // namespace

QStringList paperFontFamilies()
{
    // fonts-noto-cjk on Linux (installed by scripts/install-deps.sh); the
    // usual Simplified-Chinese faces of other systems after it.
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"), QStringLiteral("Microsoft YaHei"),
            QStringLiteral("SimSun")};
}

QPageLayout paperPageLayout(QPageLayout::Orientation orientation)
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation,
                       QMarginsF(kPaperMarginMm, kPaperMarginMm, kPaperMarginMm, kPaperMarginMm), QPageLayout::Millimeter);
}

QPageLayout printableLayout(const QPageLayout &layout)
{
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    const QMarginsF kept(qMax(m.left(), kMinPaperMarginMm), qMax(m.top(), kMinPaperMarginMm),
                         qMax(m.right(), kMinPaperMarginMm), qMax(m.bottom(), kMinPaperMarginMm));
    if (kept == m && layout.units() == QPageLayout::Millimeter)
        return layout;
    return QPageLayout(layout.pageSize(), layout.orientation(), kept, QPageLayout::Millimeter);
}

QFont paperFont(const QFont &font)
{
    QFont f = font;
    f.setFamilies(paperFontFamilies());
    return f;
}

namespace {

// Glyphs a font makes of several characters (its ligatures) that the PDF
// writer names by the one code point the font's own table gives the glyph:
// "——" drawn as one long dash would read back as "⸺". Each stands for the
// characters it was made of.
QByteArray ligatureText(uint code)
{
    switch (code) {
    case 0x2E3A:   // TWO-EM DASH
        return "20142014";
    case 0x2E3B:   // THREE-EM DASH
        return "201420142014";
    default:
        return QByteArray();
    }
}

struct Edit {
    qsizetype at = 0;       // in the file as Qt wrote it
    qsizetype length = 0;   // bytes replaced
    QByteArray text;
};

// Applies edits that change the file's length: the /Length of each stream
// edited and the cross-reference table's offsets follow. False (and the file
// unchanged) where the file is not laid out as Qt's writer lays it out.
bool applyWithOffsets(QByteArray &pdf, QList<Edit> edits, const QList<qsizetype> &streams)
{
    // Each edited stream's direct length, just before its "stream" keyword.
    for (const qsizetype inside : streams) {
        const qsizetype keyword = pdf.lastIndexOf("stream", inside);
        const qsizetype dict = keyword > 0 ? pdf.lastIndexOf("/Length ", keyword) : -1;
        if (dict < 0)
            return false;
        const qsizetype digits = dict + 8;
        qsizetype n = digits;
        while (n < keyword && pdf.at(n) >= '0' && pdf.at(n) <= '9')
            ++n;
        const QByteArray rest = pdf.mid(n, keyword - n).trimmed();
        if (n == digits || !(rest == ">>" || rest.isEmpty()))
            return false;   // an indirect length, or none
        const qsizetype streamEnd = pdf.indexOf("endstream", keyword);
        qsizetype grown = 0;
        for (const Edit &e : std::as_const(edits))
            if (e.at > keyword && e.at < streamEnd)
                grown += e.text.size() - e.length;
        const qsizetype length = pdf.mid(digits, n - digits).toLongLong() + grown;
        edits.append({digits, n - digits, QByteArray::number(length)});
    }
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at < b.at; });
    auto moved = [&](qsizetype offset) {
        qsizetype to = offset;
        for (const Edit &e : std::as_const(edits))
            if (e.at < offset)
                to += e.text.size() - e.length;
        return to;
    };
    // The cross-reference table: "xref", "0 <n>", then n entries of 20 bytes.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return false;
    bool ok = false;
    const qsizetype tableAt = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || !pdf.mid(tableAt).startsWith("xref"))
        return false;
    QByteArray out = pdf;
    qsizetype at = pdf.indexOf('\n', tableAt) + 1;
    const QList<QByteArray> head = pdf.mid(at, pdf.indexOf('\n', at) - at).trimmed().split(' ');
    const qsizetype count = head.size() == 2 ? head[1].toLongLong() : -1;
    at = pdf.indexOf('\n', at) + 1;
    if (count <= 0 || at + count * 20 > startxref)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = at + i * 20;
        if (pdf.at(entry + 17) != 'n')
            continue;
        const qsizetype offset = pdf.mid(entry, 10).toLongLong(&ok);
        if (!ok)
            return false;
        out.replace(entry, 10, QByteArray::number(moved(offset)).rightJustified(10, '0'));
    }
    // The table's own place, after the last edit.
    const qsizetype numberAt = out.indexOf(QByteArray::number(tableAt), startxref + 9);
    if (numberAt < 0)
        return false;
    out.replace(numberAt, QByteArray::number(tableAt).size(), QByteArray::number(moved(tableAt)));
    for (auto e = edits.crbegin(); e != edits.crend(); ++e)
        out.replace(e->at, e->length, e->text);
    pdf = out;
    return true;
}

} // namespace

void repairPdfText(QByteArray &pdf)
{
    const QHash<char16_t, char16_t> &ideographs = radicalIdeographs();
    QList<Edit> expansions;
    QList<qsizetype> expandedStreams;
    auto fixCode = [&](qsizetype at) {   // `at` points at 4 hex digits of a target code
        bool ok = false;
        const uint code = QByteArray(pdf.constData() + at, 4).toUInt(&ok, 16);
        if (!ok)
            return;
        if (const QByteArray text = ligatureText(code); !text.isEmpty()) {
            expansions.append({at, 4, text});
            return;
        }
        if (code < kRadicalsFirst || code > kRadicalsLast)
            return;
        const char16_t unified = ideographs.value(char16_t(code), 0);
        if (!unified)
            return;
        const QByteArray hex = QByteArray::number(uint(unified), 16).toUpper().rightJustified(4, '0');
        pdf.replace(at, 4, hex);
    };
    qsizetype pos = 0;
    while ((pos = pdf.indexOf("begincmap", pos)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", pos);
        if (end < 0)
            break;
        const qsizetype expandedBefore = expansions.size();
        qsizetype lineStart = pos;
        bool inRange = false;
        bool inChar = false;
        while (lineStart < end) {
            qsizetype lineEnd = pdf.indexOf('\n', lineStart);
            if (lineEnd < 0 || lineEnd > end)
                lineEnd = end;
            const QByteArray line = pdf.mid(lineStart, lineEnd - lineStart);
            if (line.endsWith("beginbfrange"))
                inRange = true;
            else if (line.endsWith("beginbfchar"))
                inChar = true;
            else if (line.startsWith("endbfrange"))
                inRange = false;
            else if (line.startsWith("endbfchar"))
                inChar = false;
            else if (inRange || inChar) {
                // Codes on the line: the first one (bfchar) or two (bfrange) are
                // glyph ids, the rest are the text they stand for.
                QList<qsizetype> codes;
                for (qsizetype i = line.indexOf('<'); i >= 0; i = line.indexOf('<', i + 1))
                    if (i + 5 < line.size() && line[i + 5] == '>')
                        codes.append(i + 1);
                const int sources = inRange ? 2 : 1;
                const bool singleTarget = inRange && codes.size() == 3 && !line.contains('[');
                const bool sameGlyph = codes.size() >= 2 && line.mid(codes[0], 4) == line.mid(codes[1], 4);
                for (int k = sources; k < codes.size(); ++k)
                    if (!singleTarget || sameGlyph)
                        fixCode(lineStart + codes[k]);
            }
            lineStart = lineEnd + 1;
        }
        if (expansions.size() > expandedBefore)
            expandedStreams.append(pos);
        pos = end;
    }
    if (!expansions.isEmpty())
        applyWithOffsets(pdf, expansions, expandedStreams);
}

} // namespace desk

