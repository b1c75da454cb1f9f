#pragma once
// "资产维护": the asset card in its modes "Add" (new asset), "Update" (edit),
// "ck" (view) and "biandong" (a change from a date on: the current state
// read-only and the differences on the two change pages).

#include "assetrecords.h"
#include "baseform.h"

#include <QHash>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TFrm_zc_zcwh : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_zc_zcwh(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    // Set by the opener before showing.
    QString is_Mode;
    int ii_Zcid = 0;
    QString is_ListFilter;

    // The pages and the controls by field name (zcbm, yz, yz_sf, bd_yz, ...).
    QTabWidget *Pages = nullptr;
    QLineEdit *edit(const QString &field) const { return m_edits.value(field); }
    QLabel *caption(const QString &field) const { return m_captions.value(field); }
    QComboBox *Cmb_zcdl = nullptr;      // class
    QComboBox *Cmb_zcxl = nullptr;      // sub-class
    QComboBox *Cmb_zjff = nullptr;      // book method
    QComboBox *Cmb_zjff_sf = nullptr;   // tax method
    QComboBox *Cmb_bd_zjff = nullptr;   // book method of the change page
    QComboBox *Cmb_bd_zjff_sf = nullptr;   // tax method of the change
    QDateEdit *Date_rzsj = nullptr;
    QDateEdit *Date_bdrq = nullptr;
    QPlainTextEdit *Memo_bz = nullptr;
    QPlainTextEdit *Memo_bdyy = nullptr;
    QPushButton *LPrior = nullptr;
    QPushButton *LNext = nullptr;
    QPushButton *LSave = nullptr;
    QPushButton *LClose = nullptr;
    QCheckBox *Chk_AutoAdd = nullptr;

    // "关闭" and Esc: unsaved entries are asked about first, as on "下一条".
    void reject() override;

public slots:
    void LSaveClick();
    void move_jl(int step);
    void changesheet(int page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void init_windows();
    void csh_zjff(int assetClass);
    void refresh_WIndows();
    void init_zjxx();
    void init_bdzjxx();
    void set_readonly();
    void showFigures(const assets::AssetFigures &f);
    // The typed figures; false after a message naming the field, which has the focus.
    bool figures(assets::AssetFigures *out);
    bool differences(assets::AssetFigures *out);
    bool take(const QString &field, int page, double *out);
    // Whether the field counts in whole numbers under the class and methods
    // chosen (the quantity, a life in years, months or units of work done)
    // and its range.
    bool wholeRange(const QString &field, qint64 *lowest, qint64 *highest) const;
    // Each whole-number field states its range (hint and tooltip).
    void stateRanges();
    QString fieldCaption(const QString &field) const;
    void rememberShownRates();
    assets::AssetCard card() const;
    double number(const QString &field) const;
    bool refuse(const QString &message, int page, const QString &field);
    QWidget *pageWidget(int page) const;

    // "Update": the entries of the card's own fields as text, by column name
    // ("zcbm", "rzsj", "yz_sf", ...), to tell which the user changed.
    QHash<QString, QString> entryTexts() const;
    // Asks before overwriting fields another workstation stored otherwise
    // while this card changed them: 1 to overwrite, 2 to save nothing.
    int askOverwrite(const assets::EditConflict &conflict) const;
    QString conflictCaption(const QString &field) const;
    QString conflictValue(const QString &field, const QVariant &value) const;

    QHash<QString, QLineEdit *> m_edits;
    assets::AssetEditBase m_editBase;        // "Update": the card and figures as read
    QHash<QString, QString> m_loadedTexts;   // "Update": entryTexts() as loaded
    QHash<QString, QLabel *> m_captions;
    QString m_loadedCode, m_loadedName, m_loadedRemark;
    assets::AssetFigures m_state;   // "biandong": the current state
    bool m_dirty = false;           // entries typed or chosen since the card was loaded or saved
    QHash<QString, QString> m_shownRates;   // rate texts shown or already confirmed, not asked about again
};
