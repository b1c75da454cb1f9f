#pragma once
// 财务取数定义: the administrator's editor of one item's fetch-formula
// templates under both accounting standards, and the regeneration of the
// firm's fetch rows from them.

#include "baseform.h"

class QLineEdit;
class QTableWidget;

class TFrm_Sds_Cwqs_Define : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_Cwqs_Define(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    QLineEdit *Edit_ItemCode = nullptr;
    QLineEdit *Edit_Item = nullptr;
    QTableWidget *DBGrid1 = nullptr;   // 会计制度
    QTableWidget *DBGrid2 = nullptr;   // 新会计准则

public slots:
    void addRow(int kjzd);        // 增加[&A] / 增加[&B]
    void deleteRow(int kjzd);     // 删除
    bool save();                  // 保存[&S]; true once committed
    void saveAndUpdate();         // 保存并更新[&R]
    void updateAll();             // 更新当前企业的全部取数公式

private:
    void load(QTableWidget *grid, int kjzd);
    bool write(bool regenerate);
    QList<int> m_deleted;
};
