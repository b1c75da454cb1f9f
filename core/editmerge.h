#pragma once
// A record saved while other workstations may save it too. The save reads
// the record as stored now, inside its write transaction, and decides field
// by field against what the window read: a field changed only elsewhere
// keeps what is stored, a field changed only here is written, and a field
// both changed to different values is asked about (core::askOverwrite),
// after the transaction is rolled back, so that no lock is held while the
// person decides.

#include "corekit_export.h"
#include "msgbox.h"
#include "transaction.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace core {

// One field of a record as a window saves it.
struct SavedField {
    QString name;        // the column (or another name the window knows it by)
    QString caption;     // as the window labels it, for the question
    QVariant read;       // what was stored when the window read the record (or when the person chose to overwrite)
    QVariant entered;    // what the window would store
    bool changedHere = false;   // the person changed it since the window showed it
};

// What a save does with each field, by name.
struct RecordMerge {
    QStringList write;   // changed here only (or to what is stored anyway): the window's value is written
    QStringList keep;    // changed elsewhere only: what is stored stays, the window's value is not written
    QStringList asked;   // changed on both sides to different values
    // The asked fields with both values as the window shows them.
    QList<EditedElsewhere> question;
};

using SameValue = std::function<bool(const QVariant &, const QVariant &)>;
using ShownValue = std::function<QString(const SavedField &, const QVariant &)>;

// Two values of a field as a record keeps them: NULL only equals NULL, a
// number equals the same number of another type (as the data layer writes).
COREKIT_EXPORT bool sameStoredValue(const QVariant &a, const QVariant &b);
// A value as a question shows it: "（空）" for nothing, a whole figure
// without decimals, a text in quotes.
COREKIT_EXPORT QString plainShownValue(const QVariant &value);

// `fields` against `stored` (the record as stored now, by the fields'
// names; a name it lacks counts as not changed elsewhere). `shown` gives
// the values in the question (plainShownValue when none).
COREKIT_EXPORT RecordMerge mergeRecord(const QList<SavedField> &fields, const QVariantHash &stored,
                                       const SameValue &same = sameStoredValue,
                                       const ShownValue &shown = {});

// Thrown inside a save's transaction when the person is to be asked: the
// transaction is rolled back before anything asks.
struct EditedElsewhereError : std::exception {
    const char *what() const noexcept override { return "edited on another workstation"; }
    QList<EditedElsewhere> fields;
    QVariantHash stored;   // the record as stored when asked: the base of a save that overwrites it
};

// Runs `write` in a write transaction, again after each Yes to the question:
// `write(base)` reads the record as stored now, merges against `base` (what
// the window read, or what was stored when the person chose to overwrite)
// and either writes or throws EditedElsewhereError. Answers true when
// written, false when the person chose to save nothing (`record` names what
// the window then shows again, "企业信息", "资产信息"). Errors pass on,
// rolled back.
COREKIT_EXPORT bool saveOverwritingAsked(sqlsrv::SqlConnection &conn, QVariantHash base, const QString &record,
                                         const std::function<void(const QVariantHash &base)> &write);

} // namespace core
