#include "leaveentry.h"

#include "msgbox.h"

namespace core {

const QString kUnsavedRecordQuestion = QStringLiteral("当前记录的修改尚未保存，是否保存？");

bool mayLeaveEntry(bool changed, const QString &question, const std::function<bool()> &save)
{
    if (!changed)
        return true;
    switch (ShowMessageYESNOCANCEL(question, 1)) {
    case 1:
        return save();
    case 2:
        return true;
    default:
        return false;
    }
}

} // namespace core
