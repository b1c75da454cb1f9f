// What the program printed or exported, read back as another program would:
// a PDF's pages with poppler-utils' pdftotext (hasPdfTools, pdfPages,
// pdfText) and one part of a zip archive, an .xlsx workbook's xml, with
// libzip (zipEntry). Windows on their screen are screens.cpp's.
#include "testkit.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <zip.h>

namespace testkit {

bool hasPdfTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

QList<PdfPage> pdfPages(const QString &pdf)
{
    QList<PdfPage> pages;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return pages;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageTag(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    qsizetype at = 0;
    QRegularExpressionMatch page = pageTag.match(html, at);
    while (page.hasMatch()) {
        PdfPage pg;
        pg.size = QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble());
        const QRegularExpressionMatch next = pageTag.match(html, page.capturedEnd());
        const qsizetype end = next.hasMatch() ? next.capturedStart() : html.size();
        for (auto words = wordTag.globalMatch(html.mid(page.capturedEnd(), end - page.capturedEnd())); words.hasNext();) {
            const QRegularExpressionMatch w = words.next();
            const QRectF box(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                             QPointF(w.captured(3).toDouble(), w.captured(4).toDouble()));
            pg.ink = pg.ink.isNull() ? box : pg.ink.united(box);
            pg.words.append(box);
            QString word = w.captured(5);
            word.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            pg.text += word;
            pg.wordTexts.append(word);
        }
        pages.append(pg);
        page = next;
    }
    return pages;
}

QString pdfText(const QString &pdf)
{
    QString text;
    for (const PdfPage &p : pdfPages(pdf))
        text += p.text;
    return text;
}

QString zipEntry(const QString &archive, const QString &entry)
{
    // libzip: not what the program writes its workbooks with, so the archive
    // is read as another program would unpack it.
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!z)
        return QString();
    const QByteArray name = entry.toUtf8();
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(z, name.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t *f = zip_fopen(z, name.constData(), 0)) {
            data.resize(qsizetype(st.size));
            if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
                data.clear();
            zip_fclose(f);
        }
    }
    zip_close(z);
    return QString::fromUtf8(data);
}

} // namespace testkit
