#pragma once
// Version numbers of the program: dotted whole numbers ("1.10", "2.0.1"),
// compared segment by segment as numbers, so that 1.10 is newer than 1.9 and a
// missing segment counts as 0 (2.0 equals 2). The main program's update check
// and the updater both decide with this one routine: were there two, they
// could disagree about whether an update is due.

#include <QString>

namespace desk {

// Dotted whole numbers, each of one to nine digits; anything else (empty, a
// letter, a blank, an empty segment) is not a version.
bool isVersionNumber(const QString &version);
// -1, 0 or 1; 0 also when either text is not a version (callers check first).
int compareVersionNumbers(const QString &a, const QString &b);

} // namespace desk
