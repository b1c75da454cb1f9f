#include "sheetentryforms.h"

#include "apppaths.h"
#include "corekit.h"
#include "dialogservice.h"
#include "settlecalc.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "statementimport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using core::DMSds;
using core::ShowMessageOK;

namespace {

sqlsrv::SqlConnection &conn()
{
    return *DMSds->Conn;
}

QString statementName(int bbid)
{
    switch (bbid % 100) {
    case 1:
        return QStringLiteral("资产负债表");
    case 2:
        return QStringLiteral("利润表");
    case 3:
        return QStringLiteral("现金流量表");
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------
// TFrmZovoCell

TFrmZovoCell::TFrmZovoCell(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    resize(900, 640);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    B_Commit = new QPushButton(QStringLiteral("保存"), this);
    B_Commit->setObjectName(QStringLiteral("B_Commit"));
    L_input = new QPushButton(QStringLiteral("导入"), this);
    L_input->setObjectName(QStringLiteral("L_input"));
    B_Close = new QPushButton(QStringLiteral("关闭"), this);
    B_Close->setObjectName(QStringLiteral("B_Close"));
    bar->addWidget(B_Commit);
    bar->addWidget(L_input);
    bar->addStretch();
    bar->addWidget(B_Close);
    layout->addLayout(bar);
    Cell = new gridsheet::SheetControl(this);
    Cell->setObjectName(QStringLiteral("Cell"));
    layout->addWidget(Cell, 1);
    connect(B_Commit, &QPushButton::clicked, this, [this] { B_CommitClick(); });
    connect(B_Close, &QPushButton::clicked, this, [this] { B_CloseClick(); });
    connect(L_input, &QPushButton::clicked, this, [this] { L_inputClick(); });
    connect(Cell, &gridsheet::SheetControl::OnChangeCell, this, [this] { m_changed = true; });
}

TFrmZovoCell::~TFrmZovoCell() = default;

sheetbind::ReportBlock TFrmZovoCell::block() const
{
    sheetbind::ReportBlock b;
    b.bbid = ii_bbid;
    b.nsrid = ii_nsrid;
    b.sbbh = ii_sbbh;
    b.ssqr = is_ssqr;
    b.sszr = is_sszr;
    b.lbrq = is_lbrq;
    b.nsrsbh = is_nsrsbh;
    b.nsrmc = is_nsrmc;
    b.sz = is_sz;
    b.qysdsbblx = is_qysdsbblx;
    return b;
}

void TFrmZovoCell::takeBlock(const sheetbind::ReportBlock &b)
{
    ii_sbbh = b.sbbh;
}

void TFrmZovoCell::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    if (ii_nsrid == 0)
        ii_nsrid = core::GVs_NsrID;
    if (ii_bbid == 1020000)
        ii_bbid = 101;
    if (ii_sbbh == 0)
        GetSbbh();
    InitForm();
    wf_read_data();
}

void TFrmZovoCell::GetSbbh()
{
    try {
        QSqlQuery q = conn().exec(QStringLiteral("select Sbbh from ZOVO_2008NSSBB where bbid = ? and SsNd = ? and NsrId = ? "
                                                 "and v4 = ? and v5 = ?"),
                                  {ii_bbid, is_ssqr.left(4), ii_nsrid, is_ssqr, is_sszr});
        ii_sbbh = q.next() ? q.value(0).toInt() : 0;
    } catch (const sqlsrv::DbError &e) {
        ii_sbbh = 0;
        ShowMessageOK(e.message());
    }
}

void TFrmZovoCell::InitForm()
{
    is_nsrmc = core::GVs_NsrMc;
    is_nsrsbh = core::GVs_NsrSbh;
    m_opened = false;
    setWindowTitle(QString());   // no caption while no report is shown
    QString caption;
    try {
        QSqlQuery q = conn().exec(QStringLiteral("select Sheetid, bbfilename, bbmc from ZOVO_dm_bbdm where id = ?"), {ii_bbid});
        if (q.next()) {
            m_sheet = q.value(0).toInt();
            caption = q.value(2).toString();
            QString why;
            m_path = sheetbind::templatePath(desk::programFolder(), q.value(1).toString(), &why);
            if (wf_open_bb(m_path) != 0)
                return;
        }
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
        return;
    }
    setWindowTitle(caption);
    Cell->setBorder(false);
    Cell->setAllowDbClickSideLabel(false);
    Cell->setAllowSizeRowInGrid(false);
    Cell->setAllowDbClickTopLabel(false);
    Cell->setAllowSizeColInGrid(true);
    Cell->SetCurSheet(m_sheet);
    Cell->setWndBkColor(0xFFFFFF);
    Cell->ShowSideLabel(0, m_sheet);
    Cell->ShowTopLabel(0, m_sheet);
    Cell->ShowSheetLabel(0, m_sheet);
    Cell->SetFixedRow(1, -1);
    Cell->SetFixedCol(1, -1);
    Cell->SetSheetHideZero(1, m_sheet);
    Cell->MoveToCell(1, 1);
}

int TFrmZovoCell::wf_open_bb(const QString &path)
{
    // A name the catalogue gives outside Template/ is refused like a missing file.
    if (path.isEmpty() || Cell->OpenFile(path, QString()) != 1 || m_sheet < 0
        || m_sheet >= Cell->workbook().sheetCount()) {
        Cell->CloseFile();
        m_opened = false;
        ShowMessageOK(QStringLiteral("打开模版文件出错！"));
        return -1;
    }
    Cell->LocalizeControl(2052);
    Cell->SetCurSheet(m_sheet);
    if (Cell->IsSheetProtect(m_sheet) > 0)
        Cell->UnProtectSheet(m_sheet, Cell->sheetPassword());
    m_opened = true;
    return 0;
}

bool TFrmZovoCell::reopenTemplate()
{
    return wf_open_bb(m_path) == 0;
}

int TFrmZovoCell::wf_read_data()
{
    if (!m_opened)
        return -1;   // no template: nothing to fill
    sheetbind::ReportBlock b = block();
    // The sheet shows the figures as stored: a total the statement stores
    // differently from the sum of its lines (as an imported file may) is not
    // recomputed over until the user changes a figure.
    sheetbind::Profile profile;
    profile.holdStoredFigures = true;
    sheetbind::CellReport report(Cell->workbook(), conn(), core::GISsnd, b, profile);
    report.setCurrentSheet(m_sheet);
    report.setMessageSink([](const QString &m) { ShowMessageOK(m); });
    const int rc = report.readData();
    m_readIncomplete = report.readIncomplete();
    takeBlock(b);
    Cell->SaveEdit();
    Cell->CalculateAll();
    report.applyHeldFigures();
    m_read.clear();
    try {
        m_read = report.writtenValues();
    } catch (const sqlsrv::DbError &) {
        // The read's own error is told below; a save then compares with nothing read.
    }
    Cell->view()->viewport()->update();
    m_changed = false;
    if (rc != 0)
        ShowMessageOK(report.lastError());
    return rc;
}

int TFrmZovoCell::wf_write_data()
{
    // The write replaces the stored table: one read only in part would lose
    // the lines it left out.
    if (m_readIncomplete) {
        ShowMessageOK(sheetbind::CellReport::incompleteRefusal());
        return -1;
    }
    sheetbind::ReportBlock b = block();
    sheetbind::CellReport report(Cell->workbook(), conn(), core::GISsnd, b);
    report.setCurrentSheet(m_sheet);
    // Against the report as stored now: a figure only another workstation
    // changed since this sheet was read keeps its value, a figure both
    // changed is asked about naming the line and both values.
    core::StoredSave saved;
    try {
        saved = sheetbind::writeAgainstStored(report, m_read, m_path, windowTitle());
    } catch (const sqlsrv::DbError &e) {
        takeBlock(b);
        ShowMessageOK(e.message());
        return -1;
    }
    takeBlock(b);
    if (saved.outcome == core::StoredSaveOutcome::Refused) {
        ShowMessageOK(saved.refusal);
        return -1;
    }
    if (saved.outcome == core::StoredSaveOutcome::Saved)
        ShowMessageOK(QStringLiteral("保存成功！"));
    // The sheet shows what is stored now, on a fresh copy of the template.
    if (reopenTemplate()) {
        Cell->SetCurSheet(m_sheet);
        wf_read_data();
    }
    return saved.outcome == core::StoredSaveOutcome::Saved ? 0 : -1;
}

int TFrmZovoCell::B_CommitClick()
{
    if (!m_opened) {
        // Saving an empty sheet would replace the stored statement with nothing.
        ShowMessageOK(QStringLiteral("报表模版没有打开，不能保存。"));
        return -1;
    }
    // What the sheet shows is saved: each change of the user has recalculated
    // the sheet already, and a stored total nobody changed stays as stored.
    // A text the cell being typed in refused is said, and nothing is saved.
    if (Cell->SaveEdit() != 1)
        return -1;
    return wf_write_data();
}

void TFrmZovoCell::B_CloseClick()
{
    close();
}

bool TFrmZovoCell::FormCloseQuery()
{
    // A refused text still in its cell is said, and the form stays open.
    if (Cell->SaveEdit() != 1)
        return false;
    if (!m_changed || !m_opened)
        return true;
    if (core::ShowMessageYESNO(QStringLiteral("数据已经发生改变，是否保存？"), 2) != 1)
        return true;
    return B_CommitClick() == 0;
}

void TFrmZovoCell::reject()
{
    // The close box, Esc and "关闭" all end here.
    if (FormCloseQuery())
        core::TFrm_Sds_Base::reject();
}

void TFrmZovoCell::L_inputClick()
{
    if (!m_opened) {
        ShowMessageOK(QStringLiteral("报表模版没有打开，不能导入。"));
        return;
    }
    // An import replaces the statement the sheet shows: what the user typed
    // and has not saved would be gone without a word.
    if (Cell->SaveEdit() != 1)
        return;
    if (m_changed
        && core::ShowMessageYESNO(QStringLiteral("报表中有未保存的修改，导入后将以文件中的数据替换，未保存的修改将丢失。是否继续导入？"), 2)
               != 1)
        return;
    auto *dialog = qobject_cast<TFrm_cwbbinput *>(core::FindAppForm(QStringLiteral("Frm_cwbbinput")));
    if (!dialog) {
        dialog = core::newForm<TFrm_cwbbinput>(this);
        dialog->setObjectName(QStringLiteral("Frm_cwbbinput"));
        dialog->FormCreate(dialog);
    }
    dialog->ii_bbid = ii_bbid;
    const bool imported = dialog->exec() == QDialog::Accepted;
    core::freeForm(dialog);
    // Closed without importing: the sheet stays as it is, typing and all.
    if (!imported)
        return;
    GetSbbh();
    // The imported statement is shown on a fresh copy of the template, so no
    // figure of the sheet shown before stays behind and no band row repeats.
    if (reopenTemplate()) {
        Cell->SetCurSheet(m_sheet);
        wf_read_data();
    }
}

// ---------------------------------------------------------------------------
// TFrm_cwbbinput

TFrm_cwbbinput::TFrm_cwbbinput(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setWindowTitle(QStringLiteral("财务报表导入"));
    resize(520, 150);
    auto *layout = new QVBoxLayout(this);
    m_panels = new QStackedWidget(this);
    auto *filePanel = new QWidget(m_panels);
    auto *fileRow = new QHBoxLayout(filePanel);
    fileRow->addWidget(new QLabel(QStringLiteral("请选择文件："), filePanel));
    E_path = new QLineEdit(filePanel);
    E_path->setObjectName(QStringLiteral("E_path"));
    E_path->setReadOnly(true);
    fileRow->addWidget(E_path, 1);
    auto *browse = new QPushButton(QStringLiteral("浏览"), filePanel);
    browse->setObjectName(QStringLiteral("L_browse"));
    fileRow->addWidget(browse);
    auto *progressPanel = new QWidget(m_panels);
    auto *progressRow = new QVBoxLayout(progressPanel);
    progressRow->addWidget(new QLabel(QStringLiteral("正在导入  请稍后。。。"), progressPanel));
    m_bar = new QProgressBar(progressPanel);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    progressRow->addWidget(m_bar);
    m_panels->addWidget(filePanel);
    m_panels->addWidget(progressPanel);
    layout->addWidget(m_panels);
    auto *buttons = new QHBoxLayout;
    auto *format = new QPushButton(QStringLiteral("导入格式"), this);
    format->setObjectName(QStringLiteral("L_format"));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("L_ok"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("L_close"));
    buttons->addWidget(format);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_bar->setValue(m_bar->value() >= m_bar->maximum() - 1 ? m_bar->minimum() : m_bar->value() + 1);
    });
    connect(browse, &QPushButton::clicked, this, [this] { L_browseClick(); });
    connect(format, &QPushButton::clicked, this, [this] { L_formatClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { L_okClick(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
}

void TFrm_cwbbinput::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    const QStringList found = getcellpath();
    if (!found.isEmpty())
        E_path->setText(found.first());
}

QStringList TFrm_cwbbinput::getcellpath()
{
    QStringList found;
    QString kind;
    if (ii_bbid % 100 == 1)
        kind = QStringLiteral("_cwzcfzb_");
    else if (ii_bbid % 100 == 2)
        kind = QStringLiteral("_cwlrb_");
    else
        return found;   // the accounting package exports no cash-flow statement
    try {
        const QString exported = sheetbind::exportedStatement(kind, core::GISsnd);
        if (exported.isEmpty())
            return found;
        const QString converted = sheetbind::convertExported(exported, 0);
        if (!converted.isEmpty())
            found << converted;
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromStdString(e.what()));
    }
    return found;
}

QString TFrm_cwbbinput::checkpath()
{
    const QString path = E_path->text();
    if (path.isEmpty())
        return QStringLiteral("请选择报表路径！");
    if (!QFileInfo(path).isFile())
        return QStringLiteral("文件  ") + path + QStringLiteral(" 不存在");
    m_file = path;
    return QStringLiteral("0");
}

QString TFrm_cwbbinput::inputmain()
{
    const QString status = checkpath();
    if (status != QLatin1String("0"))
        return status;
    sheetbind::StatementImport run(conn(), core::GISsnd, core::GVs_NsrID, core::GVs_Sykjzk,
                                   sheetbind::ImportVariant::Dialog);
    const QString result = run.importFile(ii_bbid, m_file);
    m_note = run.disagreementReport();
    return result;
}

void TFrm_cwbbinput::showprogress(bool on)
{
    m_panels->setCurrentIndex(on ? 1 : 0);
    m_bar->setValue(m_bar->minimum());
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

void TFrm_cwbbinput::L_browseClick()
{
    const QString path = desk::dialogs().openFileName(this, QStringLiteral("财务报表导入"), QString(),
                                                      QStringLiteral("*.xls|*.xls|*.cell|*.cell"));
    if (!path.isEmpty())
        E_path->setText(path);
}

void TFrm_cwbbinput::L_formatClick()
{
    auto *form = core::newForm<TFrm_Sds_CwbbGs>(this);
    form->setObjectName(QStringLiteral("Frm_Sds_CwbbGs"));
    form->FormCreate(form);
    form->ii_bbid = ii_bbid;
    form->exec();
    core::freeForm(form);
}

void TFrm_cwbbinput::L_okClick()
{
    showprogress(true);
    const QString result = inputmain();
    showprogress(false);
    if (result == QLatin1String("0")) {
        // Totals of the file that its own lines do not add up to are named.
        ShowMessageOK(m_note.isEmpty() ? QStringLiteral("导入成功！") : QStringLiteral("导入成功！\n\n") + m_note);
        accept();
    } else {
        ShowMessageOK(result);
    }
}

// ---------------------------------------------------------------------------
// TFrm_Sds_CwbbGs

TFrm_Sds_CwbbGs::TFrm_Sds_CwbbGs(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setWindowTitle(QStringLiteral("报表格式设置"));
    resize(420, 460);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("L_title"));
    layout->addWidget(m_title);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("T_bb"));
    layout->addWidget(m_tabs);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("G_gs"));
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("保存[&S]"), this);
    save->setObjectName(QStringLiteral("L_save"));
    auto *restore = new QPushButton(QStringLiteral("恢复默认"), this);
    restore->setObjectName(QStringLiteral("L_hfmr"));
    m_close = new QPushButton(QStringLiteral("关闭[&C]"), this);
    m_close->setObjectName(QStringLiteral("L_cencel"));
    buttons->addWidget(save);
    buttons->addWidget(restore);
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { L_saveClick(); });
    connect(restore, &QPushButton::clicked, this, [this] { L_hfmrClick(); });
    connect(m_close, &QPushButton::clicked, this, [this] { L_cencelClick(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) { showStatement(i); });
}

void TFrm_Sds_CwbbGs::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count())
        m_tabs->removeTab(0);
    m_ids.clear();
    if (ii_bbid != 0) {
        m_ids << ii_bbid;
        m_title->setText(statementName(ii_bbid));
        m_tabs->hide();
        m_close->setText(QStringLiteral("关闭[&C]"));
    } else {
        const int base = core::GVs_Sykjzk == 2 ? 200 : 100;
        m_ids << base + 1 << base + 2 << base + 3;
        for (int id : std::as_const(m_ids))
            m_tabs->addTab(statementName(id));
        m_title->hide();
        m_close->setText(QStringLiteral("取消[&C]"));
    }
    getdata();
}

void TFrm_Sds_CwbbGs::getdata()
{
    qDeleteAll(m_models);
    m_models.clear();
    for (int id : std::as_const(m_ids)) {
        auto *model = new QStandardItemModel(0, 2, this);
        model->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("值")});
        QSqlQuery q = conn().exec(QStringLiteral("  SELECT * FROM Zovo_dm_cwbbgs where bbid=? order by id"), {id});
        while (q.next()) {
            auto *name = new QStandardItem(q.record().value(QStringLiteral("Ms")).toString());
            name->setEditable(false);
            name->setData(q.record().value(QStringLiteral("id")), Qt::UserRole);
            auto *value = new QStandardItem;
            value->setData(q.record().value(QStringLiteral("yhValue")).toInt(), Qt::EditRole);
            value->setData(q.record().value(QStringLiteral("yhValue")).toInt(), Qt::UserRole);
            model->appendRow({name, value});
        }
        m_models << model;
    }
    showStatement(qMax(0, m_tabs->currentIndex()));
}

void TFrm_Sds_CwbbGs::showStatement(int index)
{
    if (index < 0 || index >= m_models.size())
        return;
    m_grid->setModel(m_models.at(index));
    m_grid->setColumnWidth(0, 260);
}

QString TFrm_Sds_CwbbGs::savedata()
{
    try {
        conn().beginTrans();
        for (QStandardItemModel *model : std::as_const(m_models)) {
            for (int r = 0; r < model->rowCount(); ++r) {
                const QStandardItem *value = model->item(r, 1);
                if (value->data(Qt::EditRole) == value->data(Qt::UserRole))
                    continue;
                conn().exec(QStringLiteral("update Zovo_dm_cwbbgs set yhValue = ? where id = ?"),
                            {value->data(Qt::EditRole).toInt(), model->item(r, 0)->data(Qt::UserRole)});
            }
        }
        conn().commitTrans();
    } catch (const sqlsrv::DbError &e) {
        if (conn().inTransaction())
            conn().rollbackTrans();
        return e.message();
    }
    for (QStandardItemModel *model : std::as_const(m_models))
        for (int r = 0; r < model->rowCount(); ++r)
            model->item(r, 1)->setData(model->item(r, 1)->data(Qt::EditRole), Qt::UserRole);
    return QStringLiteral("0");
}

void TFrm_Sds_CwbbGs::L_saveClick()
{
    const QString result = savedata();
    if (result == QLatin1String("0"))
        ShowMessageOK(QStringLiteral("保存成功！"));
    else
        ShowMessageOK(QStringLiteral("保存失败：") + result);
}

QString TFrm_Sds_CwbbGs::hfmrz()
{
    try {
        if (ii_bbid != 0)
            conn().exec(QStringLiteral("UPDATE Zovo_dm_cwbbgs SET yhValue =mrValue where bbid=?"), {ii_bbid});
        else
            conn().exec(QStringLiteral("UPDATE Zovo_dm_cwbbgs SET yhValue =mrValue "));
    } catch (const sqlsrv::DbError &e) {
        return e.message();
    }
    getdata();
    return QStringLiteral("0");
}

void TFrm_Sds_CwbbGs::L_hfmrClick()
{
    if (core::ShowMessageYESNO(QStringLiteral("确定恢复默认值吗？"), 2) != 1)
        return;
    const QString result = hfmrz();
    if (result == QLatin1String("0"))
        ShowMessageOK(QStringLiteral("恢复成功!"));
    else
        ShowMessageOK(QStringLiteral("错误：") + result);
}

void TFrm_Sds_CwbbGs::L_cencelClick()
{
    reject();
}
