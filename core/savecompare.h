#pragma once
// Saving what another workstation may have changed since a window read it.
// Inside its write transaction the window compares, value by value (the
// fields of a record, the figures on the lines of a table), what it read
// with what is stored now: a value changed only elsewhere keeps what is
// stored, a value changed only here is written, and a value both changed to
// different figures is asked about (askOverwrite, naming each with both
// values), with the transaction rolled back so that no lock is held while
// the person decides.

#include "corekit_export.h"
#include "msgbox.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace sqlsrv {
class SqlConnection;
}

namespace core {

// One value a window is about to save.
struct EditedValue {
    // What it is stored under, unique in the set: a column ("ZZJE"), a line
    // and a column ("41040|ZZJE").
    QString key;
    // How the question names it: a field's caption, a line's text and the column's caption.
    QString caption;
    // As the window read it (and shows it unless the person changed it).
    QVariant read;
    // What the window would write now.
    QVariant entered;
    // Whether the person changed it in this window. Unset: whether `entered`
    // differs from `read`. A window that knows better (a control left as
    // shown whose value reads back otherwise) says so.
    std::optional<bool> changed;
};

// What is stored now under each key, read inside the write transaction. A
// key without an entry is no longer stored: another workstation deleted its line.
using StoredValues = QHash<QString, QVariant>;

// Two values of a field as a person reads them: figures alike to far below
// a cent (a double read back from either engine, a number the server
// answers as text), an empty or NULL figure as 0, an empty text as NULL,
// dates as dates, other texts exactly.
COREKIT_EXPORT bool sameStoredValue(const QVariant &a, const QVariant &b);

// How the question shows a value under a key: as the window shows it.
using ShownValue = std::function<QString(const QString &key, const QVariant &value)>;

// A figure as a question shows it: thousands separators and `digits`
// decimals ("2,000,000.00"); an empty figure reads 0.
COREKIT_EXPORT QString shownFigure(const QVariant &value, int digits = 2);
// A text as a question shows it: in quotation marks (“甲公司”), an empty one as （空）.
COREKIT_EXPORT QString shownText(const QVariant &value);

struct StoredComparison {
    // What to write under each key that is still stored: the window's value
    // where the person changed it (and, after Yes to the question, where both
    // did), what is stored now everywhere else.
    QHash<QString, QVariant> merged;
    // Keys whose merged value is the window's.
    QStringList changedHere;
    // Keys changed only elsewhere: what is stored stays.
    QStringList keptFromElsewhere;
    // Keys no longer stored that the person did not change: nothing to write.
    QStringList gone;
    // Keys the person changed whose line another workstation deleted: there
    // is nothing left to overwrite, and the window says so rather than ask.
    QStringList deletedElsewhere;
    // Keys both changed to different values, with the question's lines in
    // the same order.
    QStringList conflictKeys;
    QList<EditedElsewhere> conflicts;

    // Whether the window changes anything that is stored (else nothing needs writing).
    bool writesAnything() const { return !changedHere.isEmpty(); }
};

// Compares what a window read and would write with what is stored now (see
// the top of the file). Keys are taken in the order of `values`.
COREKIT_EXPORT StoredComparison compareWithStored(const QList<EditedValue> &values, const StoredValues &now,
                                                  const ShownValue &shown);

enum class StoredSaveOutcome {
    Saved,      // written and committed
    Declined,   // the person answered No: nothing written, the window shows again what is stored
    Refused,    // `write` answered a reason: rolled back, the reason in `refusal`
    Deleted,    // a value the person changed is on a line another workstation deleted: nothing written
};

struct StoredSave {
    StoredSaveOutcome outcome = StoredSaveOutcome::Saved;
    QString refusal;
    // The comparison the save wrote by (Saved) or stopped at.
    StoredComparison comparison;
};

// A save against what is stored, in one write transaction on `conn`:
// `readStored` reads what is stored now of the values, and when both
// changed a value differently the transaction is rolled back, `beforeAsking`
// runs (a progress window closes), and askOverwrite names each such value
// with both values (No preset; `record` names what is shown again on No).
// A value changed here on a line deleted elsewhere stops the save (Deleted)
// before anything is asked or written.
// No: Declined, nothing written. Yes: saved again against what was stored
// when the person was asked, so what a third workstation stores meanwhile is
// compared again. With nothing asked about, `write` writes the merged values
// in the same transaction, which is committed unless it answers a reason
// (then rolled back: Refused). A database error rolls back and is thrown.
COREKIT_EXPORT StoredSave saveAgainstStored(
    sqlsrv::SqlConnection &conn, QList<EditedValue> values, const QString &record,
    const std::function<StoredValues(sqlsrv::SqlConnection &)> &readStored,
    const std::function<QString(sqlsrv::SqlConnection &, const StoredComparison &)> &write, const ShownValue &shown,
    const std::function<void()> &beforeAsking = {});

// A delete of a line against what is stored, in one write transaction on
// `conn`: `values` are the line's values as the window shows them (`read`;
// `entered` is not used). When another workstation changed any of them
// since, the transaction is rolled back and askDeleteChanged names each with
// both values (No preset): No answers Declined, nothing deleted; Yes deletes
// against what was stored when the person was asked. A line no longer
// stored answers Deleted (nothing left to delete). Otherwise `remove`
// deletes in the same transaction, committed unless it answers a reason
// (Refused). A database error rolls back and is thrown.
COREKIT_EXPORT StoredSave deleteAgainstStored(
    sqlsrv::SqlConnection &conn, QList<EditedValue> values, const QString &record,
    const std::function<StoredValues(sqlsrv::SqlConnection &)> &readStored,
    const std::function<QString(sqlsrv::SqlConnection &)> &remove, const ShownValue &shown);

// What a dialog that saves one line does with the outcome of its save:
// Saved runs `saved` (the line shows what is stored) and answers true;
// Declined runs `declined` (the line shows what is stored again); Refused
// and Deleted answer false with the reason in `failure`.
COREKIT_EXPORT bool settleLineSave(const StoredSave &save, QString *failure, const std::function<void()> &saved,
                                   const std::function<void()> &declined);

} // namespace core
