#include "paper.h"

#include <QHash>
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

QFont paperFont(const QFont &font)
{
    QFont f = font;
    f.setFamilies(paperFontFamilies());
    return f;
}

void repairPdfText(QByteArray &pdf)
{
    const QHash<char16_t, char16_t> &ideographs = radicalIdeographs();
    auto fixCode = [&](qsizetype at) {   // `at` points at 4 hex digits of a target code
        bool ok = false;
        const uint code = QByteArray(pdf.constData() + at, 4).toUInt(&ok, 16);
        if (!ok || code < kRadicalsFirst || code > kRadicalsLast)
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
        pos = end;
    }
}

} // namespace desk

