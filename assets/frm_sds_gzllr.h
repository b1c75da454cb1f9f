#pragma once
// "工作量录入": the monthly workload of each asset depreciated by workload
// (book method 4 or tax method 2), with what remains of its total workload.

#include "baseform.h"

#include <QDate>
#include <QVector>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFrm_sds_gzllr : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_sds_gzllr(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QComboBox *cxLookupCom_zc = nullptr;
    QTableWidget *dxDBGrid_gzl = nullptr;   // columns: 日期, 工作量单位, 会计本期工作量, 工作量单位, 税法工作量
    QLineEdit *cxDBTe_gzl = nullptr;
    QLineEdit *cxTe_sygzl = nullptr;
    QLineEdit *cxDBTe_gzl_sf = nullptr;
    QLineEdit *cxTe_sygzl_sf = nullptr;
    QLineEdit *cxTe_hj = nullptr;      // 合计 of the book workloads in the grid
    QLineEdit *cxTe_hj_sf = nullptr;   // 合计 of the tax workloads
    QPushButton *Label1 = nullptr;   // 刷新
    QPushButton *LNext = nullptr;    // 保存

    // The first month offered for an asset entered on `entry` in `year`:
    // fixed and biological assets start the month after entry, the others in it.
    static int firstMonth(const QDate &entry, const QString &assetClass, int year);

public slots:
    void refresh_grid();
    void cal_sygzl();
    void INextClick();

private:
    // The workload typed into a row's book or tax column (core::readFigure),
    // nothing when refused; *problem names the month and side then.
    std::optional<double> workload(int row, int column, QString *problem = nullptr) const;
    struct Month {
        int id = 0;   // 0: not stored yet
        QDate zjrq;
    };
    QVector<Month> m_months;
    int m_zcid = 0;          // the asset the grid holds
    bool m_locked = false;   // the asset has been depreciated
    QString m_bookMethod, m_taxMethod;
    double m_total = 0, m_total_sf = 0, m_done = 0, m_done_sf = 0;
    double m_left = 0, m_left_sf = 0;
    double m_sum = 0, m_sum_sf = 0;   // the months' workloads in the grid
};
