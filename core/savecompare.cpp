#include "savecompare.h"

#include "amounts.h"
#include "sqlconnection.h"
#include "transaction.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace core {

namespace {

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

bool isEmpty(const QVariant &v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// A figure of a value: empty reads 0; a text the server answers for a
// numeric column reads as its number.
std::optional<double> figureOf(const QVariant &v)
{
    if (isEmpty(v))
        return 0.0;
    if (isNumber(v))
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Ends the write transaction of a save or delete: committed when the write
// answered no refusal, else taken back with the refusal told in `result`.
void finishWrite(sqlsrv::SqlConnection &conn, const QString &refusal, StoredSave *result)
{
    if (refusal.isEmpty()) {
        conn.commitTrans();
        return;
    }
    conn.rollbackTrans();
    result->outcome = StoredSaveOutcome::Refused;
    result->refusal = refusal;
}

} // namespace

bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) || isNumber(b)) {
        const std::optional<double> x = figureOf(a), y = figureOf(b);
        if (!x || !y)
            return false;
        return std::abs(*x - *y) <= 1e-9 * std::max({1.0, std::abs(*x), std::abs(*y)});
    }
    if (isEmpty(a) || isEmpty(b))
        return isEmpty(a) && isEmpty(b);
    if (isDate(a) || isDate(b))
        return a.toDate() == b.toDate();
    return a.toString() == b.toString();
}

QString shownFigure(const QVariant &value, int digits)
{
    const double v = figureOf(value).value_or(0.0);
    const QString text = Convert_StrFormat(shortestDecimal(v), digits);
    // A zero figure is an empty cell in the grids; the question names it.
    return text.isEmpty() ? fixedText(0.0, digits) : text;
}

QString shownText(const QVariant &value)
{
    const QString text = isEmpty(value) ? QString() : value.toString();
    return text.isEmpty() ? QStringLiteral("（空）") : QStringLiteral("“") + text + QStringLiteral("”");
}

StoredComparison compareWithStored(const QList<EditedValue> &values, const StoredValues &now, const ShownValue &shown)
{
    auto text = [&shown](const QString &key, const QVariant &v) { return shown ? shown(key, v) : v.toString(); };
    StoredComparison c;
    for (const EditedValue &v : values) {
        const bool changed = v.changed.value_or(!sameStoredValue(v.entered, v.read));
        const auto stored = now.constFind(v.key);
        if (stored == now.cend()) {
            (changed ? c.deletedElsewhere : c.gone) << v.key;
            continue;
        }
        if (!changed) {
            // Changed only elsewhere, or nowhere: what is stored stays.
            c.merged.insert(v.key, *stored);
            if (!sameStoredValue(*stored, v.read))
                c.keptFromElsewhere << v.key;
            continue;
        }
        // Changed here: written when nobody else changed it since it was
        // read, or when both hold the same now.
        if (sameStoredValue(*stored, v.read) || sameStoredValue(*stored, v.entered)) {
            c.merged.insert(v.key, v.entered);
            c.changedHere << v.key;
            continue;
        }
        c.merged.insert(v.key, *stored);
        c.conflictKeys << v.key;
        c.conflicts.append({v.caption, text(v.key, *stored), text(v.key, v.entered)});
    }
    return c;
}

StoredSave saveAgainstStored(sqlsrv::SqlConnection &conn, QList<EditedValue> values, const QString &record,
                             const std::function<StoredValues(sqlsrv::SqlConnection &)> &readStored,
                             const std::function<QString(sqlsrv::SqlConnection &, const StoredComparison &)> &write,
                             const ShownValue &shown, const std::function<void()> &beforeAsking)
{
    // What the person changed is fixed by what the window read: once the
    // base moves to what was stored when the person was asked, a value left
    // alone must still read as left alone.
    for (EditedValue &v : values)
        if (!v.changed)
            v.changed = !sameStoredValue(v.entered, v.read);
    for (;;) {
        StoredSave result;
        StoredValues now;
        conn.beginTrans();
        try {
            now = readStored(conn);
            result.comparison = compareWithStored(values, now, shown);
            if (!result.comparison.deletedElsewhere.isEmpty()) {
                conn.rollbackTrans();
                result.outcome = StoredSaveOutcome::Deleted;
                return result;
            }
            if (result.comparison.conflicts.isEmpty()) {
                finishWrite(conn, write(conn, result.comparison), &result);
                return result;
            }
            // No lock is held while the person decides.
            conn.rollbackTrans();
        } catch (...) {
            sqlsrv::detail::rollbackQuietly(conn);
            throw;
        }
        if (beforeAsking)
            beforeAsking();
        if (askOverwrite(result.comparison.conflicts, record) != 1) {
            result.outcome = StoredSaveOutcome::Declined;
            return result;
        }
        // Saved again against what was stored when the person was asked.
        for (EditedValue &v : values)
            if (now.contains(v.key))
                v.read = now.value(v.key);
    }
}

StoredSave deleteAgainstStored(sqlsrv::SqlConnection &conn, QList<EditedValue> values, const QString &record,
                               const std::function<StoredValues(sqlsrv::SqlConnection &)> &readStored,
                               const std::function<QString(sqlsrv::SqlConnection &)> &remove, const ShownValue &shown)
{
    auto text = [&shown](const QString &key, const QVariant &v) { return shown ? shown(key, v) : v.toString(); };
    // A delete changes nothing of the line's values: what another
    // workstation stored since is all that can differ.
    for (EditedValue &v : values) {
        v.entered = v.read;
        v.changed = false;
    }
    for (;;) {
        StoredSave result;
        StoredValues now;
        QList<EditedElsewhere> changed;
        conn.beginTrans();
        try {
            now = readStored(conn);
            result.comparison = compareWithStored(values, now, shown);
            if (now.isEmpty() || result.comparison.gone.size() == values.size()) {
                conn.rollbackTrans();
                result.outcome = StoredSaveOutcome::Deleted;
                return result;
            }
            for (const EditedValue &v : std::as_const(values))
                if (result.comparison.keptFromElsewhere.contains(v.key))
                    changed.append({v.caption, text(v.key, now.value(v.key)), text(v.key, v.read)});
            if (changed.isEmpty()) {
                finishWrite(conn, remove(conn), &result);
                return result;
            }
            // No lock is held while the person decides.
            conn.rollbackTrans();
        } catch (...) {
            sqlsrv::detail::rollbackQuietly(conn);
            throw;
        }
        result.comparison.conflicts = changed;
        if (askDeleteChanged(changed, record) != 1) {
            result.outcome = StoredSaveOutcome::Declined;
            return result;
        }
        for (EditedValue &v : values)
            if (now.contains(v.key))
                v.read = v.entered = now.value(v.key);
    }
}

bool settleLineSave(const StoredSave &save, QString *failure, const std::function<void()> &saved,
                    const std::function<void()> &declined)
{
    switch (save.outcome) {
    case StoredSaveOutcome::Saved:
        saved();
        return true;
    case StoredSaveOutcome::Declined:
        declined();
        return false;
    case StoredSaveOutcome::Refused:
        *failure = save.refusal;
        return false;
    case StoredSaveOutcome::Deleted:
        *failure = QStringLiteral("该项目已被其他用户删除。");
        return false;
    }
    return false;
}

} // namespace core
