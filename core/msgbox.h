#pragma once
// The message boxes of the whole system: application-modal, captioned "提示".
// They go through the desktop message service, so tests answer them from a script.

#include "corekit_export.h"
#include "messageservice.h"

#include <QList>
#include <QString>

namespace core {

COREKIT_EXPORT extern const QString kBoxCaption;   // "提示"

// OK with the information icon.
COREKIT_EXPORT void ShowMessageOK(const QString &text);
// OK and Cancel, question icon; Cancel is the default when defaultButton is 2.
// Answers 2 for Cancel (also when the box is closed), 1 otherwise.
COREKIT_EXPORT int ShowMessageOKCANCEL(const QString &text, int defaultButton = 1);
// Yes and No, question icon; No is the default when defaultButton is 2. 2 for No, 1 for Yes.
COREKIT_EXPORT int ShowMessageYESNO(const QString &text, int defaultButton = 1);
// Yes, No and Cancel; default 3 (Cancel) or 2 (No), else Yes. 3 Cancel, 2 No, 1 Yes.
COREKIT_EXPORT int ShowMessageYESNOCANCEL(const QString &text, int defaultButton = 1);

// A field of a record that another workstation stored otherwise while this
// one changed it: its caption and both values as the form shows them.
struct EditedElsewhere {
    QString caption;
    QString stored;
    QString entered;
};
// Asks before a save overwrites another workstation's entries: every such
// field with both values (the first kAskOverwriteLines of them, then how many
// more), No preset. `record` names what is shown again on No ("企业信息",
// "资产信息"). 1 to overwrite, 2 to save nothing.
constexpr int kAskOverwriteLines = 15;
COREKIT_EXPORT int askOverwrite(const QList<EditedElsewhere> &fields, const QString &record);
// Asks before deleting a line another workstation changed since the window
// showed it: each changed value with what is stored and what the window
// shows (`entered`), No preset. `record` names the line ("调整项目").
// 1 to delete all the same, 2 to keep it.
COREKIT_EXPORT int askDeleteChanged(const QList<EditedElsewhere> &fields, const QString &record);

// A box with its own caption and icon and an OK button (start-up errors, notes).
COREKIT_EXPORT void ShowBox(const QString &text, const QString &caption, desk::BoxIcon icon);

} // namespace core
