// What the main window shows and opens: the show handler that reads the
// login's tabs, programs and link rows and binds them, the switch between
// tabs (a home board loaded from its package into the host panel, or the
// dashboard), the status line, the menus shown for the login's kind and
// accounting standard, and the handlers of the link rows. The controls
// themselves are built in mainmenus.cpp and maindashboards.cpp.
#include "mainwindow.h"
#include "mainwindow_p.h"

#include "clock.h"
#include "dmsds.h"
#include "formregistry.h"
#include "loader.h"
#include "progress.h"
#include "queries.h"
#include "settlecalc.h"
#include "sharedglobals.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

using namespace core;

namespace shell {

void TFrm_QyTaxHub::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    guarded([this] {
        if (GVs_Isyj == 0) {
            m_miGyjz->setVisible(GVs_Sykjzk != 1);
            m_programs.clear();
            Dataset q;
            ADO_Open(q, QStringLiteral("select * from ZOVO_DM_PROGRAM where yxbz=1 order by xh"));
            for (q.first(); !q.eof(); q.next())
                m_programs.append({q.asString(QStringLiteral("FormClassName")).trimmed(),
                                   q.asString(QStringLiteral("BplName")).trimmed()});
            m_tabs.clear();
            ADO_Open(q, QStringLiteral("SELECT * FROM ZOVO_DM_MENUDL WHERE YXBZ = 1 ORDER BY XH"));
            for (q.first(); !q.eof() && m_tabs.size() < 7; q.next())
                m_tabs.append({int(q.asInteger(QStringLiteral("id"))), q.asString(QStringLiteral("mc")),
                               int(q.asInteger(QStringLiteral("ParamValue"))),
                               q.asString(QStringLiteral("BplName")).trimmed(),
                               q.asString(QStringLiteral("formName")).trimmed()});
            for (int k = 0; k < 7; ++k) {
                PML[k]->hide();
                IM[k]->hide();
                PML[k]->setProperty("hint", QVariant());
                hub::setTag(PML[k], 0);
            }
            for (int k = 0; k < m_tabs.size(); ++k) {
                QLabel *l = PML[k];
                l->setProperty("hint", QString::number(m_tabs[k].id));
                hub::setTag(l, m_tabs[k].ParamValue);
                l->setText(m_tabs[k].mc);
                l->adjustSize();
                l->move(IM[k]->x() + (IM[k]->width() - l->width()) / 2, IM[k]->y() + (IM[k]->height() - l->height()) / 2);
                l->show();
                l->raise();
                IM[k]->show();
            }
            verifyTabPackagesAhead();
            if (!m_tabs.isEmpty()) {
                switchTab(PML[0]);
            } else {
                PCForm->hide();
                PCDht->show();
                layoutDashboard();
            }
            m_miGyjz->setVisible(GVs_Sykjzk == 2);
            m_miFb7->setVisible(GVs_Sykjzk == 2);
        } else {
            PCForm->hide();
            PCDht->show();
            layoutDashboard();
        }
        bindLinks();
        refreshStatus();
        setModeVisibility();
        if (GVs_Isyj != 0)
            LYJDhtYnse->setText(prepaymentTaxPayable());
    });
}

void TFrm_QyTaxHub::closeProgramList()
{
    for (const ProgramRow &r : std::as_const(m_programs))
        if (!r.FormClassName.isEmpty())
            if (auto *w = qobject_cast<QWidget *>(FindAppComponent(r.FormClassName)))
                freeForm(w);
    for (const ProgramRow &r : std::as_const(m_programs))
        if (!r.BplName.isEmpty())
            unLoad_bpl(r.BplName);
}

void TFrm_QyTaxHub::switchTab(QLabel *label)
{
    guarded([this, label] {
        closeProgramList();
        for (int k = 0; k < m_tabs.size(); ++k) {
            QFont f = PML[k]->font();
            f.setBold(false);
            PML[k]->setFont(f);
            setTextColour(PML[k], Qt::white);
        }
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        setTextColour(label, Qt::black);
        label->adjustSize();
        const int n = label->objectName().at(3).digitValue();
        if (n >= 1 && n <= 7) {
            IMSel->setGeometry(IM[n - 1]->x(), IMSel->y(), IM[n - 1]->width(), IMSel->height());
            label->move(IM[n - 1]->x() + (IM[n - 1]->width() - label->width()) / 2, label->y());
        }
        if (ZovoCheckIsCalNstz(GVs_NsrID, GISsnd) == 0) {
            showProgress();
            const QString result = hub::calculateAsWait();
            // The box must not sit under the progress window, which stays on top.
            hideProgress();
            if (result != QLatin1String("ok"))
                ShowMessageOK(result);
        }
        showTab(label->property("hint").toInt(), hub::tagOf(label));
    });
}

void TFrm_QyTaxHub::verifyTabPackagesAhead()
{
    // The first visit to a board loads its package, which is first checked
    // against the build's manifest by reading the whole library: that took
    // most of such a switch. The tabs' packages are checked meanwhile in the
    // background, so that the visit finds them known good. The first tab's
    // package is left out: it is shown at once, and its loading checks it
    // then. They wait for the packages of the shown tab's links, which the
    // user reaches first.
    QStringList packages;
    for (const TabRow &t : std::as_const(m_tabs))
        packages << t.BplName;
    verifyPackagesAhead(packages, m_tabs.isEmpty() ? QString() : m_tabs.first().BplName, PackageCheckTurn::Later);
}

void TFrm_QyTaxHub::showTab(int id, int value)
{
    refreshStatus();
    hub::showTaxPayable(LDhtYnseValue);
    if (id == 1) {
        for (QObject *child : PCForm->children())
            if (auto *w = qobject_cast<TFrm_Sds_Base *>(child))
                w->hide();
        PCForm->hide();
        PCDht->show();
        layoutDashboard();
        return;
    }
    PCDht->hide();
    PCForm->show();
    const TabRow *row = nullptr;
    for (const TabRow &t : std::as_const(m_tabs))
        if (t.id == id)
            row = &t;
    if (!row)
        return;
    QString msg;
    TFrm_Sds_Base *form = Load_bpl_form_base(row->BplName, row->formName, msg);
    if (msg != QLatin1String("0") || !form) {
        ShowMessageOK(msg);
        return;
    }
    form->is_ParamStr = QString::number(value);
    const bool wasVisible = form->isVisible();
    if (form->parentWidget() != PCForm) {
        form->setParent(PCForm, Qt::Widget);
        form->setWindowFlags(Qt::Widget);
    }
    // Only the tab shown is visible; forms of other tabs wait underneath.
    for (QObject *child : PCForm->children())
        if (auto *w = qobject_cast<TFrm_Sds_Base *>(child); w && w != form)
            w->hide();
    form->setGeometry(PCForm->rect());
    form->raise();
    if (wasVisible)
        form->FormShow(nullptr);
    else
        form->show();
}

void TFrm_QyTaxHub::bindLinks()
{
    for (QObject *c : std::as_const(m_linkControls))
        hub::setTag(c, 0);
    if (GVs_Isyj == 0)
        m_links = hub::readLinkRows(
            QStringLiteral("select * from ZOVO_DM_MainFormCon1 where lx='9' and nd = ? and yxbz = 1"), {GISsnd});
    else
        m_links = hub::readLinkRows(
            QStringLiteral("select * from ZOVO_DM_MainFormCon1 where lx='10' and nd = ? and yxbz = 1"), {GVs_Yj_nd});
    hub::bindLinkRows(this, m_links);
}

void TFrm_QyTaxHub::refreshStatus()
{
    Connection *c = DMSds ? DMSds->Conn : nullptr;
    const QString where = QStringLiteral("nsrid=") + QString::number(GVs_NsrID);
    const QString name = Get_Str_Value(c, QStringLiteral("ZOVO_DJ_NSRXX"), QStringLiteral("NSRMC"), where);
    const QString number = Get_Str_Value(c, QStringLiteral("ZOVO_DJ_NSRXX"), QStringLiteral("NSRSBH"), where);
    const QString standard = Get_Str_Value(c, QStringLiteral("ZOVO_DJ_NSRXX"), QStringLiteral("SYKJZD_DM"), where);
    GVs_Sykjzk = standard.toInt();
    GVs_NsrMc = name;
    GVs_NsrSbh = number;
    m_panels[0]->setText(QStringLiteral("企业：[") + number + QStringLiteral("]") + QStringLiteral(" ") + name);
    m_panels[1]->setText(GVs_Isyj == 0 ? QStringLiteral("汇算年度:") + QString::number(GISsnd)
                                       : QStringLiteral("所属期:") + GVs_Yj_SSQR + QStringLiteral(" 至 ") + GVs_Yj_SSZR);
    // A period is longer than 200 pixels in most fonts; the panel grows rather than cut it.
    m_panels[1]->setFixedWidth(qMax(200, m_panels[1]->fontMetrics().horizontalAdvance(m_panels[1]->text()) + 12));
    const QDate today = desk::clock().today();
    m_panels[2]->setText(QStringLiteral("日期：") + QString::number(today.year()) + QStringLiteral("年")
                         + QString::number(today.month()) + QStringLiteral("月") + QString::number(today.day())
                         + QStringLiteral("日"));
}

void TFrm_QyTaxHub::setModeVisibility()
{
    const bool annual = GVs_Isyj == 0;
    prepayDashboard->setVisible(!annual);
    annualDashboard->setVisible(annual);
    IMSel->setVisible(annual && !m_tabs.isEmpty());
    if (!annual)
        for (int k = 0; k < 7; ++k) {
            PML[k]->hide();
            IM[k]->hide();
        }
    for (QMenu *m : {m_mnuBasic, m_mnuOperate, m_mnuReport, m_mnuTools})
        m->menuAction()->setVisible(annual);
    m_miClear->setVisible(annual);
    m_mnuPrepay->menuAction()->setVisible(!annual);
    m_tutoring->setVisible(annual);
    m_tutoringSeparator->setVisible(annual);
    placeTopLinks();
}

void TFrm_QyTaxHub::applyStandardToMenus()
{
    const bool fairValue = GVs_Sykjzk != 1;
    m_miGyjz->setVisible(fairValue);
    m_miFb7->setVisible(fairValue);
}

QString TFrm_QyTaxHub::statusText() const
{
    return m_panels[0]->text() + QLatin1Char('\n') + m_panels[1]->text();
}

QString TFrm_QyTaxHub::statusPanel(int index) const
{
    return index >= 1 && index <= 4 ? m_panels[index - 1]->text() : QString();
}

void TFrm_QyTaxHub::annualLinkClicked(int id)
{
    guarded([this, id] {
        const hub::LinkRow *row = hub::findLinkRow(m_links, id);
        if (!row) {
            ShowMessageOK(QStringLiteral("调用失败，未找到数据"));
        } else {
            if (row->BplName.isEmpty())
                return;
            const hub::LinkRow r = *row;
            hub::runLinkForm(r, [] {
                const QString result = hub::calculateAsWait();
                if (result != QLatin1String("ok"))
                    ShowMessageOK(result);
            });
            // The adjustments board lays itself out by the accounting standard,
            // which the firm form may have changed.
            if (r.formName.toUpper() == QLatin1String("TFRM_SDS_QYXX"))
                if (TFrm_Sds_Base *board = FindAppForm(QStringLiteral("FrmTaxHub3")); board && board->isVisible())
                    board->FormShow(nullptr);
        }
        // The form (an import, a save) changed the figures: the dashboard
        // and a home board shown in a tab show them as they now stand.
        showTaxPayableOnEveryPage();
    });
}

void TFrm_QyTaxHub::prepayLinkClicked(int id)
{
    guarded([this, id] {
        const hub::LinkRow *row = hub::findLinkRow(m_links, id);
        if (!row) {
            ShowMessageOK(QStringLiteral("调用失败，未找到数据"));
            return;
        }
        if (row->BplName.isEmpty())
            return;
        hub::runLinkForm(*row, [this] { LYJDhtYnse->setText(prepaymentTaxPayable()); });
    });
}

void TFrm_QyTaxHub::serviceLinkClicked(int node)
{
    guarded([node] { hub::openServicePopup(node); });
}
} // namespace shell
