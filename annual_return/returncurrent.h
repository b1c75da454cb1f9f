#pragma once
// Bringing a firm's stored annual return up to date before anything shows,
// prints, exports or files it: the settlement calculation when the
// adjustments are out of date, then the rebuild of the return when it is out
// of date, then the mark that it is current. The return's sheet and the
// e-filing both go through here, so a person never has to rebuild the return
// by hand before filing it.

#include <QString>
#include <functional>

namespace returnmaster {

struct ReturnCurrency {
    bool current = false;   // the stored return is built from the current figures
    bool rebuilt = false;   // this call rebuilt it
    QString calcError;      // the calculation failed with this text; nothing rebuilt
};

// Rebuilds the stored return; false when the rebuild failed (the callback
// keeps or tells its own message). Throwing abandons the whole call.
using ReturnRebuild = std::function<bool()>;

// Nothing is written when the return is current already. Otherwise the
// calculation, the rebuild and the mark in one write transaction (one
// commit), or inside the caller's. The calculation and the rebuild each work
// under a savepoint of their own, so a failing rebuild still keeps the
// calculation before it. Throws std::exception when the transaction cannot
// begin or commit; everything of this call is rolled back then.
ReturnCurrency bringReturnCurrent(int nsrid, int year, const ReturnRebuild &rebuild);

// The rebuild of the stored return by the catalogue's run, with `progress`
// told each report's name: false with *error set ("生成纳税申报表失败：…").
bool rebuildReturn(int nsrid, int year, QString *error, const std::function<void(const QString &)> &progress = {});

} // namespace returnmaster
