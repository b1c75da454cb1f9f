#pragma once

#include <QHash>
// The related-party report's forms:
//
// Tfrm_AffiliateDeals  one table of the report in its template: read from
//                      the store, recalculated, checked and saved in one
//                      transaction; rows added and removed in its bands.
// TFrm_glgxlx          "关联关系类型": the eight relation types of a related
//                      party of table 602, ticked and handed back.

#include "affiliatesheet.h"
#include "baseform.h"
#include "cellreport.h"

#include <QCheckBox>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTextEdit;
class QWidget;

namespace gridsheet {
class SheetControl;
}

class TFrm_glgxlx : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_glgxlx(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;
    // Ticks the boxes of the codes ("01|03" …).
    void gen_dm(const QString &codes);
    // codes + "$" + letters of the ticked boxes; empty when none is ticked.
    QString set_dm() const;
    // "保存[&S]" and "关闭[&Y]".
    void saveClick();
    void closeClick();
    QCheckBox *box(int index) const { return m_boxes.value(index); }

    QString is_Glgxlx;

private:
    QList<QCheckBox *> m_boxes;
};

class Tfrm_AffiliateDeals : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit Tfrm_AffiliateDeals(QWidget *parent = nullptr);
    ~Tfrm_AffiliateDeals() override;

    void FormShow(QObject *sender) override;

    // Table 609: "ADD" a new invested enterprise or "UPDATE" the one keyed by is_btznsrsbh.
    QString is_EditMode;
    QString is_btznsrsbh;

    void GetSbbh();
    void InitForm();
    int wf_open_bb(const QString &path);
    void Setenable();
    void initTXSM();
    void set609();
    int wf_read_data();
    int wf_write_data();
    bool refusedAsIncomplete();
    bool wf_cal_refresh();
    // The table as stored now, on a fresh copy of its template.
    void showStored();

    // The commands.
    int LCommitClick();
    void insertRowClick();
    void deleteRowClick();
    void recalcClick();
    void exportClick();
    void printClick();
    void toggleHelp();
    void toggleMemo();
    void replaceMemoClick();
    // Whether the form may close now (asks to save a changed table).
    bool FormCloseQuery();

    // The sheet's events.
    void cellChanged(int col, int row);
    void editFinished();
    void selectionChanged();
    void checkCellChanged(int col, int row);
    void dropCellSelected(int col, int row);
    void buttonCellClicked(int col, int row);

    gridsheet::SheetControl *cell() const { return Cell; }
    bool templateOpened() const { return m_opened; }
    bool dataChanged() const { return gb_DataChanged; }
    QPushButton *button(const QString &caption) const;
    QWidget *helpPanel() const { return P_sm; }
    QTextEdit *helpText() const { return MTs; }
    QLabel *captionLabel() const { return LCaption; }
    QPlainTextEdit *memo() const { return Memo1; }
    affiliate::AffiliateSheet *binding() const { return m_binding.get(); }

    // Shows a modal child (the relation-type picker); tests answer it instead.
    std::function<int(core::TFrm_Sds_Base *)> runChild;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The table's checks, then its code cells: "" when it may be saved, else
    // the message (the cursor is on the offending cell).
    QString checkBeforeSave();
    void syncBlock();
    void trace(const QString &text);
    // The stored table this sheet stands for (609: the invested enterprise).
    QString storedKey() const;
    // Asked when another workstation saved the table since this sheet read it.
    int sheetNo() const { return ii_SheetNo; }

    gridsheet::SheetControl *Cell = nullptr;
    QLabel *LCaption = nullptr;
    QList<QPushButton *> m_buttons;
    QWidget *P_sm = nullptr;
    QSplitter *m_split = nullptr;   // the sheet and the help pane
    QTextEdit *MTs = nullptr;
    QLabel *L_hide = nullptr;
    QLabel *L_show = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *B_clearMemo = nullptr;
    QPushButton *B_replace = nullptr;
    int ii_SheetNo = 0;
    bool gb_DataChanged = false;
    bool gb_AutoCalcPending = false;
    bool m_opened = false;
    QString m_caption;
    // What the write takes, as the sheet showed it after its last read: a
    // save compares it with what is stored then.
    QHash<QString, QString> m_read;
    QString m_templatePath;
    sheetbind::ReportBlock m_block;
    std::unique_ptr<affiliate::AffiliateSheet> m_binding;
};
