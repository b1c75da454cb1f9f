#include "frm_cwqs.h"

#include "amounts.h"
#include "bookimport.h"
#include "booksave.h"
#include "dmsds.h"
#include "fetchticks.h"
#include "frm_kmyeb.h"
#include "frm_sds_cwqs_define.h"
#include "frmsdspzcx.h"
#include "msgbox.h"
#include "recordset.h"
#include "report.h"
#include "reportviewer.h"
#include "settingsio.h"
#include "sharedglobals.h"
#include "sqlconnection.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <cmath>

using namespace core;

namespace {

const QString kBalance = QStringLiteral("科目余额表");
const QString kVoucher = QStringLiteral("凭证");

// The host the total goes to: the form of that name that embeds the panel
// (two workbenches of one name are open during a drill-through), else the
// application's form of that name.
TFrm_Sds_Base *hostNamed(const QWidget *panel, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    for (QWidget *w = panel->parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == name)
            if (auto *f = qobject_cast<TFrm_Sds_Base *>(w))
                return f;
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name)
            if (auto *f = qobject_cast<TFrm_Sds_Base *>(w))
                return f;
    return nullptr;
}

} // namespace

TFrm_Cwqs::TFrm_Cwqs(QWidget *parent)
    : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Cwqs"));
    setWindowTitle(QStringLiteral("财务取数"));
    setWindowFlags(Qt::Widget);
    resize(768, 170);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // The host decides the panel's width; the links give way when it is narrow.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("提取："), this));
    rb_qcye = new QRadioButton(QStringLiteral("年初余额"), this);
    rb_jffse = new QRadioButton(QStringLiteral("借方发生额"), this);
    rb_dffse = new QRadioButton(QStringLiteral("贷方发生额"), this);
    rb_bnje = new QRadioButton(QStringLiteral("本年净额"), this);
    rb_jffse->setChecked(true);
    for (QRadioButton *b : {rb_qcye, rb_jffse, rb_dffse, rb_bnje}) {
        head->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &TFrm_Cwqs::rb_qcyeClick);
    }
    head->addWidget(new QLabel(QStringLiteral("合计："), this));
    edit_hj = new QLineEdit(QStringLiteral("0"), this);
    edit_hj->setReadOnly(true);
    edit_hj->setAlignment(Qt::AlignRight);
    head->addWidget(edit_hj);
    lb_jr = new QPushButton(QStringLiteral("计入当前指标"), this);
    head->addWidget(lb_jr);
    head->addStretch();
    lb_kmyeb = new QPushButton(QStringLiteral("科目余额表"), this);
    lb_mxz = new QPushButton(QStringLiteral("明细账"), this);
    for (QPushButton *b : {lb_jr, lb_kmyeb, lb_mxz})
        b->setFlat(true);
    head->addWidget(lb_kmyeb);
    head->addWidget(lb_mxz);
    // Closes the panel as a window's close box would; the workbench shows it
    // again when the user next asks for the item's accounting data.
    lb_close = new QPushButton(QStringLiteral("关闭"), this);
    lb_close->setObjectName(QStringLiteral("lb_close"));
    lb_close->setFlat(true);
    lb_close->setAutoDefault(false);
    connect(lb_close, &QPushButton::clicked, this, &QWidget::close);
    head->addWidget(lb_close);
    root->addLayout(head);
    lb_note = new QPlainTextEdit(this);
    lb_note->setObjectName(QStringLiteral("lb_note"));
    lb_note->setReadOnly(true);
    lb_note->setFrameShape(QFrame::NoFrame);
    lb_note->setStyleSheet(QStringLiteral("color: rgb(192,0,0); background: rgb(255,250,230);"));
    lb_note->setFixedHeight(lb_note->fontMetrics().lineSpacing() * 3 + 8);
    lb_note->hide();
    root->addWidget(lb_note);
    GridppReport1 = new reporting::Report(this);
    GRDisplayViewer1 = new reporting::ReportViewer(this);
    root->addWidget(GRDisplayViewer1, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFixedHeight(73);
    Memo1->hide();
    root->addWidget(Memo1);
    auto alt = [this](const QKeySequence &keys, void (TFrm_Cwqs::*slot)()) {
        auto *a = new QAction(this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    alt(QKeySequence(Qt::ALT | Qt::Key_M), &TFrm_Cwqs::Button1Click);
    alt(QKeySequence(Qt::ALT | Qt::Key_D), &TFrm_Cwqs::Button2Click);

    connect(lb_jr, &QPushButton::clicked, this, &TFrm_Cwqs::Image_jrClick);
    connect(lb_kmyeb, &QPushButton::clicked, this, &TFrm_Cwqs::lb_kmyebClick);
    connect(lb_mxz, &QPushButton::clicked, this, &TFrm_Cwqs::lb_mxzClick);
    connect(GRDisplayViewer1, &reporting::ReportViewer::contentCellClicked, this, &TFrm_Cwqs::toggleTick);
    connect(GRDisplayViewer1, &reporting::ReportViewer::contentCellDoubleClicked, this,
            [this](const QString &, int row) { drillDown(row); });
    GridppReport1->setBeforePostHandler([](reporting::RecordSet &rs) {
        if (rs.isNull(QStringLiteral("Checked")))
            rs.setValue(QStringLiteral("Checked"), -4);
        if (rs.asText(QStringLiteral("qsly")).isEmpty())
            rs.setValue(QStringLiteral("Checked"), 0);
    });
    GridppReport1->setFetchHandler([this](reporting::Report &r) { fill(r); });
}

TFrm_Cwqs::~TFrm_Cwqs() = default;

void TFrm_Cwqs::resizeEvent(QResizeEvent *event)
{
    TFrm_Sds_Base::resizeEvent(event);
    lb_kmyeb->setVisible(width() >= 635);
    lb_mxz->setVisible(width() >= 570);
}

void TFrm_Cwqs::init()
{
    m_nsrid = GVs_NsrID;
    m_year = GISsnd;
    if (!GridppReport1->loadFromFile(QStringLiteral("report\\zovo_cwqs.grf")))
        ShowMessageOK(GridppReport1->errorString());
    GRDisplayViewer1->setReport(GridppReport1);
    m_ready = true;
}

void TFrm_Cwqs::fill(reporting::Report &r)
{
    auto &rs = r.records();
    auto placeholder = [&rs] {
        for (int i = 1; i <= 2; ++i) {
            rs.append();
            rs.setValue(QStringLiteral("xh"), i);
            rs.setValue(QStringLiteral("qsly"), QString());
            rs.post();
        }
    };
    if (m_itemCode.isEmpty()) {
        placeholder();
        return;
    }
    auto &c = *DMSds->Conn;
    auto count = [&](const QString &source) {
        QSqlQuery q = c.exec(QStringLiteral("select count(*) from ZOVO_YH_CWQSMX where nsrid = ? and ssnd = ? and ItemCode = ? "
                                            "and qsly = ?"),
                             {m_nsrid, m_year, m_itemCode, source});
        return q.next() ? q.value(0).toInt() : 0;
    };
    const bool vouchers = count(kVoucher) > 0;
    if (!vouchers && count(kBalance) == 0) {
        placeholder();
        return;
    }
    // Fetch rows whose account is missing from the chart or the balances are
    // not shown. A row whose operator is "-" shows its amounts negative: it
    // takes them off the item's total, as the import's figures do. Voucher
    // rows show the side of the largest amount code among the item's voucher
    // rows. A balance row's year's amount (本年净额) is the account's turnover
    // less its closing entries, or its closing balance when the books held no
    // voucher of the year.
    const QString sql = vouchers
        ? QStringLiteral("select a.id, b.kmjc, b.kmmc, a.kmdm, a.zqd, "
                         "(select max(qsxm) from ZOVO_YH_CWQSMX m where m.nsrid = a.nsrid and m.ssnd = a.ssnd "
                         "and m.ItemCode = a.ItemCode and m.qsly = a.qsly), "
                         "case when a.qsxm = 1 then a.je else 0 end * case when a.ysf = '-' then -1 else 1 end, "
                         "case when a.qsxm = 2 then a.je else 0 end * case when a.ysf = '-' then -1 else 1 end, 0, 0, "
                         "a.pzz, a.pzh, a.pzid, a.pzflxh, 0 "
                         "from ZOVO_YH_CWQSMX a join ZOVO_Kjkm b on b.nsrid = a.nsrid and b.ssnd = a.ssnd and b.kmdm = a.kmdm "
                         "join ZOVO_kmyeb y on y.nsrid = a.nsrid and y.ssnd = a.ssnd and y.kmdm = a.kmdm "
                         "where a.nsrid = ? and a.ssnd = ? and a.ItemCode = ? and a.qsly = ? order by a.id")
        : QStringLiteral("select a.id, b.kmjc, b.kmmc, a.kmdm, a.zqd, a.qsxm, "
                         "y.jf_lj * case when a.ysf = '-' then -1 else 1 end, "
                         "y.df_lj * case when a.ysf = '-' then -1 else 1 end, "
                         "y.ye_qc * case when a.ysf = '-' then -1 else 1 end, "
                         "y.ye * case when a.ysf = '-' then -1 else 1 end, "
                         "a.pzz, a.pzh, 0, 0, coalesce(y.je_bn, y.ye) * case when a.ysf = '-' then -1 else 1 end "
                         "from ZOVO_YH_CWQSMX a join ZOVO_Kjkm b on b.nsrid = a.nsrid and b.ssnd = a.ssnd and b.kmdm = a.kmdm "
                         "join ZOVO_kmyeb y on y.nsrid = a.nsrid and y.ssnd = a.ssnd and y.kmdm = a.kmdm "
                         "where a.nsrid = ? and a.ssnd = ? and a.ItemCode = ? and a.qsly = ? order by a.kmdm, b.kmjc");
    QSqlQuery q = c.exec(sql, {m_nsrid, m_year, m_itemCode, vouchers ? kVoucher : kBalance});
    int n = 0;
    while (q.next()) {
        ++n;
        rs.append();
        const int level = q.value(1).toInt();
        rs.setValue(QStringLiteral("xh"), 1);
        rs.setValue(QStringLiteral("id"), q.value(0));
        rs.setValue(QStringLiteral("kmjc"), level);
        rs.setValue(QStringLiteral("kmmc"), QString(4 * qMax(0, level - 1), QLatin1Char(' ')) + q.value(2).toString()
                                                + QLatin1Char('(') + q.value(3).toString() + QLatin1Char(')'));
        rs.setValue(QStringLiteral("qsly"), vouchers ? kVoucher : kBalance);
        rs.setValue(QStringLiteral("kmdm"), q.value(3));
        rs.setValue(QStringLiteral("Itemcode"), m_itemCode);
        rs.setValue(QStringLiteral("zqd"), q.value(4));
        rs.setValue(QStringLiteral("qsxm"), q.value(5));
        rs.setValue(QStringLiteral("jffse"), q.value(6).toDouble());
        rs.setValue(QStringLiteral("dffse"), q.value(7).toDouble());
        rs.setValue(QStringLiteral("qcye"), q.value(8).toDouble());
        rs.setValue(QStringLiteral("ye"), q.value(9).toDouble());
        rs.setValue(QStringLiteral("bnje"), q.value(14).toDouble());
        rs.setValue(QStringLiteral("pzz"), q.value(10));
        rs.setValue(QStringLiteral("pzh"), q.value(11));
        rs.setValue(QStringLiteral("qslymc"), vouchers ? QStringLiteral("凭证[%1-%2]").arg(q.value(10).toString(),
                                                                                          q.value(11).toString())
                                                       : kBalance);
        rs.setValue(QStringLiteral("pzid"), q.value(12));
        rs.setValue(QStringLiteral("pzflxh"), q.value(13));
        rs.post();
    }
    if (n == 0)
        placeholder();
}

namespace {

bool isAdmin()
{
    return Reg_Read(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\NV"), QStringLiteral("IsAdmin"),
                    QStringLiteral("S"))
               .toString()
        == QLatin1String("1");
}

} // namespace

void TFrm_Cwqs::Button1Click()
{
    if (isAdmin())
        Memo1->setVisible(!Memo1->isVisible());
}

void TFrm_Cwqs::Button2Click()
{
    if (!isAdmin() || m_itemCode.isEmpty())
        return;
    auto *f = newForm<TFrm_Sds_Cwqs_Define>(this);
    f->is_ParamStr = m_itemCode;
    f->is_ItemName = is_ItemName;
    f->is_ColCaption = is_ColCaption;
    const int result = f->exec();
    freeForm(f);
    if (result == 1) {
        proc_Refresh_cwqs(m_itemCode);
        Calc_Cwsj();
    }
}

void TFrm_Cwqs::proc_Refresh_cwqs(const QString &itemCode)
{
    QElapsedTimer clock;
    clock.start();
    if (!m_ready)
        init();
    m_itemCode = itemCode;
    const bool loaded = !m_itemCode.isEmpty();
    const QString tip = is_ItemName.isEmpty() ? QString()
                                              : QStringLiteral("计入到 ") + is_ItemName + QStringLiteral(" -- ") + is_ColCaption;
    lb_jr->setToolTip(tip);
    QString note;
    try {
        note = books::importNote(m_nsrid, m_year);
    } catch (const std::exception &) {
        // A year database without the note table: nothing to tell.
    }
    // The box's paragraphs without the blank lines between them: the
    // panel has little height to spare.
    note.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    if (lb_note->toPlainText() != note)
        lb_note->setPlainText(note);
    lb_note->setVisible(!note.isEmpty());
    const QString colour = loaded ? QStringLiteral("color: rgb(34,105,157);") : QStringLiteral("color: rgb(192,192,192);");
    for (QPushButton *b : {lb_jr, lb_kmyeb, lb_mxz}) {
        b->setStyleSheet(colour);
        b->setCursor(loaded ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    if (GRDisplayViewer1->isRunning())
        GRDisplayViewer1->refresh();
    else
        GRDisplayViewer1->start();
    auto &rs = GridppReport1->records();
    // Amount code 4, the closing balance, has no option of its own here: the
    // options are cleared and the closing balances totalled.
    fetchticks::tickTaken(rs, {rb_qcye, rb_jffse, rb_dffse, rb_bnje, nullptr});
    showTotal();
    Memo1->appendPlainText(QStringLiteral("item:%1 rows:%2 total:%3 ms").arg(m_itemCode).arg(rs.count()).arg(clock.elapsed()));
}

// No option ticked (the rows carry the closing balance) means the closing
// balance.
const fetchticks::AmountOption &TFrm_Cwqs::chosenOption() const
{
    return fetchticks::chosenOption({rb_qcye, rb_jffse, rb_dffse, rb_bnje, nullptr}, 4);
}

void TFrm_Cwqs::showTotal()
{
    double total = 0;
    auto &rs = GridppReport1->records();
    const QString column = QString::fromLatin1(chosenOption().column);
    for (int i = 0; i < rs.count(); ++i)
        if (rs.valueAt(i, QStringLiteral("Checked")).toInt() == -3)
            total += rs.valueAt(i, column).toDouble();
    edit_hj->setText(Convert_StrFormat(fixedText(total, 2), 2));
}

void TFrm_Cwqs::rb_qcyeClick()
{
    showTotal();
}

void TFrm_Cwqs::toggleTick(const QString &column, int row)
{
    if (column.toLower() != QLatin1String("checkbox"))
        return;
    auto &rs = GridppReport1->records();
    if (!rs.moveTo(row))
        return;
    rs.edit();
    rs.setValue(QStringLiteral("Checked"), rs.asInteger(QStringLiteral("Checked")) == -4 ? -3 : -4);
    rs.post();
    showTotal();
}

void TFrm_Cwqs::Image_jrClick()
{
    if (m_itemCode.isEmpty())
        return;
    const QString question = edit_hj->text().isEmpty()
        ? QStringLiteral("确定要将当前指标项的值置为0吗？")
        : QStringLiteral("确定把所选数据合计值：") + edit_hj->text() + QStringLiteral(", 计入到当前指标项吗？");
    if (ShowMessageOKCANCEL(question, 1) == 2)
        return;
    Calc_Cwsj();
}

bool TFrm_Cwqs::Calc_Cwsj()
{
    const int code = chosenOption().code;
    const bool saved = books::saveInTransaction([&](sqlsrv::SqlConnection &c) {
        c.exec(QStringLiteral("update ZOVO_YH_CWQSMX set zqd = 1 where nsrid = ? and ssnd = ? and ItemCode = ?"),
               {m_nsrid, m_year, m_itemCode});
        auto &rs = GridppReport1->records();
        for (int i = 0; i < rs.count(); ++i)
            if (rs.valueAt(i, QStringLiteral("Checked")).toInt() == -3)
                c.exec(QStringLiteral("update ZOVO_YH_CWQSMX set zqd = 2, qsxm = ? where id = ?"),
                       {code, rs.valueAt(i, QStringLiteral("id")).toInt()});
    });
    if (!saved)
        return false;
    double total = 0;
    try {
        const QString plain = Convert_unStrFormat(edit_hj->text(), 2);
        total = plain.isEmpty() ? 0.0 : plain.toDouble();
    } catch (const std::exception &) {
        total = 0;
    }
    if (TFrm_Sds_Base *host = hostNamed(this, is_ParamStr))
        host->proc_Get_cwqs(total);
    return true;
}

void TFrm_Cwqs::openBalanceForm(const QString &sheet, const QString &account, bool passNames)
{
    auto *f = newForm<TFrm_Kmyeb>(this);
    f->is_ParamStr = m_itemCode;
    f->is_Sheet = sheet;
    f->ib_Cwqs = true;
    if (passNames) {
        f->is_ItemName = is_ItemName;
        f->is_ColCaption = is_ColCaption;
    }
    f->is_SelKmdm = account;
    const int result = f->exec();   // showing runs its FormShow
    freeForm(f);
    if (result == 1) {
        proc_Refresh_cwqs(m_itemCode);
        Calc_Cwsj();
    }
}

void TFrm_Cwqs::lb_kmyebClick()
{
    if (m_itemCode.isEmpty())
        return;
    const int row = GRDisplayViewer1->selectedRow();
    const QString account = row >= 0 ? GridppReport1->records().valueAt(row, QStringLiteral("kmdm")).toString() : QString();
    openBalanceForm(QStringLiteral("kmyeb"), account, true);
}

void TFrm_Cwqs::lb_mxzClick()
{
    if (m_itemCode.isEmpty())
        return;
    if (!(DMSds->ConnCw && DMSds->ConnCw->isOpen()))
        init_CwDbConn();
    if (!(DMSds->ConnCw && DMSds->ConnCw->isOpen())) {
        ShowMessageOK(QStringLiteral("没有找到财务软件数据库，不能打开明细账。"));
        return;
    }
    const int row = GRDisplayViewer1->selectedRow();
    const QString account = row >= 0 ? GridppReport1->records().valueAt(row, QStringLiteral("kmdm")).toString() : QString();
    openBalanceForm(QStringLiteral("mxz"), account, true);
}

void TFrm_Cwqs::drillDown(int row)
{
    auto &rs = GridppReport1->records();
    if (row < 0 || row >= rs.count())
        return;
    if (rs.valueAt(row, QStringLiteral("qsly")).toString() == kBalance) {
        openBalanceForm(QStringLiteral("mxz"), rs.valueAt(row, QStringLiteral("kmdm")).toString(), false);
        return;
    }
    const int pzid = rs.valueAt(row, QStringLiteral("pzid")).toInt();
    if (rs.valueAt(row, QStringLiteral("qsly")).toString() != kVoucher || pzid <= 0)
        return;
    if (!(DMSds->ConnCw && DMSds->ConnCw->isOpen()))
        init_CwDbConn();
    if (!(DMSds->ConnCw && DMSds->ConnCw->isOpen()))
        return;
    QList<int> ids;   // the panel's voucher rows, in their order
    for (int i = 0; i < rs.count(); ++i)
        if (rs.valueAt(i, QStringLiteral("pzid")).toInt() > 0)
            ids << rs.valueAt(i, QStringLiteral("pzid")).toInt();
    auto *viewer = newForm<TFrmSdsPzcx>(this);
    viewer->ii_ParamId = pzid;
    viewer->setVoucherList(ids);
    viewer->exec();
    freeForm(viewer);
}
