#pragma once
// Our INI reader and writer. Sections and keys are found without regard to
// letter case, the first occurrence wins, values are read as written (only the
// blanks around them are dropped), and no escaping is interpreted. Files are
// read as UTF-8, or as GBK when they are not valid UTF-8; writing keeps every
// other line of the file as it was.

#include <QList>
#include <QString>
#include <QStringList>

namespace settings {

class IniFile {
public:
    IniFile() = default;
    // Reads a file; a missing or unreadable file gives an empty IniFile (ok = false).
    static IniFile load(const QString &path, bool *ok = nullptr);
    static IniFile fromText(const QString &text);

    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    void setValue(const QString &section, const QString &key, const QString &value);
    bool removeKey(const QString &section, const QString &key);

    QString toText() const;
    // Writes the whole file at once (never a half-written file); false with a reason on failure.
    bool save(const QString &path, QString *error = nullptr) const;

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString section;   // for Section: its name; for Entry: the section it is in
        QString key;
        QString value;
        QString raw;       // the line as read; empty once an entry is changed
    };
    int findEntry(const QString &section, const QString &key) const;
    int findSection(const QString &section) const;
    QList<Line> m_lines;
    bool m_gbk = false;   // the file was read as GBK, so it is written back as GBK
};

// Text of a file decoded as UTF-8, or as GBK when it is not valid UTF-8
// (isGbk tells which).
QString decodeText(const QByteArray &bytes, bool *isGbk = nullptr);

} // namespace settings
