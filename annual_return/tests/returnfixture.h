#pragma once
// What the return's tests share: a sandbox with a 2008 year database whose
// return catalogue is replaced by a small one of the test's own, three firms
// logged in as firm 1, and helpers to add catalogue rows and read the store.

#include "corekit.h"
#include "testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>
#include <memory>

namespace rtest {

inline void exec(const QString &sql, const QVariantList &params = {})
{
    core::DMSds->Conn->exec(sql, params);
}

inline QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

inline QList<QVariant> column(const QString &sql, const QVariantList &params = {})
{
    QList<QVariant> out;
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    while (q.next())
        out << q.value(0);
    return out;
}

inline QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// A report of the return.
inline void report(int bbid, const QString &bbmc, const QString &qylx, int sheet,
                   const QString &templateName = QStringLiteral("nssb.txt"), const QString &nsqx = QStringLiteral("年"),
                   int year = 2008)
{
    exec(QStringLiteral("insert into ZOVO_DM_NSSB(BBID, SSND, BBMC, BBLX, NSQX, QYLX, TEMPLATENAME, SHEET) "
                        "values (?, ?, ?, '511', ?, ?, ?, ?)"),
         {bbid, year, bbmc, nsqx, qylx, templateName, sheet});
}

inline void formula(int bbid, int no, const QString &table, int type, const QString &qtable = QString(),
                    const QString &query = QString())
{
    exec(QStringLiteral("insert into ZOVO_DM_NSSB_FORMLAR(BBID, SSND, FORMLARNO, TABLENAME, FORMLARTYPE, QTABLENAME, QUERY) "
                        "values (?, 2008, ?, ?, ?, ?, ?)"),
         {bbid, no, table, type, text(qtable), text(query)});
}

// A column of a formula.
struct Col {
    QString name;
    int type = 0;
    QString qcol{};
    QString constValue{};
    int swzb = 0;
    QString qtable{};
    QString qquery{};
    QString dtype{};
};

inline void columns(int bbid, int no, const QList<Col> &cols)
{
    int xh = 0;
    for (const Col &c : cols)
        exec(QStringLiteral("insert into ZOVO_DM_NSSB_FORMLARMX(BBID, SSND, FORMLARNO, xh, COLNAME, COLTYPE, QCOLNMAE, "
                            "CONSTVALUE, SWZB, QTABLENAME, QQUERY, DTYPE) values (?, 2008, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {bbid, no, ++xh, c.name, c.type, text(c.qcol), text(c.constValue), c.swzb, text(c.qtable), text(c.qquery),
              text(c.dtype)});
}

// The key columns of a stored line (or, without XH, of a header) of a report.
inline QList<Col> keyColumns(int bbid, const QString &xh = QString())
{
    QList<Col> cols{{QStringLiteral("NSRID"), 1, {}, QStringLiteral("!nsrid!"), 0, {}, {}, QStringLiteral("int")},
                    {QStringLiteral("SSND"), 1, {}, QStringLiteral("!ssnd!"), 0, {}, {}, QStringLiteral("int")},
                    {QStringLiteral("BBID"), 0, QString::number(bbid), {}, 0, {}, {}, QStringLiteral("int")},
                    {QStringLiteral("SBBH"), 1, {}, QStringLiteral("!sbbh!"), 0, {}, {}, QStringLiteral("int")},
                    {QStringLiteral("BBLX"), 0, QStringLiteral("511"), {}, 0, {}, {}, QStringLiteral("varchar")}};
    if (!xh.isEmpty())
        cols << Col{QStringLiteral("XH"), 0, xh, {}, 0, {}, {}, QStringLiteral("int")};
    return cols;
}

// A header formula of a report with one more column.
inline void headerFormula(int bbid, int no, const Col &extra)
{
    formula(bbid, no, QStringLiteral("ZOVO_2008NSSBB"), 1);
    QList<Col> cols = keyColumns(bbid);
    cols << Col{QStringLiteral("SSQR"), 1, {}, QStringLiteral("!ssqr!"), 0, {}, {}, QStringLiteral("datetime")}
         << Col{QStringLiteral("SSZR"), 1, {}, QStringLiteral("!sszr!"), 0, {}, {}, QStringLiteral("datetime")}
         << extra;
    columns(bbid, no, cols);
}

// A sheet block and its cell map.
inline void block(int sheet, int xh, const QString &query, int minRow, int maxRow)
{
    exec(QStringLiteral("insert into ZOVO_DM_NSSB_CELL(BBLX, SSND, SHEET, XH, QQUERY, MINROW, MAXROW) "
                        "values ('511', 2008, ?, ?, ?, ?, ?)"),
         {sheet, xh, text(query), minRow, maxRow});
}

inline void cellMap(int sheet, int xh, int col, const QString &queryCol, int dtype)
{
    exec(QStringLiteral("insert into ZOVO_DM_NSSB_CELLMX(BBLX, SSND, SHEET, XH, CELLCOL, QUERYCOL, DTYPE) "
                        "values ('511', 2008, ?, ?, ?, ?, ?)"),
         {sheet, xh, col, text(queryCol), dtype});
}

inline void drillDown(int sheet, int row, int treeid)
{
    exec(QStringLiteral("insert into zovo_dm_nssb_ctcx(bblx, SSND, Sheet, row, treeid) values ('511', 2008, ?, ?, ?)"),
         {sheet, row, treeid});
}

inline void indicatorValue(int nsrid, int swzbid, double zzje, double ssje = 0)
{
    exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje, ssje) values (?, ?, ?, ?) "
                        "on conflict (nsrid, swzbid) do update set zzje = excluded.zzje, ssje = excluded.ssje"),
         {nsrid, swzbid, zzje, ssje});
}

// The firm names the tests rely on.
inline QString firmName(int nsrid)
{
    switch (nsrid) {
    case 1: return QStringLiteral("北京甲有限公司");
    case 2: return QStringLiteral("O'Neil贸易(北京)有限公司");
    default: return QStringLiteral("北京丙有限公司");
    }
}

// The sandbox and the year database of 2008 with the test's own return
// catalogue (empty until the test adds rows), firms 1 to 3 (firm 3 has no
// indicator values) and firm 1 logged in.
class Fixture {
public:
    Fixture()
    {
        core::resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2008);
        core::GISsnd = 2008;
        core::GVs_NsrID = 1;
        core::GVs_NsrSbh = QStringLiteral("110105000000001");
        core::GVs_Sykjzk = 1;
        // The shipped return catalogue is replaced by each test's own.
        for (const char *table : {"ZOVO_DM_NSSB", "ZOVO_DM_NSSB_FORMLAR", "ZOVO_DM_NSSB_FORMLARMX", "ZOVO_DM_NSSB_CELL",
                                  "ZOVO_DM_NSSB_CELLMX", "zovo_dm_nssb_ctcx", "ZOVO_2008NSSBB", "ZOVO_2008NSSBBMX"})
            exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        for (int id = 1; id <= 3; ++id)
            exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (?, ?, ?, 1)"),
                 {id, QStringLiteral("11010500000000%1").arg(id), firmName(id)});
        indicatorValue(1, 900001, 1234.5, 12345678.9);
        indicatorValue(1, 900002, 100);
        indicatorValue(2, 900001, 55);
        exec(QStringLiteral("insert into ZOVO_DM_CSParam(nsrid, nstz, sbb) values (1, 1, 0), (2, 1, 0), (3, 1, 0) "
                             "on conflict (nsrid) do update set nstz = excluded.nstz, sbb = excluded.sbb"));
        // The program folder's templates are the test's own.
        const QString dir = templateDir();
        if (QFileInfo(dir).isSymLink())
            QFile::remove(dir);
        QDir().mkpath(dir);
    }

    QString templateDir() const { return sb->programDir() + QStringLiteral("/Template"); }

    QString writeTemplate(const QString &name, const QByteArray &content) const
    {
        const QString path = templateDir() + QLatin1Char('/') + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(content);
        return path;
    }

    std::unique_ptr<testkit::Sandbox> sb;
};

} // namespace rtest
