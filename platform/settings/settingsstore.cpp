#include "settingsstore.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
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

const char *const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
} // namespace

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
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/TaxDesk");
    return dir + QStringLiteral("/settings.reg");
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
        return;
    }
    if (fi.lastModified() == m_loadedStamp && fi.size() == m_loadedSize)
        return;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QMap<QString, Key> keys;
    if (parseInto(decodeText(f.readAll()), keys, nullptr))
        m_keys = keys;
    m_loadedStamp = fi.lastModified();
    m_loadedSize = fi.size();
}

bool SettingsStore::parseInto(const QString &text, QMap<QString, Key> &keys, QString *error) const
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Continuation lines of long hex values end in a backslash.
    t.replace(QLatin1String("\\\n"), QString());
    Key *current = nullptr;
    int lineNo = 0;
    for (const QString &rawLine : t.split(QLatin1Char('\n'))) {
        ++lineNo;
        const QString line = rawLine.trimmed();
        const bool header = lineNo == 1
            && (line.startsWith(QLatin1String("Windows Registry Editor")) || line == QLatin1String("REGEDIT4"));
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || header)
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            QString path = line.mid(1, line.size() - 2);
            const bool remove = path.startsWith(QLatin1Char('-'));
            if (remove)
                path = path.mid(1);
            const int slash = path.indexOf(QLatin1Char('\\'));
            const QString rootText = slash < 0 ? path : path.left(slash);
            int rootIndex = -1;
            for (int i = 0; i < 4; ++i)
                if (rootText.compare(QLatin1String(kRootNames[i]), Qt::CaseInsensitive) == 0)
                    rootIndex = i;
            if (rootIndex < 0) {
                if (error)
                    *error = QStringLiteral("line %1: unknown root key %2").arg(lineNo).arg(rootText);
                return false;
            }
            QString display;
            const QString lower = normalise(static_cast<Root>(rootIndex), slash < 0 ? QString() : path.mid(slash + 1), &display);
            if (remove) {
                for (auto it = keys.begin(); it != keys.end();)
                    it = (it.key() == lower || it.key().startsWith(lower + QLatin1Char('\\'))) ? keys.erase(it) : std::next(it);
                current = nullptr;
                continue;
            }
            Key &k = keys[lower];
            if (k.path.isEmpty())
                k.path = display;
            current = &k;
            continue;
        }
        if (!current) {
            if (error)
                *error = QStringLiteral("line %1: value outside a key").arg(lineNo);
            return false;
        }
        int pos = 0;
        QString name;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!readQuoted(line, pos, name)) {
            if (error)
                *error = QStringLiteral("line %1: bad value name").arg(lineNo);
            return false;
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
            if (error)
                *error = QStringLiteral("line %1: '=' expected").arg(lineNo);
            return false;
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
            QString s;
            if (!readQuoted(line, p, s)) {
                if (error)
                    *error = QStringLiteral("line %1: unterminated string").arg(lineNo);
                return false;
            }
            value = s;
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            value = qint64(rest.mid(6).toUInt(&ok, 16));
            if (!ok) {
                if (error)
                    *error = QStringLiteral("line %1: bad dword").arg(lineNo);
                return false;
            }
        } else if (rest.startsWith(QLatin1String("double:"), Qt::CaseInsensitive)) {
            bool ok = false;
            value = rest.mid(7).toDouble(&ok);
            if (!ok) {
                if (error)
                    *error = QStringLiteral("line %1: bad double").arg(lineNo);
                return false;
            }
        } else {
            // Binary and multi-string kinds are kept as their text; nothing reads them.
            value = rest;
        }
        current->names[name.toLower()] = name;
        current->values[name.toLower()] = value;
    }
    return true;
}

void SettingsStore::save(const QMap<QString, Key> &keys)
{
    QString out = QStringLiteral("Windows Registry Editor Version 5.00\n");
    for (const Key &k : keys) {
        out += QStringLiteral("\n[%1]\n").arg(k.path);
        for (auto it = k.values.cbegin(); it != k.values.cend(); ++it) {
            const QString name = k.names.value(it.key());
            const QString lhs = name.isEmpty() ? QStringLiteral("@") : QLatin1Char('"') + escapeRegString(name) + QLatin1Char('"');
            const QVariant &v = it.value();
            QString rhs;
            if (v.typeId() == QMetaType::LongLong)
                rhs = QStringLiteral("dword:%1").arg(quint32(v.toLongLong()), 8, 16, QLatin1Char('0'));
            else if (v.typeId() == QMetaType::Double)
                rhs = QStringLiteral("double:") + QString::number(v.toDouble(), 'g', 17);
            else
                rhs = QLatin1Char('"') + escapeRegString(v.toString()) + QLatin1Char('"');
            out += lhs + QLatin1Char('=') + rhs + QLatin1Char('\n');
        }
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        throw SettingsError(QStringLiteral("无法写入设置文件 %1：%2").arg(m_path, f.errorString()));
    f.write(out.toUtf8());
    if (!f.commit())
        throw SettingsError(QStringLiteral("无法写入设置文件 %1：%2").arg(m_path, f.errorString()));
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

bool SettingsStore::importRegFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray bytes = f.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE"))   // the registry editor exports UTF-16
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    else
        text = decodeText(bytes);
    reloadIfChanged();
    QMap<QString, Key> merged = m_keys;
    if (!parseInto(text, merged, error))
        return false;
    save(merged);
    return true;
}

} // namespace settings
