#pragma once
// "折旧摊销": runs the year's depreciation of the logged-in firm (replacing
// any earlier run) or cancels it.

#include "baseform.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TFrm_Sds_zjtx : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_zjtx(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QLabel *Label1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Lsave = nullptr;
    QPushButton *Label2 = nullptr;
    QPushButton *Label5 = nullptr;
    // What the run wrote, per asset: months, book and tax totals of the year, and a 合计 line.
    QTableWidget *Grid_zjxx = nullptr;

    void showResults();

public slots:
    void LsaveClick();
    void Label2Click();
};
