#pragma once
// The annual-return sheet: one report of the return (the main table or a
// schedule) shown read-only in the spreadsheet control, on the sheet of the
// return's template that the report's catalogue row names, filled from the
// report store. When the return is out of date the form rebuilds it first
// (ReturnRun), after bringing the settlement figures it is built from up to
// date; printing and exporting do the same first. It prints, previews and
// exports the sheet, opens the page set-up, closes itself (it has no frame of
// its own), and a double click on a line asks the open settlement workbench
// to show the category behind that line.
//
// Opened by name ("ReturnMaster.bpl", "TFrm_Sds_NSSB") with the BBID of the
// report to show in is_ParamStr; hosted in a workbench page or on its own.

#include "baseform.h"
#include "returnrun.h"

#include <QList>
#include <QStringList>
#include <optional>

class QPushButton;
class QTimer;
class QWidget;

namespace gridsheet {
class SheetControl;
}

namespace returnmaster {
// The message for a result of the spreadsheet control's OpenFile when it opens
// a return template; empty for success (1) and for results it does not know.
QString templateOpenMessage(int result);
} // namespace returnmaster

class TFrm_Sds_NSSB : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_NSSB(QWidget *parent = nullptr);
    ~TFrm_Sds_NSSB() override;

    // The opening: report list, template, the report of is_ParamStr, and the
    // start of the one-shot work (calculation when out of date, filling).
    void FormShow(QObject *sender) override;

    // Rebuilds the return of the form's firm and year with the progress
    // window shown. True when the return was rebuilt; on failure the previous
    // return stays, the message is shown and added to the trace. Works on a
    // hidden form as well (after FormShow, or after setFirmAndYear).
    bool CalcNssb();
    // One progress step: pending window messages are processed twice (user
    // input waits until the run is over). The text is not shown.
    void DisplayMessage(int level, const QString &text);
    static void ShowProgressBar();
    static void HideProgressBar();

    // Sets the firm and year a run works on without opening the form.
    void setFirmAndYear(int nsrid, int year);

    // Brings the settlement figures up to date when they are out of date,
    // then rebuilds the return when it is out of date and marks it current.
    // True when the stored return is current; false when the calculation or
    // the run failed (the message shown, the return left out of date) or the
    // form went away during the run. *rebuilt tells whether it was rebuilt.
    bool bringReturnCurrent(bool *rebuilt = nullptr);

    // Steps of the opening and the form's handlers, under their names.
    void InitADOQ_ZOVO_DM_NSSB();
    void InitCell();
    void cxDBTL_NSSBChange();
    void Timer1Timer();
    void WriteCell();
    void Cell_NsSbMouseDClick(int col, int row);
    // What a person who tries to type into line `row` of the shown sheet is
    // told: the sheet is worked out, and where that line's figures are entered.
    QString whereEntered(int row) const;
    // The workbench category behind line `row` of the shown sheet, if any.
    std::optional<int> lineCategory(int row) const;
    void B_PrintClick();
    void B_PriviewClick();
    void B_ExcelClick();
    void B_PageSetClick();
    void B_CloseClick();

    gridsheet::SheetControl *sheet() const { return Cell_NsSb; }
    int nsrid() const { return m_nsrid; }
    int year() const { return m_year; }
    bool isRunning() const { return m_running; }
    bool startPending() const { return m_start; }
    // The reports of the return and the one shown (nullptr when there is none).
    const QList<returnmaster::ReturnReport> &reports() const { return m_reports; }
    const returnmaster::ReturnReport *currentReport() const;
    QStringList trace() const { return m_trace; }
    // Where the trace is saved: "Cell.Log" in the writable log folder.
    static QString traceFile();

signals:
    // The work that follows an opening is done (the return rebuilt when it
    // was out of date, and the sheet filled).
    void startWorkDone();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void setCommandsEnabled(bool on);
    // Before the sheet is printed or exported: a return out of date is
    // rebuilt and the sheet drawn again. False when it could not be.
    bool currentBeforeOutput();
    void saveTrace();
    core::TFrm_Sds_Base *workbench() const;

    gridsheet::SheetControl *Cell_NsSb = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_bar = nullptr;
    QPushButton *B_Excel = nullptr;
    QPushButton *B_PageSet = nullptr;
    QPushButton *B_Priview = nullptr;
    QPushButton *B_Print = nullptr;
    QPushButton *B_Close = nullptr;
    QTimer *Timer1 = nullptr;

    int m_nsrid = 0;
    int m_year = 2008;
    bool m_start = false;
    bool m_running = false;
    // While bringReturnCurrent holds its transaction, messages wait here and
    // are shown after the commit: a box left open must not keep other
    // workstations from saving.
    QStringList *m_heldMessages = nullptr;
    void tell(const QString &text);
    bool m_reopenAfterRun = false;
    // A close asked for while the run works, made once it is over.
    bool m_closeAfterRun = false;
    void keepCloseForAfterRun();
    QList<returnmaster::ReturnReport> m_reports;
    int m_current = -1;
    QStringList m_trace;
};
