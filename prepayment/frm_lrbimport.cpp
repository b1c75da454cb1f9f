// 财务数据导入.
#include "frm_lrbimport.h"

#include "dmsds.h"
#include "msgbox.h"
#include "prepayimport.h"
#include "sharedglobals.h"
#include "sqlconnection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Every read and write of the prepayment tables goes through the data module's connection; the
// account set's own database is reached only through m_setDb, opened in stepServer.
sqlsrv::SqlConnection &yearDb()
{
    return *core::DMSds->Conn;
}
} // namespace

// Builds three pages on the stack, in the order setPage and next rely on: 0 the server and account
// set, 1 the four accounts, 2 the import result. Closing rejects the dialog from any page.
TFrm_JDYJ_lrbimport::TFrm_JDYJ_lrbimport(QWidget *parent)
    : core::TFrm_Sds_Base(parent), m_pages(new QStackedWidget(this)), m_server(new QLineEdit(this)), m_set(new QComboBox(this)),
      m_result(new QLabel(this)), m_back(new QPushButton(QStringLiteral("上一步"), this)),
      m_next(new QPushButton(QStringLiteral("下一步"), this))
{
    setWindowTitle(QStringLiteral("财务数据导入"));
    setObjectName(QStringLiteral("Frm_JDYJ_lrbimport"));
    auto *first = new QWidget(m_pages);
    auto *f1 = new QFormLayout(first);
    f1->addRow(QStringLiteral("服务器："), m_server);
    f1->addRow(QStringLiteral("账套："), m_set);
    m_pages->addWidget(first);
    auto *second = new QWidget(m_pages);
    auto *f2 = new QFormLayout(second);
    const QStringList labels = {QStringLiteral("主营业务收入："), QStringLiteral("其他业务收入："),
                                QStringLiteral("主营业务成本："), QStringLiteral("其他业务成本：")};
    // Box i holds the account for labels[i]; stepServer selects in it the i-th saved code and
    // stepAccounts saves the codes in this same order, so the labels, the saved list and the boxes
    // must stay aligned.
    for (int i = 0; i < 4; ++i) {
        m_accounts[i] = new QComboBox(second);
        m_accounts[i]->setEditable(false);
        f2->addRow(labels[i], m_accounts[i]);
    }
    m_pages->addWidget(second);
    auto *third = new QWidget(m_pages);
    auto *l3 = new QVBoxLayout(third);
    m_result->setWordWrap(true);
    l3->addWidget(m_result);
    l3->addStretch();
    m_pages->addWidget(third);
    auto *close = new QPushButton(QStringLiteral("关 闭"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(close);
    auto *all = new QVBoxLayout(this);
    all->addWidget(m_pages, 1);
    all->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &TFrm_JDYJ_lrbimport::back);
    connect(m_next, &QPushButton::clicked, this, &TFrm_JDYJ_lrbimport::next);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The sets are listed when the server box is left, not at every keystroke.
    connect(m_server, &QLineEdit::editingFinished, this, &TFrm_JDYJ_lrbimport::serverChanged);
    resize(520, 300);
}

TFrm_JDYJ_lrbimport::~TFrm_JDYJ_lrbimport() = default;

int TFrm_JDYJ_lrbimport::page() const
{
    return m_pages->currentIndex();
}

// Back is off on page 0 and next is off on page 2, so once the result shows only back or close
// remain.
void TFrm_JDYJ_lrbimport::setPage(int page)
{
    m_pages->setCurrentIndex(page);
    m_back->setEnabled(page > 0);
    m_next->setEnabled(page < 2);
}

// Each showing starts again at page 0 with the login's taxpayer and year. When a server was saved
// before, its sets are listed at once and the saved set is picked by name; a set no longer listed
// leaves the first one chosen. A database error is only shown.
void TFrm_JDYJ_lrbimport::FormShow(QObject *sender)
{
    core::TFrm_Sds_Base::FormShow(sender);
    m_nsrid = core::GVs_NsrID;
    m_year = core::GVs_Yj_nd;
    setPage(0);
    try {
        prepay::getUSERPARAM(yearDb(), m_nsrid, m_year);
        const QMap<QString, QString> params = prepay::init_CwIP(yearDb(), m_nsrid, m_year);
        if (!params.value(QStringLiteral("IP")).isEmpty()) {
            m_server->setText(params.value(QStringLiteral("IP")));
            serverChanged();
            const int at = m_set->findText(params.value(QStringLiteral("ztmc")));
            if (at >= 0)
                m_set->setCurrentIndex(at);
            m_server->setFocus();
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
    }
}

void TFrm_JDYJ_lrbimport::serverChanged()
{
    const QString host = m_server->text().trimmed();
    // The box and m_sets are cleared together and filled together, so an index of the box is an
    // index into m_sets.
    m_set->clear();
    m_sets.clear();
    if (host.isEmpty()) {
        core::ShowMessageOK(QStringLiteral("请输入服务器Ip地址！"));
        return;
    }
    m_connectFailed = false;
    try {
        m_sets = books::listSets(host);
        for (const books::AccountSet &s : std::as_const(m_sets))
            m_set->addItem(s.name);
    } catch (const sqlsrv::DbError &) {
        // Kept so that 下一步 refuses this server until one that answers is entered and left.
        m_connectFailed = true;
        core::ShowMessageOK(QStringLiteral("服务器连接失败,请确认服务器是否开机或数据库已开启！"));
    }
}

void TFrm_JDYJ_lrbimport::back()
{
    if (page() > 0)
        setPage(page() - 1);
}

void TFrm_JDYJ_lrbimport::next()
{
    // Page 0 moves on only when stepServer succeeds; page 1 moves itself to the result page inside
    // stepAccounts.
    if (page() == 0) {
        if (stepServer())
            setPage(1);
    } else if (page() == 1) {
        stepAccounts();
    }
}

bool TFrm_JDYJ_lrbimport::stepServer()
{
    if (m_connectFailed) {
        core::ShowMessageOK(QStringLiteral("请重新录入可连接的服务器IP！"));
        m_server->setFocus();
        return false;
    }
    if (m_server->text().trimmed().isEmpty()) {
        core::ShowMessageOK(QStringLiteral("请输入服务器IP地址！"));
        m_server->setFocus();
        return false;
    }
    if (m_set->currentIndex() < 0 || m_set->currentIndex() >= m_sets.size()) {
        core::ShowMessageOK(QStringLiteral("请选择账套！"));
        m_set->setFocus();
        return false;
    }
    const QString host = m_server->text().trimmed();
    const books::AccountSet set = m_sets[m_set->currentIndex()];
    try {
        // A new connection replaces the one of an earlier pass, so going back and choosing another
        // set reads from that set.
        m_setDb = std::make_unique<sqlsrv::SqlConnection>();
        m_setDb->setConnectionText(books::connectionText(host, set.database));
        m_setDb->open();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return false;
    }
    try {
        // A failure to store the choice is told but does not stop the wizard.
        prepay::saveUserParams(yearDb(), m_nsrid, m_year, host, set, core::databaseLogin().user);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("用户设置保存失败：") + e.message());
    }
    books::BookSource source(*m_setDb);
    int firmStandard = 1;
    try {
        // The firm's standard counts as 1 when there is no row, the column is null or the query
        // fails.
        QSqlQuery q = yearDb().exec(QStringLiteral("select coalesce(SYKJZD_DM, 1) from JDYJ_Dj_Nsrxx where NSRID = ?"), {m_nsrid});
        if (q.next())
            firmStandard = q.value(0).toInt();
    } catch (const sqlsrv::DbError &) {
    }
    // Any standard of the set other than 2 counts as 1. Example: set 2, firm 1: the user is asked,
    // and any answer but yes stays on page 0.
    const int setStandard = source.standard() == 2 ? 2 : 1;
    if (setStandard != firmStandard
        && core::ShowMessageYESNO(QStringLiteral("所选帐套会计制度与预缴会计制度不一致，是否继续？"), 2) != 1)
        return false;
    const QStringList mapped = prepay::accounts(yearDb(), m_nsrid, m_year);
    QList<QVariantList> chart;
    try {
        chart = source.chart();
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return false;
    }
    // The chart rows are read by position, so the code and name columns are found by name in the
    // chart's column list.
    const int codeColumn = books::BookSource::chartColumns().indexOf(QStringLiteral("kmdm"));
    const int nameColumn = books::BookSource::chartColumns().indexOf(QStringLiteral("kmqc"));
    for (int i = 0; i < 4; ++i) {
        m_accounts[i]->clear();
        for (const QVariantList &row : std::as_const(chart)) {
            const QString code = row.value(codeColumn).toString();
            m_accounts[i]->addItem(code + QStringLiteral("  ") + row.value(nameColumn).toString(), code);
        }
        // A saved code not in this chart, or none saved, leaves the box without a selection, which
        // stepAccounts then refuses.
        m_accounts[i]->setCurrentIndex(m_accounts[i]->findData(mapped.value(i)));
    }
    return true;
}

void TFrm_JDYJ_lrbimport::stepAccounts()
{
    const QStringList missing = {QStringLiteral("请选择主营业务收入科目"), QStringLiteral("请选择其他业务收入科目"),
                                 QStringLiteral("请选择主营业务成本科目"), QStringLiteral("请选择其他业务成本科目")};
    QStringList codes;
    bool empty = false;
    // Every empty box is reported, one message each, before giving up; nothing is saved unless all
    // four hold an account.
    for (int i = 0; i < 4; ++i) {
        codes << m_accounts[i]->currentData().toString();
        if (codes.last().isEmpty()) {
            core::ShowMessageOK(missing[i]);
            empty = true;
        }
    }
    if (empty)
        return;
    try {
        // The accounts are saved before the question about existing data, so answering no still
        // keeps the chosen accounts.
        prepay::saveqskm(yearDb(), m_nsrid, m_year, codes);
        QSqlQuery q = yearDb().exec(QStringLiteral("select count(1) from JDYJ_DM_Lrb where nsrid = ? and nd = ?"), {m_nsrid, m_year});
        const bool existing = q.next() && q.value(0).toInt() > 0;
        q.finish();
        if (existing && core::ShowMessageYESNO(QStringLiteral("财务数据已存在，是否重新提取？"), 2) != 1)
            return;
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(e.message());
        return;
    }
    books::BookSource source(*m_setDb);
    QString standardText;
    // importlrb returns "0" on success and the reason otherwise; the result page is shown in both
    // cases.
    const QString done = prepay::importlrb(source, yearDb(), m_nsrid, m_year, source.standard() == 2 ? 2 : 1);
    m_result->setText(done == QLatin1String("0") ? QStringLiteral("导入成功！")
                                                 : QStringLiteral("导入失败！\n失败原因：") + done);
    setPage(2);
}
