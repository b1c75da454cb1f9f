#pragma once
// The main window of the program. For now it shows who is logged in to which
// year and period; tabs, menus and boards join it later.

#include "baseform.h"

class QLabel;

namespace shell {

class TFrm_QyTaxHub : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_QyTaxHub(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    // The status line: firm, year or period.
    QString statusText() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_firm = nullptr;
    QLabel *m_period = nullptr;
};

} // namespace shell
