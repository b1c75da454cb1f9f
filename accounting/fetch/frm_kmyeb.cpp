#include "frm_kmyeb.h"

#include "frmsdspzcx.h"

#include "amounts.h"
#include "booksave.h"
#include "booksource.h"
#include "dmsds.h"
#include "fetchticks.h"
#include "msgbox.h"
#include "recordset.h"
#include "report.h"
#include "reportviewer.h"
#include "sharedglobals.h"
#include "sqlconnection.h"
#include "userformulas.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace core;

namespace {

const QString kBalance = QStringLiteral("科目余额表");
const QString kVoucher = QStringLiteral("凭证");

double cents(double v)
{
    return DRound(v, 2);
}

QString amountText(double v)
{
    return Convert_StrFormat(fixedText(v, 2), 2);
}

sqlsrv::SqlConnection &yearDb()
{
    return *DMSds->Conn;
}

bool cwConnected()
{
    return DMSds && DMSds->ConnCw && DMSds->ConnCw->isOpen();
}

// A template's amount code is text. Read as the embedded engine casts text
// to an integer: leading spaces skipped, the digits that follow with their
// sign, 0 where no digit comes; a server refuses such a cast on "" instead.
int amountCode(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
        ++i;
    return text.mid(start, i - start).toInt();
}

} // namespace

TFrm_Kmyeb::TFrm_Kmyeb(QWidget *parent)
    : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Kmyeb"));
    setWindowTitle(QStringLiteral("财务数据 - 科目余额表"));
    resize(980, 620);
    auto *root = new QVBoxLayout(this);

    // The message row of fetch mode, with its way out.
    Panel10 = new QWidget(this);
    auto *msgRow = new QHBoxLayout(Panel10);
    msgRow->setContentsMargins(0, 0, 0, 0);
    lb_msg = new QLabel(QStringLiteral("选择科目余额表、明细账中的金额信息计入涉税项目"), Panel10);
    msgRow->addWidget(lb_msg, 1);
    Label6 = new QPushButton(QStringLiteral("关闭"), Panel10);
    Label6->setObjectName(QStringLiteral("Label6"));
    msgRow->addWidget(Label6);
    root->addWidget(Panel10);

    auto *tabs = new QHBoxLayout;
    lb_kmyeb = new QPushButton(QStringLiteral("科目余额表"), this);
    Panel_mxz = new QWidget(this);
    auto *pm = new QHBoxLayout(Panel_mxz);
    pm->setContentsMargins(0, 0, 0, 0);
    lb_mxz = new QPushButton(QStringLiteral("明细账"), Panel_mxz);
    pm->addWidget(lb_mxz);
    tabs->addWidget(lb_kmyeb);
    tabs->addWidget(Panel_mxz);
    tabs->addStretch();
    Label17 = new QPushButton(QStringLiteral("搜 索"), this);
    tabs->addWidget(Label17);
    // The viewer's way out (fetch mode has its own in the message row).
    Lb_close = new QPushButton(QStringLiteral("关闭[&C]"), this);
    Lb_close->setObjectName(QStringLiteral("Lb_close"));
    tabs->addWidget(Lb_close);
    root->addLayout(tabs);

    m_sheets = new QStackedWidget(this);
    // Balance sheet.
    auto *pk = new QWidget(m_sheets);
    auto *lk = new QVBoxLayout(pk);
    Panel_tools_kmyeb = new QWidget(pk);
    auto *tk = new QHBoxLayout(Panel_tools_kmyeb);
    tk->addWidget(new QLabel(QStringLiteral("提取："), Panel_tools_kmyeb));
    rb_qcye = new QRadioButton(QStringLiteral("年初余额"), Panel_tools_kmyeb);
    rb_jffse = new QRadioButton(QStringLiteral("借方发生额"), Panel_tools_kmyeb);
    rb_dffse = new QRadioButton(QStringLiteral("贷方发生额"), Panel_tools_kmyeb);
    // The year's amount (a profit-and-loss account's turnover less its
    // closing entries) and the closing balance: the amounts a fetch row may
    // carry besides the three above, offered so that a take-over keeps them.
    rb_bnje = new QRadioButton(QStringLiteral("本年净额"), Panel_tools_kmyeb);
    rb_ye = new QRadioButton(QStringLiteral("期末余额"), Panel_tools_kmyeb);
    rb_jffse->setChecked(true);
    for (QRadioButton *b : {rb_qcye, rb_jffse, rb_dffse, rb_bnje, rb_ye})
        tk->addWidget(b);
    tk->addWidget(new QLabel(QStringLiteral("合计："), Panel_tools_kmyeb));
    edit_hj = new QLineEdit(QStringLiteral("0.00"), Panel_tools_kmyeb);
    edit_hj->setReadOnly(true);
    edit_hj->setAlignment(Qt::AlignRight);
    tk->addWidget(edit_hj);
    Image1 = new QPushButton(QStringLiteral("计入当前指标"), Panel_tools_kmyeb);
    tk->addWidget(Image1);
    lk->addWidget(Panel_tools_kmyeb);
    GridppReport1 = new reporting::Report(this);
    GridppReport1->setObjectName(QStringLiteral("GridppReport1"));
    GRDisplayViewer1 = new reporting::ReportViewer(pk);
    lk->addWidget(GRDisplayViewer1, 1);
    lb_jls_kmyeb = new QLabel(QStringLiteral("记录数："), pk);
    lk->addWidget(lb_jls_kmyeb);
    m_sheets->addWidget(pk);
    // Ledger sheet.
    auto *px = new QWidget(m_sheets);
    auto *lx = new QVBoxLayout(px);
    auto *cx = new QHBoxLayout;
    cx->addWidget(new QLabel(QStringLiteral("会计科目"), px));
    PopEdit_kmdm = new QComboBox(px);
    PopEdit_kmdm->setMaxVisibleItems(30);
    PopEdit_kmdm->setMinimumWidth(300);
    cx->addWidget(PopEdit_kmdm, 1);
    DTP_brq = new QDateEdit(px);
    DTP_erq = new QDateEdit(px);
    for (QDateEdit *d : {DTP_brq, DTP_erq}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setButtonSymbols(QAbstractSpinBox::NoButtons);
        cx->addWidget(d);
    }
    lb_Cx = new QPushButton(QStringLiteral("查询"), px);
    cx->addWidget(lb_Cx);
    lb_pz = new QPushButton(QStringLiteral("查看凭证"), px);
    lb_pz->setEnabled(false);
    cx->addWidget(lb_pz);
    lx->addLayout(cx);
    Panel_tools_mxz = new QWidget(px);
    auto *tm = new QHBoxLayout(Panel_tools_mxz);
    tm->addWidget(new QLabel(QStringLiteral("提取："), Panel_tools_mxz));
    rb_jffse_mxz = new QRadioButton(QStringLiteral("借方发生额"), Panel_tools_mxz);
    rb_dffse_mxz = new QRadioButton(QStringLiteral("贷方发生额"), Panel_tools_mxz);
    rb_jffse_mxz->setChecked(true);
    tm->addWidget(rb_jffse_mxz);
    tm->addWidget(rb_dffse_mxz);
    tm->addWidget(new QLabel(QStringLiteral("合计："), Panel_tools_mxz));
    edit_hj_mxz = new QLineEdit(QStringLiteral("0.00"), Panel_tools_mxz);
    edit_hj_mxz->setReadOnly(true);
    edit_hj_mxz->setAlignment(Qt::AlignRight);
    tm->addWidget(edit_hj_mxz);
    Image2 = new QPushButton(QStringLiteral("计入当前指标"), Panel_tools_mxz);
    tm->addWidget(Image2);
    lx->addWidget(Panel_tools_mxz);
    GridppReport2 = new reporting::Report(this);
    GridppReport2->setObjectName(QStringLiteral("GridppReport2"));
    GRDisplayViewer2 = new reporting::ReportViewer(px);
    lx->addWidget(GRDisplayViewer2, 1);
    lb_jls_mxz = new QLabel(QStringLiteral("记录数："), px);
    lx->addWidget(lb_jls_mxz);
    m_sheets->addWidget(px);
    root->addWidget(m_sheets, 1);

    // Radio groups: the two sheets' options are separate groups.
    for (QRadioButton *b : {rb_qcye, rb_jffse, rb_dffse, rb_bnje, rb_ye, rb_jffse_mxz, rb_dffse_mxz})
        connect(b, &QRadioButton::clicked, this, &TFrm_Kmyeb::Calc_Checked_Hj);
    // A sheet that cannot be loaded says why and the form stays open.
    auto shown = [](const std::function<void()> &load) {
        try {
            load();
        } catch (const sqlsrv::DbError &e) {
            ShowMessageOK(e.message());
        }
    };
    connect(lb_kmyeb, &QPushButton::clicked, this, [this, shown] {
        if (is_Sheet != QLatin1String("kmyeb"))
            shown([this] { ActiveSheet(QStringLiteral("kmyeb")); });
    });
    connect(lb_mxz, &QPushButton::clicked, this, [this, shown] {
        if (is_Sheet == QLatin1String("kmyeb"))
            shown([this] { ActiveSheet(QStringLiteral("mxz")); });
    });
    connect(lb_Cx, &QPushButton::clicked, this, &TFrm_Kmyeb::queryClick);
    connect(Image1, &QPushButton::clicked, this, &TFrm_Kmyeb::takeOverKmyebClick);
    connect(Image2, &QPushButton::clicked, this, &TFrm_Kmyeb::takeOverMxzClick);
    connect(GRDisplayViewer1, &reporting::ReportViewer::contentCellClicked, this, &TFrm_Kmyeb::toggleTick);
    connect(GRDisplayViewer2, &reporting::ReportViewer::contentCellClicked, this, &TFrm_Kmyeb::toggleTick);
    connect(GRDisplayViewer1, &reporting::ReportViewer::controlDoubleClicked, this,
            [this, shown](const QString &, int row) { shown([this, row] { openLedgerOfLine(row); }); });
    connect(GRDisplayViewer2, &reporting::ReportViewer::selectionChanged, this, &TFrm_Kmyeb::selectionChanged);
    connect(lb_pz, &QPushButton::clicked, this, [this] { openVoucher(GRDisplayViewer2->selectedRow()); });
    connect(Label17, &QPushButton::clicked, this, &TFrm_Kmyeb::searchClick);
    // Both close the form as the window's own close box does.
    connect(Label6, &QPushButton::clicked, this, &QWidget::close);
    connect(Lb_close, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton *b : {lb_kmyeb, lb_mxz, lb_Cx, Image1, Image2, lb_pz, Label17, Label6, Lb_close})
        b->setAutoDefault(false);
    connect(GRDisplayViewer2, &reporting::ReportViewer::contentCellDoubleClicked, this,
            [this](const QString &, int row) { openVoucher(row); });

    GridppReport1->setBeforePostHandler([this](reporting::RecordSet &rs) {
        if (!ib_Cwqs)
            rs.setValue(QStringLiteral("Checked"), 0);
        else if (rs.isNull(QStringLiteral("Checked")))
            rs.setValue(QStringLiteral("Checked"), -4);
        if (rs.isNull(QStringLiteral("kmdm")) || rs.asText(QStringLiteral("kmdm")).isEmpty())
            rs.setValue(QStringLiteral("Checked"), 0);
    });
    GridppReport2->setBeforePostHandler([](reporting::RecordSet &rs) {
        if (rs.isNull(QStringLiteral("Checked")))
            rs.setValue(QStringLiteral("Checked"), -4);
        if (rs.asInteger(QStringLiteral("pzid")) <= 0)
            rs.setValue(QStringLiteral("Checked"), 0);
    });
    GridppReport2->setFetchHandler([this](reporting::Report &r) { fillLedger(r); });
    // Negative amounts in red without their sign.
    GridppReport2->setDisplayTextHandler([this](int row, const QString &field, QString &text) {
        if ((field == QLatin1String("jffse") || field == QLatin1String("dffse") || field == QLatin1String("ye"))
            && GridppReport2->records().valueAt(row, field).toDouble() < 0 && text.startsWith(QLatin1Char('-')))
            text.remove(0, 1);
    });
    GridppReport2->setRowFormatHandler([](reporting::RowFormat &f) {
        for (const char *c : {"jffse", "dffse", "ye"})
            if (auto *box = f.box(QStringLiteral("FieldBox_") + QLatin1String(c)))
                box->textColour = f.value(QLatin1String(c)).toDouble() < 0 ? QColor(255, 0, 0) : QColor(0, 0, 0);
        static const QString totals = QStringLiteral(
            "上 年 结 转,上 期 结 转,本 日 合 计,本 月 合 计,本 年 累 计,过 次 页,承 前 页,上年结转,上期结转,"
            "本日合计,本月合计,本年累计,过次页,承前页,期初结存,期末结存,本期合计");
        if (auto *zy = f.box(QStringLiteral("FieldBox_zy"))) {
            const QString text = f.value(QStringLiteral("zy")).toString().trimmed();
            const bool total = !text.isEmpty() && totals.contains(text);
            zy->alignment = total ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
            if (const auto *system = f.report().control(QStringLiteral("Header_StaticBox_system"))) {
                QFont font = system->font;
                if (!total) {
                    font.setFamily(f.report().defaultFont().family());
                    font.setBold(f.report().defaultFont().bold());
                }
                zy->font = font;
            }
            zy->textColour = total ? QColor(255, 0, 0) : QColor(0, 0, 0);
        }
    });
}

TFrm_Kmyeb::~TFrm_Kmyeb() = default;

void TFrm_Kmyeb::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    m_itemCode = is_ParamStr;
    if (!is_ItemName.isEmpty()) {
        QString msg = QStringLiteral("涉税项目指标：") + is_ItemName;
        if (!is_ColCaption.isEmpty())
            msg += QLatin1Char('-') + is_ColCaption;
        lb_msg->setText(msg);
    }
    if (!GridppReport1->loadFromFile(QStringLiteral("report\\zovo_kmyeb.grf")))
        ShowMessageOK(GridppReport1->errorString());
    GridppReport1->setFetchHandler([this](reporting::Report &r) {
        // The balance lines of level-1 and level-2 accounts of the firm and year.
        QSqlQuery q = yearDb().exec(
            QStringLiteral(
                "select b.kmdm, b.kmjc, y.jf_lj, y.df_lj, y.ye_qc, y.ye, y.yefx, b.kmmc, "
                "(select max(zqd) from ZOVO_YH_CWQSMX a where a.nsrid = ? and a.ssnd = ? and a.ItemCode = ? "
                "and a.qsly = ? and a.kmdm = b.kmdm), "
                "(select max(qsxm) from ZOVO_YH_CWQSMX a where a.nsrid = ? and a.ssnd = ? and a.ItemCode = ?), "
                "coalesce(y.je_bn, y.ye) "
                "from ZOVO_Kjkm b join ZOVO_kmyeb y on y.nsrid = b.nsrid and y.ssnd = b.ssnd and y.kmdm = b.kmdm "
                "where b.nsrid = ? and b.ssnd = ? and b.kmjc <= 2 order by b.kmdm"),
            {GVs_NsrID, GISsnd, m_itemCode, kBalance, GVs_NsrID, GISsnd, m_itemCode, GVs_NsrID, GISsnd});
        int lines = 0;
        while (q.next()) {
            auto &rs = r.records();
            rs.append();
            const int level = q.value(1).toInt();
            rs.setValue(QStringLiteral("xh"), 1);
            rs.setValue(QStringLiteral("chcecked"), 1);
            rs.setValue(QStringLiteral("id"), 0);
            rs.setValue(QStringLiteral("pzzh"), 0);
            rs.setValue(QStringLiteral("kmmc"), QString(4 * qMax(0, level - 1), QLatin1Char(' ')) + q.value(7).toString()
                                                    + QLatin1Char('(') + q.value(0).toString() + QLatin1Char(')'));
            rs.setValue(QStringLiteral("qsly"), kBalance);
            rs.setValue(QStringLiteral("kmdm"), q.value(0).toString());
            rs.setValue(QStringLiteral("Itemcode"), m_itemCode);
            rs.setValue(QStringLiteral("zqd"), q.value(8));
            rs.setValue(QStringLiteral("qsxm"), q.value(9));
            rs.setValue(QStringLiteral("jffse"), q.value(2).toDouble());
            rs.setValue(QStringLiteral("dffse"), q.value(3).toDouble());
            rs.setValue(QStringLiteral("qcye"), q.value(4).toDouble());
            rs.setValue(QStringLiteral("ye"), q.value(5).toDouble());
            rs.setValue(QStringLiteral("bnje"), q.value(10).toDouble());
            rs.setValue(QStringLiteral("yefx"), q.value(6).toString());
            rs.post();
            ++lines;
        }
        lb_jls_kmyeb->setText(QStringLiteral("记录数：") + QString::number(lines));
        for (int i = lines; i < 15 && lines == 0; ++i) {
            r.records().append();
            r.records().setValue(QStringLiteral("chcecked"), i + 1);
            r.records().post();
        }
    });
    GRDisplayViewer1->setReport(GridppReport1);

    if (!cwConnected())
        init_CwDbConn();
    m_accounts.clear();
    PopEdit_kmdm->clear();
    if (cwConnected()) {
        try {
            QSqlQuery q = DMSds->ConnCw->exec(QStringLiteral("select kmdm, kmjc, kmmc, sfmx from v_kmdm order by kmdm"));
            while (q.next()) {
                const QString code = q.value(0).toString();
                const int level = q.value(1).toInt();
                const QString qc = code + QString(qMax(0, 5 - int(code.size())) + 1 + 2 * level, QLatin1Char(' '))
                    + q.value(2).toString();
                m_accounts.append({code, qc, q.value(3).toString()});
                PopEdit_kmdm->addItem(qc);
            }
        } catch (const sqlsrv::DbError &e) {
            ShowMessageOK(e.message());
        }
        int at = 0;
        for (int i = 0; i < m_accounts.size(); ++i)
            if (!is_SelKmdm.isEmpty() && m_accounts.at(i).kmdm == is_SelKmdm)
                at = i;
        if (!m_accounts.isEmpty())
            PopEdit_kmdm->setCurrentIndex(at);
        Panel_mxz->setVisible(true);
    } else if (is_Sheet == QLatin1String("mxz")) {
        setResult(2);
        QMetaObject::invokeMethod(this, [this] { done(2); }, Qt::QueuedConnection);
    } else {
        Panel_mxz->setVisible(false);
    }
    // The set's first day; without it, or unreadable, the year's first day.
    idt_Qyrq = QDate(GISsnd, 1, 1);
    if (cwConnected()) {
        try {
            const QDate start = books::BookSource(*DMSds->ConnCw).startDate();
            if (start.isValid())
                idt_Qyrq = start;
        } catch (const sqlsrv::DbError &) {
        }
    }
    DTP_brq->setDate(idt_Qyrq.year() < GISsnd ? QDate(GISsnd, 1, 1) : idt_Qyrq);
    DTP_erq->setDate(QDate(GISsnd, 12, 31));
    if (!GridppReport2->loadFromFile(QStringLiteral("report\\zovo_mxz.grf")))
        ShowMessageOK(GridppReport2->errorString());
    GRDisplayViewer2->setReport(GridppReport2);
    ActiveSheet(is_Sheet == QLatin1String("kmyeb") ? QStringLiteral("kmyeb") : QStringLiteral("mxz"));
}

void TFrm_Kmyeb::proc_Refresh_cwqs(const QString &itemCode)
{
    m_itemCode = itemCode;
    if (is_Sheet == QLatin1String("kmyeb"))
        Refresh_kmyeb();
    else
        Refresh_mxz();
}

void TFrm_Kmyeb::ActiveSheet(const QString &sheet)
{
    Panel_tools_kmyeb->setVisible(ib_Cwqs);
    Panel_tools_mxz->setVisible(ib_Cwqs);
    Panel10->setVisible(ib_Cwqs);
    Lb_close->setVisible(!ib_Cwqs);
    for (reporting::Report *r : {GridppReport1, GridppReport2}) {
        r->setSectionVisible(QStringLiteral("Header"), !ib_Cwqs);
        r->setAlternateRows(!ib_Cwqs);
        if (!ib_Cwqs)
            r->setControlText(QStringLiteral("StaticBox_CheckBox"), QString());
    }
    if (!ib_Cwqs) {
        GridppReport1->setColumnWidth(QStringLiteral("CheckBox"), 0.3);
        GridppReport2->setColumnVisible(QStringLiteral("CheckBox"), false);
        // The account column stays: it is the only thing that names a line.
        GridppReport2->setControlVisible(QStringLiteral("staticBox_ColumnTitle_年"), false);
        GridppReport2->setColumnVisible(QStringLiteral("kjqj"), false);
    }
    if (sheet.toLower() == QLatin1String("kmyeb")) {
        is_Sheet = QStringLiteral("kmyeb");
        setWindowTitle(QStringLiteral("财务数据 - 科目余额表"));
        m_sheets->setCurrentIndex(0);
        Refresh_kmyeb();
        if (!m_accounts.isEmpty() && !currentAccount().isEmpty())
            GRDisplayViewer1->search(currentAccount(), reporting::SearchOptions{});
    } else {
        is_Sheet = QStringLiteral("mxz");
        setWindowTitle(QStringLiteral("财务数据 - 明细账"));
        m_sheets->setCurrentIndex(1);
        GridppReport2->setControlText(QStringLiteral("staticBox_ColumnTitle_年"),
                                      QString::number(DTP_brq->date().year()) + QStringLiteral("年"));
        Refresh_mxz();
    }
    QFont bold = lb_kmyeb->font();
    bold.setBold(true);
    QFont plain = bold;
    plain.setBold(false);
    lb_kmyeb->setFont(is_Sheet == QLatin1String("kmyeb") ? bold : plain);
    lb_mxz->setFont(is_Sheet == QLatin1String("kmyeb") ? plain : bold);
}

const fetchticks::AmountOption &TFrm_Kmyeb::chosenKmyeb() const
{
    return fetchticks::chosenOption({rb_qcye, rb_jffse, rb_dffse, rb_bnje, rb_ye}, 2);
}

// The ledger offers the debit and credit turnover only.
const fetchticks::AmountOption &TFrm_Kmyeb::chosenMxz() const
{
    return fetchticks::chosenOption({nullptr, rb_jffse_mxz, rb_dffse_mxz, nullptr, nullptr}, 2);
}

QString TFrm_Kmyeb::chosenColumnKmyeb() const
{
    return QString::fromLatin1(chosenKmyeb().column);
}

QString TFrm_Kmyeb::chosenColumnMxz() const
{
    return QString::fromLatin1(chosenMxz().column);
}

void TFrm_Kmyeb::showTotal(reporting::Report *report, const QString &column, QLineEdit *box)
{
    double total = 0;
    auto &rs = report->records();
    for (int i = 0; i < rs.count(); ++i)
        if (rs.valueAt(i, QStringLiteral("Checked")).toInt() == -3)
            total += rs.valueAt(i, column).toDouble();
    box->setText(amountText(total));
}

void TFrm_Kmyeb::Refresh_kmyeb()
{
    if (GRDisplayViewer1->isRunning())
        GRDisplayViewer1->refresh();
    else
        GRDisplayViewer1->start();
    GridppReport1->setControlText(QStringLiteral("Header_StaticBox_RQ"),
                                  QStringLiteral("日期:%1-01-01 - %1-12-31").arg(GISsnd));
    auto &rs = GridppReport1->records();
    fetchticks::tickTaken(rs, {rb_qcye, rb_jffse, rb_dffse, rb_bnje, rb_ye});
    showTotal(GridppReport1, chosenColumnKmyeb(), edit_hj);
}

QString TFrm_Kmyeb::currentAccount() const
{
    const QString text = PopEdit_kmdm->currentText();
    const int blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.left(blank);
}

void TFrm_Kmyeb::Refresh_mxz()
{
    if (!cwConnected())
        return;
    // The ledger reads one year at a time. Dates of two years (a begin date
    // typed in another year, then a switch of sheets) are told here, before
    // the report drops its lines, so the ledger keeps what it showed.
    if (DTP_brq->date().year() != DTP_erq->date().year()) {
        ShowMessageOK(QStringLiteral("起止日期必须是同一年度！"));
        return;
    }
    if (GRDisplayViewer2->isRunning())
        GRDisplayViewer2->refresh();
    else
        GRDisplayViewer2->start();
    GridppReport2->setControlText(QStringLiteral("Header_StaticBox_RQ"),
                                  QStringLiteral("日期:") + DTP_brq->text() + QStringLiteral(" - ") + DTP_erq->text());
    GridppReport2->setControlText(QStringLiteral("Header_StaticBox_1"), QStringLiteral("科目:") + PopEdit_kmdm->currentText());
    if (GridppReport2->records().count() > 0)
        fetchticks::tickOption({nullptr, rb_jffse_mxz, rb_dffse_mxz, nullptr, nullptr}, m_ledgerQsxm);
    showTotal(GridppReport2, chosenColumnMxz(), edit_hj_mxz);
}

void TFrm_Kmyeb::fillLedger(reporting::Report &r)
{
    auto &rs = r.records();
    auto fill = [&rs](int from) {
        for (int n = from; n < 17; ++n) {
            rs.append();
            rs.setValue(QStringLiteral("DisplayRowGroup"), n / 5 + 1);
            rs.setValue(QStringLiteral("pzid"), 0);
            rs.post();
        }
    };
    if (!cwConnected()) {
        fill(rs.count());
        return;
    }
    const QString kmdm = currentAccount();
    QString sfmx;
    for (const Account &a : m_accounts)
        if (a.kmdm == kmdm)
            sfmx = a.sfmx;
    if (DTP_brq->date().isNull())
        DTP_brq->setDate(QDate(GISsnd, 1, 1));
    if (DTP_erq->date().isNull())
        DTP_erq->setDate(QDate(GISsnd, 12, 31));
    m_chosenEntries.clear();
    {
        QSqlQuery q = yearDb().exec(QStringLiteral("select max(qsxm) from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? and ItemCode = ?"),
                                    {GVs_NsrID, GISsnd, m_itemCode});
        m_ledgerQsxm = q.next() ? q.value(0).toInt() : 0;
        if (m_ledgerQsxm <= 0) {
            QSqlQuery t = yearDb().exec(QStringLiteral("select qsxm from ZOVO_DM_CWQSMX where ssnd = ? and ItemCode = ? "
                                                       "and qsxm is not null"),
                                        {GISsnd, m_itemCode});
            m_ledgerQsxm = 0;
            for (bool first = true; t.next(); first = false)
                m_ledgerQsxm = first ? amountCode(t.value(0).toString())
                                     : std::max(m_ledgerQsxm, amountCode(t.value(0).toString()));
        }
        if (m_ledgerQsxm <= 0)
            m_ledgerQsxm = 1;
        QSqlQuery c = yearDb().exec(QStringLiteral("select pzid, pzflxh from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? "
                                                   "and ItemCode = ? and qsly = ? and zqd = 2 and kmdm = ?"),
                                    {GVs_NsrID, GISsnd, m_itemCode, kVoucher, kmdm});
        while (c.next())
            m_chosenEntries << QStringLiteral("[%1,%2]").arg(c.value(0).toInt()).arg(c.value(1).toInt());
    }
    const QList<books::LedgerLine> lines =
        books::BookSource(*DMSds->ConnCw).mxz(kmdm, kmdm, DTP_brq->date(), DTP_erq->date());
    Q_UNUSED(sfmx);
    int count = 0;
    double balance = lines.isEmpty() ? 0 : lines.first().ye;
    for (const books::LedgerLine &l : lines) {
        const double jf = cents(l.jfje), df = cents(l.dfje), ye = cents(l.ye);
        if (jf == 0 && df == 0 && ye == 0)
            continue;
        ++count;
        rs.append();
        const int direction = l.yefx == QStringLiteral("借") ? 1 : -1;
        rs.setValue(QStringLiteral("pzid"), l.pzid);
        rs.setValue(QStringLiteral("kmdm"), l.kmdm);
        rs.setValue(QStringLiteral("kjqj"), l.kjqj);
        rs.setValue(QStringLiteral("ri"), l.ri);
        rs.setValue(QStringLiteral("pzz"), l.pzz);
        if (l.pzh != 0)
            rs.setValue(QStringLiteral("pzh"), l.pzh);
        rs.setValue(QStringLiteral("zy"), l.zy);
        rs.setValue(QStringLiteral("jffse"), jf);
        rs.setValue(QStringLiteral("dffse"), df);
        rs.setValue(QStringLiteral("yefx"), l.yefx);
        rs.setValue(QStringLiteral("qsxm"), m_ledgerQsxm);
        rs.setValue(QStringLiteral("dfkm"), l.dfkm);
        rs.setValue(QStringLiteral("pzflxh"), l.xh);
        if (l.lx == QLatin1String("20"))
            balance = cents(balance + (l.jfje - l.dfje) * direction);
        rs.setValue(QStringLiteral("ye"), balance);
        if (cents(balance) == 0)
            rs.setValue(QStringLiteral("yefx"), QStringLiteral("平"));
        if (m_chosenEntries.contains(QStringLiteral("[%1,%2]").arg(l.pzid).arg(l.xh))) {
            rs.setValue(QStringLiteral("Checked"), -3);
            rs.setValue(QStringLiteral("Zqd"), 2);
        }
        rs.setValue(QStringLiteral("DisplayRowGroup"), (count - 1) / 5 + 1);
        rs.post();
    }
    lb_jls_mxz->setText(QStringLiteral("记录数：") + QString::number(count));
    fill(rs.count());
}

void TFrm_Kmyeb::Calc_Checked_Hj()
{
    if (is_Sheet == QLatin1String("kmyeb"))
        showTotal(GridppReport1, chosenColumnKmyeb(), edit_hj);
    else if (cwConnected())
        showTotal(GridppReport2, chosenColumnMxz(), edit_hj_mxz);
}

void TFrm_Kmyeb::toggleTick(const QString &column, int row)
{
    if (column.toLower() != QLatin1String("checkbox"))
        return;
    reporting::Report *r = is_Sheet == QLatin1String("kmyeb") ? GridppReport1 : GridppReport2;
    auto &rs = r->records();
    if (!rs.moveTo(row))
        return;
    rs.edit();
    rs.setValue(QStringLiteral("Checked"), rs.asInteger(QStringLiteral("Checked")) == -4 ? -3 : -4);
    rs.post();
    Calc_Checked_Hj();
}

void TFrm_Kmyeb::queryClick()
{
    if (idt_Qyrq.year() < GISsnd)
        DTP_brq->setDate(QDate(GISsnd, 1, 1));
    else if (DTP_brq->date() < idt_Qyrq)
        DTP_brq->setDate(idt_Qyrq);
    if (DTP_brq->date().year() != DTP_erq->date().year()) {
        ShowMessageOK(QStringLiteral("起止日期必须是同一年度！"));
        return;
    }
    if (DTP_erq->date() < DTP_brq->date()) {
        ShowMessageOK(QStringLiteral("起日期不能大于止日期！"));
        return;
    }
    try {
        Refresh_mxz();
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
    }
}

void TFrm_Kmyeb::openLedgerOfLine(int row)
{
    auto &rs = GridppReport1->records();
    if (rs.count() == 0 || !cwConnected() || row < 0)
        return;
    const QString kmdm = rs.valueAt(row, QStringLiteral("kmdm")).toString();
    for (int i = 0; i < m_accounts.size(); ++i)
        if (m_accounts.at(i).kmdm == kmdm)
            PopEdit_kmdm->setCurrentIndex(i);
    ActiveSheet(QStringLiteral("mxz"));
}

bool TFrm_Kmyeb::Save_Selected_kmyeb()
{
    const int qsxm = chosenKmyeb().code;
    return books::saveInTransaction([&](sqlsrv::SqlConnection &c) {
        c.exec(QStringLiteral("delete from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? and ItemCode = ? and qsly in (?, ?)"),
               {GVs_NsrID, GISsnd, m_itemCode, kVoucher, kBalance});
        int id = 0;
        auto &rs = GridppReport1->records();
        for (int i = 0; i < rs.count(); ++i) {
            if (rs.valueAt(i, QStringLiteral("Checked")).toInt() != -3)
                continue;
            QSqlQuery q = c.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ZOVO_YH_CWQSMX"));
            id = q.next() ? q.value(0).toInt() : 1;
            c.exec(QStringLiteral("insert into ZOVO_YH_CWQSMX(id, ItemCode, ssnd, nsrid, kmdm, qsly, qsxm, zqd, ysf) "
                                  "values (?, ?, ?, ?, ?, ?, ?, 2, '+')"),
                   {id, m_itemCode, GISsnd, GVs_NsrID, rs.valueAt(i, QStringLiteral("kmdm")).toString(), kBalance, qsxm});
        }
        AddFetchNeighbours(m_itemCode, id);
    });
}

bool TFrm_Kmyeb::Save_Selected_mxz()
{
    const fetchticks::AmountOption &option = chosenMxz();
    const int qsxm = option.code;
    const QString column = QString::fromLatin1(option.column);
    return books::saveInTransaction([&](sqlsrv::SqlConnection &c) {
        c.exec(QStringLiteral("delete from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? and ItemCode = ?"),
               {GVs_NsrID, GISsnd, m_itemCode});
        auto &rs = GridppReport2->records();
        for (int i = 0; i < rs.count(); ++i) {
            if (rs.valueAt(i, QStringLiteral("Checked")).toInt() != -3)
                continue;
            QSqlQuery q = c.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from ZOVO_YH_CWQSMX"));
            const int id = q.next() ? q.value(0).toInt() : 1;
            c.exec(QStringLiteral("insert into ZOVO_YH_CWQSMX(id, ItemCode, ssnd, nsrid, kmdm, qsly, qsxm, zqd, ysf, pzz, pzh, "
                                  "je, pzid, pzflxh) values (?, ?, ?, ?, ?, ?, ?, 2, '+', ?, ?, ?, ?, ?)"),
                   {id, m_itemCode, GISsnd, GVs_NsrID, rs.valueAt(i, QStringLiteral("kmdm")).toString(), kVoucher, qsxm,
                    rs.valueAt(i, QStringLiteral("pzz")).toString(), rs.valueAt(i, QStringLiteral("pzh")),
                    rs.valueAt(i, column).toDouble(), rs.valueAt(i, QStringLiteral("pzid")).toInt(),
                    rs.valueAt(i, QStringLiteral("pzflxh")).toInt()});
        }
    });
}

void TFrm_Kmyeb::takeOverKmyebClick()
{
    const QString caption = QString::fromUtf8(chosenKmyeb().caption);
    const QString question = edit_hj->text().isEmpty()
        ? QStringLiteral("确定要将当前指标项的值置为0吗？")
        : QStringLiteral("确定把所选会计科目“") + caption + QStringLiteral("”合计值：") + edit_hj->text()
            + QStringLiteral(", 计入到当前指标项吗？");
    if (ShowMessageOKCANCEL(question, 1) == 2)
        return;
    if (Save_Selected_kmyeb())
        done(1);
}

void TFrm_Kmyeb::takeOverMxzClick()
{
    const QString caption = QString::fromUtf8(chosenMxz().caption);
    const QString question = edit_hj_mxz->text().isEmpty()
        ? QStringLiteral("确定要将当前指标项的值置为0吗？")
        : QStringLiteral("确定把所选会计凭证分录“") + caption + QStringLiteral("”合计值：") + edit_hj_mxz->text()
            + QStringLiteral(",计入到当前指标项吗？");
    if (ShowMessageOKCANCEL(question, 1) == 2)
        return;
    if (!cwConnected() || Save_Selected_mxz())
        done(1);
}

void TFrm_Kmyeb::openVoucher(int row)
{
    auto &rs = GridppReport2->records();
    if (row < 0 || row >= rs.count())
        return;
    const int pzid = rs.valueAt(row, QStringLiteral("pzid")).toInt();
    if (pzid <= 0)
        return;
    // The ledger's vouchers in period, voucher word and number order, once per entry.
    struct Entry { int kjqj; QString pzz; int pzh; int pzid; };
    QList<Entry> entries;
    for (int i = 0; i < rs.count(); ++i)
        if (rs.valueAt(i, QStringLiteral("pzid")).toInt() > 0)
            entries.append({rs.valueAt(i, QStringLiteral("kjqj")).toInt(), rs.valueAt(i, QStringLiteral("pzz")).toString(),
                            rs.valueAt(i, QStringLiteral("pzh")).toInt(), rs.valueAt(i, QStringLiteral("pzid")).toInt()});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return std::tie(a.kjqj, a.pzz, a.pzh) < std::tie(b.kjqj, b.pzz, b.pzh);
    });
    QList<int> ids;
    for (const Entry &e : entries)
        ids << e.pzid;
    auto *viewer = newForm<TFrmSdsPzcx>(this);
    viewer->ii_ParamId = pzid;
    viewer->setVoucherList(ids);
    viewer->exec();
    freeForm(viewer);
}

void TFrm_Kmyeb::selectionChanged(int row)
{
    const auto &rs = GridppReport2->records();
    lb_pz->setEnabled(is_Sheet == QLatin1String("mxz") && row >= 0 && row < rs.count()
                      && rs.valueAt(row, QStringLiteral("pzid")).toInt() > 0);
}

void TFrm_Kmyeb::searchClick()
{
    reporting::SearchOptions options;
    options.showSearchBar = true;
    options.wrapAround = true;
    (is_Sheet == QLatin1String("kmyeb") ? GRDisplayViewer1 : GRDisplayViewer2)->search(QString(), options);
}

void TFrm_Kmyeb::keyPressEvent(QKeyEvent *event)
{
    const auto inQuery = [this] {
        QWidget *w = focusWidget();
        for (QWidget *q : {static_cast<QWidget *>(PopEdit_kmdm), static_cast<QWidget *>(DTP_brq),
                           static_cast<QWidget *>(DTP_erq)})
            if (w && (w == q || q->isAncestorOf(w)))
                return true;
        return false;
    };
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && inQuery()) {
        focusNextChild();
        if (!inQuery())
            queryClick();
        return;
    }
    TFrm_Sds_Base::keyPressEvent(event);
}
