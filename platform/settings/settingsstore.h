#pragma once
// The settings store that stands in for the registry: keys under a root, each
// holding named values of a kind (string, integer, floating point). Key paths
// and value names are found without regard to letter case. The store lives in
// one text file written in the registry's export dialect, so that a ".reg"
// file can be imported into it as it is:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Tallyra]
//   "Version"="1.0.2"
//   "Count"=dword:0000000a
//   "Rate"=double:1.5
//
// The file is TAXDESK_SETTINGS when that variable is set, else
// TaxDesk/settings.reg in the user's configuration folder, the same for every
// program of the installation whatever its own name. It is read as UTF-8, or as UTF-16 when it
// starts with a byte-order mark (as the registry editor exports), and written
// readable by its owner only (it holds the database login).
//
// A file with a line that cannot be read is never written over: the lines that
// can be read are used, problem() names the first bad line, and every write
// is refused with that message until the file has been mended.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace settings {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users };

// A refused write (the file cannot be written).
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

QString rootName(Root root);

class SettingsStore {
public:
    explicit SettingsStore(const QString &filePath);

    // The store of this process, on the file named above.
    static SettingsStore &global();
    // Forgets the global store so the next global() rereads the file location.
    static void resetDefault();
    static QString defaultFilePath();

    QString filePath() const { return m_path; }
    // Why the file cannot be written back (its first bad line); empty when sound.
    QString problem() const;
    // The problem as a person is told it when the program starts: the file,
    // the line, and what of the file is still used; empty when sound.
    QString problemNotice() const;

    bool keyExists(Root root, const QString &keyPath) const;
    // Creates the key (with its parents) when missing.
    void createKey(Root root, const QString &keyPath);
    bool valueExists(Root root, const QString &keyPath, const QString &name) const;
    // The value, or an invalid QVariant when it does not exist. Strings come
    // back as QString, integers as qint64, floating-point values as double.
    QVariant read(Root root, const QString &keyPath, const QString &name) const;
    QString readString(Root root, const QString &keyPath, const QString &name,
                       const QString &defaultValue = QString()) const;

    void writeString(Root root, const QString &keyPath, const QString &name, const QString &value);
    void writeInteger(Root root, const QString &keyPath, const QString &name, qint64 value);
    void writeDouble(Root root, const QString &keyPath, const QString &name, double value);
    bool deleteValue(Root root, const QString &keyPath, const QString &name);

    // Merges a file in the registry's export dialect into the store; false
    // with a reason when it cannot be read or parsed.
    bool importRegFile(const QString &path, QString *error = nullptr);
    // The text, in the same dialect, that puts back every value importing the
    // file would change, add or remove; false with a reason when the file
    // cannot be read or parsed.
    bool regFileUndo(const QString &path, QString *undoText, QString *error = nullptr) const;

private:
    struct Key {
        QString path;                       // as first written, e.g. HKEY_LOCAL_MACHINE\SOFTWARE\X
        QMap<QString, QString> names;       // lower-case name -> name as written
        QMap<QString, QVariant> values;     // lower-case name -> value
    };
    static QString normalise(Root root, const QString &keyPath, QString *display = nullptr);
    void reloadIfChanged() const;
    // Reads every line it can into `keys`; false with the first bad line's reason.
    // The keys as they would be after importing the .reg file at `path`;
    // false with the reason when it cannot be read.
    bool withRegFile(const QString &path, QMap<QString, Key> *keys, QString *error) const;
    bool parseInto(const QString &text, QMap<QString, Key> &keys, QString *error) const;
    // Writes the keys to the file; the store takes them only once they are written.
    void save(const QMap<QString, Key> &keys);
    void write(Root root, const QString &keyPath, const QString &name, const QVariant &value);

    QString m_path;
    mutable QMap<QString, Key> m_keys;      // lower-case full path -> key
    mutable QDateTime m_loadedStamp;
    mutable qint64 m_loadedSize = -1;
    mutable QString m_problem;
};

// The text of a settings or ".reg" file: UTF-16 after a byte-order mark, else
// UTF-8 (GBK when it is not valid UTF-8).
QString decodeRegText(const QByteArray &bytes);

} // namespace settings
