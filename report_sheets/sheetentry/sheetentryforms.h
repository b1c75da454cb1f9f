#pragma once

#include <QHash>
// The forms of the report sheets:
//
// TFrmZovoCell     one report of the catalogue (ZOVO_dm_bbdm) in its template,
//                  read from and saved to the year database by the report
//                  engine; "导入" imports the statement it shows from a file.
// TFrm_cwbbinput   "财务报表导入": imports one statement from an .xls file.
// TFrm_Sds_CwbbGs  "报表格式设置": the import formats of one statement, or of
//                  the three statements of the firm's accounting standard
//                  (ii_bbid 0).

#include "baseform.h"
#include "cellreport.h"

#include <QList>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTabBar;
class QTableView;
class QTimer;

namespace gridsheet {
class SheetControl;
}

class TFrmZovoCell : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrmZovoCell(QWidget *parent = nullptr);
    ~TFrmZovoCell() override;

    void FormShow(QObject *sender) override;

    void InitForm();
    int wf_open_bb(const QString &path);
    int wf_read_data();
    int wf_write_data();
    void GetSbbh();
    bool templateOpened() const { return m_opened; }
    gridsheet::SheetControl *cell() const { return Cell; }

    // The commands.
    int B_CommitClick();
    void B_CloseClick();
    void L_inputClick();
    // Closing with changes that are not saved asks first; false keeps the form open.
    bool FormCloseQuery();
    bool dataChanged() const { return m_changed; }

public slots:
    void reject() override;

private:
    sheetbind::ReportBlock block() const;
    void takeBlock(const sheetbind::ReportBlock &b);
    bool reopenTemplate();

    gridsheet::SheetControl *Cell = nullptr;
    QPushButton *B_Commit = nullptr;
    QPushButton *B_Close = nullptr;
    QPushButton *L_input = nullptr;
    int m_sheet = 0;
    QString m_path;
    bool m_opened = false;
    bool m_readIncomplete = false;   // the last read left stored lines out
    // What the write takes, as the sheet showed it after the last read: a
    // save compares it with what is stored then.
    QHash<QString, QString> m_read;
    bool m_changed = false;
};

class TFrm_cwbbinput : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_cwbbinput(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    QString checkpath();
    QString inputmain();
    // The accounting package's exported statement of this report converted
    // to .xls; empty when there is none (the search never stops the form).
    QStringList getcellpath();
    void showprogress(bool on);

    QLineEdit *fileBox() const { return E_path; }
    void L_browseClick();
    void L_formatClick();
    // "确定": imports; closes on success.
    void L_okClick();

private:
    QLineEdit *E_path = nullptr;
    QStackedWidget *m_panels = nullptr;
    QProgressBar *m_bar = nullptr;
    QTimer *m_timer = nullptr;
    QString m_file;
    QString m_note;   // what the last import found wrong with the file's totals
};

class TFrm_Sds_CwbbGs : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_CwbbGs(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    void getdata();
    // Stores the held edits of every statement in one transaction: "0" or the message.
    QString savedata();
    QString hfmrz();
    void L_saveClick();
    void L_hfmrClick();
    void L_cencelClick();

    QTableView *grid() const { return m_grid; }
    QTabBar *tabs() const { return m_tabs; }
    QLabel *title() const { return m_title; }
    QPushButton *closeButton() const { return m_close; }
    // The statements shown, in tab order.
    QList<int> statements() const { return m_ids; }
    void showStatement(int index);

private:
    QList<int> m_ids;
    QList<QStandardItemModel *> m_models;
    QTableView *m_grid = nullptr;
    QTabBar *m_tabs = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_close = nullptr;
};
