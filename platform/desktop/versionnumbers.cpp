#include "versionnumbers.h"

#include <QStringList>

namespace desk {

bool isVersionNumber(const QString &version)
{
    if (version.isEmpty())
        return false;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    }
    return true;
}

int compareVersionNumbers(const QString &a, const QString &b)
{
    if (!isVersionNumber(a) || !isVersionNumber(b))
        return 0;
    const QStringList x = a.split(QLatin1Char('.'));
    const QStringList y = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(x.size(), y.size()); ++i) {
        const qint64 p = i < x.size() ? x[i].toLongLong() : 0;
        const qint64 q = i < y.size() ? y[i].toLongLong() : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

} // namespace desk
