#include "frm_sds_dzsb.h"

#include "apppaths.h"
#include "clock.h"
#include "dberror.h"
#include "dmsds.h"
#include "filingdb.h"
#include "handoff.h"
#include "loader.h"
#include "msgbox.h"
#include "relatedtransfer.h"
#include "relatedxml.h"
#include "returncurrent.h"
#include "returnxml.h"
#include "rulestransfer.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "sheetcontrol.h"
#include "wholefile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kChooser = QStringLiteral("PathChooser.bpl");
const QString kPicker = QStringLiteral("Template/730211.dll");

// The picker's columns.
enum { ColTick = 1, ColName = 3, ColStart = 5, ColEnd = 7, ColReport = 9, ColNumber = 10 };
constexpr int kFirstRow = 3;

} // namespace

TFrm_Sds_DZSB::TFrm_Sds_DZSB(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_DZSB"));
    setWindowTitle(QStringLiteral("电子申报"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    P_Main = new QWidget(this);
    P_Main->setObjectName(QStringLiteral("P_Main"));
    auto *main = new QHBoxLayout(P_Main);
    main->setContentsMargins(0, 0, 0, 0);
    cxDBTL_DZSB = new QTreeWidget;
    cxDBTL_DZSB->setObjectName(QStringLiteral("cxDBTL_DZSB"));
    cxDBTL_DZSB->setHeaderHidden(true);
    cxDBTL_DZSB->setColumnCount(1);
    main->addWidget(cxDBTL_DZSB);
    auto *right = new QVBoxLayout;
    auto *mode = new QHBoxLayout;
    mode->addWidget(new QLabel(QStringLiteral(" 申报方式")));
    cxRB_RpSb = new QRadioButton(QStringLiteral("软盘申报"));
    cxRB_RpSb->setObjectName(QStringLiteral("cxRB_RpSb"));
    cxRB_WsSb = new QRadioButton(QStringLiteral("网上申报"));
    cxRB_WsSb->setObjectName(QStringLiteral("cxRB_WsSb"));
    mode->addWidget(cxRB_RpSb);
    mode->addWidget(cxRB_WsSb);
    mode->addStretch();
    right->addLayout(mode);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral(" 文件存储路径")));
    cxBE_Path = new QLineEdit;
    cxBE_Path->setObjectName(QStringLiteral("cxBE_Path"));
    // Typed or chosen with the button; the last folder filed into comes back.
    cxBE_Path->setPlaceholderText(QStringLiteral("输入或选择文件夹"));
    pathRow->addWidget(cxBE_Path, 1);
    cxBE_PathButton = new QToolButton;
    cxBE_PathButton->setObjectName(QStringLiteral("cxBE_PathButton"));
    cxBE_PathButton->setText(QStringLiteral("..."));
    pathRow->addWidget(cxBE_PathButton);
    right->addLayout(pathRow);
    L_Missing = new QLabel;
    L_Missing->setObjectName(QStringLiteral("L_Missing"));
    L_Missing->setWordWrap(true);
    L_Missing->setStyleSheet(QStringLiteral("color: #b03000;"));
    L_Missing->hide();
    right->addWidget(L_Missing);
    Cell_BB = new gridsheet::SheetControl;
    Cell_BB->setObjectName(QStringLiteral("Cell_BB"));
    right->addWidget(Cell_BB, 1);
    auto *bar = new QHBoxLayout;
    P_Msg = new QLabel;
    P_Msg->setObjectName(QStringLiteral("P_Msg"));
    P_Msg->hide();
    bar->addWidget(P_Msg, 1);
    ICommit = new QToolButton;
    ICommit->setObjectName(QStringLiteral("ICommit"));
    ICommit->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    LCommit = new QPushButton(QStringLiteral("确定"));
    LCommit->setObjectName(QStringLiteral("LCommit"));
    LCommit->setAutoDefault(false);
    bar->addWidget(ICommit);
    bar->addWidget(LCommit);
    right->addLayout(bar);
    main->addLayout(right, 1);
    outer->addWidget(P_Main, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();
    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->hide();
    cxRB_RpSb->setChecked(true);
    resize(760, 460);

    connect(cxDBTL_DZSB, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { cxDBTL_DZSBFocusedNodeChanged(current); });
    connect(cxBE_PathButton, &QToolButton::clicked, this, &TFrm_Sds_DZSB::cxBE_PathPropertiesButtonClick);
    connect(ICommit, &QToolButton::clicked, this, &TFrm_Sds_DZSB::ICommitClick);
    connect(LCommit, &QPushButton::clicked, this, &TFrm_Sds_DZSB::ICommitClick);
    connect(Button1, &QPushButton::clicked, this, &TFrm_Sds_DZSB::Button1Click);
}

void TFrm_Sds_DZSB::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_standard = core::GVs_Sykjzk > 0 ? core::GVs_Sykjzk : 1;
    m_nsrid = core::GVs_NsrID;
    m_year = QString::number(core::GISsnd).size() == 4 ? core::GISsnd : 2008;
    m_shown = false;
    if (cxBE_Path->text().trimmed().isEmpty())
        cxBE_Path->setText(filingdb::rememberedFileFolder());
    cxDBTL_DZSB->setEnabled(true);
    InitADOQ_DZSB();
    cxDBTL_DZSB->expandAll();
    m_shown = true;
    const QString wanted = is_ParamStr.isEmpty() ? QStringLiteral("511") : is_ParamStr;
    const QList<QTreeWidgetItem *> found = cxDBTL_DZSB->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (QTreeWidgetItem *item : found) {
        if (item->data(0, Qt::UserRole).toString() == wanted) {
            if (cxDBTL_DZSB->currentItem() == item)
                cxDBTL_DZSBFocusedNodeChanged(item);
            else
                cxDBTL_DZSB->setCurrentItem(item);
            break;
        }
    }
    // The kind is the opener's: the tree only shows it.
    cxDBTL_DZSB->setEnabled(false);
    cxDBTL_DZSB->setMaximumWidth(0);
}

void TFrm_Sds_DZSB::InitADOQ_DZSB()
{
    const bool was = cxDBTL_DZSB->blockSignals(true);
    cxDBTL_DZSB->clear();
    try {
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select * from ZOVO_DM_BBLX where IsBbsh = ? or IsBbsh = '0' "
                                                             "order by xh, lxdm"),
                                              {QString::number(m_standard)});
        QHash<QString, QTreeWidgetItem *> items;
        QList<QPair<QTreeWidgetItem *, QString>> children;
        while (q.next()) {
            auto *item = new QTreeWidgetItem(QStringList(q.value(QStringLiteral("lxmc")).toString()));
            const QString code = q.value(QStringLiteral("lxdm")).toString();
            item->setData(0, Qt::UserRole, code);
            items.insert(code, item);
            children.append({item, q.value(QStringLiteral("SZDM")).toString()});
        }
        for (const auto &[item, parent] : children) {
            if (parent != QLatin1String("-1") && items.contains(parent))
                items.value(parent)->addChild(item);
            else
                cxDBTL_DZSB->addTopLevelItem(item);
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("初始化数据源错误:") + e.message());
    }
    cxDBTL_DZSB->blockSignals(was);
}

void TFrm_Sds_DZSB::cxDBTL_DZSBFocusedNodeChanged(QTreeWidgetItem *node)
{
    if (!m_shown || !node)
        return;
    m_kind = node->data(0, Qt::UserRole).toString();
    InitCell();
}

void TFrm_Sds_DZSB::InitCell()
{
    m_rows = 0;
    const int opened = Cell_BB->OpenFile(desk::programFile(kPicker), QString());
    if (opened != 1) {
        static const QHash<int, QString> messages{
            {-1, QStringLiteral("读入纳税申报表模板文件出现错误，文件不存在；")},
            {-2, QStringLiteral("读入纳税申报表模板文件出现错误，文件操作错误；")},
            {-3, QStringLiteral("读入纳税申报表模板文件出现错误，文件格式错误；")},
            {-4, QStringLiteral("读入纳税申报表模板文件出现错误，密码错误；")},
            {-5, QStringLiteral("读入纳税申报表模板文件出现错误，不能打开高版本文件；")},
            {-6, QStringLiteral("读入纳税申报表模板文件出现错误，不能打开特定版本文件；")},
            {-99, QStringLiteral("读入纳税申报表模板文件出现错误，不能下载文件；")}};
        core::ShowMessageOK(messages.value(opened));
        P_Main->setEnabled(false);
        return;
    }
    Cell_BB->LocalizeControl(2052);
    Cell_BB->setBorder(0);
    Cell_BB->ShowSheetLabel(0, 0);
    Cell_BB->ShowTopLabel(0, 0);
    Cell_BB->ShowSideLabel(0, 0);
    Cell_BB->ShowHScroll(0, 0);
    Cell_BB->SetFixedRow(1, -1);
    Cell_BB->SetFixedCol(1, -1);
    Cell_BB->SetSheetHideZero(1, 0);
    Cell_BB->SetSelectMode(0, 0);
    Cell_BB->setAllowDbClickSideLabel(false);
    Cell_BB->setAllowDbClickTopLabel(false);
    Cell_BB->setAllowSizeRowInGrid(false);
    Cell_BB->setAllowSizeColInGrid(false);
    Cell_BB->setWndBkColor(0xFDF0DB);

    QList<int> reports;
    if (m_kind == QLatin1String("511"))
        reports = {kAnnualReturn, kRelatedParty};
    else if (m_kind == QLatin1String("510"))
        reports = {51001};
    else if (m_kind == QLatin1String("企业所得税"))
        reports = {kAnnualReturn, 51001};
    else if (m_kind == QLatin1String("1"))
        reports = {101, 102, 103};
    else if (m_kind == QLatin1String("2"))
        reports = {201, 202, 203};
    else if (m_kind == QLatin1String("财务报表"))
        reports = m_standard == 1 ? QList<int>{101, 102, 103} : QList<int>{201, 202, 203};
    if (reports.isEmpty())
        return;
    // A return never built, or built from figures saved since, is brought
    // current first, so that the picker lists the return that will be filed.
    // A failure here is told when the user files.
    if (reports.contains(kAnnualReturn))
        bringReturnCurrent(true);
    fillPicker(reports, QHash<int, bool>());
    const QString missing = reports.contains(kRelatedParty) ? missingCover() : QString();
    L_Missing->setText(missing);
    L_Missing->setVisible(!missing.isEmpty());
}

QString TFrm_Sds_DZSB::missingCover() const
{
    try {
        QSqlQuery q = core::DMSds->Conn->exec(
            QStringLiteral("select count(*), sum(case when bbid = 601 then 1 else 0 end) from Zovo_2008glywbb where nsrid = ? and ssnd = ? "
                           "and bbid between 601 and 610"),
            {m_nsrid, m_year});
        if (!q.next() || q.value(0).toInt() == 0 || q.value(1).toInt() > 0)
            return QString();
    } catch (const sqlsrv::DbError &) {
        return QString();   // the picker told what it could not read
    }
    return QStringLiteral("关联业务往来报告表没有列入申报：已录入了其中的表格，但它的“封面”还没有保存。"
                          "请在菜单“报表”的“关联业务往来报告表”中打开“封面”，填写并保存后再来申报。");
}

void TFrm_Sds_DZSB::fillPicker(const QList<int> &reports, const QHash<int, bool> &ticks)
{
    for (int i = 0; i < m_rows; ++i) {
        const int row = kFirstRow + 2 * i;
        Cell_BB->SetCellDouble(ColTick, row, 0, 0);
        for (int col : {ColName, ColStart, ColEnd, ColReport, ColNumber})
            Cell_BB->SetCellString(col, row, 0, QString());
    }
    m_rows = 0;
    QStringList ids;
    for (int r : std::as_const(reports))
        ids << QString::number(r);
    try {
        QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select BbMc, Qr, Zr, BBID, SBBH from vZoVo_2008NsSbb "
                                                             "where NsrId = ? and SsNd = ? and BbId in (%1) order by BBID desc")
                                                  .arg(ids.join(QLatin1Char(','))),
                                              {m_nsrid, m_year});
        int row = kFirstRow;
        while (q.next()) {
            Cell_BB->SetRowUnhidden(row, row);
            const int report = q.value(3).toInt();
            const bool tick = ticks.contains(report) ? ticks.value(report) : m_kind == QLatin1String("511");
            Cell_BB->SetCellDouble(ColTick, row, 0, tick ? 1 : 0);
            Cell_BB->SetCellString(ColName, row, 0, q.value(0).toString());
            Cell_BB->SetCellString(ColStart, row, 0, q.value(1).toString());
            Cell_BB->SetCellString(ColEnd, row, 0, q.value(2).toString());
            Cell_BB->SetCellString(ColReport, row, 0, QString::number(q.value(3).toInt()));
            Cell_BB->SetCellString(ColNumber, row, 0, QString::number(q.value(4).toInt()));
            for (int col : {ColName, ColStart, ColEnd})
                Cell_BB->SetCellAlign(col, row, 0, 33);
            Cell_BB->SetRowHeight(row, 22, 0);
            m_base.ssqr = q.value(1).toString();
            m_base.sszr = q.value(2).toString();
            ++m_rows;
            row += 2;
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

void TFrm_Sds_DZSB::cxBE_PathPropertiesButtonClick()
{
    QString message;
    core::TFrm_Sds_Base *chooser = core::Load_bpl_form(kChooser, QStringLiteral("Frm_FolderDialog"), message);
    if (message != QLatin1String("0") || !chooser) {
        core::ShowMessageOK(message);
        return;
    }
    chooser->setProperty("Hint", cxBE_Path->text());
    chooser->exec();
    const QString chosen = chooser->property("Hint").toString();
    if (chosen != QLatin1String("isDir"))
        cxBE_Path->setText(chosen);
    core::freeForm(chooser);
    core::unLoad_bpl(kChooser);
}

void TFrm_Sds_DZSB::setenable(bool on)
{
    ICommit->setEnabled(on);
    LCommit->setEnabled(on);
}

void TFrm_Sds_DZSB::DisplayMessage(const QString &text)
{
    // The status line paints during long work, but clicks wait until it is
    // over: the return's rebuild and the transfers hold transactions that a
    // click (closing the form, another save) must not land in.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    P_Msg->setText(text);
    P_Msg->setVisible(!text.isEmpty());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TFrm_Sds_DZSB::ticked(int row) const
{
    return row < kFirstRow + 2 * m_rows && Cell_BB->GetCellDouble(ColTick, row, 0) == 1;
}

int TFrm_Sds_DZSB::reportAt(int row) const
{
    return Cell_BB->GetCellString(ColReport, row, 0).toInt();
}

bool TFrm_Sds_DZSB::bringReturnCurrent(bool quiet, bool *rebuilt)
{
    if (rebuilt)
        *rebuilt = false;
    // The return's flag goes out of date with every save of a figure it is
    // built from; filing brings it current itself, as printing and exporting
    // it do, instead of sending the user away to rebuild it by hand.
    if (ZovoCheckIsCalNstz(m_nsrid, m_year) != 0 && ZovoCheckIsCalSbb(m_nsrid, m_year) != 0)
        return true;
    DisplayMessage(QStringLiteral("正在计算并生成年度申报表..."));
    QString rebuildError;
    returnmaster::ReturnCurrency result;
    try {
        result = returnmaster::bringReturnCurrent(m_nsrid, m_year, [&] {
            return returnmaster::rebuildReturn(m_nsrid, m_year, &rebuildError, [this](const QString &report) {
                DisplayMessage(QStringLiteral("正在生成年度申报表：") + report);
            });
        });
    } catch (const sqlsrv::DbError &e) {
        rebuildError = e.message();
    } catch (const std::exception &e) {
        rebuildError = QString::fromUtf8(e.what());
    }
    DisplayMessage(QString());
    if (rebuilt)
        *rebuilt = result.rebuilt;
    if (result.current)
        return true;
    if (quiet)
        return false;
    if (!result.calcError.isEmpty())
        core::ShowMessageOK(QStringLiteral("纳税调整计算失败：") + result.calcError
                            + QStringLiteral("\n年度申报表没有更新，本次没有申报。"));
    else if (!rebuildError.isEmpty())
        core::ShowMessageOK(rebuildError + QStringLiteral("\n本次没有申报。"));
    else
        core::ShowMessageOK(QStringLiteral("年度申报表数据已过期，请先重新生成年度申报表！"));
    return false;
}

void TFrm_Sds_DZSB::saveLog(const QString &fileName, const QString &text)
{
    // The log is a help for the support desk; a failure to keep it is not the user's concern.
    desk::writeWholeFile(QDir(desk::userFolder()).filePath(fileName), text.toUtf8());
}

bool TFrm_Sds_DZSB::MakeRpSb()
{
    const QString path = m_fileName;
    DisplayMessage(QStringLiteral("初始化Xml文件..."));
    QString message;
    bool ok = false;
    efiling::ReturnXml xml(m_nsrid, m_year, m_kind, m_base);
    try {
        efiling::GenBase(m_base, m_nsrid, desk::clock().today());
        xml.setDisplay([this](const QString &t) { DisplayMessage(t); });
        ok = xml.write(path, &message);
    } catch (const sqlsrv::DbError &e) {
        message = e.message();
    }
    DisplayMessage(QString());
    if (!ok) {
        // What was built so far goes to the error log for the support desk.
        Memo1->setPlainText(xml.text());
        saveLog(QStringLiteral("ErrorXml.Log"), Memo1->toPlainText());
        core::ShowMessageOK(message);
        return false;
    }
    core::ShowMessageOK(filingdb::fileFilingDone(path));
    return true;
}

void TFrm_Sds_DZSB::GenGlywxml(QString &result)
{
    // The status memo becomes this export's run log.
    QStringList log;
    efiling::RelatedPartyXml xml(m_nsrid, m_year, log);
    xml.setDisplay([this](const QString &t) { DisplayMessage(t); });
    result = xml.GenGlywxml(cxBE_Path->text().trimmed());
    Memo1->setPlainText(log.join(QLatin1Char('\n')));
    saveLog(QStringLiteral("glyw.log"), Memo1->toPlainText());
}

void TFrm_Sds_DZSB::MakeGlywDzsb(QString &result)
{
    result = efiling::RelatedPartyTransfer(m_nsrid, m_year).MakeGlywDzsb();
}

void TFrm_Sds_DZSB::MakeWsSb(QString &result)
{
    QStringList log;
    efiling::RulesTransfer transfer(m_nsrid, m_year, m_kind, m_base, log);
    transfer.setDisplay([this](const QString &t) { DisplayMessage(t); });
    result = transfer.MakeWsSb();
    for (const QString &line : std::as_const(log))
        Memo1->appendPlainText(line);
}

bool TFrm_Sds_DZSB::callDzsb(const QString &moduleCode)
{
    return filingdb::callDzsb(moduleCode, [this](const QString &t) { DisplayMessage(t); });
}

void TFrm_Sds_DZSB::Button1Click()
{
    callDzsb(QStringLiteral("51ZOVO"));
}

void TFrm_Sds_DZSB::ICommitClick()
{
    const bool fileMode = cxRB_RpSb->isChecked();
    if (fileMode && cxBE_Path->text().trimmed().isEmpty()) {
        core::ShowMessageOK(QStringLiteral("请输入软盘申报文件存储路径！"));
        cxBE_Path->setFocus();
        return;
    }
    if (m_rows == 0) {
        core::ShowMessageOK(QStringLiteral("没有需要电子申报的申报数据！"));
        return;
    }
    bool any = false;
    for (int i = 0; i < m_rows && !any; ++i)
        any = ticked(kFirstRow + 2 * i);
    if (!any) {
        core::ShowMessageOK(QStringLiteral("没有选择申报数据！"));
        return;
    }
    // Filing without the related-party report that was entered is asked, not done unseen.
    if (const QString missing = missingCover(); !missing.isEmpty() && m_kind == QLatin1String("511")
        && core::ShowMessageYESNO(missing + QStringLiteral("\n\n本次申报不包括关联业务往来报告表，是否继续？"), 2) != 1)
        return;
    // The writer is chosen by the report id of the row: the picker shows the
    // names the catalogue gives the reports.
    const bool annual = (ticked(3) && reportAt(3) == kAnnualReturn) || (ticked(5) && reportAt(5) == kAnnualReturn);
    if (annual) {
        bool rebuilt = false;
        if (!bringReturnCurrent(false, &rebuilt))
            return;
        if (rebuilt) {
            // The rebuilt return has a new declaration number and maybe a new
            // period: the picker shows it again with the user's ticks.
            QHash<int, bool> ticks;
            QList<int> reports;
            for (int i = 0; i < m_rows; ++i) {
                const int row = kFirstRow + 2 * i;
                ticks.insert(reportAt(row), ticked(row));
                reports << reportAt(row);
            }
            if (!reports.contains(kAnnualReturn))
                reports << kAnnualReturn;
            fillPicker(reports, ticks);
        }
    }
    if (fileMode) {
        QString name;
        try {
            name = efiling::ReturnXml(m_nsrid, m_year, m_kind, m_base).GetXmlFileName();
        } catch (const sqlsrv::DbError &e) {
            core::ShowMessageOK(e.message());
            return;
        }
        if (name.isEmpty()) {
            core::ShowMessageOK(QStringLiteral("未设置软盘申报文件名称!"));
            return;
        }
        QString folder = cxBE_Path->text().trimmed();
        const QString chosen = folder;
        if (!folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
            folder += QDir::separator();
        m_fileName = folder + name;
        setenable(false);
        for (int row : {3, 5}) {
            if (!ticked(row))
                continue;
            usePeriodOf(row);
            bool written = false;
            if (reportAt(row) == kAnnualReturn)
                written = MakeRpSb();
            else if (reportAt(row) == kRelatedParty) {
                QString result;
                GenGlywxml(result);
                written = result == QLatin1String("0");
            }
            // Offered next time only once a file was written there.
            if (written)
                filingdb::rememberFileFolder(chosen);
        }
        setenable(true);
        DisplayMessage(QString());
        return;
    }
    setenable(false);
    bool success = true;
    QStringList written;
    QStringList kept;   // already in the client, the user declined to replace it
    QString failed;
    for (int row : {3, 5}) {
        if (!success || !ticked(row))
            continue;
        usePeriodOf(row);
        QString result = QStringLiteral("0");
        if (reportAt(row) == kAnnualReturn)
            MakeWsSb(result);
        else if (reportAt(row) == kRelatedParty)
            MakeGlywDzsb(result);
        else
            continue;
        if (result == filingdb::kDeclined) {
            kept << reportName(row);
            continue;
        }
        success = result == QLatin1String("0");
        if (!success) {
            failed = reportName(row);
            break;
        }
        written << reportName(row);
    }
    setenable(true);
    // The client is started only after every ticked transfer succeeded.
    bool handedOver = false;
    if (success)
        handedOver = callDzsb(!ticked(3) && ticked(5) ? QStringLiteral("GLHSQJ") : QStringLiteral("51ZOVO"));
    saveLog(QStringLiteral("WsSb.Log"), Memo1->toPlainText());
    DisplayMessage(QString());
    // Every run ends with a word of what is in the client now and what is not,
    // also after a question answered No, which by itself shows nothing.
    const QString outcome = filingdb::networkFilingOutcome(written, kept, success ? QString() : failed, handedOver);
    if (!outcome.isEmpty())
        core::ShowMessageOK(outcome);
}

void TFrm_Sds_DZSB::usePeriodOf(int row)
{
    // Each report is filed for its own period: the related-party report
    // always covers the whole year, the annual return the firm's period.
    m_base.ssqr = Cell_BB->GetCellString(ColStart, row, 0);
    m_base.sszr = Cell_BB->GetCellString(ColEnd, row, 0);
}

QString TFrm_Sds_DZSB::reportName(int row) const
{
    return Cell_BB->GetCellString(ColName, row, 0);
}
