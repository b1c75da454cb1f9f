#pragma once
// The one date form of the whole process: "yyyy-MM-dd" (with the time,
// "yyyy-MM-dd HH:mm:ss"), whatever the system's regional settings say. Every
// date the program turns into text or reads back goes through these.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace desk {

// "2009-01-05"; empty for an invalid date.
QString dateText(const QDate &date);
// "2009-01-05 08:30:00"; empty for an invalid moment.
QString dateTimeText(const QDateTime &moment);
// The date a text starts with in the program's form ("2009-01-05", also the
// date part of "2009-01-05 08:30:00"); an invalid date for any other text.
QDate parseDate(const QString &text);
// A moment in the program's form; a date alone is its midnight. Invalid otherwise.
QDateTime parseDateTime(const QString &text);

} // namespace desk
