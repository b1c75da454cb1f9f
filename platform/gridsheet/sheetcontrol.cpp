/*
 * Wraps a workbook (m_book) shown in a SheetView, with a bottom tab bar of sheet names, behind a
 * call-style API that mostly answers 1 for success and 0 for failure, keeping a reason in
 * m_lastError. Most calls first settle or cancel the view's edit in progress, then change m_book,
 * then either repaint the viewport (refresh) after value or format changes or call modelReset
 * after row, size or visibility changes. m_curSheet ties the tab selection to the view and is the
 * sheet used by row hiding, merges, copy, paste and page setup. m_userPages holds page layouts
 * chosen in page setup and overrides each sheet's stored page plan. The copy buffer, m_userPages
 * and the current sheet are reset after every open or close.
 */
#include "sheetcontrol.h"

#include "paper.h"
#include "wholefile.h"

#include "settingsstore.h"

#include "dialogservice.h"
#include "excelexport.h"
#include "sheetrender.h"
#include "sheetview.h"
#include "templatefile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcGridSheet, "taxdesk.gridsheet")

namespace gridsheet {

namespace {
// Size of the single "Sheet1" a blank workbook gets, both after CloseFile and after an OpenFile
// that fails.
constexpr int kEmptySheetColumns = 10;
constexpr int kEmptySheetRows = 20;
}

SheetControl::SheetControl(QWidget *parent) : QWidget(parent)
{
    // Read once at construction; ProtectSheet and UnProtectSheet compare against this copy, so a
    // later change to the setting is not seen by this control.
    m_sheetPassword = settings::SettingsStore::global().readString(
        settings::Root::LocalMachine, QString::fromLatin1(kSheetPasswordKey), QString::fromLatin1(kSheetPasswordValue),
        QString::fromLatin1(kSheetPasswordDefault));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new SheetView(this);
    m_tabs = new QTabBar(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_tabs);
    // Tab positions differ from sheet indexes because hidden sheets get no tab, so the sheet index
    // is taken from the tab's data; a negative index (no tab selected) is ignored.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0) SetCurSheet(m_tabs->tabData(index).toInt());
    });
    connect(m_view, &SheetView::cellChanged, this, &SheetControl::OnChangeCell);
    connect(m_view, &SheetView::editFinished, this, &SheetControl::OnEditFinish);
    connect(m_view, &SheetView::selectionChanged, this, &SheetControl::OnSelChanged);
    connect(m_view, &SheetView::cellDoubleClicked, this, &SheetControl::OnMouseDClick);
    connect(m_view, &SheetView::checkChanged, this, &SheetControl::OnCheckCellChanged);
    connect(m_view, &SheetView::dropItemSelected, this, &SheetControl::OnDropCellSelected);
    connect(m_view, &SheetView::buttonClicked, this, &SheetControl::OnButtonCellClicked);
    connect(m_view, &SheetView::editRefused, this, &SheetControl::OnEditRefused);
    // Must come after m_view and m_tabs exist, since it uses both; the control starts with one
    // empty sheet bound to the view.
    CloseFile();
}

SheetControl::~SheetControl() = default;

// Created on first use and then shared by printing, preview and page setup, so choices made in a
// print dialog (printer, output file) carry over to later calls.
QPrinter *SheetControl::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageSize(QPageSize(QPageSize::A4));
    }
    return m_printer.get();
}

// A layout chosen in PrintPageSetup wins; otherwise the sheet's PagePlan is applied to A4 in
// millimetres, e.g. landscape with margins 10/15/10/15 gives a landscape A4 with those margins; a
// missing sheet gets a default PagePlan.
QPageLayout SheetControl::pageLayout(int sheet) const
{
    const auto user = m_userPages.find(sheet);
    if (user != m_userPages.end())
        return user->second;
    const Sheet *sh = m_book.sheet(sheet);
    const PagePlan plan = sh ? sh->page : PagePlan{};
    return QPageLayout(QPageSize(QPageSize::A4), plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(plan.left, plan.top, plan.right, plan.bottom), QPageLayout::Millimeter);
}

void SheetControl::preparePrinter(int sheet)
{
    // The layout is set anew on every call, so a setup made for another sheet does not carry over
    // to this one.
    printer()->setPageLayout(pageLayout(sheet));
    printer()->setDocName(m_book.sheet(sheet) ? m_book.sheet(sheet)->name : QString());
}

RenderOptions SheetControl::paperOptions() const
{
    RenderOptions opts;
    // Fonts are derived from the view's font, and grid lines follow the screen setting, so paper
    // matches what is shown.
    opts.baseFont = desk::paperFont(m_view->font());
    opts.families = desk::paperFontFamilies();
    opts.gridLines = m_view->gridLines();
    return opts;
}

// A print or export that failed says why (what became of an earlier file of
// that name is the output routine's to tell).
void SheetControl::outputFailed(const QString &path)
{
    // A reason already given by the output routine is kept; the generic message naming the path,
    // plus the note about any earlier file, is used only when none was given.
    if (m_lastError.isEmpty())
        m_lastError = QStringLiteral("文件 %1 没有写入。").arg(QDir::toNativeSeparators(path)) + desk::earlierFileNote(path);
    qCWarning(lcGridSheet).noquote() << "output failed:" << m_lastError;
}

// Files ----------------------------------------------------------------------

int SheetControl::OpenFile(const QString &path, const QString &password)
{
    // Cancelled rather than settled: the edit belongs to the workbook being replaced.
    m_view->cancelEdit();
    QString reason;
    const int code = loadTemplate(path, password, &m_book, &reason);
    // On failure the book becomes one blank sheet, so the view never shows a partial load; the
    // caller still receives loadTemplate's code.
    if (code != OpenOk) {
        m_lastError = reason;
        qCWarning(lcGridSheet).noquote() << "cannot open workbook:" << reason;
        m_book.clear();
        m_book.addSheet(QStringLiteral("Sheet1"), kEmptySheetColumns, kEmptySheetRows);
    } else {
        m_lastError.clear();
    }
    resetAfterOpen();
    return code;
}

void SheetControl::CloseFile()
{
    m_view->cancelEdit();
    m_book.clear();
    m_book.addSheet(QStringLiteral("Sheet1"), kEmptySheetColumns, kEmptySheetRows);
    resetAfterOpen();
}

void SheetControl::resetAfterOpen()
{
    // The copy buffer and the user page layouts refer to the previous workbook's cells and sheet
    // indexes, so both are dropped; the view is rebound before it is moved to sheet 0, cell (1,1).
    m_copy = RangeCopy{};
    m_userPages.clear();
    m_curSheet = 0;
    m_view->setWorkbook(&m_book);
    m_view->setSheet(0);
    m_view->moveTo(1, 1);
    refreshTabs();
}

int SheetControl::SaveFile(const QString &path, const QString &password)
{
    // Settled first, so text still being typed is part of the saved file.
    m_view->settleEdit();
    QString reason;
    if (saveTemplate(m_book, path, &reason, password)) return 1;
    m_lastError = reason;
    qCWarning(lcGridSheet).noquote() << "cannot save workbook:" << reason;
    return 0;
}

int SheetControl::ExportExcelFile(const QString &path)
{
    // Passes -1 as the sheet, which the range check in ExportExcelFileEx accepts as it accepts an
    // existing index.
    return ExportExcelFileEx(path, -1);
}

int SheetControl::ExportExcelFileEx(const QString &path, int sheet)
{
    m_view->settleEdit();
    QString reason;
    if (exportXlsx(m_book, sheet, path, &reason)) return 1;
    // The exporter's reason replaces any earlier one; with three sheets, a failure for sheet -1,
    // 0, 1 or 2 goes on through outputFailed (logging, or the generic message if the reason is
    // empty), while one for sheet 3 stops here.
    m_lastError = reason;
    // A sheet that does not exist refuses the export before any output begins.
    if (sheet >= -1 && sheet < m_book.sheetCount() && m_book.sheetCount() > 0)
        outputFailed(path);
    return 0;
}

int SheetControl::ExportPdfFile(const QString &path, int sheet)
{
    // A missing sheet answers 0 with m_lastError left as it was.
    if (!m_book.sheet(sheet)) return 0;
    m_view->settleEdit();
    // Cleared so that outputFailed can tell whether printPdfWhole supplied its own reason.
    m_lastError.clear();
    // A local printer, so exporting leaves the shared printer's settings alone; the page layout
    // still honours a user page setup through pageLayout.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setCreator(QStringLiteral("TaxDesk"));
    pdf.setPageLayout(pageLayout(sheet));
    pdf.setDocName(m_book.sheet(sheet)->name);
    const RenderOptions opts = paperOptions();
    // Made in a private folder and put in place whole: a full disk fails
    // visibly and leaves no cut file.
    if (desk::printPdfWhole(pdf, [&](QPainter &p) { return paintSheetPages(m_book, sheet, p, opts); }, &m_lastError))
        return 1;
    outputFailed(path);
    return 0;
}

// Sheets -----------------------------------------------------------------------

void SheetControl::SetCurSheet(int sheet)
{
    // An index without a sheet is ignored; signals are blocked while the matching tab is selected
    // so currentChanged does not re-enter this method, and a hidden sheet, having no tab, leaves
    // the tab selection unchanged.
    if (!m_book.sheet(sheet)) return;
    m_curSheet = sheet;
    m_view->setSheet(sheet);
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabData(i).toInt() == sheet && m_tabs->currentIndex() != i) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(i);
        }
}

void SheetControl::SetSheetVisible(int sheet, bool visible)
{
    // Tabs are rebuilt because a hidden sheet must lose its tab and a shown one gain it.
    if (Sheet *sh = m_book.sheet(sheet)) {
        sh->visible = visible;
        refreshTabs();
    }
}

void SheetControl::refreshTabs()
{
    // Rebuilt from scratch with signals blocked so removing and adding tabs does not switch
    // sheets; with sheets 0, 1, 2 and sheet 1 hidden, tabs 0 and 1 carry data 0 and 2.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count()) m_tabs->removeTab(0);
    for (int s = 0; s < m_book.sheetCount(); ++s) {
        if (!m_book.sheet(s)->visible) continue;
        const int i = m_tabs->addTab(m_book.sheet(s)->name);
        m_tabs->setTabData(i, s);
        if (s == m_curSheet) m_tabs->setCurrentIndex(i);
    }
    m_tabs->setVisible(m_showTabs);
}

int SheetControl::IsSheetProtect(int sheet) const
{
    const Sheet *sh = m_book.sheet(sheet);
    return sh && sh->isProtected ? 1 : 0;
}

int SheetControl::UnProtectSheet(int sheet, const QString &password)
{
    Sheet *sh = m_book.sheet(sheet);
    // A missing sheet or a different password answers 0 and leaves protection as it was.
    if (!sh || password != m_sheetPassword) return 0;
    sh->isProtected = false;
    return 1;
}

int SheetControl::ProtectSheet(int sheet, const QString &password)
{
    Sheet *sh = m_book.sheet(sheet);
    if (!sh || password != m_sheetPassword) return 0;
    // The edit in progress is committed before the sheet becomes protected.
    m_view->settleEdit();
    sh->isProtected = true;
    return 1;
}

QString SheetControl::GetSheetLabel(int sheet) const
{
    const Sheet *sh = m_book.sheet(sheet);
    return sh ? sh->name : QString();
}

// Appearance -----------------------------------------------------------------------

void SheetControl::setBorder(int border)
{
    m_border = border;
    m_view->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
}

void SheetControl::setWndBkColor(unsigned bgr)
{
    // The value packs red in bits 0-7, green in 8-15 and blue in 16-23, e.g. 0x0000FF gives pure
    // red.
    m_view->setBackground(QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff)));
}

void SheetControl::setWorkbookReadonly(bool on) { m_view->settleEdit(); m_view->setReadOnly(on); }
bool SheetControl::workbookReadonly() const { return m_view->isReadOnly(); }
void SheetControl::ShowSideLabel(int show, int) { m_view->setShowSideLabel(show != 0); }
void SheetControl::ShowTopLabel(int show, int) { m_view->setShowTopLabel(show != 0); }

void SheetControl::ShowSheetLabel(int show, int)
{
    m_showTabs = show != 0;
    m_tabs->setVisible(m_showTabs);
}

void SheetControl::ShowHScroll(int show, int)
{
    m_view->setHorizontalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void SheetControl::ShowVScroll(int show, int)
{
    m_view->setVerticalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Freezes rows 1..to when from >= 1 and to >= from, otherwise none: (1,3) and (2,3) both freeze
// three rows, (3,2) freezes none.
void SheetControl::SetFixedRow(int from, int to) { m_view->setFixedRows(from >= 1 && to >= from ? to : 0); }
void SheetControl::SetFixedCol(int from, int to) { m_view->setFixedColumns(from >= 1 && to >= from ? to : 0); }

void SheetControl::SetSheetHideZero(int hide, int sheet)
{
    // Only an existing sheet changes, but the repaint happens either way.
    if (Sheet *sh = m_book.sheet(sheet)) sh->hideZero = hide != 0;
    refresh();
}

void SheetControl::SetWorkbookXLineEnable(bool on) { m_view->setGridLines(on); }
void SheetControl::SetSelectMode(int, int) {}

// Cursor ---------------------------------------------------------------------------

void SheetControl::MoveToCell(int col, int row) { m_view->moveTo(col, row); }
void SheetControl::setCellNamer(std::function<QString(int col, int row)> namer) { m_view->setCellNamer(std::move(namer)); }
int SheetControl::GetCurrentCol() const { return m_view->currentColumn(); }
int SheetControl::GetCurrentRow() const { return m_view->currentRow(); }
int SheetControl::SaveEdit()
{
    // Answers 1 when the view commits the edit; otherwise the view's commitOrSay runs and 0 is
    // returned.
    if (m_view->commitEdit()) return 1;
    m_view->commitOrSay();
    return 0;
}

// Names ------------------------------------------------------------------------------

int SheetControl::GetVarType(const QString &name) const
{
    const NamedRange *n = m_book.findName(name);
    // An unknown name gives VarNone; otherwise isArea chooses between VarArea and VarCell.
    return !n ? VarNone : (n->isArea ? VarArea : VarCell);
}

int SheetControl::GetCellVar(const QString &name, int &col, int &row, int &sheet) const
{
    const NamedRange *n = m_book.findName(name);
    // When the name is unknown, the out-parameters are left untouched; an area name answers with
    // its top-left corner.
    if (!n) return 0;
    col = n->range.col1;
    row = n->range.row1;
    sheet = n->sheet;
    return 1;
}

int SheetControl::GetAreaVar(const QString &name, int &col1, int &row1, int &col2, int &row2, int &sheet) const
{
    const NamedRange *n = m_book.findName(name);
    if (!n) return 0;
    col1 = n->range.col1;
    row1 = n->range.row1;
    col2 = n->range.col2;
    row2 = n->range.row2;
    sheet = n->sheet;
    return 1;
}

// Kinds and formats ----------------------------------------------------------------------

int SheetControl::IsFormulaCell(int col, int row, int sheet) const
{
    // Any non-empty formula text counts, whether or not it parses.
    return m_book.formula(sheet, col, row).isEmpty() ? 0 : 1;
}

int SheetControl::GetCellInput(int col, int row, int sheet) const { return m_book.format(sheet, col, row).inputType; }

void SheetControl::SetCellInput(int col, int row, int sheet, int inputType)
{
    // The whole format is read, changed and written back so its other fields keep their values;
    // unlike the value setters, protection is not checked.
    CellFormat f = m_book.format(sheet, col, row);
    f.inputType = inputType;
    m_book.setFormat(sheet, col, row, f);
    refresh();
}

int SheetControl::GetCellDataType(int col, int row, int sheet) const { return m_book.format(sheet, col, row).dataType; }
int SheetControl::GetCellNumType(int col, int row, int sheet) const { return m_book.format(sheet, col, row).numType; }

void SheetControl::SetCellAlign(int col, int row, int sheet, int align)
{
    CellFormat f = m_book.format(sheet, col, row);
    f.align = align;
    m_book.setFormat(sheet, col, row, f);
    refresh();
}

int SheetControl::GetMergeRange(int col, int row, int &col1, int &row1, int &col2, int &row2) const
{
    // Always looks in the current sheet; there is no sheet argument.
    const Sheet *sh = m_book.sheet(m_curSheet);
    const CellRange m = sh ? sh->mergeAt(col, row) : CellRange{};
    if (!m.isValid()) return 0;
    col1 = m.col1;
    row1 = m.row1;
    col2 = m.col2;
    row2 = m.row2;
    return 1;
}

// Values -----------------------------------------------------------------------------------

bool SheetControl::writable(int sheet) const
{
    const Sheet *sh = m_book.sheet(sheet);
    // A missing sheet counts as not writable, so every value setter answers 0 for a bad sheet
    // index.
    return sh && !sh->isProtected;
}

int SheetControl::SetCellString(int col, int row, int sheet, const QString &text)
{
    if (!writable(sheet) || !m_book.setText(sheet, col, row, text)) return 0;
    refresh();
    return 1;
}

int SheetControl::SetCellDouble(int col, int row, int sheet, double value)
{
    if (!writable(sheet) || !m_book.setNumber(sheet, col, row, value)) return 0;
    refresh();
    return 1;
}

int SheetControl::SetCellDateTime(int col, int row, int sheet, const QString &text)
{
    // Text that is not a date answers 0 and leaves the cell as it was.
    const QDate d = parseDateText(text);
    if (!writable(sheet) || !d.isValid() || !m_book.setDate(sheet, col, row, d)) return 0;
    refresh();
    return 1;
}

QString SheetControl::GetCellString(int col, int row, int sheet) const { return m_book.displayText(sheet, col, row); }

// Numbers come back directly and text is tried with parseNumber; anything else, and text that does
// not parse, gives 0, so a failure looks the same as a real zero.
double SheetControl::GetCellDouble(int col, int row, int sheet) const
{
    const Value v = m_book.value(sheet, col, row);
    double x = 0;
    if (v.isNumeric()) return v.number;
    if (v.kind == Value::Text && parseNumber(v.text, &x)) return x;
    return 0;
}

QString SheetControl::GetFormula(int col, int row, int sheet) const { return m_book.formula(sheet, col, row); }

int SheetControl::SetFormula(int col, int row, int sheet, const QString &formula)
{
    if (!writable(sheet) || !m_book.setFormula(sheet, col, row, formula)) return 0;
    refresh();
    return 1;
}

void SheetControl::CalculateAll()
{
    m_book.calculateAll();
    refresh();
}

// Rows -------------------------------------------------------------------------------------

int SheetControl::InsertRow(int row, int count, int sheet)
{
    // Settled first so the pending edit lands in its own cell before rows shift; the shift is
    // structural, hence modelReset rather than a repaint.
    m_view->settleEdit();
    if (!m_book.insertRows(sheet, row, count)) return 0;
    m_view->modelReset();
    return 1;
}

int SheetControl::DeleteRow(int row, int count, int sheet)
{
    m_view->settleEdit();
    if (!m_book.deleteRows(sheet, row, count)) return 0;
    m_view->modelReset();
    return 1;
}

int SheetControl::GetCols(int sheet) const
{
    const Sheet *sh = m_book.sheet(sheet);
    // Answers the count plus one, e.g. 10 columns give 11; a missing sheet gives 0.
    return sh ? sh->columnCount() + 1 : 0;
}

int SheetControl::GetRows(int sheet) const
{
    const Sheet *sh = m_book.sheet(sheet);
    return sh ? sh->rowCount() + 1 : 0;
}

int SheetControl::IsRowHidden(int row, int sheet) const
{
    const Sheet *sh = m_book.sheet(sheet);
    return sh && row >= 1 && row <= sh->rowCount() && sh->row(row).hidden ? 1 : 0;
}

void SheetControl::SetRowHidden(int from, int to)
{
    Sheet *sh = m_book.sheet(m_curSheet);
    if (!sh) return;
    // Works on the current sheet and clamps the range to existing rows: with 20 rows, (0,25) hides
    // rows 1-20, and from > to hides nothing.
    for (int r = qMax(1, from); r <= qMin(to, sh->rowCount()); ++r) sh->row(r).hidden = true;
    m_view->modelReset();
}

void SheetControl::SetRowUnhidden(int from, int to)
{
    Sheet *sh = m_book.sheet(m_curSheet);
    if (!sh) return;
    for (int r = qMax(1, from); r <= qMin(to, sh->rowCount()); ++r) sh->row(r).hidden = false;
    m_view->modelReset();
}

void SheetControl::SetRowHeight(int row, int height, int sheet)
{
    Sheet *sh = m_book.sheet(sheet);
    // A missing sheet, an out-of-range row or a negative height is ignored without notice.
    if (!sh || row < 1 || row > sh->rowCount() || height < 0) return;
    sh->row(row).height = height;
    m_view->modelReset();
}

int SheetControl::GetRowHeight(int row, int sheet) const
{
    const Sheet *sh = m_book.sheet(sheet);
    return sh && row >= 1 && row <= sh->rowCount() ? sh->row(row).height : 0;
}

void SheetControl::SetColWidth(int col, int width, int sheet)
{
    Sheet *sh = m_book.sheet(sheet);
    if (!sh || col < 1 || col > sh->columnCount() || width < 0) return;
    sh->column(col).width = width;
    m_view->modelReset();
}

int SheetControl::GetColWidth(int col, int sheet) const
{
    const Sheet *sh = m_book.sheet(sheet);
    return sh && col >= 1 && col <= sh->columnCount() ? sh->column(col).width : 0;
}

void SheetControl::CopyRange(int col1, int row1, int col2, int row2)
{
    // Corners are normalized, so (5,8,2,3) copies columns 2-5 of rows 3-8 of the current sheet;
    // the copy lasts until the next copy, open or close.
    m_copy = m_book.copyRange(m_curSheet, CellRange{qMin(col1, col2), qMin(row1, row2), qMax(col1, col2), qMax(row1, row2)});
}

int SheetControl::Paste(int col, int row, int, int, int)
{
    // Pastes into the current sheet with (col,row) as the target's top-left; the last three
    // arguments are ignored and an empty buffer answers 0.
    if (m_copy.isEmpty() || !m_book.paste(m_curSheet, col, row, m_copy)) return 0;
    refresh();
    return 1;
}

// Printing ----------------------------------------------------------------------------------

void SheetControl::PrintPara(int a, int b, int c, int d)
{
    m_printPara[0] = a;
    m_printPara[1] = b;
    m_printPara[2] = c;
    m_printPara[3] = d;
}

int SheetControl::PrintSheet(int showDialog, int sheet)
{
    if (!m_book.sheet(sheet)) return 0;
    m_view->settleEdit();
    m_lastError.clear();
    preparePrinter(sheet);
    // Cancelling the setup dialog answers 0 without a message.
    if (showDialog && !desk::dialogs().printSetup(this, printer())) return 0;
    const RenderOptions opts = paperOptions();
    // Printing to a file puts the document in place whole or not at all.
    if (desk::printPdfWhole(*printer(), [&](QPainter &p) { return paintSheetPages(m_book, sheet, p, opts); }, &m_lastError))
        return 1;
    // When output went to a named PDF file, the failure is reported as an output file failure;
    // otherwise a message naming the printer is used unless printPdfWhole gave a reason.
    if (printer()->outputFormat() == QPrinter::PdfFormat && !printer()->outputFileName().isEmpty()) {
        outputFailed(printer()->outputFileName());
        return 0;
    }
    if (m_lastError.isEmpty()) m_lastError = QStringLiteral("打印机 %1 无法打印。").arg(printer()->printerName());
    return 0;
}

int SheetControl::PrintPreview(int, int sheet)
{
    if (!m_book.sheet(sheet)) return 0;
    m_view->settleEdit();
    preparePrinter(sheet);
    // A window-modal preview that deletes itself on close; the render options are captured when it
    // opens, while the workbook is read anew on each paint request.
    auto *dialog = new QPrintPreviewDialog(printer(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("sheetPrintPreview"));
    const RenderOptions opts = paperOptions();
    connect(dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, sheet, opts](QPrinter *p) {
                desk::printPdfWhole(*p, [&](QPainter &painter) { return paintSheetPages(m_book, sheet, painter, opts); });
            });
    dialog->open();
    // Answers 1 once the dialog is open, not whether anything was printed.
    return 1;
}

int SheetControl::PrintPageSetup()
{
    const int sheet = m_curSheet;
    preparePrinter(sheet);
    if (!desk::dialogs().pageSetup(this, printer())) return 0;
    // The accepted layout overrides the sheet's PagePlan for printing and PDF export until the
    // next open or close; a cancelled dialog stores nothing.
    m_userPages[sheet] = printer()->pageLayout();
    return 1;
}

void SheetControl::refresh()
{
    // Repaints only; changes to rows, sizes or visibility need modelReset instead.
    m_view->viewport()->update();
}

} // namespace gridsheet
