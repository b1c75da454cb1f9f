#pragma once
// 企业信息: the firm's prepayment record (JDYJ_Dj_Nsrxx), kept apart from the
// annual record it was copied from at the first prepayment login.

#include "baseform.h"

#include <QMap>
#include <QVariantHash>

#include <optional>
#include <utility>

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
    // What a save would store, column by column, from the fields as they
    // stand; empty with the reason when a number field holds no figure.
    std::optional<QList<std::pair<QString, QVariant>>> enteredValues(QString *problem) const;
    // A stored value in the type the save writes it, so that what is stored
    // compares with what the form would store on either engine.
    static QVariant comparable(const QString &column, const QVariant &stored);
    // A value as the form shows it, for the question before overwriting.
    QString shownValue(const QString &column, const QVariant &value) const;
    static QString caption(const QString &column);

    int m_nsrid = 0;
    QVariantHash m_read;    // the columns the form saves, as stored when it read the record
    QVariantHash m_shown;   // what a save would store from the fields as the record was shown
    QMap<QString, QLineEdit *> m_texts;       // column -> field
    QMap<QString, QComboBox *> m_codes;       // column -> box
    QMap<QString, QButtonGroup *> m_pairs;    // column -> choice (id 1 yes / 国税, 0 no / 地税)
    QDateEdit *m_opened;
    QTextEdit *m_help;
    QPushButton *m_save;
};
