#include "reportpainter.h"

#include "paper.h"

#include <QPainter>
#include <QPainterPath>

namespace reporting {

namespace {
constexpr double kCellPadding = 0.08;   // cm between a cell's border and its text
}

ReportPainter::ReportPainter(const Report &report, QPainter &painter, double pixelsPerCm)
    : m_report(report), m_painter(painter), m_scale(pixelsPerCm)
{
}

double ReportPainter::gridWidth() const
{
    double w = 0;
    for (const Column &c : m_report.layout().grid.columns)
        if (c.visible)
            w += c.width;
    return w;
}

void ReportPainter::drawText(const QRectF &rect, const QString &text, const QFont &font, const QColor &colour,
                             Qt::Alignment alignment)
{
    if (text.isEmpty())
        return;
    QFont f(font, m_painter.device());
    if (m_paper)
        f.setFamilies(desk::paperFontFamilies());
    m_painter.setFont(f);
    m_painter.setPen(colour.isValid() ? colour : QColor(Qt::black));
    const double pad = px(kCellPadding);
    m_painter.drawText(rect.adjusted(pad, 0, -pad, 0), int(alignment) | Qt::TextSingleLine, text);
}

void ReportPainter::drawControl(const Control &control, const QRectF &rect)
{
    if (!control.visible)
        return;
    if (control.kind == ControlKind::Line) {
        m_painter.setPen(QPen(control.textColour, std::max(1.0, px(0.02))));
        m_painter.drawLine(rect.topLeft(), QPointF(rect.right(), rect.top() + rect.height()));
        return;
    }
    if (control.backColour.isValid())
        m_painter.fillRect(rect, control.backColour);
    drawText(rect, m_report.controlText(control), control.font, control.textColour, control.alignment);
}

void ReportPainter::drawSection(const Section &section, const QPointF &topLeft)
{
    if (!section.visible)
        return;
    if (section.backColour.isValid())
        m_painter.fillRect(QRectF(topLeft, QSizeF(px(gridWidth()), px(section.height))), section.backColour);
    m_painter.save();
    m_painter.setClipRect(QRectF(topLeft, QSizeF(1e6, px(section.height))));
    for (const Control &c : section.controls) {
        const QRectF r(topLeft.x() + px(c.rect.x()), topLeft.y() + px(c.rect.y()), px(c.rect.width()),
                       px(c.rect.height()));
        drawControl(c, r);
    }
    m_painter.restore();
}

void ReportPainter::drawTitleRow(const QPointF &topLeft)
{
    const DetailGrid &g = m_report.layout().grid;
    if (g.titleHeight <= 0)
        return;
    double x = topLeft.x();
    const double h = px(g.titleHeight);
    for (const Column &c : g.columns) {
        if (!c.visible)
            continue;
        const QRectF cell(x, topLeft.y(), px(c.width), h);
        if (g.titleBackColour.isValid())
            m_painter.fillRect(cell, g.titleBackColour);
        drawControl(c.titleBox, cell);
        m_painter.setPen(QPen(g.columnLineColour, 0));
        m_painter.drawRect(cell);
        x += cell.width();
    }
    m_painter.setPen(QPen(g.borderColour, 0));
    m_painter.drawRect(QRectF(topLeft, QSizeF(x - topLeft.x(), h)));
}

void ReportPainter::drawRow(int row, const QPointF &topLeft)
{
    const DetailGrid &g = m_report.layout().grid;
    const RowFormat format = m_report.formatRow(row);
    const double h = px(g.rowHeight);
    double x = topLeft.x();
    QColor rowBack = format.rowBackColour;
    if (!rowBack.isValid() && g.alternateRows && row % 2 == 1)
        rowBack = QColor(245, 245, 245);
    for (int i = 0; i < g.columns.size(); ++i) {
        const Column &c = g.columns[i];
        if (!c.visible)
            continue;
        const QRectF cell(x, topLeft.y(), px(c.width), h);
        const CellStyle &style = format.cell(i);
        const QColor back = style.backColour.isValid() ? style.backColour : rowBack;
        if (back.isValid())
            m_painter.fillRect(cell, back);
        if (style.visible) {
            m_painter.save();
            m_painter.setClipRect(cell);
            if (c.kind == ColumnKind::CheckBox)
                drawCheckBox(m_painter, cell, style.alignment, m_report.checkState(row, i));
            else
                drawText(cell, m_report.cellText(row, i), style.font, style.textColour, style.alignment);
            m_painter.restore();
        }
        m_painter.setPen(QPen(g.columnLineColour, 0));
        m_painter.drawLine(cell.topRight(), cell.bottomRight());
        m_painter.setPen(QPen(g.rowLineColour, 0));
        m_painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        x += cell.width();
    }
    m_painter.setPen(QPen(g.borderColour, 0));
    m_painter.drawLine(topLeft, QPointF(topLeft.x(), topLeft.y() + h));
    m_painter.drawLine(QPointF(x, topLeft.y()), QPointF(x, topLeft.y() + h));
}

void ReportPainter::drawCheckBox(QPainter &painter, const QRectF &cell, Qt::Alignment alignment, int state)
{
    if (state != -3 && state != -4)
        return;
    const double side = std::min(cell.height() * 0.6, cell.width() * 0.8);
    double x = cell.center().x() - side / 2;
    if (alignment & Qt::AlignLeft)
        x = cell.left() + side * 0.3;
    else if (alignment & Qt::AlignRight)
        x = cell.right() - side * 1.3;
    const QRectF box(x, cell.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, std::max(1.0, side / 12)));
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    if (state == -3) {
        QPainterPath tick;
        tick.moveTo(box.left() + side * 0.2, box.top() + side * 0.5);
        tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.75);
        tick.lineTo(box.left() + side * 0.8, box.top() + side * 0.25);
        painter.setPen(QPen(Qt::black, std::max(1.5, side / 7)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    painter.restore();
}

} // namespace reporting
