#pragma once
// 财务数据导入: the wizard that takes an account set's chart and balances of
// the login year into the year database for the login firm. Step one names
// the accounting package's server and picks a set; step two confirms the
// import and offers the balance table.

#include "baseform.h"

#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

class TFrm_Sds_CwImport : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_CwImport(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    QComboBox *cx_Fwq = nullptr;    // server
    QComboBox *cx_Ztmc = nullptr;   // account set
    QWidget *P_first = nullptr;
    QWidget *P_second = nullptr;
    QPushButton *btn_next = nullptr;     // 下一步
    QPushButton *btn_cancel = nullptr;   // 取 消
    QPushButton *btn_back = nullptr;     // 上一步
    QPushButton *btn_finish = nullptr;   // 完 成
    QPushButton *btn_view = nullptr;     // 查看

    bool imported() const { return m_imported; }
    bool serverUnusable() const { return m_serverUnusable; }

public slots:
    void loadSets();
    void nextClick();
    void backClick();
    void closeClick();
    void viewClick();

protected:
    void keyPressEvent(class QKeyEvent *event) override;

private:
    void showStep(int step);
    // The firm's accounting-link values of the year, by name.
    QString linkValue(const QString &name) const;

    QString m_server;
    bool m_serverUnusable = false;
    bool m_busy = false;
    bool m_imported = false;
};
