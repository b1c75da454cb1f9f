#pragma once
// The line dialog of schedule 11: one investee's investment, dividends and
// transfer, with the book and tax results worked out at saving.

#include "baseform.h"
#include "schedulekit.h"

#include <QVariantHash>
#include <QVector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TFrm_Sds_Fb11Add : public schedules::LineDialog {
    Q_OBJECT
public:
    explicit TFrm_Sds_Fb11Add(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    // Inputs: "ADD" or "UPDATE" and the line's id (0 for a new line).
    QString mode = QStringLiteral("ADD");
    int lineId = 0;

    schedules::Mark markAdjustments = schedules::defaultMark();

    QLineEdit *DBEdit_btzqy = nullptr;
    QLineEdit *je[16] = {};   // the typed ones: je1 to je4, je6 to je8, je10 to je12
    QCheckBox *cbContinue = nullptr;   // 保存后连续增加

    // The worked-out amounts of a line from its typed ones (je[1] to je[15]).
    static void calculate(double *je);

    int currentId() const { return m_current; }

public slots:
    bool save() override;

private:
    void startNew();
    void showLine(int id) override;
    schedules::FieldHelp *m_help = nullptr;

    // The line as shown: its stored values by column name in lower case
    // (empty for a new line). A save compares it with what is stored now.
    QVariantHash m_read;
    int m_nsrid = 0;
    int m_year = 2008;
};
