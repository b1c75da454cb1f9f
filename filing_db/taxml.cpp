// The taxML envelope.
#include "taxml.h"

#include "textutils.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>

namespace taxml {

Document::Document(const QString &encodingName)
    : m_encoding(encodingName), m_writer(&m_body)
{
    m_writer.setAutoFormatting(false);
    m_writer.writeStartElement(QStringLiteral("taxML"));
}

void Document::open(const QString &name)
{
    m_writer.writeStartElement(name);
    ++m_depth;
}

void Document::close()
{
    if (m_depth == 0)
        return;
    m_writer.writeEndElement();
    --m_depth;
}

void Document::check(const QString &text, const QString &field)
{
    if (!m_badField.isEmpty() || text.isEmpty())
        return;
    bool ok = true;
    core::toGbk(text, &ok);
    if (ok)
        return;
    // Find the first character that has no GBK form, to name it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        bool one = true;
        core::toGbk(ch, &one);
        if (!one) {
            m_badCharacter = ch;
            break;
        }
        i += len - 1;
    }
    m_badField = field;
}

void Document::value(const QString &name, const QString &text, const QString &field)
{
    check(text, field.isEmpty() ? name : field);
    m_writer.writeTextElement(name, text);
}

QString Document::text(const QList<Attribute> &rootAttributes)
{
    if (!m_finished) {
        while (m_depth > 0)
            close();
        m_writer.writeEndElement();   // taxML
        m_finished = true;
    }
    QString start = QStringLiteral("<taxML");
    for (const Attribute &a : rootAttributes)
        start += QLatin1Char(' ') + a.name + QStringLiteral("=\"") + a.value.toHtmlEscaped() + QLatin1Char('"');
    start += QLatin1Char('>');
    QString body = m_body;
    body.replace(QStringLiteral("<taxML>"), start);
    QString all = QStringLiteral("<?xml version=\"1.0\" encoding=\"") + m_encoding + QStringLiteral("\"?>\n") + body;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return all;
}

bool Document::encode(const QList<Attribute> &rootAttributes, QByteArray *bytes, QString *error)
{
    for (const Attribute &a : rootAttributes)
        check(a.value, a.name);
    const QString all = text(rootAttributes);
    if (!m_badField.isEmpty()) {
        if (error)
            *error = QStringLiteral("“") + m_badField + QStringLiteral("”中的字符“") + m_badCharacter
                + QStringLiteral("”不能用GBK编码，文件未生成！");
        return false;
    }
    bool ok = true;
    const QByteArray out = core::toGbk(all, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("文件内容不能用GBK编码，文件未生成！");
        return false;
    }
    if (bytes)
        *bytes = out;
    return true;
}

void publicHead(Document &doc, const QString &nsrsbh, const QString &nsrmc, const QString &tbrq, const QString &rqQ,
                const QString &rqZ)
{
    doc.open(QStringLiteral("publicHead"));
    doc.value(QStringLiteral("nsrsbh"), nsrsbh);
    doc.value(QStringLiteral("nsrmc"), nsrmc);
    doc.value(QStringLiteral("tbrq"), tbrq);
    doc.open(QStringLiteral("sssq"));
    doc.value(QStringLiteral("rqQ"), rqQ);
    doc.value(QStringLiteral("rqZ"), rqZ);
    doc.close();
    doc.close();
}

QString fileNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    out.replace(QStringLiteral(".."), QStringLiteral("_"));
    return out;
}

bool writeFile(const QString &folder, const QString &fileName, const QByteArray &bytes, QString *error)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir()) {
        if (error)
            *error = QStringLiteral("文件夹") + folder + QStringLiteral("不存在！");
        return false;
    }
    QString why;
    if (!desk::writeWholeFile(QDir(folder).filePath(fileName), bytes, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

} // namespace taxml
