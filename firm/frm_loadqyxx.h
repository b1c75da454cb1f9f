#pragma once
// The picker of a prior-year taxpayer: lists the taxpayers of the prior year's
// database, shows the chosen one's name, and answers the chosen number.
// The firm form creates it directly; it is not registered by name.

#include "baseform.h"
#include "sqlconnection.h"

#include <QList>
#include <QPair>

class QComboBox;
class QLineEdit;
class QPushButton;

class TFrm_loadqyxx : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_loadqyxx(QWidget *parent = nullptr);
    ~TFrm_loadqyxx() override;

    void FormShow(QObject *sender) override;

    // "1" after 确定, "0" otherwise; the chosen number is in is_nsrsbh.
    QString is_Flag = QStringLiteral("0");

    QComboBox *cb_nsrsbh = nullptr;
    QLineEdit *ed_nsrmc = nullptr;
    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;

    // The prior year's taxpayers: number and name.
    const QList<QPair<QString, QString>> &taxpayers() const { return m_list; }

public slots:
    void okClick();
    void cancelClick();

private:
    void currentChanged();
    QList<QPair<QString, QString>> m_list;
    sqlsrv::SqlConnection m_conn;
};
