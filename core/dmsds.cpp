#include "dmsds.h"

#include "connectiontext.h"
#include "datafolder.h"
#include "serveradmin.h"
#include "msgbox.h"
#include "queries.h"
#include "sharedglobals.h"

#include <QCoreApplication>
#include <QMap>

namespace core {

TDMSds *DMSds = nullptr;

TDMSds::TDMSds(QObject *parent)
    : QObject(parent), Conn(new Connection(this)), ConnCw(new Connection(this))
{
    setObjectName(QStringLiteral("DMSds"));
    Conn->setObjectName(QStringLiteral("Conn"));
    ConnCw->setObjectName(QStringLiteral("ConnCw"));
}

namespace {

TDMSds *ensure()
{
    if (!DMSds)
        DMSds = new TDMSds(QCoreApplication::instance());
    return DMSds;
}

void check(Connection *c, QString &message)
{
    try {
        c->close();
        c->open();
        message = QStringLiteral("0");
    } catch (const sqlsrv::DbError &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
}
} // namespace

DbLogin databaseLogin()
{
    const sqlsrv::ServerLogin configured = sqlsrv::configuredLogin();
    return DbLogin{configured.user, configured.password};
}

QString Get_ConnCwStr(const QString &server, const QString &database, const QString &user, const QString &password)
{
    using sqlsrv::quoteConnectionValue;
    return QStringLiteral("Provider=SQLOLEDB.1;Password=;User ID=") + quoteConnectionValue(user)
        + QStringLiteral(";Password=") + quoteConnectionValue(password) + QStringLiteral(";")
        + QStringLiteral("Initial Catalog=") + quoteConnectionValue(database)
        + QStringLiteral(";Data Source=") + quoteConnectionValue(server) + QStringLiteral(";")
        + QStringLiteral("Auto Translate=false");
}

QString Get_ConnStr(const QString &server, const QString &database)
{
    const DbLogin login = databaseLogin();
    return Get_ConnCwStr(server, database, login.user, login.password);
}

void Init_DB(const QString &connectionText)
{
    TDMSds *dm = ensure();
    dm->Conn->close();
    dm->Conn->setConnectionText(connectionText);
}

void Conn_DB()
{
    ensure()->Conn->open();
}

void DisConn_DB()
{
    if (DMSds)
        DMSds->Conn->close();
}

void Check_DB_Conn(QString &message)
{
    check(ensure()->Conn, message);
}

void Set_Param(QString &)
{
    // Nothing here can fail, so the caller's message stays as it was.
    GVs_Bpl_Path = QStringLiteral("bpl\\");
}

void Init_CwDB(const QString &connectionText)
{
    TDMSds *dm = ensure();
    dm->ConnCw->close();
    dm->ConnCw->setConnectionText(connectionText);
}

void Conn_CwDB()
{
    ensure()->ConnCw->open();
}

void DisConn_CwDB()
{
    if (DMSds)
        DMSds->ConnCw->close();
}

void Check_CwDB_Conn(QString &message)
{
    check(ensure()->ConnCw, message);
}

bool init_CwDbConn()
{
    TDMSds *dm = ensure();
    dm->ConnCw->setConnectionText(QString());
    dm->ConnCw->close();
    bool result = false;
    try {
        sqlsrv::Dataset q;
        ADO_Open(q, QStringLiteral("select * from ZOVO_DM_USERPARAM where yxbz=1 and nsrid=") + QString::number(GVs_NsrID)
                        + QStringLiteral(" and nd=") + QString::number(GISsnd));
        if (q.recordCount() > 0) {
            // name=value lines in the order read; a repeated name keeps its first line.
            QMap<QString, QString> values;
            for (q.first(); !q.eof(); q.next()) {
                const QString name = q.asString(QStringLiteral("PName"));
                if (!values.contains(name))
                    values.insert(name, q.asString(QStringLiteral("PValue")));
            }
            // The accounting package's database is only ever read, and stays
            // on the embedded engine whatever server the year database is on.
            dm->ConnCw->setConnectionText(Get_ConnStr(values.value(QStringLiteral("IP")), values.value(QStringLiteral("sjkmc")))
                                          + QStringLiteral(";Mode=Read;") + QLatin1String(sqlsrv::kEmbeddedOnly));
            dm->ConnCw->open();
            result = dm->ConnCw->isOpen();
        }
    } catch (const sqlsrv::DbError &e) {
        ShowMessageOK(e.message());
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
    return result;
}

void shutdownDataModule()
{
    if (!DMSds)
        return;
    DMSds->Conn->close();
    DMSds->ConnCw->close();
    delete DMSds;
    DMSds = nullptr;
}

} // namespace core
