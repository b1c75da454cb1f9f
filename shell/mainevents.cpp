// The main window's events: closing asks first (once logged in) and ends the
// program, Escape is ignored, and a resize lays out the top links, the
// embedded boards and the dashboards again; a click on a tab's label
// switches to it (the switch itself is maintabs.cpp's).
#include "mainwindow.h"
#include "mainwindow_p.h"

#include "sharedglobals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

using namespace core;

namespace shell {

void TFrm_QyTaxHub::closeEvent(QCloseEvent *event)
{
    if (GVb_Dlpd && ShowMessageYESNO(QStringLiteral("确定要退出本系统吗?"), 1) != 1) {
        event->ignore();
        return;
    }
    // Closing the main window ends the program.
    event->accept();
    QApplication::quit();
}

void TFrm_QyTaxHub::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the main window as it would a dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TFrm_Sds_Base::keyPressEvent(event);
}

void TFrm_QyTaxHub::resizeEvent(QResizeEvent *event)
{
    TFrm_Sds_Base::resizeEvent(event);
    placeTopLinks();
}

void TFrm_QyTaxHub::placeTopLinks()
{
    m_topLinks->adjustSize();
    m_topLinks->move(m_band->width() - m_topLinks->width() - 16, 8);
}

void TFrm_QyTaxHub::placeEmbedded()
{
    for (QObject *child : PCForm->children())
        if (auto *w = qobject_cast<TFrm_Sds_Base *>(child))
            w->setGeometry(PCForm->rect());
}

bool TFrm_QyTaxHub::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PCForm && event->type() == QEvent::Resize)
        placeEmbedded();
    else if (watched == m_band && event->type() == QEvent::Resize)
        placeTopLinks();
    else if (watched == PCDht && event->type() == QEvent::Resize) {
        annualDashboard->resize(PCDht->width(), PCDht->height());
        prepayDashboard->resize(PCDht->width(), PCDht->height());
        for (QWidget *col : {annualDashboard->findChild<QWidget *>(QStringLiteral("PDhtLeft")),
                             prepayDashboard->findChild<QWidget *>(QStringLiteral("PYJDhtLeft"))})
            if (col)
                col->resize(col->width(), PCDht->height());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < 7; ++k)
            if (watched == PML[k]) {
                switchTab(PML[k]);
                return true;
            }
    }
    return TFrm_Sds_Base::eventFilter(watched, event);
}

} // namespace shell
