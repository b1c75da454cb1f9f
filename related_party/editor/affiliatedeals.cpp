#include "affiliatedeals.h"

#include "affiliatechecks.h"
#include "affiliatestore.h"
#include "apppaths.h"
#include "clock.h"
#include "corekit.h"
#include "dialogservice.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "transaction.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QSqlQuery>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using core::DMSds;
using core::ShowMessageOK;

namespace {

sqlsrv::SqlConnection &conn()
{
    return *DMSds->Conn;
}

struct RelationType {
    const char *letter;
    const char *code;
    const char *text;
};

const RelationType kRelationTypes[] = {
    {"A", "01", "一方直接或间接持有另一方的股份总和达到25%或以上；或者双方直接或间接同为第三方所持有股份达到25%或以上。"
                "若一方通过中间方对另一方间接持有股份，只要一方对中间方持股比例达到25%或以上，则一方对另一方的持股比例按照中间方对另一方的持股比例计算。"},
    {"B", "02", "一方与另一方（独立金融机构除外）之间借贷资金占一方实收资本50%或以上，或者一方借贷资金总额的10%或以上是由另一方（独立金融机构除外）担保。"},
    {"C", "03", "一方半数以上的高级管理人员（包括董事会成员和经理）或至少一名可以控制董事会的董事会高级成员是由另一方委派，"
                "或者双方半数以上的高级管理人员（包括董事会成员和经理）或至少一名可以控制董事会的董事会高级成员同为第三方委派。"},
    {"D", "04", "一方半数以上的高级管理人员（包括董事会成员和经理）同时担任另一方的高级管理人员（包括董事会成员和经理），"
                "或者一方至少一名可以控制董事会的董事会高级成员同时担任另一方的董事会高级成员。"},
    {"E", "05", "一方的生产经营活动必须由另一方提供的工业产权、专有技术等特许权才能正常进行。"},
    {"F", "06", "一方的购买或销售活动主要由另一方控制。"},
    {"G", "07", "一方接受或提供劳务主要由另一方控制。"},
    {"H", "08", "一方对另一方的生产经营、交易具有实质控制、或者双方在利益上具有相关联的其它关系，包括虽未达到A项持股比例，"
                "但一方与另一方的主要持股方享受基本相同的经济利益，以及家族、亲属关系等。"},
};

} // namespace

// ---------------------------------------------------------------------------
// TFrm_glgxlx

TFrm_glgxlx::TFrm_glgxlx(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setWindowTitle(QStringLiteral("关联关系类型"));
    resize(640, 560);
    auto *layout = new QVBoxLayout(this);
    for (const RelationType &t : kRelationTypes) {
        auto *row = new QHBoxLayout;
        auto *box = new QCheckBox(QString::fromUtf8(t.letter) + QStringLiteral("："), this);
        box->setObjectName(QStringLiteral("CB_") + QString::fromUtf8(t.letter));
        auto *text = new QLabel(QString::fromUtf8(t.text), this);
        text->setWordWrap(true);
        row->addWidget(box, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        layout->addLayout(row);
        m_boxes << box;
    }
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    auto *save = new QPushButton(QStringLiteral("保存[&S]"), this);
    save->setObjectName(QStringLiteral("B_save"));
    auto *close = new QPushButton(QStringLiteral("关闭[&Y]"), this);
    close->setObjectName(QStringLiteral("B_close"));
    bar->addWidget(save);
    bar->addWidget(close);
    layout->addLayout(bar);
    connect(save, &QPushButton::clicked, this, &TFrm_glgxlx::saveClick);
    connect(close, &QPushButton::clicked, this, &TFrm_glgxlx::closeClick);
}

void TFrm_glgxlx::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    gen_dm(is_Glgxlx);
}

void TFrm_glgxlx::gen_dm(const QString &codes)
{
    for (QCheckBox *b : std::as_const(m_boxes))
        b->setChecked(false);
    QString rest = codes;
    while (!rest.isEmpty()) {
        const QString code = rest.left(2);
        for (int i = 0; i < m_boxes.size(); ++i)
            if (code == QString::fromUtf8(kRelationTypes[i].code))
                m_boxes[i]->setChecked(true);
        rest = rest.mid(3);
    }
}

QString TFrm_glgxlx::set_dm() const
{
    QStringList codes, letters;
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->isChecked()) {
            codes << QString::fromUtf8(kRelationTypes[i].code);
            letters << QString::fromUtf8(kRelationTypes[i].letter);
        }
    if (codes.isEmpty())
        return QString();
    return codes.join(QLatin1Char('|')) + QLatin1Char('$') + letters.join(QLatin1Char('|'));
}

void TFrm_glgxlx::saveClick()
{
    is_Glgxlx = QStringLiteral("S") + set_dm();
    accept();
}

void TFrm_glgxlx::closeClick()
{
    is_Glgxlx.clear();
    reject();
}

// ---------------------------------------------------------------------------
// Tfrm_AffiliateDeals

Tfrm_AffiliateDeals::Tfrm_AffiliateDeals(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("frm_AffiliateDeals"));
    setWindowState(Qt::WindowMaximized);
    resize(1100, 760);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    LCaption = new QLabel(this);
    LCaption->setObjectName(QStringLiteral("LCaption"));
    // The base font may be sized in pixels (pointSize() is then -1): the
    // caption is three points above the size the base font really has.
    QFont f = LCaption->font();
    f.setBold(true);
    f.setPointSizeF(QFontInfo(f).pointSizeF() + 3);
    LCaption->setFont(f);
    top->addWidget(LCaption, 1);
    auto *topClose = new QPushButton(QStringLiteral("关闭"), this);
    topClose->setObjectName(QStringLiteral("L_close"));
    topClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    topClose->setFlat(true);
    top->addWidget(topClose);
    layout->addLayout(top);

    auto *split = m_split = new QSplitter(Qt::Horizontal, this);
    Cell = new gridsheet::SheetControl(split);
    Cell->setObjectName(QStringLiteral("Cell1"));
    // A figure typed into a line of a band is refused naming that line.
    Cell->setCellNamer([this](int col, int row) { return m_binding ? m_binding->cellCaption(col, row) : QString(); });
    P_sm = new QWidget(split);
    P_sm->setObjectName(QStringLiteral("P_sm"));
    auto *help = new QVBoxLayout(P_sm);
    auto *helpTop = new QHBoxLayout;
    helpTop->addWidget(new QLabel(QStringLiteral("填写说明"), P_sm), 1);
    L_hide = new QLabel(QStringLiteral("<a href=\"#\">隐藏</a>"), P_sm);
    L_hide->setObjectName(QStringLiteral("L_hide"));
    helpTop->addWidget(L_hide);
    help->addLayout(helpTop);
    MTs = new QTextEdit(P_sm);
    MTs->setObjectName(QStringLiteral("MTs"));
    MTs->setReadOnly(true);
    help->addWidget(MTs, 1);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    L_show = new QLabel(QStringLiteral("<a href=\"#\">显示填写说明(F7)</a>"), this);
    L_show->setObjectName(QStringLiteral("L_show"));
    L_show->hide();
    layout->addWidget(L_show, 0, Qt::AlignRight);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setMaximumHeight(140);
    Memo1->hide();
    layout->addWidget(Memo1);

    auto *bar = new QHBoxLayout;
    for (const char *caption : {"保存", "关闭", "插行", "删行", "重算", "导出", "打印"}) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setAutoDefault(false);
        bar->addWidget(b);
        m_buttons << b;
    }
    B_clearMemo = new QPushButton(QStringLiteral("清空memo"), this);
    B_replace = new QPushButton(QStringLiteral("替换"), this);
    B_clearMemo->hide();
    B_replace->hide();
    bar->addWidget(B_clearMemo);
    bar->addWidget(B_replace);
    bar->addStretch();
    layout->addLayout(bar);

    runChild = [](core::TFrm_Sds_Base *form) { return form->exec(); };

    connect(button(QStringLiteral("保存")), &QPushButton::clicked, this, [this] { LCommitClick(); });
    connect(button(QStringLiteral("关闭")), &QPushButton::clicked, this, [this] { close(); });
    connect(topClose, &QPushButton::clicked, this, [this] { close(); });
    connect(button(QStringLiteral("插行")), &QPushButton::clicked, this, &Tfrm_AffiliateDeals::insertRowClick);
    connect(button(QStringLiteral("删行")), &QPushButton::clicked, this, &Tfrm_AffiliateDeals::deleteRowClick);
    connect(button(QStringLiteral("重算")), &QPushButton::clicked, this, &Tfrm_AffiliateDeals::recalcClick);
    connect(button(QStringLiteral("导出")), &QPushButton::clicked, this, &Tfrm_AffiliateDeals::exportClick);
    connect(button(QStringLiteral("打印")), &QPushButton::clicked, this, &Tfrm_AffiliateDeals::printClick);
    connect(B_clearMemo, &QPushButton::clicked, Memo1, &QPlainTextEdit::clear);
    connect(B_replace, &QPushButton::clicked, this, &Tfrm_AffiliateDeals::replaceMemoClick);
    connect(L_hide, &QLabel::linkActivated, this, [this] { toggleHelp(); });
    connect(L_show, &QLabel::linkActivated, this, [this] { toggleHelp(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F7), this), &QShortcut::activated, this, &Tfrm_AffiliateDeals::toggleHelp);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9), this), &QShortcut::activated, this,
            &Tfrm_AffiliateDeals::toggleMemo);
    // Pasting and the control's own export key stay inert on these sheets.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_V), this);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);

    connect(Cell, &gridsheet::SheetControl::OnChangeCell, this, &Tfrm_AffiliateDeals::cellChanged);
    connect(Cell, &gridsheet::SheetControl::OnEditFinish, this, &Tfrm_AffiliateDeals::editFinished);
    connect(Cell, &gridsheet::SheetControl::OnSelChanged, this, &Tfrm_AffiliateDeals::selectionChanged);
    connect(Cell, &gridsheet::SheetControl::OnCheckCellChanged, this, &Tfrm_AffiliateDeals::checkCellChanged);
    connect(Cell, &gridsheet::SheetControl::OnDropCellSelected, this, &Tfrm_AffiliateDeals::dropCellSelected);
    connect(Cell, &gridsheet::SheetControl::OnButtonCellClicked, this, &Tfrm_AffiliateDeals::buttonCellClicked);
}

Tfrm_AffiliateDeals::~Tfrm_AffiliateDeals()
{
    // The sheet outlives the binding it names its cells by (it goes with
    // the window's children): an edit still open as the window goes is
    // dropped, and the sheet asks the binding no more.
    Cell->view()->cancelEdit();
    Cell->setCellNamer({});
}

QPushButton *Tfrm_AffiliateDeals::button(const QString &caption) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

void Tfrm_AffiliateDeals::syncBlock()
{
    m_block.bbid = ii_bbid;
    m_block.nsrid = ii_nsrid;
    m_block.sbbh = ii_sbbh;
    m_block.ssqr = is_ssqr;
    m_block.sszr = is_sszr;
    m_block.lbrq = is_lbrq;
    m_block.nsrsbh = is_nsrsbh;
    m_block.nsrmc = is_nsrmc;
    m_block.sz = is_sz;
    m_block.qysdsbblx = is_qysdsbblx;
}

void Tfrm_AffiliateDeals::trace(const QString &text)
{
    Memo1->appendPlainText(text);
}

void Tfrm_AffiliateDeals::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    if (ii_nsrid == 0)
        ii_nsrid = core::GVs_NsrID;
    if (ii_bbid == 0)
        ii_bbid = 601;
    const QString year = QString::number(core::GISsnd);
    auto compact = [](QString t) { return t.remove(QLatin1Char('-')).remove(QLatin1Char('.')); };
    is_ssqr = compact(year + QStringLiteral("-01-01"));
    is_sszr = compact(year + QStringLiteral("-12-31"));
    is_lbrq = compact(desk::clock().today().toString(QStringLiteral("yyyy-MM-dd")));
    if (ii_sbbh == 0)
        GetSbbh();
    InitForm();
    initTXSM();
    set609();
    wf_read_data();
    wf_cal_refresh();
    // The summary takes figures from the other tables on every opening, so it
    // counts as changed; a sheet without its template has nothing to save.
    gb_DataChanged = m_opened && ii_bbid == 603;
    gb_AutoCalcPending = false;
}

void Tfrm_AffiliateDeals::GetSbbh()
{
    try {
        ii_sbbh = affiliate::storedSbbh(conn(), ii_bbid, ii_nsrid, is_ssqr, is_sszr);
    } catch (const sqlsrv::DbError &e) {
        ii_sbbh = 0;
        ShowMessageOK(e.message());
    }
}

void Tfrm_AffiliateDeals::InitForm()
{
    is_nsrmc = core::GVs_NsrMc;
    is_nsrsbh = core::GVs_NsrSbh;
    m_opened = false;
    m_caption.clear();
    try {
        QSqlQuery q = conn().exec(QStringLiteral("select Sheetid, bbfilename, bbmc from ZOVO_dm_bbdm where id = ?"), {ii_bbid});
        if (q.next()) {
            ii_SheetNo = q.value(0).toInt();
            m_caption = q.value(2).toString();
            QString why;
            const QString path = sheetbind::templatePath(desk::programFolder(), q.value(1).toString(), &why);
            m_templatePath = path;
            if (wf_open_bb(path) != 0) {
                setWindowTitle(m_caption);
                return;
            }
        }
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
        return;
    }
    Setenable();
    setWindowTitle(m_caption);
    Cell->setBorder(false);
    Cell->setAllowDbClickSideLabel(false);
    Cell->setAllowDbClickTopLabel(false);
    Cell->setAllowSizeRowInGrid(false);
    Cell->setAllowSizeColInGrid(true);
    Cell->SetCurSheet(ii_SheetNo);
    Cell->setWndBkColor(0xFFFFFF);
    Cell->ShowSideLabel(0, ii_SheetNo);
    Cell->ShowTopLabel(0, ii_SheetNo);
    Cell->ShowSheetLabel(0, ii_SheetNo);
    Cell->SetFixedRow(1, -1);
    Cell->SetFixedCol(1, -1);
    Cell->SetSheetHideZero(1, ii_SheetNo);
    if (ii_bbid == 602)
        Cell->SetWorkbookXLineEnable(false);
    Cell->MoveToCell(1, 1);
    // The table first, the help pane what is left (not less than a readable
    // column): the columns at the right, a row's "选择" button among them,
    // are not hidden behind the pane.
    int columns = 0;
    for (int c = 1; c < Cell->GetCols(ii_SheetNo); ++c)
        columns += Cell->GetColWidth(c, ii_SheetNo);
    const int total = qMax(m_split->width(), width() - 20);
    const int help = qMax(200, total - columns - 30);
    m_split->setSizes({qMax(100, total - help), help});
}

int Tfrm_AffiliateDeals::wf_open_bb(const QString &path)
{
    if (path.isEmpty() || Cell->OpenFile(path, QString()) != 1 || ii_SheetNo < 0
        || ii_SheetNo >= Cell->workbook().sheetCount()) {
        Cell->CloseFile();
        m_opened = false;
        m_binding.reset();
        ShowMessageOK(QStringLiteral("打开模版文件出错！"));
        return -1;
    }
    Cell->LocalizeControl(2052);
    Cell->SetCurSheet(ii_SheetNo);
    if (Cell->IsSheetProtect(ii_SheetNo) > 0)
        Cell->UnProtectSheet(ii_SheetNo, Cell->sheetPassword());
    m_opened = true;
    syncBlock();
    m_binding = std::make_unique<affiliate::AffiliateSheet>(*Cell, conn(), core::GISsnd, m_block,
                                                            [this] { return is_btznsrsbh; });
    m_binding->setMessageSink([](const QString &m) { ShowMessageOK(m); });
    m_binding->setTrace([this](const QString &t) { trace(t); });
    return 0;
}

void Tfrm_AffiliateDeals::Setenable()
{
    for (QPushButton *b : std::as_const(m_buttons))
        b->setVisible(b->text() != QStringLiteral("关闭"));
    QStringList hidden;
    switch (ii_bbid) {
    case 601:
    case 606:
    case 607:
        hidden = {QStringLiteral("重算"), QStringLiteral("删行"), QStringLiteral("插行")};
        break;
    case 603:
        hidden = {QStringLiteral("删行"), QStringLiteral("插行")};
        break;
    default:
        hidden = {QStringLiteral("重算")};
        break;
    }
    for (const QString &caption : hidden)
        button(caption)->setVisible(false);
}

void Tfrm_AffiliateDeals::initTXSM()
{
    try {
        QSqlQuery q = conn().exec(QStringLiteral("select bbmc, sm from ZOVO_dm_bbdm where bblx = 6 and id = ?"), {ii_bbid});
        if (!q.next())
            return;
        LCaption->setText(q.value(0).toString());
        MTs->setPlainText(q.value(1).toString());
        QTextCursor c(MTs->document());
        c.select(QTextCursor::Document);
        QTextBlockFormat spacing;
        spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        c.mergeBlockFormat(spacing);
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
    }
}

void Tfrm_AffiliateDeals::set609()
{
    if (ii_bbid == 609 && is_EditMode == QLatin1String("UPDATE") && m_opened)
        Cell->SetCellInput(7, 12, 0, gridsheet::InputLocked);
}

int Tfrm_AffiliateDeals::wf_read_data()
{
    if (!m_binding)
        return -1;   // no template: nothing to fill
    syncBlock();
    const int rc = m_binding->read();
    ii_sbbh = m_block.sbbh;
    // What the table holds as stored, before any figure is worked out again.
    m_read.clear();
    try {
        m_read = m_binding->engine().writtenValues();
    } catch (const sqlsrv::DbError &) {
        // The read's own error is told below.
    }
    if (rc != 0)
        ShowMessageOK(m_binding->lastError());
    return rc;
}

bool Tfrm_AffiliateDeals::wf_cal_refresh()
{
    if (!m_binding)
        return false;
    syncBlock();
    const bool ok = m_binding->calRefresh();
    ii_sbbh = m_block.sbbh;
    return ok;
}

QString Tfrm_AffiliateDeals::storedKey() const
{
    return ii_bbid == 609 ? is_btznsrsbh : QString();
}

// The write replaces the stored table: one read only in part would lose the
// lines it left out. Said before any check of the lines a person could fix.
bool Tfrm_AffiliateDeals::refusedAsIncomplete()
{
    if (!m_binding->readIncomplete())
        return false;
    ShowMessageOK(sheetbind::CellReport::incompleteRefusal());
    return true;
}

int Tfrm_AffiliateDeals::wf_write_data()
{
    if (!m_binding)
        return -1;
    if (refusedAsIncomplete())
        return -1;
    Cell->CalculateAll();
    const bool adding = ii_bbid == 609 && is_EditMode == QLatin1String("ADD");
    if (adding) {
        const QString key = Cell->GetCellString(7, 12, 0).trimmed();
        try {
            // A second sheet for an enterprise already entered would replace its data.
            if (key != is_btznsrsbh
                && core::DMSds->Conn->exec(QStringLiteral("select 1 from Zovo_2008glywbb where nsrid = ? and ssnd = ? "
                                                          "and bbid = 609 and v20 = ?"),
                                           {ii_nsrid, core::GISsnd, key})
                       .next()) {
                Cell->MoveToCell(7, 12);
                ShowMessageOK(QStringLiteral("被投资外国企业纳税人识别号“%1”已经录入，不能重复增加！").arg(key));
                return -1;
            }
        } catch (const sqlsrv::DbError &e) {
            ShowMessageOK(e.message());
            return -1;
        }
        is_btznsrsbh = key;
        // The enterprise's number is its key in the list, the header and every
        // line: the sheet stores it as trimmed as the key.
        if (Cell->GetCellString(7, 12, 0) != key)
            Cell->SetCellString(7, 12, 0, key);
    }
    syncBlock();
    // A table the summary sums is saved together with the summary brought up
    // to date, so the summary never shows or files the old amounts.
    const bool withSummary = affiliate::feedsSummary(ii_bbid);
    // Against the table as stored now: a value only another workstation
    // changed since this sheet was read keeps what it stored (lines it added
    // stay), a value both changed is asked about naming the line and both
    // values, with no lock held while the user decides.
    int rc = 0;
    QString error;
    core::StoredSave saved;
    const int year = core::GISsnd;
    try {
        saved = sheetbind::writeAgainstStored(
            m_binding->engine(), m_read, m_templatePath, m_caption,
            [year](gridsheet::Workbook &book, sheetbind::CellReport &) {
                // The year the opener puts into the sheet before it reads.
                const gridsheet::NamedRange *named = book.findName(QStringLiteral("ssnd"));
                if (!named || !book.formula(named->sheet, named->range.col1, named->range.row1).isEmpty())
                    return;
                const gridsheet::CellFormat f = book.format(named->sheet, named->range.col1, named->range.row1);
                if (f.inputType == gridsheet::InputNumeric || f.dataType == gridsheet::DataNumber)
                    book.setNumber(named->sheet, named->range.col1, named->range.row1, year);
                else
                    book.setText(named->sheet, named->range.col1, named->range.row1, QString::number(year));
            },
            [&](sqlsrv::SqlConnection &c) -> QString {
                // A table the summary sums is saved together with the summary
                // brought up to date, so the summary never shows or files the old amounts.
                QString failure;
                if (withSummary && !affiliate::refreshSummary(c, core::GISsnd, ii_nsrid, &failure))
                    return failure.isEmpty() ? QStringLiteral("汇总表更新失败") : failure;
                return QString();
            });
        if (saved.outcome == core::StoredSaveOutcome::Refused) {
            rc = -1;
            error = saved.refusal;
        }
    } catch (const sqlsrv::DbError &e) {
        rc = -1;
        error = e.message();
    }
    if (rc == 0 && saved.outcome != core::StoredSaveOutcome::Saved) {
        // Nothing saved at the user's word: the sheet shows what is stored.
        showStored();
        return -1;
    }
    ii_sbbh = m_block.sbbh;
    if (rc != 0) {
        ShowMessageOK(QStringLiteral("保存失败！\n") + error);
        return -1;
    }
    if (adding) {
        // Saved once, the enterprise is updated from now on and its key stays.
        is_EditMode = QStringLiteral("UPDATE");
        set609();
    }
    ShowMessageOK(QStringLiteral("保存成功！"));
    // The sheet shows what is stored now, another workstation's lines with it.
    showStored();
    return 0;
}

void Tfrm_AffiliateDeals::showStored()
{
    // On a fresh copy of the template, so that no line the sheet showed
    // before stays behind and no band line repeats.
    InitForm();
    set609();
    wf_read_data();
    wf_cal_refresh();
    gb_DataChanged = false;
}

int Tfrm_AffiliateDeals::LCommitClick()
{
    if (!m_opened) {
        // Saving an empty sheet would replace the stored table with nothing.
        ShowMessageOK(QStringLiteral("报表模版没有打开，不能保存。"));
        return -1;
    }
    if (refusedAsIncomplete())
        return -1;
    // A text the cell being typed in refused is said, and nothing is saved.
    if (Cell->SaveEdit() != 1)
        return -1;
    const QString result = checkBeforeSave();
    if (!result.isEmpty()) {
        ShowMessageOK(result);
        return -1;
    }
    return wf_write_data();
}

QString Tfrm_AffiliateDeals::checkBeforeSave()
{
    const QString result = affiliate::checkTable(*Cell, ii_bbid);
    if (result != QLatin1String("0"))
        return result;
    // A code cell takes typed text too; what is not on its list would only
    // be refused at filing, long after the table was saved.
    return m_binding ? m_binding->checkCodeCells() : QString();
}

bool Tfrm_AffiliateDeals::FormCloseQuery()
{
    // A refused text still in its cell is said, and the form stays open.
    if (m_opened && Cell->SaveEdit() != 1)
        return false;
    if (!gb_DataChanged || !m_opened || m_binding->readIncomplete())
        return true;
    if (core::ShowMessageYESNO(QStringLiteral("数据已经发生改变，是否保存？"), 2) != 1)
        return true;
    const QString result = checkBeforeSave();
    if (!result.isEmpty()) {
        ShowMessageOK(result);
        return false;
    }
    return wf_write_data() == 0;
}

void Tfrm_AffiliateDeals::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void Tfrm_AffiliateDeals::insertRowClick()
{
    if (!m_binding)
        return;
    syncBlock();
    m_binding->insertRow(0);
    Cell->CalculateAll();
}

void Tfrm_AffiliateDeals::deleteRowClick()
{
    if (!m_binding)
        return;
    syncBlock();
    m_binding->deleteRow();
    Cell->CalculateAll();
}

void Tfrm_AffiliateDeals::recalcClick()
{
    wf_cal_refresh();
}

void Tfrm_AffiliateDeals::exportClick()
{
    const QString file = desk::dialogs().saveFileName(this, QStringLiteral("导出"), desk::exportProposal(windowTitle() + QStringLiteral(".xlsx")),
                                                      QStringLiteral("Excel文件(*.xlsx)|*.xlsx"));
    if (file.isEmpty())
        return;
    if (Cell->ExportExcelFileEx(file, Cell->GetCurSheet()) != 1) {
        ShowMessageOK(QStringLiteral("导出失败：") + Cell->lastError());
        return;
    }
    ShowMessageOK(QStringLiteral("导出成功!"));
}

void Tfrm_AffiliateDeals::printClick()
{
    Cell->PrintPara(1, 1, 0, 0);
    // A print that could not be finished says why; a cancelled one says nothing.
    if (Cell->PrintSheet(1, Cell->GetCurSheet()) != 1 && !Cell->lastError().isEmpty())
        ShowMessageOK(QStringLiteral("打印失败：") + Cell->lastError());
}

void Tfrm_AffiliateDeals::toggleHelp()
{
    const bool show = P_sm->isHidden();
    P_sm->setVisible(show);
    L_show->setVisible(!show);
}

void Tfrm_AffiliateDeals::toggleMemo()
{
    const bool show = Memo1->isHidden();
    Memo1->setVisible(show);
    B_clearMemo->setVisible(show);
    B_replace->setVisible(show);
}

void Tfrm_AffiliateDeals::replaceMemoClick()
{
    if (!m_binding)
        return;
    syncBlock();
    const sheetbind::SqlText replaced = m_binding->engine().replaceBase(Memo1->toPlainText());
    QString shown = replaced.sql;
    for (const QVariant &p : replaced.params)
        shown.replace(shown.indexOf(QLatin1Char('?')), 1, QLatin1Char('\'') + p.toString() + QLatin1Char('\''));
    Memo1->setPlainText(QStringLiteral("替换后：") + shown);
}

void Tfrm_AffiliateDeals::cellChanged(int, int)
{
    gb_AutoCalcPending = true;
    gb_DataChanged = true;
}

void Tfrm_AffiliateDeals::editFinished()
{
    Cell->SaveEdit();
    if (m_binding && m_binding->autoCalcOn())
        m_binding->calAuto();
}

void Tfrm_AffiliateDeals::selectionChanged()
{
    if (!gb_AutoCalcPending)
        return;
    Cell->SaveEdit();
    if (m_binding && m_binding->autoCalcOn()) {
        gb_AutoCalcPending = false;
        m_binding->calAuto();
    }
}

void Tfrm_AffiliateDeals::checkCellChanged(int col, int row)
{
    Cell->SaveEdit();
    if (m_binding)
        m_binding->checkCellChanged(col, row);
}

void Tfrm_AffiliateDeals::dropCellSelected(int col, int row)
{
    if (!m_binding)
        return;
    syncBlock();
    m_binding->dropCellSelected(col, row);
}

void Tfrm_AffiliateDeals::buttonCellClicked(int, int row)
{
    if (ii_bbid != 602 || !m_binding)
        return;
    const QString codes = Cell->GetCellString(7, row, 0);
    auto *picker = qobject_cast<TFrm_glgxlx *>(core::FindAppForm(QStringLiteral("Frm_glgxlx")));
    if (!picker) {
        picker = core::newForm<TFrm_glgxlx>(this);
        picker->setObjectName(QStringLiteral("Frm_glgxlx"));
        picker->FormCreate(picker);
    }
    picker->is_Glgxlx = codes;
    picker->FormShow(picker);
    runChild(picker);
    const QString result = picker->is_Glgxlx;
    core::freeForm(picker);
    m_binding->applyRelationTypes(row, result);
    gb_DataChanged = true;
}
