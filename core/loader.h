#pragma once
// The module-package loader: packages are loaded once, by name, into a table
// of 101 slots; forms are created by class name from the class registry, and
// a form that is already open is reused. Every routine reports failure in its
// message ("0" is success) rather than throwing.

#include "corekit_export.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

namespace core {

class TFrm_Sds_Base;

// Slot 0..100 holding that package name (any letter case), -1 when none.
COREKIT_EXPORT int Check_bpl(const QString &packageFile);
// The first free slot, -1 when all 101 are used.
COREKIT_EXPORT int Get_bpl_pos(const QString &packageFile = QString());
// Loads the package unless it is loaded; its handle, or nullptr with the reason in the message.
COREKIT_EXPORT QLibrary *Load_bpl(const QString &packageFile, QString &message);
// Unloads the package when it is in the table (its classes are unregistered).
COREKIT_EXPORT void unLoad_bpl(const QString &packageFile);

// The open form of that instance name, or a new instance of class "T" + name. Throws on failure.
COREKIT_EXPORT TFrm_Sds_Base *Load_bplform(const QString &formName);
// The open form named like the class without its first letter, or a new instance of the class.
COREKIT_EXPORT TFrm_Sds_Base *Load_bplform_base(const QString &className);
COREKIT_EXPORT TFrm_Sds_Base *Load_bpl_form(const QString &packageFile, const QString &formName, QString &message);
// Loads the package and gets the form: the opener used everywhere.
COREKIT_EXPORT TFrm_Sds_Base *Load_bpl_form_base(const QString &packageFile, const QString &className,
                                                 QString &message);

// The file a package name stands for in the package folder ("SettleAdjust.bpl"
// -> ".../bpl/libSettleAdjust.so"); empty with a reason for a name that is not
// a plain package name.
COREKIT_EXPORT QString packageFilePath(const QString &packageFile, QString *error = nullptr);

// The manifest the build writes beside the package files it makes: one line
// "<sha-256 in hex>  <file name>" per package file.
COREKIT_EXPORT extern const QString kPackageManifest;   // "packages.sha256"
// True when the file is listed in the manifest beside it (beside the file it
// links to, for a link) with the checksum of its present content; else false
// with the reason. A package file is loaded only after this check.
COREKIT_EXPORT bool verifyPackageFile(const QString &path, QString *error = nullptr);

// True when the file was found to match its manifest in this run and
// neither has changed since (nothing is read but the files' states).
COREKIT_EXPORT bool packageKnownGood(const QString &path);

// Which checks ahead go first: those of what is on the screen (the shown
// tab's form and the links it binds) before the others (the other tabs').
enum class PackageCheckTurn { First, Later };

// Checks the named packages' files against the manifest in the background,
// each once, so that the first opening of a form of theirs finds them known
// good instead of reading the whole library then (a package that fails is
// refused when it is loaded, as ever). Names that lead to no file, and
// `except` (a package about to be loaded at once), are left out. The checks
// run on a pool of their own of two threads at a low priority, never on
// Qt's global pool (the raster paint engine waits for that pool's threads
// while a window paints); the first turn goes before the later one.
COREKIT_EXPORT void verifyPackagesAhead(const QStringList &packageFiles, const QString &except = QString(),
                                        PackageCheckTurn turn = PackageCheckTurn::Later);
// Waits until the checks ahead have ended (-1: however long); false when
// they have not within `msecs`.
COREKIT_EXPORT bool waitForPackageChecks(int msecs = -1);
// The checks ahead queued or running.
COREKIT_EXPORT int packageChecksPending();
// How many times this run has read a whole package file for its checksum.
COREKIT_EXPORT quint64 packageReadsStarted();

} // namespace core
