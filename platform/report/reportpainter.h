#pragma once
// Draws the parts of a report — sections with their controls, the column
// title row and content rows — onto any paint device at a given scale. The
// viewer's bands, printing, the preview and the PDF export share it, so the
// screen and the paper show the same texts.

#include "report.h"

class QPainter;

namespace reporting {

class ReportPainter {
public:
    ReportPainter(const Report &report, QPainter &painter, double pixelsPerCm);
    // Paper (print, preview, PDF): every text in the paper's font families.
    void setPaper(bool on) { m_paper = on; }

    double px(double cm) const { return cm * m_scale; }
    // Width of the visible columns, in cm.
    double gridWidth() const;

    void drawSection(const Section &section, const QPointF &topLeft);
    void drawTitleRow(const QPointF &topLeft);
    void drawRow(int row, const QPointF &topLeft);

    // A check box as the grid shows it: -3 ticked, -4 empty, else nothing.
    static void drawCheckBox(QPainter &painter, const QRectF &cell, Qt::Alignment alignment, int state);

private:
    void drawControl(const Control &control, const QRectF &rect);
    void drawText(const QRectF &rect, const QString &text, const QFont &font, const QColor &colour,
                  Qt::Alignment alignment);

    const Report &m_report;
    QPainter &m_painter;
    double m_scale;
    bool m_paper = false;
};

} // namespace reporting
