#pragma once
// The hosted page of the workbench: a form of another module, loaded by its
// package and class name from the category row and shown inside the page.
// Every form the page loaded stays its child until the workbench goes.

#include "workbenchpage.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace core {
class TFrm_Sds_Base;
}

namespace settle {

class WorkbenchHostedPage : public QWidget, public WorkbenchPage {
    Q_OBJECT
public:
    WorkbenchHostedPage(WorkbenchHost *host, QWidget *parent);

    QWidget *panel() override { return this; }
    // A hosted form that is not on the page is hidden, so that showing it
    // again is its next show.
    void leave() override;
    // Loads the category's form (the open instance when there is one) and
    // shows it; false when it could not be loaded (the loader's message is
    // shown).
    bool enter(const SwzbFlRow &category) override;

    // The forms hosted, in the order they were first loaded.
    QList<core::TFrm_Sds_Base *> hostedForms() const;
    // Frees the hosted forms through their own destroy handlers.
    void freeForms();

private:
    bool InitDabiaoForm(const SwzbFlRow &category);

    WorkbenchHost *m_host;
    QStackedLayout *m_hostLayout = nullptr;
    QList<QPointer<core::TFrm_Sds_Base>> m_hosted;
};

} // namespace settle
