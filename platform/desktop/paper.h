#pragma once
// What every printed and exported page shares.

#include <QFont>
#include <QPageLayout>
#include <QStringList>

namespace desk {

// The margins of printed pages, in millimetres: the forms' own, and the
// least any print keeps (closer to the edge common printers cut off).
inline constexpr double kPaperMarginMm = 15;
inline constexpr double kMinPaperMarginMm = 10;

// A4 with the paper's margins, upright or across.
QPageLayout paperPageLayout(QPageLayout::Orientation orientation = QPageLayout::Portrait);
// `layout` with every margin of at least kMinPaperMarginMm.
QPageLayout printableLayout(const QPageLayout &layout);

// The font families of text on paper and in PDF files, Simplified Chinese
// first. Left to itself Qt's PDF writer takes the first CJK family it finds
// (a Japanese one on many Linux systems) and stores common characters such as
// 人 金 日 as look-alike radicals, so the file looks right but its text cannot
// be searched or copied.
QStringList paperFontFamilies();

// `font` (size and style kept) in the paper's families.
QFont paperFont(const QFont &font);

// Naming the family is not enough: Qt's PDF writer names each glyph by the
// first code point that maps to it, and CJK fonts map the radicals
// (U+2E80..U+2FDF) to the same glyphs as the ideographs, so "日期" would read
// back from the file as "⽇期". Repairs the text maps of a finished PDF (plain
// text in Qt's output) so that each such glyph stands for its ideograph.
void repairPdfText(QByteArray &pdf);

} // namespace desk
