#include "settingsstore.h"
#include "inifile.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <memory>

namespace settings {

namespace {
std::unique_ptr<SettingsStore> g_store;

QString escapeRegString(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return out;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool readQuoted(const QString &text, int &pos, QString &out)
{
    if (pos >= text.size() || text[pos] != QLatin1Char('"'))
        return false;
    ++pos;
    out.clear();
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c == QLatin1Char('\\') && pos < text.size()) {
            out += text[pos++];
        } else if (c == QLatin1Char('"')) {
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

QString lineError(int lineNo, const QString &what)
{
    return QStringLiteral("第 %1 行%2").arg(lineNo).arg(what);
}

// Equal values of the same kind, as the file would hold them.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const auto kind = [](const QVariant &v) {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double ? v.typeId() : int(QMetaType::QString);
    };
    if (kind(a) != kind(b))
        return false;
    if (kind(a) == QMetaType::LongLong)
        return a.toLongLong() == b.toLongLong();
    if (kind(a) == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

const char *const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
} // namespace

QString decodeRegText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    return decodeText(bytes);
}

QString rootName(Root root)
{
    return QString::fromLatin1(kRootNames[static_cast<int>(root)]);
}

SettingsStore::SettingsStore(const QString &filePath) : m_path(filePath) {}

QString SettingsStore::defaultFilePath()
{
    const QString env = qEnvironmentVariable("TAXDESK_SETTINGS");
    if (!env.isEmpty())
        return env;
    // One file for every program of the installation (TaxDesk, the updater,
    // mkyeardb, the client stand-in): it stands for the machine's registry, so
    // its place must not follow each program's own name.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/TaxDesk/settings.reg");
}

SettingsStore &SettingsStore::global()
{
    if (!g_store)
        g_store = std::make_unique<SettingsStore>(defaultFilePath());
    return *g_store;
}

void SettingsStore::resetDefault()
{
    g_store.reset();
}

QString SettingsStore::normalise(Root root, const QString &keyPath, QString *display)
{
    QString path = keyPath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QStringList parts;
    for (const QString &p : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << p.trimmed();
    QString full = rootName(root);
    if (!parts.isEmpty())
        full += QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
    if (display)
        *display = full;
    return full.toLower();
}

void SettingsStore::reloadIfChanged() const
{
    const QFileInfo fi(m_path);
    if (!fi.exists()) {
        if (m_loadedSize != -1) {
            m_keys.clear();
            m_loadedSize = -1;
        }
        m_problem.clear();
        return;
    }
    if (fi.lastModified() == m_loadedStamp && fi.size() == m_loadedSize)
        return;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Unreadable: nothing is known of its settings, so nothing may replace it.
        m_keys.clear();
        m_problem = QStringLiteral("无法读取设置文件 %1：%2").arg(m_path, f.errorString());
        m_loadedStamp = QDateTime();
        m_loadedSize = -2;
        return;
    }
    QMap<QString, Key> keys;
    QString error;
    m_problem.clear();
    if (!parseInto(decodeRegText(f.readAll()), keys, &error))
        m_problem = QStringLiteral("设置文件 %1 %2").arg(m_path, error);
    m_keys = keys;
    m_loadedStamp = fi.lastModified();
    m_loadedSize = fi.size();
}

QString SettingsStore::problem() const
{
    reloadIfChanged();
    return m_problem;
}

QString SettingsStore::problemNotice() const
{
    reloadIfChanged();
    if (m_problem.isEmpty())
        return QString();
    if (m_loadedSize == -2)
        return m_problem + QStringLiteral("。\n其中的设置都没有使用；在它能被读取之前，程序不会改写它，对设置的更改不会保存。");
    int values = 0;
    for (const Key &k : std::as_const(m_keys))
        values += int(k.values.size());
    return m_problem
        + QStringLiteral("。\n这一行被略过，文件中其余能读出的 %1 项设置照常使用；在修正该文件之前，"
                         "程序不会改写它，对设置的更改不会保存。")
              .arg(values);
}

bool SettingsStore::parseInto(const QString &text, QMap<QString, Key> &keys, QString *error) const
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Key *current = nullptr;
    bool skipping = false;   // values under a key line that could not be read
    QString first;
    auto bad = [&](int lineNo, const QString &what) {
        if (first.isEmpty())
            first = lineError(lineNo, what);
    };
    const QStringList lines = t.split(QLatin1Char('\n'));
    int lineNo = 0;
    for (int i = 0; i < lines.size(); ++i) {
        ++lineNo;
        const int firstLineNo = lineNo;
        QString line = lines[i].trimmed();
        // Continuation lines of long hex values end in a backslash.
        while (line.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            line.chop(1);
            line += lines[++i].trimmed();
            ++lineNo;
        }
        const bool header = firstLineNo == 1
            && (line.startsWith(QLatin1String("Windows Registry Editor")) || line == QLatin1String("REGEDIT4"));
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || header)
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            current = nullptr;
            skipping = true;
            if (!line.endsWith(QLatin1Char(']'))) {
                bad(firstLineNo, QStringLiteral("的键名缺少“]”"));
                continue;
            }
            QString path = line.mid(1, line.size() - 2);
            const bool remove = path.startsWith(QLatin1Char('-'));
            if (remove)
                path = path.mid(1);
            const int slash = path.indexOf(QLatin1Char('\\'));
            const QString rootText = slash < 0 ? path : path.left(slash);
            int rootIndex = -1;
            for (int r = 0; r < 4; ++r)
                if (rootText.compare(QLatin1String(kRootNames[r]), Qt::CaseInsensitive) == 0)
                    rootIndex = r;
            if (rootIndex < 0) {
                bad(firstLineNo, QStringLiteral("的根键“%1”无法识别").arg(rootText));
                continue;
            }
            QString display;
            const QString lower = normalise(static_cast<Root>(rootIndex), slash < 0 ? QString() : path.mid(slash + 1), &display);
            if (remove) {
                for (auto it = keys.begin(); it != keys.end();)
                    it = (it.key() == lower || it.key().startsWith(lower + QLatin1Char('\\'))) ? keys.erase(it) : std::next(it);
                skipping = false;
                continue;
            }
            Key &k = keys[lower];
            if (k.path.isEmpty())
                k.path = display;
            current = &k;
            skipping = false;
            continue;
        }
        if (!current) {
            if (!skipping)
                bad(firstLineNo, QStringLiteral("的值不在任何键之下"));
            continue;
        }
        int pos = 0;
        QString name;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!readQuoted(line, pos, name)) {
            bad(firstLineNo, QStringLiteral("的值名称无法识别"));
            continue;
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
            bad(firstLineNo, QStringLiteral("缺少“=”"));
            continue;
        }
        ++pos;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        const QString rest = line.mid(pos);
        QVariant value;
        if (rest == QLatin1String("-")) {
            current->values.remove(name.toLower());
            current->names.remove(name.toLower());
            continue;
        } else if (rest.startsWith(QLatin1Char('"'))) {
            int p = pos;
            QString str;
            if (!readQuoted(line, p, str) || p != line.size()) {
                bad(firstLineNo, QStringLiteral("的字符串值没有正确结束"));
                continue;
            }
            value = str;
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            value = qint64(rest.mid(6).toUInt(&ok, 16));
            if (!ok) {
                bad(firstLineNo, QStringLiteral("的 dword 值无法识别"));
                continue;
            }
        } else if (rest.startsWith(QLatin1String("double:"), Qt::CaseInsensitive)) {
            bool ok = false;
            value = rest.mid(7).toDouble(&ok);
            if (!ok) {
                bad(firstLineNo, QStringLiteral("的 double 值无法识别"));
                continue;
            }
        } else if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // Binary and multi-string kinds are kept as their text; nothing reads them.
            value = rest;
        } else {
            bad(firstLineNo, QStringLiteral("的值无法识别"));
            continue;
        }
        current->names[name.toLower()] = name;
        current->values[name.toLower()] = value;
    }
    if (!first.isEmpty() && error)
        *error = first;
    return first.isEmpty();
}

namespace {
// One value in the export dialect; an invalid value is the line that removes it.
QString valueLine(const QString &name, const QVariant &v)
{
    const QString lhs = name.isEmpty() ? QStringLiteral("@") : QLatin1Char('"') + escapeRegString(name) + QLatin1Char('"');
    QString rhs;
    if (!v.isValid())
        rhs = QStringLiteral("-");
    else if (v.typeId() == QMetaType::LongLong)
        rhs = QStringLiteral("dword:%1").arg(quint32(v.toLongLong()), 8, 16, QLatin1Char('0'));
    else if (v.typeId() == QMetaType::Double)
        rhs = QStringLiteral("double:") + QString::number(v.toDouble(), 'g', 17);
    else
        rhs = QLatin1Char('"') + escapeRegString(v.toString()) + QLatin1Char('"');
    return lhs + QLatin1Char('=') + rhs + QLatin1Char('\n');
}
} // namespace

void SettingsStore::save(const QMap<QString, Key> &keys)
{
    if (!m_problem.isEmpty())
        throw SettingsError(m_problem + QStringLiteral("。为免丢失其中的设置，该文件不会被改写；请先修正它。"));
    QString out = QStringLiteral("Windows Registry Editor Version 5.00\n");
    for (const Key &k : keys) {
        out += QStringLiteral("\n[%1]\n").arg(k.path);
        for (auto it = k.values.cbegin(); it != k.values.cend(); ++it)
            out += valueLine(k.names.value(it.key()), it.value());
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Written whole or not at all: on a full disk the earlier file stays as it
    // was. The file holds the database login: its owner alone may read it.
    QString why;
    if (!desk::writeWholeFile(m_path, out.toUtf8(), &why, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw SettingsError(QStringLiteral("无法保存设置：%1").arg(why));
    m_keys = keys;
    const QFileInfo fi(m_path);
    m_loadedStamp = fi.lastModified();
    m_loadedSize = fi.size();
}

bool SettingsStore::keyExists(Root root, const QString &keyPath) const
{
    reloadIfChanged();
    return m_keys.contains(normalise(root, keyPath));
}

void SettingsStore::createKey(Root root, const QString &keyPath)
{
    reloadIfChanged();
    QString display;
    const QString lower = normalise(root, keyPath, &display);
    if (m_keys.contains(lower))
        return;
    QMap<QString, Key> keys = m_keys;
    keys[lower].path = display;
    save(keys);
}

bool SettingsStore::valueExists(Root root, const QString &keyPath, const QString &name) const
{
    return read(root, keyPath, name).isValid();
}

QVariant SettingsStore::read(Root root, const QString &keyPath, const QString &name) const
{
    reloadIfChanged();
    const auto it = m_keys.constFind(normalise(root, keyPath));
    if (it == m_keys.cend())
        return QVariant();
    return it->values.value(name.toLower());
}

QString SettingsStore::readString(Root root, const QString &keyPath, const QString &name,
                                  const QString &defaultValue) const
{
    const QVariant v = read(root, keyPath, name);
    return v.isValid() ? v.toString() : defaultValue;
}

void SettingsStore::write(Root root, const QString &keyPath, const QString &name, const QVariant &value)
{
    reloadIfChanged();
    QString display;
    QMap<QString, Key> keys = m_keys;
    Key &k = keys[normalise(root, keyPath, &display)];
    // A value written again as it stands changes nothing, so the file is left
    // alone (a login writes back what it read; a full disk must not cost it).
    const auto same = k.values.constFind(name.toLower());
    if (!k.path.isEmpty() && same != k.values.cend() && sameValue(*same, value))
        return;
    if (k.path.isEmpty())
        k.path = display;
    if (!k.names.contains(name.toLower()))
        k.names[name.toLower()] = name;
    k.values[name.toLower()] = value;
    save(keys);
}

void SettingsStore::writeString(Root root, const QString &keyPath, const QString &name, const QString &value)
{
    write(root, keyPath, name, value);
}

void SettingsStore::writeInteger(Root root, const QString &keyPath, const QString &name, qint64 value)
{
    write(root, keyPath, name, value);
}

void SettingsStore::writeDouble(Root root, const QString &keyPath, const QString &name, double value)
{
    write(root, keyPath, name, value);
}

bool SettingsStore::deleteValue(Root root, const QString &keyPath, const QString &name)
{
    reloadIfChanged();
    QMap<QString, Key> keys = m_keys;
    auto it = keys.find(normalise(root, keyPath));
    if (it == keys.end() || !it->values.remove(name.toLower()))
        return false;
    it->names.remove(name.toLower());
    save(keys);
    return true;
}

bool SettingsStore::withRegFile(const QString &path, QMap<QString, Key> *keys, QString *error) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = desk::systemReasonText(f.errorString());
        return false;
    }
    const QString text = decodeRegText(f.readAll());
    reloadIfChanged();
    *keys = m_keys;
    QString why;
    if (!parseInto(text, *keys, &why)) {
        if (error)
            *error = QStringLiteral("文件 %1 %2").arg(path, why);
        return false;
    }
    return true;
}

bool SettingsStore::importRegFile(const QString &path, QString *error)
{
    QMap<QString, Key> merged;
    if (!withRegFile(path, &merged, error))
        return false;
    save(merged);
    return true;
}

bool SettingsStore::regFileUndo(const QString &path, QString *undoText, QString *error) const
{
    QMap<QString, Key> after;
    if (!withRegFile(path, &after, error))
        return false;
    QString out = QStringLiteral("Windows Registry Editor Version 5.00\n");
    QStringList lowers = m_keys.keys() + after.keys();
    lowers.removeDuplicates();
    for (const QString &lower : lowers) {
        const bool had = m_keys.contains(lower);
        const Key &before = had ? m_keys[lower] : after[lower];
        const Key now = after.value(lower);
        QString lines;
        if (!had) {
            // A key the file creates goes again, unless keys of their own lie below it.
            bool below = false;
            for (const QString &k : m_keys.keys())
                below = below || k.startsWith(lower + QLatin1Char('\\'));
            if (!below) {
                out += QStringLiteral("\n[-%1]\n").arg(now.path);
                continue;
            }
        }
        for (auto it = now.values.cbegin(); it != now.values.cend(); ++it)
            if (!had || !before.values.contains(it.key()))
                lines += valueLine(now.names.value(it.key()), QVariant());
        if (had)
            for (auto it = before.values.cbegin(); it != before.values.cend(); ++it)
                if (!now.values.contains(it.key()) || now.values.value(it.key()) != it.value()
                    || now.values.value(it.key()).typeId() != it.value().typeId())
                    lines += valueLine(before.names.value(it.key()), it.value());
        if (!lines.isEmpty())
            out += QStringLiteral("\n[%1]\n").arg(had ? before.path : now.path) + lines;
    }
    *undoText = out;
    return true;
}

} // namespace settings
