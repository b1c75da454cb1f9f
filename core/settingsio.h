#pragma once
// INI files and the registry store as the modules call them.

#include "corekit_export.h"
#include "settingsstore.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QVariant>

class QWidget;

namespace core {

// The value read, or the default when the key is missing (the file is read for
// each call). Booleans are integers (non-zero is true); dates are "yyyy-MM-dd"
// with an optional " HH:mm:ss".
COREKIT_EXPORT int ReadIniFile(const QString &file, const QString &section, const QString &key, int defaultValue);
COREKIT_EXPORT QString ReadIniFile(const QString &file, const QString &section, const QString &key, const QString &defaultValue);
COREKIT_EXPORT QString ReadIniFile(const QString &file, const QString &section, const QString &key, const char *defaultValue);
COREKIT_EXPORT bool ReadIniFile(const QString &file, const QString &section, const QString &key, bool defaultValue);
COREKIT_EXPORT double ReadIniFile(const QString &file, const QString &section, const QString &key, double defaultValue);
COREKIT_EXPORT QDateTime ReadIniFile(const QString &file, const QString &section, const QString &key, const QDateTime &defaultValue);

// Writes the value, keeping the rest of the file; false when the file cannot be written.
COREKIT_EXPORT bool WriteIniFile(const QString &file, const QString &section, const QString &key, int value);
COREKIT_EXPORT bool WriteIniFile(const QString &file, const QString &section, const QString &key, const QString &value);
COREKIT_EXPORT bool WriteIniFile(const QString &file, const QString &section, const QString &key, const char *value);
COREKIT_EXPORT bool WriteIniFile(const QString &file, const QString &section, const QString &key, bool value);
COREKIT_EXPORT bool WriteIniFile(const QString &file, const QString &section, const QString &key, double value);
COREKIT_EXPORT bool WriteIniFile(const QString &file, const QString &section, const QString &key, const QDateTime &value);

// Opens the key (creating it when missing) and reads: kind "S" a string (empty
// when the value is missing), "D" a floating-point number; any other kind
// answers the empty text.
COREKIT_EXPORT QVariant Reg_Read(settings::Root root, const QString &keyPath, const QString &name, const QString &kind);
// Opens (creating) the key and writes by the value's kind: integer, double or
// text; other kinds write nothing. A refused write throws settings::SettingsError.
COREKIT_EXPORT void Reg_Write(settings::Root root, const QString &keyPath, const QString &name, const QVariant &value);
// Registers the program to start with the session, under the store's Run key.
COREKIT_EXPORT void AutoRunByReg(const QString &name);

// A window's size as its user leaves it, kept per window (its object name)
// in the user's part of the store. restoreWindowSize gives the window the
// size kept (maximised again when it was left maximised); with none kept,
// `fitting` (what shows its content, within the screen) and the state the
// window has. keepWindowSize records the size when the window closes; a
// store that cannot be written only loses the convenience.
COREKIT_EXPORT void restoreWindowSize(QWidget *window, const QSize &fitting);
COREKIT_EXPORT void keepWindowSize(const QWidget *window);
// `wanted` shrunk to the screen the window is on (its available area).
COREKIT_EXPORT QSize withinScreen(const QWidget *window, const QSize &wanted);

} // namespace core
