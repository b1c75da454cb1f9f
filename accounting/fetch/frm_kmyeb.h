#pragma once
// 财务数据: the firm's account balance table (from the imported copies in the
// year database) and the detail ledger of one account (live from the
// account set, through ConnCw). In fetch mode (ib_Cwqs) lines carry tick
// boxes and the ticked lines' total becomes the item's fetch rows; in viewer
// mode the form only shows.

#include "baseform.h"

#include <QDate>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;

namespace fetchticks {
struct AmountOption;
}

namespace reporting {
class Report;
class ReportViewer;
class RecordSet;
}

class TFrm_Kmyeb : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Kmyeb(QWidget *parent = nullptr);
    ~TFrm_Kmyeb() override;

    void FormShow(QObject *sender) override;
    void proc_Refresh_cwqs(const QString &itemCode) override;

    QString is_SelKmdm;
    QDate idt_Qyrq;

    reporting::Report *GridppReport1 = nullptr;   // balance table
    reporting::Report *GridppReport2 = nullptr;   // ledger
    reporting::ReportViewer *GRDisplayViewer1 = nullptr;
    reporting::ReportViewer *GRDisplayViewer2 = nullptr;
    QRadioButton *rb_qcye = nullptr;
    QRadioButton *rb_jffse = nullptr;
    QRadioButton *rb_dffse = nullptr;
    QRadioButton *rb_bnje = nullptr;
    QRadioButton *rb_ye = nullptr;
    QRadioButton *rb_jffse_mxz = nullptr;
    QRadioButton *rb_dffse_mxz = nullptr;
    QLineEdit *edit_hj = nullptr;
    QLineEdit *edit_hj_mxz = nullptr;
    QComboBox *PopEdit_kmdm = nullptr;
    QDateEdit *DTP_brq = nullptr;
    QDateEdit *DTP_erq = nullptr;
    QLabel *lb_msg = nullptr;
    QLabel *lb_jls_kmyeb = nullptr;
    QLabel *lb_jls_mxz = nullptr;
    QWidget *Panel_tools_kmyeb = nullptr;
    QWidget *Panel_tools_mxz = nullptr;
    QWidget *Panel_mxz = nullptr;          // the ledger tab
    QPushButton *lb_kmyeb = nullptr;
    QPushButton *lb_mxz = nullptr;
    QPushButton *lb_Cx = nullptr;          // 查询
    QPushButton *Image1 = nullptr;         // balance take-over
    QPushButton *Image2 = nullptr;         // ledger take-over
    QPushButton *lb_pz = nullptr;          // 查看凭证
    QPushButton *Label17 = nullptr;        // 搜 索
    QWidget *Panel10 = nullptr;            // fetch-mode message row
    QPushButton *Label6 = nullptr;         // 关闭, in the message row (fetch mode)
    QPushButton *Lb_close = nullptr;       // 关闭, viewer mode

    void ActiveSheet(const QString &sheet);
    void Refresh_kmyeb();
    void Refresh_mxz();
    void Calc_Checked_Hj();
    // The ticked lines become the item's fetch rows, in one transaction; true
    // once committed.
    bool Save_Selected_kmyeb();
    bool Save_Selected_mxz();

public slots:
    void queryClick();          // 查询
    void takeOverKmyebClick();  // Image1
    void takeOverMxzClick();    // Image2
    void toggleTick(const QString &column, int row);
    void openLedgerOfLine(int row);
    // The voucher of a ledger line, stepping through the ledger's vouchers.
    void openVoucher(int row);
    void searchClick();
    void selectionChanged(int row);

protected:
    void keyPressEvent(class QKeyEvent *event) override;

private:
    void fillLedger(reporting::Report &r);
    const fetchticks::AmountOption &chosenKmyeb() const;
    const fetchticks::AmountOption &chosenMxz() const;
    QString chosenColumnKmyeb() const;
    QString chosenColumnMxz() const;
    void showTotal(reporting::Report *report, const QString &column, QLineEdit *box);
    QString currentAccount() const;

    QString m_itemCode;
    int m_ledgerQsxm = 1;
    QStringList m_chosenEntries;
    QStackedWidget *m_sheets = nullptr;
    struct Account { QString kmdm, kmdmqc, sfmx; };
    QList<Account> m_accounts;
};
