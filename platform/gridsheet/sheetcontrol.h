#pragma once
// The spreadsheet control the modules place on their forms: a workbook, the
// view over its current sheet and the sheet tabs, with the operations under
// the names the module code calls them by. Columns and rows count from 1,
// sheets from 0. Integer results follow the control's conventions: 1 (or
// non-zero) for success or "yes", 0 for "no", negative codes where stated.
//
// README.md beside this file lists every operation with its meaning.

#include "sheetmodel.h"
#include "sheetrender.h"

#include <QColor>
#include <QString>
#include <QPageLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QPrinter;
class QTabBar;

namespace gridsheet {

class SheetView;

// The setting that holds the templates' sheet-protection password
// (HKEY_LOCAL_MACHINE\SOFTWARE\TaxDesk\Template, value "SheetPassword"), and
// the value it has when nobody set it. A control starts with the setting's
// value; setSheetPassword() overrides it. UnProtectSheet and ProtectSheet
// compare with it.
inline constexpr char kSheetPasswordKey[] = "SOFTWARE\\TaxDesk\\Template";
inline constexpr char kSheetPasswordValue[] = "SheetPassword";
inline constexpr char kSheetPasswordDefault[] = "txdesk";

// Variable kinds answered by GetVarType.
enum VarType { VarNone = 0, VarCell = 1, VarArea = 3 };

class SheetControl : public QWidget {
    Q_OBJECT

public:
    explicit SheetControl(QWidget *parent = nullptr);
    ~SheetControl() override;

    Workbook &workbook() { return m_book; }
    const Workbook &workbook() const { return m_book; }
    SheetView *view() const { return m_view; }
    // Why the last OpenFile or export failed (also written to the log).
    QString lastError() const { return m_lastError; }
    // The printer that keeps the page set-up between prints.
    QPrinter *printer();
    // The page a sheet prints on: the page set-up the user accepted for it,
    // else its form's own (orientation, margins).
    QPageLayout pageLayout(int sheet) const;

    void setSheetPassword(const QString &password) { m_sheetPassword = password; }
    QString sheetPassword() const { return m_sheetPassword; }

    // Files ------------------------------------------------------------------
    // 1 opened; -1 missing; -2 read error; -3 not a workbook template of ours;
    // -4 wrong password; -5 newer version; -6 unsupported version. A failed
    // open leaves one empty sheet.
    int OpenFile(const QString &path, const QString &password);
    void CloseFile();
    // Writes the workbook as a template file; 1 written, 0 failed.
    int SaveFile(const QString &path, const QString &password = QString());
    // 1 written, 0 failed. Sheet -1 exports every sheet.
    int ExportExcelFile(const QString &path);
    int ExportExcelFileEx(const QString &path, int sheet);
    // The sheet as PDF (what PrintSheet puts on paper); 1 written, 0 failed.
    int ExportPdfFile(const QString &path, int sheet);
    // Texts of the control's own interface are Chinese already.
    void LocalizeControl(int) {}

    // Sheets -------------------------------------------------------------------
    int GetTotalSheets() const { return m_book.sheetCount(); }
    void SetCurSheet(int sheet);
    int GetCurSheet() const { return m_curSheet; }
    void SetSheetVisible(int sheet, bool visible);
    int IsSheetProtect(int sheet) const;
    int UnProtectSheet(int sheet, const QString &password);
    int ProtectSheet(int sheet, const QString &password);
    QString GetSheetLabel(int sheet) const;

    // Appearance and permissions ---------------------------------------------
    void setBorder(int border);
    int border() const { return m_border; }
    void setAllowDbClickSideLabel(bool on) { m_allowDblClickSide = on; }
    void setAllowDbClickTopLabel(bool on) { m_allowDblClickTop = on; }
    void setAllowSizeRowInGrid(bool on) { m_allowSizeRow = on; }
    void setAllowSizeColInGrid(bool on) { m_allowSizeCol = on; }
    bool allowSizeRowInGrid() const { return m_allowSizeRow; }
    bool allowSizeColInGrid() const { return m_allowSizeCol; }
    // The colour as the modules write it: 0x00BBGGRR ($FDF0DB is a light blue).
    void setWndBkColor(unsigned bgr);
    void setWorkbookReadonly(bool on);
    bool workbookReadonly() const;
    void ShowSideLabel(int show, int sheet);
    void ShowTopLabel(int show, int sheet);
    void ShowSheetLabel(int show, int sheet);
    void ShowHScroll(int show, int sheet);
    void ShowVScroll(int show, int sheet);
    // Rows from..to stay in place while the rest scrolls; (1, -1) fixes none.
    void SetFixedRow(int from, int to);
    void SetFixedCol(int from, int to);
    void SetSheetHideZero(int hide, int sheet);
    void SetWorkbookXLineEnable(bool on);
    // Kept for the callers; the selection always works cell by cell.
    void SetSelectMode(int sheet, int mode);

    // Cursor -------------------------------------------------------------------
    void MoveToCell(int col, int row);
    int GetCurrentCol() const;
    int GetCurrentRow() const;
    // Commits the edit in progress: 1, or 0 when the text typed into a number
    // cell was refused; the refusal is then said in a box (naming the cell)
    // and the edit stays open with the text, so a save stops here rather
    // than store the cell's old value.
    int SaveEdit();
    // What the sheet calls a cell in a refusal (SheetView::setCellNamer).
    void setCellNamer(std::function<QString(int col, int row)> namer);

    // Names --------------------------------------------------------------------
    int GetVarType(const QString &name) const;
    // Non-zero when found; an area answers its top-left cell.
    int GetCellVar(const QString &name, int &col, int &row, int &sheet) const;
    int GetAreaVar(const QString &name, int &col1, int &row1, int &col2, int &row2, int &sheet) const;

    // Cell kinds and formats ------------------------------------------------------
    int IsFormulaCell(int col, int row, int sheet) const;
    int GetCellInput(int col, int row, int sheet) const;
    void SetCellInput(int col, int row, int sheet, int inputType);
    int GetCellDataType(int col, int row, int sheet) const;
    int GetCellNumType(int col, int row, int sheet) const;
    void SetCellAlign(int col, int row, int sheet, int align);
    // 1 and the range when the cell is merged, else 0.
    int GetMergeRange(int col, int row, int &col1, int &row1, int &col2, int &row2) const;

    // Values -----------------------------------------------------------------------
    // Writes answer 1, or 0 when refused (outside the sheet, sheet protected).
    int SetCellString(int col, int row, int sheet, const QString &text);
    int S(int col, int row, int sheet, const QString &text) { return SetCellString(col, row, sheet, text); }
    int SetCellDouble(int col, int row, int sheet, double value);
    int D(int col, int row, int sheet, double value) { return SetCellDouble(col, row, sheet, value); }
    // "yyyy-MM-dd", "yyyyMMdd", with or without a time; 0 for any other text.
    int SetCellDateTime(int col, int row, int sheet, const QString &text);
    // The text the cell shows (numbers in their format, dates "yyyy-MM-dd").
    QString GetCellString(int col, int row, int sheet) const;
    // The number; 0 for texts that are not numbers and for empty cells.
    double GetCellDouble(int col, int row, int sheet) const;
    QString GetFormula(int col, int row, int sheet) const;
    int SetFormula(int col, int row, int sheet, const QString &formula);
    void CalculateAll();

    // Rows ---------------------------------------------------------------------
    int InsertRow(int row, int count, int sheet);
    int DeleteRow(int row, int count, int sheet);
    // The columns and rows of a sheet, counting the label column (row) 0 as
    // the modules' loops expect: the sheet's columns are 1 .. GetCols() - 1.
    int GetCols(int sheet) const;
    int GetRows(int sheet) const;
    int IsRowHidden(int row, int sheet) const;
    void SetRowHidden(int from, int to);
    void SetRowUnhidden(int from, int to);
    void SetRowHeight(int row, int height, int sheet);
    int GetRowHeight(int row, int sheet) const;
    void SetColWidth(int col, int width, int sheet);
    int GetColWidth(int col, int sheet) const;

    // Copy and paste on the current sheet: formats, input types, kinds and
    // (moved) formulas; never constants. The three trailing arguments of
    // Paste are accepted as the callers pass them and change nothing.
    void CopyRange(int col1, int row1, int col2, int row2);
    int Paste(int col, int row, int, int, int);

    // Printing -------------------------------------------------------------------
    // Kept as given; pages are always fitted to the paper width.
    void PrintPara(int a, int b, int c, int d);
    // With showDialog 1 the print set-up asks first (cancel prints nothing).
    // 1 printed, 0 not: cancelled (lastError() empty) or failed (lastError()
    // says why; an earlier file of the PDF's name is gone).
    int PrintSheet(int showDialog, int sheet);
    // Opens a preview window of the sheet and returns at once; 1 when shown.
    int PrintPreview(int showDialog, int sheet);
    // The page set-up (paper, orientation, margins) of the current sheet; 1
    // when accepted, and then the sheet prints that way until another
    // workbook is opened.
    int PrintPageSetup();

signals:
    void OnChangeCell(int col, int row);
    void OnEditFinish();
    void OnSelChanged();
    void OnMouseDClick(int col, int row);
    void OnCheckCellChanged(int col, int row);
    void OnDropCellSelected(int col, int row);
    void OnButtonCellClicked(int col, int row);
    // Typing into a cell that cannot be edited (a read-only workbook, a
    // protected sheet, a locked cell): the host may say why and where.
    void OnEditRefused(int col, int row);

private:
    bool writable(int sheet) const;
    void resetAfterOpen();
    void refreshTabs();
    void refresh();
    void preparePrinter(int sheet);
    RenderOptions paperOptions() const;
    void outputFailed(const QString &path);

    Workbook m_book;
    SheetView *m_view = nullptr;
    QTabBar *m_tabs = nullptr;
    int m_curSheet = 0;
    int m_border = 1;
    bool m_allowDblClickSide = true, m_allowDblClickTop = true;
    bool m_allowSizeRow = true, m_allowSizeCol = true;
    bool m_showTabs = true;
    int m_printPara[4] = {0, 0, 0, 0};
    QString m_sheetPassword;
    QString m_lastError;
    RangeCopy m_copy;
    std::unique_ptr<QPrinter> m_printer;
    std::map<int, QPageLayout> m_userPages;   // by sheet
};

} // namespace gridsheet
