#pragma once
// 财务取数 panel: embedded by the settlement workbench under its page, it
// lists the accounting rows that feed the focused item, lets the user tick
// rows and choose the amount, and hands the ticked total to the host form
// (the component named by is_ParamStr) through its proc_Get_cwqs hook.

#include "baseform.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace fetchticks {
struct AmountOption;
}

namespace reporting {
class Report;
class ReportViewer;
}

class TFrm_Cwqs : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Cwqs(QWidget *parent = nullptr);
    ~TFrm_Cwqs() override;

    void proc_Refresh_cwqs(const QString &itemCode) override;
    // Writes the ticks back (one transaction) and hands the total to the host;
    // false, after saying why, when the write failed.
    bool Calc_Cwsj();

    QString itemCode() const { return m_itemCode; }

    reporting::Report *GridppReport1 = nullptr;
    reporting::ReportViewer *GRDisplayViewer1 = nullptr;
    QRadioButton *rb_qcye = nullptr;
    QRadioButton *rb_jffse = nullptr;
    QRadioButton *rb_dffse = nullptr;
    QRadioButton *rb_bnje = nullptr;
    QLineEdit *edit_hj = nullptr;
    QPushButton *lb_jr = nullptr;      // 计入当前指标
    QPushButton *lb_kmyeb = nullptr;
    QPushButton *lb_mxz = nullptr;
    QPushButton *lb_close = nullptr;   // 关闭
    // What the last import of the books found when it reconciled its figures
    // with the books' profit; hidden when it agreed. A few lines high, with a
    // scroll bar, so that the rows keep their room.
    QPlainTextEdit *lb_note = nullptr;
    QPlainTextEdit *Memo1 = nullptr;   // debug log, administrator mode only

public slots:
    void Image_jrClick();
    void lb_kmyebClick();
    void lb_mxzClick();
    void toggleTick(const QString &column, int row);
    void drillDown(int row);
    void rb_qcyeClick();
    // Administrator mode (IsAdmin "1" under SOFTWARE\\NV): Alt+M shows or hides
    // the debug log, Alt+D opens the fetch-formula editor of the item.
    void Button1Click();
    void Button2Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void init();
    void fill(reporting::Report &r);
    const fetchticks::AmountOption &chosenOption() const;
    void showTotal();
    void openBalanceForm(const QString &sheet, const QString &account, bool passNames);

    bool m_ready = false;
    QString m_itemCode;
    int m_nsrid = 0;
    int m_year = 0;
};
