// 预缴申报表.
#include "frm_yjsbb.h"

#include "apppaths.h"
#include "dialogservice.h"
#include "dmsds.h"
#include "msgbox.h"
#include "settingsio.h"
#include "sheetcontrol.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

TFrm_YjSbb::TFrm_YjSbb(QWidget *parent)
    : core::TFrm_Sds_Base(parent), m_periods(new QListWidget(this)), m_sheet(new gridsheet::SheetControl(this))
{
    setWindowTitle(QStringLiteral("预缴申报表"));
    setObjectName(QStringLiteral("Frm_YjSbb"));
    m_periods->setObjectName(QStringLiteral("lb_period"));
    m_periods->setFixedWidth(120);
    m_commands = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_commands);
    buttons->setContentsMargins(0, 0, 0, 0);
    const QList<std::pair<QString, void (TFrm_YjSbb::*)()>> commands = {
        {QStringLiteral("导出"), &TFrm_YjSbb::exportSheet},
        {QStringLiteral("打印"), &TFrm_YjSbb::printSheet},
        {QStringLiteral("预览"), &TFrm_YjSbb::previewSheet},
        {QStringLiteral("页面设置"), &TFrm_YjSbb::pageSetup},
    };
    for (const auto &c : commands) {
        auto *b = new QPushButton(c.first, this);
        connect(b, &QPushButton::clicked, this, [this, f = c.second] { (this->*f)(); });
        buttons->addWidget(b);
    }
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *left = new QVBoxLayout;
    left->addWidget(m_periods);
    left->addStretch();
    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(m_sheet, 1);
    auto *all = new QVBoxLayout(this);
    all->addWidget(m_commands);
    all->addLayout(body, 1);
    connect(m_periods, &QListWidget::itemClicked, this, [this] { periodClicked(); });
    // The return is worked out, never typed: a key that would type says where
    // its figures are entered, by the command a person finds on the main window.
    connect(m_sheet, &gridsheet::SheetControl::OnEditRefused, this, [this] { core::ShowMessageOK(whereEntered()); });
    setWindowState(Qt::WindowMaximized);
}

void TFrm_YjSbb::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_login = prepay::loginPeriod();
    auto &conn = *core::DMSds->Conn;
    try {
        prepay::createReturn(conn, m_login);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    const QString failed = prepay::computeReturn(conn, m_login);
    if (!failed.isEmpty())
        core::ShowMessageOK(failed);
    initleft();
    m_templateOpen = initcell();
    if (!m_sized) {
        // The whole form at once, or the size the user last left it at
        // (a window manager may not maximise a dialog at all).
        m_sized = true;
        core::restoreWindowSize(this, fittingSize());
    }
    for (int row = 0; row < m_periods->count(); ++row) {
        const prepay::Period p = periodOfRow(row);
        if (p.start == m_login.start && p.end == m_login.end)
            m_periods->setCurrentRow(row);
    }
    inputCell(m_login.start, m_login.end);
}

QSize TFrm_YjSbb::fittingSize() const
{
    // The sheet's columns and rows as they show, beside the period list and
    // under the commands, with room for the frame of the sheet.
    int width = 0, height = 0;
    if (m_templateOpen) {
        for (int c = 1; c < m_sheet->GetCols(0); ++c)
            width += m_sheet->GetColWidth(c, 0);
        for (int r = 1; r < m_sheet->GetRows(0); ++r)
            if (!m_sheet->IsRowHidden(r, 0))
                height += m_sheet->GetRowHeight(r, 0);
    }
    const QMargins m = layout()->contentsMargins();
    const int spacing = 2 * qMax(0, layout()->spacing());
    const int commands = m_commands->sizeHint().height();
    return QSize(m.left() + m_periods->width() + spacing + width + 40 + m.right(),
                 m.top() + commands + spacing + height + 40 + m.bottom());
}

void TFrm_YjSbb::done(int result)
{
    core::keepWindowSize(this);
    core::TFrm_Sds_Base::done(result);
}

void TFrm_YjSbb::initleft()
{
    m_periods->clear();
    const bool monthly = m_login.mode == 2;
    const int count = monthly ? 12 : 4;
    for (int n = 1; n <= count; ++n)
        m_periods->addItem(monthly ? QStringLiteral(" %1月份").arg(n) : QStringLiteral("第%1季度").arg(n));
    m_periods->setFixedHeight(monthly ? 315 : 105);
}

prepay::Period TFrm_YjSbb::periodOfRow(int row) const
{
    prepay::Period p = m_login;
    const bool monthly = m_login.mode == 2;
    p.quarter = monthly ? 0 : row + 1;
    prepay::GetSsqzr(monthly ? 2 : 1, m_login.year, row + 1, p.start, p.end);
    return p;
}

bool TFrm_YjSbb::initcell()
{
    const int result = m_sheet->OpenFile(desk::programFile(QStringLiteral("Template/510.dll")), QString());
    if (result == 1) {
        m_sheet->LocalizeControl(2052);
        m_sheet->SetCurSheet(0);
        m_sheet->ShowSideLabel(0, 0);
        m_sheet->ShowTopLabel(0, 0);
        m_sheet->ShowSheetLabel(0, 0);
        m_sheet->setWndBkColor(0x00FFFFFF);
        m_sheet->MoveToCell(1, 1);
        return true;
    }
    static const QMap<int, QString> messages = {
        {-1, QStringLiteral("文件不存在；")},   {-2, QStringLiteral("文件操作错误；")},
        {-3, QStringLiteral("文件格式错误；")}, {-4, QStringLiteral("密码错误；")},
        {-5, QStringLiteral("不能打开高版本文件；")}, {-6, QStringLiteral("不能打开特定版本文件；")},
        {-99, QStringLiteral("不能下载文件；")}};
    if (messages.contains(result))
        core::ShowMessageOK(QStringLiteral("读入纳税申报表模板文件出现错误，") + messages.value(result));
    return false;
}

void TFrm_YjSbb::inputCell(const QString &start, const QString &end)
{
    if (!m_templateOpen)
        return;
    prepay::Period p = m_login;
    p.start = start;
    p.end = end;
    p.quarter = m_login.mode == 2 ? 0 : prepay::quarterOfMonth(prepay::monthOf(start));
    auto &conn = *core::DMSds->Conn;
    QString number, name;
    try {
        QSqlQuery q = conn.exec(QStringLiteral("select NSRSBH, NSRMC from JDYJ_Dj_Nsrxx where NSRID = ?"), {p.nsrid});
        if (q.next()) {
            number = q.value(0).toString();
            name = q.value(1).toString();
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    auto ymd = [](const QString &d) {
        return d.left(4) + QStringLiteral("年") + d.mid(5, 2) + QStringLiteral("月") + d.mid(8, 2) + QStringLiteral("日");
    };
    // The heading as the published form prints it: full-width colons, the
    // period's two dates joined by "至".
    m_sheet->SetCellString(1, 2, 0, QStringLiteral("税款所属期间：") + ymd(start) + QStringLiteral("至") + ymd(end));
    m_sheet->SetCellString(1, 3, 0, QStringLiteral("纳税人识别号：") + number);
    m_sheet->SetCellString(1, 4, 0, QStringLiteral("纳税人名称：") + name);
    for (int row = 7; row <= 14; ++row) {
        if (row <= 12)
            m_sheet->SetCellDouble(4, row, 0, 0);
        m_sheet->SetCellDouble(5, row, 0, 0);
    }
    prepay::StoredReturn r;
    try {
        r = prepay::readReturn(conn, p);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
    for (int row = 7; row <= 14; ++row) {
        const prepay::ReturnLine *l = r.line(row);
        if (!l)
            continue;
        if (l->dataType == QLatin1String("STRING")) {
            m_sheet->SetCellString(4, row, 0, l->bqje);
            m_sheet->SetCellString(5, row, 0, l->ljje);
        } else {
            if (row < 13)
                m_sheet->SetCellDouble(4, row, 0, l->bqje.trimmed().toDouble());
            m_sheet->SetCellDouble(5, row, 0, l->ljje.trimmed().toDouble());
        }
    }
    m_sheet->CalculateAll();
    m_sheet->update();
}

QString TFrm_YjSbb::whereEntered() const
{
    const QString head = QStringLiteral("预缴申报表由预缴数据计算生成，不能在表上修改。");
    QString command;
    try {
        // The button of the prepayment main window that opens the data entry.
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select mc from ZOVO_DM_MainFormCon1 where lx = '10' and nd = ? "
                                                             "and yxbz = 1 and formName = 'TFrm_YjMain' and mc <> '' "
                                                             "order by case when ConName like 'IDhtMain%' then 0 else 1 end, id"),
                                              {m_login.year});
        if (q.next())
            command = q.value(0).toString().trimmed();
    } catch (const sqlsrv::DbError &) {
        // Where the figures are entered is a help; without it the general word stands.
    }
    if (command.isEmpty())
        return head + QStringLiteral("请在预缴数据中录入本期数据，再打开本表。");
    return head + QStringLiteral("本期的数据请在主窗口点击“%1”录入，再打开本表。").arg(command);
}

void TFrm_YjSbb::periodClicked()
{
    const prepay::Period p = periodOfRow(m_periods->currentRow());
    inputCell(p.start, p.end);
    m_sheet->setFocus();
}

void TFrm_YjSbb::exportSheet()
{
    // The year goes into the name with the period, so that the exports of
    // several years kept in one folder stay apart.
    const QString name = (m_login.mode == 2 ? QStringLiteral("企业所得税月度申报表_") : QStringLiteral("企业所得税季度申报表_"))
        + QString::number(m_login.year) + QStringLiteral("年")
        + (m_periods->currentItem() ? m_periods->currentItem()->text() : QString()) + QStringLiteral(".xlsx");
    const QString path = desk::dialogs().saveFileName(this, QStringLiteral("导出"), desk::exportProposal(name),
                                                      QStringLiteral("Excel文件(*.xlsx)|*.xlsx"));
    if (path.isEmpty())
        return;
    if (m_sheet->ExportExcelFileEx(path, m_sheet->GetCurSheet()))
        core::ShowMessageOK(QStringLiteral("导出成功!"));
    else
        core::ShowMessageOK(QStringLiteral("导出失败：") + m_sheet->lastError());
}

void TFrm_YjSbb::printSheet()
{
    m_sheet->PrintPara(1, 1, 0, 0);
    // A print that could not be finished says why; a cancelled one says nothing.
    if (m_sheet->PrintSheet(1, m_sheet->GetCurSheet()) != 1 && !m_sheet->lastError().isEmpty())
        core::ShowMessageOK(QStringLiteral("打印失败：") + m_sheet->lastError());
}

void TFrm_YjSbb::previewSheet()
{
    m_sheet->PrintPara(1, 1, 0, 0);
    m_sheet->PrintPreview(1, m_sheet->GetCurSheet());
}

void TFrm_YjSbb::pageSetup()
{
    m_sheet->PrintPageSetup();
}
