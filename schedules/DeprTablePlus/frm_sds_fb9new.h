#pragma once
// Schedule 9 in its summary form: the amounts of the schedule's summary rows
// typed directly, rolled up into the kind rows and the total at each save.

#include "baseform.h"
#include "schedulekit.h"

#include <QVector>

class QTableWidget;

class TFrm_Sds_FB9new : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_FB9new(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QTableWidget *DGzczj = nullptr;

    schedules::Mark markAdjustments = schedules::defaultMark();

    // The line number (HC) of each grid row.
    const QVector<int> &lines() const { return m_lines; }
    // Whether a grid row is one the form rolls up (fixed assets, biological
    // assets, deferred expenses and the total).
    static bool isRolledUp(int hc);

public slots:
    void loadRows();
    // Stores the value in the column of the summary row with the line number
    // and rolls the rows up, in one transaction; the message on failure.
    bool savevalue(int hc, const QString &column, double value);

private:
    void cellEdited(int row, int column);
    void reloadWhenNoEditor();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The caption a message names a cell by: the row's category and the column.
    QString cellCaption(int row, int column) const;
    QVector<int> m_lines;
    // The amounts of each grid row as stored when the grid was loaded: what a
    // save compares with what another workstation stored since.
    QVector<QVector<QVariant>> m_read;
    bool m_filling = false;
    bool m_reloadPending = false;   // an edit's reload waits for the open editor
    int m_nsrid = 0;
    int m_year = 2008;
};
