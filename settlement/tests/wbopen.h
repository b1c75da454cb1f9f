#pragma once
// Opening a workbench in the tests that build it directly (not through the
// loader), and driving its grid with real mouse and key events.

#include "unzovomain.h"
#include "wbfixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QtTest>
#include <memory>

namespace wbtest {

// A workbench on a menu group (and first category), findable by its name and shown.
inline TFrmZovoMain *openWorkbench(int groupId, int flid = 0)
{
    auto *form = new TFrmZovoMain();
    form->ii_ParamId = groupId;
    form->ii_SwzbFlid = flid;
    core::AddAppComponent(form);
    form->show();
    return form;
}

// Ends a case: the workbench freed and the login closed. The boxes that
// came unexpected or never came, empty when all went as scripted.
inline QString closeWorkbench(TFrmZovoMain *&form, std::unique_ptr<Login> &login)
{
    if (form)
        core::freeForm(form);
    form = nullptr;
    const QString problems = login->sb->boxes.problems();
    login.reset();
    return problems;
}

// Makes the workbench the active window, so that keys go where a person's would.
inline bool activate(TFrmZovoMain *form)
{
    form->activateWindow();
    return QTest::qWaitForWindowActive(form);
}

// Each key goes to the widget that has the focus when it is pressed, as typed
// keys do; no time passes between them.
inline void typeKeys(const QString &keys)
{
    for (const QChar ch : keys)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}

inline void pressKey(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

// Into the current amount cell: `keys` typed key by key, or when there are
// none, its editor opened (F2, its text selected) and `committed` put in as a
// Chinese input method commits full-width text.
inline void typeIntoCell(const QString &keys, const QString &committed)
{
    if (!keys.isEmpty()) {
        typeKeys(keys);
        return;
    }
    pressKey(Qt::Key_F2);
    QInputMethodEvent typing;
    typing.setCommitString(committed);
    QApplication::sendEvent(QApplication::focusWidget(), &typing);
}

// A click in the middle of a grid cell.
inline void clickCell(TFrmZovoMain *form, const QModelIndex &cell)
{
    QTest::mouseClick(form->DGSwzb->viewport(), Qt::LeftButton, {}, form->DGSwzb->visualRect(cell).center());
}

} // namespace wbtest
