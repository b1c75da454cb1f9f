// Shows the workbench on a year database of its own: the catalogue's
// advertising schedule for one firm, with a few amounts entered so that its
// formulas have run.
//
//   workbench_demo [menu group] [category | tab<n>]
//
// Group 9000 is a sample added here (not in the catalogue): two tabs, the
// second holding an adjustment page with its four item tabs.

#include "corekit.h"
#include "settlecalc.h"
#include "unzovomain.h"
#include "yeardb.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace core;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TAXDESK_SETTINGS", (dir.path() + QStringLiteral("/settings.reg")).toUtf8());
    QString error;
    if (!yeardb::buildYearDatabase(yeardb::defaultCatalogueDir(), dir.path(), 2009, true, &error)) {
        std::fprintf(stderr, "cannot build the year database: %s\n", qPrintable(error));
        return 1;
    }
    Init_DB(Get_ConnStr(dir.path(), yeardb::databaseNameForYear(2009)));
    QString msg;
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        return 1;
    }
    DMSds->Conn->exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM) values (1,'110105000000001','北京甲有限公司',1)"));
    DMSds->Conn->exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid,swzbid) select 1, id from ZOVO_DM_SWZB"));
    // The sample group with tabs.
    const QStringList sample{
        QStringLiteral("insert into zovo_dm_menuxl(id, mc) values (9000, '纳税调整项目（示例）')"),
        QStringLiteral("insert into ZOVO_DM_SWZBFL(id, Menuxlid, MXLB, ParentId, nd, xh, mc) values "
                       "(9001, 9000, 0, 0, 2009, 1, '广告费'), (9002, 9000, 0, 0, 2009, 2, '调整项目')"),
        QStringLiteral("insert into ZOVO_DM_SWZBFL(id, Menuxlid, MXLB, ParentId, nd, xh, mc, dismc, jmlx, Col, ColTitle, ColWidth, IsTbsm, Xssm) "
                       "values (9011, 9000, 1, 9001, 2009, 1, '附表八', '附表八 广告费和业务宣传费跨年度纳税调整表', 0, 'DisMc,zzje', '项目,金额', '560,160', 1, 0), "
                       "(9021, 9000, 1, 9002, 2009, 1, '附表三', '附表三 纳税调整项目明细表', 4, 'DisMc,zzje,ssje,tzje,tjje', "
                       "'项目,账载金额,税收金额,调增金额,调减金额', '270,105,105,105,105', 1, 0)"),
        QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id, Flid, swzbid, xh, DisMc, IsReadOnly, IsCtcx, Ctcxid) "
                       "select id + 80000, 9011, swzbid, xh, DisMc, IsReadOnly, 0, 0 from ZOVO_DM_SWZBFLMX where Flid = 1081"),
        QStringLiteral("insert into ZOVO_DM_SWZBFLMX(id, Flid, swzbid, xh, DisMc, IsReadOnly, IsCtcx, Ctcxid) "
                       "values (90211, 9021, 1027, 27, '第27行 广告费和业务宣传费支出（填写附表八）', 1, 1, 9011)"),
        QStringLiteral("insert into ZOVO_DM_SWZBCAL(swzbflid, xh, swzbid, ColName, Cal) "
                       "select 9011, xh, swzbid, ColName, Cal from ZOVO_DM_SWZBCAL where swzbflid = 1081"),
        QStringLiteral("insert into ZOVO_DM_TZXMMX(tzxmid, tzzsid, ssnd, DisMc) values (1027, 1027, 2009, '广告费和业务宣传费调整')")};
    for (const QString &sql : sample)
        DMSds->Conn->exec(sql);
    GISsnd = 2009;
    GVs_NsrID = 1;
    GVs_NsrSbh = QStringLiteral("110105000000001");
    GVs_Sykjzk = 1;
    // Sales of 10,000,000 on schedule 1, the base of the advertising limit.
    DMSds->Conn->exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 10000000 where nsrid = 1 and swzbid = 4104"));
    ZovoCalAll(1, 2009);

    auto *form = new TFrmZovoMain();
    form->ii_ParamId = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1008;
    const QString wanted = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    AddAppComponent(form);
    form->show();
    const QList<QPair<int, QString>> entries{{10801, QStringLiteral("1850000")}, {10802, QStringLiteral("20000")},
                                             {10805, QStringLiteral("15")},
                                             {10809, QStringLiteral("120000")}};
    // Sample amounts belong to the advertising schedule (and its copy in 9000).
    if (form->ii_ParamId == 1008 || form->ii_ParamId == 9000)
        for (const auto &e : entries)
            form->SaveSwzb(e.first + (form->ii_ParamId == 9000 ? 80000 : 0), QStringLiteral("zzje"), e.second);
    if (wanted.startsWith(QLatin1String("tab")))
        form->LKjkmClick(wanted.mid(3).toInt() - 1);
    if (wanted == QLatin1String("tab2"))
        form->TzxmTabClick(2);
    else if (!wanted.isEmpty())
        form->AUTORUN2(wanted);
    const int rc = app.exec();
    delete form;
    shutdownDataModule();
    return rc;
}
