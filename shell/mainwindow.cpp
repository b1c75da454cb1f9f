/*
 * Builds a plain main window: an emblem, the firm line and the year or period line, stacked in the
 * middle of a vertical layout. The show handler re-reads the firm name from the database and
 * refills both lines; closing the window quits the application.
 */
#include "mainwindow.h"

#include "artwork.h"
#include "dmsds.h"
#include "formregistry.h"
#include "msgbox.h"
#include "queries.h"
#include "sharedglobals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace core;

namespace shell {

TFrm_QyTaxHub::TFrm_QyTaxHub(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_QyTaxHub"));
    setWindowTitle(QStringLiteral("Tallyra所得税汇算软件"));
    setWindowFlags(Qt::Window);
    resize(1000, 680);
    auto *layout = new QVBoxLayout(this);
    auto *emblem = new QLabel(this);
    emblem->setPixmap(artwork::emblem(64));
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setStyleSheet(QStringLiteral("background: #2a5ea8; border-radius: 8px;"));
    // The 64-pixel emblem sits centred in a 96-pixel square, which leaves a 16-pixel coloured
    // margin on each side.
    emblem->setFixedSize(96, 96);
    m_firm = new QLabel(this);
    m_period = new QLabel(this);
    QFont big = font();
    big.setPixelSize(16);
    m_firm->setFont(big);
    // The stretches above and below keep the three widgets centred vertically as the window
    // resizes.
    layout->addStretch();
    layout->addWidget(emblem, 0, Qt::AlignHCenter);
    layout->addWidget(m_firm, 0, Qt::AlignHCenter);
    layout->addWidget(m_period, 0, Qt::AlignHCenter);
    layout->addStretch();
    AddAppComponent(this);
}

void TFrm_QyTaxHub::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    // If the lookup throws, the box shows its message and the firm line keeps the previous name.
    try {
        GVs_NsrMc = Get_Str_Value(DMSds ? DMSds->Conn : nullptr, QStringLiteral("ZOVO_DJ_NSRXX"),
                                  QStringLiteral("NSRMC"), QStringLiteral("NSRID=?"), {GVs_NsrID});
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
    // The taxpayer number is not read here; the line shows the global as it stands.
    m_firm->setText(QStringLiteral("企业：[") + GVs_NsrSbh + QStringLiteral("]") + QStringLiteral(" ") + GVs_NsrMc);
    // An annual login (GVs_Isyj == 0) shows its year; any other shows the period from start to
    // end.
    m_period->setText(GVs_Isyj == 0 ? QStringLiteral("汇算年度:") + QString::number(GISsnd)
                                    : QStringLiteral("所属期:") + GVs_Yj_SSQR + QStringLiteral(" 至 ") + GVs_Yj_SSZR);
}

QString TFrm_QyTaxHub::statusText() const
{
    return m_firm->text() + QLatin1Char('\n') + m_period->text();
}

void TFrm_QyTaxHub::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program.
    event->accept();
    QApplication::quit();
}

} // namespace shell
