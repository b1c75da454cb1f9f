#pragma once
// The asset register as a printable list: maintenance ("zj": add, modify,
// delete), changes ("bd") or disposals ("ql"), chosen by is_ParamStr. A
// double click views the selected asset.

#include "baseform.h"
#include "report.h"

#include <functional>

class QPushButton;
namespace reporting {
class ReportViewer;
}

class TFrm_sds_zcgl : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_sds_zcgl(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    reporting::Report Grdreport_zcgl;
    reporting::ReportViewer *Grd_zcgl = nullptr;
    QPushButton *L_add = nullptr;
    QPushButton *L_update = nullptr;
    QPushButton *L_biandong = nullptr;
    QPushButton *L_print = nullptr;   // prints the list (a PDF file through the print dialog)
    QPushButton *L_close = nullptr;   // 关闭, on a list shown as a window of its own

    // Runs a child form (the card, the disposal dialog) modally; tests replace it.
    std::function<int(core::TFrm_Sds_Base *)> runChild;

    // The list's filter, the text after "select * from v_zc_jbxx ".
    static QString listFilter();

public slots:
    void open_report();
    void Button_addClick();
    void Button_updateClick();
    void Button_biandongClick();
    void GRD_zcglDblClick();
    void L_printClick();

private:
    int selectedZcid() const;
    void openCard(const QString &mode, int zcid, bool withFilter);
};
