#pragma once
// 财务数据导入: the wizard that imports the monthly revenue and cost figures of
// the prepayment year from an account set: the server and set, the four
// accounts, the result.

#include "baseform.h"
#include "booksource.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
namespace sqlsrv { class SqlConnection; }

class TFrm_JDYJ_lrbimport : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_JDYJ_lrbimport(QWidget *parent = nullptr);
    ~TFrm_JDYJ_lrbimport() override;

    void FormShow(QObject *sender) override;

    QLineEdit *server() const { return m_server; }
    QComboBox *accountSet() const { return m_set; }
    QComboBox *account(int item) const { return m_accounts[item - 1]; }
    QLabel *result() const { return m_result; }
    int page() const;
    // "上一步" and "下一步".
    void back();
    void next();
    // The server box was left: lists its account sets.
    void serverChanged();

private:
    bool stepServer();
    void stepAccounts();
    void setPage(int page);

    int m_nsrid = 0;
    int m_year = 0;
    bool m_connectFailed = false;
    QList<books::AccountSet> m_sets;
    std::unique_ptr<sqlsrv::SqlConnection> m_setDb;
    QStackedWidget *m_pages;
    QLineEdit *m_server;
    QComboBox *m_set;
    QComboBox *m_accounts[4];
    QLabel *m_result;
    QPushButton *m_back;
    QPushButton *m_next;
};
