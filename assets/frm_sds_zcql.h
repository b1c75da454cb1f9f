#pragma once
// "资产清理": the disposal of all or part of one asset, stored as a change
// record carrying the negative, proportional share of the asset's state.

#include "baseform.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFrm_Sds_zcql : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_zcql(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    // Set by the opener before showing.
    int ii_Zcid = 0;
    double idb_Sl = 0;   // the asset's current quantity

    QLabel *L_zc = nullptr;   // the asset disposed of: code and name
    QDateEdit *Date_bdrq = nullptr;
    QPlainTextEdit *cxDBMe_bdyy = nullptr;
    QLineEdit *cxDBTe_sl = nullptr;
    QLineEdit *cxTe_sl = nullptr;
    QPushButton *LSave = nullptr;
    QPushButton *Label4 = nullptr;

public slots:
    void cxDBTe_slExit();
    void LSaveClick();
};
