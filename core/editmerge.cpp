#include "editmerge.h"

#include "dataset.h"

#include <cmath>

namespace core {

bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    return sqlsrv::Dataset::sameValue(a, b);
}

QString plainShownValue(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("（空）");
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return value.toString().isEmpty() ? QStringLiteral("（空）")
                                          : QStringLiteral("“") + value.toString() + QStringLiteral("”");
    return value.toString();
}

RecordMerge mergeRecord(const QList<SavedField> &fields, const QVariantHash &stored, const SameValue &same,
                        const ShownValue &shown)
{
    RecordMerge m;
    for (const SavedField &f : fields) {
        const auto now = stored.constFind(f.name);
        const bool elsewhere = now != stored.cend() && !same(*now, f.read);
        if (!elsewhere) {
            if (f.changedHere)
                m.write << f.name;
            continue;
        }
        if (!f.changedHere) {
            m.keep << f.name;
            continue;
        }
        if (same(*now, f.entered)) {
            m.write << f.name;   // both hold the same now: nothing to ask
            continue;
        }
        m.asked << f.name;
        m.question.append({f.caption, shown ? shown(f, *now) : plainShownValue(*now),
                           shown ? shown(f, f.entered) : plainShownValue(f.entered)});
    }
    return m;
}

bool saveOverwritingAsked(sqlsrv::SqlConnection &conn, QVariantHash base, const QString &record,
                          const std::function<void(const QVariantHash &base)> &write)
{
    for (;;) {
        try {
            sqlsrv::runInTransaction(conn, [&] { write(base); });
            return true;
        } catch (const EditedElsewhereError &asked) {
            // Rolled back: the person decides with no lock held.
            if (askOverwrite(asked.fields, record) != 1)
                return false;
            base = asked.stored;   // saved again, against what was stored when the person was asked
        }
    }
}

} // namespace core
