#pragma once
// The widget over one sheet of a workbook: cursor and selection, editing that
// respects input types, locks and protection, check-box, drop-down and
// button cells, fixed rows and columns, row and column labels that can be
// hidden, hide-zero display and grid lines.

#include "sheetmodel.h"
#include "sheetrender.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>

class QComboBox;
class QLineEdit;

namespace gridsheet {

class SheetView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit SheetView(QWidget *parent = nullptr);
    ~SheetView() override;

    // The view does not own the workbook; call modelReset() after the
    // workbook was replaced or its shape changed.
    void setWorkbook(Workbook *book);
    Workbook *workbook() const { return m_book; }
    void modelReset();

    void setSheet(int s);
    int sheet() const { return m_sheet; }

    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    void setShowTopLabel(bool on);
    void setShowSideLabel(bool on);
    bool showsTopLabel() const { return m_topLabel; }
    bool showsSideLabel() const { return m_sideLabel; }
    void setGridLines(bool on) { m_options.gridLines = on; viewport()->update(); }
    bool gridLines() const { return m_options.gridLines; }
    // Rows 1..rows and columns 1..cols stay in place while the rest scrolls.
    void setFixedRows(int rows);
    void setFixedColumns(int cols);
    int fixedRows() const { return m_fixedRows; }
    int fixedColumns() const { return m_fixedCols; }
    void setBackground(const QColor &color);

    // The cursor.
    void moveTo(int col, int row);
    int currentColumn() const { return m_col; }
    int currentRow() const { return m_row; }
    CellRange selection() const;

    // Whether the user may change the cell (not read-only, sheet not
    // protected, cell not locked).
    bool isEditable(int col, int row) const;

    // Editing. beginEdit answers false when the cell cannot be edited.
    bool beginEdit(const QString &initial = QString(), bool replace = false);
    // Stores the edit in progress. A number cell takes a typed text through
    // the program's one reader of typed figures (desk::readTypedFigure: the
    // same texts taken, the same refusals, the same 14-digit limit) and keeps
    // the figure as its number format shows it (rounded to the format's
    // decimals). False when the text was refused: the cell stays as it was,
    // the edit stays open with the text to be put right, and refusal() says
    // why, naming the cell.
    bool commitEdit();
    QString refusal() const { return m_refusal; }
    // The user's own ways of leaving a cell (Enter, Tab, the arrows, a click
    // on another cell): commitEdit, and a refused text said in a box.
    bool commitOrSay();
    // Before the program reshapes or outputs the sheet (rows, sheets,
    // protection, print, export): commitEdit; a refused text is said in a
    // box and its edit dropped, the cell keeping what it held.
    void settleEdit();
    void cancelEdit();
    bool isEditing() const;
    QLineEdit *editor() const { return m_editor; }
    // The user's actions on special cells, as the mouse and keys trigger them.
    bool toggleCheck(int col, int row);
    bool chooseDropItem(int col, int row, const QString &item);
    QComboBox *dropDown() const { return m_combo; }

    // What a cell is called in a refusal: the form's own namer when it has
    // one; otherwise the label of its row (the nearest text to its left) and
    // the heading of its column (the nearest text above), "货币资金（年初数）",
    // or its address when the sheet shows neither.
    using CellNamer = std::function<QString(int col, int row)>;
    void setCellNamer(CellNamer namer) { m_namer = std::move(namer); }
    QString cellCaption(int col, int row) const;

    // Geometry, for tests and printing.
    QRect cellRect(int col, int row) const;   // viewport coordinates; empty when hidden
    bool cellAt(const QPoint &pos, int *col, int *row) const;

signals:
    void cellChanged(int col, int row);
    void editFinished();
    void selectionChanged();
    void cellDoubleClicked(int col, int row);
    void checkChanged(int col, int row);
    void dropItemSelected(int col, int row);
    void buttonClicked(int col, int row);
    // A key that would type into, or clear, a cell that cannot be edited.
    void editRefused(int col, int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const Sheet *currentSheet() const;
    int topLabelHeight() const { return m_topLabel ? 22 : 0; }
    int sideLabelWidth() const { return m_sideLabel ? 44 : 0; }
    int rowTop(int row) const;        // sheet pixels from row 1, hidden rows count 0
    int colLeft(int col) const;
    int rowHeight(int row) const;
    int colWidth(int col) const;
    int frozenHeight() const { return rowTop(m_fixedRows + 1); }
    int frozenWidth() const { return colLeft(m_fixedCols + 1); }
    void updateScrollBars();
    void ensureVisible(int col, int row);
    void moveCursor(int dc, int dr, bool extend);
    void setCursor(int col, int row, bool extend);
    void paintArea(QPainter &p, const QRect &clip, int rowFrom, int rowTo, int colFrom, int colTo,
                   int dx, int dy);
    void afterUserChange(int col, int row);
    void placeEditor();
    void openDropDown();
    bool storeText(int col, int row, const QString &text, QString *refusal = nullptr);
    void sayRefusal();

    Workbook *m_book = nullptr;
    int m_sheet = 0;
    int m_col = 1, m_row = 1;
    int m_anchorCol = 1, m_anchorRow = 1;
    int m_editCol = 0, m_editRow = 0;
    bool m_readOnly = false;
    bool m_topLabel = true, m_sideLabel = true;
    int m_fixedRows = 0, m_fixedCols = 0;
    RenderOptions m_options;
    QLineEdit *m_editor = nullptr;
    QComboBox *m_combo = nullptr;
    int m_comboCol = 0, m_comboRow = 0;
    CellNamer m_namer;
    QString m_refusal;   // why the last commit was refused
};

} // namespace gridsheet
