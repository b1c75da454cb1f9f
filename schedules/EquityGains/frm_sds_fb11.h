#pragma once
// "长期股权投资所得（损失）明细表": the firm's investees with the book and tax
// figures of dividends and transfers, and the supplement of investment
// transfer losses carried from earlier years.

#include "baseform.h"
#include "schedulekit.h"

#include <QVariant>
#include <QVariantHash>
#include <QVector>
#include <array>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

class TFrm_Sds_Fb11 : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_Fb11(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QPushButton *Tab_mx = nullptr;     // 长期股权投资所得（损失）明细
    QPushButton *Tab_bczl = nullptr;   // 投资损失补充资料
    QStackedWidget *Sheets = nullptr;
    QTableWidget *DBGrid_mx = nullptr;
    QTableWidget *DBGrid_bczl = nullptr;
    QLineEdit *DBEdit_yhndmbje = nullptr;   // the total row's losses deducted this year
    QPushButton *L_Add = nullptr;
    QPushButton *L_Change = nullptr;
    QPushButton *L_Delete = nullptr;

    schedules::Mark markAdjustments = schedules::defaultMark();
    schedules::RunChild runChild = schedules::defaultRunChild();

    struct Row {
        int id = 0;
        int kind = 0;   // 0 line, 1 sum row, 2 filler
        QVariantHash values;   // a line's stored entries as listed, by column name in lower case
    };
    const QVector<Row> &rows() const { return m_rows; }
    // Ids of the supplement's loss rows in grid order.
    const QVector<int> &lossRows() const { return m_losses; }

public slots:
    void loadData();
    void showSheet(int sheet);
    void L_AddClick();
    void L_ChangeClick();
    void L_DeleteClick();
    void loadSupplement();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void supplementEdited(int row, int column);
    void refreshSupplement();
    void enterInSupplement();
    void showSupplementTotal();
    bool editorOpen() const;   // a cell editor open on the supplement
    QVector<Row> m_rows;
    QVector<int> m_losses;
    // Each loss row's 当年结转金额 and 已弥补金额 as stored when the sheet showed
    // them: what a save compares with what another workstation stored since.
    QVector<std::array<QVariant, 2>> m_lossRead;
    bool m_filling = false;
    int m_nsrid = 0;
    int m_year = 2008;
};
