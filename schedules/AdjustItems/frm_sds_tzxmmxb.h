#pragma once
// "调整事项明细表": the firm's tax adjustments with the detail items that
// explain them, shown, previewed, printed and exported through the report
// layer.

#include "adjustlist.h"
#include "baseform.h"
#include "report.h"
#include "reportviewer.h"

class QPushButton;

class TFrm_Sds_TzxmMxb : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_TzxmMxb(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    reporting::Report GRD;
    reporting::ReportViewer *GRD_Viewer = nullptr;
    QPushButton *L_print = nullptr;       // 打印 (Ctrl+Alt+P)
    QPushButton *L_printview = nullptr;   // 预览 (Ctrl+V)
    QPushButton *L_putout = nullptr;      // 导出 (Ctrl+U)

    const QVector<schedules::AdjustLine> &list() const { return m_list; }

    // 2: the screen's colours; 1: black for the preview.
    void changColor(int mode);

public slots:
    void L_printClick();
    void L_printviewClick();
    void L_putoutClick();

private:
    bool creatGRDRpport();
    QVector<schedules::AdjustLine> m_list;
    QString m_firmName;
    int m_nsrid = 0;
    int m_year = 2008;
};
