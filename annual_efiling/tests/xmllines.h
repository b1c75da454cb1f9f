#pragma once
// A taxML file's elements as "path=text" lines in document order, for the
// tests that compare what a writer filed.

#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>

namespace efilingtest {

// The file's GBK bytes as lines; a parse error ends the list with "ERROR …".
inline QStringList flatten(const QByteArray &gbk)
{
    QXmlStreamReader r(QStringDecoder("GBK").decode(gbk));
    QStringList path, out;
    QString text;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            path << r.name().toString();
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text += r.text();
            break;
        case QXmlStreamReader::EndElement:
            out << path.join(QLatin1Char('/')) + QLatin1Char('=') + text.trimmed();
            text.clear();
            path.removeLast();
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        out << QStringLiteral("ERROR ") + r.errorString();
    return out;
}

} // namespace efilingtest
