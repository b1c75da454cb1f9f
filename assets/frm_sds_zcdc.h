#pragma once
// "资产导出": a two-step wizard that writes the firm's assets as four XML
// files into a folder the user picks.

#include "baseform.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

class TFrm_Sds_zcdc : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_zcdc(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QStackedWidget *Pages = nullptr;
    QWidget *P_first = nullptr;
    QWidget *P_second = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QLineEdit *cxTe_path = nullptr;
    QPushButton *Label2 = nullptr;
    QPlainTextEdit *Memo_report = nullptr;
    QPushButton *Lnext = nullptr;
    QPushButton *Lprior = nullptr;
    QPushButton *Lclose = nullptr;

public slots:
    void Label2Click();
    void LnextClick();
    void LpriorClick();
};
