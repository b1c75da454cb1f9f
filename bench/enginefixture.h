#pragma once
// An accounting firm's year on either engine: a year database holding the
// catalogue, `firms` firms (all but the newest logged in before: their
// indicator values, tax attributes and 235 stored return lines each, about
// 38 kB per firm as a full settlement leaves them) and a generated workbench
// group of 10 categories with 60 items each, the first with 30 chained
// formulas. Written as statements both engines run unchanged (a recursive
// row source instead of the server's generate_series, number texts built
// with || instead of printf), each filling a table from the others on the
// database's side: a few seconds on the embedded engine at 10,000 firms and
// no round trip per row on a server.

#include <QString>
#include <QStringList>

namespace enginefixture {

// The year of the database (KOVA_ZOVO): the annual login of 2008 and the
// prepayment logins of 2009 use it.
const int kYear = 2008;
// The generated workbench group and its first category (30 formulas).
const int kGroup = 7000;
const int kCategories = 10;
const int kItems = 60;
const int kFormulas = 30;
// The generated indicators lie above the catalogue's.
const int kFirstGeneratedIndicator = 100000;
// Stored return lines per firm.
const int kReturnLines = 235;

// The group's item of category `category` (1-based), line `line`.
inline int itemId(int category, int line)
{
    return (kGroup + category) * 1000 + line;
}
// The indicator of that item.
inline int indicatorId(int category, int line)
{
    return kFirstGeneratedIndicator + category * 100 + line;
}

// Integer cents as the text "123.45" (the return lines keep amounts as text).
inline QString moneyText(const QString &cents)
{
    const QString c = QLatin1Char('(') + cents + QLatin1Char(')');
    return QStringLiteral("cast(%1 / 100 as text) || '.' || case when %1 % 100 < 10 then '0' else '' end || cast(%1 % 100 as text)")
        .arg(c);
}

inline QString numbers(const char *name, int upTo)
{
    return QStringLiteral("%1(i) as (select 1 union all select i + 1 from %1 where i < %2)").arg(QLatin1String(name)).arg(upTo);
}

// The statements, in order; run them inside one transaction.
inline QStringList statements(int firms)
{
    const QString last = QString::number(firms);
    QStringList s;
    // The workbench group.
    s << QStringLiteral("insert into zovo_dm_menuxl(id, mc) values (%1, '生成的菜单组')").arg(kGroup);
    s << QStringLiteral("insert into ZOVO_DM_SWZBFL(id, Menuxlid, MXLB, ParentId, nd, xh, mc, dismc, jmlx, Col, ColTitle, "
                        "ColWidth, IsTbsm, Xssm) with recursive %1 "
                        "select %2 + i, %2, 1, 0, %3, i, '类别' || cast(i as text), '生成的类别' || cast(i as text), 0, "
                        "'DisMc,zzje,ssje,tzje,tjje', '项目,账载金额,税收金额,调增金额,调减金额', '300,110,110,110,110', 1, 0 from c")
             .arg(numbers("c", kCategories))
             .arg(kGroup)
             .arg(kYear);
    const QString grid = QStringLiteral("with recursive %1, %2 ").arg(numbers("c", kCategories), numbers("k", kItems));
    const QString indicator = QStringLiteral("(%1 + c.i * 100 + k.i)").arg(kFirstGeneratedIndicator);
    const QString item = QStringLiteral("((%1 + c.i) * 1000 + k.i)").arg(kGroup);
    s << QStringLiteral("insert into ZOVO_DM_SWZB(id, SyKjzd, DisMc, sm) %1select %2, 0, '指标' || cast(%2 as text), "
                        "'说明' || cast(%2 as text) from c, k")
             .arg(grid, indicator);
    s << QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id, Flid, swzbid, xh, DisMc, IsReadOnly) %1select %2, %3 + c.i, %4, k.i, "
                        "'第' || cast(k.i as text) || '行', case when k.i % 10 = 0 then 1 else 0 end from c, k")
             .arg(grid, item)
             .arg(kGroup)
             .arg(indicator);
    s << QStringLiteral("insert into ZOVO_DM_SWZBBYX(id, swzbxlid, ColName) %1select %2, %2, 'tzje' from c, k where k.i % 7 = 0")
             .arg(grid, item);
    // Formula f of the first category: [item f] + [the previous formula's target] * 0.5 + [item f, ssje].
    s << QStringLiteral("insert into ZOVO_DM_SWZBCAL(id, swzbflid, xh, swzbid, ColName, Cal) with recursive %1 "
                        "select %2 * 1000 + f.i, %2, f.i, %3 + f.i, 'zzje', '[' || cast(%4 + f.i as text) || ',zzje]+[' || "
                        "cast(%5 + f.i as text) || ',zzje]*0.5+[' || cast(%4 + f.i as text) || ',ssje]' from f")
             .arg(numbers("f", kFormulas))
             .arg(kGroup + 1)
             .arg(indicatorId(1, 30))
             .arg(indicatorId(1, 0))
             .arg(indicatorId(1, 29));
    // The firms.
    s << QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM, Sysl) with recursive %1 "
                        "select i, '91110000' || substr(cast(10000000000 + i as text), 2), "
                        "'测试企业' || cast(i as text) || '有限公司', 1 + i % 2, 25 from n")
             .arg(numbers("n", firms));
    // What a login and a settlement leave for every firm but the newest (the
    // catalogue's indicators; the generated group's are seeded at a login).
    s << QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid, zzje, ssje, tzje, tjje) select f.NSRID, s.id, "
                        "((s.id * 7919 + f.NSRID * 10477) % 100000000) / 100.0, "
                        "((s.id * 6007 + f.NSRID * 1297) % 100000000) / 100.0, "
                        "((s.id * 31 + f.NSRID) % 1000) * 12.5, ((s.id * 17 + f.NSRID) % 700) * 3.25 "
                        "from ZOVO_DJ_NSRXX f, ZOVO_DM_SWZB s where f.NSRID < %1 and s.id < %2")
             .arg(last)
             .arg(kFirstGeneratedIndicator);
    s << QStringLiteral("insert into ZOVO_DJ_SSZB(nsrid, id, Valu) select f.NSRID, s.id, s.VALU from ZOVO_DJ_NSRXX f, "
                        "ZOVO_DM_SSZBMX s where f.NSRID < %1")
             .arg(last);
    s << QStringLiteral("insert into ZOVO_2008NSSBBMX(NSRID, SSND, BBID, SBBH, BBLX, XH, V1, V2, V3, V4, V5, V6, V7, V8) "
                        "with recursive %1 select f.NSRID, %2, 1 + x.i / 40, f.NSRID, '511', x.i % 40, cast(x.i as text), "
                        "%3, %4, %5, %6, %7, %8, '0.00' from ZOVO_DJ_NSRXX f, x where f.NSRID < %9")
             .arg(numbers("x", kReturnLines))
             .arg(kYear)
             .arg(moneyText(QStringLiteral("(x.i * 7919 + f.NSRID) % 10000000")),
                  moneyText(QStringLiteral("(x.i * 6007 + f.NSRID) % 10000000")),
                  moneyText(QStringLiteral("(x.i * 104729 + f.NSRID) % 10000000")),
                  moneyText(QStringLiteral("(x.i * 1297 + f.NSRID) % 1000000")),
                  moneyText(QStringLiteral("(x.i * 31 + f.NSRID) % 1000000")),
                  moneyText(QStringLiteral("(x.i * 17 + f.NSRID) % 100000")))
             .arg(last);
    return s;
}

} // namespace enginefixture
