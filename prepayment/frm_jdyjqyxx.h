#pragma once
// 企业信息: the firm's prepayment record (JDYJ_Dj_Nsrxx), kept apart from the
// annual record it was copied from at the first prepayment login.

#include "baseform.h"

#include <QMap>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

class TFrm_Jdyj_qyxx : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Jdyj_qyxx(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;
    void AUTORUN() override;
    void FSaveQyx(QString &result) override;

    // "保存": the checks, then the hook; the outcome shown.
    void save();
    QTextEdit *help() const { return m_help; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *text(const QString &name, const QString &column);
    QComboBox *codes(const QString &name, const QString &column, int list);
    QButtonGroup *pair(const QString &group, const QString &column, const QString &no, const QString &noText,
                       const QString &yes, const QString &yesText);
    void load();

    int m_nsrid = 0;
    QMap<QString, QLineEdit *> m_texts;       // column -> field
    QMap<QString, QComboBox *> m_codes;       // column -> box
    QMap<QString, QButtonGroup *> m_pairs;    // column -> choice (id 1 yes / 国税, 0 no / 地税)
    QDateEdit *m_opened;
    QTextEdit *m_help;
    QPushButton *m_save;
};
