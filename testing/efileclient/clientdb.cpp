// The e-filing client's database for the stand-in client and the tests.
#include "clientdb.h"

#include "filingsettings.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

namespace efileclient {

namespace {

QString valueColumns(int count)
{
    QStringList cols;
    for (int i = 1; i <= count; ++i)
        cols << QStringLiteral("v%1 text").arg(i);
    return cols.join(QStringLiteral(", "));
}

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, error.text()).toStdString());
}

} // namespace

QStringList schemaStatements()
{
    return {
        QStringLiteral("create table sys_param (param text not null, value text)"),
        QStringLiteral("create table qyxx (nsrbh text, nsrmc text, jjlx text, sshy text, frdb text, jjxz text, "
                       "yydz text, zcdz text, yb text, dhhm text, yhzh text, khyh text, zzsnslx text, zgswjg text, "
                       "sbfs text, zzsnslxdm text)"),
        QStringLiteral("create table dm_mx (lxdm text not null, dmbh text not null, dmmc text)"),
        QStringLiteral("create table tqyh (YHM text, KL text)"),
        QStringLiteral("create table zs_sbbh (sbbh integer not null, nsrsbh text, lbrq text, sz text, "
                       "ssqr text, sszr text)"),
        QStringLiteral("create table zs_jb (sbbh integer not null, nsrsbh text, ssqr text, sszr text, sz text, "
                       "ybse real, sbzt integer, lbrq text, tsbzt integer, cjfs integer)"),
        QStringLiteral("create table zs_bb (sbbh integer not null, bbid integer not null, bblx integer, %1)")
            .arg(valueColumns(20)),
        QStringLiteral("create table zs_bbmx (sbbh integer not null, bbid integer not null, xh text, %1)")
            .arg(valueColumns(30)),
    };
}

void createDatabase(const QString &file, const ClientContents &c)
{
    QFile::remove(file);
    const QString name = QStringLiteral("efileclient-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            fail(QStringLiteral("打开电子申报数据库失败"), db.lastError());
        QSqlQuery q(db);
        db.transaction();
        for (const QString &s : schemaStatements())
            if (!q.exec(s))
                fail(s, q.lastError());
        auto insert = [&](const QString &sql, const QVariantList &values) {
            q.prepare(sql);
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values[i]);
            if (!q.exec())
                fail(sql, q.lastError());
        };
        if (!c.version.isEmpty())
            insert(QStringLiteral("insert into sys_param values ('database_version', ?)"), {c.version});
        insert(QStringLiteral("insert into sys_param values ('client_name', ?)"), {filingdb::kClientInstanceName});
        for (int i = 0; i < c.taxpayers; ++i)
            insert(QStringLiteral("insert into qyxx values (?,?,?,?,'张三','1','北京市海淀区中关村大街1号',"
                                  "'北京市海淀区中关村大街1号','100080','010-62000000','0200001009000012345',"
                                  "'中国工商银行北京中关村支行','一般纳税人','北京市海淀区国家税务局','34','1')"),
                   {c.taxpayerNumber, c.taxpayerName, c.economicType, c.industry});
        const QList<QStringList> codes = {
            {QStringLiteral("02"), QStringLiteral("159"), QStringLiteral("其他有限责任公司")},
            {QStringLiteral("02"), QStringLiteral("110"), QStringLiteral("国有企业")},
            {QStringLiteral("01"), QStringLiteral("6510"), QStringLiteral("计算机软件服务")},
            {QStringLiteral("01"), QStringLiteral("5130"), QStringLiteral("批发业")},
        };
        for (const QStringList &row : codes)
            insert(QStringLiteral("insert into dm_mx values (?,?,?)"), {row[0], row[1], row[2]});
        if (!c.user.isEmpty())
            insert(QStringLiteral("insert into tqyh values (?,?)"),
                   {c.user, c.password.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(c.password)});
        if (!db.commit())
            fail(QStringLiteral("保存电子申报数据库失败"), db.lastError());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString odbcIniText(const QString &dsn, const QString &file)
{
    return QStringLiteral("[%1]\nDescription=TaxDesk e-filing client stand-in\nDriver=SQLite3\nDatabase=%2\n"
                          "Timeout=5000\n")
        .arg(dsn, QDir::toNativeSeparators(file));
}

namespace {

// One ini path per process: the ODBC manager reads ODBCINI once.
QString processIniPath()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("taxdesk-odbc-%1/odbc.ini").arg(QCoreApplication::applicationPid()));
    return path;
}

} // namespace

OdbcSource::OdbcSource(const QString &databaseFile, const QString &dsn, const QString &user, const QString &password)
    : m_dsn(dsn), m_ini(processIniPath()), m_password(password)
{
    QDir().mkpath(QFileInfo(m_ini).path());
    QFile f(m_ini);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write odbc.ini");
    f.write(odbcIniText(dsn, databaseFile).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("ODBCINI", QFile::encodeName(m_ini));
    auto &store = settings::SettingsStore::global();
    store.writeString(settings::Root::LocalMachine, filingdb::kConnectionKey, filingdb::kDataSourceValue, dsn);
    store.writeString(settings::Root::LocalMachine, filingdb::kConnectionKey, filingdb::kUserValue, user);
    store.writeString(settings::Root::LocalMachine, filingdb::kConnectionKey, filingdb::kPasswordValue, password);
}

OdbcSource::~OdbcSource()
{
    QFile f(m_ini);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.close();
}

} // namespace efileclient
