/*
 * Shows the firm's tax adjustment list in a report viewer and lets it be printed, previewed and
 * exported to Excel. FormShow reads the firm's name and loads the template with the name and year
 * as parameters. It then builds the list with setQueryToCds, prunes it with ClearNullData and only
 * then starts the viewer. The report's fetch handler copies m_list into the report records, so the
 * list must be final before the viewer starts. The preview stops the viewer, switches the report
 * to black, previews, then restores the screen colours and restarts.
 */
#include "frm_sds_tzxmmxb.h"

#include "apppaths.h"
#include "dialogservice.h"
#include "dmsds.h"
#include "msgbox.h"
#include "reportoutput.h"
#include "sharedglobals.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QVBoxLayout>

TFrm_Sds_TzxmMxb::TFrm_Sds_TzxmMxb(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_TzxmMxb"));
    setWindowTitle(QStringLiteral("调整事项明细表"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *commands = new QHBoxLayout;
    commands->addStretch();
    // Each tuple ties a button member to its caption, object name and shortcut; the shortcut calls
    // click(), so keyboard and mouse both go through the clicked connections made below.
    for (auto [button, caption, name, keys] :
         {std::tuple{&L_print, "打印", "L_print", "Ctrl+Alt+P"}, std::tuple{&L_printview, "预览", "L_printview", "Ctrl+V"},
          std::tuple{&L_putout, "导出", "L_putout", "Ctrl+U"}}) {
        *button = new QPushButton(QString::fromUtf8(caption));
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setAutoDefault(false);
        QPushButton *b = *button;
        new QShortcut(QKeySequence(QLatin1String(keys)), this, [b] { b->click(); });
        commands->addWidget(b);
    }
    layout->addLayout(commands);
    GRD_Viewer = new reporting::ReportViewer(this);
    GRD_Viewer->setObjectName(QStringLiteral("GRD_Viewer"));
    layout->addWidget(GRD_Viewer, 1);
    connect(L_print, &QPushButton::clicked, this, &TFrm_Sds_TzxmMxb::L_printClick);
    connect(L_printview, &QPushButton::clicked, this, &TFrm_Sds_TzxmMxb::L_printviewClick);
    connect(L_putout, &QPushButton::clicked, this, &TFrm_Sds_TzxmMxb::L_putoutClick);

    // Runs whenever the report fetches and appends one record per line of m_list; the field names
    // must match the report's own, and "Datatype" alone is capitalised.
    GRD.setFetchHandler([this](reporting::Report &r) {
        reporting::RecordSet &rs = r.records();
        for (const schedules::AdjustLine &l : std::as_const(m_list)) {
            rs.append();
            rs.setValue(QStringLiteral("tzfx"), l.tzfx);
            rs.setValue(QStringLiteral("xh"), l.xh);
            rs.setValue(QStringLiteral("swzbid"), l.swzbid);
            rs.setValue(QStringLiteral("swzbmc"), l.swzbmc);
            rs.setValue(QStringLiteral("tzxmmxmc"), l.tzxmmxmc);
            rs.setValue(QStringLiteral("Datatype"), l.datatype);
            rs.setValue(QStringLiteral("value"), l.value);
            rs.post();
        }
    });
}

void TFrm_Sds_TzxmMxb::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    // The year and the firm are read from the globals on every show, so a form shown again follows
    // the current firm.
    m_year = core::GISsnd;
    m_nsrid = core::GVs_NsrID;
    core::Connection *conn = core::DMSds->Conn;
    QSqlQuery firm = conn->exec(QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID = ?"), {m_nsrid});
    m_firmName = firm.next() ? firm.value(0).toString() : QString();
    // The viewer stays stopped while the template is reloaded and the list rebuilt, and restarts
    // only once m_list holds its final lines.
    GRD_Viewer->stop();
    creatGRDRpport();
    GRD_Viewer->setReport(&GRD);
    QString error;
    // An error is shown but does not stop the form: the lines built before it are still pruned and
    // shown.
    m_list = schedules::setQueryToCds(*conn, m_nsrid, m_year, core::GVs_Sykjzk, &error);
    if (!error.isEmpty())
        core::ShowMessageOK(QStringLiteral("错误：") + error);
    // A database error while pruning is reported and the list keeps whatever lines it had at that
    // point.
    try {
        schedules::ClearNullData(*conn, m_list);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("错误：") + e.message());
    }
    changColor(2);
    GRD_Viewer->start();
}

bool TFrm_Sds_TzxmMxb::creatGRDRpport()
{
    const QString name = QStringLiteral("report\\tzxmmxb.grf");
    // A missing template gets its own message before loading is tried. Either failure leaves the
    // parameters unset, but FormShow goes on regardless.
    if (!QFileInfo::exists(reporting::Report::resolveTemplatePath(name))) {
        core::ShowMessageOK(QStringLiteral("调整项目明细表 模板丢失！"));
        return false;
    }
    if (!GRD.loadFromFile(name)) {
        core::ShowMessageOK(QStringLiteral("导入模板错误：") + GRD.errorString());
        return false;
    }
    GRD.setParameter(QStringLiteral("dwmc"), m_firmName);
    GRD.setParameter(QStringLiteral("nd"), m_year);
    return true;
}

void TFrm_Sds_TzxmMxb::changColor(int mode)
{
    // Any mode other than 2 gives black lines and titles.
    const QColor lines = mode == 2 ? QColor(185, 223, 247) : QColor(0, 0, 0);
    const QColor titles = mode == 2 ? QColor(104, 198, 190) : QColor(0, 0, 0);
    GRD.setGridColours(lines, lines, lines);
    GRD.setControlTextColour(QStringLiteral("LineTitle1"), titles);
    GRD.setControlTextColour(QStringLiteral("LineTitle2"), titles);
}

void TFrm_Sds_TzxmMxb::L_printviewClick()
{
    // The preview shows the report in black; the screen colours are restored once the preview
    // returns.
    GRD_Viewer->stop();
    changColor(1);
    reporting::showPreview(GRD, this);
    changColor(2);
    GRD_Viewer->start();
}

void TFrm_Sds_TzxmMxb::L_printClick()
{
    QString error;
    // A failed print is reported only when it gives an error text; a false result with an empty
    // text passes silently.
    if (!reporting::printReport(GRD, this, true, nullptr, &error) && !error.isEmpty())
        core::ShowMessageOK(QStringLiteral("打印失败：") + error);
}

void TFrm_Sds_TzxmMxb::L_putoutClick()
{
    const QString path = desk::dialogs().saveFileName(this, QStringLiteral("导出"), desk::exportProposal(GRD.title() + QStringLiteral(".xlsx")),
                                                      QStringLiteral("Excel文件(*.xlsx)|*.xlsx"));
    // An empty path ends the export without any message.
    if (path.isEmpty())
        return;
    QString error;
    // The export is written without sections, styles or borders.
    if (!reporting::exportExcel(GRD, path, reporting::ExcelOptions{.sections = false, .styles = false, .borders = false}, &error))
        core::ShowMessageOK(QStringLiteral("导出失败：") + error);
}
