/*
 * Reads and writes single values in INI files and in the settings store, and keeps window sizes in
 * that store. Every INI call goes through readRaw or writeRaw, which load the whole file each
 * time. A read therefore sees the file as it is on disk, and a write rewrites it with one key
 * changed. The typed readers turn the raw text into a number, flag or date, and fall back to the
 * caller's default when the key is missing or its text does not parse. restoreWindowSize reads
 * what keepWindowSize wrote under a key built from the window's object name, then fits the size to
 * the screen with withinScreen and keepOnScreen.
 */
#include "settingsio.h"

#include "dates.h"

#include "inifile.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace core {

namespace {
// `found` tells a missing key apart from a key that holds an empty text, which the returned value
// alone cannot show; callers use it to choose the default. The file is loaded anew on every call
// and nothing is cached.
QString readRaw(const QString &file, const QString &section, const QString &key, bool *found)
{
    const settings::IniFile ini = settings::IniFile::load(file);
    *found = ini.contains(section, key);
    return ini.value(section, key);
}

// An integer as the INI files of the system write it: decimal (a leading zero
// does not make it octal), or hexadecimal after "$" or "0x".
bool parseInteger(const QString &text, int *out)
{
    // Worked: " -$1F " trims to "-$1F"; the sign is set apart, "$" chooses base 16, and "-1F"
    // gives -31. "010" has no prefix, stays decimal and gives 10.
    QString t = text.trimmed();
    QString sign;
    // The sign is taken off first so that a prefix can follow it, and it is put back before
    // conversion: "-0x10" gives -16.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        sign = t.left(1);
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        t = t.mid(1);
        base = 16;
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        t = t.mid(2);
        base = 16;
    }
    // A bare prefix, an empty text, or a second sign after the first sign or the prefix ("--5",
    // "$-5", "0x+1") is refused.
    if (t.isEmpty() || t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))
        return false;
    bool ok = false;
    // Text out of the int range makes toInt report failure, so *out is left untouched and the
    // caller's default applies.
    const int v = (sign + t).toInt(&ok, base);
    if (ok)
        *out = v;
    return ok;
}

bool writeRaw(const QString &file, const QString &section, const QString &key, const QString &value)
{
    // Load, change one key, save, so other sections and keys survive; the answer is whatever save
    // answers.
    settings::IniFile ini = settings::IniFile::load(file);
    ini.setValue(section, key, value);
    return ini.save(file);
}
} // namespace

int ReadIniFile(const QString &file, const QString &section, const QString &key, int defaultValue)
{
    bool found = false;
    const QString v = readRaw(file, section, key, &found);
    int i = 0;
    // A key that is present but not an integer, such as "abc" or "1.5", gives the default just as
    // a missing key does.
    return found && parseInteger(v, &i) ? i : defaultValue;
}

QString ReadIniFile(const QString &file, const QString &section, const QString &key, const QString &defaultValue)
{
    bool found = false;
    const QString v = readRaw(file, section, key, &found);
    // A key present with an empty text answers the empty text, not the default.
    return found ? v : defaultValue;
}

QString ReadIniFile(const QString &file, const QString &section, const QString &key, const char *defaultValue)
{
    return ReadIniFile(file, section, key, QString::fromUtf8(defaultValue));
}

bool ReadIniFile(const QString &file, const QString &section, const QString &key, bool defaultValue)
{
    // Goes through the integer reader: "0" is false and any other integer is true. Text such as
    // "yes" does not parse, so defaultValue is answered.
    return ReadIniFile(file, section, key, defaultValue ? 1 : 0) != 0;
}

double ReadIniFile(const QString &file, const QString &section, const QString &key, double defaultValue)
{
    bool found = false;
    const QString v = readRaw(file, section, key, &found);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return found && ok ? d : defaultValue;
}

QDateTime ReadIniFile(const QString &file, const QString &section, const QString &key, const QDateTime &defaultValue)
{
    bool found = false;
    const QString v = readRaw(file, section, key, &found);
    if (!found)
        return defaultValue;
    // Text that parseDateTime cannot read gives an invalid date time, and then the default is
    // answered.
    const QDateTime dt = desk::parseDateTime(v);
    return dt.isValid() ? dt : defaultValue;
}

bool WriteIniFile(const QString &file, const QString &section, const QString &key, int value)
{
    return writeRaw(file, section, key, QString::number(value));
}

bool WriteIniFile(const QString &file, const QString &section, const QString &key, const QString &value)
{
    return writeRaw(file, section, key, value);
}

bool WriteIniFile(const QString &file, const QString &section, const QString &key, const char *value)
{
    return writeRaw(file, section, key, QString::fromUtf8(value));
}

bool WriteIniFile(const QString &file, const QString &section, const QString &key, bool value)
{
    return writeRaw(file, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool WriteIniFile(const QString &file, const QString &section, const QString &key, double value)
{
    // Fifteen significant digits in 'g' form, so 0.1 is written as "0.1" and not as its full
    // binary expansion.
    return writeRaw(file, section, key, QString::number(value, 'g', 15));
}

bool WriteIniFile(const QString &file, const QString &section, const QString &key, const QDateTime &value)
{
    return writeRaw(file, section, key, desk::dateTimeText(value));
}

QVariant Reg_Read(settings::Root root, const QString &keyPath, const QString &name, const QString &kind)
{
    settings::SettingsStore &store = settings::SettingsStore::global();
    // A missing key is created first; a failure to create it is swallowed so that the read below
    // still runs.
    if (!store.keyExists(root, keyPath)) {
        try {
            store.createKey(root, keyPath);
        } catch (const settings::SettingsError &) {
            // Reading must not fail because the key could not be created.
        }
    }
    if (kind == QLatin1String("S"))
        return store.readString(root, keyPath, name);
    if (kind == QLatin1String("D")) {
        const QVariant v = store.read(root, keyPath, name);
        // A missing value answers 0.0 rather than an invalid variant, so a "D" read always gives a
        // number.
        return v.isValid() ? v.toDouble() : 0.0;
    }
    return QString();
}

void Reg_Write(settings::Root root, const QString &keyPath, const QString &name, const QVariant &value)
{
    settings::SettingsStore &store = settings::SettingsStore::global();
    // Dispatches on the variant's type id. Bool is not among the cases, so a bool variant goes to
    // default.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        store.writeInteger(root, keyPath, name, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        store.writeDouble(root, keyPath, name, value.toDouble());
        break;
    case QMetaType::QString:
        store.writeString(root, keyPath, name, value.toString());
        break;
    default:
        break;
    }
}

void AutoRunByReg(const QString &name)
{
    // An empty name falls back to the application name.
    const QString valueName = name.isEmpty() ? QCoreApplication::applicationName() : name;
    // The value written is the full path of the running executable, under the machine-wide root.
    Reg_Write(settings::Root::LocalMachine, QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
              valueName, QCoreApplication::applicationFilePath());
}

namespace {
QString windowKey(const QWidget *window)
{
    // All windows share one parent key and their object names tell them apart, so two windows with
    // the same or an empty object name share one record.
    return QStringLiteral("\\SOFTWARE\\TaxDesk\\Windows\\") + window->objectName();
}
} // namespace

QSize withinScreen(const QWidget *window, const QSize &wanted)
{
    // Falls back to the primary screen when the window has none yet; with no screen at all,
    // `wanted` comes back as it is. Each side is bounded on its own: 2500x900 on an available area
    // of 1920x1040 becomes 1920x900.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    return wanted.boundedTo(screen->availableGeometry().size());
}

namespace {
// A window grown after it was placed is brought back onto its screen.
void keepOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // A maximised window is placed by the system and is left alone.
    if (!screen || (window->windowState() & Qt::WindowMaximized))
        return;
    const QRect area = screen->availableGeometry();
    // Worked: with an area of 1920x1040 at the origin, an 800x600 window at (1500,100) reaches
    // x=2300, so it is centred at (960-400, 520-300) = (560,220).
    if (!area.contains(QRect(window->pos(), window->size())))
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}
} // namespace

void restoreWindowSize(QWidget *window, const QSize &fitting)
{
    const settings::SettingsStore &store = settings::SettingsStore::global();
    const QString key = windowKey(window);
    const QVariant width = store.read(settings::Root::CurrentUser, key, QStringLiteral("Width"));
    const QVariant height = store.read(settings::Root::CurrentUser, key, QStringLiteral("Height"));
    const QSize kept(width.toInt(), height.toInt());
    // A missing width or height, or a kept side below 100, counts as nothing kept. The fitting
    // size is used and the window state is left as it is.
    if (!width.isValid() || !height.isValid() || kept.width() < 100 || kept.height() < 100) {
        window->resize(withinScreen(window, fitting));
        keepOnScreen(window);
        return;
    }
    const bool maximised = store.read(settings::Root::CurrentUser, key, QStringLiteral("Maximized")).toInt() != 0;
    // Only the maximised flag is changed; the other state bits are kept.
    window->setWindowState(maximised ? window->windowState() | Qt::WindowMaximized
                                     : window->windowState() & ~Qt::WindowMaximized);
    // The kept size is still bounded to the current screen, because it may have been recorded on a
    // larger one.
    window->resize(withinScreen(window, kept));
    keepOnScreen(window);
}

void keepWindowSize(const QWidget *window)
{
    const bool maximised = window->windowState() & Qt::WindowMaximized;
    // A maximised window keeps the size it had before, to go back to.
    const QSize size = maximised ? window->normalGeometry().size() : window->size();
    try {
        settings::SettingsStore &store = settings::SettingsStore::global();
        const QString key = windowKey(window);
        // A window never shown can have an invalid or empty size. Then width and height are
        // skipped and the values kept before stay.
        if (size.isValid() && !size.isEmpty()) {
            store.writeInteger(settings::Root::CurrentUser, key, QStringLiteral("Width"), size.width());
            store.writeInteger(settings::Root::CurrentUser, key, QStringLiteral("Height"), size.height());
        }
        // The maximised flag is written even when the size was skipped.
        store.writeInteger(settings::Root::CurrentUser, key, QStringLiteral("Maximized"), maximised ? 1 : 0);
    } catch (const settings::SettingsError &) {
        // Only a convenience for the next opening.
    }
}

} // namespace core
