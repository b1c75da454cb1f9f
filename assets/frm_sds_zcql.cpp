#include "frm_sds_zcql.h"
#include "typedfigure.h"

#include "assetguard.h"
#include "assetrecords.h"
#include "dberror.h"
#include "dmsds.h"
#include "msgbox.h"
#include "sharedglobals.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

TFrm_Sds_zcql::TFrm_Sds_zcql(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_zcql"));
    setWindowTitle(QStringLiteral("资产管理-资产清理"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("资产清理")));
    auto *form = new QFormLayout;
    L_zc = new QLabel;
    L_zc->setObjectName(QStringLiteral("L_zc"));
    form->addRow(QStringLiteral("资产"), L_zc);
    Date_bdrq = new QDateEdit;
    Date_bdrq->setObjectName(QStringLiteral("Date_bdrq"));
    Date_bdrq->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cxDBMe_bdyy = new QPlainTextEdit;
    cxDBMe_bdyy->setObjectName(QStringLiteral("cxDBMe_bdyy"));
    cxDBTe_sl = new QLineEdit;
    cxDBTe_sl->setObjectName(QStringLiteral("cxDBTe_sl"));
    cxTe_sl = new QLineEdit;
    cxTe_sl->setObjectName(QStringLiteral("cxTe_sl"));
    cxTe_sl->setReadOnly(true);
    form->addRow(QStringLiteral("清理日期"), Date_bdrq);
    form->addRow(QStringLiteral("清理原因"), cxDBMe_bdyy);
    form->addRow(QStringLiteral("清理数量"), cxDBTe_sl);
    form->addRow(QStringLiteral("清理后数量"), cxTe_sl);
    layout->addLayout(form);
    auto *bar = new QHBoxLayout;
    LSave = new QPushButton(QStringLiteral("保存[&S]"));
    LSave->setObjectName(QStringLiteral("LSave"));
    Label4 = new QPushButton(QStringLiteral("关闭[&C]"));
    Label4->setObjectName(QStringLiteral("Label4"));
    for (QPushButton *b : {LSave, Label4}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    layout->addLayout(bar);
    connect(cxDBTe_sl, &QLineEdit::editingFinished, this, &TFrm_Sds_zcql::cxDBTe_slExit);
    connect(LSave, &QPushButton::clicked, this, &TFrm_Sds_zcql::LSaveClick);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated, this,
            &TFrm_Sds_zcql::LSaveClick);
    connect(Label4, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_Sds_zcql::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    cxDBTe_sl->setText(QStringLiteral("0"));
    Date_bdrq->setDate(assets::defaultDateInYear(core::GISsnd));
    cxTe_sl->setText(QString::number(idb_Sl, 'g', 15));
    // Which asset is being disposed of: its code and name.
    try {
        if (const auto card = assets::loadCard(core::DMSds->Conn, ii_Zcid))
            L_zc->setText(card->zcbm + QStringLiteral(" ") + card->zcmc);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

namespace {
// Only whole units leave the register. The quantity typed, when it is a whole
// number (out of range or not: the dialog's own checks name those); nothing,
// with the reader's message naming the field and the range, for a fraction
// or a text that is no number. A fraction is refused, never cut to the whole
// units below it under "清理完成！".
std::optional<double> wholeUnits(const QString &text, double held, QString *problem)
{
    const QString caption = QStringLiteral("清理数量");
    const qint64 most = std::max<qint64>(1, qint64(std::floor(held)));
    if (const std::optional<qint64> n = core::readWholeNumber(caption, text, 1, most, problem))
        return double(*n);
    const std::optional<double> v = core::readFigure(caption, text, core::FigureKind::Amount);
    if (v && *v == std::trunc(*v))
        return *v;
    return std::nullopt;
}
} // namespace

void TFrm_Sds_zcql::cxDBTe_slExit()
{
    // What is left is shown for a whole number; anything else is named by the save.
    if (const std::optional<double> n = wholeUnits(cxDBTe_sl->text(), idb_Sl, nullptr))
        cxTe_sl->setText(QString::number(idb_Sl - *n, 'g', 15));
}

void TFrm_Sds_zcql::LSaveClick()
{
    cxDBTe_slExit();
    QString problem;
    const std::optional<double> typed = wholeUnits(cxDBTe_sl->text(), idb_Sl, &problem);
    if (!typed) {
        core::ShowMessageOK(problem);
        cxDBTe_sl->setFocus();
        return;
    }
    const double n = *typed;
    if (!Date_bdrq->date().isValid()) {
        core::ShowMessageOK(QStringLiteral("清理日期不能为空"));
        Date_bdrq->setFocus();
        return;
    }
    if (n <= 0) {
        core::ShowMessageOK(QStringLiteral("清理数量不能小于等于0，请重新输入！"));
        cxDBTe_sl->setFocus();
        return;
    }
    if (n > idb_Sl) {
        core::ShowMessageOK(QStringLiteral("清理数量不能大于原有数量") + QString::number(idb_Sl, 'g', 15)
                            + QStringLiteral(",") + QStringLiteral("请重新输入！"));
        cxDBTe_sl->setFocus();
        return;
    }
    try {
        if (!assets::check_cz(core::DMSds->Conn, ii_Zcid, QStringLiteral("ql"), Date_bdrq->date()))
            return;
        try {
            // Against the quantity this dialog read: when another workstation
            // changed it meanwhile, what is left after this disposal is asked
            // about (no write lock held while the user decides).
            double quantity = idb_Sl;
            const double left = idb_Sl - n;
            for (;;) {
                try {
                    assets::saveDisposal(core::DMSds->Conn, ii_Zcid, Date_bdrq->date(), cxDBMe_bdyy->toPlainText(), quantity,
                                         quantity - left);
                    break;
                } catch (const assets::EditConflict &conflict) {
                    const double now = conflict.figures.sl;
                    const QString nowText = QString::number(now, 'g', 15);
                    // Less is left than this disposal would leave: it cannot
                    // be stored over it; the user enters it again.
                    const bool overwrite =
                        now > left
                        && core::askOverwrite({{QStringLiteral("清理后数量"), nowText, QString::number(left, 'g', 15)}},
                                              QStringLiteral("资产信息")) == 1;
                    if (now < left)
                        core::ShowMessageOK(QStringLiteral("其他用户已清理该资产，现有数量为") + nowText
                                            + QStringLiteral("，请重新输入！"));
                    if (!overwrite) {
                        // What is stored: the quantity held now, nothing of this disposal saved.
                        idb_Sl = now;
                        cxTe_sl->setText(nowText);
                        cxDBTe_sl->setText(QStringLiteral("0"));
                        cxDBTe_sl->setFocus();
                        return;
                    }
                    quantity = now;   // saved again, against what was stored when the user was asked
                }
            }
        } catch (const assets::GuardRefused &r) {
            core::ShowMessageOK(r.message);
            return;
        } catch (const sqlsrv::DbError &e) {
            core::ShowMessageOK(QStringLiteral("清理失败！\n") + e.message());
            return;
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return;
    }
    core::ShowMessageOK(QStringLiteral("清理完成！"));
    accept();
}
