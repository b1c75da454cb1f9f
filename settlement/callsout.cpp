// The workbench's calls out to other modules and packages: the embedded
// accounting-fetch panel and the total it hands back, the working paper of an
// adjusted item, the drill-through to another category, the prior year's loss
// carry-over and the calculator.

#include "unzovomain.h"
#include "entrykit.h"
#include "transaction.h"

#include "amounts.h"
#include "bracketformula.h"
#include "dmsds.h"
#include "formregistry.h"
#include "launcher.h"
#include "loader.h"
#include "msgbox.h"
#include "prioryearfetch.h"
#include "qttzpage.h"
#include "queries.h"
#include "settlecalc.h"
#include "sharedglobals.h"

#include <QDateTime>
#include <QHeaderView>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace core;
using namespace settle;

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}


} // namespace

// ---------------------------------------------------------------- fetch panel

int TFrmZovoMain::focusedTag(int *row, int *gridColumn) const
{
    // The item row and grid column of the focused cell, on the item grid or
    // on the other-adjustments page (whose item lines are the item rows).
    *row = -1;
    *gridColumn = -1;
    if (m_page.jmlx == 2) {
        const QModelIndex cur = PRQttz->DGQttz->currentIndex();
        if (!cur.isValid() || !PRQttz->CdsQttz->isEditable(cur.row(), cur.column()))
            return 0;
        *row = CdsSwzb->rowOfId(PRQttz->CdsQttz->lines().at(cur.row()).id);
        *gridColumn = columnOfField(qttzColumnField(cur.column()));
    } else {
        const QModelIndex cur = DGSwzb->currentIndex();
        if (!cur.isValid() || !CdsSwzb->isEditable(cur.row(), cur.column()))
            return 0;
        *row = cur.row();
        *gridColumn = cur.column();
    }
    if (*row < 0 || *gridColumn < 0)
        return 0;
    const int tag = columnTag(*gridColumn);
    return tag >= 1 && tag <= 4 ? tag : 0;
}

QString TFrmZovoMain::focusedItemCode() const
{
    int row = -1, column = -1;
    const int tag = focusedTag(&row, &column);
    return tag == 0 ? QString() : CdsSwzb->rows().at(row).dataTypeCol[tag - 1];
}

void TFrmZovoMain::refreshFetchPanel()
{
    if (!m_ready || DG->count() == 0 || CdsSwzb->rowCount() == 0 || m_page.isCwqs != 1 || !m_balances
        || PRSm->isHidden() || PSmPages->currentWidget() != PSmCwsj)
        return;
    const QString code = focusedItemCode();
    addTrace(code);
    Call_Cwqs(code);
}

void TFrmZovoMain::Call_Cwqs(const QString &itemCode)
{
    if (PSmCwsj->isHidden() || PRSm->isHidden())
        return;
    addTrace(QStringLiteral("cwqs beginLoad:") + now());
    TFrm_Sds_Base *panel = m_cwqs.data();
    if (!panel) {
        QString message;
        panel = Load_bpl_form_base(QStringLiteral("BookFetch.bpl"), QStringLiteral("TFrm_Cwqs"), message);
        if (message != QLatin1String("0") || !panel) {
            ShowMessageOK(message);
            return;
        }
        // The loader hands back the panel that is open; when another workbench
        // (a drill-through's) embeds it, this one gets a panel of its own.
        if (panel->parentWidget() && panel->parentWidget() != PSmCwsj)
            panel = qobject_cast<TFrm_Sds_Base *>(FormRegistry::instance().create(QStringLiteral("TFrm_Cwqs")));
        if (!panel)
            return;
        panel->setParent(PSmCwsj, Qt::Widget);
        if (!PSmCwsj->layout()) {
            auto *lay = new QVBoxLayout(PSmCwsj);
            lay->setContentsMargins(0, 0, 0, 0);
        }
        PSmCwsj->layout()->addWidget(panel);
        m_cwqs = panel;
    }
    panel->is_ParamStr = objectName();
    const bool otherPage = m_page.jmlx == 2;
    const QAbstractItemView *grid = otherPage ? static_cast<QAbstractItemView *>(PRQttz->DGQttz)
                                              : static_cast<QAbstractItemView *>(DGSwzb);
    const QModelIndex cur = grid->currentIndex();
    QString caption;
    QString item;
    if (cur.isValid()) {
        caption = grid->model()->headerData(cur.column(), Qt::Horizontal).toString();
        caption.remove(QLatin1Char('\r'));
        caption.remove(QLatin1Char('\n'));
        item = grid->model()->index(cur.row(), 0).data().toString();
    }
    panel->is_ColCaption = caption;
    panel->is_ItemName = item;
    addTrace(QStringLiteral("cwqs EndLoad:") + now());
    if (panel->isHidden())
        panel->show();
    else
        panel->FormShow(nullptr);
    addTrace(QStringLiteral("cwqs EndShow:") + now());
    panel->proc_Refresh_cwqs(itemCode);
    addTrace(QStringLiteral("cwqs EndRefresh:") + now());
}

void TFrmZovoMain::proc_Get_cwqs(double value)
{
    CwqsCl(value);
}

void TFrmZovoMain::CwqsCl(double value)
{
    if (DG->count() == 0 || CdsSwzb->rowCount() == 0)
        return;
    int row = -1, column = -1;
    if (focusedTag(&row, &column) == 0 || !isAmountColumn(column))
        return;   // a column that is not editable or has no tag takes nothing
    const QString field = columnField(column).toUpper();
    const int itemId = CdsSwzb->rows().at(row).id;
    if (m_page.jmlx == 2) {
        // The page's own cell takes the total and saves it as typed.
        const QModelIndex cur = PRQttz->DGQttz->currentIndex();
        PRQttz->CdsQttz->setData(cur, shortestDecimal(value), Qt::EditRole);
        return;
    }
    CdsSwzb->setAmount(row, column - ColZzje, value);
    // The save brings the figures current and shows them again.
    SaveSwzb(itemId, field, shortestDecimal(value));
}

// ---------------------------------------------------------------- working paper

void TFrmZovoMain::TransTzxmMx(int swzbid)
{
    QString message;
    TFrm_Sds_Base *paper = Load_bpl_form_base(QStringLiteral("ItemLookup.bpl"), QStringLiteral("TFrm_Sds_TzXmDxXs"), message);
    if (message != QLatin1String("0") || !paper) {
        ShowMessageOK(message);
        return;
    }
    paper->ii_ParamId = swzbid;
    runChild(paper);
    freeForm(paper);
}

// ---------------------------------------------------------------- drill-through

void TFrmZovoMain::CtQuery(int target)
{
    QString group;
    try {
        group = Get_Str_Value(DMSds->Conn, QStringLiteral("ZOVO_DM_SWZBFL"), QStringLiteral("Menuxlid"),
                              QStringLiteral("id = ?"), {target});
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
        return;
    }
    if (group.trimmed().isEmpty())
        return;
    if (group.toInt() == ii_ParamId) {
        // Under another tab of this workbench the list does not show it: nothing happens.
        selectListed(target);
        return;
    }
    openSecondWorkbench(group.toInt(), target);
}

void TFrmZovoMain::openSecondWorkbench(int group, int target)
{
    DGSwzb->finishEdit();
    QObject *made = FormRegistry::instance().isRegistered(QStringLiteral("TFrmZovoMain"))
        ? FormRegistry::instance().create(QStringLiteral("TFrmZovoMain"))
        : static_cast<QObject *>(newForm<TFrmZovoMain>());
    auto *second = qobject_cast<TFrmZovoMain *>(made);
    if (!second) {
        delete made;
        return;
    }
    second->ii_ParamId = group;
    second->ii_SwzbFlid = target;
    second->runChild = runChild;
    runChild(second);
    const bool saved = second->savedAnything();
    freeForm(second);
    if (saved)
        m_savedAnything = true;
    bool calculated = false;
    try {
        if (ZovoCheckIsCalNstz(GVs_NsrID, GISsnd) == 0) {
            calculated = true;
            const QString answer = ZovoCalAll(GVs_NsrID, GISsnd);
            if (answer != QLatin1String("ok"))
                ShowMessageOK(answer);
        }
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    // The second workbench computes as it saves, so what it stored counts as
    // well as a calculation run here.
    if (calculated || saved)
        DGClick();
}

// ---------------------------------------------------------------- loss carry-over

void TFrmZovoMain::LTqMbksClick()
{
    if (ShowMessageYESNO(QStringLiteral("提取上年数据将会覆盖现有数据，是否继续"), 1) != 1)
        return;
    sqlsrv::SqlConnection *conn = DMSds ? DMSds->Conn : nullptr;
    if (!conn || !conn->isOpen())
        return;
    // The copy, the re-derivation and the out-of-date mark are one
    // transaction, kept only when each of them succeeded.
    QString answer;
    try {
        const QString refusal = sqlsrv::commitUnlessRefused(*conn, [&] {
            const QString copied = RetTqxx(GVs_NsrSbh, QStringLiteral("MBKS"));
            if (copied != QLatin1String("ok"))
                return copied;
            const QString rederived = ZovoCalKkzdChange(GVs_NsrID, GISsnd);
            if (rederived != QLatin1String("ok"))
                return rederived;
            const QString marked = ZovoSetCalParamNstz(GVs_NsrID, GISsnd, 0);
            return marked == QLatin1String("0") ? QString() : marked;
        });
        answer = refusal.isEmpty() ? QStringLiteral("ok") : refusal;
    } catch (const std::exception &e) {
        answer = errorText(e);
    }
    if (answer != QLatin1String("ok")) {
        // Say why nothing was taken over.
        ShowMessageOK(answer);
        return;
    }
    m_savedAnything = true;
    m_ready = false;
    InitForm();
    m_ready = true;
}

// ---------------------------------------------------------------- calculator

void TFrmZovoMain::ActionCalc()
{
#ifdef Q_OS_WIN
    const QStringList programs{QStringLiteral("calc")};
#else
    const QStringList programs{QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
                               QStringLiteral("xcalc")};
#endif
    for (const QString &p : programs)
        if (desk::launcher().start(p, {}))
            return;
    ShowMessageOK(QStringLiteral("无法启动计算器"));
}
