#pragma once
// A reply the program reads whole into memory (the update server's version,
// a package's address, its signed statement, the locator page) is a few
// lines. One that announces or brings more is refused, and its connection is
// closed there and then, not read on.

#include <QtGlobal>

class QNetworkReply;

namespace desk {

// The most such a reply may hold, packed or unpacked: a few lines are expected.
constexpr qint64 kMaxReplyBytes = 64 * 1024;

// Ends the reply (aborts it) as soon as it announces or brings more than
// `maxBytes`, and sets *tooLarge then (which must outlive the reply). Call it
// right after the request was made.
void boundReply(QNetworkReply *reply, qint64 maxBytes, bool *tooLarge);

} // namespace desk
