#pragma once
// Moving off an entry the user changed but has not saved (the commands
// "上一条" and "下一条" of the entry windows): one question, the same in
// every window, so that no typed figure is dropped unasked.

#include "corekit_export.h"

#include <QString>
#include <functional>

namespace core {

// When `changed`, asks `question` (Yes, No, Cancel; Yes preselected): Yes
// runs `save`, No drops the entries, Cancel stays. True when the window may
// move on: nothing changed, the entries dropped, or `save` answered true
// (a save that failed has shown its reason and keeps the entries).
COREKIT_EXPORT bool mayLeaveEntry(bool changed, const QString &question, const std::function<bool()> &save);

// The question of a window that shows one record at a time.
COREKIT_EXPORT extern const QString kUnsavedRecordQuestion;   // "当前记录的修改尚未保存，是否保存？"

} // namespace core
