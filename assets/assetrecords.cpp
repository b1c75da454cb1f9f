#include "assetrecords.h"

#include "savecompare.h"

#include "amounts.h"
#include "assetguard.h"
#include "clock.h"
#include "dberror.h"
#include "depreciation.h"
#include "queries.h"
#include "transaction.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <QSqlQuery>

namespace assets {

namespace {
const QString kDay = QStringLiteral("yyyy-MM-dd");

CheckFailure fail(const char *message, int page, const char *field)
{
    return CheckFailure{QString::fromUtf8(message), page, QString::fromLatin1(field), false};
}

// A tax life in whole years against the minimum: `refusal` on page `page`,
// except for an intangible (class 3), which is asked about unless its remark
// already records that its life is fixed by law or contract.
std::optional<CheckFailure> shortLife(const AssetCard &card, qint64 years, int minTaxLife, int page, const QString &refusal)
{
    if (minTaxLife <= 0 || years >= minTaxLife)
        return std::nullopt;
    const QString field = QStringLiteral("yjsynx_sf");
    if (card.zcdldm.trimmed() == QLatin1String("3") && years > 0) {
        if (card.bz.contains(contractLifeNote(years)))
            return std::nullopt;
        return CheckFailure{QStringLiteral("无形资产的税法摊销年限%1年短于%2年。法律规定或合同约定了使用年限的无形资产，"
                                           "可以按照规定或约定的使用年限分期摊销（企业所得税法实施条例第六十七条）。\n"
                                           "该资产的使用年限是否由法律规定或合同约定？选“是”将把依据记入备注。")
                                .arg(years)
                                .arg(minTaxLife),
                            page, field, true};
    }
    return CheckFailure{refusal, page, field, false};
}

// Every figure must be a finite number an amount column can keep (the card
// reads typed text so already; this is the last guard before a write).
std::optional<CheckFailure> unstorable(const AssetFigures &f, bool change)
{
    const std::pair<const char *, double> figures[] = {
        {"sl", f.sl},         {"yz", f.yz},         {"ljzj", f.ljzj},           {"czl", f.czl},
        {"yjsynx", f.yjsynx}, {"yzjqj", f.yzjqj},   {"yz_sf", f.yz_sf},         {"ljzj_sf", f.ljzj_sf},
        {"czl_sf", f.czl_sf}, {"yjsynx_sf", f.yjsynx_sf}, {"yzjqj_sf", f.yzjqj_sf}};
    for (const auto &[name, value] : figures) {
        if (core::amountFits(core::DRound(value, 2)))
            continue;
        const QString field = QLatin1String(name);
        const bool tax = field.endsWith(QLatin1String("_sf"));
        const int page = change ? (tax ? 4 : 3) : (field == QLatin1String("sl") ? 1 : 2);
        return CheckFailure{QStringLiteral("数值超出允许的范围（整数部分不能超过14位），请重新输入！"), page, field, false};
    }
    return std::nullopt;
}

int nextId(core::Connection *conn, const char *table, const char *column)
{
    QSqlQuery q = conn->exec(QStringLiteral("select coalesce(max(%1), 0) + 1 from %2")
                                 .arg(QLatin1String(column), QLatin1String(table)));
    return q.next() ? q.value(0).toInt() : 1;
}

double cents(double v)
{
    return core::DRound(v, 2);
}

void insertRecord(core::Connection *conn, int id, int zcid, const QDate &date, const QString &kind,
                  const QString &reason, const QString &zczldm, const AssetFigures &f)
{
    conn->exec(QStringLiteral("insert into Zovo_zc_bdxx (id, zcid, bdrq, Bdfsdm, bdyy, zczldm, zcxldm, ljzjff, ljzjff_sf, "
                              "sl, yz, yz_sf, ljzj, ljzj_sf, czl, czl_sf, gzldw, gzldw_sf, yjsynx, yjsynx_sf, yzjqj, yzjqj_sf) "
                              "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {id, zcid, date.toString(kDay), kind, reason, zczldm, f.zcxldm, f.ljzjff, f.ljzjff_sf, f.sl, f.yz,
                f.yz_sf, f.ljzj, f.ljzj_sf, f.czl, f.czl_sf, f.gzldw, f.gzldw_sf, f.yjsynx, f.yjsynx_sf,
                qint64(std::llround(f.yzjqj)), qint64(std::llround(f.yzjqj_sf))});
}

// The figures as an addition or edit stores them: amounts to cents, lives in
// whole years unless they are a total workload, the quantity whole.
AssetFigures stored(const AssetFigures &in)
{
    AssetFigures f = in;
    f.yz = cents(f.yz);
    f.yz_sf = cents(f.yz_sf);
    f.ljzj = cents(f.ljzj);
    f.ljzj_sf = cents(f.ljzj_sf);
    if (f.ljzjff != QLatin1String("4"))
        f.yjsynx = core::DRound(f.yjsynx, 0);
    if (f.ljzjff_sf != QLatin1String("2"))
        f.yjsynx_sf = core::DRound(f.yjsynx_sf, 0);
    f.sl = core::DRound(f.sl, 0);
    if (f.ljzjff != QLatin1String("4"))
        f.gzldw.clear();
    if (f.ljzjff_sf != QLatin1String("2"))
        f.gzldw_sf.clear();
    return f;
}

void setStart(core::Connection *conn, int zcid, const QDate &entry, const AssetFigures &latest)
{
    conn->exec(QStringLiteral("update Zovo_zc_jbxx set kszjsj = ? where zcid = ?"),
               {depreciationStart(entry, latest).toString(kDay), zcid});
}

AssetFigures figuresOf(const QSqlQuery &q)
{
    AssetFigures f;
    f.zcxldm = q.value(QStringLiteral("zcxldm")).toString();
    f.ljzjff = q.value(QStringLiteral("ljzjff")).toString();
    f.ljzjff_sf = q.value(QStringLiteral("ljzjff_sf")).toString();
    f.gzldw = q.value(QStringLiteral("gzldw")).toString();
    f.gzldw_sf = q.value(QStringLiteral("gzldw_sf")).toString();
    f.sl = q.value(QStringLiteral("sl")).toDouble();
    f.yz = q.value(QStringLiteral("yz")).toDouble();
    f.yz_sf = q.value(QStringLiteral("yz_sf")).toDouble();
    f.ljzj = q.value(QStringLiteral("ljzj")).toDouble();
    f.ljzj_sf = q.value(QStringLiteral("ljzj_sf")).toDouble();
    f.czl = q.value(QStringLiteral("czl")).toDouble();
    f.czl_sf = q.value(QStringLiteral("czl_sf")).toDouble();
    f.yjsynx = q.value(QStringLiteral("yjsynx")).toDouble();
    f.yjsynx_sf = q.value(QStringLiteral("yjsynx_sf")).toDouble();
    f.yzjqj = q.value(QStringLiteral("yzjqj")).toDouble();
    f.yzjqj_sf = q.value(QStringLiteral("yzjqj_sf")).toDouble();
    return f;
}
} // namespace

int minimumTaxLife(core::Connection *conn, const QString &assetClass, const QString &subclass)
{
    static const QHash<QString, int> lists{{QStringLiteral("1"), 6}, {QStringLiteral("2"), 7}, {QStringLiteral("3"), 15},
                                           {QStringLiteral("4"), 8}};
    const int list = lists.value(assetClass.trimmed(), 0);
    if (list == 0)
        return 0;
    const QString v = core::Get_Str_Value(conn, QStringLiteral("Zovo_dm_mx"), QStringLiteral("valu"),
                                          QStringLiteral("lxid=? and dm=?"), {list, subclass});
    return v.trimmed().isEmpty() ? 0 : int(std::clamp<qint64>(wholeNumber(v.toDouble()), 0, kLongestLife));
}

std::optional<CheckFailure> checkCard(const AssetCard &card, const AssetFigures &typed, int minTaxLife)
{
    // The figures as they will be stored (amounts to cents, whole lives and
    // quantity): a value that passes only before rounding is not stored.
    const AssetFigures f = stored(typed);
    const bool bookWorkload = f.ljzjff == QLatin1String("4");
    const bool taxWorkload = f.ljzjff_sf == QLatin1String("2");
    if (card.zcbm.trimmed().isEmpty())
        return fail("资产编码不能为空，请重新填写！", 1, "zcbm");
    if (card.zcmc.trimmed().isEmpty())
        return fail("资产名称不能为空，请重新填写！", 1, "zcmc");
    if (const auto bad = unstorable(f, false))
        return bad;
    if (card.zcdldm != QLatin1String("4") && f.sl <= 0)
        return fail("数量不能小于等于0，请重新输入！", 1, "sl");
    if (f.yz <= 0)
        return fail("会计入账价值不能小于等于0，请重新输入！", 2, "yz");
    if (f.ljzj < 0)
        return fail("会计累计折旧不能小于0，请重新输入！", 2, "ljzj");
    if (f.yzjqj < 0)
        return bookWorkload ? fail("会计已折旧工作量不能小于0，请重新输入！", 2, "yzjqj")
                            : fail("会计已折旧期间数不能小于0，请重新输入！", 2, "yzjqj");
    if (f.czl < 0 || f.czl > 1)
        return fail("会计残值率不能小于0或大于100，请重新输入！", 2, "czl");
    if (f.yjsynx <= 0)
        return bookWorkload ? fail("会计预计工作总量不能小于等于0，请重新输入！", 2, "yjsynx")
                            : fail("会计预计使用年限不能小于等于0，请重新输入！", 2, "yjsynx");
    if (f.yz_sf <= 0)
        return fail("税法计税基础不能小于等于0，请重新输入！", 2, "yz_sf");
    if (f.ljzj_sf < 0)
        return fail("税法累计折旧不能小于0，请重新输入！", 2, "ljzj_sf");
    if (f.yzjqj_sf < 0)
        return taxWorkload ? fail("税法已折旧工作量不能小于0，请重新输入！", 2, "yzjqj_sf")
                           : fail("税法已折旧期间数不能小于0，请重新输入！", 2, "yzjqj_sf");
    if (f.czl_sf < 0 || f.czl_sf > 1)
        return fail("税法残值率不能小于0或大于100，请重新输入！", 2, "czl_sf");
    if (f.yjsynx_sf <= 0)
        return taxWorkload ? fail("税法预计总工作量不能小于等于0，请重新输入！", 2, "yjsynx_sf")
                           : fail("税法预计使用年限不能小于等于0，请重新输入！", 2, "yjsynx_sf");
    if (f.ljzj > f.yz)
        return fail("会计累计折旧不能大于入账价值，请重新输入！", 2, "ljzj");
    if (bookWorkload ? f.yzjqj > f.yjsynx : f.yzjqj > f.yjsynx * 12)
        return bookWorkload ? fail("会计已折旧工作量不能大于预计总工作量，请重新输入！", 2, "yzjqj")
                            : fail("会计已折旧期间数不能大于预计使用年限，请重新输入！", 2, "yzjqj");
    if (f.ljzj_sf > f.yz_sf)
        return fail("税法累计折旧不能大于入账价值，请重新输入！", 2, "ljzj_sf");
    if (taxWorkload ? f.yzjqj_sf > f.yjsynx_sf : f.yzjqj_sf > f.yjsynx_sf * 12)
        return taxWorkload ? fail("税法已折旧工作量不能大于预计总工作量，请重新输入！", 2, "yzjqj_sf")
                           : fail("税法已折旧期间数不能大于预计使用年限，请重新输入！", 2, "yzjqj_sf");
    // Every class: the tax life in years may not be shorter than the law's
    // minimum (a workload total is no life in years and has no minimum).
    if (!taxWorkload)
        return shortLife(card, wholeNumber(f.yjsynx_sf), minTaxLife, 2,
                         QStringLiteral("税法预计使用年限不能小于%1,请重新输入！").arg(minTaxLife));
    return std::nullopt;
}

QString contractLifeNote(qint64 years)
{
    return QStringLiteral("税法摊销年限%1年：按法律规定或合同约定的使用年限摊销（企业所得税法实施条例第六十七条）").arg(years);
}

std::optional<CheckFailure> checkChangedTaxLife(const AssetCard &card, const AssetFigures &state, const AssetFigures &diff,
                                                const QString &taxMethod, int minTaxLife)
{
    if (taxMethod == QLatin1String("2") || minTaxLife <= 0)
        return std::nullopt;
    // The life as the change stores it: the difference in whole years.
    const qint64 after = wholeNumber(state.yjsynx_sf + core::DRound(diff.yjsynx_sf, 0));
    if (after == 0)
        return std::nullopt;
    const qint64 stored = wholeNumber(state.yjsynx_sf);
    const bool storedShort = state.ljzjff_sf != QLatin1String("2") && stored > 0 && stored < minTaxLife;
    return shortLife(card, after, minTaxLife, 4,
                     storedShort ? QStringLiteral("该资产的税法预计使用年限为%1年，低于现行最低年限%2年：请在本次变动的"
                                                  "“预计使用年限变动”中补足（至少%3），再保存！")
                                       .arg(stored)
                                       .arg(minTaxLife)
                                       .arg(minTaxLife - stored)
                                 : QStringLiteral("变动后的税法使用年限不能小于%1，请重新输入！").arg(minTaxLife));
}

bool codeTaken(core::Connection *conn, int nsrid, const QString &code, int exceptZcid)
{
    return core::DB_Check_Exitsts(conn, QStringLiteral("Zovo_zc_jbxx"),
                                  QStringLiteral("nsrid=? and zcid<>? and lower(trim(zcbm))=lower(trim(?))"),
                                  {nsrid, exceptZcid, code})
           > 0;
}

bool nameTaken(core::Connection *conn, int nsrid, const QString &name, int exceptZcid)
{
    return core::DB_Check_Exitsts(conn, QStringLiteral("Zovo_zc_jbxx"),
                                  QStringLiteral("nsrid=? and zcid<>? and trim(zcmc)=trim(?)"),
                                  {nsrid, exceptZcid, name})
           > 0;
}

std::optional<CheckFailure> checkChange(const AssetFigures &s, const AssetFigures &d, const QString &taxMethod)
{
    const bool bookWorkload = s.ljzjff == QLatin1String("4");
    const bool taxWorkload = taxMethod == QLatin1String("2");
    if (const auto bad = unstorable(d, true))
        return bad;
    if (s.yz + d.yz < 0)
        return fail("会计变动后入账原值不能小于0,请重新输入！", 3, "yz");
    if (s.ljzj + d.ljzj < 0)
        return fail("会计变动后累计折旧不能小于0，请重新输入！", 3, "ljzj");
    if (s.ljzj + d.ljzj > s.yz + d.yz)
        return fail("变动后的累计折旧不能大于变动后的入账价值，请重新输入！", 3, "ljzj");
    if (s.czl + d.czl < 0 || s.czl + d.czl > 1)
        return fail("会计变动后的残值率不能小于0或者大于100，请重新输入！", 3, "czl");
    if (s.yjsynx + d.yjsynx < 0)
        return bookWorkload ? fail("会计变动后的总工作量不能小于0，请重新输入！", 3, "yjsynx")
                            : fail("会计变动后的使用年限不能小于0，请重新输入！", 3, "yjsynx");
    if (!bookWorkload && s.yjsynx + d.yjsynx > kLongestLife)
        return CheckFailure{QStringLiteral("会计变动后的使用年限不能超过%1年，请重新输入！").arg(kLongestLife), 3,
                            QStringLiteral("yjsynx"), false};
    if (s.yz_sf + d.yz_sf < 0)
        return fail("税法变动后入账原值不能小于0,请重新输入！", 4, "yz_sf");
    if (s.ljzj_sf + d.ljzj_sf < 0)
        return fail("税法变动后累计折旧不能小于0，请重新输入！", 4, "ljzj_sf");
    if (s.ljzj_sf + d.ljzj_sf > s.yz_sf + d.yz_sf)
        return fail("变动后的累计折旧不能大于变动后的入账价值，请重新输入！", 4, "ljzj_sf");
    if (s.czl_sf + d.czl_sf < 0 || s.czl_sf + d.czl_sf > 1)
        return fail("税法变动后的残值率不能小于0或者大于100，请重新输入！", 4, "czl_sf");
    if (s.yjsynx_sf + d.yjsynx_sf < 0)
        return taxWorkload ? fail("税法变动后的总工作量不能小于0，请重新输入！", 4, "yjsynx_sf")
                           : fail("税法变动后的使用年限不能小于0，请重新输入！", 4, "yjsynx_sf");
    if (!taxWorkload && s.yjsynx_sf + d.yjsynx_sf > kLongestLife)
        return CheckFailure{QStringLiteral("税法变动后的使用年限不能超过%1年，请重新输入！").arg(kLongestLife), 4,
                            QStringLiteral("yjsynx_sf"), false};
    return std::nullopt;
}

QDate depreciationStart(const QDate &entry, const AssetFigures &latest)
{
    if (latest.ljzjff == QLatin1String("4"))
        return entry;
    // The card keeps the periods done within the longest life.
    return entry.addMonths(-int(std::clamp<qint64>(wholeNumber(latest.yzjqj), -kMostMonths, kMostMonths)));
}

double disposalShare(double current, double quantity, double disposed)
{
    if (quantity == 0)
        return 0;
    return core::DRound(current / quantity * (-disposed), 2);
}

std::optional<AssetFigures> currentState(core::Connection *conn, int zcid)
{
    QSqlQuery q = conn->exec(QStringLiteral("select * from v_zc_jbxx where zcid = ?"), {zcid});
    if (!q.next())
        return std::nullopt;
    return figuresOf(q);
}

std::optional<AssetCard> loadCard(core::Connection *conn, int zcid)
{
    QSqlQuery q = conn->exec(QStringLiteral("select zcid, zcbm, zcmc, zcdldm, ggxh, jldw, bz, rzsj from Zovo_zc_jbxx "
                                            "where zcid = ?"), {zcid});
    if (!q.next())
        return std::nullopt;
    AssetCard c;
    c.zcid = q.value(0).toInt();
    c.zcbm = q.value(1).toString();
    c.zcmc = q.value(2).toString();
    c.zcdldm = q.value(3).toString();
    c.ggxh = q.value(4).toString();
    c.jldw = q.value(5).toString();
    c.bz = q.value(6).toString();
    c.rzsj = QDate::fromString(q.value(7).toString().left(10), kDay);
    return c;
}

int saveNewAsset(core::Connection *conn, int nsrid, const AssetCard &card, const AssetFigures &in)
{
    const AssetFigures f = stored(in);
    return sqlsrv::runInTransaction(*conn, [&] {
        // Asked again under the write lock: another workstation may have run
        // the depreciation since the list asked.
        recheckInTransaction(conn, nsrid, QStringLiteral("add"), guardNoDate());
        const int zcid = nextId(conn, "Zovo_zc_jbxx", "zcid");
        const int id = nextId(conn, "Zovo_zc_bdxx", "id");
        conn->exec(QStringLiteral("insert into Zovo_zc_jbxx (zcid, nsrid, zcbm, zcmc, zcdldm, ggxh, jldw, rzsj, bz, bdid, "
                                  "zhbdid) values (?,?,?,?,?,?,?,?,?,?,?)"),
                   {zcid, nsrid, card.zcbm.trimmed(), card.zcmc.trimmed(), card.zcdldm, card.ggxh, card.jldw,
                    card.rzsj.toString(kDay), card.bz, id, id});
        insertRecord(conn, id, zcid, card.rzsj, QStringLiteral("1"), QString(), QString(), f);
        setStart(conn, zcid, card.rzsj, f);
        return zcid;
    });
}

QVariantHash editFields(const AssetCard &c, const AssetFigures &f)
{
    return {{QStringLiteral("zcbm"), c.zcbm.trimmed()},  {QStringLiteral("zcmc"), c.zcmc.trimmed()},
            {QStringLiteral("zcdldm"), c.zcdldm},        {QStringLiteral("ggxh"), c.ggxh},
            {QStringLiteral("jldw"), c.jldw},            {QStringLiteral("bz"), c.bz},
            {QStringLiteral("rzsj"), c.rzsj},            {QStringLiteral("zcxldm"), f.zcxldm},
            {QStringLiteral("ljzjff"), f.ljzjff},        {QStringLiteral("ljzjff_sf"), f.ljzjff_sf},
            {QStringLiteral("gzldw"), f.gzldw},          {QStringLiteral("gzldw_sf"), f.gzldw_sf},
            {QStringLiteral("sl"), f.sl},                {QStringLiteral("yz"), f.yz},
            {QStringLiteral("yz_sf"), f.yz_sf},          {QStringLiteral("ljzj"), f.ljzj},
            {QStringLiteral("ljzj_sf"), f.ljzj_sf},      {QStringLiteral("czl"), f.czl},
            {QStringLiteral("czl_sf"), f.czl_sf},        {QStringLiteral("yjsynx"), f.yjsynx},
            {QStringLiteral("yjsynx_sf"), f.yjsynx_sf},  {QStringLiteral("yzjqj"), f.yzjqj},
            {QStringLiteral("yzjqj_sf"), f.yzjqj_sf}};
}

namespace {

void setEditFields(const QVariantHash &v, AssetCard *c, AssetFigures *f)
{
    c->zcbm = v.value(QStringLiteral("zcbm")).toString();
    c->zcmc = v.value(QStringLiteral("zcmc")).toString();
    c->zcdldm = v.value(QStringLiteral("zcdldm")).toString();
    c->ggxh = v.value(QStringLiteral("ggxh")).toString();
    c->jldw = v.value(QStringLiteral("jldw")).toString();
    c->bz = v.value(QStringLiteral("bz")).toString();
    c->rzsj = v.value(QStringLiteral("rzsj")).toDate();
    f->zcxldm = v.value(QStringLiteral("zcxldm")).toString();
    f->ljzjff = v.value(QStringLiteral("ljzjff")).toString();
    f->ljzjff_sf = v.value(QStringLiteral("ljzjff_sf")).toString();
    f->gzldw = v.value(QStringLiteral("gzldw")).toString();
    f->gzldw_sf = v.value(QStringLiteral("gzldw_sf")).toString();
    for (auto [name, field] : {std::pair{"sl", &AssetFigures::sl}, std::pair{"yz", &AssetFigures::yz},
                               std::pair{"yz_sf", &AssetFigures::yz_sf}, std::pair{"ljzj", &AssetFigures::ljzj},
                               std::pair{"ljzj_sf", &AssetFigures::ljzj_sf}, std::pair{"czl", &AssetFigures::czl},
                               std::pair{"czl_sf", &AssetFigures::czl_sf}, std::pair{"yjsynx", &AssetFigures::yjsynx},
                               std::pair{"yjsynx_sf", &AssetFigures::yjsynx_sf}, std::pair{"yzjqj", &AssetFigures::yzjqj},
                               std::pair{"yzjqj_sf", &AssetFigures::yzjqj_sf}})
        f->*field = v.value(QLatin1String(name)).toDouble();
}

} // namespace

void saveEditedAsset(core::Connection *conn, int nsrid, const AssetCard &card, const AssetFigures &in,
                     const AssetEditBase *base)
{
    AssetCard c = card;
    AssetFigures f = stored(in);
    sqlsrv::runInTransaction(*conn, [&] {
        recheckInTransaction(conn, card.zcid, QStringLiteral("update"), guardNoDate());
        if (base) {
            // What is stored now, under the write lock, against what the card read.
            const std::optional<AssetCard> nowCard = loadCard(conn, card.zcid);
            const std::optional<AssetFigures> nowFigures = currentState(conn, card.zcid);
            if (!nowCard || !nowFigures)
                throw sqlsrv::DbError(QStringLiteral("该资产已被其他用户删除，不能保存。"));
            const QVariantHash read = editFields(base->card, base->figures);
            const QVariantHash now = editFields(*nowCard, *nowFigures);
            QVariantHash merged = editFields(c, f);
            QList<core::EditedValue> fields;
            for (auto it = merged.cbegin(); it != merged.cend(); ++it)
                fields.append({it.key(), QString(), read.value(it.key()), it.value(), base->changed.contains(it.key())});
            const core::StoredComparison compared = core::compareWithStored(fields, now, {});
            for (const QString &field : compared.keptFromElsewhere)
                merged[field] = now.value(field);   // changed elsewhere only: what is stored stays
            EditConflict conflict;
            for (const QString &field : compared.conflictKeys)
                conflict.fields.append({field, now.value(field), merged.value(field)});
            if (!conflict.fields.isEmpty()) {
                conflict.card = *nowCard;
                conflict.figures = *nowFigures;
                throw conflict;
            }
            setEditFields(merged, &c, &f);
            c.zcid = card.zcid;
        }
        conn->exec(QStringLiteral("update Zovo_zc_jbxx set nsrid=?, zcbm=?, zcmc=?, zcdldm=?, ggxh=?, jldw=?, rzsj=?, bz=? "
                                  "where zcid=?"),
                   {nsrid, c.zcbm.trimmed(), c.zcmc.trimmed(), c.zcdldm, c.ggxh, c.jldw, c.rzsj.toString(kDay), c.bz,
                    c.zcid});
        conn->exec(QStringLiteral("update Zovo_zc_bdxx set bdrq=?, zcxldm=?, ljzjff=?, ljzjff_sf=?, sl=?, yz=?, yz_sf=?, "
                                  "ljzj=?, ljzj_sf=?, czl=?, czl_sf=?, gzldw=?, gzldw_sf=?, yjsynx=?, yjsynx_sf=?, "
                                  "yzjqj=?, yzjqj_sf=? where id = (select zhbdid from Zovo_zc_jbxx where zcid=?)"),
                   {c.rzsj.toString(kDay), f.zcxldm, f.ljzjff, f.ljzjff_sf, f.sl, f.yz, f.yz_sf, f.ljzj, f.ljzj_sf,
                    f.czl, f.czl_sf, f.gzldw, f.gzldw_sf, f.yjsynx, f.yjsynx_sf, wholeNumber(f.yzjqj),
                    wholeNumber(f.yzjqj_sf), c.zcid});
        setStart(conn, c.zcid, c.rzsj, f);
    });
}

namespace {

// A change's field: what the card read, what it shows after the change and
// whether the user changed it, against the state stored now.
struct ChangedField {
    const char *name;
    double AssetFigures::*figure;   // a figure, or
    QString AssetFigures::*text;    // a method or unit
};

} // namespace

int saveChange(core::Connection *conn, int zcid, const QDate &date, const QString &reason, const AssetFigures &diffIn,
               const QString &taxMethodIn, const QString &gzldw, const QString &gzldw_sf,
               const std::optional<QString> &remarkIn, const ChangeBase *base)
{
    return sqlsrv::runInTransaction(*conn, [&] {
        recheckInTransaction(conn, zcid, QStringLiteral("biandong"), date);
        QSqlQuery q = conn->exec(QStringLiteral("select * from v_zc_jbxx where zcid = ?"), {zcid});
        if (!q.next())
            throw sqlsrv::DbError(QStringLiteral("资产不存在"));
        const AssetFigures state = figuresOf(q);
        AssetFigures diff = diffIn;
        QString taxMethod = taxMethodIn;
        QString bookUnit = state.ljzjff == QLatin1String("4") ? gzldw : state.gzldw;
        QString taxUnit = taxMethod == QLatin1String("2") ? gzldw_sf : QString();
        std::optional<QString> remark = remarkIn;
        if (base) {
            // The card shows the state it read plus the difference: that is
            // what it stores, field by field, against the state stored now.
            const std::optional<AssetCard> nowCard = loadCard(conn, zcid);
            if (!nowCard)
                throw sqlsrv::DbError(QStringLiteral("该资产已被其他用户删除，不能保存。"));
            static const ChangedField changed[] = {
                {"yz", &AssetFigures::yz, nullptr},         {"ljzj", &AssetFigures::ljzj, nullptr},
                {"czl", &AssetFigures::czl, nullptr},       {"yjsynx", &AssetFigures::yjsynx, nullptr},
                {"yz_sf", &AssetFigures::yz_sf, nullptr},   {"ljzj_sf", &AssetFigures::ljzj_sf, nullptr},
                {"czl_sf", &AssetFigures::czl_sf, nullptr}, {"yjsynx_sf", &AssetFigures::yjsynx_sf, nullptr},
                {"ljzjff_sf", nullptr, &AssetFigures::ljzjff_sf}, {"gzldw", nullptr, &AssetFigures::gzldw},
                {"gzldw_sf", nullptr, &AssetFigures::gzldw_sf}};
            AssetFigures after;
            after.ljzjff_sf = taxMethod;
            after.gzldw = bookUnit;
            after.gzldw_sf = taxUnit;
            QList<core::EditedValue> fields;
            core::StoredValues now;
            for (const ChangedField &c : changed) {
                const QString name = QLatin1String(c.name);
                if (c.figure) {
                    after.*c.figure = base->shown.*c.figure + diff.*c.figure;
                    fields.append({name, QString(), base->state.*c.figure, after.*c.figure, diff.*c.figure != 0});
                    now.insert(name, state.*c.figure);
                } else {
                    fields.append({name, QString(), base->state.*c.text, after.*c.text,
                                   after.*c.text != base->shown.*c.text});
                    now.insert(name, state.*c.text);
                }
            }
            if (remark) {
                fields.append({QStringLiteral("bz"), QString(), base->remark, *remark, true});
                now.insert(QStringLiteral("bz"), nowCard->bz);
            }
            const core::StoredComparison compared = core::compareWithStored(fields, now, {});
            if (!compared.conflictKeys.isEmpty()) {
                EditConflict conflict;
                for (const QString &field : compared.conflictKeys)
                    for (const core::EditedValue &f : std::as_const(fields))
                        if (f.key == field)
                            conflict.fields.append({field, now.value(field), f.entered});
                conflict.card = *nowCard;
                conflict.figures = state;
                throw conflict;
            }
            for (const ChangedField &c : changed) {
                const QString name = QLatin1String(c.name);
                if (c.figure) {
                    // Stored as the card showed it, the difference stays as
                    // typed; else it is what takes the stored state to the
                    // card's after value (none when the card left the field).
                    if (compared.keptFromElsewhere.contains(name))
                        diff.*c.figure = 0;
                    else if (!core::sameStoredValue(state.*c.figure, base->shown.*c.figure))
                        diff.*c.figure = core::DRound(after.*c.figure - state.*c.figure, 6);
                } else if (compared.keptFromElsewhere.contains(name)) {
                    after.*c.text = state.*c.text;
                }
            }
            taxMethod = after.ljzjff_sf;
            bookUnit = after.gzldw;
            taxUnit = after.gzldw_sf;
            if (compared.keptFromElsewhere.contains(QStringLiteral("bz")))
                remark.reset();
        }
        if (remark)
            conn->exec(QStringLiteral("update Zovo_zc_jbxx set bz = ? where zcid = ?"), {*remark, zcid});
        const QString zczldm = q.value(QStringLiteral("zczldm")).toString();
        const QDate entry = QDate::fromString(q.value(QStringLiteral("rzsj")).toString().left(10), kDay);
        AssetFigures r;
        r.zcxldm = state.zcxldm;
        r.ljzjff = state.ljzjff;
        r.ljzjff_sf = taxMethod;
        r.yzjqj = state.yzjqj;
        r.yzjqj_sf = state.yzjqj_sf;
        r.sl = 0;
        r.yz = cents(diff.yz);
        r.ljzj = cents(diff.ljzj);
        r.czl = diff.czl;
        r.yjsynx = state.ljzjff == QLatin1String("4") ? diff.yjsynx : core::DRound(diff.yjsynx, 0);
        r.yz_sf = cents(diff.yz_sf);
        r.ljzj_sf = cents(diff.ljzj_sf);
        r.czl_sf = diff.czl_sf;
        r.yjsynx_sf = taxMethod == QLatin1String("2") ? diff.yjsynx_sf : core::DRound(diff.yjsynx_sf, 0);
        r.gzldw = bookUnit;
        r.gzldw_sf = taxUnit;
        const int id = nextId(conn, "Zovo_zc_bdxx", "id");
        conn->exec(QStringLiteral("update Zovo_zc_jbxx set zhbdid = ? where zcid = ?"), {id, zcid});
        insertRecord(conn, id, zcid, date, QStringLiteral("2"), reason, zczldm, r);
        setStart(conn, zcid, entry, r);
        return id;
    });
}

int saveDisposal(core::Connection *conn, int zcid, const QDate &date, const QString &reason, double quantity,
                 double disposedIn)
{
    return sqlsrv::runInTransaction(*conn, [&] {
        recheckInTransaction(conn, zcid, QStringLiteral("ql"), date);
        QSqlQuery q = conn->exec(QStringLiteral("select * from v_zc_jbxx where zcid = ?"), {zcid});
        if (!q.next())
            throw sqlsrv::DbError(QStringLiteral("资产不存在"));
        const AssetFigures state = figuresOf(q);
        double disposed = disposedIn;
        if (!core::sameStoredValue(state.sl, quantity)) {
            // Another workstation changed the quantity since the dialog read
            // it: what the dialog said is left is what it stores.
            const double left = quantity - disposedIn;
            const core::StoredComparison compared = core::compareWithStored(
                {{QStringLiteral("sl"), QString(), quantity, left, true}}, {{QStringLiteral("sl"), state.sl}}, {});
            if (!compared.conflictKeys.isEmpty()) {
                EditConflict conflict;
                conflict.fields.append({QStringLiteral("sl"), state.sl, left});
                const std::optional<AssetCard> card = loadCard(conn, zcid);
                if (card)
                    conflict.card = *card;
                conflict.figures = state;
                throw conflict;
            }
            return 0;   // already left as the dialog says
        }
        AssetFigures r;
        r.zcxldm = state.zcxldm;
        r.ljzjff = state.ljzjff;
        r.ljzjff_sf = state.ljzjff_sf;
        r.gzldw = state.gzldw;
        r.gzldw_sf = state.gzldw_sf;
        r.yzjqj = state.yzjqj;
        r.yzjqj_sf = state.yzjqj_sf;
        r.sl = -disposed;
        r.yz = disposalShare(state.yz, state.sl, disposed);
        r.yz_sf = disposalShare(state.yz_sf, state.sl, disposed);
        r.ljzj = disposalShare(state.ljzj, state.sl, disposed);
        r.ljzj_sf = disposalShare(state.ljzj_sf, state.sl, disposed);
        const int id = nextId(conn, "Zovo_zc_bdxx", "id");
        conn->exec(QStringLiteral("update Zovo_zc_jbxx set zhbdid = ? where zcid = ?"), {id, zcid});
        insertRecord(conn, id, zcid, date, QStringLiteral("3"), reason, q.value(QStringLiteral("zczldm")).toString(), r);
        return id;
    });
}

void deleteAsset(core::Connection *conn, int zcid)
{
    sqlsrv::runInTransaction(*conn, [&] { deleteAssetInTransaction(conn, zcid); });
}

void deleteAssetInTransaction(core::Connection *conn, int zcid)
{
    recheckInTransaction(conn, zcid, QStringLiteral("del"), guardNoDate());
    conn->exec(QStringLiteral("delete from Zovo_zc_bdxx where zcid = ?"), {zcid});
    conn->exec(QStringLiteral("delete from Zovo_zc_jbxx where zcid = ?"), {zcid});
    conn->exec(QStringLiteral("delete from Zovo_zc_gzl where zcid = ?"), {zcid});
}

QDate defaultDateInYear(int year)
{
    const QDate today = desk::clock().today();
    const QDate d(year, today.month(), today.day());
    return d.isValid() ? d : QDate(year, 2, 28);
}

} // namespace assets
