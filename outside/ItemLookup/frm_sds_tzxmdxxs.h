#pragma once
// The working paper of an adjusted item (ii_ParamId: its indicator): one line
// per working-paper line of the year (ZOVO_DM_TZXMMX), with the value its
// bracket formula gives for the logged-in firm now, in the line's format.

#include "baseform.h"

class QTableWidget;

class TFrm_Sds_TzXmDxXs : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_Sds_TzXmDxXs(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    QTableWidget *DGMx = nullptr;

    // A value as the line's format shows it: "1/100" in per cent, "1/1000"
    // in per mille, a number pattern ("#,##0.00") with its decimals and
    // grouping; text lines unchanged. A number line whose value is no figure
    // (core::readFigure) shows the message naming the line (`caption`).
    static QString formatValue(const QString &value, const QString &dataType, const QString &format,
                               const QString &caption = QString());
};
