#pragma once
// 电子申报: files the stored return of the login period as a taxML file into a
// chosen folder (软盘申报) or into the e-filing client's database followed by
// the hand-off to the client (网上申报).

#include "baseform.h"
#include "prepaydata.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class TFrm_YjDzsb : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_YjDzsb(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    QRadioButton *fileWay() const { return m_file; }
    QRadioButton *networkWay() const { return m_network; }
    QLineEdit *folder() const { return m_folder; }
    // "确定" and the folder button.
    void confirm();
    void chooseFolder();
    QStringList lastLog() const { return m_log; }

private:
    void wayChanged();

    prepay::Period m_period;
    prepay::StoredReturn m_return;
    QRadioButton *m_file;
    QRadioButton *m_network;
    QLineEdit *m_folder;
    QPushButton *m_browse;
    QPushButton *m_ok;
    QPushButton *m_close;
    QStringList m_log;
};
