#pragma once
// A small return for the sheet tests: a four-sheet template (the last sheet
// belongs to another enterprise type), four reports, two header formulas and
// the blocks and cell maps that fill sheets 0 and 1.

#include "returnfixture.h"

namespace rtest {

// Sheet 0 has a locked column (D), hidden rows 6, 9 and 12 and a total in C14.
inline QByteArray returnTemplate()
{
    return QByteArray(R"TPL(gridsheet 1
# the return's sheets, one per report
sheet name="主表" cols=8 rows=14
cell A1 text="中华人民共和国企业所得税年度纳税申报表（A类）"
cell B4:B9 text="模板"
cell C4:C9 number=11
cell D4:D9 text="锁" input=5
cell E4:E9 text="无日期"
cell F4:F9 text="空列"
cell G4:G9 number=5
cell H4:H9 text="别列"
cell B10 text="跳过"
cell B12 text="空块"
cell C14 formula="SUM(C4:C9)"
row 6 hidden=1
row 9 hidden=1
row 12 hidden=1
sheet name="附表一" cols=4 rows=10
cell A1 text="附表一 收入明细表"
sheet name="附表十一" cols=4 rows=10
cell A1 text="附表十一 长期股权投资所得（损失）明细表"
sheet name="金融企业收入明细表" cols=4 rows=10
cell A1 text="金融企业收入明细表"
)TPL");
}

inline const QString kMainTableName = QStringLiteral("中华人民共和国企业所得税年度纳税申报表（A类）");
inline const QString kSchedule1Name = QStringLiteral("附表一 收入/支出明细");

inline void returnCatalogue(const Fixture &fx)
{
    fx.writeTemplate(QStringLiteral("nssb.txt"), returnTemplate());
    report(51101, kMainTableName, QStringLiteral("0"), 0);
    report(51102, kSchedule1Name, QStringLiteral("1"), 1);
    report(51116, QStringLiteral("附表十一"), QStringLiteral("0"), 2);
    report(51190, QStringLiteral("金融企业收入明细表"), QStringLiteral("2"), 3);

    headerFormula(51101, 1, {QStringLiteral("V1"), 1, {}, QStringLiteral("!nsrmc!"), 0, {}, {}, QStringLiteral("varchar")});
    headerFormula(51102, 1, {QStringLiteral("V1"), 2, QStringLiteral("zzje"), {}, 900001, {}, {}, QStringLiteral("numeric")});

    // Sheet 0: the main table's lines in rows 4 to 8.
    block(0, 1,
          QStringLiteral("select XH, V1, V2, V3, V4 from ZOVO_2008NSSBBMX where NSRID=!nsrid! and SSND=!ssnd! and "
                         "BBID=51101 and BBLX='511' order by XH"),
          4, 8);
    cellMap(0, 1, 1, QStringLiteral("XH"), 1);
    cellMap(0, 1, 2, QStringLiteral("V1"), 2);
    cellMap(0, 1, 3, QStringLiteral("V2"), 4);
    cellMap(0, 1, 4, QStringLiteral("V2"), 4);   // a locked cell
    cellMap(0, 1, 5, QStringLiteral("V3"), 3);
    cellMap(0, 1, 6, QString(), 2);
    cellMap(0, 1, 7, QStringLiteral("V4"), 1);
    cellMap(0, 1, 8, QStringLiteral("NOSUCH"), 2);
    cellMap(0, 1, 1, QStringLiteral("V1"), 9);   // a type that writes nothing
    // A block without a select and one whose select gives no row.
    block(0, 2, QString(), 10, 10);
    cellMap(0, 2, 2, QStringLiteral("V1"), 2);
    block(0, 3, QStringLiteral("select V1 from ZOVO_2008NSSBBMX where NSRID=!nsrid! and BBID=99999"), 12, 12);
    cellMap(0, 3, 2, QStringLiteral("V1"), 2);

    // Sheet 1: schedule 1's header in row 3.
    block(1, 1,
          QStringLiteral("select V1, SBBH from ZOVO_2008NSSBB where NSRID=!nsrid! and SSND=!ssnd! and BBID=51102 and "
                         "BBLX='511'"),
          3, 3);
    cellMap(1, 1, 2, QStringLiteral("V1"), 4);
    cellMap(1, 1, 3, QStringLiteral("SBBH"), 1);
}

} // namespace rtest
