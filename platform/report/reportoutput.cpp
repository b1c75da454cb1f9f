#include "reportoutput.h"

#include "dialogservice.h"
#include "reportpainter.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <xlsxwriter.h>

#include <map>

namespace reporting {

void applyPageSetup(const Report &report, QPrinter &printer)
{
    const PageSetup &page = report.layout().page;
    // Never closer to the edge than a common printer can print.
    const double mm = marginMm(page);
    printer.setPageLayout(QPageLayout(QPageSize(page.paper), page.orientation, QMarginsF(mm, mm, mm, mm),
                                      QPageLayout::Millimeter));
    printer.setDocName(report.title().isEmpty() ? QStringLiteral("report") : report.title());
}

int renderReport(const Report &report, QPainter &painter, QPrinter &printer)
{
    const double scale = printer.resolution() / 2.54;
    ReportPainter rp(report, painter, scale);
    rp.setPaper(true);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double pageHeight = page.height();
    const ReportTemplate &t = report.layout();
    const double titleHeight = rp.px(t.grid.titleHeight);
    const double rowHeight = rp.px(t.grid.rowHeight);

    int pages = 1;
    double y = 0;
    auto newPage = [&]() {
        printer.newPage();
        ++pages;
        y = 0;
    };
    for (const Section &s : t.sections) {
        if (s.kind != SectionKind::Header || !s.visible)
            continue;
        if (y > 0 && y + rp.px(s.height) > pageHeight)
            newPage();
        rp.drawSection(s, QPointF(0, y));
        y += rp.px(s.height);
    }
    const bool hasGrid = !t.grid.columns.isEmpty();
    if (hasGrid) {
        if (y + titleHeight + rowHeight > pageHeight && y > 0)
            newPage();
        rp.drawTitleRow(QPointF(0, y));
        y += titleHeight;
    }
    const int rows = hasGrid ? report.records().count() : 0;
    for (int row = 0; row < rows; ++row) {
        if (y + rowHeight > pageHeight) {
            newPage();
            rp.drawTitleRow(QPointF(0, y));
            y += titleHeight;
        }
        rp.drawRow(row, QPointF(0, y));
        y += rowHeight;
    }
    for (const Section &s : t.sections) {
        if (s.kind != SectionKind::Footer || !s.visible)
            continue;
        if (y + rp.px(s.height) > pageHeight && y > 0)
            newPage();
        rp.drawSection(s, QPointF(0, y));
        y += rp.px(s.height);
    }
    return pages;
}


bool printReport(const Report &report, QWidget *parent, bool withDialog, QPrinter *printer, QString *error)
{
    if (error)
        error->clear();
    QPrinter ownPrinter(QPrinter::HighResolution);
    QPrinter &p = printer ? *printer : ownPrinter;
    applyPageSetup(report, p);
    if (withDialog && !desk::dialogs().printSetup(parent, &p))
        return false;
    return desk::printPdfWhole(p, [&](QPainter &painter) { return renderReport(report, painter, p); }, error);
}

QPrintPreviewDialog *createPreview(const Report &report, QWidget *parent)
{
    auto *dialog = new QPrintPreviewDialog(parent);
    applyPageSetup(report, *dialog->printer());
    dialog->setWindowTitle(report.title());
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [&report](QPrinter *printer) {
                         desk::printPdfWhole(*printer, [&](QPainter &painter) { return renderReport(report, painter, *printer); });
                     });
    return dialog;
}

void showPreview(const Report &report, QWidget *parent)
{
    QPrintPreviewDialog *dialog = createPreview(report, parent);
    dialog->exec();
    delete dialog;
}

bool exportPdf(const Report &report, const QString &path, QString *error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setCreator(QStringLiteral("TaxDesk"));
    applyPageSetup(report, printer);
    return desk::printPdfWhole(printer, [&](QPainter &painter) { return renderReport(report, painter, printer); },
                               error);
}

// ---------------------------------------------------------------- Excel

namespace {

struct CellLook {
    QFont font;
    QColor colour;
    QColor back;
    Qt::Alignment alignment;
    QString numberFormat;
    bool bold = false;
    bool border = false;
};

class FormatCache {
public:
    explicit FormatCache(lxw_workbook *wb) : m_wb(wb) {}

    lxw_format *get(const CellLook &look)
    {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                                .arg(look.font.toString(), look.colour.name(),
                                     look.back.isValid() ? look.back.name() : QString())
                                .arg(int(look.alignment))
                                .arg(look.numberFormat)
                                .arg(look.bold)
                                .arg(look.border)
                                .arg(look.font.bold());
        const auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it.value();
        lxw_format *f = workbook_add_format(m_wb);
        if (!look.font.family().isEmpty())
            format_set_font_name(f, look.font.family().toUtf8().constData());
        if (look.font.pointSizeF() > 0)
            format_set_font_size(f, look.font.pointSizeF());
        if (look.bold || look.font.bold())
            format_set_bold(f);
        if (look.font.italic())
            format_set_italic(f);
        if (look.font.underline())
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (look.font.strikeOut())
            format_set_font_strikeout(f);
        if (look.colour.isValid())
            format_set_font_color(f, lxw_color_t(look.colour.rgb() & 0xFFFFFF));
        if (look.back.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, lxw_color_t(look.back.rgb() & 0xFFFFFF));
        }
        if (look.alignment & Qt::AlignHCenter)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (look.alignment & Qt::AlignRight)
            format_set_align(f, LXW_ALIGN_RIGHT);
        else if (look.alignment & Qt::AlignLeft)
            format_set_align(f, LXW_ALIGN_LEFT);
        if (look.alignment & Qt::AlignVCenter)
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        else if (look.alignment & Qt::AlignBottom)
            format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        else if (look.alignment & Qt::AlignTop)
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (!look.numberFormat.isEmpty())
            format_set_num_format(f, look.numberFormat.toUtf8().constData());
        if (look.border)
            format_set_border(f, LXW_BORDER_THIN);
        m_formats.insert(key, f);
        return f;
    }

private:
    lxw_workbook *m_wb;
    QHash<QString, lxw_format *> m_formats;
};

QString sheetName(const QString &title)
{
    QString name = title;
    for (const QChar c : {QLatin1Char('['), QLatin1Char(']'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('?'),
                          QLatin1Char('/'), QLatin1Char('\\')})
        name.replace(c, QLatin1Char('_'));
    name = name.trimmed().left(31);
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

bool isNumberPattern(const QString &format)
{
    return !format.isEmpty() && (format.contains(QLatin1Char('0')) || format.contains(QLatin1Char('#')));
}

} // namespace

bool exportExcel(const Report &report, const QString &path, const ExcelOptions &options, QString *error)
{
    const ReportTemplate &t = report.layout();
    QList<int> columns;   // visible column indexes, in order
    QList<double> columnLeft;
    double x = 0;
    for (int i = 0; i < t.grid.columns.size(); ++i) {
        if (!t.grid.columns[i].visible)
            continue;
        columns.append(i);
        columnLeft.append(x);
        x += t.grid.columns[i].width;
    }
    const int rows = report.records().count();
    if (rows + 2 > int(LXW_ROW_MAX) - 200) {
        if (error)
            *error = QStringLiteral("共 %1 条记录，超过一张 Excel 工作表能容纳的行数，没有导出。").arg(rows);
        return false;
    }
    const QFileInfo target(path);
    if (!target.absoluteDir().exists()) {
        if (error)
            *error = QStringLiteral("文件夹 %1 不存在，文件没有导出。").arg(QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }

    // The library writes into a private folder; the finished workbook then
    // replaces the target in one checked step (see writeWholeFile).
    desk::StagedFile staged(QStringLiteral("report.xlsx"));
    if (!staged.isValid(error))
        return false;
    QByteArray tmpdir = QFile::encodeName(staged.stagingFolder());
    lxw_workbook_options wbOptions{};
    wbOptions.constant_memory = LXW_FALSE;
    wbOptions.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(staged.stagingPath()).constData(), &wbOptions);
    if (!wb) {
        if (error)
            *error = desk::stagingFailureText(staged.stagingFolder(), path, QStringLiteral("无法建立工作簿"));
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName(report.title()).toUtf8().constData());
    FormatCache formats(wb);
    lxw_row_t r = 0;
    const int lastCol = std::max(0, int(columns.size()) - 1);

    auto styled = [&](const CellLook &look) -> lxw_format * {
        if (!options.styles && !options.borders)
            return nullptr;
        CellLook l = look;
        if (!options.styles) {
            l = CellLook();
            l.font = QFont();
            l.font.setFamily(QString());
        }
        l.border = options.borders && look.border;
        return formats.get(l);
    };

    auto writeSections = [&](SectionKind kind) {
        for (const Section &s : t.sections) {
            if (s.kind != kind || !s.visible)
                continue;
            // Controls of one line (by their top) go into one Excel row, each
            // into the grid column below its left edge.
            std::map<int, std::map<int, std::pair<QString, const Control *>>> lines;
            for (const Control &c : s.controls) {
                if (!c.visible || c.kind == ControlKind::Line)
                    continue;
                const QString text = report.controlText(c);
                if (text.isEmpty())
                    continue;
                int col = 0;
                for (int k = 0; k < columnLeft.size(); ++k)
                    if (c.rect.x() + 0.01 >= columnLeft[k])
                        col = k;
                auto &cell = lines[int(c.rect.y() * 10 + 0.5)][col];
                cell.first = cell.first.isEmpty() ? text : cell.first + QLatin1Char(' ') + text;
                cell.second = &c;
            }
            for (const auto &[top, cells] : lines) {
                for (auto it = cells.begin(); it != cells.end(); ++it) {
                    const Control &c = *it->second.second;
                    CellLook look{c.font, c.textColour, c.backColour, c.alignment, QString(), false, false};
                    lxw_format *f = options.styles ? formats.get(look) : nullptr;
                    const int first = it->first;
                    auto nextIt = std::next(it);
                    const int limit = nextIt == cells.end() ? lastCol : nextIt->first - 1;
                    int last = first;
                    for (int k = first + 1; k <= limit; ++k)
                        if (columnLeft[k] < c.rect.x() + c.rect.width() - 0.01)
                            last = k;
                    const QByteArray utf8 = it->second.first.toUtf8();
                    if (options.styles && last > first)
                        worksheet_merge_range(ws, r, lxw_col_t(first), r, lxw_col_t(last), utf8.constData(), f);
                    else
                        worksheet_write_string(ws, r, lxw_col_t(first), utf8.constData(), f);
                }
                ++r;
            }
        }
    };

    if (options.sections)
        writeSections(SectionKind::Header);

    for (int k = 0; k < columns.size(); ++k) {
        const Column &c = t.grid.columns[columns[k]];
        worksheet_set_column(ws, lxw_col_t(k), lxw_col_t(k), std::max(1.0, c.width * 37.8 / 7.0), nullptr);
        CellLook look{c.titleBox.font, c.titleBox.textColour, t.grid.titleBackColour, c.titleBox.alignment,
                      QString(), true, true};
        const QString caption = c.titleBox.visible ? c.titleBox.text : QString();
        worksheet_write_string(ws, r, lxw_col_t(k), caption.toUtf8().constData(), styled(look));
    }
    const lxw_row_t titleRow = r;
    if (!columns.isEmpty())
        ++r;

    const RecordSet &records = report.records();
    for (int row = 0; row < rows; ++row, ++r) {
        const RowFormat format = report.formatRow(row);
        for (int k = 0; k < columns.size(); ++k) {
            const int ci = columns[k];
            const Column &c = t.grid.columns[ci];
            const CellStyle &style = format.cell(ci);
            CellLook look{style.font, style.textColour,
                          style.backColour.isValid() ? style.backColour : format.rowBackColour,
                          style.alignment, QString(), false, true};
            const lxw_col_t col = lxw_col_t(k);
            if (!style.visible) {
                worksheet_write_blank(ws, r, col, styled(look));
                continue;
            }
            if (c.kind == ColumnKind::CheckBox) {
                if (report.checkState(row, ci) == -3)
                    worksheet_write_string(ws, r, col, "√", styled(look));
                else
                    worksheet_write_blank(ws, r, col, styled(look));
                continue;
            }
            const int fi = records.fieldIndex(c.contentBox.field);
            const FieldType type = fi >= 0 ? records.fields()[fi].type : FieldType::Text;
            const QVariant v = records.valueAt(row, fi);
            if ((type == FieldType::Integer || type == FieldType::Float) && !v.isNull()) {
                if (isNumberPattern(c.contentBox.format))
                    look.numberFormat = c.contentBox.format;
                worksheet_write_number(ws, r, col, v.toDouble(), styled(look));
            } else {
                const QString text = report.cellText(row, ci);
                if (text.isEmpty())
                    worksheet_write_blank(ws, r, col, styled(look));
                else
                    worksheet_write_string(ws, r, col, text.toUtf8().constData(), styled(look));
            }
        }
    }

    if (options.sections)
        writeSections(SectionKind::Footer);

    // The paper as the report prints: its orientation and margins, only what
    // was written, one page wide, the column titles on every page.
    const PageSetup &page = t.page;
    const double inches = marginMm(page) / 25.4;
    // Excel's paper numbers.
    static const QHash<int, uint8_t> paperNumbers = {{QPageSize::Letter, 1}, {QPageSize::A3, 8}, {QPageSize::A4, 9},
                                                     {QPageSize::A5, 11}, {QPageSize::B5, 13}};
    worksheet_set_paper(ws, paperNumbers.value(int(page.paper), 9));
    if (page.orientation == QPageLayout::Landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    worksheet_set_margins(ws, inches, inches, inches, inches);
    if (r > 0)
        worksheet_print_area(ws, 0, 0, r - 1, lxw_col_t(lastCol));
    worksheet_fit_to_pages(ws, 1, 0);
    if (!columns.isEmpty())
        worksheet_repeat_rows(ws, titleRow, titleRow);

    const lxw_error result = workbook_close(wb);
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = desk::stagingFailureText(staged.stagingFolder(), path, QString::fromUtf8(lxw_strerror(result)));
        return false;
    }
    return staged.commit(path, error);
}

} // namespace reporting
