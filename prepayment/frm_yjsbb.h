#pragma once
// 预缴申报表: the stored return of the login period, created and computed on
// opening, shown over the return template; any period of the year can be
// looked at; export, print, preview and page set-up.

#include "baseform.h"
#include "prepaydata.h"

class QListWidget;
class QPushButton;
namespace gridsheet { class SheetControl; }

class TFrm_YjSbb : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_YjSbb(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    // Shows the stored return of a period (no return: zeros).
    void inputCell(const QString &start, const QString &end);
    // The texts of the list's periods.
    gridsheet::SheetControl *sheet() const { return m_sheet; }
    QListWidget *periods() const { return m_periods; }
    // What a person who tries to type into the return is told: it is worked
    // out, and where its figures are entered.
    QString whereEntered() const;
    // The commands.
    void exportSheet();
    void printSheet();
    void previewSheet();
    void pageSetup();

protected:
    // The size the window is left at is kept for its next opening.
    void done(int result) override;

private:
    // What shows the whole return beside the period list.
    QSize fittingSize() const;
    bool initcell();
    void initleft();
    void periodClicked();
    prepay::Period periodOfRow(int row) const;

    prepay::Period m_login;
    QListWidget *m_periods;
    gridsheet::SheetControl *m_sheet;
    bool m_templateOpen = false;
    bool m_sized = false;
    QWidget *m_commands = nullptr;
};
