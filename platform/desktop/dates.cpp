#include "dates.h"

namespace desk {

namespace {
const QString kDate = QStringLiteral("yyyy-MM-dd");
const QString kDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(kDate) : QString();
}

QString dateTimeText(const QDateTime &moment)
{
    return moment.isValid() ? moment.toString(kDateTime) : QString();
}

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    // Only a date, or a date followed by its time.
    if (t.size() > 10 && t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T'))
        return QDate();
    return QDate::fromString(t.left(10), kDate);
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() == 10) {
        const QDate day = QDate::fromString(t, kDate);
        return day.isValid() ? day.startOfDay() : QDateTime();
    }
    return QDateTime::fromString(t, kDateTime);
}

} // namespace desk
