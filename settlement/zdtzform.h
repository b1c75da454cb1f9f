#pragma once
// The automatic-adjustment summary a workbench page hosts: how many adjustment
// items of the year and of the firm's accounting standard own working-paper
// lines, counted anew on every showing. It changes no data.

#include "baseform.h"

class QLabel;

class TFrmZovoZdtz : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrmZovoZdtz(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QLabel *LTzxmsl = nullptr;
};
