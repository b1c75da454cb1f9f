#pragma once
// The line dialog of schedule 6: one country's foreign income with the tax on
// it, the credit limit and the credit, or the fixed-rate credit.

#include "baseform.h"
#include "schedule6.h"
#include "schedulekit.h"

#include <QVariantHash>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TFrm_Sds_FB6Add : public schedules::LineDialog {
    Q_OBJECT
public:
    explicit TFrm_Sds_FB6Add(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    // Inputs: "ADD" or "UPDATE", the method (1 or 2) and the line's id.
    QString mode = QStringLiteral("ADD");
    int method = 1;
    int lineId = 0;

    schedules::Mark markAdjustments = schedules::defaultMark();

    QComboBox *cxDBLCB_dmfs = nullptr;   // 境外所得抵免方式
    QComboBox *cxDBLCB_gj = nullptr;     // 国家或地区
    QLineEdit *je[18] = {};              // je[1] to je[17]
    QCheckBox *cbAutoAdd = nullptr;      // 保存后自动增加

    bool direct() const { return m_direct; }

public slots:
    bool save() override;
    void kindChosen();
    void CalGs();
    void rateLeft();

private:
    void startNew();
    void showLine(int id) override;
    // Works out the line's other figures from `line` and shows them.
    void showWorkedOut(schedules::Fb6Line &line);
    void setKindEditors();
    schedules::FieldHelp *m_help = nullptr;

    // Writes the line against what another workstation stored since it was
    // shown; answers whether it was written.
    bool saveShownLine(const schedules::Fb6Line &line, int dmfs, int country);
    // The line as shown: its stored values by column name in lower case
    // (empty for a new line).
    QVariantHash m_read;
    bool m_direct = true;
    bool m_calculating = false;
    int m_nsrid = 0;
    int m_year = 2008;
};
