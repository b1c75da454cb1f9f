#include "prioryearfetch.h"

#include "amounts.h"
#include "datafolder.h"
#include "dmsds.h"
#include "sharedglobals.h"
#include "yeardb.h"

#include <QHash>
#include <QSqlQuery>
#include <QVector>

using sqlsrv::Dataset;
using sqlsrv::DbError;
using sqlsrv::SqlConnection;

namespace {

QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

SqlConnection *openYearDb()
{
    if (!core::DMSds || !core::DMSds->Conn || !core::DMSds->Conn->isOpen())
        return nullptr;
    return core::DMSds->Conn;
}

// Where the open year database lives, as a connection text names it: its
// data folder, or its server ("host:port"); empty when none is open.
QString serverOfOpenYearDb()
{
    SqlConnection *c = openYearDb();
    if (!c)
        return QString();
    return c->onServer() ? c->serverText() : c->dataFolder();
}

QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return core::shortestDecimal(v.toDouble());
    return v.toString();
}

} // namespace

QString GetSnSjkmc()
{
    int year = 0;
    if (SqlConnection *c = openYearDb())
        year = yeardb::yearForDatabaseName(c->databaseName());
    if (year == 0)
        year = core::GISsnd;
    if (year <= 1)
        return QString();
    return yeardb::databaseNameForYear(year - 1);
}

QString CheckDataBase(const QString &name, const QString &nsrsbh)
{
    try {
        const QString server = serverOfOpenYearDb();
        if (server.isEmpty() || name.trimmed().isEmpty())
            return QStringLiteral("0");
        if (!sqlsrv::isPlainDatabaseName(name))
            return QStringLiteral("数据库名称“%1”无效").arg(name);
        {
            // The server's own list of its databases (a data folder's files,
            // a server's databases) says whether the year is there.
            SqlConnection master;
            master.setConnectionText(core::Get_ConnStr(server, QStringLiteral("master")));
            master.open();
            QSqlQuery q = master.exec(QStringLiteral("select count(*) from sysdatabases where lower(name) = lower(?)"),
                                      {name.trimmed()});
            if (!q.next() || q.value(0).toInt() == 0)
                return QStringLiteral("0");
        }
        if (nsrsbh.trimmed().isEmpty())
            return QStringLiteral("1");
        SqlConnection conn;
        const QString msg = GetConn(conn, name);
        if (msg != QLatin1String("ok"))
            return msg;
        QSqlQuery q = conn.exec(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX where NSRSBH = ?"),
                                {nsrsbh.trimmed()});
        return q.next() && q.value(0).toInt() > 0 ? QStringLiteral("1") : QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

QString GetConn(SqlConnection &conn, const QString &name)
{
    try {
        const QString server = serverOfOpenYearDb();
        if (server.isEmpty())
            return QStringLiteral("没有打开的年度数据库");
        // The prior year is only ever read: a read-only connection makes sure of it.
        conn.setConnectionText(core::Get_ConnStr(server, name) + QStringLiteral(";Mode=Read"));
        conn.open();
        return QStringLiteral("ok");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

void ADO_Open(SqlConnection &conn, Dataset &query, const QString &sql, const QVariantList &params)
{
    query.close();
    query.setConnection(&conn);
    query.setSql(sql);
    query.setParameters(params);
    query.open();
}

namespace {

// Loss carry-over (附表四): row r of the year is indicator 4400+r (rows 1 to
// 6, zzje the year's income or loss, ssje losses taken over, tjje/je1/je2/je3
// the parts made up in the fourth to the first year before, je5 what the
// year's own income made up) and 4410+r (ssje the year). A year later every
// row moves up one: the prior year's row r+1 is this year's row r, and what
// was made up "one year before" then is made up "two years before" now.
QString takeLossCarryOver(const QString &nsrsbh)
{
    SqlConnection *current = openYearDb();
    if (!current)
        return QStringLiteral("没有打开的年度数据库");
    const QString name = GetSnSjkmc();
    const QString exists = CheckDataBase(name, QString());
    if (exists == QLatin1String("0"))
        return QStringLiteral("无上年数据！");
    if (exists != QLatin1String("1"))
        return exists;
    SqlConnection prior;
    const QString msg = GetConn(prior, name);
    if (msg != QLatin1String("ok"))
        return msg;
    int priorId = 0;
    QHash<int, QVector<double>> old;
    try {
        Dataset firm;
        ADO_Open(prior, firm, QStringLiteral("select NSRID from ZOVO_DJ_NSRXX where NSRSBH = ?"), {nsrsbh.trimmed()});
        if (firm.isEmpty())
            return QStringLiteral("上年数据中没有纳税人%1").arg(nsrsbh.trimmed());
        firm.first();
        priorId = int(firm.asInteger(QStringLiteral("NSRID")));
        Dataset rows;
        ADO_Open(prior, rows,
                 QStringLiteral("select swzbid, zzje, ssje, tzje, tjje, je1, je2, je3, je4, je5 from ZOVO_SWZBVALUE "
                                "where nsrid = ? and swzbid between 4401 and 4416"),
                 {priorId});
        for (rows.first(); !rows.eof(); rows.next()) {
            QVector<double> v(9);
            for (int i = 0; i < 9; ++i)
                v[i] = rows.value(rows.recNo(), 1 + i).toDouble();
            old.insert(int(rows.asInteger(QStringLiteral("swzbid"))), v);
        }
    } catch (const std::exception &e) {
        return QStringLiteral("上年数据库与本年的结构不同，无法提取：") + errorText(e);
    }
    const bool ownTransaction = !current->inTransaction();
    try {
        if (ownTransaction)
            current->beginTrans();
        enum { Zzje = 0, Ssje, Tzje, Tjje, Je1, Je2, Je3, Je4, Je5 };
        for (int r = 1; r <= 5; ++r) {
            const QVector<double> a = old.value(4400 + r + 1, QVector<double>(9));
            // The prior year's own row (6) has nothing made up yet.
            const bool earlier = r + 1 <= 5;
            QSqlQuery q = current->exec(
                QStringLiteral("update ZOVO_SWZBVALUE set zzje = ?, ssje = ?, tjje = ?, je1 = ?, je2 = ?, je3 = ? "
                               "where nsrid = ? and swzbid = ?"),
                {a[Zzje], a[Ssje], earlier ? a[Je1] : 0.0, earlier ? a[Je2] : 0.0, earlier ? a[Je3] : 0.0,
                 earlier ? a[Je5] : 0.0, core::GVs_NsrID, 4400 + r});
            if (q.numRowsAffected() < 1)
                throw DbError(QStringLiteral("本年没有弥补亏损明细表第%1行的数值").arg(r));
            const QVector<double> b = old.value(4410 + r + 1, QVector<double>(9));
            current->exec(QStringLiteral("update ZOVO_SWZBVALUE set ssje = ? where nsrid = ? and swzbid = ?"),
                          {b[Ssje], core::GVs_NsrID, 4410 + r});
        }
        if (ownTransaction)
            current->commitTrans();
    } catch (const std::exception &e) {
        try {
            if (ownTransaction && current->inTransaction())
                current->rollbackTrans();
        } catch (const std::exception &) {
        }
        return errorText(e);
    }
    return QStringLiteral("ok");
}

} // namespace

QString RetTqxx(const QString &nsrsbh, const QString &kind)
{
    if (kind.compare(QLatin1String("MBKS"), Qt::CaseInsensitive) == 0)
        return takeLossCarryOver(nsrsbh);
    if (kind.compare(QLatin1String("qyxx"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("不支持的提取类型：%1").arg(kind);
    try {
        SqlConnection conn;
        const QString msg = GetConn(conn, GetSnSjkmc());
        if (msg != QLatin1String("ok"))
            return msg;
        Dataset q;
        ADO_Open(conn, q, QStringLiteral("select * from ZOVO_DJ_NSRXX where NSRSBH = ?"), {nsrsbh});
        if (q.isEmpty())
            return QString();
        q.first();
        QStringList items;
        for (const QString &field : q.fieldNames()) {
            // The prior year's id means nothing in this year's database.
            if (field.compare(QLatin1String("NSRID"), Qt::CaseInsensitive) == 0)
                continue;
            items << field + QLatin1Char('$') + encodeTqxxValue(valueText(q.value(field)));
        }
        return items.join(QLatin1Char('&'));
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

QString encodeTqxxValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("%26");
        else if (c == QLatin1Char('$'))
            out += QLatin1String("%24");
        else
            out += c;
    }
    return out;
}

QString decodeTqxxValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 2 < text.size() && text[i + 1] == QLatin1Char('2')) {
            const QChar d = text[i + 2];
            if (d == QLatin1Char('5') || d == QLatin1Char('6') || d == QLatin1Char('4')) {
                out += d == QLatin1Char('5') ? QLatin1Char('%') : d == QLatin1Char('6') ? QLatin1Char('&') : QLatin1Char('$');
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QList<QPair<QString, QString>> parseTqxx(const QString &text)
{
    QList<QPair<QString, QString>> items;
    for (const QString &item : text.split(QLatin1Char('&'))) {
        if (item.trimmed().isEmpty())
            continue;
        const int dollar = item.indexOf(QLatin1Char('$'));
        const QString name = (dollar < 0 ? item : item.left(dollar)).trimmed();
        if (name.isEmpty())
            continue;
        items.append({name, dollar < 0 ? QString() : decodeTqxxValue(item.mid(dollar + 1))});
    }
    return items;
}
