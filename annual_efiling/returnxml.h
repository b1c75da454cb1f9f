#pragma once
// The annual return as an XML file, built line by line from the catalogue's
// template rows (ZOVO_DM_NSSB_XML, the blocks, and ZOVO_DM_NSSB_XMLMX, their
// lines) and the report store. The code knows only how to walk the rows; the
// document's elements, envelope, declaration and encoding are the
// catalogue's. The file is written only when the whole text parses as XML,
// in the encoding its declaration names, under a temporary name first.

#include "filingvalues.h"

#include <QString>
#include <functional>

namespace efiling {

class ReturnXml {
public:
    using Display = std::function<void(const QString &)>;

    ReturnXml(int nsrid, int year, const QString &kind, DzsbBase &base);

    void setDisplay(Display display) { m_display = std::move(display); }

    // The file name of the kind's XML file from the kind's pattern, the firm's
    // taxpayer number and the period of its stored return; empty when the kind
    // has no pattern. Throws sqlsrv::DbError.
    QString GetXmlFileName() const;

    // Builds the document text and writes it to `path`. False with the message
    // for the user when anything fails; text() then holds what was built.
    bool write(const QString &path, QString *message);

    // The document text built so far (one template line per line).
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

    // The text encoded by the encoding its XML declaration names, after it
    // parsed; false with a message (a parse error, an unknown encoding, a
    // character that encoding cannot hold).
    static bool encodeDocument(const QString &text, QByteArray *bytes, QString *message);

private:
    void build();
    void show(const QString &text) const;

    int m_nsrid;
    int m_year;
    QString m_kind;
    DzsbBase &m_base;
    QStringList m_lines;
    Display m_display;
};

} // namespace efiling
