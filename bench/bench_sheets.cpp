// The report sheets with the shipped catalogue and templates: the three
// statements of one period imported from .xls files, a statement sheet opened
// for a firm with stored data, and a sheet with a 500-row growing band saved.
// Goals: the import under 1 s, the opening under 300 ms, the save under 500 ms.
//
//   bench_sheets

#include "benchfirms.h"
#include "cellreport.h"
#include "sheetentryforms.h"
#include "statementimport.h"
#include "templatefile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>

using namespace benchfirms;

namespace {
void report(const char *what, QList<double> ms, const char *goal)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, worst %.1f ms (goal %s)\n", what, ms.at(ms.size() / 2), ms.last(), goal);
}

const char *kBand = R"tpl(gridsheet 1
sheet name="band" cols=4 rows=10
name no A2
cell B2 type=number input=2
name amt B2
cell C2 formula="ROW()-2"
name rowno C2
name band_end A3
cell B4 formula="SUM(B2:B3)"
)tpl";
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (1, '440100000000001', '甲公司', 1)"));
    GISsnd = kYear;
    GVs_NsrID = 1;
    GVs_NsrMc = QStringLiteral("甲公司");
    GVs_NsrSbh = QStringLiteral("440100000000001");
    GVs_Sykjzk = 1;
    const QString fixtures = QStringLiteral(TAXDESK_SOURCE_DIR "/report_sheets/tests/fixtures/");

    QElapsedTimer t;
    QList<double> imports;
    for (int r = 0; r < 10; ++r) {
        t.start();
        sheetbind::StatementImport run(*DMSds->Conn, kYear, 1, 1, sheetbind::ImportVariant::Wizard);
        for (int id : {101, 102, 103})
            if (run.importFile(id, fixtures + QStringLiteral("cwbb%1.xls").arg(id)) != QLatin1String("0"))
                return 1;
        imports.append(t.nsecsElapsed() / 1e6);
    }
    report("import of the three statements", imports, "< 1000 ms");

    QList<double> opening;
    for (int r = 0; r < 10; ++r) {
        t.start();
        auto *form = core::newForm<TFrmZovoCell>();
        form->ii_bbid = 101;
        form->is_ssqr = QStringLiteral("20081201");
        form->is_sszr = QStringLiteral("20081231");
        form->FormShow(form);
        opening.append(t.nsecsElapsed() / 1e6);
        if (!form->templateOpened() || form->ii_sbbh == 0)
            return 1;
        core::freeForm(form);
    }
    report("opening the balance sheet with stored figures", opening, "< 300 ms");

    exec(QStringLiteral("create table bench_rows(k integer, txt text, amt real)"));
    exec(QStringLiteral("create table bench_out(r integer, txt text, amt real)"));
    DMSds->Conn->beginTrans();
    for (int k = 1; k <= 500; ++k)
        exec(QStringLiteral("insert into bench_rows values (?, ?, ?)"), {k, QStringLiteral("第%1行").arg(k), k * 1.5});
    exec(QStringLiteral("insert into zovo_sys_bbbdy(nd, bbid, xh, Qsql, OSql, QVar, IsMoreRecord, Brow, Erow, MinRow, MaxRow, "
                        "BDelSql, ISql, IVarList, EDelSql) values (?, 990, 1, 'select txt, amt from bench_rows order by k', "
                        "'', '!no!amt!', 2, '!no!amt!rowno!', '!band_end!', 5, 600, 'delete from bench_out', "
                        "'insert into bench_out values(!cellrow!, ''!no!'', !amt!)', '!cellrow!no!amt!', '')"),
         {kYear});
    DMSds->Conn->commitTrans();
    gridsheet::Workbook book;
    QString reason;
    if (gridsheet::parseTemplate(QByteArray(kBand), QString(), &book, &reason) != gridsheet::OpenOk)
        return 1;
    sheetbind::ReportBlock block;
    block.bbid = 990;
    block.nsrid = 1;
    block.sbbh = 1;
    sheetbind::CellReport sheet(book, *DMSds->Conn, kYear, block);
    if (sheet.readData() != 0)
        return 1;
    QList<double> saving;
    for (int r = 0; r < 10; ++r) {
        t.start();
        if (sheet.writeData() != 0)
            return 1;
        saving.append(t.nsecsElapsed() / 1e6);
    }
    report("saving a 500-row growing band", saving, "< 500 ms");
    QSqlQuery saved = DMSds->Conn->exec(QStringLiteral("select count(*) from bench_out"));
    std::printf("rows saved: %d\n", saved.next() ? saved.value(0).toInt() : 0);
    return 0;
}
