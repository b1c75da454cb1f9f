#include "login.h"

#include "artwork.h"
#include "clock.h"
#include "datafolder.h"
#include "dmsds.h"
#include "filecheck.h"
#include "formregistry.h"
#include "loader.h"
#include "msgbox.h"
#include "progress.h"
#include "queries.h"
#include "settingsio.h"
#include "serveraddress.h"
#include "settlecalc.h"
#include "sharedglobals.h"
#include "textutils.h"
#include "transaction.h"
#include "yeardb.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QAbstractListModel>
#include <QSqlQuery>
#include <QToolButton>

#include <optional>

using namespace core;

namespace shell {

namespace {

const QString kVersion2008 = QStringLiteral("1.020090722");
const QString kFirmPackage = QStringLiteral("FirmProfile.bpl");
const QString kFirmClass = QStringLiteral("TFrm_Sds_qyxx");

// Where the choice of server and business types is kept.
const QString kBindKey = QStringLiteral("SOFTWARE\\Norvale软件\\Autovel所得税汇算软件");
const QString kServerKey = QStringLiteral("SOFTWARE\\Norvale软件\\Pelmora");

// What the year list says of a database this login may not read.
const QString kUnreadable = QStringLiteral("（当前登录无权打开）");
// The year an item of the year list stands for, and whether this login may read its database.
constexpr int kYearRole = Qt::UserRole;
constexpr int kReadableRole = Qt::UserRole + 1;

QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const sqlsrv::DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

QLabel *makeLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, 84, 22);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    return l;
}

QComboBox *makeCombo(QWidget *parent, const QString &name, int x, int y)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(x, y, 240, 22);
    return c;
}

QToolButton *makeCommand(QWidget *parent, const QString &text, const QString &picture, int x)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setIcon(QIcon(artwork::buttonIcon(picture)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setGeometry(x, 271, 82, 28);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; } QToolButton:disabled { color: #9fb3cc; }"));
    return b;
}

// Completes the firm list from any part of a firm's name or taxpayer number;
// what it puts in the field is the name, the list's own text. Its rows are
// the list's rows, so that choosing one chooses that firm.
class FirmCompleter : public QCompleter {
public:
    explicit FirmCompleter(QObject *parent) : QCompleter(parent)
    {
        setCompletionRole(Qt::UserRole);
        setFilterMode(Qt::MatchContains);
        setCaseSensitivity(Qt::CaseInsensitive);
        setCompletionMode(QCompleter::PopupCompletion);
    }
    QString pathFromIndex(const QModelIndex &index) const override
    {
        return index.data(Qt::DisplayRole).toString();
    }
};

} // namespace

// The firm list as both the drop-down and its completer see it: one row per
// firm of the dialog's own list, the name shown and the name with the
// taxpayer number to complete from. Ten thousand firms cost no item objects.
class TFrmSdsLogin::FirmListModel : public QAbstractListModel {
public:
    FirmListModel(const QVector<Firm> &firms, QObject *parent) : QAbstractListModel(parent), m_firms(firms) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_firms.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_firms.size())
            return {};
        const Firm &f = m_firms.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return f.nsrmc;
        if (role == Qt::UserRole)
            return f.nsrmc + QLatin1Char(' ') + f.nsrsbh;
        return {};
    }
    // Changes the list under a model reset, so that no view reads it half-made.
    template <typename Change> void replace(Change change)
    {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    const QVector<Firm> &m_firms;
};

namespace {

// The login state the commit publishes, and the add-firm command puts back.
struct LoginSnapshot {
    int GISsnd = core::GISsnd;
    int GVs_NsrID = core::GVs_NsrID;
    QString GVs_NsrSbh = core::GVs_NsrSbh;
    int GVs_Sykjzk = core::GVs_Sykjzk;
    void restore() const
    {
        core::GISsnd = GISsnd;
        core::GVs_NsrID = GVs_NsrID;
        core::GVs_NsrSbh = GVs_NsrSbh;
        core::GVs_Sykjzk = GVs_Sykjzk;
    }
};

} // namespace

TFrmSdsLogin::TFrmSdsLogin(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("FrmSdsLogin"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("登录"));
    setFixedSize(570, 370);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    const int lx = 140, cx = 230;
    makeLabel(this, QStringLiteral("业务类型："), lx, 110);
    cxYwlx = makeCombo(this, QStringLiteral("cxYwlx"), cx, 110);
    makeLabel(this, QStringLiteral("选择年度："), lx, 145);
    cxNd = makeCombo(this, QStringLiteral("cxNd"), cx, 145);
    makeLabel(this, QStringLiteral("选择企业："), lx, 180);
    cxNsr = makeCombo(this, QStringLiteral("cxNsr"), cx, 180);
    cxNsr->setEditable(true);
    cxNsr->setInsertPolicy(QComboBox::NoInsert);
    m_firmList = new FirmListModel(CDSNSr, this);
    cxNsr->setModel(m_firmList);
    auto *completer = new FirmCompleter(cxNsr);
    completer->setModel(m_firmList);
    cxNsr->setCompleter(completer);
    periodLabel = makeLabel(this, QStringLiteral("所属期间："), lx, 215);
    cxSsqj = makeCombo(this, QStringLiteral("cxSsqj"), cx, 215);
    serverLabel = makeLabel(this, QStringLiteral("服 务 器："), lx, 244);
    cxFwq = new QLineEdit(QStringLiteral("."), this);
    cxFwq->setObjectName(QStringLiteral("cxFwq"));
    cxFwq->setGeometry(cx, 244, 240, 22);
    periodLabel->hide();
    cxSsqj->hide();
    serverLabel->hide();
    cxFwq->hide();

    addFirmButton = makeCommand(this, QStringLiteral("新增企业"), QStringLiteral("add"), 230);
    addFirmButton->setObjectName(QStringLiteral("btnAddNsr"));
    okButton = makeCommand(this, QStringLiteral("确定"), QStringLiteral("ok"), 320);
    okButton->setObjectName(QStringLiteral("btnOk"));
    cancelButton = makeCommand(this, QStringLiteral("取消"), QStringLiteral("cancel"), 400);
    cancelButton->setObjectName(QStringLiteral("btnCancel"));
    setTabOrder(cxYwlx, cxNd);
    setTabOrder(cxNd, cxNsr);
    setTabOrder(cxNsr, cxSsqj);
    setTabOrder(cxSsqj, cxFwq);

    showFWQ = new QAction(this);
    showFWQ->setObjectName(QStringLiteral("showFWQ"));
    showFWQ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    addAction(showFWQ);
    connect(showFWQ, &QAction::triggered, this, &TFrmSdsLogin::toggleServer);

    connect(okButton, &QToolButton::clicked, this, &TFrmSdsLogin::okClicked);
    connect(cancelButton, &QToolButton::clicked, this, &TFrmSdsLogin::cancelClicked);
    connect(addFirmButton, &QToolButton::clicked, this, &TFrmSdsLogin::addFirmClicked);
    connect(cxYwlx, &QComboBox::currentIndexChanged, this, &TFrmSdsLogin::businessTypeChanged);
    connect(cxNd, &QComboBox::currentIndexChanged, this, &TFrmSdsLogin::yearChanged);

    for (QWidget *w : {static_cast<QWidget *>(cxYwlx), static_cast<QWidget *>(cxNd),
                       static_cast<QWidget *>(cxNsr), static_cast<QWidget *>(cxSsqj)})
        w->installEventFilter(this);
    cxNsr->lineEdit()->installEventFilter(this);
    AddAppComponent(this);
}

TFrmSdsLogin::~TFrmSdsLogin()
{
    ADOC_Master.close();
}

void TFrmSdsLogin::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    // The installation's server: "." (the default data folder) unless the
    // settings name another (an office's database server).
    cxFwq->setText(sqlsrv::configuredServer());
    m_previousConn = (DMSds && DMSds->Conn) ? DMSds->Conn->connectionText() : QString();

    for (;;) {
        sqlsrv::DbProblem problem = sqlsrv::DbProblem::Other;
        const QString msg = openMaster(&problem);
        if (msg == QLatin1String("0"))
            break;
        // A database server not reached (down, restarting, the network
        // away) is offered again: once it is back the login goes on, with
        // no need to start the program anew.
        if (problem == sqlsrv::DbProblem::CannotOpen && sqlsrv::namesHost(cxFwq->text())
            && ShowMessageOKCANCEL(msg + QStringLiteral("\n按“确定”重新连接数据库服务器（例如服务器恢复后），按“取消”放弃。"))
                   == 1)
            continue;
        if (problem != sqlsrv::DbProblem::CannotOpen || !sqlsrv::namesHost(cxFwq->text()))
            ShowMessageOK(msg);
        setCommandsEnabled(false);
        return;
    }
    setCommandsEnabled(true);
    const QString bind = Reg_Read(settings::Root::LocalMachine, kBindKey, QStringLiteral("BindCsb"),
                                  QStringLiteral("S"))
                             .toString();
    {
        const QSignalBlocker block(cxYwlx);
        cxYwlx->clear();
        cxYwlx->addItem(QStringLiteral("企业所得税汇算清缴"));
        if (bind != QLatin1String("Y")) {
            cxYwlx->addItem(QStringLiteral("企业所得税季度预缴"));
            cxYwlx->addItem(QStringLiteral("企业所得税月度预缴"));
        }
        cxYwlx->setCurrentIndex(0);
    }
    // Logging in again starts from the login in effect: the same work
    // (settlement, quarterly or monthly prepayment), year, period and firm,
    // so that confirming does not drop a prepayment user into the settlement.
    const bool again = GVb_Dlpd && GVs_Isyj > 0 && GVs_Isyj < cxYwlx->count();
    if (again) {
        const QSignalBlocker block(cxYwlx);
        cxYwlx->setCurrentIndex(GVs_Isyj);
    }
    businessTypeChanged(cxYwlx->currentIndex());
    if (GVb_Dlpd)
        selectLoginInEffect();
    cxYwlx->setFocus();
}

void TFrmSdsLogin::selectLoginInEffect()
{
    const int type = cxYwlx->currentIndex();
    if (type != GVs_Isyj)
        return;
    const int year = cxNd->findData(type == 0 ? GISsnd : GVs_Yj_nd, kYearRole);
    if (year >= 0 && year != cxNd->currentIndex())
        cxNd->setCurrentIndex(year);   // opens that year's database and lists its firms
    if (type == 1 && GVs_Yj_Jd >= 1 && GVs_Yj_Jd <= 4)
        cxSsqj->setCurrentIndex(GVs_Yj_Jd - 1);
    else if (type == 2 && GVs_Yj_SSQR.size() >= 7)
        cxSsqj->setCurrentIndex(GVs_Yj_SSQR.mid(5, 2).toInt() - 1);
    if (ii_SelNsrId < 1)
        for (const Firm &f : std::as_const(CDSNSr))
            if (f.nsrid == GVs_NsrID)
                cxNsr->setCurrentIndex(f.xh);
}

QString TFrmSdsLogin::openMaster(sqlsrv::DbProblem *problem)
{
    try {
        const QString text = Get_ConnStr(cxFwq->text(), QStringLiteral("master"));
        // On a database server the session is kept for the program's life:
        // opening one costs a connection, its login and the start of a
        // session on the server, most of the dialog's showing on a busy
        // machine. It is asked for each list afresh; one that no longer
        // answers (the server restarted) is opened again.
        static QPointer<sqlsrv::SqlConnection> kept;
        if (kept && kept->isOpen() && kept->connectionText() == text) {
            try {
                kept->exec(QStringLiteral("select 1"));
                m_master = kept;
                return QStringLiteral("0");
            } catch (const std::exception &) {
                kept->close();
            }
        }
        sqlsrv::ServerAddress address;
        QString unresolved;
        if (sqlsrv::resolveAddress(cxFwq->text(), &address, &unresolved) && address.onServer()
            && QCoreApplication::instance()) {
            if (!kept)
                kept = new sqlsrv::SqlConnection(QCoreApplication::instance());
            m_master = kept;
        } else {
            m_master = &ADOC_Master;
        }
        m_master->close();
        m_master->setConnectionText(text);
        m_master->open();
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        if (auto *db = dynamic_cast<const sqlsrv::DbError *>(&e); db && problem)
            *problem = db->problem();
        return errorText(e);
    }
}

void TFrmSdsLogin::setCommandsEnabled(bool enabled)
{
    okButton->setEnabled(enabled);
    addFirmButton->setEnabled(enabled);
}

void TFrmSdsLogin::placeCommandRow(bool prepayment)
{
    const int top = prepayment ? 293 : 271;
    for (QToolButton *b : {addFirmButton, okButton, cancelButton})
        b->move(b->x(), top);
}

void TFrmSdsLogin::businessTypeChanged(int index)
{
    const bool prepayment = index > 0;
    periodLabel->setVisible(prepayment);
    cxSsqj->setVisible(prepayment);
    if (prepayment)
        cxSsqj->setCurrentIndex(-1);
    placeCommandRow(prepayment);
    const QString msg = fillYears();
    if (msg != QLatin1String("0"))
        ShowMessageOK(msg);
    else
        fillPeriods();
}

QString TFrmSdsLogin::fillYears()
{
    try {
        const int type = cxYwlx->currentIndex();
        // Only this program's year databases: a database of another name, or
        // one another program (or another role of the server) made under a
        // year database's name, is left out and never stops the list, so
        // that the year chosen first is one that opens.
        const yeardb::OfferedYearDatabases offered = yeardb::offeredYearDatabases(*m_master);
        // A database this login may not read is listed as such, never
        // chosen first: the newest year it can open is.
        int first = -1;
        {
            const QSignalBlocker block(cxNd);
            cxNd->clear();
            for (const yeardb::OfferedYearDatabase &db : offered.databases) {
                const int year = type == 0 ? db.year : db.year + 1;
                cxNd->addItem(QString::number(year) + (db.readable ? QString() : kUnreadable));
                cxNd->setItemData(cxNd->count() - 1, year, kYearRole);
                cxNd->setItemData(cxNd->count() - 1, db.readable, kReadableRole);
                if (first < 0 && db.readable)
                    first = cxNd->count() - 1;
            }
            cxNd->setCurrentIndex(first);
        }
        // A year whose database file is empty or no database at all is
        // missing from the list: say why, instead of leaving the user to look
        // for it.
        QStringList empty;
        for (const QString &name : sqlsrv::emptyDatabases(m_master->dataFolder()))
            if (yeardb::yearForDatabaseName(name) != 0)
                empty << name;
        const QStringList unusable = empty + offered.unreadableFiles;
        if (!unusable.isEmpty() && unusable != m_emptyToldOf) {
            QStringList notices;
            if (!empty.isEmpty())
                notices << sqlsrv::emptyDatabasesNotice(empty);
            if (!offered.unreadableFiles.isEmpty())
                notices << QStringLiteral("数据库文件 %1 无法识别为数据库（文件可能已损坏），不是可用的年度数据库，没有列入年度列表。"
                                          "请从备份恢复该文件，或重新生成该年度的数据库。")
                               .arg(offered.unreadableFiles.join(QStringLiteral("、")));
            ShowMessageOK(notices.join(QLatin1Char('\n')));
        }
        m_emptyToldOf = unusable;
        openFirstYear(first);
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

void TFrmSdsLogin::fillPeriods()
{
    const int type = cxYwlx->currentIndex();
    if (type == 0)
        return;
    cxSsqj->clear();
    if (type == 1) {
        cxSsqj->addItems({QStringLiteral("第一季度"), QStringLiteral("第二季度"), QStringLiteral("第三季度"),
                          QStringLiteral("第四季度")});
    } else {
        for (int m = 1; m <= 12; ++m)
            cxSsqj->addItem(QString::number(m) + QStringLiteral("月"));
    }
    cxSsqj->setCurrentIndex(defaultPeriod(type, desk::clock().today()));
}

int TFrmSdsLogin::defaultPeriod(int businessType, const QDate &today)
{
    const int m = today.month();
    if (businessType == 1)
        return m <= 4 ? 0 : m <= 7 ? 1 : m <= 10 ? 2 : 3;
    if (businessType == 2)
        return m - 2;   // the month before; none in January
    return -1;
}

void TFrmSdsLogin::yearChanged(int index)
{
    sqlsrv::DbProblem problem = sqlsrv::DbProblem::Other;
    const QString msg = openYearDatabase(&problem);
    if (msg == QLatin1String("0"))
        return;
    if (problem == sqlsrv::DbProblem::NoReadAccess)
        markUnreadable(index);
    ShowMessageOK(msg);
}

void TFrmSdsLogin::openFirstYear(int index)
{
    if (index < 0) {
        clearFirms();
        return;
    }
    // A database whose mark the list could not look at (its comment told
    // it) may still refuse this login: then the next year is chosen,
    // quietly, and only when none opens is the first refusal told.
    QString refused;
    for (int i = index; i < cxNd->count(); ++i) {
        if (!cxNd->itemData(i, kReadableRole).toBool())
            continue;
        {
            const QSignalBlocker block(cxNd);
            cxNd->setCurrentIndex(i);
        }
        sqlsrv::DbProblem problem = sqlsrv::DbProblem::Other;
        const QString msg = openYearDatabase(&problem);
        if (msg == QLatin1String("0"))
            return;
        if (problem != sqlsrv::DbProblem::NoReadAccess) {
            ShowMessageOK(msg);
            return;
        }
        markUnreadable(i);
        if (refused.isEmpty())
            refused = msg;
    }
    {
        const QSignalBlocker block(cxNd);
        cxNd->setCurrentIndex(index);
    }
    ShowMessageOK(refused);
}

void TFrmSdsLogin::markUnreadable(int index)
{
    if (index < 0 || index >= cxNd->count() || !cxNd->itemData(index, kReadableRole).toBool())
        return;
    cxNd->setItemText(index, QString::number(cxNd->itemData(index, kYearRole).toInt()) + kUnreadable);
    cxNd->setItemData(index, false, kReadableRole);
}

int TFrmSdsLogin::chosenYear() const
{
    return cxNd->currentIndex() < 0 ? 0 : cxNd->currentData(kYearRole).toInt();
}

QString TFrmSdsLogin::databaseName(int businessType, const QString &year)
{
    if ((businessType == 0 && year == QLatin1String("2008")) || (businessType > 0 && year == QLatin1String("2009")))
        return QStringLiteral("KOVA_ZOVO");
    if (businessType == 0)
        return QStringLiteral("KOVA_ZOVO") + year;
    return QStringLiteral("KOVA_ZOVO") + QString::number(year.toInt() - 1);
}

QString TFrmSdsLogin::firstDatabaseFile()
{
    // A database server keeps its own files: nothing to check here.
    const QString server = sqlsrv::configuredServer();
    if (sqlsrv::namesHost(server))
        return QString();
    try {
        sqlsrv::SqlConnection master;
        master.setConnectionText(Get_ConnStr(server, QStringLiteral("master")));
        master.open();
        // The first of the dialog's own list: the settlement, offered first,
        // opens that database.
        return yeardb::offeredYearDatabases(master).databases.value(0).file;
    } catch (const std::exception &) {
        return QString();   // the dialog tells what is wrong
    }
}

int TFrmSdsLogin::chosenDatabaseYear() const
{
    const int year = chosenYear();
    return cxYwlx->currentIndex() == 0 ? year : year - 1;
}

QString TFrmSdsLogin::openYearDatabase(sqlsrv::DbProblem *problem)
{
    if (chosenYear() == 0)
        return QStringLiteral("0");
    const QString year = QString::number(chosenYear());
    try {
        const QString text = Get_ConnStr(cxFwq->text(), databaseName(cxYwlx->currentIndex(), year));
        if (!m_listedConn.isEmpty() && text == m_listedConn && DMSds && DMSds->Conn && DMSds->Conn->isOpen()
            && DMSds->Conn->connectionText() == text)
            return QStringLiteral("0");
        m_listedConn.clear();
        // A database server's session already open on this database (the
        // login in effect, or a dialog shown before) is used as it stands:
        // opening another costs a connection, its login and the start of a
        // session on the server, most of the dialog's showing on a busy
        // machine. One that no longer answers is opened afresh below.
        if (DMSds && DMSds->Conn && DMSds->Conn->isOpen() && DMSds->Conn->onServer()
            && !DMSds->Conn->inTransaction() && DMSds->Conn->connectionText() == text) {
            try {
                if (yeardb::checkYearDatabaseForWork(*DMSds->Conn, yeardb::defaultCatalogueDir()) == QLatin1String("0"))
                    return listFirms(text);
            } catch (const std::exception &) {
            }
        }
        Init_DB(text);
        QString msg;
        Check_DB_Conn(msg);
        if (msg == QLatin1String("0")) {
            // Damage in what the dialog reads is told now, damage anywhere
            // else before the first write (reading the whole file takes
            // seconds at ten thousand firms, so it is read in the background);
            // a file built by an older catalogue is brought up to date (or
            // refused) before use.
            msg = yeardb::checkYearDatabaseForWork(*DMSds->Conn, yeardb::defaultCatalogueDir(), problem);
            if (msg != QLatin1String("0"))
                DisConn_DB();
        }
        if (msg != QLatin1String("0")) {
            clearFirms();
            return msg;
        }
        return listFirms(text);
    } catch (const std::exception &e) {
        m_listedConn.clear();
        if (auto *db = dynamic_cast<const sqlsrv::DbError *>(&e); db && problem)
            *problem = db->problem();
        clearFirms();
        return errorText(e);
    }
}

QString TFrmSdsLogin::listFirms(const QString &connectionText)
{
    loadFirms();
    m_listedConn = connectionText;
    return QStringLiteral("0");
}

void TFrmSdsLogin::loadFirms()
{
    // Read straight into the list: at ten thousand firms a buffered result
    // set of variants costs more than the dialog's whole showing may.
    QSqlQuery q = DMSds->Conn->exec(
        QStringLiteral("select NSRID, NSRSBH, NSRMC, SYKJZD_DM from ZOVO_DJ_NSRXX order by NSRID desc"));
    auto text = [&q](int column) {
        const QVariant v = q.value(column);
        return v.isNull() ? QString() : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
    };
    m_firmList->replace([&] {
        CDSNSr.clear();
        while (q.next())
            CDSNSr.append({q.value(0).toInt(), text(1), text(2), q.value(3).toInt(), int(CDSNSr.size())});
    });
    q.finish();

    int select = CDSNSr.isEmpty() ? -1 : 0;
    if (ii_SelNsrId >= 1)
        for (const Firm &f : std::as_const(CDSNSr))
            if (f.nsrid == ii_SelNsrId)
                select = f.xh;
    cxNsr->setCurrentIndex(select);
}

void TFrmSdsLogin::clearFirms()
{
    m_listedConn.clear();
    m_firmList->replace([this] { CDSNSr.clear(); });
    cxNsr->setEditText(QString());
}

void TFrmSdsLogin::toggleServer()
{
    const bool show = serverLabel->isHidden();
    serverLabel->setVisible(show);
    cxFwq->setVisible(show);
}

void TFrmSdsLogin::cancelClicked()
{
    try {
        if (!m_previousConn.isEmpty()) {
            Init_DB(m_previousConn);
            QString msg;
            Check_DB_Conn(msg);
            if (msg != QLatin1String("0")) {
                ShowMessageOK(msg);
                return;
            }
        }
        reject();
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
}

void TFrmSdsLogin::addFirmClicked()
{
    if (!DMSds || !DMSds->Conn || !DMSds->Conn->isOpen()) {
        // No year database is open (the server or the year could not be reached):
        // a firm has nowhere to be saved.
        ShowMessageOK(QStringLiteral("没有打开年度数据库，不能增加企业。请先选择服务器和年度。"));
        return;
    }
    try {
        QString msg;
        TFrm_Sds_Base *form = Load_bpl_form_base(kFirmPackage, kFirmClass, msg);
        if (msg != QLatin1String("0") || !form) {
            ShowMessageOK(msg);
            return;
        }
        // The new firm's starting rows belong to the year of the database the
        // firm is created in; what the firm form changes of the login state is
        // put back, since nobody has logged in to that firm yet.
        const LoginSnapshot before;
        GISsnd = chosenDatabaseYear();
        form->is_ParamStr = QStringLiteral("ADD");
        form->exec();
        freeForm(form);
        unLoad_bpl(kFirmPackage);
        before.restore();
        loadFirms();
        cxNsr->setFocus();
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
}

QPair<QString, QString> TFrmSdsLogin::periodDates(int year, int quarter, int month)
{
    const QDate first = quarter > 0 ? QDate(year, 3 * (quarter - 1) + 1, 1) : QDate(year, month, 1);
    const QDate last = first.addMonths(quarter > 0 ? 3 : 1).addDays(-1);
    return {core::dateText(first), core::dateText(last)};
}

void TFrmSdsLogin::okClicked()
{
    try {
        if (commit())
            accept();
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
}

bool TFrmSdsLogin::commit()
{
    cxNsr->setFocus();
    if (!DMSds || !DMSds->Conn || !DMSds->Conn->isOpen())
        return false;
    const int type = cxYwlx->currentIndex();
    auto stop = [](const QString &text) {
        ShowMessageOK(text);
        return false;
    };
    if (cxNd->currentText().isEmpty())
        return stop(QStringLiteral("请选择年度！"));
    if (cxNsr->currentText().isEmpty())
        return stop(QStringLiteral("请选择纳税人！"));
    if (type == 1 && cxSsqj->currentIndex() < 0)
        return stop(QStringLiteral("请选择季度！"));
    if (type == 2 && cxSsqj->currentIndex() < 0)
        return stop(QStringLiteral("请选择月份！"));

    const int year = chosenYear();
    const int position = cxNsr->findText(cxNsr->currentText(), Qt::MatchExactly);
    const Firm *firm = nullptr;
    for (const Firm &f : std::as_const(CDSNSr))
        if (f.xh == position)
            firm = &f;
    if (!firm)
        return stop(QStringLiteral("选择纳税人错误！"));

    const QString version = ZovoGetDbVersion();
    if ((year == 2008 && type == 0) || (year == 2009 && type > 0)) {
        if (version != kVersion2008)
            return stop(QStringLiteral("数据库版本") + version + QStringLiteral("错误,2008年汇算数据库版本应为：")
                        + kVersion2008);
    } else if (version != GCs_version_DB) {
        return stop(QStringLiteral("数据库版本") + version + QStringLiteral("错误，应为：") + GCs_version_DB);
    }

    // Nothing is written to a damaged file. The whole-file check started at
    // start-up (or when the year was chosen) may still run: the login goes on
    // meanwhile, and only a commit that changes the file waits for its result
    // (with the window painting and telling what it waits for). A firm logged
    // in before, with nothing new to seed or compute, waits for nothing.
    const auto refuseDamaged = [&](const QString &text) {
        DisConn_DB();
        clearFirms();
        return stop(text);
    };
    // The check's result, waited for, as the text to tell when the file is
    // damaged: before piecemeal writes, and after a failed write (it may have
    // met the damage the check is about to find, which is then told as such).
    const auto damageFound = [&]() -> QString {
        try {
            const QString problems = sqlsrv::wholeFileProblems(*DMSds->Conn);
            return problems.isEmpty() ? QString() : sqlsrv::damageText(*DMSds->Conn, problems);
        } catch (const std::exception &) {
            return QString();
        }
    };

    const Firm chosen = *firm;
    const QString n = QString::number(chosen.nsrid);
    // What the login writes for the firm is one transaction, so that it waits
    // for the disk once. When it cannot start (another workstation is saving)
    // each write goes on its own and tells its own failure; those writes are
    // piecemeal, so the check's result is waited for before the first.
    Connection *conn = DMSds->Conn;
    // The writes and the calculation are hundreds of statements, on a
    // database server each a round trip: their time is spent as every wait
    // of the program is, the windows painting between two statements and the
    // progress window up once it lasts. It ends before any box is shown.
    std::optional<sqlsrv::SqlConnection::LongRun> run;
    run.emplace(*conn);
    bool own = false;
    try {
        conn->beginTrans();
        own = true;
    } catch (const std::exception &) {
    }
    if (!own) {
        if (const QString damage = damageFound(); !damage.isEmpty()) {
            run.reset();
            return refuseDamaged(damage);
        }
    }
    const auto undo = [&] {
        try {
            if (own && conn->inTransaction())
                conn->rollbackTrans();
        } catch (const std::exception &) {
        }
    };
    Dataset q;
    int quarter = GVs_Yj_Jd;
    QPair<QString, QString> period{GVs_Yj_SSQR, GVs_Yj_SSZR};
    // A box waits for the user; it is shown once the write lock is given up,
    // so that other workstations are not held up meanwhile, and once the run
    // is over (the progress window would cover it).
    QString seedingError;
    const auto showHeld = [&] {
        run.reset();
        if (!seedingError.isEmpty())
            ShowMessageOK(seedingError);
        seedingError.clear();
    };
    // A seeding statement that fails is told and the login goes on. Inside the
    // login's transaction each runs under a savepoint of its own, so that its
    // failure takes back only itself: a database server ends the whole
    // transaction at a refused statement unless it is rolled back to a savepoint.
    const auto seed = [&](const QString &sql) {
        std::optional<sqlsrv::NestedTransaction> part;
        if (own)
            part.emplace(*conn, QStringLiteral("login_seed"));
        ADO_Exec(q, sql);
        if (part)
            part->commit();
    };
    try {
        try {
            seed(QStringLiteral(" insert into ZOVO_SWZBVALUE(nsrid,swzbid,zzje,ssje,tzje,tjje,je1,je2,je3,je4,je5)  select ")
                 + n + QStringLiteral(",id,0,0,0,0,0,0,0,0,0 from ZOVO_DM_SWZB")
                 + QStringLiteral(" where id not in(select swzbid from ZOVO_SWZBVALUE where nsrid=") + n
                 + QStringLiteral(")"));
            seed(QStringLiteral(" INSERT INTO ZOVO_DJ_SSZB(nsrid, id, Valu) select ") + n
                 + QStringLiteral(",id,VALU from ZOVO_DM_SSZBMX ")
                 + QStringLiteral(" where id not in (select id from ZOVO_DJ_SSZB where nsrid=") + n
                 + QStringLiteral(") and yxbz=1"));
        } catch (const std::exception &e) {
            seedingError = errorText(e);
        }
        if (type == 1 || type == 2) {
            quarter = type == 1 ? cxSsqj->currentIndex() + 1 : 0;
            period = periodDates(year, quarter, type == 2 ? cxSsqj->currentIndex() + 1 : 0);
            // The prepayment work keeps its own copy of the firm, made once.
            ADO_Open(q, QStringLiteral("select * from  JDYJ_Dj_Nsrxx where nsrid=") + sqlQuote(n));
            if (q.isEmpty())
                ADO_Exec(q, QStringLiteral("insert into JDYJ_Dj_Nsrxx select * from Zovo_Dj_Nsrxx where nsrid=") + sqlQuote(n));
            q.close();
        } else {
            // Each under a savepoint of its own inside the login's transaction
            // (or a transaction of its own): a failing one takes back only itself.
            ZovoCalKkzdChange(chosen.nsrid, year);
            ZovoCalAll(chosen.nsrid, year);
        }
        if (own) {
            try {
                conn->commitTrans();
            } catch (const sqlsrv::DamagedFile &e) {
                // Rolled back: the file keeps what it held, and the login is refused.
                run.reset();
                return refuseDamaged(e.message());
            } catch (const std::exception &e) {
                undo();
                const QString damage = damageFound();
                run.reset();
                if (!damage.isEmpty())
                    return refuseDamaged(damage);
                showHeld();
                ShowMessageOK(errorText(e));
            }
        }
        if (!seedingError.isEmpty()) {
            const QString damage = damageFound();
            run.reset();
            if (!damage.isEmpty())
                return refuseDamaged(damage);
        }
        showHeld();
    } catch (...) {
        undo();
        const QString damage = damageFound();
        run.reset();
        if (!damage.isEmpty())
            return refuseDamaged(damage);
        showHeld();
        throw;
    }
    try {
        DisConn_CwDB();
    } catch (const std::exception &) {
    }

    // Only a commit that got this far changes the login state.
    GISsnd = year;
    GVs_NsrID = chosen.nsrid;
    GVs_NsrSbh = chosen.nsrsbh;
    GVs_Sykjzk = chosen.SYKJZD_DM;
    GVs_Isyj = type;
    GVs_Yj_nd = year;
    if (type != 0) {
        GVs_Yj_Jd = quarter;
        GVs_Yj_SSQR = period.first;
        GVs_Yj_SSZR = period.second;
    }
    GVb_Dlpd = true;

    try {
        Reg_Write(settings::Root::LocalMachine, kServerKey, QStringLiteral("BeforeSdsFwq"), cxFwq->text());
    } catch (const std::exception &) {
        // Remembering the server is a convenience; the login has succeeded.
    }
    try {
        DisConn_CwDB();
        Init_CwDB(QString());
    } catch (const std::exception &) {
    }
    return true;
}

bool TFrmSdsLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            if (watched == cxNsr || watched == cxNsr->lineEdit())
                okClicked();
            else
                focusNextChild();
            return true;
        }
    }
    return TFrm_Sds_Base::eventFilter(watched, event);
}

void TFrmSdsLogin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Leaving by Escape is a cancel: the previous connection comes back.
        cancelClicked();
        return;
    }
    TFrm_Sds_Base::keyPressEvent(event);
}

void TFrmSdsLogin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    artwork::paintBackdrop(p, rect(), QStringLiteral("Tallyra所得税汇算软件"));
    p.setPen(QColor(210, 224, 244));
    p.drawText(QRect(0, height() - 28, width(), 20), Qt::AlignCenter,
               QStringLiteral("Norvale软件 版权所有"));
}

} // namespace shell
