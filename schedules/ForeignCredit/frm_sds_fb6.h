#pragma once
// "境外所得税抵免计算明细表": the firm's foreign income by country or region
// with the credit worked out per line, and the sum row.

#include "baseform.h"
#include "schedulekit.h"

#include <QHash>
#include <QVariantHash>
#include <QVector>

class QPushButton;
class QTableWidget;

class TFrm_Sds_FB6 : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_FB6(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QTableWidget *DBGrid_FB6 = nullptr;
    QPushButton *L_Add = nullptr;      // 增加
    QPushButton *L_Change = nullptr;   // 修改
    QPushButton *L_Delete = nullptr;   // 删除

    schedules::Mark markAdjustments = schedules::defaultMark();
    schedules::RunChild runChild = schedules::defaultRunChild();

    struct Row {
        int id = 0;
        int gj_dm = 0;
        int jllx = 0;   // 0 line, 1 sum row, 2 filler
        QVariantHash values;   // a line's stored values as listed, by column name in lower case
    };
    const QVector<Row> &rows() const { return m_rows; }
    int method() const { return m_method; }

public slots:
    void loadData();
    void L_AddClick();
    void L_ChangeClick();
    void L_DeleteClick();

private:
    void openDialog(const QString &mode, int id);
    QVector<Row> m_rows;
    QHash<int, QString> m_countries;   // code list 9
    int m_method = 1;
    int m_nsrid = 0;
    int m_year = 2008;
};
