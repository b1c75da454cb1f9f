#include "workbenchhostedpage.h"

#include "baseform.h"
#include "loader.h"
#include "msgbox.h"

#include <QStackedLayout>

using namespace core;

namespace settle {

WorkbenchHostedPage::WorkbenchHostedPage(WorkbenchHost *host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("PRDabiao"));
    m_hostLayout = new QStackedLayout(this);
    m_hostLayout->setContentsMargins(0, 0, 0, 0);
}

void WorkbenchHostedPage::leave()
{
    if (QWidget *w = m_hostLayout->currentWidget())
        w->hide();
}

bool WorkbenchHostedPage::enter(const SwzbFlRow &category)
{
    m_host->setupLowerPanel(category);
    return InitDabiaoForm(category);
}

bool WorkbenchHostedPage::InitDabiaoForm(const SwzbFlRow &category)
{
    QString message;
    TFrm_Sds_Base *form = Load_bpl_form_base(category.bplName, category.formName, message);
    if (message != QLatin1String("0") || !form) {
        if (QWidget *w = m_hostLayout->currentWidget())
            w->hide();
        ShowMessageOK(message);
        return false;
    }
    if (category.isParam == 1)
        form->is_ParamStr = category.paramValue;
    const bool shownHere = form->parentWidget() == this && m_hostLayout->currentWidget() == form && !form->isHidden();
    if (form->parentWidget() != this) {
        form->setParent(this, Qt::Widget);
        m_hostLayout->addWidget(form);
        bool known = false;
        for (const auto &p : m_hosted)
            known = known || p == form;
        if (!known)
            m_hosted << form;
    }
    if (shownHere) {
        form->FormShow(nullptr);
    } else {
        if (QWidget *w = m_hostLayout->currentWidget(); w && w != form)
            w->hide();
        m_hostLayout->setCurrentWidget(form);
        form->show();
    }
    form->raise();
    return true;
}

QList<TFrm_Sds_Base *> WorkbenchHostedPage::hostedForms() const
{
    QList<TFrm_Sds_Base *> out;
    for (const auto &p : m_hosted)
        if (p)
            out << p.data();
    return out;
}

void WorkbenchHostedPage::freeForms()
{
    for (const auto &p : m_hosted)
        if (p)
            freeForm(p.data());
}

} // namespace settle
