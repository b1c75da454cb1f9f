#pragma once
// "资产折旧、摊销纳税调整明细表" in its detailed form: the firm's lines of
// schedule 9 on three pages, with their summary rows worked out from them, the
// line editor for adding and changing lines, and the import of the asset
// register's depreciation.

#include "baseform.h"
#include "schedulekit.h"

#include <QVariantHash>
#include <QVector>

class QMenu;
class QPushButton;
class QTableWidget;

class TFrm_Sds_FB9 : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_FB9(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QPushButton *PRLTzzs1 = nullptr;   // 固定资产折旧
    QPushButton *PRLTzzs2 = nullptr;   // 长期待摊费用
    QPushButton *PRLTzzs3 = nullptr;   // 无形资产及其他
    QTableWidget *DBGEh_ZOVO_2008FB9 = nullptr;
    QPushButton *L_New = nullptr;
    QPushButton *L_Change = nullptr;
    QPushButton *L_Delete = nullptr;
    QPushButton *L_Import = nullptr;
    QPushButton *L_Close = nullptr;    // 关闭, when shown as a window of its own (not a workbench page)
    QMenu *dxSBPM_Insert = nullptr;    // 无形资产, 生物资产, 油气勘探, 油气开发

    // Seams: the recalculation mark and the modal run of the line editor.
    schedules::Mark markAdjustments = schedules::defaultMark();
    schedules::RunChild runChild = schedules::defaultRunChild();

    int page() const { return m_page; }

    // One row of the grid as the commands read it.
    struct Row {
        QVariant zcid, jllx, zclx, sjbz;
        QString zcmc;
        QVariantHash values;   // the stored values the row shows, by column name in lower case
    };
    const QVector<Row> &rows() const { return m_rows; }

public slots:
    void choosePage(int page);
    void L_NewClick();
    void L_ChangeClick();
    void L_DeleteClick();
    void L_ImportClick();
    // Opens the line editor for a new line of the kind (from the pop-up menu).
    void openNew(int kind);
    void CalcFb9();
    void loadPage();

private:
    void openEditor(int kind, int lineId, const QString &mode);
    QVector<Row> m_rows;
    int m_page = 0;
    int m_nsrid = 0;
    int m_year = 2008;
};
