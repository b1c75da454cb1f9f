#include "frm_sds_cwimport.h"

#include "amounts.h"
#include "bookimport.h"
#include "booksource.h"
#include "dmsds.h"
#include "loader.h"
#include "msgbox.h"
#include "progresswindow.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "sqlconnection.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace core;

TFrm_Sds_CwImport::TFrm_Sds_CwImport(QWidget *parent)
    : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_CwImport"));
    setWindowTitle(QStringLiteral("财务数据导入"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(616, 401);

    auto *root = new QVBoxLayout(this);
    P_first = new QWidget(this);
    P_first->setObjectName(QStringLiteral("P_first"));
    auto *g = new QGridLayout(P_first);
    g->addWidget(new QLabel(QStringLiteral("第一步"), P_first), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("财务数据导入"), P_first), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("服 务 器："), P_first), 1, 0);
    cx_Fwq = new QComboBox(P_first);
    cx_Fwq->setObjectName(QStringLiteral("cx_Fwq"));
    cx_Fwq->setEditable(true);
    g->addWidget(cx_Fwq, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("选择账套："), P_first), 2, 0);
    cx_Ztmc = new QComboBox(P_first);
    cx_Ztmc->setObjectName(QStringLiteral("cx_Ztmc"));
    g->addWidget(cx_Ztmc, 2, 1);
    root->addWidget(P_first);

    P_second = new QWidget(this);
    P_second->setObjectName(QStringLiteral("P_second"));
    auto *s = new QVBoxLayout(P_second);
    s->addWidget(new QLabel(QStringLiteral("第二步"), P_second));
    s->addWidget(new QLabel(QStringLiteral("导入完成"), P_second));
    s->addWidget(new QLabel(QStringLiteral("财务数据导入完成"), P_second));
    btn_view = new QPushButton(QStringLiteral("查看"), P_second);
    s->addWidget(btn_view);
    root->addWidget(P_second);

    auto *row = new QHBoxLayout;
    row->addStretch();
    btn_back = new QPushButton(QStringLiteral("上一步"), this);
    btn_next = new QPushButton(QStringLiteral("下一步"), this);
    btn_finish = new QPushButton(QStringLiteral("完 成"), this);
    btn_cancel = new QPushButton(QStringLiteral("取 消"), this);
    for (QPushButton *b : {btn_back, btn_next, btn_finish, btn_cancel}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    root->addLayout(row);

    connect(cx_Fwq->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (cx_Fwq->currentText().trimmed() != m_server || m_serverUnusable)
            loadSets();
    });
    connect(btn_next, &QPushButton::clicked, this, &TFrm_Sds_CwImport::nextClick);
    connect(btn_back, &QPushButton::clicked, this, &TFrm_Sds_CwImport::backClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TFrm_Sds_CwImport::closeClick);
    connect(btn_finish, &QPushButton::clicked, this, &TFrm_Sds_CwImport::closeClick);
    connect(btn_view, &QPushButton::clicked, this, &TFrm_Sds_CwImport::viewClick);
    showStep(1);
}

QString TFrm_Sds_CwImport::linkValue(const QString &name) const
{
    // The firm's accounting link as the one reader of it gives it, a
    // repeated name by its first active row.
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : ZovoGetCwRec(GISsnd, GVs_NsrID))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

void TFrm_Sds_CwImport::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    showStep(1);
    m_imported = false;
    QString server;
    try {
        server = linkValue(QStringLiteral("IP"));
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
    }
    if (!server.isEmpty()) {
        cx_Fwq->setEditText(server);
        cx_Fwq->setFocus();
        loadSets();
    }
}

void TFrm_Sds_CwImport::showStep(int step)
{
    P_first->setVisible(step == 1);
    P_second->setVisible(step == 2);
    btn_next->setVisible(step == 1);
    btn_cancel->setVisible(step == 1);
    btn_back->setVisible(step == 2);
    btn_finish->setVisible(step == 2);
}

void TFrm_Sds_CwImport::loadSets()
{
    const QString server = cx_Fwq->currentText().trimmed();
    if (server.isEmpty()) {
        ShowMessageOK(QStringLiteral("请输入服务器Ip地址！"));
        cx_Fwq->setFocus();
        return;
    }
    m_serverUnusable = false;
    m_server = server;
    cx_Ztmc->clear();
    try {
        for (const books::AccountSet &s : books::listSets(server))
            cx_Ztmc->addItem(s.name);
        const QString remembered = linkValue(QStringLiteral("ztmc"));
        if (!remembered.isEmpty() && cx_Ztmc->findText(remembered, Qt::MatchExactly) >= 0)
            cx_Ztmc->setCurrentIndex(cx_Ztmc->findText(remembered, Qt::MatchExactly));
    } catch (const std::exception &) {
        m_serverUnusable = true;
        cx_Ztmc->clear();
        ShowMessageOK(QStringLiteral("服务器连接失败,请确认服务器是否开机或数据库已开启！"));
    }
}

void TFrm_Sds_CwImport::nextClick()
{
    if (m_busy)
        return;
    m_busy = true;
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{m_busy};
    m_imported = false;
    if (m_serverUnusable) {
        ShowMessageOK(QStringLiteral("请重新录入可连接的服务器IP！"));
        cx_Fwq->setFocus();
        return;
    }
    if (cx_Fwq->currentText().trimmed().isEmpty()) {
        ShowMessageOK(QStringLiteral("请输入服务器IP地址！"));
        cx_Fwq->setFocus();
        return;
    }
    if (cx_Ztmc->currentText().isEmpty()) {
        ShowMessageOK(QStringLiteral("请选择账套！"));
        cx_Ztmc->setFocus();
        return;
    }
    // The server the set list came from is the one imported from, even when
    // the box was edited since without being confirmed.
    if (m_server.isEmpty())
        m_server = cx_Fwq->currentText().trimmed();

    core::ProgressWindow progress(QStringLiteral("FrmProgress"), QStringLiteral("正在导入"),
                                  QStringLiteral(",请稍侯。。。。"), this);
    progress.taskName = QStringLiteral("财务数据");
    // The picture turns with the work done, every few rows and at each step
    // of the import, and the window is painted again each time: the copy
    // keeps the interface thread busy, so a timer alone would never move it.
    int calls = 0;
    auto tick = [&] {
        if (!progress.isVisible())
            progress.show();
        if (calls++ % 20 == 0) {
            progress.tick();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    books::ImportResult r = books::ImportResult::NothingImported;
    books::Reconciliation checked;
    try {
        r = books::importAccounts(
            m_server, cx_Ztmc->currentText(),
            [] { return ShowMessageYESNO(QStringLiteral("财务数据已经存在是否覆盖？"), 2) == 1; }, tick,
            [](const QString &question) { return ShowMessageYESNO(question, 2) == 1; }, &checked);
        progress.hide();
        m_imported = r == books::ImportResult::Imported;
    } catch (const sqlsrv::DbError &e) {
        progress.hide();
        showStep(1);
        ShowMessageOK(QStringLiteral("导入失败！") + e.message());
        return;
    } catch (const std::exception &e) {
        progress.hide();
        showStep(1);
        ShowMessageOK(QStringLiteral("导入失败！") + QString::fromUtf8(e.what()));
        return;
    }
    if (r == books::ImportResult::SetEmpty) {
        showStep(1);
        ShowMessageOK(QStringLiteral("账套“%1”中没有%2年度的财务数据，没有导入数据！").arg(cx_Ztmc->currentText()).arg(GISsnd));
        return;
    }
    if (m_imported) {
        showStep(2);
        // Figures that do not add up to the books' profit are no success:
        // the box leads with the difference, and names what is behind it.
        QString text = checked.differs() ? QStringLiteral("导入完成，但取到申报表的利润总额与账簿不符！")
                                         : QStringLiteral("导入成功！");
        if (!checked.clean())
            text += QStringLiteral("\n\n") + checked.note();
        try {
            const bool fromVouchers = books::yearAmountsFromVouchers(GVs_NsrID, GISsnd);
            if (!fromVouchers)
                text += QStringLiteral("\n\n账套中没有%1年度的凭证，不能从凭证算出损益类科目的本年发生净额，"
                                       "损益类项目按科目余额表的期末余额取数。")
                            .arg(GISsnd);
            const QStringList closed = books::closedAccountsReadAtBalance(GVs_NsrID, GISsnd);
            if (!closed.isEmpty())
                text += QStringLiteral("\n\n以下科目年末余额为零，但本年有发生额（损益类科目可能已结转本年利润），"
                                       "按期末余额取到的数为0，请核对后在取数窗口或直接录入正确的金额：\n")
                    + closed.join(QLatin1Char('\n'));
            // An account whose name names several lines went to the first
            // of them: the user is told which, to move what belongs elsewhere.
            const QStringList onOneLine = books::accountsOnOneOfSeveralLines(GVs_NsrID, GISsnd);
            if (!onOneLine.isEmpty())
                text += QStringLiteral("\n\n以下明细科目的名称对应多个行次，每个科目只导入其中按表中顺序的第一个行次：\n")
                    + onOneLine.join(QLatin1Char('\n'))
                    + QStringLiteral("\n其中应属于其他行次的，请在取数窗口中改为勾选该行次，或在相应行次直接录入。");
            // What went to a line the user may have to divide: the figure
            // the import put on the line, told with the words given.
            auto tellFigure = [&text](const QString &itemCode, const QString &words) {
                const double figure = books::fetchedFigure(GVs_NsrID, GISsnd, itemCode);
                if (figure != 0)
                    text += QStringLiteral("\n\n") + words.arg(Convert_StrFormat(fixedText(figure, 2), 2));
            };
            // The sub-accounts of 营业外收入 and 营业外支出 whose names name a
            // line of 附表一 (18 to 25) or 附表二 (17 to 23) went to that
            // line, the rest to "其他": the books do not say which of that is
            // a gain or loss on fixed assets, a debt restructuring, a fine or
            // a calamity.
            tellFigure(QStringLiteral("4126"),
                       QStringLiteral("营业外收入中明细科目名称对应不到附表一第18至25行的%1元已导入附表一第26行“其他”，"
                                      "其中属于固定资产盘盈、处置固定资产净收益、非货币性资产交易收益、出售无形资产收益、"
                                      "罚款净收入、债务重组收益、政府补助收入、捐赠收入的，请移到附表一相应行次。"));
            tellFigure(QStringLiteral("4224"),
                       QStringLiteral("营业外支出中明细科目名称对应不到附表二第17至23行的%1元已导入附表二第24行“其他”，"
                                      "其中属于固定资产盘亏、处置固定资产净损失、出售无形资产损失、债务重组损失、"
                                      "罚款支出、非常损失、捐赠支出的，请移到附表二相应行次。"));
            // The books hold one donation account: what it gave went to the
            // public-welfare donations, which are deductible up to 12% of the
            // profit; a donation of another kind is not deductible at all,
            // and only the user can tell them apart.
            tellFigure(QStringLiteral("3028"),
                       QStringLiteral("营业外支出中的捐赠支出%1元已全部作为“公益性捐赠支出”导入。"
                                      "账簿不能区分公益性捐赠和其他捐赠：请在“捐赠支出”页把其中不属于公益性捐赠的部分"
                                      "移到“其他捐赠支出”（不得税前扣除）。"));
        } catch (const sqlsrv::DbError &) {
            // Only a note on what was imported; the import itself stands.
        }
        if (checked.differs())
            ShowBox(text, kBoxCaption, desk::BoxIcon::Warning);
        else
            ShowMessageOK(text);
    } else {
        showStep(1);
        ShowMessageOK(QStringLiteral("没有导入数据！"));
    }
}

void TFrm_Sds_CwImport::backClick()
{
    showStep(1);
}

void TFrm_Sds_CwImport::closeClick()
{
    if (!m_busy)
        close();
}

void TFrm_Sds_CwImport::viewClick()
{
    QString message;
    TFrm_Sds_Base *f = Load_bpl_form_base(QStringLiteral("BookFetch.bpl"), QStringLiteral("TFrm_Kmyeb"), message);
    if (message != QLatin1String("0") || !f) {
        ShowMessageOK(message);
        return;
    }
    f->is_Sheet = QStringLiteral("kmyeb");
    f->ib_Cwqs = false;
    f->exec();
    freeForm(f);
}

void TFrm_Sds_CwImport::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (cx_Fwq->hasFocus() || cx_Ztmc->hasFocus() || (cx_Fwq->lineEdit() && cx_Fwq->lineEdit()->hasFocus()))) {
        focusNextChild();
        return;
    }
    TFrm_Sds_Base::keyPressEvent(event);
}
