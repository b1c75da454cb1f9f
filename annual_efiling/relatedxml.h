#pragma once
// The related-party report (tables 601 to 610 of the related-party store) as
// one taxML file: the envelope, the head and cover from table 601, one
// element per table (fb1 to fb9, fb8 once per invested enterprise) and the
// affix of the filing kind. The file is written only when every table was
// built and every value has a GBK form; nothing is left under its name
// otherwise.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace taxml {
class Document;
}

namespace efiling {

class RelatedCodes;

class RelatedPartyXml {
public:
    using Display = std::function<void(const QString &)>;

    // `runLog` receives this export's run log (cleared at the start).
    RelatedPartyXml(int nsrid, int year, QStringList &runLog);
    ~RelatedPartyXml();

    void setDisplay(Display display) { m_display = std::move(display); }

    // Writes the file into `folder`: "0" when there was nothing to export or
    // the file was written, "1" after a failure; every outcome is shown.
    QString GenGlywxml(const QString &folder);

    // The cover values "nsrsbh=…", "nsrmc=…", "ssnd=…", "ssqr=…", "sszr=…",
    // "tbrq=…", "frdb=…", "lxdh=…"; "0", or the message when no cover is stored.
    QString Getglyw(QStringList &list) const;

    // The file name of a cover's period and taxpayer.
    static QString fileName(const QString &ssqr, const QString &sszr, const QString &nsrsbh);

    // The table writers: each adds its elements under the open body and
    // answers "0", or the message of its failure.
    QString GenGlywxmlFb1(taxml::Document &doc);
    QString GenGlywxmlFb2(taxml::Document &doc);
    QString GenGlywxmlFb3(taxml::Document &doc);
    QString GenGlywxmlFb4(taxml::Document &doc);
    QString GenGlywxmlFb5(taxml::Document &doc);
    QString GenGlywxmlFb6(taxml::Document &doc);
    QString GenGlywxmlFb7(taxml::Document &doc);
    QString GenGlywxmlFb8(taxml::Document &doc);
    QString GenGlywxmlFb9(taxml::Document &doc);

private:
    bool hasHeader(int table, const QString &condition = QString()) const;
    bool hasLines(int table) const;
    // False, with the run log's line, when the table has no header or
    // (withLines) no line.
    bool present(int table, bool withLines);

    // The code lists of the code cells, read once per export.
    const RelatedCodes &codes();

    int m_nsrid;
    int m_year;
    QStringList &m_log;
    Display m_display;
    std::unique_ptr<RelatedCodes> m_codes;
};

} // namespace efiling
