#pragma once
// "电子申报": picks which stored reports of the firm and year to file and how.
// In file mode ("软盘申报") it writes taxML files into a folder; in database
// mode ("网上申报") it writes the reports into the e-filing client's database
// and then hands the filing over to the client. The form only gathers the
// choice and dispatches it to the writers.

#include "baseform.h"
#include "filingvalues.h"

#include <QHash>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace gridsheet {
class SheetControl;
}

class TFrm_Sds_DZSB : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_DZSB(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    // Report ids the picker lists and the writers serve.
    static constexpr int kAnnualReturn = 51101;
    static constexpr int kRelatedParty = 601;

    QWidget *P_Main = nullptr;
    QTreeWidget *cxDBTL_DZSB = nullptr;
    QRadioButton *cxRB_RpSb = nullptr;
    QRadioButton *cxRB_WsSb = nullptr;
    QLineEdit *cxBE_Path = nullptr;
    QToolButton *cxBE_PathButton = nullptr;
    gridsheet::SheetControl *Cell_BB = nullptr;
    QToolButton *ICommit = nullptr;
    QPushButton *LCommit = nullptr;
    QLabel *P_Msg = nullptr;
    // Says what the picker leaves out and where it is completed (the
    // related-party report without its cover); hidden when nothing is missing.
    QLabel *L_Missing = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;

    // Form state.
    int standard() const { return m_standard; }
    int firm() const { return m_nsrid; }
    int year() const { return m_year; }
    QString kind() const { return m_kind; }
    int pickerRows() const { return m_rows; }
    QString fileName() const { return m_fileName; }
    efiling::DzsbBase &base() { return m_base; }

    void InitADOQ_DZSB();
    void InitCell();
    void setenable(bool on);
    void DisplayMessage(const QString &text);

    // The writers the commit dispatches to.
    // Writes the return's file; false after the failure was shown.
    bool MakeRpSb();
    void MakeWsSb(QString &result);
    void GenGlywxml(QString &result);
    void MakeGlywDzsb(QString &result);
    // The hand-off to the e-filing client with the module code; true when
    // the client was brought to the front or started.
    bool callDzsb(const QString &moduleCode);

public slots:
    void cxDBTL_DZSBFocusedNodeChanged(QTreeWidgetItem *node);
    void cxBE_PathPropertiesButtonClick();
    void ICommitClick();
    void Button1Click();

private:
    bool ticked(int row) const;
    int reportAt(int row) const;
    // Brings the firm's stored return current (calculation, rebuild, mark):
    // false when it could not, with the reason shown unless `quiet`.
    bool bringReturnCurrent(bool quiet, bool *rebuilt = nullptr);
    // Fills the picker with the stored reports among `reports`; a report in
    // `ticks` keeps its tick, the others are ticked as the kind says.
    void fillPicker(const QList<int> &reports, const QHash<int, bool> &ticks);
    // The filing values' period becomes that of the report in picker row `row`.
    void usePeriodOf(int row);
    QString reportName(int row) const;
    // The related-party tables the firm saved for the year while the cover
    // (601), which the report is filed by, is not saved: the message saying
    // so and where it is done; empty when nothing is missing.
    QString missingCover() const;
    void saveLog(const QString &fileName, const QString &text);

    int m_standard = 1;
    int m_nsrid = 0;
    int m_year = 2008;
    QString m_kind;
    bool m_shown = false;
    int m_rows = 0;
    QString m_fileName;
    efiling::DzsbBase m_base;
};
