#include "frm_sds_nssb.h"

#include "amounts.h"
#include "apppaths.h"
#include "wholefile.h"
#include "dialogservice.h"
#include "formregistry.h"
#include "msgbox.h"
#include "progresswindow.h"
#include "queries.h"
#include "returncurrent.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "sheetcontrol.h"
#include "textutils.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcReturn, "taxdesk.return")

using core::ADO_Open;
using core::ShowMessageOK;
using returnmaster::ReturnReport;
using sqlsrv::Dataset;

namespace {

const QString kProgressName = QStringLiteral("Frm_Pro");
const QString kProgressLine = QStringLiteral("正在处理数据，请稍候 。。。");
const QString kWorkbenchName = QStringLiteral("FrmZovoMain");

QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const sqlsrv::DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// Thrown out of a progress step when the form went away during the run.
class FormGone : public std::runtime_error {
public:
    FormGone() : std::runtime_error("the return form was closed during the run") {}
};

double numberOf(const QString &text, int col, int row)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("第%1行第%2列的值“%3”不是数字").arg(row).arg(col).arg(text).toStdString());
    return d;
}

QDate dateOf(const QVariant &value, const QString &text, int col, int row)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    const QString t = text.trimmed();
    QDate d = core::parseDate(t);
    if (!d.isValid())
        d = QDate::fromString(t.left(8), QStringLiteral("yyyyMMdd"));
    if (!d.isValid())
        throw std::runtime_error(
            QStringLiteral("第%1行第%2列的值“%3”不是日期").arg(row).arg(col).arg(text).toStdString());
    return d;
}

} // namespace

QString returnmaster::templateOpenMessage(int result)
{
    const QString head = QStringLiteral("读入纳税申报表模板文件出现错误，");
    switch (result) {
    case -1: return head + QStringLiteral("文件不存在；");
    case -2: return head + QStringLiteral("文件操作错误；");
    case -3: return head + QStringLiteral("文件格式错误；");
    case -4: return head + QStringLiteral("密码错误；");
    case -5: return head + QStringLiteral("不能打开高版本文件；");
    case -6: return head + QStringLiteral("不能打开特定版本文件；");
    case -99: return head + QStringLiteral("不能下载文件；");
    default: return QString();
    }
}

TFrm_Sds_NSSB::TFrm_Sds_NSSB(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setWindowTitle(QStringLiteral("纳税申报表"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(900, 640);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("PContent"));
    outer->addWidget(m_content);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Cell_NsSb = new gridsheet::SheetControl(m_content);
    Cell_NsSb->setObjectName(QStringLiteral("Cell_NsSb"));
    layout->addWidget(Cell_NsSb, 1);

    m_bar = new QWidget(m_content);
    m_bar->setObjectName(QStringLiteral("PBottom"));
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->addStretch(1);
    auto button = [this, bar](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, m_bar);
        b->setObjectName(name);
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    B_Excel = button(QStringLiteral("B_Excel"), QStringLiteral("导出"));
    B_PageSet = button(QStringLiteral("B_PageSet"), QStringLiteral("页面设置"));
    B_Priview = button(QStringLiteral("B_Priview"), QStringLiteral("预览"));
    B_Print = button(QStringLiteral("B_Print"), QStringLiteral("打印"));
    // Borderless, shown on its own or in a host's page: the sheet needs a
    // command of its own to close it.
    B_Close = button(QStringLiteral("B_Close"), QStringLiteral("关闭"));
    layout->addWidget(m_bar);

    connect(B_Excel, &QPushButton::clicked, this, &TFrm_Sds_NSSB::B_ExcelClick);
    connect(B_PageSet, &QPushButton::clicked, this, &TFrm_Sds_NSSB::B_PageSetClick);
    connect(B_Priview, &QPushButton::clicked, this, &TFrm_Sds_NSSB::B_PriviewClick);
    connect(B_Print, &QPushButton::clicked, this, &TFrm_Sds_NSSB::B_PrintClick);
    connect(B_Close, &QPushButton::clicked, this, &TFrm_Sds_NSSB::B_CloseClick);
    connect(Cell_NsSb, &gridsheet::SheetControl::OnMouseDClick, this, &TFrm_Sds_NSSB::Cell_NsSbMouseDClick);
    // The return is worked out, never typed: a key that would type says where the line is entered.
    connect(Cell_NsSb, &gridsheet::SheetControl::OnEditRefused, this, [this](int, int row) {
        if (!m_running)
            ShowMessageOK(whereEntered(row));
    });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    // One tick per opening is all the work needs; a repeating 1 ms timer
    // would only wake the program up for nothing.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TFrm_Sds_NSSB::Timer1Timer);
}

TFrm_Sds_NSSB::~TFrm_Sds_NSSB() = default;

const ReturnReport *TFrm_Sds_NSSB::currentReport() const
{
    return m_current >= 0 && m_current < m_reports.size() ? &m_reports[m_current] : nullptr;
}

void TFrm_Sds_NSSB::setFirmAndYear(int nsrid, int year)
{
    m_nsrid = nsrid;
    m_year = year;
}

QString TFrm_Sds_NSSB::traceFile()
{
    return desk::userFolder(QStringLiteral("Log")) + QStringLiteral("/Cell.Log");
}

// ---------------------------------------------------------------- opening

void TFrm_Sds_NSSB::showEvent(QShowEvent *event)
{
    if (isWindow() && !(windowState() & Qt::WindowMaximized))
        setWindowState(windowState() | Qt::WindowMaximized);
    core::TFrm_Sds_Base::showEvent(event);
}

void TFrm_Sds_NSSB::FormShow(QObject *sender)
{
    if (m_running) {
        // The sheet and the report list are in use by the run; open again
        // once it is over (a host showing the form again after a close
        // asked meanwhile wants it shown).
        m_reopenAfterRun = true;
        m_closeAfterRun = false;
        return;
    }
    core::TFrm_Sds_Base::FormShow(sender);
    m_start = false;
    m_trace.clear();
    m_nsrid = core::GVs_NsrID;
    // A year that is not four digits long is no settlement year: work on 2008.
    m_year = core::GISsnd >= 1000 && core::GISsnd <= 9999 ? core::GISsnd : 2008;
    try {
        InitADOQ_ZOVO_DM_NSSB();
        InitCell();
        const QString wanted = is_ParamStr.trimmed();
        if (!wanted.isEmpty() && !m_reports.isEmpty()) {
            m_current = 0;
            for (int i = 0; i < m_reports.size(); ++i)
                if (QString::number(m_reports[i].bbid) == wanted) {
                    m_current = i;
                    break;
                }
            cxDBTL_NSSBChange();
        }
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    Timer1->start();
    m_start = true;
    Cell_NsSb->SetSelectMode(Cell_NsSb->GetCurSheet(), 0);
}

void TFrm_Sds_NSSB::InitADOQ_ZOVO_DM_NSSB()
{
    m_reports.clear();
    m_current = -1;
    m_reports = returnmaster::returnReports(m_year);
    m_current = m_reports.isEmpty() ? -1 : 0;
}

void TFrm_Sds_NSSB::InitCell()
{
    m_content->setEnabled(true);
    const ReturnReport *report = currentReport();
    const QString path =
        desk::programFile(QStringLiteral("Template/") + (report ? report->templateName : QString()));
    const int result = Cell_NsSb->OpenFile(path, QString());
    if (result != 1) {
        const QString message = returnmaster::templateOpenMessage(result);
        if (!message.isEmpty())
            ShowMessageOK(message);
        m_content->setEnabled(false);
        return;
    }
    Cell_NsSb->LocalizeControl(2052);
    Cell_NsSb->setWorkbookReadonly(true);
    Cell_NsSb->setBorder(0);
    Cell_NsSb->setAllowDbClickSideLabel(false);
    Cell_NsSb->setAllowSizeRowInGrid(false);
    Cell_NsSb->setAllowDbClickTopLabel(false);
    Cell_NsSb->setAllowSizeColInGrid(true);

    // Sheets of the template that belong to other enterprise types stay hidden.
    Dataset q;
    ADO_Open(q, QStringLiteral("select SHEET from ZOVO_DM_NSSB where SSND = %1 and QYLX <> '0' and QYLX <> '1' and "
                               "NSQX like '%年%' order by BBID")
                    .arg(m_year));
    for (q.first(); !q.eof(); q.next())
        Cell_NsSb->SetSheetVisible(int(q.asInteger(QStringLiteral("SHEET"))), false);
    Cell_NsSb->SetCurSheet(0);
    Cell_NsSb->MoveToCell(1, 1);
}

void TFrm_Sds_NSSB::cxDBTL_NSSBChange()
{
    const ReturnReport *report = currentReport();
    if (!report)
        return;
    const int s = report->sheet;
    Cell_NsSb->setWndBkColor(0xFFFFFF);
    Cell_NsSb->SetCurSheet(s);
    Cell_NsSb->ShowSideLabel(0, s);
    Cell_NsSb->ShowTopLabel(0, s);
    Cell_NsSb->ShowSheetLabel(0, s);
    Cell_NsSb->SetFixedRow(1, -1);
    Cell_NsSb->SetFixedCol(1, -1);
    Cell_NsSb->SetSheetHideZero(1, s);
    Cell_NsSb->CalculateAll();
}

void TFrm_Sds_NSSB::Timer1Timer()
{
    if (!m_start)
        return;
    m_start = false;
    QPointer<TFrm_Sds_NSSB> self(this);
    bool fill = true;
    try {
        fill = bringReturnCurrent();
        if (!self)
            return;
        if (!fill)
            // A failed calculation or run leaves the return out of date and the sheet empty.
            saveTrace();
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    if (fill)
        WriteCell();
    emit startWorkDone();
}

bool TFrm_Sds_NSSB::bringReturnCurrent(bool *rebuilt)
{
    if (rebuilt)
        *rebuilt = false;
    // Messages wait until the transaction has ended: a box shown while it
    // holds the write lock would keep other workstations waiting on it.
    QPointer<TFrm_Sds_NSSB> self(this);
    QStringList held;
    m_heldMessages = &held;
    auto showHeld = [&] {
        if (self)
            self->m_heldMessages = nullptr;
        for (const QString &text : std::as_const(held))
            ShowMessageOK(text);
    };
    try {
        const returnmaster::ReturnCurrency result = returnmaster::bringReturnCurrent(m_nsrid, m_year, [&] {
            return self && self->CalcNssb() && self;
        });
        if (!result.calcError.isEmpty()) {
            m_trace << QStringLiteral("error:") + result.calcError;
            held << result.calcError;
        }
        if (rebuilt)
            *rebuilt = result.rebuilt;
        showHeld();
        return result.current;
    } catch (...) {
        if (rebuilt)
            *rebuilt = false;
        showHeld();
        throw;
    }
}

void TFrm_Sds_NSSB::tell(const QString &text)
{
    if (m_heldMessages)
        m_heldMessages->append(text);
    else
        ShowMessageOK(text);
}

bool TFrm_Sds_NSSB::currentBeforeOutput()
{
    QPointer<TFrm_Sds_NSSB> self(this);
    try {
        if (ZovoCheckIsCalNstz(m_nsrid, m_year) != 0 && ZovoCheckIsCalSbb(m_nsrid, m_year) != 0)
            return true;
        bool rebuilt = false;
        const bool current = bringReturnCurrent(&rebuilt);
        if (!self)
            return false;
        if (!current) {
            saveTrace();
            return false;
        }
        if (rebuilt) {
            // Drawn again from the template: rows the old return filled and
            // the new one does not must not keep its figures.
            InitCell();
            if (!is_ParamStr.trimmed().isEmpty())
                cxDBTL_NSSBChange();
            WriteCell();
        }
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
        return false;
    }
    return self && m_content->isEnabled();
}

// ---------------------------------------------------------------- calculation run

void TFrm_Sds_NSSB::DisplayMessage(int, const QString &)
{
    // User input waits until the run is over: a click must not reach this
    // form or its host (whose saves would land in the run's transaction).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrm_Sds_NSSB::ShowProgressBar()
{
    QWidget *w = qobject_cast<QWidget *>(core::FindAppComponent(kProgressName));
    if (!w) {
        auto *p = new core::ProgressWindow(kProgressName, kProgressLine, QString());
        if (QScreen *screen = QGuiApplication::primaryScreen())
            p->move(screen->geometry().center() - p->rect().center());
        w = p;
    }
    w->show();
}

void TFrm_Sds_NSSB::HideProgressBar()
{
    if (QWidget *w = qobject_cast<QWidget *>(core::FindAppComponent(kProgressName))) {
        w->close();
        // Gone at once, so that the next run creates a fresh one.
        delete w;
    }
}

void TFrm_Sds_NSSB::setCommandsEnabled(bool on)
{
    m_bar->setEnabled(on);
}

bool TFrm_Sds_NSSB::CalcNssb()
{
    if (m_running)
        return false;
    QPointer<TFrm_Sds_NSSB> self(this);
    // While the run works the form can be neither closed nor printed or
    // exported: the sheet and the store are half way.
    m_running = true;
    setCommandsEnabled(false);
    ShowProgressBar();
    bool ok = false;
    QString error;
    try {
        returnmaster::ReturnRun run(m_nsrid, m_year);
        run.setProgress([self](int level, const QString &text) {
            if (!self)
                throw FormGone();
            self->DisplayMessage(level, text);
            if (!self)
                throw FormGone();
        });
        run.CalcNssb();
        ok = true;
    } catch (const FormGone &) {
        HideProgressBar();
        return false;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    HideProgressBar();
    if (!self)
        return false;
    m_running = false;
    setCommandsEnabled(true);
    if (!ok) {
        m_trace << QStringLiteral("error:") + error;
        tell(QStringLiteral("生成纳税申报表失败：") + error);
    }
    if (m_closeAfterRun) {
        // Closed while the run worked: closed now, once the caller's work on
        // the form (the return marked current, the sheet filled) is over.
        m_closeAfterRun = false;
        m_reopenAfterRun = false;
        QTimer::singleShot(0, this, [this] { close(); });
    } else if (m_reopenAfterRun) {
        m_reopenAfterRun = false;
        QTimer::singleShot(0, this, [this] { FormShow(nullptr); });
    }
    return ok;
}

// ---------------------------------------------------------------- filling the sheet

void TFrm_Sds_NSSB::WriteCell()
{
    const int cur = Cell_NsSb->GetCurSheet();
    try {
        Dataset blocks;
        const QString sql =
            QStringLiteral("select * from ZOVO_DM_NSSB_CELL where BBLX = '511' and SSND = %1 and Sheet = %2 "
                           "order by SHEET, XH")
                .arg(m_year)
                .arg(cur);
        m_trace << QStringLiteral("Sql=") + sql;
        ADO_Open(blocks, sql);
        for (blocks.first(); !blocks.eof(); blocks.next()) {
            const QString dataSql = returnmaster::replaceFirmAndYear(blocks.asString(QStringLiteral("QQUERY")), m_nsrid, m_year);
            const int blockSheet = int(blocks.asInteger(QStringLiteral("SHEET")));
            const int minRow = int(blocks.asInteger(QStringLiteral("MINROW")));
            const int maxRow = int(blocks.asInteger(QStringLiteral("MAXROW")));
            const QString mapSql = QStringLiteral("select * from ZOVO_DM_NSSB_CELLMX where BBLX = '511' and SSND = %1 "
                                                  "and SHEET = %2 and XH = %3")
                                       .arg(m_year)
                                       .arg(blockSheet)
                                       .arg(blocks.asInteger(QStringLiteral("XH")));
            m_trace << QStringLiteral("SqlData=") + dataSql << QStringLiteral("SqlMx=") + mapSql;
            if (dataSql.trimmed().isEmpty())
                continue;
            Dataset data;
            ADO_Open(data, dataSql);
            Dataset map;
            ADO_Open(map, mapSql);
            m_trace << QStringLiteral("DataRecord=%1").arg(data.recordCount())
                    << QStringLiteral("CellMxRecord=%1").arg(map.recordCount());
            if (data.isEmpty() || map.isEmpty())
                continue;

            int count = 0;
            for (data.first(); !data.eof(); data.next()) {
                ++count;
                const int row = minRow + count - 1;
                if (row > maxRow)
                    break;
                m_trace << QStringLiteral("Xh=%1").arg(count);
                if (Cell_NsSb->IsRowHidden(row, blockSheet))
                    Cell_NsSb->SetRowUnhidden(row, row);
                for (map.first(); !map.eof(); map.next()) {
                    const int col = int(map.asInteger(QStringLiteral("CELLCOL")));
                    const QString column = map.asString(QStringLiteral("QUERYCOL")).trimmed();
                    const int dtype = int(map.asInteger(QStringLiteral("DTYPE")));
                    if (Cell_NsSb->GetCellInput(col, row, blockSheet) == 5)
                        continue;
                    const int field = column.isEmpty() ? -1 : data.fieldIndex(column);
                    if (field < 0)
                        continue;
                    const QVariant v = data.value(data.recNo(), field);
                    const QString text = returnmaster::valueText(v);
                    const bool blank = text.trimmed().isEmpty();
                    m_trace << (blank ? QStringLiteral("Null") : text) << QStringLiteral("数据类型=%1").arg(dtype);
                    switch (dtype) {
                    case 1:
                        Cell_NsSb->D(col, row, blockSheet,
                                     blank ? 0.0 : core::DRound(numberOf(text, col, row), 0));
                        break;
                    case 2:
                        if (!blank)
                            Cell_NsSb->S(col, row, blockSheet, text);
                        break;
                    case 3:
                        if (!blank)
                            Cell_NsSb->SetCellDateTime(col, row, blockSheet,
                                                       core::dateText(dateOf(v, text, col, row)));
                        break;
                    case 4:
                        if (!blank) {
                            m_trace << QStringLiteral("ddddd=%1").arg(dtype);
                            Cell_NsSb->D(col, row, blockSheet, numberOf(text, col, row));
                            m_trace << QStringLiteral("ddddd=%1").arg(dtype);
                        }
                        break;
                    default:
                        break;
                    }
                }
            }
        }
        Cell_NsSb->CalculateAll();
        saveTrace();
    } catch (const std::exception &e) {
        ShowMessageOK(QStringLiteral("错误:") + errorText(e));
        saveTrace();
        m_content->setEnabled(false);
    }
}

void TFrm_Sds_NSSB::saveTrace()
{
    const QString path = traceFile();
    QString why;
    if (!desk::writeWholeFile(path, m_trace.join(QLatin1Char('\n')).toUtf8() + '\n', &why))
        qCWarning(lcReturn).noquote() << why;
}

// ---------------------------------------------------------------- drill-down and commands

core::TFrm_Sds_Base *TFrm_Sds_NSSB::workbench() const
{
    // The workbench this sheet is hosted in comes first: a drill-through can
    // leave a second workbench open under the same name.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *f = qobject_cast<core::TFrm_Sds_Base *>(w);
            f && f->objectName().compare(kWorkbenchName, Qt::CaseInsensitive) == 0)
            return f;
    return core::FindAppForm(kWorkbenchName);
}

std::optional<int> TFrm_Sds_NSSB::lineCategory(int row) const
{
    Dataset q;
    ADO_Open(q, QStringLiteral("select treeid from zovo_dm_nssb_ctcx where bblx = '511' and SSND = %1 and "
                               "Sheet = %2 and \"row\" = %3")
                    .arg(m_year)
                    .arg(Cell_NsSb->GetCurSheet())
                    .arg(row));
    if (q.isEmpty() || q.value(0, 0).isNull())
        return std::nullopt;
    return q.value(0, 0).toInt();
}

void TFrm_Sds_NSSB::Cell_NsSbMouseDClick(int, int row)
{
    if (m_running)
        return;
    try {
        const std::optional<int> id = lineCategory(row);
        if (!id || *id < 0)
            return;
        if (core::TFrm_Sds_Base *host = workbench())
            host->AUTORUN2(QString::number(*id));
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
}

QString TFrm_Sds_NSSB::whereEntered(int row) const
{
    const QString head = QStringLiteral("纳税申报表由录入的数据生成，不能在表上修改。");
    try {
        const int id = lineCategory(row).value_or(0);
        if (id > 0) {
            // The page as a person reaches it: the home board that opens its
            // workbench, the workbench (its caption), the tab and the page.
            Dataset page;
            // The board's tab and the caption of its button that opens the
            // workbench, from the same link row: the button that opens the
            // line's own category, else its tab, else the group's first.
            auto button = [](const QString &column) {
                QStringList choices;
                for (const char *which : {" and c.SwzbFlid = f.id", " and f.ParentId <> 0 and c.SwzbFlid = f.ParentId", ""})
                    choices << QStringLiteral("(select %1 from ZOVO_DM_MainFormCon1 c join ZOVO_DM_MENUDL b "
                                              "on cast(b.ParamValue as text) = c.lx and b.YXBZ = 1 where c.MenuXlId = f.Menuxlid "
                                              "and c.formName = 'TFrmZovoMain' and c.yxbz = 1 and c.nd = %3 "
                                              "and c.ConName like 'PMainI%'%2 order by c.id limit 1)")
                                   .arg(column, QLatin1String(which));
                return QStringLiteral("coalesce(%1, '')").arg(choices.join(QStringLiteral(", ")));
            };
            ADO_Open(page, (QStringLiteral("select f.mc, coalesce(t.mc, ''), coalesce(g.mc, ''), ") + button(QStringLiteral("b.mc"))
                            + QStringLiteral(", ") + button(QStringLiteral("c.mc"))
                            + QStringLiteral(" from ZOVO_DM_SWZBFL f "
                                             "left join ZOVO_DM_SWZBFL t on t.id = f.ParentId and f.ParentId <> 0 "
                                             "left join zovo_dm_menuxl g on g.id = f.Menuxlid where f.id = %1"))
                               .arg(id)
                               .arg(m_year));
            if (!page.isEmpty()) {
                auto text = [&page](int c) { return page.value(0, c).toString().trimmed(); };
                auto quoted = [](const QString &t) { return QStringLiteral("“") + t + QStringLiteral("”"); };
                // Where a person looks: the tab of the main window, the button
                // on it (its caption, not the caption of the window it opens),
                // then the page of that window.
                QString where;
                if (text(3).isEmpty())
                    where = QStringLiteral("到") + quoted(text(2)) + QStringLiteral("窗口");
                else if (text(4).isEmpty())
                    where = QStringLiteral("到主窗口") + quoted(text(3)) + QStringLiteral("页打开") + quoted(text(2)) + QStringLiteral("窗口");
                else
                    where = QStringLiteral("到主窗口") + quoted(text(3)) + QStringLiteral("页，点击") + quoted(text(4))
                            + QStringLiteral("打开") + quoted(text(2)) + QStringLiteral("窗口");
                const QString at = (text(1).isEmpty() ? QString() : quoted(text(1)) + QStringLiteral("下的")) + quoted(text(0));
                return head + QStringLiteral("本行的数据请") + where + QStringLiteral("，在") + at + QStringLiteral("中录入")
                    + (this->workbench() ? QStringLiteral("；双击本行可直接转到该处。") : QStringLiteral("。"));
            }
        }
    } catch (const std::exception &) {
        // Where a line comes from is a help; without it the general word stands.
    }
    return head + QStringLiteral("本行由表中其他行或其他附表计算得出，请修改它们所依据的数据。");
}

void TFrm_Sds_NSSB::B_PrintClick()
{
    if (m_running || !currentBeforeOutput())
        return;
    Cell_NsSb->PrintPara(1, 1, 0, 0);
    // A print that could not be finished (a file that could not be written) says so.
    if (Cell_NsSb->PrintSheet(1, Cell_NsSb->GetCurSheet()) != 1 && !Cell_NsSb->lastError().isEmpty())
        ShowMessageOK(QStringLiteral("打印失败：") + Cell_NsSb->lastError());
}

void TFrm_Sds_NSSB::B_PriviewClick()
{
    if (m_running || !currentBeforeOutput())
        return;
    Cell_NsSb->PrintPara(1, 1, 0, 0);
    Cell_NsSb->PrintPreview(1, Cell_NsSb->GetCurSheet());
}

void TFrm_Sds_NSSB::B_PageSetClick()
{
    if (m_running)
        return;
    Cell_NsSb->PrintPageSetup();
}

void TFrm_Sds_NSSB::B_ExcelClick()
{
    if (m_running || !currentBeforeOutput())
        return;
    const ReturnReport *report = currentReport();
    const QString preset = desk::exportProposal((report ? report->bbmc : QString()) + QStringLiteral(".xlsx"));
    const QString file = desk::dialogs().saveFileName(this, QStringLiteral("导出"), preset,
                                                      QStringLiteral("Excel文件(*.xlsx)|*.xlsx"));
    if (file.isEmpty())
        return;
    if (Cell_NsSb->ExportExcelFileEx(file, Cell_NsSb->GetCurSheet()) == 1)
        ShowMessageOK(QStringLiteral("导出成功!"));
    else
        // A failed export says so rather than staying silent.
        ShowMessageOK(QStringLiteral("导出失败：") + Cell_NsSb->lastError());
}

// ---------------------------------------------------------------- closing

void TFrm_Sds_NSSB::B_CloseClick()
{
    close();
}

void TFrm_Sds_NSSB::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // Closing in the middle of a run would free what the run still uses:
        // the close is kept and made once the run is over.
        keepCloseForAfterRun();
        event->ignore();
        return;
    }
    core::TFrm_Sds_Base::closeEvent(event);
}

void TFrm_Sds_NSSB::done(int result)
{
    if (m_running) {
        keepCloseForAfterRun();   // as closeEvent
        return;
    }
    core::TFrm_Sds_Base::done(result);
}

void TFrm_Sds_NSSB::keepCloseForAfterRun()
{
    m_closeAfterRun = true;
    m_reopenAfterRun = false;
}
