// The prepayment work at size: 100 firms with the four quarters of a year
// entered. Goals: one period's calculation under 50 ms, opening the return
// sheet under 300 ms, a declaration written into the e-filing client's
// database over ODBC under 1 s, the taxML file under 100 ms.
//
//   bench_prepay [firms]

#include "benchfirms.h"
#include "clientdb.h"
#include "filingdb.h"
#include "frm_yjsbb.h"
#include "prepay.h"
#include "prepaydata.h"
#include "prepayfiling.h"
#include "sharedglobals.h"
#include "taxml.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <memory>

using namespace benchfirms;

int main(int argc, char **argv)
{
    // The offscreen platform is set before QApplication is created, so the return form can be
    // shown with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The firm count comes from the first argument and defaults to 100. A non-numeric argument
    // gives 0 through toInt, and then no firms are entered.
    const int firms = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;
    QTemporaryDir dir;
    if (!openScratchYearDb(dir, 2009))
        return 1;
    core::Connection &conn = *DMSds->Conn;
    const int year = 2010;
    QElapsedTimer t;
    t.start();
    for (int f = 1; f <= firms; ++f) {
        // The taxpayer number pads the firm number to five digits. For example, f = 7 gives
        // 110105000000007.
        conn.exec(QStringLiteral("insert into JDYJ_Dj_Nsrxx (NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (?, ?, ?, 2)"),
                  {f, QStringLiteral("1101050000%1").arg(f, 5, 10, QLatin1Char('0')), QStringLiteral("企业%1").arg(f)});
        for (int q = 1; q <= 4; ++q) {
            prepay::Period p;
            p.nsrid = f;
            p.year = year;
            p.quarter = q;
            // Fills p.start and p.end for quarter q of the year.
            prepay::GetSsqzr(1, year, q, p.start, p.end);
            prepay::CreatYjData(conn, p);
            prepay::ensureQuarterDetail(conn, p);
            // This update changes only rows that already exist, so it must follow the data and
            // detail rows made just above. For example, Kjqj 3 with qskmid 5 gives Je 3005.
            conn.exec(QStringLiteral("update JDYJ_DM_Cwsjmx set Je = 1000 * Kjqj + qskmid where Nsrid = ? and Nd = ?"), {f, year});
            prepay::calcwsj(conn, p, 0);
            conn.exec(QStringLiteral("update JDYJ_DM_SjlbMx set je = ? where nsrid = ? and ssqr = ? and Xmdm = 'lrze'"),
                      {10000.0 * q + f, f, p.start});
            // The return is created after the worksheet calculation and the lrze amount, so it is
            // built from those figures.
            prepay::createReturn(conn, p);
            prepay::computeReturn(conn, p);
        }
    }
    std::printf("%d firms, four quarters each, entered in %lld ms\n", firms, static_cast<long long>(t.elapsed()));

    prepay::Period p;
    // Picks the middle firm, which is firm 51 for 100 firms.
    p.nsrid = firms / 2 + 1;
    p.year = year;
    p.quarter = 4;
    prepay::GetSsqzr(1, year, 4, p.start, p.end);
    const int runs = 20;
    t.restart();
    // The period is recomputed 20 times, and the printed figure is the average per run.
    for (int i = 0; i < runs; ++i)
        prepay::computeReturn(conn, p);
    std::printf("calculation of one period: %.1f ms (goal 50)\n", double(t.elapsed()) / runs);

    // These globals are set before the form is created, so any of them it reads describe firm p,
    // 2010, quarter 4.
    core::GVs_NsrID = p.nsrid;
    core::GVs_Yj_nd = year;
    core::GVs_Yj_Jd = 4;
    core::GVs_Yj_SSQR = p.start;
    core::GVs_Yj_SSZR = p.end;
    core::GVs_Isyj = 1;
    t.restart();
    {
        std::unique_ptr<TFrm_YjSbb> form(core::newForm<TFrm_YjSbb>());
        form->show();
        // Processing events lets the show be handled before the elapsed time is read. The
        // unique_ptr deletes the form at the end of the block.
        QCoreApplication::processEvents();
        std::printf("opening the return sheet: %lld ms (goal 300)\n", static_cast<long long>(t.elapsed()));
    }

    // The stored return is read once and feeds both the taxML file and the client amounts.
    const prepay::StoredReturn r = prepay::readReturn(conn, p);
    QDir().mkpath(dir.path() + QStringLiteral("/xml"));
    t.restart();
    QByteArray bytes;
    QString name, error;
    // writeFile runs only if buildTaxml succeeded, and the error from whichever step failed is
    // printed.
    if (!prepay::buildTaxml(r, &bytes, &name, &error) || !taxml::writeFile(dir.path() + QStringLiteral("/xml"), name, bytes, &error))
        std::printf("taxML failed: %s\n", qPrintable(error));
    std::printf("the taxML file: %lld ms (goal 100)\n", static_cast<long long>(t.elapsed()));

    const QString client = dir.path() + QStringLiteral("/client.db");
    efileclient::ClientContents contents;
    contents.taxpayerNumber = r.nsrsbh;
    efileclient::createDatabase(client, contents);
    efileclient::OdbcSource source(client);
    QStringList current, cumulative;
    // The amounts are split into current and cumulative lists before the timer restarts, so only
    // the database work is timed.
    prepay::clientAmounts(r, current, cumulative);
    t.restart();
    QString result = filingdb::FInit_Conn();
    if (result == filingdb::kOk)
        result = filingdb::FGenSbxxsMain(QDate(2011, 1, 10), QDate(2010, 10, 1), QDate(2010, 12, 31), current, cumulative);
    // The connection is freed whether or not initialisation returned kOk.
    filingdb::FFree_Conn();
    std::printf("declaration into the client's database over ODBC: %lld ms (goal 1000) %s\n",
                static_cast<long long>(t.elapsed()), qPrintable(result));
    core::shutdownDataModule();
    return 0;
}
