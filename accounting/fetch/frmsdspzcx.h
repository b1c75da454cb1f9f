#pragma once
// 财务数据 - 凭证: one voucher of the account set in the look of a printed
// voucher, stepping through the vouchers its opener lists. It only reads.

#include "baseform.h"
#include "booksource.h"

#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;

class TFrmSdsPzcx : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrmSdsPzcx(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    // The vouchers to step through, in stepping order (ids; a voucher may
    // appear more than once). Set by the opener before showing.
    void setVoucherList(const QList<int> &ids) { m_list = ids; }

    // 1 first, 2 previous, 3 next, 4 last.
    void step(int direction);

    int shownVoucher() const { return m_head.pzid; }
    int listPosition() const { return m_pos; }

    QLabel *lb_pzh = nullptr;
    QLabel *lb_pzrq = nullptr;
    QLabel *lb_djzs = nullptr;
    QLabel *lb_signatures = nullptr;
    QLabel *lb_jfhj = nullptr;
    QLabel *lb_dfhj = nullptr;
    QTableWidget *dg = nullptr;
    QPushButton *btn_first = nullptr;
    QPushButton *btn_prior = nullptr;
    QPushButton *btn_next = nullptr;
    QPushButton *btn_last = nullptr;

private:
    void load(int pzid);
    void setToolbar();

    QList<int> m_list;
    int m_pos = 0;
    books::VoucherHead m_head;
};
