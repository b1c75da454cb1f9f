#pragma once
// The firm record form: creates a firm (mode "ADD", from the login's add
// command) or edits the current firm (any other mode, from the catalogue's
// rows), with its code lists, field help, validation and save, and the
// take-over of a firm's record from the prior year's database.

#include "baseform.h"
#include "msgbox.h"
#include "dataset.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QPointer>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace firm {
class AmountEdit;
}

class TFrm_Sds_qyxx : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_qyxx(QWidget *parent = nullptr);
    ~TFrm_Sds_qyxx() override;

    void FormShow(QObject *sender) override;
    // Saves the record in one transaction: "0", empty when the user declined
    // a question (nothing written), else the error's text (nothing written).
    void FSaveQyx(QString &result) override;

    // The controls, named as the field-help rows know them.
    QLineEdit *dbedit_nsrbh = nullptr;
    QLineEdit *dbedit_nsrmc = nullptr;
    QComboBox *DbCombox_qylx = nullptr;
    firm::AmountEdit *dbedit_zcze = nullptr;
    QComboBox *DbCombox_kjzd = nullptr;
    firm::AmountEdit *dbedit_cyrs = nullptr;
    QComboBox *DbCombox_hzhsff = nullptr;
    QComboBox *DbCombox_jwdkff = nullptr;
    QLineEdit *dbedit_zgswjg = nullptr;
    QGroupBox *Group_SfWlqy = nullptr;
    QGroupBox *Group_SFGXQY = nullptr;
    QGroupBox *Group_gds = nullptr;
    QRadioButton *Rb_sfwlqy_N = nullptr;
    QRadioButton *Rb_sfwlqy_Y = nullptr;
    QRadioButton *Rb_sfgxqy_N = nullptr;
    QRadioButton *Rb_sfgxqy_Y = nullptr;
    QRadioButton *RB_gs = nullptr;
    QRadioButton *RB_ds = nullptr;
    QTextEdit *RE_txsm = nullptr;
    QPushButton *L_TQ = nullptr;
    QPushButton *L_save = nullptr;
    QPushButton *L_close = nullptr;

    QString mode() const { return m_mode; }
    int firmId() const { return m_firmId; }
    sqlsrv::Dataset &record() { return m_rec; }
    // The take-over of a prior-year record text for that taxpayer number;
    // false (with the reason shown) when the text does not fit the record,
    // which then stays as it was.
    bool takeOver(const QString &nsrsbh, const QString &recordText);
    // The validation before every save: false after showing the first failure.
    bool checkdata();

public slots:
    void L_saveClick();
    void L_TQClick();
    void L_closeClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void InitForm();
    void InitComBox();
    void InitData();
    void loadRecord(int firmId);
    void recordToControls();
    void controlsToRecord();
    // The record's values as the controls hold them, by column.
    QList<QPair<QString, QVariant>> controlValues() const;
    void setTxsm(const QStringList &connames);
    void fillList(QComboBox *box, int lxid);
    bool firmHasAmounts(int firmId) const;
    // The record against what is stored now (`now`, read under the write
    // lock) and what was stored when this save's `base` was read: a field
    // changed elsewhere only keeps what is stored (it is not written); the
    // fields this form changed too, to another value, are answered with
    // both values.
    QList<core::EditedElsewhere> reconcileWith(const sqlsrv::Dataset &now, const QHash<QString, QVariant> &base);
    // A value of the firm record as the form shows it (a list's text, 是 or 否).
    QString shownValue(const QString &column, const QVariant &value) const;

    sqlsrv::Dataset m_rec;
    QString m_mode;
    int m_firmId = 0;
    int m_year = 0;
    int m_loadedKjzd = 0;
    int m_loadedJwdkff = 0;
    QDate m_openingDate;
    QString m_openingText;   // the stored opening date, kept as read
    int m_hznsqy = 0;        // consolidated filing: not shown, kept from the record
    QHash<QString, QVariant> m_shown;   // controlValues() as the record was loaded, by column in upper case
    QButtonGroup *m_wlqy = nullptr;
    QButtonGroup *m_gxqy = nullptr;
    QButtonGroup *m_gds = nullptr;
    QMap<int, QList<QPair<int, QString>>> m_lists;
};
