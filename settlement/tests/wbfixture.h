#pragma once
// What the workbench's tests share: a sandbox with a 2009 year database, the
// login state of firm 1, and small helpers to add catalogue rows and read values.

#include "corekit.h"
#include "testkit.h"

#include <QSqlQuery>
#include <QVariant>
#include <memory>

namespace wbtest {

inline void exec(const QString &sql, const QVariantList &params = {})
{
    core::DMSds->Conn->exec(sql, params);
}

inline QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = core::DMSds->Conn->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// A text bound as a value: never NULL.
inline QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

inline double value(int swzbid, const QString &column, int nsrid = 1)
{
    return scalar(QStringLiteral("select %1 from ZOVO_SWZBVALUE where nsrid = ? and swzbid = ?").arg(column),
                  {nsrid, swzbid})
        .toDouble();
}

inline void setValue(int swzbid, const QString &column, double v, int nsrid = 1)
{
    exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = ? where nsrid = ? and swzbid = ?").arg(column),
         {v, nsrid, swzbid});
}

// An indicator with its value row for firms 1 and 2.
inline void indicator(int id, int sykjzd = 0, int tzxmlb = 0, const QString &sm = QString())
{
    // A test's own indicator replaces a shipped one of the same id.
    exec(QStringLiteral("delete from ZOVO_DM_SWZB where id = ?"), {id});
    exec(QStringLiteral("delete from ZOVO_SWZBVALUE where swzbid = ?"), {id});
    exec(QStringLiteral("insert into ZOVO_DM_SWZB(id, SyKjzd, Tzxmlb, sm, DisMc) values (?, ?, ?, ?, ?)"),
         {id, sykjzd, tzxmlb, text(sm), QStringLiteral("指标%1").arg(id)});
    for (int nsrid : {1, 2})
        exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) values (?, ?)"), {nsrid, id});
}

inline void group(int id, const QString &mc)
{
    exec(QStringLiteral("insert into zovo_dm_menuxl(id, mc) values (?, ?)"), {id, mc});
}

inline void tab(int id, int groupId, int xh, const QString &mc)
{
    exec(QStringLiteral("insert into ZOVO_DM_SWZBFL(id, Menuxlid, MXLB, ParentId, nd, xh, mc) values (?, ?, 0, 0, 2009, ?, ?)"),
         {id, groupId, xh, mc});
}

struct Category {
    int id;
    int group;
    int parent = 0;
    int xh = 0;
    int jmlx = 0;
    QString col = QStringLiteral("DisMc,zzje,ssje");
    QString colTitle = QStringLiteral("项目,账载金额,税收金额");
    QString colWidth = QStringLiteral("300,120,120");
    int sykjzd = 0;
    int nd = 2009;
    int dis = 1;
    int isCwqs = 0;
    int isTbsm = 0;
    int xssm = 0;
    QString sm{};
    QString bplName{};
    QString formName{};
    int isParam = 0;
    QString paramValue{};
};

inline void category(const Category &c)
{
    // A test's own category replaces a shipped one of the same id, with its items and formulas.
    exec(QStringLiteral("delete from ZOVO_DM_SWZBFL where id = ?"), {c.id});
    exec(QStringLiteral("delete from ZOVO_DM_SWZBBYX where swzbxlid in (select id from ZOVO_DM_SWZBFLMX where Flid = ?)"), {c.id});
    exec(QStringLiteral("delete from ZOVO_DM_SWZBFLMX where Flid = ?"), {c.id});
    exec(QStringLiteral("delete from ZOVO_DM_SWZBCAL where swzbflid = ?"), {c.id});
    exec(QStringLiteral("insert into ZOVO_DM_SWZBFL(id, Menuxlid, MXLB, ParentId, Dis, SyKjzd, nd, xh, mc, dismc, jmlx, "
                        "Col, ColTitle, ColWidth, IsCwqs, IsTbsm, Xssm, sm, BplName, formName, IsParam, ParamValue) "
                        "values (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {c.id, c.group, c.parent, c.dis, c.sykjzd, c.nd, c.xh, QStringLiteral("类别%1").arg(c.id),
          QStringLiteral("标题%1").arg(c.id), c.jmlx, text(c.col), text(c.colTitle), text(c.colWidth), c.isCwqs, c.isTbsm, c.xssm,
          text(c.sm), text(c.bplName), text(c.formName), c.isParam, text(c.paramValue)});
}

struct Item {
    int id;
    int flid;
    int swzbid;
    int xh = 0;
    int isReadOnly = 0;
    int isBold = 0;
    int isCtcx = 0;
    int isCwqs = 0;
};

inline void item(const Item &i)
{
    exec(QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id, Flid, swzbid, xh, DisMc, IsBold, IsReadOnly, IsCwqs, IsCtcx) "
                        "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {i.id, i.flid, i.swzbid, i.xh, QStringLiteral("项目%1").arg(i.id), i.isBold, i.isReadOnly, i.isCwqs, i.isCtcx});
}

inline void locked(int itemId, const QString &column)
{
    // The table's key is the next free one, as the program takes it.
    exec(QStringLiteral("insert into ZOVO_DM_SWZBBYX(id, swzbxlid, ColName) "
                        "values ((select coalesce(max(id), 0) + 1 from ZOVO_DM_SWZBBYX), ?, ?)"),
         {itemId, column});
}

inline void formula(int flid, int xh, int swzbid, const QString &column, const QString &cal)
{
    exec(QStringLiteral("insert into ZOVO_DM_SWZBCAL(id, swzbflid, xh, swzbid, ColName, Cal) "
                        "values ((select coalesce(max(id), 0) + 1 from ZOVO_DM_SWZBCAL), ?, ?, ?, ?, ?)"),
         {flid, xh, swzbid, column, cal});
}

// The sandbox, the year database and firm 1 logged in for 2009 under standard 1.
class Login {
public:
    Login()
    {
        core::resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        core::GISsnd = 2009;
        core::GVs_NsrID = 1;
        core::GVs_NsrSbh = QStringLiteral("110105000000001");
        core::GVs_Sykjzk = 1;
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values "
                            "(1, '110105000000001', '北京甲有限公司', 1), (2, '110105000000002', '北京乙有限公司', 1)"));
        for (int nsrid : {1, 2})
            exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) select cast(? as integer), id from ZOVO_DM_SWZB"), {nsrid});
        exec(QStringLiteral("insert into ZOVO_DM_CSParam(nsrid, nstz, sbb) values (1, 1, 1), (2, 1, 1)"));
    }
    ~Login()
    {
        sb.reset();
        core::resetLoginState();
    }
    std::unique_ptr<testkit::Sandbox> sb;
};

} // namespace wbtest
