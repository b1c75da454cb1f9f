#include "frm_sds_zcdc.h"

#include "apppaths.h"
#include "assetexport.h"
#include "clock.h"
#include "dmsds.h"
#include "loader.h"
#include "msgbox.h"
#include "sharedglobals.h"
#include "textutils.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const QString kChooser = QStringLiteral("PathChooser.bpl");
}

TFrm_Sds_zcdc::TFrm_Sds_zcdc(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_zcdc"));
    setWindowTitle(QStringLiteral("资产导出"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    P_first = new QWidget;
    P_first->setObjectName(QStringLiteral("P_first"));
    auto *first = new QVBoxLayout(P_first);
    first->addWidget(new QLabel(QStringLiteral("第一步")));
    first->addWidget(new QLabel(QStringLiteral("资产导出")));
    Memo2 = new QPlainTextEdit;
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setPlainText(QStringLiteral("    如果确认您录入的资产信息准确无误后！请您选择存放路径后点击“下一\n\n"
                                       "步”按钮，系统会自动将您的资产信息导出到您所指定的目录下。"));
    first->addWidget(Memo2);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("导出路径")));
    cxTe_path = new QLineEdit;
    cxTe_path->setObjectName(QStringLiteral("cxTe_path"));
    cxTe_path->setReadOnly(true);
    pathRow->addWidget(cxTe_path, 1);
    Label2 = new QPushButton(QStringLiteral("浏览"));
    Label2->setObjectName(QStringLiteral("Label2"));
    pathRow->addWidget(Label2);
    first->addLayout(pathRow);
    P_second = new QWidget;
    P_second->setObjectName(QStringLiteral("P_second"));
    auto *second = new QVBoxLayout(P_second);
    second->addWidget(new QLabel(QStringLiteral("第二步")));
    second->addWidget(new QLabel(QStringLiteral("导出完成")));
    Memo_report = new QPlainTextEdit;
    Memo_report->setObjectName(QStringLiteral("Memo_report"));
    Memo_report->setReadOnly(true);
    second->addWidget(Memo_report);
    Pages->addWidget(P_first);
    Pages->addWidget(P_second);
    layout->addWidget(Pages, 1);
    auto *bar = new QHBoxLayout;
    Lprior = new QPushButton(QStringLiteral("上一步"));
    Lprior->setObjectName(QStringLiteral("Lprior"));
    Lnext = new QPushButton(QStringLiteral("下一步"));
    Lnext->setObjectName(QStringLiteral("Lnext"));
    Lclose = new QPushButton(QStringLiteral("关闭"));
    Lclose->setObjectName(QStringLiteral("Lclose"));
    bar->addStretch();
    for (QPushButton *b : {Label2, Lprior, Lnext, Lclose})
        b->setAutoDefault(false);
    bar->addWidget(Lprior);
    bar->addWidget(Lnext);
    bar->addWidget(Lclose);
    layout->addLayout(bar);
    connect(Label2, &QPushButton::clicked, this, &TFrm_Sds_zcdc::Label2Click);
    connect(Lnext, &QPushButton::clicked, this, &TFrm_Sds_zcdc::LnextClick);
    connect(Lprior, &QPushButton::clicked, this, &TFrm_Sds_zcdc::LpriorClick);
    connect(Lclose, &QPushButton::clicked, this, &QDialog::close);
}

void TFrm_Sds_zcdc::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    Pages->setCurrentWidget(P_first);
    Lprior->hide();
    Lnext->show();
    // The user's own "xml" folder: the program folder may be read-only, and in
    // a shared one the files would be one firm's data where every user reads them.
    cxTe_path->setText(QDir::toNativeSeparators(desk::exportFolder(QStringLiteral("xml")) + QLatin1Char('/')));
}

void TFrm_Sds_zcdc::Label2Click()
{
    QString message;
    core::TFrm_Sds_Base *chooser = core::Load_bpl_form(kChooser, QStringLiteral("Frm_FolderDialog"), message);
    if (message != QLatin1String("0") || !chooser) {
        core::ShowMessageOK(message);
        return;
    }
    chooser->setProperty("Hint", cxTe_path->text());
    chooser->exec();
    const QString chosen = chooser->property("Hint").toString();
    if (chosen != QLatin1String("isDir"))
        cxTe_path->setText(chosen);
    core::freeForm(chooser);
    core::unLoad_bpl(kChooser);
}

void TFrm_Sds_zcdc::LnextClick()
{
    if (core::Check_Null(cxTe_path->text(), QStringLiteral("导出路径不能为空")))
        return;
    Memo_report->clear();
    Memo_report->appendPlainText(QString());
    QStringList lines;
    QString message;
    try {
        assets::AssetExport exporter(*core::DMSds->Conn, core::GVs_NsrID, core::GVs_NsrSbh, core::GVs_NsrMc,
                                     desk::clock().today());
        if (!exporter.run(cxTe_path->text(), &lines, &message)) {
            core::ShowMessageOK(message);
            return;
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return;
    }
    for (const QString &l : std::as_const(lines))
        Memo_report->appendPlainText(l);
    Pages->setCurrentWidget(P_second);
    Lprior->show();
    Lnext->hide();
}

void TFrm_Sds_zcdc::LpriorClick()
{
    Pages->setCurrentWidget(P_first);
    Lprior->hide();
    Lnext->show();
}
