#include "settlecalc.h"

#include "amounts.h"
#include "bracketformula.h"
#include "dmsds.h"
#include "sharedglobals.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

using sqlsrv::DbError;
using sqlsrv::SqlConnection;

namespace {

SqlConnection &conn()
{
    if (!core::DMSds || !core::DMSds->Conn || !core::DMSds->Conn->isOpen())
        throw DbError(QStringLiteral("没有打开的年度数据库"));
    return *core::DMSds->Conn;
}

QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = conn().exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// A firm that has never been calculated gets its flags row, both out of date.
void ensureFlags(int nsrid)
{
    conn().exec(QStringLiteral("insert or ignore into ZOVO_DM_CSParam(nsrid, nstz, sbb) values (?, 0, 0)"),
                {nsrid});
}

int flag(int nsrid, const QString &column)
{
    // Read first: a check that writes nothing must not cost a commit.
    const QVariant v = scalar(QStringLiteral("select %1 from ZOVO_DM_CSParam where nsrid = ?").arg(column), {nsrid});
    if (v.isValid())
        return v.toInt();
    ensureFlags(nsrid);
    return 0;
}

QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

QStringList &cwList()
{
    static QStringList list;
    return list;
}

// The names of the accounting-link rows, in the order ZovoSetCwRec receives them.
const QStringList &cwNames()
{
    static const QStringList names{QStringLiteral("IP"),   QStringLiteral("ztdm"),     QStringLiteral("ztmc"),
                                   QStringLiteral("sjkmc"), QStringLiteral("user"), QStringLiteral("password"),
                                   QStringLiteral("cwrjlx")};
    return names;
}

} // namespace

namespace {

// The firm's accounting standard (1 or 2); steps for the other standard are
// skipped. A firm without a record reads as 0 and runs only the common steps.
int firmStandard(int nsrid)
{
    return scalar(QStringLiteral("select coalesce(SYKJZD_DM, 0) from ZOVO_DJ_NSRXX where NSRID = ?"), {nsrid}).toInt();
}

struct Step {
    int id = 0;
    int swzbid = 0;
    QString column;
    QString cal;
    QString source;
};

// Runs the year's steps for the firm; throws on the first failing step with
// a message naming it. The firm's values are held in memory while the steps
// run (every step reads the results of the steps before it) and each result
// is written through at once.
void runSteps(int nsrid, int nd)
{
    SqlConnection &c = conn();
    const int standard = firmStandard(nsrid);
    QList<Step> steps;
    {
        QSqlQuery q = c.exec(QStringLiteral("select id, swzbid, ColName, Cal, source from ZOVO_DM_CALSTEP "
                                            "where nd = ? and sykjzd in (0, ?) order by xh, id"),
                             {nd, standard});
        while (q.next())
            steps.append(Step{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString().toLower(),
                              q.value(3).toString(), q.value(4).toString()});
    }
    // Every indicator gets its value row, as the login gives it.
    c.exec(QStringLiteral("insert or ignore into ZOVO_SWZBVALUE(nsrid, swzbid) select ?, id from ZOVO_DM_SWZB"), {nsrid});
    // A target left over from inputs removed since the last run must not stay.
    for (const Step &s : steps) {
        if (!core::valueColumns().contains(s.column))
            throw DbError(QStringLiteral("计算步骤%1（%2）的列“%3”不是金额列").arg(s.id).arg(s.source, s.column));
        c.exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = 0 where nsrid = ? and swzbid = ?").arg(s.column),
               {nsrid, s.swzbid});
    }
    // Lines of the other accounting standard are hidden from the firm; what
    // they may hold from before a change of standard does not count.
    QSet<int> otherStandard;
    {
        QSqlQuery q = c.exec(QStringLiteral("select id from ZOVO_DM_SWZB where SyKjzd not in (0, ?)"), {standard});
        while (q.next())
            otherStandard.insert(q.value(0).toInt());
    }
    QHash<int, QVector<double>> values;
    {
        QSqlQuery q = c.exec(QStringLiteral("select swzbid, zzje, ssje, tzje, tjje, je1, je2, je3, je4, je5 "
                                            "from ZOVO_SWZBVALUE where nsrid = ?"),
                             {nsrid});
        while (q.next()) {
            QVector<double> row(9);
            for (int i = 0; i < 9; ++i)
                row[i] = q.value(i + 1).toDouble();
            if (otherStandard.contains(q.value(0).toInt()) && standard != 0)
                row.fill(0.0);
            values.insert(q.value(0).toInt(), row);
        }
    }
    core::BracketFormulaContext ctx;
    ctx.nsrid = nsrid;
    ctx.ssnd = nd;
    ctx.indicatorValue = [&values](int id, const QString &column) {
        const auto it = values.constFind(id);
        if (it == values.constEnd())
            throw core::FormulaError(QStringLiteral("指标%1不存在").arg(id));
        return core::shortestDecimal(it->at(core::valueColumns().indexOf(column.toLower())));
    };
    for (const Step &s : steps) {
        const auto it = values.find(s.swzbid);
        if (it == values.end())
            throw DbError(QStringLiteral("计算步骤%1（%2）失败：指标%3不存在").arg(s.id).arg(s.source).arg(s.swzbid));
        double result = 0.0;
        try {
            result = core::DRound(core::EvaluateBracketFormula(s.cal, ctx).toDouble(), 2);
        } catch (const core::FormulaError &e) {
            throw DbError(QStringLiteral("计算步骤%1（%2）失败：%3").arg(s.id).arg(s.source, e.message()));
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("计算步骤%1（%2）失败：%3").arg(s.id).arg(s.source, e.message()));
        }
        (*it)[core::valueColumns().indexOf(s.column)] = result;
        c.exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = ? where nsrid = ? and swzbid = ?").arg(s.column),
               {result, nsrid, s.swzbid});
    }
}

} // namespace

namespace {

// Runs `work` under a savepoint of its own: inside the caller's transaction a
// failure takes back only what `work` wrote, and without one the savepoint is
// the transaction. "ok", else the error's text.
QString underSavepoint(const QString &name, const std::function<void(SqlConnection &)> &work)
{
    bool open = false;
    bool own = false;
    try {
        SqlConnection &c = conn();
        // Called on its own (at login, when a host closes a form) the run
        // is a write transaction of its own, which must take the write lock
        // at its start so that it waits for another workstation's save; a
        // bare savepoint would open a deferred one that fails at once.
        if (!c.inTransaction()) {
            c.beginTrans();
            own = true;
        }
        c.exec(QStringLiteral("savepoint ") + name);
        open = true;
        work(c);
        c.exec(QStringLiteral("release savepoint ") + name);
        if (own)
            c.commitTrans();
        return QStringLiteral("ok");
    } catch (const std::exception &e) {
        const QString message = errorText(e);
        try {
            if (open) {
                conn().exec(QStringLiteral("rollback to savepoint ") + name);
                conn().exec(QStringLiteral("release savepoint ") + name);
            }
        } catch (const std::exception &) {
            // The first error is what the caller needs to see.
        }
        try {
            if (own && conn().inTransaction())
                conn().rollbackTrans();
        } catch (const std::exception &) {
        }
        return message;
    }
}

} // namespace

QString ZovoCalAll(int nsrid, int nd)
{
    return underSavepoint(QStringLiteral("zovo_calall"), [&](SqlConnection &c) {
        ensureFlags(nsrid);
        runSteps(nsrid, nd);
        // The figures changed, so the return built from them is out of date.
        c.exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 1, sbb = 0 where nsrid = ?"), {nsrid});
    });
}

QString ZovoCalKkzdChange(int nsrid, int nd)
{
    return underSavepoint(QStringLiteral("zovo_kkzd"), [&](SqlConnection &c) {
        ensureFlags(nsrid);
        // What the calculation computed for lines of the other accounting
        // standard no longer applies to the firm; the lines of its own
        // standard are computed again by the next calculation.
        const int standard = firmStandard(nsrid);
        if (standard != 0) {
            QList<QPair<int, QString>> targets;
            {
                QSqlQuery q = c.exec(QStringLiteral("select distinct swzbid, lower(ColName) from ZOVO_DM_CALSTEP "
                                                    "where nd = ? and sykjzd not in (0, ?)"),
                                     {nd, standard});
                while (q.next())
                    targets.append({q.value(0).toInt(), q.value(1).toString()});
            }
            for (const auto &[swzbid, column] : targets)
                if (core::valueColumns().contains(column))
                    c.exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = 0 where nsrid = ? and swzbid = ?").arg(column),
                           {nsrid, swzbid});
        }
        c.exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 0, sbb = 0 where nsrid = ?"), {nsrid});
    });
}

int ZovoCheckIsCalNstz(int nsrid, int nd)
{
    Q_UNUSED(nd);
    return flag(nsrid, QStringLiteral("nstz")) == 0 ? 0 : 1;
}

QString ZovoSetCalParamNstz(int nsrid, int nd, int value)
{
    Q_UNUSED(nd);
    try {
        ensureFlags(nsrid);
        if (value == 0)
            conn().exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 0, sbb = 0 where nsrid = ?"), {nsrid});
        else
            conn().exec(QStringLiteral("update ZOVO_DM_CSParam set nstz = 1 where nsrid = ?"), {nsrid});
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

int ZovoCheckIsCalSbb(int nsrid, int nd)
{
    Q_UNUSED(nd);
    return flag(nsrid, QStringLiteral("sbb")) == 0 ? 0 : 1;
}

QString ZovoSetCalParamSbb(int nsrid, int nd)
{
    Q_UNUSED(nd);
    try {
        ensureFlags(nsrid);
        conn().exec(QStringLiteral("update ZOVO_DM_CSParam set sbb = 1 where nsrid = ?"), {nsrid});
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

QString ZovoGetYnsr()
{
    const QVariant id = scalar(
        QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'YnseSwzbid' and yxbz = 1"));
    double amount = 0.0;
    if (!id.toString().trimmed().isEmpty())
        amount = scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid = ? and swzbid = ?"),
                        {core::GVs_NsrID, id.toString().trimmed().toInt()})
                     .toDouble();
    const QString text = core::Convert_StrFormat(core::shortestDecimal(core::DRound(amount, 2)), 2);
    return text.isEmpty() ? QStringLiteral("0.00") : text;
}

QString ZovoGetDbVersion()
{
    return scalar(QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'DbVersion' and yxbz = 1"))
        .toString();
}

int ZOVoGetMaxSbBh()
{
    SqlConnection &c = conn();
    int next = scalar(QStringLiteral("select coalesce(max(SBBH), 0) from ZOVO_2008NSSBB")).toInt() + 1;
    // A number handed out but not stored yet must not be handed out again.
    static QHash<QString, int> lastGiven;
    const QString key = c.databaseFilePath();
    next = qMax(next, lastGiven.value(key) + 1);
    lastGiven.insert(key, next);
    return next;
}

QStringList &ZovoGetCwRec()
{
    return ZovoGetCwRec(core::GISsnd, core::GVs_NsrID);
}

QStringList &ZovoGetCwRec(int nd, int nsrid)
{
    QStringList &list = cwList();
    list.clear();
    QSqlQuery q = conn().exec(QStringLiteral("select PName, PValue from ZOVO_DM_USERPARAM "
                                             "where yxbz = 1 and nsrid = ? and nd = ? order by rowid"),
                              {nsrid, nd});
    while (q.next())
        list << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    return list;
}

QString ZovoSetCwRec(const QStringList &values)
{
    const QStringList &names = cwNames();
    if (values.size() != names.size())
        return QStringLiteral("财务账套设置需要%1项，收到%2项").arg(names.size()).arg(values.size());
    try {
        SqlConnection &c = conn();
        QStringList quoted;
        for (const QString &n : names)
            quoted << QLatin1Char('\'') + n + QLatin1Char('\'');
        c.exec(QStringLiteral("delete from ZOVO_DM_USERPARAM where nsrid = ? and nd = ? and PName in (%1)")
                   .arg(quoted.join(QLatin1Char(','))),
               {core::GVs_NsrID, core::GISsnd});
        for (int i = 0; i < names.size(); ++i) {
            const QString value = names.at(i) == QLatin1String("password") ? QString() : values.at(i);
            c.exec(QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue, PSm, yxbz) "
                                  "values (?, ?, ?, ?, '', 1)"),
                   {core::GVs_NsrID, core::GISsnd, names.at(i), value});
        }
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}
