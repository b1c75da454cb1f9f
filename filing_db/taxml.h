#pragma once
// The taxML envelope every taxML file the system writes element by element
// follows: the declaration with the document's encoding name, the root
// "taxML" whose start tag carries the document's attributes, the elements in
// the document's order (an empty value still gives its element), values
// escaped, no indentation, CR LF line breaks, the bytes in the GBK code page.
// The whole text is built in memory; a character GBK cannot hold stops the
// file with a message naming the field; the file is written under a
// temporary name and renamed only when complete.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamWriter>

namespace taxml {

// The tax authority's taxML namespace and the XML Schema instance namespace.
inline const QString kTaxmlNamespace = QStringLiteral("http://www.chinatax.gov.cn/dataspec/");
inline const QString kSchemaInstance = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

struct Attribute {
    QString name;
    QString value;
};

class Document {
public:
    // `encodingName` is what the declaration names ("GBK", "GB2312"); the
    // bytes are GBK either way. The root "taxML" is open once constructed.
    explicit Document(const QString &encodingName);
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Opens a parent element; close() ends the innermost one.
    void open(const QString &name);
    void close();
    // An element holding a text, written also when the text is empty.
    // `field` names the value in a message (the element's name by default).
    void value(const QString &name, const QString &text, const QString &field = QString());
    void empty(const QString &name) { value(name, QString()); }

    // The finished text: the declaration, the tree with the root's start tag
    // carrying `rootAttributes` in their order, CR LF line breaks.
    QString text(const QList<Attribute> &rootAttributes);
    // The finished text in GBK; false with a message when a value holds a
    // character GBK cannot encode (nothing should then be written).
    bool encode(const QList<Attribute> &rootAttributes, QByteArray *bytes, QString *error);

private:
    void check(const QString &text, const QString &field);

    QString m_encoding;
    QString m_body;
    QXmlStreamWriter m_writer;
    int m_depth = 0;
    bool m_finished = false;
    QString m_badField;
    QString m_badCharacter;
};

// The head every filing document opens with.
void publicHead(Document &doc, const QString &nsrsbh, const QString &nsrmc, const QString &tbrq,
                const QString &rqQ, const QString &rqZ);

// Text for a file name taken from data: path separators, characters file
// systems refuse and ".." are replaced by "_".
QString fileNamePart(const QString &text);

// Writes the bytes as `fileName` in the existing folder, under a temporary
// name first; false with a message when the folder is missing or a write fails
// (an earlier file of that name then stays as it was).
bool writeFile(const QString &folder, const QString &fileName, const QByteArray &bytes, QString *error);

} // namespace taxml
