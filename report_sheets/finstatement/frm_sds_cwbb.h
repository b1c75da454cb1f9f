#pragma once
// "财务报表填写": the wizard that leads to the firm's three financial
// statements. Step 1 chooses between entering them by hand (step 2a opens each
// statement's sheet) and importing them from .xls files (step 2b); step 3
// opens the statements to look at them. The sheets and the format form belong
// to SheetEntry and are opened through the loader by name.

#include "baseform.h"

#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class TFrm_Sds_cwbb : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_cwbb(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    enum Step { Step1 = 0, Step2a = 1, Step2b = 2, Step3 = 3 };
    int step() const;
    void changepanel(int step);

    // Step 1 "下一步", the back buttons, step 2b "下一步".
    void nextFromStep1();
    void back();
    void importAndGoOn();

    // Looks for the accounting package's exported statements (balance sheet,
    // income statement) and fills their boxes with the converted copies.
    void getcellpath();
    QString checkpath();
    // The id of statement k (0 balance sheet, 1 income, 2 cash flow) by the
    // firm's standard; 0 when it is not ticked.
    int getbbid(int k) const;
    QString getpath(int k) const;
    // Opens statement k in its sheet (both "录入" and "查看").
    void showcwbb(int k);
    void browse(int k);
    void openFormats();

    QRadioButton *byHand() const { return R_hand; }
    QRadioButton *fromFile() const { return R_file; }
    QCheckBox *tick(int k) const { return m_ticks.at(k); }
    QLineEdit *fileBox(int k) const { return m_files.at(k); }
    QPushButton *browseButton(int k) const { return m_browse.at(k); }

private:
    QStackedWidget *m_steps = nullptr;
    QRadioButton *R_hand = nullptr;
    QRadioButton *R_file = nullptr;
    QList<QCheckBox *> m_ticks;
    QList<QLineEdit *> m_files;
    QList<QPushButton *> m_browse;
    int m_year = 0;
    int m_nsrid = 0;
    int m_standard = 1;
};
